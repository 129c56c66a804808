#pragma once
// Argument helpers shared by the layer and element built-ins.
#include <cstdint>
#include <vector>

#include "layers/Layers.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

// False after reporting "<name>() - wrong number of arguments" (or `message`) for a wrong count.
inline bool LayerArgs_CountIs(const char* name, int argc, int want, const char* message = nullptr) {
  if (argc == want) return true;
  if (message)
    ReportRuntimeErrorText(message);
  else
    ReportRuntimeError("%s() - wrong number of arguments", name);
  return false;
}

// A layer named by a string (ignoring case) or given by id.
CLayer* LayerArgs_Layer(CLayerRoom* room, const RValue* a, int i);

// The element of argument `i` in the target room when it has type `type`, else null.
LayerElement* LayerArgs_ElementOfType(const RValue* a, int32_t type, int i);
// The same as the element class `T` of that type.
template <class T>
T* LayerArgs_Element(const RValue* a, int32_t type, int i = 0) {
  return static_cast<T*>(LayerArgs_ElementOfType(a, type, i));
}

// The first element of `layer` with id `id`, searched from the front, when it has `type`.
inline bool LayerArgs_LayerHolds(const CLayer* layer, int32_t id, int32_t type) {
  for (const LayerElement* e = layer ? layer->m_pFirstElement : nullptr; e; e = e->m_pNext)
    if (e->m_id == id) return e->m_type == type;
  return false;
}

// Gives `element` the next id, puts it on `layer` and starts it when the target is the current room.
inline void LayerArgs_Place(CLayerRoom* room, CLayer* layer, LayerElement* element) {
  element->m_id = LayerManager_NextElementId();
  LayerManager_InsertElement(room, layer, element, false);
  if (Layer_GetTargetRoomIndex() < 0) LayerManager_InitNewElement(room, layer, element);
}

// Rule shared by every element destroy built-in: any element of that id goes, its instance stays.
inline void LayerArgs_DestroyElement(int32_t id) {
  CLayerRoom* room = Layer_GetTargetRoom();
  if (room && LayerManager_GetElement(room, id)) LayerManager_DeleteElement(room, id, true, false);
}

// The result as a new array of these reals.
void LayerArgs_ResultArray(RValue& r, const std::vector<double>& values);

struct LayerBuiltinEntry {
  const char* name;
  TRoutine fn;
  int32_t argc;
};
template <size_t N>
void LayerArgs_Register(const LayerBuiltinEntry (&entries)[N]) {
  for (const LayerBuiltinEntry& e : entries) Function_Add(e.name, e.fn, e.argc);
}
