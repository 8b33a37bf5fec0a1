// The plug-in library loaded as a host application loads it: by file name,
// with its six exports looked up by their undecorated names (LoadLibraryW
// and GetProcAddress on Windows, dlopen and dlsym natively).
#pragma once
#include <string>

#include "pellorin.h"

namespace pellorin_client {

class Library {
 public:
  Library() = default;
  ~Library();  // unloads, if still loaded
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library at `path` (UTF-8) and finds all six exports. On
  // failure returns false, loads nothing and describes the problem in
  // *error.
  bool Load(const std::string& path, std::string* error);
  // Unloads now (the library's process detach runs); nothing when none is
  // loaded.
  void Unload();
  bool Loaded() const { return module_ != nullptr; }

  // Any further export (a test plug-in's hooks), or null.
  void* Symbol(const char* name) const;

  // The folder of the running program (UTF-8), where the build puts the
  // library beside it.
  static std::string ProgramFolder();
  // The product library's file name: pellorin.dll or libpellorin.so.
  static const char* ProductFileName();
  static const char* Separator();  // "\\" or "/"

  PellorinOnLoadFn on_load = nullptr;
  PellorinOnUnloadFn on_unload = nullptr;
  PellorinGetFn get = nullptr;
  PellorinSetFn set = nullptr;
  PellorinDispatchFn dispatch = nullptr;
  PellorinDispatchSyncFn dispatch_sync = nullptr;

 private:
  void* Open(const std::string& path, std::string* why);
  void Close();

  void* module_ = nullptr;
};

}  // namespace pellorin_client
