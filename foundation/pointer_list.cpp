/*
 * Keeps PointerList's head, tail and count in step. Adding links a node after the tail, and
 * removing unlinks at either end, clearing the opposite end pointer when the list empties. Nodes
 * are freed here; the stored pointers are only handed back.
 */
#include "foundation/pointer_list.h"

namespace pellorin {

std::int32_t PointerList::AddTail(void* value) {
  Node* node = new Node{value, tail_, nullptr};
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  return ++count_;
}

void* PointerList::RemoveHead() {
  Node* node = head_;
  // An empty list returns null, which a caller cannot tell apart from a stored null value.
  if (node == nullptr) return nullptr;
  head_ = node->next;
  if (head_ != nullptr) {
    head_->prev = nullptr;
  } else {
    tail_ = nullptr;
  }
  --count_;
  void* value = node->value;
  delete node;
  return value;
}

void* PointerList::RemoveTail() {
  Node* node = tail_;
  if (node == nullptr) return nullptr;
  tail_ = node->prev;
  if (tail_ != nullptr) {
    tail_->next = nullptr;
  } else {
    head_ = nullptr;
  }
  --count_;
  void* value = node->value;
  delete node;
  return value;
}

void PointerList::RemoveAll() {
  while (head_ != nullptr) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
}

}  // namespace pellorin
