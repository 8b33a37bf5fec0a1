#include "ini/line_store.h"

#include <algorithm>
#include <cstring>

namespace pellorin {
namespace {

constexpr std::size_t kBlockSize = 4 * 1024 * 1024;

bool IsBlankByte(unsigned char b) {
  return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

bool IsAscii(const char* bytes, std::size_t count) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    seen |= word;
  }
  for (; i < count; ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

// NamesEqual(KeyPart(line), key) for a trimmed line of ASCII bytes, whose
// units are its bytes.
bool KeyPartEquals(const char* begin, const char* end, UnitSpan key) {
  const void* eq =
      std::memchr(begin, '=', static_cast<std::size_t>(end - begin));
  if (eq == nullptr) return key.size == 0;
  const char* key_end = static_cast<const char*>(eq);
  while (key_end > begin &&
         IsBlankByte(static_cast<unsigned char>(key_end[-1]))) {
    --key_end;
  }
  if (key_end - begin != key.size) return false;
  for (std::int32_t i = 0; i < key.size; ++i) {
    Unit u = static_cast<unsigned char>(begin[i]);
    if (u != key[i] && FoldAsciiLetter(u) != FoldAsciiLetter(key[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LineStore::LoadAsciiLine(const IniLine& line, const UnitSpan* key) {
  const char* begin = line.bytes;
  const char* end = line.bytes + line.byte_count;
  while (begin < end && IsBlankByte(static_cast<unsigned char>(*begin)))
    ++begin;
  while (end > begin && IsBlankByte(static_cast<unsigned char>(end[-1]))) --end;
  if (begin < end && *begin == '[') return false;  // headers take the full path
  std::uint8_t flags = 0;
  if (begin == end) flags |= kEmpty;
  if (key != nullptr && KeyPartEquals(begin, end, *key)) flags |= kKeyMatch;
  Keep(begin, static_cast<std::size_t>(end - begin));
  flags_.push_back(flags);
  return true;
}

bool LineStore::Load(IniStream& in, UnitSpan section, const UnitSpan* key) {
  std::string encoded;
  do {
    IniLine line = in.ReadLineBytes();
    // Most lines are plain ASCII and no section start: they are classified
    // and kept from their bytes, without conversion.
    if (!line.decoded && IsAscii(line.bytes, line.byte_count) &&
        LoadAsciiLine(line, key)) {
      continue;
    }
    in.DecodeLine(&line);
    UnitSpan text = Trim(line.text);
    std::uint8_t flags = 0;
    if (text.IsEmpty()) flags |= kEmpty;
    if (IsSectionStart(text)) flags |= kSectionStart;
    if (IsHeaderOf(text, section)) flags |= kHeaderMatch;
    if (key != nullptr && NamesEqual(KeyPart(text), *key)) flags |= kKeyMatch;
    if (line.ascii) {
      // One byte per unit: the trimmed text is a run of the line's bytes.
      Keep(line.bytes + (text.data - line.text.data),
           static_cast<std::size_t>(text.size));
    } else {
      in.EncodeLine(text, &encoded);  // back in the file's own encoding
      Keep(encoded.data(), encoded.size());
    }
    flags_.push_back(flags);
  } while (!in.AtEnd());
  return in.Faithful();
}

void LineStore::DropTrailingEmpty() {
  while (!flags_.empty() && (flags_.back() & kEmpty) != 0) {
    flags_.pop_back();
    ends_.pop_back();
  }
  // The dropped lines were empty: no bytes go with them.
}

bool LineStore::WriteTo(IniStream& out, std::size_t i) const {
  std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  // Lines are written in order: mostly the block of the last line holds
  // this one too, or the next block does.
  for (std::size_t b = cursor_; b < blocks_.size() && b <= cursor_ + 1; ++b) {
    const Block& block = blocks_[b];
    if (block.start <= begin && begin - block.start < block.bytes.size()) {
      cursor_ = b;
      return out.WriteReadLine(block.bytes.data() + (begin - block.start),
                               ends_[i] - begin);
    }
  }
  if (ends_[i] == begin) return out.WriteReadLine("", 0);
  // The last block that starts at or before the line holds it.
  auto block = std::upper_bound(
      blocks_.begin(), blocks_.end(), begin,
      [](std::size_t offset, const Block& b) { return offset < b.start; });
  if (block == blocks_.begin()) return out.WriteReadLine("", 0);
  --block;
  cursor_ = static_cast<std::size_t>(block - blocks_.begin());
  return out.WriteReadLine(block->bytes.data() + (begin - block->start),
                           ends_[i] - begin);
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
  ends_.push_back(total_);
}

}  // namespace pellorin
