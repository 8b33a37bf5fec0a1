// The one scan over the bytes of a file without a mark: from a position on,
// the first byte that a reader must stop at. That is the byte it looks for
// (a line's LF, a section start's "["), a Ctrl-Z (the end of the input), and
// while it still matters a NUL (which ends a line's text) and a byte above
// 0x7F (whose first decides how the file reads). All of them are found in
// the same pass, so that each byte of a large file is looked at once.
#pragma once
#include <cstddef>

namespace pellorin {

struct ScanStops {
  char target;      // the byte looked for
  bool nul;         // stop at a NUL too
  bool high_bytes;  // stop at a byte above 0x7F too
};

// The first byte in [from, to) that is stops.target, a Ctrl-Z, or (as
// stops asks) a NUL or a byte above 0x7F; to when there is none. Sixteen
// bytes a step with SSE2 where the processor has it, eight a step in plain
// words elsewhere.
const char* FindStop(const char* from, const char* to, ScanStops stops);

// The same in plain words only, whatever the processor: for the tests, which
// hold both forms to the same answers.
const char* FindStopPortable(const char* from, const char* to,
                             ScanStops stops);

}  // namespace pellorin
