// Test accessors of the stand-in's COM initialisation, which only counts.
#pragma once

#include "platform/posix/system_api.h"

namespace platform {
namespace stand_in {

// CoInitialize calls minus CoUninitialize calls on the calling thread.
PELLORIN_SYSTEM_API int ComInitDepth();
// CoInitialize calls made by all threads since the process started.
PELLORIN_SYSTEM_API long ComInitCalls();

}  // namespace stand_in
}  // namespace platform
