// The C runtime's bounded wide formatter. msvcrt's own _vsnwprintf is called
// (mingw's ANSI stdio replacement would read %s as narrow text); the test of
// %s with UTF-16 text guards that.
#include "platform/wide_format.h"

#include <cwchar>

namespace platform {

static_assert(sizeof(Unit) == sizeof(wchar_t), "Unit must match wchar_t");

int FormatWide(Unit* buf, std::size_t count, const Unit* format, va_list args) {
  return _vsnwprintf(reinterpret_cast<wchar_t*>(buf), count,
                     reinterpret_cast<const wchar_t*>(format), args);
}

}  // namespace platform
