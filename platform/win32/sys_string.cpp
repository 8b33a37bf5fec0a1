// The system string allocator: the OLE Automation string functions, so that
// the host frees what we hand it with its own allocator.
#include "platform/sys_string.h"

// windows.h must come first: oleauto.h builds on its types.
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

namespace platform {

static_assert(sizeof(Unit) == sizeof(OLECHAR), "Unit must match OLECHAR");

SysString SysAlloc(const Unit* text, std::uint32_t n) {
  return reinterpret_cast<SysString>(
      SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), n));
}

bool SysRealloc(SysString* s, const Unit* text, std::uint32_t n) {
  // Wine's SysReAllocStringLen garbles a source that lies inside the string
  // being resized (other than at its start), so such a text is copied into a
  // new string first.
  if (*s != nullptr && text != nullptr && text > *s &&
      text <= *s + SysStringLen(reinterpret_cast<BSTR>(*s))) {
    BSTR fresh = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), n);
    if (fresh == nullptr) return false;
    SysFreeString(reinterpret_cast<BSTR>(*s));
    *s = reinterpret_cast<SysString>(fresh);
    return true;
  }
  BSTR b = reinterpret_cast<BSTR>(*s);
  if (!SysReAllocStringLen(&b, reinterpret_cast<const OLECHAR*>(text), n)) {
    return false;
  }
  *s = reinterpret_cast<SysString>(b);
  return true;
}

void SysFree(SysString s) { SysFreeString(reinterpret_cast<BSTR>(s)); }

std::uint32_t SysLength(SysString s) {
  return SysStringLen(reinterpret_cast<BSTR>(s));
}

}  // namespace platform
