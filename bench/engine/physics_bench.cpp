// 1,000 boxes falling on a ground for 300 frames: through the runner's physics update (bodies
// bound to instances, positions copied back every frame) against the same bodies stepped by
// Box2D directly.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "physics/PhysicsFixture.h"
#include "physics/PhysicsInstance.h"
#include "physics/PhysicsWorld.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/CRoom.h"
#include "runner/rooms/RoomLists.h"
#include "script/CompiledCode.h"

#include "bench/support/BenchRuntime.h"

namespace {

constexpr int kBodies = 1000;
constexpr int kFrames = 300;
constexpr float kScale = 0.1f;  // metres per pixel

// Box i's place in pixels: rows of 50 with gaps, well above the ground.
float BoxX(int i) { return float(i % 50) * 20.0f; }
float BoxY(int i) { return float(i / 50) * -20.0f; }
constexpr float kGroundY = 200.0f;

// Boxes touch boxes and the ground: their Collision events make the pairs that collide.
void bench_touch(CInstance*, CInstance*) {}
CCompiledRegistration g_touchRegistration("bench_touch", bench_touch);

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  static LoadedGameData game;
  game.objects.resize(2);
  for (int o = 0; o < 2; ++o) {
    game.objects[size_t(o)].present = true;
    game.objects[size_t(o)].usesPhysics = true;
  }
  game.objects[0].name = "obj_box";
  game.objects[1].name = "obj_ground";
  for (int other : {0, 1}) game.objects[0].events.push_back({EVENT_COLLISION, uint32_t(other), CompiledCode_IndexOf("bench_touch")});
  Object_Init();
  Object_Load(game);
  ObjectLists_Build();
  Runner_InstallPhysics();
}

void BM_RunnerPhysicsUpdate(benchmark::State& state) {
  InitOnce();
  for (auto _ : state) {
    state.PauseTiming();
    auto* room = new CRoomInstanceLists();
    room->m_pPhysicsWorld = new CPhysicsWorld(kScale, 60);
    Room_SetCurrent(room);
    CPhysicsFixture* box = CPhysicsFixture::Create();
    box->SetBoxShape(8 * kScale, 8 * kScale);
    box->m_def.density = 1.0f;
    CPhysicsFixture* ground = CPhysicsFixture::Create();
    ground->SetBoxShape(600 * kScale, 8 * kScale);
    std::vector<CInstance*> boxes;
    for (int i = 0; i < kBodies; ++i) {
      boxes.push_back(Instance_Create(BoxX(i), BoxY(i), 0));
      room->m_pPhysicsWorld->BindFixture(*box, boxes.back(), 0, 0, false);
    }
    room->m_pPhysicsWorld->BindFixture(*ground, Instance_Create(500, kGroundY, 1), 0, 0, false);
    room->UpdateActiveLists();
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) PhysicsWorldUpdate(room->m_pPhysicsWorld, 60, false);
    state.PauseTiming();
    double y = 0;
    for (const CInstance* i : boxes) y += i->m_y;
    state.counters["mean_y_px"] = y / kBodies;  // the same pile as the direct run's
    Room_SetCurrent(nullptr);
    delete room;  // the world and its bodies; the instances wait for the collector
    CPhysicsFixture::Delete(box->m_id);
    CPhysicsFixture::Delete(ground->m_id);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBodies * kFrames);
}
BENCHMARK(BM_RunnerPhysicsUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Box2DStepDirectly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    b2PolygonShape box;
    box.SetAsBox(8 * kScale, 8 * kScale);
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    std::vector<b2Body*> bodies;
    for (int i = 0; i < kBodies; ++i) {
      bd.position.Set(BoxX(i) * kScale, BoxY(i) * kScale);
      bodies.push_back(world->CreateBody(&bd));
      bodies.back()->CreateFixture(&box, 1.0f);
    }
    bd.type = b2_staticBody;
    bd.position.Set(500 * kScale, kGroundY * kScale);
    b2PolygonShape ground;
    ground.SetAsBox(600 * kScale, 8 * kScale);
    world->CreateBody(&bd)->CreateFixture(&ground, 0.0f);
    state.ResumeTiming();
    float sum = 0;
    for (int f = 0; f < kFrames; ++f) {
      world->Step(1.0f / 60.0f, 10, 10);
      world->ClearForces();
      for (b2Body* b : bodies) sum += b->GetPosition().y;  // what a copy-back would read
    }
    benchmark::DoNotOptimize(sum);
    double y = 0;
    for (const b2Body* b : bodies) y += b->GetPosition().y / kScale;
    state.counters["mean_y_px"] = y / kBodies;
  }
  state.SetItemsProcessed(state.iterations() * kBodies * kFrames);
}
BENCHMARK(BM_Box2DStepDirectly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
