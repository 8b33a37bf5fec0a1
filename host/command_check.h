// What the library's manifest says of a command before it runs: whether the
// instance has it, whether it declares each parameter, and whether one is
// given twice. The library itself answers an unknown command with -3 and
// silently ignores an undeclared parameter and all but the last of a
// doubled one, so the host says so first.
#pragma once
#include <string>
#include <vector>

#include "host/manifest_reader.h"
#include "host/options.h"

namespace host {

struct CommandCheck {
  // An unknown command, or a parameter the command does not declare.
  std::vector<std::string> errors;
  // A parameter given twice.
  std::vector<std::string> warnings;
};

// Checks `command` against the manifest of the instance `alias`. A manifest
// without commands (another library's) checks nothing.
CommandCheck CheckCommand(const Manifest& manifest, const std::string& alias,
                          const Command& command);

// The name among `names` that is fewest edits away from `name` (letters
// compared without case); the first of equals; empty for no names.
std::string NearestName(const std::string& name,
                        const std::vector<std::string>& names);

}  // namespace host
