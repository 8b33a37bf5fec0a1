// The stand-in's locks. The private lock: flock on a lock file named after
// the key's hash, in a folder of the user's own. The lock file beside an
// INI file: open-file-description fcntl locks (F_OFD_SETLK), which belong
// to the open file, not to the process, so that two threads or a fork never
// share one, and which meet the fcntl locks that Wine takes for LockFileEx.
#include "platform/writer_lock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/posix/file_name.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Tries attempt until it succeeds or the deadline passes, with short
// sleeps: the locks here have no wait with a time limit.
template <typename Attempt>
bool Polling(Clock::time_point deadline, Attempt attempt) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(
        std::chrono::microseconds(tries < 10 ? 100 : 1000));
  }
}

Clock::time_point Deadline(std::uint32_t timeout_ms) {
  return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// A folder of ours that nobody else may write, for the private lock files:
// otherwise another user could hold our locks or swap the files under
// them. Returns what is wrong with it, or null.
const char* CheckedFolder(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) {
    return "the private lock folder cannot be made";
  }
  if (!S_ISDIR(st.st_mode)) return "the private lock folder is no folder";
  if (st.st_uid != ::geteuid()) {
    return "the private lock folder belongs to another user";
  }
  if ((st.st_mode & 077) != 0) {
    return "the private lock folder may be used by other users";
  }
  return nullptr;
}

// The folder of the private lock files, made where it is missing:
// $XDG_RUNTIME_DIR/pellorin-locks, the user's own by definition, else
// /tmp/pellorin-locks-<uid>, which anyone could make first and which is
// therefore checked. Empty, with *problem, when it cannot be used.
std::string LockFolder(const char** problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/pellorin-locks";
    ::mkdir(folder.c_str(), 0700);
    if (CheckedFolder(folder) == nullptr) return folder;
  }
  std::string folder = "/tmp/pellorin-locks-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);
  *problem = CheckedFolder(folder);
  return *problem == nullptr ? folder : std::string();
}

int OpenPrivateLockFile(const std::string& file) {
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name (not following a link) is the file open in fd.
bool NameIsFile(const std::string& name, int fd) {
  struct stat by_name, by_handle;
  return ::lstat(name.c_str(), &by_name) == 0 && ::fstat(fd, &by_handle) == 0 &&
         SameFile(by_name, by_handle);
}

// The bytes of the lock file beside an INI file (the file stays empty).
constexpr off_t kWriterByte = 0;
constexpr off_t kPendingByte = 1;
constexpr off_t kSharedByte = 2;

bool Range(int fd, short type, off_t at) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int FdOf(void* impl) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(impl)) - 1;
}
void* ImplOf(int fd) { return reinterpret_cast<void*>(std::intptr_t{fd} + 1); }

}  // namespace

WriterLock::~WriterLock() { Release(); }

WriterLock::Result WriterLock::Acquire(const std::u16string& key,
                                       std::uint32_t timeout_ms,
                                       const char** problem) {
  if (impl_ != nullptr) return Result::kUnusable;
  const auto deadline = Deadline(timeout_ms);
  const std::string folder = LockFolder(problem);
  if (folder.empty()) return Result::kUnusable;
  const std::string file = folder + "/" + WriterLockName(key) + ".lock";
  for (;;) {
    int fd = OpenPrivateLockFile(file);
    if (fd < 0) {
      *problem = "no private lock file can be made";
      return Result::kUnusable;
    }
    if (!Polling(deadline,
                 [&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; })) {
      ::close(fd);
      return Result::kTimedOut;
    }
    // A lock file removed (by a cleaner) or replaced while its holder held
    // it is not the lock any more: the one under the name is taken.
    if (NameIsFile(file, fd)) {
      impl_ = ImplOf(fd);
      return Result::kHeld;
    }
    ::close(fd);
  }
}

void WriterLock::Release() {
  if (impl_ == nullptr) return;
  ::close(FdOf(impl_));
  impl_ = nullptr;
}

LockBeside::~LockBeside() { Release(); }

LockBeside::Result LockBeside::LockWriter(const Unit* path,
                                          std::uint32_t timeout_ms) {
  if (impl_ != nullptr) return Result::kNone;
  const auto deadline = Deadline(timeout_ms);
  name_ = LockFileBeside(path);
  const std::string name = ToFileName(name_.c_str());
  for (;;) {
    int fd = ::open(name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Whoever may write the INI file may take its lock, whatever the
      // umask of the first writer. Asked only here, where the lock file is
      // new: a rewrite asks its file's facts once, after the lock.
      struct stat target;
      if (::stat(ToFileName(path).c_str(), &target) == 0) {
        int ignored = ::fchmod(fd, target.st_mode & 0666);
        (void)ignored;
      }
    } else if (errno == EEXIST) {
      fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      return Result::kNone;
    }
    if (!Polling(deadline, [&] { return Range(fd, F_WRLCK, kWriterByte); })) {
      ::close(fd);
      return Result::kTimedOut;
    }
    if (NameIsFile(name, fd)) {
      impl_ = ImplOf(fd);
      return Result::kHeld;
    }
    ::close(fd);  // removed or replaced meanwhile: the one there now
  }
}

bool LockBeside::StopReaders(std::uint32_t timeout_ms) {
  if (impl_ == nullptr) return false;
  const int fd = FdOf(impl_);
  const auto deadline = Deadline(timeout_ms);
  return Polling(deadline, [&] { return Range(fd, F_WRLCK, kPendingByte); }) &&
         Polling(deadline, [&] { return Range(fd, F_WRLCK, kSharedByte); });
}

bool LockBeside::StillInPlace() const {
  return impl_ != nullptr && NameIsFile(ToFileName(name_.c_str()), FdOf(impl_));
}

LockBeside::Result LockBeside::LockReader(const Unit* path,
                                          std::uint32_t timeout_ms) {
  if (impl_ != nullptr) return Result::kNone;
  const std::string name = ToFileName(LockFileBeside(path).c_str());
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Result::kNone;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Result::kNone;
  }
  // The pending byte is passed on the way in: a writer holding it is
  // about to change the file.
  const bool got = Polling(Deadline(timeout_ms), [&] {
    if (!Range(fd, F_RDLCK, kPendingByte)) return false;
    const bool shared = Range(fd, F_RDLCK, kSharedByte);
    Range(fd, F_UNLCK, kPendingByte);
    return shared;
  });
  if (!got) {
    ::close(fd);
    return Result::kTimedOut;
  }
  impl_ = ImplOf(fd);
  return Result::kHeld;
}

void LockBeside::Release() {
  if (impl_ == nullptr) return;
  ::close(FdOf(impl_));
  impl_ = nullptr;
}

}  // namespace platform
