// The sprite built-ins that act on boxes, masks and origins.
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/InfoList.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/sprites/SpriteBuiltins.h"

#include <utility>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "graphics/texture/TextureTable.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace {

// Null until Sprite_SetBBoxRefresher installs a hook. Refresh and Sprite_RefreshBBoxes both test
// it before the call, so the setters below also work with no hook installed.
void (*g_refresh)(int32_t sprite) = nullptr;

// Passes no existence test to the argument check, so the lookup in Sprite_Get decides whether
// there is a sprite. Callers must test the returned pointer for null before they use it.
CSprite* SpriteArg(const RValue* args) { return Sprite_Get(ArgGetRefChecked(args, 0, kRefSprite, nullptr, false)); }

// Setters call this last, once the sprite's fields hold their new values, because the hook gets
// only the index and has to look the sprite up for itself.
void Refresh(const CSprite* s) {
  if (g_refresh) g_refresh(s->m_index);
}

// The result is -1 on every path, success included, so a script cannot use it to tell whether the
// mask was changed.
void F_SpriteCollisionMask(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  CSprite* s = SpriteArg(args);
  if (!s || s->m_frameCount < 1) return;
  if (s->m_kind != SPRITE_BITMAP) {
    DebugConsolePrintf("sprite_collision_mask: not supported for vector sprites\n");
    return;
  }
  // Shape is read ahead of the other arguments because it also picks the collision kind: 1 gives
  // SPRITE_COLLIDE_BBOX, and any other value, such as 0 or 2, gives SPRITE_COLLIDE_PRECISE.
  // SPRITE_COLLIDE_ROTATED is never chosen here.
  const int32_t shape = ArgGetInt32(args, 7);
  s->m_collisionKind = shape == 1 ? SPRITE_COLLIDE_BBOX : SPRITE_COLLIDE_PRECISE;
  // Argument 1 acts as a switch, on only above zero. The last argument is moved into the top byte:
  // 128 becomes 0x80000000, while 256 becomes 0 because just the low eight bits survive the shift.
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

// Origins are stored as whole numbers, so the script values go through the integer conversion of
// ArgGetInt32.
void F_SpriteSetOffset(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  if (CSprite* s = SpriteArg(args)) {
    s->m_xOrigin = ArgGetInt32(args, 1), s->m_yOrigin = ArgGetInt32(args, 2);
    // Both origin fields are written before the radius is recomputed and the hook runs, so neither
    // step works from a half-changed origin.
    s->ComputeRadius();
    Refresh(s);
  }
}

// The member pointer is a template argument, so one body serves all four box edges and each
// instantiation is a plain function that Function_Add can take. A missing sprite gives -1.
template <float CSprite::*Field>
void F_SpriteGetBBox(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = SpriteArg(args);
  RValue_ResultReal(result, s ? double(s->*Field) : -1.0);
}

void F_SpriteGetBBoxMode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = SpriteArg(args);
  RValue_ResultReal(result, s ? double(s->m_bboxMode) : -1.0);
}

constexpr uint32_t kMemberFlags = kInfoMemberFlags;

// `out` becomes a new plain struct.
ZQObjectBase* NewStruct(RValue* out) {
  // The object has to be created into `out` first, since the second call reaches it through that
  // value. The returned pointer lets the caller add members directly.
  ZQObjectBase* o = RValue_CreateStruct(out);
  Struct_InitPlainObject(out);
  return o;
}

// One struct per frame of a bitmap sprite: where the frame lies on its page.
void AddFrames(ZQObjectBase* info, const CSprite& s) {
  InfoList list;
  for (int32_t f = 0; f < s.m_frameCount; ++f) {
    ZQObjectBase* o = list.AddStruct();
    // A frame may have no page entry. It is then described by `whole`, which covers the full
    // sprite: for 64 by 32 that means position 0,0, no crop offset, and 64 by 32 for the page,
    // crop and original sizes. The casts are needed because these fields are 16-bit.
    const TPE* t = s.GetTPE(f);
    const TPE whole{0, 0, int16_t(s.m_width), int16_t(s.m_height), 0, 0, int16_t(s.m_width), int16_t(s.m_height),
                    int16_t(s.m_width), int16_t(s.m_height), int16_t(s.FrameTexture(f))};
    // `whole` lives for one pass of the loop, so `t` must not be kept beyond it. The values are
    // copied into `fields` right away.
    if (!t) t = &whole;
    const std::pair<const char*, int32_t> fields[] = {
        {"x", t->x},           {"y", t->y},
        {"w", t->width},       {"h", t->height},
        {"x_offset", t->cropX}, {"y_offset", t->cropY},
        {"crop_width", t->cropWidth}, {"crop_height", t->cropHeight},
        {"original_width", t->frameWidth}, {"original_height", t->frameHeight},
        {"texture", t->texture}};
    for (const auto& [name, value] : fields) o->AddInt(name, value, kMemberFlags);
  }
  list.Store(info, "frames");
}

// Adds the key with an undefined value instead of leaving it out, so a script can read the member
// without first testing that it exists.
void AddUndefined(ZQObjectBase* info, const char* name) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  info->AddValue(name, &undefined, kMemberFlags);
}

// "messages": {frame, message} for every text of every keyframe of the sequence's message track.
void AddMessages(ZQObjectBase* info, const CSequence* seq) {
  MessageEventStore* store = seq ? seq->m_pMessageEvents : nullptr;
  // A missing sequence or store gives undefined. A store with zero keyframes goes on to the list
  // code instead, so the two cases stay distinct.
  if (!store) return AddUndefined(info, "messages");
  InfoList list;
  for (int32_t k = 0; k < store->GetKeyframeCount(); ++k) {
    // Reads the first channel of each keyframe. The `key &&` in the inner loop condition makes a
    // keyframe without one add nothing.
    const auto* key = static_cast<const CMessageEventKey*>(KeyFrameStore_FirstChannel(store, k));
    for (int32_t j = 0; key && j < key->m_eventCount; ++j) {
      ZQObjectBase* o = list.AddStruct();
      // Every text of one keyframe repeats its position: a key at 4 with two texts gives two
      // structs, both with frame 4.
      o->AddReal("frame", store->At(k)->m_key, kMemberFlags);
      o->AddString("message", key->m_pEvents[j] ? key->m_pEvents[j] : "", kMemberFlags);
    }
  }
  list.Store(info, "messages");
}

// "frame_info": {frame, duration, image_index} for every keyframe of the sequence's frame track.
void AddFrameInfo(ZQObjectBase* info, const CSequence* seq) {
  CSequenceBaseTrack* track = seq ? seq->m_pFirstTrack : nullptr;
  // Looks at the first track alone. The type test also protects the cast to CSpriteFramesTrackKey
  // below, which is unchecked and would misread the keys of another track type.
  IKeyframeStore* store = track && track->m_type == kTrackSpriteFrames ? track->GetKeyframeStore() : nullptr;
  if (!store) return AddUndefined(info, "frame_info");
  InfoList list;
  for (int32_t k = 0; k < store->GetKeyframeCount(); ++k) {
    float start = 0, length = 0;
    bool stretch = false;
    // KeySpan fills all three variables, but `stretch` is there just to satisfy the call and is
    // not reported.
    store->KeySpan(k, start, length, stretch);
    const auto* key = static_cast<const CSpriteFramesTrackKey*>(KeyFrameStore_FirstChannel(store, k));
    ZQObjectBase* o = list.AddStruct();
    o->AddReal("frame", start, kMemberFlags);
    o->AddReal("duration", length, kMemberFlags);
    // Unlike the message list, a keyframe without a channel keeps its entry, with -1 as its image.
    o->AddInt("image_index", key ? key->m_imageIndex : -1, kMemberFlags);
  }
  list.Store(info, "frame_info");
}

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = SpriteArg(args);
  if (!s) return;
  ZQObjectBase* o = NewStruct(&result);
  o->AddInt("width", s->m_width, kMemberFlags);
  o->AddInt("height", s->m_height, kMemberFlags);
  o->AddInt("xoffset", s->m_xOrigin, kMemberFlags);
  o->AddInt("yoffset", s->m_yOrigin, kMemberFlags);
  o->AddBool("transparent", s->m_transparent, kMemberFlags);
  o->AddBool("smooth", s->m_smooth, kMemberFlags);
  o->AddBool("preload", s->m_preload, kMemberFlags);
  o->AddInt("type", s->m_kind, kMemberFlags);
  o->AddReal("bbox_left", s->m_bboxLeft, kMemberFlags);
  o->AddReal("bbox_top", s->m_bboxTop, kMemberFlags);
  o->AddReal("bbox_right", s->m_bboxRight, kMemberFlags);
  o->AddReal("bbox_bottom", s->m_bboxBottom, kMemberFlags);
  o->AddString("name", s->Name(), kMemberFlags);
  o->AddInt("num_subimages", s->m_frameCount, kMemberFlags);
  // The sprite record carries its sequence's playback speed and type.
  o->AddReal("frame_speed", s->HasSequence() ? double(s->m_playbackSpeed) : 1.0, kMemberFlags);
  // A sprite without a sequence reports type -1, next to the speed of 1.0 set above.
  o->AddInt("frame_type", s->HasSequence() ? s->m_playbackSpeedType : -1, kMemberFlags);
  // This flag and the next test one field for two different values, so at most one is true. Both
  // are false for SPRITE_COLLIDE_BBOX.
  o->AddBool("use_mask", s->m_collisionKind == SPRITE_COLLIDE_PRECISE, kMemberFlags);
  o->AddBool("rotated_bounds", s->m_collisionKind == SPRITE_COLLIDE_ROTATED, kMemberFlags);
  // The count comes from m_maskCount once m_masks holds something, and from m_dataMaskCount while
  // it is empty.
  o->AddInt("num_masks", s->m_masks.empty() ? s->m_dataMaskCount : s->m_maskCount, kMemberFlags);
  if (s->m_kind == SPRITE_BITMAP) AddFrames(o, *s);
  if (s->m_kind == SPRITE_SKELETAL && s->m_skeleton) Skeleton_AddSpriteInfo(o, *s->m_skeleton);
  // Starts as undefined so that "nineslice" is added either way. When the sprite has one, the
  // value is filled by hand to point at the sprite's own object, not at a copy.
  RValue nineSlice;
  RValue_SetUndefined(&nineSlice);
  if (s->m_nineSlice) {
    nineSlice.m_pObj = s->m_nineSlice;
    nineSlice.m_flags = 0;
    nineSlice.m_kind = VALUE_OBJECT;
  }
  o->AddValue("nineslice", &nineSlice, kMemberFlags);
  // HasSequence can hold while m_pSequence is null. Both helpers accept null and then add
  // undefined themselves, so the two keys exist whichever branch runs.
  if (s->HasSequence() || s->m_pSequence) {
    AddMessages(o, s->m_pSequence);
    AddFrameInfo(o, s->m_pSequence);
  } else {
    AddUndefined(o, "frame_info");
    AddUndefined(o, "messages");
  }
}

}  // namespace

// A later call replaces the earlier hook, and null switches refreshing off.
void Sprite_SetBBoxRefresher(void (*refresh)(int32_t sprite)) { g_refresh = refresh; }
void Sprite_RefreshBBoxes(int32_t sprite) {
  if (g_refresh) g_refresh(sprite);
}

// The last number is the argument count. The handlers ignore the count they are passed and index
// `args` directly, so it must cover the highest index read: F_SpriteCollisionMask reads args[8]
// and needs 9.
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
  Function_Add("sprite_get_info", F_SpriteGetInfo, 1);
}
