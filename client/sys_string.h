// System strings (BSTR) as a host makes and frees them: oleaut32 on Windows,
// natively the stand-in allocator that the library uses too.
#pragma once
#include <cstdint>
#include <string>

#include "pellorin.h"

namespace pellorin_client {

using SysString = PELLORIN_SYSSTRING;

SysString NewString(const std::u16string& text);
void FreeString(SysString s);  // null is allowed
// The unit count the allocator keeps for s; 0 for null.
std::uint32_t StringLength(SysString s);
// The units of s by its kept length; "" for null.
std::u16string StringText(SysString s);

}  // namespace pellorin_client
