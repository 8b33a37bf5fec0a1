/*
 * Decodes UTF-8 one sequence at a time into UTF-16, writing U+FFFD for each byte that cannot start
 * a valid sequence, and converts back through the shared unicode helpers.
 */
#include "client/utf8.h"

#include <cstdint>

#include "foundation/unicode.h"

namespace pellorin_client {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // The lead byte sets how many continuation bytes follow, its payload bits, and the smallest
    // value that length may encode.
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, minimum = 0x10000;
    } else {
      pellorin::AppendAsUtf16(kReplacement, &out);
      ++i;
      continue;
    }
    bool valid = true;
    for (int k = 1; valid && k <= extra; ++k) {
      // A sequence cut off by the end of the text is invalid.
      if (i + k >= n) {
        valid = false;
        break;
      }
      const auto cont = static_cast<std::uint8_t>(text[i + k]);
      if ((cont & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) {
      valid = false;
    }
    // Only one byte is skipped on failure, so the following bytes are tried again as lead bytes:
    // C0 AF gives 0x2F, which is below 0x80, then AF is no lead byte, so two replacements result.
    if (!valid) {
      pellorin::AppendAsUtf16(kReplacement, &out);
      ++i;
      continue;
    }
    pellorin::AppendAsUtf16(c, &out);
    i += extra + 1;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  pellorin::AppendAsUtf8(text.data(), text.size(), &out);
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  return text == nullptr ? std::string() : Utf16ToUtf8(std::u16string(text));
}

std::u16string FromAscii(const char* text) {
  std::u16string out;
  // Each byte is widened as unsigned, so 0xE9 becomes U+00E9 rather than a negative value; null
  // gives empty text.
  for (; text != nullptr && *text != 0; ++text) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  }
  return out;
}

}  // namespace pellorin_client
