// Ten restarts in one process, each level the same level: the game's own data file on the null
// device (with --restarts_real, OpenGL at 1280 x 720 with 8 llvmpipe threads), the fixed clock,
// a fresh save area. The title is left by START; each level is paused (Esc) 600 frames after it
// starts and left by RESTART, as a player leaves it, the pause menu's cursor moved down to
// RESTART the first time only (the menu keeps its selection). The game seeds its generator once,
// at boot, so every level would be another island and another wave: the seed is set to the same
// number before each START and RESTART instead, so that the levels do the same work and their
// frame times can be set side by side. The first level is the baseline.
//
// BM_RestartedLevel/k times frames 120 to 420 of level k (k = 1 is the level START begins, 2 to
// 11 the ten restarts), one frame an iteration (wall clock; the main thread's CPU as counters:
// mean, median, 95th percentile, and the mean's ratio to level 1's); after its frame 420 it
// counts what the level holds (instances, game time sources, vertex buffers, surfaces, the pages
// of live objects), the memory in use and the resident set, and a hash of every instance's
// object and place (equal hashes: the same level, played the same). A table of all levels is
// printed at the end. With --restarts_frames=FILE each timed frame's CPU goes there ("level
// frame ms collector_ms code_ms monotonic_s" a line), so that runs can be set frame by frame: the
// frames are the same in every run; the frame's end on the monotonic clock lets a profiler's
// samples taken on that clock be cut to one level's window. The collector's step and the compiled code's share of the frame are
// read from the profiler with --restarts_stages (which costs every frame its sections), -1
// without.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameStages.h"
#include "bench/support/FrameTiming.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/VertexBuffer.h"
#include "input/IO.h"
#include "library/buffer/BufferTable.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/objects/ZQObject.h"
#include "testing/GameRun.h"

namespace {

namespace fs = std::filesystem;
namespace asset = kfl::asset;
constexpr auto Text = BenchGame_Text;

constexpr double kSeed = 7331;
constexpr int kEnter = 13, kEscape = 27, kDown = 40;
constexpr int kLevels = 11;
// Frames after a level's start: the timed window, the pause, the menu's moves.
constexpr int kFirst = 120, kLast = 420, kPause = 600, kDownAt = 630, kRestartAt = 650;

bool g_real = false;
std::FILE* g_frames = nullptr;  // --restarts_frames=FILE: each timed frame's CPU, a line each
bool g_stages = false;          // --restarts_stages: the profiler on, each frame's collector and code

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// One level's figures.
struct Level {
  double cpuMean = 0, cpuMedian = 0, cpuP95 = 0, wallMean = 0;
  int instances = 0, timeSources = 0, vertexBuffers = 0, surfaces = 0, pages = 0;
  double slotSpread = 0;  // cache lines an object's member slots lie on, over the fewest they could
  double usedMB = 0, residentMB = 0;
  uint64_t layout = 0;
};
std::vector<Level> g_levels;

// Over the live objects with members: the 64-byte lines their member slots lie on, against the
// fewest lines that many slots could fill (1.0: every object's slots side by side).
double SlotSpread() {
  long lines = 0, fewest = 0;
  std::vector<uintptr_t> at;
  for (int i = 0, seen = 0, live = GC_ObjectTable_LiveCount(); seen < live && i < (1 << 26); ++i) {
    const ZQObjectBase* o = GC_ObjectTable_Get(i);
    if (!o) continue;
    ++seen;
    if (!o->m_pMembers || o->m_pMembers->Count() == 0) continue;
    at.clear();
    o->m_pMembers->ForEach([&](const CMemberMap::Element& e) { at.push_back(reinterpret_cast<uintptr_t>(e.value) >> 6); });
    std::sort(at.begin(), at.end());
    lines += std::unique(at.begin(), at.end()) - at.begin();
    fewest += long(at.size() * sizeof(RValue) + 63) / 64;
  }
  return fewest ? double(lines) / double(fewest) : 0;
}

struct Restarts {
  bool ok = false;
  std::string why;
  fs::path save;
  std::unique_ptr<CGameRun> game;
  int level = 0;        // the level running, from 1; 0 before START
  int frame = 0;        // frames since it started

  bool Fail(const std::string& what) {
    why = what;
    std::fprintf(stderr, "restarts: %s\n", what.c_str());
    return ok = false;
  }

  bool Step() {
    if (!game->Step(1)) return Fail("a frame stopped");
    ++frame;
    return true;
  }
  bool Press(int key) {
    IO_OnKeyDown(key, 0, false);
    const bool stepped = Step() && Step();
    IO_OnKeyUp(key, 0);
    return stepped;
  }
  bool StepTo(int target) {
    while (frame < target)
      if (!Step()) return false;
    return true;
  }

  // Steps until a player runs again: the next level has started. The room places its player
  // with the same id in every level; a paused level's is deactivated until the room ends, and
  // instance_find does not see it.
  bool AwaitLevel() {
    bool gone = false;
    for (int i = 0; i < 600; ++i) {
      const double id = kfl::real(BenchGame_Builtin("instance_find", {asset::obj_player, 0.0}));
      gone = gone || id < 0;
      if (id >= 0 && gone) {
        ++level;
        frame = 0;
        return true;
      }
      if (!Step()) return false;
    }
    return Fail("no level started");
  }

  bool Start() {
    if (g_real && !std::getenv("LP_NUM_THREADS")) ::setenv("LP_NUM_THREADS", "8", 1);
    fs::current_path(fs::path(KF_GAME_DATA).parent_path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
    save = fs::temp_directory_path() / ("kf_restarts_" + std::to_string(::getpid()));
    fs::remove_all(save);
    fs::create_directories(save / "islands");
    ::setenv("KILNFORGE_SAVE_DIR", save.c_str(), 1);
    SavePrePend_Reset();
    kfl::Code_ResetBound();
    std::vector<std::string> options{"-fixedclock"};
    if (g_real) options = {"-realgraphics", "-fixedclock", "-displaysize", "1280x720"};
    game.reset(BenchRun_NewGame(KF_GAME_DATA, options));
    if (!game->Loaded()) return Fail("the game did not start");
    if (g_stages) FrameStages_Start();
    auto atTitle = [&] {
      const RValue* gui = game->Global("gui");
      return !game->Instances("obj_main_menu").empty() && gui &&
             kfl::real(BenchGame_Builtin("struct_get", {kfl::Ref(gui), Text("state")})) == 3;
    };
    for (int i = 0; i < 1200 && !atTitle(); ++i)
      if (!Step()) return false;
    if (!atTitle()) return Fail("no title menu");
    BenchGame_Builtin("random_set_seed", {kSeed});
    ok = true;
    return Press(kEnter) && AwaitLevel();
  }

  // The running level paused at its frame 600 and left by RESTART, the seed set again first.
  bool Restart() {
    if (!StepTo(kPause) || !Press(kEscape)) return false;
    if (level == 1 && (!StepTo(kDownAt) || !Press(kDown))) return false;
    if (!StepTo(kRestartAt)) return false;
    BenchGame_Builtin("random_set_seed", {kSeed});
    return Press(kEnter) && AwaitLevel();
  }

  Level Count() {
    Level l;
    l.instances = int(kfl::real(BenchGame_Builtin("instance_number", {-3.0})));
    for (int i = 0; i < 65536; ++i) l.surfaces += Surface_Exists(i);
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) l.vertexBuffers += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    l.timeSources = int(kfl::real(BenchGame_Builtin("array_length", {BenchGame_Builtin("time_source_get_children", {1.0})})));
    l.pages = GC_LivePageCount();
    l.slotSpread = SlotSpread();
    l.usedMB = double(MemoryManager_GetUsage().used) / 1048576.0;
    l.residentMB = double(ResidentKiB()) / 1024.0;
    uint64_t h = 14695981039346656037ull;  // FNV-1a over object, x and y of every instance
    auto mix = [&](long long v) {
      for (int b = 0; b < 8; ++b) h = (h ^ uint64_t((v >> (8 * b)) & 0xFF)) * 1099511628211ull;
    };
    for (int i = 0; i < l.instances; ++i) {
      const kfl::Value id = BenchGame_Builtin("instance_find", {-3.0, double(i)});
      mix(std::llround(kfl::real(BenchGame_Builtin("variable_instance_get", {id, Text("object_index")}))));
      mix(std::llround(kfl::real(BenchGame_Builtin("variable_instance_get", {id, Text("x")})) * 16));
      mix(std::llround(kfl::real(BenchGame_Builtin("variable_instance_get", {id, Text("y")})) * 16));
    }
    l.layout = h;
    return l;
  }
};

Restarts& Game() {
  static Restarts* r = [] {
    auto* n = new Restarts;
    n->Start();
    return n;
  }();
  return *r;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_RestartedLevel(benchmark::State& state) {
  Restarts& r = Game();
  const int want = int(state.range(0));
  while (r.ok && r.level < want) r.Restart();
  if (r.ok && r.level == want) r.StepTo(kFirst);
  if (!r.ok || r.level != want) return state.SkipWithError(r.why.empty() ? "not at that level" : r.why.c_str());
  std::vector<double> cpu;
  double wall = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuSeconds();
    if (!r.Step()) return state.SkipWithError(r.why.c_str());
    cpu.push_back((ThreadCpuSeconds() - c0) * 1e3);
    FrameStageTimes t;
    if (!g_stages || !FrameStages_Last(t)) t.collector = t.code = -1000;
    if (g_frames) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::fprintf(g_frames, "%d %d %.4f %.4f %.4f %.6f\n", want, r.frame, cpu.back(), t.collector / 1e3, t.code / 1e3,
                   double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
    }
    const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    wall += w;
    state.SetIterationTime(w);
  }
  Level l = r.Count();
  l.cpuMean = cpu.empty() ? 0 : std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size());
  l.cpuMedian = Percentile(cpu, 0.5);
  l.cpuP95 = Percentile(cpu, 0.95);
  l.wallMean = cpu.empty() ? 0 : wall * 1e3 / double(cpu.size());
  g_levels.push_back(l);
  state.counters["cpu_ms"] = l.cpuMean;
  state.counters["cpu_median_ms"] = l.cpuMedian;
  state.counters["cpu_p95_ms"] = l.cpuP95;
  state.counters["ratio_to_first"] = g_levels.front().cpuMean > 0 ? l.cpuMean / g_levels.front().cpuMean : 0;
  state.counters["instances"] = l.instances;
  state.counters["time_sources"] = l.timeSources;
  state.counters["vertex_buffers"] = l.vertexBuffers;
  state.counters["surfaces"] = l.surfaces;
  state.counters["resident_MB"] = l.residentMB;
}
BENCHMARK(BM_RestartedLevel)->DenseRange(1, kLevels)->Iterations(kLast - kFirst)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintTable() {
  if (g_levels.empty()) return;
  const Level& first = g_levels.front();
  std::printf("\nlevels, frames %d-%d (main thread CPU ms a frame; what each holds after frame %d):\n", kFirst, kLast, kLast);
  std::printf("  level   mean  median    p95  ratio   wall  inst  srcs  vbufs  surfs  pages   usedMB    resMB  layout            spread\n");
  for (size_t i = 0; i < g_levels.size(); ++i) {
    const Level& l = g_levels[i];
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  %5zu %6.3f %7.3f %6.3f %6.3f %6.3f %5d %5d %6d %6d %6d %8.1f %8.1f  %016llx  %5.2f\n", i + 1, l.cpuMean,
                l.cpuMedian, l.cpuP95, ratio(l.cpuMean, first.cpuMean), l.wallMean, l.instances, l.timeSources,
                l.vertexBuffers, l.surfaces, l.pages, l.usedMB, l.residentMB, (unsigned long long)l.layout, l.slotSpread);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--restarts_real") == 0) g_real = true;
    else if (std::strncmp(argv[i], "--restarts_frames=", 18) == 0) g_frames = std::fopen(argv[i] + 18, "w");
    else if (std::strcmp(argv[i], "--restarts_stages") == 0) g_stages = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  return Bench_GraphicsMain(argc, argv, [] {
    PrintTable();
    if (g_frames) std::fclose(g_frames);
    if (Game().ok || !Game().save.empty()) {
      std::error_code none;
      fs::remove_all(Game().save, none);
    }
  });
}
