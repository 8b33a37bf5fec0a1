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
  // Stop at a CR that no LF follows too (and at a CR that is the last of
  // the bytes, whose LF may be still to come).
  bool lone_cr = false;
};

// The first byte in [from, to) that is stops.target, a Ctrl-Z, or (as
// stops asks) a NUL or a byte above 0x7F; to when there is none. Sixteen
// bytes a step with SSE2 where the processor has it, eight a step in plain
// words elsewhere.
const char* FindStop(const char* from, const char* to, ScanStops stops);

// The same in plain words only, whatever the processor: for the tests, which
// hold both forms to the same answers.
const char* FindStopPortable(const char* from, const char* to, ScanStops stops);

// For a rewrite: the length of the longest run of whole lines at from that
// the rewrite writes back byte for byte, and that the layout reads as plain
// lines. Each is ASCII, begins with neither a blank, a control character
// nor "[" (so it is no section start and not empty), ends in CR LF with no
// blank before the CR (so trimming leaves it as it is), and holds no
// Ctrl-Z, NUL or CR without an LF: the run holds no byte that the reader's
// scan must stop at, so it serves as that scan too. Sixteen bytes a step
// with SSE2, one a step elsewhere.
std::size_t PlainRun(const char* from, const char* to);
std::size_t PlainRunPortable(const char* from, const char* to);

// What CopyTrimmedRun took from its input and wrote to its output.
struct TrimmedRun {
  std::size_t taken;
  std::size_t written;
};

// How many bytes more than its input CopyTrimmedRun may write: what it
// writes past the run's end is no part of the result.
constexpr std::size_t kTrimmedRunSlack = 128;

// For a rewrite that keeps the lines it does not change: the longest run of
// whole lines at from that are PlainRun's lines but for blanks (spaces and
// tabs) before their first byte, copied to out without those blanks, as the
// rewrite writes such lines back. out has room for (to - from) +
// kTrimmedRunSlack bytes. With starts_line false, from is inside a line
// (after a section start's "["): its first byte is judged as the first of a
// plain line, and nothing before it is dropped. Sixty-four bytes a step
// with SSE2, one line a step elsewhere.
TrimmedRun CopyTrimmedRun(const char* from, const char* to, char* out,
                          bool starts_line = true);
TrimmedRun CopyTrimmedRunPortable(const char* from, const char* to, char* out,
                                  bool starts_line = true);

}  // namespace pellorin
