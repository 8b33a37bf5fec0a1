// The plug-in interface through the exports of the built test library, as a
// host calls them.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/library_loader.h"

namespace pellorin_test {
namespace {

class PluginE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.Loaded()) << lib_.Error(); }

  // Get as a host calls it: the variable starts with a string of the host's
  // own, which Get must free and replace.
  std::int32_t Get(const std::u16string& key, std::u16string* text) {
    SysString value = HostAllocString(u"previous contents");
    std::int32_t status = lib_.get(key.c_str(), &value);
    EXPECT_NE(value, nullptr);
    *text = HostStringText(value);
    HostFreeString(value);
    return status;
  }
  std::u16string GetText(const std::u16string& key) {
    std::u16string text;
    Get(key, &text);
    return text;
  }
  std::int32_t Set(const std::u16string& key, const std::u16string& value) {
    return lib_.set(key.c_str(), value.c_str());
  }

  LibraryLoader lib_{PELLORIN_TEST_LIBRARY};
};

TEST_F(PluginE2eTest, LoadAndUnloadMatchTrimmedUpperCaseNames) {
  EXPECT_EQ(lib_.on_load(u" ini1 "), 0);
  EXPECT_EQ(GetText(u"Plugin_Aliases"), u"INI1");
  EXPECT_EQ(lib_.on_unload(u"INI1"), 0);
  EXPECT_EQ(lib_.on_unload(u"INI1"), 1);
  EXPECT_EQ(GetText(u"Plugin_Aliases"), u"");
  // An inner blank makes another name; only A-Z fold.
  EXPECT_EQ(lib_.on_load(u"Ini 1"), 0);
  EXPECT_EQ(lib_.on_unload(u"Ini1"), 1);
  EXPECT_EQ(lib_.on_load(u"\u00e9t\u00e9"), 0);
  EXPECT_EQ(lib_.on_unload(u"\u00c9T\u00c9"), 1);
  EXPECT_EQ(GetText(u"plugin_aliases"), u"INI 1,\u00e9T\u00e9");
  EXPECT_EQ(lib_.on_unload(u"ini 1"), 0);
  EXPECT_EQ(lib_.on_unload(u"\u00e9T\u00e9"), 0);
}

TEST_F(PluginE2eTest, ReloadingANameKeepsOneInstanceAndOneComInit) {
  // A thread of its own, so that no other test's COM state is seen.
  std::thread host_thread([this] {
    ASSERT_FALSE(ComInitialisedOnThisThread());
    EXPECT_EQ(lib_.on_load(u"A"), 0);
    EXPECT_TRUE(ComInitialisedOnThisThread());
    EXPECT_EQ(lib_.on_load(u"a"), 0);
    EXPECT_EQ(GetText(u"Plugin_Aliases"), u"A");
    // One unload balances the one initialisation.
    EXPECT_EQ(lib_.on_unload(u"A"), 0);
    EXPECT_FALSE(ComInitialisedOnThisThread());
    // A failed unload does not uninitialise.
    EXPECT_EQ(lib_.on_load(u"B"), 0);
    EXPECT_EQ(lib_.on_unload(u"A"), 1);
    EXPECT_TRUE(ComInitialisedOnThisThread());
    EXPECT_EQ(lib_.on_unload(u"B"), 0);
    EXPECT_FALSE(ComInitialisedOnThisThread());
  });
  host_thread.join();
}

TEST_F(PluginE2eTest, MissingAndEmptyNamesAreTheEmptyName) {
  EXPECT_EQ(lib_.on_load(nullptr), 0);
  EXPECT_EQ(GetText(u"Plugin_Aliases"), u"");
  EXPECT_EQ(lib_.on_load(u"first"), 0);
  EXPECT_EQ(GetText(u"Plugin_Aliases"), u",FIRST");  // bucket 0, then 12
  EXPECT_EQ(lib_.on_unload(u"  "), 0);
  EXPECT_EQ(lib_.on_unload(nullptr), 1);
  EXPECT_EQ(GetText(u"Plugin_Aliases"), u"FIRST");
  // Unloading the last instance and loading again works.
  EXPECT_EQ(lib_.on_unload(u"first"), 0);
  EXPECT_EQ(lib_.on_load(u"second"), 0);
  EXPECT_EQ(lib_.on_load(u"first"), 0);
  EXPECT_EQ(GetText(u"Plugin_Aliases"), u"SECOND,FIRST");
  EXPECT_EQ(lib_.on_unload(u"second"), 0);
  EXPECT_EQ(lib_.on_unload(u"first"), 0);
}

struct GetCase {
  std::u16string key;
  std::u16string text;
  std::int32_t status;
};

// Plugin_Version is the major number of the project's one version.
std::u16string VersionMajor() {
  const std::string version = PELLORIN_VERSION;
  return Utf16(version.substr(0, version.find('.')));
}

TEST_F(PluginE2eTest, GetAnswersEveryKeyOfItsTable) {
  const GetCase cases[] = {
      {u"Plugin_Name", u"Pellorin", 0},
      {u"pLUGIN_nAME", u"Pellorin", 0},
      {u"Plugin_Version", VersionMajor(), 0},
      {u"Plugin_Author", u"Velkaris Inc.", 0},
      {u"plugin_description", u"Reads/writes .INI files.", 0},
      {u"Min_Tarvex_Ver", u"03.01.0000", 0},
      {u"MIN_TARVEX_VER", u"03.01.0000", 0},
      {u"Plugin_Commands_Pending", u"0", 0},
      {u"Plugin_Messages_Pending", u"0", 0},
      {u"Plugin_Window", u"0", 0},
      {u"Plugin_Aliases", u"", 0},
      {u" Plugin_Name", u"", 1},
      {u"Plugin_Name ", u"", 1},
      {u"Plugin_Nonsense", u"", 1},
      {u"", u"", 1},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(Utf8(c.key));
    std::u16string text;
    EXPECT_EQ(Get(c.key, &text), c.status);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(PluginE2eTest, UnknownKeyGivesAFreshEmptyString) {
  SysString value = HostAllocString(u"held by the host");
  const SysString old = value;
  EXPECT_EQ(lib_.get(u"No_Such_Key", &value), 1);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(HostStringLength(value), 0u);
  EXPECT_EQ(value[0], 0);
  // The old string was freed by Get (the leak checker would see it
  // otherwise); the host frees only the new one.
  (void)old;
  HostFreeString(value);
  // A variable holding none also receives a string.
  value = nullptr;
  EXPECT_EQ(lib_.get(nullptr, &value), 1);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(HostStringLength(value), 0u);
  HostFreeString(value);
}

TEST_F(PluginE2eTest, CommandListAndManifestComeFromTheCatalogue) {
  std::u16string commands;
  EXPECT_EQ(Get(u"plugin_commands", &commands), 0);
  std::u16string manifest;
  EXPECT_EQ(Get(u"PLUGIN_MANIFEST", &manifest), 0);
  const std::string doc = Utf8(manifest);
  EXPECT_EQ(doc.rfind("<Tarvex>\n  <Pellorin>\n    <errors>\n", 0), 0u) << doc;
  EXPECT_NE(doc.find("      <error code=\"-6\" description=\"The command "
                     "failed to execute due to a temporary system resource "
                     "error%2e\"/>\n    </errors>\n    <commands>\n"),
            std::string::npos);
  EXPECT_EQ(doc.size() - doc.rfind("    </commands>\n  </Pellorin>\n"
                                   "</Tarvex>\n"),
            std::string("    </commands>\n  </Pellorin>\n</Tarvex>\n").size());
  EXPECT_EQ(doc.find('\r'), std::string::npos);
  // Every listed command has its element in the manifest.
  std::string list = Utf8(commands);
  for (std::size_t start = 0; !list.empty() && start <= list.size();) {
    std::size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma - start);
    EXPECT_NE(doc.find("<command name=\"" + name + "\""), std::string::npos)
        << name;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

struct WindowCase {
  std::u16string value;
  std::int32_t code;  // of Set
  std::u16string text;
  std::int32_t handle;
};

// A number that fits a 32-bit handle is read as atol reads it; one that
// does not is refused with 1, and the window set before stays.
TEST_F(PluginE2eTest, SetPluginWindowReadsTheNumberAsAtolDoes) {
  const std::u16string hundred_digits = u"1" + std::u16string(98, u'0') + u"7";
  const WindowCase cases[] = {
      {u"1234", 0, u"1234", 1234},
      {u"42abc", 0, u"42", 42},
      {u"", 0, u"0", 0},
      {u"abc", 0, u"0", 0},
      {u"-5", 0, u"-5", -5},
      {u"  +77", 0, u"77", 77},
      {u"4294967295", 0, u"-1", -1},  // the handle's bits, read unsigned
      {u"99999999999", 1, u"-1", -1},
      {u"4294967297", 1, u"-1", -1},
      {u"-2147483649", 1, u"-1", -1},
      // 100 digits, far past any fixed buffer.
      {hundred_digits, 1, u"-1", -1},
      {std::u16string(100, u'9'), 1, u"-1", -1},
      {u"2147483648", 0, u"-2147483648", INT32_MIN},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(Utf8(c.value));
    EXPECT_EQ(Set(u"Plugin_Window", c.value), c.code);
    std::u16string text;
    EXPECT_EQ(Get(u"Plugin_Window", &text), c.handle);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(lib_.set(u"PLUGIN_WINDOW", nullptr), 0);
  EXPECT_EQ(GetText(u"Plugin_Window"), u"0");
}

TEST_F(PluginE2eTest, SetRefusesEveryOtherKey) {
  EXPECT_EQ(Set(u"Plugin_Name", u"Other"), 1);
  EXPECT_EQ(GetText(u"Plugin_Name"), u"Pellorin");
  EXPECT_EQ(Set(u" Plugin_Window", u"5"), 1);
  EXPECT_EQ(Set(u"Min_Tarvex_Ver", u"1"), 1);
  EXPECT_EQ(lib_.set(nullptr, nullptr), 1);
  EXPECT_EQ(GetText(u"Plugin_Window"), u"0");
}

TEST_F(PluginE2eTest, MonikerPacketsAreAcceptedWhateverTheyHold) {
  EXPECT_EQ(Set(u"Plugin_Moniker", Packet({u"Docs", u"C:\\Docs", u"", u"X"})),
            0);
  EXPECT_EQ(Set(u"plugin_moniker", Packet({u"A", u"P", u"B"})), 0);
  EXPECT_EQ(Set(u"Plugin_Moniker", u"0000000000"), 0);
  EXPECT_EQ(Set(u"Plugin_Moniker", u"00000000030000000002ab"), 0);
  EXPECT_EQ(Set(u"Plugin_Moniker", u""), 0);
  EXPECT_EQ(lib_.set(u"Plugin_Moniker", nullptr), 0);
  // Monikers are not properties.
  EXPECT_EQ(GetText(u"Docs"), u"");
}

}  // namespace
}  // namespace pellorin_test
