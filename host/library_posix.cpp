// Natively the library is a shared object opened with dlopen; system
// strings come from the stand-in allocator that the library also uses.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/library.h"
#include "platform/sys_string.h"

namespace host {

Library::~Library() { Unload(); }

bool Library::Load(const std::string& path, std::string* error) {
  // Any module loaded earlier is released first, so a second Load leaves no old handle or stale
  // pointers behind.
  Unload();
  // RTLD_NOW resolves every symbol at once, so unresolved dependencies fail here and not at the
  // first call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) {
    const char* reason = dlerror();
    // dlerror can return null, and then the message ends after the path.
    std::string why = reason ? reason : "";
    // dlerror names the file itself; the message names it once.
    if (why.compare(0, path.size() + 2, path + ": ") == 0)
      why.erase(0, path.size() + 2);
    *error =
        "cannot load the library " + path + (why.empty() ? "" : ": " + why);
    return false;
  }
  struct Export {
    const char* name;
    void** slot;
  };
  const Export exports[] = {
      {"OnLoad", reinterpret_cast<void**>(&on_load)},
      {"OnUnload", reinterpret_cast<void**>(&on_unload)},
      {"Get", reinterpret_cast<void**>(&get)},
      {"Set", reinterpret_cast<void**>(&set)},
      {"Dispatch", reinterpret_cast<void**>(&dispatch)},
      {"DispatchSync", reinterpret_cast<void**>(&dispatch_sync)},
  };
  for (const auto& e : exports) {
    *e.slot = dlsym(module_, e.name);
    if (*e.slot == nullptr) {
      *error = "the library " + path + " lacks the export " + e.name;
      // A missing export unloads the module, so a failed Load leaves all six pointers null.
      Unload();
      return false;
    }
  }
  return true;
}

void Library::Unload() {
  if (module_ != nullptr) dlclose(module_);
  module_ = nullptr;
  on_load = nullptr;
  on_unload = nullptr;
  get = nullptr;
  set = nullptr;
  dispatch = nullptr;
  dispatch_sync = nullptr;
}

std::string Library::DefaultPath() {
  char self[PATH_MAX];
  // readlink does not add a terminator, so n is used as the length; on failure the directory falls
  // back to ".".
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = ".";
  if (n > 0) {
    dir.assign(self, static_cast<std::size_t>(n));
    // Erasing from the last '/' keeps the directory: "/opt/x/pellorin-host" gives "/opt/x".
    dir.erase(dir.find_last_of('/'));
  }
  return dir + "/libpellorin.so";
}

platform::SysString Library::NewString(const std::u16string& text) {
  return platform::SysAlloc(text.data(),
                            static_cast<std::uint32_t>(text.size()));
}

void Library::FreeString(platform::SysString s) { platform::SysFree(s); }

std::u16string Library::StringText(platform::SysString s) {
  // A null system string reads as empty text.
  if (s == nullptr) return {};
  return std::u16string(s, platform::SysLength(s));
}

}  // namespace host
