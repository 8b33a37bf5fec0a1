// KeySearch: where setVal and deleteKey look for a key's line, as the walk
// over a file's lines goes: in every section of the name, from its header
// until the key's line is found or the section ends.
#pragma once
#include <cstdint>

#include "ini/format/line_classifier.h"

namespace pellorin {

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
  bool Active() const { return in_section_ && !done_; }
  // True once a section of the name has begun.
  bool SawSection() const { return in_section_; }
  // True when the key's line is still missing where it was looked for
  // last (or no section of the name has come).
  bool KeyMissing() const { return !done_; }

  // Takes the next line, by its flags. A section start is never the key's
  // line, so no header is ever taken for it.
  Step Take(std::uint8_t flags) {
    const bool section_start = (flags & kLineSectionStart) != 0;
    Step step = Step::kOther;
    if (Active()) {
      if (section_start) {
        step = Step::kSectionEnd;
        done_ = true;
      } else if ((flags & kLineKeyMatch) != 0) {
        step = Step::kKeyLine;
        done_ = true;
      }
    }
    if ((flags & kLineHeaderMatch) != 0) {
      in_section_ = true;
      done_ = false;
    }
    return step;
  }

 private:
  bool in_section_ = false;
  bool done_ = false;
};

}  // namespace pellorin
