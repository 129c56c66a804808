// The sprite built-ins that act on boxes, masks and origins.
#include "drawing/CSprite.h"
#include "drawing/SpriteBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/RValue.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace {

constexpr uint32_t kSpriteRef = 0x01000001u;
// Optional hook, null until Sprite_SetBBoxRefresher installs one. Both places that call it test it
// first.
void (*g_refresh)(int32_t sprite) = nullptr;

// Can yield null when the argument names no sprite, so each built-in below tests the pointer
// before using it.
CSprite* SpriteArg(const RValue* args) { return Sprite_Get(ArgGetRefChecked(args, 0, kSpriteRef, nullptr, false)); }

void Refresh(const CSprite* s) {
  if (g_refresh) g_refresh(s->m_index);
}

void F_SpriteCollisionMask(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Set before any check, so that every early return still leaves -1. Success returns -1 too, so a
  // script cannot tell the two apart by the result.
  RValue_ResultReal(result, -1);
  CSprite* s = SpriteArg(args);
  if (!s || s->m_frameCount < 1) return;
  if (s->m_kind != SPRITE_BITMAP) {
    DebugConsolePrintf("sprite_collision_mask: not supported for vector sprites\n");
    return;
  }
  const int32_t shape = ArgGetInt32(args, 7);
  // Shape 1 selects the box test and any other number the precise one. The original number is
  // still passed on to SetCollisionMask.
  s->m_collisionKind = shape == 1 ? SPRITE_COLLIDE_BBOX : SPRITE_COLLIDE_PRECISE;
  // The last argument is moved into the top byte, where a pixel's alpha lies: 63 becomes
  // 0x3F000000. Only its low eight bits survive, so 256 becomes 0.
  s->SetCollisionMask(ArgGetInt32(args, 1) > 0, ArgGetInt32(args, 2), ArgGetFloat(args, 3), ArgGetFloat(args, 4),
                      ArgGetFloat(args, 5), ArgGetFloat(args, 6), shape, ArgGetUint32(args, 8) << 24);
  Refresh(s);
}

void F_SpriteSetBBox(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  if (CSprite* s = SpriteArg(args)) {
    s->SetBBox(ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3), ArgGetFloat(args, 4));
    Refresh(s);
  }
}

void F_SpriteSetBBoxMode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  if (CSprite* s = SpriteArg(args)) {
    s->SetBBoxMode(ArgGetInt32(args, 1));
    Refresh(s);
  }
}

void F_SpriteSetOffset(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  if (CSprite* s = SpriteArg(args)) {
    s->m_xOrigin = ArgGetInt32(args, 1), s->m_yOrigin = ArgGetInt32(args, 2);
    // The radius is recomputed after the origin changes and before the refresh, so the hook sees
    // matching values.
    s->ComputeRadius();
    Refresh(s);
  }
}

// One body serves all four edges, with the member pointer choosing the field at compile time. A
// missing sprite gives -1.
template <float CSprite::*Field>
void F_SpriteGetBBox(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = SpriteArg(args);
  RValue_ResultReal(result, s ? double(s->*Field) : -1.0);
}

void F_SpriteGetBBoxMode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = SpriteArg(args);
  RValue_ResultReal(result, s ? double(s->m_bboxMode) : -1.0);
}

}  // namespace

// Replaces any earlier hook, and null turns refreshing off.
void Sprite_SetBBoxRefresher(void (*refresh)(int32_t sprite)) { g_refresh = refresh; }
void Sprite_RefreshBBoxes(int32_t sprite) {
  if (g_refresh) g_refresh(sprite);
}

void Builtins_Register_SpriteBoxes() {
  Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9);
  Function_Add("sprite_set_bbox", F_SpriteSetBBox, 5);
  Function_Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2);
  Function_Add("sprite_set_offset", F_SpriteSetOffset, 3);
  Function_Add("sprite_get_bbox_left", F_SpriteGetBBox<&CSprite::m_bboxLeft>, 1);
  Function_Add("sprite_get_bbox_right", F_SpriteGetBBox<&CSprite::m_bboxRight>, 1);
  Function_Add("sprite_get_bbox_top", F_SpriteGetBBox<&CSprite::m_bboxTop>, 1);
  Function_Add("sprite_get_bbox_bottom", F_SpriteGetBBox<&CSprite::m_bboxBottom>, 1);
  Function_Add("sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1);
}
