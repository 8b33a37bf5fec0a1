/*
 * Checks each MutexKind by running four threads that each make 2000 read-yield-write increments of
 * a shared counter under a MutexLock; a lost update leaves the total below 8000.
 */
#include "platform/mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

class MutexTest : public ::testing::TestWithParam<MutexKind> {};

TEST_P(MutexTest, SerialisesIncrements) {
  Mutex m(GetParam());
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        MutexLock lock(m);
        long v = counter;
        // Yielding between read and write widens the gap in which unserialised threads would
        // overwrite each other's increment.
        std::this_thread::yield();
        counter = v + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MutexTest,
                         ::testing::Values(MutexKind::kRecoverable,
                                           MutexKind::kLight));

}  // namespace
}  // namespace platform
