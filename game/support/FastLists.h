#pragma once
// The fast paths of the list built-ins (see FastPaths.h), apart for the list headers they need.
#include "game/support/FastPaths.h"
#include "library/CDS_List.h"
#include "library/DS_Registry.h"

namespace kfl::fast {

// ds_list_size, ds_list_find_value and ds_list_find_index on a list read in place. list_of is the
// list a value names (a list reference, or its number as a real) or null for anything else, for
// which the built-ins run, with their errors.
inline CDS_List* list_of(Ref index) {
  if constexpr (!kOn) return nullptr;
  const RValue* v = index.raw();
  if (index.kind() == VALUE_REF)
    return static_cast<uint32_t>(v->m_bits >> 32) == kDsRefList ? DsList_Get(static_cast<int32_t>(v->m_bits)) : nullptr;
  return index.kind() == VALUE_REAL && v->m_real >= 0 && v->m_real < 2147483647.0
             ? DsList_Get(static_cast<int32_t>(v->m_real))
             : nullptr;
}
inline int list_size(const FrameBase& f, Ref list, int32_t line = __builtin_LINE()) {
  if (CDS_List* l = list_of(list)) return l->Size();
  return to_int(f.builtin(FnAt("ds_list_size"_b, line), list));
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
  return !lt(f.builtin(FnAt("ds_list_find_index"_b, line), list, value), 0.0);
}

}  // namespace kfl::fast
