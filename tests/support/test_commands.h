// The commands of the test plug-in: sleep, throwCom, throwOther,
// throwBadAlloc, aba, setAbc, echo, params, code and asyncOnly.
#pragma once
#include "plugin/catalogue.h"

namespace pellorin {

extern const CommandTable kTestCommands;

}  // namespace pellorin
