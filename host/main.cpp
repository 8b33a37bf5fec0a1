// pellorin-host: runs commands of the Pellorin library from a shell.
#include "host/console.h"
#include "host/host_session.h"
#include "host/options.h"
#include "host/output.h"

int main(int argc, char** argv) {
  host::PrepareConsole();
  host::Output output;
  host::Options options;
  std::string error;
  if (!host::ParseOptions(host::Arguments(argc, argv), &options, &error)) {
    output.Error(error);
    return host::kExitUsage;
  }
  host::HostSession session(&output);
  return session.Run(options);
}
