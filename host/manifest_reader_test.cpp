/*
 * Reads a small inline manifest and checks what comes out: error texts decoded from percent
 * escapes, OUT parameters taken from the type attribute, command lookup that ignores ASCII case,
 * and the fixed texts for code 0 and for undeclared codes.
 */
#include "host/manifest_reader.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The last command's name holds an entity plus UTF-8 bytes given one per char16_t unit, the form
// ManifestBytes expects.
const char16_t kManifest[] =
    u"<Tarvex>\n"
    u"  <Pellorin>\n"
    u"    <errors>\n"
    u"      <error code=\"3\" description=\"Can%27t open the file for "
    u"writing%2e\"/>\n"
    u"      <error code=\"-4\" description=\"The plugin raised a %27COM%27 "
    u"exception%2e\"/>\n"
    u"      <error code=\"7\" description=\"caf%c3%a9 100%\"/>\n"
    u"    </errors>\n"
    u"    <commands>\n"
    u"      <command name=\"getVal\" description=\"x\" errors=\"2\">\n"
    u"        <parameter name=\"path\" description=\"p\" type=\"IN\" "
    u"filespec=\"TRUE\" required=\"TRUE\"/>\n"
    u"        <parameter name=\"result\" description=\"r\" type=\"OUT\" "
    u"required=\"TRUE\"/>\n"
    u"      </command>\n"
    u"      <command name=\"a&amp;b\xc3\xa9\"/>\n"
    u"    </commands>\n"
    u"  </Pellorin>\n"
    u"</Tarvex>\n";

TEST(ManifestReaderTest, ReadsErrorTextsAndOutParameters) {
  const Manifest m = ReadManifest(kManifest);
  EXPECT_EQ(m.DescribeCode(3), "3  Can't open the file for writing.");
  EXPECT_EQ(m.DescribeCode(-4), "-4  The plugin raised a 'COM' exception.");
  // The final '%' has no hex digits after it and so is kept literally.
  EXPECT_EQ(m.DescribeCode(7), "7  caf\xC3\xA9 100%");
  EXPECT_EQ(m.DescribeCode(0), "0  Success.");
  EXPECT_EQ(m.DescribeCode(9), "9  Unknown return code.");
  ASSERT_EQ(m.commands.size(), 2u);
  const ManifestCommand* get = m.FindCommand("GETVAL");
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->out_params, std::vector<std::string>{"result"});
  const ManifestCommand* other = m.FindCommand("a&b\xC3\xA9");
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->out_params.empty());
  // A command the manifest does not declare yields null.
  EXPECT_EQ(m.FindCommand("setVal"), nullptr);
}

TEST(ManifestReaderTest, EqualNoCaseFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualNoCase("enumKeys", "ENUMKEYS"));
  EXPECT_FALSE(EqualNoCase("enumKeys", "enumKey"));
  // These two letters differ only outside ASCII, so they compare unequal.
  EXPECT_FALSE(EqualNoCase("\xC3\xA9", "\xC3\x89"));
}

}  // namespace
}  // namespace host
