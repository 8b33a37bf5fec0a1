// The ANSI code page conversions of the system (CP_ACP, no flags).
#include "platform/code_page.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(Unit) == sizeof(WCHAR), "Unit must match WCHAR");

int AnsiToWide(const char* bytes, int n, Unit* out, int out_cap) {
  return MultiByteToWideChar(CP_ACP, 0, bytes, n, reinterpret_cast<LPWSTR>(out),
                             out_cap);
}

int WideToAnsi(const Unit* text, int n, char* out, int out_cap) {
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text), n, out,
                             out_cap, nullptr, nullptr);
}

bool AnsiCanHold(const Unit* text, int n) {
  if (n <= 0) return true;
  // Best fit would hide a lossy conversion, so ask for the exact mapping.
  BOOL used_default = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS,
                                        reinterpret_cast<LPCWSTR>(text), n,
                                        nullptr, 0, nullptr, &used_default);
  return bytes > 0 && !used_default;
}

int AnsiLength(const char* s) { return lstrlenA(s); }

}  // namespace platform
