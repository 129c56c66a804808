// 100,000 live particles stepped and drawn per frame on an 800x600 headless target: one particle
// system (speed, gravity, two-colour fade, size wiggle, shape texture) against a plain loop over
// the same number of points (position plus velocity) writing one textured quad each straight
// into the vertex batch.
//
// "Update" times the step alone; "Frame" the step, the drawing and the wait for the rasteriser.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/display/Display.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "library/math/Random.h"

#include "bench/support/FrameTiming.h"

namespace {

// Steps, and optionally draws, equal numbers of particles through the particle system or a plain
// array. One scene, built on first use, owns the device, the room and both sets of particles, and
// all four benchmarks share it. Two template flags choose the side and whether to draw, and
// Bench_TimeFrames runs the chosen work as a frame.
constexpr int kParticles = 100000;
constexpr int kWidth = 800, kHeight = 600;

struct Plain {
  float x, y, vx, vy;
  int32_t age;
};

struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  CLayerRoom room;
  int32_t system = -1;
  std::vector<Plain> plain;
  DeviceTexture* texture = nullptr;
};

// The room resolver is a lambda without captures, so it reaches the scene's room through this
// pointer. It ignores the id it is given.
CLayerRoom* g_room = nullptr;

// The static initialiser builds the scene once and it lives until the process ends, so positions
// carry over from one benchmark to the next. If graphics fail to start, it returns early with ok
// still false.
Scene& GetScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    g_room = &s->room;
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s->device = Display_GetDevice();
    s->room.InitMaps();
    LayerManager_SetInUse(true);
    Layer_SetRoomResolver([](int32_t) { return g_room; });
    Random_SetSeed(1);
    s->system = ParticleSystem_Create(-1, false);
    const int32_t type = ParticleType_Create();
    CParticleType* t = ParticleType_Get(type);
    t->shape = 1;
    t->sizeXMin = t->sizeYMin = 0.1f;
    t->sizeXMax = t->sizeYMax = 0.3f;
    t->sizeXWiggle = t->sizeYWiggle = 0.05f;
    t->speedMin = 0.5f, t->speedMax = 2;
    t->dirMin = 0, t->dirMax = 360;
    t->gravAmount = 0.001f;
    // Equal limits give every particle the same life of 1,073,741,824, far beyond the steps a run
    // makes. None expire, so the count stays at the kParticles that the item rate assumes.
    t->lifeMin = t->lifeMax = 1 << 30;
    t->colourMode = 1;
    t->colour[0] = 0x0000FF, t->colour[1] = 0xFF8000;
    const int32_t emitter = ParticleEmitter_Create(s->system);
    CParticleEmitter* e = ParticleEmitter_Get(s->system, emitter);
    e->xmax = kWidth, e->ymax = kHeight;
    ParticleEmitter_Burst(s->system, emitter, type, kParticles);
    Particle_CreateShapeTextures();
    s->texture = Texture_GetDeviceTexture(Particle_ShapeTexture(1));
    for (int i = 0; i < kParticles; ++i) {
      const float a = static_cast<float>(Random_Real(6.2831853));
      // The cosine and sine pair has length 1 for any angle, so each point moves one pixel per
      // step.
      s->plain.push_back({static_cast<float>(Random_Real(kWidth)), static_cast<float>(Random_Real(kHeight)),
                          std::cos(a), -std::sin(a), 0});
    }
    // The burst must have produced the full count; otherwise the two sides would not do equal
    // amounts of work.
    s->ok = s->texture && ParticleSystem_CountParticles(s->system) == kParticles;
    return s;
  }();
  return *scene;
}

void StepPlain(Scene& s) {
  for (Plain& p : s.plain) {
    p.x += p.vx;
    p.y += p.vy;
    ++p.age;
  }
}

void DrawPlain(Scene& s) {
  for (const Plain& p : s.plain) {
    // Two triangles share the diagonal from top left to bottom right, so those corners are written
    // twice. The quad is 12 pixels wide and high around the point: (100, 50) covers 94 to 106 by
    // 44 to 56.
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, s.texture, kVertexTextured, 6));
    const float l = p.x - 6, t = p.y - 6, r = p.x + 6, b = p.y + 6;
    v[0] = {0, 0, 0xFFFFFFFFu, l, t, 0};
    v[1] = {1, 0, 0xFFFFFFFFu, r, t, 0};
    v[2] = {1, 1, 0xFFFFFFFFu, r, b, 0};
    v[3] = {1, 1, 0xFFFFFFFFu, r, b, 0};
    v[4] = {0, 1, 0xFFFFFFFFu, l, b, 0};
    v[5] = {0, 0, 0xFFFFFFFFu, l, t, 0};
  }
  VertexBuilder_Flush();
}

template <bool kParticleSystem, bool kDraw>
void RunFrames(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) {
    // After SkipWithError the function has to return without entering the timing loop.
    state.SkipWithError("no OpenGL device");
    return;
  }
  Bench_TimeFrames(state, s.device, true, [&s] {
    // Both conditions are template constants, so the choice costs nothing per frame.
    if (kParticleSystem) {
      ParticleSystem_Update(s.system);
      if (kDraw) {
        ParticleSystem_Draw(s.system, 0xFFFFFF, 1);
        VertexBuilder_Flush();
      }
    } else {
      StepPlain(s);
      if (kDraw) DrawPlain(s);
    }
  });
  state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_ParticlesUpdate(benchmark::State& state) { RunFrames<true, false>(state); }
void BM_PlainUpdate(benchmark::State& state) { RunFrames<false, false>(state); }
void BM_ParticlesFrame(benchmark::State& state) { RunFrames<true, true>(state); }
void BM_PlainFrame(benchmark::State& state) { RunFrames<false, true>(state); }

// Manual time reports only the durations handed to the state, so Bench_TimeFrames has to supply
// one for each iteration.
BENCHMARK(BM_ParticlesUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticlesFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the allocator limits must be set before the
// benchmarks allocate and graphics shut down after the last one. A refused limit only prints a
// warning.
int main(int argc, char** argv) {
  // The software rasteriser's per-frame binning memory stays mapped (see batch_bench).
  if (!mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024) || !mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024))
    std::fprintf(stderr, "mallopt refused the thresholds\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Graphics_Shutdown();
  return 0;
}
