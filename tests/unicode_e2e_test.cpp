// INI files with a byte-order mark seen from a host: UTF-8, UTF-16LE and
// UTF-16BE files read, listed and rewritten through the exported
// DispatchSync, with the bytes on disk checked exactly; the encoding of a
// file that setVal creates; and the rewrites that must leave a file alone
// (data after a Ctrl-Z, a NUL character, bytes that are no UTF-8).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

const Encoding kMarked[] = {Encoding::kUtf8, Encoding::kUtf16Le,
                            Encoding::kUtf16Be};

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
  if (encoding == Encoding::kUtf8) return "\xEF\xBB\xBF" + Utf8(text);
  const bool big = encoding == Encoding::kUtf16Be;
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += big ? high : low;
    out += big ? low : high;
  }
  return out;
}

// A folder of the test's own, emptied when the test ends.
class Folder : public TempFolder {
 public:
  explicit Folder(const std::string& name)
      : TempFolder("pellorin-unicode-e2e-", name) {}
};

const std::u16string kGroesse = u"Gr\u00F6\u00DFe";
const std::u16string kNamen = u"\u540D\u524D";
const std::u16string kSmile = u"\U0001F600";

class UnicodeHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_ = new LibraryLoader(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    ASSERT_EQ(0, lib_->on_load(u"uni"));
  }
  static void TearDownTestSuite() {
    if (lib_ != nullptr && lib_->Loaded()) lib_->on_unload(u"uni");
    delete lib_;
    lib_ = nullptr;
  }

  // Runs the command on file; OUT values go to "val". Returns the code and
  // stores the result string in *results.
  static std::int32_t Call(const std::u16string& command, const fs::path& file,
                           std::vector<std::u16string> pairs,
                           std::u16string* results = nullptr) {
    std::vector<std::u16string> fields{u"rc", u"path", file.u16string()};
    fields.insert(fields.end(), pairs.begin(), pairs.end());
    if (command == u"getVal" || command == u"enumSections" ||
        command == u"enumKeys") {
      fields.push_back(u"result");
      fields.push_back(u"val");
    }
    SysString text = HostAllocString(u"uni." + command + u"," + Packet(fields));
    SysString result = nullptr;
    const std::int32_t code = lib_->dispatch_sync(text, &result);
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
    const std::u16string prefix = Packet({u"val", u""});
    // "0000000002" "0000000003val" then the value's length and text.
    const std::size_t value_at = 10 + 10 + 3 + 10;
    if (results.size() < value_at ||
        results.compare(0, 23, prefix, 0, 23) != 0) {
      return "<bad result " + Utf8(results) + ">";
    }
    return Utf8(results.substr(value_at));
  }

  static LibraryLoader* lib_;
};
LibraryLoader* UnicodeHost::lib_ = nullptr;

// A file as editors write it: blanks around lines, an LF-only line end, an
// empty line, and names beyond the code page and the BMP.
const std::u16string kSample = u"  [" + kGroesse + u"]  \r\n" + kNamen +
                               u" = Wert\n" + kSmile + u"=smile\r\n\r\n[" +
                               kNamen + u"]\r\nk=1\r\n[" + kSmile + u"]\r\n";

TEST_F(UnicodeHost, ReadingCommandsDecodeEveryMarkedEncoding) {
  for (Encoding encoding : kMarked) {
    SCOPED_TRACE(NameOf(encoding));
    Folder folder("read");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, FileBytes(kSample, encoding));
    // The first section is found: the mark is no part of the first line.
    EXPECT_EQ(Read(u"getVal", file, {u"section", kGroesse, u"key", kNamen}),
              "Wert");
    EXPECT_EQ(Read(u"getVal", file, {u"section", kGroesse, u"key", kSmile}),
              "smile");
    EXPECT_EQ(Read(u"getVal", file, {u"section", kNamen, u"key", u"K"}), "1");
    EXPECT_EQ(Read(u"enumSections", file, {}),
              Utf8(kGroesse + u"," + kNamen + u"," + kSmile));
    EXPECT_EQ(Read(u"enumKeys", file, {u"section", kGroesse}),
              Utf8(kNamen + u"," + kSmile));
    EXPECT_EQ(
        Read(u"enumKeys", file, {u"section", kSmile, u"defaultValue", u"none"}),
        "none");
    EXPECT_EQ(FileBytes(kSample, encoding), ReadFileBytes(file)) << "untouched";
  }
}

TEST_F(UnicodeHost, RewritesKeepTheMarkAndTheEncoding) {
  struct Case {
    const char* what;
    std::u16string command;
    std::vector<std::u16string> pairs;
    std::u16string after;
  };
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
      EXPECT_EQ(0, Call(c.command, file, c.pairs));
      EXPECT_EQ(FileBytes(c.after, encoding), ReadFileBytes(file));
      EXPECT_EQ(1u, folder.Entries()) << "only the file itself";
    }
  }
}

TEST_F(UnicodeHost, SetValCreatesUtf8OnlyForWhatTheCodePageCannotHold) {
  struct Case {
    const char* what;
    std::u16string section;
    std::u16string value;
    std::string bytes;  // of the new file
  };
  const Case cases[] = {
      {"CJK value", u"S", kNamen,
       "\xEF\xBB\xBF[S]\r\nk=\xE5\x90\x8D\xE5\x89\x8D\r\n"},
      {"section outside the BMP", kSmile, u"v",
       "\xEF\xBB\xBF[\xF0\x9F\x98\x80]\r\nk=v\r\n"},
      // Windows-1252 holds these: the file stays in the code page.
      {"code page letters", u"S", u"\u00E9\u20AC", "[S]\r\nk=\xE9\x80\r\n"},
      {"ASCII", u"S", u"v", "[S]\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("create");
    const fs::path file = folder.File("new.ini");
    EXPECT_EQ(0,
              Call(u"setVal", file,
                   {u"section", c.section, u"key", u"k", u"value", c.value}));
    EXPECT_EQ(c.bytes, ReadFileBytes(file));
    EXPECT_EQ(Read(u"getVal", file, {u"section", c.section, u"key", u"k"}),
              Utf8(c.value));
  }
}

TEST_F(UnicodeHost, UnmarkedFileStaysInTheCodePage) {
  // An existing file without a mark keeps its encoding, as before: what the
  // code page cannot hold becomes its default character.
  Folder folder("ansi");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, "[S]\r\na=\xE9\r\n");
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"S", u"key", u"b", u"value", kNamen}));
  EXPECT_EQ("[S]\r\na=\xE9\r\nb=??\r\n", ReadFileBytes(file));
  EXPECT_EQ(Read(u"getVal", file, {u"section", u"S", u"key", u"a"}),
            "\xC3\xA9");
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
    EXPECT_EQ(c.code, Call(u"setVal", file,
                           {u"section", u"A", u"key", u"x", u"value", u"9"}));
    EXPECT_EQ(c.code,
              Call(u"deleteKey", file, {u"section", u"A", u"key", u"z"}));
    EXPECT_EQ(c.code, Call(u"deleteSection", file, {u"section", u"Q"}));
    if (c.code == 3) {
      EXPECT_EQ(c.bytes, ReadFileBytes(file));
    } else {
      EXPECT_EQ(Read(u"getVal", file, {u"section", u"A", u"key", u"x"}), "9");
    }
    EXPECT_EQ(1u, folder.Entries()) << "no temporary file is left";
  }
}

TEST_F(UnicodeHost, CtrlZAsTheLastCharacterIsDroppedByARewrite) {
  for (Encoding encoding :
       {Encoding::kAnsi, Encoding::kUtf8, Encoding::kUtf16Le}) {
    SCOPED_TRACE(NameOf(encoding));
    Folder folder("last-ctrl-z");
    const fs::path file = folder.File("f.ini");
    const std::u16string text = u"[A]\r\nx=1\r\n\x1A";
    WriteFileBytes(file, encoding == Encoding::kAnsi
                             ? Utf8(text)
                             : FileBytes(text, encoding));
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"A", u"key", u"y", u"value", u"2"}));
    const std::u16string after = u"[A]\r\nx=1\r\ny=2\r\n";
    EXPECT_EQ(
        encoding == Encoding::kAnsi ? Utf8(after) : FileBytes(after, encoding),
        ReadFileBytes(file));
  }
}

}  // namespace
}  // namespace pellorin_test
