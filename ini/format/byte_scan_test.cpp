#include "ini/format/byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace pellorin {
namespace {

const char* Expected(const std::string& bytes, std::size_t from,
                     ScanStops stops) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const bool lone_cr =
        b == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
    if (b == static_cast<unsigned char>(stops.target) || b == 0x1A ||
        (stops.nul && b == 0) || (stops.high_bytes && b >= 0x80) ||
        (stops.lone_cr && lone_cr)) {
      return bytes.data() + i;
    }
  }
  return bytes.data() + bytes.size();
}

// Plain lines as the rule says them, one line at a time: nothing up to a
// space (blanks, control characters) or "[" first, nothing up to a space
// before the CR, LF after CR, and no Ctrl-Z, NUL, lone CR or byte above
// 0x7F anywhere.
std::size_t ExpectedPlainRun(const std::string& bytes) {
  std::size_t run = 0;
  for (;;) {
    if (run == bytes.size()) return run;
    const unsigned char first = static_cast<unsigned char>(bytes[run]);
    if (first <= 0x20 || first == '[') return run;
    const std::size_t lf = bytes.find('\n', run);
    if (lf == std::string::npos) return run;
    for (std::size_t i = run; i < lf; ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b >= 0x80 || b == 0x1A || b == 0) return run;
      if (b == '\r' && i + 1 != lf) return run;  // a CR without its LF
    }
    if (lf - run < 2 || bytes[lf - 1] != '\r') return run;
    if (static_cast<unsigned char>(bytes[lf - 2]) <= 0x20) return run;
    run = lf + 1;
  }
}

// Both forms of the scan find the first stop, for every kind of stop at
// every offset from every start (lanes of 8, 16 and 32 bytes, and the
// bytes after the last whole lane), and nothing where there is none.
TEST(ByteScanTest, BothFormsFindTheFirstStop) {
  const char stop_bytes[] = {'\n', '[', 0x1A, 0, '\x80', '\xFF', '\r'};
  for (bool nul : {false, true}) {
    for (bool high : {false, true}) {
      for (char target : {'\n', '['}) {
        const ScanStops stops{target, nul, high, nul};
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

namespace pellorin {
namespace {

// Lone CRs: a CR with its LF, in any lane and across lanes, is no stop; one
// without, or at the very end, is.
TEST(ByteScanTest, LoneCrStopsAndCrLfDoesNot) {
  const ScanStops stops{'[', false, false, true};
  for (std::size_t at = 0; at < 70; ++at) {
    std::string crlf(72, 'a');
    crlf[at] = '\r';
    crlf[at + 1] = '\n';
    std::string lone = crlf;
    lone[at + 1] = 'b';
    for (const std::string* bytes : {&crlf, &lone}) {
      const char* end = bytes->data() + bytes->size();
      const char* want = Expected(*bytes, 0, stops);
      ASSERT_EQ(FindStop(bytes->data(), end, stops), want) << at;
      ASSERT_EQ(FindStopPortable(bytes->data(), end, stops), want) << at;
      // Cut right after the CR: it may still get its LF, so it stops.
      const char* cut = bytes->data() + at + 1;
      ASSERT_EQ(FindStop(bytes->data(), cut, stops), cut - 1) << at;
      ASSERT_EQ(FindStopPortable(bytes->data(), cut, stops), cut - 1) << at;
    }
  }
}

// Both forms of the plain-line run agree with the rule, line by line, on
// lines of every shape the rule looks at: blanks and "[" first, blanks
// before the CR, LF alone, bytes above 0x7F, lines of one byte, lines cut
// by the end.
TEST(ByteScanTest, PlainRunTakesExactlyThePlainLines) {
  const std::string shapes[] = {
      "key=value\r\n",
      "k\r\n",
      "a=b c\r\n",
      " lead\r\n",
      "\tlead\r\n",
      "[s]\r\n",
      "trail \r\n",
      "trail\t\r\n",
      "lf\n",
      "\r\n",
      "\n",
      "x\n",
      "hi\xC3\xA9\r\n",
      "\xE9x\r\n",
      "end\xFF\r\n",
      ";c\r\n",
      "\x0E\x1F\r\n",
      "a\rb\r\n",
      "cut",
      "=\r\n",
      std::string(40, 'w') + "\r\n",
      "z\x1A\r\n",
      "\x1Az\r\n",
      std::string("n\0l\r\n", 5),
      "cr\r",
      "c\x01\r\n",
      "x\x7F\r\n",
  };
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      // Mostly plain lines, so that runs get long.
      bytes += random() % 3 != 0 ? shapes[random() % 2 == 0 ? 0 : 20]
                                 : shapes[random() % 27];
    }
    const std::size_t want = ExpectedPlainRun(bytes);
    const char* end = bytes.data() + bytes.size();
    ASSERT_EQ(PlainRun(bytes.data(), end), want) << bytes;
    ASSERT_EQ(PlainRunPortable(bytes.data(), end), want) << bytes;
  }
}

}  // namespace
}  // namespace pellorin

namespace pellorin {
namespace {

// The trimmed run as the rule says it, one line at a time: a line with its
// leading spaces and tabs left out (none for the first line when from is
// inside a line) must be a plain line; the output is those lines.
TrimmedRun ExpectedTrimmedRun(const std::string& bytes, bool starts_line,
                              std::string* out) {
  TrimmedRun run{0, 0};
  out->clear();
  for (bool first = true;; first = false) {
    std::size_t text = run.taken;
    if (starts_line || !first) {
      while (text < bytes.size() && (bytes[text] == ' ' || bytes[text] == '\t'))
        ++text;
    }
    const std::string rest = bytes.substr(text);
    const std::size_t lf = rest.find('\n');
    if (lf == std::string::npos ||
        ExpectedPlainRun(rest.substr(0, lf + 1)) != lf + 1) {
      return run;
    }
    *out += rest.substr(0, lf + 1);
    run.taken = text + lf + 1;
    run.written = out->size();
  }
}

// Both forms of the trimmed run take exactly the lines of the rule and
// write them without their leading blanks: lines of every shape, indents
// that run across the 64-byte steps, runs cut anywhere by the end, and
// runs that begin inside a line. The input and the output are allocated
// to their exact sizes (the output with its slack), so that a read or a
// write past them is a sanitizer's report.
TEST(ByteScanTest, TrimmedRunTakesPlainLinesWithoutTheirIndent) {
  const std::string shapes[] = {
      "key=value\r\n",
      "    key = value\r\n",
      "\tk\r\n",
      " \t ;comment\r\n",
      std::string(70, ' ') + "far\r\n",
      std::string(60, 'w') + "\r\n",
      "  [s]\r\n",
      "[s]\r\n",
      "   \r\n",
      "\r\n",
      "  trail \r\n",
      "lf\n",
      "  \xE9x\r\n",
      "\x0B v\r\n",
      "  a\rb\r\n",
      "  z\x1A\r\n",
      std::string("  n\0l\r\n", 7),
      "  \x01x\r\n",
      "x\x01y\r\n",
      "cut",
      "  cr\r",
  };
  const std::size_t count = sizeof shapes / sizeof shapes[0];
  std::mt19937 random(17);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < lines; ++i) {
      text +=
          random() % 3 != 0 ? shapes[random() % 6] : shapes[random() % count];
    }
    const bool starts_line = random() % 4 != 0;
    std::string want_out;
    const TrimmedRun want = ExpectedTrimmedRun(text, starts_line, &want_out);
    std::unique_ptr<char[]> in(new char[text.size()]);
    std::memcpy(in.get(), text.data(), text.size());
    for (bool portable : {false, true}) {
      std::unique_ptr<char[]> out(new char[text.size() + kTrimmedRunSlack]);
      const char* const end = in.get() + text.size();
      const TrimmedRun got =
          portable
              ? CopyTrimmedRunPortable(in.get(), end, out.get(), starts_line)
              : CopyTrimmedRun(in.get(), end, out.get(), starts_line);
      ASSERT_EQ(got.taken, want.taken) << portable << " " << text;
      ASSERT_EQ(got.written, want.written) << portable << " " << text;
      ASSERT_EQ(std::string(out.get(), got.written), want_out)
          << portable << " " << text;
    }
  }
}

}  // namespace
}  // namespace pellorin
