// The COM error exception type that a handler may throw: _com_error where
// the toolchain has it, otherwise a type of ours in the same role. Command
// threads catch it and report -4.
#pragma once
#include <cstdint>

namespace platform {

// Throws the COM error exception for the given HRESULT.
[[noreturn]] void ThrowComError(std::int32_t hresult);

// Runs fn(arg) and reports what left it: 0 nothing, 1 the COM error
// exception, 2 any other exception. Keeps the exception type out of the core.
int RunGuarded(void (*fn)(void* arg), void* arg);

}  // namespace platform
