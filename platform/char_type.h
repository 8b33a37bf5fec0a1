// Character classification of the system (GetStringTypeW, CT_CTYPE1).
#pragma once

#include "platform/types.h"

namespace platform {

// True when the system classes the unit as space (C1_SPACE). Asked only for
// units from U+0100 upward; U+FFFF is never space.
bool IsSystemSpace(Unit u);

}  // namespace platform
