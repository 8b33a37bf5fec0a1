// Kernel objects of the stand-in: threads and semaphores behind opaque
// handles. One lock guards every object, which keeps waiting on several of
// them at once simple and exact. Each waiting thread has a condition of its
// own, listed on the objects it waits for, so that a change wakes only the
// threads waiting for that object.
#include "platform/thread.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/fault_state.h"
#include "platform/posix/last_error.h"
#include "platform/posix/process_exit.h"
#include "platform/posix/stand_in_threads.h"

namespace platform {
namespace {

struct Object {
  enum class Kind { kThread, kSemaphore };
  explicit Object(Kind k) : kind(k) {}
  Kind kind;
  // Semaphore.
  long count = 0;
  long maximum = 0;
  // Thread.
  ThreadProc proc = nullptr;
  void* arg = nullptr;
  bool resumed = false;
  bool terminated = false;
  // The start's semaphore, closed when the thread ends (see StartThread).
  Handle entered = nullptr;
  bool ended = false;
  std::uint32_t exit_code = 0;
  std::uint32_t id = 0;
  // Open handles plus one while the thread runs.
  int refs = 1;
  // The conditions of the threads waiting for this object.
  std::vector<std::condition_variable*> waiters;
};

struct Objects {
  std::mutex lock;
  std::unordered_set<Object*> open;
};

// Never destroyed: threads may still end while the process exits.
Objects& Registry() {
  static Objects* objects = new Objects;
  return *objects;
}

thread_local Object* current_thread = nullptr;

// Thread ids come from one counter, multiples of 4 as on Windows, so that no
// two threads of the process ever share one.
std::atomic<std::uint32_t> next_thread_id{0x100};
std::uint32_t NewThreadId() { return next_thread_id.fetch_add(4); }

// Wakes the threads waiting for o; called under the lock.
void Wake(const Object* o) {
  for (std::condition_variable* waiter : o->waiters) waiter->notify_one();
}

// Lists a waiting thread's condition on objects for one wait.
class WaitRegistration {
 public:
  WaitRegistration(Object* const* objects, std::uint32_t count,
                   std::condition_variable* condition)
      : objects_(objects), count_(count), condition_(condition) {
    for (std::uint32_t i = 0; i < count_; ++i) {
      objects_[i]->waiters.push_back(condition_);
    }
  }
  ~WaitRegistration() {
    for (std::uint32_t i = 0; i < count_; ++i) {
      auto& waiters = objects_[i]->waiters;
      for (auto it = waiters.begin(); it != waiters.end(); ++it) {
        if (*it == condition_) {
          waiters.erase(it);
          break;
        }
      }
    }
  }
  WaitRegistration(const WaitRegistration&) = delete;
  WaitRegistration& operator=(const WaitRegistration&) = delete;

 private:
  Object* const* objects_;
  std::uint32_t count_;
  std::condition_variable* condition_;
};

void Unref(Object* o) {
  if (--o->refs == 0) delete o;
}

bool Signalled(const Object* o) {
  return o->kind == Object::Kind::kThread ? o->ended : o->count > 0;
}

void Consume(Object* o) {
  if (o->kind == Object::Kind::kSemaphore) --o->count;
}

// Marks the calling thread's object as ended and drops its reference.
void EndCurrent(std::uint32_t exit_code) {
  Object* self = current_thread;
  if (self == nullptr) return;
  current_thread = nullptr;
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!self->terminated) self->exit_code = exit_code;
  self->ended = true;
  Wake(self);
  Unref(self);
}

void* ThreadStart(void* param) {
  Object* self = static_cast<Object*>(param);
  Objects& r = Registry();
  bool run;
  {
    std::unique_lock<std::mutex> hold(r.lock);
    std::condition_variable resumed;
    WaitRegistration waiting(&self, 1, &resumed);
    resumed.wait(hold, [self] { return self->resumed || self->terminated; });
    run = !self->terminated;
  }
  current_thread = self;
  // A thread terminated before it ever ran is cut off before its procedure.
  const std::uint32_t code = run ? self->proc(self->arg) : 0;
  Handle entered;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    entered = self->entered;
    self->entered = nullptr;
  }
  if (entered != nullptr) CloseHandle(entered);
  EndCurrent(code);
  return nullptr;
}

std::chrono::steady_clock::time_point Deadline(std::uint32_t ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

Handle CreateSuspendedThread(ThreadProc proc, void* arg, std::uint32_t* id) {
  if (fault::Take(fault::Kind::kThreadCreate)) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  stand_in::WatchForExit();
  auto* o = new Object{Object::Kind::kThread};
  o->proc = proc;
  o->arg = arg;
  o->refs = 2;  // the handle and the running thread
  o->id = NewThreadId();
  Objects& r = Registry();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.open.insert(o);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, ThreadStart, o);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::lock_guard<std::mutex> hold(r.lock);
    r.open.erase(o);
    delete o;
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  if (id != nullptr) *id = o->id;
  return o;
}

void ResumeThread(Handle thread) {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto* o = static_cast<Object*>(thread);
  if (r.open.count(o) == 0 || o->kind != Object::Kind::kThread) return;
  o->resumed = true;
  Wake(o);
}

// No start-up of the stand-in's threads needs a lock that unloading holds,
// so nothing is waited for; entered is closed when the thread ends.
void StartThread(Handle thread, Handle entered) {
  {
    Objects& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto* o = static_cast<Object*>(thread);
    if (r.open.count(o) != 0 && o->kind == Object::Kind::kThread) {
      o->entered = entered;
      entered = nullptr;
    }
  }
  if (entered != nullptr) CloseHandle(entered);
  ResumeThread(thread);
}

// A thread's procedure returns into ThreadStart, which is not code of the
// library being unloaded; the thread is signalled from there.
bool EndLeavingThread(Handle thread, std::uint32_t ms) {
  return WaitForSingleObject(thread, ms) == kWaitObject0;
}

// Priorities need privileges on posix; the stand-in keeps the default.
void SetTimeCriticalPriority(Handle) {}

void TerminateThread(Handle thread, std::uint32_t exit_code) {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto* o = static_cast<Object*>(thread);
  if (r.open.count(o) == 0 || o->kind != Object::Kind::kThread) return;
  if (o->ended || o->terminated) return;
  o->terminated = true;
  o->exit_code = exit_code;
  Wake(o);
}

bool TerminateInLibraryCode(Handle thread, std::uint32_t exit_code) {
  TerminateThread(thread, exit_code);
  return true;
}

void ExitThread(std::uint32_t exit_code) {
  EndCurrent(exit_code);
  pthread_exit(nullptr);
}

std::uint32_t CurrentThreadId() {
  if (current_thread != nullptr) return current_thread->id;
  // Threads not made here (the host's) get theirs on first demand.
  static thread_local const std::uint32_t own_id = NewThreadId();
  return own_id;
}

Handle NewSemaphore(long initial, long maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  auto* o = new Object{Object::Kind::kSemaphore};
  o->count = initial;
  o->maximum = maximum;
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.open.insert(o);
  return o;
}

bool ReleaseSemaphore(Handle semaphore, long count) {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto* o = static_cast<Object*>(semaphore);
  if (r.open.count(o) == 0 || o->kind != Object::Kind::kSemaphore) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (count <= 0 || count > o->maximum - o->count) {
    SetLastError(count <= 0 ? kErrorInvalidParameter : kErrorTooManyPosts);
    return false;
  }
  o->count += count;
  Wake(o);
  return true;
}

std::uint32_t WaitForSingleObject(Handle h, std::uint32_t ms) {
  return WaitForMultipleObjects(1, &h, false, ms);
}

// Stand-in windows handle their messages on the sending thread, so there is
// nothing to accept while waiting.
std::uint32_t WaitAcceptingSentMessages(Handle h, std::uint32_t ms) {
  return WaitForSingleObject(h, ms);
}

bool HandlingSentMessage() { return false; }

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles,
                                     bool wait_all, std::uint32_t ms) {
  constexpr std::uint32_t kMaxObjects = 64;  // MAXIMUM_WAIT_OBJECTS
  if (count == 0 || count > kMaxObjects || handles == nullptr) {
    SetLastError(kErrorInvalidParameter);
    return kWaitFailed;
  }
  Objects& r = Registry();
  std::unique_lock<std::mutex> hold(r.lock);
  Object* objects[kMaxObjects];
  for (std::uint32_t i = 0; i < count; ++i) {
    objects[i] = static_cast<Object*>(handles[i]);
    if (r.open.count(objects[i]) == 0) {
      SetLastError(kErrorInvalidHandle);
      return kWaitFailed;
    }
  }
  // Holds references so that a handle closed during the wait stays valid.
  for (std::uint32_t i = 0; i < count; ++i) ++objects[i]->refs;
  std::uint32_t result = kWaitTimeout;
  // Takes what the wait asks for when it is there; the lowest signalled
  // index wins a wait for any one.
  auto ready = [&] {
    if (wait_all) {
      for (std::uint32_t i = 0; i < count; ++i) {
        if (!Signalled(objects[i])) return false;
      }
      for (std::uint32_t i = 0; i < count; ++i) Consume(objects[i]);
      result = kWaitObject0;
      return true;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      if (Signalled(objects[i])) {
        Consume(objects[i]);
        result = kWaitObject0 + i;
        return true;
      }
    }
    return false;
  };
  {
    std::condition_variable condition;
    WaitRegistration waiting(objects, count, &condition);
    if (ms == kInfinite) {
      condition.wait(hold, ready);
    } else {
      condition.wait_until(hold, Deadline(ms), ready);
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) Unref(objects[i]);
  return result;
}

bool CloseHandle(Handle h) {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto* o = static_cast<Object*>(h);
  if (r.open.erase(o) == 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  Unref(o);
  return true;
}

void Sleep(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000),
              static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::uint32_t CurrentProcessId() {
  return static_cast<std::uint32_t>(::getpid());
}

namespace stand_in {

bool IsTerminated(Handle thread) {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto* o = static_cast<Object*>(thread);
  return r.open.count(o) != 0 && o->terminated;
}

std::size_t OpenObjectCount() {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.open.size();
}

bool CurrentThreadTerminated() {
  Objects& r = Registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return current_thread != nullptr && current_thread->terminated;
}

}  // namespace stand_in

}  // namespace platform
