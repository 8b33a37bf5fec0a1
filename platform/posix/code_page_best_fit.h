// Best-fit bytes of the stand-in's Windows-1252 conversion.
#pragma once

#include "platform/types.h"

namespace platform {

// The byte Windows substitutes for a unit the code page cannot hold exactly,
// or -1 when it substitutes the default character.
int BestFitByte(Unit u);

}  // namespace platform
