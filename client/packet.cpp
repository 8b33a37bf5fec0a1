/*
 * Encodes lists of UTF-16 strings as packets: a fixed-width decimal count, then for each string a
 * fixed-width length followed by its characters. ReadPacket is the one decoder. DecodePacket keeps
 * whatever it could read, even from a packet cut short, while ParsePacket accepts only a whole
 * packet that ends exactly at the end of the text. Request puts "alias.command," in front of a
 * packet.
 */
#include "client/packet.h"

#include "pellorin.h"

namespace pellorin_client {
namespace {

constexpr std::size_t kWidth = PELLORIN_FIELD_WIDTH;

void AppendNumber(std::size_t n, std::u16string* out) {
  char16_t digits[kWidth];
  // Digits are written from the right with zero padding; with width 10, n = 5 gives "0000000005",
  // and digits beyond the width are dropped.
  for (std::size_t i = kWidth; i-- > 0; n /= 10) {
    digits[i] = static_cast<char16_t>(u'0' + n % 10);
  }
  out->append(digits, kWidth);
}

// Reads a ten-digit field; false when it is cut short or holds a non-digit.
bool ReadNumber(const std::u16string& text, std::size_t at, std::size_t* n) {
  // Written as a subtraction so that an at past the end cannot overflow at + kWidth.
  if (at > text.size() || text.size() - at < kWidth) return false;
  std::size_t value = 0;
  for (std::size_t i = at; i < at + kWidth; ++i) {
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

bool ReadPacket(const std::u16string& text, std::size_t start,
                std::vector<std::u16string>* strings, std::size_t* end) {
  strings->clear();
  std::size_t count = 0;
  std::size_t at = start;
  bool whole = ReadNumber(text, at, &count);
  if (whole) at += kWidth;
  for (std::size_t i = 0; whole && i < count; ++i) {
    std::size_t length = 0;
    if (!ReadNumber(text, at, &length)) {
      whole = false;
      break;
    }
    at += kWidth;
    // ReadNumber has just checked room for the field, so at is within the text and this cannot
    // wrap.
    const std::size_t available = text.size() - at;
    // A length running past the end keeps the rest as a short last string and marks the packet not
    // whole, which ends the loop.
    if (length > available) {
      whole = false;
      length = available;
    }
    strings->push_back(text.substr(at, length));
    at += length;
  }
  // Where reading stopped, so a caller can check for trailing text or read on.
  if (end != nullptr) *end = at;
  return whole;
}

std::vector<std::u16string> DecodePacket(const std::u16string& text,
                                         std::size_t start) {
  std::vector<std::u16string> strings;
  ReadPacket(text, start, &strings);
  return strings;
}

std::vector<std::u16string> ParsePacket(const std::u16string& text,
                                        std::size_t start) {
  std::vector<std::u16string> strings;
  std::size_t end = 0;
  // Text left over after a whole packet is rejected too.
  if (!ReadPacket(text, start, &strings, &end) || end != text.size()) {
    return {};
  }
  return strings;
}

std::u16string Request(const std::u16string& alias,
                       const std::u16string& command,
                       const std::vector<std::u16string>& fields) {
  return alias + u"." + command + u"," + EncodePacket(fields);
}

}  // namespace pellorin_client
