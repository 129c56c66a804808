#pragma once
// Doubly linked list of element pointers, in insertion order. An owning list deletes its
// elements (through their virtual destructors) when cleared; a plain list only drops nodes.
#include <cstdint>

#include "runtime/memory/MemoryManager.h"

template <class T, bool OwnsElements = false>
class SLinkedList {
 public:
  struct Node {
    Node* next;
    Node* prev;
    T* element;
  };

  SLinkedList() = default;
  ~SLinkedList() { Clear(); }
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;

  // Appends at the tail. False when no node could be allocated.
  bool Add(T* element) {
    Node* n = static_cast<Node*>(MemAlloc(sizeof(Node), __FILE__, __LINE__, false));
    if (!n) return false;
    n->next = nullptr;
    n->prev = m_last;
    n->element = element;
    if (m_last)
      m_last->next = n;
    else
      m_first = n;
    m_last = n;
    ++m_count;
    ++m_changes;
    return true;
  }

  // Unlinks the first node holding the element; the element itself stays alive.
  bool Remove(T* element) {
    for (Node* n = m_first; n; n = n->next) {
      if (n->element != element) continue;
      if (n->prev)
        n->prev->next = n->next;
      else
        m_first = n->next;
      if (n->next)
        n->next->prev = n->prev;
      else
        m_last = n->prev;
      MemFree(n);
      --m_count;
      ++m_changes;
      return true;
    }
    return false;
  }

  void Clear() {
    Node* n = m_first;
    // Detach first: an element's destructor may look at or leave this list.
    m_first = m_last = nullptr;
    m_count = 0;
    ++m_changes;
    while (n) {
      Node* next = n->next;
      if constexpr (OwnsElements) delete n->element;
      MemFree(n);
      n = next;
    }
  }

  Node* First() const { return m_first; }
  Node* Last() const { return m_last; }
  int32_t Count() const { return m_count; }
  // Changes with every add, removal and clear: a copy of the list made at one value still
  // matches the list while the value is the same.
  uint32_t Changes() const { return m_changes; }

 private:
  Node* m_first = nullptr;
  Node* m_last = nullptr;
  int32_t m_count = 0;
  uint32_t m_changes = 0;
};
