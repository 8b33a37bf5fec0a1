// Fixture: a test belongs to no layer.
#include "tests/support/ini/files.h"
#include "library/module.h"
