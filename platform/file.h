// Files, as the INI commands use them: block reads and writes in binary
// form (the INI layer applies the text-mode line rules itself), and the
// system calls of a safe rewrite (its policy, the names of temporary files
// and what to do when a step fails, is the rewrite's own). Paths are
// NUL-terminated UTF-16; the win32 side opens them by their UTF-16 name on the
// NT family and by their ANSI name otherwise, always with every sharing mode
// allowed, so that a reader never stops a rewrite from replacing the file.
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
#include <vector>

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
  // Creates a new, empty file under name (the caller, which picks the
  // name, puts it beside the file it will replace) and opens it for reading
  // and writing. Never follows a link nor replaces anything in its place:
  // fails with kErrorFileExists or kErrorAlreadyExists when the name is
  // taken, and with access denied when the folder takes no new file.
  // Readable by the owner only (posix), and marked live for as long as it
  // is open, so that RemoveUnheld leaves it alone: not shared for deletion
  // (Windows), or locked on its open file description, before it has a
  // name where the system can (posix).
  bool CreateLive(const Unit* name);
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
  // What a replace carries over to the new file (GiveTraitsOf); the core
  // only passes them on: the attributes (Windows), or the permission bits,
  // owner and group (posix).
  std::uint32_t attributes = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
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

// The names of the entries in path's folder that hold part, "." and ".."
// left out: what a cleanup of leftovers looks at (it decides which are
// leftovers itself). The system filters where it can; names as the folder
// gives them (natively a lone surrogate comes back as U+FFFD).
std::vector<std::u16string> NamesBeside(const Unit* path, const Unit* part);

// Removes the ordinary file at path unless a process holds it live (see
// File::CreateLive): a live writer's temporary file is never removed, nor
// a folder, nor (posix) a link. False when nothing was removed.
bool RemoveUnheld(const Unit* path);

// The steps that put a temporary file (open in file under the name name)
// in place, each through its handle, so that what someone puts under its
// name meanwhile never gets the target's name or content.

// Gives the file what the file described by target (at target_path) keeps
// across a replace: its attributes (hidden, system, archive, not content
// indexed) and its security where it was set on the file itself
// (Windows), or its owner where we may and its permission bits (posix).
bool GiveTraitsOf(File& file, const Unit* name, const FileFacts& target,
                  const Unit* target_path);
// Gives the file the permissions any new file gets (posix; nothing to do
// on Windows, where it was made with them).
bool GiveNewFileTraits(File& file, const Unit* name);
// True while name is the open file itself (not a link or another file put
// in its place).
bool IsNamed(File& file, const Unit* name);
// Moves the file from its name from to to: the open file itself moves
// (Windows), or the names are checked against the handle before and after
// the rename (posix), so that a link put in its place never gets to's
// name. replace: over what is at to; otherwise it fails with
// kErrorFileExists or kErrorAlreadyExists when to is taken. Retried while
// another program holds either file (see the top), and made durable (the
// folder flushed natively). file may be closed by it. In test builds it
// first takes a close failure a test armed (the temporary file is closed
// only once it is in place, when a failed close loses nothing, so the
// failure is taken here, where the original can still stay), then a
// replace failure; a replace holds still at the steps before and after
// the rename (see fault::PauseAt).
bool MoveOpenFile(File& file, const Unit* from, const Unit* to, bool replace);

bool RemoveFile(const Unit* path);

}  // namespace platform
