// The player's interaction step in the running game: 40 static actors around the player, each
// with a handler offering one interaction (the nearest four shown nothing, the rest in range),
// and one step: scr_handle_interactions plus the 40 handlers' steps. Against it, in the same run,
// plain C++ that finds the nearest of 40 points and tests a press against its range.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "testing/GameRun.h"
#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_handle_interactions);

namespace {

constexpr int kCandidates = 40;

KFL_FN(kfl_Script_b_set_state_ext) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["substate"_v] = a[1];
  return f.ret(true);
}
KFL_FN(kfl_Script_b_input_name) {
  kfl::Frame f(code, self, other, result);
  return f.ret("E"_s);
}
// The stand-in input's step (the game's controller steps the input every frame) and the actors'
// model, never queued, placed and cleaned up for nothing (a static actor's Step places it; only
// a descendant makes a real one).
KFL_FN(kfl_Script_b_nothing) {
  kfl::Frame f(code, self, other, result);
  return f.ret(true);
}
KFL_FN(kfl_Script_b_hidden) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

constexpr auto Text = BenchGame_Text;
kfl::Value Fn(ScriptFunction fn) {
  kfl::Value v;
  MakeMethodValue(v.raw(), fn, nullptr);
  return v;
}

constexpr auto Game = BenchRun_FixedClockGame;

void BM_InteractionStep(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  kfl::Value input = BenchGame_Builtin("json_parse", {Text("{\"interact\": false, \"interact_held\": false}")});
  BenchGame_Builtin("struct_set", {input, Text("get_action_input_name"), Fn(kfl_Script_b_input_name)});
  BenchGame_Builtin("struct_set", {input, Text("step"), Fn(kfl_Script_b_nothing)});
  BenchGame_Builtin("variable_global_set", {Text("input"), input});
  kfl::Value model = BenchGame_Builtin("json_parse", {Text("{\"is_in_render_queue\": false}")});
  BenchGame_Builtin("struct_set", {model, Text("set"), Fn(kfl_Script_b_nothing)});
  BenchGame_Builtin("struct_set", {model, Text("cleanup"), Fn(kfl_Script_b_nothing)});
  const double player = kfl::real(BenchGame_Builtin("instance_create_depth", {500.0, 500.0, 0.0, double(kfl::asset::obj_prop_parent)}));
  kfl::Value states = BenchGame_Builtin("json_parse", {Text("{\"substate\": \"movable\"}")});
  BenchGame_Builtin("struct_set", {states, Text("set_state_ext"), Fn(kfl_Script_b_set_state_ext)});
  BenchGame_Builtin("variable_instance_set", {player, Text("states"), states});
  // The step measures from the pirate's box at rest, which his scaler keeps.
  kfl::Value scaler = BenchGame_Builtin("json_parse", {Text("{\"basexscale\": 1, \"baseyscale\": 1}")});
  BenchGame_Builtin("variable_instance_set", {player, Text("scaler"), scaler});
  std::vector<kfl::Value> handlers;
  std::vector<double> ids;
  const kfl::Value undefined;
  for (int i = 0; i < kCandidates; ++i) {
    const double a = i * 2 * M_PI / kCandidates, r = 4.0 + i;
    const double id = kfl::real(BenchGame_Builtin(
        "instance_create_depth", {500 + r * std::cos(a), 500 + r * std::sin(a), 0.0, double(kfl::asset::obj_prop_actor_static)}));
    kfl::Value h = BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("InteractionHandler"))), {64.0});
    BenchGame_Call(h, "add_interaction", {Text("use"), false, undefined, undefined, undefined,
                                          i < 4 ? Fn(kfl_Script_b_hidden) : undefined});
    BenchGame_Builtin("variable_instance_set", {id, Text("interaction_handler"), h});
    BenchGame_Builtin("variable_instance_set", {id, Text("zmodel"), model});
    handlers.push_back(h);
    ids.push_back(id);
  }
  game.Step(1);
  CInstance* self = reinterpret_cast<CInstance*>(BenchGame_Builtin("@@GetInstance@@", {player}).raw()->m_pObj);
  for (auto _ : state) {
    RValue out;
    RValue_SetUndefined(&out);
    kfl_Script_scr_handle_interactions(self, self, &out, 0, nullptr);
    RValue_Destroy(&out);
    for (const kfl::Value& h : handlers) BenchGame_Call(h, "step");
  }
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  BenchGame_Builtin("instance_destroy", {player});
  state.counters["candidates"] = kCandidates;
}
BENCHMARK(BM_InteractionStep)->Unit(benchmark::kMicrosecond);

// Nearest of 40 points and a press against its range, with a cooldown counter per point.
void BM_PlainNearestScan(benchmark::State& state) {
  struct Point {
    double x, y, range, cooldown;
  };
  std::vector<Point> points;
  for (int i = 0; i < kCandidates; ++i) {
    const double a = i * 2 * M_PI / kCandidates, r = 4.0 + i;
    points.push_back({500 + r * std::cos(a), 500 + r * std::sin(a), 64, 0});
  }
  bool pressed = false;
  int used = 0;
  for (auto _ : state) {
    pressed = !pressed;
    int nearest = -1;
    double best = 64;
    for (int i = 0; i < kCandidates; ++i) {
      Point& p = points[size_t(i)];
      p.cooldown = std::max(0.0, p.cooldown - 1.0 / 60);
      const double d = std::hypot(p.x - 500, p.y - 500);
      if (d <= best) best = d, nearest = i;
    }
    if (nearest >= 0 && pressed && points[size_t(nearest)].cooldown <= 0 && best <= points[size_t(nearest)].range) {
      points[size_t(nearest)].cooldown = 0.1;
      ++used;
    }
    benchmark::DoNotOptimize(used);
  }
  state.counters["candidates"] = kCandidates;
}
BENCHMARK(BM_PlainNearestScan)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
