#include "host/script.h"

#include "client/utf8.h"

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

std::string ScriptUtf8(const std::string& bytes) {
  // A UTF-8 byte order mark is not part of the first command.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  const bool little = bytes.compare(0, 2, "\xFF\xFE") == 0;
  const bool big = bytes.compare(0, 2, "\xFE\xFF") == 0;
  if (!little && !big) return bytes;
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(little ? a | b << 8 : a << 8 | b));
  }
  return pellorin_client::Utf16ToUtf8(units);
}

bool ReadScript(const std::string& bytes, std::vector<Command>* commands,
                std::string* error) {
  const std::string text = ScriptUtf8(bytes);
  std::size_t at = 0;
  int line_number = 0;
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
