// Test commands (filled in with the command execution work).
#include "plugin/catalogue.h"

namespace pellorin {
const CommandDeclaration kCommandDeclarations[1] = {};
const int kCommandDeclarationCount = 0;
}  // namespace pellorin
