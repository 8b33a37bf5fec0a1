// The process entry point of our DLLs.
#include <windows.h>

#include "library/module.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    pellorin::ModuleAttach(pellorin::PluginCommands());
  } else if (reason == DLL_PROCESS_DETACH) {
    pellorin::ModuleDetach();
  }
  return TRUE;
}
