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

// The text of a script file as UTF-8: UTF-8 with or without its mark, or
// UTF-16 (little or big endian) with its mark, as editors save it.
std::string ScriptUtf8(const std::string& bytes);

// Every command of a script (in any form ScriptUtf8 reads), checked before
// any of them runs. False with a one-line *error that names the line.
bool ReadScript(const std::string& text, std::vector<Command>* commands,
                std::string* error);

}  // namespace host
