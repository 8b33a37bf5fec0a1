/*
 * Turns a WM_COPYDATA payload into UTF-16 text for the receiving windows.
 */
#include "client/receiving_window.h"

#include <cstring>

namespace pellorin_client {

std::u16string CopyDataText(const void* data, std::uint32_t bytes) {
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string text(bytes / sizeof(char16_t), u'\0');
  if (data != nullptr && !text.empty()) {
    std::memcpy(&text[0], data, text.size() * sizeof(char16_t));
  }
  return text;
}

}  // namespace pellorin_client
