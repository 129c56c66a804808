// Debris in the running game: a frame (Step and Draw) of 100 pieces flung by their movers and
// drawn upright by the compiled events, against a plain C++ loop that moves 100 points under the
// same force, gravity and friction and draws the same 100 sprites with one draw_sprite_ext each,
// in the same run; an empty frame shows what the frame itself costs. The game runs on the fixed
// clock (no frame wait). The pieces are made afresh every 100 frames (untimed), before they expire.
// The actor props: a frame of 200 static actors placing their models against plain C++ building
// 200 such world matrices, and the Draw of 300 movable actors (a shadow each) against 300 raw
// vertex_submit calls of the shadow's buffer. An explosion's damage pass among 200 static actors
// (about 30 of whose boxes meet its circle) against a brute-force distance check over the same
// boxes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "testing/GameRun.h"
#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

void kfl_Object_obj_prop_actor_movable_Draw_0(CInstance* self, CInstance* other);

namespace {

constexpr int kPieces = 100;
constexpr int kRenew = 100;

constexpr auto Text = BenchGame_Text;

constexpr auto Game = BenchRun_FixedClockGame;

std::vector<double> MakeDebris() {
  std::vector<double> ids;
  for (int i = 0; i < kPieces; ++i) {
    const double id = kfl::real(BenchGame_Builtin(
        "instance_create_depth", {100.0 + i, 100.0, 0.0, double(kfl::asset::obj_prop_passive_movable)}));
    BenchGame_Builtin("variable_instance_set", {id, Text("sprite_index"), double(kfl::asset::spr_debris)});
    BenchGame_Builtin("variable_instance_set", {id, Text("image_index"), double(i % 4)});
    BenchGame_Call(BenchGame_Builtin("variable_instance_get", {id, Text("mover")}), "add_force",
                   {0.6, double(i * 36 % 360), 0.7});
    ids.push_back(id);
  }
  return ids;
}

void BM_EmptyFrame(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  for (auto _ : state) game.Step(1);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_DebrisFrame(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  // the prop base's Destroy takes the level's renderer
  BenchGame_Builtin("variable_global_set",
                    {Text("renderer"), BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("Renderer"))), {1.0, false, false})});
  std::vector<double> ids = MakeDebris();
  int frames = 0;
  for (auto _ : state) {
    if (++frames % kRenew == 0) {
      state.PauseTiming();
      for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
      ids = MakeDebris();
      state.ResumeTiming();
    }
    game.Step(1);
  }
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  state.counters["pieces"] = kPieces;
}
BENCHMARK(BM_DebrisFrame)->Unit(benchmark::kMicrosecond);

// The same flight in plain C++: the position's change kept under friction, the push decaying,
// gravity as the mass, the speed limits; one upright sprite each.
struct Point {
  double x, y, z, px, py, pz, fx, fy, fz, angle, frame;
};

void BM_PlainPoints(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  const char* name = nullptr;
  TRoutine draw = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("draw_sprite_ext"), &name, &draw, &count);
  auto fresh = [] {
    std::vector<Point> points;
    for (int i = 0; i < kPieces; ++i) {
      const double d = (i * 36 % 360) * M_PI / 180;
      points.push_back({100.0 + i, 100, 0, 100.0 + i, 100, 0, 0.6 * std::cos(d), -0.6 * std::sin(d), 0.7, 0,
                        double(i % 4)});
    }
    return points;
  };
  std::vector<Point> points = fresh();
  const double mass = 0.45, friction = 0.9, max_xy = 5, max_z = 5;
  int frames = 0;
  for (auto _ : state) {
    if (++frames % kRenew == 0) points = fresh();
    for (Point& p : points) {
      double vx = (p.x - p.px) * friction + p.fx, vy = (p.y - p.py) * friction + p.fy;
      const double vz = std::clamp((p.z - p.pz) * 0.99 - mass + p.fz, -max_z, max_z);
      const double d = std::hypot(vx, vy);
      if (d > max_xy) vx *= max_xy / d, vy *= max_xy / d;
      p.fx *= friction, p.fy *= friction, p.fz *= friction;
      p.px = p.x, p.py = p.y, p.pz = p.z;
      p.x += vx, p.y += vy, p.z += vz;
      p.angle += 5;
      RValue args[9];
      const double v[9] = {double(kfl::asset::spr_debris), p.frame, 0, 0, 1, 1, p.angle, 16777215, 1};
      for (int k = 0; k < 9; ++k) RValue_SetReal(&args[k], v[k]);
      RValue out;
      RValue_SetUndefined(&out);
      draw(out, BenchGame_Global(), BenchGame_Global(), 9, args);
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["pieces"] = kPieces;
}
BENCHMARK(BM_PlainPoints)->Unit(benchmark::kMicrosecond);

// Static actors: a frame whose Step places each actor's model (zmodel.set builds its matrix
// through scr_matrix_build) and whose End Step copies the scaler into the scale; the actors are
// invisible, so the engine's default Draw draws nothing. "frame_allocations" counts the
// compiled code's blocks (argument frames beyond their inline room) per actor and frame.
constexpr int kStaticActors = 200;
constexpr int kMovableActors = 300;

kfl::Value MakeActor(int object, double x, double y) {
  return BenchGame_Builtin("instance_create_depth", {x, y, 0.0, double(object)});
}

void BM_StaticActorsFrame(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  BenchGame_Builtin("variable_global_set",
                    {Text("renderer"), BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("Renderer"))), {1.0, false, false})});
  std::vector<double> ids;
  for (int i = 0; i < kStaticActors; ++i) {
    const double id = kfl::real(MakeActor(kfl::asset::obj_prop_actor_static, 10.0 + i, 20.0 + i % 7));
    BenchGame_Builtin("variable_instance_set", {id, Text("visible"), false});
    BenchGame_Builtin("variable_instance_set",
                      {id, Text("zmodel"), BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("ZModelBufferSprite"))), {double(kfl::asset::spr_bush), 0.0})});
    BenchGame_Call(BenchGame_Builtin("variable_instance_get", {id, Text("scaler")}), "squish");
    ids.push_back(id);
  }
  game.Step(1);
  const uint64_t before = Code_AllocCount();
  for (auto _ : state) game.Step(1);
  state.counters["frame_allocations"] =
      static_cast<double>(Code_AllocCount() - before) / (static_cast<double>(state.iterations()) * kStaticActors);
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  state.counters["actors"] = kStaticActors;
}
BENCHMARK(BM_StaticActorsFrame)->Unit(benchmark::kMicrosecond);

// The same 200 world matrices in plain C++: rotations about x, y and z, the scale, the position.
void BM_PlainActorMatrices(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  std::vector<std::array<double, 16>> matrices(kStaticActors);
  double squash = 1;
  for (auto _ : state) {
    squash = squash > 1.2 ? 1 : squash + 0.01;
    for (int i = 0; i < kStaticActors; ++i) {
      const double rx = 90 * M_PI / 180, ry = 0, rz = (i % 4) * M_PI / 2;
      const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry), cz = std::cos(rz),
                   sz = std::sin(rz);
      const double scale[3] = {squash, 1.34 / squash, 1};
      std::array<double, 16>& m = matrices[size_t(i)];
      const double r[9] = {cy * cz + sx * sy * sz, cx * sz, -sy * cz + sx * cy * sz,
                           -cy * sz + sx * sy * cz, cx * cz, sy * sz + sx * cy * cz,
                           cx * sy, -sx, cx * cy};
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m[size_t(row * 4 + col)] = r[row * 3 + col] * scale[row];
      m[3] = m[7] = m[11] = 0;
      m[12] = 10.0 + i, m[13] = 20.0 + i % 7, m[14] = 0, m[15] = 1;
    }
    benchmark::DoNotOptimize(matrices.data());
  }
  state.counters["actors"] = kStaticActors;
}
BENCHMARK(BM_PlainActorMatrices)->Unit(benchmark::kMicrosecond);

// Movable actors: their compiled Draw events one after another (one Shadow.draw each, whose two
// passes submit the shared cylinder), outside the frame.
void BM_MovableActorsDraw(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  std::vector<double> ids;
  std::vector<CInstance*> actors;
  for (int i = 0; i < kMovableActors; ++i) {
    const double id = kfl::real(MakeActor(kfl::asset::obj_prop_actor_movable, 10.0 + i % 40, 10.0 + i / 40));
    ids.push_back(id);
    actors.push_back(reinterpret_cast<CInstance*>(BenchGame_Builtin("@@GetInstance@@", {id}).raw()->m_pObj));
  }
  const uint64_t before = Code_AllocCount();
  for (auto _ : state)
    for (CInstance* actor : actors) kfl_Object_obj_prop_actor_movable_Draw_0(actor, actor);
  state.counters["frame_allocations"] =
      static_cast<double>(Code_AllocCount() - before) / (static_cast<double>(state.iterations()) * kMovableActors);
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  state.counters["actors"] = kMovableActors;
}
BENCHMARK(BM_MovableActorsDraw)->Unit(benchmark::kMicrosecond);

// 300 raw vertex_submit calls of the shadow's one buffer.
void BM_PlainShadowSubmits(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  const char* name = nullptr;
  TRoutine submit = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("vertex_submit"), &name, &submit, &count);
  const kfl::Value shapes(kfl::Ref(game.Global("colmesh_debug_shapes")));
  RValue args[3];
  RValue_SetReal(&args[0], kfl::real(BenchGame_Builtin("array_get", {shapes, 3.0})));
  RValue_SetReal(&args[1], 5);
  RValue_SetReal(&args[2], -1);
  for (auto _ : state)
    for (int i = 0; i < kMovableActors; ++i) {
      RValue out;
      RValue_SetUndefined(&out);
      submit(out, BenchGame_Global(), BenchGame_Global(), 3, args);
    }
  state.counters["actors"] = kMovableActors;
}
BENCHMARK(BM_PlainShadowSubmits)->Unit(benchmark::kMicrosecond);

// An explosion's damage pass: the list, the circle query over the prop actors, one type-0 hit on
// each actor found, the list freed, as the explosion script runs them; 200 static actors on a
// grid round the blast, every one with hit points that outlast the run. Each hit opens a short
// window of invincibility, closed again (untimed) before the next pass so that every hit lands.
constexpr int kBlastActors = 200;
constexpr double kBlastSpacing = 28, kBlastX = 12 + kBlastSpacing * 9.5, kBlastY = 12 + kBlastSpacing * 4.5;

std::vector<double> MakeBlastActors(CGameRun& game) {
  std::vector<double> ids;
  for (int i = 0; i < kBlastActors; ++i) {
    const double id = kfl::real(MakeActor(kfl::asset::obj_prop_actor_static, 12 + kBlastSpacing * (i % 20),
                                          12 + kBlastSpacing * (i / 20)));
    BenchGame_Builtin("variable_instance_set", {id, Text("visible"), false});
    const kfl::Value model = BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("ZModelBufferSprite"))),
                                             {double(kfl::asset::spr_bush), 0.0});
    BenchGame_Builtin("variable_instance_set", {id, Text("zmodel"), model});
    const kfl::Value hp = BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("HealthConfig"))), {1e9});
    BenchGame_Builtin("variable_instance_set", {id, Text("hp"), hp});
    ids.push_back(id);
  }
  return ids;
}

double BlastRadius() {
  return kfl::real(BenchGame_Builtin("sprite_get_width", {double(kfl::asset::spr_explosion)})) * 0.67;
}

void BM_ExplosionDamagePass(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  BenchGame_Builtin("variable_global_set",
                    {Text("renderer"), BenchGame_NewOf(kfl::Value(kfl::Ref(game.Global("Renderer"))), {1.0, false, false})});
  const std::vector<double> ids = MakeBlastActors(game);
  game.Step(1);
  const double r = BlastRadius();
  std::vector<kfl::Value> hit;
  double inside = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const kfl::Value& actor : hit)
      BenchGame_Call(BenchGame_Builtin("variable_instance_get", {actor, Text("hp")}), "set_vincible");
    hit.clear();
    state.ResumeTiming();
    const kfl::Value list = BenchGame_Builtin("ds_list_create");
    const kfl::Value n = BenchGame_Builtin(
        "collision_circle_list", {kBlastX, kBlastY, r, double(kfl::asset::obj_prop_actor), false, false, list, false});
    inside = kfl::real(n);
    for (double i = 0; i < inside; ++i) {
      const kfl::Value actor = BenchGame_Builtin("ds_list_find_value", {list, i});
      BenchGame_Call(BenchGame_Builtin("@@GetInstance@@", {actor}), "actor_take_damage_type", {0.0});
      hit.push_back(actor);
    }
    BenchGame_Builtin("ds_list_destroy", {list});
  }
  // every pass's hits landed: the points lost over all actors, per pass
  double lost = 0;
  for (double id : ids)
    lost += 1e9 - kfl::real(BenchGame_Call(BenchGame_Builtin("variable_instance_get", {id, Text("hp")}), "get"));
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  state.counters["actors"] = kBlastActors;
  state.counters["inside"] = inside;
  state.counters["hits_per_pass"] = lost / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExplosionDamagePass)->Unit(benchmark::kMicrosecond);

// The same 200 boxes in plain C++: the circle meets a box when the box's nearest point to the
// centre lies within the radius; each box met loses one point.
void BM_PlainBoxDistances(benchmark::State& state) {
  CGameRun& game = Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  const std::vector<double> ids = MakeBlastActors(game);
  struct Box {
    double left, top, right, bottom, hp;
  };
  std::vector<Box> boxes;
  for (double id : ids) {
    auto edge = [&](const char* name) { return kfl::real(BenchGame_Builtin("variable_instance_get", {id, Text(name)})); };
    boxes.push_back({edge("bbox_left"), edge("bbox_top"), edge("bbox_right"), edge("bbox_bottom"), 1e9});
  }
  for (double id : ids) BenchGame_Builtin("instance_destroy", {id});
  const double r = BlastRadius();
  double inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (Box& b : boxes) {
      const double dx = kBlastX - std::clamp(kBlastX, b.left, b.right);
      const double dy = kBlastY - std::clamp(kBlastY, b.top, b.bottom);
      if (dx * dx + dy * dy <= r * r) {
        b.hp -= 1;
        ++inside;
      }
    }
    benchmark::DoNotOptimize(boxes.data());
  }
  state.counters["actors"] = kBlastActors;
  state.counters["inside"] = inside;
}
BENCHMARK(BM_PlainBoxDistances)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
