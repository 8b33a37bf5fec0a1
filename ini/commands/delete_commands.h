// The walks of deleteKey and deleteSection over a file that exists (see
// rewrite_driver.h).
#pragma once
#include <cstdint>

#include "ini/format/ini_layout.h"
#include "ini/format/line_classifier.h"
#include "ini/format/section_scan.h"
#include "ini/rewrite/rewrite_driver.h"

namespace pellorin {

// deleteKey: the first key line in each section of the name goes, and with
// it every empty line of the file. section and key are trimmed.
class KeyDeleteWalk {
 public:
  KeyDeleteWalk(UnitSpan section, UnitSpan key)
      : section_(section), key_(key) {}

  UnitSpan Section() const { return section_; }
  const UnitSpan* Key() const { return &key_; }
  bool WantsKey() const { return search_.Active(); }
  bool KeepsPlainLines() const { return true; }
  bool KeepsOtherSectionStarts() const { return !search_.Active(); }
  void Line(const ClassifiedLine& line, LineSink& out);
  void Finish(LineSink&) {}

 private:
  UnitSpan section_;
  UnitSpan key_;
  KeySearch search_;
};

// deleteSection: every section of the name goes, header and lines. The
// empty lines before a deleted section stay only where a kept line follows
// it. section is trimmed.
class SectionDeleteWalk {
 public:
  explicit SectionDeleteWalk(UnitSpan section) : section_(section) {}

  UnitSpan Section() const { return section_; }
  const UnitSpan* Key() const { return nullptr; }
  bool WantsKey() const { return false; }
  bool KeepsPlainLines() const { return !sections_.Inside(); }
  bool KeepsOtherSectionStarts() const { return !sections_.Inside(); }
  void Line(const ClassifiedLine& line, LineSink& out);
  void Finish(LineSink&) {}

 private:
  UnitSpan section_;
  SectionTracker sections_;
};

}  // namespace pellorin
