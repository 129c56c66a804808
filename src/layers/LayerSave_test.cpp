/*
 * Checks the saved layer record by a round trip and by damaged input. The fixture fills a layer in
 * one room, writes it to a growing buffer and reads the bytes back through a second buffer into a
 * staged record, which the first test applies to another room. The other two tests stop at the
 * staged record and expect a refusal. The element counter is reset at the start of each test.
 */
#include "layers/LayerSave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "layers/LayerTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "library/file/SaveRecords.h"
#include "runtime/objects/ZQObject.h"

namespace {

using layertest::Collector;

struct LayerSave : testing::Test {
  LayerSave() { LayerManager_ResetForTests(); }
  ~LayerSave() override {
    // The rooms are emptied in the destructor body, while the collector member still runs, because
    // releasing a layer also drops its collector handle.
    LayerManager_CleanRoomLayers(&source);
    LayerManager_CleanRoomLayers(&loaded);
  }
  // A layer holding a sprite, a tilemap, a tile, a background, an instance and a sequence.
  CLayer* Fill() {
    CLayer* l = LayerManager_AddLayer(&source, 40, "Things");
    l->m_x = 3;
    l->m_hspeed = -1.25f;
    l->m_shader = 2;
    // A method has no script index, so this begin script should come back as none, while the
    // number 6 given to the end script should survive.
    auto* method = new CScriptRef();
    RValue v;
    v.m_pObj = method;
    v.m_flags = 0;
    v.m_kind = VALUE_OBJECT;
    l->SetBeginScript(&v);
    RValue_SetReal(&v, 6);
    l->SetEndScript(&v);
    auto* s = static_cast<LayerSpriteElement*>(ElementPool_Alloc(kLayerElementSprite));
    s->m_sprite = 4;
    // Set to a value other than 0 so that the first test can tell that the image index is not
    // carried over.
    s->m_imageIndex = 2;
    s->m_x = 10;
    s->m_blend = 0x112233;
    LayerManager_AddNewElement(&source, l, s, false);
    auto* t = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
    LayerTilemap_Resize(t, 3, 2);
    // Cells hold 1 to 6, and the last also has a high bit set, giving 6 | 0x20000000. The test
    // thereby sees that whole 32-bit words are kept.
    for (int k = 0; k < 6; ++k) t->m_pCells[k] = uint32_t(k + 1) | (k == 5 ? 0x20000000u : 0);
    t->m_tileset = 1;
    t->m_mask = 0xFF;
    t->m_name = "map";
    LayerManager_AddNewElement(&source, l, t, false);
    auto* tile = static_cast<LayerTileElement*>(ElementPool_Alloc(kLayerElementTile));
    tile->m_visible = true;
    tile->m_left = 16;
    tile->m_width = 8;
    LayerManager_AddNewElement(&source, l, tile, false);
    auto* bg = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(kLayerElementBackground));
    bg->m_pBackground = new LayerBackgroundData();
    bg->m_pBackground->sprite = 9;
    bg->m_pBackground->htiled = true;
    LayerManager_AddNewElement(&source, l, bg, false);
    // Added to show that an element kind outside the record is skipped and does not disturb the
    // rest.
    LayerManager_AddNewElement(&source, l, LayerManager_AllocSequenceElement(), false);
    return l;
  }
  std::vector<uint8_t> Write(const CLayer* l) {
    Buffer_Standard out(64, eBuffer_Grow, 1);
    SaveWriter w(&out);
    LayerManager_WriteLayer(w, l);
    EXPECT_TRUE(w.Ok());
    // The write position marks the end of the record; the growing buffer itself may be larger.
    return std::vector<uint8_t>(out.Data(), out.Data() + out.m_position);
  }
  static std::unique_ptr<Buffer_Standard> Reading(const std::vector<uint8_t>& bytes, size_t n) {
    // The buffer is cut to exactly `n` bytes so that reading beyond them fails. For an empty
    // record one byte is allocated and the size is then set to 0.
    auto b = std::make_unique<Buffer_Standard>(int32_t(n ? n : 1), eBuffer_Fixed, 1);
    std::memcpy(b->Data(), bytes.data(), n);
    if (!n) b->m_size = 0;
    return b;
  }
  // Declared before the rooms, so it is constructed first and destroyed last, after the rooms that
  // use it.
  Collector gc;
  CLayerRoom source, loaded;
};

template <class T>
std::vector<const T*> OfType(const CLayer* l, int32_t type) {
  std::vector<const T*> out;
  for (const LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext)
    if (e->m_type == type) out.push_back(static_cast<const T*>(e));
  return out;
}

TEST_F(LayerSave, ALayerComesBackWithItsSavedElementsUnderNewIds) {
  const CLayer* from = Fill();
  const std::vector<uint8_t> bytes = Write(from);
  auto in = Reading(bytes, bytes.size());
  SaveReader r(in.get());
  SavedLayer staged;
  ASSERT_TRUE(LayerManager_ReadLayerRecord(r, &staged));
  // Nothing left over means that the reader consumed exactly the fields the writer produced.
  EXPECT_EQ(r.Remaining(), 0);
  // Peeked before the layer is applied, so ids handed out from here on are at least this value and
  // older ones are below it.
  const int32_t firstNewId = LayerManager_PeekElementId();
  CLayer* l = LayerManager_ReadLayer(&loaded, staged, false);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(LayerManager_GetLayer(&loaded, from->m_id), l);
  EXPECT_STREQ(l->m_pName, "Things");
  EXPECT_EQ(l->m_depth, 40);
  EXPECT_EQ(l->m_x, 3);
  EXPECT_EQ(l->m_hspeed, -1.25f);
  EXPECT_EQ(l->m_shader, 2);
  EXPECT_FALSE(l->HasBeginScript()) << "a method is saved as -1";
  EXPECT_TRUE(l->HasEndScript());
  // The sequence is not saved; the other four come back with ids given out now.
  EXPECT_EQ(l->m_elementCount, 4);
  for (const LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext) EXPECT_GE(e->m_id, firstNewId);
  const auto sprites = OfType<LayerSpriteElement>(l, kLayerElementSprite);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0]->m_sprite, 4);
  EXPECT_EQ(sprites[0]->m_imageIndex, 0) << "sprites start again at image 0";
  EXPECT_EQ(sprites[0]->m_x, 10);
  EXPECT_EQ(sprites[0]->m_blend, 0x112233u);
  const auto maps = OfType<LayerTilemapElement>(l, kLayerElementTilemap);
  ASSERT_EQ(maps.size(), 1u);
  ASSERT_EQ(maps[0]->m_width, 3);
  ASSERT_EQ(maps[0]->m_height, 2);
  EXPECT_EQ(maps[0]->m_pCells[5], 6u | 0x20000000u);
  EXPECT_EQ(maps[0]->m_mask, 0xFF);
  EXPECT_STREQ(maps[0]->m_name, "map");
  const auto tiles = OfType<LayerTileElement>(l, kLayerElementTile);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_TRUE(tiles[0]->m_visible);
  EXPECT_EQ(tiles[0]->m_left, 16);
  EXPECT_EQ(tiles[0]->m_width, 8);
  const auto bgs = OfType<LayerBackgroundElement>(l, kLayerElementBackground);
  ASSERT_EQ(bgs.size(), 1u);
  ASSERT_NE(bgs[0]->m_pBackground, nullptr);
  EXPECT_EQ(bgs[0]->m_pBackground->sprite, 9);
  EXPECT_TRUE(bgs[0]->m_pBackground->htiled);
}

TEST_F(LayerSave, ARecordCutShortIsRefusedAtEveryLength) {
  const std::vector<uint8_t> bytes = Write(Fill());
  // Tries each proper prefix from 0 bytes up to one less than the full record, so a cut falls
  // inside every field and between the fields.
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto in = Reading(bytes, n);
    SaveReader r(in.get());
    SavedLayer staged;
    ASSERT_FALSE(LayerManager_ReadLayerRecord(r, &staged)) << n;
  }
}

TEST_F(LayerSave, AHostileTilemapSizeIsRefusedBeforeAnythingIsAllocated) {
  Buffer_Standard out(64, eBuffer_Grow, 1);
  SaveWriter w(&out);
  w.S32(1);
  w.Str("L");
  // The record is written by hand in the reader's order: this is the depth, then come four floats
  // for position and speed, then six words from the visible flag to the shader.
  for (int k = 0; k < 1; ++k) w.S32(0);
  for (int k = 0; k < 4; ++k) w.F32(0);
  for (int k = 0; k < 6; ++k) w.S32(0);
  w.S32(0);  // backgrounds
  w.S32(1);  // one tilemap
  w.S32(0);
  w.Str("");
  w.F32(0);
  w.F32(0);
  // The two sides multiply to about 4.6e18 cells, which tests both the 64-bit product and the
  // comparison with the bytes left.
  w.S32(0x7FFFFFFF);
  w.S32(0x7FFFFFFF);
  w.F32(0);
  // These 32 bytes of padding keep the remaining record above the 29-byte minimum for one tilemap,
  // so the refusal comes from the cell check and not from the count.
  for (int k = 0; k < 8; ++k) w.S32(0);
  const std::vector<uint8_t> bytes(out.Data(), out.Data() + out.m_position);
  auto in = Reading(bytes, bytes.size());
  SaveReader r(in.get());
  SavedLayer staged;
  EXPECT_FALSE(LayerManager_ReadLayerRecord(r, &staged));
}

}  // namespace
