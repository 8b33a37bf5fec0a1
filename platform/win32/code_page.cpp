// The ANSI code page conversions of the system (CP_ACP, no flags).
#include "platform/code_page.h"

#include <windows.h>

#include <string>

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
  // A real round trip: best fit writes look-alikes, and the default
  // character flag is not reported for every code page (UTF-8 among them).
  const LPCWSTR wide = reinterpret_cast<LPCWSTR>(text);
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, wide, n, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide, n, &narrow[0], bytes, nullptr,
                          nullptr) != bytes) {
    return false;
  }
  const int units =
      MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, nullptr, 0);
  if (units != n) return false;
  std::u16string back(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes,
                          reinterpret_cast<LPWSTR>(&back[0]), units) != units) {
    return false;
  }
  return back.compare(0, back.size(), text, static_cast<std::size_t>(n)) == 0;
}

int AnsiLength(const char* s) { return lstrlenA(s); }

}  // namespace platform
