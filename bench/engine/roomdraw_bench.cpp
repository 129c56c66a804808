// A room of 10,000 sprite instances drawn per frame by the room drawing (Pre-Draw to the GUI
// events, the layer walk, each instance drawing its 16x16 sprite, the application surface drawn
// into the window) against a raw OpenGL program drawing the same quads from one buffer with one
// draw. Headless OpenGL on an 800x600 target; the "fps" counter is frames per second.
//
// The malloc trim and mmap thresholds are raised first: the software rasteriser frees and
// re-allocates its binning memory every frame, and with the default thresholds that memory goes
// back to the kernel and is faulted in again each frame.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "layers/Layers.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventPasses.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomDraw.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

#include "bench/support/BenchRuntime.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kWidth = 800, kHeight = 600, kSize = 16;

struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  DeviceTexture* texture = nullptr;
  std::vector<float> xs, ys;
  RawGLQuads raw;
  std::vector<VertexTextured> vertices;
  TPE tpe{};
  CRoomInstanceLists* room = nullptr;
};

// One object without a Draw event and 10,000 instances of it on one layer, drawing the sprite.
void SetUpRoom(Scene& s) {
  Bench_InitRuntime();
  static LoadedGameData game;
  game.objects.resize(1);
  game.objects[0].present = true;
  game.objects[0].name = "obj_sprite";
  Object_Init();
  Object_Load(game);
  ObjectLists_Build();

  std::vector<uint32_t> pixels(kSize * kSize);
  for (int i = 0; i < kSize * kSize; ++i) pixels[size_t(i)] = ((i / kSize + i % kSize) & 4) ? 0xFFFFFFFFu : 0x80FF8040u;
  const int page = Texture_AddFromPixels(kSize, kSize, pixels.data(), pixels.size() * 4, 6);
  s.tpe = TPE{0, 0, kSize, kSize, 0, 0, kSize, kSize, kSize, kSize, int16_t(page)};
  auto* sprite = new CSprite();
  sprite->m_name = "spr_bench";
  sprite->m_width = sprite->m_height = kSize;
  sprite->m_frameCount = 1;
  sprite->m_frames.push_back(&s.tpe);
  sprite->ComputeRadius();
  const int32_t spriteIndex = Sprite_Add(sprite);
  s.texture = Texture_GetDeviceTexture(page);

  s.room = new CRoomInstanceLists();
  s.room->m_width = kWidth;
  s.room->m_height = kHeight;
  Room_SetCurrent(s.room);
  CLayer* layer = LayerManager_AddLayer(s.room->Layers(), 0, "Instances");
  for (int i = 0; i < kInstances; ++i) {
    CInstance* inst = Instance_Create(s.xs[size_t(i)], s.ys[size_t(i)], 0);
    inst->m_spriteIndex = spriteIndex;
    LayerManager_AddInstanceToLayer(s.room->Layers(), layer, inst);
  }
  s.room->UpdateActiveLists();
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    uint32_t seed = 7;
    for (int i = 0; i < kInstances; ++i) {
      seed = seed * 1664525u + 1013904223u;
      s.xs.push_back(static_cast<float>(seed % (kWidth - kSize)));
      seed = seed * 1664525u + 1013904223u;
      s.ys.push_back(static_cast<float>(seed % (kHeight - kSize)));
    }
    SetUpRoom(s);
    s.raw.Init();
    s.vertices.resize(static_cast<size_t>(kInstances) * 6);
    s.ok = s.texture != nullptr;
    return s;
  }();
  return scene;
}

void SubmitRoom(Scene&) { DrawRoom(); }

void SubmitRaw(Scene& s) {
  for (int i = 0; i < kInstances; ++i) {
    const float x = s.xs[size_t(i)], y = s.ys[size_t(i)], r = x + kSize, b = y + kSize;
    VertexTextured* v = &s.vertices[size_t(i) * 6];
    v[0] = {0, 0, 0xFFFFFFFFu, x, y, 0};
    v[1] = {1, 0, 0xFFFFFFFFu, r, y, 0};
    v[2] = {0, 1, 0xFFFFFFFFu, x, b, 0};
    v[3] = {0, 1, 0xFFFFFFFFu, x, b, 0};
    v[4] = {1, 0, 0xFFFFFFFFu, r, y, 0};
    v[5] = {1, 1, 0xFFFFFFFFu, r, b, 0};
  }
  Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
  s.raw.Draw(s.vertices, s.texture, Graphics_GetViewProjection());
}

template <void (*Submit)(Scene&)>
void RunFrames(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  Bench_TimeFrames(state, s.device, true, [&s] { Submit(s); });
  state.SetItemsProcessed(state.iterations() * kInstances);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RoomDraw10kSprites(benchmark::State& state) { RunFrames<SubmitRoom>(state); }
void BM_RawGL10kQuads(benchmark::State& state) { RunFrames<SubmitRaw>(state); }

BENCHMARK(BM_RoomDraw10kSprites)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGL10kQuads)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
