// Test support for the rewriting commands: runs one change (setVal,
// deleteKey or deleteSection) through the exports and reads the file with
// the reading commands (enumSections, enumKeys, getVal) before and after.
// What the reading commands say afterwards must be what they said before
// with the change made, and nothing else: the change shows, and every key
// it did not touch keeps its value.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/plugin_string.h"
#include "tests/support/ini/dispatch.h"
#include "tests/support/ini/files.h"
#include "tests/support/ini/reading_commands.h"

namespace pellorin {
namespace read_back {

using reading_commands::DefaultAnswer;
using reading_commands::EnumKeys;
using reading_commands::EnumSections;
using reading_commands::GetVal;
using reading_commands::Names;
using reading_commands::Shown;

// What a change asks of a file, as a script passes it.
struct Change {
  enum class Kind { kSetVal, kDeleteKey, kDeleteSection };
  Kind kind;
  std::u16string section;
  std::u16string key;    // not for kDeleteSection
  std::u16string value;  // kSetVal only
};

// A name as the commands compare names: only A to Z fold.
inline std::u16string Folded(const std::u16string& name) {
  std::u16string folded = name;
  for (char16_t& u : folded) {
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
  }
  return folded;
}

inline bool SameName(const std::u16string& a, const std::u16string& b) {
  return Folded(a) == Folded(b);
}

// text trimmed as the commands trim names and lines.
inline std::u16string Trimmed(const std::u16string& text) {
  PluginString s(text.data(), static_cast<int>(text.size()));
  s.Trim();
  return std::u16string(s.Text(), static_cast<std::size_t>(s.Length()));
}

// What the reading commands say of one section: the first section of its
// name, as they all read it.
struct SectionReading {
  std::u16string name;
  std::vector<std::u16string> keys;  // enumKeys, in file order
  // getVal, by folded key. In an expectation, no value stands for "some
  // value, not the default" (a later line of a deleted key's name).
  std::map<std::u16string, std::optional<std::u16string>> values;
  // In an expectation: the section may have ended at a header that the
  // change removed; the start of whatever follows it now may add one key
  // that begins with "[" (a section start with "=") in that key's place.
  bool open_end = false;
};

struct Reading {
  // enumSections answered the default: no name, or a lone "[ ]" (whose
  // empty name joins to the empty text).
  bool no_section_named = false;
  std::vector<std::u16string> sections;  // enumSections, in file order
  std::vector<SectionReading> read;      // the sections read key by key
};

// The sections to read key by key: every name once (the commands read the
// first section of a name), the change's own among them even when no
// section lists it (an empty name, a new section). A file of many sections
// is sampled, as every read of a late section scans most of the file: its
// first sections, the change's section with its neighbours, and its last.
inline std::vector<std::u16string> NamesToRead(
    const std::vector<std::u16string>& sections, const Change& change) {
  const std::u16string wanted = Trimmed(change.section);
  std::vector<std::u16string> names;
  std::set<std::u16string> seen;
  for (const std::u16string& name : sections) {
    if (seen.insert(Folded(name)).second) names.push_back(name);
  }
  const std::size_t kReadWhole = 40;
  if (names.size() > kReadWhole) {
    std::vector<std::u16string> sample;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool near_wanted =
          SameName(names[i], wanted) ||
          (i > 0 && SameName(names[i - 1], wanted)) ||
          (i + 1 < names.size() && SameName(names[i + 1], wanted));
      if (i < 3 || i + 1 == names.size() || near_wanted) {
        sample.push_back(names[i]);
      }
    }
    names.swap(sample);
  }
  const bool listed =
      std::any_of(names.begin(), names.end(),
                  [&](const std::u16string& n) { return SameName(n, wanted); });
  if (!listed) names.push_back(wanted);
  return names;
}

// Reads the file at path: its sections, and each of names key by key. The
// values asked for are those of the keys listed now, of the keys that
// before listed for the section, and of the change's key in its section
// (an empty key only for setVal: blank lines and notes have empty key
// parts too, so an empty key that is deleted may still match one).
inline Reading Read(const std::u16string& path,
                    const std::vector<std::u16string>& names,
                    const Change& change, const Reading* before = nullptr) {
  Reading reading;
  const std::u16string sections = EnumSections(path);
  reading.no_section_named = sections == DefaultAnswer();
  reading.sections = Names(sections);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SectionReading section{names[i], EnumKeys(path, names[i]), {}};
    std::vector<std::u16string> asked = section.keys;
    if (before != nullptr) {
      const std::vector<std::u16string>& old = before->read[i].keys;
      asked.insert(asked.end(), old.begin(), old.end());
    }
    const std::u16string key = Trimmed(change.key);
    if (SameName(names[i], Trimmed(change.section)) &&
        change.kind != Change::Kind::kDeleteSection &&
        (!key.empty() || change.kind == Change::Kind::kSetVal)) {
      asked.push_back(key);
    }
    for (const std::u16string& k : asked) {
      if (section.values.count(Folded(k)) == 0) {
        section.values[Folded(k)] = GetVal(path, names[i], k);
      }
    }
    reading.read.push_back(section);
  }
  return reading;
}

// True for a listed key that is the key part of a section start: the
// reading commands count a section start with "=" as the last key of the
// section that it ends.
inline bool IsSectionStartKey(const std::u16string& key) {
  return !key.empty() && key[0] == u'[';
}

// True when the section start whose key part is key and whose value part
// is value may be a header of section. Its name lies between the "[" and
// the first "]"; a "]" after the "=" puts the "=" into the name, with
// blanks around it that the key and value parts have lost: then only a
// section with "=" in its name may be the one.
inline bool MayBeHeaderOf(const std::u16string& key,
                          const std::u16string& value,
                          const std::u16string& section) {
  const std::size_t close = key.find(u']');
  if (close != std::u16string::npos) {
    return SameName(Trimmed(key.substr(1, close - 1)), section);
  }
  return value.find(u']') != std::u16string::npos &&
         section.find(u'=') != std::u16string::npos;
}

// True when the section read may end at a header of section, which
// deleteSection removes: the section then runs on to the start of whatever
// followed the deleted one. Its last key shows a header with "="; a header
// without one shows only as the next name in the section list (a "[]" not
// even there).
inline bool MayEndAtHeaderOf(const Reading& before, const SectionReading& read,
                             const std::u16string& section) {
  if (!read.keys.empty() && IsSectionStartKey(read.keys.back())) {
    const auto value = read.values.find(Folded(read.keys.back()));
    return value == read.values.end() || !value->second.has_value() ||
           MayBeHeaderOf(read.keys.back(), *value->second, section);
  }
  if (section.empty()) return true;
  const std::vector<std::u16string>& names = before.sections;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], read.name)) {
      return i + 1 < names.size() && SameName(names[i + 1], section);
    }
  }
  return false;
}

// What the reading commands must say after change, from what they said
// before it.
inline Reading Expected(const Reading& before, const Change& change) {
  Reading expected = before;
  const std::u16string section = Trimmed(change.section);
  const std::u16string key = Trimmed(change.key);
  auto is_key = [&](const std::u16string& k) { return SameName(k, key); };
  auto is_section = [&](const std::u16string& s) {
    return SameName(s, section);
  };
  std::vector<std::u16string>& sections = expected.sections;
  switch (change.kind) {
    case Change::Kind::kSetVal:
      // A new section goes at the end; a header that names nothing lists
      // nothing.
      if (!section.empty() &&
          std::none_of(sections.begin(), sections.end(), is_section)) {
        sections.push_back(section);
      }
      break;
    case Change::Kind::kDeleteKey:
      break;
    case Change::Kind::kDeleteSection:
      sections.erase(
          std::remove_if(sections.begin(), sections.end(), is_section),
          sections.end());
      break;
  }
  for (SectionReading& read : expected.read) {
    if (change.kind == Change::Kind::kDeleteSection && !is_section(read.name)) {
      read.open_end = MayEndAtHeaderOf(before, read, section);
      if (read.open_end && !read.keys.empty() &&
          IsSectionStartKey(read.keys.back())) {
        read.values.erase(Folded(read.keys.back()));
        read.keys.pop_back();
      }
    }
    if (!is_section(read.name)) continue;
    std::vector<std::u16string>& keys = read.keys;
    const auto first = std::find_if(keys.begin(), keys.end(), is_key);
    switch (change.kind) {
      case Change::Kind::kSetVal:
        // The first line of the key takes the caller's letters, or the
        // key goes at the end of the section, before the start of the next
        // one; the value reads trimmed.
        if (!key.empty()) {
          if (first != keys.end()) {
            *first = key;
          } else if (!keys.empty() && IsSectionStartKey(keys.back())) {
            keys.insert(keys.end() - 1, key);  // before the section's end
          } else {
            keys.push_back(key);
          }
        }
        read.values[Folded(key)] = Trimmed(change.value);
        break;
      case Change::Kind::kDeleteKey:
        if (!key.empty() && first != keys.end()) {
          keys.erase(first);
          // A second line of the name in the section now answers.
          if (std::any_of(keys.begin(), keys.end(), is_key)) {
            read.values[Folded(key)] = std::nullopt;
          } else {
            read.values[Folded(key)] = DefaultAnswer();
          }
        }
        break;
      case Change::Kind::kDeleteSection:
        keys.clear();
        for (auto& value : read.values) value.second = DefaultAnswer();
        break;
    }
  }
  return expected;
}

// The section list as enumSections can tell it: a lone empty name joins to
// the empty text, which answers the default as no name does.
inline std::vector<std::u16string> AsAnswered(
    std::vector<std::u16string> sections) {
  if (sections.size() == 1 && sections[0].empty()) sections.clear();
  return sections;
}

inline void ExpectReading(const Reading& expected, const Reading& after) {
  std::vector<std::u16string> with_lone_empty{u""};
  with_lone_empty.insert(with_lone_empty.end(), expected.sections.begin(),
                         expected.sections.end());
  // When the sections answered the default before, the file may hold a
  // lone "[ ]" that a further name makes visible.
  const bool sections_match =
      AsAnswered(after.sections) == AsAnswered(expected.sections) ||
      (expected.no_section_named &&
       AsAnswered(after.sections) == AsAnswered(with_lone_empty));
  EXPECT_TRUE(sections_match)
      << "enumSections: expected " << Shown(expected.sections) << ", got "
      << Shown(after.sections);
  for (std::size_t i = 0; i < expected.read.size(); ++i) {
    const SectionReading& want = expected.read[i];
    const SectionReading& got = after.read[i];
    std::vector<std::u16string> got_keys = got.keys;
    if (want.open_end && got_keys.size() == want.keys.size() + 1 &&
        IsSectionStartKey(got_keys.back())) {
      got_keys.pop_back();
    }
    EXPECT_EQ(want.keys, got_keys)
        << "enumKeys " << Shown(want.name) << ": expected " << Shown(want.keys)
        << (want.open_end ? " and maybe a section start" : "") << ", got "
        << Shown(got.keys);
    for (const auto& value : got.values) {
      const auto it = want.values.find(value.first);
      if (it == want.values.end()) {
        if (want.open_end) continue;  // the lost or the new section start
        ADD_FAILURE() << "getVal " << Shown(want.name) << " "
                      << Shown(value.first) << ": a key that was not there: "
                      << Shown(value.second.value_or(u""));
      } else if (!it->second.has_value()) {
        EXPECT_NE(value.second, DefaultAnswer())
            << "getVal " << Shown(want.name) << " " << Shown(value.first)
            << ": the key's next line should answer";
      } else {
        EXPECT_EQ(value.second, it->second)
            << "getVal " << Shown(want.name) << " " << Shown(value.first)
            << ": expected " << Shown(*it->second) << ", got "
            << Shown(value.second.value_or(u""));
      }
    }
  }
}

inline testing_dispatch::Outcome RunChange(const std::u16string& path,
                                           const Change& change) {
  switch (change.kind) {
    case Change::Kind::kSetVal:
      return testing_dispatch::RunCommand(
          u"setVal", {u"path", path, u"section", change.section, u"key",
                      change.key, u"value", change.value});
    case Change::Kind::kDeleteKey:
      return testing_dispatch::RunCommand(
          u"deleteKey",
          {u"path", path, u"section", change.section, u"key", change.key});
    case Change::Kind::kDeleteSection:
      break;
  }
  return testing_dispatch::RunCommand(
      u"deleteSection", {u"path", path, u"section", change.section});
}

// Writes bytes to file and makes change through its command. On success
// the file must read as Expected says from the reading of the bytes before
// the change; on a refusal it must hold its bytes. Returns the command's
// code. label names the case in failures.
inline std::int32_t ExpectChangeReadsBack(const std::filesystem::path& file,
                                          const std::string& bytes,
                                          const Change& change,
                                          const std::string& label) {
  SCOPED_TRACE(label);
  // The change is made on file, and the reading before it is taken from a
  // copy beside it: a refused change needs none.
  std::filesystem::path original = file;
  original += ".before";
  testing_files::WriteBytes(file, bytes);
  const std::u16string path = testing_files::Wide(file);
  const std::int32_t code = RunChange(path, change).code;
  if (code != 0) {
    EXPECT_TRUE(testing_files::ReadBytes(file) == bytes)
        << "refused with " << code << ", but the file changed";
    return code;
  }
  testing_files::WriteBytes(original, bytes);
  const std::u16string original_path = testing_files::Wide(original);
  const std::vector<std::u16string> names =
      NamesToRead(Names(EnumSections(original_path)), change);
  const Reading before = Read(original_path, names, change);
  ExpectReading(Expected(before, change), Read(path, names, change, &before));
  return code;
}

}  // namespace read_back
}  // namespace pellorin
