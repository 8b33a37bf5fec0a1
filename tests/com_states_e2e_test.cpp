// What OnLoad and OnUnload leave of a host thread's COM, through the exports
// of the built product: a thread of the multithreaded apartment stays in
// it, a thread without COM ends the pair without COM, a thread in a
// single-threaded apartment keeps its own initialisation, and an OnUnload
// on another thread than the OnLoad leaves that thread alone. Each case runs
// on a thread of its own, whose COM state no other test touches. Natively
// the stand-in's COM counts per thread and refuses CoInitialize on a thread
// put into the multithreaded apartment, as COM does.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/library_loader.h"

#ifdef _WIN32
#include <objbase.h>
#else
#include "platform/posix/stand_in_com.h"
#include "platform/thread.h"
#endif

namespace pellorin_test {
namespace {

// CoInitializeEx(COINIT_MULTITHREADED) by the host itself.
bool EnterMultithreadedApartment() {
#ifdef _WIN32
  return ::CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK;
#else
  platform::stand_in::ComEnterMultithreaded();
  return true;
#endif
}

// CoInitialize(NULL) by the host itself; true when COM was not initialised
// on this thread before.
bool HostCoInitialize() {
#ifdef _WIN32
  return ::CoInitialize(nullptr) == S_OK;
#else
  const bool first = platform::stand_in::ComInitDepth() == 0;
  return platform::CoInitialize() && first;
#endif
}

void HostCoUninitialize() {
#ifdef _WIN32
  ::CoUninitialize();
#else
  platform::CoUninitialize();
#endif
}

// True when the thread is in the multithreaded apartment: a further
// CoInitializeEx of that mode then only counts (S_FALSE).
bool InMultithreadedApartment() {
#ifdef _WIN32
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(hr)) ::CoUninitialize();
  return hr == S_FALSE;
#else
  // The stand-in refuses CoInitialize exactly on such threads.
  const bool refused = !platform::CoInitialize();
  if (!refused) platform::CoUninitialize();
  return refused;
#endif
}

class ComStatesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.Loaded()) << lib_.Error(); }
  // Runs body on a new thread and waits for it.
  template <class Body>
  void OnNewThread(Body body) {
    std::thread t(body);
    t.join();
  }
  LibraryLoader lib_{PELLORIN_LIBRARY};
};

TEST_F(ComStatesTest, MultithreadedApartmentStaysMultithreaded) {
  OnNewThread([this] {
    ASSERT_TRUE(EnterMultithreadedApartment());
    EXPECT_EQ(lib_.on_load(u"mta"), 0);  // its CoInitialize fails, and OnLoad
    EXPECT_TRUE(InMultithreadedApartment());
    EXPECT_EQ(lib_.on_unload(u"mta"), 0);
    EXPECT_TRUE(InMultithreadedApartment());
    // The host's own uninitialisation is the last one.
    HostCoUninitialize();
    EXPECT_FALSE(ComInitialisedOnThisThread());
  });
}

TEST_F(ComStatesTest, ThreadWithoutComEndsThePairWithoutCom) {
  OnNewThread([this] {
    ASSERT_FALSE(ComInitialisedOnThisThread());
    EXPECT_EQ(lib_.on_load(u"none"), 0);
    EXPECT_TRUE(ComInitialisedOnThisThread());
    EXPECT_EQ(lib_.on_unload(u"none"), 0);
    EXPECT_FALSE(ComInitialisedOnThisThread());
  });
}

TEST_F(ComStatesTest, SingleThreadedApartmentIsBalancedOnOneThread) {
  OnNewThread([this] {
    ASSERT_TRUE(HostCoInitialize());
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(lib_.on_load(u"sta"), 0);  // S_FALSE: one more to balance
      EXPECT_EQ(lib_.on_unload(u"sta"), 0);
      EXPECT_TRUE(ComInitialisedOnThisThread());
    }
    // Had OnUnload taken more than OnLoad gave, the host's own count would
    // be spent already and COM would stay initialised here.
    HostCoUninitialize();
    EXPECT_FALSE(ComInitialisedOnThisThread());
  });
}

TEST_F(ComStatesTest, OnUnloadOnAnotherThreadLeavesThatThreadAlone) {
  OnNewThread([this] {
    ASSERT_FALSE(ComInitialisedOnThisThread());
    EXPECT_EQ(lib_.on_load(u"moved"), 0);
    EXPECT_TRUE(ComInitialisedOnThisThread());
    // The loading thread ends with the initialisation OnLoad made: nobody
    // may balance it from another thread.
  });
  OnNewThread([this] {
    ASSERT_TRUE(HostCoInitialize());
    EXPECT_EQ(lib_.on_unload(u"moved"), 0);
    EXPECT_TRUE(ComInitialisedOnThisThread());
    HostCoUninitialize();
    EXPECT_FALSE(ComInitialisedOnThisThread());
  });
  OnNewThread([this] {
    // Nor on a thread without COM.
    EXPECT_EQ(lib_.on_load(u"moved"), 0);
  });
  OnNewThread([this] {
    EXPECT_EQ(lib_.on_unload(u"moved"), 0);
    EXPECT_FALSE(ComInitialisedOnThisThread());
  });
}

}  // namespace
}  // namespace pellorin_test
