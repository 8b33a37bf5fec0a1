// LineStore: the lines of a file held for a rewrite, compactly: the bytes
// of every trimmed line one after the other in large blocks, plus per line
// its end offset and a few flags that say what the layout makes of it
// against the command's section and key. The rewrite then decides from the
// flags alone and writes the stored bytes back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"
#include "ini/format/line_classifier.h"

namespace pellorin {

class LineStore {
 public:
  // The flags of LineClassifier.
  enum Flag : std::uint8_t {
    kEmpty = kLineEmpty,
    kSectionStart = kLineSectionStart,
    kHeaderMatch = kLineHeaderMatch,
    kKeyMatch = kLineKeyMatch,
  };

  // Reads every line of in, trimmed, classified against section and (when
  // given) key; the lines are kept in the file's encoding, or in UTF-16LE
  // with to_utf16. False on a read error, a NUL, data after a Ctrl-Z or
  // undecodable bytes in the file: such a file cannot be written back as it
  // was.
  bool Load(IniReader& in, UnitSpan section, const UnitSpan* key,
            bool to_utf16 = false);

  std::size_t Count() const { return flags_.size(); }
  // Line i as the classifier gave it: its flags and its trimmed bytes,
  // valid as long as the store.
  ClassifiedLine Line(std::size_t i) const;

 private:
  // Appends one line's bytes and records where it ends.
  void Keep(const char* bytes, std::size_t count);

  // The bytes go into blocks of a fixed size that are never moved, so that
  // a large file's text is written to memory once, and not again each time
  // one growing buffer would double. A line never spans two blocks.
  struct Block {
    std::size_t start;  // the offset of its first byte among all lines
    std::string bytes;
  };
  std::vector<Block> blocks_;
  mutable std::size_t cursor_ = 0;  // the block of the line taken last
  std::size_t total_ = 0;
  std::vector<std::size_t> ends_;  // the offset after each line
  std::vector<std::uint8_t> flags_;
};

}  // namespace pellorin
