#include "ini/safe_rewrite.h"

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

bool SafeRewrite::Begin(bool create, IniEncoding encoding) {
  if (begun_ || !lock_.Held()) return false;
  begun_ = true;
  create_ = create;
  if (!OpenOutput(create)) return false;
  out_.SetEncoding(encoding);
  return true;
}

SafeRewrite::Start SafeRewrite::BeginReplacing(IniEncoding encoding) {
  if (begun_ || !lock_.Held()) return Start::kRefused;
  platform::FileFacts facts = platform::StatFile(Target());
  if (!facts.exists || !facts.regular || !facts.writable) {
    return Start::kRefused;
  }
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
    if (!facts.exists || !facts.regular || !facts.writable) return false;
    // Replacing a file with several names would leave the others behind
    // with the old content.
    in_place = facts.links > 1 || in_place_;
  }
  if (!in_place && OpenTemp()) return true;
  // In place: the folder takes no new file, or the file has other names.
  if (create) {
    created_ = out_.OpenNew(Target());
    return created_;
  }
  return out_.Open(Target());
}

bool SafeRewrite::Commit() {
  if (!begun_) return false;
  bool ok = out_.Finish(true);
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
  } else if (ok) {
    switch (platform::ReplaceWith(temp_.c_str(), Target())) {
      case platform::ReplaceResult::kReplaced:
        break;
      case platform::ReplaceResult::kFailed:
        ok = false;
        break;
      case platform::ReplaceResult::kSourceIsOnlyCopy:
        temp_.clear();  // kept: it holds the only copy of the content
        return false;
    }
  }
  if (!ok) platform::RemoveFile(temp_.c_str());
  temp_.clear();
  return ok;
}

}  // namespace pellorin
