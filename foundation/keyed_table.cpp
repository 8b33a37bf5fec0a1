/*
 * Maps both key kinds of KeyedTable to one of its 17 buckets. String keys go through a text hash
 * and integer keys through a shift, and each is reduced modulo kBucketCount.
 */
#include "foundation/keyed_table.h"

namespace pellorin {

std::uint32_t TextHash(const PluginString& key) {
  std::uint32_t h = 0;
  for (const Unit* p = key.Text(); *p != 0; ++p) {
    // h * 33 + unit, wrapping modulo 2^32. Units after the first NUL do not affect the hash, so
    // such keys can share a bucket while still being compared in full.
    h = (h << 5) + h + *p;
  }
  return h;
}

std::uint32_t BucketOf(const PluginString& key) {
  return TextHash(key) % kBucketCount;
}

// The low four bits are dropped: keys 0 to 15 all land in bucket 0, and 0x20 lands in bucket 2.
std::uint32_t BucketOf(std::uint32_t key) { return (key >> 4) % kBucketCount; }

}  // namespace pellorin
