// file_holder: holds a file as virus scanners, indexers and backup tools
// do for a moment: open without sharing it. Natively, where files have no
// sharing modes, it takes an exclusive flock instead, which the stand-in's
// opens and renames honour as a sharing violation.
//   file_holder FILE MS [--share-read]
// Prints "held" once the file is held and "released" after MS ms, when it
// lets go. --share-read (Windows) lets others read, but neither write nor
// delete or rename the file. Exit code 0, or 1 when the file could not be
// held.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: file_holder FILE MS [--share-read]\n");
    return 2;
  }
  const bool share_read = argc > 3 && std::strcmp(argv[3], "--share-read") == 0;
#ifdef _WIN32
  HANDLE h =
      CreateFileA(argv[1], GENERIC_READ, share_read ? FILE_SHARE_READ : 0,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: cannot hold %s (%lu)\n", argv[1],
                 GetLastError());
    return 1;
  }
#else
  (void)share_read;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) {
    std::perror("file_holder");
    return 1;
  }
#endif
  std::printf("held\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
#ifdef _WIN32
  CloseHandle(h);
#else
  close(fd);
#endif
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}
