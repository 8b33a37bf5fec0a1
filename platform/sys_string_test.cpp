/*
 * Checks the system string allocator: each test makes strings with SysAlloc, resizes them with
 * SysRealloc and checks the unit count, the byte prefix kept before the units, the terminator and
 * the contents, then frees them.
 */
#include "platform/sys_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

// The allocator keeps the byte count in the 32 bits before the units.
std::uint32_t PrefixBytes(SysString s) {
  std::uint32_t bytes;
  // memcpy reads the prefix without treating the units' memory as a uint32. The prefix counts
  // bytes, so 5 units give 10.
  std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
  return bytes;
}

TEST(SysStringTest, AllocatesCountedTerminatedCopies) {
  const Unit text[] = u"hello";
  // n = 0 still gives a non-null, terminated string.
  for (std::uint32_t n : {0u, 1u, 5u}) {
    SysString s = SysAlloc(text, n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysLength(s), n);
    EXPECT_EQ(PrefixBytes(s), 2 * n);
    EXPECT_EQ(std::memcmp(s, text, 2 * n), 0);
    EXPECT_EQ(s[n], 0);
    SysFree(s);
  }
}

TEST(SysStringTest, UnwrittenAllocationIsStillTerminated) {
  SysString s = SysAlloc(nullptr, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysLength(s), 7u);
  EXPECT_EQ(s[7], 0);
  SysFree(s);
}

TEST(SysStringTest, NullHasNoLengthAndFreesQuietly) {
  EXPECT_EQ(SysLength(nullptr), 0u);
  SysFree(nullptr);
}

TEST(SysStringTest, ReallocCopiesFromInsideItself) {
  SysString s = SysAlloc(u"  abc", 5);
  // The source overlaps the string being resized.
  ASSERT_TRUE(SysRealloc(&s, s + 2, 3));  // as TrimLeft does
  EXPECT_EQ(SysLength(s), 3u);
  EXPECT_EQ(std::u16string(s), u"abc");
  SysFree(s);
}

TEST(SysStringTest, ReallocOntoItselfKeepsUnits) {
  SysString s = SysAlloc(u"abcdef", 6);
  ASSERT_TRUE(SysRealloc(&s, s, 3));
  EXPECT_EQ(std::u16string(s), u"abc");
  ASSERT_TRUE(SysRealloc(&s, s, 5));
  EXPECT_EQ(SysLength(s), 5u);
  // Only the first 3 units are compared, since units 3 and 4 were left unwritten by the growth.
  EXPECT_EQ(std::u16string(s, 3), u"abc");
  EXPECT_EQ(s[5], 0);
  SysFree(s);
}

TEST(SysStringTest, ReallocFromOtherText) {
  SysString s = SysAlloc(u"x", 1);
  ASSERT_TRUE(SysRealloc(&s, u"longer text", 11));
  EXPECT_EQ(std::u16string(s), u"longer text");
  EXPECT_EQ(PrefixBytes(s), 22u);
  SysFree(s);
}

TEST(SysStringTest, ImpossibleSizeFails) {
  // Twice this unit count does not fit a 32-bit byte prefix, so both the allocation and the resize
  // fail.
  EXPECT_EQ(SysAlloc(nullptr, 0xFFFFFFF0u), nullptr);
  SysString s = SysAlloc(u"keep", 4);
  SysString before = s;
  EXPECT_FALSE(SysRealloc(&s, nullptr, 0xFFFFFFF0u));
  EXPECT_EQ(s, before);
  EXPECT_EQ(std::u16string(s), u"keep");
  SysFree(s);
}

}  // namespace
}  // namespace platform
