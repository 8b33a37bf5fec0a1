// IniStream: one INI file opened for reading or for writing, with the
// text-mode rules of the Windows C runtime applied here rather than by the
// runtime. Reading: a line ends at LF, a CR directly before it is dropped, a
// lone CR stays, Ctrl-Z (0x1A) ends the input; every whole line is converted
// from the ANSI code page at once, so a double-byte character never splits.
// Writing: every line is followed by CR LF, and an LF inside a line becomes
// CR LF as text mode would write it. The file is read and written in large
// blocks; a line costs no allocation once the buffers have grown.
//
// The end of input follows the rules of the stdio line reader the commands
// were written against: a file whose last line ends in a line end yields one
// more empty line, at which the end is reached; a zero-byte file yields one
// empty line.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "foundation/plugin_string.h"
#include "ini/ini_layout.h"
#include "platform/file.h"

namespace pellorin {

// One line as read: its text, and the bytes it came from.
struct IniLine {
  UnitSpan text;      // valid until the next read
  const char* bytes;  // the raw bytes, without the line end
  std::size_t byte_count;
  bool ascii;  // every byte below 0x80: text[i] == bytes[i]
};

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
  // True once the line just read is the last: end of file, Ctrl-Z or a
  // read error.
  bool AtEnd() const { return at_end_; }
  bool ReadFailed() const { return read_failed_; }
  // True when the input read so far held a NUL byte, which the layout has
  // no place for: a rewrite could not give the file back faithfully.
  bool SawNul() const { return saw_nul_; }

  // Appends the line and CR LF. False once any write has failed.
  bool WriteLine(const char* bytes, std::size_t count);
  bool WriteLine(UnitSpan text);
  // The same for a line that was read, which holds no LF: no scan for one.
  bool WriteReadLine(const char* bytes, std::size_t count);
  // Writes what is buffered; with sync, flushes it to disk; then closes.
  // False when any write, the flush or the close failed.
  bool Finish(bool sync);
  // Closes without looking at anything (reading, or giving up).
  void Close();

  // The ANSI bytes of text, as WriteLine(UnitSpan) would write them.
  static void Encode(UnitSpan text, std::string* out);

 private:
  void Refill();
  bool FlushOut();
  IniLine MakeLine(const char* bytes, std::size_t count);
  UnitSpan Decode(const char* bytes, std::size_t count, bool* ascii);

  platform::File file_;
  std::unique_ptr<char[]> buffer_;  // read blocks
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;    // end of valid bytes in buffer_
  std::size_t total_read_ = 0;
  bool input_done_ = false;
  bool at_end_ = false;
  bool read_failed_ = false;
  bool saw_nul_ = false;
  bool write_failed_ = false;
  std::vector<Unit> units_;
  std::string out_;  // bytes waiting to be written
};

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
