/*
 * Checks a parsed command against an instance's manifest before it runs. CheckCommand looks the
 * command up; for an unknown one it lists every declared name and suggests the closest by a
 * case-blind edit distance through NearestName. For a known one it reports each undeclared
 * parameter as an error and each name repeated without regard to case as one warning. Messages
 * quote the names as the user gave them.
 */
#include "host/command_check.h"

#include <algorithm>
#include <cctype>

namespace host {
namespace {

char Fold(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The Levenshtein distance, without regard to ASCII case.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Only one row of the distance table is kept: row[j] holds the distance from the first i letters
  // of a to the first j letters of b. Example: "getVall" against "getVal" ends at 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The cell diagonally up and left, saved before row[j-1] is overwritten in the inner loop.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // Deletion, insertion, or substitution, where the substitution costs nothing for letters
      // equal after folding.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  // An empty list still reads as a phrase in the messages.
  return text.empty() ? "none" : text;
}

}  // namespace

std::string NearestName(const std::string& name,
                        const std::vector<std::string>& names) {
  std::string best;
  std::size_t best_distance = 0;
  for (const auto& candidate : names) {
    const std::size_t d = EditDistance(name, candidate);
    // The strict < keeps the first of equally near names; the first candidate is always taken
    // while nothing is chosen yet.
    if (best.empty() || d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  return best;
}

CommandCheck CheckCommand(const Manifest& manifest, const std::string& alias,
                          const Command& command) {
  CommandCheck check;
  if (manifest.commands.empty()) return check;
  const ManifestCommand* declared = manifest.FindCommand(command.name);
  // An unknown command returns at once, so its parameters are not judged.
  if (declared == nullptr) {
    std::vector<std::string> names;
    for (const auto& c : manifest.commands) names.push_back(c.name);
    check.errors.push_back(alias + " has no command '" + command.name +
                           "'; its commands are " + JoinNames(names) +
                           "; did you mean '" +
                           NearestName(command.name, names) + "'?");
    return check;
  }
  for (std::size_t i = 0; i < command.params.size(); ++i) {
    const std::string& name = command.params[i].first;
    bool known = false;
    for (const auto& d : declared->params) known = known || EqualNoCase(name, d);
    if (!known) {
      check.errors.push_back(declared->name + " has no parameter '" + name +
                             "' (the library ignores it); its parameters are " +
                             JoinNames(declared->params));
    }
    // Reported once, at its second appearance.
    std::size_t earlier = 0;
    // Counts case-blind matches before i, so the warning fires only where exactly one came
    // earlier. For key, KEY, key it fires at KEY and not at the third.
    for (std::size_t j = 0; j < i; ++j) {
      if (EqualNoCase(command.params[j].first, name)) ++earlier;
    }
    if (earlier == 1) {
      check.warnings.push_back(declared->name + ": parameter '" + name +
                               "' is given more than once; the library takes "
                               "the last one");
    }
  }
  return check;
}

}  // namespace host
