// Definitions of the KeyedTable template; included by keyed_table.h only.
#pragma once
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace pellorin {

namespace detail {

inline bool KeysEqual(const PluginString& a, const PluginString& b) {
  return a.Compare(b) == 0;
}
inline bool KeysEqual(std::uint32_t a, std::uint32_t b) { return a == b; }

}  // namespace detail

template <class Key, class Value>
typename KeyedTable<Key, Value>::Position
KeyedTable<Key, Value>::BeforeStart() {
  // The address of a static char can never equal a pooled Entry or nullptr, so it serves as a
  // marker distinct from every real position.
  return reinterpret_cast<Position>(&detail::before_start_tag);
}

template <class Key, class Value>
KeyedTable<Key, Value>::KeyedTable(int block_size, Deleter deleter,
                                   platform::MutexKind lock_kind)
    : buckets_(nullptr),
      bucket_count_(kBucketCount),
      count_(0),
      free_list_(nullptr),
      blocks_(nullptr),
      block_size_(block_size > 0 ? block_size : kBlockSize),
      lock_(lock_kind),
      deleter_(deleter) {}

template <class Key, class Value>
KeyedTable<Key, Value>::~KeyedTable() {
  // The deleter is used only for non-class values (pointers); record values are destroyed by
  // RemoveAll's entry destructors.
  if constexpr (!std::is_class_v<Value>) {
    if (deleter_ != nullptr) DeleteValues();
  }
  // Lets an operation still running on another thread finish first.
  Lock();
  Unlock();
  // Runs the entry destructors and frees every pool block.
  RemoveAll();
}

template <class Key, class Value>
void KeyedTable<Key, Value>::DeleteValues() {
  // Each value is destroyed outside the lock, one walk step at a time.
  Lock();
  // An empty table starts at kEnd, so the loop ends on its first check.
  Position pos = StartPosition();
  Unlock();
  while (true) {
    Lock();
    if (pos == kEnd) {
      Unlock();
      break;
    }
    Entry* e = GetNext(&pos);
    // The entries are not unlinked; they keep the deleted pointers until RemoveAll in the
    // destructor frees them.
    Value v = e != nullptr ? e->value : Value();
    Unlock();
    // The deleter runs with the lock released.
    if (v) deleter_(v);
  }
  // Values pushed aside by Replace are deleted here as well.
  for (Value v : retired_) {
    if (v) deleter_(v);
  }
  retired_.clear();
}

template <class Key, class Value>
typename KeyedTable<Key, Value>::Entry* KeyedTable<Key, Value>::Lookup(
    const Key& key, std::uint32_t* bucket) const {
  // The bucket is reported even when no array exists yet, so FindOrInsert can pass it straight to
  // Insert.
  std::uint32_t b = BucketOf(key) % bucket_count_;
  if (bucket != nullptr) *bucket = b;
  // Before the first insert, or after RemoveAll, there are no buckets and nothing is found.
  if (buckets_ == nullptr) return nullptr;
  for (Entry* e = buckets_[b]; e != nullptr; e = e->next) {
    if (detail::KeysEqual(e->key, key)) return e;
  }
  return nullptr;
}

template <class Key, class Value>
Value& KeyedTable<Key, Value>::FindOrInsert(const Key& key) {
  std::uint32_t bucket = 0;
  Entry* e = Lookup(key, &bucket);
  // A new entry holds Value(), so a caller of FindOrInsert sees a default value until it assigns
  // one.
  if (e == nullptr) e = Insert(key, bucket);
  return e->value;
}

template <class Key, class Value>
void KeyedTable<Key, Value>::Store(const Key& key, const Value& value) {
  FindOrInsert(key) = value;
}

template <class Key, class Value>
void KeyedTable<Key, Value>::Replace(const Key& key, Value value) {
  Value& slot = FindOrInsert(key);
  // Storing the pointer already held retires nothing; retiring it would leave the live value in
  // retired_ as well.
  if (slot == value) return;
  // A user on another thread may still hold the old pointer.
  if (slot) retired_.push_back(slot);
  // A value stored again after being retired is taken back out of retired_, so the entry alone
  // holds it.
  retired_.erase(std::remove(retired_.begin(), retired_.end(), value),
                 retired_.end());
  slot = value;
}

template <class Key, class Value>
bool KeyedTable<Key, Value>::Remove(const Key& key) {
  if (buckets_ == nullptr) return false;
  std::uint32_t b = BucketOf(key) % bucket_count_;
  // Walking by the address of each link lets the match be unlinked whether it is the bucket head
  // or further down the chain.
  for (Entry** link = &buckets_[b]; *link != nullptr; link = &(*link)->next) {
    Entry* e = *link;
    if (!detail::KeysEqual(e->key, key)) continue;
    *link = e->next;
    Slot* slot = reinterpret_cast<Slot*>(e);
    e->~Entry();
    // The slot's storage is reused as a free-list link once the entry has been destroyed.
    slot->free_next = free_list_;
    free_list_ = slot;
    --count_;
    // When the last entry goes, RemoveAll drops the bucket array and every block, so an empty
    // table holds no pool memory.
    if (count_ == 0) RemoveAll();
    return true;
  }
  return false;
}

template <class Key, class Value>
void KeyedTable<Key, Value>::RemoveAll() {
  if (buckets_ != nullptr) {
    for (std::uint32_t b = 0; b < bucket_count_; ++b) {
      Entry* e = buckets_[b];
      while (e != nullptr) {
        Entry* next = e->next;
        // Only entries in use are destroyed; free slots hold only a link and need no destructor.
        e->~Entry();
        e = next;
      }
    }
    delete[] buckets_;
    buckets_ = nullptr;
  }
  while (blocks_ != nullptr) {
    // Each block's first pointer is the link that AddBlock wrote there.
    void* next = *static_cast<void**>(blocks_);
    ::operator delete(blocks_);
    blocks_ = next;
  }
  free_list_ = nullptr;
  count_ = 0;
}

template <class Key, class Value>
typename KeyedTable<Key, Value>::Position
KeyedTable<Key, Value>::StartPosition() const {
  return count_ > 0 ? BeforeStart() : kEnd;
}

template <class Key, class Value>
typename KeyedTable<Key, Value>::Entry* KeyedTable<Key, Value>::GetNext(
    Position* pos) const {
  // The first call turns the before-start marker into the head of the first non-empty bucket.
  if (*pos == BeforeStart()) FirstInBucketsFrom(0, pos);
  Entry* e = *pos;
  if (e == kEnd) return nullptr;
  if (e->next != nullptr) {
    *pos = e->next;
  } else {
    // After a bucket's last entry, the scan resumes at the next bucket using the stored index: an
    // entry in bucket 3 with no successor continues from bucket 4.
    FirstInBucketsFrom(e->bucket + 1, pos);
  }
  return e;
}

template <class Key, class Value>
std::vector<Key> KeyedTable<Key, Value>::SnapshotKeys() {
  TableLock<KeyedTable> hold(*this);
  std::vector<Key> keys;
  // count_ is exactly the number of keys the walk will yield.
  keys.reserve(static_cast<std::size_t>(count_));
  Position pos = StartPosition();
  while (Entry* e = GetNext(&pos)) keys.push_back(e->key);
  return keys;
}

template <class Key, class Value>
typename KeyedTable<Key, Value>::Entry* KeyedTable<Key, Value>::Insert(
    const Key& key, std::uint32_t bucket) {
  // The trailing () value-initialises every bucket to null.
  if (buckets_ == nullptr) buckets_ = new Entry*[bucket_count_]();
  if (free_list_ == nullptr) AddBlock();
  Slot* slot = free_list_;
  // The free link is read before construction, because the Entry occupies the same storage as
  // free_next.
  Slot* rest = slot->free_next;
  Entry* e = new (&slot->entry) Entry{nullptr, bucket, key, Value()};
  free_list_ = rest;
  ++count_;
  // Pushed at the bucket's head, which is why iteration sees the newest entry first.
  e->next = buckets_[bucket];
  buckets_[bucket] = e;
  return e;
}

template <class Key, class Value>
void KeyedTable<Key, Value>::AddBlock() {
  // The link to the next block comes first, padded to a slot's alignment.
  constexpr std::size_t kHeader =
      (sizeof(void*) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
  static_assert(alignof(Slot) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "pool blocks come from plain operator new");
  void* block = ::operator new(kHeader + sizeof(Slot) * block_size_);
  *static_cast<void**>(block) = blocks_;
  blocks_ = block;
  Slot* slots = reinterpret_cast<Slot*>(static_cast<char*>(block) + kHeader);
  // Pushed last to first, so that entries are handed out in storage order.
  for (int i = block_size_ - 1; i >= 0; --i) {
    // Constructing the union starts the slot's lifetime before free_next is written.
    Slot* slot = new (&slots[i]) Slot;
    slot->free_next = free_list_;
    free_list_ = slot;
  }
}

template <class Key, class Value>
void KeyedTable<Key, Value>::FirstInBucketsFrom(std::uint32_t bucket,
                                                Position* pos) const {
  *pos = kEnd;
  if (buckets_ == nullptr) return;
  for (std::uint32_t b = bucket; b < bucket_count_; ++b) {
    if (buckets_[b] != nullptr) {
      *pos = buckets_[b];
      return;
    }
  }
}

}  // namespace pellorin
