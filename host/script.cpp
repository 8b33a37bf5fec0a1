/*
 * Turns script bytes into parsed commands. ScriptUtf8 picks the encoding from a byte-order mark or
 * from where NUL bytes fall, and yields UTF-8. ReadScript cuts that text into lines,
 * SplitScriptLine breaks each line into words, and ParseCommandWords turns the words into a
 * Command tagged with its line text and number. Reading stops at the first line that fails, with
 * an error that names it.
 */
#include "host/script.h"

#include "client/utf8.h"
#include "host/console.h"

namespace host {

bool SplitScriptLine(const std::string& line, std::vector<std::string>* words,
                     std::string* error) {
  words->clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    // "#" starts a comment only before the first word, so "value=#1" keeps its hash.
    if (words->empty() && line[i] == '#') break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // A quote toggles quoting anywhere in a word, and inside quotes a doubled quote is one
      // literal quote. So `"say ""hi"""` yields say "hi", and `value=""` yields "value=", because
      // that pair opens and then closes the quotes.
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
    // A word that was only "" is still pushed, as an empty word.
    words->push_back(word);
  }
  return true;
}

namespace {

std::string Utf16BytesToUtf8(const std::string& bytes, std::size_t from,
                             bool little) {
  std::u16string units;
  // An odd trailing byte is dropped.
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(little ? a | b << 8 : a << 8 | b));
  }
  return pellorin_client::Utf16ToUtf8(units);
}

// Valid UTF-8 comes back unchanged from UTF-16; anything else gains U+FFFD.
bool IsUtf8(const std::string& bytes) {
  return pellorin_client::Utf16ToUtf8(pellorin_client::Utf8ToUtf16(bytes)) ==
         bytes;
}

}  // namespace

bool ScriptUtf8(const std::string& bytes, std::string* text,
                std::string* error) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    *text = bytes.substr(3);
    return true;
  }
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 ||
      bytes.compare(0, 2, "\xFE\xFF") == 0) {
    *text = Utf16BytesToUtf8(bytes, 2, bytes[0] == '\xFF');
    return true;
  }
  // No text in UTF-8 or a code page holds NUL; a command line in UTF-16 has
  // one in the high byte of every ASCII character (a few characters such as
  // U+4E00 have a NUL low byte, so the high bytes need only be most NULs).
  std::size_t even_nuls = 0, odd_nuls = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') ++(i % 2 == 0 ? even_nuls : odd_nuls);
  }
  if (even_nuls + odd_nuls > 0) {
    // A side wins only with over four times the other's NULs. "ab" little-endian is 61 00 62 00:
    // two odd-position NULs and no even ones, so it is little-endian. Close counts, or an odd byte
    // count, are refused.
    const bool little = odd_nuls > 4 * even_nuls;
    const bool big = even_nuls > 4 * odd_nuls;
    if (bytes.size() % 2 == 0 && (little || big)) {
      *text = Utf16BytesToUtf8(bytes, 0, little);
      return true;
    }
    *error =
        "the script holds NUL bytes but is not UTF-16 without a byte-order "
        "mark either; save it as UTF-8, or as UTF-16 with its mark";
    return false;
  }
  *text = IsUtf8(bytes) ? bytes : AnsiToUtf8(bytes);
  return true;
}

bool ReadScript(const std::string& bytes, std::vector<Command>* commands,
                std::string* error) {
  std::string text;
  if (!ScriptUtf8(bytes, &text, error)) return false;
  std::size_t at = 0;
  int line_number = 0;
  // Line numbers count blank and comment lines too, so they match an editor's. A last line without
  // a line feed is still read, and a trailing line feed adds no empty line.
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    // Strips the CR of a CRLF ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string why;
    Command command;
    // Commands pushed from earlier lines stay in *commands when a later line fails.
    if (!SplitScriptLine(line, &words, &why) ||
        (!words.empty() && !ParseCommandWords(words, &command, &why))) {
      *error = "script line " + std::to_string(line_number) + ": " + why;
      return false;
    }
    // Blank and comment lines give no words and are skipped, without a call to ParseCommandWords.
    if (words.empty()) continue;
    command.line = line;
    command.line_number = line_number;
    commands->push_back(command);
  }
  return true;
}

}  // namespace host
