// Threads, semaphores and waits (the Windows kernel objects and their
// posix stand-ins). Every Handle is closed exactly once with CloseHandle.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace platform {

using ThreadProc = std::uint32_t (*)(void* arg);

// CreateThread with default stack and CREATE_SUSPENDED. Writes the thread id
// to *id. Returns null on failure; LastError() then tells why.
Handle CreateSuspendedThread(ThreadProc proc, void* arg, std::uint32_t* id);
void ResumeThread(Handle thread);
// Resumes a thread created suspended whose procedure releases the semaphore
// entered as its first step, and takes entered over (closing it once it has
// served, or leaving it to a thread that has not entered in time). On Windows a
// new thread runs the system's start-up under the loader lock before its
// procedure, and an unload, which holds that lock, could neither wait for such
// a thread nor end it safely: so this returns only once entered is released (or
// the thread has ended). It runs none of the caller's window procedures
// meanwhile: the start-up needs nothing of the caller's thread. The wait is
// bounded (kStartWaitMs): only a process whose loader lock is held for that
// long by someone else gets past it early. The stand-in's threads need no such
// lock, and it returns at once.
constexpr std::uint32_t kStartWaitMs = 10000;
void StartThread(Handle thread, Handle entered);
void SetTimeCriticalPriority(Handle thread);
// TerminateThread. On posix, where no thread can be ended from outside, the
// thread is marked terminated and goes on running; the core's delivery paths
// stop anything it would still deliver.
void TerminateThread(Handle thread, std::uint32_t exit_code);
// For a thread of ours that holds nothing any more and only returns from its
// procedure: makes sure that it runs no further code of this library,
// without waiting for anything that needs the loader lock. On Windows the
// thread is suspended and looked at: if its next instruction still lies in
// this library it is terminated (it holds no lock there); if it has returned
// into the system's thread exit it is left to finish there. The stand-in
// waits, at most ms, for the procedure to return. False when the thread may
// still run code of this library.
bool EndLeavingThread(Handle thread, std::uint32_t ms);
// For a thread of ours that has to be ended although it has not finished:
// terminates it if its next instruction lies in this library's own code,
// where it holds no lock of the system or of the C runtime, and returns
// true; otherwise leaves it running and returns false, so that the caller
// may look again. The stand-in cannot end threads from outside: it cuts the
// thread off (see TerminateThread) and returns true.
bool TerminateInLibraryCode(Handle thread, std::uint32_t exit_code);
// ExitThread: ends the calling thread at once.
[[noreturn]] void ExitThread(std::uint32_t exit_code);
std::uint32_t CurrentThreadId();

// Unnamed semaphore.
Handle NewSemaphore(long initial, long maximum);
bool ReleaseSemaphore(Handle semaphore, long count);

// Waits. A thread handle is signalled when its thread has ended.
std::uint32_t WaitForSingleObject(Handle h, std::uint32_t ms);
// Returns kWaitObject0 + index of the signalled handle (the lowest index
// when several are), kWaitTimeout or kWaitFailed.
std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles,
                                     bool wait_all, std::uint32_t ms);
bool CloseHandle(Handle h);
// As WaitForSingleObject, but a calling thread that owns windows goes on
// handling messages sent to them while it waits, so that a thread sending to
// one of its windows cannot wait on it in turn.
std::uint32_t WaitAcceptingSentMessages(Handle h, std::uint32_t ms);
// True when the calling thread is handling a message that another thread
// sent it and has not replied to yet (InSendMessage): a thread waiting for
// that reply cannot go on before the calling thread returns. The stand-in's
// windows handle messages on the sending thread: always false there.
bool HandlingSentMessage();

void Sleep(std::uint32_t ms);
std::uint32_t LastError();
// The id of this process (GetCurrentProcessId, getpid).
std::uint32_t CurrentProcessId();

// CoInitialize(NULL) on the calling thread. True when it succeeded (S_OK, or
// S_FALSE on a thread that already was in a single-threaded apartment): then
// exactly one CoUninitialize is owed. False when COM refused, as it does on
// a thread of the multithreaded apartment (RPC_E_CHANGED_MODE); nothing is
// owed then, and a CoUninitialize would undo the host's own initialisation.
// The stand-in only counts, and keeps a mode per thread for the tests.
bool CoInitialize();
void CoUninitialize();

}  // namespace platform
