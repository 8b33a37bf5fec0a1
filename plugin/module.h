// The library's life in its process: the ordered start-up list of
// module-wide objects and its reverse at unload, called from the process
// entry point (DllMain, or a constructor/destructor pair on posix).
//
// Start-up order: the four property holders, then for each command
// declaration its ManifestRegistration and its DispatchRegistration, then
// the MessagePump, last the ThreadRegistry. Detach first ends every command
// thread still registered, then destroys everything in reverse.
#pragma once
#include <string>
#include <vector>

namespace pellorin {

void ModuleAttach();
void ModuleDetach();

// True from the start of ModuleDetach: nothing is delivered any more.
bool ModuleDetaching();

// What the last ModuleAttach and ModuleDetach did, step by step, for tests:
// "property Plugin_Name" ..., "manifest getVal", "dispatch getVal" ...,
// "message pump", "thread registry", then "terminate command threads",
// "stop thread registry", "stop message pump", "release dispatch getVal",
// "release manifest getVal" ..., "release property Plugin_Name". Each
// ModuleAttach starts a new record.
std::vector<std::string> ModuleLifeRecord();

}  // namespace pellorin
