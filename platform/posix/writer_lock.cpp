// The writer lock of the stand-in: flock on a lock file named after the
// key's hash, in a folder of the user's own under /tmp (one fixed place, so
// that every process of the user finds the same file, whatever its
// environment). The lock files stay; they are empty. The system drops an
// flock when the last descriptor of its open file goes, so a killed writer
// blocks nobody.
#include "platform/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/fault_state.h"

namespace platform {
namespace {

std::string LockFolder() {
  return "/tmp/pellorin-locks-" + std::to_string(::geteuid());
}

// Makes the folder where it is missing. It must be a folder of ours that
// nobody else may write: otherwise another user could hold our locks or
// swap the files under them.
bool FolderIsOurs(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

int OpenLockFile(const std::string& file) {
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

WriterLock::~WriterLock() { Release(); }

bool WriterLock::Acquire(const std::u16string& key, std::uint32_t timeout_ms) {
  if (impl_ != nullptr) return false;
  const std::string folder = LockFolder();
  const std::string file = folder + "/" + WriterLockName(key) + ".lock";
  // Once found to be ours, the folder stays ours: in /tmp (sticky) nobody
  // else may rename or remove it. It is looked at again when it went.
  static std::atomic<bool> checked{false};
  int fd = -1;
  if (checked.load()) fd = OpenLockFile(file);
  if (fd < 0) {
    if (!FolderIsOurs(folder)) return false;
    checked = true;
    fd = OpenLockFile(file);
    if (fd < 0) return false;
  }
  // flock has no time limit: it is tried, with short sleeps between tries.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (int tries = 0;; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(tries < 10 ? 100 : 1000));
  }
  impl_ = reinterpret_cast<void*>(std::intptr_t{fd} + 1);
  fault::PauseAt(fault::Step::kLocked);
  return true;
}

void WriterLock::Release() {
  if (impl_ == nullptr) return;
  ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(impl_)) - 1);
  impl_ = nullptr;
}

}  // namespace platform
