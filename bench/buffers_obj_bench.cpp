// Reading the island's model: the game's buffer_create_obj on islands/island2.obj (the model
// the asset makers write for the bundle's island, 20,868 lines), against a plain C++ parse of
// the same file into the same bytes (corners reversed and fanned, y and z swapped, v flipped,
// opaque white; numbers as doubles, stored as floats once). The two buffers are compared once: the counter "same" is 1 when they agree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchGameScripts.h"
#include "BenchRuntime.h"
#include "drawing/DrawBuiltins.h"
#include "game/support/kfl.h"
#include "gameassets/Island.h"
#include "input/OSServices.h"
#include "library/BufferTable.h"
#include "library/IBuffer.h"
#include "library/LibraryBuiltins.h"
#include "library/LoadSave.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

KFL_DECLARE(kfl_Script_buffer_create_obj);

namespace {

struct Fixture {
  std::filesystem::path dir;
  std::string text;
  size_t lines = 0;
};

// The island of game/assets/bundle.json in a scratch game directory that is also the working
// directory, and the runtime with the built-ins the reader calls.
Fixture& SetUp() {
  static Fixture* fixture = nullptr;
  if (fixture) return *fixture;
  fixture = new Fixture;
  Art::IslandParams params;
  params.size = 2048;
  params.cells = 64;
  params.centreX = 1216;
  params.centreY = 960;
  params.radius = 760;
  params.seed = 7;
  fixture->text = Art::CIsland(params).Obj();
  for (char c : fixture->text) fixture->lines += c == '\n';
  fixture->dir = std::filesystem::temp_directory_path() / ("kf_buffers_obj_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(fixture->dir / "save");
  std::ofstream(fixture->dir / "island2.obj", std::ios::binary) << fixture->text;
  std::atexit([] { std::filesystem::remove_all(fixture->dir); });
  ::setenv("KILNFORGE_SAVE_DIR", (fixture->dir / "save").c_str(), 1);
  std::filesystem::current_path(fixture->dir);
  LoadSave_SetGameDirectory(fixture->dir.c_str());
  LoadSave_SetGame("buffers_obj_bench", false, false);
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Strings();
  Builtins_Register_DataStructures();
  Builtins_Register_Buffers();
  Builtins_Register_Files();
  Builtins_Register_OS();
  Builtins_Register_Draw();
  BenchGame_LoadScripts({"Vectors", "buffers"});
  return *fixture;
}

// The plain reader: the same lines, fans and corner records, the same 36-byte vertices.
std::vector<uint8_t> PlainRead(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::array<double, 3>> v, vn;
  std::vector<std::array<double, 2>> vt;
  std::vector<std::array<int, 3>> corners;  // position, normal, uv: 0-based, -1 for none
  for (std::string line; std::getline(in, line);) {
    const char* s = line.c_str();
    char* end = nullptr;
    if (line.rfind("v ", 0) == 0 || line.rfind("vn ", 0) == 0) {
      std::array<double, 3> a{};
      s = std::strchr(s, ' ') + 1;
      for (double& x : a) x = std::strtod(s, &end), s = end;
      (line[1] == 'n' ? vn : v).push_back(a);
    } else if (line.rfind("vt ", 0) == 0) {
      std::array<double, 2> a{};
      s += 3;
      for (double& x : a) x = std::strtod(s, &end), s = end;
      vt.push_back(a);
    } else if (line.rfind("f ", 0) == 0) {
      std::vector<std::array<int, 3>> face;
      for (s += 2; *s;) {
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) {
          c[k] = int(std::strtol(s, &end, 10)) - 1;
          s = *end == '/' ? end + 1 : end;
        }
        face.push_back({c[0], c[2], c[1]});
        while (*s == ' ' || *s == '\r') ++s;
      }
      for (int t = int(face.size()) - 3; t >= 0; --t)
        corners.insert(corners.end(), {face[size_t(t) + 2], face[size_t(t) + 1], face[0]});
    }
  }
  std::vector<uint8_t> bytes(corners.size() * 36);
  const uint32_t white = 0xFFFFFFFFu;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto& c = corners[i];
    using P = std::array<double, 3>;
    const P p = c[0] >= 0 && size_t(c[0]) < v.size() ? v[size_t(c[0])] : P{0, 0, 0};
    const P n = c[1] >= 0 && size_t(c[1]) < vn.size() ? vn[size_t(c[1])] : P{0, 0, 1};
    const std::array<double, 2> t = c[2] >= 0 && size_t(c[2]) < vt.size() ? vt[size_t(c[2])] : std::array<double, 2>{0, 0};
    // Numbers read as the script's reals, each stored as a float once.
    const float out[8] = {float(p[0]), float(p[2]), float(p[1]), float(n[0]),
                          float(n[2]), float(n[1]), float(t[0]), float(1 - t[1])};
    std::memcpy(&bytes[36 * i], out, 32);
    std::memcpy(&bytes[36 * i + 32], &white, 4);
  }
  return bytes;
}

kfl::Value CompiledRead() {
  kfl::Value args[2] = {kfl::Value(), false};
  RValue_ConstructString(args[0].raw(), "island2.obj");
  RValue* p[2] = {args[0].raw(), args[1].raw()};
  kfl::Value r;
  kfl_Script_buffer_create_obj(BenchGame_Global(), BenchGame_Global(), r.raw(), 2, p);
  return r;
}

void BM_CompiledIslandObj(benchmark::State& state) {
  Fixture& fx = SetUp();
  double bytes = 0;
  for (auto _ : state) {
    kfl::Value b = CompiledRead();
    bytes = double(Buffer_Get(kfl::to_int(b))->m_size);
    Buffer_Free(kfl::to_int(b));
  }
  state.counters["bytes"] = bytes;
  state.counters["lines"] = double(fx.lines);
  state.SetItemsProcessed(state.iterations() * int64_t(fx.lines));
}
BENCHMARK(BM_CompiledIslandObj)->Unit(benchmark::kMillisecond);

void BM_PlainIslandObj(benchmark::State& state) {
  Fixture& fx = SetUp();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes = PlainRead(fx.dir / "island2.obj");
    benchmark::DoNotOptimize(bytes.data());
  }
  kfl::Value b = CompiledRead();
  IBuffer* compiled = Buffer_Get(kfl::to_int(b));
  state.counters["same"] = compiled && size_t(compiled->m_size) == bytes.size() &&
                                   std::memcmp(compiled->Data(), bytes.data(), bytes.size()) == 0
                               ? 1
                               : 0;
  Buffer_Free(kfl::to_int(b));
  state.counters["bytes"] = double(bytes.size());
  state.counters["lines"] = double(fx.lines);
  state.SetItemsProcessed(state.iterations() * int64_t(fx.lines));
}
BENCHMARK(BM_PlainIslandObj)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
