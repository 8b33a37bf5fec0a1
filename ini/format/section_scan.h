// The walk to a section's lines that every command shares. A header of the
// name opens a section of the name; any other section start ends it. The
// reading commands look only at the first section of the name, and skip
// the lines before it unread (ScanFirstSection); the rewrites walk every
// line, and act in every section of the name (KeySearch, and deleteSection
// on SectionTracker alone).
#pragma once
#include <cstdint>

#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"
#include "ini/format/line_classifier.h"

namespace pellorin {

class SectionTracker {
 public:
  enum class Where {
    kOutside,
    kHeader,  // a header of the name (which ends the section before it)
    kInside,  // a line of a section of the name
    kEnded,   // the section start after a section of the name
  };

  Where Take(bool section_start, bool header_of_name) {
    if (header_of_name) {
      inside_ = seen_ = true;
      return Where::kHeader;
    }
    if (!inside_) return Where::kOutside;
    if (!section_start) return Where::kInside;
    inside_ = false;
    return Where::kEnded;
  }
  Where Take(std::uint8_t flags) {
    return Take((flags & kLineSectionStart) != 0,
                (flags & kLineHeaderMatch) != 0);
  }
  bool Inside() const { return inside_; }
  // True once a section of the name has begun.
  bool SawSection() const { return seen_; }

 private:
  bool inside_ = false;
  bool seen_ = false;
};

// Finds the first header of section in, and hands each line after it,
// trimmed, to each until each returns false or the lines end; the line
// that ends the section is handed over too (each decides what it is). The
// lines before the header are looked at only where they may be section
// starts. False when no header of the name came.
template <class Each>
bool ScanFirstSection(IniReader& in, UnitSpan section, Each each) {
  SectionTracker sections;
  while (in.SkipToSectionStart()) {
    IniLine raw = in.ReadLine();
    in.DecodeLine(&raw);
    const UnitSpan line = Trim(raw.text);
    if (sections.Take(IsSectionStart(line), IsHeaderOf(line, section)) ==
        SectionTracker::Where::kHeader) {
      while (!in.AtEnd()) {
        raw = in.ReadLine();
        in.DecodeLine(&raw);
        if (!each(Trim(raw.text))) break;
      }
      return true;
    }
    if (in.AtEnd()) break;
  }
  return false;
}

// Where setVal and deleteKey look for a key's line, as the walk over a
// file's lines goes: in every section of the name, from its header until
// the key's line is found or the section ends.
class KeySearch {
 public:
  // What a line is to the search.
  enum class Step {
    kOther,
    kKeyLine,     // the key's line in a section of the name
    kSectionEnd,  // the start of a section after one that lacks the key
  };

  // True when a line's key match would matter: inside a section of the
  // name whose key line has not come yet.
  bool Active() const { return sections_.Inside() && !done_; }
  // True once a section of the name has begun.
  bool SawSection() const { return sections_.SawSection(); }
  // True when the key's line is still missing where it was looked for
  // last (or no section of the name has come).
  bool KeyMissing() const { return !done_; }

  // Takes the next line, by its flags. A section start is never the key's
  // line, so no header is ever taken for it.
  Step Take(std::uint8_t flags) {
    const bool active = Active();
    switch (sections_.Take(flags)) {
      case SectionTracker::Where::kHeader:
        done_ = false;  // the search begins again in the new section
        return active ? Step::kSectionEnd : Step::kOther;
      case SectionTracker::Where::kEnded:
        if (!active) return Step::kOther;
        done_ = true;
        return Step::kSectionEnd;
      case SectionTracker::Where::kInside:
        if (!active || (flags & kLineKeyMatch) == 0) return Step::kOther;
        done_ = true;
        return Step::kKeyLine;
      case SectionTracker::Where::kOutside:
        break;
    }
    return Step::kOther;
  }

 private:
  SectionTracker sections_;
  bool done_ = false;
};

}  // namespace pellorin
