// The test plug-in DLL's command table: the test commands.
#include "library/module.h"
#include "tests/support/test_commands.h"

namespace pellorin {

const CommandTable& PluginCommands() { return kTestCommands; }

}  // namespace pellorin
