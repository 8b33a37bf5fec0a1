// setVal's walk over a file that exists (see rewrite_driver.h): every line
// stays, except that the first key line in each section of the name is
// replaced; a section of the name that lacks the key gets it at its end,
// and a file without such a section gets the section and the key after its
// last line.
#pragma once
#include <string>

#include "ini/format/ini_layout.h"
#include "ini/format/line_classifier.h"
#include "ini/format/section_scan.h"
#include "ini/format/text_encoding.h"
#include "ini/rewrite/rewrite_driver.h"

namespace pellorin {

// What one setVal call looks for and writes, as text.
struct SetValTexts {
  UnitSpan section;      // trimmed
  UnitSpan key;          // trimmed
  UnitSpan key_text;     // key + "=" + value
  UnitSpan header_text;  // "[" + section + "]"
};

class SetValWalk {
 public:
  // Writes the texts in encoding, the output's. When key_text or
  // header_text goes beyond ASCII and the file has no mark, its reading
  // must be settled first (IniReader::SettleEncoding), or the encoding
  // would not be known.
  SetValWalk(const SetValTexts& texts, IniEncoding encoding);

  UnitSpan Section() const { return section_; }
  const UnitSpan* Key() const { return &key_; }
  bool WantsKey() const { return search_.Active(); }
  bool KeepsPlainLines() const { return true; }
  bool KeepsOtherSectionStarts() const { return !search_.Active(); }
  void Line(const ClassifiedLine& line, LineSink& out);
  // The section and the key where they are missing.
  void Finish(LineSink& out);

 private:
  UnitSpan section_;
  UnitSpan key_;
  std::string key_line_;
  std::string header_line_;
  KeySearch search_;
};

}  // namespace pellorin
