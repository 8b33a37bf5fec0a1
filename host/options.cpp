/*
 * Turns the command line into Options. Leading options are read until "--" or the first word that
 * is not an option, and every word from there on is the command name followed by name=value
 * parameters. Flag options refuse an inline value, while value options take "--name=value" or the
 * next argument. The final checks reject a command given together with --script, and a command
 * line with nothing to do. ParseCommandWords parses one command's words, which may start with only
 * the per-command flags --async and --raw.
 */
#include "host/options.h"

#include <cstdlib>

namespace host {
namespace {

// "--name=value" or "--name value": the value of an option that takes one.
bool TakeValue(const std::vector<std::string>& args, std::size_t* i,
               const std::string& option, const std::string& inline_value,
               bool has_inline, std::string* value, std::string* error) {
  if (has_inline) {
    *value = inline_value;
    return true;
  }
  // A value option given as the last argument has nothing to take.
  if (*i + 1 >= args.size()) {
    *error = "option " + option + " needs a value";
    return false;
  }
  *value = args[++*i];
  return true;
}

// words[at] is the command's name and every later word a parameter.
bool TakeCommand(const std::vector<std::string>& words, std::size_t at,
                 Command* command, std::string* error) {
  command->name = words[at];
  for (std::size_t i = at + 1; i < words.size(); ++i) {
    Parameter param;
    // Stops at the first bad parameter; the earlier ones are already appended to the command.
    if (!SplitParameter(words[i], &param, error)) return false;
    command->params.push_back(param);
  }
  return true;
}

}  // namespace

bool SplitParameter(const std::string& word, Parameter* param,
                    std::string* error) {
  // The split is at the first '=', so "key=a=b" gives name "key" and value "a=b", and "name="
  // gives an empty value.
  const auto eq = word.find('=');
  if (eq == std::string::npos) {
    *error = "parameter '" + word + "' has no '=' (write name=value)";
    return false;
  }
  if (eq == 0) {
    *error = "parameter '" + word + "' has no name before '='";
    return false;
  }
  *param = {word.substr(0, eq), word.substr(eq + 1)};
  return true;
}

bool ParseCommandWords(const std::vector<std::string>& words, Command* command,
                       std::string* error) {
  std::size_t i = 0;
  // rfind("--", 0) == 0 is a prefix test: it checks only whether the word starts with "--".
  for (; i < words.size() && words[i].rfind("--", 0) == 0; ++i) {
    if (words[i] == "--async") {
      command->async = true;
    } else if (words[i] == "--raw") {
      command->raw = true;
    } else {
      *error = "unknown option " + words[i] + " before a command";
      return false;
    }
  }
  // For example, the words "--async" alone name no command.
  if (i >= words.size()) {
    *error = "no command given";
    return false;
  }
  return TakeCommand(words, i, command, error);
}

bool ParseOptions(const std::vector<std::string>& args, Options* options,
                  std::string* error) {
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--" ends the options, so a command name that itself starts with "--" can follow.
    if (arg == "--") {
      ++i;
      break;
    }
    // The short forms of a Unix and a Windows user.
    if (arg == "-h" || arg == "/?") {
      options->help = true;
      continue;
    }
    // The first word without "--" starts the command; words after it that look like options are
    // parsed as parameters.
    if (arg.rfind("--", 0) != 0) break;
    // With no '=', substr with npos takes the whole argument as the name.
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const bool has_inline = eq != std::string::npos;
    const std::string inline_value = has_inline ? arg.substr(eq + 1) : "";
    bool* flag = nullptr;
    if (name == "--async") flag = &options->async;
    if (name == "--raw") flag = &options->raw;
    if (name == "--manifest") flag = &options->manifest;
    if (name == "--commands") flag = &options->commands;
    if (name == "--aliases") flag = &options->aliases;
    if (name == "--trace-window") flag = &options->trace_window;
    if (name == "--help") flag = &options->help;
    // A flag with a value, such as "--raw=1", is an error rather than being ignored.
    if (flag != nullptr) {
      if (has_inline) {
        *error = "option " + name + " takes no value";
        return false;
      }
      *flag = true;
      continue;
    }
    std::string value;
    if (name == "--library" || name == "--alias" || name == "--script" ||
        name == "--moniker" || name == "--timeout") {
      // TakeValue may advance i past the value it consumed.
      if (!TakeValue(args, &i, name, inline_value, has_inline, &value, error)) {
        return false;
      }
    } else {
      *error = "unknown option " + arg;
      return false;
    }
    // A repeated --library, --alias or --script keeps the last value given, whereas each --moniker
    // is added to the list.
    if (name == "--library") options->library = value;
    if (name == "--alias") options->alias = value;
    if (name == "--script") options->script = value;
    if (name == "--moniker") {
      Parameter moniker;
      if (!SplitParameter(value, &moniker, error)) {
        *error = "--moniker: " + *error;
        return false;
      }
      options->monikers.push_back(moniker);
    }
    if (name == "--timeout") {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      // Rejects an empty value, trailing text such as "10s", zero, negatives and anything over
      // 86400 seconds, one day; an overflow from strtol also lands above that limit.
      if (value.empty() || *end != '\0' || seconds <= 0 || seconds > 86400) {
        *error = "--timeout needs a number of seconds from 1 to 86400, not '" +
                 value + "'";
        return false;
      }
      options->timeout_seconds = static_cast<int>(seconds);
    }
  }
  if (i < args.size()) {
    options->has_command = true;
    if (!TakeCommand(args, i, &options->command, error)) return false;
    // The global --async and --raw flags are copied onto the command, since they appear before it
    // on the command line.
    options->command.async = options->async;
    options->command.raw = options->raw;
  }
  if (options->has_command && !options->script.empty()) {
    *error = "give either a command or --script, not both";
    return false;
  }
  // --help alone is enough to do something, as is any of the listing options.
  if (!options->help && !options->has_command && options->script.empty() &&
      !options->manifest && !options->commands && !options->aliases &&
      !options->trace_window) {
    *error =
        "nothing to do: give a command, --script or an option (see --help)";
    return false;
  }
  return true;
}

std::string HelpText() {
  // One line per option, short enough for an 80-column console.
  static const char* const kLines[] = {
      "Usage: pellorin-host [OPTION]... [COMMAND [NAME=VALUE]...]",
      "Runs commands of the Pellorin library as a host application does, e.g.",
      "  pellorin-host getVal path=app.ini section=Main key=Color",
      "",
      "  --library PATH       load this library (default: beside "
      "pellorin-host)",
      "  --alias NAME         load the instance as NAME (default: ini1)",
      "  --moniker NAME=PATH  define a file moniker; may be repeated",
      "  --async              run through Dispatch, print messages as they "
      "come",
      "  --raw                print result packets and messages as received",
      "  --script FILE        run one command a line from FILE (- for stdin)",
      "  --timeout SECONDS    how long --async waits for the code (default: "
      "30)",
      "  --manifest           print the XML manifest",
      "  --commands           print the command list",
      "  --aliases            print the loaded instance names",
      "  --trace-window       alone: keep the trace window open for other",
      "                       hosts until standard input ends",
      "  -h, /?, --help       print this help",
      "",
      "OUT parameters that are not given are added as NAME=NAME.",
      "Exit status: 0 every command returned 0, 1 a command returned another",
      "code, 2 bad usage or an unusable library, 3 no return code in time.",
  };
  std::string text;
  // Every line, the last one included, ends with a newline.
  for (const char* line : kLines) text += std::string(line) + "\n";
  return text;
}

}  // namespace host
