#include "ini/format/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pellorin {
namespace {

const char* Expected(const std::string& bytes, std::size_t from,
                     ScanStops stops) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == static_cast<unsigned char>(stops.target) || b == 0x1A ||
        (stops.nul && b == 0) || (stops.high_bytes && b >= 0x80)) {
      return bytes.data() + i;
    }
  }
  return bytes.data() + bytes.size();
}

// Both forms of the scan find the first stop, for every kind of stop at
// every offset from every start (lanes of 8, 16 and 32 bytes, and the
// bytes after the last whole lane), and nothing where there is none.
TEST(ByteScanTest, BothFormsFindTheFirstStop) {
  const char stop_bytes[] = {'\n', '[', 0x1A, 0, '\x80', '\xFF'};
  for (bool nul : {false, true}) {
    for (bool high : {false, true}) {
      for (char target : {'\n', '['}) {
        const ScanStops stops{target, nul, high};
        for (char put : stop_bytes) {
          for (std::size_t at = 0; at < 80; ++at) {
            std::string bytes(80, 'a');
            bytes[at] = put;
            for (std::size_t from : {0, 1, 7, 15, 17, 33}) {
              const char* want = Expected(bytes, from, stops);
              const char* begin = bytes.data() + from;
              const char* end = bytes.data() + bytes.size();
              ASSERT_EQ(FindStop(begin, end, stops), want)
                  << int(put) << " at " << at << " from " << from;
              ASSERT_EQ(FindStopPortable(begin, end, stops), want)
                  << int(put) << " at " << at << " from " << from;
            }
          }
        }
      }
    }
  }
}

// Bytes next to the stops (one off in value) never stop the scan, and
// random text agrees with the byte-by-byte answer.
TEST(ByteScanTest, NeighboursDoNotStopAndRandomTextAgrees) {
  const std::string near = "\x09\x0B\x19\x1B\x01\x7F\x5A\x5C";
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += near;
  const ScanStops all{'[', true, true};
  const char* end = bytes.data() + bytes.size();
  EXPECT_EQ(FindStop(bytes.data(), end, {'\n', true, true}), end);
  EXPECT_EQ(FindStopPortable(bytes.data(), end, {'\n', true, true}), end);

  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(1 + random() % 300, 'x');
    for (char& c : text) c = static_cast<char>(0x20 + random() % 0x5F);
    for (int k = random() % 3; k > 0; --k) {
      text[random() % text.size()] = static_cast<char>(random() % 256);
    }
    const char* want = Expected(text, 0, all);
    const char* text_end = text.data() + text.size();
    ASSERT_EQ(FindStop(text.data(), text_end, all), want);
    ASSERT_EQ(FindStopPortable(text.data(), text_end, all), want);
  }
}

}  // namespace
}  // namespace pellorin
