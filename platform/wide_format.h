// The C runtime's bounded wide formatter (_vsnwprintf). %s takes UTF-16
// text, %d a signed 32-bit integer, %u and %x (with flags and width, such as
// %08x and %010d) unsigned ones, %c one unit, %% a percent sign.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "platform/types.h"

namespace platform {

// Formats into buf, writing at most count units. Returns the number of units
// written when the text fits (a NUL follows only if there was room), or a
// negative number when it did not fit, as _vsnwprintf does.
int FormatWide(Unit* buf, std::size_t count, const Unit* format, va_list args);

}  // namespace platform
