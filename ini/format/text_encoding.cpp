#include "ini/format/text_encoding.h"

#include <cstring>

#include "foundation/unicode.h"
#include "platform/code_page.h"

namespace pellorin {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(Unit u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(Unit u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The strict UTF-8 sequence that begins at p[0] (above 0x7F): its length
// and code point, 0 when none begins there. The range of the second byte
// rules out overlong forms, encoded surrogates and code points above
// U+10FFFF as early as they show. *cut: the count bytes end inside a
// sequence that more bytes could still complete.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t count,
                         char32_t* code, bool* cut) {
  *cut = false;
  const unsigned char b = p[0];
  std::size_t extra;
  unsigned char low = 0x80, high = 0xBF;  // of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  char32_t c = b & (0x3F >> extra);
  for (std::size_t n = 1; n <= extra; ++n) {
    if (n >= count) {
      *cut = true;
      return 0;
    }
    const unsigned char next = p[n];
    if (n == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (next & 0x3F);
  }
  *code = c;
  return extra + 1;
}

// The unit that the code page gives the byte b on its own; U+FFFD when it
// gives none (the lead byte of a double-byte character).
Unit CodePageUnit(unsigned char b) {
  const char byte = static_cast<char>(b);
  Unit unit = 0;
  return platform::AnsiToWide(&byte, 1, &unit, 1) == 1 ? unit : kReplacement;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF. Each bad sequence becomes one U+FFFD.
bool DecodeUtf8(const unsigned char* p, std::size_t count,
                std::u16string* out) {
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
    while (n <= extra && i + n < count && (p[i + n] & 0xC0) == 0x80) {
      c = (c << 6) | (p[i + n] & 0x3F);
      ++n;
    }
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
    char high = static_cast<char>(text[i] >> 8);
    char low = static_cast<char>(text[i] & 0xFF);
    out->push_back(big_endian ? high : low);
    out->push_back(big_endian ? low : high);
  }
}

void EncodeAnsi(UnitSpan text, std::string* out) {
  if (text.size == 0) return;
  int needed = platform::WideToAnsi(text.data, text.size, nullptr, 0);
  if (needed <= 0) return;
  out->resize(static_cast<std::size_t>(needed));
  int made = platform::WideToAnsi(text.data, text.size, &(*out)[0], needed);
  out->resize(made > 0 ? static_cast<std::size_t>(made) : 0);
}

}  // namespace

std::size_t FindHighByte(const char* bytes, std::size_t count) {
  // A reading command scans every block of a file of ASCII once, so this is
  // on the hot path of a large file: 64 bytes a step, ORed as vectors of
  // 16 (GCC and clang, the compilers of both targets, give them the
  // machine's vector registers, or pairs of words where it has none).
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    Bytes16 v[4];
    std::memcpy(v, bytes + i, sizeof v);
    const Bytes16 any = (v[0] | v[1]) | (v[2] | v[3]);
    std::uint64_t half[2];
    std::memcpy(half, &any, sizeof half);
    if (((half[0] | half[1]) & 0x8080808080808080ull) != 0) break;
  }
  while (i < count && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

namespace {

// Bit 7 of each byte of w that equals b, exactly (no borrow between bytes).
std::uint64_t BytesEqual(std::uint64_t w, unsigned char b) {
  const std::uint64_t x = w ^ (0x0101010101010101ull * b);
  const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & low7) + low7) | x | low7);
}

}  // namespace

std::size_t FindLoneCr(const char* bytes, std::size_t count, bool complete) {
  // Eight bytes at a time, each lane beside the lane of the byte after it
  // (both words are loaded alike, so byte order does not matter): a rewrite
  // pays a few per cent of its time for the scan.
  std::size_t i = 0;
  for (; i + 9 <= count; i += 8) {
    std::uint64_t here;
    std::uint64_t after;
    std::memcpy(&here, bytes + i, 8);
    std::memcpy(&after, bytes + i + 1, 8);
    if ((BytesEqual(here, '\r') & ~BytesEqual(after, '\n')) != 0) break;
  }
  for (; i < count; ++i) {
    if (bytes[i] != '\r') continue;
    if (i + 1 == count) return complete ? i : count;
    if (bytes[i + 1] != '\n') return i;
  }
  return count;
}

std::size_t FindLoneCr(const Unit* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (units[i] == u'\r' && (i + 1 == count || units[i + 1] != u'\n')) {
      return i;
    }
  }
  return count;
}

UnmarkedReading ReadingAt(const char* bytes, std::size_t count, bool complete) {
  char32_t code;
  bool cut;
  if (Utf8Sequence(reinterpret_cast<const unsigned char*>(bytes), count, &code,
                   &cut) > 0) {
    return UnmarkedReading::kUtf8;
  }
  return cut && !complete ? UnmarkedReading::kUndecided
                          : UnmarkedReading::kCodePage;
}

void DecodeUnmarkedUtf8(const char* bytes, std::size_t count,
                        std::vector<Unit>* units,
                        std::vector<std::uint32_t>* starts) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  while (i < count) {
    const std::uint32_t start = static_cast<std::uint32_t>(i);
    if (p[i] < 0x80) {
      units->push_back(p[i]);
      starts->push_back(start);
      ++i;
      continue;
    }
    char32_t code;
    bool cut;
    const std::size_t n = Utf8Sequence(p + i, count - i, &code, &cut);
    if (n == 0) {
      units->push_back(CodePageUnit(p[i]));
      starts->push_back(start);
      ++i;
      continue;
    }
    if (code < 0x10000) {
      units->push_back(static_cast<Unit>(code));
      starts->push_back(start);
    } else {
      code -= 0x10000;
      units->push_back(static_cast<Unit>(0xD800 + (code >> 10)));
      units->push_back(static_cast<Unit>(0xDC00 + (code & 0x3FF)));
      starts->push_back(start);
      starts->push_back(start);
    }
    i += n;
  }
}

bool CodePageKeeps(UnitSpan text) {
  if (!platform::AnsiCanHold(text.data, text.size)) return false;
  std::string bytes;
  EncodeText(text, IniEncoding::kAnsi, &bytes);
  return ReadingOf(bytes.data(), bytes.size()) != UnmarkedReading::kUtf8;
}

bool Utf8CanHold(UnitSpan text) {
  for (std::int32_t i = 0; i < text.size; ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size &&
        IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      return false;
    }
  }
  return true;
}

IniEncoding DetectEncoding(const char* bytes, std::size_t count,
                           std::size_t* mark_length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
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
    case IniEncoding::kUtf8Unmarked:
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
    case IniEncoding::kAnsi:
    case IniEncoding::kUtf8Unmarked:
      break;
  }
  // Unmarked text is decoded line by line by the stream.
  return false;
}

void EncodeText(UnitSpan text, IniEncoding encoding, std::string* out) {
  out->clear();
  switch (encoding) {
    case IniEncoding::kAnsi:
      EncodeAnsi(text, out);
      return;
    case IniEncoding::kUtf8:
    case IniEncoding::kUtf8Unmarked:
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
      return std::string_view("\r\0\n\0", 4);
    case IniEncoding::kUtf16Be:
      return std::string_view("\0\r\0\n", 4);
    case IniEncoding::kAnsi:
    case IniEncoding::kUtf8:
    case IniEncoding::kUtf8Unmarked:
      break;
  }
  return "\r\n";
}

}  // namespace pellorin
