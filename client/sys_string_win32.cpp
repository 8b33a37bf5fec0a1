// <windows.h> must come before <oleauto.h>.
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include "client/sys_string.h"

namespace pellorin_client {

// SysAllocStringLen copies exactly text.size() units, so NUL units inside the text are kept rather
// than ending the string.
SysString NewString(const std::u16string& text) {
  return reinterpret_cast<SysString>(
      SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                        static_cast<UINT>(text.size())));
}

void FreeString(SysString s) { SysFreeString(reinterpret_cast<BSTR>(s)); }

std::uint32_t StringLength(SysString s) {
  return SysStringLen(reinterpret_cast<BSTR>(s));
}

// The text is built from SysStringLen, not a NUL scan; null gives empty text, as on native
// targets.
std::u16string StringText(SysString s) {
  return s == nullptr ? std::u16string() : std::u16string(s, StringLength(s));
}

}  // namespace pellorin_client
