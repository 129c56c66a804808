// The nine-slice built-ins: make a settings struct, read a sprite's, attach one to a sprite.
#include <cstdint>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// Gives scripts an unattached settings object, a sprite's own object, or a way to attach and
// remove one. Get and set preset the result to -1, so early returns leave that value, then check
// the argument count before looking up the sprite. Create and a successful get replace the result
// with the object.
void SetObject(RValue& result, ZQObjectBase* object) {
  // The old content is released first, as the fields are then overwritten directly.
  RValue_Destroy(&result);
  result.m_pObj = object;
  result.m_flags = 0;
  result.m_kind = VALUE_OBJECT;
}

// Keeps the detach test to numeric kinds: a string holding -1 ends at the console line instead of
// removing the settings.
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
  RValue_ResultReal(result, -1);
  if (argc != 1) {
    ReportRuntimeError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    return;
  }
  CSprite* s = SpriteOf(args);
  if (!s) return;
  // A read can change the sprite: without settings it gets a new object, which later reads return
  // again.
  if (!s->m_nineSlice) Sprite_SetNineSlice(s, new CNineSliceData());
  SetObject(result, s->m_nineSlice);
}

void F_SpriteSetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1);
  if (argc != 2) {
    ReportRuntimeError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    return;
  }
  CSprite* s = SpriteOf(args);
  if (!s) return;
  const RValue* v = &args[1];
  // Other script objects share VALUE_OBJECT, so m_kind must match before the cast below is valid.
  if (RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == kObjectKindNineSlice)
    Sprite_SetNineSlice(s, static_cast<CNineSliceData*>(v->m_pObj));
  else if (IsNumber(v) && RValueToInt32(v) == -1)
    Sprite_SetNineSlice(s, nullptr);
  else
    DebugConsolePrintf("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

}  // namespace

void Builtins_Register_NineSlice() {
  Function_Add("sprite_nineslice_create", F_SpriteNinesliceCreate, 0);
  Function_Add("sprite_get_nineslice", F_SpriteGetNineslice, 1);
  Function_Add("sprite_set_nineslice", F_SpriteSetNineslice, 2);
}
