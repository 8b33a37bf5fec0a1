// Fixture: the seam includes nothing above it.
#include "platform/file.h"
#include "foundation/text.h"
