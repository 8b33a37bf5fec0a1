// The product DLL's command table: the six INI commands.
#include "ini/commands/commands.h"
#include "library/module.h"

namespace pellorin {

const CommandTable& PluginCommands() { return kIniCommands; }

}  // namespace pellorin
