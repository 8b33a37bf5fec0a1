// The process entry point of our shared libraries on posix: a constructor
// and destructor pair around the module's start-up list.
#include "library/module.h"
#include "platform/posix/process_exit.h"

__attribute__((constructor)) static void LibraryAttach() {
  pellorin::ModuleAttach(pellorin::PluginCommands());
}
__attribute__((destructor)) static void LibraryDetach() {
  pellorin::ModuleDetach(platform::stand_in::ProcessExiting());
}
