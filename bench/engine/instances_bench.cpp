// One frame's Step pass over 10,000 instances whose Step event moves them by one pixel,
// against a plain loop that checks the same flags and calls the same work through a function
// pointer over an array of plain records.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventPasses.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

#include "bench/support/BenchRuntime.h"

namespace {

constexpr int kInstances = 10000;

void bench_step(CInstance* self, CInstance*) { self->m_x += 1; }
CCompiledRegistration g_stepRegistration("bench_step", bench_step);

CRoomInstanceLists* g_room = nullptr;

void SetUpWorld() {
  if (g_room) return;
  Bench_InitRuntime();

  static LoadedGameData game;
  game.objects.resize(2);
  game.objects[0].present = true;
  game.objects[0].name = "obj_mover";
  game.objects[0].events.push_back({EVENT_STEP, STEP_NORMAL, CompiledCode_IndexOf("bench_step")});
  game.objects[1].present = true;  // an object without a Step event: not walked
  game.objects[1].name = "obj_still";
  Object_Init();
  Object_Load(game);
  ObjectLists_Build();

  g_room = new CRoomInstanceLists();
  Room_SetCurrent(g_room);
  for (int i = 0; i < kInstances; ++i) Instance_Create(float(i), 0, 0);
  for (int i = 0; i < kInstances / 10; ++i) Instance_Create(float(i), 0, 1);
  g_room->UpdateActiveLists();
}

void BM_StepPass(benchmark::State& state) {
  SetUpWorld();
  for (auto _ : state) {
    HandleStep(STEP_NORMAL);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_StepPass);

struct PlainRecord {
  uint32_t flags;
  float x;
};
void PlainStep(PlainRecord* r) { r->x += 1; }
void (*volatile g_plainStep)(PlainRecord*) = PlainStep;

void BM_PlainLoop(benchmark::State& state) {
  std::vector<PlainRecord> records(kInstances, PlainRecord{0, 0});
  std::vector<PlainRecord*> list;
  for (PlainRecord& r : records) list.push_back(&r);
  for (auto _ : state) {
    for (PlainRecord* r : list)
      if ((r->flags & kInstDeadMask) == 0) g_plainStep(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlainLoop);

}  // namespace

BENCHMARK_MAIN();
