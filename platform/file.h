// Files, as the INI commands use them: block reads and writes in binary
// form (the INI layer applies the text-mode line rules itself), and the
// steps of a safe rewrite. Paths are NUL-terminated UTF-16; the win32 side
// opens them by their UTF-16 name on the NT family and by their ANSI name
// otherwise, always with every sharing mode allowed, so that a reader never
// stops a rewrite from replacing the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform {

// True on the Windows NT family (GetVersionExA with a size of 148 reports
// VER_PLATFORM_WIN32_NT). Computed once. Always true on posix.
bool IsNtPlatform();

class File {
 public:
  enum class Mode {
    kRead,       // the file must exist
    kWrite,      // created, or truncated when it exists
    kCreateNew,  // created; fails when the file exists
  };
  File() = default;
  ~File();  // closes without looking at the result
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const Unit* path, Mode mode);
  bool IsOpen() const { return impl_ != nullptr; }
  // Reads up to n bytes; returns the count, 0 at end of file, -1 on error.
  long Read(void* buf, std::size_t n);
  // Writes all n bytes; false on any failure (some bytes may be written).
  bool Write(const void* buf, std::size_t n);
  // Flushes to disk (FlushFileBuffers / fsync); false on failure.
  bool Sync();
  // Closes; false when the close failed. Closed afterwards either way.
  bool Close();
  // Closes a file that was only read, without looking at the result.
  void Release();

 private:
  void* impl_ = nullptr;
};

// What a rewrite needs to know about a path (after ResolvePath).
struct FileFacts {
  bool exists = false;      // something (a file or a folder) has this name
  bool regular = false;     // an ordinary file
  bool writable = false;    // not read-only for us
  std::uint32_t links = 1;  // hard links
};
FileFacts StatFile(const Unit* path);

// The full, absolute form of path, with symbolic links followed to their
// final target. A path that does not exist keeps its last component.
std::u16string ResolvePath(const Unit* path);

// The key under which the process serialises rewrites of one file: the
// resolved path, case-folded where the file system ignores case.
std::u16string FileLockKey(const std::u16string& resolved);

// Creates a new, empty temporary file in the folder of path and writes its
// name to *temp. False when the folder takes no new file.
bool MakeTempFileBeside(const Unit* path, std::u16string* temp);

// Replaces target by source in one step. An existing target keeps its
// attributes and security (ReplaceFileW) or permission bits (posix); with no
// target, source is moved there (MoveFileExW with write-through; posix gives
// it the permissions a new file would get).
bool ReplaceWith(const Unit* source, const Unit* target);

bool RemoveFile(const Unit* path);

}  // namespace platform
