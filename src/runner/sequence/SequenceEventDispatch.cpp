// Dispatch of the sequence events collected during an update: message broadcasts to the
// sequence instances and the instances of the room, moments, and the instance event methods
// of sequences.
#include <string>
#include <utility>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEvents.h"
#include "input/Gestures.h"
#include "layers/Layers.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/events/EventDispatch.h"
#include "runner/sequence/SequenceRoom.h"
#include "script/ScriptCall.h"
#include "runtime/objects/ZQObject.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherBroadcast = 76;
constexpr int32_t kOtherSystem = 75;
constexpr uint32_t kMethodKind = 3;

// A method value with its bound self cleared, called with `self` and no arguments.
void CallMethodOnSelf(ZQObjectBase* self, RValue* value) {
  if (!value || value->m_kind != VALUE_OBJECT || !value->m_pObj || value->m_pObj->m_kind != kMethodKind) return;
  RValue_SetUnset(&static_cast<CScriptRef*>(value->m_pObj)->m_boundSelf);
  RValue copy;
  RValue_CopyConstruct(&copy, value);  // the call may overwrite the member
  RValue result;
  RValue_SetUndefined(&result);
  CInstance* asSelf = reinterpret_cast<CInstance*>(self);
  CallMethodValue(asSelf, asSelf, &result, 0, &copy, nullptr);
  RValue_Destroy(&result);
  RValue_Destroy(&copy);
}

void RunMethod(CSequenceInstance* inst, const char* name) {
  CSequence* seq = CSequenceManager::GetSequence(inst->m_sequence);
  if (seq) CallMethodOnSelf(inst, seq->FindSlotByName(name));
}

// Destroys the event map even when a handler throws.
struct EventDataMap {
  explicit EventDataMap(int32_t m) : map(m) { Gestures_SetEventData(m); }
  ~EventDataMap() {
    DsMutexScope lock;
    DsMap_Destroy(map);
    Gestures_SetEventData(-1);
  }
  EventDataMap(const EventDataMap&) = delete;
  EventDataMap& operator=(const EventDataMap&) = delete;
  int32_t map;
};

// Whether `keyframe` is still one of `store`'s keyframes. Only addresses are compared: a keyframe
// dropped from its store may have been freed since it was collected.
bool StoreHolds(const IKeyframeStore* store, const CSequenceBaseClass* keyframe) {
  for (int32_t i = 0, n = store ? store->GetKeyframeCount() : 0; i < n; ++i)
    if (store->KeyframeAt(i) == keyframe) return true;
  return false;
}

CSequence* SequenceOfElement(CLayerRoom* room, int64_t elementId) {
  LayerElement* e = room ? LayerManager_GetElement(room, int32_t(elementId)) : nullptr;
  if (!e || e->m_type != kLayerElementSequence) return nullptr;
  CSequenceInstance* inst = CSequenceManager::GetInstance(static_cast<LayerSequenceElement*>(e)->m_instance);
  return inst ? CSequenceManager::GetSequence(inst->m_sequence) : nullptr;
}

// `checked`: the entries name sequence elements, whose sequences must still hold the keyframes
// (scripts run between collection and dispatch: the Create events of driven instances).
void Broadcast(CLayerRoom* room, const PendingEvent* pending, int32_t count, const char* kind, bool checked) {
  // Handlers may collect more events or free the keyframes: the texts are copied first.
  std::vector<std::pair<int64_t, std::string>> messages;
  for (int32_t k = 0; k < count; ++k) {
    if (checked) {
      CSequence* seq = SequenceOfElement(room, pending[k].value);
      if (!seq || !StoreHolds(seq->m_pMessageEvents, pending[k].keyframe)) continue;
    }
    const char* const* texts = nullptr;
    const int32_t n = Sequence_MessageTexts(pending[k].keyframe, &texts);
    for (int32_t t = 0; t < n; ++t)
      if (texts[t]) messages.emplace_back(pending[k].value, texts[t]);
  }
  for (const auto& [id, text] : messages) {
    EventDataMap data(DsMap_CreateFromPairs(3, "event_type", 0.0, kind, "element_id", double(id), nullptr, "message",
                                            0.0, text.c_str()));
    SequenceManager_PerformInstanceEvents(room, kEventOther, kOtherBroadcast);
    const int64_t pass = Event_NewPass();
    int32_t objects = 0;
    const int32_t* handlers = ObjectLists_Get(kEventOther, kOtherBroadcast, &objects);
    for (int32_t k = 0; k < objects; ++k) {
      CObjectClass* c = Object_Find(handlers[k]);
      if (!c) continue;
      for (auto* node = c->m_instances.First(); node; node = node->next) {
        CInstance* i = node->element;
        if (i && (i->m_instFlags & kInstDeadMask) == 0 && i->m_createCounter <= pass)
          Event_Perform(i, i, kEventOther, kOtherBroadcast);
      }
    }
  }
}

}  // namespace

void SequenceManager_PerformInstanceEvent(CSequenceInstance* inst, int32_t type, int32_t subtype) {
  if (!inst) return;
  const char* name = nullptr;
  switch (type) {
    case 0: name = "event_create"; break;
    case 1: name = "event_destroy"; break;
    case 12: name = "event_clean_up"; break;
    case 3: name = subtype == 0 ? "event_step" : subtype == 1 ? "event_step_begin" : subtype == 2 ? "event_step_end" : nullptr; break;
    default: break;
  }
  if (name) RunMethod(inst, name);
}

void SequenceManager_PerformInstanceEvents(CLayerRoom* room, int32_t type, int32_t subtype) {
  if (!room) return;
  const char* name = nullptr;
  if (type == 3) name = subtype == 0 ? "event_step" : subtype == 1 ? "event_step_begin" : subtype == 2 ? "event_step_end" : nullptr;
  if (type == kEventOther && subtype == kOtherSystem) name = "event_async_system";
  if (type == kEventOther && subtype == kOtherBroadcast) name = "event_broadcast_message";
  if (!name) return;
  for (size_t k = 0; k < room->m_sequenceElements.size(); ++k) {
    LayerElement* e = LayerManager_GetElement(room, room->m_sequenceElements[k]);
    if (!e || e->m_type != kLayerElementSequence) continue;
    CSequenceInstance* inst = CSequenceManager::GetInstance(static_cast<LayerSequenceElement*>(e)->m_instance);
    if (inst && !inst->m_paused && !inst->m_finished) RunMethod(inst, name);
  }
}

void Sequence_DispatchMessageEvents(CLayerRoom* room) {
  Broadcast(room, Sequence_PendingMessages(), Sequence_PendingMessageCount(), "sequence event", true);
  std::vector<PendingEvent> moments(Sequence_PendingMoments(), Sequence_PendingMoments() + Sequence_PendingMomentCount());
  for (const PendingEvent& e : moments) {
    // Each handler may destroy the instance or its sequence or drop later keyframes: all three
    // are looked up again before every call.
    CSequenceInstance* inst = CSequenceManager::GetInstance(int32_t(e.value));
    CSequence* seq = inst ? CSequenceManager::GetSequence(inst->m_sequence) : nullptr;
    if (!seq || !StoreHolds(seq->m_pMoments, e.keyframe)) continue;
    CMomentEventKey* key = nullptr;
    static_cast<Keyframe<CMomentEventKey*>*>(e.keyframe)->ForEachKey([&](CMomentEventKey* k) {
      if (!key) key = k;
    });
    if (key) CallMethodOnSelf(inst, key->FindSlotByName("event"));
  }
}

void Sequence_DispatchSpriteMessageEvents(CLayerRoom* room) {
  Broadcast(room, Sequence_PendingSpriteMessages(), Sequence_PendingSpriteMessageCount(), "sprite event", false);
  Sequence_ClearSpriteMessageEvents();
}
