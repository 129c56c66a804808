#pragma once
// The maps of the object module: member maps (member id -> pooled value slot) and object
// sets (object -> itself), both on the runtime's hash map.
#include <cstdint>

#include "runtime/containers/HashMap.h"

struct RValue;
class ZQObjectBase;

using CMemberMap = CHashMap<int32_t, RValue*>;
using CObjectSet = CHashMap<ZQObjectBase*, ZQObjectBase*>;

// Empties a map, keeping its size.
template <class K, class V, class T>
inline void HashMap_Clear(CHashMap<K, V, T>* map) {
  map->Init(map->Size() > 0 ? map->Size() : 8);
}
