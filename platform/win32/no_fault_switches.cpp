// The product DLL carries no fault switches and no pauses: nothing outside
// it, not even a process that knows the name of the switches' shared
// section or sets the pause variable, can make its threads or file
// operations fail or stop, and no operation pays for looking them up. Linked
// into the product in place of fault.cpp.
#include "platform/fault_state.h"

namespace platform {
namespace fault {

bool Take(Kind) { return false; }
void PauseAt(Step) {}

}  // namespace fault
}  // namespace platform
