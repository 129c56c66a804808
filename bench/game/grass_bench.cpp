// Grass at level start: `func_populate_grass` of eight grass areas on the bundled island (its
// collision triangles in a subdivided `Colmesh`), with the island room's counts (12, 10, 60, 50,
// 12, 20, 12, 22 rejections; two areas with radius 10 and 12), each area 96 x 64 at sand height
// where the island's beach lies within 8 of it, in a room of the island's size; against plain C++ dart throwing over the same
// rectangles with the same stopping rule, the same ray test (the world's `is_ray_intersection`)
// and the same one-in-ten roll, in the same run. The counters give the candidates and models
// of the last round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_poisson_create_simple);

namespace {

constexpr double kWidth = 96, kHeight = 64;
constexpr double kNumbers[8] = {12, 10, 60, 50, 12, 20, 12, 22};
constexpr double kRadii[8] = {6, 6, 10, 6, 12, 6, 6, 6};

constexpr auto Text = BenchGame_Text;

struct Level {
  kfl::Value world;
  std::vector<double> areas;  // instance ids
  bool ok = false;
};

bool Hits(const kfl::Value& world, double x, double y, double z) {
  return kfl::truthy(BenchGame_Call(world, "is_ray_intersection", {x, y, z + 8, x, y, z - 8}));
}

// The island and its collision world as the level's globals, and eight areas where the beach is.
Level& TheLevel() {
  static Level level = [] {
    Level l;
    if (!BenchRun_Game().Loaded()) return l;
    kfl::Value island = BenchRun_New("Island", {Text("island2"), kfl::asset::spr_island});
    l.world = BenchRun_New("Colmesh");
    BenchGame_Call(island, "add_to_colmesh", {l.world});
    BenchGame_Call(l.world, "subdivide", {128.0});
    BenchGame_Builtin("variable_global_set", {Text("room_colmesh"), l.world});
    BenchGame_Builtin("variable_global_set", {Text("island"), island});
    // the island room's size: candidates outside the room are skipped
    for (const char* side : {"room_width", "room_height"}) {
      RValue size;
      RValue_SetReal(&size, 2048);
      SetBuiltinVariable(BenchGame_Global(), FindBuiltinVariable(side), 0, &size);
    }
    // the beach: a rectangle whose centre and four corners all lie on geometry near height 0
    std::vector<std::pair<double, double>> beach;
    for (double y = 64; y < 2048 - 64; y += 96)
      for (double x = 64; x < 2048 - 96; x += 96) {
        bool all = true;
        for (const auto& [dx, dy] : {std::pair{0.5, 0.5}, {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}})
          all = all && Hits(l.world, x + dx * kWidth, y + dy * kHeight, 0.005);
        if (all) beach.push_back({x, y});
      }
    if (beach.size() < 8) return l;
    for (int i = 0; i < 8; ++i) {
      const auto [x, y] = beach[beach.size() * size_t(i) / 8];
      const double id = kfl::real(BenchGame_Builtin("instance_create_depth", {x, y, 0.0, double(kfl::asset::obj_grass_area)}));
      BenchGame_Builtin("variable_instance_set", {id, Text("image_xscale"), kWidth / 16});
      BenchGame_Builtin("variable_instance_set", {id, Text("image_yscale"), kHeight / 16});
      BenchGame_Builtin("variable_instance_set", {id, Text("grass_number"), kNumbers[i]});
      BenchGame_Builtin("variable_instance_set", {id, Text("grass_radius"), kRadii[i]});
      l.areas.push_back(id);
    }
    l.ok = true;
    return l;
  }();
  return level;
}

void BM_PopulateGrass(benchmark::State& state) {
  Level& level = TheLevel();
  if (!level.ok) return state.SkipWithError("the island or its beach is missing");
  std::vector<kfl::Value> methods;
  for (double id : level.areas) methods.push_back(BenchGame_Builtin("variable_instance_get", {id, Text("func_populate_grass")}));
  double models = 0;
  for (auto _ : state) {
    models = 0;
    for (const kfl::Value& m : methods) {
      kfl::Value out;
      CallMethodValue(BenchGame_Global(), BenchGame_Global(), out.raw(), 0, m.raw(), nullptr);
      models += kfl::real(BenchGame_Builtin("array_length", {out}));
    }
  }
  // the candidates: the sampler's points for the same areas, drawn once more after the timing
  double candidates = 0;
  for (size_t a = 0; a < level.areas.size(); ++a) {
    kfl::Value args[] = {kfl::Value(kWidth), kfl::Value(kHeight), kfl::Value(kRadii[a]), kfl::Value(kNumbers[a])};
    RValue* p[] = {args[0].raw(), args[1].raw(), args[2].raw(), args[3].raw()};
    kfl::Value points;
    kfl_Script_scr_poisson_create_simple(BenchGame_Global(), BenchGame_Global(), points.raw(), 4, p);
    candidates += kfl::real(BenchGame_Builtin("array_length", {points}));
  }
  state.counters["areas"] = double(level.areas.size());
  state.counters["candidates"] = candidates;
  state.counters["models"] = models;
}
BENCHMARK(BM_PopulateGrass)->Unit(benchmark::kMicrosecond);

// Plain dart throwing: a first point, then darts until n are kept or more than n were refused
// for a neighbour closer than r (a grid of cells of side ceil(r)); each kept point asks the
// world's ray, and on sand one in ten becomes a model.
struct Plant {
  double x, y;
  bool stack;
};

void BM_PlainDartThrowing(benchmark::State& state) {
  Level& level = TheLevel();
  if (!level.ok) return state.SkipWithError("the island or its beach is missing");
  std::vector<std::array<double, 3>> areas;
  for (double id : level.areas) {
    auto get = [&](const char* name) { return kfl::real(BenchGame_Builtin("variable_instance_get", {id, Text(name)})); };
    areas.push_back({get("x"), get("y"), get("z")});
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Plant> plants;
  double candidates = 0;
  for (auto _ : state) {
    plants.clear();
    candidates = 0;
    for (size_t a = 0; a < areas.size(); ++a) {
      const double r = kRadii[a], n = kNumbers[a], c = std::ceil(r);
      const int columns = int(std::ceil(kWidth / c)), rows = int(std::ceil(kHeight / c));
      std::vector<int> grid(size_t(columns * rows), -1);
      std::vector<std::pair<double, double>> points;
      auto cell = [&](double x, double y) { return int(std::floor(y / c)) * columns + int(std::floor(x / c)); };
      points.push_back({unit(random) * kWidth, unit(random) * kHeight});
      grid[size_t(cell(points[0].first, points[0].second))] = 0;
      double attempts = 0;
      do {
        const double x = unit(random) * kWidth, y = unit(random) * kHeight;
        const int idx = cell(x, y);
        bool close = false;
        for (int i = -1; i <= 1 && !close; ++i)
          for (int j = -1; j <= 1 && !close; ++j) {
            const int cx = idx % columns + i, cy = idx / columns + j;
            if (cx < 0 || cx >= columns || cy < 0 || cy >= rows) continue;
            const int q = grid[size_t(cy * columns + cx)];
            close = q >= 0 && std::hypot(x - points[size_t(q)].first, y - points[size_t(q)].second) < r;
          }
        if (!close) {
          grid[size_t(idx)] = int(points.size());
          points.push_back({x, y});
        }
        ++attempts;
      } while (!(double(points.size()) >= n || attempts - double(points.size()) > n));
      const auto [ax, ay, az] = areas[a];
      for (const auto& [px, py] : points) {
        ++candidates;
        const double x = ax + px, y = ay + py;
        if (!Hits(level.world, x, y, az)) continue;
        const double h = std::round(az);
        if (h >= 0 && h < 15 && random() % 100 < 10) plants.push_back({x, y, true});
      }
    }
    benchmark::DoNotOptimize(plants.data());
  }
  state.counters["candidates"] = candidates;
  state.counters["models"] = double(plants.size());
}
BENCHMARK(BM_PlainDartThrowing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
