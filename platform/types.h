// Basic types shared by the platform seam and the core.
#pragma once
#include <cstdint>

namespace platform {

// One UTF-16 code unit. On Windows it has the layout of wchar_t.
using Unit = char16_t;

// A system string: UTF-16 units with the allocator's length kept in front of
// them and a NUL unit behind the last one (the OLE Automation string).
using SysString = Unit*;

// An opaque kernel object: thread, semaphore. Null means none.
using Handle = void*;

// A window handle. On Windows the value of an HWND; the stand-in uses small
// integers. 0 means none.
using Window = std::uintptr_t;

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitTimeout = 258;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

}  // namespace platform
