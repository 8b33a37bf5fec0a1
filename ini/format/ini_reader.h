// IniReader: one INI file read line by line, with the text-mode rules of the
// Windows C runtime applied here rather than by the runtime: a line ends at
// LF, a CR directly before it is dropped, a lone CR stays, Ctrl-Z (0x1A)
// ends the input; every whole line is converted from the ANSI code page at
// once, so a double-byte character never splits. The bytes come from a
// ByteSource (a file, or memory in the tests) in large blocks; a line costs
// no allocation once the buffers have grown.
//
// Each byte of a file without a mark is looked at once: the scan that finds
// a line's LF (or, skipping to section starts, a "[") finds Ctrl-Z, the
// first NUL and the first byte above 0x7F on the way (see FindStop), and a
// rewrite's run of plain lines is that scan too (see PlainRun).
//
// A file without a mark may be UTF-8 instead of code-page text: its first
// byte above 0x7F decides, as it arrives (see UnmarkedReading), so that no
// line is read twice; from then on a line of a UTF-8 file is decoded as
// UTF-8, a byte in it that begins no UTF-8 sequence as the code page.
//
// A file that begins with a byte-order mark is UTF-8, UTF-16LE or UTF-16BE
// instead: it is read and decoded whole, and the same line rules apply to
// its decoded text; the mark is never part of the first line.
//
// The end of input follows the rules of the stdio line reader the commands
// were written against: a file whose last line ends in a line end yields one
// more empty line, at which the end is reached; a zero-byte file yields one
// empty line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ini/format/byte_source.h"
#include "ini/format/failure.h"
#include "ini/format/ini_layout.h"
#include "ini/format/text_encoding.h"

namespace pellorin {

// One line as read: its text, and the bytes it came from.
struct IniLine {
  UnitSpan text;      // valid until the next read
  const char* bytes;  // the raw bytes, without the line end (unmarked files)
  std::size_t byte_count;
  bool ascii;  // unmarked, every byte below 0x80: text[i] == bytes[i]
  // False for a line of an unmarked file: text is not made yet (see
  // IniReader::DecodeLine).
  bool decoded = true;
};

class IniReader {
 public:
  IniReader();
  ~IniReader();
  IniReader(const IniReader&) = delete;
  IniReader& operator=(const IniReader&) = delete;

  // Begins reading source (nothing read from it yet), which must outlive
  // the reading; Close closes it.
  void Begin(ByteSource& source);
  // For a rewrite, before Begin: a CR that no LF follows then makes the
  // file unfaithful (see FindLoneCr). Reads go without the scan: the line
  // rules read such a CR as part of its line.
  void WatchLoneCr() { watch_lone_cr_ = true; }

  // The next line. A line of an unmarked file comes back with its bytes
  // only, so that a command converts only the lines it needs (DecodeLine);
  // a line of a marked file is decoded text. A NUL byte ends a line's text.
  IniLine ReadLine();
  // For a reading command, which cares only for section starts until it
  // has found its section: moves on to the next line that may be one, so
  // that ReadLine gives it next, without making a line of any other. In a
  // file without a mark those are the lines whose first byte that is no
  // blank is "[" (or may decode to a blank: then the line is given too);
  // their bytes are found by the same scan that finds Ctrl-Z, NUL and the
  // first byte above 0x7F. False, at the end, when none is left.
  bool SkipToSectionStart();
  // For a rewrite of an unmarked file: the longest run of whole lines, from
  // the read position on, that a rewrite writes back byte for byte and that
  // the layout reads as plain lines (see PlainRun): plain ASCII, neither
  // beginning nor ending with a blank, not beginning with "[", ending in
  // CR LF, holding no Ctrl-Z, NUL or lone CR; no other scan of its bytes
  // is needed. The reader moves past the run; its bytes, line ends
  // included, stay valid until the next read. Nothing (0) when the next
  // line is not such a line, in a marked file, or once a NUL was seen.
  // (For a rewrite that drops them.)
  std::size_t TakePlainLines(const char** bytes);
  // The same for a rewrite that keeps the lines it does not change, with
  // lines that differ from plain ones only by blanks (spaces and tabs)
  // before their first byte in the run too: copies the run to out, those
  // blanks left out (as the rewrite writes the lines back), sets *written
  // to the bytes copied and returns the bytes taken. out has room for
  // TrimmedLinesRoom() bytes. With other_than, plain section starts that
  // are no header of that section are in the run too.
  std::size_t TakeTrimmedLines(char* out, std::size_t* written,
                               const UnitSpan* other_than = nullptr);
  // What TakeTrimmedLines may write: the bytes read but not taken yet, and
  // CopyTrimmedRun's slack.
  std::size_t TrimmedLinesRoom() const;
  // For a rewrite of an unmarked file, after TakePlainLines or
  // TakeTrimmedLines: the next line when it is ASCII, whole (its LF read),
  // not empty once trimmed and no section start, as a run's line but for
  // blanks at either end: its trimmed bytes, valid until the next read,
  // without a line or a classification made. False, with nothing taken,
  // for any other line.
  bool TakeTrimmedLine(const char** bytes, std::size_t* count);
  // Makes the text of a line from ReadLine (valid until the next read);
  // nothing for a line that has it.
  void DecodeLine(IniLine* line);
  // For a decoded line of an unmarked file (until the next read): the
  // bytes that part, a piece of line.text, was decoded from. Only for a
  // line of ASCII or of a UTF-8 file; a code-page line is encoded again.
  void LineBytes(const IniLine& line, UnitSpan part, const char** bytes,
                 std::size_t* count) const;
  // For a line from ReadLine (until the next read): true when it is a line
  // of an unmarked file and every byte of it is below 0x80, so that its
  // units are its bytes. It works without decoding, and one scan of the
  // buffered input serves every line up to its next byte above 0x7F.
  bool BytesAreAscii(const IniLine& line);
  // True once the line just read is the last: end of file, Ctrl-Z or a
  // read error.
  bool AtEnd() const { return at_end_; }
  // True when a rewrite can give back every line read as it was: no read
  // error, no NUL byte (which the layout has no place for), nothing after
  // the Ctrl-Z that ended the input (a Ctrl-Z that is the file's last
  // character is harmless), no CR without an LF (when watched), and no
  // bytes of a marked file that are no text in its encoding.
  bool Faithful() const {
    return !read_failed_ && !saw_nul_ && !data_after_ctrl_z_ && !undecodable_ &&
           !saw_lone_cr_;
  }
  // For a reader that is not faithful: notes why (the first reason that
  // applies: a read error, a NUL byte, data after a Ctrl-Z, a CR without an
  // LF, bytes that are no text), with the byte offset in the file where
  // there is one.
  void ExplainUnfaithful(Failure* why) const;
  // The file's encoding: as its mark announced it; without one kAnsi, or
  // kUtf8Unmarked once the first byte above 0x7F has shown UTF-8.
  IniEncoding Encoding() const { return encoding_; }
  // How the unmarked text read so far reads (kUndecided: only ASCII yet).
  UnmarkedReading Reading() const { return reading_; }
  // Reads ahead, up to the first byte above 0x7F or the end, until the
  // reading of an unmarked file is decided, and returns the encoding. The
  // read buffer then holds everything before that byte, so this is only
  // for a rewrite that must choose the new file's encoding before it
  // writes its first line.
  IniEncoding SettleEncoding();
  // The bytes of text in the file's encoding.
  void EncodeLine(UnitSpan text, std::string* out) const {
    EncodeText(text, encoding_, out);
  }
  // Closes the file.
  void Close();

 private:
  // The tests look at the read buffer's size and at why a file is not
  // faithful, which no command needs to know.
  friend class IniReaderProbe;

  long ReadBlock(char* into, std::size_t size);
  void Refill();
  void Accept(std::size_t count);
  std::size_t ScanFor(char target);
  std::size_t NextLf();
  void EndAtCtrlZ(std::size_t at);
  bool LinesEndAt(std::size_t at, std::size_t* line_end);
  void LoadMarked(std::size_t mark, std::size_t count);
  IniLine ReadDecodedLine();
  bool AsciiRun(std::size_t start, std::size_t stop);
  IniLine RawLine(const char* bytes, std::size_t count);
  UnitSpan Decode(const char* bytes, std::size_t count, bool* ascii);

  ByteSource* source_ = nullptr;
  bool open_ = false;               // between Begin and Close
  std::unique_ptr<char[]> buffer_;  // read blocks
  // The offset in the file of buffer_[0] (unmarked files), and where the
  // first NUL byte and the Ctrl-Z that ended the input were found.
  std::uint64_t buffer_offset_ = 0;
  std::uint64_t nul_offset_ = 0;
  std::uint64_t ctrl_z_offset_ = 0;
  std::uint64_t lone_cr_offset_ = 0;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;    // end of valid bytes in buffer_
  // The bytes before it have been scanned for Ctrl-Z, NUL and the first
  // byte above 0x7F (see FindStop); end_ stops at a Ctrl-Z once found.
  std::size_t scanned_ = 0;
  // The byte above 0x7F at scanned_ needs more bytes to decide the reading.
  bool needs_more_ = false;
  // The buffered bytes from begin_ (at the latest) up to here are all
  // below 0x80.
  std::size_t ascii_end_ = 0;
  bool input_done_ = false;
  // The input has shown that it holds more than a short first read: the
  // next refill grows the small first buffer before it reads.
  bool grow_on_refill_ = false;
  bool at_end_ = false;
  bool read_failed_ = false;
  bool saw_nul_ = false;
  bool data_after_ctrl_z_ = false;
  bool undecodable_ = false;
  bool saw_lone_cr_ = false;
  bool watch_lone_cr_ = false;
  IniEncoding encoding_ = IniEncoding::kAnsi;
  UnmarkedReading reading_ = UnmarkedReading::kUndecided;
  std::u16string decoded_;  // the whole text of a marked file
  std::size_t next_unit_ = 0;
  std::vector<Unit> units_;
  // The last line decoded from a UTF-8 file without a mark: its units, and
  // for each the offset of the first byte of its character.
  std::vector<Unit> mixed_units_;
  std::vector<std::uint32_t> unit_starts_;
};

}  // namespace pellorin
