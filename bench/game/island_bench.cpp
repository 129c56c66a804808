// Loading the bundled island in the running game: the game's `Island` (its model read into the
// terrain buffer, the bounding box, the sea quads, frozen) and its `add_to_colmesh` into a new
// `Colmesh` (the model read a second time into triangles, the sea floor's two), then both freed;
// against a plain C++ parse of the same file twice into the same vertices. The counters give the
// model's lines and the triangles each path made.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/PlainObj.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

namespace {

const std::filesystem::path& ModelFile() {
  static const std::filesystem::path path = std::filesystem::path(KF_GAME_DATA).parent_path() / "islands" / "island2.obj";
  return path;
}

size_t Lines() {
  std::ifstream in(ModelFile(), std::ios::binary);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

void BM_CompiledIslandIntoColmesh(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  kfl::Value name;
  RValue_ConstructString(name.raw(), "island2");
  double triangles = 0;
  for (auto _ : state) {
    kfl::Value island = BenchRun_New("Island", {name, kfl::asset::spr_island});
    kfl::Value world = BenchRun_New("Colmesh");
    BenchGame_Call(island, "add_to_colmesh", {world});
    triangles = kfl::real(kfl::Ref(world.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("shape_num"))));
    BenchGame_Call(island, "cleanup");
    BenchGame_Call(world, "destroy");
  }
  state.counters["lines"] = double(Lines());
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_CompiledIslandIntoColmesh)->Unit(benchmark::kMillisecond);

void BM_PlainIslandParsedTwice(benchmark::State& state) {
  size_t triangles = 0;
  for (auto _ : state) {
    std::vector<uint8_t> terrain = PlainObj_Read(ModelFile());
    std::vector<uint8_t> collision = PlainObj_Read(ModelFile());
    benchmark::DoNotOptimize(terrain.data());
    benchmark::DoNotOptimize(collision.data());
    triangles = collision.size() / (3 * 36) + 2;
  }
  state.counters["lines"] = double(Lines());
  state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_PlainIslandParsedTwice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
