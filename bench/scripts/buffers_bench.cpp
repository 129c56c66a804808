// Baking sprite stacks: 500 stacks of a 16-frame 32 x 32 sprite (centre origin) written with the
// game's buffer_write_sprite_stack into one grow buffer, against plain C++ writing the same
// 36-byte vertices (corners, normals from the origin, the frame's uvs, white) into a byte vector.
// The frames have no texture page, so their uvs are the whole texture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "animation/AnimationBuiltins.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/texture/TextureTable.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/LibraryBuiltins.h"
#include "script/FunctionTable.h"
#include "script/Code.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_buffer_write_sprite_stack);

namespace {

constexpr int kStacks = 500;
constexpr int kLayers = 16;
constexpr int kSize = 32;

// The runtime with the built-ins the writers call, the scripts' table and the two files'
// bodies, and the stack sprite.
int32_t SetUpBuffers() {
  static int32_t sprite = -1;
  if (sprite >= 0) return sprite;
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Random();
  Builtins_Register_Strings();
  Builtins_Register_Buffers();
  Builtins_Register_MatrixBuilders();
  Builtins_Register_SpriteAssets();
  Builtins_Register_Draw();
  Builtins_Register_Surface();
  Builtins_Register_Resources();  // asset_get_index, for Vector.copy
  BenchGame_LoadScripts({"Vectors", "buffers"});

  static TPE frames[kLayers];
  auto* s = new CSprite();
  s->m_name = "spr_bench_stack";
  s->m_width = s->m_height = kSize;
  s->m_xOrigin = s->m_yOrigin = kSize / 2;
  s->m_frameCount = kLayers;
  for (TPE& t : frames) {
    t = TPE{0, 0, kSize, kSize, 0, 0, kSize, kSize, kSize, kSize, -1};
    s->m_frames.push_back(&t);
  }
  sprite = Sprite_Add(s);
  return sprite;
}

void BM_CompiledSpriteStacks(benchmark::State& state) {
  const int32_t sprite = SetUpBuffers();
  kfl::Value result;
  for (auto _ : state) {
    kfl::Value buffer(static_cast<double>(Buffer_Create(1, 1, 1)));
    kfl::Value args[5] = {buffer, kfl::SpriteRef(sprite), 0.0, 0.0, 0.0};
    RValue* p[5];
    for (int i = 0; i < 5; ++i) p[i] = args[i].raw();
    for (int i = 0; i < kStacks; ++i) {
      args[4] = static_cast<double>(i);
      kfl_Script_buffer_write_sprite_stack(BenchGame_Global(), BenchGame_Global(), result.raw(), 5, p);
    }
    benchmark::DoNotOptimize(Buffer_Get(kfl::to_int(buffer))->Data());
    state.counters["bytes"] = static_cast<double>(Buffer_Get(kfl::to_int(buffer))->m_position);
    Buffer_Free(kfl::to_int(buffer));
  }
  state.SetItemsProcessed(state.iterations() * kStacks);
}
BENCHMARK(BM_CompiledSpriteStacks)->Unit(benchmark::kMillisecond);

// The same vertices in plain C++: per layer two triangles TL, TR, BR and TL, BR, BL.
void WriteVertex(std::vector<uint8_t>& out, float x, float y, float z, float u, float v) {
  const float length = std::sqrt(x * x + y * y + z * z);
  const float s = length > 0 ? 1 / length : 0;
  const float f[8] = {x, y, z, x * s, y * s, z * s, u, v};
  const uint8_t colour[4] = {255, 255, 255, 255};
  const size_t at = out.size();
  out.resize(at + 36);
  std::memcpy(&out[at], f, 32);
  std::memcpy(&out[at + 32], colour, 4);
}

void BM_PlainSpriteStacks(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> out;
    for (int i = 0; i < kStacks; ++i) {
      const double jitter = 0.05;
      for (int layer = 0; layer < kLayers; ++layer) {
        const float z = static_cast<float>(i + layer + jitter);
        const float x1 = -kSize / 2.0f, y1 = -kSize / 2.0f, x2 = kSize / 2.0f, y2 = kSize / 2.0f;
        WriteVertex(out, x1, y1, z, 0, 0);
        WriteVertex(out, x2, y1, z, 1, 0);
        WriteVertex(out, x2, y2, z, 1, 1);
        WriteVertex(out, x1, y1, z, 0, 0);
        WriteVertex(out, x2, y2, z, 1, 1);
        WriteVertex(out, x1, y2, z, 0, 1);
      }
    }
    benchmark::DoNotOptimize(out.data());
    state.counters["bytes"] = static_cast<double>(out.size());
  }
  state.SetItemsProcessed(state.iterations() * kStacks);
}
BENCHMARK(BM_PlainSpriteStacks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
