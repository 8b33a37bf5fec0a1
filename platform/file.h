// Files, as the INI commands use them: whole-file reads and writes in binary
// form (the commands do the text-mode line rules themselves), and the steps
// of a safe rewrite. Paths are UTF-16; the win32 side opens them with
// _wfopen on the NT family and fopen with ANSI text otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform {

// True on the Windows NT family (GetVersionExA with a size of 148 reports
// VER_PLATFORM_WIN32_NT). Computed once.
bool IsNtPlatform();

class File {
 public:
  enum class Mode { kRead, kWrite, kCreateNew };
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // kRead: the file must exist. kWrite: created or truncated. kCreateNew:
  // fails if the file exists. No sharing restriction for other openers.
  bool Open(const Unit* path, Mode mode);
  bool IsOpen() const { return impl_ != nullptr; }
  // Reads up to n bytes; returns the count, 0 at end of file, -1 on error.
  long Read(void* buf, std::size_t n);
  // Writes all n bytes; false on any failure.
  bool Write(const void* buf, std::size_t n);
  // Flushes to disk (fflush + FlushFileBuffers / fsync); false on failure.
  bool Sync();
  // Closes; false when the close (or the last flush) failed.
  bool Close();

 private:
  void* impl_ = nullptr;
};

// What a rewrite needs to know about a path.
struct FileFacts {
  bool exists = false;
  bool readable = false;   // can be opened for reading
  std::uint32_t links = 1; // hard links
};
FileFacts StatFile(const Unit* path);

// The target of a symbolic link (followed to the end), or the path itself.
// Also the full, absolute form used to key per-file locks.
void ResolvePath(const Unit* path, Unit* out, std::size_t cap);

// A new, empty temporary file beside path; its name is written to out.
bool MakeTempFileBeside(const Unit* path, Unit* out, std::size_t cap);

// Replaces target by source in one step, keeping the target's attributes and
// permissions (ReplaceFileW, or MoveFileEx with write-through; rename after
// copying permission bits on posix). With no target, moves source there.
bool ReplaceWith(const Unit* source, const Unit* target);
bool RemoveFile(const Unit* path);

}  // namespace platform
