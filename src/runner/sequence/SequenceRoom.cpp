// Sequence elements of the room: their instances come and go with the elements, and every
// element of the current room is advanced once per frame, in the room's list order.
#include "runner/sequence/SequenceRoom.h"

#include "animation/Sequence.h"
#include "animation/SequenceEvents.h"
#include "layers/Layers.h"
#include "runner/loop/MainLoop.h"

namespace {

// Ties the life of a sequence instance to the life of its layer element, and advances those
// instances once per room update. The layers call the two hooks when an element starts or stops,
// and the element remembers its instance by id, so each use looks the instance up again and copes
// with one that has gone. An update copies the element's transform and its layer's offset into a
// placement, evaluates the instance with it, and hands out the collected messages after the last
// element.
bool StartElement(CLayerRoom*, LayerSequenceElement* e) {
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  if (!inst) return false;
  inst->m_sequence = e->m_sequence;
  inst->m_headPosition = e->m_headPosition;
  inst->m_elementId = e->m_id;
  if (CSequenceManager::GetSequence(e->m_sequence)) inst->m_speedScale = e->m_speedScale;
  e->m_instance = inst->m_id;
  SequenceManager_PerformInstanceEvent(inst, 0, 0);
  return true;
}

void StopElement(CLayerRoom*, LayerSequenceElement* e, bool destroyDriven) {
  if (CSequenceInstance* inst = CSequenceManager::GetInstance(e->m_instance)) {
    SequenceManager_PerformInstanceEvent(inst, 12, 0);
    // The method may have destroyed it.
    if ((inst = CSequenceManager::GetInstance(e->m_instance))) CSequenceManager::DestroyInstance(inst, destroyDriven);
  }
  // Cleared also when no instance was found, so the element never keeps the id of a destroyed one.
  e->m_instance = -1;
}

const LayerSequenceHooks kHooks{StartElement, StopElement};

}  // namespace

void SequenceRoom_Install() { LayerManager_SetSequenceHooks(&kHooks); }

bool Sequence_UpdateElement(LayerSequenceElement* e, bool redrawOnly) {
  CSequenceInstance* inst = e ? CSequenceManager::GetInstance(e->m_instance) : nullptr;
  if (!inst) return false;
  SequenceElementPlacement at;
  at.x = e->m_x;
  at.y = e->m_y;
  at.xscale = e->m_xscale;
  at.yscale = e->m_yscale;
  at.angle = e->m_angle;
  at.blend = e->m_blend;
  at.alpha = e->m_alpha;
  at.updateRequest = e->m_scriptFlags;
  if (const CLayer* layer = e->m_pLayer) {
    at.layerX = layer->m_x;
    at.layerY = layer->m_y;
    at.layerId = layer->m_id;
  }
  // A refused update returns before the flags are cleared, so a script's change stays pending and
  // is offered again next time.
  if (!SequenceInstance_Update(inst, at, redrawOnly, FrameTimer_GetFps(Game_SpeedTimer()))) return false;
  e->m_scriptFlags = 0;  // what scripts changed has been evaluated
  return true;
}

void Sequence_AddRoomSequences(CLayerRoom* room, const uint8_t* image, size_t size, uint32_t offset) {
  // The size test comes first because size - 4 would wrap around for a file shorter than four
  // bytes.
  if (!room || !image || size < 4 || offset > size - 4) return;
  auto word = [&](size_t at) {
    return int32_t(uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
                   uint32_t(image[at + 3]) << 24);
  };
  const int32_t count = word(offset);
  // Dividing the bytes left avoids a multiplication that could overflow: with size 20 and offset
  // 4, 12 bytes follow the count, so at most 3 indices are accepted.
  if (count <= 0 || uint64_t(count) > (size - offset - 4) / 4) return;
  CLayer* layer = LayerManager_AddLayer(room, 0, "Sequence");
  if (!layer) return;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t index = word(offset + 4 + 4 * size_t(k));
    if (!CSequenceManager::GetSequence(index)) continue;
    LayerSequenceElement* e = LayerManager_AllocSequenceElement();
    e->m_sequence = index;
    LayerManager_AddNewElement(room, layer, e, false);
  }
}

void Sequence_UpdateRoom(CLayerRoom* room) {
  if (!room) return;
  Sequence_ClearPendingEvents();
  // Updates run scripts that may add or remove elements: the list is read afresh each time.
  for (size_t k = 0; k < room->m_sequenceElements.size(); ++k) {
    LayerElement* e = LayerManager_GetElement(room, room->m_sequenceElements[k]);
    if (e && e->m_type == kLayerElementSequence) Sequence_UpdateElement(static_cast<LayerSequenceElement*>(e), false);
  }
  // Runs after the loop, so handlers see the whole room already advanced.
  Sequence_DispatchMessageEvents(room);
}
