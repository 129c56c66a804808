// A physics frame with 10,000 particles resting on a ground box among 100 bodies, against the
// same frame of rigid bodies alone; and the particle step by itself. Cost per particle: the
// difference of the first two (or the third) over the particle count. Then a frame of a 5,000
// particle spring group in a tank with 20 dynamic boxes in it, against the same group as plain
// water: the ratio is what the bonds and the push on the bodies cost.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>

#include "physics/ParticleSystem.h"
#include "physics/PhysicsWorld.h"

namespace {

constexpr int kParticles = 10000;

// 10 room units per metre: a 40 m ground box, 100 small dynamic boxes above it, and with
// particles a 100 x 100 block of radius 0.05 m, settled for a second before timing.
std::unique_ptr<CPhysicsWorld> MakeWorld(bool particles) {
  auto world = std::make_unique<CPhysicsWorld>(0.1f, 60);
  b2World& w = world->World();
  b2BodyDef ground;
  ground.position.Set(0.0f, 11.0f);
  b2PolygonShape floor;
  floor.SetAsBox(40.0f, 1.0f);
  w.CreateBody(&ground)->CreateFixture(&floor, 0.0f);
  b2PolygonShape crate;
  crate.SetAsBox(0.2f, 0.2f);
  for (int i = 0; i < 100; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(-30.0f + float(i % 20) * 1.0f, 2.0f + float(i / 20) * 1.0f);
    w.CreateBody(&def)->CreateFixture(&crate, 1.0f);
  }
  if (particles) {
    CPhysicsParticleSystem& ps = world->Particles();
    ps.SetRadius(0.05f);
    // 0.75 m of room units between neighbours: the fill stride of a group.
    for (int i = 0; i < kParticles; ++i)
      ps.CreateParticle(0, 60.0f + float(i % 100) * 0.75f, 20.0f + float(i / 100) * 0.75f, 0, 0, 0xFFFFFF, 1, 0);
  }
  for (int i = 0; i < 60; ++i) world->Step(60.0f);
  return world;
}

void BM_RigidFrame(benchmark::State& state) {
  auto world = MakeWorld(false);
  for (auto _ : state) world->Step(60.0f);
}
BENCHMARK(BM_RigidFrame)->Unit(benchmark::kMicrosecond);

void BM_RigidAndParticleFrame(benchmark::State& state) {
  auto world = MakeWorld(true);
  const int32_t count = world->Particles().Count();
  for (auto _ : state) world->Step(60.0f);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.counters["particles"] = double(count);
}
BENCHMARK(BM_RigidAndParticleFrame)->Unit(benchmark::kMicrosecond);

void BM_ParticleStepOnly(benchmark::State& state) {
  auto world = MakeWorld(true);
  CPhysicsParticleSystem& ps = world->Particles();
  const int32_t count = ps.Count();
  for (auto _ : state) ps.Step(1.0f / 60.0f);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.counters["ns_per_particle"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleStepOnly)->Unit(benchmark::kMicrosecond);

// A tank 5.4 m wide holding a 71 x 73 block of particles of radius 0.05 m (0.075 m apart) with
// 20 boxes of half the water's density among them, settled for a second before timing.
std::unique_ptr<CPhysicsWorld> MakeTank(uint32_t flags) {
  auto world = std::make_unique<CPhysicsWorld>(0.1f, 60);
  b2World& w = world->World();
  auto wall = [&](float x, float y, float hw, float hh) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2PolygonShape shape;
    shape.SetAsBox(hw, hh);
    w.CreateBody(&def)->CreateFixture(&shape, 0.0f);
  };
  wall(0.0f, 1.0f, 4.0f, 1.0f);  // floor top at y = 0
  wall(-3.7f, -4.0f, 1.0f, 5.0f);  // inner faces at x = -2.7 and 2.7
  wall(3.7f, -4.0f, 1.0f, 5.0f);
  CPhysicsParticleSystem& ps = world->Particles();
  ps.SetRadius(0.05f);
  ps.BeginParticleGroup(flags, 0, 0.0f, -27.6f, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
  ps.SetParticleGroupBox(26.9f, 27.5f);
  ps.EndParticleGroup();
  b2PolygonShape crate;
  crate.SetAsBox(0.15f, 0.15f);
  for (int i = 0; i < 20; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(-2.0f + float(i % 5) * 1.0f, -4.5f + float(i / 5) * 1.0f);
    w.CreateBody(&def)->CreateFixture(&crate, 0.5f);
  }
  for (int i = 0; i < 60; ++i) world->Step(60.0f);
  return world;
}

void BM_TankFrame(benchmark::State& state) {
  auto world = MakeTank(uint32_t(state.range(0)));
  const int32_t count = world->Particles().Count();
  for (auto _ : state) world->Step(60.0f);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.counters["particles"] = double(count);
  state.counters["bonds"] = double(world->Particles().Pairs().size());
}
BENCHMARK(BM_TankFrame)->ArgName("flags")->Arg(kParticleWater)->Arg(kParticleSpring)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
