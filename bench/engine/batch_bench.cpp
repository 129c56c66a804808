// 100,000 textured 16x16 quads per frame on an 800x600 target: through the vertex batch
// (one allocation of six vertices per quad, the batch's own draws) against a raw OpenGL
// program drawing the same vertices from one buffer with one draw. Headless OpenGL.
//
// The malloc trim and mmap thresholds are raised first: the software rasteriser frees and
// re-allocates its binning memory every frame, and with the default thresholds that
// memory goes back to the kernel and is faulted in again each frame.
//
// "CpuSide" times the submission up to the finish (vertex writing, copies, draw calls);
// "Frame" the whole frame including the wait for the rasteriser.
#include <benchmark/benchmark.h>

#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/GpuTexture.h"
#include "graphics/vertex/VertexBatch.h"

#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"

#include <EGL/egl.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kQuads = 100000;
constexpr int kWidth = 800, kHeight = 600;
constexpr float kSize = 16.0f;

struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  DeviceTexture* texture = nullptr;
  std::vector<float> xs, ys;
  RawGLQuads raw;
  std::vector<VertexTextured> vertices;
};

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    s.texture = DeviceTexture_Create(32, 32, 1, 0, 6);
    std::vector<uint32_t> pixels(32 * 32);
    for (int i = 0; i < 32 * 32; ++i) pixels[i] = ((i / 32 + i % 32) & 4) ? 0xFFFFFFFFu : 0x80FF8040u;
    Graphics::CopySurface(s.texture, 0, 0, 32, 32, pixels.data(), pixels.size() * 4, 6);
    uint32_t seed = 7;
    for (int i = 0; i < kQuads; ++i) {
      seed = seed * 1664525u + 1013904223u;
      s.xs.push_back(static_cast<float>(seed % (kWidth - 16)));
      seed = seed * 1664525u + 1013904223u;
      s.ys.push_back(static_cast<float>(seed % (kHeight - 16)));
    }
    s.raw.Init();
    s.vertices.resize(static_cast<size_t>(kQuads) * 6);
    s.ok = true;
    return s;
  }();
  return scene;
}

inline void WriteQuad(VertexTextured* v, float x, float y) {
  const float r = x + kSize, b = y + kSize;
  v[0] = {0, 0, 0xFFFFFFFFu, x, y, 0};
  v[1] = {1, 0, 0xFFFFFFFFu, r, y, 0};
  v[2] = {0, 1, 0xFFFFFFFFu, x, b, 0};
  v[3] = {0, 1, 0xFFFFFFFFu, x, b, 0};
  v[4] = {1, 0, 0xFFFFFFFFu, r, y, 0};
  v[5] = {1, 1, 0xFFFFFFFFu, r, b, 0};
}

void SubmitBatch(Scene& s) {
  for (int i = 0; i < kQuads; ++i) {
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, s.texture, kVertexTextured, 6));
    WriteQuad(v, s.xs[i], s.ys[i]);
  }
  VertexBuilder_Flush();
}

void SubmitRaw(Scene& s) {
  for (int i = 0; i < kQuads; ++i) WriteQuad(&s.vertices[static_cast<size_t>(i) * 6], s.xs[i], s.ys[i]);
  Matrix world, wvp;
  Graphics_GetMatrix(kMatrixWorld, &world);
  Matrix_Multiply(&wvp, world, Graphics_GetViewProjection());
  s.raw.Draw(s.vertices, s.texture, wvp);
}

template <void (*Submit)(Scene&), bool kWholeFrame>
void RunFrames(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
  state.SetItemsProcessed(state.iterations() * kQuads);
  state.counters["draws"] = static_cast<double>(VertexBuilder_GetStats().batches) /
                            static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  VertexBuilder_ResetStats();
}

void BM_BatchCpuSide(benchmark::State& state) { RunFrames<SubmitBatch, false>(state); }
void BM_RawGLCpuSide(benchmark::State& state) { RunFrames<SubmitRaw, false>(state); }
void BM_BatchFrame(benchmark::State& state) { RunFrames<SubmitBatch, true>(state); }
void BM_RawGLFrame(benchmark::State& state) { RunFrames<SubmitRaw, true>(state); }

BENCHMARK(BM_BatchCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
