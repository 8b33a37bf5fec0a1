/*
 * Tests the reference count behind SharedRegistries: tables exist from the first AcquireRegistries
 * to the last ReleaseRegistries, the last release destroys leftover instances and owned texts, an
 * extra release does nothing, and the instance hooks keep LiveInstanceCount balanced.
 */
#include "plugin/registries.h"

#include <gtest/gtest.h>

#include "pellorin.h"

namespace pellorin {
namespace {

bool AllTablesExist(const SharedRegistries& r) {
  return r.instances && r.dispatch && r.manifests && r.properties &&
         r.attributes && r.error_texts && r.monikers;
}

bool NoTableExists(const SharedRegistries& r) {
  return !r.instances && !r.dispatch && !r.manifests && !r.properties &&
         !r.attributes && !r.error_texts && !r.monikers;
}

TEST(RegistriesTest, TablesLiveFromFirstAcquireToLastRelease) {
  // The count is process-wide, so this holds only if no earlier test left a reference.
  ASSERT_EQ(Registries().users, 0);
  ASSERT_TRUE(NoTableExists(Registries()));
  AcquireRegistries();
  EXPECT_TRUE(AllTablesExist(Registries()));
  InstanceTable* first_instances = Registries().instances;
  AcquireRegistries();
  EXPECT_EQ(Registries().users, 2);
  EXPECT_EQ(Registries().instances, first_instances);  // not created again
  ReleaseRegistries();
  EXPECT_EQ(Registries().users, 1);
  EXPECT_TRUE(AllTablesExist(Registries()));
  ReleaseRegistries();
  EXPECT_EQ(Registries().users, 0);
  EXPECT_TRUE(NoTableExists(Registries()));
}

TEST(RegistriesTest, LastReleaseDestroysRemainingInstances) {
  const std::int32_t before = LiveInstanceCount();
  AcquireRegistries();
  ASSERT_EQ(OnLoad(u"one"), 0);
  ASSERT_EQ(OnLoad(u"two"), 0);
  ASSERT_EQ(OnLoad(u"three"), 0);
  ASSERT_EQ(OnUnload(u"two"), 0);
  // Three loads minus one unload leave two instances in the instance table.
  EXPECT_EQ(LiveInstanceCount(), before + 2);
  EXPECT_EQ(Registries().instances->Count(), 2);
  // The last release deletes the instance table, whose destroy hook is DestroyInstance, so both
  // remaining instances are freed.
  ReleaseRegistries();
  EXPECT_EQ(LiveInstanceCount(), before);
}

TEST(RegistriesTest, OwnedTextsAreFreedAndTablesComeBackEmpty) {
  AcquireRegistries();
  {
    TextTable& monikers = *Registries().monikers;
    TableLock<TextTable> lock(monikers);
    monikers.Replace(PluginString(u"Docs"), new PluginString(u"C:\\Docs"));
    // The same key twice keeps one entry, yet both texts must be freed by the time the table goes.
    monikers.Replace(PluginString(u"Docs"), new PluginString(u"D:\\Docs"));
  }
  ReleaseRegistries();  // ASan's leak checker sees both texts freed
  AcquireRegistries();
  EXPECT_EQ(Registries().monikers->Count(), 0);
  EXPECT_EQ(Registries().instances->Count(), 0);
  ReleaseRegistries();
}

TEST(RegistriesTest, UnbalancedReleaseIsHarmless) {
  // The users <= 0 guard makes this a no-op rather than a second deletion or a negative count.
  ReleaseRegistries();
  EXPECT_EQ(Registries().users, 0);
  AcquireRegistries();
  EXPECT_EQ(Registries().users, 1);
  ReleaseRegistries();
}

TEST(InstanceHooksTest, CreateAndDestroyKeepTheLiveCount) {
  const std::int32_t before = LiveInstanceCount();
  PluginInstance* a = CreateInstance(PluginString(u"x"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LiveInstanceCount(), before + 1);
  DestroyInstance(a);
  // A null instance is accepted and changes no count.
  DestroyInstance(nullptr);
  EXPECT_EQ(LiveInstanceCount(), before);
  EXPECT_EQ(MaxInstances(), 2147483647);
}

}  // namespace
}  // namespace pellorin
