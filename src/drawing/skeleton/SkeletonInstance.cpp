// Skeleton instances: construction and copy, animations on tracks, frames and time, events.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonSkin.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/Compare.h"
#include "script/ScriptCall.h"

namespace {

// Runs skeleton instances: it turns a sprite's frame number into animation time, poses the
// skeleton, and keeps one skeleton per game instance and use. Setup builds the runtime objects,
// the SetAnimation calls choose what plays, and Update or Pose passes through Repose, which
// compares the request with the last frame, placement and angle before it advances and applies the
// state. Animation events raised on the way go through the listener to the host. A locked table
// hands out shared pointers, so a skeleton in use outlives the removal of its entry. When the host
// gives no positive speed, 30 is used, so divisions by it stay defined.
double GameSpeed() {
  const double v = Skeleton_GetHost().gameSpeed ? Skeleton_GetHost().gameSpeed() : 0;
  return v > 0 ? v : 30;
}
double FrameRate() {
  const double v = Skeleton_GetHost().frameRate ? Skeleton_GetHost().frameRate() : 0;
  return v > 0 ? v : 30;
}

float Wrap(float a, float b) { return WrapFloat(a, b); }

// Negative numbers are refused before the cast to size_t, which would turn them into huge indexes.
// A slot in the track list may also be null, so being in range is not enough.
bool ValidTrack(const spAnimationState* s, int32_t track) {
  return s && track >= 0 && size_t(track) < s->tracks.size() && s->tracks[size_t(track)];
}

// Animation events reach the instance being advanced as its Other event 59.
void AnimationListener(spAnimationState*, int type, spTrackEntry* entry, spEvent* event) {
  if (type != SP_ANIMATION_EVENT || !event) return;
  CInstance* self = Draw_GetDrawingInstance();
  // Events have no other address than the instance being drawn; when there is none, the event is
  // dropped.
  if (!self) return;
  const SkeletonHost& host = Skeleton_GetHost();
  const std::string name = event->data ? event->data->name : "";
  // Text set on the event key wins; an empty one falls back to the text of the event's data.
  const std::string text = !event->stringValue.empty() ? event->stringValue
                           : event->data                ? event->data->stringValue
                                                        : "";
  // Each entry is a key, a number and a text, and the text is null where the number is the value.
  const int32_t map = DsMap_CreateFromPairs(5, "name", 0.0, name.c_str(), "track", double(entry->trackIndex), nullptr,
                                            "integer", double(event->intValue), nullptr, "float",
                                            double(event->floatValue), nullptr, "string", 0.0, text.c_str());
  // Cleans up when the listener is left, even by an exception from the event code. The inner
  // braces release the map lock before the host is called. The map is gone by then, so the handler
  // must copy what it wants to keep.
  struct Restore {
    int32_t map;
    ~Restore() {
      {
        const DsMutexScope lock;
        DsMap_Destroy(map);
      }
      if (Skeleton_GetHost().setEventData) Skeleton_GetHost().setEventData(-1);
    }
  } restore{map};
  if (host.setEventData) host.setEventData(map);
  if (host.performEvent) host.performEvent(self, 59);
}

// Walks the chain of animations still being mixed out and moves each back by the negative step
// times its own time scale, stopping at 0. The mix itself still goes forwards: with a step of
// -0.1, a mixTime of 0.2 becomes 0.3, so a crossfade can end while the animation rewinds.
void RewindMixingFrom(spTrackEntry* to, float step) {
  spTrackEntry* from = to->mixingFrom;
  if (!from) return;
  from->trackTime = std::max(0.0f, from->trackTime + step * from->timeScale);
  to->mixTime += std::fabs(step);
  RewindMixingFrom(from, step);
}

}  // namespace

// The result is seconds per frame, not frames per second: a playback speed of 60 gives 1/60. A
// null sprite, a speed type of 1 or a speed that is not positive falls back to the game speed.
double Skeleton_SpriteRate(const CSprite* sprite) {
  if (sprite && sprite->m_playbackSpeedType != 1 && sprite->m_playbackSpeed > 0) return 1.0 / sprite->m_playbackSpeed;
  return 1.0 / GameSpeed();
}

// Builds a whole skeleton just to measure it and frees it on return, so it is costly to call
// often. A fraction of a frame is cut off.
int32_t Skeleton_SpriteFrameCount(const CSprite* sprite) {
  if (!sprite || !sprite->m_skeleton) return 0;
  const CSkeletonInstance temporary(sprite->m_skeleton.get());  // the first animation on track 0
  return int32_t(temporary.GetTrackFrameCount(sprite, 0));
}

// A null sprite, or one without data, skips Setup. CopyConstruct relies on this and runs Setup
// itself on such an instance.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  if (sprite && sprite->m_data) Setup(sprite->m_data);
}

// The order matters: the state needs its mix table, and SetAnimation needs both. The null name
// selects the first animation. If the skeleton cannot be created the rest is skipped, which is why
// other methods test m_skeleton or m_state first.
void CSkeletonInstance::Setup(spSkeletonData* data) {
  m_data = data;
  m_skeleton = spSkeleton_create(data);
  if (!m_skeleton) return;
  m_stateData = spAnimationStateData_create(data);
  m_state = spAnimationState_create(m_stateData);
  m_state->rendererObject = this;
  m_state->listener = AnimationListener;
  if (!data->animations.empty()) SetAnimation(nullptr, true, nullptr);
  SetSkin(nullptr);
  m_bounds = spSkeletonBounds_create();
}

// The state goes before the mix table it was made with, and the skeleton before the custom
// attachments its slots may still point to.
CSkeletonInstance::~CSkeletonInstance() {
  DropCustomSkin();
  spAnimationState_dispose(m_state);
  spAnimationStateData_dispose(m_stateData);
  spSkeletonBounds_dispose(m_bounds);
  spSkeleton_dispose(m_skeleton);
  for (auto& c : m_custom) {
    Skeleton_DisposeCustomAtlas(c.atlas);
    spAttachment_dispose(c.attachment);
  }
}

// Builds a new skeleton from the source's data and then replays the source's settings on it. Call
// it on an instance made from a null sprite, because Setup assigns its pointers without freeing
// earlier ones. Sharing m_owner first keeps the data alive for the copy.
void CSkeletonInstance::CopyConstruct(const CSkeletonInstance* src) {
  m_owner = src->m_owner;
  Setup(src->m_data);
  if (!m_skeleton) return;
  // Only track 0 is carried over, by name, and it loops in the copy.
  if (const spTrackEntry* e = spAnimationState_getCurrent(src->m_state, 0))
    if (e->animation) SetAnimation(e->animation->name.c_str(), true, nullptr);
  bool inPlace = false;
  if (src->m_customSkin) {
    m_customSkin = src->m_customSkin;
    // The custom skin is shared, not duplicated, so the copy registers a use of its own.
    m_customSkin->AddUse();
    if (m_skeleton->skin == m_customSkin->m_skin) inPlace = true;
    else spSkeleton_setSkin(m_skeleton, m_customSkin->m_skin);
  } else {
    const std::string name = src->m_skeleton && src->m_skeleton->skin ? src->m_skeleton->skin->name : "";
    if (m_skeleton->skin && m_skeleton->skin->name == name) inPlace = true;
    else spSkeleton_setSkinByName(m_skeleton, name.c_str());
  }
  // A changed skin needs its slots set up again to show the new skin's attachments; a skin that
  // was already in place does not.
  if (!inPlace) spSkeleton_setSlotsToSetupPose(m_skeleton);
  // Custom attachments belong to one instance, so each is made anew from its atlas's first page
  // and region. This must come before the slots below, which may show one of them by name.
  for (const auto& c : src->m_custom) {
    const spRegionAttachment* a = c.attachment;
    const spAtlasPage* page = c.atlas->pages[0].get();
    const auto* r = static_cast<const SkeletonPageTexture*>(page->rendererObject);
    const spAtlasRegion* region = c.atlas->regions[0].get();
    const float colour[4] = {a->color.r, a->color.g, a->color.b, a->color.a};
    CreateAttachment(a->name.c_str(), page->name.c_str(), r ? r->texture : -1, float(region->width),
                     float(region->height), region->u, region->v, region->u2, region->v2, a->x, a->y, a->scaleX,
                     a->scaleY, a->rotation, colour, false);
  }
  if (src->m_skeleton)
    for (size_t i = 0; i < src->m_skeleton->slots.size() && i < m_data->slots.size(); ++i)
      if (const spAttachment* a = src->m_skeleton->slots[i]->attachment)
        SetAttachment(m_data->slots[i]->name.c_str(), a->name.c_str(), false);
  // The keys are pairs of animation pointers. They stay valid here because both instances use the
  // same data.
  for (const auto& m : src->m_stateData->mixes) spAnimationStateData_setMix(m_stateData, m.first.first, m.first.second, m.second);
  if (src->m_skeleton) {
    // Starting from the opposite x makes Repose see a move: a source at 5 starts the copy at -5,
    // so Update does not return early and the pose is applied.
    m_skeleton->x = -src->m_skeleton->x;
    Update(src->m_lastFrame, src->m_skeleton->x, src->m_skeleton->y, src->m_skeleton->scaleX, src->m_skeleton->scaleY,
           src->m_lastAngle, nullptr, nullptr);
  }
  m_lastDirection = 0;
  m_reset = false;
}

// The result tells whether track 0 goes on with its frame count through a mix. It is not a success
// flag: a missing animation, another track and a switch without a mix all give false. A null name
// is accepted on track 0 only.
bool CSkeletonInstance::SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance) {
  if (!m_data || !m_state || track < 0) return false;
  spAnimation* a = nullptr;
  if (name) a = spSkeletonData_findAnimation(m_data, name);
  else if (track == 0 && !m_data->animations.empty()) a = m_data->animations[0].get();
  if (!a) return false;
  const spTrackEntry* current = spAnimationState_getCurrent(m_state, track);
  // Two animations without a mix between them are separated by the empty animation. With an image
  // speed of 0 the frame stands still and gives Repose no step, so the state is nudged by 0.001
  // seconds here.
  if (current && current->animation && spAnimationStateData_getMix(m_stateData, current->animation, a) == 0) {
    spAnimationState_setEmptyAnimation(m_state, track, 0);
    const SkeletonHost& host = Skeleton_GetHost();
    if (instance && host.imageSpeed && host.imageSpeed(instance) == 0) spAnimationState_update(m_state, 0.001f);
  }
  const spTrackEntry* e = spAnimationState_setAnimation(m_state, track, a, loop);
  if (track != 0) return false;
  bool result = true;
  // Without a mix the frame count starts over and m_reset forces the next pose. With one,
  // m_lastFrame stays, so a sprite at frame 12 continues from 12.
  if (e->mixDuration == 0) {
    m_lastFrame = 0;
    m_reset = true;
    result = false;
  }
  m_currentAnimation = a;
  return result;
}

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance) {
  return SetAnimationExt(name, 0, loop, instance);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  if (m_state && track >= 0 && size_t(track) < m_state->tracks.size()) spAnimationState_clearTrack(m_state, track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
  if (m_stateData) spAnimationStateData_setMixByName(m_stateData, from, to, seconds);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
  if (!ValidTrack(m_state, track)) return "";
  const spAnimation* a = m_state->tracks[size_t(track)]->animation;
  return a ? a->name : "";
}

// The count follows the sprite's own speed: an animation of one second has 30 frames at 30 and 60
// at 60.
float CSkeletonInstance::GetTrackFrameCount(const CSprite* sprite, int32_t track) const {
  if (!ValidTrack(m_state, track)) return 0;
  const spTrackEntry* e = m_state->tracks[size_t(track)];
  return e->animation ? float(double(e->animation->duration) / Skeleton_SpriteRate(sprite)) : 0;
}

// The rate is cut to a whole number, so one below 1 counts as none. Track time keeps growing over
// loops, hence the wrap: 31/30 seconds of a one second animation is frame 1.
float CSkeletonInstance::GetFrame(int32_t track) const {
  const float rate = float(int32_t(FrameRate()));
  if (!ValidTrack(m_state, track) || rate <= 0) return 0;
  const spTrackEntry* e = m_state->tracks[size_t(track)];
  return Wrap(rate * e->trackTime, rate * (e->animation ? e->animation->duration : 0));
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
  const float rate = float(int32_t(FrameRate()));
  if (!ValidTrack(m_state, track) || rate <= 0) return;
  spTrackEntry* e = m_state->tracks[size_t(track)];
  e->trackTime = Wrap(frame, rate * (e->animation ? e->animation->duration : 0)) / rate;
  // The frame passed to the next Update may be unchanged, so the flag is what makes the new time
  // visible.
  m_reset = true;
}

// A looping track is never finished, however long it has played.
bool CSkeletonInstance::IsFinished(int32_t track) const {
  if (!ValidTrack(m_state, track)) return false;
  const spTrackEntry* e = m_state->tracks[size_t(track)];
  return !e->loop && e->animation && e->trackTime >= e->animation->duration;
}

bool CSkeletonInstance::IsLooping(int32_t track) const {
  return ValidTrack(m_state, track) && m_state->tracks[size_t(track)]->loop;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const spAnimation* a = m_data ? spSkeletonData_findAnimation(m_data, name) : nullptr;
  if (!a) {
    DebugConsolePrintf("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const {
  const spAnimation* a = m_data ? spSkeletonData_findAnimation(m_data, name) : nullptr;
  if (!a) {
    DebugConsolePrintf("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  // Adding a half rounds to the nearest frame: 2 seconds at 30 is 60.5 before the cut, so 60.
  return int32_t(float(int32_t(FrameRate())) * a->duration + 0.5f);
}

bool CSkeletonInstance::GetEventFrames(const char* animation, const char* event, std::vector<float>* frames) const {
  const spAnimation* a = m_data ? spSkeletonData_findAnimation(m_data, animation) : nullptr;
  if (!a) {
    DebugConsolePrintf("WARNING: Could not find animation \"%s\"\n", animation);
    return false;
  }
  if (a->timelines.empty()) {
    DebugConsolePrintf("WARNING: Animation \"%s\" has no timelines\n", animation);
    return false;
  }
  const spTimeline* events = nullptr;
  for (const auto& t : a->timelines)
    if (t->type == SP_TIMELINE_EVENT) {
      events = t.get();
      break;
    }
  if (!events) {
    DebugConsolePrintf("WARNING: Could not find any events in animation \"%s\"\n", animation);
    return false;
  }
  const double rate = FrameRate();
  frames->clear();
  for (const spEvent& e : events->eventKeys)
    if (e.data && e.data->name == event) frames->push_back(float(rate * e.time));
  if (frames->empty()) {
    DebugConsolePrintf("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event, animation);
    return false;
  }
  return true;
}

// The shared part of every pose: time steps from frame changes, then the skeleton placed.
bool CSkeletonInstance::Repose(float frame, float x, float y, float xscale, float yscale, float angle,
                               double secondsPerFrame, bool force) {
  // The frame is compared with a tolerance, while placement and angle below are compared exactly.
  const bool changed = std::fabs(m_lastFrame - frame) > float(g_CompareEpsilon);
  spSkeleton* s = m_skeleton;
  if (!(force || m_reset || changed || x != s->x || y != s->y || xscale != s->scaleX || yscale != s->scaleY ||
        angle != m_lastAngle))
    return false;
  const spTrackEntry* t0 = spAnimationState_getCurrent(m_state, 0);
  // The animation's length in frames, or 0 when track 0 plays nothing.
  const float n = t0 && t0->animation ? float(double(t0->animation->duration) / secondsPerFrame) : 0;
  float v = Wrap(frame, n), w = Wrap(m_lastFrame, n);
  // With no length there is no frame step to compute, so a reset advances the state by one whole
  // second.
  if (m_reset && n == 0) {
    spAnimationState_update(m_state, 1);
  } else if (changed && w != v) {
    int32_t direction = v > w ? 1 : -1;
    // A jump of half the animation or more crossed the loop point: keep going the way the
    // animation went. Shorter steps go where they point, so stepping back rewinds.
    if (!(std::fabs(v - w) < n / 2)) {
      // Example with 30 frames: from 29 to 1 after a forward step, v becomes 31 and the step is 2
      // frames, not -28. Going backwards from 1 to 29, w becomes 31 and the step is -2. With no
      // known direction the difference is taken as it is.
      direction = 0;
      if (m_lastDirection > 0 && w > v) v += n;
      else if (m_lastDirection < 0 && v > w) w += n;
    }
    const float step = float(double(v - w) * secondsPerFrame);
    // Rewinding moves the track times by hand, on all tracks and their mixes.
    if (step < 0) {
      for (spTrackEntry* e : m_state->tracks) {
        if (!e) continue;
        e->trackTime += step;
        RewindMixingFrom(e, step);
        if (e->trackTime < 0) {
          const float d = e->animation ? e->animation->duration : 0;
          // A looping track re-enters from its end: -0.1 in a one second animation becomes 0.9. A
          // track that does not loop stops at 0.
          e->trackTime = e->loop && d > 0 ? d - std::fmod(-e->trackTime, d) : 0;
        }
      }
      spAnimationState_update(m_state, 0);
    } else {
      spAnimationState_update(m_state, step);
    }
    // A long jump stores 0 here, so a short step is needed before another jump can be read as
    // crossing the loop.
    m_lastDirection = direction;
    m_lastFrame = frame;
  }
  // Applied even when only the placement changed.
  spAnimationState_apply(m_state, s);
  s->x = x, s->y = y, s->scaleX = xscale, s->scaleY = yscale;
  m_lastAngle = angle;
  m_reset = false;
  return true;
}

// Returns whether a new pose was made, but with an instance event 58 is sent either way. Without a
// sprite the instance's current one is looked up, as its speed sets the length of a frame.
bool CSkeletonInstance::Update(float frame, float x, float y, float xscale, float yscale, float angle,
                               CInstance* instance, const CSprite* sprite) {
  if (!m_skeleton) return false;
  if (!sprite && instance && Draw_GetInstanceAccess().instance) {
    int32_t index = -1;
    SpriteInstanceDraw d{};
    if (Draw_GetInstanceAccess().instance(instance, &index, &d)) sprite = Sprite_Get(index);
  }
  const bool posed = Repose(frame, x, y, xscale, yscale, angle, Skeleton_SpriteRate(sprite), false);
  if (!posed && !instance) return false;
  if (instance && Skeleton_GetHost().performEvent) Skeleton_GetHost().performEvent(instance, 58);
  // Comes after the event so that bones moved by its handler count in the bounds.
  UpdateBounds();
  return posed;
}

// For callers that know their own frame length; it sends no event 58.
bool CSkeletonInstance::Pose(float frame, float x, float y, float xscale, float yscale, float angle,
                             double secondsPerFrame) {
  if (!m_skeleton) return false;
  const bool posed = Repose(frame, x, y, xscale, yscale, angle, secondsPerFrame, false);
  if (posed) UpdateBounds();
  return posed;
}

// ---------------------------------------------------------------- instances' skeletons

namespace {
// Instances may be unlinked a second time on the collector thread; the table is locked.
std::mutex g_tableLock;
// An instance's own skeleton, and the second one of a skeletal collision mask.
enum Use : int32_t { kOwn = 0, kMask = 1 };
// An instance can have two entries, one for each use. The sprite index is kept to notice when the
// instance changes its sprite.
struct Owned {
  Use use;
  int32_t sprite;
  std::shared_ptr<CSkeletonInstance> skeleton;
};
// Take g_tableLock before calling this and hold it while using the reference.
std::vector<std::pair<CInstance*, Owned>>& Table() {
  static std::vector<std::pair<CInstance*, Owned>> t;
  return t;
}

// Returns the stored skeleton if it still fits the sprite, otherwise removes it and makes a new
// one. An outdated entry goes even when the new sprite is not skeletal, in which case the result
// is null.
std::shared_ptr<CSkeletonInstance> Hold(CInstance* instance, Use use, int32_t index) {
  const CSprite* sprite = Sprite_Get(index);
  const bool skeletal = sprite && sprite->m_kind == SPRITE_SKELETAL && sprite->m_skeleton;
  std::shared_ptr<CSkeletonInstance> released;  // freed outside the lock
  const std::lock_guard<std::mutex> lock(g_tableLock);
  auto& t = Table();
  for (auto it = t.begin(); it != t.end(); ++it) {
    if (it->first != instance || it->second.use != use) continue;
    // Still the sprite's skeleton: a deleted, replaced or reassigned sprite has other data
    // (or none), and a skeleton made from the old data must not be posed as this one.
    if (skeletal && it->second.sprite == index && it->second.skeleton->m_owner == sprite->m_skeleton)
      return it->second.skeleton;
    released = std::move(it->second.skeleton);
    t.erase(it);
    break;
  }
  if (!skeletal) return nullptr;
  auto s = std::make_shared<CSkeletonInstance>(sprite->m_skeleton.get());
  // Sharing the sprite's data keeps it alive as long as the skeleton, and is what the comparison
  // above checks next time.
  s->m_owner = sprite->m_skeleton;
  t.push_back({instance, {use, index, s}});
  return s;
}
}  // namespace

std::shared_ptr<CSkeletonInstance> Skeleton_HoldForInstance(CInstance* instance) {
  if (!instance || !Draw_GetInstanceAccess().instance) return nullptr;
  int32_t index = -1;
  SpriteInstanceDraw d{};
  if (!Draw_GetInstanceAccess().instance(instance, &index, &d)) return nullptr;
  return Hold(instance, kOwn, index);
}

std::shared_ptr<CSkeletonInstance> Skeleton_HoldForMask(CInstance* instance, int32_t mask) {
  return instance ? Hold(instance, kMask, mask) : nullptr;
}

// The temporary shared pointer ends here, so the table alone keeps the result alive. Use the Hold
// form where the entry could be removed meanwhile.
CSkeletonInstance* Skeleton_ForInstance(CInstance* instance) { return Skeleton_HoldForInstance(instance).get(); }

// Drops both the own and the mask skeleton; a second call finds nothing and does no harm. The
// released pointers are declared before the lock, so the skeletons are destroyed after it is let
// go.
void Skeleton_ForgetInstance(CInstance* instance) {
  std::vector<std::shared_ptr<CSkeletonInstance>> released;
  const std::lock_guard<std::mutex> lock(g_tableLock);
  auto& t = Table();
  for (auto it = t.begin(); it != t.end();) {
    if (it->first != instance) {
      ++it;
      continue;
    }
    released.push_back(std::move(it->second.skeleton));
    it = t.erase(it);
  }
}

// Copies the own skeleton only; a mask skeleton is made again when asked for. The copying happens
// between two short locks because it poses the skeleton, and std::mutex cannot be taken twice by
// one thread. The shared pointer keeps the source alive in between.
void Skeleton_CopyInstance(CInstance* copy, CInstance* source) {
  Skeleton_ForgetInstance(copy);
  std::shared_ptr<CSkeletonInstance> from;
  int32_t index = -1;
  {
    const std::lock_guard<std::mutex> lock(g_tableLock);
    for (auto& e : Table())
      if (e.first == source && e.second.use == kOwn) from = e.second.skeleton, index = e.second.sprite;
  }
  if (!from) return;
  auto s = std::make_shared<CSkeletonInstance>(nullptr);
  s->CopyConstruct(from.get());
  const std::lock_guard<std::mutex> lock(g_tableLock);
  Table().push_back({copy, {kOwn, index, std::move(s)}});
}

// Swapping empties the table at once and leaves the destruction until the lock is released.
void Skeleton_ForgetAllInstances() {
  std::vector<std::pair<CInstance*, Owned>> released;
  const std::lock_guard<std::mutex> lock(g_tableLock);
  released.swap(Table());
}
