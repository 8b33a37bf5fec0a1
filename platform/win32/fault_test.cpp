#include "platform/fault.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace platform {
namespace {

// The plug-in DLL links its own copy of the seam; switches armed here must
// reach it all the same.
TEST(FaultTest, SwitchesArmedHereReachALoadedDll) {
  HMODULE probe = LoadLibraryA("platform_fault_probe.dll");
  ASSERT_NE(probe, nullptr);
  auto create = reinterpret_cast<int (*)()>(
      reinterpret_cast<void*>(GetProcAddress(probe, "ProbeThreadCreation")));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(), 0);
  fault::FailThreadCreations(2);
  EXPECT_EQ(create(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(create(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(create(), 0);
  fault::FailThreadCreations(3);
  fault::Reset();
  EXPECT_EQ(create(), 0);
  FreeLibrary(probe);
}

}  // namespace
}  // namespace platform
