// LineClassifier: what the layout makes of one line of a file that is being
// rewritten, against the command's section and key, together with the
// line's trimmed text in the file's own encoding, ready to be written back:
// the line's own bytes where it has no mark (a UTF-8 line whose bytes are
// not all UTF-8 is given back as it stood), its text encoded again in a
// marked file. Plain ASCII lines that start no section are classified from
// their bytes, without conversion; the others take the layout's full rules
// on their decoded text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"

namespace pellorin {

enum LineFlag : std::uint8_t {
  kLineEmpty = 1,
  kLineSectionStart = 2,
  kLineHeaderMatch = 4,  // a section header naming the section
  kLineKeyMatch = 8,     // the key part equals the key
};

// One classified line.
struct ClassifiedLine {
  std::uint8_t flags;
  // The trimmed line in the file's encoding; valid until the next read from
  // the reader or the next classification.
  const char* bytes;
  std::size_t count;
};

class LineClassifier {
 public:
  // key may be null (no key is looked for); section and *key must outlive
  // the classifier.
  LineClassifier(UnitSpan section, const UnitSpan* key)
      : section_(section), key_(key) {}

  // Classifies a line that ReadLine of in has just returned. Without
  // want_key the key is not looked for and kLineKeyMatch stays clear: a
  // walk that cannot use the key's line at this point saves the work.
  ClassifiedLine Classify(IniReader& in, IniLine& line, bool want_key = true);

  // The flags of an empty line, which has no bytes to classify.
  std::uint8_t EmptyLineFlags() const;

  // From here on every line comes in UTF-16LE instead: an unmarked file
  // that is rewritten whole in that encoding.
  void ConvertToUtf16() { to_utf16_ = true; }

 private:
  // A line of ASCII bytes; false, with nothing made, for a section start,
  // whose flags need the layout's full rules.
  bool ClassifyAscii(const IniLine& line, bool want_key,
                     ClassifiedLine* out) const;

  UnitSpan section_;
  const UnitSpan* key_;
  bool to_utf16_ = false;
  std::string encoded_;  // the last non-ASCII line, encoded back
};

}  // namespace pellorin
