// Files, as the INI commands use them: block reads and writes in binary
// form (the INI layer applies the text-mode line rules itself), and the
// steps of a safe rewrite. Paths are NUL-terminated UTF-16; the win32 side
// opens them by their UTF-16 name on the NT family and by their ANSI name
// otherwise, always with every sharing mode allowed, so that a reader never
// stops a rewrite from replacing the file.
//
// Other programs (virus scanners, indexers, backup tools) may hold a file
// for a moment without sharing it. Opening a file, making a temporary file
// and putting a new file in place therefore retry on sharing and lock
// violations, with pauses growing from 1 to 25 ms, for about 2 s before
// they fail.
//
// Every call that fails leaves the reason in LastError() (platform/thread.h):
// the Windows error number, which the stand-in gives for its errno too (a
// missing folder is 3, a file held by another program 32, a read-only file
// 5).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform {

// Looks up, once, the system functions that the file services find at run
// time (those that not every Windows has). Call it at the library's
// start-up: a lookup takes the loader's lock, which an unload holds while
// it waits for running commands, so that a command making the first
// lookup then could neither go on nor unwind. Nothing natively.
void PrepareFileServices();

class File {
 public:
  enum class Mode {
    kRead,  // the file must exist
    // Created, or emptied when it exists; an existing file keeps its
    // attributes (hidden, system) and its security.
    kWrite,
    kCreateNew,  // created; fails when the file exists
    // The file must exist; opened for writing without emptying it (a
    // rewrite in place, which makes room with Reserve first).
    kOverwrite,
  };
  File() = default;
  ~File();  // closes without looking at the result
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens only an ordinary disk file: a folder fails with kErrorDirectory,
  // a device, pipe or FIFO with kErrorBadDevice, and neither open blocks.
  bool Open(const Unit* path, Mode mode);
  // Creates a new, empty temporary file beside path and opens it for
  // writing; its name goes to *temp: ".<name>.~pel-<unique>.tmp", or
  // ".~pel-<hash of name>.<unique>.tmp" where that would pass the longest
  // name a folder takes. Created without following a link in its place,
  // readable by the owner only, and marked live for as long as it is open
  // (RemoveLeftoverTemps leaves it alone). False when no file can be made:
  // LastError() says why (access denied: the folder takes no new file).
  bool CreateTempBeside(const Unit* path, std::u16string* temp);
  bool IsOpen() const { return impl_ != nullptr; }
  // Reads up to n bytes; returns the count, 0 at end of file, -1 on error.
  long Read(void* buf, std::size_t n);
  // Writes all n bytes; false on any failure (some bytes may be written).
  bool Write(const void* buf, std::size_t n);
  // Flushes to disk (FlushFileBuffers / fsync); false on failure.
  bool Sync();
  // Makes room on the disk for a file of size bytes, so that a full disk
  // fails here, before the first byte changes: reserved where the system
  // can, else written as zeros past the old end (which the rewrite then
  // overwrites). On failure the file is as it was.
  bool Reserve(std::uint64_t size);
  // Cuts the file at size bytes (or extends it with zeros).
  bool SetSize(std::uint64_t size);
  // Closes; false when the close failed. Closed afterwards either way.
  bool Close();
  // Closes a file that was only read, without looking at the result.
  void Release();

 private:
  friend struct FileAccess;  // the rewrite steps below work on the handle
  void* impl_ = nullptr;
};

// What a rewrite needs to know about a path (after ResolveRewriteTarget).
struct FileFacts {
  bool exists = false;      // something (a file or a folder) has this name
  bool regular = false;     // an ordinary file
  bool writable = false;    // not read-only
  std::uint32_t links = 1;  // hard links
};
FileFacts StatFile(const Unit* path);

// The file that a rewrite of path reads and replaces, and the key under
// which rewrites of that file are serialised, in this process and in
// every other.
struct RewriteTarget {
  // The file's canonical path: absolute, with symbolic links and junctions
  // followed to their final target, so that the link stays a link. A file
  // that does not exist yet gets its folder's canonical path and its name.
  std::u16string path;
  // The same for every spelling of one file (relative, "\\?\", letter case
  // where the file system ignores it, links): the canonical path, or for a
  // file with several hard links (rewritten in place, so it keeps its
  // identity) the file's identity on its volume.
  std::u16string key;
};
RewriteTarget ResolveRewriteTarget(const Unit* path);

// Removes the temporary files that earlier rewrites of path left behind
// (when a process died in the middle of one): only files named as
// File::CreateTempBeside names them for this path, only while path itself
// exists, since without it a leftover may hold the only copy of the
// content, and never one that a live writer still holds open. Call it only
// while holding the file's writer lock.
void RemoveLeftoverTemps(const Unit* path);

// What ReplaceWith left behind.
enum class ReplaceResult {
  kReplaced,  // target holds the new content; source is gone
  kFailed,    // target is as it was; source may be removed
  // target is gone and source holds the new content, which could not be
  // moved into place: source is the only copy and must be kept.
  kSourceIsOnlyCopy,
};

// Gives target the content of source, the temporary file open in
// source_file under the name source, with one rename over it, so that the
// name never goes missing. Before that, source receives, through its
// handle, target's attributes (hidden, system, archive, not content
// indexed) and its security where it was set on the file itself
// (Windows), or its owner and permission bits (posix). The rename moves
// the open file itself (Windows) or is checked to have moved it (posix):
// a link put in its name's place is never given target's name. A
// read-only target is refused at once. source_file may be closed by it.
ReplaceResult ReplaceWith(File& source_file, const Unit* source,
                          const Unit* target);

// Moves source (open in source_file) to target, which must not exist:
// fails, leaving source, when something has that name. The new file gets
// the permissions any new file gets.
bool MoveToNewName(File& source_file, const Unit* source, const Unit* target);

bool RemoveFile(const Unit* path);

}  // namespace platform
