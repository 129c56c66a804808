// Sequence instances: the playhead, loop modes, pause and play, and one update of an instance.
#include <cmath>
#include <cstring>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

// Advances the playhead of a sequence instance and drives one update of it through replaceable
// hooks. SequenceInstance_Update prepares the instance on its first run, moves the head, folds it
// back by the loop mode, then evaluates and collects events before it acts on a finish. The
// sequence lies on the evaluation stack and the placement in this file-wide pointer while the
// evaluate and collect hooks run, so code called from them can read both. Pause, Play and Restart
// change the flags that the next update tests.
const SequenceElementPlacement* g_placement = nullptr;

// [0, length) for a positive length; unchanged otherwise.
float WrapHead(float head, float length) {
  if (!(length > 0)) return head;
  float r = std::fmod(head, length);
  if (r < 0) r += length;
  // A tiny negative head plus length can round up to length itself, which lies outside the range,
  // so it becomes 0.
  return r >= length ? 0.0f : r;
}

// Stops every voice and frees every emitter that still exists.
void ReleaseAudio(CSequenceInstance* inst) {
  const SequenceHooks& hooks = Sequence_Hooks();
  for (auto& [path, a] : inst->m_audio) {
    if (a.voice >= 0 && hooks.stopVoice) hooks.stopVoice(a.voice);
    a.voice = -1;
    if (a.emitter >= 0 && hooks.emitterExists && hooks.emitterExists(a.emitter) && hooks.freeEmitter)
      hooks.freeEmitter(a.emitter);
    a.emitter = -1;
  }
  inst->m_audio.clear();
}

}  // namespace

const SequenceElementPlacement* Sequence_CurrentPlacement() { return g_placement; }

// Shared by all instances. A hook may be unset, so test it before the call.
SequenceHooks& Sequence_Hooks() {
  static SequenceHooks hooks;
  return hooks;
}

CSequenceInstance::CSequenceInstance() {
  m_kind = kObjectKindSequenceInstance;
  m_audio.reserve(8);
  m_driven.reserve(8);
  SequenceInstance_BindScriptClass(this);
}

CSequenceInstance::~CSequenceInstance() = default;

bool CSequenceInstance::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  if (CSequence* s = CSequenceManager::GetSequence(m_sequence)) GC_MarkStackPush(s, false);
  if (m_pEvalNodes) GC_MarkStackPush(m_pEvalNodes, false);
  if (auto find = Sequence_Hooks().findInstance)
    for (const auto& [path, d] : m_driven)
      if (d.instanceId >= 0)
        if (ZQObjectBase* i = find(d.instanceId)) GC_MarkStackPush(i, false);
  return true;
}

// Must run before the object goes, since the defaulted destructor stops no voice and frees no
// emitter.
void CSequenceInstance::PreFree() {
  ReleaseAudio(this);
  CSequenceBaseClass::PreFree();
}

void CSequenceInstance::Pause() {
  if (m_paused) return;
  m_paused = true;
  const SequenceHooks& hooks = Sequence_Hooks();
  for (auto& [path, a] : m_audio)
    if (a.voice >= 0 && hooks.pauseVoice && !(hooks.voicePaused && hooks.voicePaused(a.voice)))
      hooks.pauseVoice(a.voice);
  if (hooks.setDrivenFlags) hooks.setDrivenFlags(this, false);
}

void CSequenceInstance::Play() {
  if (!m_paused) return;
  m_paused = false;
  const SequenceHooks& hooks = Sequence_Hooks();
  for (auto& [path, a] : m_audio)
    if (a.voice >= 0 && hooks.resumeVoice && (!hooks.voicePaused || hooks.voicePaused(a.voice)))
      hooks.resumeVoice(a.voice);
}

// Backward play starts at length - 1, so a length of 10 gives 9. m_started stays set and the
// prepare hooks do not run again.
void CSequenceInstance::Restart(const CSequence* sequence) {
  if (!m_finished || !sequence) return;
  m_headPosition = m_prevHeadPosition = m_headDirection < 0 ? sequence->m_length - 1 : 0;
  m_finished = false;
}

// wrapped is only ever set here, so the caller must clear it first; finished is reset. Play-once
// finishes only while moving towards the end it has reached.
void Sequence_WrapHeadPosition(const CSequence* seq, float& head, float& direction, bool& finished, bool& wrapped) {
  finished = false;
  if (!seq) return;
  const float length = seq->m_length;
  switch (seq->m_loopmode) {
    case kSequencePlayOnce:
      if (head <= 0) {
        head = 0;
        if (direction < 0) finished = wrapped = true;
      } else if (head >= length) {
        head = length;
        if (direction > 0) finished = wrapped = true;
      }
      break;
    case kSequenceLoop:
      if (head < 0 || head >= length) {
        wrapped = true;
        head = WrapHead(head, length);
      }
      break;
    case kSequencePingPong:
      if (head < 0 || head >= length) {
        // Count the whole lengths in |head|: odd means the way back. With length 60, 61 gives 1
        // and 59 backward, 121 gives 2 and 1 forward, -1 gives 0 and 1 forward.
        const float h = head < 0 ? -head : head;
        head = WrapHead(h, length);
        const double lengths = length > 0 ? std::trunc(double(h) / double(length)) : 0.0;
        if (std::fmod(lengths, 2.0) != 0.0) {
          head = length - head;
          direction = -1;
        } else {
          direction = 1;
        }
        wrapped = true;
      }
      break;
    default:
      break;
  }
}

float Sequence_Step(const CSequence* seq, double fps) {
  if (seq->m_playbackSpeedType == kSpeedFramesPerGameFrame) return seq->m_playbackSpeed;
  // fps must be positive; SequenceInstance_Update ensures it.
  return static_cast<float>(double(seq->m_playbackSpeed) / fps);
}

void Sequence_ElementMatrix(const CSequence* seq, const SequenceElementPlacement& at, float* m) {
  std::memset(m, 0, sizeof(float) * 16);
  m[10] = m[15] = 1;
  const float ox = seq->m_xorigin, oy = seq->m_yorigin;
  const float tx = at.layerX + at.x, ty = at.layerY + at.y;
  const float r = at.angle * 0.017453292f;
  const float c = at.angle == 0 ? 1.0f : std::cos(r), s = at.angle == 0 ? 0.0f : std::sin(r);
  // (p - origin) scaled, rotated (x' = x c + y s, y' = y c - x s), then moved.
  m[0] = at.xscale * c;
  m[1] = -at.xscale * s;
  m[4] = at.yscale * s;
  m[5] = at.yscale * c;
  // The origin passes through the same scale and rotation, so it lands on (tx, ty).
  m[12] = -ox * m[0] - oy * m[4] + tx;
  m[13] = -ox * m[1] - oy * m[5] + ty;
}

bool SequenceInstance_Update(CSequenceInstance* inst, const SequenceElementPlacement& at, bool redrawOnly, double fps) {
  if (!inst) return false;
  // An update request overrides the other tests. A paused instance that has not started still gets
  // one update, which prepares it.
  if (at.updateRequest == 0 && (redrawOnly || inst->m_finished || (inst->m_paused && inst->m_started))) return false;
  if (!(fps > 0)) fps = 30;
  inst->m_wrapped = false;
  const SequenceHooks& hooks = Sequence_Hooks();

  if (!inst->m_started) {
    if (CSequence* seq = CSequenceManager::GetSequence(inst->m_sequence)) {
      SequenceEvalStack_Push(seq);
      if (hooks.prepareInstances) hooks.prepareInstances(inst, seq->m_pFirstTrack, at.layerId);
      if (hooks.prepareAudio) hooks.prepareAudio(inst, seq->m_pFirstTrack);
      SequenceEvalStack_Pop();
    }
    // Set even if the sequence was missing: the prepare hooks are not tried again.
    inst->m_started = true;
  }

  CSequence* seq = CSequenceManager::GetSequence(inst->m_sequence);
  if (!seq) return false;
  SequenceEvalStack_Push(seq);
  struct PopOnExit {
    ~PopOnExit() { SequenceEvalStack_Pop(); }
  } pop;

  // Saved even when the head stays, or the last step's distance would be reported again.
  inst->m_prevHeadPosition = inst->m_headPosition;
  if (!redrawOnly && !inst->m_paused && !inst->m_finished)
    inst->m_headPosition += inst->m_speedScale * inst->m_headDirection * Sequence_Step(seq, fps);

  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(seq, inst->m_headPosition, inst->m_headDirection, finished, wrapped);
  inst->m_wrapped = wrapped;

  float matrix[16];
  Sequence_ElementMatrix(seq, at, matrix);
  // Restores the previous pointer rather than null, so an update nested in a hook leaves the outer
  // placement intact.
  struct PlacementScope {
    explicit PlacementScope(const SequenceElementPlacement* p) : saved(g_placement) { g_placement = p; }
    ~PlacementScope() { g_placement = saved; }
    const SequenceElementPlacement* saved;
  } placement(&at);
  if (hooks.evaluate)
    hooks.evaluate(inst, seq, matrix, inst->m_headPosition, inst->m_prevHeadPosition, inst->m_headDirection);
  // The flags from before this update: the step that finishes still raises its events.
  if (!redrawOnly && !inst->m_paused && !inst->m_finished && hooks.collectEvents)
    hooks.collectEvents(inst, seq, inst->m_headPosition, inst->m_prevHeadPosition, fps);

  // Comes after evaluation, so voices recorded in m_audio there are stopped too. Emitters stay
  // until PreFree.
  if (finished) {
    if (hooks.setDrivenFlags) hooks.setDrivenFlags(inst, false);
    for (auto& [path, a] : inst->m_audio) {
      if (a.voice >= 0 && hooks.stopVoice) hooks.stopVoice(a.voice);
      a.voice = -1;
    }
  }
  // Recomputed, not latched: a finished instance evaluated on request finishes again while its
  // head rests at the end.
  inst->m_finished = finished;
  return true;
}
