/*
 * Tests CallContext against a real ManifestRegistration, with a ResultCollector catching whatever
 * the context delivers. The fixture gives the context both the registration and the collector
 * before each test. Tests then either add parameters and read them back, or post values and return
 * codes and compare what reached the collector. Pairs drains the collector, so each test reads it
 * once at the end.
 */
#include "execution/call_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "execution/host_messaging.h"
#include "plugin/catalogue.h"
#include "plugin/registries.h"

namespace pellorin {
namespace {

// In the defaults test, the fifth argument is hasDefault and the fourth marks "result" as OUT.
// Only "opt", an IN parameter with hasDefault 1, yields its default.
int DescribeCommand(ManifestRegistration& r) {
  r.AddParameter(u"Path", u"", 1, 0, 0, u"", u"");
  r.AddParameter(u"opt", u"", 0, 0, 1, u"dflt", u"");
  r.AddParameter(u"odd", u"", 0, 0, 2, u"not a default", u"");
  r.AddParameter(u"req", u"", 0, 0, 0, u"", u"");
  r.AddParameter(u"result", u"", 0, 1, 1, u"out default", u"");
  return 0;
}

std::u16string Text(const Unit* t) {
  return t == nullptr ? u"<none>" : std::u16string(t);
}

// The pairs in a collector, oldest first.
std::vector<std::pair<std::u16string, std::u16string>> Pairs(
    ResultCollector& collector) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  // TakeAll empties the collector, oldest pair first.
  for (const auto& [name, value] : collector.TakeAll()) {
    pairs.emplace_back(name.Text(), value.Text());
  }
  return pairs;
}

class CallContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration_ = std::make_unique<ManifestRegistration>(
        u"cmd", DescribeCommand, u"A command.");
    // The context only borrows these, and both outlive each test body.
    context_.Data().registration = registration_.get();
    context_.Data().collector = &collector_;
  }
  void TearDown() override { registration_.reset(); }

  std::unique_ptr<ManifestRegistration> registration_;
  ResultCollector collector_;
  CallContext context_;
};

TEST_F(CallContextTest, ParameterNamesAreTrimmedAndCaseBlind) {
  context_.AddParam(PluginString(" Path\t"), PluginString("x.ini"));
  // " Path\t" was stored trimmed and folded, so untrimmed or mixed-case lookups all reach the same
  // key.
  for (const Unit* name : {u"path", u" PATH ", u"pAtH"}) {
    std::int32_t missing = -1;
    EXPECT_EQ(u"x.ini", Text(context_.GetParam(name, &missing)));
    EXPECT_EQ(0, missing);
  }
  // A second name that folds to the same key replaces the earlier value instead of adding one.
  context_.AddParam(PluginString("PATH"), PluginString("second"));
  EXPECT_EQ(u"second", Text(context_.GetParam(u"path")));
}

TEST_F(CallContextTest, DefaultsOnlyForOptionalInParameters) {
  struct Case {
    const Unit* name;
    std::u16string value;
    std::int32_t missing;
  };
  const Case cases[] = {
      {u"opt", u"dflt", 0},        // optional IN: the default
      {u" OPT ", u"dflt", 0},      // found with the same folding
      {u"odd", u"<none>", 1},      // hasDefault other than 1
      {u"req", u"<none>", 1},      // required
      {u"result", u"<none>", 1},   // OUT, even with a default
      {u"unknown", u"<none>", 1},  // not declared
  };
  for (const Case& c : cases) {
    std::int32_t missing = -1;
    EXPECT_EQ(c.value, Text(context_.GetParam(c.name, &missing)))
        << "case " << (&c - cases);
    EXPECT_EQ(c.missing, missing) << "case " << (&c - cases);
  }
  // Given as an empty text: that text, not the default.
  context_.AddParam(PluginString("opt"), PluginString(""));
  std::int32_t missing = -1;
  EXPECT_EQ(u"", Text(context_.GetParam(u"opt", &missing)));
  EXPECT_EQ(0, missing);
  // Without a registration there are no defaults.
  context_.Data().registration = nullptr;
  // With no registration, GetParam has no declared defaults to fall back on, so it returns null
  // and sets missing to 1.
  EXPECT_EQ(nullptr, context_.GetParam(u"req", &missing));
  EXPECT_EQ(1, missing);
  EXPECT_EQ(nullptr, context_.GetParam(u"odd"));
}

TEST_F(CallContextTest, SetResultDeliversToTheNamedVariable) {
  context_.AddParam(PluginString("result"), PluginString("myVar"));
  context_.AddParam(PluginString("empty"), PluginString(""));
  context_.SetResult(u"result", PluginString("abc"));
  // The name is matched case-blind but untrimmed, so " result" finds nothing. An absent name, or a
  // parameter whose value is empty, names no variable, and the value is dropped.
  context_.SetResult(u"Result", PluginString("def"));
  context_.SetResult(u" result", PluginString("not trimmed"));
  context_.SetResult(u"absent", PluginString("dropped"));
  context_.SetResult(u"empty", PluginString("dropped"));
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"myVar", u"abc"}, {u"myVar", u"def"}};
  EXPECT_EQ(expected, Pairs(collector_));
}

TEST_F(CallContextTest, SyncReturnCodeNeverEntersTheCollector) {
  std::int32_t code = 0;
  context_.SetSyncResult(&code);
  context_.Data().result_name = PluginString("rc");
  context_.PostValue(PluginString("v"), PluginString("1"));
  // With a sync result set, the code goes to that integer rather than to result_name, while
  // PostValue still delivers.
  context_.PostReturnCode(-4);
  EXPECT_EQ(-4, code);
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"v", u"1"}};
  EXPECT_EQ(expected, Pairs(collector_));
}

TEST_F(CallContextTest, ReturnCodeGoesToTheResultNameAsDecimal) {
  // A collecting list stands in for the host window here.
  context_.Data().result_name = PluginString("rc");
  context_.PostReturnCode(2);
  // Codes arrive as decimal text, for example -6 becomes "-6".
  context_.PostReturnCode(-6);
  context_.Data().result_name = PluginString("");
  context_.PostReturnCode(5);  // no result name: not delivered
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"rc", u"2"}, {u"rc", u"-6"}};
  EXPECT_EQ(expected, Pairs(collector_));
}

}  // namespace
}  // namespace pellorin
