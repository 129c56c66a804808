// The actor base's Step in the running game: 100 bare actors walking in circles on a flat sand
// floor, each given a mover and a capsule, and one Step event of each through the runner
// (the inherited machines, the mover, the capsule's avoidance in the collision world, the land
// type from the island, the land machine). Against it, in the same run, the same integration on
// 100 plain C++ structs: the mover's step, the floor's push, the land type by height, the land
// state by land type.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "testing/GameRun.h"
#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

namespace {

constexpr int kActors = 100;
constexpr double kFloor = 4;  // sand: the island reads 0 to 15 so

constexpr auto Text = BenchGame_Text;

constexpr auto Game = BenchRun_FixedClockGame;

kfl::Value Global(const char* name) { return kfl::Value(kfl::Ref(Game().Global(name))); }

// A built-in run with an actor as self.
constexpr auto On = BenchGame_BuiltinAs;

// The level's globals the actors read: the island, a floor of two triangles, the particles.
void MakeLevel() {
  BenchRun_MakeFloor(Game(), kFloor);
  BenchGame_Builtin("variable_global_set", {Text("spart_controller"), BenchGame_NewOf(Global("SpartController"), {})});
}

void BM_EntityStep(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  MakeLevel();
  std::vector<double> ids;
  std::vector<CInstance*> actors;
  for (int i = 0; i < kActors; ++i) {
    const double x = 100 + (i % 10) * 80, y = 100 + (i / 10) * 80;
    const double id = kfl::real(BenchGame_Builtin(
        "instance_create_depth", {x, y, 0.0, double(kfl::asset::obj_entity), BenchGame_Builtin("json_parse", {Text("{\"z\": 4}")})}));
    auto* actor = reinterpret_cast<CInstance*>(BenchGame_Builtin("@@GetInstance@@", {id}).raw()->m_pObj);
    BenchGame_Builtin("variable_instance_set", {id, Text("mover"), On(actor, "@@NewKFLObject@@", {Global("Mover")})});
    BenchGame_Builtin("variable_instance_set",
                      {id, Text("collider"), BenchGame_NewOf(Global("ColmeshColliderCapsule"), {x, y, kFloor})});
    ids.push_back(id);
    actors.push_back(actor);
  }
  std::vector<kfl::Value> movers;
  for (double id : ids) movers.push_back(BenchGame_Builtin("variable_instance_get", {id, Text("mover")}));
  // the Step event through the runner, as event_perform runs it, its index looked up once
  const int perform = Function_FindBuiltin("event_perform");
  kfl::Value step = 3.0, number = 0.0;
  RValue* args[] = {step.raw(), number.raw()};
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kActors; ++i) {
      BenchGame_Call(movers[size_t(i)], "add_move", {0.3, double((frame * 3 + i * 36) % 360)});
      kfl::Value out;
      CallBuiltinByIndex(actors[size_t(i)], actors[size_t(i)], out.raw(), 2, perform, args);
    }
  }
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  state.counters["actors"] = kActors;
}
BENCHMARK(BM_EntityStep)->Unit(benchmark::kMicrosecond);

// The same walk on plain structs: the move intent limited and slowed, the displacement kept
// under ground friction, gravity as the mass, the speed limits; the floor pushes the feet back up;
// the land type by the rounded height; the land state by the land type.
struct Walker {
  double x, y, z, px, py, pz, mx, my;
  bool on_ground, moving, in_water;
  int land_type;
};

void BM_PlainWalkers(benchmark::State& state) {
  std::vector<Walker> walkers;
  for (int i = 0; i < kActors; ++i) {
    const double x = 100 + (i % 10) * 80, y = 100 + (i / 10) * 80;
    walkers.push_back({x, y, kFloor, x, y, kFloor, 0, 0, false, false, false, 1});
  }
  const double mass = 1, accel = 0.7, decel = 0.9, friction_air = 0.7, friction_ground = 0.5, move_max = 3,
               max_xy = 10, max_z = 7;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kActors; ++i) {
      Walker& w = walkers[size_t(i)];
      const double dir = double((frame * 3 + i * 36) % 360) * M_PI / 180;
      w.mx += 0.3 * move_max * accel * std::cos(dir), w.my -= 0.3 * move_max * accel * std::sin(dir);
      const double m = std::hypot(w.mx, w.my);
      if (m > move_max) w.mx *= move_max / m, w.my *= move_max / m;
      w.mx *= decel, w.my *= decel;
      const double fr = w.on_ground ? friction_ground : friction_air;
      double vx = (w.x - w.px) * fr + w.mx, vy = (w.y - w.py) * fr + w.my;
      w.moving = std::hypot(vx, vy) >= 0.1;
      const double vz = std::clamp((w.z - w.pz) * 0.99 - mass, -max_z, max_z);
      const double d = std::hypot(vx, vy);
      if (d > max_xy) vx *= max_xy / d, vy *= max_xy / d;
      w.px = w.x, w.py = w.y, w.pz = w.z;
      w.x += vx, w.y += vy, w.z += vz;
      w.on_ground = w.z <= kFloor;
      if (w.on_ground) w.z = kFloor;
      const double h = std::round(w.z);
      w.land_type = h >= 15 ? 0 : h >= 0 ? 1 : h <= -27 ? 2 : 3;
      w.in_water = w.land_type == 2;
    }
    benchmark::DoNotOptimize(walkers.data());
  }
  state.counters["actors"] = kActors;
}
BENCHMARK(BM_PlainWalkers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
