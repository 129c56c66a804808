// Resource built-ins that read a sprite asset's size, origin, frames and playback speed.
#include "drawing/CSprite.h"
#include "drawing/SpriteBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/RValue.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace {

constexpr uint32_t kSpriteRef = 0x01000001u;

// All the built-ins here take their sprite from argument 0 through this helper. The two that
// answer for a missing sprite, sprite_exists and sprite_get_name, pass quiet as true; the others
// pass false.
int32_t SpriteIndexArg(const RValue* args, bool quiet) {
  return ArgGetRefChecked(args, 0, kSpriteRef, Sprite_Exists, quiet);
}

void F_SpriteExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, Sprite_Exists(SpriteIndexArg(args, true)) ? 1 : 0);
}

void F_SpriteGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = SpriteIndexArg(args, true);
  RValue_Destroy(&r);
  // A missing index still gives a string, so a script can print the result without testing it
  // first.
  RValue_SetString(&r, Sprite_Exists(index) ? Sprite_GetName(index) : "<undefined>");
}

// The field is a template argument, so one body serves the five integer getters and the
// registration below picks the member. A missing sprite gives -1, which a script cannot tell from
// an origin that really is -1.
template <int32_t CSprite::*Field>
void F_SpriteGetInt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = Sprite_Get(SpriteIndexArg(args, false));
  RValue_ResultReal(r, s ? s->*Field : -1);
}

// Speed and its type: a missing sprite also gets a console line.
template <typename T, T CSprite::*Field>
void F_SpriteGetPlayback(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = SpriteIndexArg(args, false);
  const CSprite* s = Sprite_Get(index);
  if (!s) DebugConsolePrintf("Sprite id %d not found\n", index);
  RValue_ResultReal(r, s ? double(s->*Field) : -1);
}

// Stores both values as given, with no range check. A missing sprite changes nothing, and the
// result is not written in either case.
void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CSprite* s = Sprite_Get(SpriteIndexArg(args, false));
  if (!s) return;
  s->m_playbackSpeed = ArgGetFloat(args, 1);
  s->m_playbackSpeedType = ArgGetInt32(args, 2);
}

}  // namespace

// The last number is the argument count. The handlers index args without looking at the count they
// receive, so it must cover the highest index read: sprite_set_speed reads 0 to 2 and needs 3.
void Builtins_Register_SpriteAssets() {
  Function_Add("sprite_exists", F_SpriteExists, 1);
  Function_Add("sprite_get_name", F_SpriteGetName, 1);
  Function_Add("sprite_get_number", F_SpriteGetInt<&CSprite::m_frameCount>, 1);
  Function_Add("sprite_get_width", F_SpriteGetInt<&CSprite::m_width>, 1);
  Function_Add("sprite_get_height", F_SpriteGetInt<&CSprite::m_height>, 1);
  Function_Add("sprite_get_xoffset", F_SpriteGetInt<&CSprite::m_xOrigin>, 1);
  Function_Add("sprite_get_yoffset", F_SpriteGetInt<&CSprite::m_yOrigin>, 1);
  Function_Add("sprite_get_speed", F_SpriteGetPlayback<float, &CSprite::m_playbackSpeed>, 1);
  Function_Add("sprite_get_speed_type", F_SpriteGetPlayback<int32_t, &CSprite::m_playbackSpeedType>, 1);
  Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3);
}
