/*
 * Tests the property protocol. ReadAtol wraps modulo 2^32, and SetHostWindowText refuses numbers
 * that fit no 32-bit handle. A fixture with two registered properties covers case-insensitive
 * lookup, the live Plugin_Window number, Plugin_Aliases answered only when the table lacks that
 * key, and moniker packets, whose names are looked up without upper-casing.
 */
#include "plugin/properties.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/field_packet.h"
#include "plugin/registries.h"

namespace pellorin {
namespace {

std::u16string Text(const PluginString& s) {
  return std::u16string(s.Text(), s.Length());
}

struct AtolCase {
  std::u16string text;
  std::int32_t value;
};

TEST(ReadAtolTest, ReadsAsAtolOverTheWholeText) {
  const std::u16string nines(100, u'9');
  // Forty-two digits: the running magnitude passes 2^32 long before the end, yet the wrapped low
  // word still finishes at 7.
  const std::u16string one_e41 = u"1" + std::u16string(40, u'0') + u"7";
  // For example, -4294967297 wraps to 1 and negating gives 0xFFFFFFFF, that is -1; in "- 5" a
  // blank follows the sign, which is no digit, so the value is 0.
  const AtolCase cases[] = {
      {u"1234", 1234},
      {u"42abc", 42},
      {u"", 0},
      {u"abc", 0},
      {u"-5", -5},
      {u"+17", 17},
      {u" \t\n\v\f\r 8", 8},
      {u"- 5", 0},
      {u"--5", 0},
      {u"5 6", 5},
      {u"2147483647", 2147483647},
      {u"2147483648", INT32_MIN},  // wraps past the signed range
      {u"4294967295", -1},
      {u"4294967296", 0},
      {u"4294967297", 1},
      {u"99999999999", 1215752191},  // 99999999999 mod 2^32
      {u"-4294967297", -1},
      {u"00000000000000000000000042", 42},  // longer than 20 characters
      {nines, -1},                          // 10^100 - 1 is -1 mod 2^32
      {one_e41, 7},                         // 10^41 is 0 mod 2^32
      {u"\u00a012", 0},                     // no-break space is no white space
      {u"12\u00e934", 12},
  };
  for (const AtolCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ReadAtol(PluginString(c.text.c_str())), c.value);
  }
}

struct WindowCase {
  std::u16string text;
  bool taken;
  std::int32_t handle;  // the handle afterwards (the old one, 77, if refused)
};

TEST(SetHostWindowTextTest, RefusesANumberThatFitsNoHandle) {
  // -2147483648 is taken because its magnitude equals 2^31 exactly and only a larger negative
  // magnitude counts as beyond; 4294967296 needs 33 bits, so it exceeds 0xFFFFFFFF and is refused.
  const WindowCase cases[] = {
      {u"1234", true, 1234},
      {u"42abc", true, 42},
      {u"", true, 0},
      {u"-5", true, -5},
      {u"2147483648", true, INT32_MIN},  // an unsigned handle's bits
      {u"4294967295", true, -1},
      {u"-2147483648", true, INT32_MIN},
      {u"00000000000000000000000042", true, 42},
      {u"4294967296", false, 77},
      {u"99999999999", false, 77},
      {u"-2147483649", false, 77},
      {u"-4294967295", false, 77},
      {std::u16string(100, u'9'), false, 77},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // Starting each case from 77 makes a refusal show up as the old handle surviving.
    SetHostWindow(77);
    EXPECT_EQ(SetHostWindowText(PluginString(c.text.c_str())), c.taken);
    EXPECT_EQ(HostWindow(), c.handle);
  }
  SetHostWindow(0);
}

// Fresh tables per test, with two properties registered.
class PropertiesTest : public ::testing::Test {
 protected:
  // The PropertyRegistration members are built before SetUp and each takes a registry reference
  // through RegisterProperty; SetUp adds a third, which is why users reads 3 below.
  void SetUp() override { AcquireRegistries(); }
  // TearDown drops the fixture's reference and the members' destructors release the other two, so
  // the last release deletes every table and each test gets fresh ones.
  void TearDown() override {
    SetHostWindow(0);
    ReleaseRegistries();
  }
  PropertyRegistration name_{u"Plugin_Name", u"Pellorin"};
  PropertyRegistration version_{u"Plugin_Version", u"18"};
};

TEST_F(PropertiesTest, RegisteredPropertiesAreFoundInAnyCase) {
  std::int32_t status = -9;
  // The key is upper-cased before lookup, so any spelling matches; a found text wins over the
  // default and status is 0.
  EXPECT_EQ(Text(GetProperty(u"plugin_NAME", u"d", &status)), u"Pellorin");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Text(GetProperty(u"Plugin_Version", nullptr, &status)), u"18");
  EXPECT_EQ(status, 0);
  // No trimming: a leading blank names another property.
  EXPECT_EQ(Text(GetProperty(u" Plugin_Name", u"d", &status)), u"d");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Text(GetProperty(u"Min_Tarvex_Ver", nullptr, &status)), u"");
  EXPECT_EQ(status, 1);
  // A missing status address is allowed.
  EXPECT_EQ(Text(GetProperty(u"Plugin_Name", nullptr, nullptr)), u"Pellorin");
  EXPECT_EQ(Registries().users, 3);
}

TEST_F(PropertiesTest, HostWindowIsALiveNumber) {
  std::int32_t status = -9;
  // Plugin_Window is not in the table, so GetProperty falls back to HostWindow and returns the
  // handle itself as status.
  EXPECT_EQ(Text(GetProperty(u"PLUGIN_WINDOW", nullptr, &status)), u"0");
  EXPECT_EQ(status, 0);
  SetHostWindow(-1234);
  EXPECT_EQ(Text(GetProperty(u"plugin_window", nullptr, &status)), u"-1234");
  EXPECT_EQ(status, -1234);
  EXPECT_EQ(HostWindow(), -1234);
}

TEST_F(PropertiesTest, AliasesAreAnsweredAfterThePropertyTable) {
  std::int32_t status = -9;
  {
    InstanceTable& table = *Registries().instances;
    TableLock<InstanceTable> lock(table);
    table.FindOrInsert(PluginString(u"INI1")) = nullptr;
  }
  EXPECT_EQ(Text(GetProperty(u"Plugin_Aliases", nullptr, &status)), u"INI1");
  EXPECT_EQ(status, 0);
  // With a property of that name registered, the table lookup succeeds first and the alias list is
  // no longer built.
  PropertyRegistration shadow(u"Plugin_Aliases", u"shadowed");
  EXPECT_EQ(Text(GetProperty(u"Plugin_Aliases", nullptr, &status)),
            u"shadowed");
}

// Looks the name up as given, with no upper-casing, and returns empty text when absent.
PluginString Moniker(const Unit* name, bool* found) {
  TextTable& table = *Registries().monikers;
  TableLock<TextTable> lock(table);
  TextTable::Entry* entry = table.Lookup(PluginString(name));
  *found = entry != nullptr;
  return entry != nullptr ? *entry->value : PluginString();
}

// The first packet pairs Docs with C:\Docs and an empty name with X, which is dropped; the second
// adds A/P and an odd B with the empty path, three monikers in all.
TEST_F(PropertiesTest, MonikerPacketsDefinePairs) {
  bool found = false;
  SetMonikers(WriteFieldPacket(
      PluginString(u"Docs"),
      {PluginString(u"C:\\Docs"), PluginString(u""), PluginString(u"X")}));
  EXPECT_EQ(Text(Moniker(u"Docs", &found)), u"C:\\Docs");
  EXPECT_TRUE(found);
  EXPECT_EQ(Registries().monikers->Count(), 1);  // the empty name dropped
  SetMonikers(WriteFieldPacket(PluginString(u"A"),
                               {PluginString(u"P"), PluginString(u"B")}));
  EXPECT_EQ(Text(Moniker(u"A", &found)), u"P");
  Moniker(u"B", &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(Text(Moniker(u"B", &found)), u"");
  // Names keep their case: DOCS is another moniker.
  EXPECT_FALSE((Moniker(u"DOCS", &found), found));
  // A packet without pairs, or a damaged one, changes nothing it lacks.
  SetMonikers(PluginString(u"0000000000"));
  SetMonikers(PluginString(u"garbage"));
  EXPECT_EQ(Registries().monikers->Count(), 3);
}

TEST_F(PropertiesTest, ReplacedMonikerPathStaysValid) {
  SetMonikers(WriteFieldPacket(PluginString(u"Docs"), {PluginString(u"old")}));
  const PluginString* taken;
  {
    TextTable& table = *Registries().monikers;
    TableLock<TextTable> lock(table);
    // Read under the lock, then kept past it, standing for an expansion still using the old path.
    taken = table.Lookup(PluginString(u"Docs"))->value;
  }
  SetMonikers(WriteFieldPacket(PluginString(u"Docs"), {PluginString(u"new")}));
  bool found = false;
  EXPECT_EQ(Text(Moniker(u"Docs", &found)), u"new");
  // An expansion holding the old pointer can still read it.
  EXPECT_EQ(Text(*taken), u"old");
}

}  // namespace
}  // namespace pellorin
