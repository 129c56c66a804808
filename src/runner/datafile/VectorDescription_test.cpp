// Vector sprites given to kfdata as shapes and frames: the stored block the description
// becomes reads back through SPRT as the same shapes, colours, placements and bounds.
#include <gtest/gtest.h>

#include <string>

#include "datafile/Description.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "graphics/texture/TextureLoadManager.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/SpriteChunk.h"
#include "runner/datafile/TextureChunks.h"

using testgame::Harness;

namespace {

// Empties the sprite table and then the page entries its frames point to, so nothing carries over
// to another test.
class VectorDescription : public ::testing::Test {
 protected:
  void TearDown() override {
    Sprite_Reset();
    Texture_FreeGame();
  }
};

TEST_F(VectorDescription, ShapesAndFramesReadBackAsTheSpritesVectorRecords) {
  // Coordinates and placements are given in pixels. Both sprite frames name page entry 0, and the
  // description gives neither a vector version nor any bounds, so those checked below are worked
  // out on the way.
  const DataFile::GameData parsed = DataFile::Description_Parse(R"({"sprites": [{
    "name": "spr_flag", "kind": 1, "width": 6, "height": 4, "frames": [0, 0],
    "vector": {
      "shapes": [{"colour": "0xFF0000FF", "triangles": [[0, 0, 4, 0, 4, 2], [0, 0, 4, 2, 0, 2]]},
                 {"colour": "0xFF00FF00", "triangles": [[0, 0, 1, 0, 0, 1.5]]}],
      "frames": [[{"shape": 0}, {"shape": 1, "x": 2, "y": 0.5}], [{"shape": 1, "x": 5, "y": 2}]]}}]})",
                                                                "game.json");
  DataFile::GameData g = testgame::Game();
  // Only the sprites come from the description; the page and the entry they refer to are added by
  // hand below.
  g.sprites = parsed.sprites;
  DataFile::TexturePageDef page;  // an external page: no device needed
  page.width = page.height = 8;
  g.texturePages = {page};
  DataFile::PageEntryDef e;
  e.width = e.height = e.cropWidth = e.cropHeight = e.frameWidth = e.frameHeight = 8;
  g.pageEntries = {e};

  Harness h;
  Texture_RegisterChunkLoaders();
  Sprite_RegisterChunkLoader();
  ASSERT_TRUE(h.Load(DataFile::DataFile_Write(g))) << DataFile_LastError();
  const CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  const VectorSpriteData* v = s->VectorData();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->version, 8u);
  ASSERT_EQ(v->items.size(), 2u);
  const VectorItem& rect = v->items[0];
  EXPECT_EQ(rect.type, 1);
  ASSERT_EQ(rect.subshapes.size(), 1u);
  ASSERT_EQ(rect.subshapes[0].fillStyles.size(), 1u);
  EXPECT_EQ(rect.subshapes[0].fillStyles[0].type, 1);
  EXPECT_EQ(rect.subshapes[0].fillStyles[0].colour, 0xFF0000FFu);
  ASSERT_EQ(rect.subshapes[0].meshes.size(), 1u);
  const VectorMesh& mesh = rect.subshapes[0].meshes[0];
  EXPECT_EQ(mesh.fillStyle, 0);
  ASSERT_EQ(mesh.vertices.size(), 6u);
  // Vertices are not shared between triangles: two triangles give 3 + 3 vertices, numbered in
  // order, although the rectangle has only four corners.
  EXPECT_EQ(mesh.triangles, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  // The third point of the first triangle is (4, 2), and times 20 that is (80, 40).
  EXPECT_FLOAT_EQ(mesh.vertices[2].x, 80);  // twentieths of a pixel
  EXPECT_FLOAT_EQ(mesh.vertices[2].y, 40);
  EXPECT_EQ(v->items[1].subshapes[0].fillStyles[0].colour, 0xFF00FF00u);

  ASSERT_EQ(v->frames.size(), 2u);
  ASSERT_EQ(v->frames[0].items.size(), 2u);
  const VectorDisplayItem& placed = v->frames[0].items[1];
  EXPECT_EQ(placed.drawn, 1);
  // The index of the shape in the item list, not the place within the frame.
  EXPECT_EQ(placed.item, 1);
  EXPECT_GT(placed.depth, v->frames[0].items[0].depth);  // later shapes above
  // Elements 12 and 13 hold the translation in the same unit as the vertices: 2 x 20 = 40 and 0.5
  // x 20 = 10.
  EXPECT_FLOAT_EQ(placed.matrix.m[12], 40);
  EXPECT_FLOAT_EQ(placed.matrix.m[13], 10);
  // Bounds are in pixels, unlike the vertices and the matrix, and run x min, x max, y min, y max.
  EXPECT_FLOAT_EQ(placed.bounds[1], 3);  // x max in pixels: 2 + 1
  EXPECT_FLOAT_EQ(v->frames[0].bounds[3], 2);  // y max: 0.5 + 1.5 and the rectangle's 2
  // Shape 1 starts at x 0 and is placed at 5, so the frame's x min is 5 and not 0.
  EXPECT_FLOAT_EQ(v->frames[1].bounds[0], 5);
  // The whole animation: x 0 to 6, y 0 to 3.5.
  EXPECT_FLOAT_EQ(v->bounds[0], 0);
  EXPECT_FLOAT_EQ(v->bounds[1], 6);
  EXPECT_FLOAT_EQ(v->bounds[2], 0);
  // Frame 1 decides it: the shape is 1.5 high and placed at y 2, giving 3.5, while frame 0 reaches
  // only 2.
  EXPECT_FLOAT_EQ(v->bounds[3], 3.5f);
}

}  // namespace
