// The six exported functions: undecorated names, stdcall on Windows.
#pragma once
#include <cstdint>

#include "platform/types.h"

// The build defines PELLORIN_API as __stdcall for the Windows target.
#ifndef PELLORIN_API
#define PELLORIN_API
#endif

extern "C" {
std::int32_t PELLORIN_API OnLoad(const platform::Unit* name);
std::int32_t PELLORIN_API OnUnload(const platform::Unit* name);
std::int32_t PELLORIN_API Get(const platform::Unit* name,
                              platform::SysString* result);
std::int32_t PELLORIN_API Set(const platform::Unit* name,
                              const platform::Unit* value);
std::int32_t PELLORIN_API Dispatch(platform::SysString request);
std::int32_t PELLORIN_API DispatchSync(platform::SysString request,
                                       platform::SysString* result);
}
