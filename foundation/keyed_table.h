// KeyedTable: the one associative container. A hash table with separate
// chaining, 17 buckets that never grow, entries from a pool grown in blocks
// (of 10 everywhere), and a mutex of its own that the table itself never
// takes: its users lock around each operation (Lock/Unlock or TableLock).
//
// Key is PluginString (compared exactly, hash h = h*33 + unit up to the first
// NUL) or std::uint32_t (bucket (key >> 4) % 17). Value is a pointer or a
// record held in place, default-constructed when the entry is made.
// Owned pointer values: pass a deleter; teardown deletes every value, and
// values replaced through Replace are kept until teardown, so that a pointer
// copied under the lock stays valid.
//
// Iteration visits buckets 0..16 in order and, within a bucket, the newest
// entry first. Position is opaque; kBeforeStart and kEnd are its markers.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/plugin_string.h"
#include "platform/mutex.h"

namespace pellorin {

constexpr std::uint32_t kBucketCount = 17;
constexpr int kBlockSize = 10;

std::uint32_t TextHash(const PluginString& key);
std::uint32_t BucketOf(const PluginString& key);
std::uint32_t BucketOf(std::uint32_t key);

namespace detail {
// One pool place: a free entry holds only its free-list link, an entry in
// use holds the constructed Entry.
template <class E>
union PoolSlot {
  PoolSlot() {}
  ~PoolSlot() {}
  PoolSlot* free_next;
  E entry;
};
inline char before_start_tag = 0;  // its address is the before-start marker
}  // namespace detail

template <class Key, class Value>
class KeyedTable {
 public:
  struct Entry {
    Entry* next;
    std::uint32_t bucket;
    Key key;
    Value value;
  };
  using Position = Entry*;
  static Position BeforeStart();  // the before-start marker
  static constexpr Position kEnd = nullptr;
  using Deleter = void (*)(Value);

  explicit KeyedTable(
      int block_size = kBlockSize, Deleter deleter = nullptr,
      platform::MutexKind lock_kind = platform::MutexKind::kRecoverable);
  ~KeyedTable();  // teardown: deletes owned values, then waits for the lock
  KeyedTable(const KeyedTable&) = delete;
  KeyedTable& operator=(const KeyedTable&) = delete;

  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }

  // The entry or null; *bucket (if given) receives the key's bucket index.
  Entry* Lookup(const Key& key, std::uint32_t* bucket = nullptr) const;
  Value& FindOrInsert(const Key& key);
  void Store(const Key& key, const Value& value);
  // For owned values: stores value under key; a replaced value is kept
  // until teardown.
  void Replace(const Key& key, Value value);
  bool Remove(const Key& key);
  void RemoveAll();
  std::int32_t Count() const { return count_; }
  Position StartPosition() const;
  // Returns the entry at *pos and advances *pos (to kEnd after the last);
  // null when *pos is kEnd.
  Entry* GetNext(Position* pos) const;
  // Copies of all keys in iteration order, taken under the lock.
  std::vector<Key> SnapshotKeys();

  // The tests look at the storage through a probe of their own.
  template <class Table>
  friend struct KeyedTableProbe;

 private:
  using Slot = detail::PoolSlot<Entry>;
  Entry* Insert(const Key& key, std::uint32_t bucket);
  void AddBlock();
  void DeleteValues();  // teardown of owned values
  void FirstInBucketsFrom(std::uint32_t bucket, Position* pos) const;

  Entry** buckets_;
  std::uint32_t bucket_count_;
  std::int32_t count_;
  Slot* free_list_;
  void* blocks_;  // each block starts with the link to the next one
  int block_size_;
  platform::Mutex lock_;
  Deleter deleter_;
  std::vector<Value> retired_;
};

// Holds a table's lock for one scope.
template <class Table>
class TableLock {
 public:
  explicit TableLock(Table& t) : t_(t) { t_.Lock(); }
  ~TableLock() { t_.Unlock(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  Table& t_;
};

}  // namespace pellorin

#include "foundation/keyed_table_impl.h"
