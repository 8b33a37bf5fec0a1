/*
 * Keeps every trimmed, classified line of a file: Load reads lines through LineClassifier, Keep
 * appends their bytes to blocks while recording each end offset and flag, and Line finds a line's
 * bytes again from those offsets.
 */
#include "ini/rewrite/line_store.h"

#include <algorithm>

namespace pellorin {
namespace {

constexpr std::size_t kBlockSize = 4 * 1024 * 1024;

}  // namespace

bool LineStore::Load(IniReader& in, UnitSpan section, const UnitSpan* key,
                     bool to_utf16) {
  LineClassifier classifier(section, key);
  if (to_utf16) classifier.ConvertToUtf16();
  // The do-while stores at least one line, so an empty file yields one empty line.
  do {
    IniLine line = in.ReadLine();
    ClassifiedLine kept = classifier.Classify(in, line);
    Keep(kept.bytes, kept.count);
    flags_.push_back(kept.flags);
  } while (!in.AtEnd());
  return in.Faithful();
}

ClassifiedLine LineStore::Line(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  ClassifiedLine line{flags_[i], "", ends_[i] - begin};
  if (line.count == 0) return line;
  // Lines are taken in order: mostly the block of the last line holds this
  // one too, or the next block does.
  for (std::size_t b = cursor_; b < blocks_.size() && b <= cursor_ + 1; ++b) {
    const Block& block = blocks_[b];
    if (block.start <= begin && begin - block.start < block.bytes.size()) {
      cursor_ = b;
      line.bytes = block.bytes.data() + (begin - block.start);
      return line;
    }
  }
  // The last block that starts at or before the line holds it.
  auto block = std::upper_bound(
      blocks_.begin(), blocks_.end(), begin,
      [](std::size_t offset, const Block& b) { return offset < b.start; });
  if (block == blocks_.begin()) {
    line.count = 0;
    return line;
  }
  --block;
  cursor_ = static_cast<std::size_t>(block - blocks_.begin());
  line.bytes = block->bytes.data() + (begin - block->start);
  return line;
}

void LineStore::Keep(const char* bytes, std::size_t count) {
  if (count > 0) {
    if (blocks_.empty() ||
        blocks_.back().bytes.capacity() - blocks_.back().bytes.size() < count) {
      blocks_.push_back(Block{total_, std::string()});
      blocks_.back().bytes.reserve(std::max(kBlockSize, count));
    }
    blocks_.back().bytes.append(bytes, count);
    total_ += count;
  }
  // An empty line still records an end, equal to the one before it.
  ends_.push_back(total_);
}

}  // namespace pellorin
