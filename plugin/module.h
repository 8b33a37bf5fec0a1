// The library's life in its process: the ordered start-up list of
// module-wide objects and its reverse at unload, called from the process
// entry point (DllMain, or a constructor/destructor pair on posix).
//
// Start-up order: the four property holders, then for each command
// declaration its ManifestRegistration and its DispatchRegistration, then
// the MessagePump (without its sender thread, which starts on the first call
// that needs it), last the ThreadRegistry. Detach first ends every command
// thread, then destroys everything in reverse. At process exit detach only
// stops deliveries: other threads are gone (Windows) or about to be, maybe
// in the middle of holding a lock, so nothing is waited for, sent or freed.
#pragma once
#include <string>
#include <vector>

namespace pellorin {

void ModuleAttach();
void ModuleDetach(bool process_exit = false);

// True from the start of ModuleDetach: nothing is delivered any more.
bool ModuleDetaching();
// True while ModuleDetach is ending the commands (and for good at process
// exit): file work fails at its next block read, so that a command on a big
// file ends soon by itself.
bool ModuleStoppingCommands();
// True once ModuleDetach has ended every thread of ours for an unload within
// a running process (false before, and at process exit): only then may an
// object be freed that a thread of ours could have been using.
bool ModuleUnloaded();

// What the last ModuleAttach and ModuleDetach did, step by step, for tests:
// "property Plugin_Name" ..., "manifest getVal", "dispatch getVal" ...,
// "message pump", "thread registry", then "terminate command threads",
// "stop thread registry", "stop message pump", "release dispatch getVal",
// "release manifest getVal" ..., "release property Plugin_Name"; at process
// exit only "abandon message pump". Each ModuleAttach starts a new record.
std::vector<std::string> ModuleLifeRecord();

}  // namespace pellorin
