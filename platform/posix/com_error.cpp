// The stand-in has no COM runtime, so its COM error exception is a type of
// ours in that role: it carries the HRESULT, as _com_error does.
#include "platform/com_error.h"

#include <cxxabi.h>

namespace platform {
namespace {

class ComError {
 public:
  explicit ComError(std::int32_t hresult) : hresult_(hresult) {}
  std::int32_t Error() const { return hresult_; }

 private:
  std::int32_t hresult_;
};

}  // namespace

void ThrowComError(std::int32_t hresult) { throw ComError(hresult); }

int RunGuarded(void (*fn)(void* arg), void* arg) {
  try {
    fn(arg);
  } catch (const ComError&) {
    return 1;
  } catch (abi::__forced_unwind&) {
    // ExitThread unwinds the stack this way; it must go on to the end.
    throw;
  } catch (...) {
    return 2;
  }
  return 0;
}

}  // namespace platform
