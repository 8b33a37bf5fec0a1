#include "host/script.h"

namespace host {

bool SplitScriptLine(const std::string& line, std::vector<std::string>* words,
                     std::string* error) {
  words->clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    if (words->empty() && line[i] == '#') break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word.push_back(line[i++]);
    }
    if (quoted) {
      *error = "a double quote is not closed";
      return false;
    }
    words->push_back(word);
  }
  return true;
}

bool ReadScript(const std::string& text, std::vector<Command>* commands,
                std::string* error) {
  std::size_t at = 0;
  int line_number = 0;
  // A UTF-8 byte order mark is not part of the first command.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string why;
    Command command;
    if (!SplitScriptLine(line, &words, &why) ||
        (!words.empty() && !ParseCommandWords(words, &command, &why))) {
      *error = "script line " + std::to_string(line_number) + ": " + why;
      return false;
    }
    if (words.empty()) continue;
    command.line = line;
    commands->push_back(command);
  }
  return true;
}

}  // namespace host
