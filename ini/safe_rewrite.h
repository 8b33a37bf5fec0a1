// SafeRewrite: writes the new content of an INI file so that the file is
// never left half written. The content goes to a temporary file beside the
// target, is flushed to disk, and replaces the target in one step; until
// then the original stays as it was. A symbolic link is resolved first, so
// the link stays a link and its target changes. Where a replace would cut
// other names off the file (more than one hard link) or no temporary file
// can be made beside it, the file is rewritten in place, with every write
// checked. The object holds the file's lock for its whole life, so that the
// process's rewrites of one file never overlap.
#pragma once
#include <string>

#include "ini/file_lock.h"
#include "ini/ini_stream.h"
#include "platform/types.h"

namespace pellorin {

class SafeRewrite {
 public:
  // path must not be empty.
  explicit SafeRewrite(const Unit* path);
  // Removes a temporary file that was not committed.
  ~SafeRewrite();
  SafeRewrite(const SafeRewrite&) = delete;
  SafeRewrite& operator=(const SafeRewrite&) = delete;

  // The file that is read and replaced: path with links resolved.
  const Unit* Target() const { return target_.c_str(); }

  // Opens the output, which writes in encoding (with its mark). create:
  // the target does not exist and is made anew. False when the target may
  // not be written (read-only, not a file) or no output can be opened.
  bool Begin(bool create, IniEncoding encoding = IniEncoding::kAnsi);
  // For an existing target, when the new content is to be written while
  // the old is still being read: opens a temporary file beside the target
  // as the output, in encoding (with its mark), and returns kReplacing; the
  // target is only touched by Commit. Returns kInPlace, having opened
  // nothing, when the file can only be rewritten in place (several names,
  // or no temporary file beside it): Begin(false, ...) then does that, and
  // must wait until the whole old content has been read. kRefused when the
  // target may not be written.
  enum class Start { kReplacing, kInPlace, kRefused };
  Start BeginReplacing(IniEncoding encoding);
  IniStream& Out() { return out_; }
  // Flushes, closes and puts the new content in place. False when any step
  // failed; the original is then as it was (except after an in-place
  // rewrite, which cannot keep it).
  bool Commit();

 private:
  static std::u16string Resolve(const Unit* path);
  bool OpenOutput(bool create);
  bool OpenTemp();

  std::u16string target_;
  FileLock lock_;
  IniStream out_;
  std::u16string temp_;    // empty when writing in place
  bool created_ = false;   // the target was created in place by Begin
  bool in_place_ = false;  // BeginReplacing found that no replace can be
  bool begun_ = false;
};

}  // namespace pellorin
