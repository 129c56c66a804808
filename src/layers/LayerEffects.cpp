// Effects on room layers: values held through the layer's collector handle, set-up from room
// data or from layer names, the frame step and the drawing hooks.
#include "layers/LayerEffects.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/shader/Effects.h"
#include "layers/Layers.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/objects/ZQObject.h"

namespace {

// The test is case-sensitive and needs the whole seven-character prefix, so "effect_blur" and a
// bare "effect_" pass while "Effect_blur" does not. Callers put "_" in front of an accepted name
// to form the type, as in "_effect_blur".
bool EffectName(const char* name) {
  return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

// Attaches a new instance of `type` to the layer; null when none could be made.
EffectInstance* Attach(CLayerRoom* room, CLayer* layer, const char* type) {
  EffectInstance* e = Effects_CreateEffectInstance(type);
  if (!e) return nullptr;
  RValue v;
  v.m_pObj = e;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  // Storing goes through Layer_SetEffect so that the layer has its collector handle before the
  // slot refers to the new instance.
  Layer_SetEffect(layer, &v);
  LayerRoom_AddEffectLayer(room, layer->m_id);
  return e;
}

// Asks for the enabled flag before looking at the value, which turns the begin and end hooks into
// no-ops on a disabled layer.
ZQObjectBase* EnabledFilterObject(const CLayer* layer) {
  if (!layer || !layer->m_effectsEnabled) return nullptr;
  return EffectInstance_GetFilterObject(&layer->m_effect);
}

void CallLayerMethod(CLayer* layer, const char* method) {
  ZQObjectBase* object = EnabledFilterObject(layer);
  if (!object) return;
  RValue id;
  id.m_bits = 0;  // the layer id as a 32-bit integer
  id.m_i32 = layer->m_id;
  id.m_flags = 0;
  id.m_kind = VALUE_INT32;
  Effect_CallMethod(object, method, 1, &id);
}

}  // namespace

void Layer_SetEffect(CLayer* layer, const RValue* value) {
  if (!layer || !value) return;
  // The handle has to exist before the owner scope below takes it. A plain number is no collected
  // object, so it does not cause a handle to be made.
  if (RValue_GetKind(value) == VALUE_OBJECT && !layer->m_pProxy) Layer_MakeProxy(layer);
  GCOwnerScope owner(Layer_ProxyObject(layer));
  RValue_Assign(&layer->m_effect, value);
}

void Layer_ClearEffect(CLayer* layer) {
  if (!layer) return;
  GCOwnerScope owner(Layer_ProxyObject(layer));
  RValue_Destroy(&layer->m_effect);
  // The slot is left undefined, not merely destroyed, because LayerEffects_SetUpLayer tests for
  // undefined before it sets up an effect by name.
  RValue_SetUndefined(&layer->m_effect);
}

void LayerRoom_AddEffectLayer(CLayerRoom* room, int32_t layerId) {
  if (!room) return;
  auto& list = room->m_effectLayers;
  // The search keeps ids unique, so a layer gets one visit per pass of the step and the room
  // events.
  if (std::find(list.begin(), list.end(), layerId) == list.end()) list.push_back(layerId);
}

void LayerRoom_RemoveEffectLayer(CLayerRoom* room, int32_t layerId) {
  if (!room) return;
  auto& list = room->m_effectLayers;
  list.erase(std::remove(list.begin(), list.end(), layerId), list.end());
}

// Room data comes first and settles the matter: when its type cannot be made, the name is not
// tried. Data without a type name falls through to the name.
void LayerEffects_SetUpLayer(CLayerRoom* room, CLayer* layer) {
  if (!room || !layer) return;
  if (const LayerEffectInfo* data = layer->m_pEffectInfo; data && data->typeName) {
    EffectInstance* e = Attach(room, layer, data->typeName);
    if (!e) return;
    for (int32_t i = 0; i < data->paramCount; ++i) {
      const LayerEffectParam& p = data->params[i];
      e->SetParameterFromData(p.name, p.type, p.count, p.values);
    }
    e->SetMemberInt(kEffectSingleLayerMember, data->affectsSingleLayer ? 1 : 0);
    return;
  }
  // A slot that already holds something is kept, so a second call does not replace an effect on
  // the name route, whereas the data route above attaches a new one.
  if (!EffectName(layer->m_pName) || RValue_GetKind(&layer->m_effect) != VALUE_UNDEFINED) return;
  if (EffectInstance* e = Attach(room, layer, (std::string("_") + layer->m_pName).c_str()))
    e->SetMemberInt(kEffectSingleLayerMember, 0);
}

void LayerEffects_InitRoom(CLayerRoom* room) {
  if (!room) return;
  for (CLayer* layer = room->m_pFirst; layer; layer = layer->m_pNext) {
    if (!layer->m_pEffectInfo && EffectName(layer->m_pName))
      Effects_GetInfo((std::string("_") + layer->m_pName).c_str());
    LayerEffects_SetUpLayer(room, layer);
  }
}

void LayerEffects_ShutdownRoom(CLayerRoom* room) {
  if (!room) return;
  // Walks the layers themselves instead of the id list, so a value on an unlisted layer is
  // released too.
  for (CLayer* layer = room->m_pFirst; layer; layer = layer->m_pNext) Layer_ClearEffect(layer);
  room->m_effectLayers.clear();
}

void LayerEffects_Step(CLayerRoom* room) {
  if (!room) return;
  // A step may change the list; walk a copy.
  const std::vector<int32_t> ids = room->m_effectLayers;
  for (int32_t id : ids) {
    // The lookup is made afresh for each id, since an earlier effect's step may have destroyed
    // this layer.
    CLayer* layer = LayerManager_GetLayer(room, id);
    if (!layer) continue;
    // Requests take effect here, before the visibility test, so a hidden layer's flag is kept up
    // to date as well.
    layer->m_effectsEnabled = layer->m_effectsEnabledRequested;
    if (!layer->m_visible || !layer->m_effectsEnabled) continue;
    EffectInstance* e = EffectInstance_FromValue(&layer->m_effect);
    // The frame stamp makes an instance that two layers share step once per frame: the second
    // layer finds the current counter and skips it.
    if (!e || e->m_lastStep == Effects_FrameCounter()) continue;
    Effect_CallMethod(e->m_pScript, "step", 0, nullptr);
    e->m_lastStep = Effects_FrameCounter();
  }
}

// Unlike the step and the drawing hooks, this does not look at the enabled flag; `onlyVisible` is
// the one filter on the layers found.
void LayerEffects_CallRoomEvent(CLayerRoom* room, const char* method, bool onlyVisible) {
  if (!room) return;
  const std::vector<int32_t> ids = room->m_effectLayers;
  for (int32_t id : ids) {
    CLayer* layer = LayerManager_GetLayer(room, id);
    if (!layer || (onlyVisible && !layer->m_visible)) continue;
    Effect_CallMethod(EffectInstance_GetFilterObject(&layer->m_effect), method, 0, nullptr);
  }
}

void LayerEffects_Begin(CLayer* layer) { CallLayerMethod(layer, "layer_begin"); }
void LayerEffects_End(CLayer* layer) { CallLayerMethod(layer, "layer_end"); }

void LayerEffects_Abandon(CLayer* layer) noexcept {
  // Reads the value without testing the enabled flag, so a filter that has begun is still reached
  // if its layer was disabled meanwhile.
  ZQObjectBase* object = layer ? EffectInstance_GetFilterObject(&layer->m_effect) : nullptr;
  if (object && object->m_kind == kObjectKindFilterHost) static_cast<FilterHost*>(object)->AbandonLayer();
}
