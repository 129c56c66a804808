// Enemy deaths in the running game on the headless OpenGL device: 15 enemies killed in one step
// (each Destroy counting the kill, paying its reward and making 4 to 7 chunks, up to 105) and
// the 180 frames in which those chunks fly, spin and are drawn flat through the world shader
// until the last one is gone. Against it, in the same run: 180 empty frames of the same game
// (what the frames cost by themselves), and the same number of flat quads each frame (as many
// as the game had alive then), turned and placed in plain C++ and drawn in one raw OpenGL draw.
// Each run of 180 frames is timed up to the end of its CPU work (the submissions) and, apart,
// up to the end of the GPU's work (llvmpipe fills the game's whole window every frame, which
// outweighs the pieces). The enemies are made untimed.
//
// The malloc trim and mmap thresholds are raised first (Bench_GraphicsMain): the software
// rasteriser frees and re-allocates its binning memory every frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/GameRun.h"
#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "graphics/display/Display.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_scr_ai_init);

namespace {

constexpr int kEnemies = 15;
constexpr int kFrames = 180;
constexpr float kPiece = 10;  // the baseline's quads: the pieces' average side

kfl::Value Text(const char* s) {
  kfl::Value v;
  RValue_ConstructString(v.raw(), s);
  return v;
}

struct Scene : BenchRun_DrawingScene {
  std::vector<int> alive;  // chunks alive after each of the 180 frames, from a first run
};

kfl::Value Global(Scene& s, const char* name) { return kfl::Value(kfl::Ref(s.game->Global(name))); }

// A built-in run with an instance as self.
kfl::Value On(CInstance* self, const char* name, std::initializer_list<kfl::Value> args) {
  std::vector<RValue*> p;
  for (const kfl::Value& v : args) p.push_back(const_cast<RValue*>(v.raw()));
  kfl::Value out;
  CallBuiltinByIndex(self, self, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin(name), p.data());
  return out;
}

// 15 enemies standing in a row, each with what a child's Create gives it.
std::vector<double> MakeEnemies(Scene& s) {
  std::vector<double> ids;
  for (int i = 0; i < kEnemies; ++i) {
    const double x = 100 + 40 * i, y = 200;
    const double id = kfl::real(BenchGame_Builtin(
        "instance_create_depth", {x, y, 0.0, double(kfl::asset::obj_enemy_parent),
                                  BenchGame_Builtin("json_parse", {Text(R"({"z": 0, "start_buried": false})")})}));
    auto* enemy = reinterpret_cast<CInstance*>(BenchGame_Builtin("@@GetInstance@@", {id}).raw()->m_pObj);
    BenchGame_Builtin("variable_instance_set", {id, Text("sprite_index"), double(kfl::asset::spr_crab_idle)});
    BenchGame_Builtin("variable_instance_set", {id, Text("mover"), On(enemy, "@@NewKFLObject@@", {Global(s, "Mover")})});
    BenchGame_Builtin("variable_instance_set",
                      {id, Text("collider"), BenchGame_NewOf(Global(s, "ColmeshColliderCapsule"), {x, y, 0.0})});
    BenchGame_Builtin("variable_instance_set",
                      {id, Text("ai"), On(enemy, "@@NewKFLObject@@", {Global(s, "AIController"), 300.0, false, false})});
    kfl::Value out;
    kfl_Script_scr_ai_init(enemy, enemy, out.raw(), 0, nullptr);
    ids.push_back(id);
  }
  return ids;
}

// Every enemy takes an explosion's hit: dead, destroyed, paid out and broken.
void Kill(const std::vector<double>& ids) {
  for (double id : ids) BenchGame_Call(BenchGame_Builtin("@@GetInstance@@", {id}), "actor_take_damage_type", {0.0});
}

int Chunks() { return kfl::to_int(BenchGame_Builtin("instance_number", {double(kfl::asset::obj_breakable_chunk)})); }

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    if (!s.Start()) return s;
    BenchRun_MakeEnemyLevel(*s.game);
    Kill(MakeEnemies(s));
    for (int f = 0; f < kFrames; ++f) {
      if (!s.game->Step(1)) return s;
      s.alive.push_back(Chunks());
    }
    s.StartRaw();
    s.vertices.resize(size_t(kEnemies) * 7 * 6);
    s.ok = s.device && s.alive.front() >= 4 * kEnemies && s.alive.back() == 0;
    return s;
  }();
  return scene;
}

// Runs of 180 frames, each timed up to the end of its CPU work (`whole` false) or until the GPU
// has finished the last frame; `before` untimed.
template <class Before, class Run>
void TimeRuns(benchmark::State& state, Scene& s, bool whole, Before&& before, Run&& run) {
  for (auto _ : state) {
    before();
    s.device->Finish();
    const auto start = std::chrono::steady_clock::now();
    run();
    if (whole) s.device->Finish();
    const auto end = std::chrono::steady_clock::now();
    if (!whole) s.device->Finish();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void KillFifteenThenTheirChunks(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  std::vector<double> ids;
  int chunks = 0;
  TimeRuns(
      state, s, whole, [&] { ids = MakeEnemies(s); },
      [&] {
        Kill(ids);
        chunks += Chunks();
        for (int f = 0; f < kFrames; ++f) s.game->Step(1);
      });
  state.counters["chunks"] = double(chunks) / double(state.iterations());
}

void Empty(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  TimeRuns(
      state, s, whole, [] {}, [&] {
        for (int f = 0; f < kFrames; ++f) s.game->Step(1);
      });
}

// The same pieces in plain C++: as many quads each frame as the game had chunks then, each
// spinning by 5 degrees a frame about its centre, in one raw draw on a cleared target.
void RawQuads(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  TimeRuns(
      state, s, whole, [] {}, [&] {
        for (int f = 0; f < kFrames; ++f) {
          Graphics_Clear(0xFF000000u, 1.0f, 7);
          const int n = s.alive[size_t(f)];
          const float turn = float(f) * 5.0f * float(M_PI) / 180.0f;
          for (int i = 0; i < n; ++i) {
            const float cx = 100.0f + 6.0f * float(i), cy = 200.0f - float(f) * 0.5f, a = turn + float(i);
            const float c = std::cos(a) * kPiece * 0.5f, sn = std::sin(a) * kPiece * 0.5f;
            const float px[4] = {cx - c + sn, cx + c + sn, cx - c - sn, cx + c - sn};
            const float py[4] = {cy - sn - c, cy + sn - c, cy - sn + c, cy + sn + c};
            VertexTextured* v = &s.vertices[size_t(i) * 6];
            const int corner[6] = {0, 1, 2, 2, 1, 3};
            for (int k = 0; k < 6; ++k) {
              const int q = corner[k];
              v[k] = {float(q & 1), float(q >> 1), 0xFFFFFFFFu, px[q], py[q], 1.005f};
            }
          }
          s.vertices.resize(size_t(n) * 6);
          s.raw.Draw(s.vertices, s.texture, Graphics_GetViewProjection());
          s.vertices.resize(size_t(kEnemies) * 7 * 6);
        }
      });
}

void BM_KillFifteenThenTheirChunks180FramesCpuSide(benchmark::State& state) { KillFifteenThenTheirChunks(state, false); }
void BM_Empty180FramesCpuSide(benchmark::State& state) { Empty(state, false); }
void BM_RawGLQuads180FramesCpuSide(benchmark::State& state) { RawQuads(state, false); }
void BM_KillFifteenThenTheirChunks180Frames(benchmark::State& state) { KillFifteenThenTheirChunks(state, true); }
void BM_Empty180Frames(benchmark::State& state) { Empty(state, true); }
void BM_RawGLQuads180Frames(benchmark::State& state) { RawQuads(state, true); }
BENCHMARK(BM_KillFifteenThenTheirChunks180FramesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Empty180FramesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLQuads180FramesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KillFifteenThenTheirChunks180Frames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Empty180Frames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLQuads180Frames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
