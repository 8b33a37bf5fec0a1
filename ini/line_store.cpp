#include "ini/line_store.h"

namespace pellorin {

bool LineStore::Load(IniStream& in, UnitSpan section, const UnitSpan* key) {
  std::string encoded;
  do {
    IniLine line = in.ReadLine();
    UnitSpan text = Trim(line.text);
    std::uint8_t flags = 0;
    if (text.IsEmpty()) flags |= kEmpty;
    if (IsSectionStart(text)) flags |= kSectionStart;
    if (IsHeaderOf(text, section)) flags |= kHeaderMatch;
    if (key != nullptr && NamesEqual(KeyPart(text), *key)) flags |= kKeyMatch;
    if (line.ascii) {
      // One byte per unit: the trimmed text is a run of the line's bytes.
      bytes_.append(line.bytes + (text.data - line.text.data),
                    static_cast<std::size_t>(text.size));
    } else {
      IniStream::Encode(text, &encoded);
      bytes_.append(encoded);
    }
    ends_.push_back(bytes_.size());
    flags_.push_back(flags);
  } while (!in.AtEnd());
  return !in.ReadFailed() && !in.SawNul();
}

void LineStore::DropTrailingEmpty() {
  while (!flags_.empty() && (flags_.back() & kEmpty) != 0) {
    flags_.pop_back();
    ends_.pop_back();
  }
  bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

bool LineStore::WriteTo(IniStream& out, std::size_t i) const {
  std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return out.WriteReadLine(bytes_.data() + begin, ends_[i] - begin);
}

}  // namespace pellorin
