/*
 * Drives ModuleAttach and ModuleDetach with the test command table and checks, after each, the
 * delivery gate, the unloaded flag, the registry's user count and the step record against a list
 * built here in the expected order. A second attach after the detach must give a fresh record and
 * the same count of users.
 */
#include "library/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/catalogue.h"
#include "pellorin.h"
#include "execution/delivery_gate.h"
#include "plugin/registries.h"
#include "tests/support/test_commands.h"

namespace pellorin {
namespace {

std::string Ascii(const Unit* text) {
  std::string s;
  for (; *text != 0; ++text) s.push_back(static_cast<char>(*text));
  return s;
}

TEST(ModuleTest, StartUpAndShutDownFollowTheFixedOrder) {
  ASSERT_EQ(Registries().users, 0);
  // Taken before the attach, so that the check after the detach compares against whatever
  // instances earlier tests left alive.
  const std::int32_t live_before = LiveInstanceCount();
  ModuleAttach(kTestCommands);
  EXPECT_FALSE(DeliveriesClosed());
  EXPECT_FALSE(LibraryUnloaded());
  // One user for each of the four property holders and two per command (its manifest and its
  // dispatch registration): with three commands, 4 + 6 = 10.
  EXPECT_EQ(Registries().users, 4 + 2 * kTestCommands.count);

  std::vector<std::string> expected = {
      "property Plugin_Name", "property Plugin_Version",
      "property Plugin_Author", "property Plugin_Description"};
  for (int i = 0; i < kTestCommands.count; ++i) {
    expected.push_back("manifest " + Ascii(kTestCommands.declarations[i].name));
    expected.push_back("dispatch " + Ascii(kTestCommands.declarations[i].name));
  }
  expected.push_back("message pump");
  expected.push_back("thread registry");
  // Checked before the detach, which appends its own steps to the same record.
  EXPECT_EQ(ModuleLifeRecord(), expected);

  // The host did not unload this instance: the last release destroys it.
  ASSERT_EQ(OnLoad(u"left over"), 0);
  // This instance stays alive until the detach, whose last release destroys it, so the count drops
  // back to live_before at the end.
  EXPECT_EQ(LiveInstanceCount(), live_before + 1);

  ModuleDetach();
  EXPECT_TRUE(DeliveriesClosed());
  EXPECT_TRUE(LibraryUnloaded());
  expected.push_back("terminate command threads");
  expected.push_back("stop thread registry");
  expected.push_back("stop message pump");
  // The post-decrement walks from count - 1 down to 0, the reverse of the attach order.
  for (int i = kTestCommands.count; i-- > 0;) {
    expected.push_back("release dispatch " +
                       Ascii(kTestCommands.declarations[i].name));
    expected.push_back("release manifest " +
                       Ascii(kTestCommands.declarations[i].name));
  }
  // The properties are released in the reverse of their registration order.
  for (const char* p : {"Plugin_Description", "Plugin_Author", "Plugin_Version",
                        "Plugin_Name"}) {
    expected.push_back(std::string("release property ") + p);
  }
  EXPECT_EQ(ModuleLifeRecord(), expected);
  EXPECT_EQ(Registries().users, 0);
  EXPECT_EQ(Registries().instances, nullptr);
  EXPECT_EQ(LiveInstanceCount(), live_before);

  // A second start-up (as after reloading the library) starts afresh.
  ModuleAttach(kTestCommands);
  EXPECT_FALSE(DeliveriesClosed());
  EXPECT_FALSE(LibraryUnloaded());
  EXPECT_EQ(Registries().users, 4 + 2 * kTestCommands.count);
  // Six fixed steps (four properties, the message pump and the thread registry) plus two per
  // command; only the new attach's steps are there, because each attach empties the record.
  EXPECT_EQ(ModuleLifeRecord().size(), 6u + 2 * kTestCommands.count);
  ModuleDetach();
  EXPECT_EQ(Registries().users, 0);
}

}  // namespace
}  // namespace pellorin
