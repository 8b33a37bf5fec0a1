// LibraryLoader: loads a built plug-in library the way a host does
// (LoadLibraryW + GetProcAddress under Windows, dlopen + dlsym natively),
// exposes its six exports as typed function pointers, and makes and frees
// system strings with the host's allocator. Test support only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

#ifdef _WIN32
#define PELLORIN_CALL __stdcall
#else
#define PELLORIN_CALL
#endif

namespace pellorin_test {

using platform::SysString;
using platform::Unit;

using OnLoadFn = std::int32_t(PELLORIN_CALL*)(const Unit* name);
using OnUnloadFn = std::int32_t(PELLORIN_CALL*)(const Unit* name);
using GetFn = std::int32_t(PELLORIN_CALL*)(const Unit* name, SysString* result);
using SetFn = std::int32_t(PELLORIN_CALL*)(const Unit* name, const Unit* value);
using DispatchFn = std::int32_t(PELLORIN_CALL*)(SysString request);
using DispatchSyncFn = std::int32_t(PELLORIN_CALL*)(SysString request,
                                                    SysString* result);

class LibraryLoader {
 public:
  // Loads file_name from the folder of the running test executable (or the
  // folder above it, where the build puts its libraries). Loaded() tells
  // whether that worked and all six exports were found.
  explicit LibraryLoader(const std::string& file_name);
  ~LibraryLoader();  // unloads, if still loaded
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  bool Loaded() const { return handle_ != nullptr && exports_found_; }
  const std::string& Error() const { return error_; }
  // Unloads now (process detach of the library runs).
  void Unload();

  OnLoadFn on_load = nullptr;
  OnUnloadFn on_unload = nullptr;
  GetFn get = nullptr;
  SetFn set = nullptr;
  DispatchFn dispatch = nullptr;
  DispatchSyncFn dispatch_sync = nullptr;

  // Any further export (test hooks), or null.
  void* Symbol(const char* name) const;

  // Whether a library of this file name is mapped into the process now.
  static bool IsMapped(const std::string& file_name);

 private:
  void* handle_ = nullptr;
  bool exports_found_ = false;
  std::string error_;
};

// System strings as the host makes and frees them (oleaut32 under Windows,
// the stand-in allocator natively).
SysString HostAllocString(const std::u16string& text);
void HostFreeString(SysString s);
// The unit count the allocator keeps for s.
std::uint32_t HostStringLength(SysString s);
// The units of s (by its kept length); "" for null.
std::u16string HostStringText(SysString s);

// The kernel objects this process has open: the system's handle count under
// Windows, the stand-in's open objects natively.
std::size_t OpenHandleCount();

// Whether COM is initialised on the calling thread: probed with a
// balanced CoInitialize under Windows, read from the stand-in's count
// natively.
bool ComInitialisedOnThisThread();

// UTF-8 <-> UTF-16 for readable assertions; a lone surrogate becomes U+FFFD.
std::u16string Utf16(const std::string& utf8);
std::string Utf8(const std::u16string& text);
std::string Utf8(const Unit* text);  // NUL-terminated; "" for null

// A field packet of the given strings ("%010d" count, then lengths+texts).
std::u16string Packet(const std::vector<std::u16string>& fields);

// The strings of the field packet that starts at start; empty when the text
// is not a well-formed packet.
std::vector<std::u16string> ParsePacket(const std::u16string& text,
                                        std::size_t start = 0);

}  // namespace pellorin_test
