/*
 * Tests CheckCommand and NearestName against a two-command manifest built by TwoCommands. Each
 * test compares exact message texts, so any wording change in command_check.cpp must be repeated
 * here.
 */
#include "host/command_check.h"

#include <gtest/gtest.h>

namespace host {
namespace {

Manifest TwoCommands() {
  Manifest m;
  m.commands.push_back({"getVal", {"path", "section", "key", "result"},
                        {"result"}});
  m.commands.push_back({"setVal", {"path", "section", "key", "value"}, {}});
  return m;
}

Command Make(const std::string& name, std::vector<Parameter> params) {
  Command c;
  c.name = name;
  c.params = std::move(params);
  return c;
}

TEST(CommandCheckTest, AnUnknownCommandNamesItselfTheCommandsAndTheNearest) {
  const CommandCheck check =
      CheckCommand(TwoCommands(), "ini1", Make("getVall", {{"sectoin", "x"}}));
  ASSERT_EQ(check.errors.size(), 1u);  // its parameters are not judged
  EXPECT_EQ(check.errors[0],
            "ini1 has no command 'getVall'; its commands are getVal, setVal; "
            "did you mean 'getVal'?");
  EXPECT_TRUE(check.warnings.empty());
}

TEST(CommandCheckTest, NamesOfAnyCaseAreKnown) {
  const CommandCheck check = CheckCommand(
      TwoCommands(), "ini1", Make("GETVAL", {{"PATH", "a"}, {"Key", "b"}}));
  EXPECT_TRUE(check.errors.empty());
  EXPECT_TRUE(check.warnings.empty());
}

TEST(CommandCheckTest, UndeclaredAndDoubledParameters) {
  const CommandCheck check = CheckCommand(
      TwoCommands(), "ini1",
      Make("setVal", {{"key", "a"}, {"valu", "1"}, {"KEY", "b"}, {"key", "c"}}));
  ASSERT_EQ(check.errors.size(), 1u);
  EXPECT_EQ(check.errors[0],
            "setVal has no parameter 'valu' (the library ignores it); its "
            "parameters are path, section, key, value");
  // Said once, however often the parameter comes again.
  ASSERT_EQ(check.warnings.size(), 1u);
  EXPECT_EQ(check.warnings[0],
            "setVal: parameter 'KEY' is given more than once; the library "
            "takes the last one");
}

TEST(CommandCheckTest, AManifestWithoutCommandsChecksNothing) {
  const CommandCheck check =
      CheckCommand(Manifest(), "ini1", Make("anything", {{"a", "1"}, {"a", "2"}}));
  EXPECT_TRUE(check.errors.empty());
  EXPECT_TRUE(check.warnings.empty());
}

TEST(CommandCheckTest, NearestName) {
  const std::vector<std::string> names = {"deleteSection", "deleteKey",
                                          "enumSections", "getVal",
                                          "enumKeys", "setVal"};
  // Distances here: getVall is 1 from getVal, SETVAL is 0 from setVal once folded, enumKey is 1
  // from enumKeys, and deletekeys is 1 from deleteKey.
  EXPECT_EQ(NearestName("getVall", names), "getVal");
  EXPECT_EQ(NearestName("SETVAL", names), "setVal");
  EXPECT_EQ(NearestName("enumKey", names), "enumKeys");
  EXPECT_EQ(NearestName("deletekeys", names), "deleteKey");
  EXPECT_EQ(NearestName("x", {}), "");
}

}  // namespace
}  // namespace host
