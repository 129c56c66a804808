// The path-finding grid's hot paths on 150 by 150 cells: a level start marking every cell
// through the compiled add_obstacle_at_cell, against the same ten mp_grid_add_cell calls per cell
// made from C++; and one compiled make_path whose soft search fails (a wall with one gap that
// the margins close) and whose hard search succeeds, against one direct mp_grid_path over the
// hard grid with the same ends.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "animation/AnimationBuiltins.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "library/LibraryBuiltins.h"
#include "runner/Runner.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

// Times grid marking and path search through the compiled controller, each beside direct calls to
// the motion-grid builtins. The marking pair fills whole grids cell by cell, and the search pair
// runs over a wall built by one shared helper, so both face the same obstacles. Grids, paths and
// handlers are made before the timed loop and released after it. They are not reset between
// iterations, so from the second iteration on the marking loops go over cells that are already
// marked.
KFL_DECLARE(kfl_Script_MPController);
KFL_DECLARE(kfl_Script_PathHandler);
KFL_DECLARE_METHOD(MPController, add_obstacle_at_cell);
KFL_DECLARE_METHOD(MPController, make_path);

namespace {

constexpr int kCells = 150;
// In world units, so a side of the grid measures 150 x 16 = 2,400.
constexpr double kCell = 16;

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  RegisterBuiltinVariables();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Random();
  Builtins_Register_Strings();
  Builtins_Register_MatrixBuilders();
  Builtins_Register_Paths();
  Runner_RegisterGameFunctions();  // the motion grids
  // The scripts are loaded last, after the builtins and the game functions have been registered.
  BenchGame_LoadScripts({"Vectors", "MPController", "scr_find_nearest_path_position", "AIController"});
}

// The constructor is named by its code index. It gets the cell size first and then the world's
// width and height, not the number of cells.
kfl::Value NewController() {
  return BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_MPController_code.record.m_index)),
                                                kCell, kCells * kCell, kCells * kCell});
}
CInstance* Self(const kfl::Value& v) { return reinterpret_cast<CInstance*>(v.raw()->m_pObj); }
// Reads element i of an array held in a struct's member. The member is passed as a reference to
// its slot, and its name is looked up on each call, so this belongs in set-up code.
kfl::Value Element(const kfl::Value& object, const char* member, int i) {
  return BenchGame_Builtin("array_get", {kfl::Value(kfl::Ref(object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(member)))),
                                         static_cast<double>(i)});
}

void BM_CompiledMarkEveryCell(benchmark::State& state) {
  SetUpGame();
  kfl::Value grid = NewController();
  // The layer is added here so that its creation does not fall into the first timed iteration.
  BenchGame_Call(grid, "add_layer_if_not_exists", {0.0});
  kfl::Value args[4] = {0.0, 0.0, 0.0, true};
  RValue* p[4] = {args[0].raw(), args[1].raw(), args[2].raw(), args[3].raw()};
  kfl::Value r;
  for (auto _ : state) {
    for (int c = 0; c < kCells; ++c) {
      for (int row = 0; row < kCells; ++row) {
        // The slots already hold reals, so overwriting the number in place is enough, and the
        // pointers in p keep pointing at the current arguments.
        args[0].raw()->m_real = c;
        args[1].raw()->m_real = row;
        // The compiled method is called directly as a C++ function, without a lookup of the member
        // by name.
        MPController_add_obstacle_at_cell(Self(grid), Self(grid), r.raw(), 4, p);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
  BenchGame_Call(grid, "cleanup");
}
BENCHMARK(BM_CompiledMarkEveryCell)->Unit(benchmark::kMillisecond);

void BM_PlainMarkEveryCell(benchmark::State& state) {
  SetUpGame();
  kfl::Value hard = BenchGame_Builtin("mp_grid_create", {0.0, 0.0, double(kCells), double(kCells), kCell, kCell});
  kfl::Value soft = BenchGame_Builtin("mp_grid_create", {0.0, 0.0, double(kCells), double(kCells), kCell, kCell});
  const int add = Function_FindBuiltin("mp_grid_add_cell");
  // The eight neighbours of a cell. With the cell itself in both grids that makes 1 + 1 + 8 = 10
  // calls per cell, or 225,000 per iteration.
  static const int kAround[8][2] = {{-1, 0}, {1, 0}, {1, -1}, {-1, 1}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}};
  kfl::Value args[3] = {0.0, 0.0, 0.0};
  RValue* p[3] = {args[0].raw(), args[1].raw(), args[2].raw()};
  kfl::Value r;
  const auto call = [&](const kfl::Value& g, int c, int row) {
    // The grid handle goes through RValue_Assign because it may be any kind of value, while column
    // and row are plain reals written in place.
    RValue_Assign(args[0].raw(), g.raw());
    args[1].raw()->m_real = c;
    args[2].raw()->m_real = row;
    CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), r.raw(), 3, add, p);
  };
  for (auto _ : state) {
    for (int c = 0; c < kCells; ++c) {
      for (int row = 0; row < kCells; ++row) {
        call(hard, c, row);
        call(soft, c, row);
        // Cells on the border pass neighbours outside the grid as well, such as (-1, -1) for cell
        // (0, 0), so the number of calls is the same for each cell.
        for (const auto& d : kAround) call(soft, c + d[0], row + d[1]);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
  BenchGame_Builtin("mp_grid_destroy", {hard});
  BenchGame_Builtin("mp_grid_destroy", {soft});
}
BENCHMARK(BM_PlainMarkEveryCell)->Unit(benchmark::kMillisecond);

// A wall down the middle column with one gap: the gap is blocked in the soft grid by the
// margins of its neighbours, so only the hard grid has a route.
kfl::Value WalledGrid() {
  kfl::Value grid = NewController();
  // Blocks 149 of the 150 cells in column 75 and leaves row 75 open.
  for (int row = 0; row < kCells; ++row)
    if (row != kCells / 2) BenchGame_Call(grid, "add_obstacle_at_cell", {double(kCells / 2), double(row), 0.0});
  return grid;
}
// Both ends are cell centres in the gap's own row: x runs from 8 to 149 x 16 + 8 = 2,392, at y =
// 75 x 16 + 8 = 1,208. The straight line between them passes through the gap.
constexpr double kFromX = 8, kToX = (kCells - 1) * kCell + 8, kY = (kCells / 2) * kCell + 8;

void BM_CompiledMakePathSoftFailsHardSucceeds(benchmark::State& state) {
  SetUpGame();
  kfl::Value grid = WalledGrid();
  kfl::Value handler = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_PathHandler_code.record.m_index))});
  kfl::Value args[7] = {kFromX, kY, 0.0, kToX, kY, 0.0, handler};
  RValue* p[7];
  // The addresses are taken once, as the same ends and the same handler serve each iteration.
  for (int i = 0; i < 7; ++i) p[i] = args[i].raw();
  kfl::Value r;
  for (auto _ : state) {
    MPController_make_path(Self(grid), Self(grid), r.raw(), 7, p);
    // A false result is reported as an error, so that a search without a route does not pass for a
    // valid timing.
    if (!kfl::truthy(r)) state.SkipWithError("no route");
  }
  BenchGame_Call(handler, "cleanup");
  BenchGame_Call(grid, "cleanup");
}
BENCHMARK(BM_CompiledMakePathSoftFailsHardSucceeds)->Unit(benchmark::kMicrosecond);

void BM_PlainGridPath(benchmark::State& state) {
  SetUpGame();
  kfl::Value grid = WalledGrid();
  kfl::Value path = BenchGame_Builtin("path_add");
  // The grid is taken from the controller's own layer array, so this search runs over the cells
  // that the compiled method marked. The last argument of mp_grid_path allows diagonal steps.
  kfl::Value args[7] = {Element(grid, "mp_grid_layers", 0), path, kFromX, kY, kToX, kY, true};
  RValue* p[7];
  for (int i = 0; i < 7; ++i) p[i] = args[i].raw();
  const int search = Function_FindBuiltin("mp_grid_path");
  kfl::Value r;
  for (auto _ : state) {
    CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), r.raw(), 7, search, p);
    if (!kfl::truthy(r)) state.SkipWithError("no route");
  }
  // The path was made with path_add, separately from the controller, so it is deleted on its own
  // before the controller's clean-up.
  BenchGame_Builtin("path_delete", {path});
  BenchGame_Call(grid, "cleanup");
}
BENCHMARK(BM_PlainGridPath)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
