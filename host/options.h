// The command line of pellorin-host.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace host {

using Parameter = std::pair<std::string, std::string>;  // name, value (UTF-8)

// One command to run: its name and its name=value parameters.
struct Command {
  std::string name;
  std::vector<Parameter> params;
  bool async = false;
  bool raw = false;
  std::string line;      // as written in a script, for the echo
  int line_number = 0;   // its line in the script
};

struct Options {
  std::string library;  // empty: beside the executable
  std::string alias = "ini1";
  std::vector<Parameter> monikers;
  bool async = false;
  bool raw = false;
  bool manifest = false;
  bool commands = false;
  bool aliases = false;
  bool trace_window = false;
  bool help = false;
  int timeout_seconds = 30;
  std::string script;  // "-": standard input
  bool has_command = false;
  Command command;
};

// Options come first; the first word that is not an option is the command
// and every later word is a parameter. False with a one-line *error for bad
// usage.
bool ParseOptions(const std::vector<std::string>& args, Options* options,
                  std::string* error);

// Splits "name=value" at the first "=". False when there is no "=" or the
// name is empty.
bool SplitParameter(const std::string& word, Parameter* param,
                    std::string* error);

// Builds a command from its words: [--async] [--raw] NAME name=value ...
bool ParseCommandWords(const std::vector<std::string>& words, Command* command,
                       std::string* error);

// The help text, one line per option.
std::string HelpText();

}  // namespace host
