// One heads-up-display frame of the GUI: the controller's predraw, step and draw_gui on a scene of
// hearts and a column of two counting stats (coins and kills, "x" and the number beside their
// icons), through the game's compiled code; against the same built-in calls (the surface, the
// alignments, the sprites, the outlined texts and their measures) issued from plain C++ with the
// counting and the text formatting done in C++. The game's own data file on the headless OpenGL
// device; the times are the CPU side of the frame (the GPU idle before and after).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Before FrameTiming.h, whose template clears the target.
#include "graphics/surface/RenderTarget.h"

#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "graphics/display/Display.h"
#include "testing/GameRun.h"

KFL_DECLARE(kfl_Script_GUIController);
KFL_DECLARE(kfl_Script_GUIScene);
KFL_DECLARE(kfl_Script_GUIElementHearts);
KFL_DECLARE(kfl_Script_GUIElementIncrementalStat);
KFL_DECLARE(kfl_Script_GUIElementGroupVertical);
KFL_DECLARE(kfl_Script_Stat);

namespace {

constexpr double kHeartFull = 21, kHeartEmpty = 23, kCoin = 24, kKill = 26;
constexpr int kPeriod = 120;  // frames between changes of the counted values

constexpr auto Text = BenchGame_Text;

struct Hud {
  bool ok = false;
  std::unique_ptr<CGameRun> game;
  IGraphicsDevice* device = nullptr;
  kfl::Value gui, hp, coins, kills;
  int frame = 0;
};

Hud& GetHud() {
  static Hud hud = [] {
    Hud h;
    h.game = std::make_unique<CGameRun>(KF_GAME_DATA, std::vector<std::string>{"-realgraphics", "-fixedclock"});
    if (!h.game->Loaded()) return h;
    h.device = Display_GetDevice();
    BenchGame_Builtin("draw_set_font", {0.0});
    h.gui = BenchGame_New(kfl_Script_GUIController_code, {2.0});
    BenchGame_Call(h.gui, "update_gui_size");
    h.hp = BenchGame_New(kfl_Script_Stat_code, {3.0, 5.0});
    h.coins = BenchGame_New(kfl_Script_Stat_code, {0.0, 999.0});
    h.kills = BenchGame_New(kfl_Script_Stat_code, {0.0, 999.0});
    kfl::Value scene = BenchGame_New(kfl_Script_GUIScene_code, {Text("scene_hud")});
    kfl::Value hearts = BenchGame_New(kfl_Script_GUIElementHearts_code, {kHeartFull, kHeartEmpty, h.hp});
    kfl::Value column = BenchGame_Builtin("array_create", {0.0});
    BenchGame_Builtin("array_push", {column, BenchGame_New(kfl_Script_GUIElementIncrementalStat_code, {kCoin, h.coins, Text("x")})});
    BenchGame_Builtin("array_push", {column, BenchGame_New(kfl_Script_GUIElementIncrementalStat_code, {kKill, h.kills, Text("x")})});
    kfl::Value stats = BenchGame_New(kfl_Script_GUIElementGroupVertical_code, {column});
    BenchGame_Call(scene, "add_gui_element", {Text("hearts"), hearts, 1.0, 1.0});
    BenchGame_Call(scene, "add_gui_element", {Text("stats"), stats, 1.0, 2.0});
    BenchGame_Call(h.gui, "add_scene", {scene, true});
    // Globals keep them from the collector.
    BenchGame_Builtin("variable_global_set", {Text("t_hud_gui"), h.gui});
    BenchGame_Builtin("variable_global_set", {Text("t_hud_hp"), h.hp});
    BenchGame_Builtin("variable_global_set", {Text("t_hud_coins"), h.coins});
    BenchGame_Builtin("variable_global_set", {Text("t_hud_kills"), h.kills});
    h.ok = h.device != nullptr;
    return h;
  }();
  return hud;
}

// The counted values move every kPeriod frames, so that the stats count most of the time.
double Target(int frame, double scale) { return (frame / kPeriod) % 2 ? 0 : scale; }

void FrameCompiled(Hud& h) {
  if (h.frame % kPeriod == 0) {
    BenchGame_Builtin("struct_set", {h.coins, Text("value"), Target(h.frame, 500)});
    BenchGame_Builtin("struct_set", {h.kills, Text("value"), Target(h.frame, 40)});
  }
  ++h.frame;
  BenchGame_Call(h.gui, "predraw");
  BenchGame_Call(h.gui, "step");
  BenchGame_Call(h.gui, "draw_gui", {false});
  VertexBuilder_Flush();
}

// ---------------------------------------------------------------- the same calls from C++

struct Calls {
  int fn(const char* name) {
    const int i = Function_FindBuiltin(name);
    ok = ok && i >= 0;
    return i;
  }
  kfl::Value call(int index, std::initializer_list<kfl::Value> args = {}) {
    RValue* p[16];
    int n = 0;
    for (const kfl::Value& v : args) p[n++] = const_cast<RValue*>(v.raw());
    kfl::Value out;
    CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), n, index, p);
    return out;
  }
  bool ok = true;
  int gui_w = fn("display_get_gui_width"), gui_h = fn("display_get_gui_height");
  int exists = fn("surface_exists"), surf_w = fn("surface_get_width"), surf_h = fn("surface_get_height");
  int create = fn("surface_create"), target = fn("surface_set_target"), clear = fn("draw_clear_alpha");
  int reset = fn("surface_reset_target"), draw_surface = fn("draw_surface_ext");
  int halign = fn("draw_set_halign"), valign = fn("draw_set_valign"), get_halign = fn("draw_get_halign"),
      get_valign = fn("draw_get_valign");
  int sprite_w = fn("sprite_get_width"), sprite_h = fn("sprite_get_height"), general = fn("draw_sprite_general");
  int part = fn("draw_sprite_part_ext"), text_w = fn("string_width"), text_h = fn("string_height");
  int colour = fn("draw_set_colour"), alpha = fn("draw_set_alpha"), text = fn("draw_text_transformed");
};

struct PlainStat {
  double shown = 0, previous = 0, dir = 1, speed = 0;
  char line[32] = "x0";
  void Step(double target, double dt) {
    if (std::fabs(target - previous) > 0.00001) {
      const double diff = target - shown;
      speed = std::max(std::fabs(diff) * 0.2, 2.0);
      dir = diff > 0 ? 1 : diff < 0 ? -1 : 0;
      previous = target;
    }
    const double amount = speed * dt * 0.000001;
    if (dir > 0) shown = std::min(shown + amount, target);
    else if (dir < 0) shown = std::max(shown - amount, target);
    std::snprintf(line, sizeof line, "x%.0f", std::nearbyint(shown));
  }
};

struct Plain {
  Calls c;
  kfl::Value surface = -1.0;
  PlainStat coins, kills;
  int frame = 0;
  double heart_frame = 0, heart_speed = 0;  // the full heart's animation, as its sprite part steps it
};

// A sprite beside its outlined text, measured and placed as the text-with-sprite script does.
void SpriteWithText(Calls& c, double sprite, const char* line, double x, double y, double scale) {
  const kfl::Value t = Text(line);
  const double tw = kfl::real(c.call(c.text_w, {t})), th = kfl::real(c.call(c.text_h, {t}));
  const double sp = kfl::real(c.call(c.text_w, {Text(" ")})) * scale;
  const double sw = kfl::real(c.call(c.sprite_w, {sprite})), sh = kfl::real(c.call(c.sprite_h, {sprite}));
  (void)tw;
  const double tx = x + sw * scale + sp, sy = y + (th / 2 - sh / 2) * scale;
  c.call(c.part, {sprite, 0.0, 0.0, 0.0, sw, sh, x, sy, scale, scale, 16777215.0, 1.0});
  c.call(c.colour, {1381653.0});
  c.call(c.alpha, {1.0});
  static const int offsets[8][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}};
  for (const auto& o : offsets) c.call(c.text, {tx + o[0] * scale, y + o[1] * scale, t, scale, scale, 0.0});
  c.call(c.colour, {16777215.0});
  c.call(c.text, {tx, y, t, scale, scale, 0.0});
}

void FramePlain(Plain& p) {
  Calls& c = p.c;
  const double coins_target = Target(p.frame, 500), kills_target = Target(p.frame, 40);
  ++p.frame;
  // predraw: the sizes and spacings of the frame.
  const double w = kfl::real(c.call(c.gui_w)) + 1, h = kfl::real(c.call(c.gui_h)) + 1;
  const double space_h = std::nearbyint(std::max(w, 360.0) * 0.015625), space_v = std::nearbyint(std::max(h, 640.0) * 0.03125);
  // step: the hearts' icon and the two counts.
  p.heart_frame = std::fmod(p.heart_frame + p.heart_speed, 1.0);
  p.coins.Step(coins_target, 16666.67);
  p.kills.Step(kills_target, 16666.67);
  // draw_gui: the surface, the two placed elements, the surface drawn.
  if (kfl::truthy(c.call(c.exists, {p.surface}))) {
    c.call(c.surf_w, {p.surface});
    c.call(c.surf_h, {p.surface});
  } else {
    p.surface = c.call(c.create, {w, h});
  }
  c.call(c.target, {p.surface});
  c.call(c.clear, {0.0, 0.0});
  const double scale = 2;
  c.call(c.halign, {0.0});
  c.call(c.valign, {0.0});
  c.call(c.get_halign);
  c.call(c.get_valign);
  const double hw = kfl::real(c.call(c.sprite_w, {kHeartFull}));
  const double ew = kfl::real(c.call(c.sprite_w, {kHeartEmpty}));
  for (int i = 0; i < 5; ++i) {
    const double sprite = i < 3 ? kHeartFull : kHeartEmpty;
    const double sh = kfl::real(c.call(c.sprite_h, {sprite}));
    c.call(c.general, {sprite, i < 3 ? p.heart_frame : 0.0, 0.0, 0.0, i < 3 ? hw : ew, sh, space_h + hw * i * scale, space_v,
                       scale, scale, 0.0, 16777215.0, 16777215.0, 16777215.0, 16777215.0, 1.0});
  }
  c.call(c.halign, {0.0});
  c.call(c.valign, {0.0});
  c.call(c.get_halign);
  c.call(c.get_valign);
  const double gap = std::max(scale, std::floor(space_v * 0.5));
  double y = space_v + 24 + space_v;
  SpriteWithText(c, kCoin, p.coins.line, 2 * space_h, y, scale);
  y += 24 + gap;
  SpriteWithText(c, kKill, p.kills.line, 2 * space_h, y, scale);
  c.call(c.reset);
  c.call(c.draw_surface, {p.surface, 0.0, 0.0, 1.0, 1.0, 0.0, -1.0, 1.0});
  VertexBuilder_Flush();
}

void BM_HudFrameCompiled(benchmark::State& state) {
  Hud& h = GetHud();
  if (!h.ok) {
    state.SkipWithError("the game did not start on the OpenGL device");
    return;
  }
  Bench_TimeFrames(state, h.device, false, [&h] { FrameCompiled(h); });
}

void BM_HudFramePlain(benchmark::State& state) {
  Hud& h = GetHud();
  static Plain p;
  if (!h.ok || !p.c.ok) {
    state.SkipWithError("the game did not start on the OpenGL device");
    return;
  }
  Bench_TimeFrames(state, h.device, false, [] { FramePlain(p); });
}
BENCHMARK(BM_HudFrameCompiled)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HudFramePlain)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Hud& h = GetHud();
  if (h.ok) BenchGame_Call(h.gui, "cleanup");
  h.gui = h.hp = h.coins = h.kills = kfl::Value();
  h.game.reset();
  return 0;
}
