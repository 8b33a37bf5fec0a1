/*
 * StringQueue nodes each own a PluginString. Pushes link at the back. Pops move the string out of
 * the node before deleting it, so the caller gets it without a copy. PeekBack and GetNext return
 * copies, and the front and back pointers are both cleared when the queue empties.
 */
#include "foundation/string_queue.h"

#include <utility>

namespace pellorin {

struct StringQueue::Node {
  PluginString value;
  Node* prev;
  Node* next;
};

void StringQueue::PushBack(const PluginString& value) {
  // Copies first, then forwards to the move overload, so the linking code exists once.
  PushBack(PluginString(value));
}

void StringQueue::PushBack(PluginString&& value) {
  Node* node = new Node{std::move(value), back_, nullptr};
  if (back_ != nullptr) {
    back_->next = node;
  } else {
    front_ = node;
  }
  back_ = node;
  ++count_;
}

PluginString StringQueue::PopFront() {
  Node* node = front_;
  if (node == nullptr) return PluginString();
  front_ = node->next;
  if (front_ != nullptr) {
    front_->prev = nullptr;
  } else {
    back_ = nullptr;
  }
  --count_;
  PluginString value(std::move(node->value));
  delete node;
  return value;
}

PluginString StringQueue::PopBack() {
  Node* node = back_;
  if (node == nullptr) return PluginString();
  back_ = node->prev;
  if (back_ != nullptr) {
    back_->next = nullptr;
  } else {
    front_ = nullptr;
  }
  --count_;
  PluginString value(std::move(node->value));
  delete node;
  return value;
}

PluginString StringQueue::PeekBack() const {
  if (back_ == nullptr) return PluginString();
  return back_->value;
}

PluginString StringQueue::GetNext(Position* pos) const {
  Node* node = *pos;
  if (node == nullptr) return PluginString();
  *pos = node->next;
  return node->value;
}

const PluginString& StringQueue::At(Position pos) { return pos->value; }

void StringQueue::Clear() {
  while (front_ != nullptr) {
    Node* next = front_->next;
    delete front_;
    front_ = next;
  }
  back_ = nullptr;
  count_ = 0;
}

}  // namespace pellorin
