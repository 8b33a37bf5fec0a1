#include "ini/safe_rewrite.h"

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
    : target_(Resolve(path)), lock_(target_.key, lock_wait_ms) {
  if (lock_.Held()) platform::RemoveLeftoverTemps(Target());
}

SafeRewrite::~SafeRewrite() {
  out_.Close();
  if (!temp_.empty()) platform::RemoveFile(temp_.c_str());
}

bool SafeRewrite::LockHeld() {
  if (lock_.Held()) return true;
  why_.Plain("another writer held the file's lock for too long");
  return false;
}

bool SafeRewrite::Refuses(const platform::FileFacts& facts) {
  if (!facts.exists) {
    why_.System("not found", platform::kErrorFileNotFound);
  } else if (!facts.regular) {
    why_.Plain("not a file");
  } else if (!facts.writable) {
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
  const platform::FileFacts facts = platform::StatFile(Target());
  if (Refuses(facts)) return Start::kRefused;
  // Replacing a file with several names would leave the others behind with
  // the old content.
  if (facts.links > 1 || !OpenTemp()) {
    in_place_ = true;  // Begin does not try a temporary file again
    return Start::kInPlace;
  }
  begun_ = true;
  out_.SetEncoding(encoding);
  return Start::kReplacing;
}

bool SafeRewrite::OpenTemp() {
  if (!platform::MakeTempFileBeside(Target(), &temp_)) return false;
  if (out_.Open(temp_.c_str())) return true;
  platform::RemoveFile(temp_.c_str());
  temp_.clear();
  return false;
}

bool SafeRewrite::OpenOutput(bool create) {
  bool in_place = false;
  if (!create) {
    platform::FileFacts facts = platform::StatFile(Target());
    if (Refuses(facts)) return false;
    // Replacing a file with several names would leave the others behind
    // with the old content.
    in_place = facts.links > 1 || in_place_;
  }
  if (!in_place && OpenTemp()) return true;
  // In place: the folder takes no new file, or the file has other names.
  if (create) {
    created_ = out_.OpenNew(Target());
    if (!created_) why_.System("cannot create the file", out_.Error());
    return created_;
  }
  if (out_.Open(Target())) return true;
  why_.System("cannot be opened for writing", out_.Error());
  return false;
}

bool SafeRewrite::Commit() {
  if (!begun_) return false;
  bool ok = out_.Finish(true);
  if (!ok) {
    if (out_.MarkRefused()) {
      why_.Refused("the new text would begin with the bytes of a byte-order "
                   "mark");
    } else {
      why_.System("cannot write", out_.Error());
    }
  }
  if (temp_.empty()) {
    if (!ok && created_) {
      platform::RemoveFile(Target());  // leave no half-made file behind
    }
    return ok;
  }
  if (ok && create_) {
    // Fails when another program made the file in the meantime: its file
    // is never overwritten by one made for a file that did not exist.
    ok = platform::MoveToNewName(temp_.c_str(), Target());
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
    switch (platform::ReplaceWith(temp_.c_str(), Target())) {
      case platform::ReplaceResult::kReplaced:
        break;
      case platform::ReplaceResult::kFailed:
        why_.System("cannot put the new content in place",
                    platform::LastError());
        ok = false;
        break;
      case platform::ReplaceResult::kSourceIsOnlyCopy:
        why_.Plain("the file went missing; its new content is kept in a "
                   "temporary file beside it");
        temp_.clear();  // kept: it holds the only copy of the content
        return false;
    }
  }
  if (!ok) platform::RemoveFile(temp_.c_str());
  temp_.clear();
  return ok;
}

}  // namespace pellorin
