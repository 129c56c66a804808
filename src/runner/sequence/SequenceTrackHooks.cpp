// The work of audio and instance tracks during sequence evaluation, and the sprites graphic
// tracks read: the runner side of the track hooks.
#include <cmath>

#include "animation/SequenceEval.h"
#include "audio/AudioSystem.h"
#include "drawing/sprites/CSprite.h"
#include "layers/Particles.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/MainLoop.h"
#include "runner/sequence/SequenceDriven.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

using StackEntry = SequenceEvalStackEntry;

// Does the per-update work of tracks that control something outside the sequence: voices, object
// instances and particle systems. The evaluator calls in through a shared hook table, passing the
// track's evaluated node, its world matrix and the head position. Audio and instance tracks walk
// every keyframe and channel, not just the active one, because those the head has left must be
// silenced or hidden. What a channel controls is found in a map of the sequence instance, keyed by
// the evaluation stack, so the stack entries must be in place before the lookup.
constexpr int32_t kMaxChannels = 64;

double TargetFps() {
  const int32_t fps = MainLoop_TargetFrameRate();
  return fps > 0 ? fps : 30.0;
}

// The frames counted in the last second; until a second has been counted, the target rate.
double MeasuredFps() {
  const int32_t fps = MainLoop_Fps();
  return fps > 0 ? fps : TargetFps();
}

// Seconds into a sound for an offset of `frames` at `rate` frames per second, or per game frame
// for speed type 1 (at the game speed the head advances by).
double AudioOffsetSeconds(const CSequence* seq, float frames, float rate) {
  // Written as a negation so that a NaN rate also ends here and cannot reach the division.
  // Otherwise 5 frames at rate 5 per game frame and 60 game frames per second give 5 / 300, one
  // sixtieth of a second.
  if (!(rate > 0)) return frames;
  double perSecond = rate;
  if (seq->m_playbackSpeedType == kSpeedFramesPerGameFrame) perSecond *= FrameTimer_GetFps(Game_SpeedTimer());
  return frames / perSecond;
}

void AudioTrack(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* world,
                CSequenceBaseTrack* track, float head, float prevHead, float direction) {
  // Reset before the early returns, so a track that cannot play does not show the voice of an
  // earlier update.
  node->emitterIndex = node->soundIndex = -1;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  if (!store || !inst || !seq) return;
  int32_t active = KeyFrameStore_FindKeyAtTime(store, head, seq->m_length);
  // No keyframe has index -1, so the loop below stops every voice of the track. Pausing therefore
  // ends the sound, and resuming starts a new voice at the head's offset.
  if (inst->m_paused || inst->m_finished || track->FindTag(kTagInvisible)) active = -1;
  const float gain = inst->m_volume * node->gain * seq->m_volume;
  for (int32_t i = 0, n = store->GetKeyframeCount(); i < n; ++i) {
    // The keyframe and channel entries together complete the path that SequenceEvalStack_Copy
    // returns. Both must still be alive at the lookup, or the path would name a different entry.
    StackEntry frame(KeyFrameStore_Keyframe(store, i));
    CTrackKeyBase* keys[kMaxChannels];
    const int32_t count = KeyFrameStore_Channels(store, i, keys, kMaxChannels);
    for (int32_t c = 0; c < count; ++c) {
      auto* key = static_cast<CAudioTrackKey*>(keys[c]);
      StackEntry channel(key);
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
        Audio_StopSound(e.voice);
        e.voice = -1;
      }
      // The stored id is wider than the audio calls take, so a value outside the int32 range
      // counts as no emitter instead of being cut to some other id.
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
        // Without an emitter nothing is played and the voice stays -1, so the next update tries
        // again.
        e.voice = emitter >= 0 ? Audio_PlaySound(p) : -1;
        float start, length;
        bool stretch;
        KeyFrameStore_KeySpan(store, i, start, length, stretch);
        // Backwards, the offset is counted from the key's last frame: a key at 0 of length 21 with
        // the head at 20 gives 0, and with the head at 15 gives 5. Forwards it is the distance
        // from the key's start.
        float q = e.direction <= 0 ? start + length - 1 - head : head - start;
        if (q < 0) q = 0;
        if (e.voice >= 0)
          Audio_SetTrackPosition(e.voice, AudioOffsetSeconds(seq, q, inst->m_speedScale * seq->m_playbackSpeed));
        if (e.voice < 0) {
          node->emitterIndex = emitter;
          node->soundIndex = e.voice;
          continue;
        }
      }
      if (emitter >= 0 && Audio_EmitterExists(emitter)) {
        // Gain, pitch and position go to the emitter on every update, so a voice that is already
        // playing follows the track without a restart.
        Audio_EmitterSetGain(emitter, gain);
        Audio_EmitterSetPitch(emitter, node->pitch);
        Audio_EmitterSetPosition(emitter, world[12], world[13], 0);
      }
      node->emitterIndex = emitter;
      node->soundIndex = e.voice;
    }
  }
}

void InstanceTrack(CSequence* seq, CSequenceInstance* inst, TrackEvalNode* node, const float* m,
                   CSequenceBaseTrack* track, float head) {
  node->instanceID = -4;
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  if (!store || !inst || !seq) return;
  // The first two matrix elements hold the x axis; its direction gives the angle in degrees and
  // its length the scale. The lengths are never negative, so mirroring has to be recovered
  // separately below.
  float angle = -std::atan2(m[1], m[0]) * 57.295776f;
  float xscale = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  float yscale = std::sqrt(m[4] * m[4] + m[5] * m[5]);
  // A negative determinant means a mirrored matrix, which either axis could explain. If the angle
  // disagrees with the track's own rotation, the x axis was flipped. For m[0] = -1, m[5] = 1 and
  // rotation 0 the angle is -180, which becomes -360 with an x scale of -1.
  if (m[5] * m[0] - m[4] * m[1] < 0) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      angle -= 180;
      xscale = -xscale;
    } else {
      yscale = -yscale;
    }
  }
  const int32_t active = KeyFrameStore_FindKeyAtTime(store, head, seq->m_length);
  const uint32_t n = node->setMask;
  const SequenceElementPlacement* at = Sequence_CurrentPlacement();
  const uint32_t request = at ? at->updateRequest : 0;
  const bool layerMoved = at && (at->layerX != 0 || at->layerY != 0);
  const uint32_t blend = at ? at->blend : 0xFFFFFFFFu;
  const float alpha = at ? at->alpha : 1.0f;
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
      // The driven instance now refers to the sequence instance, and the collector has to be told
      // of the new reference.
      GC_WriteBarrier(di, inst);
      if (i != active) {
        // Outside its keyframe the instance is hidden, not destroyed, and stays marked as
        // controlled, so it can be shown again when the head returns.
        di->m_instFlags &= ~kInstVisible;
        continue;
      }
      node->instanceID = di->m_id;
      di->m_instFlags |= kInstVisible;
      // Joins what the tracks set with what a script changed on the element, so moving the element
      // moves its instances even if no position track exists. Parameters in neither mask keep the
      // values the instance has.
      const uint32_t asked = n | request;
      if ((asked & ParamBit(kParamPosition)) || layerMoved) di->SetPosition(m[12], m[13]);
      if (asked & ParamBit(kParamRotation)) di->SetImageAngle(angle);
      if (asked & ParamBit(kParamScale)) {
        di->m_imageXscale = xscale;
        di->m_imageYscale = yscale;
        di->UpdatePlainTransformFlag();
      }
      if ((n & ParamBit(kParamBlendMultiply)) || (blend & 0xFFFFFF) != 0xFFFFFF || alpha != 1) {
        const bool white = (blend & 0xFFFFFF) == 0xFFFFFF;
        uint32_t packed = 0;
        for (int k = 0; k < 3; ++k) {
          const float element = white ? 1.0f : float((blend >> (8 * k)) & 0xFF) / 255.0f;
          // Each channel is scaled and cut to a byte separately: a multiplier of 0.5 with a white
          // element gives 127.5, stored as 127.
          packed |= (uint32_t(255.0f * node->colormultiply[k] * element) & 0xFF) << (8 * k);
        }
        di->m_imageBlend = packed;
        di->UpdatePlainTransformFlag();
        di->m_imageAlpha = alpha * node->colormultiply[3];
        di->UpdatePlainTransformFlag();
      }
      if (n & ParamBit(kParamImageSpeed)) {
        di->m_imageSpeed = node->imagespeed;
        if (n & ParamBit(kParamImageIndex)) {
          di->m_imageIndex = node->imageindex;
        } else if (node->integratedFrames >= 0) {
          const CSprite* sprite = Sprite_Get(di->m_spriteIndex);
          CSequence* spriteSeq = sprite ? sprite->m_pSequence : nullptr;
          if (spriteSeq && spriteSeq->m_pFirstTrack && spriteSeq->m_pFirstTrack->m_type == kTrackSpriteFrames) {
            // An animated speed without an animated index has to be turned into a frame: the
            // integrated frames are mapped into the sprite's own sequence, and the key found there
            // names the image. Where no key covers that point the index becomes -1.
            const float f = Sequence_SpriteLocalFrames(spriteSeq, seq, node->integratedFrames);
            IKeyframeStore* frames = spriteSeq->m_pFirstTrack->GetKeyframeStoreThroughLinks();
            const int32_t k = KeyFrameStore_FindKeyAtTime(frames, f, spriteSeq->m_length);
            auto* fk = k >= 0 ? static_cast<CSpriteFramesTrackKey*>(KeyFrameStore_FirstChannel(frames, k)) : nullptr;
            di->m_imageIndex = fk ? float(fk->m_imageIndex) : -1.0f;
          }
        }
      }
      if (n & ParamBit(kParamImageIndex)) di->m_imageIndex = node->imageindex;
    }
  }
}

void ParticleTrack(CSequenceInstance* inst, const float* world, CSequenceBaseTrack* track, float head, float length) {
  IKeyframeStore* store = track->GetKeyframeStoreThroughLinks();
  const int32_t key = KeyFrameStore_FindKeyAtTime(store, head, length);
  auto* k = key >= 0 ? static_cast<CParticleTrackKey*>(KeyFrameStore_FirstChannel(store, key)) : nullptr;
  // The key is tested before the map lookup, so outside a particle key the system is neither moved
  // nor updated by this track.
  if (!k || k->m_particleSystemIndex < 0 || !inst) return;
  auto it = inst->m_particles.find(track->m_trackId);
  if (it == inst->m_particles.end() || it->second == -1) return;
  const int32_t id = it->second;
  CParticleSystem* ps = ParticleSystem_Get(id);
  if (!ps) return;
  ParticleSystem_SetMatrix(id, world);
  // After a wrap all delays are rolled before any burst, because the burst loop skips emitters
  // whose new delay is still above zero.
  if (inst->m_wrapped) {
    for (CParticleEmitter* e : ps->emitters)
      if (e) ParticleEmitter_RollDelay(e);
    // Bursting may add emitters' particles, never emitters: the list is stable.
    for (size_t i = 0; i < ps->emitters.size(); ++i) {
      CParticleEmitter* e = ps->emitters[i];
      if (e && e->live && e->enabled && e->mode == 1 && !(e->delay > 0))
        ParticleEmitter_Burst(id, int32_t(i), e->type, e->number);
    }
  }
  ParticleSystem_Update(id);
}

}  // namespace

void SequenceTracks_Install() {
  SequenceTrackHooks& hooks = Sequence_TrackHooks();
  hooks.spriteExists = Sprite_Exists;
  hooks.spriteInfo = [](int32_t sprite, int32_t& xorigin, int32_t& yorigin, CSequence*& seq, int32_t& frames) {
    const CSprite* s = Sprite_Get(sprite);
    // A missing sprite leaves the output arguments untouched, so the caller's preset values
    // remain.
    if (!s) return;
    xorigin = s->m_xOrigin;
    yorigin = s->m_yOrigin;
    seq = s->m_pSequence;
    frames = static_cast<int32_t>(s->m_frames.size());
  };
  hooks.audioTrack = AudioTrack;
  hooks.instanceTrack = InstanceTrack;
  hooks.particleTrack = ParticleTrack;
  hooks.targetFps = TargetFps;
  hooks.measuredFps = MeasuredFps;
}
