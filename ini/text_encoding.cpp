/*
 * Converts between UTF-16 units and the bytes of the four INI encodings. DetectEncoding reads a
 * leading byte-order mark, and DecodeText turns marked bytes into units, reporting whether every
 * byte was valid text. EncodeText and LineEnd give back the bytes to write. Unmarked ANSI text is
 * only encoded here, through the platform code page; nothing in this code decodes it.
 */
#include "ini/text_encoding.h"

#include "foundation/unicode.h"
#include "platform/code_page.h"

namespace pellorin {
namespace {

// Appended once in place of each bad UTF-8 sequence or trailing half UTF-16 unit.
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(Unit u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(Unit u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF. Each bad sequence becomes one U+FFFD.
bool DecodeUtf8(const unsigned char* p, std::size_t count,
                std::u16string* out) {
  // Any replacement sets this to false, so the caller learns that the decoded units would not
  // encode back to the same bytes.
  bool valid = true;
  std::size_t i = 0;
  while (i < count) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out->push_back(b);
      ++i;
      continue;
    }
    std::size_t extra;
    char32_t c;
    char32_t lowest;
    // Lead bytes C2..DF, E0..EF and F0..F4 begin two-, three- and four-byte sequences. C0, C1, F5
    // and above, and lone continuation bytes fall to the replacement branch. lowest is the
    // smallest code point each length may carry, and it is used below to reject overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, c = b & 0x1F, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07, lowest = 0x10000;
    } else {
      out->push_back(kReplacement);
      valid = false;
      ++i;
      continue;
    }
    std::size_t n = 1;
    // Takes at most extra continuation bytes. It stops early at the end of input or at any byte
    // that is not 10xxxxxx, which is left for the next round.
    while (n <= extra && i + n < count && (p[i + n] & 0xC0) == 0x80) {
      c = (c << 6) | (p[i + n] & 0x3F);
      ++n;
    }
    // n <= extra means the sequence was cut: for "\xE5\x90=", n ends at 2, so one U+FFFD covers
    // both bytes and '=' decodes next. E0 80 AF gives c = 0x2F, below lowest 0x800. F4 90 80 80
    // gives 0x110000, above the limit.
    if (n <= extra || c < lowest || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      out->push_back(kReplacement);
      valid = false;
      i += n;
      continue;
    }
    AppendAsUtf16(c, out);
    i += n;
  }
  return valid;
}

bool DecodeUtf16(const unsigned char* p, std::size_t count, bool big_endian,
                 std::u16string* out) {
  const std::size_t units = count / 2;
  // Room for one unit per byte pair, plus the replacement that an odd count adds.
  out->reserve(out->size() + units + (count % 2));
  for (std::size_t i = 0; i < units; ++i) {
    unsigned first = p[2 * i];
    unsigned second = p[2 * i + 1];
    out->push_back(static_cast<char16_t>(big_endian ? (first << 8) | second
                                                    : (second << 8) | first));
  }
  if (count % 2 == 0) return true;
  out->push_back(kReplacement);  // half a unit at the end
  return false;
}

void EncodeUtf8(UnitSpan text, std::string* out) {
  AppendAsUtf8(text.data, static_cast<std::size_t>(text.size), out);
}

void EncodeUtf16(UnitSpan text, bool big_endian, std::string* out) {
  out->reserve(static_cast<std::size_t>(text.size) * 2);
  for (std::int32_t i = 0; i < text.size; ++i) {
    // Splits each unit into a high and a low byte and writes the high byte first for big-endian.
    // Surrogates pass through as plain units.
    char high = static_cast<char>(text[i] >> 8);
    char low = static_cast<char>(text[i] & 0xFF);
    out->push_back(big_endian ? high : low);
    out->push_back(big_endian ? low : high);
  }
}

void EncodeAnsi(UnitSpan text, std::string* out) {
  if (text.size == 0) return;
  // The first call, with no buffer, asks for the byte count and the second fills exactly that. If
  // either call fails, *out stays empty as EncodeText cleared it.
  int needed = platform::WideToAnsi(text.data, text.size, nullptr, 0);
  if (needed <= 0) return;
  out->resize(static_cast<std::size_t>(needed));
  int made = platform::WideToAnsi(text.data, text.size, &(*out)[0], needed);
  out->resize(made > 0 ? static_cast<std::size_t>(made) : 0);
}

}  // namespace

IniEncoding DetectEncoding(const char* bytes, std::size_t count,
                           std::size_t* mark_length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  // A UTF-8 mark needs all three bytes, so "\xEF\xBB" alone is ANSI. The two UTF-16 marks cannot
  // both match.
  if (count >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    *mark_length = 3;
    return IniEncoding::kUtf8;
  }
  if (count >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    *mark_length = 2;
    return IniEncoding::kUtf16Le;
  }
  if (count >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    *mark_length = 2;
    return IniEncoding::kUtf16Be;
  }
  *mark_length = 0;
  return IniEncoding::kAnsi;
}

std::string ByteOrderMark(IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::kUtf8:
      return "\xEF\xBB\xBF";
    case IniEncoding::kUtf16Le:
      return "\xFF\xFE";
    case IniEncoding::kUtf16Be:
      return "\xFE\xFF";
    case IniEncoding::kAnsi:
      break;
  }
  return std::string();
}

bool DecodeText(const char* bytes, std::size_t count, IniEncoding encoding,
                std::u16string* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  switch (encoding) {
    case IniEncoding::kUtf8:
      return DecodeUtf8(p, count, out);
    case IniEncoding::kUtf16Le:
      return DecodeUtf16(p, count, false, out);
    case IniEncoding::kUtf16Be:
      return DecodeUtf16(p, count, true, out);
    // Appends nothing to *out.
    case IniEncoding::kAnsi:
      break;
  }
  // Unmarked text is decoded line by line by the stream.
  return false;
}

void EncodeText(UnitSpan text, IniEncoding encoding, std::string* out) {
  // Clearing first makes the result a replacement rather than an append, even on paths that add no
  // bytes.
  out->clear();
  switch (encoding) {
    case IniEncoding::kAnsi:
      EncodeAnsi(text, out);
      return;
    case IniEncoding::kUtf8:
      EncodeUtf8(text, out);
      return;
    case IniEncoding::kUtf16Le:
      EncodeUtf16(text, false, out);
      return;
    case IniEncoding::kUtf16Be:
      EncodeUtf16(text, true, out);
      return;
  }
}

std::string_view LineEnd(IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::kUtf16Le:
      // Each CR and LF is one unit, with its zero high byte after it in little-endian order and
      // before it in big-endian order.
      return std::string_view("\r\0\n\0", 4);
    case IniEncoding::kUtf16Be:
      return std::string_view("\0\r\0\n", 4);
    case IniEncoding::kAnsi:
    case IniEncoding::kUtf8:
      break;
  }
  return "\r\n";
}

}  // namespace pellorin
