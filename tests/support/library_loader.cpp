#include "tests/support/library_loader.h"

#include <cstdlib>

#ifdef _WIN32
// windows.h first: objbase.h needs its types.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on
#else
#include <dlfcn.h>
#include <unistd.h>

#include "platform/posix/stand_in_com.h"
#include "platform/posix/stand_in_threads.h"
#endif

namespace pellorin_test {

namespace {

bool Exists(const std::string& path) {
#ifdef _WIN32
  const std::u16string wide = Utf16(path);
  return GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str())) !=
         INVALID_FILE_ATTRIBUTES;
#else
  return access(path.c_str(), F_OK) == 0;
#endif
}

std::string Parent(const std::string& folder) {
  const std::size_t slash = folder.find_last_of("\\/");
  // With no separator the parent is ".", so "bin" gives "." and "a/b" gives "a".
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

}  // namespace

std::string FindBuiltFile(const std::string& file_name) {
  std::vector<std::string> folders;
  // The environment folder is tried first, so it wins over a copy beside the program.
  if (const char* dir = std::getenv("PELLORIN_LIBRARY_DIR")) {
    folders.push_back(dir);
  }
  const std::string program = pellorin_client::Library::ProgramFolder();
  folders.push_back(program);
  folders.push_back(Parent(program));
  for (const auto& dir : folders) {
    const std::string path =
        dir + pellorin_client::Library::Separator() + file_name;
    if (Exists(path)) return path;
  }
  // An empty path means not found, which the constructor turns into an error.
  return std::string();
}

LibraryLoader::LibraryLoader(const std::string& file_name) {
  const std::string path = FindBuiltFile(file_name);
  if (path.empty()) {
    error_ = "library not found: " + file_name;
    return;
  }
  Load(path, &error_);
}

bool LibraryLoader::IsMapped(const std::string& file_name) {
#ifdef _WIN32
  const std::wstring name(file_name.begin(), file_name.end());
  return GetModuleHandleW(name.c_str()) != nullptr;
#else
  const std::string program = ProgramFolder();
  // Unlike FindBuiltFile, this skips the environment folder.
  for (const auto& dir : {program, Parent(program)}) {
    void* handle =
        dlopen((dir + "/" + file_name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
      dlclose(handle);  // RTLD_NOLOAD took a reference all the same
      return true;
    }
  }
  return false;
#endif
}

std::size_t OpenHandleCount() {
#ifdef _WIN32
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
#else
  return platform::stand_in::OpenObjectCount();
#endif
}

bool ComInitialisedOnThisThread() {
#ifdef _WIN32
  // S_FALSE: already initialised; RPC_E_CHANGED_MODE: initialised in another
  // mode (and this call took nothing that needs balancing).
  HRESULT hr = CoInitialize(nullptr);
  // SUCCEEDED covers both S_OK and S_FALSE, and each must be balanced. S_OK means the thread was
  // not initialised before, so the answer is false.
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
#else
  return platform::stand_in::ComInitDepth() > 0;
#endif
}

}  // namespace pellorin_test
