// layer_sequence_* built-ins: the transform of a sequence element, and playback through the
// element's sequence instance; sequence_instance_exists.
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceProperties.h"
#include "layers/LayerArgs.h"
#include "layers/Layers.h"
#include "runner/sequence/SequenceBuiltins.h"
#include "runner/sequence/SequenceDraw.h"
#include "runner/sequence/SequenceRoom.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

namespace {

// Lets scripts place, play and look up sequence elements through built-ins listed in one table. A
// call resolves its first argument to an element, and playback calls go on from there to the
// element's instance. Setters that change what is shown also raise a flag on the element, which
// its next update passes to the evaluation and then clears. Results are preset before the
// arguments are checked, so every early return leaves a defined value. The registration at the end
// also gives the sequence code its element drawer, its element finder and its source of event
// data.
constexpr uint32_t kFlagAngle = 0x100;
constexpr uint32_t kFlagPosition = 0x4000;
constexpr uint32_t kFlagScale = 0x8000;
constexpr uint32_t kFlagHead = 0x4000000;
constexpr int32_t kEventDestroy = 1;

// A built-in's name as a template argument.
template <size_t N>
struct Name {
  // A string literal cannot itself be a template argument, but a literal type holding a copy of
  // its characters can. The member has to stay public for that, and N counts the terminating zero,
  // so text can be printed as a C string.
  char text[N];
  constexpr Name(const char (&t)[N]) {  // NOLINT: implicit on purpose
    for (size_t i = 0; i < N; ++i) text[i] = t[i];
  }
};

LayerSequenceElement* Element(const RValue* a) {
  return LayerArgs_Element<LayerSequenceElement>(a, kLayerElementSequence);
}

// Null both for a value that names no sequence element and for an element without a live instance;
// callers need not tell the two apart.
CSequenceInstance* InstanceOf(const RValue* a) {
  LayerSequenceElement* e = Element(a);
  return e ? CSequenceManager::GetInstance(e->m_instance) : nullptr;
}

// ---------------------------------------------------------------- element transform

template <Name N, auto M, uint32_t flag>
void F_Set(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The setter never writes another result, so a script gets -1 on success as well as on failure.
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(N.text, argc, 2)) return;
  LayerSequenceElement* e = Element(a);
  if (!e) {
    OutputConsole_Printf("%s() - invalid sequence element specified\n", N.text);
    return;
  }
  e->*M = ArgGetFloat(a, 1);
  // The flag makes the change visible on a paused or finished instance, which would otherwise not
  // be evaluated again. Flags are added up, so several setters between two updates all count.
  e->m_scriptFlags |= flag;
}

template <Name N, auto M>
void F_Get(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(N.text, argc, 1)) return;
  // An invalid element leaves the -1 without a console message, unlike in the setters.
  if (LayerSequenceElement* e = Element(a)) RValue_ResultReal(r, e->*M);
}

// ---------------------------------------------------------------- instance playback

template <Name N, class Read>
void InstanceGetter(RValue& r, double preset, int argc, RValue* a, Read read) {
  // The callback overwrites the preset only when it has something to report, so a missing instance
  // and a missing sequence both end in the preset value.
  RValue_ResultReal(r, preset);
  if (!LayerArgs_CountIs(N.text, argc, 1)) return;
  if (CSequenceInstance* inst = InstanceOf(a)) read(inst);
}

void F_GetHeadpos(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_get_headpos">(r, -1, argc, a,
                                                [&](CSequenceInstance* i) { RValue_ResultReal(r, i->m_headPosition); });
}
void F_GetHeaddir(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The preset is 1 here because -1 is a real answer, a head moving backwards.
  InstanceGetter<"layer_sequence_get_headdir">(r, 1, argc, a,
                                                [&](CSequenceInstance* i) { RValue_ResultReal(r, i->m_headDirection); });
}
void F_GetSpeedscale(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_get_speedscale">(r, -1, argc, a,
                                                   [&](CSequenceInstance* i) { RValue_ResultReal(r, i->m_speedScale); });
}
void F_IsPaused(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_is_paused">(r, -1, argc, a,
                                              [&](CSequenceInstance* i) { RValue_ResultReal(r, i->m_paused ? 1 : 0); });
}
void F_IsFinished(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_is_finished">(r, -1, argc, a,
                                                [&](CSequenceInstance* i) { RValue_ResultReal(r, i->m_finished ? 1 : 0); });
}
void F_GetInstance(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_get_instance">(r, -1, argc, a,
                                                 [&](CSequenceInstance* i) { SequenceProperty_SetObject(&r, i); });
}
void F_GetSequence(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_get_sequence">(r, -1, argc, a, [&](CSequenceInstance* i) {
    if (CSequence* s = CSequenceManager::GetSequence(i->m_sequence)) SequenceProperty_SetObject(&r, s);
  });
}
void F_GetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceGetter<"layer_sequence_get_length">(r, -1, argc, a, [&](CSequenceInstance* i) {
    if (CSequence* s = CSequenceManager::GetSequence(i->m_sequence)) RValue_ResultReal(r, s->m_length);
  });
}

template <Name N, class Write>
void InstanceSetter(RValue& r, int argc, int want, RValue* a, Write write) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(N.text, argc, want)) return;
  if (CSequenceInstance* inst = InstanceOf(a)) write(inst);
}

void F_Headpos(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceSetter<"layer_sequence_headpos">(r, argc, 2, a, [&](CSequenceInstance* i) {
    float p = ArgGetFloat(a, 1);
    // Also turns a NaN into 0, which a plain test for p < 0 would let through.
    if (!(p > 0)) p = 0;
    // The length itself is allowed: in a sequence of length 30, a request for 45 sets 30. If the
    // sequence is gone, just the lower limit applies.
    if (CSequence* s = CSequenceManager::GetSequence(i->m_sequence); s && !(p < s->m_length)) p = s->m_length;
    // Both positions must match to skip the work. During playback the previous one usually
    // differs, and setting the current position again still has to reset it.
    if (i->m_headPosition == p && i->m_prevHeadPosition == p) return;
    // Moving both keeps the jump from looking like a stretch the head has travelled.
    i->m_headPosition = i->m_prevHeadPosition = p;
    // The element cannot be null here, because the instance was found through it.
    Element(a)->m_scriptFlags |= kFlagHead;
  });
}
void F_Headdir(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceSetter<"layer_sequence_headdir">(r, argc, 2, a, [&](CSequenceInstance* i) {
    float d = ArgGetFloat(a, 1);
    // Only the sign counts: 5 becomes 1 and -0.5 becomes -1, while 0 and NaN leave the direction
    // as it was.
    if (d > 0) i->m_headDirection = 1;
    if (d < 0) i->m_headDirection = -1;
  });
}
void F_Speedscale(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceSetter<"layer_sequence_speedscale">(r, argc, 2, a,
                                               [&](CSequenceInstance* i) { i->m_speedScale = ArgGetFloat(a, 1); });
}
void F_Pause(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceSetter<"layer_sequence_pause">(r, argc, 1, a, [](CSequenceInstance* i) { i->Pause(); });
}
void F_Play(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  InstanceSetter<"layer_sequence_play">(r, argc, 1, a, [](CSequenceInstance* i) {
    i->Play();
    // An instance that was merely paused goes on from where it stood; one that has finished is
    // rewound first. Forwards it starts at 0, backwards at the last frame, which is 29 for a
    // length of 30.
    if (!i->m_finished) return;
    if (i->m_headDirection >= 0)
      i->m_headPosition = i->m_prevHeadPosition = 0;
    else if (CSequence* s = CSequenceManager::GetSequence(i->m_sequence))
      i->m_headPosition = i->m_prevHeadPosition = s->m_length - 1;
    i->m_finished = false;
  });
}

// ---------------------------------------------------------------- creation, destruction, lookups

// The map the built-in variable event_data refers to now, -1 none.
int32_t CurrentEventData() {
  RValue value;
  const int32_t variable = FindBuiltinVariable("event_data");
  if (variable < 0 || !GetBuiltinVariable(nullptr, variable, kNoArrayIndex, &value)) return -1;
  const int32_t map = ArgGetInt32(&value, 0);
  // The number is taken out before this, since the value belongs to this method and must be
  // released here.
  RValue_Destroy(&value);
  return map;
}

void F_Create(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_sequence_create", argc, 4)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  if (!layer) {
    ReportRuntimeError("layer_sequence_create() - could not find specified layer in current room");
    return;
  }
  CSequence* seq = Sequence_FromValue(&a[3]);
  if (!seq) {
    ReportRuntimeError("layer_sequence_create() - couldn't find specified sequence\n");
    return;
  }
  // Allocated after both the layer and the sequence have been found, so the error returns above
  // have no element to release.
  LayerSequenceElement* e = LayerManager_AllocSequenceElement();
  e->m_x = static_cast<float>(ArgGetReal(a, 1));
  e->m_y = static_cast<float>(ArgGetReal(a, 2));
  e->m_sequence = seq->m_index;
  // The fields are filled in before this call, because the start hook copies the sequence index
  // from the element when the layers initialise it.
  LayerArgs_Place(room, layer, e);
  RValue_ResultReal(r, e->m_id);
}

// The sequence instances whose destroy event runs now: an event that destroys its own element
// again only removes it.
std::vector<int32_t>& DestroyEventsRunning() {
  static std::vector<int32_t> running;
  return running;
}

void F_Destroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_sequence_destroy", argc, 1)) return;
  // The id is read before the event runs; afterwards the instance may be gone, and the removal
  // needs just the number.
  const int32_t id = ArgGetInt32(a, 0);
  std::vector<int32_t>& running = DestroyEventsRunning();
  CSequenceInstance* inst = InstanceOf(a);
  // Stops endless recursion: if the destroy event destroys its own element, the inner call finds
  // the id listed, skips the event and removes the element. The outer removal then works from the
  // id alone.
  if (inst && std::find(running.begin(), running.end(), inst->m_id) == running.end()) {
    running.push_back(inst->m_id);
    struct Done {
      // Runs on every way out of the block, also when the event leaves by an exception. Nested
      // destroys add and remove in strict order, so the last entry is the one added here.
      ~Done() { DestroyEventsRunning().pop_back(); }
    } done;
    SequenceManager_PerformInstanceEvent(inst, kEventDestroy, 0);
  }
  // Removing the element runs the clean-up event.
  LayerArgs_DestroyElement(id);
}

void F_Exists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs("layer_sequence_exists", argc, 2)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  if (LayerArgs_LayerHolds(layer, ArgGetInt32(a, 1), kLayerElementSequence)) RValue_ResultReal(r, 1);
}

void F_InstanceExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // Releases whatever the result held before the fields are overwritten by hand. Every early
  // return after this gives false.
  RValue_Destroy(&r);
  r.m_i64 = 0;
  r.m_flags = 0;
  r.m_kind = VALUE_BOOL;
  if (!LayerArgs_CountIs("sequence_instance_exists", argc, 1)) return;
  // The argument is the index of a sequence, not the id of an instance: the answer is true if some
  // element of the target room uses that sequence, whether or not it has a live instance.
  int32_t sequence = ArgGetInt32(a, 0);
  CLayerRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  for (int32_t id : room->m_sequenceElements) {
    LayerElement* e = LayerManager_GetElement(room, id);
    if (e && e->m_type == kLayerElementSequence && static_cast<LayerSequenceElement*>(e)->m_sequence == sequence) {
      r.m_i64 = 1;
      return;
    }
  }
}

// Accepts null, so a failed element lookup can be passed in directly.
bool PlaysInstance(const LayerElement* e, int32_t id) {
  return e && e->m_type == kLayerElementSequence && static_cast<const LayerSequenceElement*>(e)->m_instance == id;
}

int32_t FindElementOfInstance(int32_t instanceId, int32_t cached) {
  CLayerRoom* room = Layer_GetCurrentRoom();
  if (!room) return -1;
  // The element found last time is tried first, but checked again, since it may have gone or may
  // now play another instance. Otherwise all layers of the current room are searched.
  if (cached != -1 && PlaysInstance(LayerManager_GetElement(room, cached), instanceId)) return cached;
  for (CLayer* layer = room->m_pFirst; layer; layer = layer->m_pNext)
    for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext)
      if (PlaysInstance(e, instanceId)) return e->m_id;
  return -1;
}

using S = LayerSequenceElement;
// Each entry's count has to agree with the one its function checks. The transform entries repeat
// their name as a template argument, which the error messages print, so a renamed built-in has to
// be changed in both places.
const LayerBuiltinEntry kElementBuiltins[] = {
    {"layer_sequence_create", F_Create, 4},
    {"layer_sequence_destroy", F_Destroy, 1},
    {"layer_sequence_exists", F_Exists, 2},
    {"layer_sequence_x", F_Set<"layer_sequence_x", &S::m_x, kFlagPosition>, 2},
    {"layer_sequence_y", F_Set<"layer_sequence_y", &S::m_y, kFlagPosition>, 2},
    {"layer_sequence_angle", F_Set<"layer_sequence_angle", &S::m_angle, kFlagAngle>, 2},
    {"layer_sequence_xscale", F_Set<"layer_sequence_xscale", &S::m_xscale, kFlagScale>, 2},
    {"layer_sequence_yscale", F_Set<"layer_sequence_yscale", &S::m_yscale, kFlagScale>, 2},
    {"layer_sequence_headpos", F_Headpos, 2},
    {"layer_sequence_headdir", F_Headdir, 2},
    {"layer_sequence_pause", F_Pause, 1},
    {"layer_sequence_play", F_Play, 1},
    {"layer_sequence_speedscale", F_Speedscale, 2},
    {"layer_sequence_get_x", F_Get<"layer_sequence_get_x", &S::m_x>, 1},
    {"layer_sequence_get_y", F_Get<"layer_sequence_get_y", &S::m_y>, 1},
    {"layer_sequence_get_angle", F_Get<"layer_sequence_get_angle", &S::m_angle>, 1},
    {"layer_sequence_get_xscale", F_Get<"layer_sequence_get_xscale", &S::m_xscale>, 1},
    {"layer_sequence_get_yscale", F_Get<"layer_sequence_get_yscale", &S::m_yscale>, 1},
    {"layer_sequence_get_headpos", F_GetHeadpos, 1},
    {"layer_sequence_get_headdir", F_GetHeaddir, 1},
    {"layer_sequence_get_sequence", F_GetSequence, 1},
    {"layer_sequence_get_instance", F_GetInstance, 1},
    {"layer_sequence_is_paused", F_IsPaused, 1},
    {"layer_sequence_is_finished", F_IsFinished, 1},
    {"layer_sequence_get_speedscale", F_GetSpeedscale, 1},
    {"layer_sequence_get_length", F_GetLength, 1},
    {"sequence_instance_exists", F_InstanceExists, 1},
};

}  // namespace

void Builtins_Register_SequenceElements() { LayerArgs_Register(kElementBuiltins); }

void Builtins_Register_Sequences(bool dataFormatV2) {
  SequenceDraw_SetElementDrawer(SequenceDraw_Element<TrackEvalNode>);
  // The general sequence functions depend on the data format, while the element built-ins and the
  // callbacks below are set up for either format.
  if (dataFormatV2) Builtins_Register_SequenceFunctions();
  Builtins_Register_SequenceElements();
  SequenceInstance_SetElementFinder(FindElementOfInstance);
  SequenceInstance_SetEventDataSource(CurrentEventData);
}
