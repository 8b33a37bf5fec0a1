// The system string allocator (SysAllocStringLen and friends on Windows).
// Strings handed to the host through the exports come from here, so that the
// host can free them with its own allocator.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace platform {

// A new string of n units, copied from text when text is not null, left
// unwritten otherwise; always NUL-terminated after unit n. Null on failure.
SysString SysAlloc(const Unit* text, std::uint32_t n);

// Resizes *s to n units, copying n units from text (which may lie inside *s)
// or keeping the existing units when text == *s. Returns false on failure,
// leaving *s unchanged.
bool SysRealloc(SysString* s, const Unit* text, std::uint32_t n);

// Frees s; null is allowed.
void SysFree(SysString s);

// The unit count kept by the allocator; 0 for null.
std::uint32_t SysLength(SysString s);

}  // namespace platform
