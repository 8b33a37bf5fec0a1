/*
 * Checks what RunGuarded reports: 0 for a normal return, 1 for ThrowComError, 2 for any other
 * exception, even a thrown int, and that arg reaches the function.
 */
#include "platform/com_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform {
namespace {

TEST(ComErrorTest, RunGuardedTellsWhatLeftTheFunction) {
  EXPECT_EQ(RunGuarded([](void*) {}, nullptr), 0);
  EXPECT_EQ(
      RunGuarded(
          [](void*) { ThrowComError(static_cast<std::int32_t>(0x80004005)); },
          nullptr),
      1);
  EXPECT_EQ(RunGuarded([](void*) { throw std::runtime_error("x"); }, nullptr),
            2);
  EXPECT_EQ(RunGuarded([](void*) { throw 7; }, nullptr), 2);
}

TEST(ComErrorTest, FunctionRunsWithItsArgument) {
  int seen = 0;
  EXPECT_EQ(RunGuarded([](void* arg) { *static_cast<int*>(arg) = 42; }, &seen),
            0);
  EXPECT_EQ(seen, 42);
}

}  // namespace
}  // namespace platform
