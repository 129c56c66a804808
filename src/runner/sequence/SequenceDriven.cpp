/*
 * Keeps the instances and audio emitters that a sequence instance drives in step with the keys of
 * its tracks, and installs the hooks through which the sequence code reaches this and the audio
 * calls. A walk over the tracks pushes tracks, keyframes, keys and nested sequences on the
 * evaluation stack, and a copy of that stack is the map key in m_driven and m_audio. One key
 * reached along two paths therefore has two entries. Preparing fills the maps; flagging and
 * releasing work from the m_driven entries alone. Creating and destroying instances can run events
 * that change m_driven, so no iterator is used after such a call.
 */
#include "runner/sequence/SequenceDriven.h"

#include <utility>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceEvents.h"
#include "audio/AudioSystem.h"
#include "layers/Layers.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/RunCommands.h"
#include "runner/sequence/SequenceRoom.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

// Pushed for the scope of a visit; creation events may throw through it.
using StackEntry = SequenceEvalStackEntry;

// Each occupied channel of each keyframe of a track's own store, with the keyframe and the key
// on the stack.
template <class TrackClass, class Visit>
void ForEachKey(CSequenceBaseTrack* track, Visit visit) {
  // The cast is unchecked: callers must have compared m_type first. A track without a store has no
  // keys to visit.
  auto* store = static_cast<TrackClass*>(track)->m_pStore;
  for (int32_t k = 0; store && k < store->m_count; ++k) {
    auto* keyframe = store->m_pKeyframes[k];
    StackEntry frame(keyframe);
    keyframe->ForEachKey([&](typename TrackClass::KeyType* key) {
      StackEntry channel(key);
      visit(key);
    });
  }
}

// Walks `tracks` and everything below them: `visit` gets each track (pushed), nested sequences
// are entered through their sequence tracks.
template <class Visit>
void WalkTracks(CSequenceBaseTrack* tracks, Visit& visit) {
  // A null list ends the recursion. The track's entry stays on the stack while its sub-tracks are
  // walked, so their paths contain it.
  for (CSequenceBaseTrack* t = tracks; t; t = t->m_pNext) {
    StackEntry entry(t);
    visit(t);
    if (t->m_type == kTrackSequence)
      ForEachKey<CSequenceSequenceTrack>(t, [&](CSequenceTrackKey* key) {
        CSequence* nested = key->m_sequence == -1 ? nullptr : CSequenceManager::GetSequence(key->m_sequence);
        if (!nested || SequenceEvalStack_Contains(nested)) return;  // a sequence nesting itself
        // Pushed before its tracks are walked, since the check above and the paths of the keys
        // inside depend on it. Two sibling keys may name the same sequence: the first entry is
        // popped before the second key is visited.
        StackEntry inner(nested);
        WalkTracks(nested->m_pFirstTrack, visit);
      });
    // Clip masks hold their mask and subject as sub-tracks: this walk reaches them too.
    WalkTracks(t->m_pFirstSubTrack, visit);
  }
}

// Returns null if no instance was made. Otherwise the instance is linked to the sequence instance,
// and the collector is told of the pair in both directions.
CInstance* Create(CSequenceInstance* inst, int32_t object, int32_t layerId) {
  CInstance* made = layerId == -1 ? Instance_CreateDepth(object, 0, 0, 0, inst, nullptr)
                                  : Instance_CreateOnLayerId(object, 0, 0, layerId, inst, nullptr);
  if (made) {
    made->m_pSequenceInstance = inst;
    GC_WriteBarrier(made, inst);
    GC_WriteBarrier(inst, made);
  }
  return made;
}

void DestroyCreated(const DrivenInstanceEntry& e) {
  // An instance that was handed in as a replacement is not marked created and is left alive. The
  // lookup by id copes with one that is already gone.
  if (!e.created || e.instanceId < 0) return;
  if (CInstance* i = Instance_FindById(e.instanceId)) Instance_Destroy(i);
}

void DriveKey(CSequenceInstance* inst, CInstanceTrackKey* key, int32_t overrideObject, int32_t replacement,
              int32_t layerId) {
  // Copied up front, so that the entry can be found again after events have run.
  EvalPath path = SequenceEvalStack_Copy();
  auto& driven = inst->m_driven;
  auto it = driven.find(path);
  // A matching override only records the replacement: a value above kReplacementInstanceIds is
  // taken as an existing instance, any other as an object. For an object the instance is made by a
  // later call in which no override matches.
  if (overrideObject == kOverrideEveryObject || overrideObject == key->m_objectIndex) {
    if (it != driven.end()) {
      const DrivenInstanceEntry old = it->second;
      driven.erase(it);
      DestroyCreated(old);  // its events may change the map: nothing is held across them
    }
    DrivenInstanceEntry e;
    e.key = key;
    if (replacement > kReplacementInstanceIds) e.instanceId = replacement;
    else e.objectIndex = replacement, e.created = true;
    // Stored by path, as the old iterator was erased and the destroy events may have changed the
    // map.
    driven[path] = e;
    return;
  }
  if (it == driven.end()) {
    // If creation fails no entry is written, so the next call tries again.
    if (CInstance* made = Create(inst, key->m_objectIndex, layerId)) driven[path] = {key, -1, made->m_id, true};
    return;
  }
  // Only an entry holding a replacement object and no instance gets one here. An entry made from
  // the key's own object has objectIndex -1, so once released it is not filled again.
  if (it->second.objectIndex != -1 && it->second.instanceId == -1) {
    const int32_t object = it->second.objectIndex;
    if (CInstance* made = Create(inst, object, layerId)) {
      // The creation events may have removed or filled the entry, so it is looked up anew and an
      // id already there is kept.
      auto again = driven.find(path);
      if (again != driven.end() && again->second.instanceId == -1) again->second.instanceId = made->m_id;
    }
  }
}

// The flag and the link change together; a null link needs no barrier.
void SetFlags(CInstance* i, CSequenceInstance* link, bool flag) {
  if (flag) i->m_instFlags |= kInstInSequence;
  else i->m_instFlags &= ~kInstInSequence;
  i->m_pSequenceInstance = link;
  if (link) GC_WriteBarrier(i, link);
}

}  // namespace

void SequenceInstance_PrepareInstances(CSequenceInstance* inst, CSequenceBaseTrack* tracks, int32_t overrideObject,
                                       int32_t replacement, int32_t layerId) {
  if (!inst) return;
  auto visit = [&](CSequenceBaseTrack* t) {
    if (t->m_type != kTrackInstance) return;
    ForEachKey<CSequenceInstanceTrack>(t, [&](CInstanceTrackKey* key) {
      if (key->m_objectIndex != -1) DriveKey(inst, key, overrideObject, replacement, layerId);
    });
  };
  WalkTracks(tracks, visit);
}

void SequenceInstance_PrepareAudioEmitters(CSequenceInstance* inst, CSequenceBaseTrack* tracks) {
  if (!inst) return;
  auto visit = [&](CSequenceBaseTrack* t) {
    if (t->m_type != kTrackAudio) return;
    ForEachKey<CSequenceAudioTrack>(t, [&](CAudioTrackKey* key) {
      if (key->m_soundIndex == -1) return;
      EvalPath path = SequenceEvalStack_Copy();
      // An existing entry is kept, so preparing again does not make a second emitter for the same
      // path.
      if (inst->m_audio.count(path)) return;
      const int32_t emitter = Audio_EmitterCreate();
      // Recorded only if the emitter exists; after a failure the path stays free for another
      // attempt.
      if (Audio_EmitterExists(emitter)) inst->m_audio[std::move(path)] = {-1, 1, emitter};
    });
  };
  WalkTracks(tracks, visit);
}

void SequenceInstance_SetDrivenFlags(CSequenceInstance* inst, bool flag) {
  if (!inst) return;
  for (const auto& [path, e] : inst->m_driven)
    if (e.instanceId >= 0)
      if (CInstance* i = Instance_FindById(e.instanceId)) SetFlags(i, flag ? inst : nullptr, flag);
}

void SequenceInstance_ReleaseInstances(CSequenceInstance* inst, bool destroyCreated) {
  if (!inst) return;
  // Destroy events run scripts: the entries are settled before any of them runs.
  std::vector<DrivenInstanceEntry> released;
  // Entries stay in the map with their id cleared, while the copies keep the ids for the loop
  // below.
  for (auto& [path, e] : inst->m_driven) {
    if (e.instanceId < 0) continue;
    released.push_back(e);
    e.instanceId = -1;
  }
  for (const DrivenInstanceEntry& e : released) {
    // Looked up one at a time, because destroying an earlier instance may have removed this one.
    CInstance* i = Instance_FindById(e.instanceId);
    if (!i) continue;
    // Unlinked before it is destroyed, so its events no longer find it tied to the sequence.
    i->m_instFlags &= ~(kInstInSequence | kInstSequenceControlled);
    i->m_pSequenceInstance = nullptr;
    if (e.created && destroyCreated) Instance_Destroy(i);
  }
}

void SequenceDriven_Install() {
  SequenceHooks& hooks = Sequence_Hooks();
  hooks.prepareInstances = [](CSequenceInstance* inst, CSequenceBaseTrack* tracks, int32_t layerId) {
    SequenceInstance_PrepareInstances(inst, tracks, kOverrideNone, kOverrideNone, layerId);
  };
  hooks.prepareAudio = SequenceInstance_PrepareAudioEmitters;
  hooks.setDrivenFlags = SequenceInstance_SetDrivenFlags;
  hooks.releaseInstances = SequenceInstance_ReleaseInstances;
  hooks.stopVoice = Audio_StopSound;
  hooks.pauseVoice = Audio_Pause;
  hooks.resumeVoice = Audio_Resume;
  hooks.voicePaused = Audio_IsPaused;
  hooks.emitterExists = [](int64_t emitter) {
    // The range is checked before narrowing: 4294967296 would otherwise be cut to 0 and name
    // another emitter.
    return emitter >= 0 && emitter <= INT32_MAX && Audio_EmitterExists(int32_t(emitter));
  };
  hooks.freeEmitter = [](int64_t emitter) {
    if (emitter >= 0 && emitter <= INT32_MAX && Audio_EmitterExists(int32_t(emitter)))
      Audio_EmitterFree(int32_t(emitter));
  };
  hooks.findInstance = [](int32_t id) -> ZQObjectBase* { return Instance_FindById(id); };
  hooks.evaluate = Sequence_EvaluateInstance;
  hooks.collectEvents = Sequence_CollectInstanceEvents;
  SequenceTracks_Install();
  SequenceRoom_Install();
}

void SequenceDriven_Uninstall() {
  // Assigning fresh tables drops all hooks in them, including those set by other code.
  Sequence_Hooks() = SequenceHooks{};
  Sequence_TrackHooks() = SequenceTrackHooks{};
  LayerManager_SetSequenceHooks(nullptr);
}
