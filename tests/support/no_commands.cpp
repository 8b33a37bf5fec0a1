// An empty command list, for framework tests that register commands of
// their own.
#include "plugin/catalogue.h"

namespace pellorin {
const CommandDeclaration kCommandDeclarations[1] = {};
const int kCommandDeclarationCount = 0;
}  // namespace pellorin
