// Test support for the INI unit tests: the reading commands (enumSections,
// enumKeys, getVal) run through the exports as the host runs them, with
// their answers as text and lists.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/packet.h"
#include "tests/support/ini/dispatch.h"

namespace pellorin {
namespace reading_commands {

// The answers the reading commands are asked for: no file of the tests
// holds these texts, so a default is never taken for a value or a name.
inline const std::u16string& DefaultAnswer() {
  static const std::u16string text = u"\u0001default";
  return text;
}
inline const std::u16string& Delimiter() {
  static const std::u16string text = u"\u0001|";
  return text;
}

// text for a failure message: ASCII as it is, every other unit as \uXXXX.
inline std::string Shown(const std::u16string& text) {
  std::string shown = "\"";
  for (char16_t u : text) {
    if (u >= 0x20 && u < 0x7F && u != u'\\') {
      shown += static_cast<char>(u);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(u));
      shown += escape;
    }
  }
  return shown + "\"";
}

inline std::string Shown(const std::vector<std::u16string>& names) {
  std::string shown = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    shown += (i == 0 ? "" : ", ") + Shown(names[i]);
  }
  return shown + "]";
}

// What a reading command sends to the variable "val"; a failure when the
// command fails or sends nothing.
inline std::u16string Answer(const std::u16string& command,
                             std::initializer_list<std::u16string> pairs) {
  const testing_dispatch::Outcome outcome =
      testing_dispatch::RunCommand(command, pairs);
  const std::vector<std::u16string> fields =
      pellorin_client::ParsePacket(outcome.results);
  if (outcome.code != 0 || fields.size() != 2 || fields[0] != u"val") {
    ADD_FAILURE() << "the reading command failed with " << outcome.code
                  << ", results " << Shown(outcome.results);
    return DefaultAnswer();
  }
  return fields[1];
}

// A list answer as names; the default is no name.
inline std::vector<std::u16string> Names(const std::u16string& answer) {
  std::vector<std::u16string> names;
  if (answer == DefaultAnswer()) return names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = answer.find(Delimiter(), from);
    names.push_back(answer.substr(from, at - from));
    if (at == std::u16string::npos) return names;
    from = at + Delimiter().size();
  }
}

inline std::u16string EnumSections(const std::u16string& path) {
  return Answer(u"enumSections",
                {u"path", path, u"delimiter", Delimiter(), u"defaultValue",
                 DefaultAnswer(), u"result", u"val"});
}

inline std::vector<std::u16string> EnumKeys(const std::u16string& path,
                                            const std::u16string& section) {
  return Names(Answer(u"enumKeys", {u"path", path, u"section", section,
                                    u"delimiter", Delimiter(), u"defaultValue",
                                    DefaultAnswer(), u"result", u"val"}));
}

inline std::u16string GetVal(const std::u16string& path,
                             const std::u16string& section,
                             const std::u16string& key) {
  return Answer(u"getVal",
                {u"path", path, u"section", section, u"key", key,
                 u"defaultValue", DefaultAnswer(), u"result", u"val"});
}

}  // namespace reading_commands
}  // namespace pellorin
