// The stand-in's per-thread last error value (SetLastError / GetLastError).
#pragma once
#include <cstdint>

#include "platform/system_errors.h"

namespace platform {

void SetLastError(std::uint32_t code);

// Sets the last error to the Windows number of a posix errno value, as the
// file services report it. A missing name (ENOENT) is "file not found" (2)
// when its folder exists and "path not found" (3) when it does not; name is
// the file's name for telling the two apart (may be null).
void SetLastErrorFromErrno(int error, const char* name);

}  // namespace platform
