#pragma once
// One frame per iteration on the headless device: the screen cleared and the GPU idle first, then
// `submit` timed up to the end of its CPU work (cpu side) or until the GPU has finished it
// (whole frame).
#include <benchmark/benchmark.h>

#include <chrono>

#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/VertexBatch.h"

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
