// Threads, semaphores and waits: the kernel calls themselves.
#include "platform/thread.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include "platform/fault_state.h"

// The image of the module this code is linked into (the DLL, or a test
// program), as the linker lays it out.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {

namespace {

constexpr DWORD kLeftExitCode = 0xFFFFFFFFu;

bool InThisModule(std::uintptr_t address) {
  const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + static_cast<std::uintptr_t>(__ImageBase.e_lfanew));
  return address - base < nt->OptionalHeader.SizeOfImage;
}

std::uintptr_t NextInstruction(const CONTEXT& c) {
#if defined(__x86_64__) || defined(_M_X64)
  return static_cast<std::uintptr_t>(c.Rip);
#else
  return static_cast<std::uintptr_t>(c.Eip);
#endif
}

}  // namespace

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

void StartThread(Handle thread, Handle entered) {
  ::ResumeThread(thread);
  if (entered == nullptr) return;
  // A thread that dies in its start-up never enters: its end ends the wait.
  // No message is handled meanwhile: the caller is a host's thread inside
  // an export, and its window procedures must not run under it.
  const HANDLE handles[2] = {entered, thread};
  // After a wait that ran out the thread may still release entered: it
  // stays open then (one handle, in a process whose loader is stuck).
  if (::WaitForMultipleObjects(2, handles, FALSE, kStartWaitMs) !=
      WAIT_TIMEOUT) {
    ::CloseHandle(entered);
  }
}

bool EndLeavingThread(Handle thread, std::uint32_t) {
  if (::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) return true;
  if (::SuspendThread(thread) == static_cast<DWORD>(-1)) {
    // Only a thread that has ended cannot be suspended.
    return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  }
  // GetThreadContext also waits until the suspension has taken effect.
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool inside = !::GetThreadContext(thread, &context) ||
                      InThisModule(NextInstruction(context));
  if (inside) {
    // Between its last step and the return: it holds nothing.
    ::TerminateThread(thread, kLeftExitCode);
    return true;
  }
  // In the system's thread exit, which may be waiting for the loader lock
  // held by this unload: ending it there could leave that lock broken.
  ::ResumeThread(thread);
  return true;
}

void SetTimeCriticalPriority(Handle thread) {
  ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
}

void TerminateThread(Handle thread, std::uint32_t exit_code) {
  ::TerminateThread(thread, exit_code);
}

bool TerminateInLibraryCode(Handle thread, std::uint32_t exit_code) {
  if (::SuspendThread(thread) == static_cast<DWORD>(-1)) {
    return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  }
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  if (::GetThreadContext(thread, &context) &&
      InThisModule(NextInstruction(context))) {
    ::TerminateThread(thread, exit_code);
    return true;
  }
  ::ResumeThread(thread);
  return false;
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

bool HandlingSentMessage() {
  return (::InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) ==
         ISMEX_SEND;
}

bool CloseHandle(Handle h) { return ::CloseHandle(h) != FALSE; }

void Sleep(std::uint32_t ms) { ::Sleep(ms); }

std::uint32_t LastError() { return ::GetLastError(); }

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

bool CoInitialize() { return SUCCEEDED(::CoInitialize(nullptr)); }

void CoUninitialize() { ::CoUninitialize(); }

}  // namespace platform
