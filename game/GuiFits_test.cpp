// The GUI in the windows a player opens, looked at in the window: every menu scene over the title
// room and the level's HUD with the notices the game makes and the frame-rate readout. Nothing
// the GUI draws may reach the window's edge (where it would be cut), and the rows of a scene stay
// apart. One game per window size; the scenes of each size also go into one picture, and the
// by-hand test below makes the sheet of all six sizes (contact_sheet_scenes.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRun.h"
#include "gameassets/Raster.h"
#include "runner/GameRunTestSupport.h"

namespace GuiFits_test {

using controller_testing::BootedGame;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;
namespace asset = kfl::asset;

struct Box {
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
  bool Empty() const { return r < l; }
  bool Overlaps(const Box& o) const { return !Empty() && !o.Empty() && l <= o.r && o.l <= r && t <= o.b && o.t <= b; }
  void Add(int x, int y) { l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y); }
};

// A frame as the window shows it, and which of its pixels the GUI drew: those that differ from
// the same frame drawn without the GUI.
struct Shot {
  std::string name;
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  std::vector<bool> gui;
  bool Gui(int x, int y) const { return gui[size_t(y) * size_t(w) + size_t(x)]; }
  Box Ink(Box region) const {
    Box out;
    for (int y = std::max(region.t, 0); y <= std::min(region.b, h - 1); ++y)
      for (int x = std::max(region.l, 0); x <= std::min(region.r, w - 1); ++x)
        if (Gui(x, y)) out.Add(x, y);
    return out;
  }
  Box All() const { return Ink({0, 0, w - 1, h - 1}); }
  // The runs of rows holding GUI pixels inside the region, a gap of fewer than `gap` blank rows
  // joining two runs.
  std::vector<Box> Bands(Box region, int gap = 1) const {
    std::vector<Box> out;
    int last = -1 << 20;
    for (int y = region.t; y <= region.b; ++y) {
      const Box row = Ink({region.l, y, region.r, y});
      if (row.Empty()) continue;
      if (out.empty() || y - last > gap) out.push_back(Box{});
      out.back().Add(row.l, y), out.back().Add(row.r, y);
      last = y;
    }
    return out;
  }
};

constexpr int kBackdrop[3] = {21, 21, 21};

// The GUI pixels of a box, row by row ('#' drawn, '.' not): a drawn word's look.
std::string Look(const Shot& s, const Box& b) {
  std::string out;
  for (int y = b.t; y <= b.b; ++y) {
    for (int x = b.l; x <= b.r; ++x) out += s.Gui(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

struct Window {
  const char* display;  // -displaysize: the game opens a window of three quarters of it
  int w, h;
};
const Window k960{"1280x720", 960, 540}, k1440{"1920x1080", 1440, 810};
const Window kSix[] = {{"854x480", 640, 360}, k960, {"1707x960", 1280, 720}, k1440, {"2560x1440", 1920, 1080},
                       {"3414x1920", 2560, 1440}};

// One game in one window: the menu scenes over the title, then the level's HUD.
struct Game {
  explicit Game(const SaveArea& a, const Window& win) : size(win), g(a, {"-realgraphics", "-displaysize", win.display}) {
    for (int i = 0; i < 900 && !(g.Game().Instances("obj_main_menu").size() == 1 && Idle()); ++i) EXPECT_TRUE(Step());
    EXPECT_EQ(int(kfl::real(B("window_get_width"))), win.w);
    EXPECT_EQ(int(kfl::real(B("window_get_height"))), win.h);
    g.S().SetMember(g.Global("settings"), "wavy_menu", false);
  }
  Value B(const char* name, std::vector<Value> args = {}) { return g.S().Builtin(name, std::move(args)); }
  bool Step(int n = 1) { return g.Game().Step(n); }
  bool Idle() { return kfl::real(g.Of("gui", "state")) == 3; }
  std::vector<uint8_t> Frame() {
    EXPECT_TRUE(Step());
    return gametest::ReadBackBuffer(size.w, size.h);
  }
  // The frame with the GUI, then without it (the same moment: a fixed clock, and what moves
  // held by the caller's `hold`).
  Shot Take(const std::string& name, bool backdrop) {
    Shot s{name, size.w, size.h, Frame(), {}};
    std::vector<uint8_t> bare;
    if (!backdrop) {
      const Value state = g.Of("gui", "state");
      g.S().SetMember(g.Global("gui"), "state", 0.0);
      bare = Frame();
      g.S().SetMember(g.Global("gui"), "state", state);
    }
    EXPECT_EQ(s.px.size(), size_t(s.w) * size_t(s.h) * 4) << name;
    s.gui.assign(size_t(s.w) * size_t(s.h), false);
    for (size_t i = 0; i < s.gui.size() && i * 4 + 2 < s.px.size(); ++i)
      for (size_t c = 0; c < 3; ++c) {
        const int was = backdrop ? kBackdrop[c] : (i * 4 + c < bare.size() ? bare[i * 4 + c] : 0);
        if (std::abs(int(s.px[i * 4 + c]) - was) > 8) s.gui[i] = true;
      }
    return s;
  }
  Shot Scene(const char* scene, int frames, bool backdrop = true) {
    EXPECT_TRUE(kfl::truthy(g.Call("gui", "set_scene_active", {S(scene)}))) << scene;
    EXPECT_TRUE(Step(frames));
    return Take(scene, backdrop);
  }
  // The level room, its opening skipped: the HUD shown at once.
  void ToLevel() {
    g.S().Builtin("variable_instance_set", {g.Global("sound_controller"), S("is_sfx_disabled"), true});
    B("room_goto", {double(asset::rm_island)});
    for (int i = 0; i < 600 && g.Game().Instances("obj_level_controller").size() != 1; ++i) ASSERT_TRUE(Step());
    ASSERT_EQ(g.Game().Instances("obj_level_controller").size(), 1u);
    ASSERT_TRUE(Step(2));
    g.Call("gui", "set_scene_active", {S("scene_hud")});
    g.S().SetMember(g.Global("gui"), "state", 3.0);
  }
  // The GUI scale the controller chose for the window: text is drawn at it in a layer enlarged
  // by it, so a line of text is string_height x scale x scale window pixels high.
  double Scale() { return kfl::real(g.Of("gui", "gui_scale")); }
  Window size;
  BootedGame g;
};

// Nothing reaches the window's edge: a one-pixel frame of it holds no GUI pixel.
void ExpectInside(const Shot& s, Box ink, const char* what) {
  ASSERT_FALSE(ink.Empty()) << s.name << ": " << what << " drawn";
  EXPECT_GT(ink.l, 0) << s.name << ": " << what << " cut at the left";
  EXPECT_GT(ink.t, 0) << s.name << ": " << what << " cut at the top";
  EXPECT_LT(ink.r, s.w - 1) << s.name << ": " << what << " cut at the right";
  EXPECT_LT(ink.b, s.h - 1) << s.name << ": " << what << " cut at the bottom";
}

// The level's world with the GUI off (the frame-rate readout, drawn whatever the GUI's state,
// stays), the camera held over (x, y) on the sea's level.
Shot World(Game& game, const char* name, double x, double y) {
  game.g.Call("camera", "set_target", {game.g.S().New("Vector3", {x, y, 0.0}), false});
  const Value state = game.g.Of("gui", "state");
  game.g.S().SetMember(game.g.Global("gui"), "state", 0.0);
  EXPECT_TRUE(game.Step(2));
  Shot s{name, game.size.w, game.size.h, game.Frame(), {}};
  game.g.S().SetMember(game.g.Global("gui"), "state", state);
  EXPECT_EQ(s.px.size(), size_t(s.w) * size_t(s.h) * 4) << name;
  return s;
}

// Water to the view's edges, drawn as water: below the readout's rows, every 32 x 32 block holds
// the ripples (more than one colour: no flat quad, no room colour) and the two halves of the view
// across the room's edge (left and right thirds at the east edge, top and bottom at the south)
// are the same sea, with no seam between the island's water and the sea beyond it.
void ExpectSeaToTheEdges(const Shot& s, bool east) {
  const int top = s.h * 3 / 10;
  int flat = 0;
  for (int by = top; by + 32 <= s.h; by += 32)
    for (int bx = 0; bx + 32 <= s.w; bx += 32) {
      const uint8_t* first = &s.px[(size_t(by) * size_t(s.w) + size_t(bx)) * 4];
      bool same = true;
      for (int y = by; y < by + 32 && same; ++y)
        for (int x = bx; x < bx + 32 && same; ++x)
          same = std::equal(first, first + 3, &s.px[(size_t(y) * size_t(s.w) + size_t(x)) * 4]);
      flat += same;
    }
  EXPECT_EQ(flat, 0) << s.name << ": blocks of one flat colour";
  auto mean = [&](int l, int t, int r, int b) {
    std::array<double, 3> sum{};
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        for (int c = 0; c < 3; ++c) sum[size_t(c)] += s.px[(size_t(y) * size_t(s.w) + size_t(x)) * 4 + size_t(c)];
    for (double& v : sum) v /= double(r - l) * double(b - t);
    return sum;
  };
  const int w3 = s.w / 3, band = (s.h - top) / 3;
  const std::array<double, 3> inside = east ? mean(0, top, w3, s.h) : mean(0, top, s.w, top + band);
  const std::array<double, 3> beyond = east ? mean(s.w - w3, top, s.w, s.h) : mean(0, s.h - band, s.w, s.h);
  for (size_t c = 0; c < 3; ++c)
    EXPECT_NEAR(inside[c], beyond[c], 3) << s.name << ": channel " << c << " of the sea inside the room and beyond it";
}

// A creature in play, from the camera held over it: the frame, then the same frame with it
// hidden by `hide`; what it drew (the pixels that change) lies about the view's middle.
Shot Creature(Game& game, const char* name, const Value& who, const std::function<void()>& hide) {
  time_testing::GameStructs& s = game.g.S();
  const double x = kfl::real(s.Builtin("variable_instance_get", {who, S("x")}));
  const double y = kfl::real(s.Builtin("variable_instance_get", {who, S("y")}));
  Shot shown = World(game, name, x, y);
  hide();
  const Shot bare = World(game, name, x, y);
  Box drawn;
  int count = 0;
  for (int py = shown.h * 3 / 10; py < shown.h; ++py)
    for (int px = 0; px < shown.w; ++px)
      for (size_t c = 0; c < 3; ++c) {
        const size_t i = (size_t(py) * size_t(shown.w) + size_t(px)) * 4 + c;
        if (std::abs(int(shown.px[i]) - int(bare.px[i])) <= 24) continue;
        drawn.Add(px, py);
        ++count;
        break;
      }
  EXPECT_GE(count, 40) << name << " drawn";
  EXPECT_TRUE(drawn.Overlaps({shown.w / 3, shown.h / 3, shown.w * 2 / 3, shown.h * 2 / 3})) << name << " in the view's middle";
  return shown;
}

// The world away from the camp: the sea at the room's east and south edges, the kraken in its
// deep water and a parrot, each made by the room's data (the parrots after the player, whom they
// go after from their Create).
std::vector<Shot> TheSeaAndItsCreatures(Game& game) {
  time_testing::GameStructs& s = game.g.S();
  std::vector<Shot> shots;
  constexpr double kRoom = 2048;  // the level room's width and height
  shots.push_back(World(game, "sea_east_edge", kRoom, 1700));
  ExpectSeaToTheEdges(shots.back(), true);
  shots.push_back(World(game, "sea_south_edge", 1800, kRoom));
  ExpectSeaToTheEdges(shots.back(), false);
  const std::vector<ZQObjectBase*> krakens = game.g.Game().Instances("obj_kraken");
  const std::vector<ZQObjectBase*> parrots = game.g.Game().Instances("obj_parrot");
  EXPECT_EQ(krakens.size(), 1u);
  EXPECT_TRUE(parrots.size() == 2 || parrots.size() == 3) << parrots.size() << " parrots";
  for (ZQObjectBase* p : parrots) {
    const Value parrot = BootedGame::Instance(p);
    EXPECT_EQ(BootedGame::Show(s.Member(s.Builtin("variable_instance_get", {parrot, S("states")}), "state_name")), "default") << "a parrot with its target";
  }
  if (krakens.empty() || parrots.empty()) return shots;
  const Value kraken = BootedGame::Instance(krakens[0]), parrot = BootedGame::Instance(parrots[0]);
  shots.push_back(Creature(game, "kraken", kraken, [&] { s.Builtin("variable_instance_set", {kraken, S("visible"), false}); }));
  shots.push_back(Creature(game, "parrot", parrot, [&] {
    s.Builtin("variable_instance_set", {parrot, S("visible"), false});
    game.g.Call("renderer", "model_remove", {s.Builtin("variable_instance_get", {parrot, S("zmodel")})});
  }));
  return shots;
}

// Every scene of one window, checked; the shots in order. Sizes after the first share its save
// area, so their level reads the collision cache the first wrote. `world`, when given, takes
// the pictures of the level's world away from the camp after the HUD.
std::vector<Shot> EveryScene(const SaveArea& area, const Window& win, std::vector<Shot>* world = nullptr) {
  Game game(area, win);
  std::vector<Shot> shots;
  const int w = win.w, h = win.h;
  SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
  const double scale = game.Scale();
  const int line = int(kfl::real(game.B("string_height", {S("A")})) * scale * scale);
  const bool whole = scale == std::floor(scale);
  // The words the title menu and the pause menu share, unselected (drawn at the GUI scale): the
  // title's right-aligned column starts them on whole pixels, the pause menu centres them on
  // its layer's odd width, at half pixels. At a whole GUI scale each must look the same in both,
  // every column and row of its glyphs kept.
  const char* shared[] = {"SETTINGS", "CONTROLS", "EXIT GAME"};
  std::vector<std::string> title_words;
  {
    // The title: its picture under the menu, held still between the two frames.
    for (const char* held : {"man_frame", "tree_angle", "anglespd", "k1", "k2"}) game.g.SetInstanceMember("obj_main_menu", held, 0.0);
    Shot s = game.Take("scene_title_screen", false);
    ExpectInside(s, s.All(), "the title scene");
    if (whole) {
      // START, SETTINGS, CREDITS, CONTROLS, EXIT GAME at the bottom right.
      const std::vector<Box> rows = s.Bands({w * 3 / 4, h * 6 / 10, w - 1, h - 1});
      EXPECT_EQ(rows.size(), 5u) << "the title menu's rows";
      if (rows.size() == 5) title_words = {Look(s, rows[1]), Look(s, rows[3]), Look(s, rows[4])};
    }
    shots.push_back(std::move(s));
  }
  // The backdrop scenes: the rows of each centred column apart, as many as the scene has.
  struct Rows {
    const char* scene;
    bool title;  // a title over a menu
  };
  for (const Rows& r : {Rows{"scene_settings", true}, {"scene_controls", false}, {"scene_credits", false}, {"scene_paused", true}}) {
    Shot s = game.Scene(r.scene, 2);
    ExpectInside(s, s.All(), r.scene);
    if (r.title) {
      // The title's band stands alone above the menu's (whose rows touch, as the menu spaces them).
      const std::vector<Box> bands = s.Bands({0, 0, w - 1, h - 1});
      EXPECT_GE(bands.size(), 2u) << r.scene;
      if (!bands.empty()) {
        EXPECT_LT(bands[0].b - bands[0].t, 3 * line) << r.scene << ": the title alone";
      }
    }
    if (std::string(r.scene) == "scene_paused" && title_words.size() == 3) {
      // PAUSED, RESUME, RESTART, BACK TO MAIN MENU, SETTINGS, CONTROLS, EXIT GAME down the middle.
      const std::vector<Box> rows = s.Bands({w / 4, 0, w * 3 / 4, h - 1});
      EXPECT_EQ(rows.size(), 7u) << "the pause scene's rows";
      for (size_t i = 0; i < 3 && rows.size() == 7; ++i)
        EXPECT_EQ(Look(s, rows[4 + i]), title_words[i]) << shared[i] << " in the pause menu, then in the title's";
    }
    shots.push_back(std::move(s));
  }
  {
    // Game over, its rows counted up: the title and the subtitle centred, the six statistics at
    // the left and the menu at the bottom right, none over another. The subtitle takes no room
    // in the column (a random group's size is 0), so from a GUI scale of 2 its lower rows reach
    // the first statistic's, beside it.
    Shot s = game.Scene("scene_gameover", 150);
    ExpectInside(s, s.All(), "the game-over scene");
    const std::vector<Box> heads = s.Bands({w * 4 / 10, 0, w * 6 / 10, h - 1});
    EXPECT_EQ(heads.size(), 2u) << "the title and the subtitle";
    const Box title = heads.empty() ? Box{} : s.Ink({0, heads[0].t, w - 1, heads[0].b});
    // The subtitle's box from its right half, as it is centred (a pixel wider each side).
    const Box right = heads.size() < 2 ? Box{} : s.Ink({w / 2, heads[1].t, w - 1, heads[1].b});
    const Box subtitle = right.Empty() ? Box{} : Box{w - 2 - right.r, right.t, right.r + 1, right.b};
    const std::vector<Box> rows = s.Bands({0, title.b + 1, subtitle.Empty() ? w * 4 / 10 : subtitle.l - 1, h - 1});
    EXPECT_EQ(rows.size(), 6u) << "six statistics left of the subtitle";
    const Box menu = s.Ink({w * 6 / 10 + 1, rows.empty() ? 0 : rows[0].t, w - 1, h - 1});
    EXPECT_FALSE(title.Overlaps(subtitle)) << "the subtitle under the title";
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_FALSE(rows[i].Overlaps(menu)) << "statistic " << i << " under the menu";
      EXPECT_FALSE(rows[i].Overlaps(subtitle)) << "statistic " << i << " under the subtitle";
      EXPECT_FALSE(rows[i].Overlaps(title)) << "statistic " << i << " under the title";
    }
    shots.push_back(std::move(s));
  }
  game.ToLevel();
  {
    // The HUD with the longest notice the level makes. The world moves between two frames, so
    // the HUD's parts are found by their colours: the hearts at the top left and the notice's
    // panel at the top centre, inside the window and apart.
    game.g.S().Script("scr_create_notification", {S("darkness falls. pirates rise. survive till dawn.")});
    EXPECT_TRUE(game.Step(60));
    Shot s = game.Take("scene_hud", true);
    auto by_colour = [&](const uint8_t (&c)[3]) {
      Box out;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = &s.px[(size_t(y) * size_t(w) + size_t(x)) * 4];
          if (std::abs(p[0] - c[0]) <= 4 && std::abs(p[1] - c[1]) <= 4 && std::abs(p[2] - c[2]) <= 4) out.Add(x, y);
        }
      return out;
    };
    const uint8_t heart[3] = {224, 32, 64}, panel[3] = {90, 74, 110};
    const Box hearts = by_colour(heart), notices = by_colour(panel);
    ExpectInside(s, hearts, "the hearts");
    ExpectInside(s, notices, "the notice");
    EXPECT_FALSE(hearts.Overlaps(notices)) << "the notice clear of the hearts";
    shots.push_back(std::move(s));
  }
  if (world) *world = TheSeaAndItsCreatures(game);
  return shots;
}

// The shots side by side, each at its own size: one row of the sheet.
void Paste(Art::CImage& sheet, const std::vector<Shot>& shots, int top, int scale) {
  int left = 0;
  for (const Shot& s : shots) {
    for (int y = 0; y < s.h / scale; ++y)
      for (int x = 0; x < s.w / scale; ++x) {
        const uint8_t* p = &s.px[(size_t(y * scale) * size_t(s.w) + size_t(x * scale)) * 4];
        sheet.Set(left + x, top + y, {p[0], p[1], p[2], 255});
      }
    left += s.w / scale + 8;
  }
}

void Write(const Art::CImage& sheet, const std::string& path) {
  const std::vector<uint8_t> png = Art::Png_Encode(sheet, true);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// One size's shots side by side at full size, beside the data file.
void WriteRow(const std::vector<Shot>& shots, const Window& win, const char* stem) {
  Art::CImage row(int(shots.size()) * (win.w + 8), win.h);
  Paste(row, shots, 0, 1);
  Write(row, (std::filesystem::path(KF_SCENE_SHEET).parent_path() /
              (stem + std::to_string(win.w) + "x" + std::to_string(win.h) + ".png"))
                 .string());
}

// With the level's world at both sizes: the sea to the view's edges at the room's east and
// south edges (gui_world_<size>.png), and the kraken and a parrot in play.
TEST(GuiFits, EverySceneInTheNullDisplaysWindowAndOnA1920x1080Display) {
  SaveArea area;
  for (const Window& win : {k960, k1440}) {
    std::vector<Shot> world;
    WriteRow(EveryScene(area, win, &world), win, "gui_fits_");
    WriteRow(world, win, "gui_world_");
  }
}

// By hand (--gtest_also_run_disabled_tests --gtest_filter='GuiFits.*Sheet*'): every scene at the
// six sizes, each row one size at half its size, written beside the data file.
TEST(GuiFits, DISABLED_TheSceneSheetAtSixSizes) {
  std::vector<std::vector<Shot>> rows;
  int width = 0, height = 0;
  SaveArea area;
  for (const Window& win : kSix) {
    rows.push_back(EveryScene(area, win));
    width = std::max(width, int(rows.back().size()) * (win.w / 2 + 8));
    height += win.h / 2 + 8;
  }
  Art::CImage sheet(width, height);
  int top = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    Paste(sheet, rows[i], top, 2);
    top += kSix[i].h / 2 + 8;
  }
  Write(sheet, KF_SCENE_SHEET);
}

}  // namespace GuiFits_test
