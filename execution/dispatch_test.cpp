/*
 * Table tests for request parsing, result packing, filespec lookup and moniker expansion. Request
 * packets and packed results share one form: a ten-digit field count, then each field as a
 * ten-digit length followed by its text. The ExpandFilespec tests acquire the registries around
 * each test and write monikers under the table's lock.
 */
#include "execution/dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "execution/host_messaging.h"
#include "plugin/catalogue.h"
#include "plugin/registries.h"

namespace pellorin {
namespace {

std::u16string S(const PluginString& s) { return s.Text(); }

TEST(ParseRequestTest, NamesPacketAndParameters) {
  struct Case {
    std::u16string request;
    std::u16string instance;
    std::u16string command;
    std::u16string result_name;
    std::vector<std::u16string> params;  // name, value, as stored
  };
  // In the fifth case the packet counts three fields (rc, p and v): the first becomes the result
  // name, and the rest form a name and value pair whose name is stored upper-cased. Whitespace
  // after the comma is skipped. Leading spaces of the instance are dropped, but later ones are
  // kept. The first '.' splits instance from command, so a,b stays whole. An embedded NUL ends the
  // request.
  const Case cases[] = {
      {u"  ini1 . getval ,0000000000", u"ini1 ", u" getval ", u"", {}},
      {u"ini1", u"ini1", u"", u"", {}},
      {u"ini1.cmd", u"ini1", u"cmd", u"", {}},
      {u"a,b.c.d,00000000010000000002rc", u"a,b", u"c.d", u"rc", {}},
      {u"i.c, \t00000000030000000002rc0000000001p0000000001v",
       u"i",
       u"c",
       u"rc",
       {u"P", u"v"}},
      {u"i.c,00000000020000000002rc0000000001p",
       u"i",
       u"c",
       u"rc",
       {u"P", u""}},
      {std::u16string(u"i\0.c,00000000010000000002rc", 27), u"i", u"", u"", {}},
      {std::u16string(u"i.c\0,00000000010000000002rc", 27),
       u"i",
       u"c",
       u"",
       {}},
  };
  for (const Case& c : cases) {
    PluginString instance, command;
    CallContext context;
    ParseRequest(
        PluginString(c.request.data(), static_cast<int>(c.request.size())),
        instance, command, context);
    EXPECT_EQ(c.instance, S(instance));
    EXPECT_EQ(c.command, S(command));
    EXPECT_EQ(c.result_name, S(context.Data().result_name));
    std::vector<std::u16string> params;
    for (const PluginString& key : context.Data().parameters.SnapshotKeys()) {
      params.push_back(S(key));
      params.push_back(context.GetParam(key.Text()));
    }
    EXPECT_EQ(c.params, params);
  }
}

TEST(PackResultsTest, NewestFirstOnePairPerName) {
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> delivered;
    std::u16string packed;
  };
  // The first case packs four fields: a with its newest value 3, then b with 2. Pairs come out
  // newest delivery first, a repeated name keeps only its last value, names differ by case, and an
  // empty collector packs just a zero count.
  const Case cases[] = {
      {{{u"a", u"1"}, {u"b", u"2"}, {u"a", u"3"}},
       u"00000000040000000001a000000000130000000001b00000000012"},
      {{}, u"0000000000"},
      {{{u"A", u"1"}, {u"a", u""}},
       u"00000000040000000001a00000000000000000001A00000000011"},
  };
  for (const Case& c : cases) {
    ResultCollector collector;
    for (const auto& [name, value] : c.delivered) {
      // With a collector the value goes to it and not to window 0.
      DeliverValue(0, PluginString(name.c_str()), PluginString(value.c_str()),
                   &collector);
    }
    EXPECT_EQ(c.packed, S(PackResults(collector)));
    // Packing empties the collector.
    EXPECT_EQ(0, collector.Count());
  }
}

int DescribeFiles(ManifestRegistration& r) {
  r.AddParameter(u"path", u"", 1, 0, 0, u"", u"");
  r.AddParameter(u"other", u"", 0, 0, 0, u"", u"");
  r.AddParameter(u"Path", u"", 0, 0, 0, u"", u"");  // the first one counts
  return 0;
}

TEST(IsFilespecTest, FirstDescriptorOfTheNameDecides) {
  ManifestRegistration registration(u"files", DescribeFiles, u"");
  const CommandDescriptor& d = registration.Descriptor();
  // The lookup ignores case and stops at the first parameter named path, so the later Path
  // registered with 0 never decides.
  EXPECT_EQ(1, IsFilespec(d, PluginString("PATH")));
  EXPECT_EQ(1, IsFilespec(d, PluginString("path")));
  EXPECT_EQ(0, IsFilespec(d, PluginString("OTHER")));
  EXPECT_EQ(0, IsFilespec(d, PluginString("NONE")));
}

class ExpandFilespecTest : public ::testing::Test {
 protected:
  // The moniker table lives in the registries, so each test acquires them first and releases them
  // afterwards.
  void SetUp() override { AcquireRegistries(); }
  void TearDown() override { ReleaseRegistries(); }
  void SetMoniker(const char* name, const char* path) {
    TextTable& table = *Registries().monikers;
    TableLock<TextTable> lock(table);
    table.Replace(PluginString(name), new PluginString(path));
  }
  static std::u16string Expand(const char* value) {
    return S(ExpandFilespec(PluginString(value)));
  }
};

TEST_F(ExpandFilespecTest, LeadingMonikerBecomesItsPath) {
  EXPECT_EQ(u"data\\x.ini", Expand("data\\x.ini"));  // no monikers yet
  SetMoniker("data", "C:\\App");
  EXPECT_EQ(u"C:\\App\\x.ini", Expand("data\\x.ini"));
  EXPECT_EQ(u"C:\\App\\x.ini", Expand("DATA\\x.ini"));
  EXPECT_EQ(u"C:\\App\\", Expand("data"));
  // The moniker matches as a plain prefix, not only up to a backslash. When the path does not end
  // in a backslash and the rest does not start with one, a backslash goes between them, so
  // database.ini gives C:\App\base.ini and data alone gives C:\App\.
  EXPECT_EQ(u"C:\\App\\base.ini", Expand("database.ini"));
  EXPECT_EQ(u"dat", Expand("dat"));
  // Only a moniker at the start is expanded.
  EXPECT_EQ(u"x\\data", Expand("x\\data"));
  SetMoniker("data", "C:\\App\\");
  EXPECT_EQ(u"C:\\App\\x.ini", Expand("datax.ini"));
  // With a trailing backslash in the path, the rest is appended as it is, which doubles the
  // separator here.
  EXPECT_EQ(u"C:\\App\\\\x.ini", Expand("data\\x.ini"));
  SetMoniker("e", "");
  // An empty path still gets the separator, so ex becomes \x.
  EXPECT_EQ(u"\\x", Expand("ex"));
}

}  // namespace
}  // namespace pellorin
