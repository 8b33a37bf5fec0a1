/*
 * Builds and reads the field packet. EncodePacket writes the string count, then each string's
 * length in UTF-16 units followed by its units, every number a zero-padded ten-digit field.
 * DecodePacket walks the same fields back from any start offset and stops at the first field it
 * cannot read.
 */
#include "host/packet.h"

#include <cstdio>

namespace host {
namespace {

constexpr std::size_t kFieldWidth = 10;

// The format pads to ten digits, so 3 becomes "0000000003"; each ASCII digit is widened to one
// UTF-16 unit.
void AppendNumber(std::size_t n, std::u16string* out) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010lu", static_cast<unsigned long>(n));
  for (const char* p = digits; *p; ++p)
    out->push_back(static_cast<char16_t>(*p));
}

// Reads a ten-digit field; false when it is cut short or holds a non-digit.
bool ReadNumber(const std::u16string& text, std::size_t at, std::size_t* n) {
  if (at + kFieldWidth > text.size()) return false;
  std::size_t value = 0;
  for (std::size_t i = at; i < at + kFieldWidth; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  *n = value;
  return true;
}

}  // namespace

std::u16string EncodePacket(const std::vector<std::u16string>& strings) {
  std::u16string out;
  AppendNumber(strings.size(), &out);
  for (const auto& s : strings) {
    AppendNumber(s.size(), &out);
    out += s;
  }
  return out;
}

std::vector<std::u16string> DecodePacket(const std::u16string& text,
                                         std::size_t start) {
  std::vector<std::u16string> strings;
  std::size_t count = 0;
  if (!ReadNumber(text, start, &count)) return strings;
  std::size_t at = start + kFieldWidth;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    if (!ReadNumber(text, at, &length)) break;
    at += kFieldWidth;
    // ReadNumber has already proved at + 10 is within the text, so after the advance `at` is never
    // past the end and this subtraction cannot wrap. A length past the end is clipped: with 25
    // units, at 20 and length 9, only 5 units are taken, and the next ReadNumber at 25 fails and
    // ends the loop.
    const std::size_t available = text.size() - at;
    strings.push_back(text.substr(at, length < available ? length : available));
    at += length < available ? length : available;
  }
  return strings;
}

}  // namespace host
