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

#include "plugin/catalogue.h"

namespace pellorin {

// Builds the start-up list with the plug-in's commands; nothing when the
// module is attached already.
void ModuleAttach(const CommandTable& commands);
// Ends every command thread, then destroys everything in reverse. At process
// exit only deliveries are stopped (see above).
void ModuleDetach(bool process_exit = false);

// The command table of this DLL, which its process entry point hands to
// ModuleAttach: defined by each DLL beside its entry point.
const CommandTable& PluginCommands();

#ifdef PELLORIN_TESTING
// What the last ModuleAttach and ModuleDetach did, step by step (the test
// build only):
// "property Plugin_Name" ..., "manifest getVal", "dispatch getVal" ...,
// "message pump", "thread registry", then "terminate command threads",
// "stop thread registry", "stop message pump", "release dispatch getVal",
// "release manifest getVal" ..., "release property Plugin_Name"; at process
// exit only "abandon message pump". Each ModuleAttach starts a new record.
std::vector<std::string> ModuleLifeRecord();
#endif

}  // namespace pellorin
