#include "platform/char_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Every unit from U+0100 up that the system classes as space, recorded from
// GetStringTypeW under Wine; the stand-in must agree unit for unit.
TEST(CharTypeTest, SpaceSetFromU0100UpIsExactlyTheSystemOne) {
  std::vector<Unit> expected = {0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (Unit u = 0x2000; u <= 0x200A; ++u) expected.push_back(u);
  std::sort(expected.begin(), expected.end());
  std::vector<Unit> found;
  for (unsigned u = 0x100; u <= 0xFFFF; ++u) {
    if (IsSystemSpace(static_cast<Unit>(u)))
      found.push_back(static_cast<Unit>(u));
  }
  EXPECT_EQ(found, expected);
}

TEST(CharTypeTest, NeighboursOfTheSpacesAreNotSpace) {
  for (Unit u : {0x200B, 0x180E, 0xFEFF, 0x2060, 0x0100, 0xFFFF}) {
    EXPECT_FALSE(IsSystemSpace(u)) << std::hex << u;
  }
}

}  // namespace
}  // namespace platform
