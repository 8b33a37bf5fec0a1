// The process entry point of our DLLs.
#include <windows.h>

#include "library/module.h"

// The C++ runtime linked into this DLL sets aside an emergency pool for
// exceptions at every load and keeps it to the end of the process unless
// asked; this frees it.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// TLS indexes allocated by code linked into this DLL. The threads runtime
// that the toolchain links in statically allocates one at every load and
// never frees it, so a host that loads and frees the DLL some thousand times
// would run out of indexes (and the runtime then aborts the process). Every
// allocation goes through RecordingTlsAlloc instead of the system's import,
// and the unload frees what is still allocated.
constexpr LONG kMaxIndexes = 8;
DWORD g_indexes[kMaxIndexes];
LONG g_index_count = 0;

FARPROC SystemFunction(const char* name) {
  return ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
}

// Looks the system's function up at every call: a guarded static would take
// the threads runtime's own locks, inside whose set-up this is called.
DWORD WINAPI RecordingTlsAlloc() {
  const auto alloc =
      reinterpret_cast<DWORD(WINAPI*)()>(SystemFunction("TlsAlloc"));
  const DWORD index = alloc == nullptr ? TLS_OUT_OF_INDEXES : alloc();
  if (index != TLS_OUT_OF_INDEXES) {
    const LONG slot = ::InterlockedIncrement(&g_index_count) - 1;
    if (slot < kMaxIndexes) {
      g_indexes[slot] = index;
    } else {
      ::InterlockedDecrement(&g_index_count);
    }
  }
  return index;
}

// Frees the indexes still allocated, at the very end of an unload: nothing
// of this DLL runs on any thread afterwards.
void FreeRecordedTlsIndexes() {
  for (LONG i = g_index_count; i-- > 0;) ::TlsFree(g_indexes[i]);
  g_index_count = 0;
}

}  // namespace

// Takes the place of the import table's entry for TlsAlloc in this DLL; the
// linker then takes no import of TlsAlloc from the system library.
#if defined(__i386__)
extern "C" void* pellorin_tls_alloc_import __asm__("__imp__TlsAlloc@0");
#else
extern "C" void* pellorin_tls_alloc_import __asm__("__imp_TlsAlloc");
#endif
void* pellorin_tls_alloc_import = reinterpret_cast<void*>(&RecordingTlsAlloc);

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    pellorin::ModuleAttach(pellorin::PluginCommands());
  } else if (reason == DLL_PROCESS_DETACH) {
    // A reserved argument that is not null means the process is exiting:
    // the system has already ended every other thread.
    const bool process_exit = reserved != nullptr;
    pellorin::ModuleDetach(process_exit);
    if (!process_exit) {
      __gnu_cxx::__freeres();
      FreeRecordedTlsIndexes();
    }
  }
  return TRUE;
}
