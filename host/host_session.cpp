#include "host/host_session.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "client/packet.h"
#include "client/sys_string.h"
#include "client/utf8.h"
#include "host/command_check.h"
#include "host/console.h"
#include "host/script.h"
#include "host/trace_line.h"
#include "host/window_names.h"

namespace host {

using pellorin_client::DecodePacket;
using pellorin_client::EncodePacket;
using pellorin_client::Utf16ToUtf8;
using pellorin_client::Utf8ToUtf16;
namespace client = pellorin_client;

namespace {

bool StartsWith(const std::u16string& text, const char16_t* marker) {
  return text.compare(0, kMarkerLength, marker) == 0;
}

// A name for the return-code variable that no parameter value uses, so that
// it cannot be mistaken for an OUT variable.
std::string ReturnCodeName(const std::vector<Parameter>& params) {
  for (int n = 0;; ++n) {
    const std::string name = n == 0 ? "rc" : "rc" + std::to_string(n);
    bool taken = false;
    for (const auto& p : params) taken = taken || p.second == name;
    if (!taken) return name;
  }
}

}  // namespace

std::u16string HostSession::GetText(const std::u16string& key,
                                    std::int32_t* status) {
  client::SysString value = nullptr;
  const std::int32_t s = library_.get(key.c_str(), &value);
  if (status != nullptr) *status = s;
  std::u16string text = client::StringText(value);
  client::FreeString(value);
  return text;
}

void HostSession::OnTraceMessage(const std::u16string& text) {
  output_->ErrorLine(TraceLine(text));
  trace_lines_.fetch_add(1);
}

bool HostSession::Start(const Options& options) {
  std::string error;
  const std::string path = options.library.empty()
                               ? client::Library::ProgramFolder() +
                                     client::Library::Separator() +
                                     client::Library::ProductFileName()
                               : options.library;
  if (!library_.Load(path, &error)) {
    output_->Error(error);
    return false;
  }
  if (!host_window_.Create({kHostWindowClass},
                           [this](const pellorin_client::CopyData& m) {
                             inbox_.Push(m.text);
                           })) {
    // Windows always has a desktop; Wine without a display has none until
    // its null graphics driver is chosen.
    output_->Error(
        "cannot create the receiving window (under Wine without a display, "
        "choose the null graphics driver: wine reg add "
        "'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f)");
    return false;
  }
  // The library sends its trace lines to the trace window of its own
  // process first, so every host sees the lines of its own commands.
  if (!trace_window_.Create(
          {kTraceWindowClass, "", 0, kTracePictureBoxClass, kTraceWindowText},
          [this](const pellorin_client::CopyData& m) {
            OnTraceMessage(m.text);
          })) {
    output_->Error("cannot create the trace window");
    if (options.trace_window) return false;
  }
  // Window handles of a 32-bit process fit the library's 32-bit handle.
  const auto handle = static_cast<std::int32_t>(host_window_.handle());
  library_.set(u"Plugin_Window", Utf8ToUtf16(std::to_string(handle)).c_str());
  if (!options.monikers.empty()) {
    std::vector<std::u16string> fields;
    for (const auto& m : options.monikers) {
      fields.push_back(Utf8ToUtf16(m.first));
      fields.push_back(Utf8ToUtf16(m.second));
    }
    library_.set(u"Plugin_Moniker", EncodePacket(fields).c_str());
  }
  if (library_.on_load(Utf8ToUtf16(options.alias).c_str()) != 0) {
    output_->Error("the library refused to load the alias " + options.alias);
    return false;
  }
  loaded_ = true;
  manifest_ = ReadManifest(GetText(u"Plugin_Manifest", nullptr));
  return true;
}

void HostSession::WaitForTraceLine(int traced_before) {
  // Another library may send none: then this costs the wait, on failure only.
  // Under load a line may take a while: it has a sending thread of its own.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (trace_lines_.load() == traced_before &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void HostSession::WaitForQueuedMessages() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::int32_t pending = 1;
  while (std::chrono::steady_clock::now() < deadline) {
    GetText(u"Plugin_Messages_Pending", &pending);
    if (pending <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void HostSession::Finish() {
  if (loaded_) {
    WaitForQueuedMessages();
    library_.on_unload(Utf8ToUtf16(options_.alias).c_str());
    loaded_ = false;
  }
  library_.Unload();
}

void HostSession::PrintPairs(const std::vector<std::u16string>& strings) {
  for (std::size_t i = 0; i < strings.size(); i += 2) {
    const std::u16string value = i + 1 < strings.size() ? strings[i + 1] : u"";
    output_->Line(Utf16ToUtf8(strings[i]) + "=" + Utf16ToUtf8(value));
  }
}

int HostSession::RunSync(const Command& command,
                         const std::u16string& request) {
  client::SysString request_string = client::NewString(request);
  client::SysString result = nullptr;
  const int traced_before = trace_lines_.load();
  const std::int32_t code = library_.dispatch_sync(request_string, &result);
  client::FreeString(request_string);
  const std::u16string packet = client::StringText(result);
  client::FreeString(result);
  // A failing command's diagnostic line may still be on its way to the
  // trace window: it is printed before the code. The library sends one for
  // every code other than 0.
  if (code != 0) {
    WaitForQueuedMessages();
    WaitForTraceLine(traced_before);
  }
  if (command.raw) {
    output_->Line(Utf16ToUtf8(packet));
  } else {
    PrintPairs(DecodePacket(packet));
  }
  output_->Line(manifest_.DescribeCode(code));
  return code == 0 ? kExitSuccess : kExitCommandFailed;
}

int HostSession::RunAsync(const Command& command, const std::u16string& request,
                          const std::u16string& rc_name) {
  inbox_.Clear();
  client::SysString request_string = client::NewString(request);
  const std::int32_t started = library_.dispatch(request_string);
  client::FreeString(request_string);
  if (started != 0) {
    output_->Line(manifest_.DescribeCode(started));
    return kExitCommandFailed;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options_.timeout_seconds);
  std::u16string text;
  while (inbox_.Pop(deadline, &text)) {
    if (command.raw) output_->Line(Utf16ToUtf8(text));
    if (!StartsWith(text, kResultMarker)) {
      if (!command.raw)
        output_->Line("(unexpected message) " + Utf16ToUtf8(text));
      continue;
    }
    const auto fields = DecodePacket(text, kMarkerLength);
    if (!command.raw) PrintPairs(fields);
    if (fields.size() >= 2 && fields[0] == rc_name) {
      const auto code =
          static_cast<std::int32_t>(std::atol(Utf16ToUtf8(fields[1]).c_str()));
      output_->Line(manifest_.DescribeCode(code));
      return code == 0 ? kExitSuccess : kExitCommandFailed;
    }
  }
  output_->Error("no return code arrived within " +
                 std::to_string(options_.timeout_seconds) + " s");
  return kExitNoAnswer;
}

bool HostSession::CheckCommands(const std::vector<Command>& commands,
                                bool script) {
  bool runnable = true;
  for (const auto& command : commands) {
    const CommandCheck check = CheckCommand(manifest_, options_.alias, command);
    const std::string where =
        script ? "script line " + std::to_string(command.line_number) + ": "
               : "";
    // Alone, the command still runs, so that its code shows what the
    // library does with it; a script stops before its first line instead.
    for (const auto& e : check.errors)
      output_->Error(where + (script ? "" : "warning: ") + e);
    for (const auto& w : check.warnings) output_->Error(where + "warning: " + w);
    runnable = runnable && (!script || check.errors.empty());
  }
  return runnable;
}

int HostSession::RunCommand(const Command& command) {
  std::vector<Parameter> params = command.params;
  // Every OUT parameter names a host variable; one that is not given would
  // make its value vanish, so it gets a variable of its own name.
  if (const ManifestCommand* declared = manifest_.FindCommand(command.name)) {
    for (const auto& out : declared->out_params) {
      bool given = false;
      for (const auto& p : params) given = given || EqualNoCase(p.first, out);
      if (!given) params.push_back({out, out});
    }
  }
  const std::u16string rc_name = Utf8ToUtf16(ReturnCodeName(params));
  std::vector<std::u16string> fields = {rc_name};
  for (const auto& p : params) {
    fields.push_back(Utf8ToUtf16(p.first));
    fields.push_back(Utf8ToUtf16(p.second));
  }
  const std::u16string request = Utf8ToUtf16(options_.alias) + u"." +
                                 Utf8ToUtf16(command.name) + u"," +
                                 EncodePacket(fields);
  return command.async ? RunAsync(command, request, rc_name)
                       : RunSync(command, request);
}

int HostSession::Run(const Options& options) {
  options_ = options;
  if (options.help) {
    output_->Text(HelpText());
    return kExitSuccess;
  }
  std::vector<Command> commands;
  if (!options.script.empty()) {
    std::string text;
    if (options.script == "-") {
      text = ReadStandardInput();
    } else if (!ReadWholeFile(options.script, &text)) {
      output_->Error("cannot read the script " + options.script);
      return kExitUsage;
    }
    std::string error;
    if (!ReadScript(text, &commands, &error)) {
      output_->Error(error);
      return kExitUsage;
    }
    for (auto& c : commands) {
      c.async = c.async || options.async;
      c.raw = c.raw || options.raw;
    }
  } else if (options.has_command) {
    commands.push_back(options.command);
  }
  if (!Start(options)) {
    Finish();
    return kExitUsage;
  }
  if (options.manifest)
    output_->Text(ManifestBytes(GetText(u"Plugin_Manifest", nullptr)));
  if (options.commands)
    output_->Line(Utf16ToUtf8(GetText(u"Plugin_Commands", nullptr)));
  if (options.aliases)
    output_->Line(Utf16ToUtf8(GetText(u"Plugin_Aliases", nullptr)));
  if (!CheckCommands(commands, !options.script.empty())) {
    Finish();
    return kExitUsage;
  }
  int status = kExitSuccess;
  for (const auto& command : commands) {
    if (!options.script.empty()) output_->Line("> " + command.line);
    const int s = RunCommand(command);
    if (s > status) status = s;
    // A late return code could be taken for the next command's own.
    if (s == kExitNoAnswer) break;
  }
  // Alone, the trace window stays open for other hosts until input ends.
  if (options.trace_window && commands.empty() && options.script.empty()) {
    ReadStandardInput();
  }
  Finish();
  return status;
}

}  // namespace host
