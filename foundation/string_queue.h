// StringQueue: a double-ended list of PluginString values (owned copies).
// No lock: one thread at a time.
#pragma once
#include <cstdint>

#include "foundation/plugin_string.h"

namespace pellorin {

class StringQueue {
 public:
  struct Node;
  using Position = Node*;  // null: past the back

  StringQueue() = default;
  ~StringQueue() { Clear(); }
  StringQueue(const StringQueue&) = delete;
  StringQueue& operator=(const StringQueue&) = delete;

  void PushBack(const PluginString& value);
  void PushBack(PluginString&& value);
  PluginString PopFront();  // empty string on an empty queue
  PluginString PopBack();
  PluginString PeekBack() const;
  Position Front() const { return front_; }
  // Copy of the value at *pos; advances *pos.
  PluginString GetNext(Position* pos) const;
  // The value at pos without copying; pos must not be null.
  static const PluginString& At(Position pos);
  void Clear();
  bool IsEmpty() const { return front_ == nullptr; }
  std::int32_t Count() const { return count_; }

 private:
  Node* front_ = nullptr;
  Node* back_ = nullptr;
  std::int32_t count_ = 0;
};

}  // namespace pellorin
