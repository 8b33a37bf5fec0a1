// PointerList: a doubly linked list of pointer-sized values, one allocated
// node per value. It does not own its values. No lock.
#pragma once
#include <cstdint>

namespace pellorin {

class PointerList {
 public:
  struct Node {
    void* value;
    Node* prev;
    Node* next;
  };

  PointerList() = default;
  ~PointerList() { RemoveAll(); }
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  std::int32_t AddTail(void* value);  // returns the new count
  void* RemoveHead();                 // null on an empty list
  void* RemoveTail();
  void RemoveAll();  // frees the nodes, head first; values untouched
  std::int32_t Count() const { return count_; }
  int IsEmpty() const { return head_ == nullptr ? 1 : 0; }
  const Node* Head() const { return head_; }  // walk through next

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::int32_t count_ = 0;
};

}  // namespace pellorin
