// On Windows the library is a DLL loaded with LoadLibraryW.
#include <windows.h>

#include "client/library.h"
#include "client/utf8.h"

namespace pellorin_client {
namespace {

// The system's wording of an error code, on one line.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer. IGNORE_INSERTS leaves placeholders in the wording unexpanded.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : "";
  LocalFree(text);
  // The trailing line break, spaces and period are trimmed and inner line breaks become spaces, so
  // the text fits inside Load's one-line message.
  while (!message.empty() &&
         (message.back() == '\r' || message.back() == '\n' ||
          message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  for (auto& c : message) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return "error " + std::to_string(code) +
         (message.empty() ? "" : ": " + message);
}

}  // namespace

void* Library::Open(const std::string& path, std::string* why) {
  const std::u16string wide = Utf8ToUtf16(path);
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  // Read at once, before another call can change the last error; the parentheses make the reason
  // follow the path in Load's message.
  if (module == nullptr) *why = " (" + ErrorText(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}

void Library::Close() { FreeLibrary(static_cast<HMODULE>(module_)); }

void* Library::Symbol(const char* name) const {
  if (module_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(module_), name));
}

std::string Library::ProgramFolder() {
  wchar_t self[MAX_PATH * 4];
  // n counts the characters written, without a terminator.
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::u16string path(reinterpret_cast<const char16_t*>(self), n);
  // Either separator is accepted; with none the folder is ".".
  const auto slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? "."
                                       : Utf16ToUtf8(path.substr(0, slash));
}

const char* Library::ProductFileName() { return "pellorin.dll"; }
const char* Library::Separator() { return "\\"; }

}  // namespace pellorin_client
