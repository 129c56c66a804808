// The scenery's sprites keep the roles the game's code gives them: sizes, origins, frames, the one
// level page; the block stacks are the slices of their collision shapes; and a sheet of every
// frame is written under the build tree for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/testing/GameFile.h"
#include "gameassets/Models.h"
#include "gameassets/Raster.h"
#include "gameassets/SceneryArt.h"
#include "graphics/matrix/Matrix.h"

namespace SceneryArt_test {

namespace {

// animates: 1 plays at its own speed, 0 a frame is picked, -1 either. level: baked, on the level page.
struct Role {
  int sprite, width, height, xOrigin, yOrigin, frames, animates;
  bool level;
};
constexpr Role kRoles[] = {
    // trees by kind, one frame drawn at random: tall palms, bent palms, young palms, broadleaf, dead
    {280, 48, 64, 24, 64, 1, -1, true}, {281, 48, 64, 24, 64, 1, -1, true}, {36, 48, 64, 24, 64, 1, -1, true},
    {113, 48, 64, 24, 64, 1, -1, true}, {253, 48, 64, 24, 64, 1, -1, true}, {274, 48, 64, 24, 64, 1, -1, true},
    {276, 48, 64, 24, 64, 1, -1, true}, {277, 48, 64, 24, 64, 1, -1, true}, {229, 48, 64, 24, 64, 1, -1, true},
    {230, 48, 64, 24, 64, 1, -1, true}, {121, 48, 64, 24, 64, 1, -1, true}, {122, 48, 64, 24, 64, 1, -1, true},
    {8, 48, 64, 24, 64, 1, -1, true},
    // the barrier rocks, one chosen at random, and the rock
    {142, 32, 32, 16, 32, 1, -1, true}, {72, 32, 32, 16, 32, 1, -1, true}, {44, 32, 32, 16, 32, 1, -1, true},
    {278, 32, 32, 16, 32, 1, -1, true}, {100, 32, 32, 16, 32, 1, -1, true}, {96, 32, 32, 16, 32, 1, -1, true},
    {76, 32, 32, 16, 32, 1, -1, true}, {93, 32, 32, 16, 32, 1, -1, true}, {203, 32, 32, 16, 32, 1, -1, true},
    {184, 32, 32, 16, 32, 1, -1, true}, {30, 32, 32, 16, 32, 1, -1, true}, {214, 32, 32, 16, 32, 1, -1, true},
    {190, 32, 32, 16, 32, 1, -1, true}, {33, 32, 32, 16, 32, 1, -1, true}, {77, 24, 24, 12, 24, 1, -1, true},
    // plants: grass and the shallows plant show a random frame, the plant stack is one layer a frame
    {70, 32, 24, 16, 24, 1, -1, true}, {74, 16, 16, 8, 16, 4, 0, true}, {175, 16, 16, 8, 8, 4, -1, true},
    {176, 16, 16, 8, 16, 4, 0, true}, {67, 16, 16, 8, 8, 1, -1, true}, {68, 8, 8, 4, 8, 1, -1, true},
    {73, 16, 16, 8, 8, 2, -1, true},
    // the shack and its parts
    {78, 64, 64, 32, 64, 1, -1, true}, {79, 16, 16, 8, 8, 1, -1, true}, {80, 4, 32, 2, 32, 1, -1, true},
    {81, 64, 32, 32, 16, 1, -1, true}, {82, 24, 16, 12, 8, 1, -1, true},
    // the flag's pole (its height sets the cloth's) and its cloth, its own texture
    {91, 4, 64, 2, 64, 1, -1, true}, {85, 24, 16, 0, 0, 1, -1, false},
    // a torch shows a random frame; the lighthouse frame 0; the skull pole; the cube's texture
    {65, 8, 24, 4, 24, 4, 0, true}, {66, 32, 96, 16, 96, 1, -1, true}, {71, 12, 40, 6, 40, 1, -1, true},
    {69, 16, 16, 0, 0, 1, -1, true},
    // dug up or used: chest (frame 0 closed, the last open), X, jar, barrel, crates, pot
    {53, 24, 20, 12, 20, 4, 1, false}, {54, 16, 16, 8, 8, 1, -1, false}, {56, 16, 20, 8, 20, 1, -1, false},
    {57, 16, 20, 8, 20, 1, -1, false}, {146, 16, 16, 8, 16, 1, -1, true}, {147, 16, 16, 8, 16, 1, -1, true},
    {238, 24, 24, 12, 24, 4, 1, false}, {239, 24, 24, 12, 24, 1, -1, false},
    // the generic block stacks
    {83, 16, 16, 8, 8, 4, -1, true}, {84, 16, 16, 8, 8, 2, -1, true},
    // the shack's door and the bedroll
    {241, 12, 20, 6, 20, 1, -1, true}, {242, 32, 16, 16, 16, 1, -1, true},
};
// Stacks are drawn in layers, not standing on a row.
constexpr int kStacks[] = {74, 175, 73, 83, 84};

// Each block child's stack: its sprite by name and the block type of its collision shape.
struct Block {
  const char* name;
  int type;
};
constexpr Block kBlocks[] = {
    {"spr_cliff_0x3", 9},  {"spr_cliff_1x3", 9},  {"spr_cliff_1x4", 9},  {"spr_cliff_4x0", 1},
    {"spr_cliff_4x1", 10}, {"spr_cliff_4x2", 10}, {"spr_cliff_4x3", 10}, {"spr_cliff_5x0", 2},
    {"spr_cliff_5x1", 11}, {"spr_cliff_5x2", 11}, {"spr_cliff_5x3", 11},
    {"spr_dock_0x0_stairs_l", 9},  {"spr_dock_0x1_stairs_t", 8},  {"spr_dock_1x0_stairs_r", 17},
    {"spr_dock_1x1_stairs_b", 35}, {"spr_dock_3x1_centerplanks_vert", 9},
    {"spr_dock_9x0_floatingstairs_tl", 8},  {"spr_dock_9x1_floatingstairs_closed_t", 8},
    {"spr_dock_10x0_floatingstairs_tr", 8}, {"spr_dock_10x1_floatingstairs_open_t", 8},
    {"spr_dock_11x0_floatingstairs_r", 17}, {"spr_dock_11x1_floatingstairs_r", 17},
    {"spr_dock_12x0_floatingstairs_closed_r", 17}, {"spr_dock_12x1_floatingstairs_open_r", 17},
};

struct Built {
  DataFile::GameData game;
  std::map<int, std::vector<Art::CImage>> frames;  // every sprite's, cut from the built pages
  std::map<std::string, int> byName;
};

const Built& Scenery() {
  static const Built built = [] {
    Built b;
    b.game = game_file::Data(true);
    std::map<int, Art::CImage> pages;
    for (size_t i = 0; i < b.game.sprites.size(); ++i) {
      const DataFile::SpriteDef& s = b.game.sprites[i];
      if (!s.present || s.width > 256 || s.height > 256) continue;
      b.byName[s.name] = int(i);
      for (int32_t entry : s.frames) {
        const DataFile::PageEntryDef& e = b.game.pageEntries[size_t(entry)];
        if (!pages.count(e.page)) {
          std::string reason;
          if (!Art::Png_DecodeMemory(b.game.texturePages[size_t(e.page)].image, pages[e.page], reason))
            ADD_FAILURE() << "page " << e.page << ": " << reason;
        }
        Art::CImage frame(e.width, e.height);
        for (int y = 0; y < e.height; ++y)
          for (int x = 0; x < e.width; ++x) frame.Set(x, y, pages[e.page].Get(e.x + x, e.y + y));
        b.frames[int(i)].push_back(std::move(frame));
      }
    }
    return b;
  }();
  return built;
}

int32_t PageOf(const Built& b, int sprite, size_t frame) {
  return b.game.pageEntries[size_t(b.game.sprites[size_t(sprite)].frames[frame])].page;
}

bool RowShows(const Art::CImage& img, int y) {
  for (int x = 0; x < img.Width(); ++x)
    if (img.Get(x, y).a) return true;
  return false;
}

// Written beside the game's contact sheet, under the build tree.
void WriteBeside(const char* name, const Art::CImage& image) {
  const std::string path = (std::filesystem::path(KF_CONTACT_SHEET).parent_path() / name).string();
  const std::vector<uint8_t> png = Art::Png_Encode(image, true);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(out) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

TEST(SceneryArt, SpritesKeepTheRolesTheirPartsGiveThem) {
  const Built& b = Scenery();
  int32_t levelPage = -1;
  for (const auto& g : b.game.textureGroups)
    if (g.name == "texgroup_level") {
      ASSERT_EQ(g.pages.size(), 1u);
      levelPage = g.pages[0];
    }
  for (const Role& r : kRoles) {
    const DataFile::SpriteDef& s = b.game.sprites[size_t(r.sprite)];
    ASSERT_TRUE(s.present) << r.sprite;
    EXPECT_EQ(s.width, r.width) << s.name;
    EXPECT_EQ(s.height, r.height) << s.name;
    EXPECT_EQ(s.xOrigin, r.xOrigin) << s.name;
    EXPECT_EQ(s.yOrigin, r.yOrigin) << s.name;
    ASSERT_EQ(int(s.frames.size()), r.frames) << s.name;
    if (r.animates >= 0 && r.frames > 1) {
      EXPECT_EQ(s.playbackSpeed > 0, r.animates == 1) << s.name;
    }
    for (size_t k = 0; k < s.frames.size(); ++k) {
      // Untrimmed: every frame is stored whole.
      const DataFile::PageEntryDef& e = b.game.pageEntries[size_t(s.frames[k])];
      EXPECT_EQ(e.width, s.width) << s.name;
      EXPECT_EQ(e.cropWidth, e.frameWidth) << s.name;
      if (r.level) {
        EXPECT_EQ(e.page, levelPage) << s.name << " frame " << k << " is not on the level page";
      }
    }
  }
}

TEST(SceneryArt, FramesMoveAndStandOnTheirOriginRow) {
  const Built& b = Scenery();
  for (const Role& r : kRoles) {
    const std::vector<Art::CImage>& frames = b.frames.at(r.sprite);
    const std::string& name = b.game.sprites[size_t(r.sprite)].name;
    for (size_t k = 0; k + 1 < frames.size(); ++k)
      EXPECT_NE(frames[k].Pixels(), frames[k + 1].Pixels()) << name << " frames " << k << " and " << k + 1 << " are alike";
    for (const Art::CImage& f : frames) EXPECT_TRUE(RowShows(f, 0) || RowShows(f, f.Height() / 2) || RowShows(f, f.Height() - 1)) << name;
    const bool stack = std::find(std::begin(kStacks), std::end(kStacks), r.sprite) != std::end(kStacks);
    if (r.yOrigin == r.height && !stack) {
      for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_TRUE(RowShows(frames[k], r.height - 1)) << name << " frame " << k << " floats";
      }
    }
  }
  // The chest opens: the closed lid shows no gold above the box, the open chest does.
  const auto gold = [](const Art::CImage& f) {
    int n = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < f.Width(); ++x) n += f.Get(x, y) == Art::Colour{0xf0, 0xc0, 0x30, 255};
    return n;
  };
  const std::vector<Art::CImage>& chest = b.frames.at(53);
  EXPECT_GT(gold(chest.back()), gold(chest.front()) + 10);
  // The cloth is black with a white skull.
  int black = 0, white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const Art::Colour c = b.frames.at(85)[0].Get(x, y);
      black += c.r < 60 && c.g < 60 && c.b < 60, white += c.r > 220 && c.g > 220 && c.b > 200;
    }
  EXPECT_GT(black, 200);
  EXPECT_GT(white, 40);
}

// Each stack's layers are its shape's slices: a layer a unit, as many as the cell is high, from
// the cell corner a quarter cell inside the layer, where the block manager puts the shape.
TEST(SceneryArt, EachBlockStackStandsAsItsCollisionShape) {
  const Built& b = Scenery();
  int32_t levelPage = -1;
  for (const auto& g : b.game.textureGroups)
    if (g.name == "texgroup_level") levelPage = g.pages.at(0);
  for (const Block& block : kBlocks) {
    ASSERT_TRUE(b.byName.count(block.name)) << block.name;
    const int sprite = b.byName.at(block.name);
    const DataFile::SpriteDef& s = b.game.sprites[size_t(sprite)];
    EXPECT_EQ(s.width, 16) << block.name;
    EXPECT_EQ(s.height, 16) << block.name;
    EXPECT_EQ(s.xOrigin, 0) << block.name;
    EXPECT_EQ(s.yOrigin, 0) << block.name;
    const std::vector<Art::CImage>& frames = b.frames.at(sprite);
    ASSERT_EQ(frames.size(), 16u) << block.name;
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(PageOf(b, sprite, k), levelPage) << block.name;
      const int layer = 15 - int(k);
      int wrong = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          wrong += (frames[k].Get(x, y).a != 0) !=
                   Art::Stack_Holds(block.type, (x + 0.5f) / 16 - 0.5f, (y + 0.5f) / 16 - 0.5f, (layer + 0.5f) / 16 - 0.5f);
      EXPECT_EQ(wrong, 0) << block.name << " layer " << layer;
    }
    // Its top layer shows: every shape reaches the top of the cell somewhere.
    EXPECT_TRUE(RowShows(frames[0], 0) || RowShows(frames[0], 8) || RowShows(frames[0], 15)) << block.name;
  }
}

TEST(SceneryArt, TheBlockShapesAreTheManagersCubeAndWedges) {
  // A wedge fills half its cell, rising to the full height along one edge; the cube fills it all.
  struct Case {
    int type;
    float u, v, z;
    bool holds;
  } cases[] = {
      {9, 0.45f, 0.45f, 0.45f, true},    {9, -0.45f, -0.45f, -0.45f, true}, {9, 0.55f, 0, 0, false},
      {35, -0.4f, 0.4f, 0.4f, true},     {35, 0.4f, -0.4f, -0.4f, true},    {35, 0.4f, 0.4f, 0.4f, false},
      {3, 0, 0, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Art::Stack_Holds(c.type, c.u, c.v, c.z), c.holds) << c.type;
  // The unrotated wedge holds every corner of the game's wedge model, read as the reader reads
  // it (its y and z exchanged), and not the corner it lacks.
  std::istringstream obj(Art::Model_Wedge());
  int corners = 0;
  for (std::string line; std::getline(obj, line);) {
    float x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "v %f %f %f", &x, &y, &z) != 3) continue;
    ++corners;
    EXPECT_TRUE(Art::Stack_Holds(35, x * 0.98f, z * 0.98f, y * 0.98f)) << line;
  }
  EXPECT_GE(corners, 6);
  EXPECT_FALSE(Art::Stack_Holds(35, 0.45f, 0, 0.45f));
  // Turned by the runner's own matrix as the block manager turns it, each wedge holds the turned
  // corners of the model and not the turned corner of the cell it leaves empty.
  struct Turn {
    int type;
    float rx, ry, rz;
  } turns[] = {{1, 180, 90, -90}, {2, 0, 90, -90}, {8, 180, 180, 0}, {10, 180, -90, -90},
               {11, 180, 90, 90}, {17, 0, 0, 90},  {35, 0, 0, 0}};
  for (const Turn& t : turns) {
    Matrix m;
    Matrix_Build(&m, 0, 0, 0, t.rx, t.ry, t.rz, 1, 1, 1);
    const auto turned = [&](float x, float y, float z) {
      return std::array<float, 3>{x * m.m[0] + y * m.m[4] + z * m.m[8], x * m.m[1] + y * m.m[5] + z * m.m[9],
                                  x * m.m[2] + y * m.m[6] + z * m.m[10]};
    };
    for (float y : {-0.48f, 0.48f}) {
      for (const auto& [x, z] : {std::pair{-0.48f, -0.48f}, {0.46f, -0.48f}, {-0.48f, 0.46f}}) {
        const auto p = turned(x, y, z);
        EXPECT_TRUE(Art::Stack_Holds(t.type, p[0], p[1], p[2])) << t.type << " at " << x << ", " << y << ", " << z;
      }
      const auto empty = turned(0.45f, y, 0.45f);
      EXPECT_FALSE(Art::Stack_Holds(t.type, empty[0], empty[1], empty[2])) << t.type;
    }
  }
  const int wedges[] = {1, 2, 8, 10, 11, 17, 35};
  std::vector<std::vector<bool>> shapes;
  for (int type : wedges) {
    std::vector<bool> shape;
    int inside = 0, bottom = 0, top = 0;
    for (int l = 0; l < 8; ++l)
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
          const bool h = Art::Stack_Holds(type, (i + 0.5f) / 8 - 0.5f, (j + 0.5f) / 8 - 0.5f, (l + 0.5f) / 8 - 0.5f);
          shape.push_back(h), inside += h, bottom += h && l == 0, top += h && l == 7;
        }
    EXPECT_NEAR(inside, 256, 40) << type;
    EXPECT_GT(bottom + top, 0) << type;
    shapes.push_back(shape);
  }
  // 1, 2, 10, 11, 17: five orientations; 8 and 35 differ from each other too.
  int distinct = 0;
  for (size_t a = 0; a < shapes.size(); ++a) {
    bool fresh = true;
    for (size_t c = 0; c < a; ++c) fresh = fresh && shapes[a] != shapes[c];
    distinct += fresh;
  }
  EXPECT_GE(distinct, 4);
  Art::CImage img;
  for (const char* bad : {"stack_cliff_3", "stack_moss_9", "stack_cliff_", "stack_cliff_9x", "cliff_9"})
    EXPECT_FALSE(Art::Stack_Draw(bad, 16, 16, 0, 16, 1, img)) << bad;
}

TEST(SceneryArt, TheLightGlowsAreKept) {
  // Their soft round glows, as before: alpha falls from the centre to the rim.
  const Built& b = Scenery();
  struct Glow {
    int sprite, size;
    Art::Colour colour;
  } glows[] = {{218, 128, {0xff, 0xf8, 0xe0, 255}}, {219, 64, {0xff, 0xf0, 0xc0, 255}}, {220, 64, {0xff, 0xe0, 0xa0, 255}}};
  for (const Glow& g : glows) {
    Art::CImage expect(g.size, g.size);
    expect.Glow(g.size / 2.0f, g.size / 2.0f, g.size / 2.0f, g.colour);
    ASSERT_EQ(b.frames.at(g.sprite).size(), 1u);
    EXPECT_EQ(b.frames.at(g.sprite)[0].Pixels(), expect.Pixels()) << g.sprite;
  }
}

// One row per sprite: its frames at 1x, then at 4x, on sand; then a chest and an X on sand.
TEST(SceneryArt, TheScenerySheetShowsEveryFrameAt1xAnd4x) {
  const Built& b = Scenery();
  std::vector<int> sprites;
  for (const Role& r : kRoles) sprites.push_back(r.sprite);
  for (const Block& block : kBlocks) sprites.push_back(b.byName.at(block.name));
  sprites.push_back(b.byName.at("spr_bedroll"));
  constexpr int kGap = 2, kScale = 4;
  int width = 120, height = 40 + 120;
  for (int s : sprites) {
    const auto& f = b.frames.at(s);
    width = std::max(width, int(f.size()) * (f[0].Width() * (kScale + 1) + 2 * kGap) + 4 * kGap);
    height += f[0].Height() * kScale + 2 * kGap;
  }
  const Art::Colour sand = Art::Palette("sand")[1], seam = Art::Palette("sand")[0];
  Art::CImage sheet(width, height, sand);
  int y = 0;
  for (int s : sprites) {
    const auto& frames = b.frames.at(s);
    const int w = frames[0].Width(), h = frames[0].Height();
    int x = kGap;
    for (const Art::CImage& f : frames) {
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) sheet.Blend(x + i, y + kGap + j, f.Get(i, j));
      x += w + kGap;
    }
    x += 3 * kGap;
    for (const Art::CImage& f : frames) {
      for (int j = 0; j < h * kScale; ++j)
        for (int i = 0; i < w * kScale; ++i) sheet.Blend(x + i, y + kGap + j, f.Get(i / kScale, j / kScale));
      x += w * kScale + kGap;
    }
    y += h * kScale + 2 * kGap;
    sheet.Rect(0, y - 1, width, 1, seam);
  }
  // The block stacks stood up at 4x as a camera from the south at 45 degrees sees them: each layer
  // a unit higher, drawn bottom first.
  int sx = kGap;
  for (const Block& block : kBlocks) {
    const auto& frames = b.frames.at(b.byName.at(block.name));
    const int n = int(frames.size());
    for (int l = 0; l < n; ++l) {
      const Art::CImage& f = frames[size_t(n - 1 - l)];
      const int top = y + 100 - 16 * 3 - l * 3;  // 4x wide, 3x deep (the 45-degree foreshortening)
      for (int j = 0; j < 16 * 3; ++j)
        for (int i = 0; i < 16 * kScale; ++i) {
          Art::Colour c = f.Get(i / kScale, j / 3);
          if (c.a && l < n - 1 && !frames[size_t(n - 2 - l)].Get(i / kScale, j / 3).a) c = Art::Colour_Shade(c, -0.2f);
          sheet.Blend(sx + i, top + j, c);
        }
    }
    sx += 16 * kScale + 4 * kGap;
  }
  y += 120;
  // The chest beside its X, at the game's scale, on the sand they lie on.
  const Art::CImage& chest = b.frames.at(53)[0];
  const Art::CImage& mark = b.frames.at(54)[0];
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 24; ++i) sheet.Blend(kGap + i, y + 10 + j, chest.Get(i, j));
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) sheet.Blend(40 + i, y + 14 + j, mark.Get(i, j));
  WriteBeside("contact_sheet_scenery.png", sheet);
}

// The sprite each placed scenery object shows: its own when the data gives it one, else the one
// drawn for it here (trees and barrier rocks pick one of theirs).
std::string SceneryFor(const std::string& object, int k) {
  static const char* const kTrees[] = {"spr_tree_palm_tall", "spr_tree_palm_tall_b", "spr_tree_palm_tall_c",  "spr_tree_palm_tall_d",
                                       "spr_tree_palm_tall_e", "spr_tree_palm_bent", "spr_tree_palm_bent_b", "spr_tree_palm_bent_c",
                                       "spr_tree_palm_young", "spr_tree_palm_young_b", "spr_tree_broadleaf", "spr_tree_broadleaf_b",
                                       "spr_tree_dead"};
  static const int kBarriers[] = {142, 72, 44, 278, 100, 96, 76, 93, 203, 184, 30, 214, 190, 33};
  static const std::map<std::string, std::string> kOwn = {
      {"obj_bush", "spr_bush"},          {"obj_rock_1", "spr_rock"},         {"obj_rock_2", "spr_rock"},
      {"obj_rock_3", "spr_rock"},        {"obj_skullpole", "spr_skullpole"}, {"obj_shack", "spr_shack"},
      {"obj_shack_roof", "spr_shack_roof"}, {"obj_shack_rug", "spr_shack_rug"}, {"obj_shack_floor", "spr_shack_floor"},
      {"obj_shack_poles", "spr_shack_poles"}, {"obj_shack_door", "spr_shack_door"}, {"obj_pot", "spr_pot_cooking"},
      {"obj_torch", "spr_torch"},        {"obj_lighthouse", "spr_lighthouse"}, {"obj_flag", "spr_flag_pole"},
      {"obj_groundpath", "spr_groundpath"}, {"obj_grass_area", "spr_grass"}, {"obj_shopkeeper", "spr_shopkeeper_seated"}};
  if (object == "obj_tree") return kTrees[size_t(k) % std::size(kTrees)];
  if (object == "obj_rock_barrier") return "spr_rock_barrier_" + std::to_string(kBarriers[size_t(k) % std::size(kBarriers)]);
  if (object.rfind("obj_cliff_", 0) == 0 || object.rfind("obj_dock_", 0) == 0) return "spr_" + object.substr(4);
  const auto it = kOwn.find(object);
  return it == kOwn.end() ? "" : it->second;
}

// The island as a camera from the south at 45 degrees sees it: its ground, every placed prop at
// its place and height, flat sprites standing 1.34 times their height, stacks a layer a unit.
TEST(SceneryArt, TheIslandAt45DegreesShowsEveryPlacedProp) {
  const Built& b = Scenery();
  const DataFile::RoomDef* room = nullptr;
  for (const auto& r : b.game.rooms)
    if (r.present && r.name == "rm_island") room = &r;
  ASSERT_NE(room, nullptr);
  const DataFile::SpriteDef& island = b.game.sprites[18];
  const DataFile::PageEntryDef& ground = b.game.pageEntries[size_t(island.frames.at(0))];
  Art::CImage texture;
  std::string reason;
  ASSERT_TRUE(Art::Png_DecodeMemory(b.game.texturePages[size_t(ground.page)].image, texture, reason)) << reason;
  struct Placed {
    float x, y, z;
    int sprite;
  };
  std::vector<Placed> placed;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  int drawn = 0, unknown = 0;
  for (const auto& l : room->layers) {
    if (l.name.rfind("instances_", 0) != 0) continue;
    const float z = 16.0f * float(std::stoi(l.name.substr(10)));
    for (int32_t at : l.instances) {
      const auto& inst = room->instances[size_t(at)];
      const DataFile::ObjectDef& o = b.game.objects[size_t(inst.object)];
      int sprite = o.sprite >= 0 && b.frames.count(o.sprite) ? o.sprite : -1;
      if (sprite < 0) {
        const std::string name = SceneryFor(o.name, at);
        if (b.byName.count(name)) sprite = b.byName.at(name);
      }
      if (sprite < 0) {
        ADD_FAILURE() << o.name << " has no sprite to show";
        ++unknown;
        continue;
      }
      placed.push_back({float(inst.x), float(inst.y), z, sprite});
      x0 = std::min(x0, float(inst.x)), y0 = std::min(y0, float(inst.y));
      x1 = std::max(x1, float(inst.x)), y1 = std::max(y1, float(inst.y));
    }
  }
  EXPECT_EQ(unknown, 0) << "placed objects with no sprite to show";
  ASSERT_FALSE(placed.empty());
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& c) { return a.y < c.y; });
  constexpr float kC = 0.7071f;
  x0 -= 64, y0 -= 160, x1 += 64, y1 += 32;
  const int w = int(x1 - x0), h = int((y1 - y0) * kC) + 1;
  Art::CImage view(w, h);
  const float scale = float(texture.Width()) / float(island.width);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) view.Set(i, j, texture.Get(int((x0 + float(i)) * scale), int((y0 + float(j) / kC) * scale)));
  for (const Placed& p : placed) {
    const DataFile::SpriteDef& s = b.game.sprites[size_t(p.sprite)];
    const std::vector<Art::CImage>& frames = b.frames.at(p.sprite);
    const float sx = p.x - x0, sy = (p.y - y0 - p.z) * kC;
    const bool stack = s.name.rfind("spr_cliff_", 0) == 0 || s.name.rfind("spr_dock_", 0) == 0 || s.name == "spr_groundpath";
    if (stack) {  // each layer flat, a unit above the one below, around the origin as the stack writer puts it
      const int n = int(frames.size());
      for (int l = 0; l < n; ++l) {
        const Art::CImage& f = frames[size_t(n - 1 - l)];
        const float left = sx + (-float(s.xOrigin) - float(s.width) * 0.5f) * 0.5f;
        const float top = sy + ((-float(s.yOrigin) - float(s.height) * 0.5f) * 0.5f - float(l)) * kC;
        for (int j = 0; j < int(float(s.height) * kC); ++j)
          for (int i = 0; i < s.width; ++i) view.Blend(int(left) + i, int(top) + j, f.Get(i, int(float(j) / kC)));
      }
    } else {  // upright, standing on its origin row
      const Art::CImage& f = frames[size_t(int(p.x + p.y) % int(frames.size()))];
      const float tall = 1.34f * kC;
      for (int j = 0; j < int(float(s.height) * tall); ++j)
        for (int i = 0; i < s.width; ++i)
          view.Blend(int(sx) - s.xOrigin + i, int(sy - float(s.yOrigin) * tall) + j, f.Get(i, int(float(j) / tall)));
      if (s.name == "spr_flag_pole") {  // its cloth hangs from the top, to the east
        const Art::CImage& cloth = b.frames.at(85)[0];
        for (int j = 0; j < cloth.Height(); ++j)
          for (int i = 0; i < cloth.Width(); ++i)
            view.Blend(int(sx) + 2 + i, int(sy - float(s.yOrigin) * tall) + 2 + j, cloth.Get(i, j));
      }
    }
    ++drawn;
  }
  EXPECT_EQ(drawn, int(placed.size()));
  WriteBeside("island_45.png", view);
}

}  // namespace

}  // namespace SceneryArt_test
