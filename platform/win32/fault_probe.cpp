// A small DLL for the fault switch test: it links the seam on its own, as
// the plug-in does, and creates a thread when asked.
#include <windows.h>

#include "platform/thread.h"

extern "C" __declspec(dllexport) int ProbeThreadCreation() {
  platform::Handle thread = platform::CreateSuspendedThread(
      [](void*) -> std::uint32_t { return 0; }, nullptr, nullptr);
  if (thread == nullptr) return static_cast<int>(platform::LastError());
  // Let it end by itself: code of this DLL must not run after FreeLibrary.
  platform::ResumeThread(thread);
  platform::WaitForSingleObject(thread, platform::kInfinite);
  platform::CloseHandle(thread);
  return 0;
}
