/*
 * POSIX side of console.h. Arguments already arrive as bytes and are passed on after the program
 * name, and the console needs no preparation. Files and standard input are read whole through
 * stream buffers, and ANSI text goes through platform::AnsiToWide and then to UTF-8.
 */
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "client/utf8.h"
#include "host/console.h"
#include "platform/code_page.h"

namespace host {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareConsole() {}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  // Only a hard read error fails; a file that opens but is empty gives true with empty bytes.
  return !in.bad();
}

std::string ReadStandardInput() {
  std::ostringstream all;
  all << std::cin.rdbuf();
  return all.str();
}

std::string AnsiToUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  const int n = static_cast<int>(bytes.size());
  // The first call, with no buffer, only asks how many UTF-16 units are needed; the second fills
  // them.
  const int units = platform::AnsiToWide(bytes.data(), n, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  platform::AnsiToWide(bytes.data(), n, &wide[0], units);
  return pellorin_client::Utf16ToUtf8(wide);
}

}  // namespace host
