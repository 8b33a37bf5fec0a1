// ByteSource: where a reader's bytes come from: a file (FileSource), or for
// the tests bytes in memory (MemorySource). The reader asks for blocks and
// knows nothing of files, locks or why a read may be cut short.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "ini/format/failure.h"

namespace pellorin {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes into into: the count, 0 at the end, -1 when the
  // read failed.
  virtual long Read(char* into, std::size_t size) = 0;
  // After a failed Read: notes why.
  virtual void ExplainReadFailure(Failure* why) const = 0;
  // Lets the source go (its file, its lock); no read follows.
  virtual void Close() {}
};

// Bytes held in memory, handed out in blocks of at most block bytes (so
// that the tests can cut lines and sequences at any place).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, std::size_t block = 0)
      : bytes_(std::move(bytes)), block_(block) {}
  long Read(char* into, std::size_t size) override {
    if (block_ != 0 && size > block_) size = block_;
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }
  void ExplainReadFailure(Failure*) const override {}

 private:
  std::string bytes_;
  std::size_t block_;
  std::size_t at_ = 0;
};

}  // namespace pellorin
