// Conversions between the console's UTF-8 and the library's UTF-16.
#pragma once
#include <string>

namespace host {

// Invalid UTF-8 bytes become U+FFFD; code points above U+FFFF become
// surrogate pairs.
std::u16string Utf8ToUtf16(const std::string& text);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace host
