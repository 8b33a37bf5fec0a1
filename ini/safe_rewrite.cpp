#include "ini/safe_rewrite.h"

#include "platform/file.h"

namespace pellorin {

std::u16string SafeRewrite::Resolve(const Unit* path) {
  std::u16string resolved = platform::ResolvePath(path);
  return resolved.empty() ? std::u16string(path) : resolved;
}

SafeRewrite::SafeRewrite(const Unit* path)
    : target_(Resolve(path)), lock_(platform::FileLockKey(target_)) {}

SafeRewrite::~SafeRewrite() {
  out_.Close();
  if (!temp_.empty()) platform::RemoveFile(temp_.c_str());
}

bool SafeRewrite::Begin(bool create, IniEncoding encoding) {
  if (begun_) return false;
  begun_ = true;
  if (!OpenOutput(create)) return false;
  out_.SetEncoding(encoding);
  return true;
}

SafeRewrite::Start SafeRewrite::BeginReplacing(IniEncoding encoding) {
  if (begun_) return Start::kRefused;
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
  if (out_.OpenForWriting(temp_.c_str())) return true;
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
    created_ = out_.OpenNewForWriting(Target());
    return created_;
  }
  return out_.OpenForWriting(Target());
}

bool SafeRewrite::Commit() {
  if (!begun_) return false;
  bool ok = out_.Finish(true);
  if (!temp_.empty()) {
    if (ok) ok = platform::ReplaceWith(temp_.c_str(), Target());
    if (!ok) platform::RemoveFile(temp_.c_str());
    temp_.clear();
  } else if (!ok && created_) {
    platform::RemoveFile(Target());  // leave no half-made file behind
  }
  return ok;
}

}  // namespace pellorin
