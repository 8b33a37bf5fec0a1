// INI files with a byte-order mark seen from a host: UTF-8, UTF-16LE and
// UTF-16BE files read, listed and rewritten through the exported
// DispatchSync, with the bytes on disk checked exactly; files without a
// mark in UTF-8 or in the code page; the encoding of a file that setVal
// creates or must convert; the text setVal refuses because it could not be
// read back; and the rewrites that must leave a file alone (data after a
// Ctrl-Z, a NUL character, bytes that are no UTF-8).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

// Unmarked code-page bytes (kAnsi) and the three encodings that FileBytes writes with a byte-order
// mark; kAnsi files are written as literal bytes, never through FileBytes.
enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

// The encodings that every test of a marked file runs through; kAnsi is left out because it has no
// mark and its bytes are built by hand.
const Encoding kMarked[] = {Encoding::kUtf8, Encoding::kUtf16Le,
                            Encoding::kUtf16Be};

// The label that SCOPED_TRACE shows for a failing encoding; kAnsi leaves the switch and falls
// through to the final return.
const char* NameOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16Le:
      return "UTF-16LE";
    case Encoding::kUtf16Be:
      return "UTF-16BE";
    case Encoding::kAnsi:
      break;
  }
  return "ANSI";
}

// The file bytes of text (mark first) as an editor would save them.
std::string FileBytes(const std::u16string& text, Encoding encoding) {
  // UTF-8 is the mark followed by Utf8(text); Utf8 turns a lone surrogate into U+FFFD, so only the
  // UTF-16 branches keep such a unit as it is.
  if (encoding == Encoding::kUtf8) return "\xEF\xBB\xBF" + Utf8(text);
  // UTF-16 has its mark written first: FE FF for big-endian, FF FE for little-endian.
  const bool big = encoding == Encoding::kUtf16Be;
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  // Works unit by unit, not code point by code point: kSmile's surrogate pair becomes two units
  // and four bytes, and a lone surrogate passes through unchanged.
  for (char16_t u : text) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    // Each unit is split into high and low bytes, and big-endian writes the high byte first:
    // U+00F6 gives F6 00 in UTF-16LE and 00 F6 in UTF-16BE.
    out += big ? high : low;
    out += big ? low : high;
  }
  return out;
}

// A folder of the test's own, emptied when the test ends.
class Folder : public TempFolder {
 public:
  // The prefix is the same for every test in this file, and name tells the tests apart; TempFolder
  // removes any leftover folder of the same name before it creates a fresh one.
  explicit Folder(const std::string& name)
      : TempFolder("pellorin-unicode-e2e-", name) {}
};

// Two letters above ASCII that Windows-1252 holds, as the code-page tests below show by their
// expected bytes.
const std::u16string kGroesse = u"Gr\u00F6\u00DFe";
// Two CJK ideographs, which the code page cannot hold.
const std::u16string kNamen = u"\u540D\u524D";
// One code point outside the BMP, stored as a surrogate pair of two UTF-16 units.
const std::u16string kSmile = u"\U0001F600";

// All tests share one loaded library, which is registered under the name "uni", so every
// dispatched command is "uni.<command>".
class UnicodeHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // lib_ is created even when loading fails, so the teardown can report and delete it; the
    // ASSERTs only leave this function.
    lib_ = new LibraryLoader(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    // on_load must succeed before any dispatch_sync: Call addresses commands through the "uni."
    // prefix that this registers.
    ASSERT_EQ(0, lib_->on_load(u"uni"));
  }
  static void TearDownTestSuite() {
    // Unloads only a library that did load, and deletes lib_ in either case.
    if (lib_ != nullptr && lib_->Loaded()) lib_->on_unload(u"uni");
    delete lib_;
    lib_ = nullptr;
  }

  // Runs the command on file; OUT values go to "val". Returns the code and
  // stores the result string in *results.
  static std::int32_t Call(const std::u16string& command, const fs::path& file,
                           std::vector<std::u16string> pairs,
                           std::u16string* results = nullptr) {
    // Every command gets rc and path; the caller's pairs follow as name, value, name, value.
    std::vector<std::u16string> fields{u"rc", u"path", file.u16string()};
    fields.insert(fields.end(), pairs.begin(), pairs.end());
    // Only the reading commands get result=val, so their OUT value comes back under the name
    // "val"; writing commands deliver nothing.
    if (command == u"getVal" || command == u"enumSections" ||
        command == u"enumKeys") {
      fields.push_back(u"result");
      fields.push_back(u"val");
    }
    // The command text is "uni.<command>," followed by the packet of the fields.
    SysString text = HostAllocString(u"uni." + command + u"," + Packet(fields));
    SysString result = nullptr;
    // The code is returned as it is; the tests expect 0 on success, 4 for text that setVal refuses
    // and 3 for a rewrite that is refused.
    const std::int32_t code = lib_->dispatch_sync(text, &result);
    // The text is copied out before the result string is freed; both strings are freed whether or
    // not the caller asked for the results.
    if (results != nullptr) *results = HostStringText(result);
    HostFreeString(result);
    HostFreeString(text);
    return code;
  }

  // The value a reading command delivered, or "<code N>" when it failed.
  static std::string Read(const std::u16string& command, const fs::path& file,
                          std::vector<std::u16string> pairs) {
    std::u16string results;
    const std::int32_t code = Call(command, file, pairs, &results);
    if (code != 0) return "<code " + std::to_string(code) + ">";
    // The first 23 units of this prefix are the field count and the name "val", without the
    // value's length digits, which differ from value to value.
    const std::u16string prefix = Packet({u"val", u""});
    // "0000000002" "0000000003val" then the value's length and text.
    const std::size_t value_at = 10 + 10 + 3 + 10;
    // A result shorter than 33 units, or one that does not begin with that count and name, comes
    // back as "<bad result …>" rather than as a value.
    if (results.size() < value_at ||
        results.compare(0, 23, prefix, 0, 23) != 0) {
      return "<bad result " + Utf8(results) + ">";
    }
    // The value's text starts after its 10 length digits, at 10 + 10 + 3 + 10 = 33; for a value
    // "Wert", units 33 to 36 are "Wert", which is returned as UTF-8.
    return Utf8(results.substr(value_at));
  }

  // Owned by the fixture: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static LibraryLoader* lib_;
};
LibraryLoader* UnicodeHost::lib_ = nullptr;

// A file as editors write it: blanks around lines, an LF-only line end, an
// empty line, and names beyond the code page and the BMP.
const std::u16string kSample = u"  [" + kGroesse + u"]  \r\n" + kNamen +
                               u" = Wert\n" + kSmile + u"=smile\r\n\r\n[" +
                               kNamen + u"]\r\nk=1\r\n[" + kSmile + u"]\r\n";

// kSample is written in each marked encoding, read through every reading command, and checked at
// the end to be left byte for byte as written.
TEST_F(UnicodeHost, ReadingCommandsDecodeEveryMarkedEncoding) {
  for (Encoding encoding : kMarked) {
    SCOPED_TRACE(NameOf(encoding));
    Folder folder("read");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, FileBytes(kSample, encoding));
    // The first section is found: the mark is no part of the first line.
    EXPECT_EQ(Read(u"getVal", file, {u"section", kGroesse, u"key", kNamen}),
              "Wert");
    // A key that is a surrogate pair is found like any other.
    EXPECT_EQ(Read(u"getVal", file, {u"section", kGroesse, u"key", kSmile}),
              "smile");
    // The file has "k=1", yet "K" finds it: ASCII keys match without regard to case.
    EXPECT_EQ(Read(u"getVal", file, {u"section", kNamen, u"key", u"K"}), "1");
    // The sections are listed in file order and joined by commas; the blanks around the first
    // bracket line do not hide it.
    EXPECT_EQ(Read(u"enumSections", file, {}),
              Utf8(kGroesse + u"," + kNamen + u"," + kSmile));
    // The key line " = Wert" gives the name kNamen, with the blanks before "=" dropped.
    EXPECT_EQ(Read(u"enumKeys", file, {u"section", kGroesse}),
              Utf8(kNamen + u"," + kSmile));
    // The section kSmile holds no keys, so enumKeys delivers defaultValue instead.
    EXPECT_EQ(
        Read(u"enumKeys", file, {u"section", kSmile, u"defaultValue", u"none"}),
        "none");
    // Reading never writes: the bytes on disk are still exactly those written.
    EXPECT_EQ(FileBytes(kSample, encoding), ReadFileBytes(file)) << "untouched";
  }
}

// The expected texts show how a rewrite comes out: bracket lines are written trimmed, every line
// end becomes CR LF, and a replaced key line is written as key=value with no blanks; untouched key
// lines keep their blanks.
TEST_F(UnicodeHost, RewritesKeepTheMarkAndTheEncoding) {
  struct Case {
    const char* what;
    std::u16string command;
    std::vector<std::u16string> pairs;
    std::u16string after;
  };
  // Holds letters above ASCII and a surrogate pair, so each marked encoding must carry text beyond
  // the code page.
  const std::u16string value = u"\u00DCn\u00EF " + kSmile;
  const std::vector<Case> cases = {
      {"setVal replaces a key line",
       u"setVal",
       {u"section", kGroesse, u"key", kNamen, u"value", value},
       u"[" + kGroesse + u"]\r\n" + kNamen + u"=" + value + u"\r\n" + kSmile +
           u"=smile\r\n\r\n[" + kNamen + u"]\r\nk=1\r\n[" + kSmile + u"]\r\n"},
      {"setVal adds a section",
       u"setVal",
       {u"section", u"\u03A9mega", u"key", kSmile, u"value", kNamen},
       u"[" + kGroesse + u"]\r\n" + kNamen + u" = Wert\r\n" + kSmile +
           u"=smile\r\n\r\n[" + kNamen + u"]\r\nk=1\r\n[" + kSmile +
           u"]\r\n[\u03A9mega]\r\n" + kSmile + u"=" + kNamen + u"\r\n"},
      {"deleteKey",
       u"deleteKey",
       {u"section", kGroesse, u"key", kSmile},
       u"[" + kGroesse + u"]\r\n" + kNamen + u" = Wert\r\n[" + kNamen +
           u"]\r\nk=1\r\n[" + kSmile + u"]\r\n"},
      {"deleteSection",
       u"deleteSection",
       {u"section", kNamen},
       u"[" + kGroesse + u"]\r\n" + kNamen + u" = Wert\r\n" + kSmile +
           u"=smile\r\n\r\n[" + kSmile + u"]\r\n"},
  };
  for (Encoding encoding : kMarked) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(encoding)) + ": " + c.what);
      Folder folder("rewrite");
      const fs::path file = folder.File("f.ini");
      WriteFileBytes(file, FileBytes(kSample, encoding));
      // Each case starts from a fresh copy of kSample in a fresh folder, so no case sees what
      // another case did.
      EXPECT_EQ(0, Call(c.command, file, c.pairs));
      // The rewritten file keeps its mark and its encoding: it is compared with FileBytes of the
      // expected text in the same encoding.
      EXPECT_EQ(FileBytes(c.after, encoding), ReadFileBytes(file));
      // Lock files are left out of the count, so a count of 1 means no temporary file was left
      // behind.
      EXPECT_EQ(1u, folder.Entries()) << "only the file itself";
    }
  }
}

// A new file is written as UTF-16LE with a mark when the code page cannot hold the text, or when
// the text's code-page bytes would read as UTF-8; otherwise it is code-page bytes with no mark.
TEST_F(UnicodeHost, SetValCreatesUtf16OnlyForWhatTheCodePageCannotKeep) {
  struct Case {
    const char* what;
    std::u16string section;
    std::u16string key;
    std::u16string value;
    std::string bytes;  // of the new file
  };
  // The expected bytes of a new file written as UTF-16LE.
  const auto utf16 = [](const std::u16string& text) {
    return FileBytes(text, Encoding::kUtf16Le);
  };
  // A high surrogate with no low one after it.
  const std::u16string lone = u"v\xD800";
  const Case cases[] = {
      {"CJK key and value", u"S", kNamen, u"\u592A\u90CE",
       utf16(u"[S]\r\n" + kNamen + u"=\u592A\u90CE\r\n")},
      {"CJK value", u"S", u"k", kNamen, utf16(u"[S]\r\nk=" + kNamen + u"\r\n")},
      {"section outside the BMP", kSmile, u"k", u"v",
       utf16(u"[" + kSmile + u"]\r\nk=v\r\n")},
      // UTF-16 holds every unit, a surrogate outside a pair too.
      {"a lone surrogate", u"S", u"k", lone,
       utf16(u"[S]\r\nk=" + lone + u"\r\n")},
      // The code page holds these, but its bytes C3 A9 would read as the
      // UTF-8 of U+00E9.
      {"code-page letters whose bytes read as UTF-8", u"S", u"k",
       u"\u00C3\u00A9", utf16(u"[S]\r\nk=\u00C3\u00A9\r\n")},
      // Windows-1252 holds these: the file stays in the code page.
      {"code page letters", u"S", u"k", u"\u00E9\u20AC",
       "[S]\r\nk=\xE9\x80\r\n"},
      {"ASCII", u"S", u"k", u"v", "[S]\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("create");
    const fs::path file = folder.File("new.ini");
    // file does not exist before this call, so setVal creates it.
    EXPECT_EQ(0,
              Call(u"setVal", file,
                   {u"section", c.section, u"key", c.key, u"value", c.value}));
    EXPECT_EQ(c.bytes, ReadFileBytes(file));
    std::u16string results;
    // Reading the file back must give exactly the value that was stored, the lone surrogate
    // included, so the whole result packet is compared.
    EXPECT_EQ(0, Call(u"getVal", file, {u"section", c.section, u"key", c.key},
                      &results));
    EXPECT_EQ(Packet({u"val", c.value}), results);
  }
}

// A file without a mark in the code page, as editors of old saved it.
const std::string kCafe = "[S]\r\nCaf\xE9=1\r\n";

// A code-page file that must take text beyond the code page is rewritten entirely as UTF-16LE, and
// its old code-page letters become the characters they stood for.
TEST_F(UnicodeHost, CodePageFileBecomesUtf16ForTextTheCodePageCannotHold) {
  struct Case {
    const char* what;
    std::string before;
    std::u16string section, key, value;
    std::u16string after;  // the text of the UTF-16LE file
  };
  const Case cases[] = {
      {"a key beyond the code page", kCafe, u"S", kNamen, u"\u592A\u90CE",
       u"[S]\r\nCaf\u00E9=1\r\n" + kNamen + u"=\u592A\u90CE\r\n"},
      {"a new section beyond the code page, lines trimmed as ever",
       "  [S] \r\n  Caf\xE9 = \x80 \r\n\r\n", kNamen, u"k", u"v",
       u"[S]\r\nCaf\u00E9 = \u20AC\r\n[" + kNamen + u"]\r\nk=v\r\n"},
      {"a file of ASCII", "[S]\r\nx=1\r\n", u"S", u"x", kSmile,
       u"[S]\r\nx=" + kSmile + u"\r\n"},
      {"code-page letters whose bytes read as UTF-8", kCafe, u"S", u"k",
       u"\u00C3\u00A9", u"[S]\r\nCaf\u00E9=1\r\nk=\u00C3\u00A9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("convert");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, c.before);
    EXPECT_EQ(0,
              Call(u"setVal", file,
                   {u"section", c.section, u"key", c.key, u"value", c.value}));
    // Compared with the whole expected text as UTF-16LE with a mark; in the second case the
    // trailing empty line is gone and only the outer blanks of each line are trimmed.
    EXPECT_EQ(FileBytes(c.after, Encoding::kUtf16Le), ReadFileBytes(file));
    EXPECT_EQ(Read(u"getVal", file, {u"section", c.section, u"key", c.key}),
              Utf8(c.value));
    // No temporary file is left after the conversion.
    EXPECT_EQ(1u, folder.Entries()) << "only the file itself";
  }
  // The old lines read as before.
  Folder folder("convert-cafe");
  // After the conversion, the key that was stored in the code page is still found under its
  // Unicode name.
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kCafe);
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"S", u"key", kNamen, u"value", u"x"}));
  // The value stored earlier reads back as "1".
  EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", u"Caf\u00E9"}),
            "1");
  // The old key comes first and the new one after it, in file order.
  EXPECT_EQ(Read(u"enumKeys", file, {u"section", u"S"}),
            Utf8(u"Caf\u00E9," + kNamen));
}

#ifdef _WIN32
// The system's own INI functions read the converted file (Wine's as
// Windows' do: UTF-16LE with its mark).
TEST_F(UnicodeHost, SystemIniFunctionsReadTheConvertedFile) {
  Folder folder("profile-api");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kCafe);
  ASSERT_EQ(
      0, Call(u"setVal", file,
              {u"section", u"S", u"key", kNamen, u"value", u"\u592A\u90CE"}));
  // The file is addressed by its wide path so that the system reads the same file.
  const std::wstring path = file.wstring();
  wchar_t buffer[64];
  // GetPrivateProfileStringW returns the number of characters copied, without the terminator; n
  // gives the length of the string compared.
  DWORD n = GetPrivateProfileStringW(L"S", L"Caf\u00E9", L"<none>", buffer, 64,
                                     path.c_str());
  EXPECT_EQ(std::wstring(buffer, n), L"1");
  n = GetPrivateProfileStringW(L"S", L"\u540D\u524D", L"<none>", buffer, 64,
                               path.c_str());
  EXPECT_EQ(std::wstring(buffer, n), L"\u592A\u90CE");
}
#endif

// Letters the code page holds keep a code-page or ASCII file in the code page, and they give a new
// file no mark; getVal still returns them as UTF-8.
TEST_F(UnicodeHost, CodePageTextStaysInTheCodePageByteForByte) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // "Gr\xF6\xDF" "e": Windows-1252 for U+0047 72 F6 DF 65.
  const Case cases[] = {
      {"a code-page file", kCafe,
       kCafe + "Gr\xF6\xDF"
               "e=\xE9t\xE9\r\n"},
      {"a file of ASCII", "[S]\r\nx=1\r\n",
       "[S]\r\nx=1\r\nGr\xF6\xDF"
       "e=\xE9t\xE9\r\n"},
      {"a new file", "",
       "[S]\r\nGr\xF6\xDF"
       "e=\xE9t\xE9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("code-page");
    const fs::path file = folder.File("f.ini");
    // before is empty only in "a new file", where no file is written and setVal must create one.
    if (!c.before.empty()) WriteFileBytes(file, c.before);
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"S", u"key", kGroesse, u"value",
                       u"\u00E9t\u00E9"}));
    EXPECT_EQ(c.after, ReadFileBytes(file));
    // Read hands back UTF-8, so the expected value is the UTF-8 of the stored text, whatever the
    // bytes on disk are.
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", kGroesse}),
              "\xC3\xA9t\xC3\xA9");
  }
}

// A file as Notepad saves it: UTF-8 without a mark, and no line end after
// the last line.
const std::string kNotepad =
    "[Allgemein]\r\nGr\xC3\xB6\xC3\x9F"
    "e=1\r\n\xE5\x90\x8D\xE5\x89\x8D=\xE5\xA4\xAA\xE9\x83\x8E";

// A UTF-8 file without a mark is read as UTF-8 and rewritten as UTF-8; each step runs on the file
// as the step before left it.
TEST_F(UnicodeHost, UnmarkedUtf8FileReadsAndStaysUtf8) {
  Folder folder("notepad");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kNotepad);
  const std::u16string section = u"Allgemein";
  EXPECT_EQ(Read(u"getVal", file, {u"section", section, u"key", kGroesse}),
            "1");
  EXPECT_EQ(Read(u"getVal", file, {u"section", section, u"key", kNamen}),
            "\xE5\xA4\xAA\xE9\x83\x8E");
  EXPECT_EQ(Read(u"enumKeys", file, {u"section", section}),
            Utf8(kGroesse + u"," + kNamen));
  // Reading alone leaves the file without a final line end.
  EXPECT_EQ(kNotepad, ReadFileBytes(file)) << "untouched";

  struct Step {
    std::u16string command;
    std::vector<std::u16string> pairs;
    std::string after;
  };
  const Step steps[] = {
      // A new key in the code page's letters goes in as UTF-8; every other
      // line keeps its bytes.
      {u"setVal",
       {u"section", section, u"key", u"Ma\u00DF", u"value", u"\u00FC"},
       kNotepad + "\r\nMa\xC3\x9F=\xC3\xBC\r\n"},
      {u"setVal",
       {u"section", section, u"key", kNamen, u"value", kSmile},
       "[Allgemein]\r\nGr\xC3\xB6\xC3\x9F"
       "e=1\r\n\xE5\x90\x8D\xE5\x89\x8D=\xF0\x9F\x98\x80\r\n"
       "Ma\xC3\x9F=\xC3\xBC\r\n"},
      {u"deleteKey",
       {u"section", section, u"key", kGroesse},
       "[Allgemein]\r\n\xE5\x90\x8D\xE5\x89\x8D=\xF0\x9F\x98\x80\r\n"
       "Ma\xC3\x9F=\xC3\xBC\r\n"},
      {u"setVal",
       {u"section", kNamen, u"key", u"k", u"value", u"v"},
       "[Allgemein]\r\n\xE5\x90\x8D\xE5\x89\x8D=\xF0\x9F\x98\x80\r\n"
       "Ma\xC3\x9F=\xC3\xBC\r\n[\xE5\x90\x8D\xE5\x89\x8D]\r\nk=v\r\n"},
      {u"deleteSection",
       {u"section", section},
       "[\xE5\x90\x8D\xE5\x89\x8D]\r\nk=v\r\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Utf8(step.command));
    // Each rewrite is checked against the whole file: the first step also ends the last line with
    // CR LF before it appends, and deleteSection removes the section line and all of its key
    // lines.
    EXPECT_EQ(0, Call(step.command, file, step.pairs));
    EXPECT_EQ(step.after, ReadFileBytes(file));
  }
  // After every step, the section added in the fourth step still reads back.
  EXPECT_EQ(Read(u"getVal", file, {u"section", kNamen, u"key", u"k"}), "v");
}

// The first byte above 0x7F decides whether the whole unmarked file reads as UTF-8 or as the code
// page; the ASCII before it decides nothing.
TEST_F(UnicodeHost, UnmarkedFilesReadAsTheirFirstByteAboveAsciiDecides) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string x, y;  // getVal [S] x and y
  };
  // A single line of 100 KiB of ';', which puts the deciding byte after the first read block.
  const std::string ascii(100 * 1024, ';');  // beyond the first read block
  const Case cases[] = {
      // E9 followed by "=" begins no UTF-8 sequence.
      {"code page", "[S]\r\nx=Caf\xE9\r\ny=\xE9=\r\n", "Caf\xC3\xA9",
       "\xC3\xA9="},
      {"UTF-8", "[S]\r\nx=Caf\xC3\xA9\r\ny=\xE5\x90\x8D\r\n", "Caf\xC3\xA9",
       "\xE5\x90\x8D"},
      // Once decided, the reading holds for the whole file.
      {"code page first, then bytes that would be UTF-8",
       "[S]\r\nx=\xE9\r\ny=\xC3\xA9\r\n", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
      {"UTF-8 first, then a byte that is none: the code page for it",
       "[S]\r\nx=\xC3\xA9\r\ny=\xE9t\xE9\r\n", "\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"UTF-8 after the first read block",
       "[S]\r\n" + ascii + "\r\nx=1\r\ny=\xE5\x90\x8D\r\n", "1",
       "\xE5\x90\x8D"},
      {"a UTF-8 sequence cut by the end of the file",
       "[S]\r\nx=1\r\ny=\xE5\xA4", "1", "\xC3\xA5\xC2\xA4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("first-byte");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, c.bytes);
    // Read returns UTF-8, so a byte read as a code-page letter comes back as that letter's UTF-8.
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", u"x"}), c.x);
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", u"y"}), c.y);
    // A rewrite keeps every byte of the lines it does not target.
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"S", u"key", u"z", u"value", u"1"}));
    // A file whose last line has no line end gets CR LF before the new key line; for
    // "…y=\xE5\xA4", the expected file is those bytes, then "\r\n", then "z=1\r\n".
    const std::string kept =
        c.bytes.back() == '\n' ? c.bytes : c.bytes + "\r\n";
    EXPECT_EQ(kept + "z=1\r\n", ReadFileBytes(file));
    // The rewrite must not change how the file reads: y gives the same value as before.
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", u"y"}), c.y);
  }
}

TEST_F(UnicodeHost, TextBeyondAsciiWaitsForTheFilesReading) {
  // The new key goes before the file's first byte above 0x7F, which comes
  // after the first read block: its bytes follow the file's reading all
  // the same.
  const std::string ascii = std::string(100 * 1024, ';') + "\r\n";
  struct Case {
    const char* what;
    std::string tail;
    std::string key_line;
  };
  const Case cases[] = {
      {"UTF-8",
       "[T]\r\nGr\xC3\xB6\xC3\x9F"
       "e=1\r\n",
       "Ma\xC3\x9F=1\r\n"},
      {"code page",
       "[T]\r\nGr\xF6\xDF"
       "e=1\r\n",
       "Ma\xDF=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("read-ahead");
    const fs::path file = folder.File("f.ini");
    // Section S holds only ASCII; the tail with the deciding byte follows it.
    WriteFileBytes(file, "[S]\r\n" + ascii + c.tail);
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"S", u"key", u"Ma\u00DF", u"value", u"1"}));
    // The new key lands at the end of section S, before [T], and its bytes follow the reading that
    // the tail decides.
    EXPECT_EQ("[S]\r\n" + ascii + c.key_line + c.tail, ReadFileBytes(file));
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", u"Ma\u00DF"}),
              "1");
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"T", u"key", kGroesse}), "1");
  }
}

// setVal refuses, with code 4, any section, key or value whose stored form would split a line, end
// a name early, begin a section line, or be cut off by a Ctrl-Z, since reading stops at one; the
// file stays as it was.
TEST_F(UnicodeHost, TextThatCannotComeBackIsRefused) {
  struct Form {
    const char* what;
    std::u16string section, key, value;
  };
  const Form forms[] = {
      {"CR in the section", u"a\rb", u"k", u"v"},
      {"LF in the section", u"a\nb", u"k", u"v"},
      {"CR in the key", u"S", u"a\rb", u"v"},
      {"LF in the key", u"S", u"a\nb", u"v"},
      {"CR in the value", u"S", u"k", u"a\rb"},
      {"LF in the value", u"S", u"k", u"a\nb"},
      {"a value that would inject a section", u"S", u"k",
       u"l\r\n[Injected]\r\nz=1"},
      {"a value ending in CR", u"S", u"k", u"v\r"},
      {"] in the section", u"x]y", u"k", u"v"},
      {"= in the key", u"S", u"key=a", u"b"},
      {"a key beginning with [", u"S", u"[x", u"v"},
      {"a key beginning with [ after blanks", u"S", u"  [x]", u"v"},
      {"Ctrl-Z in the section", u"a\x1A", u"k", u"v"},
      {"Ctrl-Z in the key", u"S", u"a\x1A", u"v"},
      {"Ctrl-Z in the value", u"S", u"k", u"a\x1A"},
  };
  // The empty entry stands for a missing file: nothing is written, and the refused setVal must not
  // create one.
  const std::pair<const char*, std::string> files[] = {
      {"a code-page file", kCafe},
      {"a UTF-8 file without a mark", kNotepad},
      {"a UTF-16LE file", FileBytes(u"[S]\r\nk=1\r\n", Encoding::kUtf16Le)},
      {"a missing file", ""},
  };
  for (const auto& f : files) {
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(f.first) + ": " + form.what);
      Folder folder("refused");
      const fs::path file = folder.File("f.ini");
      if (!f.second.empty()) WriteFileBytes(file, f.second);
      EXPECT_EQ(4, Call(u"setVal", file,
                        {u"section", form.section, u"key", form.key, u"value",
                         form.value}));
      // A refusal on a missing file leaves no file; on an existing file, every byte stays the
      // same.
      if (f.second.empty()) {
        EXPECT_FALSE(fs::exists(file));
      } else {
        EXPECT_EQ(f.second, ReadFileBytes(file));
      }
      // No temporary file is left: 0 entries when the file was missing, 1 otherwise.
      EXPECT_EQ(f.second.empty() ? 0u : 1u, folder.Entries());
    }
  }
}

// A lone low surrogate is refused (code 4) only when the file is UTF-8; UTF-16LE keeps it, and a
// code-page file becomes UTF-16LE to take it.
TEST_F(UnicodeHost, LoneSurrogateIsRefusedOnlyWhereUtf8MustHoldIt) {
  const std::u16string lone = u"a\xDC00";
  struct Case {
    const char* what;
    std::string before;
    std::int32_t code;
  };
  const Case cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF[S]\r\nk=1\r\n", 4},
      {"UTF-8 without a mark", kNotepad, 4},
      {"UTF-16LE", FileBytes(u"[S]\r\nk=1\r\n", Encoding::kUtf16Le), 0},
      {"code page (becomes UTF-16LE)", kCafe, 0},
  };
  for (const Case& c : cases) {
    // The lone surrogate is put in the section, then in the key, then in the value.
    for (int where = 0; where < 3; ++where) {
      SCOPED_TRACE(std::string(c.what) + ", in the " +
                   (where == 0   ? "section"
                    : where == 1 ? "key"
                                 : "value"));
      Folder folder("surrogate");
      const fs::path file = folder.File("f.ini");
      WriteFileBytes(file, c.before);
      const std::u16string section = where == 0 ? lone : u"S";
      const std::u16string key = where == 1 ? lone : u"k";
      const std::u16string value = where == 2 ? lone : u"v";
      EXPECT_EQ(c.code,
                Call(u"setVal", file,
                     {u"section", section, u"key", key, u"value", value}));
      // A refused setVal leaves the bytes as they were, so there is nothing to read back.
      if (c.code != 0) {
        EXPECT_EQ(c.before, ReadFileBytes(file));
        continue;
      }
      std::u16string results;
      // An accepted surrogate must read back unit for unit, so the whole result packet is
      // compared.
      EXPECT_EQ(0, Call(u"getVal", file, {u"section", section, u"key", key},
                        &results));
      EXPECT_EQ(Packet({u"val", value}), results);
    }
  }
}

// Text that reads back as it was written is stored; the only change shown is that the blanks
// around a value are dropped when it is read.
TEST_F(UnicodeHost, WhatCanComeBackIsStoredAndReadBack) {
  struct Form {
    const char* what;
    std::u16string section, key, value, read;
  };
  const Form forms[] = {
      {"blanks around the value", u"S", u"k", u"  v w \t", u"v w"},
      {"=, ] and [ in the value", u"S", u"k", u"[a]=b", u"[a]=b"},
      {"[ and = in the section", u"[a=b", u"k", u"v", u"v"},
      {"] in the key", u"S", u"a]", u"v", u"v"},
      {"an escape character", u"S", u"k",
       u"a\x1B"
       u"b",
       u"a\x1B"
       u"b"},
      {"the empty key", u"S", u"", u"v", u"v"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    Folder folder("stored");
    const fs::path file = folder.File("f.ini");
    // Starts from a code-page file; none of these values needs more than the code page or ASCII.
    WriteFileBytes(file, kCafe);
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", form.section, u"key", form.key, u"value",
                       form.value}));
    std::u16string results;
    EXPECT_EQ(0, Call(u"getVal", file,
                      {u"section", form.section, u"key", form.key}, &results));
    EXPECT_EQ(Packet({u"val", form.read}), results);
  }
}

TEST_F(UnicodeHost, RewriteThatWouldChangeTheFilesReadingIsRefused) {
  // The first line above ASCII decides how the whole file reads: a rewrite
  // that removes or replaces it would let the next one decide otherwise.
  struct Case {
    const char* what;
    std::string before;
  };
  const Case cases[] = {
      {"code page, then bytes that would be UTF-8",
       "[A]\r\nx=\xE9\r\n[B]\r\ny=\xC3\xA9\r\n"},
      {"UTF-8, then a byte that is none",
       "[A]\r\nx=\xC3\xA9\r\n[B]\r\ny=\xE9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("flip");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, c.before);
    // Each rewrite of section A returns code 3, because each would remove or replace the line that
    // decides the file's reading.
    EXPECT_EQ(3, Call(u"deleteKey", file, {u"section", u"A", u"key", u"x"}));
    EXPECT_EQ(3, Call(u"deleteSection", file, {u"section", u"A"}));
    EXPECT_EQ(3, Call(u"setVal", file,
                      {u"section", u"A", u"key", u"x", u"value", u"1"}));
    // The three refusals together leave every byte of the file as it was.
    EXPECT_EQ(c.before, ReadFileBytes(file));
    EXPECT_EQ(1u, folder.Entries()) << "no temporary file is left";
    // Lines after the deciding one may change.
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"B", u"key", u"y", u"value", u"2"}));
    EXPECT_EQ(0, Call(u"deleteSection", file, {u"section", u"B"}));
    // [B] is the last section, so deleting it leaves exactly the text before "[B]".
    EXPECT_EQ(c.before.substr(0, c.before.find("[B]")), ReadFileBytes(file));
  }
}

TEST_F(UnicodeHost, RewritesThatWouldLoseTextLeaveTheFileAlone) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t code;  // of every rewrite
    std::string x;      // getVal [A] x
    std::string sections;
  };
  const std::u16string after_z = u"[A]\r\nx=1\r\n\x1A[B]\r\ny=2\r\n";
  // Built with an explicit length so that the string does not end at the embedded NUL.
  const std::u16string nul(u"[A]\r\nx=1\r\ny\0=2\r\n", 15);
  const Case cases[] = {
      {"ANSI text after Ctrl-Z", "[A]\r\nx=1\r\n\x1A[B]\r\ny=2\r\n", 3, "1",
       "A"},
      {"ANSI CR after Ctrl-Z", "[A]\r\nx=1\r\n\x1A\r", 3, "1", "A"},
      {"UTF-8 text after Ctrl-Z", FileBytes(after_z, Encoding::kUtf8), 3, "1",
       "A"},
      {"UTF-16LE text after Ctrl-Z", FileBytes(after_z, Encoding::kUtf16Le), 3,
       "1", "A"},
      {"UTF-16BE text after Ctrl-Z", FileBytes(after_z, Encoding::kUtf16Be), 3,
       "1", "A"},
      {"UTF-16LE NUL character", FileBytes(nul, Encoding::kUtf16Le), 3, "1",
       "A"},
      {"bytes that are no UTF-8", "\xEF\xBB\xBF[A]\r\nx=1\r\ny=\xE9\r\n", 3,
       "1", "A"},
      // Zero bytes of UTF-16 characters are no NUL: the file is rewritten.
      {"UTF-16LE without NUL characters",
       FileBytes(u"[A]\r\nx=1\r\n[\u0100]\r\n", Encoding::kUtf16Le), 0, "1",
       "A,\xC4\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("untouched");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, c.bytes);
    // Reading takes the text up to the Ctrl-Z or the NUL.
    EXPECT_EQ(Read(u"getVal", file, {u"section", u"A", u"key", u"x"}), c.x);
    EXPECT_EQ(Read(u"enumSections", file, {}), c.sections);
    // Even rewrites that target a key or section the file lacks return the same code: the refusal
    // comes from the file, not from what is targeted.
    EXPECT_EQ(c.code, Call(u"setVal", file,
                           {u"section", u"A", u"key", u"x", u"value", u"9"}));
    EXPECT_EQ(c.code,
              Call(u"deleteKey", file, {u"section", u"A", u"key", u"z"}));
    EXPECT_EQ(c.code, Call(u"deleteSection", file, {u"section", u"Q"}));
    // Code 3 leaves every byte in place; code 0 means setVal stored 9.
    if (c.code == 3) {
      EXPECT_EQ(c.bytes, ReadFileBytes(file));
    } else {
      EXPECT_EQ(Read(u"getVal", file, {u"section", u"A", u"key", u"x"}), "9");
    }
    // Whether the rewrite was refused or done, no temporary file remains.
    EXPECT_EQ(1u, folder.Entries()) << "no temporary file is left";
  }
}

// A Ctrl-Z that ends the file has no text after it to lose, so setVal succeeds and the rewritten
// file leaves it out.
TEST_F(UnicodeHost, CtrlZAsTheLastCharacterIsDroppedByARewrite) {
  for (Encoding encoding :
       {Encoding::kAnsi, Encoding::kUtf8, Encoding::kUtf16Le}) {
    SCOPED_TRACE(NameOf(encoding));
    Folder folder("last-ctrl-z");
    const fs::path file = folder.File("f.ini");
    const std::u16string text = u"[A]\r\nx=1\r\n\x1A";
    // The text is all ASCII, so its UTF-8 is also its code-page bytes: the ANSI file is written
    // this way, with no mark, instead of through FileBytes.
    WriteFileBytes(file, encoding == Encoding::kAnsi
                             ? Utf8(text)
                             : FileBytes(text, encoding));
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"A", u"key", u"y", u"value", u"2"}));
    const std::u16string after = u"[A]\r\nx=1\r\ny=2\r\n";
    // The expected file is the new text in the same encoding, with no Ctrl-Z.
    EXPECT_EQ(
        encoding == Encoding::kAnsi ? Utf8(after) : FileBytes(after, encoding),
        ReadFileBytes(file));
  }
}

}  // namespace
}  // namespace pellorin_test
