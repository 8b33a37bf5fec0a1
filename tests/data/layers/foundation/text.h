// Fixture of the layering check: one include down, one up.
#include "platform/types.h"
#include "plugin/catalogue.h"
