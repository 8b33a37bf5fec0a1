/*
 * Pins down the command-line grammar that ParseOptions, SplitParameter and HelpText keep: options
 * before the first non-option word, parameters split at their first "=", option values given
 * inline or as the next word, and the exact one-line error for each kind of bad usage. Each test
 * builds a fresh Options, so no state carries from one case to the next.
 */
#include "host/options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Only the first "=" splits a word, so "value=k=v w" keeps "k=v w" whole and "key=" gives an empty
// value rather than an error; --async before the command lands on the command, not on Options.
TEST(OptionsTest, CommandAndParametersSplitAtTheFirstEquals) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--alias", "x", "--async", "setVal",
                            "path=C:\\a b.ini", "value=k=v w", "key="},
                           &o, &error))
      << error;
  EXPECT_EQ(o.alias, "x");
  EXPECT_TRUE(o.has_command);
  EXPECT_TRUE(o.command.async);
  EXPECT_EQ(o.command.name, "setVal");
  const std::vector<Parameter> expected = {
      {"path", "C:\\a b.ini"}, {"value", "k=v w"}, {"key", ""}};
  EXPECT_EQ(o.command.params, expected);
}

// Both value forms appear: "--library=lib.so" inline and "--timeout 5" as the next word.
// "--moniker=cfg=D:\x=y" is split twice, first the option at its first "=", then the moniker at
// the first "=" of "cfg=D:\x=y"; repeated monikers keep their order.
TEST(OptionsTest, ValuesInlineOrSeparateAndRepeatedMonikers) {
  Options o;
  std::string error;
  ASSERT_TRUE(
      ParseOptions({"--library=lib.so", "--moniker", "data=C:\\App",
                    "--moniker=cfg=D:\\x=y", "--timeout", "5", "--commands"},
                   &o, &error))
      << error;
  EXPECT_EQ(o.library, "lib.so");
  const std::vector<Parameter> monikers = {{"data", "C:\\App"},
                                           {"cfg", "D:\\x=y"}};
  EXPECT_EQ(o.monikers, monikers);
  EXPECT_EQ(o.timeout_seconds, 5);
  EXPECT_TRUE(o.commands);
  // --commands alone is enough to do, so no command is required.
  EXPECT_FALSE(o.has_command);
}

// Once "getVal" is seen, "key=--raw" is only a parameter, and its value is never read as the --raw
// option.
TEST(OptionsTest, WordsAfterTheCommandAreParametersEvenWithDashes) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"getVal", "key=--raw"}, &o, &error)) << error;
  EXPECT_FALSE(o.raw);
  EXPECT_EQ(o.command.params[0].second, "--raw");
}

TEST(OptionsTest, BadUsageNamesTheProblem) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus", "getVal"}, "unknown option --bogus"},
      {{"getVal", "path"}, "parameter 'path' has no '=' (write name=value)"},
      {{"getVal", "=x"}, "parameter '=x' has no name before '='"},
      {{"--library"}, "option --library needs a value"},
      {{"--async=1", "getVal"}, "option --async takes no value"},
      {{"--moniker", "data"},
       "--moniker: parameter 'data' has no '=' (write name=value)"},
      {{"--timeout", "0", "getVal"},
       "--timeout needs a number of seconds from 1 to 86400, not '0'"},
      {{"--script", "x", "getVal"},
       "give either a command or --script, not both"},
      {{}, "nothing to do: give a command, --script or an option (see --help)"},
      {{"--alias", "a"},
       "nothing to do: give a command, --script or an option (see --help)"},
  };
  // Each case must fail with exactly this text; the last two show that --alias alone does not
  // count as something to do.
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &o, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(OptionsTest, HelpHasOneLinePerOption) {
  const std::string help = HelpText();
  for (const char* option :
       {"--library PATH ", "--alias NAME ", "--moniker NAME=PATH ", "--async ",
        "--raw ", "--script FILE ", "--timeout SECONDS ", "--manifest ",
        "--commands ", "--aliases ", "--trace-window ", "-h, /?, --help "}) {
    // The leading line feed and two spaces, and the trailing space, anchor each entry at the start
    // of its own line, so a name that only appears inside another line's text does not count.
    EXPECT_NE(help.find("\n  " + std::string(option)), std::string::npos)
        << option;
  }
}

// All three help spellings succeed on their own and set help without a command.
TEST(OptionsTest, ShortHelpFormsAskForHelp) {
  for (const char* form : {"-h", "/?", "--help"}) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({form}, &o, &error)) << form << ": " << error;
    EXPECT_TRUE(o.help) << form;
    EXPECT_FALSE(o.has_command) << form;
  }
}

}  // namespace
}  // namespace host
