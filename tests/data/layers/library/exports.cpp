// Fixture: an include that names no folder of ours.
#include "ini/commands/commands.h"
#include "missing/thing.h"
