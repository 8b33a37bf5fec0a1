// The plug-in library loaded as a host application loads it: by file name,
// with its six exports looked up by their undecorated names.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

// The exports' calling convention: stdcall on Windows, the default natively.
#ifdef _WIN32
#define PELLORIN_HOST_CALL __stdcall
#else
#define PELLORIN_HOST_CALL
#endif

namespace host {

class Library {
 public:
  using OnLoadFn = std::int32_t(PELLORIN_HOST_CALL*)(const platform::Unit*);
  using OnUnloadFn = std::int32_t(PELLORIN_HOST_CALL*)(const platform::Unit*);
  using GetFn = std::int32_t(PELLORIN_HOST_CALL*)(const platform::Unit*,
                                                  platform::SysString*);
  using SetFn = std::int32_t(PELLORIN_HOST_CALL*)(const platform::Unit*,
                                                  const platform::Unit*);
  using DispatchFn = std::int32_t(PELLORIN_HOST_CALL*)(platform::SysString);
  using DispatchSyncFn = std::int32_t(PELLORIN_HOST_CALL*)(
      platform::SysString, platform::SysString*);

  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library at `path` (UTF-8) and finds all six exports. On
  // failure returns false and describes the problem in *error.
  bool Load(const std::string& path, std::string* error);
  void Unload();

  // The library file beside this executable.
  static std::string DefaultPath();

  // System strings made and freed with the host's own allocator.
  static platform::SysString NewString(const std::u16string& text);
  static void FreeString(platform::SysString s);
  static std::u16string StringText(platform::SysString s);

  OnLoadFn on_load = nullptr;
  OnUnloadFn on_unload = nullptr;
  GetFn get = nullptr;
  SetFn set = nullptr;
  DispatchFn dispatch = nullptr;
  DispatchSyncFn dispatch_sync = nullptr;

 private:
  void* module_ = nullptr;
};

}  // namespace host
