// IniWriter: one INI file written line by line, as the text mode of the
// Windows C runtime would write it: every line is followed by CR LF, and an
// LF inside a line becomes CR LF. It writes in the encoding given to
// SetEncoding, in large blocks; a line costs no allocation once the buffer
// has grown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ini/format/text_encoding.h"
#include "platform/file.h"

namespace pellorin {

class IniWriter {
 public:
  IniWriter();
  ~IniWriter();
  IniWriter(const IniWriter&) = delete;
  IniWriter& operator=(const IniWriter&) = delete;

  // Creates the file, or empties it when it exists. An empty path opens
  // nothing.
  bool Open(const Unit* path);
  // Creates the file; fails when it exists.
  bool OpenNew(const Unit* path);
  // Creates a temporary file beside path (see CreateTempBeside) and
  // writes its name to *temp.
  bool OpenTempBeside(const Unit* path, std::u16string* temp);
  // Opens an existing file for a rewrite in place: every line is held
  // until Finish, which first makes room on the disk for all of them, so
  // that a full disk fails before the first byte of the file changes.
  bool OpenInPlace(const Unit* path);
  // Opens nothing: every line written is looked at, then dropped, so that a
  // walk can learn how its output would read before it writes a byte.
  void OpenDry(IniEncoding encoding);

  // The encoding of every line from here on. A marked encoding writes its
  // byte-order mark first; call it once, before any line.
  void SetEncoding(IniEncoding encoding);
  IniEncoding Encoding() const { return encoding_; }

  // Appends the line and CR LF. bytes are text in the writer's encoding.
  // False once any write has failed.
  bool WriteLine(const char* bytes, std::size_t count);
  // The same for a line that was read, which holds no LF: no scan for one.
  bool WriteReadLine(const char* bytes, std::size_t count);
  // The same for a line known to be ASCII (IniReader::TakeTrimmedLine): it
  // decides no reading, so it is not scanned for one.
  bool WriteAsciiLine(const char* bytes, std::size_t count);
  // Room for count bytes at the end of the buffered output, for
  // IniReader::TakeTrimmedLines to copy its lines into (plain ASCII lines
  // with their line ends, which neither form a mark nor decide how the text
  // reads); null once a write has failed. CommitPlainLines then appends
  // the bytes it wrote there.
  char* PlainLinesSpace(std::size_t count);
  bool CommitPlainLines(std::size_t count);
  // Writes what is buffered; with sync, flushes it to disk; then closes.
  // False when any write, the flush or the close failed.
  bool Finish(bool sync);
  // How the unmarked text written so far reads.
  UnmarkedReading WrittenReading();
  // Like Finish, but leaves the file open, for the step that puts it in
  // place through its handle (File()).
  bool FinishKeepingOpen();
  platform::File& File() { return file_; }
  // Closes without writing what is buffered (giving up).
  void Close();
  // After a failed open, write, flush or close: the system's error number,
  // or 0 when the writer itself refused (see MarkRefused).
  std::uint32_t Error() const { return error_; }
  // True when the output was refused because its text without a mark
  // would begin with the bytes of a byte-order mark.
  bool MarkRefused() const { return mark_refused_; }

 private:
  bool OpenOutput(const Unit* path, platform::File::Mode mode);
  void Reset();
  // Writes what is buffered unless the output is held whole; returns
  // false once a write has failed.
  bool FlushIfFull();
  // Writes the held output of a rewrite in place.
  bool WriteWhole();
  void AppendLineEnd();
  bool FlushOut();
  // Notes a failed call of the file (its error, when none is noted yet);
  // returns false.
  bool Failed();
  void NoteWrittenReading();
  void GrowOut(std::size_t more);
  void Put(const char* bytes, std::size_t count);

  platform::File file_;
  bool write_failed_ = false;
  bool mark_refused_ = false;
  std::uint32_t error_ = 0;      // the first failure's
  bool output_started_ = false;  // the first bytes have been checked
  bool dry_ = false;             // OpenDry: output goes nowhere
  bool whole_ = false;           // OpenInPlace: held until Finish
  IniEncoding encoding_ = IniEncoding::kAnsi;
  UnmarkedReading reading_ = UnmarkedReading::kUndecided;
  // Bytes waiting to be written.
  std::unique_ptr<char[]> out_;
  std::size_t out_size_ = 0;
  // While the reading is undecided: the bytes of out_ before it are known
  // to be ASCII (plain lines, or scanned already), and are not scanned
  // again.
  std::size_t out_ascii_ = 0;
  std::size_t out_capacity_ = 0;
};

}  // namespace pellorin
