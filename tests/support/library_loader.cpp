#include "tests/support/library_loader.h"

#ifdef _WIN32
// windows.h first: objbase.h needs its types.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on
#else
#include <unistd.h>

#include "platform/posix/stand_in_com.h"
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
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

}  // namespace

LibraryLoader::LibraryLoader(const std::string& file_name) {
  const std::string folder = ProgramFolder();
  for (const auto& dir : {folder, Parent(folder)}) {
    const std::string path = dir + Separator() + file_name;
    if (!Exists(path)) continue;
    Load(path, &error_);
    return;
  }
  error_ = "library not found: " + file_name;
}

bool ComInitialisedOnThisThread() {
#ifdef _WIN32
  // S_FALSE: already initialised; RPC_E_CHANGED_MODE: initialised in another
  // mode (and this call took nothing that needs balancing).
  HRESULT hr = CoInitialize(nullptr);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
#else
  return platform::stand_in::ComInitDepth() > 0;
#endif
}

}  // namespace pellorin_test
