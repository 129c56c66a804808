// A capped night's shots in the running game: 40 regular cannonballs and 15 bare walking
// actors standing in for the enemies, moving through a flat floor's collision mesh with their
// capsules, the shots' trigger capsules in the mesh and the actors running the triggers they
// touch, one Step event of each a frame, for 600 frames. Against it, in the same run, the same
// flight and walk on plain C++ structs: the mover's steps, the floor's push and the test of
// every actor's capsule against every shot's trigger capsule.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

namespace {

constexpr int kShots = 40, kActors = 15, kFrames = 600;
constexpr double kFloor = 4;

constexpr auto Text = BenchGame_Text;
constexpr auto Game = BenchRun_FixedClockGame;

kfl::Value Global(const char* name) { return kfl::Value(kfl::Ref(Game().Global(name))); }
CInstance* Instance(double id) {
  return reinterpret_cast<CInstance*>(BenchGame_Builtin("@@GetInstance@@", {id}).raw()->m_pObj);
}

// A built-in run with an actor as self.
constexpr auto On = BenchGame_BuiltinAs;

// The level's globals the shots and actors read: the island, a floor, the particles, the renderer.
void MakeLevel() {
  BenchRun_MakeFloor(Game(), kFloor);
  BenchGame_Builtin("variable_global_set", {Text("spart_controller"), BenchGame_NewOf(Global("SpartController"), {})});
  BenchGame_Builtin("variable_global_set", {Text("renderer"), BenchGame_NewOf(Global("Renderer"), {1.0, false, false})});
}

// An actor's place and a shot's start and direction, shared by both runs.
double ActorX(int i) { return 100 + (i % 5) * 60; }
double ActorY(int i) { return 100 + (i / 5) * 60; }
double ShotDir(int i) { return double(i * 9); }

void BM_GameShots(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  MakeLevel();
  std::vector<double> ids;
  std::vector<CInstance*> actors, shots;
  for (int i = 0; i < kActors; ++i) {
    const double x = ActorX(i), y = ActorY(i);
    const double id = kfl::real(BenchGame_Builtin(
        "instance_create_depth", {x, y, 0.0, double(kfl::asset::obj_entity), BenchGame_Builtin("json_parse", {Text("{\"z\": 4}")})}));
    CInstance* actor = Instance(id);
    BenchGame_Builtin("variable_instance_set", {id, Text("mover"), On(actor, "@@NewKFLObject@@", {Global("Mover")})});
    BenchGame_Builtin("variable_instance_set",
                      {id, Text("collider"), BenchGame_NewOf(Global("ColmeshColliderCapsule"), {x, y, kFloor})});
    ids.push_back(id);
    actors.push_back(actor);
  }
  for (int i = 0; i < kShots; ++i) {
    std::vector<RValue> args(8);
    const double values[] = {250, 220, kFloor + 8, double(kfl::asset::obj_cannonball_regular), ShotDir(i), 0, 1, 0};
    for (int k = 0; k < 8; ++k) RValue_SetReal(&args[size_t(k)], values[k]);
    CHeldValue id = game.Call("kfl_Script_scr_create_projectile", args);
    ids.push_back(kfl::real(kfl::Value(kfl::Ref(id.Get()))));
    shots.push_back(Instance(ids.back()));
  }
  std::vector<kfl::Value> movers;
  for (int i = 0; i < kActors; ++i) movers.push_back(BenchGame_Builtin("variable_instance_get", {ids[size_t(i)], Text("mover")}));
  const int perform = Function_FindBuiltin("event_perform");
  kfl::Value step = 3.0, number = 0.0;
  RValue* args[] = {step.raw(), number.raw()};
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (CInstance* shot : shots) {
      kfl::Value out;
      CallBuiltinByIndex(shot, shot, out.raw(), 2, perform, args);
    }
    for (int i = 0; i < kActors; ++i) {
      BenchGame_Call(movers[size_t(i)], "add_move", {0.3, double((frame * 3 + i * 24) % 360)});
      kfl::Value out;
      CallBuiltinByIndex(actors[size_t(i)], actors[size_t(i)], out.raw(), 2, perform, args);
    }
  }
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  state.counters["shots"] = kShots;
  state.counters["actors"] = kActors;
}
BENCHMARK(BM_GameShots)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

// The same frames on plain structs: each body's mover step (move intent, friction, mass, the
// speed caps), the floor's push, and each actor's capsule (radius 8, height 16) against each
// shot's trigger capsule (radius 9, height 20), both standing upright.
struct Body {
  double x, y, z, px, py, pz, mx, my;
  bool on_ground;
};

void Move(Body& b, double mass, double fr_air, double fr_ground, double max_xy, double max_z) {
  const double fr = b.on_ground ? fr_ground : fr_air;
  double vx = (b.x - b.px) * fr + b.mx, vy = (b.y - b.py) * fr + b.my;
  const double d = std::hypot(vx, vy);
  if (d > max_xy) vx *= max_xy / d, vy *= max_xy / d;
  const double vz = std::clamp((b.z - b.pz) * 0.99 - mass, -max_z, max_z);
  b.px = b.x, b.py = b.y, b.pz = b.z;
  b.x += vx, b.y += vy, b.z += vz;
  b.on_ground = b.z <= kFloor;
  if (b.on_ground) b.z = kFloor;
}

void BM_PlainShots(benchmark::State& state) {
  std::vector<Body> actors, shots;
  for (int i = 0; i < kActors; ++i) actors.push_back({ActorX(i), ActorY(i), kFloor, ActorX(i), ActorY(i), kFloor, 0, 0, false});
  for (int i = 0; i < kShots; ++i) {
    const double a = ShotDir(i) * M_PI / 180;
    shots.push_back({250, 220, kFloor + 8, 250, 220, kFloor + 8, 1.34 * std::cos(a), -1.34 * std::sin(a), false});
  }
  int frame = 0, touches = 0;
  for (auto _ : state) {
    ++frame;
    for (Body& s : shots) Move(s, 0.001, 0.99, 0.6, 3, 5);
    for (int i = 0; i < kActors; ++i) {
      Body& w = actors[size_t(i)];
      const double dir = double((frame * 3 + i * 24) % 360) * M_PI / 180;
      w.mx += 0.3 * 3 * 0.7 * std::cos(dir), w.my -= 0.3 * 3 * 0.7 * std::sin(dir);
      const double m = std::hypot(w.mx, w.my);
      if (m > 3) w.mx *= 3 / m, w.my *= 3 / m;
      w.mx *= 0.9, w.my *= 0.9;
      Move(w, 1, 0.7, 0.5, 10, 7);
      for (const Body& s : shots)
        if (std::hypot(w.x - s.x, w.y - s.y) < 8 + 9 && w.z < s.z + 20 && s.z < w.z + 16) ++touches;
    }
    benchmark::DoNotOptimize(touches);
  }
  state.counters["shots"] = kShots;
  state.counters["actors"] = kActors;
}
BENCHMARK(BM_PlainShots)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

}  // namespace

BENCHMARK_MAIN();
