// The skeleton built-ins: animations, skins, attachments, slots, bones and bounds of the
// calling instance's skeleton, the name lists of skeletal sprites, and skeleton drawing.
#include <cmath>
#include <string>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonSkin.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "library/ds/DS_Registry.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {


// Gives the handlers one signature that matches the TRoutine column of the table at the end. The
// second instance parameter has no name, so a handler body can't use it, and maybe_unused keeps
// handlers that ignore the other parameters free of warnings.
#define BUILTIN(fn) \
  void fn([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, CInstance*, [[maybe_unused]] int argc, \
          [[maybe_unused]] RValue* args)

// The calling instance and its skeleton; false (after the instance check) when there is none.
struct Self {
  // These defaults stand until GetSelf fills the struct. If the instance lookup fails, skeleton is
  // still null.
  int32_t sprite = -1;
  SpriteInstanceDraw draw{};
  CSkeletonInstance* skeleton = nullptr;
};
// Most handlers pass through here first. There are two ways to get false: outside an instance an
// error is reported, while an instance that simply has no skeleton fails quietly. Since false
// carries no result, callers that promise a value must write their preset before calling.
bool GetSelf(CInstance* self, Self* out) {
  const auto& access = Draw_GetInstanceAccess();
  if (!self || !access.instance || !access.instance(self, &out->sprite, &out->draw)) {
    ReportNeedsInstance(self);
    return false;
  }
  // The raw pointer does not keep the skeleton alive. F_FindSlot takes a shared_ptr instead,
  // because its pose runs an event in the middle of the call.
  out->skeleton = Skeleton_ForInstance(self);
  return out->skeleton != nullptr;
}

// May return null, so callers test the sprite before they touch it.
CSprite* SpriteArg(const RValue* args, int i) {
  return Sprite_Get(ArgGetRefChecked(args, i, kRefSprite, nullptr, false));
}

// Call before handing a list id to the skeleton code. Negative ids are turned away before the
// registry lookup, and a failed check has already reported the error, so the caller just returns.
bool ListArg(int32_t list) {
  if (list >= 0 && DsList_Get(list)) return true;
  ReportRuntimeError("Data structure with index does not exist.");
  return false;
}

// Goes through a C string, so a name that holds a null character ends there.
void ResultString(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

// ---------------------------------------------------------------- animation

BUILTIN(F_AnimationSet) {
  RValue_ResultReal(result, 0);
  Self s;
  if (!GetSelf(self, &s)) return;
  const char* name = ArgGetString(args, 0);
  // The table registers one argument, so args[1] may be read only when argc says it is there.
  // Without it the animation loops.
  const bool loop = argc > 1 ? ArgGetBool(args, 1) : true;
  // False means the new animation does not carry on from the current frame, as when no mix is set
  // between the two. The instance's image index and track 0 are then both put back to 0, so that
  // they agree. The result is 1 either way.
  if (!s.skeleton->SetAnimation(name, loop, self)) {
    if (Skeleton_GetHost().setImageIndex) Skeleton_GetHost().setImageIndex(self, 0);
    s.skeleton->SetFrame(0, 0);
  }
  RValue_ResultReal(result, 1);
}

BUILTIN(F_AnimationSetExt) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  const char* name = ArgGetString(args, 0);
  const int32_t track = ArgGetInt32(args, 1);
  const bool loop = argc > 2 ? ArgGetBool(args, 2) : true;
  // Only a change on track 0 restarts the image index. A change on track 2, say, leaves the
  // instance's frame running even when SetAnimationExt returns false.
  if (!s.skeleton->SetAnimationExt(name, track, loop, self) && track == 0) {
    if (Skeleton_GetHost().setImageIndex) Skeleton_GetHost().setImageIndex(self, 0);
    s.skeleton->SetFrame(0, 0);
  }
  RValue_ResultReal(result, 1);
}

// Serves two table rows. skeleton_animation_get passes no argument and reads track 0, and
// skeleton_animation_get_ext passes the track.
BUILTIN(F_AnimationGet) {
  // The empty string goes in first so that a script gets a string even when there is no skeleton.
  ResultString(result, "");
  Self s;
  if (!GetSelf(self, &s)) return;
  ResultString(result, s.skeleton->GetAnimationName(argc == 1 ? ArgGetInt32(args, 0) : 0));
}

BUILTIN(F_AnimationMix) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  // The first name is copied, so it stays usable whatever the second ArgGetString call does to the
  // pointer the first one returned.
  const std::string from = ArgGetString(args, 0);
  s.skeleton->SetMix(from.c_str(), ArgGetString(args, 1), ArgGetFloat(args, 2));
  RValue_ResultReal(result, 1);
}

BUILTIN(F_AnimationClear) {
  RValue_ResultReal(result, 0);
  Self s;
  // The result is 0 whether or not a track was cleared.
  if (GetSelf(self, &s)) s.skeleton->ClearTrack(ArgGetInt32(args, 0));
}

BUILTIN(F_AnimationGetDuration) {
  RValue_ResultReal(result, 0);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultReal(result, s.skeleton->GetAnimationDuration(ArgGetString(args, 0)));
}

BUILTIN(F_AnimationGetFrames) {
  RValue_ResultReal(result, 0);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultReal(result, s.skeleton->GetAnimationFrames(ArgGetString(args, 0)));
}

BUILTIN(F_AnimationGetFrame) {
  RValue_ResultReal(result, -1);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultReal(result, s.skeleton->GetFrame(ArgGetInt32(args, 0)));
}

BUILTIN(F_AnimationSetFrame) {
  RValue_ResultReal(result, 0);
  Self s;
  if (GetSelf(self, &s)) s.skeleton->SetFrame(ArgGetInt32(args, 0), ArgGetFloat(args, 1));
}

BUILTIN(F_AnimationGetPosition) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  const int32_t track = ArgGetInt32(args, 0);
  // Count and frame are cut to whole numbers before the division, so frame 45.9 of 60 gives 45 /
  // 60 = 0.75.
  const int32_t n = int32_t(s.skeleton->GetTrackFrameCount(nullptr, track));
  const int32_t f = int32_t(s.skeleton->GetFrame(track));
  // A track without frames keeps the preset -1, which also avoids a division by zero. Otherwise
  // the quotient is held within 0 to 1.
  if (n != 0) RValue_ResultReal(result, std::fmin(1.0, std::fmax(0.0, double(f) / n)));
}

BUILTIN(F_AnimationSetPosition) {
  RValue_ResultReal(result, 0);
  Self s;
  if (!GetSelf(self, &s)) return;
  const int32_t track = ArgGetInt32(args, 0);
  double p = ArgGetFloat(args, 1);
  // Wraps the position into one cycle. trunc drops the whole part towards zero, and a negative
  // rest moves up by 1: 2.25 gives 0.25, and -1.25 gives -0.25, then 0.75. Exactly 1 becomes 0, so
  // it selects the first frame and not the last.
  p -= std::trunc(p);
  if (p < 0) p += 1;
  const int32_t n = int32_t(s.skeleton->GetTrackFrameCount(nullptr, track));
  if (n == 0) return;
  // With 60 frames, 0.75 gives frame 45. The upper limit matters for a tiny negative position:
  // -1e-20 plus 1 rounds to 1, which would give frame 60, and n - 1 holds it at 59.
  const int32_t frame = std::max(0, std::min(n - 1, int32_t(double(n) * p)));
  s.skeleton->SetFrame(track, float(frame));
}

BUILTIN(F_AnimationIsFinished) {
  RValue_ResultBool(result, false);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultBool(result, s.skeleton->IsFinished(ArgGetInt32(args, 0)));
}

BUILTIN(F_AnimationIsLooping) {
  RValue_ResultBool(result, false);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultBool(result, s.skeleton->IsLooping(ArgGetInt32(args, 0)));
}

// The result is an array on every path, so a script can index it without first checking its type.
BUILTIN(F_AnimationGetEventFrames) {
  Self s;
  std::vector<float> frames;
  bool found = false;
  if (GetSelf(self, &s)) {
    const std::string animation = ArgGetString(args, 0);
    found = s.skeleton->GetEventFrames(animation.c_str(), ArgGetString(args, 1), &frames);
  }
  // One branch covers both a missing skeleton and a failed search: the array then holds the single
  // entry -1.
  if (!found) frames = {-1};
  RValue* out = RValue_ResultRealArray(result, int32_t(frames.size()));
  // Frames are stored unrounded, so an event between two frames keeps its fraction, such as 7.5.
  for (size_t i = 0; i < frames.size(); ++i) RValue_SetReal(&out[i], frames[i]);
}

// ---------------------------------------------------------------- skins and attachments

BUILTIN(F_SkinSet) {
  // No preset is written here, so without a skeleton the result keeps whatever the caller put in
  // it.
  Self s;
  if (!GetSelf(self, &s)) return;
  const RValue& v = args[0];
  // The kind is masked before the comparison so that other bits in m_kind don't disturb it. The
  // object's own kind must then match before the static_cast, since VALUE_OBJECT alone says
  // nothing about which class it is. Anything else goes on to be read as a skin name.
  if ((v.m_kind & kKindMask) == VALUE_OBJECT && v.m_pObj && v.m_pObj->m_kind == kObjectKindSkeletonSkin) {
    s.skeleton->SetCustomSkin(static_cast<CSkeletonSkin*>(v.m_pObj));
    // A skin object answers -1 and a skin name answers 1.
    RValue_ResultReal(result, -1);
    return;
  }
  s.skeleton->SetSkin(ArgGetString(args, 0));
  RValue_ResultReal(result, 1);
}

BUILTIN(F_SkinGet) {
  ResultString(result, "");
  Self s;
  if (GetSelf(self, &s)) ResultString(result, s.skeleton->GetSkinName());
}

BUILTIN(F_SkinCreate) {
  Self s;
  if (!GetSelf(self, &s)) return;
  const std::string name = ArgGetString(args, 0);
  // m_pArray has meaning only for an array value, so the kind is checked before it is read.
  if ((args[1].m_kind & kKindMask) != VALUE_ARRAY) {
    ReportRuntimeError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", KindName(&args[1]));
    return;
  }
  std::vector<std::string> names;
  const RefArray* a = args[1].m_pArray;
  // An array value with a null pointer counts as empty, and the skin is then created from an empty
  // list of names.
  for (int32_t i = 0; a && i < a->Length(); ++i) {
    const RValue& e = a->m_pElements[i];
    if ((e.m_kind & kKindMask) != VALUE_STRING) {
      ReportRuntimeError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String",
                         int(i), KindName(&e));
      // A wrong element is left out and the loop goes on, so the remaining names still reach
      // CreateSkin.
      continue;
    }
    // A string value may have a null pointer, which is taken as an empty name.
    names.push_back(e.m_pString ? e.m_pString->Text() : "");
  }
  CSkeletonSkin* skin = s.skeleton->CreateSkin(name.c_str(), names);
  // The old value has to be released before the fields are overwritten, because the plain
  // assignments below release nothing.
  RValue_Destroy(&result);
  result.m_pObj = skin;
  result.m_flags = 0;
  result.m_kind = VALUE_OBJECT;
}

// The second argument takes three forms: a string names an attachment, the number -1 empties the
// slot, and anything else is looked up as a sprite.
BUILTIN(F_AttachmentSet) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  const std::string slot = ArgGetString(args, 0);
  const RValue& v = args[1];
  const uint32_t kind = v.m_kind & kKindMask;
  std::string name;
  bool clear = false;
  if (kind == VALUE_STRING) {
    name = ArgGetString(args, 1);
  } else if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && ArgGetReal(args, 1) == -1) {
    clear = true;
  } else {
    const CSprite* sprite = SpriteArg(args, 1);
    if (!sprite) return;
    name = sprite->m_name;
    // The attachment takes the sprite's name. The first use with a slot creates it from frame 0 at
    // the sprite's origin, and later uses find it by that name and skip the creation.
    if (!s.skeleton->AttachmentExists(slot.c_str(), name.c_str(), false))
      s.skeleton->CreateAttachmentFromSprite(name.c_str(), sprite, 0, float(sprite->m_xOrigin),
                                             float(sprite->m_yOrigin), 1, 1, 0, 0xFFFFFFFFu, 1, false);
  }
  // A null name tells SetAttachment to empty the slot, after which skeleton_attachment_get answers
  // an empty string.
  s.skeleton->SetAttachment(slot.c_str(), clear ? nullptr : name.c_str(), false);
  RValue_ResultReal(result, 1);
}

BUILTIN(F_AttachmentGet) {
  ResultString(result, "");
  Self s;
  if (GetSelf(self, &s)) ResultString(result, s.skeleton->GetAttachment(ArgGetString(args, 0)));
}

// Shared body of the four create and replace built-ins. The flags decide whether a colour and
// alpha are read from the arguments and whether an attachment of the same name may be replaced.
void CreateAttachment(RValue& result, CInstance* self, RValue* args, bool coloured, bool replace) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  const std::string name = ArgGetString(args, 0);
  const CSprite* sprite = SpriteArg(args, 1);
  const int32_t frame = ArgGetInt32(args, 2);
  // A missing sprite or a negative frame ends the call quietly with -1.
  if (!sprite || frame < 0) return;
  // Other sprite kinds are refused with a console message, not a script error, so the script runs
  // on with -1.
  if (sprite->m_kind != SPRITE_BITMAP) {
    DebugConsolePrintf("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                       sprite->m_name.c_str());
    return;
  }
  // Arguments 8 and 9 exist only in the coloured forms, which are registered with ten arguments.
  // The plain forms have eight, numbered 0 to 7, so they must not read further and use fixed
  // values.
  const uint32_t colour = coloured ? ArgGetUint32(args, 8) : 0xFFFFFFFFu;
  const float alpha = coloured ? ArgGetFloat(args, 9) : 1;
  // The result turns from -1 to 1 only when the skeleton reports that the attachment was made.
  if (s.skeleton->CreateAttachmentFromSprite(name.c_str(), sprite, frame, ArgGetFloat(args, 3), ArgGetFloat(args, 4),
                                             ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7), colour,
                                             alpha, replace))
    RValue_ResultReal(result, 1);
}
BUILTIN(F_AttachmentCreate) { CreateAttachment(result, self, args, false, false); }
BUILTIN(F_AttachmentCreateColour) { CreateAttachment(result, self, args, true, false); }
BUILTIN(F_AttachmentReplace) { CreateAttachment(result, self, args, false, true); }
BUILTIN(F_AttachmentReplaceColour) { CreateAttachment(result, self, args, true, true); }

// Writes no result on any path. An unknown name is mentioned on the console and raises no script
// error.
BUILTIN(F_AttachmentDestroy) {
  Self s;
  if (!GetSelf(self, &s)) return;
  const std::string name = ArgGetString(args, 0);
  if (!s.skeleton->DestroyAttachment(name.c_str()))
    DebugConsolePrintf("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                       name.c_str());
}

BUILTIN(F_AttachmentExists) {
  Self s;
  // No slot is given, unlike in F_AttachmentSet, which asks about one named slot.
  if (GetSelf(self, &s)) RValue_ResultBool(result, s.skeleton->AttachmentExists(nullptr, ArgGetString(args, 0), true));
}

// ---------------------------------------------------------------- bones, slots and bounds

// The bone map built-ins: 1 or 0 from the operation, -1 without a skeleton.
template <typename Op>
void BoneMap(RValue& result, CInstance* self, RValue* args, Op op) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  const std::string bone = ArgGetString(args, 0);
  // The operation receives the instance's drawing angle along with the bone name and the map id.
  // Its bool becomes 1 or 0, so a script can tell a refused bone from the -1 of a missing
  // skeleton.
  RValue_ResultReal(result, op(s.skeleton, s.draw.angle, bone.c_str(), ArgGetInt32(args, 1)) ? 1 : 0);
}
// The two data built-ins ignore the angle that BoneMap supplies, while the two state built-ins
// pass it on to the skeleton.
BUILTIN(F_BoneDataGet) {
  BoneMap(result, self, args, [](CSkeletonInstance* k, float, const char* b, int32_t m) { return k->GetBoneData(b, m); });
}
BUILTIN(F_BoneDataSet) {
  BoneMap(result, self, args, [](CSkeletonInstance* k, float, const char* b, int32_t m) { return k->SetBoneData(b, m); });
}
BUILTIN(F_BoneStateGet) {
  BoneMap(result, self, args,
          [](CSkeletonInstance* k, float angle, const char* b, int32_t m) { return k->GetBoneState(angle, b, m); });
}
BUILTIN(F_BoneStateSet) {
  BoneMap(result, self, args,
          [](CSkeletonInstance* k, float angle, const char* b, int32_t m) { return k->SetBoneState(angle, b, m); });
}

BUILTIN(F_SlotColourSet) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  const std::string slot = ArgGetString(args, 0);
  // Colour and alpha are set by separate calls and read back separately. Setting 0x0000FF with 0.5
  // gives 0xFF0000FF from the colour getter and 0.5 from the alpha getter.
  s.skeleton->SetSlotColour(slot.c_str(), ArgGetUint32(args, 1));
  s.skeleton->SetSlotAlpha(slot.c_str(), ArgGetFloat(args, 2));
  RValue_ResultReal(result, 1);
}

BUILTIN(F_SlotColourGet) {
  RValue_ResultReal(result, -1);
  Self s;
  // The 32-bit colour is unsigned, so a value with all bits set reaches the script as 4294967295
  // and can't be confused with the -1 of a missing skeleton.
  if (GetSelf(self, &s)) RValue_ResultReal(result, double(s.skeleton->GetSlotColour(ArgGetString(args, 0))));
}

BUILTIN(F_SlotAlphaGet) {
  RValue_ResultReal(result, -1);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultReal(result, s.skeleton->GetSlotAlpha(ArgGetString(args, 0)));
}

BUILTIN(F_SlotDataInstance) {
  RValue_ResultReal(result, -1);
  // Without an instance this one returns -1 quietly, where GetSelf would have reported an error.
  if (!self) return;
  Self s;
  if (!GetSelf(self, &s)) return;
  const int32_t list = ArgGetInt32(args, 0);
  // The list is checked before GetSlotData, so a bad id is reported and nothing is filled in.
  if (!ListArg(list)) return;
  s.skeleton->GetSlotData(list);
  RValue_ResultReal(result, 1);
}

BUILTIN(F_CollisionDrawSet) {
  RValue_ResultReal(result, -1);
  Self s;
  if (!GetSelf(self, &s)) return;
  s.skeleton->m_drawCollision = ArgGetBool(args, 0);
  RValue_ResultReal(result, 1);
}

BUILTIN(F_GetMinMax) {
  float v[4] = {0, 0, 0, 0};
  Self s;
  // A failed GetMinMax may have written some of the four values already, so they are all put back
  // to 0. The script gets four numbers in every case.
  if (GetSelf(self, &s) && !s.skeleton->GetMinMax(&v[0], &v[1], &v[2], &v[3])) v[0] = v[1] = v[2] = v[3] = 0;
  RValue* out = RValue_ResultRealArray(result, 4);
  for (int i = 0; i < 4; ++i) RValue_SetReal(&out[i], v[i]);
}

BUILTIN(F_GetNumBounds) {
  RValue_ResultReal(result, 0);
  Self s;
  if (GetSelf(self, &s)) RValue_ResultReal(result, s.skeleton->GetNumBounds());
}

BUILTIN(F_GetBounds) {
  Self s;
  std::string name;
  int32_t count = 0;
  std::vector<float> vertices;
  // On failure the count, name and vertices are reset together. The array built below then has
  // just two entries, 0 and an empty name.
  if (!GetSelf(self, &s) || !s.skeleton->GetBoundsPolygon(ArgGetInt32(args, 0), &name, &count, &vertices))
    count = 0, name.clear(), vertices.clear();
  // Layout: the vertex count, the name, then an x and y for each vertex. A polygon with 4 vertices
  // needs 2 + 2 * 4 = 10 entries.
  RValue* out = RValue_ResultRealArray(result, 2 + 2 * count);
  RValue_SetReal(&out[0], count);
  RValue_SetString(&out[1], name.c_str());
  // Stops at the shorter of the vertex data and the room in the array, so a mismatch between count
  // and vertices can't write past the end.
  for (size_t i = 0; i < vertices.size() && i < size_t(2 * count); ++i) RValue_SetReal(&out[2 + i], vertices[i]);
}

BUILTIN(F_FindSlot) {
  // The slot names go to the list; the result is a real -1 rather than an empty array kind.
  RValue_ResultReal(result, -1);
  // The list is checked before the instance, so with both wrong it is the list error that gets
  // reported.
  const int32_t list = ArgGetInt32(args, 2);
  if (!ListArg(list)) return;
  Self s;
  const auto& access = Draw_GetInstanceAccess();
  // Repeats the instance check from GetSelf instead of calling it, because GetSelf fails when the
  // instance has no skeleton and this built-in goes on without one.
  if (!self || !access.instance || !access.instance(self, &s.sprite, &s.draw)) {
    ReportNeedsInstance(self);
    return;
  }
  CSprite* sprite = Sprite_Get(s.sprite);
  if (!sprite || sprite->m_kind != SPRITE_SKELETAL || !sprite->m_skeleton) return;
  // Both held: the pose runs the Animation Update event, which may change the sprite.
  const std::shared_ptr<CSkeletonInstance> skeleton = Skeleton_HoldForInstance(self);
  const std::shared_ptr<CSkeletonSprite> data = sprite->m_skeleton;
  float frame = s.draw.imageIndex;
  // Zero when the instance has no skeleton. The image index is then passed on as it is, and
  // WrapFloat never gets a length of 0.
  const float n = skeleton ? skeleton->GetTrackFrameCount(sprite, 0) : 0;
  if (n > 0) frame = WrapFloat(frame, n);
  // From here the call uses only the held data and not the sprite pointer, which the event may
  // have made stale.
  data->FindSlotsAtPoint(self, skeleton.get(), frame, s.draw.x, s.draw.y, s.draw.xscale, s.draw.yscale,
                                       s.draw.angle, ArgGetFloat(args, 0), ArgGetFloat(args, 1), list);
}

// ---------------------------------------------------------------- sprite lists

void SpriteList(RValue& result, RValue* args, const char* message, void (CSkeletonSprite::*fn)(int32_t) const,
                double success) {
  // The list built-ins read the sprite argument and never the calling instance, so they also work
  // outside an instance.
  RValue_ResultReal(result, -1);
  CSprite* sprite = SpriteArg(args, 0);
  if (!sprite) return;
  if (sprite->m_kind != SPRITE_SKELETAL) {
    // The message is passed as an argument to "%s", so a percent sign in it would not be read as a
    // format.
    ReportRuntimeError("%s", message);
    return;
  }
  const int32_t list = ArgGetInt32(args, 1);
  if (!ListArg(list)) return;
  // shared_ptr has no ->* operator, hence the get(). A skeletal sprite whose data did not load
  // leaves the list as it was and still gives the success value.
  if (sprite->m_skeleton) (sprite->m_skeleton.get()->*fn)(list);
  RValue_ResultReal(result, success);
}
// The name lists pass -1 as their success value, the same number as the preset, so a script has to
// look at the list to see what happened.
BUILTIN(F_AnimationList) {
  SpriteList(result, args, "skeleton_animation_list: Sprite is not a Skeleton", &CSkeletonSprite::GetAnimationNames,
             -1);
}
BUILTIN(F_SkinList) {
  SpriteList(result, args, "skeleton_skin_list: Sprite is not a Skeleton", &CSkeletonSprite::GetSkinNames, -1);
}
BUILTIN(F_BoneList) {
  SpriteList(result, args, "skeleton_bone_list: Sprite is not a Skeleton", &CSkeletonSprite::GetBoneNames, -1);
}
BUILTIN(F_SlotList) {
  SpriteList(result, args, "skeleton_slot_list: Sprite is not a Skeleton", &CSkeletonSprite::GetSlotNames, -1);
}
// Success is 1 here, so unlike with the name lists the result tells it apart from the -1 preset.
BUILTIN(F_SlotData) {
  SpriteList(result, args, "skeleton_slot_map: Sprite is not a Skeleton", &CSkeletonSprite::GetSlotData, 1);
}

// ---------------------------------------------------------------- drawing

const CSkeletonSprite* Skeletal(const CSprite* s) {
  // The tests run from left to right, each making the next one possible, so a null sprite is
  // accepted. Callers can pass the result of Sprite_Get straight in and go on only when the answer
  // is not null.
  return s && s->m_kind == SPRITE_SKELETAL && s->m_skeleton && s->m_skeleton->IsValid() ? s->m_skeleton.get()
                                                                                         : nullptr;
}

BUILTIN(F_DrawSkeleton) {
  // The result is -1 whether or not something is drawn.
  RValue_ResultReal(result, -1);
  const int32_t index = ArgGetRefChecked(args, 0, kRefSprite, nullptr, false);
  CSprite* sprite = Sprite_Get(index);
  if (!Skeletal(sprite)) return;
  const std::string animation = ArgGetString(args, 1), skin = ArgGetString(args, 2);
  CInstance* instance = nullptr;
  int32_t selfSprite = -1;
  SpriteInstanceDraw d{};
  const auto& access = Draw_GetInstanceAccess();
  // The caller is passed along only when the sprite being drawn is its own current sprite. In all
  // other cases instance is null and the sprite is drawn without one.
  if (self && access.instance && access.instance(self, &selfSprite, &d) && selfSprite == index) instance = self;
  sprite->m_skeleton->DrawSkeleton(animation.c_str(), skin.c_str(), ArgGetFloat(args, 3), ArgGetFloat(args, 4),
                                   ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7),
                                   ArgGetFloat(args, 8), ArgGetUint32(args, 9), ArgGetFloat(args, 10), instance);
}

// Same arguments as F_DrawSkeleton, but the calling instance is never looked up.
BUILTIN(F_DrawSkeletonTime) {
  RValue_ResultReal(result, -1);
  CSprite* sprite = SpriteArg(args, 0);
  if (!Skeletal(sprite)) return;
  const std::string animation = ArgGetString(args, 1), skin = ArgGetString(args, 2);
  sprite->m_skeleton->DrawSkeletonTime(animation.c_str(), skin.c_str(), ArgGetFloat(args, 3), ArgGetFloat(args, 4),
                                       ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7),
                                       ArgGetFloat(args, 8), ArgGetUint32(args, 9), ArgGetFloat(args, 10));
}

BUILTIN(F_DrawSkeletonCollision) {
  RValue_ResultReal(result, -1);
  CSprite* sprite = SpriteArg(args, 0);
  if (!Skeletal(sprite)) return;
  const std::string animation = ArgGetString(args, 1);
  (void)ArgGetInt32(args, 8);  // the colour: outlines use the drawing colour
  // There is no skin argument here, so the numbers sit one place earlier than in the other drawing
  // built-ins: 2 to 7 instead of 3 to 8.
  sprite->m_skeleton->DrawSkeletonCollision(animation.c_str(), ArgGetFloat(args, 2), ArgGetFloat(args, 3),
                                            ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6),
                                            ArgGetFloat(args, 7), sprite);
}

BUILTIN(F_DrawSkeletonInstance) {
  RValue_ResultReal(result, -1);
  const int32_t id = ArgGetInt32(args, 0);
  const SkeletonHost& host = Skeleton_GetHost();
  // A negative id is not looked up, and a host without a findInstance hook finds nothing. Both end
  // in the console message below.
  CInstance* target = id >= 0 && host.findInstance ? host.findInstance(id) : nullptr;
  if (!target) {
    DebugConsolePrintf("skeleton_draw_instance: could not find specified instance %d\n", int(id));
    return;
  }
  // The skeleton comes from the instance named in the argument and not from the caller. The sprite
  // is then looked up from that same instance, so the two belong together.
  CSkeletonInstance* source = Skeleton_ForInstance(target);
  if (!source) {
    DebugConsolePrintf("skeleton_draw_instance: specified instance %d does not have skeleton data\n", int(id));
    return;
  }
  int32_t index = -1;
  SpriteInstanceDraw d{};
  Draw_GetInstanceAccess().instance(target, &index, &d);
  CSprite* sprite = Sprite_Get(index);
  if (!Skeletal(sprite)) return;
  const std::string animation = ArgGetString(args, 1), skin = ArgGetString(args, 2);
  sprite->m_skeleton->DrawSkeletonInstance(source, animation.c_str(), skin.c_str(), ArgGetFloat(args, 3),
                                           ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6),
                                           ArgGetFloat(args, 7), ArgGetFloat(args, 8), ArgGetUint32(args, 9),
                                           ArgGetFloat(args, 10));
}

}  // namespace

// Adds one function per table row, and nothing here guards against a second run. The number in
// each row must cover the arguments that its handler reads without looking at argc. Spelling
// variants such as colour and color are separate rows that share a handler, so a new variant needs
// only a row.
void Builtins_Register_Skeleton() {
  static const struct {
    const char* name;
    TRoutine fn;
    int argc;
  } entries[] = {
      {"skeleton_animation_set", F_AnimationSet, 1},
      {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
      {"skeleton_animation_get", F_AnimationGet, 0},
      {"skeleton_animation_get_ext", F_AnimationGet, 1},
      {"skeleton_animation_mix", F_AnimationMix, 3},
      {"skeleton_animation_clear", F_AnimationClear, 1},
      {"skeleton_animation_get_duration", F_AnimationGetDuration, 1},
      {"skeleton_animation_get_frames", F_AnimationGetFrames, 1},
      {"skeleton_animation_get_frame", F_AnimationGetFrame, 1},
      {"skeleton_animation_set_frame", F_AnimationSetFrame, 2},
      {"skeleton_animation_get_position", F_AnimationGetPosition, 1},
      {"skeleton_animation_set_position", F_AnimationSetPosition, 2},
      {"skeleton_animation_is_finished", F_AnimationIsFinished, 1},
      {"skeleton_animation_is_looping", F_AnimationIsLooping, 1},
      {"skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2},
      {"skeleton_skin_set", F_SkinSet, 2},
      {"skeleton_skin_get", F_SkinGet, 2},
      {"skeleton_skin_create", F_SkinCreate, 2},
      {"skeleton_attachment_set", F_AttachmentSet, 2},
      {"skeleton_attachment_get", F_AttachmentGet, 2},
      {"skeleton_attachment_create", F_AttachmentCreate, 8},
      {"skeleton_attachment_create_colour", F_AttachmentCreateColour, 10},
      {"skeleton_attachment_create_color", F_AttachmentCreateColour, 10},
      {"skeleton_attachment_replace", F_AttachmentReplace, 8},
      {"skeleton_attachment_replace_colour", F_AttachmentReplaceColour, 10},
      {"skeleton_attachment_replace_color", F_AttachmentReplaceColour, 10},
      {"skeleton_attachment_destroy", F_AttachmentDestroy, 1},
      {"skeleton_attachment_exists", F_AttachmentExists, 1},
      {"skeleton_bone_data_get", F_BoneDataGet, 2},
      {"skeleton_bone_data_set", F_BoneDataSet, 2},
      {"skeleton_bone_state_get", F_BoneStateGet, 2},
      {"skeleton_bone_state_set", F_BoneStateSet, 2},
      {"skeleton_slot_colour_set", F_SlotColourSet, 3},
      {"skeleton_slot_color_set", F_SlotColourSet, 3},
      {"skeleton_slot_colour_get", F_SlotColourGet, 1},
      {"skeleton_slot_color_get", F_SlotColourGet, 1},
      {"skeleton_slot_alpha_get", F_SlotAlphaGet, 1},
      {"skeleton_slot_data_instance", F_SlotDataInstance, 1},
      {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
      {"skeleton_get_minmax", F_GetMinMax, 0},
      {"skeleton_get_num_bounds", F_GetNumBounds, 0},
      {"skeleton_get_bounds", F_GetBounds, 1},
      {"skeleton_find_slot", F_FindSlot, 3},
      {"skeleton_animation_list", F_AnimationList, 2},
      {"skeleton_skin_list", F_SkinList, 2},
      {"skeleton_bone_list", F_BoneList, 2},
      {"skeleton_slot_list", F_SlotList, 2},
      {"skeleton_slot_data", F_SlotData, 2},
      {"draw_skeleton", F_DrawSkeleton, 11},
      {"draw_skeleton_time", F_DrawSkeletonTime, 11},
      {"draw_skeleton_instance", F_DrawSkeletonInstance, 11},
      {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
  };
  for (const auto& e : entries) Function_Add(e.name, e.fn, e.argc);
}
