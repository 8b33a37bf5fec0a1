// Natively the library is a shared object opened with dlopen.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "client/library.h"

namespace pellorin_client {

void* Library::Open(const std::string& path, std::string* why) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    std::string text = reason ? reason : "";
    // dlerror names the file itself; the message names it once.
    if (text.compare(0, path.size() + 2, path + ": ") == 0)
      text.erase(0, path.size() + 2);
    if (!text.empty()) *why = ": " + text;
  }
  return module;
}

void Library::Close() { dlclose(module_); }

void* Library::Symbol(const char* name) const {
  return module_ == nullptr ? nullptr : dlsym(module_, name);
}

std::string Library::ProgramFolder() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = ".";
  if (n > 0) {
    dir.assign(self, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/'));
  }
  return dir;
}

const char* Library::ProductFileName() { return "libpellorin.so"; }
const char* Library::Separator() { return "/"; }

}  // namespace pellorin_client
