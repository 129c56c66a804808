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

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "bench/support/PlainObj.h"
#include "drawing/DrawBuiltins.h"
#include "game/support/kfl.h"
#include "gameassets/Island.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/file/LoadSave.h"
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

// The island of game/assets/bundle.json (its grid and coast: the plateaus change no line count)
// in a scratch game directory that is also the working directory, and the runtime with the
// built-ins the reader calls.
Fixture& SetUp() {
  static Fixture* fixture = nullptr;
  if (fixture) return *fixture;
  fixture = new Fixture;
  Art::IslandParams params;
  params.size = 2048;
  params.cell = 16;
  params.centreX = 1060;
  params.centreY = 760;
  params.radiusX = 780;
  params.radiusY = 440;
  params.wobble = 0.1f;
  params.shelf = 110;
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
    bytes = PlainObj_Read(fx.dir / "island2.obj");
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
