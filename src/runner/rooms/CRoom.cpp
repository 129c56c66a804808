/*
 * Runs the life of a room: builds it from its data record or takes up a kept copy, runs the
 * frame's stages on it, and ends it. Room_End gathers persistent instances in g_carried, and the
 * next Room_Start puts them ahead of the new room's own. A persistent room's lists stay in
 * g_runtimeRooms, and a filled slot is what tells Room_Start to skip creation. g_room and g_lists
 * name the running room and have to change together with Room_Current, through which the layer
 * hooks find it. Instances are unlinked and unrooted here, while room lists are deleted directly.
 */
#include "runner/rooms/CRoom.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/Camera.h"
#include "animation/TimeSource.h"
#include "audio/AudioSystem.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/display/Display.h"
#include "input/VirtualKeys.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "network/scripting/NetworkBuiltins.h"
#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsInstance.h"
#include "physics/PhysicsWorld.h"

#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/collision/Collision.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventDispatch.h"
#include "runner/events/EventPasses.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runner/rooms/RoomDraw.h"
#include "runner/rooms/RoomLists.h"
#include "runner/Runner.h"
#include "runner/loop/RunCommands.h"
#include "runner/loop/StageProfile.h"
#include "runner/sequence/SequenceRoom.h"
#include "runtime/memory/Bucket.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/Debugger.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

namespace {

constexpr int32_t kOtherGameStart = 2, kOtherGameEnd = 3, kOtherRoomStart = 4, kOtherRoomEnd = 5;

// -1 here and null in g_lists together mean that no room is running.
int32_t g_room = -1;
CRoomInstanceLists* g_lists = nullptr;
// Runtime copies by room index; a persistent room keeps its slot after it is left.
std::vector<CRoomInstanceLists*> g_runtimeRooms;
// Persistent instances on their way to the next room, in the left room's list order, with the
// name of the layer each was on ("" for none or a dynamic layer).
std::vector<CInstance*> g_carried;
// Parallel to g_carried: entry k names the layer of instance k, so the two must be filled and
// cleared together.
std::vector<std::string> g_carriedLayers;

// The room assets' layers, built once per loaded game so element ids follow the load order.
std::vector<std::unique_ptr<CLayerRoom>> g_assetLayers;
// Address and size of the data the asset layers were built from; a change in either makes
// AssetLayers build them again.
const uint8_t* g_assetImage = nullptr;
size_t g_assetSize = 0;

void ForEachRoomInstance(void (*fn)(CInstance*, void*), void* context) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  // The pointers are copied before any call, because fn may destroy instances or alter the lists.
  // Destruction is tested just before each call, so an instance destroyed by an earlier one is
  // passed over.
  std::vector<CInstance*> all(room->m_pendingActivation);
  for (CInstanceChain* chain : {&room->m_active, &room->m_deactivated})
    for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance) all.push_back(i);
  for (CInstance* i : all)
    if (!i->IsDestroyed()) fn(i, context);
}

CLayerRoom* ResolveLayerRoom(int32_t index);

const LayerInstanceHooks kLayerHooks{Instance_FindById, Instance_Destroy, ForEachRoomInstance,
                                     Layer_MakeScriptInstance};

const LayerInstanceOps kLayerOps{
    [](const CInstance* i, int32_t object) { return i->m_pObject && i->m_pObject->IsA(object); },
    [](CInstance* i, bool deactivated) {
      // The flag changes at once, but the instance is only queued with the room; it does not
      // change chains here.
      i->SetDeactivated(deactivated);
      if (CRoomInstanceLists* room = Room_Current()) room->AddPendingActivation(i);
    }};

bool SelfDepth(const CInstance* self, float* depth) {
  // Self need not be an instance: room creation code runs on a plain object. In that case *depth
  // is left untouched.
  if (self->m_kind != OBJECT_KIND_INSTANCE) return false;
  *depth = self->m_depth;
  return true;
}

float WrapSpriteFrame(int32_t sprite, float index) {
  const CSprite* s = Sprite_Get(sprite);
  return WrapFloat(index, s ? float(s->m_frameCount) : 0.0f);
}

// Gives the layers read from the game data for one room, building those of all rooms when the data
// has changed. The hooks are installed on each call, so AssetLayers(-1) is a way to install them
// and returns null.
CLayerRoom* AssetLayers(int32_t index) {
  const LoadedGameData& game = DataFile_Game();
  LayerManager_SetInUse(game.header.majorVersion > 1);
  LayerManager_SetInstanceHooks(&kLayerHooks);
  Layer_SetInstanceOps(&kLayerOps);
  Layer_SetSelfDepthLookup(SelfDepth);
  Layer_SetSpriteFrameWrap(WrapSpriteFrame);
  Layer_SetRoomResolver(ResolveLayerRoom);
  if (g_assetImage != game.image || g_assetSize != game.size) {
    g_assetLayers.clear();
    g_assetImage = game.image;
    g_assetSize = game.size;
    LayerManager_SetGameData(game.image, game.size);
    for (size_t r = 0; r < game.rooms.size(); ++r) {
      const RoomRecord& room = game.rooms[r];
      // Added before the tests that skip a room, so position r always belongs to room r, even when
      // that room is absent or has no layers.
      g_assetLayers.push_back(std::make_unique<CLayerRoom>());
      if (!room.present || room.level < 2 || !room.layerList || !game.image) continue;
      const char* error = nullptr;
      if (!LayerManager_BuildRoomLayers(g_assetLayers.back().get(), game.image, game.size, room.layerList, &error))
        OutputConsole_Printf("Room %s: %s\n", room.name ? room.name : "", error ? error : "bad layer data");
      if (room.level >= 3 && room.sequenceList)
        Sequence_AddRoomSequences(g_assetLayers.back().get(), game.image, game.size, room.sequenceList);
    }
  }
  return index >= 0 && size_t(index) < g_assetLayers.size() ? g_assetLayers[size_t(index)].get() : nullptr;
}

bool IsCarried(int32_t id) {
  for (const CInstance* i : g_carried)
    if (i->m_id == id) return true;
  return false;
}

// Picks the layers a room index refers to: the running room for -1, then a runtime copy that is
// current or persistent, then the layers from the data. An index that matches none of these falls
// back to the running room, or to null without one.
CLayerRoom* ResolveLayerRoom(int32_t index) {
  CRoomInstanceLists* current = Room_Current();
  CLayerRoom* fallback = current ? current->Layers() : nullptr;
  if (index == -1) return fallback;
  if (Room_HasRuntimeCopy(index)) {
    CRoomInstanceLists* kept = g_runtimeRooms[size_t(index)];
    if (kept == current || kept->m_persistent) return kept->Layers();
  }
  if (CLayerRoom* asset = Room_Exists(index) ? AssetLayers(index) : nullptr) return asset;
  return fallback;
}

// A carried instance joins the layer of its old layer's name, made at its depth when missing.
void PlaceCarried(CLayerRoom* layers, CInstance* i, const std::string& layerName) {
  CLayer* target = layerName.empty() ? nullptr : LayerManager_FindLayerByName(layers, layerName.c_str());
  if (!target && !layerName.empty())
    target = LayerManager_AddLayer(layers, static_cast<int32_t>(i->m_depth), layerName.c_str());
  // Cleared so that LayerManager_AddInstance treats the instance as new to these layers.
  i->m_instFlags &= ~kInstLayerManaged;
  // A carried instance can return to the room whose data defines it, and the copied layers then
  // already hold an element with its id. It is removed so that the instance does not end up with
  // two.
  if (LayerInstanceElement* e = LayerManager_GetInstanceElement(layers, i->m_id))
    LayerManager_RemoveElement(layers, e->m_pLayer, e, false);
  // With -1 no layer is named, and the instance is placed by its depth.
  i->m_layer = target ? target->m_id : -1;
  LayerManager_AddInstance(layers, i);
}

void RunCode(int32_t codeIndex, CInstance* self, CInstance* other) { Room_RunCode(codeIndex, self, other); }

template <class Fn>
void ForEachActive(Fn&& fn) {
  if (!g_lists) return;
  for (CInstance* i = g_lists->m_active.m_pFirst; i;) {
    // Read before the call, so fn may unlink the current instance without ending the walk.
    CInstance* next = i->m_pNextInstance;
    if (i->IsAlive()) fn(i);
    i = next;
  }
}

// Physics steps per second and the frame rate they divide: the game speed in the newer data
// format, else the room's speed.
int32_t PhysicsRate() {
  // The cast drops the fraction: a game speed of 59.94 gives 59.
  if (DataFile_Game().header.majorVersion >= 2) return int32_t(FrameTimer_GetFps(Game_SpeedTimer()));
  return g_lists ? g_lists->m_speed : 30;
}

bool AnyPathActive() {
  for (CInstance* i = g_lists ? g_lists->m_active.m_pFirst : nullptr; i; i = i->m_pNextInstance)
    if (i->GetPathIndex() >= 0) return true;
  return false;
}

// Friction, gravity, the path step (End of Path when it reached an end) and the move by the
// speeds.
void MoveInstances() {
  const ProfilerStageScope section(kProfileHandleInstanceMovement);
  // An End of Path event can create instances during this walk. One whose create counter is above
  // this pass number is left for the next pass.
  const int64_t pass = Event_NewPass();
  ForEachActive([&](CInstance* i) {
    if (i->m_createCounter > pass) return;
    i->ApplyFrictionAndGravity();
    if (i->GetPathIndex() >= 0 && i->AdvancePath()) Event_Perform(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
    // Comes last, so it uses speeds that friction and gravity have already changed: at x 10 with
    // hspeed 3 the instance moves to 13.
    if (i->m_hspeed != 0 || i->m_vspeed != 0) i->SetPosition(i->m_x + i->m_hspeed, i->m_y + i->m_vspeed);
  });
}

}  // namespace

// Fills the creation-code table from what rooms, their instances and the game-end scripts refer
// to. Each code record gets one Code_Add call, with -1 for an unused one, so that the position in
// the table still matches the index. With four records of which 1 and 3 are used, the calls are
// -1, 1, -1, 3.
void Room_PrepareCodeTable(const LoadedGameData& game) {
  std::vector<bool> used(game.code.size(), false);
  auto mark = [&](int32_t index) {
    // Records without code hold a negative index, which is ignored along with one past the end.
    if (index >= 0 && static_cast<size_t>(index) < used.size()) used[static_cast<size_t>(index)] = true;
  };
  for (const RoomRecord& room : game.rooms) {
    mark(room.creationCode);
    for (const RoomInstanceRecord& inst : room.instances) {
      mark(inst.creationCode);
      mark(inst.preCreateCode);
    }
  }
  for (int32_t index : game.gameEndScripts) mark(index);
  Code_FreeCreationCode();
  for (size_t i = 0; i < used.size(); ++i) Code_Add(used[i] ? static_cast<int32_t>(i) : -1);
}

void Room_RunCode(int32_t codeIndex, CInstance* self, CInstance* other) {
  if (codeIndex < 0) return;
  if (CCode* code = Code_GetByIndex(codeIndex)) {
    Code_RunForEffect(self, other, code, 0);
  } else {
    CCode once(codeIndex);  // a game linked without the table
    Code_RunForEffect(self, other, &once, 0);
  }
}

int32_t Room_CurrentIndex() { return g_room; }
int32_t Room_InstanceCount() { return g_lists ? g_lists->m_active.m_count : 0; }
int32_t Room_CarriedCount() { return static_cast<int32_t>(g_carried.size()); }

bool Room_Exists(int32_t index) {
  const LoadedGameData& game = DataFile_Game();
  return index >= 0 && static_cast<size_t>(index) < game.rooms.size() &&
         game.rooms[static_cast<size_t>(index)].present;
}

bool Room_HasRuntimeCopy(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_runtimeRooms.size() &&
         g_runtimeRooms[static_cast<size_t>(index)] != nullptr;
}

const char* Room_GetName(int32_t index) {
  return Room_Exists(index) ? DataFile_Game().rooms[static_cast<size_t>(index)].name : nullptr;
}

int32_t Room_FindByName(const char* name) {
  if (!name) return -1;
  const LoadedGameData& game = DataFile_Game();
  for (size_t i = 0; i < game.rooms.size(); ++i) {
    const char* n = game.rooms[i].name;
    if (game.rooms[i].present && n && std::strcmp(n, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t Room_First() {
  for (int32_t r : DataFile_Game().header.roomOrder)
    if (Room_Exists(r)) return r;
  return -1;
}

// Looks the room up in the room order: with the order 4, 7, 2, the room after 7 is 2, and 2 has
// none, so it gives -1. An index missing from the order gives -1 too. Writing the bound as k + 1
// keeps an empty order from wrapping around.
int32_t Room_Next(int32_t index) {
  const std::vector<int32_t>& order = DataFile_Game().header.roomOrder;
  for (size_t k = 0; k + 1 < order.size(); ++k)
    if (order[k] == index) return order[k + 1];
  return -1;
}

int32_t Room_Previous(int32_t index) {
  const std::vector<int32_t>& order = DataFile_Game().header.roomOrder;
  // Starts at the second entry, since the first has no predecessor.
  for (size_t k = 1; k < order.size(); ++k)
    if (order[k] == index) return order[k - 1];
  return -1;
}

namespace {

// Brings the room up to date between rounds of events: the lists, then queued object changes, then
// the removal of destroyed instances. Call it only outside a walk over the chains, because it can
// unlink the instance such a walk would visit next.
void Housekeeping() {
  if (!g_lists) return;
  g_lists->UpdateActiveLists();
  Instance_ApplyObjectChanges();
  g_lists->RemoveDestroyedInstances(true);
}

// Frees an instance the room no longer holds; the collector deletes it.
// Marked destroyed, so a held id reads dead and nothing queued runs its events later.
void FreeInstance(CInstance* i) {
  i->Unlink();
  i->m_instFlags |= kInstDestroyed;
  GC_RemoveRoot(i);
}

// Every instance still in a room being freed gets its Clean Up first, unless it had it.
void FreeRoom(CRoomInstanceLists* lists, bool cleanUp) {
  // Copied up front, because Clean Up events may change the lists. The function also deletes
  // `lists`, so the caller has to clear or drop the g_runtimeRooms slot that points to it.
  std::vector<CInstance*> all;
  for (CInstanceChain* chain : {&lists->m_active, &lists->m_deactivated})
    for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance) all.push_back(i);
  for (CInstance* i : lists->m_pendingActivation) all.push_back(i);
  if (cleanUp)
    for (CInstance* i : all)
      if (!(i->m_instFlags & (kInstDestroyed | kInstDestroying))) Event_Perform(i, i, EVENT_CLEANUP, 0);
  // Waits until the events are done, since these may still use the room's layers.
  LayerManager_CleanRoomLayers(lists->m_pLayers);
  for (CInstance* i : all) FreeInstance(i);
  // Done before the delete, so that Room_Current does not hand out freed lists.
  if (Room_Current() == lists) Room_SetCurrent(nullptr);
  delete lists;
}

void RunRoomCreationCode(int32_t code, int32_t room) {
  CEventScope event(-1, -2, -1);
  ErrorContextScope context(kErrorEventRoomCreation, 0, -1);
  g_ErrorContext.m_roomIndex = room;
  // Unqualified names of room creation code live on an object of their own, not on global.
  const VariableTableRecord& counts = DataFile_Game().variables;
  // Room for the larger of the two counts: 40 global and 65 instance variables give 65 slots.
  const int32_t slots = static_cast<int32_t>(std::max(counts.globalCount, counts.instanceCount));
  ZQObjectBase* scope = ZQObjectBase_Alloc(slots, VALUE_UNSET, OBJECT_KIND_PLAIN, slots > 0);
  // Only local pointers hold the scope object, so it is made a root while the code runs. Unroot
  // takes that back on a normal return and on a throw.
  GC_AddRoot(scope);
  struct Unroot {
    ZQObjectBase* o;
    ~Unroot() { GC_RemoveRoot(o); }
  } unroot{scope};
  RunCode(code, Script_AsInstance(scope), Script_AsInstance(scope));
}

}  // namespace

// Carried instances belong to no room, so FreeRoom would not reach them.
void Room_FreeCarried() {
  for (CInstance* i : g_carried) FreeInstance(i);
  g_carried.clear();
  g_carriedLayers.clear();
}

// Makes a room the running one, in a fixed order: lists and layers, carried instances, collision
// tree, creation events, Game Start, room creation code, Room Start. An unknown index returns
// false with nothing changed. The previous room must have been ended first, because g_lists is
// simply overwritten.
bool Room_Start(int32_t index, bool startingGame) {
  if (!Room_Exists(index)) return false;
  // The baseline against which the growth in objects is measured before Room Start.
  const int liveAtStart = GC_ObjectTable_LiveCount();
  // What the last room freed is handed out in address order to the new one's data, the pages
  // that hold nothing still alive first.
  MemoryManager_OrderFreeBlocksWholePagesFirst();
  SlotPool_Order();
  ObjectPools_Order();
  // Cleared before any event runs, so a room change asked for by a Create event remains pending
  // afterwards.
  Game_SetPendingRoom(-1);
  const RoomRecord& room = DataFile_Game().rooms[static_cast<size_t>(index)];
  if (g_runtimeRooms.size() <= static_cast<size_t>(index)) g_runtimeRooms.resize(static_cast<size_t>(index) + 1);
  g_room = index;
  // A reference into the vector, so it is taken only after the resize above, which may move the
  // slots.
  CRoomInstanceLists*& slot = g_runtimeRooms[static_cast<size_t>(index)];
  const bool fresh = slot == nullptr;
  std::vector<std::pair<CInstance*, const RoomInstanceRecord*>> made;
  if (!fresh) {
    // A persistent room revisited: its instances link back without any event but Room Start.
    g_lists = slot;
    Room_SetCurrent(g_lists);
    for (CInstance* i = g_lists->m_active.m_pFirst; i; i = i->m_pNextInstance) {
      // Undoes what Room_End did when it set the room aside: the instance returns to its object's
      // list and to the id map.
      if (i->m_pObject) i->m_pObject->AddInstance(i);
      Physics_RebuildInstanceBody(i);
      Instance_AddToIdMap(i);
      i->m_instFlags &= ~kInstInCollisionTree;
    }
    // Room_End leaves deactivated instances in the id map and in their objects' lists, so only the
    // body and the tree flag need attention here.
    for (CInstance* i = g_lists->m_deactivated.m_pFirst; i; i = i->m_pNextInstance) {
      Physics_RebuildInstanceBody(i);
      i->m_instFlags &= ~kInstInCollisionTree;
    }
  } else {
    slot = g_lists = new CRoomInstanceLists();
    g_lists->m_width = room.width;
    g_lists->m_height = room.height;
    g_lists->m_persistent = room.persistent;
    g_lists->m_viewsEnabled = room.viewsEnabled;
    g_lists->m_clearBeforeViews = room.clearBeforeViews;
    g_lists->m_clearDisplay = room.clearDisplayBuffer;
    // Has to be set before the physics world is made, because PhysicsRate reads it in the older
    // data format.
    g_lists->m_speed = room.speed;
    g_lists->m_caption = room.caption ? room.caption : "";
    g_lists->m_colour = room.colour;
    g_lists->m_showColour = room.showColour;
    if (room.physicsWorld) {
      g_lists->m_pPhysicsWorld = new CPhysicsWorld(room.pixelsToMetres, PhysicsRate());
      g_lists->m_pPhysicsWorld->SetGravity(float(room.gravityX), float(room.gravityY));
    }
    // The runtime room has eight views, so further records are ignored.
    for (size_t v = 0; v < room.views.size() && v < 8; ++v) {
      const RoomViewRecord& rv = room.views[v];
      CRoomViewState& view = g_lists->m_views[v];
      view.visible = rv.visible;
      view.x = static_cast<float>(rv.viewX);
      view.y = static_cast<float>(rv.viewY);
      view.width = static_cast<float>(rv.viewWidth);
      view.height = static_cast<float>(rv.viewHeight);
      view.portX = rv.portX;
      view.portY = rv.portY;
      view.portWidth = rv.portWidth;
      view.portHeight = rv.portHeight;
      view.borderX = rv.borderX;
      view.borderY = rv.borderY;
      view.speedX = rv.speedX;
      view.speedY = rv.speedY;
      view.follow = rv.follow;
      // The view gets a clone, so changes made during play do not touch the camera the record
      // names. -1 means there was nothing to clone.
      CCamera* clone = Camera_Manager().CloneCamera(rv.camera);
      view.camera = clone ? clone->GetID() : -1;
    }
    for (size_t b = 0; b < room.backgrounds.size() && b < 8; ++b) {
      const RoomBackgroundRecord& rb = room.backgrounds[b];
      CRoomBackgroundState& bg = g_lists->m_backgrounds[b];
      bg.visible = rb.visible;
      bg.foreground = rb.foreground;
      bg.index = rb.index;
      bg.x = static_cast<float>(rb.x);
      bg.y = static_cast<float>(rb.y);
      bg.tileX = rb.tileX;
      bg.tileY = rb.tileY;
      bg.hspeed = static_cast<float>(rb.speedX);
      bg.vspeed = static_cast<float>(rb.speedY);
    }
    // Current from here on, so layer hooks that ask Room_Current meet the new room while its
    // layers and instances are made.
    Room_SetCurrent(g_lists);
    LayerManager_CopyRoomLayers(g_lists->Layers(), AssetLayers(index));
    for (const RoomInstanceRecord& r : room.instances) {
      // A record whose instance is arriving from the previous room is left out, or the room would
      // hold it twice.
      if (!Object_Exists(r.object) || IsCarried(r.id)) continue;
      CInstance* i = Instance_Create(static_cast<float>(r.x), static_cast<float>(r.y), r.object);
      // The record's id is taken over only when it is positive and free; otherwise the instance
      // keeps the id it was created with.
      if (r.id > 0 && !Instance_FindById(r.id)) {
        // The record's id: the room's layer data names its instances by it.
        Instance_RemoveFromIdMap(i);
        // Changed while the instance is out of the map, so no entry stays behind under the old id.
        i->m_id = r.id;
        Instance_AddToIdMap(i);
      }
      // The record's image settings, as the room editor placed the instance.
      i->SetImageXscale(r.scaleX);
      i->SetImageYscale(r.scaleY);
      i->m_imageSpeed = r.imageSpeed;
      i->m_imageIndex = float(r.imageIndex);
      // One value holds both settings, alpha in the top byte and blend in the lower 24 bits:
      // 0x80FF0000 gives blend 0xFF0000 and alpha 128 / 255, about 0.5.
      i->SetImageBlend(r.colour & 0xFFFFFFu);
      i->SetImageAlpha(float(r.colour >> 24) / 255.0f);
      i->SetImageAngle(r.angle);
      SetupInstancePhysicsShape(i);
      LayerManager_AddRecordInstance(g_lists->Layers(), i);
      // The events wait until all records are placed, so a Create event can find instances that
      // come later in the list.
      made.emplace_back(i, &r);
    }
    g_lists->UpdateActiveLists();
  }
  GC_SetRoomCurrent(true);
  if (Camera_ViewsUseCameras()) Camera_Manager().CreateScriptInstance();
  AssetLayers(-1);  // hooks and the in-use rule of this game
  LayerManager_InitRoomLayers(g_lists->Layers());
  SimpleEffect_Clear();
  ParticleSystem_RoomStart();
  // Carried persistent instances go ahead of the room's own.
  for (auto it = g_carried.rbegin(); it != g_carried.rend(); ++it) {
    // Walked backwards because each one is put at the front: A, B, C go in as C, B, A and end up
    // in their old order.
    CInstance* i = *it;
    // An instance that kept its place in the map while travelling must not be added a second time.
    if (!i->m_inIdMap) Instance_AddToIdMap(i);
    g_lists->m_active.Prepend(i);
    i->m_roomList = 1;
    i->m_pRoomLists = g_lists;
    i->m_instFlags &= ~(kInstLayerManaged | kInstInCollisionTree);
    i->m_instFlags |= kInstListMark | kInstBBoxDirty;
    Physics_RebuildInstanceBody(i);  // its body stayed in the world of the room it left
  }
  for (size_t k = 0; k < g_carried.size(); ++k) PlaceCarried(g_lists->Layers(), g_carried[k], g_carriedLayers[k]);
  g_carried.clear();
  g_carriedLayers.clear();
  // The room's instances (made, kept or carried) enter the collision tree afresh.
  RTree_Rebuild(false);
  for (auto& [inst, r] : made) {
    if (inst->m_instFlags & kInstListMark) {
      inst->m_instFlags &= ~kInstListMark;
      continue;
    }
    // The creation events of an earlier instance may have destroyed this one.
    if (inst->IsDestroyed()) continue;
    // The record's code follows the matching event, so code set on a single instance can override
    // what its object's Pre-Create or Create did.
    Event_Perform(inst, inst, EVENT_PRECREATE, 0);
    if (r->preCreateCode >= 0) RunCode(r->preCreateCode, inst, inst);
    Event_Perform(inst, inst, EVENT_CREATE, 0);
    if (r->creationCode >= 0) RunCode(r->creationCode, inst, inst);
    inst->m_instFlags |= kInstCreated;
  }
  Housekeeping();
  if (startingGame) {
    Event_PerformAll(EVENT_OTHER, kOtherGameStart);
    Housekeeping();
  }
  Room_ApplyWindowSize();
  // A persistent room that is revisited does not run its creation code again.
  if (fresh && room.creationCode >= 0) RunRoomCreationCode(room.creationCode, index);
  // A room whose creation made a great many objects (the island's controller builds its
  // collision world in its Create) has that garbage freed, and the memory pages it leaves
  // empty given back, before the Room Start events make theirs: the two would otherwise be
  // resident together until the first frame's collection. No script is running here and every
  // instance is a root, so no reference a C++ frame holds goes unseen.
  if (GC_GetAutomatic() && GC_ObjectTable_LiveCount() - liveAtStart >= kRoomStartCollectObjects) {
    GC_CollectAll();
    MemoryManager_ReleaseFreeMemory();
  }
  Event_PerformAll(EVENT_OTHER, kOtherRoomStart);
  Runner_EffectsRoomStart(g_lists->Layers(), fresh);
  Housekeeping();
  return true;
}

// Counts calls to Room_End, including those made while no room is running.
static uint64_t g_roomEnds = 0;
uint64_t Room_Ends() { return g_roomEnds; }

// Ends the running room, if there is one. With endingGame it goes on to free carried instances,
// kept rooms and asset layers, and does so even when no room runs.
void Room_End(bool endingGame) {
  ++g_roomEnds;
  VirtualKey_DeleteAll();
  if (g_lists) {
    Housekeeping();
    // Set aside while the closing events run and put back after them, so a room change asked for
    // by a Room End or Game End event is overwritten by the request already under way.
    const int32_t pending = Game_PendingRoom();
    Game_SetPendingRoom(-1);
    Runner_EffectsRoomEnd(g_lists->Layers());
    Event_PerformAll(EVENT_OTHER, kOtherRoomEnd);
    Housekeeping();
    if (endingGame) {
      Event_PerformAll(EVENT_OTHER, kOtherGameEnd);
      // Only persistent instances need Clean Up here: they are carried out of the room and later
      // freed without events, while those that stay get theirs from FreeRoom.
      ForEachActive([](CInstance* i) {
        if (i->m_instFlags & kInstPersistent) Event_Perform(i, i, EVENT_CLEANUP, 0);
      });
      Housekeeping();
    }
    Game_SetPendingRoom(pending);
    ParticleSystem_RoomEnd();
    // Persistent, alive and active instances travel on.
    for (CInstance* i = g_lists->m_active.m_pFirst; i; i = i->m_pNextInstance)
      if ((i->m_instFlags & 0x100043u) == kInstPersistent) g_carried.push_back(i);
    CLayerRoom* layers = g_lists->Layers();
    // A second loop, because Detach takes the instance out of the very chain the first loop walks.
    for (CInstance* i : g_carried) {
      const CLayer* l = (i->m_instFlags & kInstLayerManaged) ? LayerManager_GetLayer(layers, i->m_layer) : nullptr;
      // Copied as a string, since the layer itself may be freed with the room. A dynamic layer is
      // stored without its name, so the instance is placed by depth in the next room.
      g_carriedLayers.emplace_back(l && !l->m_dynamic && l->m_pName ? l->m_pName : "");
      LayerManager_RemoveInstance(layers, i);
      g_lists->Detach(i);
    }
    Housekeeping();
    for (const CRoomViewState& v : g_lists->m_views)
      if (CCamera* c = Camera_Manager().GetCamera(v.camera)) c->m_roomPersistent = g_lists->m_persistent;
    if (Camera_ViewsUseCameras()) Camera_Manager().DestroyRoomCameras();
    CRoomInstanceLists*& slot = g_runtimeRooms[static_cast<size_t>(g_room)];
    // When the game ends, even a persistent room takes the other branch and is freed.
    if (g_lists->m_persistent && !endingGame) {
      // The kept instances wait in the room's list, out of their objects and the id map.
      for (CInstance* i = g_lists->m_active.m_pFirst; i; i = i->m_pNextInstance) {
        // Left in place, the waiting instances would turn up in the next room's lookups by object
        // or id.
        if (i->m_pObject) i->m_pObject->RemoveInstance(i);
        if (i->m_inIdMap) Instance_RemoveFromIdMap(i);
      }
      g_lists->m_pendingActivation.clear();
      LayerManager_ShutdownRoomLayers(layers);
      Room_SetCurrent(nullptr);
    } else {
      // Instances that travel on were detached above, so this cleans up only those that stay.
      FreeRoom(g_lists, true);
      slot = nullptr;
    }
    g_lists = nullptr;
    g_room = -1;
    RTree_Reset();
  }
  if (endingGame) {
    Room_FreeCarried();
    // Rooms kept from earlier are freed without Clean Up events, unlike the running room above.
    for (CRoomInstanceLists*& r : g_runtimeRooms)
      if (r) {
        FreeRoom(r, false);
        r = nullptr;
      }
    g_runtimeRooms.clear();
    g_assetLayers.clear();  // their names point into the game data
    g_assetImage = nullptr;
    LayerManager_SetGameData(nullptr, 0);
    LayerManager_SetInUse(false);
    Instance_FreeAll();
    GC_SetRoomCurrent(false);
  }
}

int32_t Room_RuntimeRoomCount() { return static_cast<int32_t>(g_runtimeRooms.size()); }
// Only ever grows the table. New slots are null, so Room_HasRuntimeCopy still answers false for
// them.
void Room_SizeRuntimeTable() {
  const size_t rooms = DataFile_Game().rooms.size();
  if (g_runtimeRooms.size() < rooms) g_runtimeRooms.resize(rooms, nullptr);
}
CRoomInstanceLists* Room_RuntimeRoom(int32_t index) {
  return index >= 0 && size_t(index) < g_runtimeRooms.size() ? g_runtimeRooms[size_t(index)] : nullptr;
}

// Drops all rooms and instances without running an event, not even Clean Up. Unlike Room_End at
// the game's end, it leaves the asset layers standing.
void Room_FreeRunningGame() {
  Room_FreeCarried();
  for (CRoomInstanceLists* r : g_runtimeRooms)
    if (r) FreeRoom(r, false);
  g_runtimeRooms.clear();
  Room_SetCurrent(nullptr);
  Object_ClearInstanceLists();
  Instance_FreeAll();
  RTree_Reset();
  g_lists = nullptr;
  g_room = -1;
}

// Forgetting the image makes the next AssetLayers call see loaded data as changed and build the
// layers again.
void Room_FreeAssetLayers() {
  g_assetLayers.clear();
  g_assetImage = nullptr;
  g_assetSize = 0;
}

// Takes over the given lists as the runtime rooms. Existing rooms have to be freed beforehand,
// because the table is replaced without freeing what it points to.
void Room_InstallRuntimeRooms(std::vector<CRoomInstanceLists*> rooms, int32_t current) {
  g_runtimeRooms = std::move(rooms);
  g_room = current;
  g_lists = Room_RuntimeRoom(current);
  // If `current` is out of range or its slot is empty, the index becomes -1 to match the null
  // g_lists.
  if (!g_lists) g_room = -1;
  Room_SetCurrent(g_lists);
  AssetLayers(-1);  // hooks and the in-use rule of this game
  GC_SetRoomCurrent(g_lists != nullptr);
}

// Ends the running room and starts another. An unknown index is reported before anything is
// touched, so the old room goes on running.
bool Room_Switch(int32_t index) {
  if (!Room_Exists(index)) {
    ReportRuntimeError("Unable to find room index %d", index);
    return false;
  }
  if (DataFile_Game().header.majorVersion >= 2) {
    // Read before Room_End, which sets g_room to -1.
    const char* from = g_room >= 0 ? Room_GetName(g_room) : "";
    OutputConsole_Printf("Room switch from %s to %s\n", from ? from : "", Room_GetName(index));
    Debug_QueueMessage(2, "Room switch from %s to %s", from ? from : "", Room_GetName(index));
  }
  Room_End(false);
  // The old room's garbage is freed before the new room allocates, so that Room_Start hands
  // its blocks out in address order; freed over the new room's first frames, it lay among the
  // new room's data and every level after the first ran slower on the scattered heap.
  if (GC_GetAutomatic()) GC_CollectAll();
  return Room_Start(index, false);
}

// Runs one stage of a frame on the running room; the caller decides the order of the stages. With
// no room running, each stage does nothing.
void Room_RunStage(GameStage stage) {
  if (!g_lists) return;
  switch (stage) {
    case GameStage::PrepareInstances: {
      const bool newFormat = DataFile_Game().header.majorVersion >= 2;
      const double speed = FrameTimer_GetFps(Game_SpeedTimer());
      ForEachActive([&](CInstance* i) {
        // Records where the instance stands before the later stages move it.
        i->m_xprevious = i->m_x;
        i->m_yprevious = i->m_y;
        if (InstancePathTimeline* p = i->m_pPathTimeline) p->pathPositionPrevious = p->pathPosition;
        Instance_AdvanceImage(i, newFormat, speed);
      });
      break;
    }
    case GameStage::BeginStep:
      if (DataFile_Game().header.majorVersion >= 2) g_lists->AnimateLayers(FrameTimer_GetFps(Game_SpeedTimer()));
      // In each of the three step stages the sequences' events come before HandleStep's.
      SequenceManager_PerformInstanceEvents(g_lists->m_pLayers, 3, STEP_BEGIN);
      HandleStep(STEP_BEGIN);
      break;
    case GameStage::Networking: ProcessNetworking(); break;
    case GameStage::Timelines:
      if (Timeline_AnyRunning()) HandleTimeLines();
      break;
    case GameStage::TimeSources:
      // The game root follows the measured frame time: late frames keep seconds real.
      TimeSource_UpdateGlobal(Game_DeltaTime());
      break;
    case GameStage::Alarms: HandleAlarm(); break;
    case GameStage::Step:
      Runner_EffectsStep(g_lists->Layers());
      Sequence_UpdateRoom(g_lists->m_pLayers);
      SequenceManager_PerformInstanceEvents(g_lists->m_pLayers, 3, STEP_NORMAL);
      HandleStep(STEP_NORMAL);
      Sequence_DispatchSpriteMessageEvents(g_lists->m_pLayers);
      break;
    case GameStage::Motion:
      // A physics room's instances move by their bodies, not by their own motion.
      if (g_lists->m_pPhysicsWorld)
        PhysicsWorldUpdate(g_lists->m_pPhysicsWorld, PhysicsRate(), AnyPathActive());
      else
        MoveInstances();
      break;
    case GameStage::Other: HandleOther(); break;
    case GameStage::Async: HandleAsync(); break;
    case GameStage::Collision:
      if (!g_lists->m_pPhysicsWorld) HandleCollision();  // physics contacts stand in for it
      break;
    case GameStage::EndStep:
      SequenceManager_PerformInstanceEvents(g_lists->m_pLayers, 3, STEP_END);
      HandleStep(STEP_END);
      break;
    case GameStage::Draw:
      // Swept first, so drawing does not meet instances destroyed earlier in the frame. This
      // happens even when there is no device or drawing is switched off.
      g_lists->RemoveDestroyedInstances();
      if (Display_GetDevice() && Draw_GetDrawEventEnabled()) DrawRoom();
      break;
    case GameStage::Particles: ParticleSystem_UpdateAll(); break;
    case GameStage::Scroll: g_lists->ScrollBackgrounds(); break;
    case GameStage::UpdateActiveLists:
      g_lists->UpdateActiveLists();
      ParticleSystem_ApplyPendingDepths();
      Instance_ApplyObjectChanges();
      Audio_PollStreams();
      break;
    default:
      break;
  }
}

// Hands the physics code its access to rooms, instances and objects as callbacks. They read
// g_lists when called, not when installed, so one installation serves each later room.
void Runner_InstallPhysics() {
  PhysicsRoomHost host;
  host.hasRoom = [] { return g_lists != nullptr; };
  // Returns the address of the room's world pointer rather than the world, so the caller can also
  // store a new one there.
  host.worldSlot = []() -> CPhysicsWorld** { return g_lists ? &g_lists->m_pPhysicsWorld : nullptr; };
  host.updateSpeed = PhysicsRate;
  host.firstActive = []() -> CInstance* { return g_lists ? g_lists->m_active.m_pFirst : nullptr; };
  host.place = [](CInstance* i, float x, float y, float imageAngle) {
    // The coordinates are written directly instead of through SetPosition, so the bounding box is
    // marked out of date by hand.
    i->m_x = x;
    i->m_y = y;
    i->SetImageAngle(imageAngle);
    i->MarkBBoxDirty();
  };
  host.collision = [](CInstance* self, CInstance* other) {
    Event_Perform(self, other, EVENT_COLLISION, other->m_objectIndex);
  };
  host.advancePath = [](CInstance* i) {
    // The same path step as in MoveInstances, which does not run for a room that has a physics
    // world.
    if (i->GetPathIndex() >= 0 && i->AdvancePath()) Event_Perform(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
  };
  host.hasSprite = [](const CInstance* i) { return Sprite_Get(i->m_spriteIndex) != nullptr; };
  host.forEachTarget = [](CInstance* self, CInstance* other, int32_t target, void (*visit)(CInstance*, void*),
                          void* context) {
    InstanceIterator it;
    for (it.Begin(target, self, other, false); ZQObjectBase* o = it.Next(); it.Advance())
      if (o->m_kind == OBJECT_KIND_INSTANCE && static_cast<CInstance*>(o)->IsAlive()) visit(static_cast<CInstance*>(o), context);
  };
  host.findInstance = [](int32_t id, CInstance* self, CInstance* other) -> CInstance* {
    if (id == -1) return self;
    if (id == -2) return other;
    // Numbers below 100000 are object indices and stand for that object's first instance, or null
    // if it has none. So 12 means the first instance of object 12, while 100012 is looked up as an
    // instance id.
    if (id >= 0 && id < 100000) {  // an object index
      CObjectClass* c = Object_Find(id);
      auto* first = c ? c->m_instances.First() : nullptr;
      return first ? first->element : nullptr;
    }
    return Instance_FindById(id);
  };
  Physics_SetRoomHost(host);
  GC_SetInstanceRootRemovedHook([](ZQObjectBase* o) { Physics_FreeInstanceObject(static_cast<CInstance*>(o)); });
  PhysicsObjectQueries objects;
  objects.pairCount = [] { return size_t(ObjectLists_ColPairCount()); };
  objects.pair = [](size_t i, int32_t* object, int32_t* other) {
    // One 64-bit key holds both object indices, the first in the upper half: objects 3 and 5 make
    // 3 * 2^32 + 5. The cast through uint32_t cuts the upper half off for the second.
    const int64_t key = ObjectLists_ColPairs()[i];
    *object = int32_t(key >> 32);
    *other = int32_t(uint32_t(key));
  };
  objects.parentOf = [](int32_t o) {
    const CObjectClass* c = Object_Find(o);
    return c ? c->m_parentIndex : -1;
  };
  objects.exists = Object_Exists;
  objects.nameOf = Object_GetName;
  Physics_SetObjectQueries(objects);
}
