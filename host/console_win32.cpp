// clang-format off: <windows.h> must come before the other system headers.
#include <windows.h>
// clang-format on
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "client/utf8.h"
#include "host/console.h"

namespace host {

using pellorin_client::Utf16ToUtf8;
using pellorin_client::Utf8ToUtf16;
namespace {

// Reads 4096-byte pieces until fread gives 0, which happens both at the end and on an error;
// callers tell the two apart with ferror.
std::string ReadAll(std::FILE* f) {
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.append(buffer, n);
  return bytes;
}

}  // namespace

// The ANSI argv cannot hold every character; the wide command line can.
std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  // Element 0 is the program name, skipped by the loop. The array belongs to the caller and is
  // released with LocalFree.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    // wchar_t is 16 bits on Windows, so the wide strings reinterpret directly as char16_t.
    args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  }
  LocalFree(wide);
  return args;
}

void PrepareConsole() {
  // Binary mode keeps the C runtime from turning LF into CRLF, giving the LF line ends that
  // console.h promises. The UTF-8 output code page makes the console show those bytes as UTF-8.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  const std::u16string wide = Utf8ToUtf16(path);
  // The UTF-8 name is widened and opened with _wfopen, so names outside the ANSI code page still
  // open.
  std::FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rb");
  if (f == nullptr) return false;
  *bytes = ReadAll(f);
  // The error flag must be read before fclose, which ends the stream.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string ReadStandardInput() { return ReadAll(stdin); }

std::string AnsiToUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  const int n = static_cast<int>(bytes.size());
  // Two passes: the first asks for the unit count, the second converts. CP_ACP matches the
  // conversion the library uses for INI files.
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), n,
                      reinterpret_cast<wchar_t*>(&wide[0]), units);
  return Utf16ToUtf8(wide);
}

}  // namespace host
