// LineStore: the lines of a file held for a rewrite, compactly: the bytes
// of every trimmed line one after the other in one buffer, plus per line
// its end offset and a few flags that say what the layout makes of it
// against the command's section and key. The rewrite then decides from the
// flags alone and writes the stored bytes back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ini/ini_layout.h"
#include "ini/ini_stream.h"

namespace pellorin {

class LineStore {
 public:
  enum Flag : std::uint8_t {
    kEmpty = 1,
    kSectionStart = 2,
    kHeaderMatch = 4,  // a section header naming the section
    kKeyMatch = 8,     // the key part equals the key
  };

  // Reads every line of in, trimmed, classified against section and (when
  // given) key. False on a read error or a NUL byte in the file: such a
  // file cannot be written back as it was.
  bool Load(IniStream& in, UnitSpan section, const UnitSpan* key);

  // Drops empty lines from the end, the final line end's empty line with
  // them.
  void DropTrailingEmpty();

  std::size_t Count() const { return flags_.size(); }
  std::uint8_t Flags(std::size_t i) const { return flags_[i]; }
  // Writes line i, with CR LF, to out.
  bool WriteTo(IniStream& out, std::size_t i) const;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint8_t> flags_;
};

}  // namespace pellorin
