// On Windows the library is a DLL loaded with LoadLibraryW; system strings
// come from oleaut32, as in any host application.
// clang-format off: <windows.h> must come before the other system headers.
#include <windows.h>
// clang-format on
#include <oleauto.h>

#include "host/library.h"
#include "host/utf16.h"

namespace host {
namespace {

std::u16string ModuleDirectory() {
  wchar_t self[MAX_PATH * 4];
  // n is the number of characters copied, without the terminator, and becomes the path's length.
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::u16string path(reinterpret_cast<const char16_t*>(self), n);
  const auto slash = path.find_last_of(u"\\/");
  // Either kind of slash ends the directory; with neither, the current directory "." is used.
  return slash == std::u16string::npos ? u"." : path.substr(0, slash);
}

// The system's wording of an error code, on one line.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, hence &text cast to the
  // buffer argument and the LocalFree below; FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders in
  // the system text unexpanded.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : "";
  LocalFree(text);
  // Trailing line breaks, spaces and full stops are trimmed, so "Access is denied.\r\n" becomes
  // "Access is denied" and reads well inside the caller's parentheses.
  while (!message.empty() &&
         (message.back() == '\r' || message.back() == '\n' ||
          message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // Line breaks inside the text become spaces, keeping the whole error on one line.
  for (auto& c : message) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // The result is "error N: text", or just "error N" when the system has no wording for the code.
  return "error " + std::to_string(code) +
         (message.empty() ? "" : ": " + message);
}

}  // namespace

Library::~Library() { Unload(); }

bool Library::Load(const std::string& path, std::string* error) {
  Unload();
  const std::u16string wide = Utf8ToUtf16(path);
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (module == nullptr) {
    *error = "cannot load the library " + path + " (" +
             ErrorText(GetLastError()) + ")";
    return false;
  }
  // module_ is set before the exports are looked up, so Unload on a missing export frees the
  // module.
  module_ = module;
  struct Export {
    const char* name;
    FARPROC* slot;
  };
  const Export exports[] = {
      {"OnLoad", reinterpret_cast<FARPROC*>(&on_load)},
      {"OnUnload", reinterpret_cast<FARPROC*>(&on_unload)},
      {"Get", reinterpret_cast<FARPROC*>(&get)},
      {"Set", reinterpret_cast<FARPROC*>(&set)},
      {"Dispatch", reinterpret_cast<FARPROC*>(&dispatch)},
      {"DispatchSync", reinterpret_cast<FARPROC*>(&dispatch_sync)},
  };
  for (const auto& e : exports) {
    *e.slot = GetProcAddress(module, e.name);
    if (*e.slot == nullptr) {
      *error = "the library " + path + " lacks the export " + e.name;
      Unload();
      return false;
    }
  }
  return true;
}

void Library::Unload() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
  on_load = nullptr;
  on_unload = nullptr;
  get = nullptr;
  set = nullptr;
  dispatch = nullptr;
  dispatch_sync = nullptr;
}

std::string Library::DefaultPath() {
  // The library is expected in the same directory as this executable.
  return Utf16ToUtf8(ModuleDirectory() + u"\\pellorin.dll");
}

platform::SysString Library::NewString(const std::u16string& text) {
  // SysAllocStringLen takes the length explicitly, so text holding null units is copied in full.
  return reinterpret_cast<platform::SysString>(
      SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                        static_cast<UINT>(text.size())));
}

void Library::FreeString(platform::SysString s) {
  SysFreeString(reinterpret_cast<BSTR>(s));
}

std::u16string Library::StringText(platform::SysString s) {
  if (s == nullptr) return {};
  // SysStringLen gives the stored length, so the text does not stop at an embedded null.
  return std::u16string(s, SysStringLen(reinterpret_cast<BSTR>(s)));
}

}  // namespace host
