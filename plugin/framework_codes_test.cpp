/*
 * Checks FrameworkErrorText for each framework code and for values just outside that range.
 */
#include "plugin/framework_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace pellorin {
namespace {

TEST(FrameworkErrorTextTest, TheSixTexts) {
  const std::string expected[] = {
      "The plugin raised an unknown exception.",
      "The plugin alias name specified does not exist.",
      "The command specified does not exist.",
      "The plugin raised a 'COM' exception.",
      "The command can only be called asynchronously.",
      "The command failed to execute due to a temporary system resource "
      "error."};
  // Assumes the codes run from -1 to -6 in table order, so -1 maps to expected[0] and -6 to
  // expected[5].
  for (int code = -1; code >= -6; --code) {
    ASSERT_NE(nullptr, FrameworkErrorText(code));
    EXPECT_EQ(expected[-code - 1], FrameworkErrorText(code));
  }
  // 0, -7 and 1 lie just outside that range and must give null.
  EXPECT_EQ(nullptr, FrameworkErrorText(0));
  EXPECT_EQ(nullptr, FrameworkErrorText(-7));
  EXPECT_EQ(nullptr, FrameworkErrorText(1));
}

}  // namespace
}  // namespace pellorin
