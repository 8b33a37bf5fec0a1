/*
 * Loads a plug-in library and fills its six export pointers. Load first unloads whatever was
 * loaded, so one Library can be reused. When an export is missing, Load unloads again, leaving
 * every pointer null. Unload does nothing on an empty Library and also runs from the destructor.
 */
#include "client/library.h"

namespace pellorin_client {

Library::~Library() { Unload(); }

bool Library::Load(const std::string& path, std::string* error) {
  Unload();
  std::string why;
  module_ = Open(path, &why);
  if (module_ == nullptr) {
    *error = "cannot load the library " + path + (why.empty() ? "" : why);
    return false;
  }
  struct Export {
    const char* name;
    void** slot;
  };
  // Each export name is paired with the member it fills, so one loop finds and checks all six.
  const Export exports[] = {
      {PELLORIN_EXPORT_ON_LOAD, reinterpret_cast<void**>(&on_load)},
      {PELLORIN_EXPORT_ON_UNLOAD, reinterpret_cast<void**>(&on_unload)},
      {PELLORIN_EXPORT_GET, reinterpret_cast<void**>(&get)},
      {PELLORIN_EXPORT_SET, reinterpret_cast<void**>(&set)},
      {PELLORIN_EXPORT_DISPATCH, reinterpret_cast<void**>(&dispatch)},
      {PELLORIN_EXPORT_DISPATCH_SYNC, reinterpret_cast<void**>(&dispatch_sync)},
  };
  for (const auto& e : exports) {
    *e.slot = Symbol(e.name);
    if (*e.slot == nullptr) {
      *error = "the library " + path + " lacks the export " + e.name;
      Unload();
      return false;
    }
  }
  return true;
}

void Library::Unload() {
  if (module_ != nullptr) Close();
  // The pointers are cleared after Close, so no stale pointer can call into a freed module.
  module_ = nullptr;
  on_load = nullptr;
  on_unload = nullptr;
  get = nullptr;
  set = nullptr;
  dispatch = nullptr;
  dispatch_sync = nullptr;
}

}  // namespace pellorin_client
