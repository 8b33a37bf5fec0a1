// What differs between the two targets in talking to the user: arguments
// and files arrive as UTF-8, and output leaves as UTF-8 with LF line ends on
// both, so that the same words print the same bytes.
#pragma once
#include <string>
#include <vector>

namespace host {

// The program's arguments after its name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Puts standard output and input into binary UTF-8 mode.
void PrepareConsole();

// The whole file at `path` (UTF-8 name), or false.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// Everything that standard input still holds.
std::string ReadStandardInput();

// Bytes in the ANSI code page as UTF-8, converted as the library converts
// an INI file in that code page (CP_ACP; Windows-1252 natively).
std::string AnsiToUtf8(const std::string& bytes);

}  // namespace host
