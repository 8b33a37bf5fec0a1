// Test accessors of the stand-in's COM initialisation, which only counts.
#pragma once

#include "platform/posix/system_api.h"

namespace platform {
namespace stand_in {

// CoInitialize calls minus CoUninitialize calls on the calling thread.
PELLORIN_SYSTEM_API int ComInitDepth();
// CoInitialize calls made by all threads since the process started.
PELLORIN_SYSTEM_API long ComInitCalls();
// CoInitializeEx(COINIT_MULTITHREADED) on the calling thread: it counts as
// one initialisation, and CoInitialize then fails as on a thread of the
// multithreaded apartment.
PELLORIN_SYSTEM_API void ComEnterMultithreaded();

}  // namespace stand_in
}  // namespace platform
