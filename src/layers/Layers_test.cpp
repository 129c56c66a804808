/*
 * Checks the room layer system through what a caller can see: the order of layers and elements,
 * the ids handed out, the flags and depths of instances, and the text sent to the console. The
 * fixture joins an instance world with one layer room of its own, and each of its tests starts
 * from reset id counters. Instances are made with the layer system switched off and then placed by
 * hand, so a test decides when each one enters a layer. The element pools belong to the process,
 * so their sizes are read at run time, not assumed.
 */
#include "layers/Layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/instances/CInstance.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/loop/RunCommands.h"
#include "script/Console.h"

namespace Layers_test {

namespace {

// Console text lands here through Capture, a plain function, which is why the list is a global and
// not a fixture member.
std::vector<std::string> g_lines;
void Capture(const char* text) { g_lines.emplace_back(text); }

// Only lookup by id and destruction are wired. The walk over instances is null, and so is the
// script instance maker, left out of the initialiser.
const LayerInstanceHooks kHooks{Instance_FindById, Instance_Destroy, nullptr};

// Member `room` is separate from the world's own Room().Layers(): a test that fills the latter has
// to clean it itself.
struct Layers : testing::Test, objtest::World {
  Layers() {
    EXPECT_TRUE(Prepare());
    Object(0, "obj_thing");
    Load();
    // Comes after Load, so ids taken while loading do not count and a test's first layer gets id
    // 1, its first element id 0.
    LayerManager_ResetForTests();
    LayerManager_SetInUse(true);
    LayerManager_SetInstanceHooks(&kHooks);
    // Emptied before the hook goes in, so the line counts in the tests cover only what the test
    // itself caused.
    g_lines.clear();
    Console_SetLogHook(Capture);
  }
  // The room is cleaned while the instance hooks and the world's instances still exist; members
  // and base classes are destroyed only after this body. The log hook goes first, so nothing from
  // the teardown is captured.
  ~Layers() override {
    Console_SetLogHook(nullptr);
    LayerManager_CleanRoomLayers(&room);
    LayerManager_SetInstanceHooks(nullptr);
    LayerManager_SetInUse(false);
  }
  // An active instance on no layer yet (the room's list update would place it).
  CInstance* Fresh() {
    // With the system off, Make leaves the instance without a layer; it must be on again before
    // the caller places it.
    LayerManager_SetInUse(false);
    CInstance* i = Make(0);
    LayerManager_SetInUse(true);
    return i;
  }
  // Writes the depth field directly, which queues no depth change; the placement reads it.
  CInstance* At(float depth) {
    CInstance* i = Fresh();
    i->m_depth = depth;
    LayerManager_AddInstance(&room, i);
    return i;
  }
  // Layer ids from the lowest depth to the highest, following the forward links only.
  std::vector<int32_t> Order() const {
    std::vector<int32_t> ids;
    for (CLayer* l = room.m_pFirst; l; l = l->m_pNext) ids.push_back(l->m_id);
    return ids;
  }
  static std::vector<int32_t> Elements(const CLayer* l) {
    std::vector<int32_t> ids;
    for (LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext) ids.push_back(e->m_id);
    return ids;
  }
  CLayerRoom room;
};

}  // namespace

// A new layer goes in before the first one of greater depth, hence after its equals. A layer that
// changes depth enters the group of equals from the side it came from: C rising from 50 ends up
// last of the three at 100, and C falling from 150 ends up first.
TEST_F(Layers, EqualDepthsKeepAgeAndDepthChangesPlaceByDirection) {
  CLayer* a = LayerManager_AddLayer(&room, 100, "A");
  CLayer* b = LayerManager_AddLayer(&room, 100, "B");
  EXPECT_EQ(a->m_id, 1) << "the first layer of the process";
  EXPECT_EQ(Order(), (std::vector<int32_t>{a->m_id, b->m_id}));
  CLayer* c = LayerManager_AddLayer(&room, 50, "C");
  LayerManager_ChangeLayerDepth(&room, c, 100, false);
  EXPECT_EQ(Order(), (std::vector<int32_t>{a->m_id, b->m_id, c->m_id})) << "moved up: after its equals";
  LayerManager_ChangeLayerDepth(&room, c, 150, false);
  LayerManager_ChangeLayerDepth(&room, c, 100, false);
  EXPECT_EQ(Order(), (std::vector<int32_t>{c->m_id, a->m_id, b->m_id})) << "moved down: before its equals";
  // The layer is named "B"; the lookup ignores case.
  EXPECT_EQ(LayerManager_FindLayerByName(&room, "b"), b);
  // Ids are never reused and start above the highest id read from room data.
  LayerManager_DestroyLayer(&room, c->m_id);
  LayerManager_RaiseDataLayerId(7);
  EXPECT_EQ(LayerManager_AddLayer(&room, 0, nullptr)->m_id, 8);
}

TEST_F(Layers, ElementIdsRiseAndPoolsRefillByDoubling) {
  CLayer* l = LayerManager_AddLayer(&room, 0, "L");
  // Element ids start at 0 where layer ids start at 1, and the add returns the id it gave.
  EXPECT_EQ(LayerManager_AddNewElement(&room, l, ElementPool_Alloc(kLayerElementSprite), false), 0);
  EXPECT_EQ(LayerManager_AddNewElement(&room, l, ElementPool_Alloc(kLayerElementSprite), false), 1);
  // The element just found comes from the one-entry cache; a removal forgets it.
  CLayer* owner = nullptr;
  LayerElement* e = LayerManager_GetElement(&room, 0, &owner);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(owner, l);
  EXPECT_EQ(room.m_pLastFound, e);
  LayerManager_DeleteElement(&room, 0, false, false);
  // A cached pointer left behind would lead the next lookup to a record already back in the pool.
  EXPECT_EQ(room.m_pLastFound, nullptr);
  EXPECT_EQ(LayerManager_GetElement(&room, 0), nullptr);

  // The pools are the process's: a test before may have drained them, so the refill due is 256
  // (the first) or 256 doubled some times.
  const int32_t free = ElementPool_FreeCount(kLayerElementInstance);
  // Read before the loop, because the refill changes it. The check accepts 256 times a power of
  // two: 1024 gives 4, and 4 & 3 is 0; 768 gives 3, and 3 & 2 is not.
  const int32_t refill = ElementPool_RefillSize(kLayerElementInstance);
  EXPECT_TRUE(refill >= 256 && refill % 256 == 0 && ((refill / 256) & (refill / 256 - 1)) == 0) << refill;
  std::vector<LayerElement*> taken;
  // One more than the pool holds forces exactly one refill. With 255 free and a refill of 512, the
  // 256th record comes from the new batch, leaving 511, and the next refill is 1024.
  for (int32_t k = 0; k < free + 1; ++k) taken.push_back(ElementPool_Alloc(kLayerElementInstance));
  EXPECT_EQ(ElementPool_FreeCount(kLayerElementInstance), refill - 1) << "the refill's records, one of them taken";
  EXPECT_EQ(ElementPool_RefillSize(kLayerElementInstance), 2 * refill) << "doubled for the next";
  for (LayerElement* x : taken) ElementPool_Free(x);
}

// Truncation goes toward zero: 10.9 lands on 10, and -0.5 on 0, where rounding down would give -1.
TEST_F(Layers, InstancesLandOnDynamicLayersOfTheirTruncatedDepth) {
  CInstance* a = At(10.9f);
  CInstance* b = At(-0.5f);
  CLayer* la = LayerManager_GetLayer(&room, a->m_layer);
  ASSERT_NE(la, nullptr);
  EXPECT_TRUE(la->m_dynamic);
  EXPECT_EQ(la->m_depth, 10);
  EXPECT_EQ(LayerManager_GetLayer(&room, b->m_layer)->m_depth, 0);
  EXPECT_TRUE(a->m_instFlags & kInstLayerManaged);
  EXPECT_EQ(LayerManager_GetInstanceLayerId(&room, a->m_id), la->m_id);
  // A second instance of that depth shares the layer; a named layer of the depth is passed over.
  LayerManager_AddLayer(&room, 10, "named");
  EXPECT_EQ(At(10.0f)->m_layer, la->m_id);
  // Adding again changes nothing; an element that already holds it is reported.
  LayerManager_AddInstanceToLayer(&room, la, a);
  // The two are `a` and the instance just placed at 10.0.
  EXPECT_EQ(la->m_elementCount, 2);
  // The managed flag makes a repeated add return quietly. Clearing it lets the call get as far as
  // the layer's elements, where the duplicate is found and reported.
  a->m_instFlags &= ~kInstLayerManaged;
  LayerManager_AddInstanceToLayer(&room, la, a);
  a->m_instFlags |= kInstLayerManaged;
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "Attempting to add instance " + std::to_string(a->m_id) + " multiple times to a layer\n");
  // Emptied dynamic layers go; a non-dynamic one stays.
  const int32_t lb = b->m_layer;
  // The layer id was copied beforehand, since removal sets the instance's layer to -1.
  LayerManager_RemoveInstance(&room, b);
  EXPECT_EQ(LayerManager_GetLayer(&room, lb), nullptr);
  EXPECT_EQ(b->m_layer, -1);
  EXPECT_FALSE(b->m_instFlags & kInstLayerManaged);
  CLayer* kept = LayerManager_AddLayer(&room, 5, "kept");
  LayerManager_AddInstanceToLayer(&room, kept, b);
  // Joining a layer by hand overwrites the instance's depth with the layer's: -0.5 becomes 5.
  EXPECT_EQ(b->m_depth, 5.0f);
  LayerManager_RemoveInstance(&room, b);
  EXPECT_EQ(LayerManager_GetLayer(&room, kept->m_id), kept);
}

// Both layers lie at depth 3, so only the layer's identity tells them apart. The removal reports
// the mismatch and changes nothing.
TEST_F(Layers, IntegrityMessageWhenTheInstanceIsElsewhere) {
  CInstance* a = At(3);
  CLayer* other = LayerManager_AddLayer(&room, 3, "other");
  LayerManager_RemoveInstanceFromLayer(&room, other, a);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "Layer system integrity compromised, instance " + std::to_string(a->m_id) + " not on layer " +
                            std::to_string(other->m_id) + "\n");
  EXPECT_TRUE(a->m_instFlags & kInstLayerManaged) << "left alone";
}

TEST_F(Layers, DepthChangesCarryALoneLayerOrMoveTheInstance) {
  CInstance* a = At(0);
  const int32_t home = a->m_layer;
  a->m_depth = 19.5f;
  LayerManager_UpdateInstanceDepth(&room, a);
  EXPECT_EQ(a->m_layer, home);
  // The layer keeps its id and takes the truncated depth, 19 for 19.5.
  EXPECT_EQ(LayerManager_GetLayer(&room, home)->m_depth, 19) << "alone: the layer follows";
  a->m_depth = 40;
  LayerManager_UpdateInstanceDepth(&room, a);
  EXPECT_NE(a->m_layer, home);
  // The step from 19 to 40 is too large for the layer to follow, so the instance moves to another
  // one.
  EXPECT_EQ(LayerManager_GetLayer(&room, home), nullptr) << "the emptied layer is destroyed";
  EXPECT_EQ(LayerManager_GetLayer(&room, a->m_layer)->m_depth, 40);
  // Shared: even a change of 1 moves it.
  CInstance* b = At(40);
  ASSERT_EQ(b->m_layer, a->m_layer);
  b->m_depth = 41;
  LayerManager_UpdateInstanceDepth(&room, b);
  EXPECT_EQ(LayerManager_GetLayer(&room, b->m_layer)->m_depth, 41);
  EXPECT_NE(b->m_layer, a->m_layer);
  // A lone layer carried onto another dynamic layer's depth merges into it.
  const int32_t target = a->m_layer;
  b->m_depth = 40.5f;
  LayerManager_UpdateInstanceDepth(&room, b);
  // 40.5 truncates to 40, where the layer of `a` already is; the layer at 41 disappears, leaving
  // one in the room.
  EXPECT_EQ(b->m_layer, target);
  EXPECT_EQ(LayerManager_GetLayer(&room, target)->m_elementCount, 2);
  EXPECT_EQ(room.m_count, 1);
  // Queued changes are applied once per instance.
  a->m_depth = 100;
  LayerManager_QueueDepthChange(a);
  LayerManager_QueueDepthChange(a);
  EXPECT_EQ(LayerManager_QueuedDepthChanges(), 1);
  LayerManager_ApplyDepthChanges(&room);
  EXPECT_EQ(LayerManager_GetLayer(&room, a->m_layer)->m_depth, 100);
  EXPECT_EQ(LayerManager_QueuedDepthChanges(), 0);
}

TEST_F(Layers, ElementRunsActiveInstancesOthersThenDeactivated) {
  CLayer* l = LayerManager_AddLayer(&room, 0, "L");
  CInstance* a = Fresh();
  CInstance* off = Fresh();
  off->Deactivate();
  // The deactivation must reach the room's lists before `off` is added, as the add then puts it at
  // the end.
  UpdateLists();  // `off` moves to the deactivated list
  ASSERT_EQ(off->m_roomList, 2);
  LayerManager_AddInstanceToLayer(&room, l, a);
  const int32_t sprite = LayerManager_AddNewElement(&room, l, ElementPool_Alloc(kLayerElementSprite), false);
  LayerManager_AddInstanceToLayer(&room, l, off);
  const int32_t tile = LayerManager_AddNewElement(&room, l, ElementPool_Alloc(kLayerElementTile), false);
  const int32_t ea = LayerManager_GetInstanceElement(&room, a->m_id)->m_id;
  const int32_t eoff = LayerManager_GetInstanceElement(&room, off->m_id)->m_id;
  // The tile was added after the sprite yet stands before it: elements that are not instances
  // enter right behind the active instances.
  EXPECT_EQ(Elements(l), (std::vector<int32_t>{ea, tile, sprite, eoff}));
  // Reactivated it goes to the front.
  off->m_instFlags &= ~kInstDeactivated;
  LayerManager_ReseatInstance(&room, off);
  EXPECT_EQ(Elements(l), (std::vector<int32_t>{eoff, ea, tile, sprite}));
}

// The asset's layer is built by hand with fixed ids, as room data would give them. The copy keeps
// those ids, so layer 3 can be looked up in both rooms.
TEST_F(Layers, RoomStartBindsRecordElementsAndRoomEndLetsGo) {
  CLayerRoom asset;
  CLayer* l = LayerPool_AllocLayer();
  l->m_id = 3;
  l->m_depth = 7;
  LayerManager_LinkLayer(&asset, l);
  CInstance* a = Fresh();
  auto* e = static_cast<LayerInstanceElement*>(ElementPool_Alloc(kLayerElementInstance));
  e->m_id = LayerManager_NextElementId();
  e->m_instanceId = a->m_id;
  LayerManager_InsertElement(&asset, l, e, false);
  auto* missing = static_cast<LayerInstanceElement*>(ElementPool_Alloc(kLayerElementInstance));
  missing->m_id = LayerManager_NextElementId();
  missing->m_instanceId = 999999;
  LayerManager_InsertElement(&asset, l, missing, false);

  LayerManager_CopyRoomLayers(&room, &asset);
  // Finds the layer through the element that already names this instance id, and gives the
  // instance that layer's depth.
  LayerManager_AddRecordInstance(&room, a);
  EXPECT_EQ(a->m_layer, 3);
  EXPECT_EQ(a->m_depth, 7.0f);
  EXPECT_EQ(room.m_count, 1) << "no dynamic layer made for a record instance";
  LayerManager_InitRoomLayers(&room);
  EXPECT_FALSE(LayerManager_GetElement(&room, missing->m_id)->m_initialised) << "its instance does not exist";
  EXPECT_EQ(LayerManager_GetLayer(&asset, 3)->m_elementCount, 2) << "the asset is untouched";
  LayerManager_ShutdownRoomLayers(&room);
  EXPECT_EQ(a->m_layer, -1);
  EXPECT_FALSE(a->m_instFlags & kInstLayerManaged);
  EXPECT_EQ(LayerManager_GetLayer(&room, 3)->m_elementCount, 2) << "the layers stay";
  LayerManager_CleanRoomLayers(&asset);
}

TEST_F(Layers, DestroyingALayerDestroysItsInstances) {
  CInstance* a = At(4);
  LayerManager_DestroyLayer(&room, a->m_layer);
  // Destruction runs through the fixture's destroy hook; the record can still be read afterwards,
  // with its flag set.
  EXPECT_TRUE(a->m_instFlags & kInstDestroyed);
  EXPECT_EQ(room.m_count, 0);
}

TEST(LayerTilemap, ResizeKeepsTheCornerAndClampsToOne) {
  LayerTilemapElement t;
  LayerTilemap_Resize(&t, 3, 2);
  // Row by row the cells are 1 2 3 and 4 5 6. Going to 4 x 1 keeps the first row and fills the new
  // column with 0.
  for (int k = 0; k < 6; ++k) t.m_pCells[k] = uint32_t(k + 1);
  LayerTilemap_Resize(&t, 4, 1);
  EXPECT_EQ(t.m_width, 4);
  EXPECT_EQ(std::vector<uint32_t>(t.m_pCells, t.m_pCells + 4), (std::vector<uint32_t>{1, 2, 3, 0}));
  LayerTilemap_Resize(&t, 0, -3);
  EXPECT_EQ(t.m_width * t.m_height, 1);
  EXPECT_EQ(t.m_pCells[0], 1u);
  // This element never came from a pool, so nothing else frees its cells.
  delete[] t.m_pCells;
}

TEST_F(Layers, TheListUpdatePlacesInstancesMadeWithoutAPlacement) {
  CInstance* i = Instance_Create(0, 0, 0);
  i->m_depth = -7.5f;
  UpdateLists();
  CLayer* l = LayerManager_GetLayer(Room().Layers(), i->m_layer);
  ASSERT_NE(l, nullptr);
  // -7.5 truncates to -7, not -8.
  EXPECT_EQ(l->m_depth, -7);
  EXPECT_TRUE(l->m_dynamic);
  // The fixture's destructor cleans only its own `room`, so the world's layers are cleaned here,
  // which also clears the managed flag.
  LayerManager_CleanRoomLayers(Room().Layers());
  EXPECT_FALSE(i->m_instFlags & kInstLayerManaged);
}

}  // namespace Layers_test
