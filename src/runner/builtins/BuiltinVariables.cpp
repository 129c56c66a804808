/*
 * Gives scripts their built-in variables by pairing names with a getter and, where writing is
 * allowed, a setter. RegisterBuiltinVariables empties the table, adds the instance variables,
 * marks the boundary, then adds the globals and the multiplayer ones, and that order decides which
 * group a variable falls in. An access brings the instance, an array index and a value slot; the
 * functions convert between the script value and the field behind it, and return false when the
 * access fails. Instance functions work on the instance passed in, while the others use the
 * current room, an engine module, or the shared g_globals and g_captions. A write that needs a
 * room is dropped without one but still returns true.
 */
#include "runner/builtins/BuiltinVariables.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "animation/AssetLookup.h"
#include "audio/AudioStructs.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/Font.h"
#include "graphics/Graphics.h"
#include "graphics/surface/Surface.h"
#include "graphics/display/ViewMapping.h"
#include "input/Gestures.h"
#include "input/IO.h"
#include "layers/Layers.h"
#include "physics/PhysicsInstance.h"
#include "library/AsyncRequests.h"
#include "library/ds/DS_Registry.h"
#include "library/file/LoadSave.h"
#include "library/text/Utf8.h"
#include "os/FileSystem.h"
#include "os/Timing.h"
#include "runner/instances/CInstance.h"
#include "runner/collision/Collision.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/CRoom.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runner/ManagedRollback.h"
#include "runner/PlatformSupport.h"
#include "runner/rooms/RoomLists.h"
#include "runner/loop/RunCommands.h"
#include "runner/links/SkeletonLinks.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"
#include "network/scripting/Wallpaper.h"

namespace {

// Subtypes passed along with EVENT_OTHER: SetLives raises the first, SetHealth the second.
constexpr int32_t kOtherNoMoreLives = 6, kOtherNoMoreHealth = 9;

// One copy for the whole process. Game_Globals hands out a reference to it, and Game_ResetGlobals
// assigns over it in place, so a reference taken earlier stays valid across a reset.
GameGlobals g_globals;
// Indexed 0 for score, 1 for lives and 2 for health, the order the caption entries in the global
// table rely on. Game_ResetGlobals repeats these three texts, so a changed default has to be
// changed in both places.
std::string g_captions[3] = {"Score: ", "Lives: ", "Health: "};

// ---------------------------------------------------------------- value helpers

double Real(const RValue* v) { return RValueToReal(v); }
// The real to the nearest integer, ties to even.
int32_t Int(const RValue* v) { return static_cast<int32_t>(std::nearbyint(Real(v))); }
// Rounds before testing, so 0.6 becomes 1 and is true, while 0.5 ties to 0 and is false. A
// negative number is false, which is where this differs from NonZeroFloat.
bool Bool(const RValue* v) { return Int(v) >= 1; }
// Narrows to float because the instance, view and background fields written through it are floats;
// a value such as 0.1 is stored with float precision and reads back slightly different as a
// double.
float Float(const RValue* v) { return static_cast<float>(Real(v)); }
// Rounds like Bool but accepts negative numbers: -1 is true here and false there. SetVisible,
// SetPersistent and SetSolid use this form, so swapping the two helpers would change what scripts
// see.
bool NonZeroFloat(const RValue* v) { return std::nearbyint(Float(v)) != 0; }

// Returns true, as the other Out helpers do, so a getter can store its value and report success in
// one return statement.
bool Out(RValue* out, double d) {
  RValue_SetReal(out, d);
  return true;
}
bool OutRef(RValue* out, uint32_t type, int32_t index) {
  RValue_SetRef(out, type, index);
  return true;
}
// An asset reference's type is a fixed base plus the asset kind, so sprites, rooms, paths and
// objects stay distinct even when their indices are equal.
bool OutAsset(RValue* out, int32_t kind, int32_t index) {
  return OutRef(out, kAssetRefTypeBase + static_cast<uint32_t>(kind), index);
}
// A null text is stored as an empty string, so getters may pass on a name that was never set.
bool OutText(RValue* out, const char* text) {
  RValue_SetString(out, text ? text : "");
  return true;
}
// Directory texts end in a separator.
bool OutDirectory(RValue* out, const char* text) {
  // Either slash counts as an existing ending; otherwise a backslash is added. An empty or null
  // directory therefore comes out as a lone backslash rather than as an empty text.
  std::string d = text ? text : "";
  if (d.empty() || (d.back() != '/' && d.back() != '\\')) d += '\\';
  return OutText(out, d.c_str());
}
bool OutUndefined(RValue* out) {
  RValue_SetUndefined(out);
  return true;
}

// Array-indexed variables take an index outside their range as 0.
int32_t Slot(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

// Null while no room is current, so callers test the result before using it.
CRoomInstanceLists* Room() { return Room_Current(); }
// Null means there is no room, never a bad index: Slot turns an index outside 0 to 7 into 0, so
// view 9 and view -1 both give the first view.
CRoomViewState* View(int32_t index) {
  CRoomInstanceLists* r = Room();
  return r ? &r->m_views[Slot(index, 8)] : nullptr;
}
// Follows the same rule as View: null without a room, and an index outside 0 to 7 gives the first
// background.
CRoomBackgroundState* Background(int32_t index) {
  CRoomInstanceLists* r = Room();
  return r ? &r->m_backgrounds[Slot(index, 8)] : nullptr;
}

// ---------------------------------------------------------------- instance variables

#define INSTANCE_GETTER(name, expr)                              \
  bool name(CInstance* self, int32_t index, RValue* out) {        \
    (void)index;                                                  \
    if (!self) return false;                                      \
    return Out(out, static_cast<double>(expr));                   \
  }

// Each line expands to a getter that returns false and leaves out untouched when there is no
// instance. Flag getters reduce a bit of m_instFlags to 0 or 1. Two kinds of reading are derived:
// image_single is -1 while the image speed is not 0 and the frame index otherwise, and
// timeline_position and timeline_speed are -1 while the instance has no path and timeline record,
// so the record is looked up before its value is asked for.
INSTANCE_GETTER(GetX, self->m_x)
INSTANCE_GETTER(GetY, self->m_y)
INSTANCE_GETTER(GetXprevious, self->m_xprevious)
INSTANCE_GETTER(GetYprevious, self->m_yprevious)
INSTANCE_GETTER(GetXstart, self->m_xstart)
INSTANCE_GETTER(GetYstart, self->m_ystart)
INSTANCE_GETTER(GetHspeed, self->m_hspeed)
INSTANCE_GETTER(GetVspeed, self->m_vspeed)
INSTANCE_GETTER(GetDirection, self->m_direction)
INSTANCE_GETTER(GetSpeed, self->m_speed)
INSTANCE_GETTER(GetFriction, self->m_friction)
INSTANCE_GETTER(GetGravity, self->m_gravity)
INSTANCE_GETTER(GetGravityDirection, self->m_gravityDirection)
INSTANCE_GETTER(GetInCollisionTree, (self->m_instFlags & kInstInCollisionTree) ? 1 : 0)
INSTANCE_GETTER(GetSolid, (self->m_instFlags & kInstSolid) ? 1 : 0)
INSTANCE_GETTER(GetVisible, (self->m_instFlags & kInstVisible) ? 1 : 0)
INSTANCE_GETTER(GetManaged, (self->m_instFlags & kInstManaged) ? 1 : 0)
INSTANCE_GETTER(GetPersistent, (self->m_instFlags & kInstPersistent) ? 1 : 0)
INSTANCE_GETTER(GetDepth, self->m_depth)
INSTANCE_GETTER(GetImageIndex, self->GetImageIndex())
INSTANCE_GETTER(GetImageSingle, self->m_imageSpeed != 0 ? -1.0 : self->m_imageIndex)
INSTANCE_GETTER(GetImageNumber, self->GetFrameCount())
INSTANCE_GETTER(GetImageXscale, self->m_imageXscale)
INSTANCE_GETTER(GetImageYscale, self->m_imageYscale)
INSTANCE_GETTER(GetImageAngle, self->m_imageAngle)
INSTANCE_GETTER(GetImageAlpha, self->m_imageAlpha)
INSTANCE_GETTER(GetImageBlend, self->m_imageBlend)
INSTANCE_GETTER(GetImageSpeed, self->m_imageSpeed)
INSTANCE_GETTER(GetTimelineRunning, self->GetTimelineRunning() ? 1 : 0)
INSTANCE_GETTER(GetTimelineLoop, self->GetTimelineLoop() ? 1 : 0)
INSTANCE_GETTER(GetTimelineIndex, self->GetTimelineIndex())
INSTANCE_GETTER(GetTimelinePosition, self->FindPathTimeline() ? self->GetTimelinePosition() : -1.0f)
INSTANCE_GETTER(GetTimelineSpeed, self->FindPathTimeline() ? self->GetTimelineSpeed() : -1.0f)
INSTANCE_GETTER(GetInSequence, (self->m_instFlags & kInstInSequence) ? 1 : 0)
INSTANCE_GETTER(GetDrawnBySequence, (self->m_instFlags & kInstDrawnBySequence) ? 1 : 0)
#undef INSTANCE_GETTER

// Path fields read 0 (the scale 1) while the instance has no path record.
template <float InstancePathTimeline::*Field>
bool GetPathField(CInstance* self, int32_t, RValue* out) {
  // The field is a template argument, so one body serves position, previous position, speed and
  // orientation and each instantiation still has the plain getter signature the table needs.
  if (!self) return false;
  const InstancePathTimeline* p = self->FindPathTimeline();
  return Out(out, p ? p->*Field : 0.0);
}
bool GetPathScale(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  // Kept apart from GetPathField because its default differs: with no record the scale reads 1,
  // which leaves a path at its own size, where 0 would shrink it to nothing.
  const InstancePathTimeline* p = self->FindPathTimeline();
  return Out(out, p ? p->pathScale : 1.0);
}
bool GetPathEndAction(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  const InstancePathTimeline* p = self->FindPathTimeline();
  return Out(out, p ? p->pathEndAction : 0);
}
// Asks the instance instead of the record and returns a path asset reference, not a bare number as
// the neighbouring path getters do.
bool GetPathIndex(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  return OutAsset(out, kAssetPath, self->GetPathIndex());
}

// The statement is pasted into a body where self, index and value are in scope, and it runs after
// the null check. A comma outside parentheses would split the statement into two macro arguments,
// so such code needs a function of its own.
#define INSTANCE_SETTER(name, stmt)                                      \
  bool name(CInstance* self, int32_t index, const RValue* value) {        \
    (void)index;                                                          \
    if (!self) return false;                                              \
    stmt;                                                                 \
    return true;                                                          \
  }

INSTANCE_SETTER(SetX, self->SetPosition(Float(value), self->m_y))
INSTANCE_SETTER(SetY, self->SetPosition(self->m_x, Float(value)))
INSTANCE_SETTER(SetXprevious, self->m_xprevious = Float(value))
INSTANCE_SETTER(SetYprevious, self->m_yprevious = Float(value))
INSTANCE_SETTER(SetXstart, self->m_xstart = Float(value))
INSTANCE_SETTER(SetYstart, self->m_ystart = Float(value))
INSTANCE_SETTER(SetHspeed, self->SetHspeed(Float(value)))
INSTANCE_SETTER(SetVspeed, self->SetVspeed(Float(value)))
INSTANCE_SETTER(SetDirection, self->SetDirection(Float(value)))
INSTANCE_SETTER(SetSpeed, self->SetSpeed(Float(value)))
INSTANCE_SETTER(SetFriction, self->m_friction = Float(value))
INSTANCE_SETTER(SetGravity, self->m_gravity = Float(value))
INSTANCE_SETTER(SetGravityDirection, self->m_gravityDirection = Float(value))
INSTANCE_SETTER(SetAlarm, self->SetAlarm(Slot(index, kAlarmCount), static_cast<int32_t>(std::trunc(Real(value)))))
INSTANCE_SETTER(SetVisible,
                self->m_instFlags = NonZeroFloat(value) ? (self->m_instFlags | kInstVisible)
                                                        : (self->m_instFlags & ~kInstVisible))
INSTANCE_SETTER(SetPersistent,
                self->m_instFlags = NonZeroFloat(value) ? (self->m_instFlags | kInstPersistent)
                                                        : (self->m_instFlags & ~kInstPersistent))
INSTANCE_SETTER(SetSpriteIndex, self->SetSpriteIndex(RValueToInt32(value)))
INSTANCE_SETTER(SetImageIndex, self->m_imageIndex = Float(value))
INSTANCE_SETTER(SetImageXscale, self->SetImageXscale(Float(value)))
INSTANCE_SETTER(SetImageYscale, self->SetImageYscale(Float(value)))
INSTANCE_SETTER(SetImageAngle, self->SetImageAngle(Float(value)))
INSTANCE_SETTER(SetImageAlpha, self->SetImageAlpha(Float(value)))
INSTANCE_SETTER(SetImageBlend, self->SetImageBlend(static_cast<uint32_t>(static_cast<int64_t>(Real(value)))))
INSTANCE_SETTER(SetImageSpeed, self->m_imageSpeed = Float(value))
INSTANCE_SETTER(SetMaskIndex, self->SetMaskIndex(RValueToInt32(value)))
INSTANCE_SETTER(SetPathPosition, self->SetPathPosition(Float(value)))
INSTANCE_SETTER(SetPathPositionPrevious, self->SetPathPositionPrevious(Float(value)))
INSTANCE_SETTER(SetPathSpeed, self->SetPathSpeed(Float(value)))
INSTANCE_SETTER(SetPathOrientation, self->SetPathOrientation(Float(value)))
INSTANCE_SETTER(SetPathScale, self->SetPathScale(Float(value)))
INSTANCE_SETTER(SetPathEndAction, self->SetPathEndAction(static_cast<int32_t>(std::nearbyint(Float(value)))))
INSTANCE_SETTER(SetTimelineIndex, self->SetTimelineIndex(static_cast<int32_t>(std::nearbyint(Float(value)))))
INSTANCE_SETTER(SetTimelinePosition, self->SetTimelinePosition(Float(value)))
INSTANCE_SETTER(SetTimelineSpeed, self->SetTimelineSpeed(Float(value)))
INSTANCE_SETTER(SetTimelineRunning, self->SetTimelineRunning(Bool(value)))
INSTANCE_SETTER(SetTimelineLoop, self->SetTimelineLoop(Bool(value)))
INSTANCE_SETTER(SetDrawnBySequence,
                self->m_instFlags = RValueToBool(value) ? (self->m_instFlags | kInstDrawnBySequence)
                                                        : (self->m_instFlags & ~kInstDrawnBySequence))
#undef INSTANCE_SETTER

bool GetObjectIndex(CInstance* self, int32_t, RValue* out) {
  // The && returns false without touching out when there is no instance; the getters for alarm,
  // sprite and mask use the same form.
  return self && OutAsset(out, kAssetObject, self->m_objectIndex);
}

// Gives an instance reference, not a bare number, except for the case tested by class name.
bool GetId(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  // Something whose class name is exactly "Object" reads -1 here instead of an instance reference.
  // The null test has to come first, since strcmp must not be given a null name.
  if (self->m_className && std::strcmp(self->m_className, "Object") == 0) return Out(out, -1);
  return OutRef(out, kRefInstance, self->m_id);
}

bool GetAlarm(CInstance* self, int32_t index, RValue* out) {
  // An index outside the alarm range reads alarm 0, matching SetAlarm, so a read and a write with
  // the same bad index reach the same alarm.
  return self && Out(out, self->GetAlarm(Slot(index, kAlarmCount)));
}

// Written out instead of using INSTANCE_SETTER because changing the flag also has to bring the
// collision tree up to date, in a different way for each direction.
bool SetSolid(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  // Solid instances must sit in the collision tree, which the solid test searches alone.
  if (NonZeroFloat(value)) {
    self->m_instFlags |= kInstSolid;
    // Comes after the flag is set, so whatever handles the dirty box finds the instance already
    // solid.
    self->MarkBBoxDirty();
  } else {
    self->m_instFlags &= ~kInstSolid;
    // The flag is cleared before this call, so the instance is no longer solid when its place in
    // the tree is decided.
    RTree_LeaveIfNotMember(self);
  }
  return true;
}

bool SetDepth(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  // Narrowed before the comparison, so both sides have float precision. Writing 0.1 twice compares
  // equal the second time and queues nothing; comparing the double 0.1 with the stored float would
  // report a change each time.
  const float depth = Float(value);
  if (depth != self->m_depth) {
    // Stored before the change is queued, so the queue handler already sees the new depth.
    self->m_depth = depth;
    LayerManager_QueueDepthChange(self);  // the list update moves it between layers
  }
  return true;
}

// Shared by the four edge getters, with the member pointer choosing the edge.
bool GetBBox(CInstance* self, float CInstance::*edge, RValue* out) {
  if (!self) return false;
  // The box is computed lazily: changes only mark it dirty, and the first read afterwards brings
  // all four edges up to date. Reading an edge field without this check can give the position from
  // before a move.
  if (self->m_instFlags & kInstBBoxDirty) self->ComputeBoundingBox();
  return Out(out, self->*edge);
}
bool GetBBoxLeft(CInstance* self, int32_t, RValue* out) { return GetBBox(self, &CInstance::m_bboxLeft, out); }
bool GetBBoxRight(CInstance* self, int32_t, RValue* out) { return GetBBox(self, &CInstance::m_bboxRight, out); }
bool GetBBoxTop(CInstance* self, int32_t, RValue* out) { return GetBBox(self, &CInstance::m_bboxTop, out); }
bool GetBBoxBottom(CInstance* self, int32_t, RValue* out) { return GetBBox(self, &CInstance::m_bboxBottom, out); }

bool GetSpriteIndex(CInstance* self, int32_t, RValue* out) {
  return self && OutAsset(out, kAssetSprite, self->m_spriteIndex);
}
bool GetMaskIndex(CInstance* self, int32_t, RValue* out) {
  return self && OutAsset(out, kAssetSprite, self->m_maskIndex);
}

// Combines frame and speed in one value and mirrors GetImageSingle. Writing 3 stores frame 3 with
// speed 0 and reads back as 3; writing -1 sets the speed to 1, keeps the current frame and reads
// back as -1.
bool SetImageSingle(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  const double v = Real(value);
  if (v < 0) {
    self->m_imageSpeed = 1;
  } else {
    self->m_imageIndex = static_cast<float>(v);
    self->m_imageSpeed = 0;
  }
  return true;
}

// The sprite's size and origin come with the sprite module; without a sprite they read 0.
// The instance's sprite's size and origin times its scales; 0 without a sprite.
template <int32_t CSprite::*Field, float CInstance::*Scale>
bool GetSpriteScaled(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  const CSprite* s = Sprite_Get(self->m_spriteIndex);
  // The product is taken in float and then widened: a width of 32 at scale 0.1 reads about
  // 3.20000005. The sign of the scale is kept, so a sprite 32 wide and mirrored with scale -1
  // reads -32.
  return Out(out, s ? double(float(s->*Field) * (self->*Scale)) : 0.0);
}

bool GetAsyncLoad(CInstance*, int32_t, RValue* out) { return OutRef(out, kDsRefMap, Async_GetLoadMap()); }
// Two sources share this variable. A skeleton map index of 0 or more wins; a negative one means no
// animation event is running, and the gesture map is given instead.
bool GetEventData(CInstance*, int32_t, RValue* out) {
  const int32_t skeleton = Skeleton_EventData();  // an animation event's map while it runs
  return OutRef(out, kDsRefMap, skeleton >= 0 ? skeleton : Gestures_GetEventData());
}

// Physics: the instance's body, through its physics object.
template <PhysicsVariable W>
bool GetPhy(CInstance* self, int32_t index, RValue* out) {
  // The variable is fixed at compile time and the physics module decides both the value and the
  // success flag. Reads pass the array index on; SetPhy has no use for one and drops it.
  return Physics_GetVariable(W, self, index, out);
}
template <PhysicsVariable W>
bool SetPhy(CInstance* self, int32_t, const RValue* value) {
  return Physics_SetVariable(W, self, value);
}

bool GetDisplayAA(CInstance*, int32_t, RValue* out) { return Out(out, 0); }
// An integer count of microseconds, the unit GetFpsReal depends on when it divides 1000000 by it.
bool GetDeltaTime(CInstance*, int32_t, RValue* out) { return Out(out, static_cast<double>(Game_DeltaTime())); }
bool GetWebGL(CInstance*, int32_t, RValue* out) { return Out(out, 1); }

// Reads -1 in four cases: the instance is not layer managed, there is no room, its layer id is not
// found, or the layer is already being destroyed. A script therefore never receives the id of a
// layer on its way out.
bool GetLayer(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  if (!(self->m_instFlags & kInstLayerManaged)) return Out(out, -1);
  CRoomInstanceLists* room = Room_Current();
  const CLayer* layer = room ? LayerManager_GetLayer(room->m_pLayers, self->m_layer) : nullptr;
  return Out(out, layer && !layer->m_beingDestroyed ? layer->m_id : -1);
}
bool SetLayer(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  CRoomInstanceLists* room = Room_Current();
  CLayerRoom* layers = room ? room->m_pLayers : nullptr;
  // Has to run before m_layer changes, while the instance still names the layer it is leaving.
  LayerManager_RemoveInstance(layers, self);
  self->m_layer = static_cast<int32_t>(std::trunc(Real(value)));
  // The id is stored even when no such layer exists; the instance then belongs to no layer and
  // GetLayer finds none to report.
  if (CLayer* layer = LayerManager_GetLayer(layers, self->m_layer)) LayerManager_AddInstanceToLayer(layers, layer, self);
  return true;
}
// The sequence instance driving it, while one does.
bool GetSequenceInstance(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  if (!self->m_pSequenceInstance) return OutUndefined(out);
  // Only the object pointer and the kind are written by hand below, so this call first puts the
  // rest of the value, its flags included, into a known state.
  RValue_SetUndefined(out);
  out->m_pObj = self->m_pSequenceInstance;
  out->m_kind = VALUE_OBJECT;
  return true;
}

// ---------------------------------------------------------------- global variables

bool GetArgumentRelative(CInstance*, int32_t, RValue* out) { return Out(out, g_globals.argumentRelative ? 1 : 0); }

bool GetArgument(CInstance*, int32_t index, RValue* out) {
  // Checked against the number of arguments actually passed: with two arguments, index 2 raises
  // the error. Nothing falls back to slot 0 here, unlike in SetArgument.
  if (index < 0 || index >= g_currentArgCount || !g_pCurrentArgs) {
    ReportRuntimeError("illegal access of argument, argument is not provided to script");
    return false;
  }
  RValue_CopyConstruct(out, &g_pCurrentArgs[index]);
  return true;
}
// Also does the work for SetArgumentK. It never adds an argument: a slot the caller did not fill
// makes it return false without a message.
bool SetArgument(CInstance*, int32_t index, const RValue* value) {
  // An index outside 0 to 15 becomes 0 before the count is checked. With three arguments, index 20
  // writes argument 0, while index 5 stays 5 and is refused on the next line.
  const int32_t i = index >= 0 && index < 16 ? index : 0;
  if (!g_pCurrentArgs || i >= g_currentArgCount) return false;  // no argument to write into
  RValue_Assign(&g_pCurrentArgs[i], value);
  return true;
}
template <int K>
bool GetArgumentK(CInstance*, int32_t index, RValue* out) {
  // A numbered argument that was not passed reads as undefined, where the array form in
  // GetArgument raises an error. This lets a script test for an optional argument.
  if (!g_pCurrentArgs || g_currentArgCount <= K) return OutUndefined(out);
  // The slot is fixed by the template, so the index applies inside the argument's value: it
  // selects an element when the argument holds an array, not another argument.
  return GetPropertyValue(out, &g_pCurrentArgs[K], nullptr, index, false, false);
}
// Replaces the argument as a whole; the array index is dropped.
template <int K>
bool SetArgumentK(CInstance* self, int32_t, const RValue* value) {
  return SetArgument(self, K, value);
}
bool GetArgumentCount(CInstance*, int32_t, RValue* out) { return Out(out, g_currentArgCount); }

bool GetDebugMode(CInstance*, int32_t, RValue* out) {
  // The header stores the opposite sense: a set low bit means debugging is disabled, so it reads
  // as 0.
  return Out(out, (DataFile_Game().header.debugDisabled & 1) ? 0 : 1);
}
bool GetPointerInvalid(CInstance*, int32_t, RValue* out) {
  // Every bit set, so it can never equal pointer_null, whose bits are all 0. Both getters fill the
  // value in by hand and therefore clear the flags themselves.
  out->m_bits = ~uint64_t(0);
  out->m_flags = 0;
  out->m_kind = VALUE_PTR;
  return true;
}
bool GetPointerNull(CInstance*, int32_t, RValue* out) {
  out->m_bits = 0;
  out->m_flags = 0;
  out->m_kind = VALUE_PTR;
  return true;
}
bool GetUndefined(CInstance*, int32_t, RValue* out) { return OutUndefined(out); }
bool GetNaN(CInstance*, int32_t, RValue* out) { return Out(out, std::nan("")); }
// HUGE_VAL is positive infinity with IEEE doubles; a script gets the negative one by negating it.
bool GetInfinity(CInstance*, int32_t, RValue* out) { return Out(out, HUGE_VAL); }

bool GetRoom(CInstance*, int32_t, RValue* out) { return OutAsset(out, kAssetRoom, Room_CurrentIndex()); }
// Writing the variable requests a room change through Room_Goto; no index is stored here, and
// GetRoom keeps reading the room system's own current index.
bool SetRoom(CInstance*, int32_t, const RValue* value) {
  Room_Goto(RValueToInt32(value));
  return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* out) { return OutAsset(out, kAssetRoom, Room_First()); }
// The last room is the last entry of the play order, not the highest index: with an order of 3, 0,
// 1 it is room 1. An empty order gives -1.
bool GetRoomLast(CInstance*, int32_t, RValue* out) {
  const std::vector<int32_t>& order = DataFile_Game().header.roomOrder;
  return OutAsset(out, kAssetRoom, order.empty() ? -1 : order.back());
}
bool GetTransitionKind(CInstance*, int32_t, RValue* out) { return Out(out, g_globals.transitionKind); }
bool SetTransitionKind(CInstance*, int32_t, const RValue* value) {
  g_globals.transitionKind = Int(value);
  // Printed on each write, even a write of 0. The line after it undoes the assignment, so the
  // variable reads 0 again as soon as the write is over.
  OutputConsole_Printf("Room transitions are not supported: transition_kind is set to 0\n");
  g_globals.transitionKind = 0;
  return true;
}
bool GetZero(CInstance*, int32_t, RValue* out) { return Out(out, 0); }
// Accepts the write and discards it, so an assignment to transition_steps succeeds while GetZero
// keeps answering 0.
bool SetIgnored(CInstance*, int32_t, const RValue*) { return true; }

bool GetScore(CInstance*, int32_t, RValue* out) { return Out(out, g_globals.score); }
bool SetScore(CInstance*, int32_t, const RValue* value) {
  g_globals.score = Int(value);
  return true;
}
bool GetLives(CInstance*, int32_t, RValue* out) { return Out(out, g_globals.lives); }
bool SetLives(CInstance*, int32_t, const RValue* value) {
  const int32_t old = g_globals.lives;
  g_globals.lives = Int(value);
  // Fires only on the step from above 0 to below 1: going from 1 to 0 raises the event, going on
  // from 0 to -1 does not. The new count is stored first, so event code that reads lives sees it,
  // and may set it again.
  if (old > 0 && g_globals.lives < 1) Event_PerformAll(EVENT_OTHER, kOtherNoMoreLives);
  return true;
}
bool GetHealth(CInstance*, int32_t, RValue* out) { return Out(out, g_globals.health); }
bool SetHealth(CInstance*, int32_t, const RValue* value) {
  const double old = g_globals.health;
  g_globals.health = Real(value);
  // Same crossing rule as lives, but health keeps its fraction: falling from 5 to 0.25 raises
  // nothing, and the next drop to 0 or below does. Writing 0 again stays silent because the old
  // value is no longer above 0.
  if (old > 0 && g_globals.health <= 0) Event_PerformAll(EVENT_OTHER, kOtherNoMoreHealth);
  return true;
}

bool GetGameId(CInstance*, int32_t, RValue* out) { return Out(out, DataFile_Game().header.gameId); }
bool GetGameDisplayName(CInstance*, int32_t, RValue* out) {
  const char* name = DataFile_Game().header.displayName;
  // The fixed text stands in only for a missing name; a name that is present but empty is shown
  // empty.
  return OutText(out, name ? name : "Made with Kilnforge");
}
bool GetGameProjectName(CInstance*, int32_t, RValue* out) { return OutText(out, DataFile_Game().header.gameName); }
bool GetGameSaveId(CInstance*, int32_t, RValue* out) { return OutDirectory(out, SavePrePend_Init()); }
bool GetWorkingDirectory(CInstance*, int32_t, RValue* out) { return OutDirectory(out, GameFile_GetDirectory()); }
bool GetTempDirectory(CInstance*, int32_t, RValue* out) {
  char* temp = TempDirectory_Get();
  OutDirectory(out, temp);
  // This getter owns the buffer. OutDirectory has already built its own string from it, so it can
  // go now, and it goes back through free, not MemFree as in GetProgramDirectory.
  std::free(temp);
  return true;
}
bool GetProgramDirectory(CInstance*, int32_t, RValue* out) {
  char* dir = Path_GetDirectory(Runner_GetExecutablePath(), true);
  OutDirectory(out, dir);
  // This path is released with MemFree, unlike the temp directory; the two release calls must not
  // be exchanged.
  MemFree(dir);
  return true;
}

// Counts the active list, the same one instance_id walks, so indices from 0 to instance_count - 1
// are the ones GetInstanceId accepts.
bool GetInstanceCount(CInstance*, int32_t, RValue* out) { return Out(out, Room() ? Room()->m_active.m_count : 0); }
bool GetInstanceId(CInstance*, int32_t index, RValue* out) {
  CRoomInstanceLists* r = Room();
  if (!r || index < 0 || index >= r->m_active.m_count) return Out(out, -4);
  CInstance* i = r->m_active.m_pFirst;
  // The list is linked, so reaching index 100 takes 100 steps, and a script loop over all
  // instances grows with the square of their number. The test on i ends the walk if the chain is
  // shorter than the stored count.
  for (int32_t k = 0; k < index && i; ++k) i = i->m_pNextInstance;
  return i ? OutRef(out, kRefInstance, i->m_id) : Out(out, -4);
}

// With no room the width reads -1, which a script can tell apart from any real width; the height
// follows the same rule.
bool GetRoomWidth(CInstance*, int32_t, RValue* out) { return Out(out, Room() ? Room()->m_width : -1); }
bool GetRoomHeight(CInstance*, int32_t, RValue* out) { return Out(out, Room() ? Room()->m_height : -1); }
bool SetRoomWidth(CInstance*, int32_t, const RValue* value) {
  // Without a room the write is dropped and still reported as done, the pattern shared by the
  // other room setters that assign a field.
  if (Room()) Room()->m_width = Int(value);
  return true;
}
bool SetRoomHeight(CInstance*, int32_t, const RValue* value) {
  if (Room()) Room()->m_height = Int(value);
  return true;
}
bool GetRoomCaption(CInstance*, int32_t, RValue* out) { return OutText(out, Room() ? Room()->m_caption.c_str() : ""); }
bool SetRoomCaption(CInstance*, int32_t, const RValue* value) {
  if (!Room()) return true;
  // A value that is not a string clears the caption. SetCaption, for the score, lives and health
  // texts, leaves the old text in place instead.
  Room()->m_caption =
      RValue_GetKind(value) == VALUE_STRING && value->m_pString ? value->m_pString->Text() : std::string();
  return true;
}
// Reports the main loop's target rate, not the m_speed field, whichever of the two SetRoomSpeed
// wrote to.
bool GetRoomSpeed(CInstance*, int32_t, RValue* out) { return Out(out, MainLoop_TargetFrameRate()); }
bool SetRoomSpeed(CInstance*, int32_t, const RValue* value) {
  // Tests the rounded value, so 0.4 counts as 0 and is refused with an error, while 29.97 passes.
  if (Int(value) <= 0) {
    ReportRuntimeError("Trying to set the room speed to a value <= 0.");
    return false;
  }
  // A major version above 1 sets the game-wide timer and keeps the fraction, so 29.97 stays 29.97.
  // Older data sets the speed of the current room in whole steps, so 29.97 becomes 29.
  if (DataFile_Game().header.majorVersion > 1) FrameTimer_SetRate(Game_SpeedTimer(), Real(value));
  else if (Room()) Room()->m_speed = static_cast<int32_t>(std::trunc(Real(value)));
  return true;
}
bool GetRoomPersistent(CInstance*, int32_t, RValue* out) { return Out(out, Room() ? Room()->m_persistent : -1); }
bool SetRoomPersistent(CInstance*, int32_t, const RValue* value) {
  if (Room()) Room()->m_persistent = Bool(value);
  return true;
}
bool GetBackgroundColour(CInstance*, int32_t, RValue* out) { return Out(out, Room() ? Room()->m_colour : -1); }
bool SetBackgroundColour(CInstance*, int32_t, const RValue* value) {
  if (Room()) Room()->m_colour = static_cast<uint32_t>(Int(value));
  return true;
}
bool GetBackgroundShowColour(CInstance*, int32_t, RValue* out) {
  return Out(out, Room() ? Room()->m_showColour : -1);
}
bool SetBackgroundShowColour(CInstance*, int32_t, const RValue* value) {
  if (Room()) Room()->m_showColour = Bool(value);
  return true;
}

// Legacy backgrounds, array-indexed.
template <bool CRoomBackgroundState::*Flag>
bool GetBackgroundFlag(CInstance*, int32_t index, RValue* out) {
  // One body per kind of field serves the legacy background arrays. Background turns a bad index
  // into 0, so background_visible[8] reads the first background, and -1 comes back only when there
  // is no room.
  CRoomBackgroundState* b = Background(index);
  return Out(out, b ? b->*Flag : -1);
}
template <bool CRoomBackgroundState::*Flag>
bool SetBackgroundFlag(CInstance*, int32_t index, const RValue* value) {
  // Without a room there is nothing to write to; the write is skipped and still counts as done.
  if (CRoomBackgroundState* b = Background(index)) b->*Flag = Bool(value);
  return true;
}
template <float CRoomBackgroundState::*Field>
bool GetBackgroundFloat(CInstance*, int32_t index, RValue* out) {
  CRoomBackgroundState* b = Background(index);
  return Out(out, b ? b->*Field : -1);
}
template <float CRoomBackgroundState::*Field>
bool SetBackgroundFloat(CInstance*, int32_t index, const RValue* value) {
  if (CRoomBackgroundState* b = Background(index)) b->*Field = Float(value);
  return true;
}
bool GetBackgroundIndex(CInstance*, int32_t index, RValue* out) {
  CRoomBackgroundState* b = Background(index);
  return Out(out, b ? b->index : -1);
}
bool SetBackgroundIndex(CInstance*, int32_t index, const RValue* value) {
  if (CRoomBackgroundState* b = Background(index)) b->index = Int(value);
  return true;
}
bool GetBackgroundBlend(CInstance*, int32_t index, RValue* out) {
  CRoomBackgroundState* b = Background(index);
  return Out(out, b ? b->blend : -1);
}
bool SetBackgroundBlend(CInstance*, int32_t index, const RValue* value) {
  if (CRoomBackgroundState* b = Background(index)) b->blend = static_cast<uint32_t>(Int(value));
  return true;
}
// The size of the background asset shown: no background asset is valid until they load.
bool GetBackgroundSize(CInstance*, int32_t, RValue* out) { return Out(out, 0); }

// Views, array-indexed.
bool GetViewEnabled(CInstance*, int32_t, RValue* out) { return Out(out, Room() ? Room()->m_viewsEnabled : -1); }
// Applies to the room as a whole, so the array index is ignored; view_visible is the switch for a
// single view.
bool SetViewEnabled(CInstance*, int32_t, const RValue* value) {
  if (Room()) Room()->m_viewsEnabled = Bool(value);
  return true;
}
bool GetViewCurrent(CInstance*, int32_t, RValue* out) { return Out(out, Room_CurrentView()); }
bool GetViewVisible(CInstance*, int32_t index, RValue* out) {
  CRoomViewState* v = View(index);
  return Out(out, v ? v->visible : -1);
}
bool SetViewVisible(CInstance*, int32_t index, const RValue* value) {
  if (CRoomViewState* v = View(index)) v->visible = Bool(value);
  return true;
}
template <float CRoomViewState::*Field>
bool GetViewFloat(CInstance*, int32_t index, RValue* out) {
  CRoomViewState* v = View(index);
  return Out(out, v ? v->*Field : -1);
}
template <float CRoomViewState::*Field>
bool SetViewFloat(CInstance*, int32_t index, const RValue* value) {
  // Serves position, size and angle. The change is flagged even when the written value equals the
  // old one.
  if (CRoomViewState* v = View(index)) v->*Field = Float(value);
  Graphics_FlagViewChanged();  // with no room too
  return true;
}
template <int32_t CRoomViewState::*Field>
bool GetViewInt(CInstance*, int32_t index, RValue* out) {
  CRoomViewState* v = View(index);
  return Out(out, v ? v->*Field : -1);
}
// Stores without flagging a view change. Borders, speeds, the followed object, the surface and the
// camera use it directly; the port fields must go through SetViewPort.
template <int32_t CRoomViewState::*Field>
bool SetViewInt(CInstance*, int32_t index, const RValue* value) {
  if (CRoomViewState* v = View(index)) v->*Field = Int(value);
  return true;
}
template <int32_t CRoomViewState::*Field>
bool SetViewPort(CInstance* self, int32_t index, const RValue* value) {
  // Adds the change flag to the plain integer store. The flag is raised after the field is
  // written, so whoever reacts to it finds the new port.
  SetViewInt<Field>(self, index, value);
  Graphics_FlagViewChanged();  // with no room too
  return true;
}
// Not an instance of GetViewInt because the value without a room differs: 0 here, -1 there.
bool GetViewCamera(CInstance*, int32_t index, RValue* out) {
  CRoomViewState* v = View(index);
  return Out(out, v ? v->camera : 0);
}

// ---------------------------------------------------------------- input: device 0 and the keyboard

bool GetMouseX(CInstance*, int32_t, RValue* out) { return Out(out, Mouse_GetRoomX(0)); }
bool GetMouseY(CInstance*, int32_t, RValue* out) { return Out(out, Mouse_GetRoomY(0)); }
bool GetMouseButton(CInstance*, int32_t, RValue* out) { return Out(out, IO_GetMouseButton(0)); }
// Device 0 is the only one these variables reach; other pointers have no built-in variable in the
// table.
bool SetMouseButton(CInstance*, int32_t, const RValue* value) {
  IO_SetMouseButton(Int(value), 0);
  return true;
}
bool GetMouseLastButton(CInstance*, int32_t, RValue* out) { return Out(out, IO_GetMouseLastButton(0)); }
bool SetMouseLastButton(CInstance*, int32_t, const RValue* value) {
  IO_SetMouseLastButton(Int(value), 0);
  return true;
}
bool GetKeyboardKey(CInstance*, int32_t, RValue* out) { return Out(out, IO_GetCurrentKey()); }
bool SetKeyboardKey(CInstance*, int32_t, const RValue* value) {
  IO_SetCurrentKey(Int(value));
  return true;
}
bool GetKeyboardLastKey(CInstance*, int32_t, RValue* out) { return Out(out, IO_GetLastKey()); }
bool SetKeyboardLastKey(CInstance*, int32_t, const RValue* value) {
  IO_SetLastKey(Int(value));
  return true;
}
bool GetKeyboardLastChar(CInstance*, int32_t, RValue* out) {
  // Zero filled and large enough: a UTF-8 character takes at most four bytes, plus the terminator.
  char text[8] = {};
  char* cursor = text;
  // The cursor moves past the bytes written, so the terminator lands right behind them: é takes
  // two bytes and is ended at text[2]. A code of 0 or less writes nothing, and the result is an
  // empty string.
  if (const int32_t ch = IO_GetLastChar(); ch > 0) UTF8_PutChar(&cursor, static_cast<uint32_t>(ch));
  *cursor = '\0';
  return OutText(out, text);
}
bool SetKeyboardLastChar(CInstance*, int32_t, const RValue* value) {
  // Values other than strings are ignored. The cast keeps bytes of 128 and above from turning
  // negative where char is signed. An empty string stores 0, which GetKeyboardLastChar gives back
  // as an empty text.
  if (RValue_GetKind(value) == VALUE_STRING && value->m_pString)
    IO_SetLastChar(static_cast<unsigned char>(value->m_pString->Text()[0]));
  return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* out) { return OutText(out, IO_GetKeyboardString()); }
bool SetKeyboardString(CInstance*, int32_t, const RValue* value) {
  // A value that is not a string is handed on as null and not ignored, unlike in
  // SetKeyboardLastChar.
  IO_SetKeyboardString(RValue_GetKind(value) == VALUE_STRING && value->m_pString ? value->m_pString->Text() : nullptr);
  return true;
}

bool GetCursorSprite(CInstance*, int32_t, RValue* out) { return Out(out, g_globals.cursorSprite); }
bool SetCursorSprite(CInstance*, int32_t, const RValue* value) {
  g_globals.cursorSprite = Int(value);
  return true;
}
template <bool GameGlobals::*Flag>
bool GetShow(CInstance*, int32_t, RValue* out) {
  return Out(out, g_globals.*Flag ? 1 : 0);
}
template <bool GameGlobals::*Flag>
bool SetShow(CInstance*, int32_t, const RValue* value) {
  g_globals.*Flag = Bool(value);
  // Records that a script has set show_score at all, even to false, so that an untouched default
  // can be told from a deliberate choice. The other two flags have no such record, and for them
  // the comparison is false.
  if (Flag == &GameGlobals::showScore) g_globals.showScoreAssigned = true;
  return true;
}
// The template argument is the index into g_captions and is not range checked; the table uses 0, 1
// and 2.
template <int Which>
bool GetCaption(CInstance*, int32_t, RValue* out) {
  return OutText(out, g_captions[Which].c_str());
}
// A text that is not a string leaves the caption as it is.
template <int Which>
bool SetCaption(CInstance*, int32_t, const RValue* value) {
  if (RValue_GetKind(value) == VALUE_STRING && value->m_pString) g_captions[Which] = value->m_pString->Text();
  return true;
}

bool GetFps(CInstance*, int32_t, RValue* out) { return Out(out, MainLoop_Fps()); }
bool GetFpsReal(CInstance*, int32_t, RValue* out) {
  const int64_t delta = Game_DeltaTime();
  // A step of 16667 microseconds reads about 59.999. A delta of 0 or less would divide by zero or
  // turn negative, so the target rate is given instead. GetFps reports the main loop's own figure.
  return Out(out, delta > 0 ? 1000000.0 / static_cast<double>(delta) : MainLoop_TargetFrameRate());
}
bool GetCurrentTime(CInstance*, int32_t, RValue* out) { return Out(out, static_cast<double>(GameClock_Now() / 1000)); }

template <int tm::*Field, int Add>
bool GetClock(CInstance*, int32_t, RValue* out) {
  // Each read takes the time anew, so a script reading hour, minute and second in turn can
  // straddle a change of second. localtime_r fills the local struct and so avoids the static
  // buffer of localtime. The added constant turns the C fields into calendar numbers: tm_year 124
  // plus 1900 is 2024, and tm_mon 0 plus 1 is January. Weekdays keep the C numbering, with Sunday
  // as 0.
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return Out(out, t.*Field + Add);
}

bool GetEventType(CInstance*, int32_t, RValue* out) { return Out(out, g_CurrentEventType); }
bool GetEventNumber(CInstance*, int32_t, RValue* out) { return Out(out, g_CurrentEventSubtype); }
bool GetEventObject(CInstance*, int32_t, RValue* out) { return Out(out, g_CurrentEventObject); }
bool GetEventAction(CInstance*, int32_t, RValue* out) { return Out(out, 0); }

bool GetErrorOccurred(CInstance*, int32_t, RValue* out) { return Out(out, Error_GetOccurred() ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int32_t, const RValue* value) {
  Error_SetOccurred(value->m_real >= 0.5);
  return true;
}
bool GetErrorLast(CInstance*, int32_t, RValue* out) {
  Error_GetLast(out);
  return true;
}
bool SetErrorLast(CInstance*, int32_t, const RValue* value) {
  // Other kinds of value are ignored without an error, and the previous text stays.
  if (RValue_GetKind(value) == VALUE_STRING) Error_SetLast(value);
  return true;
}

bool GetFontTexturePageSize(CInstance*, int32_t, RValue* out) {
  // Filled in by hand as a 64-bit integer, so it reaches the script as that kind and not as a
  // real, which Out would produce.
  out->m_i64 = g_globals.fontTexturePageSize;
  out->m_flags = 0;
  out->m_kind = VALUE_INT64;
  return true;
}
bool SetFontTexturePageSize(CInstance*, int32_t, const RValue* value) {
  g_globals.fontTexturePageSize = RValueToInt32(value);
  // The number is kept here for reading back and also handed to the font module, which does the
  // work; writing the global alone would leave the fonts on the old size.
  Font_SetTexturePageSize(g_globals.fontTexturePageSize);
  return true;
}
bool GetApplicationSurface(CInstance*, int32_t, RValue* out) { return Out(out, Surface_GetApplicationSurface()); }
bool GetAudioBusMain(CInstance*, int32_t, RValue* out) {
  ZQObjectBase* bus = AudioBus_GetMain();
  // With no main bus the variable reads undefined, so a script never gets an object value with a
  // null pointer in it.
  if (!bus) return OutUndefined(out);
  out->m_pObj = bus;
  out->m_flags = 0;
  out->m_kind = VALUE_OBJECT;
  return true;
}

// ---------------------------------------------------------------- OS, rollback and wallpaper groups

// Kernel version as major * 65536 + minor; -1 when it cannot be read.
double OS_GetVersionNumber() {
  utsname u{};
  if (uname(&u) != 0) return -1;
  int major = 0, minor = 0;
  // Only the major number is required. A release starting with 5.15 gives 5 * 65536 + 15 = 327695;
  // one with just 6 keeps the minor at 0 and gives 393216. Text after the second number is
  // ignored. Scaling the major by 65536 keeps versions in order as long as the minor stays below
  // that.
  if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return -1;
  return major * 65536.0 + minor;
}
bool GetOsVersion(CInstance*, int32_t, RValue* out) { return Out(out, OS_GetVersionNumber()); }
bool GetMinusOne(CInstance*, int32_t, RValue* out) { return Out(out, -1); }
// The browser size is the render size; the call fills in both dimensions and each getter uses one
// of them.
bool GetBrowserWidth(CInstance*, int32_t, RValue* out) {
  int w = 0, h = 0;
  Graphics_GetRenderSize(&w, &h);
  return Out(out, w);
}
bool GetBrowserHeight(CInstance*, int32_t, RValue* out) {
  int w = 0, h = 0;
  Graphics_GetRenderSize(&w, &h);
  return Out(out, h);
}

}  // namespace

// Gives access to the live state. Writing lives or health through it bypasses SetLives and
// SetHealth, so no event is raised.
GameGlobals& Game_Globals() { return g_globals; }

// Puts the variables back to their defaults without going through the setters, so a reset from 3
// lives raises no event. The captions live outside the struct and have to be restored one by one.
void Game_ResetGlobals() {
  g_globals = GameGlobals{};
  g_captions[0] = "Score: ";
  g_captions[1] = "Lives: ";
  g_captions[2] = "Health: ";
}

// An index outside 0 to 2 gives an empty text. The pointer belongs to the stored string, so it
// must not be kept past the next change of that caption.
const char* Game_CaptionText(int which) { return which >= 0 && which < 3 ? g_captions[which].c_str() : ""; }
// A null text empties the caption, and an index outside 0 to 2 is ignored.
void Game_SetCaptionText(int which, const char* text) {
  if (which >= 0 && which < 3) g_captions[which] = text ? text : "";
}

void RegisterBuiltinVariables() {
  // Comes first so that a second registration rebuilds the table and does not add the names to the
  // old ones.
  Variable_FreeBuiltins();
  // A null set marks a variable with no setter, such as id or fps. Both function pointers share
  // one signature across the tables, which is why getters that ignore the instance or the index
  // still take them.
  struct Entry {
    const char* name;
    BuiltinVariableGetter get;
    BuiltinVariableSetter set;
  };
  // Instance variables, in registration order.
  static const Entry kInstance[] = {
      {"x", GetX, SetX},
      {"y", GetY, SetY},
      {"xprevious", GetXprevious, SetXprevious},
      {"yprevious", GetYprevious, SetYprevious},
      {"xstart", GetXstart, SetXstart},
      {"ystart", GetYstart, SetYstart},
      {"hspeed", GetHspeed, SetHspeed},
      {"vspeed", GetVspeed, SetVspeed},
      {"direction", GetDirection, SetDirection},
      {"speed", GetSpeed, SetSpeed},
      {"friction", GetFriction, SetFriction},
      {"gravity", GetGravity, SetGravity},
      {"gravity_direction", GetGravityDirection, SetGravityDirection},
      {"in_collision_tree", GetInCollisionTree, nullptr},
      {"object_index", GetObjectIndex, nullptr},
      {"id", GetId, nullptr},
      {"alarm", GetAlarm, SetAlarm},
      {"solid", GetSolid, SetSolid},
      {"visible", GetVisible, SetVisible},
      {"managed", GetManaged, nullptr},
      {"persistent", GetPersistent, SetPersistent},
      {"depth", GetDepth, SetDepth},
      {"bbox_left", GetBBoxLeft, nullptr},
      {"bbox_right", GetBBoxRight, nullptr},
      {"bbox_top", GetBBoxTop, nullptr},
      {"bbox_bottom", GetBBoxBottom, nullptr},
      {"sprite_index", GetSpriteIndex, SetSpriteIndex},
      {"image_index", GetImageIndex, SetImageIndex},
      {"image_single", GetImageSingle, SetImageSingle},
      {"image_number", GetImageNumber, nullptr},
      {"sprite_width", GetSpriteScaled<&CSprite::m_width, &CInstance::m_imageXscale>, nullptr},
      {"sprite_height", GetSpriteScaled<&CSprite::m_height, &CInstance::m_imageYscale>, nullptr},
      {"sprite_xoffset", GetSpriteScaled<&CSprite::m_xOrigin, &CInstance::m_imageXscale>, nullptr},
      {"sprite_yoffset", GetSpriteScaled<&CSprite::m_yOrigin, &CInstance::m_imageYscale>, nullptr},
      {"image_xscale", GetImageXscale, SetImageXscale},
      {"image_yscale", GetImageYscale, SetImageYscale},
      {"image_angle", GetImageAngle, SetImageAngle},
      {"image_alpha", GetImageAlpha, SetImageAlpha},
      {"image_blend", GetImageBlend, SetImageBlend},
      {"image_speed", GetImageSpeed, SetImageSpeed},
      {"mask_index", GetMaskIndex, SetMaskIndex},
      {"path_index", GetPathIndex, nullptr},
      {"path_position", GetPathField<&InstancePathTimeline::pathPosition>, SetPathPosition},
      {"path_positionprevious", GetPathField<&InstancePathTimeline::pathPositionPrevious>, SetPathPositionPrevious},
      {"path_speed", GetPathField<&InstancePathTimeline::pathSpeed>, SetPathSpeed},
      {"path_orientation", GetPathField<&InstancePathTimeline::pathOrientation>, SetPathOrientation},
      {"path_scale", GetPathScale, SetPathScale},
      {"path_endaction", GetPathEndAction, SetPathEndAction},
      {"timeline_index", GetTimelineIndex, SetTimelineIndex},
      {"timeline_position", GetTimelinePosition, SetTimelinePosition},
      {"timeline_speed", GetTimelineSpeed, SetTimelineSpeed},
      {"timeline_running", GetTimelineRunning, SetTimelineRunning},
      {"timeline_loop", GetTimelineLoop, SetTimelineLoop},
      {"async_load", GetAsyncLoad, nullptr},
      {"event_data", GetEventData, nullptr},
      {"phy_rotation", GetPhy<kPhyRotation>, SetPhy<kPhyRotation>},
      {"phy_position_x", GetPhy<kPhyPositionX>, SetPhy<kPhyPositionX>},
      {"phy_position_y", GetPhy<kPhyPositionY>, SetPhy<kPhyPositionY>},
      {"phy_angular_velocity", GetPhy<kPhyAngularVelocity>, SetPhy<kPhyAngularVelocity>},
      {"phy_linear_velocity_x", GetPhy<kPhyLinearVelocityX>, SetPhy<kPhyLinearVelocityX>},
      {"phy_linear_velocity_y", GetPhy<kPhyLinearVelocityY>, SetPhy<kPhyLinearVelocityY>},
      {"phy_speed_x", GetPhy<kPhySpeedX>, SetPhy<kPhySpeedX>},
      {"phy_speed_y", GetPhy<kPhySpeedY>, SetPhy<kPhySpeedY>},
      {"phy_angular_damping", GetPhy<kPhyAngularDamping>, SetPhy<kPhyAngularDamping>},
      {"phy_linear_damping", GetPhy<kPhyLinearDamping>, SetPhy<kPhyLinearDamping>},
      {"phy_bullet", GetPhy<kPhyBullet>, SetPhy<kPhyBullet>},
      {"phy_fixed_rotation", GetPhy<kPhyFixedRotation>, SetPhy<kPhyFixedRotation>},
      {"phy_active", GetPhy<kPhyActive>, SetPhy<kPhyActive>},
      {"phy_mass", GetPhy<kPhyMass>, nullptr},
      {"phy_inertia", GetPhy<kPhyInertia>, nullptr},
      {"phy_com_x", GetPhy<kPhyComX>, nullptr},
      {"phy_com_y", GetPhy<kPhyComY>, nullptr},
      {"phy_speed", GetPhy<kPhySpeed>, nullptr},
      {"phy_dynamic", GetPhy<kPhyDynamic>, nullptr},
      {"phy_kinematic", GetPhy<kPhyKinematic>, nullptr},
      {"phy_sleeping", GetPhy<kPhySleeping>, nullptr},
      {"phy_position_xprevious", GetPhy<kPhyPositionXPrevious>, nullptr},
      {"phy_position_yprevious", GetPhy<kPhyPositionYPrevious>, nullptr},
      {"phy_collision_points", GetPhy<kPhyCollisionPoints>, nullptr},
      {"phy_collision_x", GetPhy<kPhyCollisionX>, nullptr},
      {"phy_collision_y", GetPhy<kPhyCollisionY>, nullptr},
      {"phy_col_normal_x", GetPhy<kPhyNormalX>, nullptr},
      {"phy_col_normal_y", GetPhy<kPhyNormalY>, nullptr},
      {"display_aa", GetDisplayAA, nullptr},
      {"delta_time", GetDeltaTime, nullptr},
      {"webgl_enabled", GetWebGL, nullptr},
      {"layer", GetLayer, SetLayer},
      {"in_sequence", GetInSequence, nullptr},
      {"sequence_instance", GetSequenceInstance, nullptr},
      {"drawn_by_sequence", GetDrawnBySequence, SetDrawnBySequence},
  };
  // Adds the entries in table order, so moving a line in the table moves the variable's place in
  // the registration.
  for (const Entry& e : kInstance) AddBuiltinVariable(e.name, e.get, e.set);
  // Separates what has been added so far from what follows. It must stay between the two loops: an
  // instance variable added after it would land among the globals.
  Variable_MarkInstanceBoundary();

  using BG = CRoomBackgroundState;
  using VW = CRoomViewState;
  // Both spellings of the background colour names point at the same functions, so they cannot
  // drift apart. Indexed families such as views and numbered arguments are instances of a few
  // templates; a new field needs a new line here and usually no new function. For the views, take
  // SetViewFloat or SetViewPort when the graphics side must hear of the change, and SetViewInt
  // when it need not.
  static const Entry kGlobal[] = {
      {"argument_relative", GetArgumentRelative, nullptr},
      {"argument", GetArgument, SetArgument},
      {"argument0", GetArgumentK<0>, SetArgumentK<0>},
      {"argument1", GetArgumentK<1>, SetArgumentK<1>},
      {"argument2", GetArgumentK<2>, SetArgumentK<2>},
      {"argument3", GetArgumentK<3>, SetArgumentK<3>},
      {"argument4", GetArgumentK<4>, SetArgumentK<4>},
      {"argument5", GetArgumentK<5>, SetArgumentK<5>},
      {"argument6", GetArgumentK<6>, SetArgumentK<6>},
      {"argument7", GetArgumentK<7>, SetArgumentK<7>},
      {"argument8", GetArgumentK<8>, SetArgumentK<8>},
      {"argument9", GetArgumentK<9>, SetArgumentK<9>},
      {"argument10", GetArgumentK<10>, SetArgumentK<10>},
      {"argument11", GetArgumentK<11>, SetArgumentK<11>},
      {"argument12", GetArgumentK<12>, SetArgumentK<12>},
      {"argument13", GetArgumentK<13>, SetArgumentK<13>},
      {"argument14", GetArgumentK<14>, SetArgumentK<14>},
      {"argument15", GetArgumentK<15>, SetArgumentK<15>},
      {"argument_count", GetArgumentCount, nullptr},
      {"debug_mode", GetDebugMode, nullptr},
      {"pointer_invalid", GetPointerInvalid, nullptr},
      {"pointer_null", GetPointerNull, nullptr},
      {"undefined", GetUndefined, nullptr},
      {"NaN", GetNaN, nullptr},
      {"infinity", GetInfinity, nullptr},
      {"room", GetRoom, SetRoom},
      {"room_first", GetRoomFirst, nullptr},
      {"room_last", GetRoomLast, nullptr},
      {"transition_kind", GetTransitionKind, SetTransitionKind},
      {"transition_steps", GetZero, SetIgnored},
      {"score", GetScore, SetScore},
      {"lives", GetLives, SetLives},
      {"health", GetHealth, SetHealth},
      {"game_id", GetGameId, nullptr},
      {"game_display_name", GetGameDisplayName, nullptr},
      {"game_project_name", GetGameProjectName, nullptr},
      {"game_save_id", GetGameSaveId, nullptr},
      {"working_directory", GetWorkingDirectory, nullptr},
      {"temp_directory", GetTempDirectory, nullptr},
      {"program_directory", GetProgramDirectory, nullptr},
      {"instance_count", GetInstanceCount, nullptr},
      {"instance_id", GetInstanceId, nullptr},
      {"room_width", GetRoomWidth, SetRoomWidth},
      {"room_height", GetRoomHeight, SetRoomHeight},
      {"room_caption", GetRoomCaption, SetRoomCaption},
      {"room_speed", GetRoomSpeed, SetRoomSpeed},
      {"room_persistent", GetRoomPersistent, SetRoomPersistent},
      {"background_color", GetBackgroundColour, SetBackgroundColour},
      {"background_colour", GetBackgroundColour, SetBackgroundColour},
      {"background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour},
      {"background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour},
      {"background_visible", GetBackgroundFlag<&BG::visible>, SetBackgroundFlag<&BG::visible>},
      {"background_foreground", GetBackgroundFlag<&BG::foreground>, SetBackgroundFlag<&BG::foreground>},
      {"background_htiled", GetBackgroundFlag<&BG::tileX>, SetBackgroundFlag<&BG::tileX>},
      {"background_vtiled", GetBackgroundFlag<&BG::tileY>, SetBackgroundFlag<&BG::tileY>},
      {"background_index", GetBackgroundIndex, SetBackgroundIndex},
      {"background_x", GetBackgroundFloat<&BG::x>, SetBackgroundFloat<&BG::x>},
      {"background_y", GetBackgroundFloat<&BG::y>, SetBackgroundFloat<&BG::y>},
      {"background_hspeed", GetBackgroundFloat<&BG::hspeed>, SetBackgroundFloat<&BG::hspeed>},
      {"background_vspeed", GetBackgroundFloat<&BG::vspeed>, SetBackgroundFloat<&BG::vspeed>},
      {"background_xscale", GetBackgroundFloat<&BG::xscale>, SetBackgroundFloat<&BG::xscale>},
      {"background_yscale", GetBackgroundFloat<&BG::yscale>, SetBackgroundFloat<&BG::yscale>},
      {"background_alpha", GetBackgroundFloat<&BG::alpha>, SetBackgroundFloat<&BG::alpha>},
      {"background_blend", GetBackgroundBlend, SetBackgroundBlend},
      {"background_width", GetBackgroundSize, nullptr},
      {"background_height", GetBackgroundSize, nullptr},
      {"view_enabled", GetViewEnabled, SetViewEnabled},
      {"view_current", GetViewCurrent, nullptr},
      {"view_visible", GetViewVisible, SetViewVisible},
      {"view_xview", GetViewFloat<&VW::x>, SetViewFloat<&VW::x>},
      {"view_yview", GetViewFloat<&VW::y>, SetViewFloat<&VW::y>},
      {"view_wview", GetViewFloat<&VW::width>, SetViewFloat<&VW::width>},
      {"view_hview", GetViewFloat<&VW::height>, SetViewFloat<&VW::height>},
      {"view_angle", GetViewFloat<&VW::angle>, SetViewFloat<&VW::angle>},
      {"view_xport", GetViewInt<&VW::portX>, SetViewPort<&VW::portX>},
      {"view_yport", GetViewInt<&VW::portY>, SetViewPort<&VW::portY>},
      {"view_wport", GetViewInt<&VW::portWidth>, SetViewPort<&VW::portWidth>},
      {"view_hport", GetViewInt<&VW::portHeight>, SetViewPort<&VW::portHeight>},
      {"view_hborder", GetViewInt<&VW::borderX>, SetViewInt<&VW::borderX>},
      {"view_vborder", GetViewInt<&VW::borderY>, SetViewInt<&VW::borderY>},
      {"view_hspeed", GetViewInt<&VW::speedX>, SetViewInt<&VW::speedX>},
      {"view_vspeed", GetViewInt<&VW::speedY>, SetViewInt<&VW::speedY>},
      {"view_object", GetViewInt<&VW::follow>, SetViewInt<&VW::follow>},
      {"view_surface_id", GetViewInt<&VW::surface>, SetViewInt<&VW::surface>},
      {"view_camera", GetViewCamera, SetViewInt<&VW::camera>},
      {"mouse_x", GetMouseX, nullptr},
      {"mouse_y", GetMouseY, nullptr},
      {"mouse_button", GetMouseButton, SetMouseButton},
      {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
      {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
      {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
      {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
      {"keyboard_string", GetKeyboardString, SetKeyboardString},
      {"cursor_sprite", GetCursorSprite, SetCursorSprite},
      {"show_score", GetShow<&GameGlobals::showScore>, SetShow<&GameGlobals::showScore>},
      {"show_lives", GetShow<&GameGlobals::showLives>, SetShow<&GameGlobals::showLives>},
      {"show_health", GetShow<&GameGlobals::showHealth>, SetShow<&GameGlobals::showHealth>},
      {"caption_score", GetCaption<0>, SetCaption<0>},
      {"caption_lives", GetCaption<1>, SetCaption<1>},
      {"caption_health", GetCaption<2>, SetCaption<2>},
      {"fps", GetFps, nullptr},
      {"fps_real", GetFpsReal, nullptr},
      {"current_time", GetCurrentTime, nullptr},
      {"current_year", GetClock<&tm::tm_year, 1900>, nullptr},
      {"current_month", GetClock<&tm::tm_mon, 1>, nullptr},
      {"current_day", GetClock<&tm::tm_mday, 0>, nullptr},
      {"current_weekday", GetClock<&tm::tm_wday, 0>, nullptr},
      {"current_hour", GetClock<&tm::tm_hour, 0>, nullptr},
      {"current_minute", GetClock<&tm::tm_min, 0>, nullptr},
      {"current_second", GetClock<&tm::tm_sec, 0>, nullptr},
      {"event_type", GetEventType, nullptr},
      {"event_number", GetEventNumber, nullptr},
      {"event_object", GetEventObject, nullptr},
      {"event_action", GetEventAction, nullptr},
      {"error_occurred", GetErrorOccurred, SetErrorOccurred},
      {"error_last", GetErrorLast, SetErrorLast},
      {"application_surface", GetApplicationSurface, nullptr},
      {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
      {"audio_bus_main", GetAudioBusMain, nullptr},
      // The OS group.
      {"os_type", GetZero, nullptr},
      {"os_device", GetMinusOne, nullptr},
      {"os_version", GetOsVersion, nullptr},
      {"os_browser", GetMinusOne, nullptr},
      {"browser_width", GetBrowserWidth, nullptr},
      {"browser_height", GetBrowserHeight, nullptr},
      // The wallpaper values are the declared ones.
      {"wallpaper_config", Wallpaper_GetConfig, nullptr},
  };
  // Runs after the boundary mark, which is what makes these entries globals.
  for (const Entry& e : kGlobal) AddBuiltinVariable(e.name, e.get, e.set);
  // Comes last, so the multiplayer variables follow the global table and leave the order of the
  // entries above unchanged.
  Runner_RegisterMultiplayerVariables();
}
