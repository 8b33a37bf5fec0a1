// The Windows profile API as its callers use it, and the touch that keeps
// its cache from answering.
#include <windows.h>

#include <string>

#include "bench/peers.h"

namespace bench {
namespace {

// On Windows wchar_t and char16_t are both 16-bit UTF-16 units, so no conversion is needed.
const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

}  // namespace

std::u16string ProfileGet(const std::u16string& path,
                          const std::u16string& section,
                          const std::u16string& key) {
  wchar_t value[1024];
  // A missing key yields the L"" default; n excludes the terminator, and values longer than 1023
  // characters come back cut short.
  DWORD n =
      GetPrivateProfileStringW(W(section), W(key), L"", value, 1024, W(path));
  return std::u16string(reinterpret_cast<const char16_t*>(value), n);
}

bool ProfileSet(const std::u16string& path, const std::u16string& section,
                const std::u16string& key, const std::u16string& value) {
  return WritePrivateProfileStringW(W(section), W(key), W(value), W(path)) != 0;
}

void ProfileFlush(const std::u16string& path) {
  // Null section, key and value with a file name ask the system to write out its cached copy of
  // that file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, W(path));
}

void Touch(const std::u16string& path) {
  // step persists across calls, so the Nth touch sets the current time plus N times two seconds
  // (20000000 units of 100 ns), later than any earlier touch even within the clock's resolution;
  // only the last-write time changes.
  static ULONGLONG step = 0;
  HANDLE h = CreateFileW(W(path), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart += (++step) * 20000000ull;  // two seconds apart, always new
  now.dwLowDateTime = t.LowPart;
  now.dwHighDateTime = t.HighPart;
  SetFileTime(h, nullptr, nullptr, &now);
  CloseHandle(h);
}

}  // namespace bench
