// Test support for the rewriting commands: file contents that test the
// line rules at their edges, and the check that holds a streaming walk
// against the holding one.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ini/format/file_source.h"
#include "ini/format/ini_reader.h"
#include "ini/rewrite/rewrite_driver.h"
#include "ini/rewrite/safe_rewrite.h"
#include "tests/support/ini/files.h"

namespace pellorin {
namespace rewrite_inputs {

// The bytes of a literal, NUL bytes included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// text in UTF-16 with its byte-order mark.
inline std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    char high = static_cast<char>(u >> 8);
    char low = static_cast<char>(u & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// A file of about size bytes in many sections, with indented keys, blanks
// around "=", comments and blank lines; section M is in its middle.
inline std::string LargeFile(std::size_t size) {
  std::string bytes = "; generated\r\n";
  for (int s = 0; bytes.size() < size; ++s) {
    bytes += s == 40 ? "[M]\r\n" : "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 30; ++k) {
      bytes += (k % 3 == 0 ? "  key" : "key") + std::to_string(k) +
               (k % 2 == 0 ? " = value " : "=v") + std::to_string(s) + "\r\n";
      if (k % 10 == 9) bytes += "; a comment\r\n";
    }
    bytes += "\r\n";
  }
  return bytes;
}

struct Input {
  const char* name;
  std::string bytes;
  bool faithful;  // false: no rewrite may take it
};

// Files whose every line a rewrite must give back as the rules say, and
// files it must refuse; sections A, B, M and keys x, y, key5 occur.
inline std::vector<Input> EdgeFiles() {
  const std::string large = LargeFile(3 * 1024 * 1024);
  return {
      {"zero bytes", "", true},
      {"only blank lines", "\r\n  \r\n\t\r\n\x0b\x0c\r\n", true},
      {"no final line end", "[A]\r\nx=1", true},
      {"LF only", "[A]\nx=1\n\ny=2\n\n[B]\nx=1\n", true},
      {"lone CR", "[A]\rx=1\r\n x=2\r\r\n", false},
      {"CR-only line ends", "[S]\rk=v\rj=2\r[T]\rx=1\r", false},
      {"large file, CR as its last byte", large + "[Z]\r", false},
      {"Ctrl-Z as the last byte", "[A]\r\nx=1\r\n\r\n\x1A", true},
      {"Ctrl-Z with data after it",
       "[A]\r\nx=1\r\n\x1A"
       "y=2\r\n",
       false},
      {"NUL in a line", Bytes("[A]\r\nx\0=1\r\n"), false},
      {"NUL in a trailing blank line", Bytes("[A]\r\nx=1\r\n\r\n\0\r\n"),
       false},
      {"headers with odd blanks",
       " [ a ] \r\nx=1\r\n[\tA\t] ; note\r\n\r\n[A\r\ny=1\r\n[]\r\n", true},
      {"blank lines around sections",
       "\r\n[B]\r\n\r\nx=1\r\n\r\n[A]\r\n\r\nx=2\r\n\r\n\r\n[B]\r\ny=1\r\n\r\n",
       true},
      {"last section after blank lines", "[B]\r\nx=1\r\n\r\n\r\n[A]\r\nx=2\r\n",
       true},
      {"repeated sections",
       "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=2\r\n\r\n[a]\r\nx=3\r\nx=4\r\n", true},
      {"key before any section", "x=1\r\n[A]\r\n", true},
      {"code-page letters",
       "[\xC9t\xE9]\r\n \xE9l\xE8ve = 1 \r\n\xA0x=1\xA0\r\n", true},
      {"trimming brings a mark to the front", "  \xEF\xBB\xBFx=1\r\n[A]\r\n",
       false},
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF[A]\r\n\xE3\x80\x80x = \xF0\x9F\x98\x80"
       "\xE3\x80\x80\r\n\r\n",
       true},
      // The first line decides, and no command changes it: it stands before
      // the first section.
      {"UTF-8 without a mark, a byte that begins no sequence",
       "\xE3\x80\x80; n\xC3\xB6te\r\n[A]\r\n\xE3\x80\x80x = "
       "\xF0\x9F\x98\x80\xE3\x80\x80\r\n[B]\r\n y=\xE9 \r\n\r\n",
       true},
      {"UTF-8 that does not decode", "\xEF\xBB\xBF[A]\r\nx=\xFF\r\n", false},
      {"UTF-16LE", Utf16(u"[A]\r\n  x = 1\r\n\r\n[B]\n\u3000\r\n", false),
       true},
      {"UTF-16BE", Utf16(u"[A]\r\n  x = 1\r\n\r\n", true), true},
      {"UTF-16 with a NUL", Utf16(std::u16string(u"[A]\r\nx\0=1", 9), false),
       false},
      {"511 and 2000-byte lines",
       "[A]\r\n" + std::string(511, 'a') + "\r\nx=" + std::string(1998, 'b') +
           "\r\n",
       true},
      {"a line longer than the read buffer",
       "[A]\r\nx=" + std::string(2 * 1024 * 1024, 'v') + "\r\n", true},
      {"large file", large, true},
      {"large file, NUL near the end", large + Bytes("[Z]\r\nx=\0\r\n"), false},
      {"large file, data after a Ctrl-Z near the end",
       large + "[Z]\x1A\r\nx=1\r\n", false},
  };
}

// A file made of the pieces the layout cares about, in random order, now
// and then with a mark or a NUL byte.
inline std::string RandomFile(std::mt19937& generator) {
  static const char* const kPieces[] = {
      "[A]",
      "[a ]",
      " [B] ",
      "[",
      "]",
      "[A",
      "x",
      "X",
      " ",
      "\t",
      "=",
      "\r",
      "\n",
      "\r\n",
      "\r\n",
      "\r\n",
      "y=2",
      ";x=1",
      "\xE9",
      "\xA0",
      "\x1A",
      "\x0B",
      "a=b=c",
      "  x = 1  ",
      // UTF-8: two and three bytes, an ideographic space, a cut sequence.
      "\xC3\xA9",
      "\xE5\x90\x8D",
      "\xE3\x80\x80",
      "\xE5\x90",
  };
  static const char* const kMarks[] = {"", "", "", "\xEF\xBB\xBF"};
  std::string bytes = kMarks[generator() % 4];
  const std::size_t count = generator() % 40;
  for (std::size_t i = 0; i < count; ++i) {
    bytes += generator() % 200 == 0
                 ? std::string(1, '\0')
                 : kPieces[generator() % (sizeof kPieces / sizeof kPieces[0])];
  }
  return bytes;
}

// What one walk made of a file.
struct WalkResult {
  std::int32_t code;
  std::string file;
};

// Writes bytes to file and rewrites it as a command does, through the walk
// that walk_for(in, &encoding) makes once the file is open (it may change
// the output's encoding): streaming through a temporary file opened by
// BeginReplacing, else holding every line first.
template <class WalkFor>
WalkResult RewriteWith(const std::filesystem::path& file,
                       const std::string& bytes, bool streaming,
                       WalkFor walk_for) {
  testing_files::WriteBytes(file, bytes);
  WalkResult result;
  {
    const std::u16string path = testing_files::Wide(file);
    SafeRewrite rewrite(path.c_str());
    FileSource source;
    EXPECT_TRUE(source.OpenForRewrite(rewrite.Target()));
    IniReader in;
    in.WatchLoneCr();
    in.Begin(source);
    IniEncoding encoding = in.Encoding();
    const auto walk = walk_for(in, &encoding);
    if (streaming) {
      EXPECT_EQ(rewrite.BeginReplacing(encoding),
                SafeRewrite::Start::kReplacing);
      result.code = RewriteStreaming(in, rewrite, encoding, walk);
    } else {
      result.code = RewriteHolding(in, rewrite, encoding, walk);
    }
  }
  result.file = testing_files::ReadBytes(file);
  return result;
}

// Runs both walks on bytes, each on its own copy in a fresh folder: run
// (folder, leaf, bytes, streaming) gives what one walk made. Expects the
// same code and file, the original whole when refused, and nothing left
// beside the two files. Returns the streaming walk's result. folder_name:
// the calling test's own, as tests may run side by side.
template <class Run>
WalkResult ExpectSameWalk(const std::string& folder_name,
                          const std::string& bytes, const std::string& label,
                          Run run) {
  SCOPED_TRACE(label);
  testing_files::ScratchFolder folder(folder_name);
  WalkResult held = run(folder, "held.ini", bytes, false);
  WalkResult streamed = run(folder, "streamed.ini", bytes, true);
  EXPECT_EQ(streamed.code, held.code);
  // Compared as a whole, so that a large file does not print a huge diff.
  EXPECT_TRUE(streamed.file == held.file)
      << "held:     " << testing::PrintToString(held.file.substr(0, 400))
      << "\nstreamed: " << testing::PrintToString(streamed.file.substr(0, 400));
  if (held.code != 0) EXPECT_TRUE(held.file == bytes);
  if (streamed.code != 0) EXPECT_TRUE(streamed.file == bytes);
  EXPECT_EQ(testing_files::EntriesIn(folder.Path()), 2u)
      << "a temporary file was left";
  return streamed;
}

// A table case of a rewriting command: the file, the request, the code both
// walks return and, when it is 0, every byte they write.
template <class Request>
struct ExactCase {
  const char* name;
  std::string bytes;
  Request request;
  std::int32_t code;
  std::string after;  // when code is 0
};

// Runs each case through same_walk(bytes, request, name), which holds the
// two walks to each other, and checks its code and bytes.
template <class Request, class SameWalk>
void ExpectExactWalks(const std::vector<ExactCase<Request>>& cases,
                      const SameWalk& same_walk) {
  for (const ExactCase<Request>& c : cases) {
    const WalkResult result = same_walk(c.bytes, c.request, c.name);
    EXPECT_EQ(result.code, c.code) << c.name;
    if (c.code == 0) EXPECT_TRUE(result.file == c.after) << c.name;
  }
}

}  // namespace rewrite_inputs
}  // namespace pellorin
