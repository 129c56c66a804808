#pragma once
// The fast paths of the list and map built-ins (see FastPaths.h), apart for the headers they need.
#include "game/support/FastPaths.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"

#include <unordered_map>

namespace kfl::fast {

// The index a value names for a structure of one kind: a reference of that kind, or a number
// as a real (what the built-ins take); false for anything else, and with the fast paths off.
inline bool ds_index(Ref index, uint32_t refKind, int32_t* out) {
  if constexpr (!kOn) return false;
  const RValue* v = index.raw();
  if (index.kind() == VALUE_REF) {
    if (static_cast<uint32_t>(v->m_bits >> 32) != refKind) return false;
    *out = static_cast<int32_t>(v->m_bits);
    return true;
  }
  if (index.kind() != VALUE_REAL || !(v->m_real >= 0 && v->m_real < 2147483647.0)) return false;
  *out = static_cast<int32_t>(v->m_real);
  return true;
}

// ds_list_size, ds_list_find_value and ds_list_find_index on a list read in place. list_of is the
// list a value names (a list reference, or its number as a real) or null for anything else, for
// which the built-ins run, with their errors.
inline CDS_List* list_of(Ref index) {
  int32_t i;
  return ds_index(index, kDsRefList, &i) ? DsList_Get(i) : nullptr;
}
inline int list_size(const FrameBase& f, Ref list, int32_t line = __builtin_LINE()) {
  if (CDS_List* l = list_of(list)) return l->Size();
  return to_int(Operand(f.builtin(FnAt("ds_list_size"_b, line), list), line));
}
inline Value list_value(const FrameBase& f, Ref list, int p, int32_t line = __builtin_LINE()) {
  if (CDS_List* l = list_of(list)) {
    Value v;
    if (const RValue* item = l->GetItem(p)) DsValue_CopyOut(v.raw(), item);
    return v;
  }
  return f.builtin(FnAt("ds_list_find_value"_b, line), list, p);
}
inline bool list_has(const FrameBase& f, Ref list, Ref value, int32_t line = __builtin_LINE()) {
  if (CDS_List* l = list_of(list)) return l->FindIndex(value.raw()) >= 0;
  return !lt(Operand(f.builtin(FnAt("ds_list_find_index"_b, line), list, value), line), 0.0);
}

// ds_map_find_value on a map read in place: map_of is the map a value names (a map reference,
// or its number as a real) or null for anything else, for which the built-in runs.
inline CDS_Map* map_of(Ref index) {
  int32_t i;
  return ds_index(index, kDsRefMap, &i) ? DsMap_Get(i) : nullptr;
}
inline Value map_value(const FrameBase& f, Ref map, Ref key, int32_t line = __builtin_LINE()) {
  if (CDS_Map* m = map_of(map)) {
    Value v;
    if (const DsMapEntry* e = m->Find(key.raw())) DsValue_CopyOut(v.raw(), &e->m_value);
    return v;
  }
  return f.builtin(FnAt("ds_map_find_value"_b, line), map, key);
}

// ds_list_find_index asked for many values of one list that does not change meanwhile: the
// list's arrays and structs indexed once by identity, each at its first position, which is what
// the built-in answers for them. Any other value, a list the fast paths cannot read, and every
// value with the fast paths off, go to the built-in.
class ListPositions {
 public:
  ListPositions(const FrameBase& f, Ref list, int32_t line = __builtin_LINE()) : f_(f), list_(list), line_(line) {
    CDS_List* l = list_of(list);
    if (!l) return;
    indexed_ = true;
    first_.reserve(size_t(l->Size()));
    for (int32_t i = 0; i < l->Size(); ++i)
      if (const void* key = Key(l->GetItem(i))) first_.try_emplace(key, i);
  }
  Value find(Ref value) const {
    if (const void* key = indexed_ ? Key(value.raw()) : nullptr) {
      const auto at = first_.find(key);
      return Value(at == first_.end() ? -1.0 : double(at->second));
    }
    return f_.builtin(FnAt("ds_list_find_index"_b, line_), list_, value);
  }

 private:
  // The identity that decides equality for an array or a struct; null for the other kinds.
  static const void* Key(const RValue* v) {
    if (!v) return nullptr;
    switch (v->m_kind & kKindMask) {
      case VALUE_ARRAY: return v->m_pArray;
      case VALUE_OBJECT: return v->m_pObj;
      default: return nullptr;
    }
  }
  const FrameBase& f_;
  Ref list_;
  int32_t line_;
  bool indexed_ = false;
  std::unordered_map<const void*, int32_t> first_;
};

}  // namespace kfl::fast
