// The process entry point of our shared libraries on posix: a constructor
// and destructor pair around the module's start-up list.
#include "platform/posix/process_exit.h"
#include "plugin/module.h"

__attribute__((constructor)) static void LibraryAttach() {
  pellorin::ModuleAttach();
}
__attribute__((destructor)) static void LibraryDetach() {
  pellorin::ModuleDetach(platform::stand_in::ProcessExiting());
}
