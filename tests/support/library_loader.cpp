#include "tests/support/library_loader.h"

#include <cstdio>

#include "foundation/unicode.h"

#ifdef _WIN32
// windows.h first: oleauto.h needs its types.
// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on
#else
#include <dlfcn.h>
#include <unistd.h>

#include "platform/posix/stand_in_com.h"
#include "platform/posix/stand_in_threads.h"
#include "platform/sys_string.h"
#endif

namespace pellorin_test {

namespace {

#ifdef _WIN32
std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  std::size_t slash = s.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : s.substr(0, slash);
}

std::wstring Parent(const std::wstring& folder) {
  std::size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

void* OpenLibrary(const std::wstring& path) {
  return reinterpret_cast<void*>(LoadLibraryW(path.c_str()));
}
#else
std::string ExecutableFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

std::string Parent(const std::string& folder) {
  std::size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

void* OpenLibrary(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
#endif

}  // namespace

LibraryLoader::LibraryLoader(const std::string& file_name) {
  auto folder = ExecutableFolder();
#ifdef _WIN32
  std::wstring name(file_name.begin(), file_name.end());
  const wchar_t* sep = L"\\";
#else
  const std::string& name = file_name;
  const char* sep = "/";
#endif
  for (const auto& dir : {folder, Parent(folder)}) {
    auto path = dir + sep + name;
#ifdef _WIN32
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
#else
    if (access(path.c_str(), F_OK) != 0) continue;
#endif
    handle_ = OpenLibrary(path);
    if (handle_ == nullptr) {
#ifdef _WIN32
      error_ = "LoadLibraryW failed: " + std::to_string(GetLastError());
#else
      error_ = dlerror();
#endif
      return;
    }
    break;
  }
  if (handle_ == nullptr) {
    error_ = "library not found: " + file_name;
    return;
  }
  on_load = reinterpret_cast<OnLoadFn>(Symbol("OnLoad"));
  on_unload = reinterpret_cast<OnUnloadFn>(Symbol("OnUnload"));
  get = reinterpret_cast<GetFn>(Symbol("Get"));
  set = reinterpret_cast<SetFn>(Symbol("Set"));
  dispatch = reinterpret_cast<DispatchFn>(Symbol("Dispatch"));
  dispatch_sync = reinterpret_cast<DispatchSyncFn>(Symbol("DispatchSync"));
  exports_found_ =
      on_load && on_unload && get && set && dispatch && dispatch_sync;
  if (!exports_found_) error_ = "an export is missing";
}

LibraryLoader::~LibraryLoader() { Unload(); }

void LibraryLoader::Unload() {
  if (handle_ == nullptr) return;
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  handle_ = nullptr;
  on_load = nullptr;
  on_unload = nullptr;
  get = nullptr;
  set = nullptr;
  dispatch = nullptr;
  dispatch_sync = nullptr;
}

void* LibraryLoader::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

bool LibraryLoader::IsMapped(const std::string& file_name) {
#ifdef _WIN32
  const std::wstring name(file_name.begin(), file_name.end());
  return GetModuleHandleW(name.c_str()) != nullptr;
#else
  for (const auto& dir : {ExecutableFolder(), Parent(ExecutableFolder())}) {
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

SysString HostAllocString(const std::u16string& text) {
#ifdef _WIN32
  return reinterpret_cast<SysString>(
      SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                        static_cast<UINT>(text.size())));
#else
  return platform::SysAlloc(text.data(),
                            static_cast<std::uint32_t>(text.size()));
#endif
}

void HostFreeString(SysString s) {
#ifdef _WIN32
  SysFreeString(reinterpret_cast<BSTR>(s));
#else
  platform::SysFree(s);
#endif
}

std::uint32_t HostStringLength(SysString s) {
#ifdef _WIN32
  return SysStringLen(reinterpret_cast<BSTR>(s));
#else
  return platform::SysLength(s);
#endif
}

std::u16string HostStringText(SysString s) {
  if (s == nullptr) return std::u16string();
  return std::u16string(s, HostStringLength(s));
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
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
#else
  return platform::stand_in::ComInitDepth() > 0;
#endif
}

std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else {
      cp = b & 0x07;
      extra = 3;
    }
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    pellorin::AppendAsUtf16(cp, &out);
  }
  return out;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  pellorin::AppendAsUtf8(text.data(), text.size(), &out);
  return out;
}

std::string Utf8(const Unit* text) {
  if (text == nullptr) return std::string();
  return Utf8(std::u16string(text));
}

std::u16string Packet(const std::vector<std::u16string>& fields) {
  auto ten = [](std::size_t n) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%010u", static_cast<unsigned>(n));
    return std::u16string(buf, buf + 10);
  };
  std::u16string out = ten(fields.size());
  for (const auto& f : fields) {
    out += ten(f.size());
    out += f;
  }
  return out;
}

std::vector<std::u16string> ParsePacket(const std::u16string& text,
                                        std::size_t start) {
  auto number = [&](std::size_t at, std::size_t* out) {
    if (at + 10 > text.size()) return false;
    std::size_t n = 0;
    for (std::size_t i = at; i < at + 10; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return false;
      n = n * 10 + (text[i] - u'0');
    }
    *out = n;
    return true;
  };
  std::vector<std::u16string> fields;
  std::size_t count = 0;
  if (!number(start, &count)) return {};
  std::size_t at = start + 10;
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t length = 0;
    if (!number(at, &length) || at + 10 + length > text.size()) return {};
    fields.push_back(text.substr(at + 10, length));
    at += 10 + length;
  }
  if (at != text.size()) return {};
  return fields;
}

}  // namespace pellorin_test
