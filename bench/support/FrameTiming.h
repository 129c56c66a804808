#pragma once
// One frame per iteration on the headless device: the screen cleared and the GPU idle first, then
// `submit` timed up to the end of its CPU work (cpu side) or until the GPU has finished it
// (whole frame).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/vertex/VertexBatch.h"

template <class Submit>
void Bench_TimeFrames(benchmark::State& state, IGraphicsDevice* device, bool wholeFrame, Submit&& submit) {
  for (auto _ : state) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    device->Finish();
    const auto start = std::chrono::steady_clock::now();
    submit();
    if (wholeFrame) device->Finish();
    const auto end = std::chrono::steady_clock::now();
    if (!wholeFrame) device->Finish();
    VertexBuilder_NewFrame();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// The screen target after `submit` has drawn on a cleared screen and the device has finished:
// one pixel per element (bytes red, green, blue, alpha from the lowest), empty when it cannot
// be read.
template <class Submit>
std::vector<uint32_t> Bench_ReadScreen(IGraphicsDevice* device, int width, int height, Submit&& submit) {
  std::vector<uint32_t> px(size_t(width) * size_t(height));
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  submit();
  device->Finish();
  if (!device->ReadPixels(Texture_GetScreenTarget()->gpu, 0, 0, width, height, px.data())) px.clear();
  VertexBuilder_NewFrame();
  return px;
}

// The benchmarks' main on the headless device. The malloc trim and mmap thresholds go up first:
// the software rasteriser frees and re-allocates its binning memory every frame, and with the
// default thresholds that memory goes back to the kernel and is faulted in again each frame.
// `shutdown` runs before the graphics shut down.
inline int Bench_GraphicsMain(int argc, char** argv, void (*shutdown)() = nullptr) {
  // 32 MiB is the largest mmap threshold glibc accepts on 64-bit machines.
  if (!mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024) || !mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024))
    std::fprintf(stderr, "mallopt refused the thresholds\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (shutdown) shutdown();
  Graphics_Shutdown();
  return 0;
}
