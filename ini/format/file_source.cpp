#include "ini/format/file_source.h"

#include "platform/system_errors.h"
#include "platform/thread.h"

namespace pellorin {

bool FileSource::Open(const Unit* path) {
  open_error_ = 0;
  shared_.Release();
  no_path_ = path == nullptr || path[0] == 0;
  if (no_path_) return false;
  // As long as a writer of the file may take to finish.
  constexpr std::uint32_t kLockWaitMs = 10000;
  if (shared_.LockReader(path, kLockWaitMs) ==
      platform::LockBeside::Result::kTimedOut) {
    open_error_ = platform::kErrorLockViolation;
    return false;
  }
  if (OpenFile(path)) return true;
  shared_.Release();
  return false;
}

bool FileSource::OpenForRewrite(const Unit* path) {
  open_error_ = 0;
  shared_.Release();
  no_path_ = path == nullptr || path[0] == 0;
  return !no_path_ && OpenFile(path);
}

bool FileSource::OpenFile(const Unit* path) {
  stopped_ = false;
  read_error_ = 0;
  if (file_.Open(path, platform::File::Mode::kRead)) return true;
  open_error_ = platform::LastError();
  return false;
}

void FileSource::ExplainOpenFailure(Failure* why) const {
  if (no_path_) {
    why->Refused("no file named");
  } else {
    why->System("cannot be opened", open_error_);
  }
}

// Every read of the file goes through here, so that whatever must cut a
// long read short has one place to act.
long FileSource::Read(char* into, std::size_t size) {
  if (!file_.IsOpen()) return 0;
  if (stopping_ != nullptr && stopping_()) {
    stopped_ = true;
    return -1;
  }
  const long got = file_.Read(into, size);
  if (got < 0 && read_error_ == 0) read_error_ = platform::LastError();
  return got;
}

void FileSource::ExplainReadFailure(Failure* why) const {
  if (stopped_) {
    why->Plain("the library is being unloaded");
  } else {
    why->System("cannot be read", read_error_);
  }
}

void FileSource::Close() {
  file_.Release();
  shared_.Release();
}

}  // namespace pellorin
