/*
 * Maps the client's system-string calls onto the platform allocator on native targets.
 */
#include "client/sys_string.h"
#include "platform/sys_string.h"

namespace pellorin_client {

SysString NewString(const std::u16string& text) {
  return platform::SysAlloc(text.data(),
                            static_cast<std::uint32_t>(text.size()));
}

void FreeString(SysString s) { platform::SysFree(s); }

std::uint32_t StringLength(SysString s) { return platform::SysLength(s); }

std::u16string StringText(SysString s) {
  // Null gives empty text; otherwise the kept length is used, so NUL units inside survive.
  return s == nullptr ? std::u16string() : std::u16string(s, StringLength(s));
}

}  // namespace pellorin_client
