/*
 * Implements the OwnedThread steps: creating it suspended with retries, polling for its leaving
 * flag, bounded waits on its handle, termination, and releasing the handle. Create must come
 * first, since every other step acts on the handle it stores. AwaitLeaving and LeftAndEnded read
 * the flag that the thread itself sets through Leave. MsLeft turns a deadline into the millisecond
 * bound that the waits take.
 */
#include "execution/owned_thread.h"

namespace pellorin {

int OwnedThread::Create(platform::ThreadProc proc, void* arg,
                        void (*on_failed_try)(std::uint32_t error)) {
  // Cleared before the new thread exists, so a flag left set by an earlier thread in a reattached
  // module does not make the new one look as if it has left.
  leaving_.store(false);
  int failed = 0;
  while (failed < kStartAttempts) {
    handle_ = platform::CreateSuspendedThread(proc, arg, &id_);
    if (handle_ != nullptr) break;
    ++failed;
    if (on_failed_try != nullptr) on_failed_try(platform::LastError());
    // The pause also follows the last failed try, so ten failures cost about 100 ms before Create
    // returns 10 (kStartAttempts) with a null handle.
    platform::Sleep(kStartRetryMs);
  }
  return failed;
}

bool OwnedThread::AwaitLeaving(
    std::chrono::steady_clock::time_point deadline) const {
  while (!Leaving() && MsLeft(deadline) > 0) platform::Sleep(1);
  // Checked once more after the loop, so a leave that lands just as the deadline passes still
  // counts.
  return Leaving();
}

bool OwnedThread::LeftAndEnded() const {
  // A zero timeout only polls the handle's state and never blocks.
  return Leaving() &&
         platform::WaitForSingleObject(handle_, 0) == platform::kWaitObject0;
}

bool OwnedThread::AwaitEnd(std::uint32_t ms) const {
  return platform::WaitForSingleObject(handle_, ms) == platform::kWaitObject0;
}

bool OwnedThread::TerminateAndWait(std::uint32_t ms) {
  // The terminate call's own result is not checked; only the wait that follows decides the return
  // value.
  platform::TerminateThread(handle_, kTerminatedExitCode);
  return AwaitEnd(ms);
}

void OwnedThread::Close() {
  if (handle_ != nullptr) platform::CloseHandle(handle_);
  Forget();
}

void OwnedThread::Forget() {
  handle_ = nullptr;
  id_ = 0;
}

std::uint32_t MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline that is now or already past gives 0, so a wait given that bound only polls.
  return left.count() > 0 ? static_cast<std::uint32_t>(left.count()) : 0;
}

}  // namespace pellorin
