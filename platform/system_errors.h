// The Windows error numbers that LastError() gives and that the library
// speaks of by name. The stand-in gives the same numbers for the errors of
// its own system, so that both targets report a failure alike.
#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorNotSameDevice = 17;
constexpr std::uint32_t kErrorWriteProtect = 19;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorLockViolation = 33;
constexpr std::uint32_t kErrorHandleDiskFull = 39;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidName = 123;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorFilenameExcedRange = 206;
// ERROR_DIRECTORY: the file services give it for a folder opened as a file.
constexpr std::uint32_t kErrorDirectory = 267;
constexpr std::uint32_t kErrorTooManyPosts = 298;
constexpr std::uint32_t kErrorIoDevice = 1117;
// ERROR_BAD_DEVICE: the file services give it for a device, pipe or FIFO
// opened as a file.
constexpr std::uint32_t kErrorBadDevice = 1200;
constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;

}  // namespace platform
