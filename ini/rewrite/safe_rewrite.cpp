#include "ini/rewrite/safe_rewrite.h"

#include "ini/rewrite/put_in_place.h"
#include "ini/rewrite/temp_files.h"
#include "platform/system_errors.h"
#include "platform/thread.h"

namespace pellorin {
namespace {

platform::RewriteTarget Resolve(const Unit* path) {
  platform::RewriteTarget target = platform::ResolveRewriteTarget(path);
  if (target.path.empty()) target.path = path;
  if (target.key.empty()) target.key = target.path;
  return target;
}

}  // namespace

SafeRewrite::SafeRewrite(const Unit* path, std::uint32_t lock_wait_ms)
    : target_(Resolve(path)),
      lock_(target_.key, target_.path.c_str(), lock_wait_ms),
      // Asked once, after the wait for the lock, and passed on from here.
      facts_(platform::StatFile(Target())) {
  if (lock_.Held()) RemoveLeftoverTemps(Target(), facts_);
}

SafeRewrite::~SafeRewrite() {
  out_.Close();
  if (!temp_.empty()) platform::RemoveFile(temp_.c_str());
}

bool SafeRewrite::LockHeld() {
  if (lock_.Held()) return true;
  why_.Plain(lock_.Problem());
  return false;
}

bool SafeRewrite::Refuses() {
  // A file that a program which takes no lock made after the facts were
  // asked (the command found it when it opened it to read): asked again.
  if (!facts_.exists) facts_ = platform::StatFile(Target());
  if (!facts_.exists) {
    why_.System("not found", platform::kErrorFileNotFound);
  } else if (!facts_.regular) {
    why_.Plain("not a file");
  } else if (!facts_.writable) {
    why_.System("the file is read-only", platform::kErrorAccessDenied,
                Failure::kOwnWords);
  } else {
    return false;
  }
  return true;
}

bool SafeRewrite::Begin(bool create, IniEncoding encoding) {
  if (!LockHeld() || begun_) return false;
  begun_ = true;
  create_ = create;
  if (!OpenOutput(create)) return false;
  out_.SetEncoding(encoding);
  return true;
}

SafeRewrite::Start SafeRewrite::BeginReplacing(IniEncoding encoding) {
  if (!LockHeld() || begun_) return Start::kRefused;
  if (Refuses()) return Start::kRefused;
  // Replacing a file with several names would leave the others behind with
  // the old content.
  if (facts_.links > 1) {
    in_place_ = true;  // Begin does not try a temporary file
    return Start::kInPlace;
  }
  switch (OpenTemp()) {
    case Temp::kOpened:
      break;
    case Temp::kNoNewFile:
      in_place_ = true;
      return Start::kInPlace;
    case Temp::kFailed:
      return Start::kRefused;
  }
  begun_ = true;
  out_.SetEncoding(encoding);
  return Start::kReplacing;
}

SafeRewrite::Temp SafeRewrite::OpenTemp() {
  if (out_.OpenTempBeside(Target(), &temp_)) return Temp::kOpened;
  temp_.clear();
  // Only a folder that takes no new file at all leaves the rewrite in
  // place as the one way. A full disk (no space, no inode) or any other
  // failure ends the rewrite, the file untouched.
  if (out_.Error() == platform::kErrorAccessDenied) return Temp::kNoNewFile;
  why_.System("cannot make a temporary file beside it", out_.Error());
  return Temp::kFailed;
}

bool SafeRewrite::OpenOutput(bool create) {
  bool in_place = false;
  if (!create) {
    if (Refuses()) return false;
    // Replacing a file with several names would leave the others behind
    // with the old content.
    in_place = facts_.links > 1 || in_place_;
  }
  if (!in_place) {
    switch (OpenTemp()) {
      case Temp::kOpened:
        return true;
      case Temp::kFailed:
        return false;
      case Temp::kNoNewFile:
        break;
    }
  }
  // In place: the folder takes no new file, or the file has other names.
  if (!lock_.StillHeld()) {
    why_.Plain("the file's lock file was removed while it was held");
    return false;
  }
  // Readers must not see the file half written: they are stopped and
  // waited for before the first byte is written.
  if (!lock_.StopReaders(FileLock::kWaitMs)) {
    why_.Plain("readers held the file for too long");
    return false;
  }
  if (create) {
    created_ = out_.OpenNew(Target());
    if (!created_) why_.System("cannot create the file", out_.Error());
    return created_;
  }
  if (out_.OpenInPlace(Target())) return true;
  why_.System("cannot be opened for writing", out_.Error());
  return false;
}

bool SafeRewrite::Commit() {
  if (!begun_) return false;
  // A temporary file stays open until it is in place: it is moved and
  // given its permissions through its handle.
  bool ok = temp_.empty() ? out_.Finish(true) : out_.FinishKeepingOpen();
  if (!ok) {
    if (out_.MarkRefused()) {
      why_.Refused(
          "the new text would begin with the bytes of a byte-order "
          "mark");
    } else {
      why_.System("cannot write", out_.Error());
    }
  }
  if (ok && !lock_.StillHeld()) {
    // Another writer may have taken a new lock file meanwhile.
    why_.Plain("the file's lock file was removed while it was held");
    ok = false;
  }
  if (temp_.empty()) {
    if (!ok && created_) {
      platform::RemoveFile(Target());  // leave no half-made file behind
    }
    return ok;
  }
  // New readers wait from here until the new content is in place, so that
  // their open handles do not hold the rename up; readers that do not go
  // in time only make the rename retry.
  if (ok) lock_.StopReaders(FileLock::kWaitMs / 5);
  if (ok && create_) {
    // Fails when another program made the file in the meantime: its file
    // is never overwritten by one made for a file that did not exist.
    ok = MoveToNewName(out_.File(), temp_.c_str(), Target());
    if (!ok) {
      const std::uint32_t error = platform::LastError();
      if (error == platform::kErrorFileExists ||
          error == platform::kErrorAlreadyExists) {
        why_.Plain("another program created the file meanwhile");
      } else {
        why_.System("cannot give the new file its name", error);
      }
    }
  } else if (ok) {
    const Replaced replaced =
        Replace(out_.File(), temp_.c_str(), Target(), facts_);
    switch (replaced.outcome) {
      case Replaced::kReplaced:
        break;
      case Replaced::kFailed:
        why_.System("cannot put the new content in place", replaced.error);
        ok = false;
        break;
      case Replaced::kTempIsOnlyCopy:
        why_.Plain(
            "the file went missing; its new content is kept in a "
            "temporary file beside it");
        out_.Close();
        temp_.clear();  // kept: it holds the only copy of the content
        return false;
    }
  }
  out_.Close();
  if (!ok) platform::RemoveFile(temp_.c_str());
  temp_.clear();
  return ok;
}

}  // namespace pellorin
