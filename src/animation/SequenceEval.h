#pragma once
// Track evaluation: the per-instance tree of evaluation nodes (one per non-parameter track),
// the parameter values written into them, their matrices, and the key lookups that evaluation,
// events and drawing share. Main thread only.
#include <cstdint>

#include "animation/Sequence.h"

class CSequence;
class CSequenceInstance;

// Parameter kinds of parameter tracks (their subType); a kind's bit is 1 << kind.
enum SequenceParamKind : int32_t {
  kParamNone = 0,
  kParamGain = 5,
  kParamPitch = 6,
  kParamFalloff = 7,
  kParamRotation = 8,
  kParamBlendAdd = 9,
  kParamBlendMultiply = 10,
  kParamMask = 12,
  kParamSubject = 13,
  kParamPosition = 14,
  kParamScale = 15,
  kParamOrigin = 16,
  kParamImageSpeed = 17,
  kParamImageIndex = 18,
  kParamFrameSize = 20,
  kParamCharacterSpacing = 21,
  kParamLineSpacing = 22,
  kParamParagraphSpacing = 23,
};
constexpr uint32_t ParamBit(int32_t kind) { return 1u << kind; }
// The parameter kind of a track name (case-insensitive), 0 for none.
int32_t Sequence_ParamKindOfName(const char* name);
// Recomputes `track`'s subType from its name.
void SequenceTrack_UpdateSubType(CSequenceBaseTrack* track);

// Other-flags bits of a node.
enum EvalNodeFlags : uint32_t {
  kNodeXOriginSet = 1,
  kNodeYOriginSet = 2,
  kNodeImageSpeedSet = 4,
  kNodeImageIndexSet = 8,
};

class TrackEvalNode : public CSequenceBaseClass {
 public:
  TrackEvalNode();
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  // Every value back to its default (the links are kept).
  void InitValues();
  // Identity times the local transform: -origin (when non-zero), scale, rotation, position.
  void BuildLocalMatrix();

  CSequenceBaseTrack* m_pTrack = nullptr;
  TrackEvalNode* m_pNext = nullptr;
  TrackEvalNode* m_pParent = nullptr;
  TrackEvalNode* m_pFirstChild = nullptr;

  float matrix[16] = {};  // rows; translation in the fourth row
  float lastHead = -1;    // head of the last parameter evaluation
  uint32_t setMask = 0;
  uint32_t creationMask = 0xFFFFFFFFu;
  uint32_t otherFlags = 0;
  float posx = 0, posy = 0;
  float rotation = 0;  // degrees
  float scalex = 1, scaley = 1;
  float colormultiply[4] = {1, 1, 1, 1};  // red, green, blue, alpha; 0 to 1
  float coloradd[4] = {0, 0, 0, 0};
  float xorigin = 0, yorigin = 0;
  float gain = 1, pitch = 1, falloff = 0;
  float imageindex = 0, imagespeed = 1;
  float integratedFrames = -1;  // frames the image speed added up to since the key began

  // Graphic.
  int32_t spriteIndex = 0;
  // Audio.
  int32_t emitterIndex = 0;
  int32_t soundIndex = 0;
  // Instance.
  int32_t instanceID = 0;
  // Nested sequence.
  CSequence* sequence = nullptr;
  int32_t sequenceID = 0;
  // Text.
  float frameSizeX = 0, frameSizeY = 0;
  float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

// ---------------------------------------------------------------- key lookups

// The key covering `t` (a stretched key reaches the next key's start; the last stretched key
// has no end); at t == end the last key is found when its span ends exactly there. -1 none.
int32_t KeyFrameStore_FindKeyAtTime(const IKeyframeStore* store, float t, float end);
// A key's length for local-time clamping: its length, or for a stretched key (next start, or
// `end` for the last) - start - 1.
float KeyFrameStore_GetKeyLength(const IKeyframeStore* store, int32_t key, float end);
// Start, length and stretch of key i of any store (false outside).
bool KeyFrameStore_KeySpan(const IKeyframeStore* store, int32_t i, float& start, float& length, bool& stretch);
// The key object of keyframe i's first channel (lowest occupied slot), or null.
CTrackKeyBase* KeyFrameStore_FirstChannel(const IKeyframeStore* store, int32_t i);
// Every channel key of keyframe i in slot order.
int32_t KeyFrameStore_Channels(const IKeyframeStore* store, int32_t i, CTrackKeyBase** out, int32_t max);
// The keyframe object i (for the evaluation path).
CSequenceBaseClass* KeyFrameStore_Keyframe(const IKeyframeStore* store, int32_t i);

// ---------------------------------------------------------------- parameters

// Channel c of a real or colour track at time t in a sequence of length L. False when the
// track is disabled or has no points.
bool SequenceParameterTrack_EvaluateChannel(CSequenceParameterTrack* track, int32_t c, float t, float L, float& out);
// The integral of channel c over [from, to] (0 for an empty or backward interval).
bool SequenceParameterTrack_IntegrateChannel(CSequenceParameterTrack* track, int32_t c, float from, float to,
                                             float L, float& out);
bool SequenceRealTrack_Evaluate(CSequenceBaseTrack* track, int32_t c, float t, float L, float& out);
bool SequenceColorTrack_Evaluate(CSequenceBaseTrack* track, float t, float L, uint32_t& out);
// The fractional sprite frame of a sprite-frames track at t, -1 where no key covers it.
float SequenceSpriteFramesTrack_GetFrameAtTime(CSequenceBaseTrack* track, float t);
// Parameter sub-tracks of `track` into `node`, with the inherited mask.
void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t inherited);

// ---------------------------------------------------------------- trees

// Evaluates one list of tracks into the nodes at `slot` (write barrier through `owner`).
void Sequence_EvaluateTracks(CSequenceInstance* inst, CSequence* seq, TrackEvalNode** slot, ZQObjectBase* owner,
                             TrackEvalNode* parent, const float* world, CSequenceBaseTrack* parentTrack,
                             CSequenceBaseTrack* first, float head, float prevHead, float direction, bool force);
// The evaluate hook of playback: the instance's whole tree at its head.
void Sequence_EvaluateInstance(CSequenceInstance* inst, CSequence* seq, const float* matrix, float head,
                               float prevHead, float direction);

// What the kind-specific work of tracks needs from the runner; any may be null.
struct SequenceTrackHooks {
  bool (*spriteExists)(int32_t sprite) = nullptr;
  // The sprite's origin, its carried sequence (null none) and its frame count.
  void (*spriteInfo)(int32_t sprite, int32_t& xorigin, int32_t& yorigin, CSequence*& seq, int32_t& frames) = nullptr;
  void (*audioTrack)(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* world,
                     CSequenceBaseTrack* track, float head, float prevHead, float direction) = nullptr;
  void (*instanceTrack)(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* world,
                        CSequenceBaseTrack* track, float head) = nullptr;
  void (*particleTrack)(CSequenceInstance* inst, const float* world, CSequenceBaseTrack* track, float head,
                        float length) = nullptr;
  double (*measuredFps)() = nullptr;
  double (*targetFps)() = nullptr;
};
SequenceTrackHooks& Sequence_TrackHooks();
// Frames counted in this sequence, as frames of a sprite's own sequence brought into its length.
float Sequence_SpriteLocalFrames(const CSequence* spriteSeq, const CSequence* seq, float frames);
