#include "ini/format/ini_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ini/format/file_source.h"
#include "ini/format/text_encoding.h"
#include "tests/support/ini/files.h"

namespace pellorin {

// What the reader knows and no command asks: the size of its read buffer,
// and why a file is not faithful.
class IniReaderProbe {
 public:
  static std::size_t BufferSize(const IniReader& in) { return in.capacity_; }
  static bool SawNul(const IniReader& in) { return in.saw_nul_; }
  static bool ReadFailed(const IniReader& in) { return in.read_failed_; }
  static bool SawDataAfterCtrlZ(const IniReader& in) {
    return in.data_after_ctrl_z_;
  }
};

namespace {

using testing_files::Marked;
using testing_files::OpenWith;
using testing_files::ReadDecoded;
using testing_files::ScratchFolder;
using testing_files::Wide;
using testing_files::WriteBytes;

std::string Narrow(UnitSpan text) {
  std::string out;
  for (std::int32_t i = 0; i < text.size; ++i) {
    out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  }
  return out;
}

// Every line a reading loop sees, up to the one at which the end is reached.
std::vector<std::string> ReadAll(const std::string& bytes) {
  ScratchFolder folder("reader-read");
  IniReader in;
  EXPECT_TRUE(OpenWith(in, folder, "f.ini", bytes));
  std::vector<std::string> lines;
  do {
    lines.push_back(Narrow(ReadDecoded(in).text));
  } while (!in.AtEnd() && lines.size() < 100000);
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(IniReaderTest, LineAndEndOfInputRules) {
  const std::string long511(511, 'x');
  const std::string long2000 = "k=" + std::string(1998, 'v');
  const ReadCase cases[] = {
      {"no final line end", "a=1", {"a=1"}},
      {"final CR LF gives one more empty line", "a=1\r\n", {"a=1", ""}},
      {"zero bytes give one empty line", "", {""}},
      {"LF alone ends a line", "a\nb\n", {"a", "b", ""}},
      {"lone CR stays", "a\rb\r\n", {"a\rb", ""}},
      {"only the CR before LF goes", "a\r\r\nb", {"a\r", "b"}},
      {"Ctrl-Z ends the input",
       "a\r\nb\x1A"
       "c\r\nd",
       {"a", "b"}},
      {"Ctrl-Z after a line end",
       "a\r\n\x1A"
       "b",
       {"a", ""}},
      {"511-byte line", long511 + "\r\nz", {long511, "z"}},
      {"2000-byte line", long2000 + "\r\n", {long2000, ""}},
      {"NUL ends a line's text", std::string("a\0b\r\nc", 6), {"a", "c"}},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;
  }
}

TEST(IniReaderTest, LinesAcrossBlockBoundariesReadWhole) {
  // Lines of many lengths, so that line ends (and CR LF pairs) fall on
  // every position of the read blocks; plus one line longer than a block.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 40000; ++i) {
    std::string line = "key" + std::to_string(i) + "=" +
                       std::string(static_cast<std::size_t>(i % 97), 'v');
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  std::string huge(3 * 1024 * 1024 + 7, 'h');
  bytes += huge + "\r\n";
  expected.push_back(huge);
  expected.push_back("");
  EXPECT_EQ(ReadAll(bytes), expected);
}

TEST(IniReaderTest, WholeLinesConvertFromTheCodePage) {
  ScratchFolder folder("reader-cp");
  // 0x80 is U+20AC and 0xE9 U+00E9 in Windows-1252; a no-break space
  // stays. (0x80 begins no UTF-8 sequence, so the file is code-page text.)
  IniReader in;
  ASSERT_TRUE(OpenWith(in, folder, "f.ini", std::string("k=\x80\xE9\xA0\r\n")));
  IniLine line = ReadDecoded(in);
  EXPECT_FALSE(line.ascii);
  EXPECT_EQ(in.Encoding(), IniEncoding::kAnsi);
  ASSERT_EQ(line.text.size, 5);
  EXPECT_EQ(line.text[2], u'\u20AC');
  EXPECT_EQ(line.text[3], u'\u00E9');
  EXPECT_EQ(line.text[4], u'\u00A0');
  EXPECT_EQ(Trim(line.text).size, 5) << "U+00A0 is no white space";
}

TEST(IniReaderTest, NulBytesAreReported) {
  ScratchFolder folder("reader-nul");
  WriteBytes(folder.File("clean.ini"), "a=1\r\n");
  WriteBytes(folder.File("zero.ini"), std::string("a=1\r\nb\0=2\r\n", 11));
  for (const char* leaf : {"clean.ini", "zero.ini"}) {
    FileSource file;
    ASSERT_TRUE(file.Open(Wide(folder.File(leaf)).c_str()));
    IniReader in;
    in.Begin(file);
    while (!in.AtEnd()) ReadDecoded(in);
    EXPECT_EQ(IniReaderProbe::SawNul(in), std::string(leaf) == "zero.ini")
        << leaf;
    EXPECT_FALSE(IniReaderProbe::ReadFailed(in));
  }
}

TEST(IniReaderTest, MissingFileAndEmptyPathOpenNothing) {
  ScratchFolder folder("reader-open");
  FileSource file;
  EXPECT_FALSE(file.Open(Wide(folder.File("absent.ini")).c_str()));
  EXPECT_FALSE(file.Open(u""));
  EXPECT_FALSE(file.Open(PluginString().Text()));
}

// ------------------------------------------------- files with a mark

struct ReadResult {
  std::vector<std::u16string> lines;
  IniEncoding encoding = IniEncoding::kAnsi;
  bool nul = false;
  bool after_ctrl_z = false;
  bool faithful = false;
};

ReadResult ReadUnits(const std::string& bytes) {
  MemorySource source(bytes);
  IniReader in;
  ReadResult read;
  in.Begin(source);
  do {
    UnitSpan text = ReadDecoded(in).text;
    read.lines.emplace_back(text.data, static_cast<std::size_t>(text.size));
  } while (!in.AtEnd() && read.lines.size() < 1000);
  read.encoding = in.Encoding();
  read.nul = IniReaderProbe::SawNul(in);
  read.after_ctrl_z = IniReaderProbe::SawDataAfterCtrlZ(in);
  read.faithful = in.Faithful();
  return read;
}

const IniEncoding kMarkedEncodings[] = {
    IniEncoding::kUtf8, IniEncoding::kUtf16Le, IniEncoding::kUtf16Be};

TEST(IniReaderTest, MarkedFilesKeepTheLineRulesOnDecodedText) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> lines;
    bool nul;
    bool after_ctrl_z;
  };
  const Case cases[] = {
      {"names beyond the code page and the BMP",
       u"[Gr\u00F6\u00DFe]\r\nk=\u540D\u524D\n\U0001F600=1\r\n",
       {u"[Gr\u00F6\u00DFe]", u"k=\u540D\u524D", u"\U0001F600=1", u""},
       false,
       false},
      {"the mark alone is one empty line", u"", {u""}, false, false},
      {"no final line end", u"[A]\r\na=1", {u"[A]", u"a=1"}, false, false},
      {"lone CR stays", u"a\rb\r\n", {u"a\rb", u""}, false, false},
      {"Ctrl-Z as the last character", u"a\r\n\x1A", {u"a", u""}, false, false},
      {"text after Ctrl-Z", u"a\r\nb\x1A[B]\r\n", {u"a", u"b"}, false, true},
      {"a NUL unit ends a line's text",
       std::u16string(u"a\0b\r\nc", 6),
       {u"a", u"c"},
       true,
       false},
      // In UTF-16 these units hold the bytes 0x00, 0x0A and 0x1A, which are
      // neither NUL, LF nor Ctrl-Z there.
      {"units with zero, LF and Ctrl-Z bytes",
       u"\u0100\u1A0A=\u0A1A\u0A00",
       {u"\u0100\u1A0A=\u0A1A\u0A00"},
       false,
       false},
  };
  for (IniEncoding encoding : kMarkedEncodings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", encoding " +
                   std::to_string(static_cast<int>(encoding)));
      ReadResult read = ReadUnits(Marked(c.text, encoding));
      EXPECT_EQ(read.encoding, encoding);
      EXPECT_EQ(read.lines, c.lines);
      EXPECT_EQ(read.nul, c.nul);
      EXPECT_EQ(read.after_ctrl_z, c.after_ctrl_z);
      EXPECT_EQ(read.faithful, !c.nul && !c.after_ctrl_z);
    }
  }
}

TEST(IniReaderTest, UndecodableBytesMakeAFileUnfaithful) {
  for (const std::string& bytes : {std::string("\xEF\xBB\xBF[A]\r\nk=\xE9\r\n"),
                                   std::string("\xFF\xFE[\0A\0]", 7)}) {
    ReadResult read = ReadUnits(bytes);
    EXPECT_FALSE(read.faithful);
    EXPECT_FALSE(read.nul);
  }
  // A mark-less file with the same bytes is ANSI text.
  ReadResult ansi = ReadUnits("[A]\r\nk=\xE9\r\n");
  EXPECT_EQ(ansi.encoding, IniEncoding::kAnsi);
  EXPECT_TRUE(ansi.faithful);
  EXPECT_EQ(ansi.lines[1], u"k=\u00E9");
}

TEST(IniReaderTest, DataAfterCtrlZIsReportedInUnmarkedFiles) {
  // 64 KiB is the first block read: a Ctrl-Z there is the block's last byte.
  const std::string block(64 * 1024 - 1, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    bool after;
  };
  const Case cases[] = {
      {"none", "a\r\n", false},
      {"last byte", "a\r\n\x1A", false},
      {"text after", "a\r\n\x1A[B]\r\n", true},
      {"a second Ctrl-Z", "a\x1A\x1A", true},
      {"last byte of the first block", block + "\x1A", false},
      {"data after the first block", block + "\x1A" + "b", true},
  };
  for (const Case& c : cases) {
    ReadResult read = ReadUnits(c.bytes);
    EXPECT_EQ(read.encoding, IniEncoding::kAnsi) << c.name;
    EXPECT_EQ(read.after_ctrl_z, c.after) << c.name;
    EXPECT_EQ(read.faithful, !c.after) << c.name;
  }
}

// Why a file is not faithful, and where, as a failing command's line says
// it: the offset counts the file's bytes, across read blocks and marks.
TEST(IniReaderTest, UnfaithfulFilesSayWhyAndWhere) {
  const std::string big(200000, 'x');  // beyond the first read block
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // null: faithful
  };
  const Case cases[] = {
      {"clean", "[A]\r\nk=1\r\n", nullptr},
      {"NUL in the first block", std::string("[A]\r\nk\0=1\r\n", 10),
       "refused: the file holds a NUL byte at offset 6"},
      {"NUL in a later block", "[A]\r\n" + big + std::string(1, '\0'),
       "refused: the file holds a NUL byte at offset 200005"},
      {"data after Ctrl-Z", "[A]\r\n" + big + "\x1A[B]",
       "refused: the file holds data after the Ctrl-Z at offset 200005"},
      {"NUL in UTF-16LE",
       Marked(std::u16string(u"[A]\r\nk\0=1", 9), IniEncoding::kUtf16Le),
       "refused: the file holds a NUL byte at offset 14"},
      {"Ctrl-Z in UTF-8 with a mark",
       Marked(u"[\u00C4]\r\nk=1\x1A[B]", IniEncoding::kUtf8),
       "refused: the file holds data after the Ctrl-Z at offset 12"},
      {"lone CR", "[A]\r\nk=1\rj=2\r\n",
       "refused: the file holds a CR without an LF at offset 8"},
      {"CR as the last byte", "[A]\r\nk=1\r",
       "refused: the file holds a CR without an LF at offset 8"},
      {"CR before the Ctrl-Z", "[A]\r\nk=1\r\x1A",
       "refused: the file holds a CR without an LF at offset 8"},
      {"CR LF across the first read block", std::string(65535, ';') + "\r\n",
       nullptr},
      {"lone CR at the end of the first read block",
       std::string(65535, ';') + "\r;\r\n",
       "refused: the file holds a CR without an LF at offset 65535"},
      {"lone CR in UTF-16LE", Marked(u"[A]\r\nk=1\rj", IniEncoding::kUtf16Le),
       "refused: the file holds a CR without an LF at offset 18"},
      {"lone CR in UTF-8 with a mark",
       Marked(u"[\u00C4]\r\nk\r", IniEncoding::kUtf8),
       "refused: the file holds a CR without an LF at offset 10"},
      {"not UTF-8", std::string("\xEF\xBB\xBF[A]\r\nk=\xE9\r\n"),
       "refused: the file's bytes are not all UTF-8, as its mark says"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder("reader-why");
    IniReader in;
    in.WatchLoneCr();  // as a rewrite does
    ASSERT_TRUE(OpenWith(in, folder, "f.ini", c.bytes)) << c.name;
    while (!in.AtEnd()) ReadDecoded(in);
    EXPECT_EQ(c.reason == nullptr, in.Faithful()) << c.name;
    Failure why;
    in.ExplainUnfaithful(&why);
    // A faithful file explains nothing: the line then only gives the code.
    const PluginString line = why.Line(u"setVal", PluginString("f.ini"), 3);
    EXPECT_EQ(std::string("setVal: f.ini: ") +
                  (c.reason != nullptr ? c.reason : "failed with code 3"),
              Narrow(SpanOf(line)))
        << c.name;
  }
}

// ------------------------------------------------ files without a mark

TEST(IniReaderTest, FirstByteAboveAsciiDecidesHowAnUnmarkedFileReads) {
  const std::string block(64 * 1024, ';');  // the first read, exactly
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string x;  // the line that begins "x="
    IniEncoding encoding;
  };
  const Case cases[] = {
      {"UTF-8",
       "x=Gr\xC3\xB6\xC3\x9F"
       "e\r\n",
       u"x=Gr\u00F6\u00DFe", IniEncoding::kUtf8Unmarked},
      {"code page",
       "x=Gr\xF6\xDF"
       "e\r\n",
       u"x=Gr\u00F6\u00DFe", IniEncoding::kAnsi},
      {"UTF-8, then a byte that begins none",
       "y=\xE5\x90\x8D\r\nx=\xE9\xC3\xA9\r\n", u"x=\u00E9\u00E9",
       IniEncoding::kUtf8Unmarked},
      {"code page, then bytes that would be UTF-8", "y=\xE9\r\nx=\xC3\xA9\r\n",
       u"x=\u00C3\u00A9", IniEncoding::kAnsi},
      {"ASCII", "y=1\r\nx=2\r\n", u"x=2", IniEncoding::kAnsi},
      // The first byte above 0x7F is the first block's last: the rest of
      // its sequence comes with the next read.
      {"a sequence across the first two reads",
       block.substr(0, block.size() - 3) + "\r\n\xE5\x90\x8D\r\nx=\xE9\r\n",
       u"x=\u00E9", IniEncoding::kUtf8Unmarked},
      {"a cut sequence at the end of the file", "x=\xE5\xA4", u"x=\u00E5\u00A4",
       IniEncoding::kAnsi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult read = ReadUnits(c.bytes);
    EXPECT_EQ(read.encoding, c.encoding);
    EXPECT_TRUE(read.faithful);
    bool found = false;
    for (const std::u16string& line : read.lines) {
      if (line.compare(0, 2, u"x=") == 0) {
        EXPECT_EQ(line, c.x);
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(IniReaderTest, SettleEncodingReadsAheadToTheFirstByteAboveAscii) {
  const std::string ascii(300 * 1024, ';');
  struct Case {
    const char* name;
    std::string bytes;
    IniEncoding encoding;
    UnmarkedReading reading;
  };
  const Case cases[] = {
      {"UTF-8 far behind", "[A]\r\n" + ascii + "\r\nx=\xC3\xA9\r\n",
       IniEncoding::kUtf8Unmarked, UnmarkedReading::kUtf8},
      {"code page far behind", "[A]\r\n" + ascii + "\r\nx=\xE9\r\n",
       IniEncoding::kAnsi, UnmarkedReading::kCodePage},
      {"only ASCII", "[A]\r\n" + ascii + "\r\n", IniEncoding::kAnsi,
       UnmarkedReading::kUndecided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("reader-settle");
    IniReader in;
    ASSERT_TRUE(OpenWith(in, folder, "f.ini", c.bytes));
    EXPECT_EQ(in.Reading(), UnmarkedReading::kUndecided) << "not read yet";
    EXPECT_EQ(in.SettleEncoding(), c.encoding);
    EXPECT_EQ(in.Reading(), c.reading);
    // Every line is still there to be read.
    std::string back;
    do {
      IniLine line = in.ReadLine();
      back.append(line.bytes, line.byte_count);
      if (!in.AtEnd()) back += "\r\n";
    } while (!in.AtEnd());
    EXPECT_TRUE(back == c.bytes);
  }
}

TEST(IniReaderTest, UnmarkedUtf8LinesGiveBackTheirOwnBytes) {
  // Ideographic spaces (U+3000, white space) around the text, and a byte
  // that begins no UTF-8 sequence inside it.
  const std::string line =
      "\xE3\x80\x80 Gr\xC3\xB6\xC3\x9F"
      "e = \xE9t\xE9 \xE3\x80\x80";
  ScratchFolder folder("reader-utf8-bytes");
  IniReader in;
  ASSERT_TRUE(OpenWith(in, folder, "f.ini", "x=\xC3\xA9\r\n" + line + "\r\n"));
  ReadDecoded(in);
  IniLine read = ReadDecoded(in);
  EXPECT_EQ(in.Encoding(), IniEncoding::kUtf8Unmarked);
  const UnitSpan text = Trim(read.text);
  EXPECT_EQ(std::u16string(text.data, static_cast<std::size_t>(text.size)),
            u"Gr\u00F6\u00DFe = \u00E9t\u00E9");
  const char* bytes;
  std::size_t count;
  in.LineBytes(read, text, &bytes, &count);
  EXPECT_EQ(std::string(bytes, count),
            "Gr\xC3\xB6\xC3\x9F"
            "e = \xE9t\xE9");
  in.LineBytes(read, read.text.Sub(0, 0), &bytes, &count);
  EXPECT_EQ(count, 0u);
  in.LineBytes(read, read.text, &bytes, &count);
  EXPECT_EQ(std::string(bytes, count), line);
}

// Whether a line read for its bytes is all ASCII is told without decoding
// it, as decoding would tell.
TEST(IniReaderBytesTest, AsciiLinesAreToldWithoutDecoding) {
  // Lines with a byte above 0x7F at the start, in the middle, at the end or
  // nowhere, many of them, so that lines cross the read blocks.
  std::string bytes;
  std::vector<bool> expected;
  for (int i = 0; i < 60000; ++i) {
    std::string line = "key" + std::to_string(i) + " = " +
                       std::string(static_cast<std::size_t>(i % 31), 'v');
    switch (i % 7) {
      case 1:
        line.insert(0, "\xE9");
        break;
      case 3:
        line.insert(line.size() / 2, "\xA0");
        break;
      case 5:
        line += "\x80";
        break;
      default:
        break;
    }
    expected.push_back(i % 7 != 1 && i % 7 != 3 && i % 7 != 5);
    bytes += line + (i % 2 == 0 ? "\r\n" : "\n");
  }
  bytes += "tail\xFF";
  expected.push_back(false);
  ScratchFolder folder("reader-ascii");
  IniReader in;
  ASSERT_TRUE(OpenWith(in, folder, "f.ini", bytes));
  std::vector<bool> told;
  do {
    IniLine line = in.ReadLine();
    told.push_back(in.BytesAreAscii(line));
    in.DecodeLine(&line);
    // Decoding finds the same.
    ASSERT_EQ(told.back(), line.ascii) << "line " << told.size();
  } while (!in.AtEnd());
  EXPECT_EQ(told, expected);

  // A marked file's lines are decoded text, never bytes.
  IniReader marked;
  ASSERT_TRUE(OpenWith(marked, folder, "u.ini", "\xEF\xBB\xBFx=1\r\n"));
  IniLine line = marked.ReadLine();
  EXPECT_FALSE(marked.BytesAreAscii(line));
}

// Reads the file as a rewrite that drops its lines does: plain runs where
// there are any, single lines elsewhere; each run is put in brackets.
std::string ReadInRuns(const std::string& bytes) {
  MemorySource source(bytes);
  IniReader in;
  in.Begin(source);
  std::string seen;
  do {
    const char* run;
    if (std::size_t n = in.TakePlainLines(&run)) {
      seen += "{" + std::string(run, n) + "}";
      continue;
    }
    IniLine line = in.ReadLine();
    seen += "<" + std::string(line.bytes, line.byte_count) + ">";
  } while (!in.AtEnd());
  return seen;
}

// Reads as a rewrite that keeps its lines does: trimmed runs, copied out,
// where there are any, single lines elsewhere; each run in brackets.
std::string ReadInTrimmedRuns(IniReader& in, const UnitSpan* other_than) {
  std::string seen;
  do {
    std::vector<char> out(in.TrimmedLinesRoom());
    std::size_t written = 0;
    if (in.TakeTrimmedLines(out.data(), &written, other_than) > 0) {
      seen += "{" + std::string(out.data(), written) + "}";
      continue;
    }
    IniLine line = in.ReadLine();
    seen += "<" + std::string(line.bytes, line.byte_count) + ">";
  } while (!in.AtEnd());
  return seen;
}

std::string ReadInTrimmedRuns(const std::string& bytes,
                              const std::u16string& other_than) {
  MemorySource source(bytes);
  IniReader in;
  in.Begin(source);
  const UnitSpan section = testing_files::Span(other_than);
  return ReadInTrimmedRuns(in, &section);
}

TEST(IniReaderBytesTest, PlainRunsHoldOnlyLinesARewriteKeepsAsTheyAre) {
  const struct {
    const char* name;
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"plain lines, then the final empty line", "a=1\r\n;c\r\n",
       "{a=1\r\n;c\r\n}<>"},
      {"blanks at either end, headers and empty lines break runs",
       "a\r\n b\r\nc \r\n[S]\r\n\r\nd\r\n\te\r\n",
       "{a\r\n}< b><c ><[S]><>{d\r\n}<\te><>"},
      {"LF alone, CR before CR LF, a last line without a line end",
       "a\nb\r\r\nc\r\nd", "<a><b\r>{c\r\n}<d>"},
      {"a byte above 0x7F ends a run", "a\r\n\xE9=1\r\nb\r\n",
       "{a\r\n}<\xE9=1>{b\r\n}<>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInRuns(c.bytes), c.seen) << c.name;
  }
  // No runs in a marked file, nor once a NUL was read; a line that holds
  // one is never in a run.
  EXPECT_EQ(ReadInRuns("\xEF\xBB\xBF"
                       "a\r\nb\r\n")
                .find('{'),
            std::string::npos);
  EXPECT_EQ(ReadInRuns(std::string("a\r\nb\0\r\nc\r\n", 10)),
            "{a\r\n}<b><c><>");
}

// A line that only needs its blanks trimmed is taken trimmed; empty lines,
// section starts, lines with a byte above 0x7F, a last line without its LF
// and every line once a NUL was read are not.
TEST(IniReaderBytesTest, TrimmedLinesAreTakenAloneAndOnlyThose) {
  const std::string bytes = std::string(
      "a\r\n  b \r\n\t\r\n [c]\r\n \xE9\r\n\tk = v\n x\0\r\n\tk\r\nd ", 40);
  MemorySource source(bytes);
  IniReader in;
  in.Begin(source);
  std::string seen;
  do {
    const char* run;
    std::size_t n;
    if ((n = in.TakePlainLines(&run)) > 0) {
      seen += "{" + std::string(run, n) + "}";
    } else if (in.TakeTrimmedLine(&run, &n)) {
      seen += "(" + std::string(run, n) + ")";
    } else {
      IniLine line = in.ReadLine();
      seen += "<" + std::string(line.bytes, line.byte_count) + ">";
    }
  } while (!in.AtEnd());
  EXPECT_EQ(seen, "{a\r\n}(b)<\t>< [c]>< \xE9>(k = v)< x><\tk><d >");
}

// Runs across read blocks give the file back whole.
TEST(IniReaderBytesTest, PlainRunsAcrossReadBlocksLoseNoByte) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) {
    bytes += i % 9 == 0 ? "  k" + std::to_string(i) + " = v\r\n"
                        : "k" + std::to_string(i) + "=v\r\n";
  }
  ScratchFolder folder("reader-runs-large");
  IniReader in;
  ASSERT_TRUE(OpenWith(in, folder, "f.ini", bytes));
  std::string back;
  std::size_t runs = 0;
  do {
    const char* run;
    if (std::size_t n = in.TakePlainLines(&run)) {
      back.append(run, n);
      ++runs;
      continue;
    }
    IniLine line = in.ReadLine();
    if (!in.AtEnd()) back += std::string(line.bytes, line.byte_count) + "\r\n";
  } while (!in.AtEnd());
  EXPECT_TRUE(back == bytes);
  EXPECT_GT(runs, 10000u);
}

// Trimmed runs hold plain lines and lines that are plain but for spaces and
// tabs before them, written without those. Asked to, they go on through the
// plain section starts of other sections, and stop at a header of the
// section in any letter case, with blanks inside its brackets, or with text
// after them. Every other line breaks the run.
TEST(IniReaderBytesTest, TrimmedRunsLeaveOutOnlyTheIndent) {
  const std::u16string main = u"Main";
  const struct {
    const char* name;
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"indents left out, other sections passed",
       "a\r\n  b = 1\r\n\t c\r\n[B]\r\n    d\r\n[main]\r\n  e\r\n",
       "{a\r\nb = 1\r\nc\r\n[B]\r\nd\r\n}<[main]>{e\r\n}<>"},
      {"indented section start, blank line, blank at the end, high byte, LF",
       "a\r\n  [B]\r\n  \r\n  f \r\n  \xE9\r\n  g\n  h\r\n",
       "{a\r\n}<  [B]><  ><  f ><  \xE9><  g>{h\r\n}<>"},
      {"no run once a NUL was read", std::string("  a\r\n  b\0\r\n  c\r\n", 16),
       "{a\r\n}<  b><  c><>"},
      {"header with blanks inside its brackets", "[B]\r\n[ Main ]x\r\nc\r\n",
       "{[B]\r\n}<[ Main ]x>{c\r\n}<>"},
      {"no header of the section", "[Mainly]\r\n[Ma]in]\r\n[no close\r\nk\r\n",
       "{[Mainly]\r\n[Ma]in]\r\n[no close\r\nk\r\n}<>"},
      {"section starts that are not plain", "[B] \r\n[C]\n[\xE9]\r\n",
       "<[B] ><[C]><[\xE9]><>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInTrimmedRuns(c.bytes, main), c.seen) << c.name;
  }
}

// Trimmed runs across read blocks give the file back whole but for the
// indents.
TEST(IniReaderBytesTest, TrimmedRunsAcrossReadBlocksLoseOnlyTheIndents) {
  std::string bytes, trimmed;
  for (int i = 0; i < 200000; ++i) {
    const std::string line = "k" + std::to_string(i) + " = v\r\n";
    bytes += (i % 3 == 0 ? std::string(static_cast<std::size_t>(i % 70), ' ')
                         : std::string()) +
             line;
    trimmed += line;
  }
  ScratchFolder folder("reader-trimmed-runs");
  IniReader in;
  ASSERT_TRUE(OpenWith(in, folder, "f.ini", bytes));
  const std::string seen = ReadInTrimmedRuns(in, nullptr);
  // The runs, and the lines that a read block cut (given whole by
  // ReadLine), trimmed; the last is the empty line at the end.
  std::string back;
  std::size_t runs = 0;
  for (std::size_t at = 0; at < seen.size();) {
    const bool run = seen[at] == '{';
    const std::size_t close = seen.find(run ? '}' : '>', at);
    std::string text = seen.substr(at + 1, close - at - 1);
    if (run) {
      ++runs;
    } else if (!text.empty()) {
      text = text.substr(text.find_first_not_of(' ')) + "\r\n";
    }
    back += text;
    at = close + 1;
  }
  EXPECT_TRUE(back == trimmed);
  EXPECT_LT(runs, 1000u);  // a run ends only at a read block's end
}

TEST(IniReaderBytesTest, UndecodedLinesDecodeAsReadLineReadsThem) {
  const std::string bytes =
      "[Main]\r\n  [Main]\r\n\t\x0b [x\r\nkey=[v\r\n\xA0[Main]\r\n"
      "\xE9=1\r\n   \r\n\r\n;[c]\r\n[\r\nlast";
  MemorySource decoded_source(bytes);
  MemorySource raw_source(bytes);
  IniReader decoded;
  IniReader raw;
  decoded.Begin(decoded_source);
  raw.Begin(raw_source);
  std::size_t i = 0;
  do {
    IniLine want = ReadDecoded(decoded);
    IniLine line = raw.ReadLine();
    EXPECT_FALSE(line.decoded);
    raw.DecodeLine(&line);
    EXPECT_TRUE(line.decoded);
    ASSERT_EQ(line.text.size, want.text.size) << "line " << i;
    for (std::int32_t u = 0; u < want.text.size; ++u) {
      EXPECT_EQ(line.text[u], want.text[u]);
    }
    EXPECT_EQ(line.ascii, want.ascii);
    EXPECT_EQ(raw.AtEnd(), decoded.AtEnd());
    ++i;
  } while (!decoded.AtEnd());
  EXPECT_EQ(i, 11u);
}

// The section starts of bytes as the full rules find them (every line
// decoded and trimmed), and as a reading command finds them by skipping.
std::vector<std::u16string> SectionStartsOf(const std::string& bytes,
                                            std::size_t block, bool skip,
                                            std::size_t* stops = nullptr) {
  MemorySource source(bytes, block);
  IniReader in;
  in.Begin(source);
  std::vector<std::u16string> starts;
  std::size_t looked_at = 0;
  while (!skip || in.SkipToSectionStart()) {
    const UnitSpan text = Trim(ReadDecoded(in).text);
    ++looked_at;
    if (IsSectionStart(text)) {
      starts.emplace_back(text.data, static_cast<std::size_t>(text.size));
    }
    if (in.AtEnd()) break;
  }
  if (stops != nullptr) *stops = looked_at;
  return starts;
}

// Skipping passes over a line only where the full rules find no section
// start in it, whatever the blocks the bytes come in: blanks before the
// "[" (CR, VT and FF among them, LF not), a "[" later in a line, after a
// NUL, after a Ctrl-Z, after bytes above 0x7F that may decode to a blank,
// in UTF-8 and in files with a mark.
TEST(IniReaderTest, SkippingToSectionStartsMissesNone) {
  std::string many;
  for (int i = 0; i < 3000; ++i) {
    many += (i % 97 == 0 ? " \t[s" : "key=[v") + std::to_string(i) + "]\r\n";
  }
  const std::string inputs[] = {
      "[Main]\r\n  [Main]\r\n\t\x0b [x\r\nkey=[v\r\n\xA0[Main]\r\n"
      "\xE9=1\r\n   \r\n\r\n;[c]\r\n[\r\nlast",
      "a\r[b]\r\n\r[c]\n\f[d]\nx\n[e]",
      std::string("a=1\r\n\0[n]\r\n[m\0]\r\n  \0 [o]\r\n[p]", 30),
      "[a]\r\nk=v\r\n\x1A[b]\r\n",
      "k=\xC3\xA9\r\n\xC3\xA9[u]\r\n [v]\r\n",
      "\xEF\xBB\xBF[a]\r\n k=[v\r\n [b]\r\n",
      many,
      "[only-no-line-end",
      "",
  };
  for (const std::string& bytes : inputs) {
    const std::vector<std::u16string> want = SectionStartsOf(bytes, 0, false);
    for (std::size_t block : {0, 1, 2, 3, 7, 64, 4096}) {
      EXPECT_EQ(SectionStartsOf(bytes, block, true), want)
          << "input of " << bytes.size() << " bytes, blocks of " << block;
    }
  }
  // Where every byte is ASCII, the skip stops at the section starts alone.
  std::size_t stops = 0;
  EXPECT_EQ(SectionStartsOf(many, 0, true, &stops).size(), 31u);
  EXPECT_EQ(stops, 31u);
}

// What a reading loop sees of bytes, by the line rules, for files without
// Ctrl-Z, NUL or a mark.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = bytes.find('\n', from);
    if (lf == std::string::npos) break;
    std::size_t end = lf > from && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back(bytes.substr(from, end - from));
    from = lf + 1;
  }
  lines.push_back(bytes.substr(from));
  return lines;
}

std::string LinesOf(std::size_t size, bool final_line_end) {
  std::string bytes;
  for (int i = 0; bytes.size() < size; ++i) {
    bytes += "key" + std::to_string(i) + " = " +
             std::string(static_cast<std::size_t>(i % 13), 'v') + "\r\n";
  }
  bytes.resize(size);
  if (final_line_end && size >= 2) bytes.replace(size - 2, 2, "\r\n");
  return bytes;
}

TEST(IniReaderTest, SmallFilesKeepTheFirstReadBuffer) {
  struct Case {
    const char* name;
    std::string bytes;
    bool grows;
  };
  const std::size_t first = 64 * 1024;
  const Case cases[] = {
      {"200 bytes", LinesOf(200, true), false},
      {"200 bytes, no final line end", LinesOf(200, false), false},
      {"one byte short of the first buffer", LinesOf(first - 1, true), false},
      {"the first buffer exactly", LinesOf(first, true), true},
      {"one byte more than the first buffer", LinesOf(first + 1, false), true},
      {"300 KiB", LinesOf(300 * 1024, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("reader-buffer");
    IniReader in;
    ASSERT_TRUE(OpenWith(in, folder, "f.ini", c.bytes));
    const std::size_t opened = IniReaderProbe::BufferSize(in);
    std::vector<std::string> lines;
    do {
      lines.push_back(Narrow(ReadDecoded(in).text));
    } while (!in.AtEnd());
    EXPECT_TRUE(in.Faithful());
    EXPECT_EQ(lines, SplitLines(c.bytes));
    if (c.grows) {
      EXPECT_GT(IniReaderProbe::BufferSize(in), opened);
    } else {
      EXPECT_EQ(IniReaderProbe::BufferSize(in), opened);
    }
  }
}

TEST(IniReaderTest, FileThatGrowsAfterAShortFirstReadIsReadWhole) {
  // The first read comes back short; what is appended afterwards is found
  // by the next read, and the buffer then grows for the rest.
  ScratchFolder folder("reader-growing");
  const std::string head = "[A]\r\nx=1\r\n";
  const std::string tail = LinesOf(400 * 1024, true);
  WriteBytes(folder.File("f.ini"), head);
  FileSource file;
  ASSERT_TRUE(file.Open(Wide(folder.File("f.ini")).c_str()));
  IniReader in;
  in.Begin(file);
  const std::size_t opened = IniReaderProbe::BufferSize(in);
  {
    std::ofstream more(folder.File("f.ini"), std::ios::binary | std::ios::app);
    more.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  }
  std::vector<std::string> lines;
  do {
    lines.push_back(Narrow(ReadDecoded(in).text));
  } while (!in.AtEnd());
  in.Close();
  EXPECT_EQ(lines, SplitLines(head + tail));
  EXPECT_GT(IniReaderProbe::BufferSize(in), opened);
}

}  // namespace
}  // namespace pellorin
