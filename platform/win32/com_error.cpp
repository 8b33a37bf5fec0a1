// The COM error exception of the toolchain (_com_error from <comdef.h>).
#include "platform/com_error.h"

#include <comdef.h>

namespace platform {

void ThrowComError(std::int32_t hresult) {
  throw _com_error(static_cast<HRESULT>(hresult));
}

int RunGuarded(void (*fn)(void* arg), void* arg) {
  try {
    fn(arg);
  } catch (const _com_error&) {
    return 1;
  } catch (...) {
    return 2;
  }
  return 0;
}

}  // namespace platform
