// file_poller: watches a file from outside while other processes rewrite
// it, as any program of the user might: checks again and again that the
// file exists, reads it whole (sharing everything, so that it never stands
// in a writer's way) and checks that it ends with TAIL, which every
// complete version of the file does.
//   file_poller FILE STOPFILE TAIL
// Prints "polling" when it starts and, once STOPFILE exists,
// "polls N missing M unreadable U torn T versions V": checks made, times
// the file was not there, could not be opened, or did not end with TAIL,
// and how many different contents it saw.
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool Exists(const char* path) {
#ifdef _WIN32
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  return stat(path, &st) == 0;
#endif
}

// The file's bytes; false when it cannot be opened or read.
bool ReadWhole(const char* path, std::string* bytes) {
  bytes->clear();
  char block[65536];
#ifdef _WIN32
  HANDLE h = CreateFileA(path, GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, block, sizeof block, &got, nullptr) != 0) &&
         got > 0) {
    bytes->append(block, got);
  }
  CloseHandle(h);
  return ok;
#else
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    bytes->append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  return got == 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: file_poller FILE STOPFILE TAIL\n");
    return 2;
  }
  const char* file = argv[1];
  const char* stop = argv[2];
  // The tail as given, with \r and \n written as such.
  std::string tail;
  for (const char* p = argv[3]; *p != 0; ++p) {
    if (p[0] == '\\' && (p[1] == 'r' || p[1] == 'n')) {
      tail += p[1] == 'r' ? '\r' : '\n';
      ++p;
    } else {
      tail += *p;
    }
  }
  std::printf("polling\n");
  std::fflush(stdout);
  long polls = 0, missing = 0, unreadable = 0, torn = 0;
  std::set<std::size_t> versions;
  std::string bytes;
  while (!Exists(stop)) {
    ++polls;
    if (!Exists(file)) {
      ++missing;
      continue;
    }
    if (!ReadWhole(file, &bytes)) {
      if (Exists(file)) {
        ++unreadable;
      } else {
        ++missing;
      }
      continue;
    }
    if (bytes.size() < tail.size() ||
        bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0) {
      ++torn;
    }
    versions.insert(std::hash<std::string>()(bytes));
  }
  std::printf("polls %ld missing %ld unreadable %ld torn %ld versions %zu\n",
              polls, missing, unreadable, torn, versions.size());
  return 0;
}
