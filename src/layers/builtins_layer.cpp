// Layer built-ins: find, create, query, move and destroy layers, list their elements, move
// elements between layers, aim the built-ins at another room and force one draw depth.
#include <cstdio>
#include <iterator>
#include <vector>

#include "layers/LayerArgs.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/Console.h"

namespace {

// Script calls arrive here through the table near the end, and a typical routine presets its
// failure result, checks the argument count, resolves a layer or element in the target room and
// then works through the LayerManager functions. The target room is shared state:
// layer_set_target_room redirects later calls until layer_reset_target_room, so the same call can
// act on different rooms. Routines that move elements must keep the layer's linked list, the
// room's maps and the instance's own layer fields in step. Instance work goes through hooks and
// field accessors supplied from outside, and does nothing or finds nothing where a needed hook is
// absent. The forced draw depth is only stored here, for other code to read through the accessors
// at the end.
const LayerInstanceOps* g_ops = nullptr;
// Says whether the depth below applies. The two are set together by layer_force_draw_depth, and
// the depth keeps its value when forcing is off.
bool g_depthForced = false;
float g_forcedDepth = 0;

CLayer* LayerArg(const RValue* a) { return LayerArgs_Layer(Layer_GetTargetRoom(), a, 0); }

}  // namespace

// The kind of the argument decides the lookup: a string is a name and anything else is converted
// to an id. The string "7" thus finds a layer named 7, not the layer with id 7.
CLayer* LayerArgs_Layer(CLayerRoom* room, const RValue* a, int i) {
  if (RValue_GetKind(&a[i]) == VALUE_STRING) return LayerManager_FindLayerByName(room, ArgGetString(a, i));
  return LayerManager_GetLayer(room, ArgGetInt32(a, i));
}

// Gives null both for an unknown id and for an element of another type, so a caller may cast the
// result to the type it asked for.
LayerElement* LayerArgs_ElementOfType(const RValue* a, int32_t type, int i) {
  LayerElement* e = LayerManager_GetElement(Layer_GetTargetRoom(), ArgGetInt32(a, i));
  return e && e->m_type == type ? e : nullptr;
}

// Drops whatever r held, then turns it into an array of reals. The array and its owner are in
// place before the first element is stored, since RefArray_SetElement works through r. No values
// give an empty array.
void LayerArgs_ResultArray(RValue& r, const std::vector<double>& values) {
  RValue_Destroy(&r);
  r.m_pArray = RefArray_Create();
  r.m_pArray->m_pOwner = g_pCurrentArrayOwner;
  r.m_flags = 0;
  r.m_kind = VALUE_ARRAY;
  for (size_t i = 0; i < values.size(); ++i) {
    RValue v;
    RValue_SetReal(&v, values[i]);
    RefArray_SetElement(&r, &v, nullptr, int32_t(i));
  }
}

namespace {

// True only for an instance element whose bound instance is marked destroyed. An element that has
// no instance bound yet does not count as gone.
bool InstanceGone(const LayerElement* e) {
  if (e->m_type != kLayerElementInstance) return false;
  const CInstance* i = static_cast<const LayerInstanceElement*>(e)->m_pInstance;
  return i && LayerManager_InstanceFields().destroyed(i);
}

// ---------------------------------------------------------------- Finding layers.

void F_LayerGetId(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The preset comes before the count check, so every early return leaves -1 behind. The other
  // routines use the same pattern with their own failure value.
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_get_id", argc, 1)) return;
  // This lookup goes by name only, so a number passed here is not taken as a layer id.
  if (CLayer* l = LayerManager_FindLayerByName(Layer_GetTargetRoom(), ArgGetString(a, 0)))
    RValue_ResultReal(r, l->m_id);
}

// The answer is an array on every path. A wrong count, a missing room and a depth with no match
// all give the one-element array [-1]. Dynamic layers are left out, and several layers may share
// the depth: with ids 4 and 9 both at depth 100, asking for 100 gives both ids in list order.
void F_LayerGetIdAtDepth(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  std::vector<double> ids;
  CLayerRoom* room = Layer_GetTargetRoom();
  if (argc != 1) {
    LayerArgs_ResultArray(r, {-1});
    ReportRuntimeErrorText("layer_get_id_at_depth() - takes a single argument");
    return;
  }
  if (room) {
    const int32_t depth = ArgGetInt32(a, 0);
    for (CLayer* l = room->m_pFirst; l; l = l->m_pNext)
      if (!l->m_dynamic && l->m_depth == depth) ids.push_back(l->m_id);
  }
  if (ids.empty()) ids.push_back(-1);
  LayerArgs_ResultArray(r, ids);
}

void F_LayerExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs("layer_exists", argc, 1)) return;
  if (LayerArg(a)) RValue_ResultReal(r, 1);
}

// Without a room the result is the number -1; a room that has only dynamic layers, or none, gives
// an empty array instead.
void F_LayerGetAll(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_get_all", argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  std::vector<double> ids;
  for (CLayer* l = room->m_pFirst; l; l = l->m_pNext)
    if (!l->m_dynamic) ids.push_back(l->m_id);
  LayerArgs_ResultArray(r, ids);
}

void F_LayerGetAllElements(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_get_all_elements", argc, 1, "layer_get_all_elements() - takes one argument")) return;
  CLayer* l = LayerArg(a);
  if (!l) {
    OutputConsole_Printf("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  std::vector<double> ids;
  // An element can still be linked after its instance was marked destroyed. Such ids are kept from
  // the script.
  for (LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext)
    if (!InstanceGone(e)) ids.push_back(e->m_id);
  LayerArgs_ResultArray(r, ids);
}

void F_LayerGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_get_name", argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  if (CLayer* l = LayerArg(a)) {
    // r holds the preset number, which is released before the string takes its place. A layer
    // without a name reads as an empty string.
    RValue_Destroy(&r);
    RValue_SetString(&r, l->m_pName ? l->m_pName : "");
  }
}

// ---------------------------------------------------------------- Creating and destroying.

void F_LayerCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (argc < 1) {
    ReportRuntimeErrorText("layer_create() - must have at least 1 argument");
    return;
  }
  const int32_t depth = ArgGetInt32(a, 0);
  // A null name means that one is made up below from the new layer's id.
  const char* name = argc >= 2 ? ArgGetString(a, 1) : nullptr;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerPool_AllocLayer();
  l->m_id = LayerManager_NewLayerId();
  l->m_depth = depth;
  // Declared outside the branch because name may point into it until the copy below. The longest
  // text is "_layer_" with 8 hex digits and the terminator, 16 bytes in all; id 26 gives
  // "_layer_1a".
  char unnamed[32];
  if (!name) {
    std::snprintf(unnamed, sizeof unnamed, "%s_%x", "_layer", unsigned(l->m_id));
    name = unnamed;
  }
  const size_t n = std::char_traits<char>::length(name);
  // The layer gets its own copy, terminator included, because the argument's text belongs to the
  // script value and the generated name to this call's stack.
  l->m_pName = new char[n + 1];
  std::char_traits<char>::copy(l->m_pName, name, n + 1);
  // Written before the branch below, since l may not be read once it is back in the pool.
  RValue_ResultReal(r, l->m_id);
  // Without a room nothing would ever hold the layer: it goes back to the pool.
  if (room)
    LayerManager_LinkLayer(room, l);
  else
    LayerPool_FreeLayer(l);
}

// The layer may be given by name or id, but it is destroyed by id. The result stays -1 on success
// too, so it says nothing about the outcome.
void F_LayerDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_destroy", argc, 1)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  if (CLayer* l = LayerArgs_Layer(room, a, 0))
    LayerManager_DestroyLayer(room, l->m_id);
  else
    OutputConsole_Printf("layer_destroy() - layer not found in current room\n");
}

// ---------------------------------------------------------------- Fields.

enum class Get { Depth, Visible, X, Y, HSpeed, VSpeed, Shader };

// One body serves seven getters. G indexes both kNames and values, so those two tables and the
// enum must keep the same order: Get::X is 2, which picks "layer_get_x" and m_x. A new field has
// to go into all three at the same place.
template <Get G>
void F_LayerGet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kNames[] = {"layer_get_depth", "layer_get_visible", "layer_get_x",     "layer_get_y",
                                           "layer_get_hspeed", "layer_get_vspeed", "layer_get_shader"};
  // The result for a bad count or an unknown layer: -1 for depth and shader, 0 for the rest. Only
  // depth and visible also print a console line when the layer is missing.
  constexpr double kPreset = G == Get::Depth || G == Get::Shader ? -1 : 0;
  RValue_ResultReal(r, kPreset);
  if (!LayerArgs_CountIs(kNames[int(G)], argc, 1)) return;
  CLayer* l = LayerArg(a);
  if (!l) {
    if (G == Get::Depth) OutputConsole_Printf("layer_get_depth() - layer not found in current room\n");
    if (G == Get::Visible) OutputConsole_Printf("layer_get_visible() - could not find specified layer in current room\n");
    return;
  }
  const double values[] = {double(l->m_depth), l->m_visible ? 1.0 : 0.0, l->m_x, l->m_y,
                           l->m_hspeed,        l->m_vspeed,             double(l->m_shader)};
  RValue_ResultReal(r, values[int(G)]);
}

// The order matches kNames in F_LayerSet and differs from that of Get, so a value of one enum must
// not index the other's tables.
enum class Set { X, Y, HSpeed, VSpeed, Visible, Shader };

// Each instantiation keeps exactly one of the assignments below. The result is -1 whether or not
// the field was set.
template <Set S>
void F_LayerSet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kNames[] = {"layer_x",           "layer_y",          "layer_hspeed",
                                           "layer_vspeed",      "layer_set_visible", "layer_shader"};
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(kNames[int(S)], argc, 2)) return;
  CLayer* l = LayerArg(a);
  if (!l) {
    if (S == Set::Visible) OutputConsole_Printf("layer_set_visible() - could not find specified layer in current room\n");
    return;
  }
  if constexpr (S == Set::X) l->m_x = ArgGetFloat(a, 1);
  if constexpr (S == Set::Y) l->m_y = ArgGetFloat(a, 1);
  if constexpr (S == Set::HSpeed) l->m_hspeed = ArgGetFloat(a, 1);
  if constexpr (S == Set::VSpeed) l->m_vspeed = ArgGetFloat(a, 1);
  if constexpr (S == Set::Visible) l->m_visible = ArgGetBool(a, 1);
  if constexpr (S == Set::Shader) l->m_shader = ArgGetInt32(a, 1);
}

template <bool Begin>
void F_LayerScript(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(Begin ? "layer_script_begin" : "layer_script_end", argc, 2)) return;
  CLayer* l = LayerArg(a);
  if (!l) return;
  Begin ? l->SetBeginScript(&a[1]) : l->SetEndScript(&a[1]);
  // The draw passes stop taking their one-instance shortcut once layer scripts may run.
  const LayerInstanceHooks* hooks = LayerManager_InstanceHooks();
  // Asked after the store, so an argument that leaves the layer without a script does not call for
  // the script instance.
  if ((Begin ? l->HasBeginScript() : l->HasEndScript()) && hooks && hooks->makeScriptInstance)
    hooks->makeScriptInstance();
}

// Hands back the stored script value as it is, with no conversion to a number. An unknown layer
// leaves -1.
template <bool Begin>
void F_LayerGetScript(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(Begin ? "layer_get_script_begin" : "layer_get_script_end", argc, 1)) return;
  if (CLayer* l = LayerArg(a)) RValue_Assign(&r, Begin ? &l->m_beginScript : &l->m_endScript);
}

// Moves the layer to its new depth and then brings its instances along. The instances carry a
// depth of their own, so changing the layer alone would leave them at the old one.
void F_LayerDepth(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_depth", argc, 2, "layer_depth() - wrong number of parameters")) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerArgs_Layer(room, a, 0);
  if (!l) {
    OutputConsole_Printf("layer_depth() - can't find specified layer\n");
    return;
  }
  const int32_t depth = ArgGetInt32(a, 1);
  // An unchanged depth ends here, without relinking the layer or queueing its instances.
  if (depth == l->m_depth) return;
  LayerManager_ChangeLayerDepth(room, l, depth, false);
  for (LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext) {
    if (e->m_type != kLayerElementInstance) continue;
    // Elements with no instance bound are passed over. For the others the depth is stored first
    // and the change queued after it.
    if (CInstance* i = static_cast<LayerInstanceElement*>(e)->m_pInstance) {
      LayerManager_InstanceFields().setDepth(i, float(depth));
      LayerManager_QueueDepthChange(i);
    }
  }
}

// ---------------------------------------------------------------- Elements.

// The element of argument 0, or null after the console line "<name>() - ...".
LayerElement* ElementArg(const char* name, const RValue* a) {
  // The room is tested first, so the console tells a missing room apart from an unknown element.
  CLayerRoom* room = Layer_GetTargetRoom();
  if (!room) {
    OutputConsole_Printf("%s() - room is invalid\n", name);
    return nullptr;
  }
  LayerElement* e = LayerManager_GetElement(room, ArgGetInt32(a, 0));
  if (!e) OutputConsole_Printf("%s() - can't find specified element\n", name);
  return e;
}

void F_LayerGetElementLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_get_element_layer", argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
  LayerElement* e = ElementArg("layer_get_element_layer", a);
  if (!e) return;
  // An element can be known to the room and still be on no layer; that gets its own message and
  // leaves -1.
  if (!e->m_pLayer) {
    OutputConsole_Printf("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  RValue_ResultReal(r, e->m_pLayer->m_id);
}

void F_LayerGetElementType(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_get_element_type", argc, 1, "layer_get_element_type() - takes a single parameter")) return;
  if (LayerElement* e = ElementArg("layer_get_element_type", a)) RValue_ResultReal(r, e->m_type);
}

// Moves an element by unlinking it from its layer, dropping its map entries and inserting it into
// the target as if new. The target is looked up by id only, so a layer name does not work as the
// second argument.
void F_LayerElementMove(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_element_move", argc, 2, "layer_element_move() - takes two parameters")) return;
  LayerElement* e = ElementArg("layer_element_move", a);
  if (!e) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* target = LayerManager_GetLayer(room, ArgGetInt32(a, 1));
  if (!target) {
    OutputConsole_Printf("layer_element_move() - can't find target layer\n");
    return;
  }
  // Already there: nothing changes, and the element keeps its place in the list.
  if (e->m_pLayer == target) return;
  // Each side is patched through the neighbour, or through the layer's end pointer where there is
  // none. Taking B out of A, B, C links A to C both ways; taking out a sole element leaves first
  // and last both null. The element's own links are cleared only afterwards, because both patches
  // read them.
  if (CLayer* from = e->m_pLayer) {
    (e->m_pPrev ? e->m_pPrev->m_pNext : from->m_pFirstElement) = e->m_pNext;
    (e->m_pNext ? e->m_pNext->m_pPrev : from->m_pLastElement) = e->m_pPrev;
    e->m_pNext = e->m_pPrev = nullptr;
    --from->m_elementCount;
  }
  CInstance* inst = e->m_type == kLayerElementInstance ? static_cast<LayerInstanceElement*>(e)->m_pInstance : nullptr;
  // The instance records its layer separately from the element. layer_has_instance answers from
  // those fields, so they have to follow the move.
  if (inst) {
    const LayerInstanceFields& fields = LayerManager_InstanceFields();
    fields.setLayer(inst, target->m_id);
    fields.setLayerManaged(inst, true);
  }
  // Insertion enters the element in the maps again: drop the old entries so none doubles.
  room->m_elementMap.Remove(e->m_id);
  // Instance elements are in two maps, one keyed by element id and one by instance id, so both
  // entries must go.
  if (e->m_type == kLayerElementInstance)
    room->m_instanceMap.Remove(static_cast<LayerInstanceElement*>(e)->m_instanceId);
  room->m_pLastFound = nullptr;
  LayerManager_InsertElement(room, target, e, false);
  e->m_pLayer = target;
  // Comes last, when the list, the maps and the instance's own fields all name the new layer.
  if (inst) LayerManager_ReseatInstance(room, inst);
}

// ---------------------------------------------------------------- Instances on layers.

CInstance* BoundInstance(LayerElement* e) {
  // Null for other element types and also for an instance element that records just an id, so
  // callers must test the result.
  return e->m_type == kLayerElementInstance ? static_cast<LayerInstanceElement*>(e)->m_pInstance : nullptr;
}

// Without hooks, or without a find hook, every id counts as not found.
CInstance* FindInstance(int32_t id) {
  const LayerInstanceHooks* hooks = LayerManager_InstanceHooks();
  return hooks && hooks->find ? hooks->find(id) : nullptr;
}

void F_LayerDestroyInstances(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_destroy_instances", argc, 1, "layer_destroy_instances() - takes one argument")) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  if (!layer) {
    OutputConsole_Printf("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // The id is kept apart because a destroy event may remove the layer itself, after which layer
  // may not be read.
  const int32_t layerId = layer->m_id;
  // Destroy events may add or remove elements anywhere, so the walk starts over from the front
  // after every deletion instead of trusting a neighbour that may be gone.
  for (LayerElement* e = layer->m_pFirstElement; e;) {
    // Other elements stay on the layer. With S, I1, T, I2, where only the I's are instances, the
    // walk deletes I1, starts again at S, deletes I2 and ends after passing S and T.
    if (e->m_type != kLayerElementInstance) {
      e = e->m_pNext;
      continue;
    }
    LayerManager_DeleteElement(room, e->m_id, false, true);
    // The id must still lead to the very same layer. If it is gone, or the id now belongs to
    // another, the walk ends before touching the old pointer.
    if (LayerManager_GetLayer(room, layerId) != layer) return;
    e = layer->m_pFirstElement;
  }
}

// Works in two ways. With no other room targeted, the live instance is looked up, moved and given
// the layer's depth. With another room targeted, an element holding just the instance id is placed
// on that room's layer.
void F_LayerAddInstance(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_add_instance", argc, 2)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  if (!layer) {
    ReportRuntimeErrorText("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = ArgGetInt32(a, 1);
  // A negative index means no other room is targeted; layer_reset_target_room sets -1.
  if (Layer_GetTargetRoomIndex() < 0) {
    CInstance* i = FindInstance(id);
    if (!i) {
      ReportRuntimeErrorText("layer_add_instance() - could not find specified instance");
      return;
    }
    // Taken off its old layer first, so the instance is not on two layers at once.
    LayerManager_RemoveInstance(room, i);
    LayerManager_AddInstanceToLayer(room, layer, i);
    LayerManager_InstanceFields().setDepth(i, float(layer->m_depth));
    return;
  }
  // Another room: only the id is recorded; the element is bound when that room starts.
  if (LayerInstanceElement* old = LayerManager_GetInstanceElement(room, id)) {
    CLayer* owner = old->m_pLayer;
    // The owner is trusted only if its id still leads back to the same layer in this room;
    // otherwise the mismatch is printed and the old element is left as it is.
    if (owner && LayerManager_GetLayer(room, owner->m_id) == owner) {
      LayerManager_RemoveElement(room, owner, old, false);
      // A dynamic layer is not kept once its last element is gone. One created by
      // layer_element-style calls or by name stays even when empty.
      if (owner->m_dynamic && !owner->m_pFirstElement) LayerManager_DestroyLayer(room, owner->m_id);
    } else {
      OutputConsole_Printf("Layer system integrity compromised, instance %d not on layer %d\n", id,
                           owner ? owner->m_id : -1);
    }
  }
  auto* e = static_cast<LayerInstanceElement*>(ElementPool_Alloc(kLayerElementInstance));
  e->m_instanceId = id;
  // Both ids are set before the insertion, which enters the element in the room's maps.
  e->m_id = LayerManager_NextElementId();
  LayerManager_InsertElement(room, layer, e, false);
}

// The second argument is either an instance id or an object index, told apart by size: 100000 and
// above is an instance, so 100003 asks about one instance and 5 asks for any instance of object 5.
void F_LayerHasInstance(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultBool(r, false);
  if (!LayerArgs_CountIs("layer_has_instance", argc, 2)) return;
  CLayer* layer = LayerArg(a);
  if (!layer) {
    OutputConsole_Printf("layer_has_instance() - could not find specified layer in current room\n");
    return;
  }
  const int32_t id = ArgGetInt32(a, 1);
  if (id >= 100000) {
    const CInstance* i = FindInstance(id);
    if (!i) {
      OutputConsole_Printf("layer_has_instance() - could not find specified instance\n");
      return;
    }
    const LayerInstanceFields& fields = LayerManager_InstanceFields();
    // Answered from the instance's own fields without walking the list. The layer id counts only
    // while the instance is marked as managed by layers.
    RValue_ResultBool(r, fields.layerManaged(i) && fields.layer(i) == layer->m_id);
    return;
  }
  // An instance matches if its object index is equal or if isA accepts it for that object. Without
  // isA only equal indexes match. The first match ends the walk, and elements with no instance are
  // skipped.
  for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext)
    if (const CInstance* i = BoundInstance(e))
      if (LayerManager_InstanceFields().objectIndex(i) == id || (g_ops && g_ops->isA && g_ops->isA(i, id)))
        return RValue_ResultBool(r, true);
}

template <bool Activate>
void F_InstanceLayerActivation(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs(Activate ? "instance_activate_layer" : "instance_deactivate_layer", argc, 1)) return;
  CLayer* layer = LayerArg(a);
  // Without the setDeactivated operation there is nothing to do, and the result is 0 as it is
  // after a successful call.
  if (!layer || !g_ops || !g_ops->setDeactivated) return;
  // Active instances lead the list and deactivated ones trail it: each walk stops where the
  // other kind begins.
  std::vector<CInstance*> change;
  // Given active A1, A2 and then deactivated D1, D2, activation starts at the tail, takes D2 and
  // D1 and stops at A2. Deactivation starts at the head, takes A1 and A2 and stops at D1.
  for (LayerElement* e = Activate ? layer->m_pLastElement : layer->m_pFirstElement; e;
       e = Activate ? e->m_pPrev : e->m_pNext) {
    CInstance* i = BoundInstance(e);
    // An element with no instance belongs to neither kind, so it is stepped over and does not end
    // the walk.
    if (!i) continue;
    if (LayerManager_InstanceFields().deactivated(i) != Activate) break;
    change.push_back(i);
  }
  // Changed only after the walk, because the list order depends on the very state that is being
  // changed.
  for (CInstance* i : change) g_ops->setDeactivated(i, !Activate);
}

// Failure is -4 here, not -1. The reference is made from the id recorded in the element, so it is
// returned even when no instance is bound yet.
void F_LayerInstanceGetInstance(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -4);
  if (!LayerArgs_CountIs("layer_instance_get_instance", argc, 1)) return;
  LayerElement* e = LayerManager_GetElement(Layer_GetTargetRoom(), ArgGetInt32(a, 0));
  if (e && e->m_type == kLayerElementInstance)
    RValue_ResultRef(r, kRefInstance, static_cast<LayerInstanceElement*>(e)->m_instanceId);
}

// ---------------------------------------------------------------- Target room and forced depth.

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue* a) { Layer_SetTargetRoom(ArgGetInt32(a, 0)); }
void F_LayerGetTargetRoom(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(r, Layer_GetTargetRoomIndex());
}
// After this the layer built-ins act on the current room again, and layer_add_instance works on
// live instances.
void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { Layer_SetTargetRoom(-1); }

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  if (!LayerArgs_CountIs("layer_force_draw_depth", argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  // Both arguments are stored on every call, so switching the forcing off still replaces the
  // depth.
  g_depthForced = ArgGetBool(a, 0);
  const float depth = float(ArgGetInt32(a, 1));
  // The depth was read as an integer and is now held within -16000 to 16000: 20000 becomes 16000
  // and -20000 becomes -16000.
  g_forcedDepth = depth < -16000.0f ? -16000.0f : (depth > 16000.0f ? 16000.0f : depth);
}
void F_LayerIsDrawDepthForced(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(r, g_depthForced ? 1 : 0);
}
void F_LayerGetForcedDepth(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, g_forcedDepth); }

// Links each script name to its routine and argument count. A new built-in cannot be called until
// it is listed here. Where one template serves several names, the template argument must fit the
// name, since it selects both the field and the name used in the count check. layer_create lists
// 2, though its routine also accepts the depth alone.
const LayerBuiltinEntry kLayerBuiltins[] = {
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGet<Get::Depth>, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_get_visible", F_LayerGet<Get::Visible>, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_get_x", F_LayerGet<Get::X>, 1},
    {"layer_get_y", F_LayerGet<Get::Y>, 1},
    {"layer_hspeed", F_LayerSet<Set::HSpeed>, 2},
    {"layer_get_hspeed", F_LayerGet<Get::HSpeed>, 1},
    {"layer_get_vspeed", F_LayerGet<Get::VSpeed>, 1},
    {"layer_script_begin", F_LayerScript<true>, 2},
    {"layer_script_end", F_LayerScript<false>, 2},
    {"layer_get_script_begin", F_LayerGetScript<true>, 1},
    {"layer_get_script_end", F_LayerGetScript<false>, 1},
    {"layer_get_shader", F_LayerGet<Get::Shader>, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"layer_x", F_LayerSet<Set::X>, 2},
    {"layer_y", F_LayerSet<Set::Y>, 2},
    {"layer_vspeed", F_LayerSet<Set::VSpeed>, 2},
    {"layer_set_visible", F_LayerSet<Set::Visible>, 2},
    {"layer_shader", F_LayerSet<Set::Shader>, 2},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"instance_activate_layer", F_InstanceLayerActivation<true>, 1},
    {"instance_deactivate_layer", F_InstanceLayerActivation<false>, 1},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
};

}  // namespace

// Only the pointer is kept, so the operations must outlive their use here. Null turns the
// activation built-ins into no-ops and limits layer_has_instance to equal object indexes.
void Layer_SetInstanceOps(const LayerInstanceOps* ops) { g_ops = ops; }
bool Layer_IsDrawDepthForced() { return g_depthForced; }
// Meaningful only while Layer_IsDrawDepthForced is true; otherwise it is the last depth set, or 0.
float Layer_ForcedDrawDepth() { return g_forcedDepth; }

// Puts back the state that scripts can change through these built-ins, so one test's target room
// or forced depth does not reach the next. The instance operations stay as they were set.
void LayerBuiltins_ResetForTests() {
  g_depthForced = false;
  g_forcedDepth = 0;
  Layer_SetTargetRoom(-1);
  LayerTilemap_ResetGlobalMask();
}

// Registers the table above and then the tilemap, element and tile groups, so one call brings in
// all four.
void RegisterLayerFunctions() {
  LayerArgs_Register(kLayerBuiltins);
  RegisterTilemapFunctions();
  RegisterElementFunctions();
  RegisterTileFunctions();
}
