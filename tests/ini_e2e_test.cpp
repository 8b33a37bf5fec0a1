// The six INI commands seen from a host: the product library loaded through
// its exports, every call made with the request text a host sends, and the
// files checked byte for byte on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/fault_state.h"
#include "client/test_window.h"
#include "tests/support/host_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- files

// The lines, each followed by CR LF.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  // Every element gets its own CR LF, so Lines({"[A]", "x=1"}) gives "[A]\r\nx=1\r\n" and an empty
  // list gives an empty string.
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// A folder of the test's own, emptied when the test ends.
class Folder : public TempFolder {
 public:
  // Every folder of these tests shares one prefix; the name ("cases", "long", "nul" and so on)
  // tells the tests' folders apart.
  explicit Folder(const std::string& name)
      : TempFolder("pellorin-ini-e2e-", name) {}
};

// -------------------------------------------------------------- requests

// "ini.<command>," and the packet of "rc", "path", path and the pairs.
std::u16string IniRequest(const std::u16string& command,
                          const std::u16string& path,
                          const std::vector<std::u16string>& pairs) {
  // The fixed fields come first and the caller's name/value pairs follow in their order. For
  // example, IniRequest(u"getVal", p, {u"section", u"A"}) packs "rc", "path", p, "section", "A"
  // behind "ini.getVal,". A pair that repeats a name, such as a second "path", is appended and not
  // merged; the asynchronous test relies on that.
  std::vector<std::u16string> fields{u"rc", u"path", path};
  fields.insert(fields.end(), pairs.begin(), pairs.end());
  // The "ini." prefix is the instance name that SetUpTestSuite gives on_load, so every request is
  // routed to that loaded instance.
  return u"ini." + command + u"," + Packet(fields);
}

// The result string of a call that delivered one value to "val".
std::u16string Value(const std::u16string& value) {
  // Cases that pass the pair "result", "val" name "val" as the receiver, and their expected result
  // string is this packet of that one name and its value.
  return Packet({u"val", value});
}
// The result string expected whenever a command delivers no value: setVal and the deletes in every
// case, and getVal when it fails with 2.
const std::u16string kNothing = u"0000000000";

// One library instance serves the whole suite, so state set through lib_ by one test stays for the
// next. That is why the asynchronous test sets Plugin_Window back to "0" when it ends.
class IniHost : public ::testing::Test {
 protected:
  // If loading fails, the ASSERTs stop the setup here, and TearDownTestSuite still runs with lib_
  // set.
  static void SetUpTestSuite() {
    lib_ = new LibraryLoader(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    // The instance is loaded under "ini", which must match the prefix IniRequest writes; on_load
    // must answer 0.
    ASSERT_EQ(0, lib_->on_load(u"ini"));
  }
  static void TearDownTestSuite() {
    // on_unload is called only on a library that loaded, since the setup may have stopped at the
    // Loaded check; the loader is deleted in either case.
    if (lib_ != nullptr && lib_->Loaded()) lib_->on_unload(u"ini");
    delete lib_;
    lib_ = nullptr;
  }

  // Makes one synchronous call just as a host would: the request goes in as a host string, and the
  // library's result string comes back through result. Both strings are freed here, so nothing
  // outlives the call but the copied text.
  static std::int32_t Sync(const std::u16string& request,
                           std::u16string* results) {
    SysString text = HostAllocString(request);
    SysString result = nullptr;
    const std::int32_t code = lib_->dispatch_sync(text, &result);
    *results = HostStringText(result);
    HostFreeString(result);
    HostFreeString(text);
    return code;
  }

  // The path is always the file's own; tests that need a path no file can have, such as one
  // holding a NUL, call Sync with IniRequest directly.
  static std::int32_t Call(const std::u16string& command, const fs::path& file,
                           const std::vector<std::u16string>& pairs,
                           std::u16string* results = nullptr) {
    // Callers that only check the return code pass no results, and the result string is then
    // copied into this local and dropped.
    std::u16string ignored;
    return Sync(IniRequest(command, file.u16string(), pairs),
                results != nullptr ? results : &ignored);
  }

  // Created in SetUpTestSuite, deleted and set to nullptr in TearDownTestSuite; the test bodies
  // use it but never own it.
  static LibraryLoader* lib_;
};
LibraryLoader* IniHost::lib_ = nullptr;

// ---------------------------------------------- worked examples and edges

struct Case {
  const char* what;
  // When null, no file is written before the call, so the command meets a path with nothing at it.
  const char* before;  // file content; null: no file
  std::u16string command;
  std::vector<std::u16string> pairs;
  // The value dispatch_sync returns. In these cases it is 0 for success, 2 for a read of a file
  // that is not there, 3 for a rewrite that is refused, and 4 for a parameter that is refused.
  std::int32_t code;
  std::u16string results;
  // The check compares the file's bytes with this text, not pointers, so reusing the before
  // constant only makes the expectation read as "unchanged".
  const char* after;  // null: no file; same pointer as before: unchanged
};

// The value carries a trailing blank and the key is mixed case: getVal of section " main " and key
// "COLOR" still answers "blue", so names are trimmed and matched without regard to case, and the
// value is trimmed.
const char kGetFile[] = "[Main]\r\nColor = blue \r\n";
// Trimming the first line would bring the bytes FE FF to the front.
const char kMarkAfterTrim[] = "\r\xFE\xFF,\r\n[A]\r\n";
// Two sections named A: reads look only at the first, so y, which only the second holds, gives the
// default, while setVal and the deletes act on both.
const char kDupSections[] = "[A]\r\nx=1\r\n[A]\r\ny=2\r\n";
// x=1 comes before any header and so belongs to no section: getVal of A.x gives the default, and
// setVal adds a new x under [A].
const char kKeyBefore[] = "x=1\r\n[A]\r\n";
// The first x has an empty value: getVal answers "" rather than the default or the later x=2,
// since the first matching line wins.
const char kEmptyValue[] = "[A]\r\nx=\r\nx=2\r\n";
// After the C escapes, the lines are x=a=b and q="a \b": the value is split at the first '=' only,
// and quotes and backslashes are passed through as they are.
const char kEquals[] = "[A]\r\nx=a=b\r\nq=\"a \\b\"\r\n";
// A header without its closing bracket: reads and setVal see no section A here, so setVal appends
// a real [A] section after it.
const char kOpenBracket[] = "[A\r\nx=1\r\n";
// With an empty key, a read takes the first line of the section that holds no '=', here the
// comment line "; note".
const char kEmptyKeyGet[] = "[A]\r\n; note\r\nx=1\r\n[B]\r\n";
// Section A has no lines, so an empty key's search runs on to the next line, and that is the "[B]"
// header itself.
const char kEmptyKeyNext[] = "[A]\r\n[B]\r\nx=1\r\n";
const char kEmpty[] = "";
// A appears twice, and enumSections lists every header in file order without dropping repeats:
// "A,B,A".
const char kSections[] = "[A]\r\nx=1\r\n[B]\r\n[A]\r\n";
// "[]" is skipped entirely, while "[ x ]" is listed as x once it is trimmed.
const char kEmptyNames[] = "[]\r\n[ x ]\r\n";
// Unlike "[]", a blank name is listed as an empty entry. One such entry joins to an empty string,
// and the answer then falls back to the default.
const char kBlankName[] = "[ ]\r\n";
// Two empty entries join to a lone delimiter, so the answer is "," and not the default.
const char kTwoBlankNames[] = "[ ]\r\n[ ]\r\n";
// For section "a" the listing is k1,k2,k1: k2's blanks are trimmed, "; note" has no '=', "=3" has
// an empty key part and is left out, and the repeated k1 is kept.
const char kKeys[] =
    "[A]\r\nk1=1\r\n; note\r\nk2 = 2\r\n=3\r\nk1=4\r\n[B]\r\nk3=5\r\n";
// The first A is empty and the keys sit under the second A, so enumKeys, which reads only the
// first, gives the default.
const char kLaterKeys[] = "[A]\r\n[B]\r\n[A]\r\nk=1\r\n";
// A comment line, an indented key, a blank line between sections and two blank lines at the end.
// The setVal cases show the rewrite dropping the indent and the trailing blank lines, keeping the
// inner blank line, and writing the key in the caller's spelling (size=4 replaces Size=3).
const char kSetFile[] =
    "; settings\r\n[Main]\r\n  Color = red\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n"
    "\r\n\r\n";
// Section A holds a blank line. deleteKey drops blank lines anywhere, while deleteSection of B
// keeps the blank line inside A.
const char kDelFile[] = "[A]\r\nx=1\r\n\r\ny=2\r\n[B]\r\nx=3\r\n";
// Byte 1A sits before [B]: reads stop there, so B is not found, and setVal refuses with 3 rather
// than lose the text after it.
const char kCtrlZ[] = "[A]\r\nx=1\r\n\x1A[B]\r\ny=2\r\n";
// Lines end with LF alone: reads accept them, and any rewrite writes every line with CR LF.
const char kLfOnly[] = "[A]\nx=1\n";
// "[B" has no ']' and the last line has no line end. deleteSection of A still stops at "[B", and
// the rewrite gives m=2 its CR LF.
const char kNoFinalEnd[] = "[A]\r\nk=1\r\n[B\r\nm=2";
const char kOneHeader[] = "[A]\r\n";

// Built fresh on each call and returned by value, so the loop in ResultsAndFileBytes iterates over
// a temporary that lives for the whole loop.
std::vector<Case> Cases() {
  // A default distinct from every value in the files, so an answer equal to it can only have come
  // from the default.
  const std::u16string dflt = u"dflt";
  return {
      // getVal
      {"getVal trims and folds",
       kGetFile,
       u"getVal",
       {u"section", u" main ", u"key", u"COLOR", u"result", u"val"},
       0,
       Value(u"blue"),
       kGetFile},
      {"getVal reads only the first section of a name",
       kDupSections,
       u"getVal",
       {u"section", u"A", u"key", u"y", u"defaultValue", dflt, u"result",
        u"val"},
       0,
       Value(dflt),
       kDupSections},
      {"getVal in a duplicate section's first",
       kDupSections,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"result", u"val"},
       0,
       Value(u"1"),
       kDupSections},
      {"getVal never finds keys before the first header",
       kKeyBefore,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"defaultValue", dflt, u"result",
        u"val"},
       0,
       Value(dflt),
       kKeyBefore},
      {"getVal of an empty value",
       kEmptyValue,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"defaultValue", dflt, u"result",
        u"val"},
       0,
       Value(u""),
       kEmptyValue},
      {"getVal keeps further =",
       kEquals,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"result", u"val"},
       0,
       Value(u"a=b"),
       kEquals},
      {"getVal keeps quotes and backslashes",
       kEquals,
       u"getVal",
       {u"section", u"A", u"key", u"q", u"result", u"val"},
       0,
       Value(u"\"a \\b\""),
       kEquals},
      {"getVal: [A without ] enters no section",
       kOpenBracket,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"defaultValue", dflt, u"result",
        u"val"},
       0,
       Value(dflt),
       kOpenBracket},
      {"getVal with an empty key takes the first line without =",
       kEmptyKeyGet,
       u"getVal",
       {u"section", u"A", u"key", u"", u"result", u"val"},
       0,
       Value(u"; note"),
       kEmptyKeyGet},
      {"getVal with an empty key may answer the next header",
       kEmptyKeyNext,
       u"getVal",
       {u"section", u"A", u"key", u"", u"result", u"val"},
       0,
       Value(u"[B]"),
       kEmptyKeyNext},
      {"getVal on an empty file",
       kEmpty,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"defaultValue", dflt, u"result",
        u"val"},
       0,
       Value(dflt),
       kEmpty},
      {"getVal on a missing file sends nothing",
       nullptr,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"defaultValue", dflt, u"result",
        u"val"},
       2,
       kNothing,
       nullptr},
      {"getVal reads up to Ctrl-Z only",
       kCtrlZ,
       u"getVal",
       {u"section", u"B", u"key", u"y", u"defaultValue", dflt, u"result",
        u"val"},
       0,
       Value(dflt),
       kCtrlZ},
      {"getVal of LF-only lines",
       kLfOnly,
       u"getVal",
       {u"section", u"A", u"key", u"x", u"result", u"val"},
       0,
       Value(u"1"),
       kLfOnly},

      // enumSections
      {"enumSections with the default delimiter",
       kSections,
       u"enumSections",
       {u"result", u"val"},
       0,
       Value(u"A,B,A"),
       kSections},
      {"enumSections with a delimiter of several characters",
       kSections,
       u"enumSections",
       {u"delimiter", u" | ", u"result", u"val"},
       0,
       Value(u"A | B | A"),
       kSections},
      {"enumSections with an empty delimiter",
       kSections,
       u"enumSections",
       {u"delimiter", u"", u"result", u"val"},
       0,
       Value(u"ABA"),
       kSections},
      {"enumSections skips []",
       kEmptyNames,
       u"enumSections",
       {u"result", u"val"},
       0,
       Value(u"x"),
       kEmptyNames},
      {"enumSections: a lone [ ] answers the default",
       kBlankName,
       u"enumSections",
       {u"defaultValue", dflt, u"result", u"val"},
       0,
       Value(dflt),
       kBlankName},
      {"enumSections: two [ ] answer one delimiter",
       kTwoBlankNames,
       u"enumSections",
       {u"defaultValue", dflt, u"result", u"val"},
       0,
       Value(u","),
       kTwoBlankNames},
      {"enumSections: [A without ] names nothing",
       kOpenBracket,
       u"enumSections",
       {u"defaultValue", dflt, u"result", u"val"},
       0,
       Value(dflt),
       kOpenBracket},
      {"enumSections on a missing file still sends the default",
       nullptr,
       u"enumSections",
       {u"defaultValue", dflt, u"result", u"val"},
       2,
       Value(dflt),
       nullptr},
      {"enumSections stops at Ctrl-Z",
       kCtrlZ,
       u"enumSections",
       {u"result", u"val"},
       0,
       Value(u"A"),
       kCtrlZ},

      // enumKeys
      {"enumKeys lists key parts in file order",
       kKeys,
       u"enumKeys",
       {u"section", u"a", u"result", u"val"},
       0,
       Value(u"k1,k2,k1"),
       kKeys},
      {"enumKeys of a missing section",
       kKeys,
       u"enumKeys",
       {u"section", u"C", u"defaultValue", dflt, u"result", u"val"},
       0,
       Value(dflt),
       kKeys},
      {"enumKeys reads only the first section of a name",
       kLaterKeys,
       u"enumKeys",
       {u"section", u"A", u"defaultValue", dflt, u"result", u"val"},
       0,
       Value(dflt),
       kLaterKeys},
      {"enumKeys on a missing file still sends the default",
       nullptr,
       u"enumKeys",
       {u"section", u"A", u"defaultValue", dflt, u"result", u"val"},
       2,
       Value(dflt),
       nullptr},

      // setVal: the worked example
      {"setVal replaces a key",
       kSetFile,
       u"setVal",
       {u"section", u"main", u"key", u"size", u"value", u"4"},
       0,
       kNothing,
       "; settings\r\n[Main]\r\nColor = "
       "red\r\nsize=4\r\n\r\n[Other]\r\nx=1\r\n"},
      {"setVal adds a key at the file's last section",
       kSetFile,
       u"setVal",
       {u"section", u"Other", u"key", u"y", u"value", u"2"},
       0,
       kNothing,
       "; settings\r\n[Main]\r\nColor = red\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n"
       "y=2\r\n"},
      {"setVal adds a key before the next section",
       kSetFile,
       u"setVal",
       {u"section", u"Main", u"key", u"New", u"value", u"v"},
       0,
       kNothing,
       "; settings\r\n[Main]\r\nColor = red\r\nSize=3\r\n\r\nNew=v\r\n"
       "[Other]\r\nx=1\r\n"},
      {"setVal adds a section",
       kSetFile,
       u"setVal",
       {u"section", u"Third", u"key", u"k", u"value", u"v"},
       0,
       kNothing,
       "; settings\r\n[Main]\r\nColor = red\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n"
       "[Third]\r\nk=v\r\n"},
      // setVal: edges
      {"setVal creates a missing file",
       nullptr,
       u"setVal",
       {u"section", u" S ", u"key", u" k ", u"value", u"v"},
       0,
       kNothing,
       "[S]\r\nk=v\r\n"},
      {"setVal sets the key in every section of the name",
       "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=2\r\n",
       u"setVal",
       {u"section", u"A", u"key", u"x", u"value", u"9"},
       0,
       kNothing,
       "[A]\r\nx=9\r\n[B]\r\n[A]\r\ny=2\r\nx=9\r\n"},
      {"setVal replaces only the first duplicate key",
       "[A]\r\nx=1\r\nx=2\r\n",
       u"setVal",
       {u"section", u"A", u"key", u"x", u"value", u"5"},
       0,
       kNothing,
       "[A]\r\nx=5\r\nx=2\r\n"},
      {"setVal leaves keys before the first header",
       kKeyBefore,
       u"setVal",
       {u"section", u"A", u"key", u"x", u"value", u"2"},
       0,
       kNothing,
       "x=1\r\n[A]\r\nx=2\r\n"},
      {"setVal writes the value with its blanks",
       "[A]\r\n",
       u"setVal",
       {u"section", u"A", u"key", u"k", u"value", u" v "},
       0,
       kNothing,
       "[A]\r\nk= v \r\n"},
      // It would not read back: the rest would be a line of its own.
      {"setVal refuses a line feed in the value",
       kOneHeader,
       u"setVal",
       {u"section", u"A", u"key", u"k", u"value", u"a\nb"},
       4,
       kNothing,
       kOneHeader},
      {"setVal refuses a key that would end the section",
       kOneHeader,
       u"setVal",
       {u"section", u"A", u"key", u"[B]", u"value", u"v"},
       4,
       kNothing,
       kOneHeader},
      {"setVal refuses ] in the section and creates no file",
       nullptr,
       u"setVal",
       {u"section", u"x]y", u"key", u"k", u"value", u"v"},
       4,
       kNothing,
       nullptr},
      {"setVal with an empty key replaces the first line without =",
       "[A]\r\n\r\nx=1\r\n",
       u"setVal",
       {u"section", u"A", u"key", u"", u"value", u"v"},
       0,
       kNothing,
       "[A]\r\n=v\r\nx=1\r\n"},
      {"setVal never takes a section header as the key's line",
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n",
       u"setVal",
       {u"section", u"A", u"key", u"", u"value", u"v"},
       0,
       kNothing,
       "[A]\r\nx=1\r\n=v\r\n[B]\r\ny=2\r\n"},
      {"setVal: [A without ] is no section A",
       kOpenBracket,
       u"setVal",
       {u"section", u"A", u"key", u"x", u"value", u"2"},
       0,
       kNothing,
       "[A\r\nx=1\r\n[A]\r\nx=2\r\n"},
      {"setVal keeps a file with text after Ctrl-Z",
       kCtrlZ,
       u"setVal",
       {u"section", u"A", u"key", u"x", u"value", u"2"},
       3,
       kNothing,
       kCtrlZ},
      {"setVal writes LF-only input with CR LF",
       kLfOnly,
       u"setVal",
       {u"section", u"A", u"key", u"y", u"value", u"2"},
       0,
       kNothing,
       "[A]\r\nx=1\r\ny=2\r\n"},
      {"setVal on an empty file",
       kEmpty,
       u"setVal",
       {u"section", u"A", u"key", u"k", u"value", u"v"},
       0,
       kNothing,
       "[A]\r\nk=v\r\n"},

      // deleteKey and deleteSection: the worked example
      {"deleteKey folds names and drops blank lines",
       kDelFile,
       u"deleteKey",
       {u"section", u"a", u"key", u"X"},
       0,
       kNothing,
       "[A]\r\ny=2\r\n[B]\r\nx=3\r\n"},
      {"deleteKey of the last key",
       kDelFile,
       u"deleteKey",
       {u"section", u"B", u"key", u"x"},
       0,
       kNothing,
       "[A]\r\nx=1\r\ny=2\r\n[B]\r\n"},
      {"deleteKey of nothing still normalises",
       kDelFile,
       u"deleteKey",
       {u"section", u"C", u"key", u"x"},
       0,
       kNothing,
       "[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\n"},
      {"deleteSection of the first section",
       kDelFile,
       u"deleteSection",
       {u"section", u"A"},
       0,
       kNothing,
       "[B]\r\nx=3\r\n"},
      {"deleteSection of the last section",
       kDelFile,
       u"deleteSection",
       {u"section", u"B"},
       0,
       kNothing,
       "[A]\r\nx=1\r\n\r\ny=2\r\n"},
      // deleteKey and deleteSection: edges
      {"deleteKey in every section of the name",
       "[A]\r\nx=1\r\n[B]\r\n[A]\r\nx=2\r\n",
       u"deleteKey",
       {u"section", u"A", u"key", u"x"},
       0,
       kNothing,
       "[A]\r\n[B]\r\n[A]\r\n"},
      {"deleteSection of every section of the name",
       "[A]\r\nx=1\r\n[B]\r\n[A]\r\nx=2\r\n",
       u"deleteSection",
       {u"section", u"A"},
       0,
       kNothing,
       "[B]\r\n"},
      {"deleteKey of the first duplicate only",
       "[A]\r\nx=1\r\nx=2\r\n",
       u"deleteKey",
       {u"section", u"A", u"key", u"x"},
       0,
       kNothing,
       "[A]\r\nx=2\r\n"},
      {"deleteSection of the last section leaves no empty line at the end",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=1\r\n",
       u"deleteSection",
       {u"section", u"B"},
       0,
       kNothing,
       "[A]\r\nx=1\r\n"},
      {"deleteSection keeps empty lines between kept lines",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=1\r\n\r\n[C]\r\n",
       u"deleteSection",
       {u"section", u"B"},
       0,
       kNothing,
       "[A]\r\nx=1\r\n\r\n[C]\r\n"},
      {"a rewrite that would bring the bytes of a mark to the front refuses",
       kMarkAfterTrim,
       u"setVal",
       {u"section", u"A", u"key", u"k", u"value", u"v"},
       3,
       kNothing,
       kMarkAfterTrim},
      {"deleteSection stops at [B without ]",
       kNoFinalEnd,
       u"deleteSection",
       {u"section", u"A"},
       0,
       kNothing,
       "[B\r\nm=2\r\n"},
      {"deleteKey with an empty key deletes the first line without =",
       "[A]\r\n; note\r\nx=1\r\n",
       u"deleteKey",
       {u"section", u"A", u"key", u""},
       0,
       kNothing,
       "[A]\r\nx=1\r\n"},
      {"deleteKey with an empty key takes a blank line first",
       "[A]\r\n\r\n; note\r\nx=1\r\n",
       u"deleteKey",
       {u"section", u"A", u"key", u""},
       0,
       kNothing,
       "[A]\r\n; note\r\nx=1\r\n"},
      {"deleteKey never deletes a section header",
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n",
       u"deleteKey",
       {u"section", u"A", u"key", u""},
       0,
       kNothing,
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
      {"deleteKey on a missing file creates nothing",
       nullptr,
       u"deleteKey",
       {u"section", u"A", u"key", u"x"},
       0,
       kNothing,
       nullptr},
      {"deleteSection on a missing file creates nothing",
       nullptr,
       u"deleteSection",
       {u"section", u"A"},
       0,
       kNothing,
       nullptr},
      {"deleteSection of LF-only input",
       kLfOnly,
       u"deleteSection",
       {u"section", u"Z"},
       0,
       kNothing,
       "[A]\r\nx=1\r\n"},
  };
}

// Each case runs on its own folder and file, so no case sees another's writes; the library
// instance is the suite's shared one.
TEST_F(IniHost, ResultsAndFileBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    Folder folder("cases");
    const fs::path file = folder.File("f.ini");
    // A null before leaves the path empty, which is how the missing-file cases are made.
    if (c.before != nullptr) WriteFileBytes(file, c.before);
    std::u16string results;
    EXPECT_EQ(c.code, Call(c.command, file, c.pairs, &results));
    // Both sides are converted to UTF-8 before comparing, so a mismatch is printed as readable
    // text.
    EXPECT_EQ(Utf8(c.results), Utf8(results));
    // A null after means the command must not have created the file, as for failed or no-op
    // commands on a missing file.
    if (c.after == nullptr) {
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(std::string(c.after), ReadFileBytes(file));
      // A second entry in the folder would be a temporary or extra file left beside the target.
      EXPECT_EQ(1u, folder.Entries()) << "only the file itself";
    }
  }
}

TEST_F(IniHost, LongLinesReadAndWriteWhole) {
  // Lengths just under and at 512, well beyond it, and beyond 65535, so a line is checked on both
  // sides of those sizes.
  for (std::size_t length : {511u, 512u, 2000u, 70000u}) {
    SCOPED_TRACE(length);
    Folder folder("long");
    const fs::path file = folder.File("f.ini");
    // Two characters fewer than length, so "k=" plus the value makes a line of exactly length
    // characters before its CR LF; for 512 the value is 510 'v's.
    const std::string value(length - 2, 'v');
    const std::string before = "[A]\r\nk=" + value + "\r\n";
    WriteFileBytes(file, before);
    std::u16string results;
    EXPECT_EQ(
        0, Call(u"getVal", file,
                {u"section", u"A", u"key", u"k", u"result", u"val"}, &results));
    // The value is plain ASCII, so widening it byte by byte gives the exact UTF-16 text.
    EXPECT_EQ(Value(std::u16string(value.begin(), value.end())), results);
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"A", u"key", u"j", u"value", u"1"}));
    // The new key is appended after the long line, and the bytes show that line was written back
    // whole and not cut.
    EXPECT_EQ(before + "j=1\r\n", ReadFileBytes(file));
  }
}

TEST_F(IniHost, RepeatedDeleteSectionDoesNotGrowTheFile) {
  Folder folder("repeat");
  const fs::path file = folder.File("f.ini");
  // A blank line inside the file and three at its end.
  WriteFileBytes(file, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n\r\n");
  for (int i = 0; i < 3; ++i) {
    // Section Z does not exist, yet each deleteSection rewrites the file: the first call drops the
    // trailing blank lines and keeps the inner one, and repeating it changes nothing more.
    EXPECT_EQ(0, Call(u"deleteSection", file, {u"section", u"Z"}));
    EXPECT_EQ("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", ReadFileBytes(file));
  }
  for (int i = 0; i < 2; ++i) {
    // deleteKey of a missing section rewrites too, and it also drops the blank line between the
    // sections; the second round shows that this result is stable as well.
    EXPECT_EQ(0, Call(u"deleteKey", file, {u"section", u"Z", u"key", u"x"}));
    EXPECT_EQ("[A]\r\nx=1\r\n[B]\r\ny=2\r\n", ReadFileBytes(file));
  }
}

TEST_F(IniHost, ValueWithBlanksReadsBackTrimmed) {
  Folder folder("blanks");
  const fs::path file = folder.File("f.ini");
  // The file does not exist yet, so setVal creates it and writes the value with its blanks, as "k=
  // v w  ".
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"A", u"key", u"k", u"value", u"  v w  "}));
  std::u16string results;
  EXPECT_EQ(
      0, Call(u"getVal", file,
              {u"section", u"A", u"key", u"k", u"result", u"val"}, &results));
  // Reading trims only the outer blanks; the inner blank stays.
  EXPECT_EQ(Value(u"v w"), results);
}

#ifdef _WIN32
// The fault switches of the tests live in a shared section that any module
// of the process could look up by name; the product must ignore them.
TEST_F(IniHost, ProductIgnoresFaultSwitches) {
  Folder folder("switches");
  const fs::path file = folder.File("f.ini");
  // Arms one failure of thread creation and one of file opening in the switches that the test
  // build's seam reads.
  platform::fault::FailThreadCreations(1);
  platform::fault::FailFileOpens(1);
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"A", u"key", u"k", u"value", u"v"}));
  std::u16string results;
  EXPECT_EQ(
      0, Call(u"getVal", file,
              {u"section", u"A", u"key", u"k", u"result", u"val"}, &results));
  EXPECT_EQ(Value(u"v"), results);
  // Still armed: nothing in the product took them.
  EXPECT_TRUE(platform::fault::Take(platform::fault::Kind::kThreadCreate));
  EXPECT_TRUE(platform::fault::Take(platform::fault::Kind::kFileOpen));
  // Clears the switches so that nothing armed here reaches a later test.
  platform::fault::Reset();

  // Nor does it stop where the test build of the seam would pause.
  const fs::path marker = folder.File("paused");
  const std::string pause = "PELLORIN_TEST_PAUSE=locked:" + marker.string();
  // Sets the pause variable with the marker's path, so code that honoured it would create the
  // marker.
  _putenv(pause.c_str());
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"A", u"key", u"k", u"value", u"w"}));
  // The Windows runtime's _putenv removes a variable when given "NAME=", so later calls run
  // without the pause.
  _putenv("PELLORIN_TEST_PAUSE=");
  // The marker's absence shows the setVal above did not go through the pause.
  EXPECT_FALSE(fs::exists(marker));
}
#endif

TEST_F(IniHost, CodePageTextRoundTrips) {
  Folder folder("codepage");
  const fs::path file = folder.File("f.ini");
  // Windows-1252: E9 is U+00E9, 80 is U+20AC.
  WriteFileBytes(file,
                 "[Gr\xF6\xDF"
                 "e]\r\n  n\xE9=\x80 1  \r\n");
  std::u16string results;
  // The section and key are given as UTF-16 text, and they match the header and key of a file
  // whose bytes are in the code page.
  EXPECT_EQ(0, Call(u"getVal", file,
                    {u"section", u"Gr\u00F6\u00DFe", u"key", u"n\u00E9",
                     u"result", u"val"},
                    &results));
  // The read value has its outer blanks trimmed; the file's indented key line is read as if it
  // were not indented.
  EXPECT_EQ(Value(u"\u20AC 1"), results);
  // Both characters of the new value are held by the code page, so the rewrite can keep the whole
  // file in it.
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"Gr\u00F6\u00DFe", u"key", u"x", u"value",
                     u"\u00E9\u0160"}));
  // The code page holds both: the file stays in it.
  EXPECT_EQ(
      "[Gr\xF6\xDF"
      "e]\r\nn\xE9=\x80 1\r\nx=\xE9\x8A\r\n",
      ReadFileBytes(file));
}

// ------------------------------------------------------------- the host

TEST_F(IniHost, EveryCommandWorksAsynchronously) {
  // Results of asynchronous calls arrive as messages to the window named by Plugin_Window, so the
  // test window must exist before any dispatch.
  pellorin_client::TestWindow window;
  ASSERT_NE(0u, window.handle());
  // The window's handle is passed to the library as its decimal text.
  const std::u16string handle = Utf16(std::to_string(window.handle_as_int()));
  ASSERT_EQ(0, lib_->set(u"Plugin_Window", handle.c_str()));

  Folder folder("async");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  struct Step {
    std::u16string command;
    std::vector<std::u16string> pairs;
    std::vector<std::u16string> messages;
    const char* after;
  };
  // Each step expects its value message, if it has one, before the rc message. The steps change
  // the file in turn, so their order matters: deleteKey expects the z that setVal added.
  const Step steps[] = {
      {u"getVal",
       {u"section", u"A", u"key", u"x", u"result", u"v1"},
       {ResultText(u"v1", u"1"), ResultText(u"rc", u"0")},
       nullptr},
      {u"enumSections",
       {u"result", u"v2"},
       {ResultText(u"v2", u"A,B"), ResultText(u"rc", u"0")},
       nullptr},
      {u"enumKeys",
       {u"section", u"B", u"result", u"v3"},
       {ResultText(u"v3", u"y"), ResultText(u"rc", u"0")},
       nullptr},
      {u"setVal",
       {u"section", u"A", u"key", u"z", u"value", u"3"},
       {ResultText(u"rc", u"0")},
       "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n"},
      {u"deleteKey",
       {u"section", u"A", u"key", u"x"},
       {ResultText(u"rc", u"0")},
       "[A]\r\nz=3\r\n[B]\r\ny=2\r\n"},
      {u"deleteSection",
       {u"section", u"B"},
       {ResultText(u"rc", u"0")},
       "[A]\r\nz=3\r\n"},
      {u"getVal",
       {u"path", u"", u"result", u"v4"},
       {ResultText(u"rc", u"2")},
       nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Utf8(step.command));
    // Clears what earlier steps received, so only this step's messages are counted.
    window.ClearMessages();
    SysString request =
        HostAllocString(IniRequest(step.command, file.u16string(), step.pairs));
    // dispatch gives its code at once, and the results follow as messages.
    EXPECT_EQ(0, lib_->dispatch(request));
    HostFreeString(request);
    // Waits up to 10000 ms for as many messages as the step expects; if they do not come, the
    // ASSERT ends the test.
    ASSERT_TRUE(window.WaitForMessages(step.messages.size(), 10000));
    std::vector<std::u16string> got;
    for (const auto& m : window.Messages()) got.push_back(m.text);
    EXPECT_EQ(step.messages, got);
    if (step.after != nullptr)
      EXPECT_EQ(std::string(step.after), ReadFileBytes(file));
  }
  // Sets the suite's shared instance back to sending to no window, so later tests are not
  // affected.
  ASSERT_EQ(0, lib_->set(u"Plugin_Window", u"0"));
}

TEST_F(IniHost, ManifestAndCommandList) {
  SysString text = nullptr;
  ASSERT_EQ(0, lib_->get(u"Plugin_Commands", &text));
  // The list is compared as one exact string, so the order of the commands is part of what is
  // checked.
  EXPECT_EQ(u"deleteSection,deleteKey,enumSections,getVal,enumKeys,setVal",
            HostStringText(text));
  HostFreeString(text);

  text = nullptr;
  ASSERT_EQ(0, lib_->get(u"Plugin_Manifest", &text));
  const std::u16string manifest = HostStringText(text);
  HostFreeString(text);
  std::string bytes;
  // The manifest is checked one unit at a time: each must be below 256, and each is narrowed to a
  // byte, so the text can be compared with the data file byte for byte.
  for (char16_t unit : manifest) {
    ASSERT_LT(unit, 256) << "every unit of the manifest is a byte";
    bytes += static_cast<char>(unit);
  }
  const fs::path expected_file =
      fs::path(PELLORIN_TESTS_DIR) / "data" / "ini_manifest.xml";
  const std::string expected = ReadFileBytes(expected_file);
  // An expectation that reads as empty stops the test here rather than make a meaningless
  // comparison.
  ASSERT_FALSE(expected.empty()) << expected_file;
  EXPECT_EQ(expected, bytes);
}

// ------------------------------------------------ safety with the files

TEST_F(IniHost, FilesThatCannotBeWrittenBackStayUntouched) {
  Folder folder("untouched");
  // The length 16 is given because the literal holds a NUL, and building from the pointer alone
  // would stop at it.
  const std::string with_nul("[A]\r\nx=1\r\ny\0=2\r\n", 16);
  const fs::path nul_file = folder.File("zero.ini");
  WriteFileBytes(nul_file, with_nul);
  // All three rewrites answer 3 on the file holding a NUL byte, and the bytes afterwards show that
  // none of them touched it.
  EXPECT_EQ(3, Call(u"setVal", nul_file,
                    {u"section", u"A", u"key", u"x", u"value", u"9"}));
  EXPECT_EQ(3, Call(u"deleteKey", nul_file, {u"section", u"A", u"key", u"x"}));
  EXPECT_EQ(3, Call(u"deleteSection", nul_file, {u"section", u"A"}));
  EXPECT_EQ(with_nul, ReadFileBytes(nul_file));

  // A name that exists but cannot be read as a file is never replaced.
  const fs::path dir = folder.File("dir.ini");
  // A directory with the file's kind of name: it exists but cannot be read as a file.
  fs::create_directory(dir);
  EXPECT_EQ(3, Call(u"setVal", dir,
                    {u"section", u"A", u"key", u"x", u"value", u"9"}));
  EXPECT_TRUE(fs::is_directory(dir));
  // A folder is not a missing file: the deletes give 3 too.
  EXPECT_EQ(3, Call(u"deleteSection", dir, {u"section", u"A"}));
  EXPECT_EQ(3, Call(u"deleteKey", dir, {u"section", u"A", u"key", u"x"}));
  EXPECT_TRUE(fs::is_directory(dir));
  // Two entries: the NUL file and the directory, with nothing left beside them.
  EXPECT_EQ(2u, folder.Entries());
}

// A NUL unit in a parameter is never cut off: a name that holds one is no
// name of the file (no line can hold it), a path that holds one names no
// file, and setVal refuses to store one. The file stays byte for byte.
TEST_F(IniHost, NulUnitsAreNeverCut) {
  // A rewrite would drop the blank line: a byte-identical file shows that
  // none happened.
  const std::string before = "[S]\r\nk=keep me\r\n\r\n[T]\r\nx=1\r\n";
  // A string of one NUL unit, joined into names, values and paths.
  const std::u16string nul(1, u'\0');
  const std::u16string d = u"dflt";
  struct NulCase {
    const char* what;
    std::u16string command;
    // A path cut at the NUL would name the real file, and the byte check that follows would then
    // see a rewrite of it.
    bool nul_in_path;  // the path is the file's, then NUL and "xx"
    std::vector<std::u16string> pairs;
    std::int32_t code;
    std::u16string results;
  };
  const NulCase cases[] = {
      {"setVal, key",
       u"setVal",
       false,
       {u"section", u"S", u"key", u"k" + nul + u"x", u"value", u"new"},
       4,
       kNothing},
      {"setVal, value",
       u"setVal",
       false,
       {u"section", u"S", u"key", u"k", u"value", u"ab" + nul + u"cd"},
       4,
       kNothing},
      {"setVal, section",
       u"setVal",
       false,
       {u"section", u"S" + nul + u"]", u"key", u"k", u"value", u"v"},
       4,
       kNothing},
      {"setVal, path",
       u"setVal",
       true,
       {u"section", u"S", u"key", u"k", u"value", u"v"},
       3,
       kNothing},
      {"getVal, key",
       u"getVal",
       false,
       {u"section", u"S", u"key", u"k" + nul + u"x", u"defaultValue", d,
        u"result", u"val"},
       0,
       Value(d)},
      {"getVal, section",
       u"getVal",
       false,
       {u"section", u"S" + nul, u"key", u"k", u"defaultValue", d, u"result",
        u"val"},
       0,
       Value(d)},
      {"getVal, a default is never cut either",
       u"getVal",
       false,
       {u"section", u"S", u"key", u"none", u"defaultValue", u"a" + nul + u"b",
        u"result", u"val"},
       0,
       Value(u"a" + nul + u"b")},
      {"getVal, path",
       u"getVal",
       true,
       {u"section", u"S", u"key", u"k", u"result", u"val"},
       2,
       kNothing},
      {"deleteKey, key",
       u"deleteKey",
       false,
       {u"section", u"S", u"key", u"k" + nul + u"x"},
       0,
       kNothing},
      {"deleteKey, section",
       u"deleteKey",
       false,
       {u"section", u"S" + nul, u"key", u"k"},
       0,
       kNothing},
      {"deleteKey, path",
       u"deleteKey",
       true,
       {u"section", u"S", u"key", u"k"},
       3,
       kNothing},
      {"deleteSection, section",
       u"deleteSection",
       false,
       {u"section", u"S" + nul + u"x"},
       0,
       kNothing},
      {"deleteSection, path",
       u"deleteSection",
       true,
       {u"section", u"S"},
       3,
       kNothing},
      {"enumKeys, section",
       u"enumKeys",
       false,
       {u"section", u"S" + nul, u"defaultValue", d, u"result", u"val"},
       0,
       Value(d)},
      {"enumKeys, path",
       u"enumKeys",
       true,
       {u"section", u"S", u"defaultValue", d, u"result", u"val"},
       2,
       Value(d)},
      {"enumSections, path",
       u"enumSections",
       true,
       {u"defaultValue", d, u"result", u"val"},
       2,
       Value(d)},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("nul");
    const fs::path file = folder.File("pk.ini");
    WriteFileBytes(file, before);
    // For path cases the real file's path is followed by NUL and "xx", so the call names no
    // existing file.
    const std::u16string path =
        file.u16string() + (c.nul_in_path ? nul + u"xx" : u"");
    std::u16string results;
    EXPECT_EQ(c.code, Sync(IniRequest(c.command, path, c.pairs), &results));
    EXPECT_EQ(c.results, results);
    // Every case, refused or answered, must leave the file exactly as it was written.
    EXPECT_EQ(before, ReadFileBytes(file));
    EXPECT_EQ(1u, folder.Entries()) << "only the file itself";
  }
}

// A CR that no LF follows ends no line by the line rules, though the
// system's INI functions end a line there: a rewrite could keep the file as
// neither reads it, so every rewrite refuses it and leaves every byte.
// Reading keeps the line rules: the CR-only file is one line, a header.
TEST_F(IniHost, FilesWithALoneCrAreNeverRewritten) {
  // There is no LF anywhere, so by the line rules the whole file is one line that starts as the
  // header [S]; the rest of it is part of that line.
  const std::string cr_only = "[S]\rk=v\rj=2\r[T]\rx=1\r";
  // CR LF lines except for one bare CR inside the second line, which makes "k=v\rj=2" a single
  // line.
  const std::string mixed = "[S]\r\nk=v\rj=2\r\n[T]\r\nx=1\r\n";
  struct CrCase {
    const char* what;
    std::string before;
    std::u16string command;
    std::vector<std::u16string> pairs;
    std::int32_t code;
    std::u16string results;
  };
  const CrCase cases[] = {
      {"deleteSection",
       cr_only,
       u"deleteSection",
       {u"section", u"S"},
       3,
       kNothing},
      {"deleteKey",
       cr_only,
       u"deleteKey",
       {u"section", u"S", u"key", u"k"},
       3,
       kNothing},
      {"setVal",
       cr_only,
       u"setVal",
       {u"section", u"S", u"key", u"k", u"value", u"new"},
       3,
       kNothing},
      {"setVal, new section",
       cr_only,
       u"setVal",
       {u"section", u"Z", u"key", u"k", u"value", u"new"},
       3,
       kNothing},
      {"deleteKey, CR inside a CR LF file",
       mixed,
       u"deleteKey",
       {u"section", u"T", u"key", u"x"},
       3,
       kNothing},
      {"setVal, CR inside a CR LF file",
       mixed,
       u"setVal",
       {u"section", u"T", u"key", u"x", u"value", u"2"},
       3,
       kNothing},
      {"getVal reads one header line",
       cr_only,
       u"getVal",
       {u"section", u"S", u"key", u"k", u"defaultValue", u"d", u"result",
        u"val"},
       0,
       Value(u"d")},
      {"enumSections reads one header line",
       cr_only,
       u"enumSections",
       {u"result", u"val"},
       0,
       Value(u"S")},
      {"getVal reads the CR as part of the line",
       mixed,
       u"getVal",
       {u"section", u"S", u"key", u"k", u"result", u"val"},
       0,
       Value(u"v\rj=2")},
  };
  for (const CrCase& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("cr");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, c.before);
    std::u16string results;
    // Reads answer from the file as the line rules see it; every rewrite answers 3.
    EXPECT_EQ(c.code, Call(c.command, file, c.pairs, &results));
    EXPECT_EQ(c.results, results);
    EXPECT_EQ(c.before, ReadFileBytes(file));
    EXPECT_EQ(1u, folder.Entries()) << "only the file itself";
  }
}

// A path that can name no file is refused by every writing command, the
// deletes included, as it is by setVal: an empty one, and one the system
// refuses.
TEST_F(IniHost, WritingCommandsRefuseAPathThatNamesNoFile) {
  Folder folder("no-file");
  // An empty path is tried on every platform; Windows also gets a name with '<', which the system
  // refuses.
  std::vector<std::u16string> paths = {u""};
#ifdef _WIN32
  paths.push_back(folder.File("a<b.ini").u16string());
#endif
  for (const std::u16string& path : paths) {
    SCOPED_TRACE(Utf8(path));
    std::u16string results;
    EXPECT_EQ(3, Sync(IniRequest(u"deleteKey", path,
                                 {u"section", u"A", u"key", u"x"}),
                      &results));
    EXPECT_EQ(3, Sync(IniRequest(u"deleteSection", path, {u"section", u"A"}),
                      &results));
    // setVal gives 3 just as the deletes do, while the read below gives 2.
    EXPECT_EQ(3,
              Sync(IniRequest(u"setVal", path,
                              {u"section", u"A", u"key", u"x", u"value", u"1"}),
                   &results));
    EXPECT_EQ(
        2, Sync(IniRequest(u"getVal", path, {u"section", u"A", u"key", u"x"}),
                &results));
  }
  // No command, refused or not, has created anything in the folder.
  EXPECT_EQ(0u, folder.Entries());
}

TEST_F(IniHost, SymbolicLinkStaysALink) {
  Folder folder("symlink");
  const fs::path target = folder.File("real.ini");
  const fs::path link = folder.File("link.ini");
  WriteFileBytes(target, "[A]\r\nx=1\r\n");
  std::error_code error;
  // The error_code overload reports a failure instead of throwing, so a system without symbolic
  // links skips the test instead of failing it.
  fs::create_symlink(target, link, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_EQ(0, Call(u"setVal", link,
                    {u"section", u"A", u"key", u"x", u"value", u"2"}));
  // The rewrite went to the link's target: the link is still a link and the target holds the new
  // bytes.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ("[A]\r\nx=2\r\n", ReadFileBytes(target));
  EXPECT_EQ(0, Call(u"deleteKey", link, {u"section", u"A", u"key", u"x"}));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ("[A]\r\n", ReadFileBytes(target));
  // The target and the link are the only entries; the rewrites left nothing beside them.
  EXPECT_EQ(2u, folder.Entries());
}

TEST_F(IniHost, HardLinkedFileIsRewrittenInPlace) {
  Folder folder("hardlink");
  const fs::path first = folder.File("first.ini");
  const fs::path second = folder.File("second.ini");
  WriteFileBytes(first, "[A]\r\nx=1\r\n");
  std::error_code error;
  // As with the symbolic link, the error_code overload lets a system without hard links skip the
  // test.
  fs::create_hard_link(first, second, error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  EXPECT_EQ(0, Call(u"setVal", first,
                    {u"section", u"A", u"key", u"x", u"value", u"2"}));
  EXPECT_EQ("[A]\r\nx=2\r\n", ReadFileBytes(first));
  // The second name shows the new bytes too, so the rewrite changed the one file both names share
  // and did not replace one name with a new file.
  EXPECT_EQ("[A]\r\nx=2\r\n", ReadFileBytes(second));
#ifndef _WIN32
  // (The Windows C runtime reports one link for every file.)
  EXPECT_EQ(2u, fs::hard_link_count(first));
#endif
  // Deleting the only section through the second name leaves the first name with an empty file,
  // which still exists.
  EXPECT_EQ(0, Call(u"deleteSection", second, {u"section", u"A"}));
  EXPECT_EQ("", ReadFileBytes(first));
}

// A read-only file is refused, not made writable: the rewrites return 3
// and leave it alone; reading works.
TEST_F(IniHost, ReadOnlyFileIsRefused) {
  Folder folder("readonly");
  const fs::path file = folder.File("f.ini");
  const std::string original = "[A]\r\nx=1\r\n";
  WriteFileBytes(file, original);
  const fs::perms read_only =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(file, read_only);
  EXPECT_EQ(3, Call(u"setVal", file,
                    {u"section", u"A", u"key", u"x", u"value", u"2"}));
  EXPECT_EQ(3, Call(u"deleteKey", file, {u"section", u"A", u"key", u"x"}));
  EXPECT_EQ(3, Call(u"deleteSection", file, {u"section", u"A"}));
  std::u16string results;
  EXPECT_EQ(
      0, Call(u"getVal", file,
              {u"section", u"A", u"key", u"x", u"result", u"val"}, &results));
  EXPECT_EQ(Value(u"1"), results);
  EXPECT_EQ(original, ReadFileBytes(file));
  // The permission bits are unchanged, so no rewrite made the file writable, even for a moment it
  // then undid.
  EXPECT_EQ(read_only, fs::status(file).permissions() & fs::perms::all);
  EXPECT_EQ(1u, folder.Entries());
  // Gives the owner write access again before the folder is emptied.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#ifdef _WIN32
// The attributes a replace must carry over, as ReplaceFileW did: a hidden
// file stays hidden, also when it is rewritten in place (several names),
// which must open it without resetting its attributes.
TEST_F(IniHost, HiddenAndSystemFilesKeepTheirAttributes) {
  // Only these two attributes are compared; the mask ignores the others the system may set.
  const DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  struct Case {
    const char* what;
    DWORD attributes;
    bool hard_linked;
  };
  const Case cases[] = {
      {"hidden", FILE_ATTRIBUTE_HIDDEN, false},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       false},
      {"hidden, two names", FILE_ATTRIBUTE_HIDDEN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder("hidden");
    const fs::path file = folder.File("f.ini");
    WriteFileBytes(file, "[A]\r\nx=1\r\n");
    // A second name for the file, so that this case is rewritten in place rather than replaced.
    if (c.hard_linked) fs::create_hard_link(file, folder.File("g.ini"));
    ASSERT_TRUE(SetFileAttributesW(file.wstring().c_str(), c.attributes));
    EXPECT_EQ(0, Call(u"setVal", file,
                      {u"section", u"A", u"key", u"x", u"value", u"2"}));
    EXPECT_EQ("[A]\r\nx=2\r\n", ReadFileBytes(file));
    // The attributes are checked after setVal and again after deleteKey, so both rewrite paths
    // keep them.
    EXPECT_EQ(c.attributes, GetFileAttributesW(file.wstring().c_str()) & kKept);
    EXPECT_EQ(0, Call(u"deleteKey", file, {u"section", u"A", u"key", u"x"}));
    EXPECT_EQ("[A]\r\n", ReadFileBytes(file));
    EXPECT_EQ(c.attributes, GetFileAttributesW(file.wstring().c_str()) & kKept);
    EXPECT_EQ(c.hard_linked ? 2u : 1u, folder.Entries());
    // Clears the attributes so that the folder's files carry nothing special when it is emptied.
    SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}
#endif

#ifndef _WIN32
TEST_F(IniHost, RewriteKeepsPermissionBits) {
  Folder folder("perms");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, "[A]\r\nx=1\r\n");
  // 0640: owner read and write, group read.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                            fs::perms::group_read);
  EXPECT_EQ(0, Call(u"setVal", file,
                    {u"section", u"A", u"key", u"x", u"value", u"2"}));
  EXPECT_EQ("[A]\r\nx=2\r\n", ReadFileBytes(file));
  EXPECT_EQ(
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
      fs::status(file).permissions());

  // A new file gets what any new file gets: 0666 less the umask.
  const mode_t mask = umask(022);
  umask(mask);
  const fs::path created = folder.File("new.ini");
  EXPECT_EQ(0, Call(u"setVal", created,
                    {u"section", u"A", u"key", u"x", u"value", u"1"}));
  // With a mask of 022, for example, the new file must be 0644.
  EXPECT_EQ(static_cast<fs::perms>(0666 & ~mask),
            fs::status(created).permissions());
}
#endif

TEST_F(IniHost, ConcurrentSetValsLoseNoKey) {
  Folder folder("threads");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, "[S]\r\n");
  // 8 threads of 50 keys: 400 setVals on one file, each adding a key of its own.
  constexpr int kThreads = 8;
  constexpr int kKeys = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::u16string key =
            Utf16("t" + std::to_string(t) + "k" + std::to_string(k));
        if (Call(u"setVal", file,
                 {u"section", u"S", u"key", key, u"value", u"v"}) != 0) {
          // Any call that does not answer 0 is counted, and the total must stay at zero.
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, failures.load());
  const std::string content = ReadFileBytes(file);
  int present = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      // The leading CR LF makes each search match a whole line, such as "t3k17=v".
      const std::string line =
          "\r\nt" + std::to_string(t) + "k" + std::to_string(k) + "=v\r\n";
      if (content.find(line) != std::string::npos) ++present;
    }
  }
  // All 400 keys are present, so no rewrite was based on a file that lacked another thread's key.
  EXPECT_EQ(kThreads * kKeys, present);
  EXPECT_EQ(1u, folder.Entries());
}

// A file of about the given size: sections of 30 keys, the last one
// "[Last]" with "target=found".
std::string BigFile(std::size_t size) {
  // Reserved with headroom, since the loop can end past size by as much as one section and the
  // [Last] section.
  std::string out;
  out.reserve(size + 4096);
  // Whole sections are added until size is reached, so the result is at least size bytes.
  for (int s = 0; out.size() < size; ++s) {
    out += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 30; ++k) {
      // Each section has 30 key lines, and their values number on across sections: section 2's
      // key0 is value number 60.
      out += "key" + std::to_string(k) + " = value number " +
             std::to_string(s * 30 + k) + "\r\n";
    }
    out += "\r\n";
  }
  out += "[Last]\r\ntarget=found\r\n";
  return out;
}

TEST_F(IniHost, ReaderNeverSeesAHalfWrittenFile) {
  Folder folder("reader");
  const fs::path file = folder.File("f.ini");
  // 5 MiB of sections, so that each rewrite takes long enough for reads to run beside it.
  WriteFileBytes(file, BigFile(5 * 1024 * 1024));
  std::atomic<bool> writing{true};
  std::atomic<int> rewrites{0};
  std::thread writer([&] {
    for (int i = 0; i < 6; ++i) {
      const std::u16string value = Utf16(std::to_string(i));
      // Six rewrites of a key near the start of the file; each writes the whole file again,
      // including the [Last] section the reader looks for.
      if (Call(u"setVal", file,
               {u"section", u"Section1", u"key", u"key1", u"value", value}) ==
          0) {
        ++rewrites;
      }
    }
    writing = false;
  });
  int reads = 0;
  int wrong = 0;
  // Reads go on until the writer is done, and at least one read happens even if the writer
  // finishes first.
  while (writing || reads == 0) {
    std::u16string results;
    std::int32_t code = Call(u"getVal", file,
                             {u"section", u"Last", u"key", u"target",
                              u"defaultValue", u"MISSING", u"result", u"val"},
                             &results);
    // A read of a partly written or missing file would give the default MISSING or a code other
    // than 0.
    if (code != 0 || results != Value(u"found")) {
      ++wrong;
      ADD_FAILURE() << "code " << code << " result " << Utf8(results);
    }
    ++reads;
  }
  writer.join();
  EXPECT_EQ(6, rewrites.load());
  EXPECT_GT(reads, 0);
  EXPECT_EQ(0, wrong) << "of " << reads << " reads";
}

#ifndef _WIN32
// host_child (tests/support/host_child.cpp) making one setVal of the target
// and ending at once.
pid_t StartChild(const fs::path& file, const std::string& value) {
  // The child program, the library's built path, the instance name "ini", and a request that sets
  // Last.target to value.
  const std::string program = FindProgram("host_child");
  std::string library = FindBuiltFile(PELLORIN_LIBRARY);
  std::string request = Utf8(IniRequest(
      u"setVal", file.u16string(),
      {u"section", u"Last", u"key", u"target", u"value", Utf16(value)}));
  // execv takes non-const char*, so every argument is held in a writable buffer.
  char sync[] = "--sync";
  char quick[] = "--quick-exit";
  char instance[] = "ini";
  std::string name = program;
  char* argv[] = {&name[0], &library[0], instance, sync, &request[0], quick,
                  nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    int quiet = open("/dev/null", O_WRONLY);
    // The child's standard output goes to /dev/null.
    dup2(quiet, 1);
    execv(program.c_str(), argv);
    // Reached only if execv fails; the child ends at once with 127 and does not run on as a copy
    // of the test.
    _exit(127);
  }
  return pid;
}

TEST_F(IniHost, KilledSetValLeavesOldOrNewFile) {
  Folder folder("kill");
  const fs::path file = folder.File("f.ini");
  // 20 MiB, so that a rewrite lasts long enough for a kill to land in the middle of it.
  std::string content = BigFile(20 * 1024 * 1024);
  // Values of equal width, so that each new content is the old one with the
  // target line changed.
  const std::string::size_type at = content.rfind("target=found");
  content.replace(at, 12, "target=00000");
  WriteFileBytes(file, content);

  // One undisturbed run tells how long a call takes.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = StartChild(file, "00001");
  int status = 0;
  // The first child is not killed: it must exit with 0, and its run time sets the range of the
  // random delays that follow.
  waitpid(pid, &status, 0);
  const auto full = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));
  content.replace(at, 12, "target=00001");
  ASSERT_EQ(content, ReadFileBytes(file));

  // A fixed seed gives the same delays in every run of the test.
  std::mt19937 random(20261213);
  const auto full_us =
      std::chrono::duration_cast<std::chrono::microseconds>(full).count();
  int killed_midway = 0;
  for (int i = 2; i < 22; ++i) {
    char value[8];
    // %05d gives five digits, for example "00002", and the eight-byte buffer holds them with their
    // NUL.
    std::snprintf(value, sizeof value, "%05d", i);
    std::string next = content;
    next.replace(at, 12, std::string("target=") + value);
    pid = StartChild(file, value);
    // A delay anywhere from 0 up to the measured run time, so kills fall before, during and after
    // the rewrite.
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, full_us)(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // Only a child that was still running when the signal came counts as killed midway; one that
    // had already exited did not.
    if (WIFSIGNALED(status)) ++killed_midway;
    const std::string now = ReadFileBytes(file);
    const bool old_or_new = now == content || now == next;
    EXPECT_TRUE(old_or_new) << "kill " << i << ": " << now.size() << " bytes";
    // When the rewrite had finished, the new content becomes the old one for the next round.
    if (now == next) content = next;
    // A killed rewrite may leave its temporary file; never the target.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      // Everything but the target is removed, so a leftover file from one round cannot affect the
      // next.
      if (entry.path() != file) fs::remove(entry.path());
    }
  }
  // At least one of the 20 kills must land while the child was still running; otherwise the test
  // checked nothing.
  EXPECT_GT(killed_midway, 0);
}
#endif

}  // namespace
}  // namespace pellorin_test
