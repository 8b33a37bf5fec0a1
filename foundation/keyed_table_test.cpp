/*
 * Unit tests for KeyedTable and for the TextHash and BucketOf functions that place keys in
 * buckets. KeyedTable is a chained hash table whose entries come from a pool of fixed-size blocks.
 * A friend probe reads the table's private bucket array and block list, so tests can check when
 * storage is allocated and when it is released. Walks go through StartPosition and GetNext. The
 * expected orders visit buckets in ascending order, with the newest entry first inside a bucket.
 * Further tests cover exact key comparison, entry reuse after removal, value deletion at teardown
 * and stepwise locked walks alongside a writer thread.
 */
#include "foundation/keyed_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pellorin {

// The tests' view of a table's storage (a friend of KeyedTable).
template <class Table>
struct KeyedTableProbe {
  // Storage exists exactly when the bucket array is allocated; the tests expect it to be null
  // before the first insertion and after the last removal.
  static bool HasStorage(const Table& t) { return t.buckets_ != nullptr; }
  static int BlockCount(const Table& t) {
    int n = 0;
    // Blocks form a singly linked list whose link is the first pointer-sized word of each block,
    // so counting follows that word until it is null.
    for (void* b = t.blocks_; b != nullptr; b = *static_cast<void**>(b)) ++n;
    return n;
  }
};

namespace {

template <class Table>
bool HasStorage(const Table& t) {
  return KeyedTableProbe<Table>::HasStorage(t);
}

template <class Table>
int BlockCount(const Table& t) {
  return KeyedTableProbe<Table>::BlockCount(t);
}

using StringTable = KeyedTable<PluginString, PluginString*>;
using IntTable = KeyedTable<std::uint32_t, void*>;

struct Record {
  PluginString name;
  int value = 7;
};
using RecordTable = KeyedTable<PluginString, Record>;

// Copies exactly Length units, so embedded NULs survive and EXPECT_EQ compares the whole text.
std::u16string Units(const PluginString& s) {
  return std::u16string(s.Text(), static_cast<std::size_t>(s.Length()));
}

template <class Table>
std::vector<typename Table::Entry*> Walk(Table& t) {
  std::vector<typename Table::Entry*> seen;
  // GetNext returns the entry at pos and advances pos, and the walk ends when pos becomes kEnd, so
  // entries are collected in the table's own iteration order.
  auto pos = t.StartPosition();
  while (pos != Table::kEnd) seen.push_back(t.GetNext(&pos));
  return seen;
}

std::vector<std::u16string> WalkKeys(StringTable& t) {
  std::vector<std::u16string> keys;
  for (auto* e : Walk(t)) keys.push_back(Units(e->key));
  return keys;
}

// Deleter given to tables that own their PluginString values.
void DeleteString(PluginString* s) { delete s; }

TEST(TextHashTest, Buckets) {
  struct Case {
    const char16_t* key;
    std::uint32_t bucket;
  };
  // Expected buckets of names used as plugin commands. PLUGIN_NAME and PLUGIN_VERSION share bucket
  // 3, which the same-bucket tests rely on.
  const Case cases[] = {
      {u"", 0},
      {u"A", 14},
      {u"DELETESECTION", 0},
      {u"DELETEKEY", 6},
      {u"ENUMSECTIONS", 10},
      {u"GETVAL", 11},
      {u"ENUMKEYS", 12},
      {u"SETVAL", 16},
      {u"PLUGIN_NAME", 3},
      {u"PLUGIN_VERSION", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BucketOf(PluginString(c.key)), c.bucket) << std::string(
        c.key, c.key + std::char_traits<char16_t>::length(c.key));
  }
  EXPECT_EQ(TextHash(PluginString()), 0u);
  EXPECT_EQ(TextHash(PluginString(u"A")), 65u);
  // The hash starts at 0 and takes h * 33 + unit for each unit: "AB" gives 65 * 33 + 66 = 2211.
  EXPECT_EQ(TextHash(PluginString(u"AB")), 65u * 33 + 66);
}

TEST(TextHashTest, WrapsAndStopsAtNul) {
  // 33^7 passes 2^32: the hash is taken modulo 2^32.
  std::uint32_t h = 0;
  for (Unit u : std::u16string(u"abcdefghij")) h = h * 33 + u;
  EXPECT_EQ(TextHash(PluginString(u"abcdefghij")), h);
  const Unit with_nul[] = {u'A', 0, u'B'};
  // Hashing stops at the first NUL even though the string's length is 3, so "A\0B" hashes like
  // "A".
  EXPECT_EQ(TextHash(PluginString(with_nul, 3)), 65u);
}

TEST(IntegerBucketTest, Buckets) {
  struct Case {
    std::uint32_t key;
    std::uint32_t bucket;
  };
  // Keys 0, 2, 3 and 15 share bucket 0 and 16 moves to bucket 1. The integer-key tests reuse these
  // pairs.
  const Case cases[] = {{0, 0},  {2, 0},       {3, 0},           {15, 0},
                        {16, 1}, {17 * 16, 0}, {4294967295u, 15}};
  for (const Case& c : cases) EXPECT_EQ(BucketOf(c.key), c.bucket) << c.key;
}

TEST(KeyedTableTest, WalkOfCommandNamesFollowsBuckets) {
  StringTable t;
  // Registration order differs from bucket order.
  for (const char16_t* name :
       {u"GETVAL", u"SETVAL", u"DELETEKEY", u"ENUMSECTIONS", u"ENUMKEYS",
        u"DELETESECTION"}) {
    t.FindOrInsert(PluginString(name)) = nullptr;
  }
  // The expected order follows the ascending buckets from the Buckets test: 0, 6, 10, 11, 12, 16.
  EXPECT_EQ(WalkKeys(t), (std::vector<std::u16string>{
                             u"DELETESECTION", u"DELETEKEY", u"ENUMSECTIONS",
                             u"GETVAL", u"ENUMKEYS", u"SETVAL"}));
}

TEST(KeyedTableTest, SameBucketNewestFirst) {
  // The deleter makes the table own the new PluginString values and delete them at teardown.
  StringTable t(kBlockSize, DeleteString);
  t.FindOrInsert(PluginString(u"PLUGIN_NAME")) = new PluginString(u"n");
  t.FindOrInsert(PluginString(u"PLUGIN_VERSION")) = new PluginString(u"v");
  EXPECT_EQ(WalkKeys(t),
            (std::vector<std::u16string>{u"PLUGIN_VERSION", u"PLUGIN_NAME"}));
  // Preset to 99 so the test proves that Lookup writes the bucket out on a hit.
  std::uint32_t bucket = 99;
  auto* name = t.Lookup(PluginString(u"PLUGIN_NAME"), &bucket);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(bucket, 3u);
  EXPECT_EQ(Units(*name->value), u"n");
  auto* version = t.Lookup(PluginString(u"PLUGIN_VERSION"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(Units(*version->value), u"v");
}

TEST(KeyedTableTest, IntegerKeysNewestFirstWithinBucket) {
  IntTable t;
  int a, b, c, d;
  t.FindOrInsert(2) = &a;
  t.FindOrInsert(3) = &b;
  t.FindOrInsert(16) = &c;
  t.FindOrInsert(4294967295u) = &d;
  std::vector<std::uint32_t> keys;
  for (auto* e : Walk(t)) keys.push_back(e->key);
  // 3 comes before 2 because both share bucket 0 and the later insertion heads the chain; 16 and
  // the maximum key follow in their own buckets.
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{3, 2, 16, 4294967295u}));
  EXPECT_EQ(t.Lookup(2)->value, &a);
  EXPECT_EQ(t.Lookup(4294967295u)->value, &d);
  EXPECT_EQ(t.Lookup(18), nullptr);  // same bucket as 16, absent
}

TEST(KeyedTableTest, KeysAreComparedExactly) {
  StringTable t;
  int x, y;
  t.FindOrInsert(PluginString(u"Docs")) = reinterpret_cast<PluginString*>(&x);
  t.FindOrInsert(PluginString(u"DOCS")) = reinterpret_cast<PluginString*>(&y);
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Lookup(PluginString(u"Docs"))->value,
            reinterpret_cast<PluginString*>(&x));
  EXPECT_EQ(t.Lookup(PluginString(u"DOCS"))->value,
            reinterpret_cast<PluginString*>(&y));
  // Keys get neither case folding nor trimming of trailing spaces.
  EXPECT_EQ(t.Lookup(PluginString(u"docs")), nullptr);
  EXPECT_EQ(t.Lookup(PluginString(u"Docs ")), nullptr);
}

TEST(KeyedTableTest, LookupInUnusedTableAllocatesNothing) {
  StringTable t;
  std::uint32_t bucket = 99;
  EXPECT_EQ(t.Lookup(PluginString(u"A"), &bucket), nullptr);
  // The bucket is still reported on a miss, computed from the key alone without allocating
  // storage.
  EXPECT_EQ(bucket, 14u);
  EXPECT_FALSE(HasStorage(t));
  EXPECT_EQ(BlockCount(t), 0);
  EXPECT_FALSE(t.Remove(PluginString(u"A")));
  EXPECT_EQ(t.StartPosition(), StringTable::kEnd);
  auto pos = t.StartPosition();
  EXPECT_EQ(t.GetNext(&pos), nullptr);
}

TEST(KeyedTableTest, FindOrInsertReturnsTheExistingSlot) {
  IntTable t;
  int a, b;
  t.FindOrInsert(5) = &a;
  void*& slot = t.FindOrInsert(5);
  EXPECT_EQ(slot, &a);
  slot = &b;
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.Lookup(5)->value, &b);
  // A new entry starts with an empty value.
  EXPECT_EQ(t.FindOrInsert(6), nullptr);
}

TEST(KeyedTableTest, PoolGrowsByBlocksAndIsFreedWhenEmpty) {
  IntTable t;
  // Ten insertions fit in the first block, and the eleventh needs a second.
  for (std::uint32_t k = 0; k < 10; ++k) t.FindOrInsert(k);
  EXPECT_TRUE(HasStorage(t));
  EXPECT_EQ(BlockCount(t), 1);
  t.FindOrInsert(10);  // the eleventh entry
  EXPECT_EQ(BlockCount(t), 2);
  EXPECT_EQ(t.Count(), 11);
  // Removal returns entries to the pool; blocks stay.
  for (std::uint32_t k = 0; k < 10; ++k) EXPECT_TRUE(t.Remove(k));
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(BlockCount(t), 2);
  EXPECT_FALSE(t.Remove(3));
  // These nine insertions reuse freed entries from the pool, so no block is added.
  for (std::uint32_t k = 20; k < 29; ++k) t.FindOrInsert(k);  // from the pool
  EXPECT_EQ(BlockCount(t), 2);
  for (std::uint32_t k = 20; k < 29; ++k) EXPECT_TRUE(t.Remove(k));
  // The last removal frees everything.
  EXPECT_TRUE(t.Remove(10));
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(HasStorage(t));
  EXPECT_EQ(BlockCount(t), 0);
  EXPECT_EQ(t.StartPosition(), IntTable::kEnd);
  // And a new insertion allocates again.
  int v;
  t.FindOrInsert(42) = &v;
  EXPECT_TRUE(HasStorage(t));
  EXPECT_EQ(BlockCount(t), 1);
  EXPECT_EQ(t.Lookup(42)->value, &v);
}

TEST(KeyedTableTest, EntriesComeFromTheBlockInStorageOrder) {
  IntTable t;
  auto* first = t.Lookup(0);
  EXPECT_EQ(first, nullptr);
  t.FindOrInsert(100);
  t.FindOrInsert(200);
  t.FindOrInsert(300);
  auto* e100 = t.Lookup(100);
  auto* e200 = t.Lookup(200);
  auto* e300 = t.Lookup(300);
  // Entries are carved from the block at increasing addresses, in insertion order.
  EXPECT_LT(e100, e200);
  EXPECT_LT(e200, e300);
  // A removed entry is the next one handed out.
  t.Remove(200);
  t.FindOrInsert(400);
  // The freed entry is handed out before any untouched slot.
  EXPECT_EQ(t.Lookup(400), e200);
}

TEST(KeyedTableTest, RemoveKeepsOtherEntriesOfTheChain) {
  IntTable t;
  for (std::uint32_t k : {1u, 2u, 3u, 4u}) t.FindOrInsert(k);  // bucket 0
  EXPECT_TRUE(t.Remove(3));  // middle of the chain 4, 3, 2, 1
  std::vector<std::uint32_t> keys;
  for (auto* e : Walk(t)) keys.push_back(e->key);
  // Removing the middle entry links 4 directly to 2.
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{4, 2, 1}));
  EXPECT_TRUE(t.Remove(4));  // head
  EXPECT_TRUE(t.Remove(1));  // tail
  keys.clear();
  for (auto* e : Walk(t)) keys.push_back(e->key);
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{2}));
}

TEST(KeyedTableTest, RemoveAllDropsEverything) {
  RecordTable t;
  // Records hold a PluginString, so RemoveAll has to destroy values that are not trivial;
  // afterwards both lookup and storage must be gone.
  t.FindOrInsert(PluginString(u"a")).name = PluginString(u"x");
  t.FindOrInsert(PluginString(u"b"));
  t.RemoveAll();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(HasStorage(t));
  EXPECT_EQ(BlockCount(t), 0);
  EXPECT_EQ(t.Lookup(PluginString(u"a")), nullptr);
}

TEST(KeyedTableTest, RecordsAreDefaultConstructedAndStored) {
  RecordTable t;
  Record& r = t.FindOrInsert(PluginString(u"GETVAL"));
  // FindOrInsert default-constructs a new Record, so the member initializer 7 applies.
  EXPECT_EQ(r.value, 7);
  EXPECT_EQ(r.name.Length(), 0);
  Record given;
  given.name = PluginString(u"getVal");
  given.value = 3;
  t.Store(PluginString(u"SETVAL"), given);
  // Store on an existing key overwrites its value, and the count stays 2.
  t.Store(PluginString(u"GETVAL"), given);
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(Units(t.Lookup(PluginString(u"SETVAL"))->value.name), u"getVal");
  EXPECT_EQ(t.Lookup(PluginString(u"GETVAL"))->value.value, 3);
}

// Counts deletions, so that teardown can be checked.
std::vector<int>* g_deleted = nullptr;
// Records the value before deleting it, but only while a test has set g_deleted.
void DeleteCounted(int* v) {
  if (g_deleted != nullptr) g_deleted->push_back(*v);
  delete v;
}

TEST(KeyedTableTest, TeardownDeletesOwnedAndReplacedValues) {
  std::vector<int> deleted;
  g_deleted = &deleted;
  {
    KeyedTable<std::uint32_t, int*> t(kBlockSize, DeleteCounted);
    t.FindOrInsert(2) = new int(2);
    t.FindOrInsert(16) = new int(16);
    int* first = new int(30);
    t.Replace(3, first);
    // The second Replace retires the first pointer instead of deleting it at once.
    t.Replace(3, new int(31));
    // The replaced value stays valid until teardown.
    EXPECT_EQ(*first, 30);
    t.Replace(3, t.Lookup(3)->value);  // same pointer: nothing retired
    EXPECT_TRUE(deleted.empty());
  }
  // Reset before the vector goes out of scope, so later deletions cannot write into it.
  g_deleted = nullptr;
  // Live values in walk order (bucket 0: 3 then 2; bucket 1: 16), then the
  // replaced one.
  EXPECT_EQ(deleted, (std::vector<int>{31, 2, 16, 30}));
}

TEST(KeyedTableTest, ReplaceBackToARetiredValueDeletesItOnce) {
  std::vector<int> deleted;
  g_deleted = &deleted;
  {
    KeyedTable<std::uint32_t, int*> t(kBlockSize, DeleteCounted);
    int* a = new int(1);
    int* b = new int(2);
    t.Replace(9, a);
    t.Replace(9, b);
    // Putting a back makes it live while it is also retired; the sorted list shows each pointer
    // was deleted exactly once.
    t.Replace(9, a);
  }
  g_deleted = nullptr;
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
}

TEST(KeyedTableTest, SnapshotKeysKeepsTheWalkOrder) {
  IntTable t;
  for (std::uint32_t k : {2u, 3u, 16u, 4294967295u}) t.FindOrInsert(k);
  EXPECT_EQ(t.SnapshotKeys(),
            (std::vector<std::uint32_t>{3, 2, 16, 4294967295u}));
  IntTable empty;
  EXPECT_TRUE(empty.SnapshotKeys().empty());
}

TEST(KeyedTableTest, WalkWithLockPerStepSeesConcurrentInsertions) {
  // Users lock around each step; other threads insert in between.
  IntTable t;
  // Keys 0, 16, ... 256 are the 17 entries the walk must see at least; the writer's keys start far
  // above them, so they never collide.
  for (std::uint32_t k = 0; k < 17 * 16; k += 16) t.FindOrInsert(k);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::uint32_t k = 1000000;
    while (!stop.load()) {
      TableLock<IntTable> hold(t);
      t.FindOrInsert(k++);
    }
  });
  int steps = 0;
  // Only the starting position is taken under the lock here; each later step locks again, so the
  // writer can insert between steps.
  t.Lock();
  auto pos = t.StartPosition();
  t.Unlock();
  while (true) {
    TableLock<IntTable> hold(t);
    // pos is tested and advanced within the same locked step, so GetNext never runs on a position
    // that has reached kEnd.
    if (pos == IntTable::kEnd) break;
    ASSERT_NE(t.GetNext(&pos), nullptr);
    ++steps;
  }
  stop = true;
  writer.join();
  // The 17 initial entries must be visited; entries added during the walk may or may not be.
  EXPECT_GE(steps, 17);
}

}  // namespace
}  // namespace pellorin
