// A command that fails says why: one line at the trace window naming the
// command, the file and the reason, with the system's error number where
// the system gave one; pellorin-host prints the same line on standard
// error. A command that succeeds sends nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/host_fixture.h"
#include "tests/support/library_loader.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellorin_test {
namespace {

namespace fs = std::filesystem;

const char kOriginal[] = "[A]\r\nx=1\r\n";

class FailureLines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_ = new LibraryLoader(PELLORIN_LIBRARY);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    ASSERT_EQ(0, lib_->on_load(u"why"));
  }
  static void TearDownTestSuite() {
    if (lib_ != nullptr && lib_->Loaded()) lib_->on_unload(u"why");
    delete lib_;
    lib_ = nullptr;
  }

  // DispatchSync of "why.<command>" with the pairs.
  static std::int32_t Call(const std::string& command,
                           const std::vector<std::string>& pairs) {
    std::vector<std::u16string> texts;
    for (const std::string& p : pairs) texts.push_back(Utf16(p));
    return Call(command, texts);
  }
  static std::int32_t Call(const std::string& command,
                           const std::vector<std::u16string>& pairs) {
    std::vector<std::u16string> fields{u"rc"};
    fields.insert(fields.end(), pairs.begin(), pairs.end());
    SysString text =
        HostAllocString(u"why." + Utf16(command) + u"," + Packet(fields));
    SysString result = nullptr;
    const std::int32_t code = lib_->dispatch_sync(text, &result);
    HostFreeString(result);
    HostFreeString(text);
    return code;
  }

  // The lines about file that the trace window has received once nothing
  // is queued any more. Lines of other processes' commands may arrive too
  // (they share the desktop under Wine): only those naming file count.
  std::vector<std::string> LinesAbout(const fs::path& file) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Pending() > 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The last message may still be in the window's hands.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    for (const std::string& line : TraceLines(trace_.form)) {
      if (line.find(Name(file)) != std::string::npos) lines.push_back(line);
    }
    trace_.form.ClearMessages();
    return lines;
  }

  static std::int32_t Pending() {
    SysString value = nullptr;
    const std::int32_t n = lib_->get(u"Plugin_Messages_Pending", &value);
    HostFreeString(value);
    return n;
  }

  // pellorin-host run with args: its exit status, and the lines of its
  // standard error in *errors.
  static int RunHost(const std::vector<std::string>& args,
                     std::vector<std::string>* errors) {
    ChildProcess host;
    if (!host.Start(ProgramName("pellorin-host"), args,
                    ChildProcess::Stream::kError)) {
      return -1;
    }
    std::string line;
    while (host.ReadLine(&line)) errors->push_back(line);
    return host.Wait();
  }

  static std::string Name(const fs::path& file) {
    return Utf8(file.u16string());
  }

  // Runs command on file in this process and through pellorin-host, and
  // checks that each gives code and says exactly why.
  void Expect(const std::string& command, const fs::path& file,
              std::vector<std::string> pairs, std::int32_t code,
              const std::string& reason) {
    SCOPED_TRACE(command + " " + Name(file));
    const std::string line = command + ": " + Name(file) + ": " + reason;
    pairs.insert(pairs.begin(), {"path", Name(file)});
    EXPECT_EQ(code, Call(command, pairs));
    EXPECT_EQ(std::vector<std::string>{line}, LinesAbout(file));

    std::vector<std::string> args{command, "path=" + Name(file)};
    for (std::size_t i = 2; i + 1 < pairs.size(); i += 2) {
      args.push_back(pairs[i] + "=" + pairs[i + 1]);
    }
    std::vector<std::string> errors;
    EXPECT_EQ(1, RunHost(args, &errors));
    EXPECT_EQ(std::vector<std::string>{"trace: " + line}, errors);
  }

  static LibraryLoader* lib_;
  TraceWindow trace_;
};
LibraryLoader* FailureLines::lib_ = nullptr;

const std::vector<std::string> kSetX9 = {"section", "A",     "key",
                                         "x",       "value", "9"};

TEST_F(FailureLines, FileHeldByAnotherProgram) {
  TempFolder folder("pellorin-why-", "held");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kOriginal);
  // Long enough for four calls that each retry for about 2 s.
  constexpr int kHoldMs = 15000;
  {
    ChildProcess holder;  // ended when the calls are done
    ASSERT_TRUE(holder.Start(ProgramName("file_holder"),
                             {file.string(), std::to_string(kHoldMs)}));
    std::string held;
    ASSERT_TRUE(holder.ReadLine(&held));
    ASSERT_EQ("held", held);
    const auto start = std::chrono::steady_clock::now();
    const std::string reason = "in use by another program (error 32)";
    Expect("getVal", file, {"section", "A", "key", "x"}, 2, reason);
    Expect("setVal", file, kSetX9, 3, reason);
    // Lines that came after the holder let go would prove nothing.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kHoldMs - 1000));
  }
  EXPECT_EQ(kOriginal, ReadFileBytes(file));
}

TEST_F(FailureLines, RefusedFilesAndTexts) {
  TempFolder folder("pellorin-why-", "refused");
  const fs::path nul = folder.File("zero.ini");  // "nul.ini" names a device
  const std::string with_nul =
      std::string(kOriginal) + std::string(1, '\0') + "y=2\r\n";
  WriteFileBytes(nul, with_nul);
  Expect("setVal", nul, kSetX9, 3,
         "refused: the file holds a NUL byte at offset 10");
  Expect("deleteKey", nul, {"section", "A", "key", "x"}, 3,
         "refused: the file holds a NUL byte at offset 10");

  const fs::path text = folder.File("text.ini");
  WriteFileBytes(text, kOriginal);
  Expect("setVal", text, {"section", "A", "key", "a=b", "value", "1"}, 4,
         "refused: the key holds \"=\"");
  Expect("setVal", text, {"section", "A]", "key", "k", "value", "1"}, 4,
         "refused: the section name holds \"]\"");
  EXPECT_EQ(with_nul, ReadFileBytes(nul));
  EXPECT_EQ(kOriginal, ReadFileBytes(text));
}

TEST_F(FailureLines, MissingFolderMissingFileAndReadOnlyFile) {
  TempFolder folder("pellorin-why-", "system");
  Expect("setVal", folder.File("absent") / "f.ini", kSetX9, 3,
         "the folder does not exist (error 3)");
  Expect("getVal", folder.File("absent.ini"), {"section", "A", "key", "x"}, 2,
         "not found (error 2)");

  const fs::path read_only = folder.File("ro.ini");
  WriteFileBytes(read_only, kOriginal);
  fs::permissions(
      read_only,
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove);
  Expect("setVal", read_only, kSetX9, 3, "the file is read-only (error 5)");
  EXPECT_EQ(kOriginal, ReadFileBytes(read_only));
  fs::permissions(read_only, fs::perms::owner_write, fs::perm_options::add);
}

// What no file can take, and names that no file can have, each with its
// line. (pellorin-host cannot pass a NUL or a lone surrogate, so these run
// in this process only.)
TEST_F(FailureLines, TextsAndNamesNoFileCanHold) {
  TempFolder folder("pellorin-why-", "names");
  const fs::path file = folder.File("pk.ini");
  WriteFileBytes(file, kOriginal);
  const fs::path cr_file = folder.File("cr.ini");
  const std::string cr_only = "[S]\rk=v\rj=2\r[T]\rx=1\r";
  WriteFileBytes(cr_file, cr_only);
  const std::u16string path = file.u16string();
  const std::u16string nul(1, u'\0');
  // The NUL of a path shows as the symbol for it.
  const std::string shown = Name(file) +
                            "\xE2\x90\x80"
                            "xx";
  const std::u16string surrogate = folder.File("x").u16string() + u"\xD800.ini";
  struct Case {
    const char* what;
    std::string command;
    std::vector<std::u16string> pairs;  // path first
    std::int32_t code;
    std::string line;
  };
  const Case cases[] = {
      {"NUL in the path, a reader",
       "getVal",
       {u"path", path + nul + u"xx", u"section", u"A", u"key", u"x"},
       2,
       "getVal: " + shown + ": is not a valid file name"},
      {"NUL in the path, a writer",
       "deleteSection",
       {u"path", path + nul + u"xx", u"section", u"A"},
       3,
       "deleteSection: " + shown + ": is not a valid file name"},
      {"NUL in the key",
       "setVal",
       {u"path", path, u"section", u"A", u"key", u"x" + nul, u"value", u"1"},
       4,
       "setVal: " + Name(file) + ": refused: the key holds a NUL"},
      {"NUL in the value",
       "setVal",
       {u"path", path, u"section", u"A", u"key", u"x", u"value",
        u"1" + nul + u"2"},
       4,
       "setVal: " + Name(file) + ": refused: the value holds a NUL"},
      {"a CR without an LF",
       "deleteKey",
       {u"path", cr_file.u16string(), u"section", u"S", u"key", u"k"},
       3,
       "deleteKey: " + Name(cr_file) +
           ": refused: the file holds a CR without an LF at offset 3"},
      {"a lone surrogate in the file name",
       "getVal",
       {u"path", surrogate, u"section", u"A", u"key", u"x"},
       2,
       "getVal: " + Utf8(surrogate) + ": is not a valid file name"},
#ifdef _WIN32
      {"a name the system refuses",
       "deleteKey",
       {u"path", folder.File("a<b.ini").u16string(), u"section", u"A", u"key",
        u"x"},
       3,
       "deleteKey: " + Name(folder.File("a<b.ini")) +
           ": is not a valid file name (error 123)"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, Call(c.command, c.pairs));
    EXPECT_EQ(std::vector<std::string>{c.line}, LinesAbout(folder.File("")));
  }
  EXPECT_EQ(kOriginal, ReadFileBytes(file));
  EXPECT_EQ(cr_only, ReadFileBytes(cr_file));
  EXPECT_EQ(2u, folder.Entries());
}

// The deletes refuse an empty path, as setVal does.
TEST_F(FailureLines, EmptyPathIsNoFile) {
  for (const std::string command : {"setVal", "deleteKey", "deleteSection"}) {
    EXPECT_EQ(3, Call(command, {"path", "", "section", "A", "key", "x"}));
    EXPECT_EQ(std::vector<std::string>{command + ": refused: no file named"},
              LinesAbout(command + ": "));
  }
}

TEST_F(FailureLines, SuccessSendsNothing) {
  TempFolder folder("pellorin-why-", "success");
  const fs::path file = folder.File("f.ini");
  WriteFileBytes(file, kOriginal);
  std::vector<std::string> pairs = kSetX9;
  pairs.insert(pairs.begin(), {"path", Name(file)});
  EXPECT_EQ(0, Call("setVal", pairs));
  EXPECT_EQ(0,
            Call("getVal", {"path", Name(file), "section", "A", "key", "x"}));
  // A missing file has nothing to delete: success, and no line.
  EXPECT_EQ(0, Call("deleteKey", {"path", Name(folder.File("none.ini")),
                                  "section", "A", "key", "x"}));
  EXPECT_TRUE(LinesAbout(folder.File("")).empty());
}

#ifdef _WIN32
// What a trace window on the test's own thread received.
std::vector<std::u16string>& SameThreadMessages() {
  static std::vector<std::u16string> messages;
  return messages;
}

LRESULT CALLBACK SameThreadFormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto& copy = *reinterpret_cast<const COPYDATASTRUCT*>(lp);
    SameThreadMessages().emplace_back(static_cast<const char16_t*>(copy.lpData),
                                      copy.cbData / sizeof(char16_t));
    return TRUE;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// A host whose trace window belongs to the very thread that waits in
// DispatchSync, as a single-threaded host's does: the failing command finds
// the window without sending it a message (which that thread could not
// answer while it waits), and the line arrives once the thread handles
// messages again.
TEST_F(FailureLines, TraceWindowOfTheWaitingThread) {
  const HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSEXA form_class = {};
  form_class.cbSize = sizeof form_class;
  form_class.lpfnWndProc = &SameThreadFormProc;
  form_class.hInstance = module;
  form_class.lpszClassName = "PellorinSameThreadThunderRT6FormDC";
  RegisterClassExA(&form_class);
  WNDCLASSEXA box_class = {};
  box_class.cbSize = sizeof box_class;
  box_class.lpfnWndProc = &DefWindowProcA;
  box_class.hInstance = module;
  box_class.lpszClassName = PELLORIN_TRACE_PICTURE_BOX_CLASS;
  RegisterClassExA(&box_class);  // another test window may have done so
  HWND form = CreateWindowExA(WS_EX_NOACTIVATE, form_class.lpszClassName,
                              "Trace", WS_OVERLAPPEDWINDOW, 0, 0, 120, 80,
                              nullptr, nullptr, module, nullptr);
  ASSERT_NE(nullptr, form);
  HWND box = CreateWindowExA(0, PELLORIN_TRACE_PICTURE_BOX_CLASS,
                             PELLORIN_TRACE_WINDOW_MARKER, WS_CHILD, 0, 0, 10,
                             10, form, nullptr, module, nullptr);
  ASSERT_NE(nullptr, box);

  TempFolder folder("pellorin-why-", "same-thread");
  const fs::path file = folder.File("absent.ini");
  std::atomic<bool> returned{false};
  std::thread watchdog([&returned] {
    for (int i = 0; i < 300 && !returned.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!returned.load()) {
      std::fprintf(stderr, "DispatchSync did not return within 30 s\n");
      std::_Exit(1);
    }
  });
  const std::int32_t code =
      Call("getVal", {"path", Name(file), "section", "A", "key", "x"});
  returned = true;
  watchdog.join();
  EXPECT_EQ(2, code);

  const std::u16string expected =
      u"" PELLORIN_TRACE_MARKER +
      Packet(
          {u"Text", Utf16("getVal: " + Name(file) + ": not found (error 2)")});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool arrived = false;
  while (!arrived && std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    for (const std::u16string& m : SameThreadMessages())
      arrived |= m == expected;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(arrived);
  DestroyWindow(form);
}
#endif

}  // namespace
}  // namespace pellorin_test
