// Scripts for batch use: one command a line, written as on the command line
// ([--async] [--raw] COMMAND name=value ...). Blanks separate words; double
// quotes keep blanks inside a word and "" inside quotes stands for one
// quote; backslashes are plain characters. Blank lines and lines whose first
// visible character is "#" are skipped.
#pragma once
#include <string>
#include <vector>

#include "host/options.h"

namespace host {

// The words of one line; false with *error for an unterminated quote.
bool SplitScriptLine(const std::string& line, std::vector<std::string>* words,
                     std::string* error);

// The text of a script file as UTF-8, read as the library reads an INI
// file: after a byte-order mark, in its form (UTF-8, UTF-16 little or big
// endian); without one, as UTF-8 when it is valid UTF-8 and otherwise in
// the ANSI code page (Notepad's "ANSI"). A file without a mark that holds
// NUL bytes is UTF-16 without its mark: read as the byte order whose high
// bytes are the NULs, or refused with *error when neither is.
bool ScriptUtf8(const std::string& bytes, std::string* text,
                std::string* error);

// Every command of a script (in any form ScriptUtf8 reads), parsed before
// any of them runs. False with a one-line *error that names the line.
bool ReadScript(const std::string& bytes, std::vector<Command>* commands,
                std::string* error);

}  // namespace host
