// The trivial plug-in that workload 8 loads and frees beside the product:
// the same six exports doing next to nothing, built with the same toolchain,
// flags and statically linked runtime, so that what a load and a free cost
// the system and the runtime alone is known.
#include <cstdint>
#include <string>

#include "pellorin.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on
#else
#include "platform/sys_string.h"
#endif

namespace {

// Some module-wide C++ state, as any plug-in of this toolchain has.
const std::string kName = "Trivial";

// Strings from the host's own allocator, as the product makes them.
#ifdef _WIN32
using String = PELLORIN_SYSSTRING;
String NewString(const std::u16string& s) {
  return reinterpret_cast<String>(SysAllocStringLen(
      reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size())));
}
void FreeString(String s) { SysFreeString(reinterpret_cast<BSTR>(s)); }
#else
using String = platform::SysString;
String NewString(const std::u16string& s) {
  return platform::SysAlloc(s.data(), static_cast<std::uint32_t>(s.size()));
}
void FreeString(String s) { platform::SysFree(s); }
#endif

}  // namespace

extern "C" {

std::int32_t PELLORIN_CALL OnLoad(const char16_t*) { return 0; }

std::int32_t PELLORIN_CALL OnUnload(const char16_t*) { return 0; }

std::int32_t PELLORIN_CALL Get(const char16_t*, String* result) {
  FreeString(*result);
  *result = NewString(std::u16string(kName.begin(), kName.end()));
  return 0;
}

std::int32_t PELLORIN_CALL Set(const char16_t*, const char16_t*) { return 1; }

std::int32_t PELLORIN_CALL Dispatch(String) { return 0; }

std::int32_t PELLORIN_CALL DispatchSync(String, String*) { return 0; }

}  // extern "C"
