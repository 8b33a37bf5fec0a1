// An unnamed, non-recursive mutex, not owned at creation. Lock waits without
// a time limit.
#pragma once

namespace platform {

// What becomes of a mutex whose holder is terminated.
enum class MutexKind {
  // A kernel mutex on Windows: an abandoned mutex passes to the next waiter,
  // so a terminated thread cannot block the process. Every wait and release
  // is a call into the system.
  kRecoverable,
  // Taken and released inside the process unless threads compete (a
  // critical section on Windows). Only for objects that no thread which
  // might be terminated ever locks: the objects of a single call, which
  // nobody locks any more once a thread using them was terminated, and
  // objects that only the host's threads use.
  kLight,
};

class Mutex {
 public:
  explicit Mutex(MutexKind kind = MutexKind::kRecoverable);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();

 private:
  void* impl_;
  // The stand-in has one kind of lock only.
  [[maybe_unused]] MutexKind kind_;
};

// Holds a Mutex for one scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : m_(m) { m_.Lock(); }
  ~MutexLock() { m_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

}  // namespace platform
