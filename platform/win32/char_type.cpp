// The system's character classification (CT_CTYPE1, C1_SPACE).
#include "platform/char_type.h"

#include <windows.h>

namespace platform {

bool IsSystemSpace(Unit u) {
  const WCHAR w = static_cast<WCHAR>(u);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &w, 1, &type)) return false;
  return (type & C1_SPACE) != 0;
}

}  // namespace platform
