// The work of audio and instance tracks during sequence evaluation, and the sprites graphic
// tracks read: the runner side of the track hooks.
#include <cmath>

#include "animation/SequenceEval.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioSystem.h"
#include "drawing/CSprite.h"
#include "runner/CInstance.h"
#include "runner/MainLoop.h"
#include "runner/SequenceDriven.h"
#include "runtime/GarbageCollector.h"

namespace {

using StackEntry = SequenceEvalStackEntry;

// Size of the key arrays on the stack; it is also passed to KeyFrameStore_Channels as the limit.
constexpr int32_t kMaxChannels = 64;

// Falls back to 30 when the main loop has no positive target rate, so callers never get zero.
double TargetFps() {
  const int32_t fps = MainLoop_TargetFrameRate();
  return fps > 0 ? fps : 30.0;
}

// Walks every key of the track, not just the active one, because voices of keys the head has left
// must be stopped here. Voices live in the instance's m_audio entries and carry over between
// updates.
void AudioTrack(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* world,
                CSequenceBaseTrack* track, float head, float prevHead, float direction) {
  node->emitterIndex = node->soundIndex = -1;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  if (!store || !inst || !seq) return;
  int32_t active = KeyFrameStore_FindKeyAtTime(store, head, seq->m_length);
  // With no active key the loop below stops every voice of the track. Returning early instead
  // would leave them playing.
  if (inst->m_paused || inst->m_finished || track->FindTag(kTagInvisible)) active = -1;
  const float gain = inst->m_volume * node->gain * seq->m_volume;
  for (int32_t i = 0, n = store->GetKeyframeCount(); i < n; ++i) {
    StackEntry frame(KeyFrameStore_Keyframe(store, i));
    CTrackKeyBase* keys[kMaxChannels];
    const int32_t count = KeyFrameStore_Channels(store, i, keys, kMaxChannels);
    for (int32_t c = 0; c < count; ++c) {
      auto* key = static_cast<CAudioTrackKey*>(keys[c]);
      StackEntry channel(key);
      // The map key is the evaluation stack's current path, so the keyframe and channel entries
      // above must still be in scope here. A path without an entry is skipped; none is created.
      auto it = inst->m_audio.find(SequenceEvalStack_Copy());
      if (it == inst->m_audio.end()) continue;
      SequenceAudioEntry& e = it->second;
      if (i != active) {
        if (e.voice >= 0) Audio_StopSound(e.voice);
        e.voice = -1;
        continue;
      }
      // A change of direction, a wrap backwards, a jump or a standstill restarts the sound.
      if (e.voice >= 0 && (float(e.direction) * direction <= 0 || (head - prevHead) * float(e.direction) <= 0)) {
        // With direction 1, a head going from 59 back to 0 gives -59 and a standing head gives 0;
        // both stop the voice, and the block below starts it anew.
        Audio_StopSound(e.voice);
        e.voice = -1;
      }
      // The stored emitter id is range-checked before it is narrowed; anything unusable becomes
      // -1, and then no sound is started.
      const int32_t emitter = e.emitter >= 0 && e.emitter <= INT32_MAX ? int32_t(e.emitter) : -1;
      if (e.voice < 0) {
        e.direction = int32_t(std::trunc(direction));
        AudioPlayParams p;
        Audio_PlayParamsInit(&p);
        p.kind = 2;
        p.sound = key->m_soundIndex;
        p.emitter = emitter;
        p.loop = key->m_playbackMode == 0;
        p.priority = 1;
        p.gain = 1;
        e.voice = emitter >= 0 ? Audio_PlaySound(p) : -1;
        float start, length;
        bool stretch;
        KeyFrameStore_KeySpan(store, i, start, length, stretch);
        // Distance already played, in sequence frames. For a key at 10 with length 20 and the head
        // at 12 it is 2 forwards and 17 backwards.
        float q = e.direction <= 0 ? start + length - 1 - head : head - start;
        if (q < 0) q = 0;
        const float r = inst->m_speedScale * seq->m_playbackSpeed;
        // Dividing by the playback rate turns frames into a time: 15 frames at rate 30 start the
        // sound at 0.5.
        if (e.voice >= 0) Audio_SetTrackPosition(e.voice, r > 0 ? q / r : q);
        // A failed start leaves the voice negative, so the next update tries again.
        if (e.voice < 0) {
          node->emitterIndex = emitter;
          node->soundIndex = e.voice;
          continue;
        }
      }
      if (emitter >= 0 && ZQAL_EmitterExists(emitter)) {
        // The voice was started with gain 1; volume, pitch and position go through the emitter, so
        // they follow the sequence while the sound plays.
        ZQAL_EmitterSetGain(emitter, gain);
        ZQAL_EmitterSetPitch(emitter, node->pitch);
        ZQAL_EmitterSetPosition(emitter, world[12], world[13], 0);
      }
      node->emitterIndex = emitter;
      node->soundIndex = e.voice;
    }
  }
}

void InstanceTrack(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* m,
                   CSequenceBaseTrack* track, float head) {
  // Preset to -4, which stays when the track has no active instance.
  node->instanceID = -4;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  if (!store || !inst || !seq) return;
  // Rotation and scale are taken back out of the matrix. The sign is flipped: m[0] = 0 and m[1] =
  // 1 give -90 degrees.
  float angle = -std::atan2(m[1], m[0]) * 57.295776f;
  float xscale = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  float yscale = std::sqrt(m[4] * m[4] + m[5] * m[5]);
  // A negative determinant means one axis is mirrored, which the square roots cannot show. If the
  // angle still agrees with the node's rotation, y was flipped. Otherwise it was x: scale -1, 1
  // with rotation 0 yields angle -180, which becomes -360 with xscale -1.
  if (m[5] * m[0] - m[4] * m[1] < 0) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      angle -= 180;
      xscale = -xscale;
    } else {
      yscale = -yscale;
    }
  }
  const int32_t active = KeyFrameStore_FindKeyAtTime(store, head, seq->m_length);
  // Only parameters marked in this mask are written, so the instance keeps its own values for the
  // rest.
  const uint32_t n = node->setMask;
  for (int32_t i = 0, count = store->GetKeyframeCount(); i < count; ++i) {
    StackEntry frame(KeyFrameStore_Keyframe(store, i));
    CTrackKeyBase* keys[kMaxChannels];
    const int32_t channels = KeyFrameStore_Channels(store, i, keys, kMaxChannels);
    for (int32_t c = 0; c < channels; ++c) {
      StackEntry channel(keys[c]);
      auto it = inst->m_driven.find(SequenceEvalStack_Copy());
      if (it == inst->m_driven.end() || it->second.instanceId < 0) continue;
      CInstance* di = Instance_FindById(it->second.instanceId);
      if (!di) continue;
      di->m_instFlags |= kInstInSequence | kInstSequenceControlled;
      di->m_pSequenceInstance = inst;
      // The instance now refers to the sequence instance, and the garbage collector has to be told
      // of the new reference.
      GC_WriteBarrier(di, inst);
      if (i != active) {
        // Instances of inactive keys are hidden, not destroyed, and reappear when their key
        // becomes active.
        di->m_instFlags &= ~kInstVisible;
        continue;
      }
      node->instanceID = di->m_id;
      di->m_instFlags |= kInstVisible;
      if (n & ParamBit(kParamPosition)) di->SetPosition(m[12], m[13]);
      if (n & ParamBit(kParamRotation)) di->SetImageAngle(angle);
      if (n & ParamBit(kParamScale)) {
        di->m_imageXscale = xscale;
        di->m_imageYscale = yscale;
        // The scale fields are written directly, so the flag derived from them has to be refreshed
        // by hand; the same holds for blend and alpha below.
        di->UpdatePlainTransformFlag();
      }
      if (n & ParamBit(kParamBlendMultiply)) {
        uint32_t blend = 0;
        // Packs the three factors into bytes, the first one lowest; 0.5 becomes 127, as the
        // fraction is cut off.
        for (int k = 0; k < 3; ++k) blend |= uint32_t(255.0f * node->colormultiply[k]) << (8 * k);
        di->m_imageBlend = blend;
        di->UpdatePlainTransformFlag();
        di->m_imageAlpha = node->colormultiply[3];
        di->UpdatePlainTransformFlag();
      }
      if (n & ParamBit(kParamImageSpeed)) di->m_imageSpeed = node->imagespeed;
      if (n & ParamBit(kParamImageIndex)) di->m_imageIndex = node->imageindex;
    }
  }
}

}  // namespace

// Hands these functions to the sequence evaluation, which reaches audio, instances and sprites
// through the hooks.
void SequenceTracks_Install() {
  SequenceTrackHooks& hooks = Sequence_TrackHooks();
  hooks.spriteExists = Sprite_Exists;
  hooks.spriteInfo = [](int32_t sprite, int32_t& xorigin, int32_t& yorigin, CSequence*& seq, int32_t& frames) {
    const CSprite* s = Sprite_Get(sprite);
    // For an unknown sprite the outputs stay untouched, so the caller must give them start values.
    if (!s) return;
    xorigin = s->m_xOrigin;
    yorigin = s->m_yOrigin;
    seq = s->m_pSequence;
    frames = static_cast<int32_t>(s->m_frames.size());
  };
  hooks.audioTrack = AudioTrack;
  hooks.instanceTrack = InstanceTrack;
  hooks.targetFps = TargetFps;
  // The measured rate is answered with the target rate too, so evaluation does not vary with
  // actual frame times.
  hooks.measuredFps = TargetFps;
}
