// The stand-in's space class from U+0100 upward: exactly the units that
// GetStringTypeW (CT_CTYPE1) classes as C1_SPACE under Wine, recorded by
// enumerating U+0100..U+FFFF there (the test keeps both targets in step).
#include "platform/char_type.h"

namespace platform {

bool IsSystemSpace(Unit u) {
  switch (u) {
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return u >= 0x2000 && u <= 0x200A;
  }
}

}  // namespace platform
