// The level's Room Start on the full island (2,048 units: 128 x 128 cells of 16, two vertical
// probes per cell at most), in the running game on the fixed clock: the probes alone (a fresh
// grid and renderer, no scenery left), the probes with the bake of the island's scenery (the
// baked placements made again, untimed, before each start), the collision cache's save of the
// whole world, and the whole start with the cache file and without; against a plain C++ loop
// casting the same segments at the same world's triangles, binned in a grid of 16-unit columns.
// The counters give the cells, the probes and the triangles, and a start's model files parsed.
// Played: the start as a player waits for it, through OpenGL from the title's START to the
// island's first frame, with the cache and without: the room switch to the first island frame
// done, and that first frame alone. --level_first_frame_profile: the played start's first island
// frame profiled, its largest sections printed after each start (with its times on
// the monotonic clock, for a system profiler's record of the same run). --level_start_once: each
// case one iteration instead of its fixed count (a smoke run: every case runs, nothing is timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameStages.h"
#include "datafile/Description.h"
#include "game/generated/asset_ids.h"
#include "game/support/ModelMemo.h"
#include "game/support/kfl.h"
#include "gameassets/GameAssets.h"
#include "input/IO.h"
#include "runner/datafile/DataFile.h"
#include "runtime/memory/GCStepProfile.h"
#include "testing/GameRun.h"

namespace {

constexpr int kCell = 16, kCells = 2048 / kCell;

bool g_firstFrameProfile = false;  // --level_first_frame_profile
bool g_once = false;               // --level_start_once

// The profiled first frame: its largest functions and built-ins, its collection, its runner stages.
void PrintFirstFrameProfile(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  const auto seconds = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
  };
  std::printf("first island frame, monotonic %.6f to %.6f\n", seconds(from), seconds(to));
  for (const FrameStageEntry& e : FrameStages_Largest(15))
    std::printf("  %9.2f ms %7llu  %s\n", e.micros / 1000, static_cast<unsigned long long>(e.calls), e.name.c_str());
  const GCStepProfile& gc = GC_LastStepProfile();
  std::printf("  collector ms: total %.2f start %.2f marking %.2f releases %.2f sweep %.2f waiting %.2f taking %.2f "
              "tables %.2f compaction %.2f (generation %d, %d marked entries, %d objects freed)\n",
              gc.m_total / 1e3, gc.m_start / 1e3, gc.m_marking / 1e3, gc.m_releases / 1e3, gc.m_sweep / 1e3,
              gc.m_waiting / 1e3, gc.m_taking / 1e3, gc.m_tables / 1e3, gc.m_compaction / 1e3, gc.m_generation,
              gc.m_processed, gc.m_freed);
  std::printf("  runner stages:\n");
  for (const FrameStageEntry& e : FrameStages_Largest(10, FrameStageKinds::RunnerStages))
    std::printf("  %9.2f ms %7llu  %s\n", e.micros / 1000, static_cast<unsigned long long>(e.calls), e.name.c_str());
  std::fflush(stdout);
}

constexpr auto Text = BenchGame_Text;
kfl::Value Global(const char* name) { return BenchGame_Builtin("variable_global_get", {Text(name)}); }
void SetGlobal(const char* name, const kfl::Value& v) { BenchGame_Builtin("variable_global_set", {Text(name), v}); }
kfl::Value Member(const kfl::Value& s, const char* name) {
  const RValue* slot = s.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name));
  return slot ? kfl::Value(kfl::Ref(slot)) : kfl::Value();
}
kfl::Value New(const char* constructor, std::vector<kfl::Value> args = {}) {
  return BenchGame_NewOf(Global(constructor), std::move(args));
}

// The game the benchmarks below share; one game may exist at a time, so a benchmark that
// makes games of its own ends it first. Never ended at exit: the runner's statics go first.
std::unique_ptr<CGameRun>& SharedGame() {
  static auto* game = new std::unique_ptr<CGameRun>;
  return *game;
}

// The game on the fixed clock in the level room, its first Room Start done.
CGameRun& Game() {
  std::unique_ptr<CGameRun>& game = SharedGame();
  if (!game) game.reset([] {
    kfl::Code_ResetBound();
    auto* g = BenchRun_NewGame(KF_GAME_DATA, {"-fixedclock"});
    if (!g->Loaded()) return g;
    // The placed actors leave the room's copy: without the player the parrots have no target.
    std::vector<RoomInstanceRecord>& placed = DataFile_MutableGame().rooms[size_t(kfl::asset::rm_island)].instances;
    placed.erase(std::remove_if(placed.begin(), placed.end(),
                                [](const RoomInstanceRecord& r) {
                                  return r.object == kfl::asset::obj_player || r.object == kfl::asset::obj_shopkeeper ||
                                         r.object == kfl::asset::obj_pot || r.object == kfl::asset::obj_parrot;
                                }),
                 placed.end());
    BenchGame_Builtin("room_goto", {double(kfl::asset::rm_island)});
    g->Step(1);
    return g;
  }());
  return *game;
}

double Controller() {
  return kfl::real(BenchGame_Builtin("instance_find", {kfl::asset::obj_level_controller, 0.0}));
}

// A start's fresh grid and renderer; the world stays, its cache counted as loaded (no save).
void FreshServices() {
  BenchGame_Call(Global("renderer"), "cleanup");
  BenchGame_Call(Global("mp_controller"), "cleanup");
  SetGlobal("renderer", New("Renderer", {2.0, false, false}));
  SetGlobal("mp_controller", New("MPController", {16.0}));
  SetGlobal("colmesh_cache_loaded", true);
}

// The placements the Room Start bakes and destroys: trees, bushes, grass areas, passive props.
struct Placement {
  int object;
  double x, y;
  std::string layer;
};
const std::vector<Placement>& Baked() {
  static const std::vector<Placement> baked = [] {
    DataFile::GameData g = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
    GameAssets::Assets_Build(KF_GAME_ASSETS, g, false);
    auto under = [&](int o, const char* ancestor) {
      for (; o >= 0; o = g.objects[size_t(o)].parent)
        if (g.objects[size_t(o)].name == ancestor) return true;
      return false;
    };
    std::vector<Placement> out;
    for (const auto& room : g.rooms)
      if (room.present && room.name == "rm_island")
        for (const auto& l : room.layers)
          for (int32_t at : l.instances) {
            const auto& i = room.instances[size_t(at)];
            if (under(i.object, "obj_prop_passive") || under(i.object, "obj_bush"))
              out.push_back({i.object, double(i.x), double(i.y), l.name});
          }
    return out;
  }();
  return baked;
}

// The event itself, with the controller as self.
void RoomStartOnController() {
  ZQObjectBase* controller = nullptr;
  for (ZQObjectBase* i : Game().Instances("obj_level_controller")) controller = i;
  if (!controller) return;
  kfl::Value type = 7.0, number = 4.0;
  std::vector<RValue*> p = {type.raw(), number.raw()};
  kfl::Value out;
  auto* self = reinterpret_cast<CInstance*>(controller);
  CallBuiltinByIndex(self, self, out.raw(), 2, Function_FindBuiltin("event_perform"), p.data());
}

void BM_CompiledRoomStartProbes(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  for (auto _ : state) {
    state.PauseTiming();
    FreshServices();
    state.ResumeTiming();
    RoomStartOnController();
  }
  state.counters["cells"] = double(kCells) * kCells;
}

void BM_CompiledRoomStartProbesAndBake(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  double baked = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshServices();
    for (const Placement& p : Baked())
      BenchGame_Builtin("instance_create_layer", {p.x, p.y, Text(p.layer.c_str()), double(p.object)});
    baked = double(Baked().size());
    state.ResumeTiming();
    RoomStartOnController();
  }
  state.counters["baked"] = baked;
}

void BM_CompiledCacheSave(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  const kfl::Value path = BenchGame_Builtin("variable_instance_get", {Controller(), Text("cm_filename")});
  for (auto _ : state) {
    state.PauseTiming();
    BenchGame_Builtin("file_delete", {path});
    state.ResumeTiming();
    BenchGame_Call(Global("room_colmesh"), "save", {path, false, 0.0});
  }
  state.counters["shapes"] = kfl::real(BenchGame_Builtin("ds_list_size", {Member(Global("room_colmesh"), "shape_list")}));
}

// The whole start: from the room change into the level room to its first frame drawn, over the
// cache file the previous start wrote (the world read from it) or with none (the world built and
// the file written).
void BM_LevelStart(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  const bool cached = state.range(0) != 0;
  const kfl::Value path = BenchGame_Builtin("variable_instance_get", {Controller(), Text("cm_filename")});
  double loaded = 0, reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!cached) BenchGame_Builtin("file_delete", {path});
    const uint64_t before = kfl::model_memo_reads();
    state.ResumeTiming();
    BenchGame_Builtin("room_goto", {double(kfl::asset::rm_island)});
    Game().Step(1);
    state.PauseTiming();
    loaded = kfl::truthy(Global("colmesh_cache_loaded")) ? 1 : 0;
    reads = double(kfl::model_memo_reads() - before);
    state.ResumeTiming();
  }
  state.counters["cache_loaded"] = loaded;
  state.counters["model_reads"] = reads;  // the model files parsed by the start
}

// The start as played: a new game through OpenGL, booted to the title menu past its opening
// transition, START pressed, then frame by frame to the island. Timed: the step whose end
// switches into the island room (its title frame is small beside the switch) with the island's
// first frame after it; the counter gives that first frame alone. Cached: a save area a start
// has written its collision cache into.
void BM_LevelStartPlayed(benchmark::State& state) {
  namespace fs = std::filesystem;
  using Clock = std::chrono::steady_clock;
  const bool cached = state.range(0) != 0;
  SharedGame().reset();
  const fs::path save = fs::temp_directory_path() / (cached ? "kf_bench_level_start_cached" : "kf_bench_level_start");
  std::error_code none;
  fs::remove_all(save, none);
  // One start: the times of the switch with the first frame, and of the first frame; false when
  // the game did not get there.
  double whole = 0, first = 0, firsts = 0;
  const auto Start = [&]() -> bool {
    if (!cached) fs::remove_all(save, none);
    fs::create_directories(save, none);
    ::setenv("KILNFORGE_SAVE_DIR", save.c_str(), 1);
    kfl::Code_ResetBound();
    std::unique_ptr<CGameRun> made(
        BenchRun_NewGame(KF_GAME_DATA, {"-realgraphics", "-fixedclock", "-displaysize", "1280x720"}));
    CGameRun& game = *made;
    if (!game.Loaded()) return false;
    const auto atTitle = [&] {
      const RValue* gui = game.Global("gui");
      return !game.Instances("obj_main_menu").empty() && gui &&
             kfl::real(BenchGame_Builtin("struct_get", {kfl::Ref(gui), Text("state")})) == 3;
    };
    for (int i = 0; i < 1200 && !atTitle(); ++i)
      if (!game.Step()) return false;
    if (!atTitle()) return false;
    IO_OnKeyDown(13, 0, false);
    game.Step(2);
    IO_OnKeyUp(13, 0);
    const auto inIsland = [&] { return !game.Instances("obj_level_controller").empty(); };
    Clock::time_point from{};
    for (int i = 0; i < 600 && !inIsland(); ++i) {
      from = Clock::now();
      if (!game.Step()) return false;
    }
    if (g_firstFrameProfile) FrameStages_Start();
    const Clock::time_point switched = Clock::now();
    if (!inIsland() || !game.Step()) return false;
    const Clock::time_point done = Clock::now();
    if (g_firstFrameProfile) {
      FrameStages_Stop();
      PrintFirstFrameProfile(switched, done);
    }
    whole = std::chrono::duration<double>(done - from).count();
    first = std::chrono::duration<double, std::milli>(done - switched).count();
    return true;
  };
  if (cached && !Start()) return state.SkipWithError("the start that writes the cache failed");
  for (auto _ : state) {
    if (!Start()) return state.SkipWithError("the game did not reach the island");
    state.SetIterationTime(whole);
    firsts += first;
  }
  fs::remove_all(save, none);
  state.counters["first_frame_ms"] = firsts / double(state.iterations());
}

// The baseline: the world's triangles binned by the 16-unit columns their boxes cover, then for
// each cell the segment from 1 down a cell and, on a hit, from -1 down a cell and a half.
struct Plain {
  std::vector<std::array<double, 9>> triangles;
  std::vector<std::vector<int>> columns;
  Plain() {
    const kfl::Value list = Member(Global("room_colmesh"), "shape_list");
    const int n = int(kfl::real(BenchGame_Builtin("ds_list_size", {list})));
    columns.resize(size_t(kCells) * kCells);
    for (int e = 0; e < n; ++e) {
      const kfl::Value tri = BenchGame_Builtin("ds_list_find_value", {list, double(e)});
      if (!kfl::truthy(BenchGame_Builtin("is_array", {tri}))) continue;  // the props' shapes
      const int t = int(triangles.size());
      std::array<double, 9> c{};
      for (int k = 0; k < 9; ++k) c[size_t(k)] = kfl::real(BenchGame_Builtin("array_get", {tri, double(k)}));
      triangles.push_back(c);
      const int i0 = std::max(0, int(std::floor(std::min({c[0], c[3], c[6]}) / kCell)));
      const int i1 = std::min(kCells - 1, int(std::floor(std::max({c[0], c[3], c[6]}) / kCell)));
      const int j0 = std::max(0, int(std::floor(std::min({c[1], c[4], c[7]}) / kCell)));
      const int j1 = std::min(kCells - 1, int(std::floor(std::max({c[1], c[4], c[7]}) / kCell)));
      for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) columns[size_t(j) * kCells + size_t(i)].push_back(t);
    }
  }
  // Whether a vertical segment at (x, y) from z0 down to z1 meets a triangle of the column.
  bool Hit(int column, double x, double y, double z0, double z1) const {
    for (int t : columns[size_t(column)]) {
      const auto& c = triangles[size_t(t)];
      const double d = (c[4] - c[7]) * (c[0] - c[6]) + (c[6] - c[3]) * (c[1] - c[7]);
      if (d == 0) continue;
      const double a = ((c[4] - c[7]) * (x - c[6]) + (c[6] - c[3]) * (y - c[7])) / d;
      const double b = ((c[7] - c[1]) * (x - c[6]) + (c[0] - c[6]) * (y - c[7])) / d;
      if (a < 0 || b < 0 || a + b > 1) continue;
      const double z = a * c[2] + b * c[5] + (1 - a - b) * c[8];
      if (z <= z0 && z >= z1) return true;
    }
    return false;
  }
};

void BM_PlainProbes(benchmark::State& state) {
  if (!Game().Loaded()) return state.SkipWithError("the game did not start");
  const Plain plain;
  std::vector<char> grid(size_t(kCells) * kCells);
  int probes = 0;
  for (auto _ : state) {
    probes = 0;
    for (int i = 0; i < kCells; ++i)
      for (int j = 0; j < kCells; ++j) {
        const double px = i * kCell + kCell * 0.5, py = j * kCell + kCell * 0.5;
        const int column = j * kCells + i;
        ++probes;
        if (!plain.Hit(column, px, py, 1, 1 - kCell)) {
          grid[size_t(column)] = 2;
        } else {
          ++probes;
          grid[size_t(column)] = plain.Hit(column, px, py, -1, -1.5 * kCell) ? 1 : 0;
        }
      }
    benchmark::DoNotOptimize(grid.data());
  }
  state.counters["cells"] = double(kCells) * kCells;
  state.counters["probes"] = probes;
  state.counters["triangles"] = double(plain.triangles.size());
}

}  // namespace

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--level_first_frame_profile") == 0)
      g_firstFrameProfile = true;
    else if (std::strcmp(argv[i], "--level_start_once") == 0)
      g_once = true;
    else
      argv[kept++] = argv[i];
  argc = kept;
  // Registered once the fixed counts are known, in the order the cases share the game in.
  const auto count = [](int n) { return g_once ? 1 : n; };
  benchmark::RegisterBenchmark("BM_CompiledRoomStartProbes", BM_CompiledRoomStartProbes)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(count(5));
  benchmark::RegisterBenchmark("BM_CompiledRoomStartProbesAndBake", BM_CompiledRoomStartProbesAndBake)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(count(5));
  benchmark::RegisterBenchmark("BM_CompiledCacheSave", BM_CompiledCacheSave)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(count(5));
  benchmark::RegisterBenchmark("BM_LevelStart", BM_LevelStart)
      ->ArgName("cached")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(count(3));
  benchmark::RegisterBenchmark("BM_LevelStartPlayed", BM_LevelStartPlayed)
      ->ArgName("cached")
      ->Arg(0)
      ->Arg(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(count(3));
  benchmark::RegisterBenchmark("BM_PlainProbes", BM_PlainProbes)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
