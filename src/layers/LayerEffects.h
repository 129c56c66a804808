#pragma once
// The layer side of effects: a layer's effect value, a room's list of layers with effects,
// the set-up of effects from room data or layer names, the per-frame step, the room events,
// and the begin and end hooks that room drawing runs around a layer with an effect.
#include <cstdint>

#include "runtime/values/RValue.h"

struct CLayer;
struct CLayerRoom;

// Stores a copy of `value` as the layer's effect (the layer's collector handle as owner).
void Layer_SetEffect(CLayer* layer, const RValue* value);
void Layer_ClearEffect(CLayer* layer);
void LayerRoom_AddEffectLayer(CLayerRoom* room, int32_t layerId);  // no duplicates
void LayerRoom_RemoveEffectLayer(CLayerRoom* room, int32_t layerId);

void LayerEffects_SetUpLayer(CLayerRoom* room, CLayer* layer);
// Run start: every layer of the room gets its effect (room data, or "effect_"/"filter_" names).
void LayerEffects_InitRoom(CLayerRoom* room);
// Game end: every effect value released and the list emptied.
void LayerEffects_ShutdownRoom(CLayerRoom* room);
// The effect layers' requested enabled flags take effect and their effects step.
void LayerEffects_Step(CLayerRoom* room);
void LayerEffects_CallRoomEvent(CLayerRoom* room, const char* method, bool onlyVisible);
// Room drawing, around a layer's elements; both do nothing for a layer without an enabled effect.
void LayerEffects_Begin(CLayer* layer);
void LayerEffects_End(CLayer* layer);
// An exception leaving the layer's drawing: the filter's surface and states come off unused.
void LayerEffects_Abandon(CLayer* layer) noexcept;

void Builtins_Register_Effects();
