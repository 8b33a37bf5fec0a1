// FileSource: the bytes of an INI file on disk, for IniReader. Only an
// ordinary disk file is opened (see platform::File). A reader takes the
// shared lock of the file's lock file where one exists beside it, so that a
// writer in place never has a reader in the middle of its rewrite; the
// reading step of a rewrite, which holds the writer lock, takes none.
//
// The caller passes in what may cut a long read short: once it says stop,
// every read fails, so that a command on a big file ends soon by itself.
#pragma once
#include <cstdint>

#include "ini/format/byte_source.h"
#include "platform/file.h"
#include "platform/writer_lock.h"

namespace pellorin {

class FileSource : public ByteSource {
 public:
  using StopCheck = bool (*)();
  explicit FileSource(StopCheck stopping = nullptr) : stopping_(stopping) {}

  // An empty path opens nothing and touches no file. Waits (bounded) while
  // a writer is about to change the file.
  bool Open(const Unit* path);
  // For the reading step of a rewrite: no shared lock.
  bool OpenForRewrite(const Unit* path);
  // After a failed open: notes why (no path, or the system's reason).
  void ExplainOpenFailure(Failure* why) const;
  // After a failed open: the system's error number (0: no path).
  std::uint32_t OpenError() const { return open_error_; }

  long Read(char* into, std::size_t size) override;
  void ExplainReadFailure(Failure* why) const override;
  void Close() override;

 private:
  bool OpenFile(const Unit* path);

  StopCheck stopping_;
  platform::LockBeside shared_;
  platform::File file_;
  bool no_path_ = false;
  bool stopped_ = false;
  std::uint32_t open_error_ = 0;
  std::uint32_t read_error_ = 0;
};

}  // namespace pellorin
