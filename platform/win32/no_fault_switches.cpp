// The product DLL carries no fault switches: nothing outside it, not even a
// process that knows the name of the switches' shared section, can make its
// threads or file operations fail, and no operation pays for looking the
// section up. Linked into the product in place of fault.cpp.
#include "platform/fault_state.h"

namespace platform {
namespace fault {

bool Take(Kind) { return false; }

}  // namespace fault
}  // namespace platform
