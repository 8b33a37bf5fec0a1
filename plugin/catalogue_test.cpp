/*
 * Tests how ManifestRegistration and DispatchRegistration objects enter the shared tables, how
 * their names are folded and looked up, and how AddParameter and AddError build a command
 * descriptor. Each test makes its registrations in the body and then checks them through
 * FindCommandEntry, FindManifestRegistration and the descriptor. The fixture calls
 * AcquireRegistries and ReleaseRegistries around every test. The describe function runs inside the
 * ManifestRegistration constructor, which is why g_counts can be read right after construction.
 * LookupAttribute is checked against values written through SetAttributeForTest.
 */
#include "plugin/catalogue.h"

#include <gtest/gtest.h>

#include "plugin/attribute_writer_for_tests.h"
#include "plugin/registries.h"

namespace pellorin {
namespace {

// Two handlers with distinct addresses, so a test can tell which registration a lookup returned.
std::int32_t HandlerA(PluginInstance*, CallContext&) { return 1; }
std::int32_t HandlerB(PluginInstance*, CallContext&) { return 2; }

// Declares nothing, for descriptors whose lists must stay empty.
int DescribeNothing(ManifestRegistration&) { return 0; }

// Holds the return values of the Add calls in DescribeCounting, since the describe function
// receives only the registration; only slots 0 to 4 are written.
std::int32_t g_counts[6];
// The third parameter repeats the first name in another case, so the counts show that duplicates
// are added, not merged.
int DescribeCounting(ManifestRegistration& r) {
  g_counts[0] = r.AddParameter(u"Path", u"p", 1, 0, 0, u"", u"");
  g_counts[1] = r.AddParameter(u"section", u"s", 0, 0, 0, u"", u"");
  g_counts[2] = r.AddParameter(u"path", u"again", 0, 0, 1, u"x", u"");
  g_counts[3] = r.AddError(2, u"first text");
  g_counts[4] = r.AddError(9, u"other");
  return 0;
}

// Declares error code 2 again with other text, to see which text the shared error table keeps.
int DescribeCodeTwoAgain(ManifestRegistration& r) {
  r.AddError(2, u"second text");
  return 0;
}

// Each test starts from fresh tables and leaves none behind.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { AcquireRegistries(); }
  void TearDown() override { ReleaseRegistries(); }
};

// Copies Length units from Text into a std::u16string, so EXPECT_EQ can compare the result with a
// literal and print it on failure.
std::u16string Text(const PluginString& s) {
  return std::u16string(s.Text(), s.Length());
}

// "GetVal" is stored as "getVal": the first unit is lowered and the rest are kept.
TEST_F(CatalogueTest, NamesAreStoredFirstLowerAndFoundInAnyCase) {
  ManifestRegistration manifest(u"GetVal", DescribeNothing, u"Reads.");
  DispatchRegistration dispatch(u"GetVal", HandlerA, 0);
  // The dispatch lookup folds case and trims blanks, so all four spellings, including one with a
  // space and a tab, find the same entry.
  for (const char16_t* asked :
       {u"GETVAL", u"getval", u"getVal", u" getVal\t"}) {
    CommandEntry entry;
    ASSERT_TRUE(FindCommandEntry(PluginString(asked), &entry));
    EXPECT_EQ(Text(entry.name), u"getVal");
    EXPECT_EQ(entry.handler, &HandlerA);
    EXPECT_EQ(entry.async, 0);
  }
  for (const char16_t* asked : {u"GETVAL", u"getval", u"getVal"}) {
    EXPECT_EQ(FindManifestRegistration(PluginString(asked)), &manifest);
  }
  // The manifest key is not trimmed.
  EXPECT_EQ(FindManifestRegistration(PluginString(u" getVal")), nullptr);
  EXPECT_EQ(Text(manifest.Descriptor().name), u"getVal");
  EXPECT_EQ(Text(manifest.Descriptor().description), u"Reads.");
  // An unregistered name gives false, and null is passed for the entry here.
  EXPECT_FALSE(FindCommandEntry(PluginString(u"setVal"), nullptr));
}

// The lookup is made in all lower case, yet the stored form lowers only the first unit:
// "EnumSections" becomes "enumSections", not "enumsections".
TEST_F(CatalogueTest, OnlyTheFirstCharacterIsLowered) {
  ManifestRegistration manifest(u"EnumSections", DescribeNothing, u"");
  DispatchRegistration dispatch(u"EnumSections", HandlerA, 0);
  CommandEntry entry;
  ASSERT_TRUE(FindCommandEntry(PluginString(u"enumsections"), &entry));
  EXPECT_EQ(Text(entry.name), u"enumSections");
  EXPECT_EQ(Text(manifest.Descriptor().name), u"enumSections");
}

// A null describe function leaves the lists as empty as one that declares nothing, and the
// optional texts and both flags stay empty or zero.
TEST_F(CatalogueTest, DescriptorWithoutDeclarationsHasEmptyLists) {
  ManifestRegistration manifest(u"quiet", DescribeNothing, u"d");
  ManifestRegistration no_function(u"silent", nullptr, u"d");
  EXPECT_EQ(manifest.Descriptor().parameters.Count(), 0);
  EXPECT_EQ(manifest.Descriptor().errors.Count(), 0);
  EXPECT_EQ(no_function.Descriptor().parameters.Count(), 0);
  EXPECT_EQ(FindManifestRegistration(PluginString(u"QUIET")), &manifest);
  EXPECT_EQ(manifest.Descriptor().replacement.IsEmpty(), 1);
  EXPECT_EQ(manifest.Descriptor().deprecated.IsEmpty(), 1);
  EXPECT_EQ(manifest.Descriptor().added.IsEmpty(), 1);
  EXPECT_EQ(manifest.Descriptor().excludedfromas3, 0);
  EXPECT_EQ(manifest.Descriptor().hidden, 0);
}

TEST_F(CatalogueTest, AddParameterAndAddErrorCountUpAndKeepOrder) {
  ManifestRegistration manifest(u"cmd", DescribeCounting, u"");
  // Each Add call returns its own list's new size, so parameters count 1, 2, 3 and errors count 1,
  // 2, independently.
  EXPECT_EQ(g_counts[0], 1);
  EXPECT_EQ(g_counts[1], 2);
  EXPECT_EQ(g_counts[2], 3);
  EXPECT_EQ(g_counts[3], 1);
  EXPECT_EQ(g_counts[4], 2);
  const CommandDescriptor& d = manifest.Descriptor();
  const PointerList::Node* n = d.parameters.Head();
  ASSERT_NE(n, nullptr);
  auto* p = static_cast<const ParameterDescriptor*>(n->value);
  EXPECT_EQ(Text(p->name), u"path");  // "Path" lowered
  // Each parameter and error descriptor points back to the command descriptor that owns it.
  EXPECT_EQ(p->owner, &d);
  EXPECT_EQ(p->filespec, 1);
  // hasDefault follows the fifth argument of AddParameter: 0 here, and 1 for the third parameter
  // checked below.
  EXPECT_EQ(p->hasDefault, 0);
  // Repeated names are both kept, in order.
  p = static_cast<const ParameterDescriptor*>(n->next->next->value);
  EXPECT_EQ(Text(p->name), u"path");
  EXPECT_EQ(Text(p->description), u"again");
  EXPECT_EQ(Text(p->default_text), u"x");
  EXPECT_EQ(p->hasDefault, 1);
  // The head of the error list is the first error added, code 2.
  auto* e = static_cast<const ErrorDescriptor*>(d.errors.Head()->value);
  EXPECT_EQ(e->code, 2);
  EXPECT_EQ(Text(e->description), u"first text");
  EXPECT_EQ(e->owner, &d);
}

// Two commands declare code 2; the table holds one text per code, so it counts 2 codes (2 and 9),
// and it stores the later text while each descriptor keeps its own.
TEST_F(CatalogueTest, LaterErrorTextWinsInTheTableButListsKeepTheirOwn) {
  ManifestRegistration first(u"one", DescribeCounting, u"");
  ManifestRegistration second(u"two", DescribeCodeTwoAgain, u"");
  ErrorTextTable& table = *Registries().error_texts;
  PluginString stored;
  {
    // The table is read only under its lock, and the text is copied out so the checks run after
    // the lock is released.
    TableLock<ErrorTextTable> lock(table);
    ErrorTextTable::Entry* entry = table.Lookup(2);
    ASSERT_NE(entry, nullptr);
    stored = *entry->value;
    EXPECT_EQ(table.Count(), 2);
  }
  EXPECT_EQ(Text(stored), u"second text");
  auto* own = static_cast<const ErrorDescriptor*>(
      first.Descriptor().errors.Head()->value);
  EXPECT_EQ(Text(own->description), u"first text");
}

// Names that fold to the same key replace the earlier registration in both tables, leaving one
// dispatch entry with the second handler and async flag.
TEST_F(CatalogueTest, SecondRegistrationOfAFoldedNameReplacesTheFirst) {
  ManifestRegistration m1(u"getVal", DescribeNothing, u"old");
  DispatchRegistration d1(u"getVal", HandlerA, 0);
  ManifestRegistration m2(u"GETVAL", DescribeNothing, u"new");
  DispatchRegistration d2(u" GETVAL ", HandlerB, 1);
  CommandEntry entry;
  ASSERT_TRUE(FindCommandEntry(PluginString(u"getval"), &entry));
  EXPECT_EQ(Text(entry.name), u" GETVAL ");  // a blank first stays a blank
  EXPECT_EQ(entry.handler, &HandlerB);
  EXPECT_EQ(entry.async, 1);
  EXPECT_EQ(Registries().dispatch->Count(), 1);
  EXPECT_EQ(FindManifestRegistration(PluginString(u"getVal")), &m2);
  // Only the first unit is lowered, so "GETVAL" is stored as "gETVAL".
  EXPECT_EQ(Text(m2.Descriptor().name), u"gETVAL");
}

// Destroying a ManifestRegistration removes its entry, so a later lookup gives null rather than
// the address of the destroyed object.
TEST_F(CatalogueTest, DestroyedRegistrationLeavesNoDanglingManifestEntry) {
  {
    ManifestRegistration temporary(u"brief", DescribeNothing, u"");
    EXPECT_EQ(FindManifestRegistration(PluginString(u"brief")), &temporary);
  }
  EXPECT_EQ(FindManifestRegistration(PluginString(u"brief")), nullptr);
}

// An absent name gives the default and sets the flag to 1, and null for the default gives empty
// text.
TEST_F(CatalogueTest, LookupAttributeGivesDefaultOrTheStoredText) {
  std::int32_t not_found = -7;
  EXPECT_EQ(Text(LookupAttribute(u"Added", u"dflt", &not_found)), u"dflt");
  EXPECT_EQ(not_found, 1);
  EXPECT_EQ(Text(LookupAttribute(u"Added", nullptr, nullptr)), u"");
  SetAttributeForTest(u"ADDED", u"3.1");
  // The lookup ignores case: a value set under "ADDED" is found under "added", and the flag goes
  // to 0.
  EXPECT_EQ(Text(LookupAttribute(u"added", u"dflt", &not_found)), u"3.1");
  EXPECT_EQ(not_found, 0);
  // Setting the same name again replaces the value, as the next lookup returns "3.2".
  SetAttributeForTest(u"Added", u"3.2");
  EXPECT_EQ(Text(LookupAttribute(u"Added", u"", &not_found)), u"3.2");
}

}  // namespace
}  // namespace pellorin
