// The line walk of setVal over a file that exists, in its two forms: one
// holds every line before it writes, the other writes each line as soon as
// it is read. For every input both write the same bytes and return the same
// code; the handler takes the streaming form whenever the new content goes
// to a temporary file, and the holding form for a rewrite in place, which
// must not write anything before the whole file is known to be faithful.
#pragma once
#include <cstdint>

#include "ini/ini_layout.h"
#include "ini/ini_stream.h"
#include "ini/safe_rewrite.h"

namespace pellorin {

// What one setVal call looks for and writes, as text.
struct SetValTexts {
  UnitSpan section;      // trimmed
  UnitSpan key;          // trimmed
  UnitSpan key_text;     // key + "=" + value
  UnitSpan header_text;  // "[" + section + "]"
  // The file has no mark and becomes UTF-16LE with one: every line is
  // converted (BeginReplacing, where used, was given kUtf16Le).
  bool to_utf16 = false;
};

// Both forms write the texts in the file's encoding (or UTF-16LE, to_utf16):
// when key_text or header_text goes beyond ASCII and the file has no mark,
// its reading must be settled first (IniStream::SettleEncoding), or the
// streaming form could not know which bytes to write.

// Reads every line of in (open, nothing read yet), closes it, and only then
// opens the output with rewrite.Begin and writes the new content. Returns 0
// or kCantOpenForWriting; the file stays as it was when it cannot be given
// back faithfully, or when the new text of a file without a mark would
// read in another encoding (see KeepsReading).
std::int32_t SetValHolding(IniStream& in, SafeRewrite& rewrite,
                           const SetValTexts& texts);

// The same in constant memory, for a rewrite whose output BeginReplacing
// has opened: each line goes to the temporary file as it is read. A file
// that turns out not to be faithful part-way, or whose new text would read
// in another encoding, is never committed, so the temporary file goes and
// the original stays.
std::int32_t SetValStreaming(IniStream& in, SafeRewrite& rewrite,
                             const SetValTexts& texts);

}  // namespace pellorin
