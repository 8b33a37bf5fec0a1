// Command execution seen from a host: results as WM_COPYDATA messages and
// as DispatchSync result strings, framework error codes, request parsing,
// moniker expansion, the live counts, and exceptions in handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/host_fixture.h"

namespace pellorin_test {
namespace {

using ExecutionTest = HostFixture;

// Dispatch returns 0 once the request is accepted; the handler's value and then the code reach the
// window as two separate messages, value first and rc second.
TEST_F(ExecutionTest, AsyncResultIsTheExact71UnitTextThenTheReturnCode) {
  ASSERT_EQ(0, Async(Request(u"setAbc", {u"rc", u"result", u"result"})));
  ASSERT_TRUE(window_->WaitForMessages(2, 5000));
  const auto messages = window_->Messages();
  ASSERT_EQ(2u, messages.size());
  // Written out by hand, not with the client's encoder: this checks the wire.
  const std::u16string expected =
      u"B9A8638E9F624A5796B7BAFF89AD132C"
      u"0000000002"
      u"0000000006result"
      u"0000000003abc";
  // This guards the hand-written text: 32 units of the leading field, 10 for the count 2, 16 for
  // "0000000006result" and 13 for "0000000003abc" make 71.
  EXPECT_EQ(71u, expected.size());
  EXPECT_EQ(expected, messages[0].text);
  // The byte count is the text's length in UTF-16 units times two, 71 × 2 = 142, so no terminating
  // NUL travels with the message.
  EXPECT_EQ(142u, messages[0].bytes);
  // A result text carries 0 in the message's data word.
  EXPECT_EQ(0u, messages[0].data_word);
  EXPECT_EQ(ResultText(u"rc", u"0"), messages[1].text);
}

// Each window receives its own request's four messages in the order the handler posted them: a=1,
// b=2, a=3, then the result code.
TEST_F(ExecutionTest, MessagesReachEachWindowInPostingOrder) {
  pellorin_client::TestWindow second;
  ASSERT_EQ(0, Async(Request(u"aba", {u"rc"})));
  ASSERT_TRUE(window_->WaitForMessages(4, 5000));
  // The results are redirected only after all four messages of the first run have arrived, so none
  // of them can land in the second window.
  SetWindow(second.handle());
  ASSERT_EQ(0, Async(Request(u"aba", {u"rc2"})));
  ASSERT_TRUE(second.WaitForMessages(4, 5000));
  const std::vector<std::u16string> first_expected = {
      ResultText(u"a", u"1"), ResultText(u"b", u"2"), ResultText(u"a", u"3"),
      ResultText(u"rc", u"0")};
  const std::vector<std::u16string> second_expected = {
      ResultText(u"a", u"1"), ResultText(u"b", u"2"), ResultText(u"a", u"3"),
      ResultText(u"rc2", u"0")};
  std::vector<std::u16string> first_got, second_got;
  for (const auto& m : window_->Messages()) first_got.push_back(m.text);
  for (const auto& m : second.Messages()) second_got.push_back(m.text);
  EXPECT_EQ(first_expected, first_got);
  EXPECT_EQ(second_expected, second_got);
}

TEST_F(ExecutionTest, SynchronousResultStrings) {
  struct Case {
    const char* what;
    std::u16string request;
    std::int32_t code;
    std::u16string result;
  };
  // Expected results are packets: a ten-digit field count, then each field as a ten-digit length
  // and its text. "00000000020000000001x0000000003abc" is 2 fields, "x" (1 unit) and "abc" (3
  // units). For aba the a=1, b=2, a=3 deliveries collapse to four fields, a=3 ahead of b=2.
  const Case cases[] = {
      {"a/b/a keeps the last a, newest first", Request(u"aba", {u"rc"}), 0,
       u"00000000040000000001a000000000130000000001b00000000012"},
      {"nothing delivered", Request(u"code", {u"rc", u"code", u"7"}), 7,
       u"0000000000"},
      {"negative handler code", Request(u"code", {u"rc", u"code", u"-9"}), -9,
       u"0000000000"},
      {"an OUT parameter names the variable",
       Request(u"setAbc", {u"rc", u"result", u"x"}), 0,
       u"00000000020000000001x0000000003abc"},
      {"an OUT parameter left out delivers nothing",
       Request(u"setAbc", {u"rc"}), 0, u"0000000000"},
      {"an empty variable name delivers nothing",
       Request(u"setAbc", {u"rc", u"result", u""}), 0, u"0000000000"},
  };
  for (const Case& c : cases) {
    std::u16string result;
    // Sync returns the handler's own code, so 7 and -9 pass through unchanged even when no value
    // is delivered.
    EXPECT_EQ(c.code, Sync(c.request, &result)) << c.what;
    EXPECT_EQ(c.result, result) << c.what;
  }
  // Nothing of a synchronous call goes to the window.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(0u, window_->MessageCount());
}

TEST_F(ExecutionTest, DispatchErrorsLeaveTheCallersVariableUntouched) {
  struct Case {
    const char* what;
    std::u16string request;
    std::int32_t code;
  };
  const Case cases[] = {
      {"no such alias", u"nobody.code," + Packet({u"rc"}), -2},
      {"no such command", Request(u"nothing", {u"rc"}), -3},
      {"async only", Request(u"asyncOnly", {u"rc"}), -5},
  };
  for (const Case& c : cases) {
    SysString req = HostAllocString(c.request);
    SysString variable = HostAllocString(u"keep me");
    SysString before = variable;
    // The code here comes from the framework, not from a handler.
    EXPECT_EQ(c.code, lib_->dispatch_sync(req, &variable)) << c.what;
    // Comparing the handle itself shows the library neither freed nor replaced the caller's
    // string; the next line checks that its text is unchanged too.
    EXPECT_EQ(before, variable) << c.what;
    EXPECT_EQ(u"keep me", HostStringText(variable)) << c.what;
    HostFreeString(variable);
    HostFreeString(req);
  }
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(0u, window_->MessageCount());
}

TEST_F(ExecutionTest, AsyncDispatchErrorsAreDeliveredToTheResultName) {
  // Dispatch returns 0 for each request; the error codes -2 and -3 arrive later as the rc result,
  // in request order.
  EXPECT_EQ(0, Async(u"nobody.code," + Packet({u"rc"})));
  EXPECT_EQ(0, Async(Request(u"nothing", {u"rc"})));
  // Asynchronously an async-only command runs.
  EXPECT_EQ(0, Async(Request(u"asyncOnly", {u"rc"})));
  ASSERT_TRUE(window_->WaitForMessages(3, 5000));
  const auto messages = window_->Messages();
  EXPECT_EQ(ResultText(u"rc", u"-2"), messages[0].text);
  EXPECT_EQ(ResultText(u"rc", u"-3"), messages[1].text);
  EXPECT_EQ(ResultText(u"rc", u"0"), messages[2].text);
}

TEST_F(ExecutionTest, RequestParsing) {
  struct Case {
    const char* what;
    std::u16string request;
    std::int32_t code;
    std::u16string result;  // "old" when the variable must stay
  };
  // "t1" has no dot, so all of it is the instance name and the command is empty and unknown: -3.
  // "t9" already fails at the instance: -2. Without a comma the packet is empty, so there is no rc
  // name, nothing is delivered, and the command's default code 0 comes back. "t1.co.de" splits at
  // the first dot and leaves the unknown command "co.de".
  const Case cases[] = {
      {"white space around the names, any case",
       u"  t1 . CoDe ," + Packet({u"rc", u"code", u"5"}), 5, u"0000000000"},
      {"white space before the packet",
       u"t1.code,  \t" + Packet({u"rc", u"code", u"6"}), 6, u"0000000000"},
      {"no dot: all instance name", u"t1", -3, u"old"},
      {"no dot, unknown instance", u"t9", -2, u"old"},
      {"no comma: empty packet, the default code", u"t1.code", 0,
       u"0000000000"},
      {"odd strings: the last name gets an empty value",
       Request(u"echo", {u"rc", u"plainResult", u"v", u"plain"}), 0,
       u"00000000020000000001v0000000000"},
      {"a parameter given twice keeps its last value",
       Request(u"echo", {u"rc", u"plainResult", u"v", u"plain", u"first",
                         u"PLAIN", u"second"}),
       0, u"00000000020000000001v0000000006second"},
      {"parameter names are trimmed and case-blind",
       Request(u"echo", {u"rc", u" plainresult ", u"v", u"Plain", u"p"}), 0,
       u"00000000020000000001v0000000001p"},
      {"a NUL ends the instance name",
       std::u16string(u"t1\0.code,", 9) + Packet({u"rc"}), -3, u"old"},
      {"a NUL ends the command name and the request",
       std::u16string(u"t1.code\0,", 9) + Packet({u"rc", u"code", u"3"}), 0,
       u"0000000000"},
      {"an unknown command with a dot in it", u"t1.co.de," + Packet({u"rc"}),
       -3, u"old"},
  };
  for (const Case& c : cases) {
    std::u16string result;
    EXPECT_EQ(c.code, Sync(c.request, &result)) << c.what;
    EXPECT_EQ(c.result, result) << c.what;
  }
}

TEST_F(ExecutionTest, MissingRequestAndMissingResultVariable) {
  SysString variable = HostAllocString(u"keep");
  SysString before = variable;
  // A null request names no instance, as an empty one: -2, with nothing
  // delivered, and the caller's variable kept.
  EXPECT_EQ(-2, lib_->dispatch(nullptr));
  EXPECT_EQ(-2, lib_->dispatch_sync(nullptr, &variable));
  EXPECT_EQ(before, variable);
  EXPECT_EQ(u"keep", HostStringText(variable));
  HostFreeString(variable);
  // Without a result variable the call is still synchronous: the code comes
  // back and nothing goes to the window.
  SysString req = HostAllocString(Request(u"aba", {u"rc"}));
  EXPECT_EQ(0, lib_->dispatch_sync(req, nullptr));
  HostFreeString(req);
  req = HostAllocString(Request(u"code", {u"rc", u"code", u"4"}));
  EXPECT_EQ(4, lib_->dispatch_sync(req, nullptr));
  HostFreeString(req);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(0u, window_->MessageCount());
}

// Every framework code says why in one line at the trace window: -2 names
// the instance, -3 the command and the commands there are, -5 how the
// command may be called, -1 and -4 what left the handler, -6 what could
// not be made. A call that succeeds sends nothing.
TEST_F(ExecutionTest, EveryFrameworkCodeSaysWhy) {
  TraceWindow trace;
  SysString commands = nullptr;
  // The expected -3 line lists the instance's commands, so the list is read through
  // Plugin_Commands first and built into that case's text.
  ASSERT_EQ(0, lib_->get(u"Plugin_Commands", &commands));
  const std::string command_list = Utf8(HostStringText(commands));
  HostFreeString(commands);
  struct Case {
    const char* what;
    bool null_request;
    std::u16string request;
    bool sync;
    std::int32_t code;
    std::string line;  // empty: none
  };
  // The spaces around " nobody " and " nosuch " are trimmed before the names are quoted. The
  // Dispatch case for an unknown instance returns 0 but still writes its line, and it sends -2 to
  // the host window.
  const Case cases[] = {
      {"null request, DispatchSync", true, u"", true, -2,
       "DispatchSync: no request (a null string)"},
      {"null request, Dispatch", true, u"", false, -2,
       "Dispatch: no request (a null string)"},
      {"unknown instance", false, u" nobody .code," + Packet({u"rc"}), true, -2,
       "DispatchSync: no instance is loaded as \"nobody\""},
      {"unknown instance, Dispatch", false, u"nobody.code," + Packet({u"rc"}),
       false, 0, "Dispatch: no instance is loaded as \"nobody\""},
      {"unknown command", false, u"t1. nosuch ," + Packet({u"rc"}), true, -3,
       "t1.nosuch: no such command; the instance has " + command_list},
      {"async-only command called synchronously", false,
       u"t1.asyncOnly," + Packet({u"rc"}), true, -5,
       "t1.asyncOnly: the command can only be called through Dispatch"},
      {"unknown exception", false, u"t1.throwOther," + Packet({u"rc"}), true,
       -1, "throwOther: the command raised an unknown exception"},
      {"out of memory in the handler", false,
       u"t1.throwBadAlloc," + Packet({u"rc"}), true, -1,
       "throwBadAlloc: the command ran out of memory"},
      {"COM exception", false, u"t1.throwCom," + Packet({u"rc"}), true, -4,
       "throwCom: the command raised a COM exception"},
      {"success", false, u"t1.code," + Packet({u"rc"}), true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null request is passed as nullptr, not as an empty string, so that the "no request" lines
    // are reached.
    SysString request = c.null_request ? nullptr : HostAllocString(c.request);
    SysString result = HostAllocString(u"old");
    const std::int32_t code = c.sync ? lib_->dispatch_sync(request, &result)
                                     : lib_->dispatch(request);
    EXPECT_EQ(c.code, code);
    // Only the null requests are checked for an untouched result, because the other cases may
    // deliver into it.
    if (c.null_request) EXPECT_EQ(u"old", HostStringText(result));
    HostFreeString(result);
    HostFreeString(request);
    ASSERT_TRUE(WaitIdle());
    if (c.line.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(0u, trace.form.MessageCount());
    } else {
      ASSERT_TRUE(trace.form.WaitForMessages(1, 5000));
      EXPECT_EQ(std::vector<std::string>{c.line}, TraceLines(trace.form));
    }
    // Clearing after each round means every case sees only its own line.
    trace.form.ClearMessages();
  }
  // Only the asynchronous -2 of "nobody" reached the host window: a null
  // request has nowhere to send its code.
  ASSERT_EQ(1u, window_->MessageCount());
  EXPECT_EQ(ResultText(u"rc", u"-2"), window_->Messages()[0].text);
}

// -6: no thread for the command; the line says so.
TEST_F(ExecutionTest, ResourceErrorSaysWhatCouldNotBeMade) {
  TraceWindow trace;
  using FailFn = void(PELLORIN_CALL*)(std::int32_t n);
  // The library exports the TestFailThreadCreations hook, which is looked up by name and called
  // with 10 before the request so that the call ends in -6.
  auto fail = reinterpret_cast<FailFn>(lib_->Symbol("TestFailThreadCreations"));
  ASSERT_NE(nullptr, fail);
  fail(10);
  EXPECT_EQ(-6, Sync(Request(u"code", {u"rc"}), nullptr));
  ASSERT_TRUE(WaitIdle());
  // At least 12 lines are awaited, and only the last one is checked.
  ASSERT_TRUE(trace.form.WaitForMessages(12, 10000));
  const auto lines = TraceLines(trace.form);
  // 37 is the length of "Problem creating a thread!  Failure #", so only that fixed start is
  // compared and the number after it is not.
  EXPECT_EQ("Problem creating a thread!  Failure #",
            lines.back().substr(0, 37));
}

TEST_F(ExecutionTest, NoCommaDeliversNothingAsynchronously) {
  // "t1.aba" has no comma, so it runs with no packet and no result name.
  EXPECT_EQ(0, Async(u"t1.aba"));
  EXPECT_EQ(0, Async(Request(u"code", {u"rc", u"code", u"1"})));
  // The test fixes no order between the two requests: each expected text must appear exactly once,
  // and there must be four in all.
  ASSERT_TRUE(window_->WaitForMessages(4, 5000));
  ASSERT_TRUE(WaitIdle());
  // "aba" ran with no result name: only its own values arrive, no code.
  std::vector<std::u16string> texts;
  for (const auto& m : window_->Messages()) texts.push_back(m.text);
  for (const auto& t : {ResultText(u"a", u"1"), ResultText(u"b", u"2"),
                        ResultText(u"a", u"3"), ResultText(u"rc", u"1")}) {
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), t));
  }
  EXPECT_EQ(4u, texts.size());
}

// Drops the first ten units of Packet's text, its count, and puts the count 2 in front, giving the
// packet that echo returns with r holding value.
std::u16string EchoResult(const std::u16string& value) {
  return u"0000000002" + Packet({u"r", value}).substr(10);
}

TEST_F(ExecutionTest, MonikersExpandInFileParametersOnly) {
  ASSERT_EQ(0, SetText(u"Plugin_Moniker", Packet({u"data", u"C:\\App"})));
  struct Case {
    std::u16string value;
    std::u16string expanded;
  };
  // With "C:\App", a value that starts with "data" in any case has that part replaced by the path,
  // with one backslash between them: "database.ini" becomes "C:\App\base.ini", while "data\x.ini"
  // keeps its own backslash. "dat" is too short and "x\data\y.ini" holds the name only in its
  // middle, so both stay; the empty value stays empty.
  const Case with_plain_path[] = {
      {u"data\\x.ini", u"C:\\App\\x.ini"},
      {u"DATA\\x.ini", u"C:\\App\\x.ini"},
      {u"data", u"C:\\App\\"},
      {u"database.ini", u"C:\\App\\base.ini"},
      {u"dat", u"dat"},
      {u"x\\data\\y.ini", u"x\\data\\y.ini"},
      {u"", u""},
  };
  for (const Case& c : with_plain_path) {
    std::u16string result;
    ASSERT_EQ(0,
              Sync(Request(u"echo", {u"rc", u"path", c.value, u"result", u"r"}),
                   &result));
    EXPECT_EQ(EchoResult(c.expanded), result) << Utf8(c.value);
    // The same text in a parameter that is not a file is never changed.
    ASSERT_EQ(0, Sync(Request(u"echo",
                              {u"rc", u"plain", c.value, u"plainResult", u"r"}),
                      &result));
    EXPECT_EQ(EchoResult(c.value), result) << Utf8(c.value);
  }
  // A later Set replaces the path.
  ASSERT_EQ(0, SetText(u"Plugin_Moniker", Packet({u"data", u"C:\\App\\"})));
  // When the path ends in a backslash, no separator is added and none is removed, so "data\x.ini"
  // yields two backslashes.
  const Case with_slash[] = {
      {u"datax.ini", u"C:\\App\\x.ini"},
      {u"data\\x.ini", u"C:\\App\\\\x.ini"},
  };
  for (const Case& c : with_slash) {
    std::u16string result;
    // The parameter name "PATH" matches the file parameter "path" without regard to case.
    ASSERT_EQ(0,
              Sync(Request(u"echo", {u"rc", u"PATH", c.value, u"result", u"r"}),
                   &result));
    EXPECT_EQ(EchoResult(c.expanded), result) << Utf8(c.value);
  }
}

TEST_F(ExecutionTest, ParameterDefaultsComeFromTheManifest) {
  std::u16string result;
  // opt left out: its default; req and the OUT parameter: none, missing 1.
  ASSERT_EQ(0, Sync(Request(u"params", {u"rc"}), &result));
  EXPECT_EQ(
      ParsePacket(result),
      (std::vector<std::u16string>{u"resultMissing", u"1", u"result", u"<none>",
                                   u"reqMissing", u"1", u"req", u"<none>",
                                   u"optMissing", u"0", u"opt", u"dflt"}));
  // Given as empty texts: the empty text, not the default.
  ASSERT_EQ(
      0, Sync(Request(u"params", {u"rc", u"opt", u"", u"req", u""}), &result));
  EXPECT_EQ(ParsePacket(result),
            (std::vector<std::u16string>{
                u"resultMissing", u"1", u"result", u"<none>", u"reqMissing",
                u"0", u"req", u"", u"optMissing", u"0", u"opt", u""}));
}

TEST_F(ExecutionTest, CommandsPendingWhileACommandRuns) {
  EXPECT_EQ(0, GetNumber(u"Plugin_Commands_Pending"));
  ASSERT_EQ(0, Async(Request(u"sleep", {u"rc", u"ms", u"400"})));
  // The count is read as soon as Dispatch returns, while the 400 ms sleep still runs, so the one
  // command counts as pending.
  EXPECT_EQ(1, GetNumber(u"Plugin_Commands_Pending"));
  ASSERT_TRUE(window_->WaitForMessages(1, 5000));
  EXPECT_EQ(ResultText(u"rc", u"0"), window_->Messages()[0].text);
  ASSERT_TRUE(WaitIdle());
  // Once WaitIdle has returned, the finished command no longer counts.
  EXPECT_EQ(0, GetNumber(u"Plugin_Commands_Pending"));
}

TEST_F(ExecutionTest, MessagesPendingGrowWhileTheWindowIsBusy) {
  EXPECT_EQ(0, GetNumber(u"Plugin_Messages_Pending"));
  // SetBusy(150) makes the window spend 150 ms on each message, so aba's four results queue up
  // behind it.
  window_->SetBusy(150);
  ASSERT_EQ(0, Async(Request(u"aba", {u"rc"})));
  std::int32_t most = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (window_->MessageCount() < 4 &&
         std::chrono::steady_clock::now() < end) {
    // Polling every 5 ms keeps the highest count seen; with four messages and the window busy with
    // one at a time, at least two should wait at some point.
    most = std::max(most, GetNumber(u"Plugin_Messages_Pending"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(most, 2);
  ASSERT_TRUE(window_->WaitForMessages(4, 5000));
  // Once all four messages have arrived, the count is back to 0.
  EXPECT_EQ(0, GetNumber(u"Plugin_Messages_Pending"));
}

TEST_F(ExecutionTest, HandlerExceptionsBecomeFrameworkCodes) {
  struct Case {
    const char16_t* command;
    std::int32_t code;
  };
  // A COM exception maps to -4; an unknown exception and an out-of-memory exception both map to
  // -1.
  const Case cases[] = {
      {u"throwCom", -4}, {u"throwOther", -1}, {u"throwBadAlloc", -1}};
  for (const Case& c : cases) {
    std::u16string result;
    // The synchronous caller is released, with the value delivered before.
    EXPECT_EQ(c.code, Sync(Request(c.command, {u"rc"}), &result));
    // The packet is "before" = "1": the count 2, a name of 6 units and a value of 1 unit.
    EXPECT_EQ(u"00000000020000000006before00000000011", result);
  }
  for (const Case& c : cases) {
    window_->ClearMessages();
    ASSERT_EQ(0, Async(Request(c.command, {u"rc"})));
    ASSERT_TRUE(window_->WaitForMessages(2, 5000));
    const auto messages = window_->Messages();
    EXPECT_EQ(ResultText(u"before", u"1"), messages[0].text);
    // The asynchronous rc carries the same code as the synchronous return, as decimal text.
    EXPECT_EQ(ResultText(u"rc", Utf16(std::to_string(c.code))),
              messages[1].text);
  }
  ASSERT_TRUE(WaitIdle());
  // The threads cleaned up after themselves: the library still runs commands.
  std::u16string result;
  // The handler's code 3 coming back shows that dispatch still works after the three throws.
  EXPECT_EQ(3, Sync(Request(u"code", {u"rc", u"code", u"3"}), &result));
}

}  // namespace
}  // namespace pellorin_test
