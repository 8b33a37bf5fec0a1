// The stand-in's per-thread last error value (SetLastError / GetLastError).
#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidParameter = 87;

void SetLastError(std::uint32_t code);

}  // namespace platform
