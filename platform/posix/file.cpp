// The posix stand-in of the file services: raw descriptors, fsync, rename.
// Paths are UTF-16 converted to UTF-8 file names, "\\" read as a separator
// as Windows reads it.
//
// Posix has no sharing modes. So that programs holding a file "without
// sharing" can be tested here as on Windows, the stand-in treats an
// exclusive flock that another open holds on a file as such a hold: its
// opens and renames then meet a sharing violation and retry as the Windows
// side does. (Its own opens only test for that lock and take none.)
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_state.h"
#include "platform/posix/file_name.h"
#include "platform/posix/last_error.h"

namespace platform {

std::string ToFileName(const Unit* path) {
  std::string out;
  if (path == nullptr) return out;
  for (const Unit* p = path; *p != 0; ++p) {
    std::uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    } else if (c == u'\\') {
      c = u'/';  // a separator, as on Windows: ".\\app.ini" is app.ini here
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromFileName(const std::string& name) {
  std::u16string out;
  std::size_t i = 0;
  while (i < name.size()) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    std::uint32_t c = b;
    int more = 0;
    if (b >= 0xF0) {
      c = b & 0x07;
      more = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      more = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      more = 1;
    }
    ++i;
    for (; more > 0 && i < name.size(); --more, ++i) {
      c = (c << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<Unit>(0xD800 + (c >> 10));
      out += static_cast<Unit>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<Unit>(c);
    }
  }
  return out;
}

namespace {

int Fd(void* impl) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(impl)) - 1;
}
void* Impl(int fd) { return reinterpret_cast<void*>(std::intptr_t{fd} + 1); }

// The permission bits a newly created file gets: 0666 less the umask, read
// from /proc so that the process-wide umask is never changed, not even
// for a moment.
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

// The folder of a file name: "." when the name has none, "/" for the root.
std::string FolderOf(const std::string& name) {
  std::string::size_type slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string LeafOf(const std::string& name) {
  return name.substr(name.rfind('/') + 1);
}

void SyncFolderOf(const std::string& name) {
  int fd = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// True when another open holds the file "without sharing" (see the top).
bool HeldElsewhere(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

// The same for a name; false when nothing can be opened under it.
bool NameHeldElsewhere(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = HeldElsewhere(fd);
  ::close(fd);
  return held;
}

// Runs attempt until it succeeds, fails for another reason than a held
// file, or for about 2 s, with pauses growing from 1 to 25 ms between
// attempts, as the Windows side does. attempt returns 1 (done), 0 (failed,
// having set the last error) or -1 (held: a sharing violation, when it
// lasts).
template <typename Attempt>
bool Retrying(Attempt attempt) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  for (int n = 1;; ++n) {
    const int result = attempt();
    if (result >= 0) return result == 1;
    if (std::chrono::steady_clock::now() >= deadline) {
      SetLastError(kErrorSharingViolation);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(n < 25 ? n : 25));
  }
}

// A lock over the whole file on its open file description (not the
// process, so that threads and forks do not share it): a writer holds one
// on its temporary file for as long as it has it open.
bool LockWhole(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when some open file description holds a lock on the file.
bool LockedByAnyone(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// True when name (not following a link) is the file open in fd.
bool NameIsFile(const std::string& name, int fd) {
  struct stat by_name, by_handle;
  return ::lstat(name.c_str(), &by_name) == 0 && ::fstat(fd, &by_handle) == 0 &&
         by_name.st_dev == by_handle.st_dev &&
         by_name.st_ino == by_handle.st_ino;
}

// A rename as the seam's tests may make it fail.
bool Rename(const std::string& from, const std::string& to, bool replace) {
  if (fault::Take(fault::Kind::kFileReplace)) {
    errno = EIO;
    return false;
  }
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a new link fails on a
  // taken name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// A rename retried while another open holds the target.
bool RenameRetrying(const std::string& from, const std::string& to,
                    bool replace) {
  return Retrying([&] {
    if (NameHeldElsewhere(to)) return -1;
    if (Rename(from, to, replace)) return 1;
    SetLastErrorFromErrno(errno, to.c_str());
    return 0;
  });
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// True for an ordinary file; otherwise false, with the last error saying
// what it is (a folder, or a device, pipe or FIFO).
bool IsDiskFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno, nullptr);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  SetLastError(S_ISDIR(st.st_mode) ? kErrorDirectory : kErrorBadDevice);
  return false;
}

}  // namespace

void PrepareFileServices() {}

File::~File() {
  if (impl_ != nullptr) ::close(Fd(impl_));
}

bool File::Open(const Unit* path, Mode mode) {
  if (impl_ != nullptr) Close();
  if (fault::Take(fault::Kind::kFileOpen)) {
    SetLastError(kErrorGenFailure);
    return false;
  }
  std::string name = ToFileName(path);
  if (name.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  // Not blocking, so that a FIFO or a device never holds the open up; what
  // was opened is looked at before a byte moves.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kWrite:
      flags |= O_WRONLY | O_CREAT;  // emptied once it is known not held
      break;
    case Mode::kCreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case Mode::kOverwrite:
      flags |= O_WRONLY;
      break;
  }
  int fd = -1;
  const bool opened = Retrying([&] {
    do {
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // A FIFO without a reader refuses a writer that will not wait.
      if (errno == ENXIO) {
        SetLastError(kErrorBadDevice);
      } else if (errno == EISDIR) {
        SetLastError(kErrorDirectory);
      } else {
        SetLastErrorFromErrno(errno, name.c_str());
      }
      return 0;
    }
    if (!IsDiskFile(fd)) {
      ::close(fd);
      fd = -1;
      return 0;
    }
    if (mode == Mode::kCreateNew || !HeldElsewhere(fd)) return 1;
    ::close(fd);
    fd = -1;
    return -1;
  });
  if (!opened) return false;
  if ((mode == Mode::kWrite && ::ftruncate(fd, 0) != 0) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    SetLastErrorFromErrno(errno, nullptr);
    ::close(fd);
    return false;
  }
  impl_ = Impl(fd);
  return true;
}

long File::Read(void* buf, std::size_t n) {
  if (impl_ == nullptr) return -1;
  for (;;) {
    ssize_t got = ::read(Fd(impl_), buf, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      SetLastErrorFromErrno(errno, nullptr);
      return -1;
    }
  }
}

bool File::Write(const void* buf, std::size_t n) {
  if (impl_ == nullptr) return false;
  const char* p = static_cast<const char*>(buf);
  if (fault::Take(fault::Kind::kFileWrite)) {
    // Part of the data reaches the file before the failure, as on a full
    // disk.
    ssize_t ignored = ::write(Fd(impl_), p, n / 2);
    (void)ignored;
    SetLastErrorFromErrno(ENOSPC, nullptr);
    return false;
  }
  while (n > 0) {
    ssize_t put = ::write(Fd(impl_), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno, nullptr);
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool File::Sync() {
  if (impl_ == nullptr) return false;
  if (::fsync(Fd(impl_)) == 0) return true;
  SetLastErrorFromErrno(errno, nullptr);
  return false;
}

bool File::Reserve(std::uint64_t size) {
  if (impl_ == nullptr) return false;
  const int fd = Fd(impl_);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno, nullptr);
    return false;
  }
  const std::uint64_t old_size = static_cast<std::uint64_t>(st.st_size);
  if (old_size >= size) return true;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    return true;
  }
  if (errno != EOPNOTSUPP && errno != ENOSYS) {
    SetLastErrorFromErrno(errno, nullptr);
    return false;
  }
  // A file system that reserves nothing ahead: the new room is written
  // with zeros past the old end, which the rewrite then overwrites; the
  // bytes of the file stay as they are, and a full disk cuts the zeros off
  // again.
  // Zero-initialised storage (not read-only data, which would add its
  // size to the module).
  static char kZeros[64 * 1024];
  for (std::uint64_t at = old_size; at < size;) {
    const std::size_t chunk = size - at < sizeof kZeros
                                  ? static_cast<std::size_t>(size - at)
                                  : sizeof kZeros;
    const ssize_t put = ::pwrite(fd, kZeros, chunk, static_cast<off_t>(at));
    if (put <= 0) {
      if (put < 0 && errno == EINTR) continue;
      SetLastErrorFromErrno(put < 0 ? errno : ENOSPC, nullptr);
      int ignored = ::ftruncate(fd, static_cast<off_t>(old_size));
      (void)ignored;
      return false;
    }
    at += static_cast<std::uint64_t>(put);
  }
  return true;
}

bool File::SetSize(std::uint64_t size) {
  if (impl_ == nullptr) return false;
  if (::ftruncate(Fd(impl_), static_cast<off_t>(size)) == 0) return true;
  SetLastErrorFromErrno(errno, nullptr);
  return false;
}

bool File::CreateLive(const Unit* path) {
  if (impl_ != nullptr) Close();
  // A failure injected by a test: a folder that takes no new file.
  if (fault::Take(fault::Kind::kFileOpen)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  const std::string name = ToFileName(path);
  if (name.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  // Made without a name first where the file system can: the file is
  // locked (live) before any other process can see it. The name is then
  // given with link, which, like O_EXCL, never follows or replaces what is
  // there.
  int fd = ::open(FolderOf(name).c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    SetLastErrorFromErrno(errno, name.c_str());
    return false;
  }
  if (fd >= 0 && LockWhole(fd)) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      impl_ = Impl(fd);
      return true;
    }
    const int error = errno;
    ::close(fd);
    if (error == EEXIST) {
      SetLastErrorFromErrno(error, name.c_str());
      return false;
    }
    // No /proc, say: the plain way below.
  } else if (fd >= 0) {
    ::close(fd);
  }
  // Readable by the owner only until the replace gives it the target's
  // permissions.
  const int made = ::open(
      name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made < 0) {
    SetLastErrorFromErrno(errno, name.c_str());
    return false;
  }
  LockWhole(made);
  impl_ = Impl(made);
  return true;
}

bool File::Close() {
  if (impl_ == nullptr) return false;
  int fd = Fd(impl_);
  impl_ = nullptr;
  bool ok = ::close(fd) == 0;
  if (!ok) SetLastErrorFromErrno(errno, nullptr);
  if (fault::Take(fault::Kind::kFileClose)) {
    SetLastError(kErrorGenFailure);
    return false;
  }
  return ok;
}

void File::Release() {
  if (impl_ != nullptr) ::close(Fd(impl_));
  impl_ = nullptr;
}

FileFacts StatFile(const Unit* path) {
  FileFacts facts;
  std::string name = ToFileName(path);
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  // A file without any write bit is read-only, as the Windows attribute
  // makes it, even for a user (root) whom the system would let write.
  facts.writable = !ReadOnly(st) && ::access(name.c_str(), W_OK) == 0;
  facts.links = static_cast<std::uint32_t>(st.st_nlink);
  facts.attributes = static_cast<std::uint32_t>(st.st_mode & 07777);
  facts.owner = static_cast<std::uint32_t>(st.st_uid);
  facts.group = static_cast<std::uint32_t>(st.st_gid);
  return facts;
}

RewriteTarget ResolveRewriteTarget(const Unit* path) {
  RewriteTarget out;
  std::string name = ToFileName(path);
  if (name.empty()) return out;
  char resolved[PATH_MAX];
  struct stat st;
  if (::realpath(name.c_str(), resolved) != nullptr) {
    out.path = FromFileName(resolved);
    out.key = u"P:" + out.path;
    if (::stat(resolved, &st) == 0 && st.st_nlink > 1 && !S_ISDIR(st.st_mode)) {
      out.key = FromFileName("I:" + std::to_string(st.st_dev) + ":" +
                             std::to_string(st.st_ino));
    }
    return out;
  }
  // The file does not exist (yet): resolve its folder and keep the name,
  // which is what the file's own resolved path will be.
  std::string leaf = LeafOf(name);
  if (::realpath(FolderOf(name).c_str(), resolved) != nullptr) {
    std::string full = resolved;
    if (full.back() != '/') full += '/';
    out.path = FromFileName(full + leaf);
  } else {
    out.path = FromFileName(name);
  }
  out.key = u"P:" + out.path;
  return out;
}

std::vector<std::u16string> NamesBeside(const Unit* path, const Unit* part) {
  std::vector<std::u16string> names;
  const std::string name = ToFileName(path);
  if (name.empty()) return names;
  const std::string wanted = ToFileName(part);
  DIR* dir = ::opendir(FolderOf(name).c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    if (std::strstr(entry->d_name, wanted.c_str()) != nullptr &&
        std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      names.push_back(FromFileName(entry->d_name));
    }
  }
  ::closedir(dir);
  return names;
}

bool RemoveUnheld(const Unit* path) {
  const std::string name = ToFileName(path);
  if (name.empty()) return false;
  // A temporary file that its writer still holds is live, whoever wrote
  // it: only one that no process holds is removed.
  const int fd =
      ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat found;
  const bool removed = ::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) &&
                       !LockedByAnyone(fd) && NameIsFile(name, fd) &&
                       ::unlink(name.c_str()) == 0;
  ::close(fd);
  return removed;
}

struct FileAccess {
  static int Handle(const File& file) { return Fd(file.impl_); }
};

namespace {

// The temporary file is closed after the rename, once its content is
// flushed, when a failed close loses nothing. A close failure that a test
// injects is taken before the rename, where the original can still stay.
bool CloseCanFail() {
  if (!fault::Take(fault::Kind::kFileClose)) return true;
  SetLastError(kErrorGenFailure);
  return false;
}

}  // namespace

bool GiveTraitsOf(File& file, const Unit* name, const FileFacts& target,
                  const Unit*) {
  const int fd = FileAccess::Handle(file);
  // Keeps the owner where we may (as root); otherwise the file becomes
  // ours, with its permission bits kept.
  int ignored = ::fchown(fd, target.owner, target.group);
  (void)ignored;
  if (::fchmod(fd, static_cast<mode_t>(target.attributes & 07777)) == 0) {
    return true;
  }
  SetLastErrorFromErrno(errno, ToFileName(name).c_str());
  return false;
}

bool GiveNewFileTraits(File& file, const Unit* name) {
  if (::fchmod(FileAccess::Handle(file), NewFileMode()) == 0) return true;
  SetLastErrorFromErrno(errno, ToFileName(name).c_str());
  return false;
}

bool IsNamed(File& file, const Unit* name) {
  return NameIsFile(ToFileName(name), FileAccess::Handle(file));
}

bool MoveOpenFile(File& file, const Unit* source, const Unit* target,
                  bool replace) {
  const int fd = FileAccess::Handle(file);
  const std::string from = ToFileName(source);
  const std::string to = ToFileName(target);
  if (!CloseCanFail()) return false;
  if (replace) fault::PauseAt(fault::Step::kBeforeRename);
  // Whoever may write the folder may put a link in the temporary file's
  // place: such a link never gets the target's name.
  if (!NameIsFile(from, fd)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (!RenameRetrying(from, to, replace)) return false;
  if (replace) fault::PauseAt(fault::Step::kAfterRename);
  // A swap in the moment between the look and the rename is found here:
  // the name then holds what was swapped in, not this content.
  if (!NameIsFile(to, fd)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  SyncFolderOf(to);  // makes the new name itself durable
  return true;
}

bool RemoveFile(const Unit* path) {
  std::string name = ToFileName(path);
  return !name.empty() && ::unlink(name.c_str()) == 0;
}

}  // namespace platform
