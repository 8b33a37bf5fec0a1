// Fixture: the client stands beside the core, not on it.
#include "foundation/text.h"
#include "execution/dispatch.h"
