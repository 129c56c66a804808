// The GUI in the windows a player opens, looked at in the window: every menu scene over the title
// room and the level's HUD with the notices the game makes and the frame-rate readout. Nothing
// the GUI draws may reach the window's edge (where it would be cut), and the rows of a scene stay
// apart; the volume rows' arrows point away from their bars, and the version text and the controls
// title's keyboard read on what lies under them. One game takes the six window sizes and full
// screen in turn; every scene of every size goes into one sheet (contact_sheet_scenes.png). With
// the wavy menu effect on, GUI pixels stay whole.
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
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "graphics/display/Display.h"
#include "graphics/display/XvfbTestSupport.h"
#include "input/IO.h"
#include "game/testing/Pictures.h"
#include "gameassets/Raster.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace GuiFits_test {

using controller_testing::BootedGame;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;
namespace asset = kfl::asset;

using pictures::Box;

// A frame as the window shows it, and which of its pixels the GUI drew: those that differ from
// the same frame drawn without the GUI.
struct Shot {
  std::string name;
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  std::vector<bool> gui;
  std::vector<uint8_t> bare;  // the same frame without the GUI (none over a backdrop)
  bool Gui(int x, int y) const { return gui[size_t(y) * size_t(w) + size_t(x)]; }
  Box Ink(Box region) const {
    Box out;
    for (int y = std::max(region.t, 0); y < std::min(region.b, h); ++y)
      for (int x = std::max(region.l, 0); x < std::min(region.r, w); ++x)
        if (Gui(x, y)) out.Add(x, y);
    return out;
  }
  Box All() const { return Ink({0, 0, w, h}); }
  // The runs of rows holding GUI pixels inside the region, a gap of fewer than `gap` blank rows
  // joining two runs.
  std::vector<Box> Bands(Box region, int gap = 1) const {
    std::vector<Box> out;
    int last = -1 << 20;
    for (int y = region.t; y < region.b; ++y) {
      const Box row = Ink({region.l, y, region.r, y + 1});
      if (row.Empty()) continue;
      if (out.empty() || y - last > gap) out.push_back(Box{});
      out.back().Add(row.l, y), out.back().Add(row.r - 1, y);
      last = y;
    }
    return out;
  }
};

constexpr int kBackdrop[3] = {21, 21, 21};
constexpr int kKeyE = 69;  // the interact key

// The GUI pixels of a box, row by row ('#' drawn, '.' not): a drawn word's look.
std::string Look(const Shot& s, const Box& b) {
  std::string out;
  for (int y = b.t; y < b.b; ++y) {
    for (int x = b.l; x < b.r; ++x) out += s.Gui(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

struct Window {
  int dw, dh;  // the display: the game opens a window of three quarters of it
  int w, h;
  bool full = false;  // full screen on the display, as the settings' FULL SCREEN row turns it on
};
// The window the game opens on a 1280 x 720 display (the null display's 960 x 540) and on a
// 1920 x 1080 display, the seven sizes of the sheet, and full screen on a 1920 x 1080 display
// (last, so that every scene also leaves full screen for the next size's window).
const Window k960{1280, 720, 960, 540}, k1440{1920, 1080, 1440, 810};
const Window kSizes[] = {{854, 480, 640, 360},         k960, {1707, 960, 1280, 720}, k1440, {2134, 1200, 1600, 900},
                         {2560, 1440, 1920, 1080},     {3414, 1920, 2560, 1440}, {1920, 1080, 1920, 1080, true}};

// The GUI scale a window gets: the whole number of 640 x 360 layers it holds, 1 to 4.
int ExpectedScale(const Window& win) { return std::clamp(std::min(win.w / 640, win.h / 360), 1, 4); }

// One game whose display takes each size in turn, and the window with it: the menu scenes over
// the title, then the level's HUD.
struct Game {
  explicit Game(const SaveArea& a) : g(a, {"-realgraphics", "-displaysize", "854x480"}) {
    g.S().SetMember(g.Global("settings"), "wavy_menu", false);
  }
  Value B(const char* name, std::vector<Value> args = {}) { return g.S().Builtin(name, std::move(args)); }
  bool Step(int n = 1) { return g.Game().Step(n); }
  bool Idle() { return kfl::real(g.Of("gui", "state")) == 3; }
  // The display at the size, full screen on or off as the FULL SCREEN row sets it, and the
  // window the camera opens on it (over a few frames); then the views, the application surface
  // and the GUI laid out for the window, as a room start lays them out.
  void Open(const Window& win) {
    Display_SetFixedSize(win.dw, win.dh);
    EXPECT_EQ(kfl::truthy(g.Call("camera", "set_fullscreen", {win.full})), win.full);
    g.Call("camera", "update_resolution_properties");
    auto opened = [&] {
      return int(kfl::real(B("window_get_width"))) == win.w && int(kfl::real(B("window_get_height"))) == win.h &&
             Display_GetSwapChainWidth() == win.w && Display_GetSwapChainHeight() == win.h;
    };
    for (int i = 0; i < 30 && !opened(); ++i) EXPECT_TRUE(Step());
    EXPECT_TRUE(opened()) << win.w << " x " << win.h;
    g.Call("camera", "update_resolution_properties");
    g.Call("gui", "update_gui_size");
    size = win;
  }
  // The title room started again in the window: its picture is made for the window's size.
  void Title() {
    B("room_restart");
    EXPECT_TRUE(Step());
    for (int i = 0; i < 900 && !(g.Game().Instances("obj_main_menu").size() == 1 && Idle()); ++i) EXPECT_TRUE(Step());
    EXPECT_TRUE(Idle()) << "the title menu shown";
  }
  std::vector<uint8_t> Frame() {
    EXPECT_TRUE(Step());
    return pictures::Screen(size.w, size.h).rgba;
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
    s.bare = bare;
    s.gui.assign(size_t(s.w) * size_t(s.h), false);
    for (size_t i = 0; i < s.gui.size() && i * 4 + 2 < s.px.size(); ++i)
      for (size_t c = 0; c < 3; ++c) {
        const int was = backdrop ? kBackdrop[c] : (i * 4 + c < bare.size() ? bare[i * 4 + c] : 0);
        if (std::abs(int(s.px[i * 4 + c]) - was) > 8) s.gui[i] = true;
      }
    return s;
  }
  void Show(const char* scene, int frames) {
    EXPECT_TRUE(kfl::truthy(g.Call("gui", "set_scene_active", {S(scene)}))) << scene;
    EXPECT_TRUE(Step(frames));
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
  // The GUI scale the controller chose for the window: the layer is enlarged by it and text is
  // drawn at scale 1 inside it, so a line of text is string_height x scale window pixels high.
  double Scale() { return kfl::real(g.Of("gui", "gui_scale")); }
  Window size{0, 0, 0, 0};
  BootedGame g;
};

// A row of text reads on what lies under it: its commonest GUI colour (the glyphs' fill) against
// the mean of what is under the row's box (the backdrop, or the frame drawn without the GUI) at
// `ratio` at least (4.5:1 for the menus' rows). With `light`, only the GUI pixels lighter than
// what is under them count: an icon's dark rim on the near-black backdrop carries nothing.
void ExpectReadable(const Shot& s, const Box& row, const char* what, double ratio = 4.5, bool light = false) {
  std::vector<std::pair<uint32_t, int>> counts;
  double under[3] = {};
  int n = 0;
  for (int y = row.t; y < row.b; ++y)
    for (int x = row.l; x < row.r; ++x) {
      const size_t i = (size_t(y) * size_t(s.w) + size_t(x)) * 4;
      uint8_t below[3];
      for (int c = 0; c < 3; ++c) below[c] = uint8_t(s.bare.empty() ? kBackdrop[c] : s.bare[i + size_t(c)]);
      for (int c = 0; c < 3; ++c) under[c] += below[c];
      ++n;
      if (!s.Gui(x, y)) continue;
      const uint32_t colour = pictures::Rgb(&s.px[i]);
      if (light && pictures::Luminance(colour) <= pictures::Luminance(pictures::Rgb(below))) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == colour; });
      if (it == counts.end()) counts.push_back({colour, 1});
      else ++it->second;
    }
  ASSERT_FALSE(counts.empty()) << s.name << ": " << what;
  const uint32_t ink = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  const uint32_t back = uint32_t(under[0] / n) << 16 | uint32_t(under[1] / n) << 8 | uint32_t(under[2] / n);
  EXPECT_GE(pictures::Contrast(ink, back), ratio) << s.name << ": " << what << std::hex << ", " << ink << " on " << back;
}

// The connected pieces of GUI pixels inside a region (pixels touching sideways or up and down
// join), each with its box and how many of its pixels each of its columns holds.
struct Piece {
  Box box;
  std::vector<int> column;  // [x - box.l]
};
std::vector<Piece> Pieces(const Shot& s, const Box& region) {
  std::vector<Piece> out;
  std::vector<bool> seen(size_t(s.w) * size_t(s.h), false);
  auto inside = [&](int x, int y) { return x >= region.l && x < region.r && y >= region.t && y < region.b; };
  std::vector<std::pair<int, int>> stack, pixels;
  for (int y = region.t; y < region.b; ++y)
    for (int x = region.l; x < region.r; ++x) {
      if (!s.Gui(x, y) || seen[size_t(y) * size_t(s.w) + size_t(x)]) continue;
      Piece piece;
      pixels.clear();
      stack.assign(1, {x, y});
      seen[size_t(y) * size_t(s.w) + size_t(x)] = true;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        pixels.push_back({px, py});
        piece.box.Add(px, py);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = px + dx, ny = py + dy;
          if (!inside(nx, ny) || !s.Gui(nx, ny) || seen[size_t(ny) * size_t(s.w) + size_t(nx)]) continue;
          seen[size_t(ny) * size_t(s.w) + size_t(nx)] = true;
          stack.push_back({nx, ny});
        }
      }
      piece.column.assign(size_t(piece.box.Width()), 0);
      for (auto [px, py] : pixels) ++piece.column[size_t(px - piece.box.l)];
      out.push_back(std::move(piece));
    }
  return out;
}

// The volume rows' arrows in the settings block, each pointing away from the bars between them.
// In the rows of its row's caption, right of the widest blank between the caption and the
// controls, the first piece (the left arrow) holds far fewer pixels in its outer column (its tip)
// than in its inner one (its base), and the last piece (the right arrow) the same way about.
void ExpectArrowsPointOutwards(const Shot& s, const Box& block) {
  const std::vector<Box> captions = s.Bands({block.l, block.t, s.w / 2, block.b});
  ASSERT_EQ(captions.size(), 6u) << s.name << ": the settings rows";
  for (size_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(s.name + ": volume row " + std::to_string(row));
    const Box band{block.l, captions[row].t, block.r, captions[row].b};
    std::vector<int> inked;
    for (int x = band.l; x < band.r; ++x)
      if (!s.Ink({x, band.t, x + 1, band.b}).Empty()) inked.push_back(x);
    ASSERT_GE(inked.size(), 2u);
    size_t widest = 1;
    for (size_t i = 1; i < inked.size(); ++i)
      if (inked[i] - inked[i - 1] > inked[widest] - inked[widest - 1]) widest = i;
    std::vector<Piece> pieces = Pieces(s, {inked[widest], band.t, band.r, band.b});
    ASSERT_GE(pieces.size(), 3u) << "two arrows and the bars";
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.box.l < b.box.l; });
    const Piece &left = pieces.front(), &right = pieces.back();
    EXPECT_LE(3 * left.column.front(), left.column.back()) << "the left arrow's tip on its left";
    EXPECT_LE(3 * right.column.back(), right.column.front()) << "the right arrow's tip on its right";
  }
}

// Nothing reaches the window's edge: a one-pixel frame of it holds no GUI pixel.
void ExpectInside(const Shot& s, Box ink, const char* what) {
  ASSERT_FALSE(ink.Empty()) << s.name << ": " << what << " drawn";
  EXPECT_GT(ink.l, 0) << s.name << ": " << what << " cut at the left";
  EXPECT_GT(ink.t, 0) << s.name << ": " << what << " cut at the top";
  EXPECT_LT(ink.r, s.w) << s.name << ": " << what << " cut at the right";
  EXPECT_LT(ink.b, s.h) << s.name << ": " << what << " cut at the bottom";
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
  EXPECT_TRUE(drawn.Overlaps({shown.w / 3, shown.h / 3, shown.w * 2 / 3 + 1, shown.h * 2 / 3 + 1})) << name << " in the view's middle";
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

// The speech bubbles standing in the world, each as the rectangle its upright surface covers in
// its plane (x across, z up, at its y), with what it says.
struct Bubble {
  double l, r, bottom, top, y;
  std::string says;
};
std::vector<Bubble> Bubbles(Game& game) {
  time_testing::GameStructs& s = game.g.S();
  std::vector<Bubble> out;
  for (ZQObjectBase* p : game.g.Game().Instances("obj_speech_bubble")) {
    const Value b = BootedGame::Instance(p);
    auto num = [&](const char* name) { return kfl::real(s.Builtin("variable_instance_get", {b, S(name)})); };
    const double xs = std::abs(num("image_xscale")), ys = std::abs(num("image_yscale"));
    if (xs < 0.05 || ys < 0.05) continue;  // grown out of nothing or shrunk to a line: no text to read
    const double top = num("z") + num("sb_h") * ys * ys;
    out.push_back({num("x") - num("content_hw") * xs, num("x") + num("content_hw") * xs, top - num("sb_h") * ys, top,
                   num("y"), BootedGame::Show(s.Builtin("variable_instance_get", {b, S("content")}))});
  }
  return out;
}

// The shop by day: the clock at hour 13, the shopkeeper opens and lays out its items on the
// counter, and the awake player stands before each in turn, first to last and back, a third of a
// second at each, as one walks along the counter; then it buys the first (E pressed, its gold
// made enough) and stands before the second. The prompt over the item before the player names it,
// and at no step does one speech bubble lie over another (a prompt outlives the step that showed
// it, a bought item's shrinks away where it stood, and the items stand closer than their prompts
// are wide). The picture: the counter just after the player came to its middle item.
Shot TheShopByDay(Game& game) {
  time_testing::GameStructs& s = game.g.S();
  auto get = [&](const Value& who, const char* name) { return s.Builtin("variable_instance_get", {who, S(name)}); };
  s.SetMember(game.g.Global("clock"), "elapsed_time", 130.0);
  const std::vector<ZQObjectBase*> keepers = game.g.Game().Instances("obj_shopkeeper");
  const std::vector<ZQObjectBase*> players = game.g.Game().Instances("obj_player");
  EXPECT_EQ(keepers.size(), 1u);
  EXPECT_EQ(players.size(), 1u);
  if (keepers.empty() || players.empty()) return Shot{};
  const Value keeper = BootedGame::Instance(keepers[0]), player = BootedGame::Instance(players[0]);
  auto state = [&] { return BootedGame::Show(s.Member(get(keeper, "states"), "state_name")); };
  for (int i = 0; i < 400 && state() != "opened"; ++i) EXPECT_TRUE(game.Step());
  EXPECT_EQ(state(), "opened");
  const Value items = get(keeper, "items_array");
  const int n = kfl::to_int(s.Builtin("array_length", {items}));
  EXPECT_EQ(n, 3) << "items on the counter";
  if (n < 2) return Shot{};
  // Awake as the intro leaves it: surprised (its mark's bubble taken away), then free to move.
  s.Builtin("instance_destroy", {asset::obj_bedroll});
  s.Call(get(player, "states"), "set_state", {S("surprised")});
  s.Builtin("instance_destroy", {get(player, "speech_bubble")});
  s.Call(get(player, "states"), "set_state", {S("default")});
  Shot shot;
  // Before item k for `frames` frames, held there (the shack's walls about the counter would
  // push it aside), E pressed in the first two when `buy`.
  auto stand = [&](int k, int frames, bool buy) {
    const Value item = s.Builtin("array_get", {items, double(k)});
    const double x = kfl::real(get(item, "x")), y = kfl::real(get(item, "y"));
    const std::string name = BootedGame::Show(s.Member(get(item, "item_id"), "name"));
    for (int frame = 0; frame < frames; ++frame) {
      s.Builtin("variable_instance_set", {player, S("x"), x});
      s.Builtin("variable_instance_set", {player, S("y"), y + 10});
      if (buy && frame == 0) IO_OnKeyDown(kKeyE, 0, false);
      EXPECT_TRUE(game.Step());
      if (buy && frame == 1) IO_OnKeyUp(kKeyE, 0);
      const std::vector<Bubble> bubbles = Bubbles(game);
      for (size_t a = 0; a < bubbles.size(); ++a)
        for (size_t b = a + 1; b < bubbles.size(); ++b) {
          const Bubble &p = bubbles[a], &q = bubbles[b];
          EXPECT_FALSE(p.l < q.r && q.l < p.r && p.bottom < q.top && q.bottom < p.top && std::abs(p.y - q.y) < 16)
              << "before " << name << ", step " << frame << ": \"" << p.says << "\" over \"" << q.says << "\"";
        }
    }
    if (buy) {
      EXPECT_FALSE(kfl::truthy(s.Builtin("instance_exists", {item}))) << name << " bought";
      return;
    }
    const std::vector<Bubble> bubbles = Bubbles(game);
    EXPECT_EQ(std::count_if(bubbles.begin(), bubbles.end(), [&](const Bubble& b) { return std::abs(b.y - y) < 16; }), 1)
        << "one prompt over the counter before " << name;
    EXPECT_EQ(BootedGame::Show(get(get(item, "speech_bubble"), "content")).rfind(name + "\n", 0), 0u) << "the prompt before " << name;
    if (k == 1 && shot.px.empty()) shot = World(game, "shop_by_day", x, y);
  };
  for (int k : {0, 1, 2, 1, 0}) stand(std::min(k, n - 1), 20, false);
  s.Call(s.Member(game.g.Global("stats"), "gold"), "set", {99.0});
  stand(0, 20, true);
  stand(1, 20, false);
  return shot;
}

// Every scene at each size, checked: one row of shots a size. One game opens each size in turn
// for each scene while the scene's moment holds, then goes to the level for the HUD; `world`,
// when given, takes the pictures of the level's world away from the camp after the HUD at the
// sizes `world_sizes` names (a row each).
std::vector<std::vector<Shot>> EveryScene(const std::vector<Window>& sizes, std::vector<std::vector<Shot>>* world = nullptr,
                                          const std::vector<Window>& world_sizes = {}) {
  SaveArea area;
  Game game(area);
  std::vector<std::vector<Shot>> rows(sizes.size());
  // The scene at each size: `take` gets the size's index, its width and height, and the height
  // of a line of text at the GUI scale chosen for it (whole, and the window's 640 x 360 count).
  auto each = [&](const std::function<void(size_t, int, int, int)>& take) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      game.Open(sizes[i]);
      SCOPED_TRACE(std::to_string(sizes[i].w) + " x " + std::to_string(sizes[i].h) + (sizes[i].full ? " full screen" : ""));
      const double scale = game.Scale();
      EXPECT_EQ(scale, ExpectedScale(sizes[i])) << "the GUI scale";
      take(i, sizes[i].w, sizes[i].h, int(kfl::real(game.B("string_height", {S("A")})) * scale));
    }
  };
  for (int i = 0; i < 900 && !(game.g.Game().Instances("obj_main_menu").size() == 1 && game.Idle()); ++i) EXPECT_TRUE(game.Step());
  // The words the title menu and the pause menu share, unselected (drawn at the GUI scale): the
  // title's right-aligned column starts them on whole pixels, the pause menu centres them on
  // its layer's odd width, at half pixels. Each must look the same in both, every column and
  // row of its glyphs kept.
  const char* shared[] = {"SETTINGS", "CONTROLS", "EXIT GAME"};
  std::vector<std::vector<std::string>> title_words(sizes.size());
  each([&](size_t i, int w, int h, int) {
    // The title: its picture under the menu, held still between the two frames.
    game.Title();
    for (const char* held : {"man_frame", "tree_angle", "anglespd", "k1", "k2"}) game.g.SetInstanceMember("obj_main_menu", held, 0.0);
    Shot s = game.Take("scene_title_screen", false);
    ExpectInside(s, s.All(), "the title scene");
    // START, SETTINGS, CREDITS, CONTROLS, EXIT GAME at the bottom right.
    const std::vector<Box> menu = s.Bands({w * 3 / 4, h * 6 / 10, w, h});
    EXPECT_EQ(menu.size(), 5u) << "the title menu's rows";
    if (menu.size() == 5) title_words[i] = {Look(s, menu[1]), Look(s, menu[3]), Look(s, menu[4])};
    for (const Box& row : menu) ExpectReadable(s, row, "a title menu row");
    // The version text at the bottom left, dimmer than the menu but read at 3:1.
    const std::vector<Box> version = s.Bands({0, h * 3 / 4, w / 4, h});
    EXPECT_FALSE(version.empty()) << "the version's row, the lowest";
    if (!version.empty()) ExpectReadable(s, version.back(), "the version text", 3.0);
    rows[i].push_back(std::move(s));
  });
  // The backdrop scenes: the rows of each centred column apart, as many as the scene has.
  struct Rows {
    const char* scene;
    bool title;  // a title over a menu
  };
  for (const Rows& r : {Rows{"scene_settings", true}, {"scene_controls", false}, {"scene_credits", false}, {"scene_paused", true}}) {
    game.Show(r.scene, 2);
    each([&](size_t i, int w, int h, int line) {
      Shot s = game.Take(r.scene, true);
      ExpectInside(s, s.All(), r.scene);
      if (r.title) {
        // The title's band stands alone above the menu's (whose rows touch, as the menu spaces them).
        const std::vector<Box> bands = s.Bands({0, 0, w, h});
        EXPECT_GE(bands.size(), 2u) << r.scene;
        if (!bands.empty()) {
          EXPECT_LE(bands[0].Height(), 3 * line) << r.scene << ": the title alone";
        }
      }
      if (std::string(r.scene) == "scene_settings" && !s.Bands({0, 0, w, h}).empty()) {
        // The block of captions and their controls under the title (the back button shares the
        // title's rows) as far from the window's left edge as from its right, to a GUI pixel.
        const Box block = s.Ink({0, s.Bands({0, 0, w, h})[0].b, w, h});
        ASSERT_FALSE(block.Empty()) << "the settings block drawn";
        EXPECT_LE(std::abs(block.l - (w - block.r)), int(game.Scale()))
            << "the settings block centred: " << block.l << " from the left, " << w - block.r << " from the right";
        ExpectArrowsPointOutwards(s, block);
      }
      if (std::string(r.scene) == "scene_controls" && !s.Bands({0, 0, w, h}).empty()) {
        // The title's keyboard before "CONTROLS ": its keys read on the backdrop at 3:1.
        const Box band = s.Bands({0, 0, w, h})[0];
        const Box title = s.Ink({w / 4, band.t, w, band.b});
        const int icon = int(kfl::real(game.B("sprite_get_width", {double(asset::spr_controls_keyboard)})) * game.Scale());
        ExpectReadable(s, {title.l, band.t, title.l + icon - int(game.Scale()), band.b}, "the controls title's keyboard", 3.0, true);
      }
      if (std::string(r.scene) == "scene_paused" && title_words[i].size() == 3) {
        // PAUSED, RESUME, RESTART, BACK TO MAIN MENU, SETTINGS, CONTROLS, EXIT GAME down the middle.
        const std::vector<Box> menu = s.Bands({w / 4, 0, w * 3 / 4 + 1, h});
        EXPECT_EQ(menu.size(), 7u) << "the pause scene's rows";
        for (const Box& row : menu) ExpectReadable(s, row, "a pause menu row");
        for (size_t k = 0; k < 3 && menu.size() == 7; ++k)
          EXPECT_EQ(Look(s, menu[4 + k]), title_words[i][k]) << shared[k] << " in the pause menu, then in the title's";
      }
      rows[i].push_back(std::move(s));
    });
  }
  // Game over, its rows counted up (at the smallest size): the title and the subtitle centred,
  // the six statistics at the left and the menu at the bottom right, none over another, with a
  // line of text at least between the subtitle (the longest of them) and the first statistic.
  // "GAME OVER" is 8 GUI pixels high, so 8 window pixels a GUI scale.
  game.Open(sizes[0]);
  game.Show("scene_gameover", 150);
  {
    time_testing::GameStructs& s = game.g.S();
    const Value group = game.g.Call("gui", "get_scene_element", {S("scene_gameover"), S("gameover_subtitle")});
    const Value subtitles = s.Member(group, "elements");
    Value longest;
    size_t most = 0;
    for (int k = 0; k < kfl::to_int(s.Builtin("array_length", {subtitles})); ++k) {
      const Value e = s.Builtin("array_get", {subtitles, double(k)});
      const size_t n = BootedGame::Show(s.Member(e, "text")).size();
      if (n > most) most = n, longest = e;
    }
    EXPECT_EQ(most, 48u) << "the longest subtitle";
    s.SetMember(group, "selected_element", longest);
  }
  std::vector<int> title_heights;
  each([&](size_t i, int w, int h, int line) {
    Shot s = game.Take("scene_gameover", true);
    ExpectInside(s, s.All(), "the game-over scene");
    const std::vector<Box> heads = s.Bands({w * 4 / 10, 0, w * 6 / 10 + 1, h});
    EXPECT_EQ(heads.size(), 2u) << "the title and the subtitle";
    const Box title = heads.empty() ? Box{} : s.Ink({0, heads[0].t, w, heads[0].b});
    // The subtitle's box from its right half, as it is centred: a pixel wider each side, and a
    // glyph cell more at the left (its first and last glyphs' ink sit differently in their cells).
    const Box right = heads.size() < 2 ? Box{} : s.Ink({w / 2, heads[1].t, w, heads[1].b});
    const Box subtitle = right.Empty() ? Box{} : Box{w - 1 - right.r - line / 2, right.t, right.r + 1, right.b};
    const std::vector<Box> stats = s.Bands({0, title.b, subtitle.Empty() ? w * 4 / 10 + 1 : subtitle.l, h});
    EXPECT_EQ(stats.size(), 6u) << "six statistics left of the subtitle";
    const Box menu = s.Ink({w * 6 / 10 + 1, stats.empty() ? 0 : stats[0].t, w, h});
    EXPECT_FALSE(title.Overlaps(subtitle)) << "the subtitle under the title";
    EXPECT_EQ(title.Height(), 8 * ExpectedScale(sizes[i])) << "GAME OVER's height";
    title_heights.push_back(title.Height());
    if (!stats.empty() && !subtitle.Empty()) {
      EXPECT_GE(stats[0].t - subtitle.b, line) << "a line of text between the subtitle and the first statistic";
    }
    for (size_t k = 0; k < stats.size(); ++k) {
      EXPECT_FALSE(stats[k].Overlaps(menu)) << "statistic " << k << " under the menu";
      EXPECT_FALSE(stats[k].Overlaps(subtitle)) << "statistic " << k << " under the subtitle";
      EXPECT_FALSE(stats[k].Overlaps(title)) << "statistic " << k << " under the title";
    }
    rows[i].push_back(std::move(s));
  });
  // Never smaller in a larger window.
  for (size_t a = 0; a < title_heights.size(); ++a)
    for (size_t b = 0; b < title_heights.size(); ++b)
      if (sizes[a].w <= sizes[b].w && sizes[a].h <= sizes[b].h) {
        EXPECT_LE(title_heights[a], title_heights[b]) << sizes[a].w << " x " << sizes[a].h << " against " << sizes[b].w << " x " << sizes[b].h;
      }
  game.Open(world_sizes.empty() ? sizes[0] : world_sizes[0]);
  game.ToLevel();
  // The HUD with the longest notice the level makes, shown for a minute (every size sees it at
  // rest). The world moves between two frames, so the HUD's parts are found by their colours:
  // the hearts at the top left, the notice's panel at the top centre and the frame-rate
  // readout at the top right, inside the window and apart. The world's pictures come first,
  // while the level is as young as in a game opened at their size.
  game.g.S().Script("scr_create_notification", {S("darkness falls. pirates rise. survive till dawn."), 60.0});
  EXPECT_TRUE(game.Step(60));
  if (world && !world_sizes.empty()) world->push_back(TheSeaAndItsCreatures(game));
  each([&](size_t i, int w, int h, int) {
    Shot s = game.Take("scene_hud", true);
    auto by_colour = [&](const uint8_t (&c)[3], Box region) {
      Box out;
      for (int y = region.t; y < region.b; ++y)
        for (int x = region.l; x < region.r; ++x) {
          const uint8_t* p = &s.px[(size_t(y) * size_t(w) + size_t(x)) * 4];
          if (std::abs(p[0] - c[0]) <= 4 && std::abs(p[1] - c[1]) <= 4 && std::abs(p[2] - c[2]) <= 4) out.Add(x, y);
        }
      return out;
    };
    const uint8_t heart[3] = {224, 32, 64}, panel[3] = {184, 168, 204}, readout[3] = {245, 240, 225};
    const Box hearts = by_colour(heart, {0, 0, w, h}), notices = by_colour(panel, {0, 0, w, h});
    const Box fps = by_colour(readout, {w / 2, 0, w, h / 2 + 1});
    ExpectInside(s, hearts, "the hearts");
    ExpectInside(s, notices, "the notice");
    ExpectInside(s, fps, "the frame-rate readout");
    EXPECT_FALSE(hearts.Overlaps(notices)) << "the notice clear of the hearts";
    EXPECT_FALSE(fps.Overlaps(notices)) << "the notice clear of the readout";
    rows[i].push_back(std::move(s));
  });
  // The world at the other sizes from a level started in their window, as a game opened there
  // starts it (a level whose window changes keeps what its start made for the old size: the
  // kraken is not drawn).
  for (size_t i = 1; world && i < world_sizes.size(); ++i) {
    game.Open(world_sizes[i]);
    game.B("room_restart");
    EXPECT_TRUE(game.Step());
    for (int k = 0; k < 600 && game.g.Game().Instances("obj_level_controller").size() != 1; ++k) EXPECT_TRUE(game.Step());
    EXPECT_TRUE(game.Step(2));
    world->push_back(TheSeaAndItsCreatures(game));
  }
  // Last, as it sets the day: the shop, in the last window's level.
  if (world && !world->empty()) world->back().push_back(TheShopByDay(game));
  return rows;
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

// Every scene at the seven sizes and full screen on a 1920 x 1080 display, a row each at half its
// size (contact_sheet_scenes.png, beside the data file), and the level's world at the two windows
// the game opens on a 1280 x 720 and a 1920 x 1080 display: the sea to the view's edges at the
// room's east and south edges, the kraken and a parrot in play, and in the second the shop's
// prompts by day (gui_world_<size>.png). Every row is also written whole (gui_fits_<size>.png,
// gui_fits_full_screen_1920x1080.png).
TEST(GuiFits, EverySceneAtSixSizesAndFullScreenAndTheWorldInTheWindowsTheGameOpens) {
  const std::vector<Window> sizes(std::begin(kSizes), std::end(kSizes)), opened = {k960, k1440};
  std::vector<std::vector<Shot>> world;
  const std::vector<std::vector<Shot>> rows = EveryScene(sizes, &world, opened);
  int width = 0, height = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    width = std::max(width, int(rows[i].size()) * (sizes[i].w / 2 + 8));
    height += sizes[i].h / 2 + 8;
  }
  Art::CImage sheet(width, height);
  int top = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    Paste(sheet, rows[i], top, 2);
    top += sizes[i].h / 2 + 8;
    WriteRow(rows[i], sizes[i], sizes[i].full ? "gui_fits_full_screen_" : "gui_fits_");
  }
  Write(sheet, KF_SCENE_SHEET);
  for (size_t i = 0; i < world.size(); ++i) WriteRow(world[i], opened[i], "gui_world_");
}

// The wavy menu effect on, as a game starts with it, at the GUI scales 2, 3 and 4 (the windows
// of a 1707 x 960, a 2560 x 1440 and a 3414 x 1920 display): the game-over scene over a second
// of its waves, a frame every four. Every GUI pixel stays a block of scale x scale window pixels
// of one colour, so rows move by whole GUI pixels; "GAME OVER" keeps its 8 GUI pixels of height
// in its rows; and each of its rows stands a GUI pixel or more off where the scene drew it (the
// same frame without the effect) at some moment of the second.
TEST(GuiFits, TheWavyEffectMovesRowsByWholeGuiPixels) {
  SaveArea area;
  Game game(area);
  for (int i = 0; i < 900 && !(game.g.Game().Instances("obj_main_menu").size() == 1 && game.Idle()); ++i) ASSERT_TRUE(game.Step());
  const Window sizes[] = {{1707, 960, 1280, 720}, {2560, 1440, 1920, 1080}, {3414, 1920, 2560, 1440}};
  constexpr int kRed[3] = {192, 63, 58};
  game.Show("scene_gameover", 2);
  for (const Window& win : sizes) {
    game.Open(win);
    const int scale = ExpectedScale(win), w = win.w, h = win.h;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ASSERT_EQ(game.Scale(), scale);
    auto red = [&](const std::vector<uint8_t>& px, int x, int y) {
      const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      return std::abs(p[0] - kRed[0]) <= 24 && std::abs(p[1] - kRed[1]) <= 24 && std::abs(p[2] - kRed[2]) <= 24;
    };
    // The title without the effect: its box, and where each of its GUI rows starts.
    game.g.S().SetMember(game.g.Global("settings"), "wavy_menu", false);
    const std::vector<uint8_t> still = game.Frame();
    ASSERT_EQ(still.size(), size_t(w) * size_t(h) * 4);
    Box title;
    for (int y = 0; y < h / 3; ++y)
      for (int x = 0; x < w; ++x)
        if (red(still, x, y)) title.Add(x, y);
    ASSERT_EQ(title.Height(), 8 * scale) << "GAME OVER's height without the effect";
    auto row_start = [&](const std::vector<uint8_t>& px, int y) {
      for (int x = 0; x < w; ++x)
        if (red(px, x, y)) return x;
      return -1;
    };
    std::vector<bool> moved(8, false);
    game.g.S().SetMember(game.g.Global("settings"), "wavy_menu", true);
    for (int frame = 0; frame < 60; frame += 4) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const std::vector<uint8_t> px = game.Frame();
      ASSERT_EQ(px.size(), still.size());
      EXPECT_TRUE(game.Step(3));
      int split = 0;
      for (int by = 0; by + scale <= h; by += scale)
        for (int bx = 0; bx + scale <= w; bx += scale) {
          const uint8_t* first = &px[(size_t(by) * size_t(w) + size_t(bx)) * 4];
          bool one = true;
          for (int y = by; y < by + scale && one; ++y)
            for (int x = bx; x < bx + scale && one; ++x)
              for (size_t c = 0; c < 3; ++c) one = one && std::abs(px[(size_t(y) * size_t(w) + size_t(x)) * 4 + c] - first[c]) <= 8;
          split += !one;
        }
      EXPECT_EQ(split, 0) << "GUI pixels split between window pixels";
      // The title's ink, looked for two GUI pixels beyond its rows: in the same rows.
      Box wavy;
      for (int y = title.t - 2 * scale; y < title.b + 2 * scale; ++y)
        for (int x = 0; x < w; ++x)
          if (red(px, x, y)) wavy.Add(x, y);
      EXPECT_EQ(wavy.t, title.t) << "GAME OVER's top";
      EXPECT_EQ(wavy.b, title.b) << "GAME OVER's bottom";
      for (int row = 0; row < 8; ++row) {
        const int y = title.t + row * scale, was = row_start(still, y), now = row_start(px, y);
        if (was < 0 || now < 0) continue;
        EXPECT_EQ((now - was) % scale, 0) << "row " << row << " moved " << now - was << " window pixels";
        if (std::abs(now - was) >= scale) moved[size_t(row)] = true;
      }
    }
    for (int row = 0; row < 8; ++row) EXPECT_TRUE(moved[size_t(row)]) << "row " << row << " of GAME OVER never moved";
  }
}

// The next launch of a game whose full screen was saved, on an X server with no window manager
// (Xvfb alone, as CI runs it), which cannot grant it: the game asks again, is refused, and shows
// the title's menu in the window it has (three quarters of the display), its GUI sized to that
// window, and FULL SCREEN reads what is true.
TEST(GuiFits, FullScreenNotGrantedLeavesTheTitleAndItsMenuInTheWindow) {
  KF_REQUIRE_XVFB();
  XvfbServer server;
  ASSERT_TRUE(server.Start("1920x1080x24"));
  DisplayScope scope(server.Display());
  SaveArea area;
  area.Write("save.ini", "[settings]\nfullscreen=\"1.000000\"\n");
  BootedGame g(area, {"-realgraphics", "-displaysize", "1920x1080"});
  g.S().SetMember(g.Global("settings"), "wavy_menu", false);
  auto idle = [&] { return g.Game().Instances("obj_main_menu").size() == 1 && kfl::real(g.Of("gui", "state")) == 3; };
  for (int i = 0; i < 900 && !idle(); ++i) ASSERT_TRUE(g.Game().Step(1));
  ASSERT_TRUE(idle()) << "the title menu shown";
  ASSERT_TRUE(g.Game().Step(30));
  auto num = [&](const char* name) { return kfl::real(g.S().Builtin(name, {})); };
  EXPECT_FALSE(kfl::truthy(g.S().Builtin("window_get_fullscreen", {})));
  EXPECT_EQ(num("window_get_width"), 1440);
  EXPECT_EQ(num("window_get_height"), 810);
  EXPECT_EQ(kfl::real(g.Of("gui", "gui_scale")), 2);
  EXPECT_EQ(num("display_get_gui_width"), 720);
  EXPECT_EQ(num("display_get_gui_height"), 405);
  // The title's menu drawn inside the window, at its bottom right.
  const std::vector<uint8_t> shown = pictures::Screen(1440, 810).rgba;
  ASSERT_EQ(shown.size(), size_t(1440) * 810 * 4);
  const Value state = g.Of("gui", "state");
  g.S().SetMember(g.Global("gui"), "state", 0.0);
  ASSERT_TRUE(g.Game().Step(1));
  const std::vector<uint8_t> bare = pictures::Screen(1440, 810).rgba;
  g.S().SetMember(g.Global("gui"), "state", state);
  Box menu;
  for (int y = 810 * 6 / 10; y < 810; ++y)
    for (int x = 1440 * 3 / 4; x < 1440; ++x)
      for (size_t c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * 1440 + size_t(x)) * 4 + c;
        if (i < bare.size() && std::abs(int(shown[i]) - int(bare[i])) > 8) menu.Add(x, y);
      }
  ASSERT_FALSE(menu.Empty()) << "the title menu drawn";
  EXPECT_LT(menu.r, 1440);
  EXPECT_LT(menu.b, 810);
}

}  // namespace GuiFits_test
