// IniStream: one INI file opened for reading or for writing, with the
// text-mode rules of the Windows C runtime applied here rather than by the
// runtime. Reading: a line ends at LF, a CR directly before it is dropped, a
// lone CR stays, Ctrl-Z (0x1A) ends the input; every whole line is converted
// from the ANSI code page at once, so a double-byte character never splits.
// Writing: every line is followed by CR LF, and an LF inside a line becomes
// CR LF as text mode would write it. The file is read and written in large
// blocks; a line costs no allocation once the buffers have grown.
//
// A file without a mark may be UTF-8 instead of code-page text: its first
// byte above 0x7F decides, as it arrives (see UnmarkedReading), so that no
// line is read twice; from then on a line of a UTF-8 file is decoded as
// UTF-8, a byte in it that begins no UTF-8 sequence as the code page.
//
// A file that begins with a byte-order mark is UTF-8, UTF-16LE or UTF-16BE
// instead: it is read and decoded whole, and the same line rules apply to
// its decoded text; the mark is never part of the first line. A stream
// opened for writing writes in the encoding given to SetEncoding.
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

#include "foundation/plugin_string.h"
#include "ini/ini_layout.h"
#include "ini/text_encoding.h"
#include "platform/file.h"

namespace pellorin {

// One line as read: its text, and the bytes it came from.
struct IniLine {
  UnitSpan text;      // valid until the next read
  const char* bytes;  // the raw bytes, without the line end (unmarked files)
  std::size_t byte_count;
  bool ascii;  // unmarked, every byte below 0x80: text[i] == bytes[i]
  // False for a line of an unmarked file from ReadLineBytes: text is not
  // made yet (see IniStream::DecodeLine).
  bool decoded = true;
};

// For a line that may not be decoded yet: false when its trimmed text
// plainly does not begin with lead (an ASCII character), because its first
// non-blank byte is another ASCII byte or it has none. The decoded units of
// ASCII bytes are the bytes, so no conversion is needed to tell.
inline bool MayBeginWith(const IniLine& line, char lead) {
  if (line.decoded) return true;
  for (std::size_t i = 0; i < line.byte_count; ++i) {
    unsigned char b = static_cast<unsigned char>(line.bytes[i]);
    if (IsBlankByte(b)) continue;
    return b == static_cast<unsigned char>(lead) || b >= 0x80;
  }
  return false;
}

class IniStream {
 public:
  IniStream();
  ~IniStream();
  IniStream(const IniStream&) = delete;
  IniStream& operator=(const IniStream&) = delete;

  // An empty path opens nothing and touches no file.
  bool OpenForReading(const Unit* path);
  // Creates the file, or empties it when it exists.
  bool OpenForWriting(const Unit* path);
  // Creates the file; fails when it exists.
  bool OpenNewForWriting(const Unit* path);

  // The next line. A NUL byte ends a line's text (see SawNul).
  IniLine ReadLine();
  // The same, but a line of an unmarked file comes back with its bytes
  // only, so that a command converts only the lines it needs.
  IniLine ReadLineBytes();
  // For a rewrite of an unmarked file: the longest run of whole lines, from
  // the read position on, that a rewrite writes back byte for byte and that
  // the layout reads as plain lines. Each is plain ASCII, neither begins nor
  // ends with a blank (so it is not empty), does not begin with "[", and
  // ends in CR LF. The stream moves past the run; its bytes, line ends
  // included, stay valid until the next read. Nothing (0) when the next
  // line is not such a line, in a marked file, or once a NUL was seen.
  std::size_t TakePlainLines(const char** bytes);
  // Makes the text of a line from ReadLineBytes (valid until the next
  // read); nothing for a line that has it.
  void DecodeLine(IniLine* line);
  // For a decoded line of an unmarked file (until the next read): the
  // bytes that part, a piece of line.text, was decoded from. Only for a
  // line of ASCII or of a UTF-8 file; a code-page line is encoded again.
  void LineBytes(const IniLine& line, UnitSpan part, const char** bytes,
                 std::size_t* count) const;
  // For a line from ReadLineBytes (until the next read): true when it is a
  // line of an unmarked file and every byte of it is below 0x80, so that
  // its units are its bytes. It works without decoding, and one scan of
  // the buffered input serves every line up to its next byte above 0x7F.
  bool BytesAreAscii(const IniLine& line);
  // True once the line just read is the last: end of file, Ctrl-Z or a
  // read error.
  bool AtEnd() const { return at_end_; }
  bool ReadFailed() const { return read_failed_; }
  // True when the input read so far held a NUL byte, which the layout has
  // no place for: a rewrite could not give the file back faithfully.
  bool SawNul() const { return saw_nul_; }
  // True when something follows the Ctrl-Z that ended the input: a rewrite
  // would lose it. A Ctrl-Z that is the file's last character is harmless.
  bool SawDataAfterCtrlZ() const { return data_after_ctrl_z_; }
  // True when a marked file held bytes that are no text in its encoding.
  bool SawUndecodable() const { return undecodable_; }
  // True when a rewrite can give back every line read as it was: no read
  // error, NUL, data after Ctrl-Z or undecodable byte.
  bool Faithful() const {
    return !read_failed_ && !saw_nul_ && !data_after_ctrl_z_ && !undecodable_;
  }
  // The size of the read buffer: a small file never needs the large one.
  std::size_t ReadBufferSize() const { return capacity_; }
  // The file's encoding: as its mark announced it; without one kAnsi, or
  // kUtf8Unmarked once the first byte above 0x7F has shown UTF-8. A stream
  // opened for writing: the encoding given to SetEncoding.
  IniEncoding Encoding() const { return encoding_; }
  // How the unmarked text read so far reads (kUndecided: only ASCII yet).
  UnmarkedReading Reading() const { return reading_; }
  // Reads ahead, up to the first byte above 0x7F or the end, until the
  // reading of an unmarked file is decided, and returns the encoding. The
  // read buffer then holds everything before that byte, so this is only
  // for a rewrite that must choose the new file's encoding before it
  // writes its first line.
  IniEncoding SettleEncoding();

  // Writing: the encoding of every line from here on. A marked encoding
  // writes its byte-order mark first; call it once, before any line.
  void SetEncoding(IniEncoding encoding);

  // Appends the line and CR LF. bytes are text in the stream's encoding.
  // False once any write has failed.
  bool WriteLine(const char* bytes, std::size_t count);
  bool WriteLine(UnitSpan text);
  // The same for a line that was read, which holds no LF: no scan for one.
  bool WriteReadLine(const char* bytes, std::size_t count);
  // Appends lines exactly as TakePlainLines gave them (line ends included).
  bool WritePlainLines(const char* bytes, std::size_t count);
  // Writes what is buffered; with sync, flushes it to disk; then closes.
  // False when any write, the flush or the close failed.
  bool Finish(bool sync);
  // Opens nothing: every line written is looked at, then dropped, so that a
  // walk can learn how its output would read before it writes a byte.
  void OpenDry(IniEncoding encoding);
  // How the unmarked text written so far reads.
  UnmarkedReading WrittenReading();
  // Closes without looking at anything (reading, or giving up).
  void Close();

  // The ANSI bytes of text.
  static void Encode(UnitSpan text, std::string* out);
  // The bytes of text in the stream's encoding, as WriteLine(UnitSpan)
  // would write them.
  void EncodeLine(UnitSpan text, std::string* out) const {
    EncodeText(text, encoding_, out);
  }

 private:
  bool OpenOutput(const Unit* path, platform::File::Mode mode);
  void Refill();
  void Accept(std::size_t count);
  void LoadMarked(std::size_t mark, std::size_t count);
  IniLine ReadDecodedLine();
  void AppendLineEnd();
  bool FlushOut();
  bool AsciiRun(std::size_t start, std::size_t stop);
  IniLine RawLine(const char* bytes, std::size_t count);
  void DecideReading();
  void NoteWrittenReading();
  void GrowOut(std::size_t more);
  void Put(const char* bytes, std::size_t count);
  UnitSpan Decode(const char* bytes, std::size_t count, bool* ascii);

  platform::File file_;
  std::unique_ptr<char[]> buffer_;  // read blocks
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;    // end of valid bytes in buffer_
  std::size_t total_read_ = 0;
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
  bool write_failed_ = false;
  bool output_started_ = false;  // the first bytes have been checked
  bool data_after_ctrl_z_ = false;
  bool undecodable_ = false;
  bool dry_ = false;  // OpenDry: output goes nowhere
  IniEncoding encoding_ = IniEncoding::kAnsi;
  UnmarkedReading reading_ = UnmarkedReading::kUndecided;
  // Reading, while undecided: the buffered bytes before it are all ASCII.
  std::size_t decide_from_ = 0;
  std::u16string decoded_;  // the whole text of a marked file
  std::size_t next_unit_ = 0;
  std::vector<Unit> units_;
  // The last line decoded from a UTF-8 file without a mark: its units, and
  // for each the offset of the first byte of its character.
  std::vector<Unit> mixed_units_;
  std::vector<std::uint32_t> unit_starts_;
  // Bytes waiting to be written.
  std::unique_ptr<char[]> out_;
  std::size_t out_size_ = 0;
  std::size_t out_capacity_ = 0;
};

// True when the rewritten text (out, all written) reads in the same
// encoding as the text read (in, all read): a file without a mark whose
// first byte above 0x7F decided its reading is not decided otherwise once
// a line is gone or replaced, which would change how every other line
// reads. A file of ASCII may become code-page text.
bool KeepsReading(const IniStream& in, IniStream& out);

// For a rewrite in place, which cannot take back a byte it has written:
// runs write (which writes every line of the new text to the stream it is
// given) on a dry stream first, and tells whether the new text would keep
// the reading of in.
template <class Write>
bool WouldKeepReading(const IniStream& in, IniEncoding encoding, Write write) {
  if (HasMark(in.Encoding()) || HasMark(encoding)) return true;
  IniStream dry;
  dry.OpenDry(encoding);
  write(dry);
  return KeepsReading(in, dry);
}

// The file operations as the commands' algorithms name them. mode is "rt" or
// "wt"; null when the file cannot be opened.
std::unique_ptr<IniStream> OpenIniStream(const PluginString& path,
                                         const char* mode);
// The next line as a PluginString; the empty text once nothing more can be
// read.
PluginString ReadIniLine(IniStream& stream);
// Writes the line and a line end; false when the write failed.
bool WriteIniLine(IniStream& stream, const PluginString& line);

}  // namespace pellorin
