// Fixture: a name without a folder stands beside the file.
#include "grammar_tables.h"
