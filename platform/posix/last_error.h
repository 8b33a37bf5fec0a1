// The stand-in's per-thread last error value (SetLastError / GetLastError).
#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorInvalidName = 123;

void SetLastError(std::uint32_t code);

// Sets the last error to the Windows number of a posix errno value, as the
// file services report it. A missing name (ENOENT) is "file not found" (2)
// when its folder exists and "path not found" (3) when it does not; name is
// the file's name for telling the two apart (may be null).
void SetLastErrorFromErrno(int error, const char* name);

}  // namespace platform
