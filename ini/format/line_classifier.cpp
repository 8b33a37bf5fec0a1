#include "ini/format/line_classifier.h"

namespace pellorin {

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
  TrimBytes(&begin, &end);
  if (begin < end && *begin == '[') return false;  // headers take the full path
  std::uint8_t flags = 0;
  if (begin == end) flags |= kLineEmpty;
  if (want_key && key_ != nullptr && KeyPartEqualsBytes(begin, end, *key_)) {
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
