#include "runtime/containers/PointerList.h"

#include "runtime/memory/MemoryManager.h"

int32_t PointerList_AddUnique(SPointerList* list, void* pointer) {
  if (!list) return -1;
  if (list->count >= list->capacity) {
    // An empty list starts with room for a few; doubling 0 would leave none.
    const int32_t capacity = list->capacity > 0 ? list->capacity * 2 : 4;
    void* grown = MemRealloc(list->items, static_cast<size_t>(capacity) * sizeof(void*),
                             __FILE__, __LINE__);
    if (grown) {
      list->items = static_cast<void**>(grown);
      list->capacity = capacity;
    }
  }
  for (int32_t i = 0; i < list->count; ++i)
    if (list->items[i] == pointer) return i;
  if (list->count >= list->capacity) return -1;
  list->items[list->count] = pointer;
  return list->count++;
}
