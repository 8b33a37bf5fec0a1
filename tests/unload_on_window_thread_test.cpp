// A host that unloads the library on the very thread that owns its receiving
// window, while the sender is still sending to that window. Only real
// windows can show this: a stand-in window handles its messages on the
// sending thread.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "tests/support/library_loader.h"

namespace pellorin_test {
namespace {

std::atomic<int> g_received{0};

LRESULT CALLBACK CountingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    ++g_received;
    ::Sleep(20);  // a slow receiver, so that messages queue up
    return TRUE;
  }
  return ::DefWindowProcW(w, msg, wp, lp);
}

// A message-only window of this thread that counts what it receives.
HWND CountingWindow(const wchar_t* class_name) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                           nullptr, wc.hInstance, nullptr);
}

// The window's handle as Set "Plugin_Window" takes it.
std::u16string HandleText(HWND window) {
  return Utf16(std::to_string(
      static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window))));
}

TEST(UnloadOnWindowThread, QueuedMessagesStillArriveAndUnloadReturns) {
  HWND window = CountingWindow(L"PellorinSameThreadReceiver");
  ASSERT_NE(window, nullptr);

  LibraryLoader lib(PELLORIN_TEST_LIBRARY);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  ASSERT_EQ(lib.on_load(u"t1"), 0);
  ASSERT_EQ(lib.set(u"Plugin_Window", HandleText(window).c_str()), 0);

  // Each call delivers a, b, a and then its return code: four messages.
  constexpr int kCalls = 5;
  const std::u16string request = u"t1.aba," + Packet({u"rc"});
  for (int i = 0; i < kCalls; ++i) {
    SysString r = HostAllocString(request);
    EXPECT_EQ(lib.dispatch(r), 0);
    HostFreeString(r);
  }
  // Wait for the commands to finish without handling any message, so that
  // the sender is stuck sending to this thread's window.
  for (int i = 0; i < 200; ++i) {
    SysString s = nullptr;
    const std::int32_t pending = lib.get(u"Plugin_Commands_Pending", &s);
    HostFreeString(s);
    if (pending == 0) break;
    ::Sleep(10);
  }
  lib.Unload();

  // Every message has arrived by the time the unload returns, including the
  // one the sender was sending when the unload began: the unload accepted it
  // instead of leaving the sender stuck in code that is about to go away.
  EXPECT_EQ(g_received.load(), kCalls * 4);
  ::DestroyWindow(window);
}

// While the library's sender waits for this thread's window, no export
// handles that message: the host's window procedure runs only when the host
// pumps its messages, never inside a call of the library.
TEST(UnloadOnWindowThread, NoExportRunsTheWindowProcedure) {
  g_received = 0;
  HWND window = CountingWindow(L"PellorinExportsReceiver");
  ASSERT_NE(window, nullptr);
  {
    LibraryLoader lib(PELLORIN_TEST_LIBRARY);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    ASSERT_EQ(lib.on_load(u"t1"), 0);
    const std::u16string handle = HandleText(window);
    ASSERT_EQ(lib.set(u"Plugin_Window", handle.c_str()), 0);
    const std::u16string request = u"t1.aba," + Packet({u"rc"});
    auto dispatch = [&] {
      SysString r = HostAllocString(request);
      EXPECT_EQ(lib.dispatch(r), 0);
      HostFreeString(r);
    };
    dispatch();
    // The sender now waits for this thread, which handles nothing.
    ::Sleep(300);
    for (int i = 0; i < 5; ++i) {
      dispatch();
      SysString r = HostAllocString(request);
      SysString result = nullptr;
      EXPECT_EQ(lib.dispatch_sync(r, &result), 0);
      HostFreeString(r);
      HostFreeString(result);
      SysString s = nullptr;
      lib.get(u"Plugin_Messages_Pending", &s);
      HostFreeString(s);
      EXPECT_EQ(lib.set(u"Plugin_Window", handle.c_str()), 0);
      EXPECT_EQ(lib.on_load(u"t2"), 0);
      EXPECT_EQ(lib.on_unload(u"t2"), 0);
    }
    EXPECT_EQ(g_received.load(), 0);
    // Pumped by the host, everything arrives: six calls of four messages.
    MSG msg;
    for (int i = 0; i < 500 && g_received.load() < 24; ++i) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&msg);
      }
    }
    EXPECT_EQ(g_received.load(), 24);
  }
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace pellorin_test
#endif
