#include "ini/format/line_classifier.h"

#include <cstring>

namespace pellorin {
namespace {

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

std::uint8_t LineClassifier::EmptyLineFlags() const {
  // The key part of an empty line is empty.
  std::uint8_t flags = kLineEmpty;
  if (key_ != nullptr && key_->size == 0) flags |= kLineKeyMatch;
  return flags;
}

bool LineClassifier::ClassifyAscii(const IniLine& line, bool want_key,
                                   ClassifiedLine* out) const {
  const char* begin = line.bytes;
  const char* end = line.bytes + line.byte_count;
  while (begin < end && IsBlankByte(static_cast<unsigned char>(*begin)))
    ++begin;
  while (end > begin && IsBlankByte(static_cast<unsigned char>(end[-1]))) --end;
  if (begin < end && *begin == '[') return false;  // headers take the full path
  std::uint8_t flags = 0;
  if (begin == end) flags |= kLineEmpty;
  if (want_key && key_ != nullptr && KeyPartEquals(begin, end, *key_)) {
    flags |= kLineKeyMatch;
  }
  *out = ClassifiedLine{flags, begin, static_cast<std::size_t>(end - begin)};
  return true;
}

ClassifiedLine LineClassifier::Classify(IniReader& in, IniLine& line,
                                        bool want_key) {
  ClassifiedLine out;
  // Most lines are plain ASCII and no section start: they are classified
  // from their bytes, without conversion.
  if (!to_utf16_ && !line.decoded && in.BytesAreAscii(line) &&
      ClassifyAscii(line, want_key, &out)) {
    return out;
  }
  in.DecodeLine(&line);
  UnitSpan text = Trim(line.text);
  out.flags = 0;
  if (text.IsEmpty()) out.flags |= kLineEmpty;
  if (IsSectionStart(text)) out.flags |= kLineSectionStart;
  if (IsHeaderOf(text, section_)) out.flags |= kLineHeaderMatch;
  if (want_key && key_ != nullptr && NamesEqual(KeyPart(text), *key_)) {
    out.flags |= kLineKeyMatch;
  }
  if (to_utf16_) {
    EncodeText(text, IniEncoding::kUtf16Le, &encoded_);
    out.bytes = encoded_.data();
    out.count = encoded_.size();
  } else if (line.ascii || in.Encoding() == IniEncoding::kUtf8Unmarked) {
    // The trimmed text is a run of the line's own bytes.
    in.LineBytes(line, text, &out.bytes, &out.count);
  } else {
    in.EncodeLine(text, &encoded_);  // back in the file's own encoding
    out.bytes = encoded_.data();
    out.count = encoded_.size();
  }
  return out;
}

}  // namespace pellorin
