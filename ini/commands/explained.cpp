// The trace line of a command that failed.
#include "execution/host_messaging.h"
#include "ini/commands/commands.h"

namespace pellorin {

std::int32_t Explained(const Unit* command, const PluginString& file,
                       std::int32_t code, const Failure& why) {
  if (code != 0) TraceText(why.Line(command, file, code), PluginString());
  return code;
}

}  // namespace pellorin
