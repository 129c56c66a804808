// Resting coins in the running game: the Step of 100 coins lying on a flat room_colmesh (their
// state machines, the mover through the capsule collider, the bob, the nearest-target search
// and its two distance tests), each coin's Step event performed outside the frame, against plain C++ doing
// the same nearest search and distance tests over 100 points, in the same run. The colliders'
// share is the third figure: the 100 capsules' get_avoid_position calls alone. The coins' target
// is a plain object whose one instance stands far off (the player object's own events are not
// part of this), and their cooldown is over.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "testing/GameRun.h"
#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

namespace {

constexpr int kCoins = 100;

constexpr auto Text = BenchGame_Text;

constexpr auto Game = BenchRun_FixedClockGame;

kfl::Value Global(const char* name) { return kfl::Value(kfl::Ref(Game().Global(name))); }
kfl::Value Get(double id, const char* name) { return BenchGame_Builtin("variable_instance_get", {id, Text(name)}); }
void Set(double id, const char* name, const kfl::Value& v) { BenchGame_Builtin("variable_instance_set", {id, Text(name), v}); }
CInstance* Instance(double id) {
  return reinterpret_cast<CInstance*>(BenchGame_Builtin("@@GetInstance@@", {id}).raw()->m_pObj);
}
// The instance's Step event as the frame runs it (event_perform(ev_step, ev_step_normal)), so
// that its inherited Steps run too.
void StepEvent(CInstance* self) {
  static const int32_t perform = Function_FindBuiltin("event_perform");
  RValue args[2];
  RValue_SetReal(&args[0], 3);
  RValue_SetReal(&args[1], 0);
  RValue* p[2] = {&args[0], &args[1]};
  RValue out;
  RValue_SetUndefined(&out);
  CallBuiltinByIndex(self, self, &out, 2, perform, p);
}

// The coins at rest on a floor at height 0, 10 by 10 pixels apart, with no lifetime; the far
// target; the level's renderer and collision mesh.
struct Coins {
  std::vector<double> ids;
  double target = -4;
  Coins() {
    BenchGame_Builtin("variable_global_set", {Text("renderer"), BenchGame_NewOf(Global("Renderer"), {1.0, false, false})});
    kfl::Value colmesh = BenchGame_NewOf(Global("Colmesh"), {});
    BenchGame_Call(colmesh, "add_triangle", {BenchGame_Builtin("json_parse", {Text("[-64, -64, 0, 512, -64, 0, 512, 512, 0]")})});
    BenchGame_Call(colmesh, "add_triangle", {BenchGame_Builtin("json_parse", {Text("[-64, -64, 0, 512, 512, 0, -64, 512, 0]")})});
    BenchGame_Builtin("variable_global_set", {Text("room_colmesh"), colmesh});
    target = kfl::real(BenchGame_Builtin("instance_create_depth", {2000.0, 2000.0, 0.0, double(kfl::asset::obj_light_parent)}));
    for (int i = 0; i < kCoins; ++i) {
      kfl::Value settings = BenchGame_Builtin("json_parse", {Text("{}")});
      BenchGame_Builtin("struct_set", {settings, Text("destroy_time"), std::numeric_limits<double>::infinity()});
      const double id = kfl::real(BenchGame_Builtin(
          "instance_create_depth", {100.0 + 10 * (i % 10), 100.0 + 10 * (i / 10), 0.0, double(kfl::asset::obj_coin), settings}));
      Set(id, "target", double(kfl::asset::obj_light_parent));
      Set(id, "is_pickup_cooldown_complete", true);
      ids.push_back(id);
    }
    for (int k = 0; k < 30; ++k) Step();  // settled on the floor
  }
  ~Coins() {
    for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
    BenchGame_Builtin("instance_destroy", {target});
  }
  void Step() {
    for (double id : ids) StepEvent(Instance(id));
  }
};

void BM_RestingCoinsStep(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  Coins coins;
  std::vector<CInstance*> selves;
  for (double id : coins.ids) selves.push_back(Instance(id));
  for (auto _ : state)
    for (CInstance* self : selves) StepEvent(self);
  state.counters["on_ground"] = kfl::truthy(BenchGame_Builtin(
      "variable_struct_get", {Get(coins.ids[0], "collider"), Text("is_on_ground")}));
  state.counters["coins"] = kCoins;
}
BENCHMARK(BM_RestingCoinsStep)->Unit(benchmark::kMicrosecond);

// The colliders alone: each coin's capsule pushed out of the floor from where it rests.
void BM_RestingCoinsColliders(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  Coins coins;
  struct Capsule {
    kfl::Value collider;
    double x, y, z;
  };
  std::vector<Capsule> capsules;
  for (double id : coins.ids)
    capsules.push_back({Get(id, "collider"), kfl::real(Get(id, "x")), kfl::real(Get(id, "y")), kfl::real(Get(id, "z"))});
  const kfl::Value colmesh = Global("room_colmesh");
  for (auto _ : state)
    for (const Capsule& c : capsules)
      benchmark::DoNotOptimize(BenchGame_Call(c.collider, "get_avoid_position", {colmesh, c.x, c.y, c.z - 0.55, false}));
  state.counters["coins"] = kCoins;
}
BENCHMARK(BM_RestingCoinsColliders)->Unit(benchmark::kMicrosecond);

// Plain C++: for each of 100 points the nearest of the targets in the plane, then the two
// distance tests with the comparison's tolerance, and a pull towards it when in reach.
void BM_PlainNearestAndDistances(benchmark::State& state) {
  struct Point {
    double x, y, vx, vy;
  };
  std::vector<Point> points;
  for (int i = 0; i < kCoins; ++i) points.push_back({100.0 + 10 * (i % 10), 100.0 + 10 * (i / 10), 0, 0});
  const std::vector<std::pair<double, double>> targets = {{2000, 2000}};
  int collected = 0;
  for (auto _ : state) {
    for (Point& p : points) {
      double best = std::numeric_limits<double>::infinity();
      const std::pair<double, double>* nearest = nullptr;
      for (const auto& t : targets) {
        const double d = (t.first - p.x) * (t.first - p.x) + (t.second - p.y) * (t.second - p.y);
        if (d < best) best = d, nearest = &t;
      }
      if (!nearest) continue;
      const double d = std::hypot(nearest->first - p.x, nearest->second - p.y);
      if (d - 14 < 0.00001) {
        ++collected;
      } else if (d - 32 < 0.00001) {
        const double a = std::atan2(p.y - nearest->second, nearest->first - p.x);
        p.vx += 2 * std::cos(a), p.vy -= 2 * std::sin(a);
      }
    }
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(collected);
  }
  state.counters["coins"] = kCoins;
}
BENCHMARK(BM_PlainNearestAndDistances)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
