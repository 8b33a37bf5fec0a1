/*
 * Tests the texts built by manifest.cpp against whole expected documents. The fixtures hold the
 * plug-in name and, for the catalogue cases, three dispatch registrations and one manifest
 * registration as members, so each of them lives as long as the test. Manifest and CommandList
 * start from stale text to show that it is replaced, and they convert the result to bytes so the
 * UTF-8 output can be compared with byte strings. The expected orders follow the tables' bucket
 * order, as noted inline, and a table of cases checks each escape function.
 */
#include "plugin/manifest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/attribute_writer_for_tests.h"
#include "plugin/catalogue.h"
#include "plugin/properties.h"
#include "plugin/registries.h"

namespace pellorin {
namespace {

// Only the address matters to these tests.
std::int32_t Handler(PluginInstance*, CallContext&) { return 0; }

// The document's units taken as bytes (every unit must be below 256).
std::string Bytes(const PluginString& text) {
  std::string out;
  for (std::int32_t i = 0; i < text.Length(); ++i) {
    Unit u = text.GetAt(i);
    // Records a failure naming the index for any unit of 256 or more, which cannot be held as one
    // byte.
    EXPECT_LT(u, 256) << "unit " << i;
    out.push_back(static_cast<char>(u));
  }
  return out;
}

std::string Manifest() {
  // Starts from stale text to show that BuildManifest clears its output.
  PluginString out(u"stale content");
  BuildManifest(out);
  return Bytes(out);
}

std::string CommandList() {
  PluginString out(u"stale");
  BuildCommandList(out);
  return Bytes(out);
}

// The framework lines that follow the declared errors in every manifest, with each period and
// quote percent-encoded, such as '.' as %2e.
const char kFrameworkErrors[] =
    "      <error code=\"-1\" description=\"The plugin raised an unknown "
    "exception%2e\"/>\n"
    "      <error code=\"-2\" description=\"The plugin alias name specified "
    "does not exist%2e\"/>\n"
    "      <error code=\"-3\" description=\"The command specified does not "
    "exist%2e\"/>\n"
    "      <error code=\"-4\" description=\"The plugin raised a %27COM%27 "
    "exception%2e\"/>\n"
    "      <error code=\"-5\" description=\"The command can only be called "
    "asynchronously%2e\"/>\n"
    "      <error code=\"-6\" description=\"The command failed to execute due "
    "to a temporary system resource error%2e\"/>\n";

// Fresh tables per test, with the plug-in's name registered.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override { AcquireRegistries(); }
  void TearDown() override { ReleaseRegistries(); }
  // Gives every test's manifest the root element name Pellorin.
  PropertyRegistration name_{u"Plugin_Name", u"Pellorin"};
};

TEST_F(ManifestTest, EmptyCatalogueStillListsTheFrameworkErrors) {
  // With no commands and no declared errors, only the framework lines appear and the commands
  // element is empty.
  EXPECT_EQ(Manifest(), std::string("<Tarvex>\n"
                                    "  <Pellorin>\n"
                                    "    <errors>\n") +
                            kFrameworkErrors +
                            "    </errors>\n"
                            "    <commands>\n"
                            "    </commands>\n"
                            "  </Pellorin>\n"
                            "</Tarvex>\n");
  EXPECT_EQ(CommandList(), "");
}

// Covers each parameter form: filespec with required, an empty default, control units in a default
// and in values, an OUT type, a type 2 that writes no type attribute, and a name that needs XML
// escapes. Error 3 is declared twice.
int DescribeCafe(ManifestRegistration& r) {
  r.AddParameter(u"File", u"The file.", 1, 0, 0, u"", u"");
  r.AddParameter(u"empty", u"", 0, 0, 1, u"", u"");
  r.AddParameter(u"sep", u"d", 0, 0, 1, u"\t", u"a b\n");
  r.AddParameter(u"result", u"r", 0, 1, 0, u"", u"");
  r.AddParameter(u"odd<&>\"q'", u"x", 0, 2, 0, u"", u"");
  r.AddError(7, u"Seven.");
  r.AddError(3, u"Three.");
  r.AddError(3, u"Three again.");
  return 0;
}

// A catalogue exercising every rule: two commands without a descriptor
// (short form, with and without async) and one with everything.
class CatalogueManifestTest : public ManifestTest {
 protected:
  // These two are registered without a manifest, so they get the short element.
  DispatchRegistration plain_{u"plain", Handler, 0};
  DispatchRegistration later_{u"later", Handler, 1};
  // Stored with its first unit lowered; its description mixes XML specials, punctuation and a
  // non-ASCII unit for percent-encoding.
  ManifestRegistration cafe_manifest_{u"Caf\u00e9", DescribeCafe,
                                      u"Tab <&\"> \u00e9, done."};
  DispatchRegistration cafe_{u"Caf\u00e9", Handler, 1};
};

// The added text is spliced into the café element just before errors, so the same document serves
// the test with the optional attribute and the test without it.
std::string CatalogueDocument(const std::string& added) {
  return std::string(
             "<Tarvex>\n"
             "  <Pellorin>\n"
             "    <errors>\n"
             // 3 and 7 share bucket 0; the newer entry (3) comes first.
             "      <error code=\"3\" description=\"Three again%2e\"/>\n"
             "      <error code=\"7\" description=\"Seven%2e\"/>\n") +
         kFrameworkErrors +
         "    </errors>\n"
         "    <commands>\n"
         // PLAIN and LATER share bucket 6, CAF\u00e9 lies in bucket 8.
         "      <command name=\"later\" async=\"TRUE\"/>\n"
         "      <command name=\"plain\"/>\n"
         "      <command name=\"caf\xC3\xA9\" description=\"Tab "
         "%3c%26%22%3e %c3%a9%2c done%2e\" async=\"TRUE\"" +
         added +
         " errors=\"3,3,7\">\n"
         "        <parameter name=\"file\" description=\"The file%2e\" "
         "type=\"IN\" filespec=\"TRUE\" required=\"TRUE\"/>\n"
         "        <parameter name=\"empty\" description=\"\" type=\"IN\" "
         "default=\"\"/>\n"
         "        <parameter name=\"sep\" description=\"d\" type=\"IN\" "
         "default=\"%5ct\" values=\"a b%5cn\"/>\n"
         "        <parameter name=\"result\" description=\"r\" type=\"OUT\" "
         "required=\"TRUE\"/>\n"
         "        <parameter name=\"odd&lt;&amp;&gt;&quot;q&apos;\" "
         "description=\"x\" required=\"TRUE\"/>\n"
         "      </command>\n"
         "    </commands>\n"
         "  </Pellorin>\n"
         "</Tarvex>\n";
}

TEST_F(CatalogueManifestTest, EveryRuleOfTheDocument) {
  std::string doc = Manifest();
  EXPECT_EQ(doc, CatalogueDocument(""));
  // Lines end with a bare \n, and the document ends with one.
  EXPECT_EQ(doc.find('\r'), std::string::npos);
  EXPECT_EQ(doc.back(), '\n');
  // The command list is not escaped: U+00E9 stays one unit.
  EXPECT_EQ(CommandList(), "later,plain,caf\xE9");
}

// Without a per-command value, added comes from the global attribute.
TEST_F(CatalogueManifestTest, AddedComesFromTheAttributeTable) {
  SetAttributeForTest(u"Added", u"2.0 <raw>");
  // Written unescaped, and only on commands that have a descriptor.
  EXPECT_EQ(Manifest(), CatalogueDocument(" added=\"2.0 <raw>\""));
}

// The names are registered in one order and listed in another, because the list follows the
// dispatch table's bucket order.
TEST_F(ManifestTest, TableOrderFollowsTheHashBuckets) {
  const char16_t* names[] = {u"getVal",       u"setVal",   u"deleteKey",
                             u"enumSections", u"enumKeys", u"deleteSection"};
  // The registrations are held by pointer, so growth of the vector does not move them.
  std::vector<std::unique_ptr<DispatchRegistration>> commands;
  for (const char16_t* n : names) {
    commands.push_back(std::make_unique<DispatchRegistration>(n, Handler, 0));
  }
  EXPECT_EQ(CommandList(),
            "deleteSection,deleteKey,enumSections,getVal,enumKeys,setVal");
}

// Declares 2 and then 3, so the newest-first order within a bucket differs from the order of
// declaration.
int DescribeTwoThenThree(ManifestRegistration& r) {
  r.AddError(2, u"INI file not found.");
  r.AddError(3, u"Can't open the file for writing.");
  return 0;
}

TEST_F(ManifestTest, ErrorsSharingABucketComeNewestFirst) {
  ManifestRegistration m(u"deleteSection", DescribeTwoThenThree, u"");
  DispatchRegistration d(u"deleteSection", Handler, 0);
  std::string doc = Manifest();
  std::string three =
      "      <error code=\"3\" description=\"Can%27t open the file for "
      "writing%2e\"/>\n"
      "      <error code=\"2\" description=\"INI file not found%2e\"/>\n"
      "      <error code=\"-1\"";
  // Matches both lines followed directly by the first framework line, which shows that declared
  // errors come before the framework ones.
  EXPECT_NE(doc.find(three), std::string::npos) << doc;
  // The errors attribute lists 2 and 3 in sorted order, and the element closes on its own line
  // even without parameters.
  EXPECT_NE(doc.find("      <command name=\"deleteSection\" errors=\"2,3\">\n"
                     "      </command>\n"),
            std::string::npos)
      << doc;
}

TEST_F(ManifestTest, AliasListHoldsTrimmedUpperCaseNames) {
  PluginString out(u"stale");
  BuildAliasList(out);
  // An empty table gives an empty list, which replaces the stale text.
  EXPECT_EQ(Bytes(out), "");
  {
    InstanceTable& table = *Registries().instances;
    TableLock<InstanceTable> lock(table);
    // Keys are written straight into the instance table under its lock, with null values, since
    // the alias list reads only the keys.
    table.FindOrInsert(PluginString(u"FIRST")) = nullptr;
    table.FindOrInsert(PluginString(u"A")) = nullptr;
  }
  BuildAliasList(out);
  // FIRST lies in bucket 12, A in bucket 14.
  EXPECT_EQ(Bytes(out), "FIRST,A");
}

// One input with its expected output from each of the three escape functions.
struct EscapeCase {
  const char16_t* in;
  std::string xml;
  std::string percent;
  std::string control;
};

TEST(EscapeTest, TableOfCases) {
  const EscapeCase cases[] = {
      {u"", "", "", ""},
      {u"Plain Text 09", "Plain Text 09", "Plain Text 09", "Plain Text 09"},
      {u"\"&'<>", "&quot;&amp;&apos;&lt;&gt;", "%22%26%27%3c%3e", "\"&'<>"},
      {u".,'()", ".,&apos;()", "%2e%2c%27%28%29", ".,'()"},
      {u"\u00e9", "\xC3\xA9", "%c3%a9", "\xC3\xA9"},
      {u"\u20ac", "\xE2\x82\xAC", "%e2%82%ac", "\xE2\x82\xAC"},
      // A surrogate pair is two units, each encoded alone.
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80", "%ed%a0%bd%ed%b8%80",
       "\xED\xA0\xBD\xED\xB8\x80"},
      {u"\a\b\t\n\v\f\r", "\a\b\t\n\v\f\r", "%07%08%09%0a%0b%0c%0d",
       "\\a\\b\\t\\n\\v\\f\\r"},
      {u"a\\b\x06\x0e", "a\\b\x06\x0e", "a%5cb%06%0e", "a\\b\x06\x0e"},
  };
  // Control output is compared as UTF-8 of its units.
  auto utf8 = [](const PluginString& s) {
    // ControlEscape keeps non-ASCII units as they are, which Bytes would reject, so its output is
    // converted to UTF-8 here and compared with the same byte strings.
    std::string out;
    for (std::int32_t i = 0; i < s.Length(); ++i) {
      Unit c = s.GetAt(i);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  };
  for (const EscapeCase& c : cases) {
    PluginString in(c.in);
    // Names the failing case in the output by its percent form.
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(Bytes(XmlEscape(in)), c.xml);
    EXPECT_EQ(Bytes(PercentEncode(in)), c.percent);
    EXPECT_EQ(utf8(ControlEscape(in)), c.control);
  }
  // Control escaping first: a line feed in a default becomes "%5cn".
  EXPECT_EQ(Bytes(PercentEncode(ControlEscape(PluginString(u"a\nb")))),
            "a%5cnb");
}

}  // namespace
}  // namespace pellorin
