// The test plug-in's commands: small handlers that exercise the framework's
// delivery, error and threading paths.
#include "tests/support/test_commands.h"

#include <new>
#include <stdexcept>

#include "execution/call_context.h"
#include "foundation/plugin_string.h"
#include "platform/com_error.h"
#include "platform/thread.h"
#include "plugin/catalogue.h"
#include "plugin/properties.h"

namespace pellorin {

namespace {

constexpr std::int32_t kIn = 0;
constexpr std::int32_t kOut = 1;

PluginString Param(CallContext& c, const Unit* name) {
  return PluginString(c.GetParam(name));
}

// sleep: waits "ms" milliseconds, then sets "result" to "slept" and returns
// "code" (0 when not given).
int DescribeSleep(ManifestRegistration& r) {
  r.AddParameter(u"ms", u"Milliseconds to sleep.", 0, kIn, 0, u"", u"");
  r.AddParameter(u"code", u"Return code.", 0, kIn, 1, u"0", u"");
  r.AddParameter(u"result", u"Receives \"slept\".", 0, kOut, 0, u"", u"");
  return 0;
}
std::int32_t Sleep(PluginInstance*, CallContext& c) {
  platform::Sleep(static_cast<std::uint32_t>(ReadAtol(Param(c, u"ms"))));
  c.SetResult(u"result", PluginString("slept"));
  return ReadAtol(Param(c, u"code"));
}

// throwCom / throwOther: deliver ("before", "1"), then throw.
std::int32_t ThrowCom(PluginInstance*, CallContext& c) {
  c.PostValue(PluginString("before"), PluginString("1"));
  platform::ThrowComError(static_cast<std::int32_t>(0x80004005u));
}
std::int32_t ThrowOther(PluginInstance*, CallContext& c) {
  c.PostValue(PluginString("before"), PluginString("1"));
  throw std::runtime_error("not a COM error");
}
std::int32_t ThrowBadAlloc(PluginInstance*, CallContext& c) {
  c.PostValue(PluginString("before"), PluginString("1"));
  throw std::bad_alloc();
}

// aba: delivers a = 1, b = 2, a = 3.
std::int32_t Aba(PluginInstance*, CallContext& c) {
  c.PostValue(PluginString("a"), PluginString("1"));
  c.PostValue(PluginString("b"), PluginString("2"));
  c.PostValue(PluginString("a"), PluginString("3"));
  return 0;
}

// setAbc: sets its OUT parameter "result" to "abc".
int DescribeSetAbc(ManifestRegistration& r) {
  r.AddParameter(u"result", u"Receives \"abc\".", 0, kOut, 0, u"", u"");
  return 0;
}
std::int32_t SetAbc(PluginInstance*, CallContext& c) {
  c.SetResult(u"result", PluginString("abc"));
  return 0;
}

// echo: sets "result" to the file parameter "path" and "plainResult" to the
// parameter "plain", which is not a file parameter.
int DescribeEcho(ManifestRegistration& r) {
  r.AddParameter(u"path", u"A file.", 1, kIn, 0, u"", u"");
  r.AddParameter(u"plain", u"Not a file.", 0, kIn, 0, u"", u"");
  r.AddParameter(u"result", u"Receives path.", 0, kOut, 0, u"", u"");
  r.AddParameter(u"plainResult", u"Receives plain.", 0, kOut, 0, u"", u"");
  return 0;
}
std::int32_t Echo(PluginInstance*, CallContext& c) {
  c.SetResult(u"result", Param(c, u"path"));
  c.SetResult(u"plainResult", Param(c, u"plain"));
  return 0;
}

// params: reports what GetParam returns for "opt" (optional, default
// "dflt"), "req" (required) and "result" (OUT), as value and missing flag.
int DescribeParams(ManifestRegistration& r) {
  r.AddParameter(u"opt", u"Optional.", 0, kIn, 1, u"dflt", u"");
  r.AddParameter(u"req", u"Required.", 0, kIn, 0, u"", u"");
  r.AddParameter(u"result", u"OUT.", 0, kOut, 0, u"", u"");
  return 0;
}
std::int32_t Params(PluginInstance*, CallContext& c) {
  for (const char* name : {"opt", "req", "result"}) {
    PluginString key(name);
    std::int32_t missing = -1;
    const Unit* value = c.GetParam(key.Text(), &missing);
    PluginString flag;
    flag.Format(u"%d", missing);
    c.PostValue(
        key, value == nullptr ? PluginString("<none>") : PluginString(value));
    c.PostValue(key + "Missing", flag);
  }
  return 0;
}

// code: returns "code" and delivers nothing.
int DescribeCode(ManifestRegistration& r) {
  r.AddParameter(u"code", u"Return code.", 0, kIn, 1, u"0", u"");
  return 0;
}
std::int32_t Code(PluginInstance*, CallContext& c) {
  return ReadAtol(Param(c, u"code"));
}

// asyncOnly: may not be called synchronously.
std::int32_t AsyncOnly(PluginInstance*, CallContext&) { return 0; }

const CommandDeclaration kDeclarations[] = {
    {u"sleep", u"Sleeps.", DescribeSleep, Sleep, 0},
    {u"throwCom", u"Throws a COM error.", nullptr, ThrowCom, 0},
    {u"throwOther", u"Throws something else.", nullptr, ThrowOther, 0},
    {u"throwBadAlloc", u"Runs out of memory.", nullptr, ThrowBadAlloc, 0},
    {u"aba", u"Delivers a, b, a.", nullptr, Aba, 0},
    {u"setAbc", u"Sets result to abc.", DescribeSetAbc, SetAbc, 0},
    {u"echo", u"Echoes a file parameter.", DescribeEcho, Echo, 0},
    {u"params", u"Reports its parameters.", DescribeParams, Params, 0},
    {u"code", u"Returns a code.", DescribeCode, Code, 0},
    {u"asyncOnly", u"Asynchronous only.", nullptr, AsyncOnly, 1},
};

}  // namespace

const CommandTable kTestCommands = {
    kDeclarations,
    static_cast<int>(sizeof(kDeclarations) / sizeof(kDeclarations[0]))};

}  // namespace pellorin
