// Room layers written by kfdata and built back from the bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"
#include "layers/Layers.h"

using namespace DataFile;

namespace {

// Writes a one-room game with DataFile_Write and builds the room back from those bytes. The bytes
// stay a member because layer names and tile cells point into them for as long as the room lives.
struct Built {
  std::vector<uint8_t> bytes;
  uint32_t list = 0;
  CLayerRoom room;
  bool ok = false;
  const char* error = nullptr;

  explicit Built(const RoomDef& def) {
    GameData g;
    g.header.majorVersion = 2;
    g.header.gameName = "layers";
    ObjectDef o;
    o.name = "obj_a";
    g.objects = {o};
    g.rooms = {def};
    g.header.roomOrder = {0};
    bytes = DataFile_Write(g);
    TestFile f(bytes);
    const size_t record = f.Entry(f.Data(Tag::ROOM), 0);
    // The level in the room's flags has to be 2, which confirms that the writer produced a room of
    // the version-2 rules before its layer list is used.
    EXPECT_EQ(f.U32(record + Room::kOffFlags) >> Room::kFlagLevelShift, 2u);
    list = f.U32(record + Room::kOffLayers);
    // Restarts the counters so each test can expect fixed ids. Registering the bytes as game data
    // is what lets LayerManager_InGameData recognise pointers into them.
    LayerManager_ResetForTests();
    LayerManager_SetGameData(bytes.data(), bytes.size());
    ok = LayerManager_BuildRoomLayers(&room, bytes.data(), bytes.size(), list, &error);
  }
  ~Built() {
    // The room is cleaned while the bytes are still registered and alive; only then is the
    // registration dropped.
    LayerManager_CleanRoomLayers(&room);
    LayerManager_SetGameData(nullptr, 0);
  }
  CLayer* Named(const char* name) { return LayerManager_FindLayerByName(&room, name); }
};

// Lists element types from the front of the layer, so the element read last comes first.
std::vector<int32_t> Types(const CLayer* l) {
  std::vector<int32_t> t;
  for (LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext) t.push_back(e->m_type);
  return t;
}

// Leaves the id unset, so the writer numbers the layer unless the test assigns one.
LayerDef Def(const char* name, int32_t type, int32_t depth) {
  LayerDef l;
  l.name = name;
  l.type = type;
  l.depth = depth;
  return l;
}

}  // namespace

// Builds one layer of each kind except effect, plus a tile map without a tile set, and checks the
// links, ids and fields that come back.
TEST(LayerBuild, EveryKindWithItsElementsInReverseReadOrder) {
  RoomDef r;
  r.name = "rm";
  r.instances.resize(2);
  r.instances[0].object = r.instances[1].object = 0;
  LayerDef inst = Def("Instances", 2, 100);
  inst.id = 7;
  inst.instances = {0, 1};
  LayerDef assets = Def("Assets", 3, 0);
  assets.tiles.resize(2);
  assets.tiles[0].sprite = 11;
  assets.tiles[1].sprite = 12;
  // Half alpha over a colour with three different bytes, so a swapped channel or a lost alpha
  // would show below.
  assets.tiles[1].colour = 0x80112233;
  assets.tiles[1].x = 5;
  assets.sprites.resize(2);
  assets.sprites[0].index = 21;
  assets.sprites[1].index = 22;
  assets.sprites[1].name = "spr_two";
  assets.sprites[1].frame = 3;
  LayerDef bg1 = Def("Back1", 1, 200);
  bg1.bgSprite = 4;
  bg1.bgColour = 0xFF0000FF;
  bg1.htiled = true;
  // Has the same depth as Back1, to show that ties keep their order.
  LayerDef bg2 = Def("Back2", 1, 200);
  LayerDef tm = Def("Tiles", 4, 50);
  tm.tileset = 2;
  tm.tilemapWidth = 2;
  tm.tilemapHeight = 1;
  tm.cells = {9, 10};
  LayerDef none = Def("NoMap", 4, 60);  // a negative tile set: no element
  r.layers = {inst, assets, bg1, bg2, tm, none};
  Built b(r);
  ASSERT_TRUE(b.ok) << b.error;

  // Ascending depth; equal depths keep their data order.
  std::vector<std::string> order;
  for (CLayer* l = b.room.m_pFirst; l; l = l->m_pNext) order.emplace_back(l->m_pName);
  // The depths in this order are 0, 50, 60, 100, 200 and 200, although the definition starts with
  // the layer at 100.
  EXPECT_EQ(order, (std::vector<std::string>{"Assets", "Tiles", "NoMap", "Instances", "Back1", "Back2"}));
  EXPECT_TRUE(LayerManager_InGameData(b.Named("Assets")->m_pName)) << "names point into the data";
  EXPECT_EQ(LayerManager_NewLayerId(), 13) << "above the data's ids: 7, then 8 to 12 numbered by kfdata";

  CLayer* il = b.room.m_layerMap.FindValue(7) ? *b.room.m_layerMap.FindValue(7) : nullptr;
  ASSERT_EQ(il, b.Named("Instances"));
  auto* first = static_cast<LayerInstanceElement*>(il->m_pFirstElement);
  // The second instance is at the front because each new element goes in ahead of the earlier
  // ones. The two instances take element ids 0 and 1, so the first tile read gets 2.
  EXPECT_EQ(first->m_instanceId, 100002);
  EXPECT_EQ(LayerManager_GetInstanceLayerId(&b.room, 100001), 7);
  // Building records the id alone; no instance is attached and the element has not been started.
  EXPECT_EQ(first->m_pInstance, nullptr);
  EXPECT_FALSE(first->m_initialised);

  CLayer* al = b.Named("Assets");
  // Type 4 is a sprite and 7 a tile. Tiles are read first and therefore end up at the back.
  EXPECT_EQ(Types(al), (std::vector<int32_t>{4, 4, 7, 7}));
  auto* s2 = static_cast<LayerSpriteElement*>(al->m_pFirstElement);
  EXPECT_EQ(s2->m_sprite, 22);
  EXPECT_STREQ(s2->m_name, "spr_two");
  EXPECT_EQ(s2->m_imageIndex, 3);
  EXPECT_EQ(s2->m_headPosition, 3);
  // Two steps past the two sprites reach the tile read second, the one with the colour and
  // position set above.
  auto* t2 = static_cast<LayerTileElement*>(al->m_pFirstElement->m_pNext->m_pNext);
  EXPECT_EQ(t2->m_sprite, 12);
  EXPECT_EQ(t2->m_x, 5.0f);
  EXPECT_EQ(t2->m_blend, 0x112233u);
  EXPECT_NEAR(t2->m_alpha, 128.0f / 255.0f, 1e-6);
  EXPECT_TRUE(t2->m_visible);
  // Element ids follow the read order from 0.
  EXPECT_EQ(static_cast<LayerTileElement*>(al->m_pLastElement)->m_id, 2);

  auto* bg = static_cast<LayerBackgroundElement*>(b.Named("Back1")->m_pFirstElement);
  ASSERT_NE(bg->m_pBackground, nullptr);
  EXPECT_EQ(bg->m_pBackground->sprite, 4);
  // 0xFF0000FF splits into blend 0x0000FF and alpha 255/255.
  EXPECT_EQ(bg->m_pBackground->blend, 0xFFu);
  EXPECT_EQ(bg->m_pBackground->alpha, 1.0f);
  EXPECT_TRUE(bg->m_pBackground->htiled);
  EXPECT_STREQ(bg->m_name, "Back1");

  auto* map = static_cast<LayerTilemapElement*>(b.Named("Tiles")->m_pFirstElement);
  ASSERT_EQ(map->m_type, kLayerElementTilemap);
  EXPECT_EQ(map->m_tileset, 2);
  EXPECT_TRUE(LayerManager_InGameData(map->m_pCells)) << "cells are read in place";
  EXPECT_EQ(map->m_pCells[1], 10u);
  // The layer itself is still built; only its map element is left out.
  EXPECT_EQ(b.Named("NoMap")->m_elementCount, 0);
}

// Covers grouping by name, the skipped texture, colour parsing and copying of effect parameters.
TEST(LayerBuild, EffectParametersGroupByNameWithoutOverrunning) {
  RoomDef r;
  r.name = "rm";
  LayerDef fx = Def("Fx", 6, 0);
  fx.effectType = "_filter_tint";
  // Each parameter is a kind, a name and a text. The fourth is dropped for its .png, and the last
  // must join the first entry instead of starting a fourth one.
  fx.params = {{0, "A", "1"}, {0, "A", "2"}, {1, "C", "#FF0000FF"}, {2, "T", "tex.png"},
               {0, "B", "3"}, {0, "A", "4"}};  // A comes back after other names
  LayerDef bg = Def("Bg", 1, 10);
  bg.effectType = "_filter_tint";
  r.layers = {fx, bg};
  Built b(r);
  ASSERT_TRUE(b.ok) << b.error;
  const LayerEffectInfo* info = b.Named("Fx")->m_pEffectInfo;
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->typeName, "_filter_tint");
  EXPECT_FALSE(info->affectsSingleLayer) << "an effect layer's own effect";
  EXPECT_TRUE(b.Named("Bg")->m_pEffectInfo->affectsSingleLayer);
  ASSERT_EQ(info->paramCount, 3) << "A, C and B; the texture has no entry";
  const LayerEffectParam& a = info->params[0];
  EXPECT_STREQ(a.name, "A");
  EXPECT_EQ(a.type, 1);
  const float* av = static_cast<const float*>(a.values);
  // The values keep record order, with the late 4 appended after 1 and 2.
  EXPECT_EQ(std::vector<float>(av, av + a.count), (std::vector<float>{1, 2, 4}));
  const LayerEffectParam& c = info->params[1];
  ASSERT_EQ(c.count, 4);
  const float* cv = static_cast<const float*>(c.values);
  // The bytes FF, 00, 00, FF are read from the lowest upwards and divided by 255.
  EXPECT_EQ(std::vector<float>(cv, cv + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_STREQ(info->params[2].name, "B");

  LayerEffectInfo copy;
  LayerEffectInfo_Copy(&copy, info);
  // A copy needs its own value array with the same numbers, or freeing one info would leave the
  // other pointing at released memory.
  EXPECT_NE(copy.params[0].values, a.values);
  EXPECT_EQ(static_cast<const float*>(copy.params[0].values)[2], 4.0f);
  auto* owned = new LayerEffectInfo(copy);
  LayerEffectInfo_Free(owned);
}

// Damages a valid file in three ways, each of which must be refused before a layer is allocated.
TEST(LayerBuild, RecordsOutsideTheDataAreRefused) {
  RoomDef r;
  r.name = "rm";
  LayerDef inst = Def("Instances", 2, 0);
  r.layers = {inst};
  Built good(r);
  ASSERT_TRUE(good.ok);
  // The layer list names a record past the end; a count far beyond the data.
  std::vector<uint8_t> bad = good.bytes;
  const uint32_t list = good.list;
  const uint32_t past = uint32_t(bad.size());
  // The word after the count is the first layer's offset. Set to the file's size, it leaves no
  // room for a header.
  std::memcpy(bad.data() + list + 4, &past, 4);
  CLayerRoom room;
  const char* error = nullptr;
  EXPECT_FALSE(LayerManager_BuildRoomLayers(&room, bad.data(), bad.size(), list, &error));
  EXPECT_STREQ(error, "layer record outside the data");
  // Times 4 bytes this is exactly 2 to the power 32, which would wrap to 0 in 32-bit arithmetic
  // and pass; the 64-bit check refuses it.
  const uint32_t huge = 0x40000000;
  std::memcpy(bad.data() + list, &huge, 4);
  EXPECT_FALSE(LayerManager_BuildRoomLayers(&room, bad.data(), bad.size(), list, &error));
  // Here the list offset itself is the end of the data, so not even the count can be read.
  EXPECT_FALSE(LayerManager_BuildRoomLayers(&room, bad.data(), bad.size(), past, &error));
  // None of the three attempts linked a layer, so this room needs no clean-up.
  EXPECT_EQ(room.m_count, 0);
}
