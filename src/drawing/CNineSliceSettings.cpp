// Nine-slice settings as a script struct: the six properties with their checked writes, and
// the built-ins that make, read and attach them.
#include <cstdint>

#include "drawing/CNineSliceData.h"
#include "drawing/CSprite.h"
#include "runtime/ArgGet.h"
#include "runtime/Conversions.h"
#include "runtime/GarbageCollector.h"
#include "runtime/MemoryManager.h"
#include "runtime/RValue.h"
#include "runtime/RefArray.h"
#include "runtime/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// Matches the five entries of CNineSliceData::tileModes; the bounds check, the array a read
// returns and the length check of a whole-array write all rely on it.
constexpr int kModes = 5;
// Stands for "no index given". It also covers an index slot whose low 32 bits are 0x80000000,
// which Index() turns into this same value.
constexpr int32_t kPlainAccess = INT32_MIN;

// One prototype shared by the nine-slice objects. The table index beside it lets the constructor
// notice that the collector has dropped it.
ZQObjectBase* g_prototype = nullptr;
int g_prototypeIndex = -1;

// The object's kind is not checked here, so the accessors may only be called with a nine-slice
// object as self.
CNineSliceData* Self(CInstance* self) { return static_cast<CNineSliceData*>(reinterpret_cast<ZQObjectBase*>(self)); }

// The element index of a getter (value slot 0) or setter (1) call; kPlainAccess when none.
int32_t Index(int argc, RValue** args, int valueArgs) {
  // Only a positive argc is tested, so a setter call must provide slot 1 of args, if only as a
  // null pointer.
  if (argc <= 0 || !args || !args[valueArgs]) return kPlainAccess;
  // Takes the raw low 32 bits with no conversion from a real, so the slot must already hold an
  // integer: 0xFFFFFFFF gives -1.
  return int32_t(uint32_t(args[valueArgs]->m_i64 & 0xFFFFFFFF));
}

// Guards the properties that are single values. After false the error is already reported, and the
// caller returns without touching the field or the result.
bool Plain(int argc, RValue** args, int valueArgs) {
  if (Index(argc, args, valueArgs) == kPlainAccess) return true;
  ReportRuntimeError("trying to index a property which is not an array");
  return false;
}

bool ModeIndexOk(int32_t index) {
  // The unsigned comparison rejects negatives as well: -1 becomes 4294967295, which is not below
  // 5.
  if (uint32_t(index) < uint32_t(kModes)) return true;
  ReportRuntimeError("trying to access index %d from an array with %d elements", index, kModes);
  return false;
}

// The member pointer is a template argument, so each field gets its own plain function that fits
// into the property table.
template <int32_t CNineSliceData::*Field>
RValue* GetSlice(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (Plain(argc, args, 0)) RValue_SetReal(result, Self(self)->*Field);
  return result;
}

template <int32_t CNineSliceData::*Field>
RValue* SetSlice(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!Plain(argc, args, 1)) return result;
  CNineSliceData* ns = Self(self);
  ns->*Field = RValueToInt32(args[0]);
  // Set even when the same number is written again; it marks the cached tile geometry as out of
  // date.
  ns->changed = true;
  return result;
}

RValue* GetEnabled(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (Plain(argc, args, 0)) RValue_SetReal(result, Self(self)->enabled ? 1 : 0);
  return result;
}

// The drawing reads `enabled` on every draw; the cached geometry does not depend on it.
RValue* SetEnabled(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (Plain(argc, args, 1)) Self(self)->enabled = RValueToBool(args[0]);
  return result;
}

// With an index the result is one mode as a real; without one it is a new array of all five.
RValue* GetTileMode(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  const CNineSliceData* ns = Self(self);
  const int32_t index = Index(argc, args, 0);
  if (index != kPlainAccess) {
    if (ModeIndexOk(index)) RValue_SetReal(result, ns->tileModes[index]);
    return result;
  }
  // The modes are copied, so a later write to an element of this array does not reach the object;
  // the array has to be assigned back to tilemode.
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * kModes, __FILE__, __LINE__, true));
  for (int i = 0; i < kModes; ++i) RValue_SetReal(&a->m_pElements[i], ns->tileModes[i]);
  a->m_length = kModes;
  RValue_Destroy(result);
  result->m_pArray = a;
  result->m_flags = 0;
  result->m_kind = VALUE_ARRAY;
  return result;
}

RValue* SetTileMode(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  CNineSliceData* ns = Self(self);
  // A setter has the value in slot 0 and the index in slot 1, while a getter has the index in slot
  // 0.
  const int32_t index = Index(argc, args, 1);
  if (index == kPlainAccess) {
    ns->SetTileModes(argc > 0 && args ? args[0] : nullptr);
  } else if (ModeIndexOk(index)) {
    // A single mode is stored as given; only whole-array writes are cleaned.
    ns->tileModes[index] = RValueToInt32(args[0]);
    // The whole-array branch needs no such line, because SetTileModes sets the flag itself once it
    // accepts the array.
    ns->changed = true;
  }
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

// Drops the old value first, then stores the bare pointer. No sprite holder is counted here.
void SetObject(RValue& result, ZQObjectBase* object) {
  RValue_Destroy(&result);
  result.m_pObj = object;
  result.m_flags = 0;
  result.m_kind = VALUE_OBJECT;
}

// Keeps strings and other kinds away from the -1 test in sprite_set_nineslice, so the text "-1"
// does not detach anything.
bool IsNumber(const RValue* v) {
  const uint32_t k = RValue_GetKind(v);
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF;
}

// The sprite of a get or set, or null after the console line.
CSprite* SpriteOf(const RValue* args) {
  const int32_t index = ArgGetRefChecked(args, 0, kRefSprite, nullptr, true);
  CSprite* s = Sprite_Get(index);
  if (!s) DebugConsolePrintf("Sprite id %d not found\n", index);
  return s;
}

void F_SpriteNinesliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetObject(result, new CNineSliceData());
}

void F_SpriteGetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Set up front so that the early returns below give -1.
  RValue_ResultReal(result, -1);
  if (argc != 1) {
    ReportRuntimeError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    return;
  }
  CSprite* s = SpriteOf(args);
  if (!s) return;
  // The first read attaches a fresh object to the sprite, so later reads return that same object
  // and edits to it act on the sprite.
  if (!s->m_nineSlice) Sprite_SetNineSlice(s, new CNineSliceData());
  SetObject(result, s->m_nineSlice);
}

void F_SpriteSetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Nothing below writes the result again, so a successful call returns -1 too.
  RValue_ResultReal(result, -1);
  if (argc != 2) {
    ReportRuntimeError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    return;
  }
  CSprite* s = SpriteOf(args);
  if (!s) return;
  const RValue* v = &args[1];
  // The order matters: m_pObj is read only once the value is known to be an object, and the cast
  // is made only for a nine-slice kind. Otherwise the number -1 detaches the settings; any other
  // value, such as 0, prints the line and leaves the sprite as it was.
  if (RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == kObjectKindNineSlice)
    Sprite_SetNineSlice(s, static_cast<CNineSliceData*>(v->m_pObj));
  else if (IsNumber(v) && RValueToInt32(v) == -1)
    Sprite_SetNineSlice(s, nullptr);
  else
    DebugConsolePrintf("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

}  // namespace

CNineSliceData::CNineSliceData() : ZQObjectBase(0, VALUE_UNSET) {
  RegisterWithCollector();
  m_kind = kObjectKindNineSlice;
  // A collector shutdown frees the prototype with everything else; only pointers are compared.
  if (g_prototype && GC_ObjectTable_Get(g_prototypeIndex) != g_prototype) g_prototype = nullptr;
  SetupNativeClass(&g_prototype, "NineSlice", "NineSlicePrototype", kProperties,
                   int(sizeof kProperties / sizeof kProperties[0]));
  // Refreshed by every construction, so the next one compares the pointer against the right table
  // slot.
  g_prototypeIndex = g_prototype->m_tableIndex;
}

CNineSliceData::~CNineSliceData() = default;

void CNineSliceData::SetTileModes(const RValue* value) {
  if (!value || RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return;
  const RefArray* a = value->m_pArray;
  // An empty array without elements passes this test and gets the "too small" message below.
  if (a->m_length > 0 && !a->m_pElements) {
    ReportRuntimeError("Invalid array passed to tilemode property");
    return;
  }
  // A longer array is accepted, and its elements past the fifth are ignored.
  if (a->m_length < kModes) {
    ReportRuntimeError("Array passed to tilemode property is too small - should have %d elements", kModes);
    return;
  }
  for (int i = 0; i < kModes; ++i) {
    int32_t mode = RValueToInt32(&a->m_pElements[i]);
    // Unsigned, so -1 is caught along with 5 and above, while 4 is kept. The message prints the
    // mode before it becomes 0.
    if (uint32_t(mode) > 4) {
      DebugConsolePrintf("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                         mode);
      mode = 0;
    }
    tileModes[i] = mode;
  }
  // Reached only when all five modes were stored; a refused array leaves both the modes and this
  // flag alone.
  changed = true;
}

void Builtins_Register_NineSlice() {
  Function_Add("sprite_nineslice_create", F_SpriteNinesliceCreate, 0);
  Function_Add("sprite_get_nineslice", F_SpriteGetNineslice, 1);
  Function_Add("sprite_set_nineslice", F_SpriteSetNineslice, 2);
}
