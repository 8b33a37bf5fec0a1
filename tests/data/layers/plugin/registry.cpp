// Fixture: an include up that the check is told to allow.
#include "library/module.h"
