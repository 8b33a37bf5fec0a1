// Conversions between the UTF-8 of consoles, files and tests and the UTF-16
// of the library's strings.
#pragma once
#include <string>

namespace pellorin_client {

// Invalid UTF-8 (a stray or cut-short sequence, an overlong form, a
// surrogate, a value past U+10FFFF) becomes U+FFFD, one per bad byte; code
// points above U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(const std::string& text);

// A surrogate that is not half of a pair becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
std::string Utf16ToUtf8(const char16_t* text);  // NUL-terminated; "" for null

// ASCII text, such as the markers of pellorin.h, widened unit by unit.
std::u16string FromAscii(const char* text);

}  // namespace pellorin_client
