// The nine-slice struct's six properties as scripts read and write them: the index checks of
// each access, then the settings' own setters.
#include <cstdint>
#include <span>

#include "drawing/nineslice/CNineSliceData.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/RuntimeError.h"

namespace {

// Backs the script properties with the getters and setters in kProperties, which the
// CNineSliceData constructor installs on the prototype. A getter finds its optional index in
// args[0]; a setter has the value there and the index in args[1]. The edges and enabled refuse an
// index, while tilemode takes one mode or a whole array. After a refused index, result and
// settings stay as they were.
constexpr int32_t kPlainAccess = INT32_MIN;

CNineSliceData* Self(CInstance* self) { return static_cast<CNineSliceData*>(reinterpret_cast<ZQObjectBase*>(self)); }

// The element index of a getter (value slot 0) or setter (1) call; kPlainAccess when none.
int32_t Index(int argc, RValue** args, int valueArgs) {
  if (argc <= 0 || !args || !args[valueArgs]) return kPlainAccess;
  // Only the low 32 bits count: -1 arrives as 0xFFFFFFFF and becomes -1 again, and INT32_MIN keeps
  // its meaning of no index.
  return int32_t(uint32_t(args[valueArgs]->m_i64 & 0xFFFFFFFF));
}

bool Plain(int argc, RValue** args, int valueArgs) {
  if (Index(argc, args, valueArgs) == kPlainAccess) return true;
  ReportRuntimeError("trying to index a property which is not an array");
  return false;
}

bool ModeIndexOk(int32_t index) {
  // The unsigned comparison covers both ends: 0 to 4 pass, and -1 turns into 4294967295 and fails.
  if (uint32_t(index) < uint32_t(kNineSliceModes)) return true;
  ReportRuntimeError("trying to access index %d from an array with %d elements", index, kNineSliceModes);
  return false;
}

// The member pointer is a template argument, so each edge gets its own function with the signature
// the table needs.
template <int32_t CNineSliceData::*Field>
RValue* GetSlice(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (Plain(argc, args, 0)) RValue_SetReal(result, Self(self)->*Field);
  return result;
}

template <int32_t CNineSliceData::*Field>
RValue* SetSlice(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // Edge writes go through SetEdge because they must also raise the changed flag; writing enabled
  // does not raise it.
  if (Plain(argc, args, 1)) Self(self)->SetEdge(Field, RValueToInt32(args[0]));
  return result;
}

RValue* GetEnabled(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (Plain(argc, args, 0)) RValue_SetReal(result, Self(self)->enabled ? 1 : 0);
  return result;
}

RValue* SetEnabled(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (Plain(argc, args, 1)) Self(self)->SetEnabled(RValueToBool(args[0]));
  return result;
}

RValue* GetTileMode(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  const CNineSliceData* ns = Self(self);
  const int32_t index = Index(argc, args, 0);
  if (index != kPlainAccess) {
    if (ModeIndexOk(index)) RValue_SetReal(result, ns->tileModes[index]);
    return result;
  }
  // Each whole read builds a new array from the modes, so editing the returned array does not
  // alter the settings until it is written back.
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * kNineSliceModes, __FILE__, __LINE__, true));
  for (int i = 0; i < kNineSliceModes; ++i) RValue_SetReal(&a->m_pElements[i], ns->tileModes[i]);
  a->m_length = kNineSliceModes;
  RValue_Destroy(result);
  result->m_pArray = a;
  result->m_flags = 0;
  result->m_kind = VALUE_ARRAY;
  return result;
}

RValue* SetTileMode(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  CNineSliceData* ns = Self(self);
  const int32_t index = Index(argc, args, 1);
  // A whole write turns modes outside 0 to 4 into 0, whereas a write by index checks only the
  // index and passes the mode on.
  if (index == kPlainAccess)
    ns->SetTileModes(argc > 0 && args ? args[0] : nullptr);
  else if (ModeIndexOk(index))
    ns->SetTileMode(index, RValueToInt32(args[0]));
  return result;
}

const NativeClassMethod kProperties[] = {
    {"left", GetSlice<&CNineSliceData::left>, SetSlice<&CNineSliceData::left>},
    {"top", GetSlice<&CNineSliceData::top>, SetSlice<&CNineSliceData::top>},
    {"right", GetSlice<&CNineSliceData::right>, SetSlice<&CNineSliceData::right>},
    {"bottom", GetSlice<&CNineSliceData::bottom>, SetSlice<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

}  // namespace

// The table has static lifetime, so the returned span stays valid; its length follows the entries.
std::span<const NativeClassMethod> NineSlice_Properties() { return kProperties; }
