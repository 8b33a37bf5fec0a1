// The posix stand-in of the file services: raw descriptors, fsync, rename.
// Paths are UTF-16 converted to UTF-8 file names.
#include "platform/file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fault_state.h"

namespace platform {
namespace {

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

void SyncFolderOf(const std::string& name) {
  int fd = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

bool IsNtPlatform() { return true; }

File::~File() {
  if (impl_ != nullptr) ::close(Fd(impl_));
}

bool File::Open(const Unit* path, Mode mode) {
  if (impl_ != nullptr) Close();
  if (fault::Take(fault::Kind::kFileOpen)) return false;
  std::string name = ToFileName(path);
  if (name.empty()) return false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kWrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kCreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);  // a folder is no file, as under Windows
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
    if (errno != EINTR) return -1;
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
    return false;
  }
  while (n > 0) {
    ssize_t put = ::write(Fd(impl_), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool File::Sync() {
  if (impl_ == nullptr) return false;
  return ::fsync(Fd(impl_)) == 0;
}

bool File::Close() {
  if (impl_ == nullptr) return false;
  int fd = Fd(impl_);
  impl_ = nullptr;
  bool ok = ::close(fd) == 0;
  if (fault::Take(fault::Kind::kFileClose)) return false;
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
  facts.writable = ::access(name.c_str(), W_OK) == 0;
  facts.links = static_cast<std::uint32_t>(st.st_nlink);
  return facts;
}

std::u16string ResolvePath(const Unit* path) {
  std::string name = ToFileName(path);
  if (name.empty()) return std::u16string();
  char resolved[PATH_MAX];
  if (::realpath(name.c_str(), resolved) != nullptr) {
    return FromFileName(resolved);
  }
  // The file does not exist (yet): resolve its folder and keep the name.
  std::string leaf = name.substr(name.rfind('/') + 1);
  if (::realpath(FolderOf(name).c_str(), resolved) != nullptr) {
    std::string full = resolved;
    if (full.back() != '/') full += '/';
    return FromFileName(full + leaf);
  }
  return FromFileName(name);
}

std::u16string FileLockKey(const std::u16string& resolved) { return resolved; }

bool MakeTempFileBeside(const Unit* path, std::u16string* temp) {
  std::string name = ToFileName(path);
  if (name.empty()) return false;
  std::string::size_type slash = name.rfind('/');
  std::string folder =
      slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string pattern = folder + "." + leaf + ".pellorin-XXXXXX";
  int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  *temp = FromFileName(pattern);
  return true;
}

bool ReplaceWith(const Unit* source, const Unit* target) {
  if (fault::Take(fault::Kind::kFileReplace)) return false;
  std::string from = ToFileName(source);
  std::string to = ToFileName(target);
  struct stat st;
  const bool replacing = ::stat(to.c_str(), &st) == 0;
  if (replacing) {
    // Keeps the owner where we may (as root); otherwise the file becomes
    // ours, with its permission bits kept.
    int ignored = ::chown(from.c_str(), st.st_uid, st.st_gid);
    (void)ignored;
  }
  mode_t mode = replacing ? (st.st_mode & 07777) : NewFileMode();
  if (::chmod(from.c_str(), mode) != 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);  // makes the new name itself durable
  return true;
}

bool RemoveFile(const Unit* path) {
  std::string name = ToFileName(path);
  return !name.empty() && ::unlink(name.c_str()) == 0;
}

}  // namespace platform
