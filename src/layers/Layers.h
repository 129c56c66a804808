#pragma once
// Room layers and their elements: records from process-wide pools, ids that are never reused,
// each room's layers kept in ascending depth with id maps for layers, elements and instance
// elements. Instances placed by depth alone live on unnamed "dynamic" layers that come and go
// with them. Main thread only; every operation does nothing when handed a null pointer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/containers/HashMap.h"
#include "runtime/values/RValue.h"

class CInstance;
class Layer_GCProxy;
struct CLayer;

enum LayerElementType : int32_t {
  kLayerElementBackground = 1,
  kLayerElementInstance = 2,
  kLayerElementOldTiles = 3,
  kLayerElementSprite = 4,
  kLayerElementTilemap = 5,
  kLayerElementParticleSystem = 6,
  kLayerElementTile = 7,
  kLayerElementSequence = 8,
};

// One effect parameter: type 1 float, 2 int32, 3 bool, 4 string; `values` holds `count` of them.
struct LayerEffectParam {
  char* name = nullptr;
  int32_t type = 0;
  int32_t count = 0;
  void* values = nullptr;
};

struct LayerEffectInfo {
  char* typeName = nullptr;
  int32_t paramCount = 0;
  LayerEffectParam* params = nullptr;
  bool affectsSingleLayer = true;  // false for an effect layer's own effect
};
// Deep copy of `source` into `destination` (which is emptied first).
void LayerEffectInfo_Copy(LayerEffectInfo* destination, const LayerEffectInfo* source);
void LayerEffectInfo_Free(LayerEffectInfo* info);  // frees the record too

struct LayerElement {
  int32_t m_type;
  int32_t m_id = -1;
  bool m_initialised = false;
  const char* m_name = nullptr;  // points into the game data or at a name the owner keeps
  CLayer* m_pLayer = nullptr;
  LayerElement* m_pNext = nullptr;
  LayerElement* m_pPrev = nullptr;
  explicit LayerElement(int32_t type) : m_type(type) {}
};

struct LayerBackgroundData {
  bool visible = true, foreground = false;
  int32_t sprite = -1;
  bool htiled = false, vtiled = false;
  float xscale = 1, yscale = 1;
  bool stretch = false;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1, imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
};

struct LayerBackgroundElement : LayerElement {
  LayerBackgroundElement() : LayerElement(kLayerElementBackground) {}
  LayerBackgroundData* m_pBackground = nullptr;  // owned
};

struct LayerInstanceElement : LayerElement {
  LayerInstanceElement() : LayerElement(kLayerElementInstance) {}
  int32_t m_instanceId = -1;
  CInstance* m_pInstance = nullptr;
};

// Only ever made as a copy of an existing one; kept so copies and saves can carry it.
struct LayerOldTilesElement : LayerElement {
  LayerOldTilesElement() : LayerElement(kLayerElementOldTiles) {}
  void* m_pTiles = nullptr;  // owned
  int32_t m_tileCount = 0;
};

struct LayerSpriteElement : LayerElement {
  LayerSpriteElement() : LayerElement(kLayerElementSprite) {}
  int32_t m_sprite = -1;
  int32_t m_unused = 0;
  float m_headPosition = 1;
  float m_imageIndex = 0, m_imageSpeed = 1;
  int32_t m_speedType = 0;
  float m_xscale = 1, m_yscale = 1, m_angle = 0;
  float m_seqPos = 0, m_seqPrevPos = 0;  // the playhead of a sprite whose frames a sequence drives
  uint32_t m_blend = 0xFFFFFFFF;
  float m_alpha = 1, m_x = 0, m_y = 0;
};

struct LayerTilemapElement : LayerElement {
  LayerTilemapElement() : LayerElement(kLayerElementTilemap) {}
  int32_t m_tileset = -1;
  float m_x = 0, m_y = 0;
  int32_t m_width = 0, m_height = 0;
  float m_frame = 0;
  uint32_t* m_pCells = nullptr;  // owned unless it lies in the game data
  int32_t m_mask = 0x7FFFFFFF;
};

struct LayerParticleSystemElement : LayerElement {
  LayerParticleSystemElement() : LayerElement(kLayerElementParticleSystem) {}
  int32_t m_system = -1;    // the running system
  int32_t m_resource = -1;  // the asset it is made from
  float m_xscale = 1, m_yscale = 1, m_angle = 0;
  uint32_t m_blend = 0xFFFFFF;
  float m_alpha = 1, m_x = 0, m_y = 0;
};

struct LayerTileElement : LayerElement {
  LayerTileElement() : LayerElement(kLayerElementTile) {}
  bool m_visible = false;
  int32_t m_sprite = -1;
  float m_x = 0, m_y = 0;
  int32_t m_width = 0, m_height = 0;
  float m_xscale = 1, m_yscale = 1;
  int32_t m_unused = 0;
  uint32_t m_blend = 0xFFFFFFFF;
  float m_alpha = 1;
  int32_t m_left = 0, m_top = 0;
};

struct LayerSequenceElement : LayerElement {
  LayerSequenceElement() : LayerElement(kLayerElementSequence) {}
  int32_t m_sequence = -1;
  int32_t m_instance = -1;  // the running sequence instance
  float m_speedScale = 1;
  int32_t m_speedType = 0;
  float m_xscale = 1, m_yscale = 1, m_angle = 0;
  uint32_t m_blend = 0xFFFFFFFF;
  float m_alpha = 1, m_x = 0, m_y = 0;
  float m_headPosition = 0;
  int32_t m_unused = 0;
  uint32_t m_scriptFlags = 0;  // what scripts set: 0x100 angle, 0x4000 position, 0x8000 scale, 0x4000000 head
};

struct CLayer {
  int32_t m_id = -1;
  int32_t m_depth = 0;
  float m_x = 0, m_y = 0, m_hspeed = 0, m_vspeed = 0;
  bool m_visible = true;
  bool m_beingDestroyed = false;
  bool m_dynamic = false;
  char* m_pName = nullptr;  // owned unless it lies in the game data
  RValue m_beginScript, m_endScript, m_effect;
  bool m_effectsEnabled = true, m_effectsEnabledRequested = true;
  LayerEffectInfo* m_pEffectInfo = nullptr;  // owned
  int32_t m_shader = -1;
  int32_t m_effectParticleSystem = -1;
  LayerElement* m_pFirstElement = nullptr;
  LayerElement* m_pLastElement = nullptr;
  int32_t m_elementCount = 0;
  CLayer* m_pNext = nullptr;
  CLayer* m_pPrev = nullptr;
  Layer_GCProxy* m_pProxy = nullptr;  // made when a script or effect value is an object

  CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;
  // Frees what the layer owns (name, effect info, elements, proxy link); with `deleteRecord`
  // the record too.
  static void Free(CLayer* layer, bool deleteRecord);
  // A script index, a method value or -1; a method makes the layer's collector handle.
  void SetBeginScript(const RValue* value);
  void SetEndScript(const RValue* value);
  bool HasBeginScript() const;
  bool HasEndScript() const;
};

// The collector's handle of a layer: a root that keeps the layer's begin script, end script
// and effect values alive while the layer lives.
Layer_GCProxy* Layer_MakeProxy(CLayer* layer);  // the layer's, made when missing
void Layer_DropProxy(CLayer* layer);           // unlinks it; the collector frees it
ZQObjectBase* Layer_ProxyObject(const CLayer* layer);  // the handle as the collector's owner, or null

// A room's layers: ascending depth (the first is drawn last, on top), with the id maps.
struct CLayerRoom {
  CLayer* m_pFirst = nullptr;
  CLayer* m_pLast = nullptr;
  int32_t m_count = 0;
  CHashMap<int32_t, CLayer*> m_layerMap;
  CHashMap<int32_t, LayerElement*> m_elementMap;
  CHashMap<int32_t, LayerInstanceElement*> m_instanceMap;
  LayerElement* m_pLastFound = nullptr;
  std::vector<int32_t> m_sequenceElements;
  std::vector<int32_t> m_effectLayers;

  CLayerRoom();
  ~CLayerRoom();  // cleans the layers (instances stay)
  CLayerRoom(const CLayerRoom&) = delete;
  CLayerRoom& operator=(const CLayerRoom&) = delete;
  void InitMaps();  // the three maps with 128 slots each
};

// What the layers need of the runner's instances.
struct LayerInstanceHooks {
  CInstance* (*find)(int32_t id);   // the live instance of that id, or null
  void (*destroy)(CInstance* instance);  // with its Destroy event
  // Calls `fn` for every instance of the current room (active and deactivated).
  void (*forEachInstance)(void (*fn)(CInstance* instance, void* context), void* context);
  // Makes the instance that layer scripts given by index run on, when it does not exist yet.
  void (*makeScriptInstance)();
};
void LayerManager_SetInstanceHooks(const LayerInstanceHooks* hooks);
// What the layers read and write of an instance (its class is the runner's): its id and
// object, the layer it is on (-1 none) and its depth, whether the layers hold it, whether it
// is deactivated, whether it sits in the room's deactivated list, whether it is destroyed.
// The runner installs it.
struct LayerInstanceFields {
  int32_t (*id)(const CInstance* instance) = nullptr;
  int32_t (*objectIndex)(const CInstance* instance) = nullptr;
  int32_t (*layer)(const CInstance* instance) = nullptr;
  void (*setLayer)(CInstance* instance, int32_t layer) = nullptr;
  float (*depth)(const CInstance* instance) = nullptr;
  void (*setDepth)(CInstance* instance, float depth) = nullptr;
  bool (*layerManaged)(const CInstance* instance) = nullptr;
  void (*setLayerManaged)(CInstance* instance, bool managed) = nullptr;
  bool (*deactivated)(const CInstance* instance) = nullptr;
  bool (*inDeactivatedList)(const CInstance* instance) = nullptr;
  bool (*destroyed)(const CInstance* instance) = nullptr;  // destroyed or about to be
};
void LayerManager_SetInstanceFields(const LayerInstanceFields& fields);
const LayerInstanceFields& LayerManager_InstanceFields();
const LayerInstanceHooks* LayerManager_InstanceHooks();
// What the layers need of the sequence player: the instance of a sequence element, made when
// the element is initialised (false: none could be made) and dropped when it is shut down.
struct LayerSequenceHooks {
  bool (*start)(CLayerRoom* room, LayerSequenceElement* element);
  // `destroyDriven`: the instances the sequence made are destroyed too (else only let go).
  void (*stop)(CLayerRoom* room, LayerSequenceElement* element, bool destroyDriven);
};
void LayerManager_SetSequenceHooks(const LayerSequenceHooks* hooks);
// The layer system is in use when the game data follows the version-2 rules.
void LayerManager_SetInUse(bool inUse);
bool LayerManager_InUse();

// ---------------------------------------------------------------- Pools and counters.
void LayerManager_InitPools();
CLayer* LayerPool_AllocLayer();
void LayerPool_FreeLayer(CLayer* layer);  // owned data freed, defaults back, pushed on the pool
LayerElement* ElementPool_Alloc(int32_t type);  // null for an unknown type
LayerParticleSystemElement* LayerManager_AllocParticleElement();
LayerSequenceElement* LayerManager_AllocSequenceElement();
void ElementPool_Free(LayerElement* element);   // owned data freed, defaults back
int32_t ElementPool_FreeCount(int32_t type);
int32_t ElementPool_RefillSize(int32_t type);
int32_t LayerManager_NextElementId();  // takes the next element id
// The id the next element gets, and setting it (saved games).
int32_t LayerManager_PeekElementId();
void LayerManager_SetNextElementId(int32_t id);
int32_t LayerManager_NewLayerId();     // takes the next layer id
void Layer_SetIdFloor(int32_t value);
void LayerManager_RaiseDataLayerId(int32_t id);  // a layer read from room data keeps its id
// Tests: counters back to zero, pools emptied.
void LayerManager_ResetForTests();

// ---------------------------------------------------------------- Lookups.
CLayer* LayerManager_GetLayer(CLayerRoom* room, int32_t id);
CLayer* LayerManager_FindLayerByName(CLayerRoom* room, const char* name);  // ignores case
CLayer* LayerManager_FindLayerAtDepth(CLayerRoom* room, int32_t depth, bool dynamicOnly);
LayerElement* LayerManager_GetElement(CLayerRoom* room, int32_t id, CLayer** outLayer = nullptr);
int32_t LayerManager_GetInstanceLayerId(CLayerRoom* room, int32_t instanceId);
LayerInstanceElement* LayerManager_GetInstanceElement(CLayerRoom* room, int32_t instanceId);

// ---------------------------------------------------------------- Layers and elements.
CLayer* LayerManager_AddLayer(CLayerRoom* room, int32_t depth, const char* name);
CLayer* LayerManager_AddDynamicLayer(CLayerRoom* room, int32_t depth);
// Links `layer` before the first layer of greater depth and enters it in the layer map.
void LayerManager_LinkLayer(CLayerRoom* room, CLayer* layer);
void LayerManager_InsertElement(CLayerRoom* room, CLayer* layer, LayerElement* element, bool atEnd);
int32_t LayerManager_AddNewElement(CLayerRoom* room, CLayer* layer, LayerElement* element, bool initialise);
int32_t LayerManager_AddNewElementAtDepth(CLayerRoom* room, int32_t depth, LayerElement* element, bool initialise,
                                          bool dynamicOnly);
void LayerManager_AddInstance(CLayerRoom* room, CInstance* instance);
void LayerManager_AddInstanceToLayer(CLayerRoom* room, CLayer* layer, CInstance* instance);
// An instance of a room record: on the layer whose room data lists its id, else as AddInstance.
void LayerManager_AddRecordInstance(CLayerRoom* room, CInstance* instance);
void LayerManager_InitNewElement(CLayerRoom* room, CLayer* layer, LayerElement* element);
void LayerManager_ShutdownElement(CLayerRoom* room, LayerElement* element);
void LayerManager_InitRoomLayers(CLayerRoom* room);
void LayerManager_ShutdownRoomLayers(CLayerRoom* room);
void LayerManager_UpdateInstanceDepth(CLayerRoom* room, CInstance* instance);
void LayerManager_ChangeLayerDepth(CLayerRoom* room, CLayer* layer, int32_t depth, bool mergeDynamic);
void LayerManager_CleanRoomLayers(CLayerRoom* room);  // maps left without storage
void LayerManager_DeleteElement(CLayerRoom* room, int32_t id, bool destroyEmptyDynamic, bool destroyInstance);
void LayerManager_RemoveElement(CLayerRoom* room, CLayer* layer, LayerElement* element, bool destroyInstance);
void LayerManager_RemoveInstance(CLayerRoom* room, CInstance* instance);
void LayerManager_RemoveInstanceFromLayer(CLayerRoom* room, CLayer* layer, CInstance* instance);
void LayerManager_DestroyLayer(CLayerRoom* room, int32_t id);
// Puts an instance's element at the end of its layer when it is deactivated, at the front
// otherwise.
void LayerManager_ReseatInstance(CLayerRoom* room, CInstance* instance);
void LayerTilemap_Resize(LayerTilemapElement* tilemap, int32_t width, int32_t height);
// Copies `source`'s layers and elements, with their ids, into the emptied `destination` (a
// room's layers at its start: the global tile mask is reset too).
void LayerManager_CopyRoomLayers(CLayerRoom* destination, const CLayerRoom* source);

// ---------------------------------------------------------------- The room the layer built-ins act on: -1 (the default) is the current room; otherwise
// the kept copy of a persistent room of that index, else the room asset, else the current room.
// The runner supplies the lookup.
using LayerRoomResolver = CLayerRoom* (*)(int32_t roomIndex);
void Layer_SetRoomResolver(LayerRoomResolver resolver);
void Layer_SetTargetRoom(int32_t roomIndex);
int32_t Layer_GetTargetRoomIndex();
CLayerRoom* Layer_GetTargetRoom();
CLayerRoom* Layer_GetCurrentRoom();

// ---------------------------------------------------------------- Depth changes: the `depth` setter queues an instance once; the list update re-sorts.
void LayerManager_QueueDepthChange(CInstance* instance);
void LayerManager_ApplyDepthChanges(CLayerRoom* room);
int32_t LayerManager_QueuedDepthChanges();

// ---------------------------------------------------------------- Room data. `data` is the loaded game data; `listOffset` the room record's layer list.
// False (with `error` set) when a record does not fit the data; what was built stays.
bool LayerManager_BuildRoomLayers(CLayerRoom* room, const uint8_t* data, size_t size, uint32_t listOffset,
                                  const char** error);
// Where names and tilemap cells may point without being owned.
void LayerManager_SetGameData(const uint8_t* data, size_t size);
bool LayerManager_InGameData(const void* pointer);
