// The host's side of the field packet: a ten-digit count, then every string
// as a ten-digit length in UTF-16 units followed by its units.
#pragma once
#include <string>
#include <vector>

namespace host {

std::u16string EncodePacket(const std::vector<std::u16string>& strings);

// Reads the packet that starts at `start`. A damaged packet gives the
// strings that can be read; nothing outside `text` is touched.
std::vector<std::u16string> DecodePacket(const std::u16string& text,
                                         std::size_t start = 0);

}  // namespace host
