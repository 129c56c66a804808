// collision_rectangle and the frame's collision pass over 1,000 and 10,000 instances, each
// against a brute-force scan over every instance in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "runner/collision/Collision.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

#include "bench/support/BenchRuntime.h"

namespace {

// These globals hold one world of movers and walls that the benchmarks share. Each benchmark calls
// World first, which sets up the runtime once and rebuilds the instances only when the requested
// size changes. The engine benchmarks then go through the query or the collision pass, while the
// scan benchmarks walk g_movers and g_walls directly, so both sides work on the same kind of
// layout.
CRoomInstanceLists* g_room = nullptr;
std::vector<CInstance*> g_movers, g_walls;
int64_t g_size = 0;
float g_side = 0;

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  auto* s = new CSprite();
  s->m_width = s->m_height = 16;
  // The box edges are inclusive, so a 16 pixel sprite ends at 15.
  s->m_bboxRight = s->m_bboxBottom = 15;
  s->m_frameCount = 1;
  s->m_collisionKind = SPRITE_COLLIDE_BBOX;
  const int32_t sprite = Sprite_Add(s);
  // Static, so the records outlive this call.
  static LoadedGameData game;
  game.objects.resize(2);
  game.objects[0].present = true;
  game.objects[0].name = "obj_mover";
  game.objects[0].sprite = sprite;
  // The 1 is the index of obj_wall in game.objects, which makes mover against wall the pair with
  // an event.
  game.objects[0].events.push_back({EVENT_COLLISION, 1, -1});  // an event that runs nothing
  game.objects[1].present = true;
  game.objects[1].name = "obj_wall";
  game.objects[1].sprite = sprite;
  Object_Init();
  Object_Load(game);
  ObjectLists_Build();
  Collision_Install();
  g_room = new CRoomInstanceLists();
  Room_SetCurrent(g_room);
}

// Half movers, half walls, spread so that each touches about one other.
void World(int64_t n) {
  SetUpOnce();
  // The library may call a benchmark several times while it settles on an iteration count, and
  // those calls reuse the world.
  if (g_size == n) return;
  // Old instances are flagged through the two lists before the room removes them, and only then
  // are the lists cleared and the tree reset, so no old pointer or box carries over.
  for (CInstance* i : g_movers) i->m_instFlags |= kInstDestroyed;
  for (CInstance* i : g_walls) i->m_instFlags |= kInstDestroyed;
  g_room->RemoveDestroyedInstances();
  g_movers.clear();
  g_walls.clear();
  RTree_Reset();
  g_size = n;
  // The area grows with n, so density stays fixed at one instance per 32x32 pixels: 10,000
  // instances give a side of 3,200. Two 16 pixel boxes touch when their offset is under 16 on both
  // axes, also a 32x32 area, hence about one neighbour each.
  g_side = std::sqrt(float(n)) * 32;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(0, g_side);
  // k % 2 picks both the list and the object index, so the two always agree: even is a mover, odd
  // a wall.
  for (int64_t k = 0; k < n; ++k)
    (k % 2 ? g_walls : g_movers).push_back(Instance_Create(pos(rng), pos(rng), int32_t(k % 2)));
  // Done here so that list and tree updates for the new instances stay out of the timed loops.
  g_room->UpdateActiveLists();
  RTree_ProcessDirtyBoxes();
}

void BM_CollisionRectangle(benchmark::State& state) {
  World(state.range(0));
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, g_side);
  Query_CollisionRectangle(nullptr, 0, 0, 1, 1, 1, false, false, -1);  // prepares the tree once
  int64_t hits = 0;
  for (auto _ : state) {
    const float x = pos(rng), y = pos(rng);
    hits += Query_CollisionRectangle(nullptr, x, y, x + 32, y + 32, 1, false, false, -1) != nullptr;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_CollisionRectangle)->Arg(1000)->Arg(10000);

// The same question answered by testing every wall in turn.
void BM_CollisionRectangleScan(benchmark::State& state) {
  World(state.range(0));
  // The same seed as in BM_CollisionRectangle, so both ask about the same sequence of rectangles.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, g_side);
  int64_t hits = 0;
  for (auto _ : state) {
    const float x = pos(rng), y = pos(rng);
    CInstance* found = nullptr;
    // A hit stops early, but a miss tests all walls, 500 of them at n = 1000.
    for (CInstance* w : g_walls)
      if (w->CollideRectangle(x, y, x + 32, y + 32, false)) {
        found = w;
        break;
      }
    hits += found != nullptr;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_CollisionRectangleScan)->Arg(1000)->Arg(10000);

// Every mover steps by one pixel back and forth, then the frame's collision pass runs.
void BM_CollisionEvents(benchmark::State& state) {
  World(state.range(0));
  float step = 1;
  for (auto _ : state) {
    for (CInstance* m : g_movers) m->SetPosition(m->m_x + step, m->m_y);
    step = -step;
    HandleCollision();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionEvents)->Arg(1000)->Arg(10000);

// The same frame found by testing every mover against every wall.
void BM_CollisionEventsScan(benchmark::State& state) {
  World(state.range(0));
  float step = 1;
  int64_t pairs = 0;
  for (auto _ : state) {
    for (CInstance* m : g_movers) m->SetPosition(m->m_x + step, m->m_y);
    step = -step;
    // The movers have just shifted, so their boxes are recomputed before the pair tests. Walls
    // stay put and need no update.
    for (CInstance* m : g_movers) m->ComputeBoundingBox();
    // The work grows with the square of n: 250,000 pairs at 1,000 instances, 25,000,000 at 10,000.
    for (CInstance* m : g_movers)
      for (CInstance* w : g_walls) pairs += Collision_Instance(m, w, false);
  }
  benchmark::DoNotOptimize(pairs);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionEventsScan)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
