// The host's side of the field packet (pellorin.h): a ten-digit count, then
// every string as a ten-digit length in UTF-16 units followed by its units.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pellorin_client {

std::u16string EncodePacket(const std::vector<std::u16string>& strings);

// Reads the packet that starts at `start` into *strings. False when it is
// damaged (a count or length cut short or not ten digits, a string running
// past the end); *strings then holds what could be read, the last string
// cut at the end of the text. *end, when given, receives the position after
// the last string read.
bool ReadPacket(const std::u16string& text, std::size_t start,
                std::vector<std::u16string>* strings,
                std::size_t* end = nullptr);

// The strings that can be read from the packet at `start`, damaged or not.
std::vector<std::u16string> DecodePacket(const std::u16string& text,
                                         std::size_t start = 0);

// The strings of a packet that is well formed and fills the text from
// `start` to its end exactly; nothing otherwise.
std::vector<std::u16string> ParsePacket(const std::u16string& text,
                                        std::size_t start = 0);

// A request: alias "." command "," and the packet of fields (the first names
// the variable for the return code, then parameter name/value pairs).
std::u16string Request(const std::u16string& alias,
                       const std::u16string& command,
                       const std::vector<std::u16string>& fields);

}  // namespace pellorin_client
