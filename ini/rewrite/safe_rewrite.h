// SafeRewrite: writes the new content of an INI file so that the file is
// never left half written and never goes missing. The content goes to a
// temporary file beside the target, is flushed to disk, and takes the
// target's name with one rename over it; until then the original stays as
// it was. A symbolic link or junction is resolved first, so the link stays
// a link and its target changes. The temporary file is handled only
// through the handle that made it. Where a replace would cut other names
// off the file (more than one hard link) or its folder takes no new file,
// the file is rewritten in place: room for the new content is made first,
// so that a full disk fails before the first byte changes; a crash can
// then tear it. Any other reason why no temporary file can be made (a full
// disk, no inode left) fails the rewrite with the file untouched.
//
// The object holds the file's lock (FileLock) for its whole life, so that
// rewrites of one file never overlap, in this process or in another; when
// the lock could not be taken in time, nothing is begun and the file stays
// as it is. Holding the lock, it asks the system once what the file is
// (StatFile) and removes what crashed rewrites of the file left behind.
#pragma once
#include <string>

#include "ini/format/failure.h"
#include "ini/rewrite/file_lock.h"
#include "ini/rewrite/ini_writer.h"
#include "platform/file.h"
#include "platform/types.h"

namespace pellorin {

class SafeRewrite {
 public:
  // path must not be empty. Waits up to lock_wait_ms for the file's lock.
  explicit SafeRewrite(const Unit* path,
                       std::uint32_t lock_wait_ms = FileLock::kWaitMs);
  // Removes a temporary file that was not committed (unless it became the
  // only copy of the content).
  ~SafeRewrite();
  SafeRewrite(const SafeRewrite&) = delete;
  SafeRewrite& operator=(const SafeRewrite&) = delete;

  // The file that is read and replaced: path with links resolved.
  const Unit* Target() const { return target_.path.c_str(); }
  // What the system said of the target once the lock was held (or not
  // had): asked once per rewrite, for every step that needs it.
  const platform::FileFacts& Facts() const { return facts_; }

  // Opens the output, which writes in encoding (with its mark). create:
  // the target does not exist and is made anew; the new file takes the
  // name only if it is still free then. False when the lock is not held,
  // the target may not be written (read-only, not a file) or no output
  // can be opened.
  bool Begin(bool create, IniEncoding encoding = IniEncoding::kAnsi);
  // For an existing target, when the new content is to be written while
  // the old is still being read: opens a temporary file beside the target
  // as the output, in encoding (with its mark), and returns kReplacing; the
  // target is only touched by Commit. Returns kInPlace, having opened
  // nothing, when the file can only be rewritten in place (several names,
  // or a folder that takes no new file): Begin(false, ...) then does that,
  // and must wait until the whole old content has been read. kRefused when
  // the lock is not held, the target may not be written or no temporary
  // file can be made for another reason (a full disk).
  enum class Start { kReplacing, kInPlace, kRefused };
  Start BeginReplacing(IniEncoding encoding);
  IniWriter& Out() { return out_; }
  // Flushes, closes and puts the new content in place. False when any step
  // failed; the original is then as it was (except after an in-place
  // rewrite, which cannot keep it).
  bool Commit();

  // Why the rewrite failed, once a step above has returned false or
  // kRefused; the command notes its own reasons here too.
  Failure& Why() { return why_; }

 private:
  bool OpenOutput(bool create);
  enum class Temp { kOpened, kNoNewFile, kFailed };
  // kNoNewFile: the folder takes no new file, and the rewrite goes in
  // place; kFailed: noted in why_.
  Temp OpenTemp();
  // Notes why the target may not be rewritten (missing, not a file,
  // read-only: the one place that refuses it): false when it may.
  bool Refuses();
  // The same for the lock: true when it is held.
  bool LockHeld();

  platform::RewriteTarget target_;
  FileLock lock_;
  platform::FileFacts facts_;
  IniWriter out_;
  Failure why_;
  std::u16string temp_;    // empty when writing in place
  bool create_ = false;    // the target is new: its name must still be free
  bool created_ = false;   // the target was created in place by Begin
  bool in_place_ = false;  // BeginReplacing found that no replace can be
  bool begun_ = false;
};

}  // namespace pellorin
