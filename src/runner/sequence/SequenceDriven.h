#pragma once
// What sequence instances drive in the runner: the instances their instance tracks create,
// and one audio emitter per audio key, each keyed by the evaluation path of its key so that a
// key reached through two nestings drives two of them. Main thread only.
#include <cstdint>

class CSequenceInstance;
class CSequenceBaseTrack;

constexpr int32_t kOverrideNone = -1;
constexpr int32_t kOverrideEveryObject = -3;
// Replacements above this are instance ids, others object indices.
constexpr int32_t kReplacementInstanceIds = 9999;

// Creates the instances of the instance-track keys under `tracks` (also in nested sequences)
// that have none yet, on layer `layerId` (-1: at depth 0). With `overrideObject` (-3 every
// object), the keys of that object drive `replacement` instead: a created instance is
// destroyed first.
void SequenceInstance_PrepareInstances(CSequenceInstance* inst, CSequenceBaseTrack* tracks, int32_t overrideObject,
                                       int32_t replacement, int32_t layerId);
// One emitter per audio key with a sound under `tracks` that has none yet.
void SequenceInstance_PrepareAudioEmitters(CSequenceInstance* inst, CSequenceBaseTrack* tracks);
// Sets or clears the in-sequence flag and the sequence-instance link of every driven instance.
void SequenceInstance_SetDrivenFlags(CSequenceInstance* inst, bool flag);
// Frees the driven instances from the sequence instance; with `destroyCreated`, those it created
// are destroyed.
void SequenceInstance_ReleaseInstances(CSequenceInstance* inst, bool destroyCreated);

// Hands playback the runner's instances and the audio engine (Sequence_Hooks).
void SequenceDriven_Install();
// Track evaluation reaches the audio engine, the instances and the sprites.
void SequenceTracks_Install();
// Playback reaches neither any more (game end).
void SequenceDriven_Uninstall();
