// The island generator in a running game on the OpenGL device, headless: a small data file of
// painted height maps, a pattern, an accent and a grass mask; the files it writes into a
// throw-away save area read back, its message boxes caught by a recording dialog host and its
// log lines by the console hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "datafile/GameData.h"
#include "game/scripts/island/IslandGenerator.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "gameassets/Raster.h"
#include "input/dialogs/DialogHost.h"
#include "library/file/LoadSave.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/Console.h"
#include "script/Variables.h"
#include "testing/MesaDrivers.h"

namespace IslandGenerator_test {

namespace fs = std::filesystem;
using containers_testing::S;
using kfl::Value;

// The test sprites, in order after the game's.
enum Sprite : int {
  kSmall,       // 10 x 7: one land type per 4 x 4 cell
  kClasses,     // 44 x 4: the classifier's cases, one 4-pixel column each
  kWhite,       // 64 x 64 white
  kBlack,       // 64 x 64 black
  kWide,        // 512 x 256 grey ramp
  kLong,        // 1000 x 32 white
  kPattern,     // 16 x 16: white left half, grey 128 right half
  kAccent,      // 4 x 4, two frames: blue and red
  // From here on a sprite's number is one less than its frame's index in kFrames, because kAccent
  // takes two frames: kGrassAreas is 8 but is painted from kFrames[9], and kDot is 9 but comes
  // from kFrames[10].
  kGrassAreas,  // 64 x 64: opaque dark red left half, clear right half
  kDot,         // 48 x 32 black, one white pixel at (32, 16)
};

struct Rgb {
  uint8_t r, g, b;
};
// The classifier's cases: colour and land type (0 grass, 1 sand, 2 sea, 3 shallows).
struct ClassCase {
  Rgb colour;
  int type;
};
// The greys stand in pairs on both sides of each change of type: 1 and 2 (sea to sand), 5 and 6
// (sand to shallows), 100 and 101 (shallows to sand). {6, 5, 5} is one step of red away from the
// grey {5, 5, 5} and is expected to be grass. Page paints entry n at x 4n to 4n + 3, so a new
// entry needs a wider kClasses frame.
const ClassCase kClassCases[] = {
    {{255, 0, 0}, 0},     {{6, 5, 5}, 0},       {{0, 0, 0}, 2},       {{1, 1, 1}, 2},
    {{2, 2, 2}, 1},       {{5, 5, 5}, 1},       {{6, 6, 6}, 3},       {{100, 100, 100}, 3},
    {{101, 101, 101}, 1}, {{255, 255, 255}, 1}, {{0, 0, 255}, 3},
};
// The small map's cells (i along x, j along y): their colour and land type.
struct SmallCell {
  int i, j;
  Rgb colour;
  int type;
};
// All six cells of the 10 x 7 map at cell size 4. The last column is two pixels wide (x 8 and 9)
// and the last row three pixels high (y 4 to 6), so the grid has to be rounded up to reach them.
const SmallCell kSmallCells[] = {
    {0, 0, {255, 0, 0}, 0}, {0, 1, {0, 0, 0}, 2}, {1, 0, {255, 255, 255}, 1},
    {1, 1, {50, 50, 50}, 3}, {2, 0, {6, 5, 5}, 0}, {2, 1, {1, 1, 1}, 2},
};
// The steps of 3 along x and 5 along y differ, so swapped coordinates or a sample one pixel off
// give another grey. The value wraps at 256: (300, 200) gives 900 + 1000 = 1900, and 1900 & 255 is
// 108.
int WideGrey(int x, int y) { return (x * 3 + y * 5) & 255; }

// One 1024 x 512 page holding every frame, the accent's apart from its neighbours (it is drawn
// at fractional positions).
struct Frame {
  int x, y, w, h;
};
// In painting order, which Page and Game both rely on by index. The wide ramp fills the page's top
// left 512 x 256, the long strip lies under it from y 256, and the small frames stand to the right
// of the ramp without overlapping. Entries 7 and 8 are the two accent frames.
const Frame kFrames[] = {
    {640, 0, 10, 7},  {656, 0, 44, 4},  {512, 0, 64, 64}, {576, 0, 64, 64}, {0, 0, 512, 256},
    {0, 256, 1000, 32}, {704, 0, 16, 16}, {724, 0, 4, 4},  {732, 0, 4, 4},  {768, 0, 64, 64},
    {832, 0, 48, 32},
};

Art::CImage Page() {
  Art::CImage page(1024, 512);
  // The painter gets coordinates inside the frame, from (0, 0), and fill adds the frame's place on
  // the page, so a frame can be moved in kFrames without touching its painter.
  auto fill = [&](const Frame& fr, const std::function<Art::Colour(int, int)>& colour) {
    for (int y = 0; y < fr.h; ++y)
      for (int x = 0; x < fr.w; ++x) page.Set(fr.x + x, fr.y + y, colour(x, y));
  };
  // Integer division finds the cell: pixel (9, 6) is in cell (2, 1). The six entries cover the
  // whole frame, so the blank colour after the loop is a fallback that no pixel of this frame
  // reaches.
  fill(kFrames[0], [](int x, int y) {
    for (const SmallCell& c : kSmallCells)
      if (x / 4 == c.i && y / 4 == c.j) return Art::Colour{c.colour.r, c.colour.g, c.colour.b, 255};
    return Art::Colour{};
  });
  fill(kFrames[1], [](int x, int) {
    const Rgb c = kClassCases[x / 4].colour;
    return Art::Colour{c.r, c.g, c.b, 255};
  });
  fill(kFrames[2], [](int, int) { return Art::Colour{255, 255, 255, 255}; });
  fill(kFrames[3], [](int, int) { return Art::Colour{0, 0, 0, 255}; });
  fill(kFrames[4], [](int x, int y) {
    const auto v = uint8_t(WideGrey(x, y));
    return Art::Colour{v, v, v, 255};
  });
  fill(kFrames[5], [](int, int) { return Art::Colour{255, 255, 255, 255}; });
  fill(kFrames[6], [](int x, int) { return x < 8 ? Art::Colour{255, 255, 255, 255} : Art::Colour{128, 128, 128, 255}; });
  fill(kFrames[7], [](int, int) { return Art::Colour{0, 0, 255, 255}; });
  fill(kFrames[8], [](int, int) { return Art::Colour{255, 0, 0, 255}; });
  // The three channels are unequal on purpose: red is 200 and the others 40, so the colour buffer
  // test can tell which value was taken, and the land-type test gets its grass from a colour where
  // red leads.
  fill(kFrames[9], [](int x, int) { return x < 32 ? Art::Colour{200, 40, 40, 255} : Art::Colour{0, 0, 0, 0}; });
  // The white pixel sits on a grid corner for cell size 16, at column 2, row 1, so exactly one
  // sampled corner of the mesh rises above the sea.
  fill(kFrames[10], [](int x, int y) { return x == 32 && y == 16 ? Art::Colour{255, 255, 255, 255} : Art::Colour{0, 0, 0, 255}; });
  return page;
}

// The game in a room of its own with the test sprites after the game's, on a page of their own;
// with `probe`, the room holds the probe whose Create generates.
// The index of the first test sprite.
int32_t& FirstSprite() {
  static int32_t first = 0;
  return first;
}

DataFile::GameData Game(bool probe = false) {
  using namespace DataFile;
  game_file::ScriptRoomGame room;
  // Both assignments hang on the condition, being joined by a comma: the object is declared and
  // also placed, so its Create event runs when the room starts.
  if (probe) room.own = {{"obj_island_generator_probe", ""}}, room.placed = {"obj_island_generator_probe"};
  room.finish = [](GameData& g) {
    TexturePageDef page;
    page.width = 1024;
    page.height = 512;
    page.image = Art::Png_Encode(Page());
    // Taken before the page is added, so it is the index the new page is about to get; the entries
    // below use it to point at that page.
    const auto at = int16_t(g.texturePages.size());
    g.texturePages.push_back(page);
    std::vector<PageEntryDef> entries;
    for (const Frame& fr : kFrames) {
      const auto x = int16_t(fr.x), y = int16_t(fr.y), w = int16_t(fr.w), h = int16_t(fr.h);
      // Frames are stored untrimmed: the offset is zero and the source, target and full sizes are
      // all w x h. A sprite pixel therefore lies at the frame's corner plus its own coordinates.
      entries.push_back(PageEntryDef{x, y, w, h, 0, 0, w, h, w, h, at});
    }
    const char* names[] = {"spr_t_small", "spr_t_classes", "spr_t_white", "spr_t_black", "spr_t_wide",
                           "spr_t_long",  "spr_t_pattern", "spr_t_accent", "spr_t_grass_areas", "spr_t_dot"};
    // Noted before any test sprite is added, so that the first one gets this index and the rest
    // follow in the order of the enum. Adding sprites in another order would make Sprite(s) point
    // at the wrong one.
    FirstSprite() = int32_t(g.sprites.size());
    // The entry counter runs apart from s because the accent uses two: at s = 7 it takes entries 7
    // and 8, and s = 8 then goes on with entry 9.
    for (int s = 0, entry = 0; s <= kDot; ++s) {
      SpriteDef sprite;
      sprite.name = names[s];
      sprite.width = kFrames[entry].w;
      sprite.height = kFrames[entry].h;
      // The box edges are inclusive, so a sprite 10 wide has its right edge at 9.
      sprite.bboxRight = sprite.width - 1;
      sprite.bboxBottom = sprite.height - 1;
      std::vector<PageEntryDef> frames = {entries[size_t(entry++)]};
      if (s == kAccent) frames.push_back(entries[size_t(entry++)]);
      game_file::AddSprite(g, sprite, frames);
    }
  };
  return game_file::ScriptRoom(room);
}

// The message boxes shown, in order.
std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}
// The slots are filled by position, so their order has to match DialogHost. The third one, the
// message box, records its text and answers at once with 1, which lets a headless run go on; the
// other callbacks refuse.
const DialogHost kRecordingHost = {
    [](const char*, const char*, std::string*) { return kDialogCannotCreate; },
    [](const char*, const char*) { return kDialogCannotCreate; },
    [](const char*, const char* text) {
      Messages().push_back(text);
      return 1;
    },
    [](DialogKind, const char*, const char*, const char*) { return false; },
    [](const DialogFileRequest&, std::string*) { return kDialogCannotCreate; },
    nullptr,
    nullptr,
};

// The log lines of the console.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

// Turns a place in the enum into a sprite reference of the game built last. The function's name
// hides the enum's in this namespace, which is why the tests pass the numbers as plain int.
Value Sprite(int s) { return kfl::SpriteRef(FirstSprite() + s); }

// One running game serves all the tests of the suite, since starting it is the slow part. Files in
// the save area and globals of the game therefore outlive a test; the tests that depend on a file
// being absent or fresh remove it themselves, while SetUp empties the recorded messages and log
// lines.
class IslandGenerator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps two test processes running at once out of each other's folder.
    s_root = fs::temp_directory_path() / ("kf_island_generator_" + std::to_string(::getpid()));
    fs::remove_all(s_root);
    fs::create_directories(s_root / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (s_root / "save").c_str(), 1);
    // The save folder's variable is set before this reset and before the game starts, so that the
    // game's writes land in the throw-away folder. TearDownTestSuite pairs the same reset with
    // unsetting the variable.
    SavePrePend_Reset();
    s_file = gametest::WriteGameFile(Game(), s_root / "island_generator.win");
    s_run = std::make_unique<time_testing::StructGame>(s_file, std::vector<std::string>{"-realgraphics"});
    // Leaves the failure to the assertion in SetUp, which then stops each test, instead of calling
    // built-ins on a game that did not load.
    if (!s_run->game.Loaded()) return;
    time_testing::GameStructs& s = s_run->s;
    // The vertex layout, in the order the calls are made: position 12 bytes, normal 12, texture
    // coordinate 8, colour 4, together 36. Vertices and its users rely on this order, with
    // position at floats 0 to 2, normal at 3 to 5 and uv at 6 and 7.
    s.Builtin("vertex_format_begin");
    for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                          "vertex_format_add_colour"})
      s.Builtin(e);
    s.SetGlobal("render_vertex_format", s.Builtin("vertex_format_end"));
  }
  static void TearDownTestSuite() {
    // The game goes first, while its data file and save folder still exist; the folder is deleted
    // last.
    s_run.reset();
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    fs::remove_all(s_root);
  }
  void SetUp() override {
    ASSERT_TRUE(s_run->game.Loaded());
    Messages().clear();
    Lines().clear();
    Dialog_SetHost(&kRecordingHost);
    Console_SetLogHook([](const char* text) {
      // Line ends are cut off so that Logged can compare whole lines with text that has none.
      std::string line = text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      Lines().push_back(line);
    });
  }
  void TearDown() override {
    // Both hooks are taken out after each test, so output made between tests or by another suite
    // does not run into these recorders.
    Console_SetLogHook(nullptr);
    Dialog_SetHost(nullptr);
  }

  time_testing::GameStructs& G() { return s_run->s; }
  std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  Value B(const char* name, std::vector<Value> args = {}) { return G().Builtin(name, std::move(args)); }
  // A generator of the height map and the optional sprites (-4 left out), kept in a global so
  // that the collector leaves it alone while the test holds it.
  Value New(int heightmap, std::vector<Value> optional = {}) {
    std::vector<Value> args = {Sprite(heightmap)};
    // The optional sprites go by position: sand pattern, sand accents, grass areas, grass pattern,
    // grass accents. A later one needs -4 in the places before it, as in {-4.0, -4.0,
    // Sprite(kGrassAreas)}.
    for (Value& v : optional) args.push_back(v);
    Value made = G().New("IslandGenerator", args);
    // There is a single global, so a second call to New replaces the first generator there, and
    // the first is then no longer kept alive by it.
    G().SetGlobal("t_generator", made);
    return made;
  }
  // For reaching a file from C++. Expected message texts use SaveId instead, whose doubled
  // separator matters when strings are compared but not when a file is opened.
  static fs::path Save(const std::string& name) { return s_root / "save" / name; }
  // game_save_id ends in its separator, and scr_construct_filename adds one.
  static std::string SaveId() { return (s_root / "save").string() + "//"; }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Wraps the game's global instance by setting the value's pointer and kind by hand, for use as
  // the self of a script call.
  static Value GlobalObject() {
    Value g;
    g.raw()->m_pObj = g_pGlobal;
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  // A global script of the game, with the global object as self.
  Value Script(const char* name, std::vector<Value> args) { return G().Call(GlobalObject(), name, std::move(args)); }
  double Width(int sprite) { return kfl::real(B("sprite_get_width", {Sprite(sprite)})); }
  double Height(int sprite) { return kfl::real(B("sprite_get_height", {Sprite(sprite)})); }
  // The whole line has to match, not a part of it.
  bool Logged(const std::string& line) { return std::find(Lines().begin(), Lines().end(), line) != Lines().end(); }

  static inline fs::path s_root;
  static inline std::string s_file;
  static inline std::unique_ptr<time_testing::StructGame> s_run;
};

// ---------------------------------------------------------------- land-type data

// The land-type file of a map read back through buffer_load_compressed: the two sizes and the
// cells in file order.
struct LandFile {
  double gw = 0, gh = 0, size = 0;
  std::vector<int> cells;
};

TEST_F(IslandGenerator, LandDataClassifiesEachCellByItsTopLeftPixel) {
  struct Case {
    int sprite;
    double cell;
    double gw, gh;
    std::vector<int> cells;
  };
  std::vector<int> classes;
  for (const ClassCase& c : kClassCases) classes.push_back(c.type);
  std::vector<int> small(6);
  // File order runs down a column before moving to the next, so with two rows cell (i, j) is at i
  // * 2 + j: cell (2, 0) comes fifth, at index 4.
  for (const SmallCell& c : kSmallCells) small[size_t(c.i * 2 + c.j)] = c.type;
  // Grid sizes are rounded up: 10 x 7 pixels at cell size 4 give 3 x 2 cells, and at 8 give 2 x 1.
  // With size 8 the samples are at x 0 and 8, which are columns 0 and 2 of the four-pixel
  // painting, hence small[0] and small[4].
  const Case cases[] = {
      {kClasses, 4, 11, 1, classes},
      {kSmall, 4, 3, 2, small},  // sampled at x 0, 4, 8 and y 0, 4
      {kSmall, 8, 2, 1, {small[0], small[4]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sprite " + std::to_string(c.sprite) + " cell " + std::to_string(c.cell));
    Messages().clear();
    Lines().clear();
    const Value gen = New(c.sprite);
    G().Call(gen, "generate_land_data", {c.cell});
    const std::string name = Show(B("sprite_get_name", {Sprite(c.sprite)}));
    const std::string file = SaveId() + name + ".ltbuff";
    EXPECT_TRUE(Logged("INFO IslandGenerator.generate_land_data: Starting to generate island land type data for island " + name +
                       "..."));
    // Asserted rather than expected, because the lines below load the file this message reports as
    // saved.
    ASSERT_EQ(Messages(), std::vector<std::string>{"INFO IslandGenerator.generate_land_data: Saved land type data to file: " + file});
    const Value loaded = Script("buffer_load_compressed", {S(file.c_str())});
    const double size = kfl::real(B("buffer_get_size", {loaded}));
    // Two four-byte sizes at offsets 0 and 4, then one byte a cell from offset 8. The small map at
    // cell size 4 makes 3 * 2 + 8 = 14 bytes.
    EXPECT_EQ(size, c.gw * c.gh + 8);
    EXPECT_EQ(kfl::real(B("buffer_peek", {loaded, 0.0, 8.0})), c.gw);
    EXPECT_EQ(kfl::real(B("buffer_peek", {loaded, 4.0, 8.0})), c.gh);
    std::vector<int> cells;
    for (double at = 8; at < size; ++at) cells.push_back(kfl::to_int(B("buffer_peek", {loaded, at, 1.0})));
    EXPECT_EQ(cells, c.cells);
    B("buffer_delete", {loaded});
  }
}

TEST_F(IslandGenerator, LandDataDefaultsToFourAndSeesTheGrassAreas) {
  // The white map is sand everywhere; the grass mask's opaque left half makes it grass there.
  const Value gen = New(kWhite, {-4.0, -4.0, Sprite(kGrassAreas)});
  // No cell size is passed; 64 pixels at the default of 4 give 16 x 16 cells, which the size check
  // below confirms.
  G().Call(gen, "generate_land_data");
  const Value loaded = Script("buffer_load_compressed", {S((SaveId() + "spr_t_white.ltbuff").c_str())});
  ASSERT_EQ(kfl::real(B("buffer_get_size", {loaded})), 16 * 16 + 8);
  // Column i starts at byte 8 + i * 16, and the 3 added picks its fourth row. The mask ends at x
  // 32, where column 8 begins, so 7 and 8 are the columns on either side of its edge and 0 and 15
  // the outermost ones.
  for (int i : {0, 7, 8, 15})
    EXPECT_EQ(kfl::to_int(B("buffer_peek", {loaded, 8.0 + i * 16 + 3, 1.0})), i < 8 ? 0 : 1) << "column " << i;
  B("buffer_delete", {loaded});
}

// The write error's text, built as generate_land_data builds it.
KFL_FN(t_island_land_write_error) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(IslandGenerator_land_write_error(f, a[0], a[1], a[2]));
}

TEST_F(IslandGenerator, TheLandWriteErrorNamesTheLandTypeFromItsTable) {
  const char* names[] = {"grass", "sand", "sea", "shallows"};
  for (int type = 0; type < 4; ++type) {
    // The position is given as reals and the type as an integer; the expected "(12, 3)" also shows
    // that whole reals are written without decimals.
    Value i = 12.0, j = 3.0, t = kfl::int64(type);
    RValue* args[] = {i.raw(), j.raw(), t.raw()};
    Value out;
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    t_island_land_write_error(global, global, out.raw(), 3, args);
    EXPECT_EQ(Show(out),
              std::string("ERROR IslandGenerator.generate_land_data: Writing to land type buffer encountered an error at grid "
                          "position: (12, 3), land type: ") +
                  names[type]);
  }
}

// ---------------------------------------------------------------- colour buffers

TEST_F(IslandGenerator, AColourBufferHoldsEveryPixelAndLogsItsSize) {
  const Value gen = New(kWide);
  EXPECT_EQ(Show(G().Member(gen, "width")), "512");
  EXPECT_EQ(Show(G().Member(gen, "height")), "256");
  for (const char* member : {"sprite_sand_pattern", "sprite_sand_accents", "sprite_grass_areas", "sprite_grass_pattern",
                             "sprite_grass_accents"})
    EXPECT_EQ(Show(G().Member(gen, member)), "-4") << member;
  const Value buffer = G().Call(gen, "create_colour_buffer");
  // Four bytes a pixel: 512 * 256 * 4 = 524288.
  EXPECT_EQ(kfl::real(B("buffer_get_size", {buffer})), 524288);
  EXPECT_TRUE(Logged("INFO IslandGenerator.create_colour_buffer: Created colour data buffer with size: 524288 bytes"));
  struct Case {
    double x, y;
  };
  // The origin, an inner point on the grid of 4, the ends of the first row and of the first
  // column, and another inner point. Three of them, (0, 0), (8, 12) and (300, 200), are whole
  // multiples of 4 and so also go through the area sampler below.
  for (const Case& c : std::vector<Case>{{0, 0}, {8, 12}, {511, 0}, {0, 255}, {300, 200}}) {
    const double grey = WideGrey(int(c.x), int(c.y));
    const double plain = kfl::real(G().Call(gen, "colour_buffer_get_colour_value", {buffer, c.x, c.y}));
    // The factor has to be this very decimal and not 1.0 / 255, since the comparison allows a few
    // units in the last place: 255 * 0.00392156862 is 0.9999999981, not 1.
    EXPECT_DOUBLE_EQ(plain, grey * 0.00392156862) << c.x << ", " << c.y;
    // On whole multiples of the spacing the interpolated value is the plain one.
    if (std::fmod(c.x, 4) == 0 && std::fmod(c.y, 4) == 0) {
      EXPECT_DOUBLE_EQ(kfl::real(G().Call(gen, "colour_buffer_get_colour_value_area", {buffer, c.x, c.y, 4.0})), plain);
    }
  }
  B("buffer_delete", {buffer});
}

TEST_F(IslandGenerator, TheAreaSamplerInterpolatesOverItsTwoTriangles) {
  const Value gen = New(kWide);
  // False leaves the grass areas out; the expected values come from the height map's grey alone.
  const Value buffer = G().Call(gen, "create_colour_buffer", {false});
  auto v = [](double x, double y) { return WideGrey(int(x), int(y)) * 0.00392156862; };
  struct Case {
    double x, y, s;
  };
  // Inside a cell, on its diagonal (a tie: the second triangle), and at the right edge, where
  // the second column of samples lies left of x.
  for (const Case& c : std::vector<Case>{{11, 9, 4}, {9, 11, 4}, {10, 10, 4}, {8, 12, 6}, {9, 14, 6}, {510, 21, 4}, {21, 254, 4}}) {
    // Works out the expected value independently. For (11, 9) at spacing 4 the cell is (2, 2) and
    // the offsets are dx = 3 and dy = 1, so the first triangle applies: c00 + (c10 - c00) * 3/4 +
    // (c11 - c10) * 1/4. The four samples are taken from the point itself onwards, here at x 11
    // and 15 and y 9 and 13; the grid supplies just the weights.
    const double gx = std::floor(c.x / c.s), gy = std::floor(c.y / c.s);
    const double dx = c.x - gx * c.s, dy = c.y - gy * c.s;
    // The far samples are held one spacing inside the map. For (510, 21) at spacing 4, x1 is
    // min(514, 508) = 508; for (21, 254), y1 is min(258, 252) = 252. Without the limit they would
    // be read beyond the last column or row.
    const double x1 = std::min(c.x + c.s, 512 - c.s), y1 = std::min(c.y + c.s, 256 - c.s);
    const double c00 = v(c.x, c.y), c10 = v(x1, c.y), c01 = v(c.x, y1), c11 = v(x1, y1);
    // With dx equal to dy both formulas come to c00 + (c11 - c00) * dx / s, so the choice at a tie
    // changes no more than rounding, which the tolerance of 1e-12 covers.
    const double want = dx > dy ? c00 + (c10 - c00) * dx / c.s + (c11 - c10) * dy / c.s
                                : c00 + (c01 - c00) * dy / c.s + (c11 - c01) * dx / c.s;
    EXPECT_NEAR(kfl::real(G().Call(gen, "colour_buffer_get_colour_value_area", {buffer, c.x, c.y, c.s})), want, 1e-12)
        << c.x << ", " << c.y << " spacing " << c.s;
  }
  B("buffer_delete", {buffer});
}

TEST_F(IslandGenerator, OnlyTheDefaultColourBufferHasTheGrassAreasOverTheHeightMap) {
  const Value gen = New(kBlack, {-4.0, -4.0, Sprite(kGrassAreas)});
  struct Case {
    std::vector<Value> args;
    double left;
  };
  // Leaving the argument out has to act like true. The left point lies under the mask's opaque
  // half, where its 200 replaces the black; the right point at x 40 is under the clear half and
  // stays 0 in all three cases.
  Case cases[] = {{{}, 200 * 0.00392156862}, {{true}, 200 * 0.00392156862}, {{false}, 0}};
  for (Case& c : cases) {
    std::vector<Value> args = c.args;
    const Value buffer = G().Call(gen, "create_colour_buffer", args);
    EXPECT_DOUBLE_EQ(kfl::real(G().Call(gen, "colour_buffer_get_colour_value", {buffer, 10.0, 10.0})), c.left);
    EXPECT_DOUBLE_EQ(kfl::real(G().Call(gen, "colour_buffer_get_colour_value", {buffer, 40.0, 10.0})), 0);
    B("buffer_delete", {buffer});
  }
}

// ---------------------------------------------------------------- the island texture

struct Png {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // Rows from the top, four bytes a pixel. The coordinates are not checked, so callers compare the
  // size first.
  std::array<int, 4> At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};
// A file that cannot be decoded fails the test and returns an image of size 0 x 0, so the callers'
// size assertions stop them before they read a pixel.
Png ReadPng(const fs::path& path) {
  Art::CImage image;
  std::string reason;
  Png out;
  if (!Art::Png_Decode(path.string(), image, reason)) {
    ADD_FAILURE() << path << ": " << reason;
    return out;
  }
  out.w = image.Width();
  out.h = image.Height();
  out.rgba = image.Pixels();
  return out;
}

const std::array<int, 4> kSand = {239, 219, 187, 255}, kGrass = {115, 165, 60, 255};
const std::string kTextureSaved =
    "INFO IslandGenerator.generate_island_texture: Successfully created and saved island drawing texture to file with name: ";

// Compares exactly: an accent pixel that was blended or tinted counts as no accent and is then
// reported as a wrong pixel by the tests.
bool IsAccent(const std::array<int, 4>& c) {
  return c == std::array<int, 4>{0, 0, 255, 255} || c == std::array<int, 4>{255, 0, 0, 255};
}

TEST_F(IslandGenerator, TheTextureLayersSandAccentsAndGrass) {
  auto half = [](const std::array<int, 4>& c) {
    // Grey 128 times the tint, cut down to a whole number: 239 * 128 / 255 is 119.97 and gives
    // 119, while a rounding device would give 120. That is why the patterned cases allow a
    // difference of 1.
    return std::array<int, 4>{c[0] * 128 / 255, c[1] * 128 / 255, c[2] * 128 / 255, 255};
  };
  auto sand = [](int, int) { return kSand; };
  auto silhouette = [](int x, int) { return x < 32 ? kGrass : kSand; };
  // The pattern's white columns take the tint, its grey ones about half of it.
  auto patterned = [&](int x, int) {
    const std::array<int, 4> base = x < 32 ? kGrass : kSand;
    // The pattern repeats every 16 pixels from the left edge, white for the first 8 and grey for
    // the next 8, on the sand and on the grass alike.
    return x % 16 < 8 ? base : half(base);
  };
  auto grass_pattern = [&](int x, int y) { return x < 32 ? patterned(x, y) : kSand; };
  struct Case {
    const char* what;
    std::vector<Value> optional;  // sand pattern, sand accents, grass areas, grass pattern, grass accents
    std::string file;
    std::function<std::array<int, 4>(int, int)> want;
    int tolerance;
    bool grass_accents;  // accents allowed (and wanted) over the grass areas
  };
  const Value none = -4.0;
  // The file name is made of the sand pattern's name or "nopattern" and the grass areas' name or
  // "nograss"; the other sprites leave no trace in it. Cases one and three therefore write the
  // same file, as do two and five.
  const Case cases[] = {
      {"no optional sprite: flat sand", {}, "nopattern-nograss.png", sand, 0, false},
      {"grass areas without a pattern: a flat silhouette, no accents",
       {none, none, Sprite(kGrassAreas), none, Sprite(kAccent)}, "nopattern-spr_t_grass_areas.png", silhouette, 0, false},
      {"a grass pattern without grass areas: no grass", {none, none, none, Sprite(kPattern)}, "nopattern-nograss.png", sand, 0,
       false},
      {"both patterns, cut out along the grass areas", {Sprite(kPattern), none, Sprite(kGrassAreas), Sprite(kPattern)},
       "spr_t_pattern-spr_t_grass_areas.png", patterned, 1, false},
      {"grass accents only over the grass areas",
       {none, none, Sprite(kGrassAreas), Sprite(kPattern), Sprite(kAccent)}, "nopattern-spr_t_grass_areas.png", grass_pattern,
       1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a case that wrote nothing could pass on the picture left by an earlier case of
    // the same file name.
    fs::remove(Save(c.file));
    Messages().clear();
    // Drawing the texture switches the render target; the caller's target has to be back in place
    // afterwards.
    const Value target = B("surface_get_target");
    G().Call(New(kWhite, c.optional), "generate_island_texture");
    EXPECT_EQ(Show(B("surface_get_target")), Show(target));
    EXPECT_EQ(Messages(), std::vector<std::string>{kTextureSaved + SaveId() + c.file});
    const Png png = ReadPng(Save(c.file));
    ASSERT_EQ(png.w, 64);
    ASSERT_EQ(png.h, 64);
    int wrong = 0, accents = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const std::array<int, 4> got = png.At(x, y), want = c.want(x, y);
        // Accents are scattered, so their places are not predicted: over the grass an accent pixel
        // is counted and passed over. One at x 32 or beyond, even the edge of an accent that
        // starts on the grass, still goes through the comparison and counts as wrong.
        if (c.grass_accents && x < 32 && IsAccent(got)) {
          ++accents;
          continue;
        }
        // The break makes this one count for a pixel however many channels differ, and the first
        // three wrong pixels are described in full.
        for (int k = 0; k < 4; ++k)
          if (std::abs(got[k] - want[k]) > c.tolerance) {
            if (wrong++ < 3) ADD_FAILURE() << x << ", " << y << " channel " << k << ": " << got[k] << " not " << want[k];
            break;
          }
      }
    EXPECT_EQ(wrong, 0);
    // In the cases without grass accents the counter stays 0 by itself; a stray accent there shows
    // up in the count of wrong pixels.
    EXPECT_EQ(accents > 0, c.grass_accents);
  }
}

TEST_F(IslandGenerator, SandAccentsAreScatteredOverTheSand) {
  const Value gen = New(kWide, {-4.0, Sprite(kAccent)});
  G().Call(gen, "generate_island_texture");
  const Png png = ReadPng(Save("nopattern-nograss.png"));
  ASSERT_EQ(png.w, 512);
  int accents = 0, other = 0;
  for (int y = 0; y < png.h; ++y)
    for (int x = 0; x < png.w; ++x) {
      const std::array<int, 4> c = png.At(x, y);
      if (IsAccent(c))
        ++accents;
      else if (c != kSand && other++ < 4)
        ADD_FAILURE() << x << ", " << y << ": " << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
  EXPECT_EQ(other, 0);
  // 400 to 450 points asked for, each a 4 x 4 accent, some cut by the edges; spaced 5 apart.
  EXPECT_GT(accents, 100 * 16);
  EXPECT_LE(accents, 450 * 16);
}

TEST_F(IslandGenerator, TheSavesFollowTheirFlags) {
  const std::string png = SaveId() + "nopattern-nograss.png", sbuff = SaveId() + "nopattern-nograss.sbuff";
  struct Case {
    std::vector<Value> args;
    std::vector<std::string> messages;
  };
  // The first argument asks for the picture and the second for the compressed surface buffer. With
  // both set, the buffer's message comes before the picture's.
  Case cases[] = {
      {{false, false}, {}},
      {{false, true}, {kTextureSaved + sbuff}},
      {{true, true}, {kTextureSaved + sbuff, kTextureSaved + png}},
  };
  const Value gen = New(kWhite);
  for (Case& c : cases) {
    SCOPED_TRACE(Show(c.args[0]) + " " + Show(c.args[1]));
    // The last case needs both files to be written anew, and the earlier ones need them absent,
    // though other tests write the same picture name.
    fs::remove(png);
    fs::remove(sbuff);
    Messages().clear();
    G().Call(gen, "generate_island_texture", c.args);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(fs::exists(png), kfl::truthy(c.args[0]));
    EXPECT_EQ(fs::exists(sbuff), kfl::truthy(c.args[1]));
  }
  // The surface record: the width, the height and the 64 x 64 sand pixels.
  const Value loaded = Script("buffer_load_compressed", {S(sbuff.c_str())});
  const double size = kfl::real(B("buffer_get_size", {loaded}));
  // What comes back is 64 * 64 pixels of four bytes, 16384 in all, with the first pixel at offset
  // 0.
  EXPECT_EQ(size, 64 * 64 * 4);
  // The sand colour read as one little-endian number: bytes 239, 219, 187, 255 are EF, DB, BB, FF
  // in memory and so 0xFFBBDBEF.
  EXPECT_EQ(kfl::real(B("buffer_peek", {loaded, 0.0, 5.0})), double(0xFFBBDBEFu));
  B("buffer_delete", {loaded});
}

// ---------------------------------------------------------------- the island mesh

// The 36-byte vertices of a ".vbuff" file: position, normal, uv.
std::vector<std::array<float, 8>> Vertices(const std::string& bytes) {
  std::vector<std::array<float, 8>> out;
  // Steps by whole 36-byte vertices but copies 32 bytes, leaving out the colour at the end. An
  // incomplete vertex at the end of the data is dropped, and a missing file, read as an empty
  // string, gives no vertices.
  for (size_t at = 0; at + 36 <= bytes.size(); at += 36) {
    std::array<float, 8> v{};
    std::memcpy(v.data(), bytes.data() + at, 32);
    out.push_back(v);
  }
  return out;
}

const std::string kObjSaved = "INFO IslandGenerator.generate_island_mesh: Successfully saved island obj with name: ";
const std::string kVbuffSaved = "INFO IslandGenerator.generate_island_mesh: Successfully saved island vbuff with name: ";

TEST_F(IslandGenerator, TheMeshCoversTheGridWithTwoTrianglesACell) {
  struct Case {
    int sprite;
    std::vector<Value> args;  // after cell_size, save_obj, save_vbuff
    size_t vertices;
    float max_x, max_y, z;
  };
  // Grid points are counted with rounding up, and cells lie between them. White at 16 has 4 x 4
  // points, so 3 x 3 cells, 54 vertices and a far edge at 48. The long map has 1000 / 16 = 62.5,
  // so 63 x 2 points, 62 cells and an edge at 992. At 32, a 2 x 2 grid leaves one cell. The last
  // argument of the second case scales the heights by 10.
  const Case cases[] = {
      {kWhite, {16.0}, 54, 48, 48, 0.9999999981f},
      {kWhite, {16.0, true, true, true, false, 10.0}, 54, 48, 48, 9.999999981f},
      {kLong, {16.0}, 62 * 6, 992, 16, 0.9999999981f},
      {kWhite, {32.0}, 6, 32, 32, 0.9999999981f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sprite " + std::to_string(c.sprite) + " cell " + Show(c.args[0]));
    std::vector<Value> args = c.args;
    // Makes room for the two save flags when a case gives just the cell size; a longer list keeps
    // its further arguments. The flags are then set to true in all cases.
    args.resize(std::max<size_t>(args.size(), 3));
    args[1] = true;
    args[2] = true;
    Messages().clear();
    Lines().clear();
    G().Call(New(c.sprite), "generate_island_mesh", args);
    const std::string name = Show(B("sprite_get_name", {Sprite(c.sprite)})) + "-generated";
    EXPECT_TRUE(Logged("INFO IslandGenerator.generate_island_mesh: Starting to generate island mesh with name: " + name));
    const std::string obj = SaveId() + name + ".obj", vbuff = SaveId() + name + ".vbuff";
    EXPECT_EQ(Messages(), (std::vector<std::string>{kObjSaved + obj, kVbuffSaved + vbuff}));
    const std::vector<std::array<float, 8>> v = Vertices(ReadFile(vbuff));
    ASSERT_EQ(v.size(), c.vertices);
    float max_x = 0, max_y = 0;
    int wrong = 0;
    for (const auto& p : v) {
      max_x = std::max(max_x, p[0]);
      max_y = std::max(max_y, p[1]);
      EXPECT_GE(p[0], 0);
      EXPECT_GE(p[1], 0);
      // Adds one for a vertex whose height differs or whose normal is not (0, 0, -1). The heights
      // can be compared exactly because the expected decimals and the vertices are both rounded to
      // float.
      wrong += p[2] != c.z || p[3] != 0 || p[4] != 0 || p[5] != -1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(max_x, c.max_x);
    EXPECT_EQ(max_y, c.max_y);
    // The first cell: A, B, C, A, D, B with their texture coordinates.
    const Value uvs = B("texture_get_uvs", {B("sprite_get_texture", {Sprite(c.sprite), 0.0})});
    const Value tex = B("sprite_get_texture", {Sprite(c.sprite), 0.0});
    const double u0 = kfl::real(kfl::at(uvs, 0)), v0 = kfl::real(kfl::at(uvs, 1));
    const double tw = kfl::real(B("texture_get_width", {tex})), th = kfl::real(B("texture_get_height", {tex}));
    const double s = kfl::real(c.args[0]);
    // A cell takes 1 / cols of the texture's width and 1 / rows of its height, counted from the
    // sprite's own corner on the page. For the long map at 16 that is a 63rd of the width, though
    // 62 cells are built.
    const double cols = std::ceil(Width(c.sprite) / s), rows = std::ceil(Height(c.sprite) / s);
    const double uL = u0, uR = u0 + tw / cols, vT = v0, vB = v0 + th / rows;
    // A is (0, s), B (s, 0), C (s, s) and D (0, 0). The two triangles share the edge from A to B,
    // and the smaller y goes with the smaller v.
    const double corners[6][4] = {{0, s, uL, vB}, {s, 0, uR, vT}, {s, s, uR, vB}, {0, s, uL, vB}, {0, 0, uL, vT}, {s, 0, uR, vT}};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(v[size_t(k)][0], float(corners[k][0])) << "vertex " << k;
      EXPECT_EQ(v[size_t(k)][1], float(corners[k][1])) << "vertex " << k;
      EXPECT_FLOAT_EQ(v[size_t(k)][6], float(corners[k][2])) << "vertex " << k;
      EXPECT_FLOAT_EQ(v[size_t(k)][7], float(corners[k][3])) << "vertex " << k;
    }
    // The OBJ file reads back with as many triangles.
    const Value model = Script("buffer_create_obj", {S(obj.c_str())});
    // Three vertices a triangle at 36 bytes each, the same layout as the ".vbuff" file, so equal
    // sizes mean that no triangle was lost in the text form.
    EXPECT_EQ(kfl::real(B("buffer_get_size", {model})), double(c.vertices) * 36);
    B("buffer_delete", {model});
  }
}

TEST_F(IslandGenerator, ACellWithOneCornerAboveTheSeaKeepsBothTriangles) {
  // cols 3, rows 2: the black cell (0, 0) is left out; cell (1, 0) has the white pixel at its
  // corner C = (32, 16) and the other corners at their own heights, 0.
  G().Call(New(kDot), "generate_island_mesh", {16.0, false, true});
  const std::vector<std::array<float, 8>> v = Vertices(ReadFile(Save("spr_t_dot-generated.vbuff")));
  ASSERT_EQ(v.size(), 6u);
  // The second triangle, A, D, B, lies wholly at height 0 and is still kept, because leaving out
  // is decided for a cell as a whole: one raised corner, here C, saves both triangles.
  const float corners[6][3] = {{16, 16, 0}, {32, 0, 0}, {32, 16, float(255 * 0.00392156862)},
                               {16, 16, 0}, {16, 0, 0}, {32, 0, 0}};
  for (int k = 0; k < 6; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(v[size_t(k)][size_t(c)], corners[k][c]) << "vertex " << k << " [" << c << "]";
}

TEST_F(IslandGenerator, AnAllBlackMapKeepsOnlyTheBaseQuad) {
  // The fifth argument asks for the base quad. With an all-black map no cell is kept, so the quad
  // is what stops the vertex buffer from being empty, the case that ends the run in the last test.
  G().Call(New(kBlack), "generate_island_mesh", {16.0, false, true, true, true});
  EXPECT_EQ(Messages(), std::vector<std::string>{kVbuffSaved + SaveId() + "spr_t_black-generated.vbuff"});
  const std::vector<std::array<float, 8>> v = Vertices(ReadFile(Save("spr_t_black-generated.vbuff")));
  ASSERT_EQ(v.size(), 6u);
  float max_x = 0, max_y = 0;
  for (const auto& p : v) {
    max_x = std::max(max_x, p[0]);
    max_y = std::max(max_y, p[1]);
    EXPECT_EQ(p[2], 0.0f);
  }
  // The quad spans the full 64 x 64 map, whereas the cells of a map this size at cell size 16 end
  // at 48.
  EXPECT_EQ(max_x, 64.0f);
  EXPECT_EQ(max_y, 64.0f);
}

TEST_F(IslandGenerator, WithNeitherSaveNothingIsWrittenOrShown) {
  // Earlier tests write these names into the shared save folder, so they have to go before their
  // absence can mean anything.
  fs::remove(Save("spr_t_white-generated.obj"));
  fs::remove(Save("spr_t_white-generated.vbuff"));
  G().Call(New(kWhite), "generate_island_mesh", {16.0, false, false});
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(fs::exists(Save("spr_t_white-generated.obj")));
  EXPECT_FALSE(fs::exists(Save("spr_t_white-generated.vbuff")));
}

// ---------------------------------------------------------------- an all-sea map, fatal

// Create: the generator of the black map, its mesh saved as ".obj" by default.
KFL_EVENT(kfl_Object_obj_island_generator_probe_Create_0) {
  // The event runs in a separate run of the game, which does not pass through the fixture, so it
  // builds the vertex format and stores it in the global itself before calling the generator.
  kfl::EventFrame f(code, self, other);
  f.builtin("vertex_format_begin"_b);
  f.builtin("vertex_format_add_position_3d"_b);
  f.builtin("vertex_format_add_normal"_b);
  f.builtin("vertex_format_add_texcoord"_b);
  f.builtin("vertex_format_add_colour"_b);
  f.set_global("render_vertex_format"_v, f.builtin("vertex_format_end"_b));
  Value gen = f.make(f.global("IslandGenerator"_v), Sprite(kBlack));
  // No arguments: there is no base quad to fill the mesh of the black map, so making a buffer from
  // it raises the error that the last test waits for.
  f.call_on(gen, "generate_island_mesh"_v);
}

// The run ends inside its error report, before the runner frees what it holds.
void NoLeakReport() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

TEST(IslandGeneratorRun, AnAllSeaMeshEndsARecordedRun) {
  const fs::path path = gametest::TempGamePath("island_generator_sea");
  // Building the game also sets FirstSprite, which the probe reads in the child process.
  gametest::WriteGameFile(Game(true), path);
  const std::string recording = path.string() + ".rec";
  // The game runs in a child process, as the error ends it. Standard output is sent to standard
  // error there because the pattern is matched against standard error alone. The error has to come
  // in Create, well within the three frames allowed, and give exit code 1.
  EXPECT_EXIT(
      {
        NoLeakReport();
        kfl::Code_ResetBound();
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::exit(gametest::RunRunner({"-game", path.string(), "-frames", "3", "-noaudio", "-record", recording}));
      },
      ::testing::ExitedWithCode(1), "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer\\.");
  // Removed here by the parent, since the child ends inside the statement above and cleans up
  // nothing.
  fs::remove(recording);
  fs::remove(path);
}

}  // namespace IslandGenerator_test
