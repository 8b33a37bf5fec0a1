// Threads, semaphores and waits: the kernel calls themselves.
#include "platform/thread.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include "platform/fault_state.h"

namespace platform {

static_assert(kWaitTimeout == WAIT_TIMEOUT && kWaitFailed == WAIT_FAILED &&
                  kWaitObject0 == WAIT_OBJECT_0 && kInfinite == INFINITE,
              "wait results must match the system's");

Handle CreateSuspendedThread(ThreadProc proc, void* arg, std::uint32_t* id) {
  if (fault::Take(fault::Kind::kThreadCreate)) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD thread_id = 0;
  HANDLE h =
      ::CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(proc),
                     arg, CREATE_SUSPENDED, &thread_id);
  if (id != nullptr) *id = thread_id;
  return h;
}

void ResumeThread(Handle thread) { ::ResumeThread(thread); }

void SetTimeCriticalPriority(Handle thread) {
  ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
}

void TerminateThread(Handle thread, std::uint32_t exit_code) {
  ::TerminateThread(thread, exit_code);
}

void ExitThread(std::uint32_t exit_code) { ::ExitThread(exit_code); }

std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

Handle NewSemaphore(long initial, long maximum) {
  return ::CreateSemaphoreW(nullptr, initial, maximum, nullptr);
}

bool ReleaseSemaphore(Handle semaphore, long count) {
  return ::ReleaseSemaphore(semaphore, count, nullptr) != FALSE;
}

std::uint32_t WaitForSingleObject(Handle h, std::uint32_t ms) {
  return ::WaitForSingleObject(h, ms);
}

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles,
                                     bool wait_all, std::uint32_t ms) {
  return ::WaitForMultipleObjects(count, handles, wait_all ? TRUE : FALSE, ms);
}

std::uint32_t WaitAcceptingSentMessages(Handle h, std::uint32_t ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (ms != kInfinite) {
      const DWORD spent = ::GetTickCount() - start;
      left = spent >= ms ? 0 : ms - spent;
    }
    const DWORD r =
        ::MsgWaitForMultipleObjectsEx(1, &h, left, QS_SENDMESSAGE, 0);
    if (r != WAIT_OBJECT_0 + 1) return r;
    // Peeking handles the messages that other threads sent to our windows.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

bool CloseHandle(Handle h) { return ::CloseHandle(h) != FALSE; }

void Sleep(std::uint32_t ms) { ::Sleep(ms); }

std::uint32_t LastError() { return ::GetLastError(); }

void CoInitialize() { ::CoInitialize(nullptr); }

void CoUninitialize() { ::CoUninitialize(); }

}  // namespace platform
