#pragma once
// Sequences: the key classes of every track kind, the track classes, the sequence asset, the
// sequence instance that plays one on a layer, and the global tables of both. Playback is in
// SequenceInstance.cpp; what needs instances and audio is reached through SequenceHooks, which
// the runner installs. Main thread only.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "animation/KeyframeStore.h"
#include "animation/SequenceTrack.h"

// ---------------------------------------------------------------- keys

class CGraphicTrackKey : public CTrackKeyBase {
 public:
  CGraphicTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassGraphic); }
  int32_t m_spriteIndex = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
 public:
  CAudioTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassAudio); }
  int32_t m_soundIndex = -1;
  int32_t m_emitterIndex = -1;
  int32_t m_playbackMode = 0;
};

class CColorTrackKey : public CTrackKeyBase {
 public:
  CColorTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassColour); }
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  CAnimCurve* GetCurve() const;
  uint32_t m_colour = 0xFFFFFFFFu;
  int32_t m_embeddedCurve = 0;
  int32_t m_curveId = -1;
  CAnimCurve* m_pCurve = nullptr;
};

class CBoolTrackKey : public CTrackKeyBase {
 public:
  CBoolTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassBool); }
  bool m_value = false;
};

class CStringTrackKey : public CTrackKeyBase {
 public:
  CStringTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassString); }
  ~CStringTrackKey() override;
  char* m_value = nullptr;
};

class CSequenceTrackKey : public CTrackKeyBase {
 public:
  CSequenceTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassSequence); }
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  int32_t m_sequence = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
 public:
  CSpriteFramesTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassSpriteFrames); }
  int32_t m_imageIndex = 0;
};

class CInstanceTrackKey : public CTrackKeyBase {
 public:
  CInstanceTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassInstance); }
  int32_t m_objectIndex = -1;
};

class CTextTrackKey : public CTrackKeyBase {
 public:
  CTextTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassText); }
  ~CTextTrackKey() override;
  int32_t AlignmentH() const { return m_alignment & 0xFF; }
  int32_t AlignmentV() const { return (m_alignment >> 8) & 0xFF; }
  char* m_text = nullptr;
  bool m_wrap = false;
  int32_t m_alignment = 0;
  int32_t m_fontIndex = -1;
};

class CParticleTrackKey : public CTrackKeyBase {
 public:
  CParticleTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassParticle); }
  int32_t m_particleSystemIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
 public:
  CMessageEventKey() { SequenceKey_BindScriptClass(this, kKeyClassMessageEvent); }
  ~CMessageEventKey() override;
  // Takes copies of the texts.
  void SetEvents(const char* const* texts, int32_t count);
  int32_t m_eventCount = 0;
  char** m_pEvents = nullptr;
};

class CMomentEventKey : public CTrackKeyBase {
 public:
  CMomentEventKey();  // the script member "event" starts as -1
  ~CMomentEventKey() override;
  char* m_event = nullptr;  // the function name until preparation binds it
};

// ---------------------------------------------------------------- tracks

enum SequenceTrackType : int32_t {
  kTrackGraphic = 1,
  kTrackAudio = 2,
  kTrackReal = 3,
  kTrackColour = 4,
  kTrackBool = 5,
  kTrackString = 6,
  kTrackSequence = 7,
  kTrackClipMask = 8,
  kTrackClipMaskMask = 9,
  kTrackClipMaskSubject = 10,
  kTrackGroup = 11,
  kTrackSpriteFrames = 13,
  kTrackInstance = 14,
  kTrackText = 17,
  kTrackParticle = 18,
};

// Gives a track the script class of its type.
void SequenceTrack_BindScriptClass(CSequenceBaseTrack* track);

// A track of `Base` with its own keyframe store of `Key` keys, made with the track.
template <class Key, class Base = CSequenceBaseTrack>
class CSequenceTrackWithKeys : public Base {
 public:
  using KeyType = Key;
  using Store = CKeyFrameStore<Key*>;
  explicit CSequenceTrackWithKeys(int32_t type) : m_pStore(new Store()) {
    this->m_type = type;
    GC_WriteBarrier(this, m_pStore);
    SequenceTrack_BindScriptClass(this);
  }
  IKeyframeStore** GetKeyframeStoreSlot() override { return reinterpret_cast<IKeyframeStore**>(&m_pStore); }
  IKeyframeStore* GetKeyframeStore() override { return m_pStore; }
  Store* m_pStore;
};

struct ParamPoint {
  float t, v;
};
class CSequenceParameterTrack : public CSequenceBaseTrack {
 public:
  int32_t m_interpolation = 0;  // 0 hold, 1 linear
  // Per channel: its points, and -1 never requested, 0 requested, else the point count.
  std::vector<std::vector<ParamPoint>> m_points;
  std::vector<int32_t> m_built;
  int32_t m_pointsCheckStamp = 0;
  int32_t m_pointsNewestStamp = 0;
};

class CSequenceRealTrack : public CSequenceTrackWithKeys<CRealTrackKey, CSequenceParameterTrack> {
 public:
  CSequenceRealTrack() : CSequenceTrackWithKeys(kTrackReal) {}
};
class CSequenceColorTrack : public CSequenceTrackWithKeys<CColorTrackKey, CSequenceParameterTrack> {
 public:
  CSequenceColorTrack() : CSequenceTrackWithKeys(kTrackColour) {}
};

#define KF_KEYED_TRACK(Name, Key, Type)                       \
  class Name : public CSequenceTrackWithKeys<Key> {           \
   public:                                                    \
    Name() : CSequenceTrackWithKeys(Type) {}                  \
  };
KF_KEYED_TRACK(CSequenceGraphicTrack, CGraphicTrackKey, kTrackGraphic)
KF_KEYED_TRACK(CSequenceAudioTrack, CAudioTrackKey, kTrackAudio)
KF_KEYED_TRACK(CSequenceBoolTrack, CBoolTrackKey, kTrackBool)
KF_KEYED_TRACK(CSequenceStringTrack, CStringTrackKey, kTrackString)
KF_KEYED_TRACK(CSequenceSequenceTrack, CSequenceTrackKey, kTrackSequence)
KF_KEYED_TRACK(CSequenceSpriteFramesTrack, CSpriteFramesTrackKey, kTrackSpriteFrames)
KF_KEYED_TRACK(CSequenceInstanceTrack, CInstanceTrackKey, kTrackInstance)
KF_KEYED_TRACK(CSequenceTextTrack, CTextTrackKey, kTrackText)
KF_KEYED_TRACK(CSequenceParticleTrack, CParticleTrackKey, kTrackParticle)
#undef KF_KEYED_TRACK

#define KF_PLAIN_TRACK(Name, Type)         \
  class Name : public CSequenceBaseTrack { \
   public:                                 \
    Name() {                               \
      m_type = Type;                       \
      SequenceTrack_BindScriptClass(this); \
    }                                      \
  };
KF_PLAIN_TRACK(CSequenceClipMaskTrack, kTrackClipMask)
KF_PLAIN_TRACK(CSequenceClipMask_MaskTrack, kTrackClipMaskMask)
KF_PLAIN_TRACK(CSequenceClipMask_SubjectTrack, kTrackClipMaskSubject)
KF_PLAIN_TRACK(CSequenceGroupTrack, kTrackGroup)
#undef KF_PLAIN_TRACK

// The track class of a model name (the text after the product prefix), or null for a name
// that is none of the fifteen.
CSequenceBaseTrack* SequenceTrack_CreateByModel(const char* model);
// Puts `track` at the front of `parent`'s sub-tracks.
void SequenceTrack_AddSubTrackFront(CSequenceBaseTrack* parent, CSequenceBaseTrack* track);

// ---------------------------------------------------------------- sequences

enum SequenceLoopMode : int32_t { kSequencePlayOnce = 0, kSequenceLoop = 1, kSequencePingPong = 2 };
// Speed type 1 counts frames per game frame; anything else frames per second.
constexpr int32_t kSpeedFramesPerGameFrame = 1;

using MessageEventStore = CKeyFrameStore<CMessageEventKey*>;
using MomentStore = CKeyFrameStore<CMomentEventKey*>;

class CSequence : public CSequenceBaseClass {
 public:
  CSequence();
  ~CSequence() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void AddTrackFront(CSequenceBaseTrack* track);
  // The distinct object indices of the instance tracks, first met first: tracks in list order,
  // each before its sub-tracks, nested sequences entered through their sequence tracks.
  std::vector<int32_t> GetObjects() const;

  int32_t m_index = 0;
  char* m_name = nullptr;
  int32_t m_loopmode = kSequencePlayOnce;
  float m_playbackSpeed = 30;
  int32_t m_playbackSpeedType = 0;
  float m_length = 0;
  float m_xorigin = 0, m_yorigin = 0;
  float m_volume = 1;
  bool m_fromGameData = false;
  MessageEventStore* m_pMessageEvents;
  MomentStore* m_pMoments;
  CSequenceBaseTrack* m_pFirstTrack = nullptr;
  CSequenceBaseTrack* m_pLastTrack = nullptr;
  int32_t m_eventMapCount = 0;
  CHashMap<int32_t, int32_t>* m_pEventMap;  // event id -> function index
};

void Sequence_BindScriptClass(CSequence* seq);

// The member that holds the method of event id 0 to 6, or null.
const char* Sequence_EventMemberName(int32_t id);

// ---------------------------------------------------------------- instances

// The objects on the evaluation stack when a channel was reached.
using EvalPath = std::vector<ZQObjectBase*>;
uint32_t EvalPath_Hash(const EvalPath& path);
struct EvalPathHasher {
  size_t operator()(const EvalPath& path) const { return EvalPath_Hash(path); }
};
EvalPath SequenceEvalStack_Copy();

struct DrivenInstanceEntry {
  CInstanceTrackKey* key = nullptr;
  int32_t objectIndex = -1;  // an override still to be made
  int32_t instanceId = -1;
  bool created = false;      // the sequence made it and destroys it on release
};

struct SequenceAudioEntry {
  int32_t voice = -1;
  int32_t direction = 1;
  int64_t emitter = -1;
};

class CSequenceInstance : public CSequenceBaseClass {
 public:
  CSequenceInstance();
  ~CSequenceInstance() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void PreFree() override;  // voices stopped, emitters freed

  // The workers of layer_sequence_pause and layer_sequence_play.
  void Pause();
  void Play();
  // After Play: a finished instance starts again from its end in its direction.
  void Restart(const CSequence* sequence);

  int32_t m_id = -1;
  ZQObjectBase* m_pEvalNodes = nullptr;
  int32_t m_sequence = -1;
  float m_headPosition = 0;
  float m_prevHeadPosition = 0;
  float m_headDirection = 1;
  float m_speedScale = 1;
  float m_volume = 1;
  bool m_paused = false;
  bool m_finished = false;
  bool m_started = false;
  bool m_wrapped = false;
  int32_t m_elementId = -1;
  std::unordered_map<EvalPath, SequenceAudioEntry, EvalPathHasher> m_audio;
  std::unordered_map<EvalPath, DrivenInstanceEntry, EvalPathHasher> m_driven;
  std::unordered_map<int32_t, int32_t> m_particles;         // track id -> particle system
  // track id -> the keyframe channel the track's system was made for (compared, never followed)
  std::unordered_map<int32_t, const CTrackKeyBase*> m_particleChannels;
};

// What playback needs from the runner and the audio engine, and what later stages hook in.
// Any hook may be null.
struct SequenceHooks {
  // First update: driven instances, then audio emitters, for the sequence's tracks (the
  // sequence is on the evaluation stack). `layerId` is the element's layer, -1 none.
  void (*prepareInstances)(CSequenceInstance* inst, CSequenceBaseTrack* tracks, int32_t layerId) = nullptr;
  void (*prepareAudio)(CSequenceInstance* inst, CSequenceBaseTrack* tracks) = nullptr;
  // Finish and pause: the in-sequence flags and links of the driven instances.
  void (*setDrivenFlags)(CSequenceInstance* inst, bool flag) = nullptr;
  // Audio: stop a voice, pause or resume it, whether it is paused; emitters.
  void (*stopVoice)(int32_t voice) = nullptr;
  void (*pauseVoice)(int32_t voice) = nullptr;
  void (*resumeVoice)(int32_t voice) = nullptr;
  bool (*voicePaused)(int32_t voice) = nullptr;
  bool (*emitterExists)(int64_t emitter) = nullptr;
  void (*freeEmitter)(int64_t emitter) = nullptr;
  // Destruction: release every driven instance, and destroy what the sequence made when asked.
  void (*releaseInstances)(CSequenceInstance* inst, bool destroyCreated) = nullptr;
  void (*destroyParticleSystem)(int32_t system) = nullptr;
  // The live instance of an id, for marking what a sequence instance drives.
  ZQObjectBase* (*findInstance)(int32_t id) = nullptr;
  // Track evaluation and event collection of one update.
  void (*evaluate)(CSequenceInstance* inst, CSequence* seq, const float* matrix, float head, float prevHead,
                   float direction) = nullptr;
  void (*collectEvents)(CSequenceInstance* inst, CSequence* seq, float head, float prevHead, double fps) = nullptr;
};
SequenceHooks& Sequence_Hooks();
void SequenceInstance_BindScriptClass(CSequenceInstance* inst);

// Where a sequence element stands, for one update.
struct SequenceElementPlacement {
  float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
  float layerX = 0, layerY = 0;
  int32_t layerId = -1;
  uint32_t updateRequest = 0;  // non-zero forces one update
  uint32_t blend = 0xFFFFFFFFu;  // the element's colour (low 24 bits) and alpha
  float alpha = 1;
};
// The placement of the update running now (null outside one): track work reads the element.
const SequenceElementPlacement* Sequence_CurrentPlacement();

// Applies the loop mode to `head` (and `direction` for ping-pong); `finished` is always cleared
// first.
void Sequence_WrapHeadPosition(const CSequence* seq, float& head, float& direction, bool& finished, bool& wrapped);
// The advance of one update at the game's target rate `fps`.
float Sequence_Step(const CSequence* seq, double fps);
// The element matrix (row-major, row vectors): origin, scale, rotation, position.
void Sequence_ElementMatrix(const CSequence* seq, const SequenceElementPlacement& at, float* matrix);
// One update of a sequence instance (the worker of an element's update). False when it did
// not run (finished, paused, no sequence).
bool SequenceInstance_Update(CSequenceInstance* inst, const SequenceElementPlacement& at, bool redrawOnly, double fps);

// ---------------------------------------------------------------- tables

class CSequenceManager {
 public:
  static CSequence* CreateSequence();
  static CSequenceInstance* CreateInstance();
  static CSequence* GetSequence(int32_t id);
  static CSequenceInstance* GetInstance(int32_t id);
  static bool ContainsSequence(const CSequence* seq);
  static CSequence* FindSequenceByName(const char* name);
  static void DestroySequence(CSequence* seq);
  // Releases the driven instances (destroying those it made unless told not to: its room is
  // going with them), the emitters and particle systems, then frees the instance.
  static void DestroyInstance(CSequenceInstance* inst, bool destroyCreated = true);
  static int32_t SequenceCount();
  static int32_t SequenceCapacity();
  static int32_t InstanceCount();
  static void Clear();  // every instance
};

bool Sequence_Exists(int32_t index);
int32_t Sequence_FindByName(const char* name);
const char* Sequence_GetName(int32_t index);
// A sequence outside the table (a sprite's) kept alive until Sequence_FreeAll.
void Sequence_KeepLoose(CSequence* seq);
// Every sequence, every instance, every curve.
void Sequence_FreeAll();
// Sequences read from the game data file.
extern int32_t g_SequencesFromData;
