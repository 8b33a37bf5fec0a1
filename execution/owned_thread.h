// OwnedThread: a thread of the library's own (a command thread, a sender of
// host messages) from its start to its end at an unload. It is created
// suspended, with retries, so that its owner can register it before it
// runs; it marks the moment it has left the library's code (it holds
// nothing then and only returns); and an unload ends it within a bound,
// either once it has left or, failing that, wherever it stands.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/thread.h"
#include "platform/types.h"

namespace pellorin {

class OwnedThread {
 public:
  // How often a thread is tried to be created, and the pause after each
  // failed try.
  static constexpr int kStartAttempts = 10;
  static constexpr std::uint32_t kStartRetryMs = 10;

  // Constant-initialised: a sender is built before any constructor runs.
  constexpr OwnedThread() = default;
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  // Creates the thread suspended, trying up to kStartAttempts times;
  // on_failed_try (may be null) hears the system's error of each failed try.
  // Returns the number of failed tries; the thread exists when Handle() is
  // not null. A thread made earlier must have been closed (or forgotten).
  int Create(platform::ThreadProc proc, void* arg,
             void (*on_failed_try)(std::uint32_t error));
  platform::Handle Handle() const { return handle_; }
  std::uint32_t Id() const { return id_; }
  // Lets it run; returns once it has entered its procedure (StartThread,
  // which takes entered over).
  void Start(platform::Handle entered) {
    platform::StartThread(handle_, entered);
  }

  // The thread's own last step in the library's code.
  void Leave() { leaving_.store(true); }
  bool Leaving() const { return leaving_.load(); }
  // Polls, every millisecond, until the thread has left or the deadline
  // has passed; true when it has left.
  bool AwaitLeaving(std::chrono::steady_clock::time_point deadline) const;
  // True when it has left and its handle is signalled (it has ended).
  bool LeftAndEnded() const;

  // The bounded ends. For a thread that has left: makes sure it runs no
  // more of the library's code (EndLeavingThread); true when so.
  bool EndLeft(std::uint32_t ms) {
    return platform::EndLeavingThread(handle_, ms);
  }
  // Waits at most ms to see it ended.
  bool AwaitEnd(std::uint32_t ms) const;
  // Terminates it where it stands and waits at most ms to see it ended.
  // False when it may still run (only where threads cannot be ended from
  // outside).
  bool TerminateAndWait(std::uint32_t ms);
  // Terminates it only at a point in the library's own code, where it holds
  // no lock of the system or the runtime; false when it stood elsewhere.
  bool TerminateInLibraryCode() {
    return platform::TerminateInLibraryCode(handle_, kTerminatedExitCode);
  }

  // Closes the handle (once) and forgets the thread, ready to be made again
  // in a module attached again.
  void Close();
  // Forgets the thread without closing its handle (the thread closes it).
  void Forget();

  static constexpr std::uint32_t kTerminatedExitCode = 0xFFFFFFFFu;

 private:
  platform::Handle handle_ = nullptr;
  std::uint32_t id_ = 0;
  std::atomic<bool> leaving_{false};
};

// Milliseconds from now until deadline, 0 once it has passed.
std::uint32_t MsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace pellorin
