// The line walks of deleteKey and deleteSection over a file that exists,
// each in two forms, as for setVal (see set_val.h): one holds every line
// before it writes, for a rewrite in place; the other writes each line as
// soon as it is read, into the temporary file that BeginReplacing opened.
// For every input both forms write the same bytes and return the same code.
#pragma once
#include <cstdint>

#include "ini/ini_layout.h"
#include "ini/ini_stream.h"
#include "ini/safe_rewrite.h"

namespace pellorin {

// in is open, with nothing read yet; section and key are trimmed. Each
// returns 0 or kCantOpenForWriting; the file stays as it was when it cannot
// be given back faithfully, or when what is left of a file without a mark
// would read in another encoding (see KeepsReading).
std::int32_t DeleteKeyHolding(IniStream& in, SafeRewrite& rewrite,
                              UnitSpan section, UnitSpan key);
std::int32_t DeleteKeyStreaming(IniStream& in, SafeRewrite& rewrite,
                                UnitSpan section, UnitSpan key);
std::int32_t DeleteSectionHolding(IniStream& in, SafeRewrite& rewrite,
                                  UnitSpan section);
std::int32_t DeleteSectionStreaming(IniStream& in, SafeRewrite& rewrite,
                                    UnitSpan section);

}  // namespace pellorin
