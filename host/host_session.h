// One run of pellorin-host: loads the library, opens the receiving window
// and a trace window, loads the instance, runs the commands and prints what
// comes back. The library's trace lines (a failing command's diagnostic
// line among them) go to standard error.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "client/library.h"
#include "host/manifest_reader.h"
#include "host/message_inbox.h"
#include "host/options.h"
#include "host/output.h"
#include "client/receiving_window.h"

namespace host {

// Exit statuses of pellorin-host.
constexpr int kExitSuccess = 0;
constexpr int kExitCommandFailed = 1;  // a command returned a non-zero code
constexpr int kExitUsage = 2;          // bad usage, library unusable
constexpr int kExitNoAnswer = 3;       // no return code within the time-out

class HostSession {
 public:
  explicit HostSession(Output* output) : output_(output) {}
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Runs everything that `options` asks for; returns the exit status.
  int Run(const Options& options);

 private:
  bool Start(const Options& options);
  void Finish();
  // Runs one command; returns its exit status contribution.
  int RunCommand(const Command& command);
  int RunSync(const Command& command, const std::u16string& request);
  int RunAsync(const Command& command, const std::u16string& request,
               const std::u16string& rc_name);
  std::u16string GetText(const std::u16string& key, std::int32_t* status);
  void PrintPairs(const std::vector<std::u16string>& strings);
  // Checks the commands against the manifest before any runs: a single
  // command gets warnings and runs; a script with an unknown command or
  // parameter on any line runs nothing. False when nothing may run.
  bool CheckCommands(const std::vector<Command>& commands, bool script);
  void OnTraceMessage(const std::u16string& text);
  void WaitForQueuedMessages();
  // Waits a moment for a trace line after the first traced_before ones.
  void WaitForTraceLine(int traced_before);

  Output* output_;
  Options options_;
  Manifest manifest_;
  MessageInbox inbox_;
  // Declared before the library so that they outlive it: unloading the
  // library sends what it still has queued to these windows.
  pellorin_client::ReceivingWindow host_window_;
  pellorin_client::ReceivingWindow trace_window_;
  pellorin_client::Library library_;
  bool loaded_ = false;
  std::atomic<int> trace_lines_{0};  // printed so far
};

}  // namespace host
