#pragma once
// Growable list of distinct pointers. The owner frees `items` with MemFree.
#include <cstdint>

struct SPointerList {
  void** items;
  int32_t count;
  int32_t capacity;
};

// Index of the pointer in the list, appending it when absent; -1 only when the list could
// not grow.
int32_t PointerList_AddUnique(SPointerList* list, void* pointer);
