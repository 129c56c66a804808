// One game step of 1,000 walking actors: get_moved_position of 1,000 compiled movers, each fed
// the position its previous step gave (standing on the ground, as the collision step would put
// it), against the same integration on plain C++ doubles. "allocations" counts the heap blocks
// (malloc, calloc, realloc) taken per call; the collection of the step's garbage is left out of
// the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

// Steps the same crowd of walking actors through two benchmarks, one calling compiled game code
// and one running plain doubles. The compiled side builds its runtime and actors once and keeps
// them for the life of the process, so a repeated call of the benchmark carries on from the
// positions the last one left. The plain side builds new actors on each call. In both, a step's
// output position is stored and becomes the next step's input. The counter in the malloc
// replacements is read around the compiled steps to give heap blocks per call.
KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_Vector3);

// Every heap block of the process, counted (not under a sanitizer, which owns malloc itself).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
static std::atomic<uint64_t> g_heapBlocks{0};
// These are glibc's own entry points. The replacements below forward to them, because calling
// malloc by its usual name from inside would recurse without end.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
// Defined in the executable, this takes the place of the library's malloc for the whole process,
// operator new included. Relaxed ordering is enough, as the counter publishes no other data to
// other threads.
extern "C" void* malloc(size_t size) {
  g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
// Each call counts as one block, even when the block is resized in place. Nothing is subtracted on
// free, so the counter rises steadily and a difference of two readings gives the blocks taken
// between them.
extern "C" void* realloc(void* p, size_t size) {
  g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
static double HeapBlocks() { return static_cast<double>(g_heapBlocks.load()); }
#else
// The negative value marks the count as unavailable, and the benchmark then leaves out its
// "allocations" counter.
static double HeapBlocks() { return -1; }
#endif

namespace {

constexpr int kMovers = 1000;

void SetUpGame() {
  // The benchmark library may call a benchmark function several times while it settles on an
  // iteration count, so the registration is guarded to run once per process.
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
  Builtins_Register_Strings();
  BenchGame_LoadScripts({"Vectors", "Timer", "Stat", "Mover"});
}

// A new struct of a constructor, made with `creator` as the running self (the mover's creator).
kfl::Value New(const kfl::Code& constructor, CInstance* creator, std::initializer_list<double> args) {
  std::vector<kfl::Value> v{kfl::Value(static_cast<double>(constructor.record.m_index))};
  for (double a : args) v.emplace_back(a);
  // The pointers are taken in a second loop, once v has its final size. Taken while v was still
  // growing, they would dangle after a reallocation.
  std::vector<RValue*> p;
  for (kfl::Value& a : v) p.push_back(a.raw());
  kfl::Value out;
  CallBuiltinByIndex(creator, creator, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                     p.data());
  return out;
}

// The movers start at (i, 2i) with a step of their own under way.
struct Fixture {
  // The three vectors run in parallel: index i is the same actor in each, and x and y hold its
  // latest position.
  std::vector<kfl::Value> movers;
  std::vector<double> x, y;
};
Fixture& Movers() {
  static Fixture* fx = nullptr;
  if (fx) return *fx;
  SetUpGame();
  fx = new Fixture;
  for (int i = 0; i < kMovers; ++i) {
    kfl::Value creator = New(kfl_Script_Vector3_code, BenchGame_Global(), {double(i), 2.0 * i, 0.0});
    fx->movers.push_back(New(kfl_Script_Mover_code, reinterpret_cast<CInstance*>(creator.raw()->m_pObj), {}));
    // The benchmark runs a full collection after each step, so every mover is registered as a root
    // to outlive it.
    GC_AddRoot(fx->movers.back().raw()->m_pObj);
    // 1,000 movers times 0.36 makes 360, so the directions spread over a full circle.
    BenchGame_Call(fx->movers.back(), "add_force", {kfl::Value(1.0), kfl::Value(i * 0.36)});
    fx->x.push_back(i);
    fx->y.push_back(2.0 * i);
  }
  return *fx;
}

void BM_CompiledMoverStep(benchmark::State& state) {
  Fixture& fx = Movers();
  // The member ids are looked up once, which keeps the name lookup out of the timed loop.
  const int32_t step = Code_Variable_FindAlloc("get_moved_position");
  const int32_t x = Code_Variable_FindAlloc("x"), y = Code_Variable_FindAlloc("y");
  kfl::Value args[4] = {0.0, 0.0, 0.0, true};
  // The pointers stay valid through the whole run because the loop assigns new values into the
  // same args slots.
  RValue* p[4] = {args[0].raw(), args[1].raw(), args[2].raw(), args[3].raw()};
  kfl::Value out;
  double blocks = 0;
  for (auto _ : state) {
    const double before = HeapBlocks();
    for (int i = 0; i < kMovers; ++i) {
      ZQObjectBase* mover = fx.movers[i].raw()->m_pObj;
      args[0] = fx.x[i];
      args[1] = fx.y[i];
      CallMethodValue(reinterpret_cast<CInstance*>(mover), reinterpret_cast<CInstance*>(mover), out.raw(), 4,
                      mover->FindMemberInChain(step), p);
      // The returned struct's coordinates are copied out as doubles before the next call writes
      // over out.
      fx.x[i] = out.raw()->m_pObj->FindMemberInChain(x)->m_real;
      fx.y[i] = out.raw()->m_pObj->FindMemberInChain(y)->m_real;
    }
    // The reading is taken before the clean-up, so blocks that the collector might take are not
    // charged to the step.
    blocks += HeapBlocks() - before;
    state.PauseTiming();
    // The last result is let go before the collection, so out does not hold on to that struct. It
    // is set to undefined so that the next call finds a valid value to write to.
    RValue_Destroy(out.raw());
    RValue_SetUndefined(out.raw());
    GC_CollectAll();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(fx.x.data());
  // The total is spread over iterations times movers: 2,000 blocks in one iteration would show as
  // 2 per call.
  if (HeapBlocks() >= 0)  // counted
    state.counters["allocations"] = benchmark::Counter(blocks / (static_cast<double>(state.iterations()) * kMovers));
  state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_CompiledMoverStep)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- plain C++

struct PlainMover {
  double mass = 1, acceleration = 0.7, deceleration = 0.9, friction_air = 0.7, friction_ground = 0.5,
         friction_water = 1, move_velocity_max_xy = 3, velocity_max_xy = 10, velocity_max_z = 7;
  double move_speed = 0, move_direction = 0;
  bool is_moving = false;
  // prev is the position given to the previous step, mv the actor's own movement and fv the
  // outside force, each as x, y, z.
  double prev[3] = {0, 0, 0}, mv[3] = {0, 0, 0}, fv[3] = {0, 0, 0}, norm[2] = {0, 0};
  int fall_status = 2, fall_status_prev = 2;

  // Velocity is not stored between steps. It is worked out from the distance moved since prev,
  // damped by friction, with movement and force added on top.
  void Step(double x, double y, double z, bool on_ground, double out[3]) {
    const double len = std::hypot(mv[0], mv[1]);
    // Scaling both parts by the same factor limits the length but keeps the direction: a length of
    // 6 with a limit of 3 halves each.
    if (len > move_velocity_max_xy && len != 0) {
      mv[0] *= move_velocity_max_xy / len;
      mv[1] *= move_velocity_max_xy / len;
    }
    for (double& c : mv) c *= deceleration;
    const double f = on_ground ? friction_ground * friction_water : friction_air;
    double vx = (x - prev[0]) * f + mv[0];
    double vy = (y - prev[1]) * f + mv[1];
    // Tested before the outside force is added, so an actor that is merely pushed does not count
    // as moving in that step.
    is_moving = std::hypot(vx, vy) >= 0.1 - 0.00001;
    vx += fv[0];
    vy += fv[1];
    // With z and prev[2] both 0 and no other input, mass alone gives -1. The sum is limited to the
    // range -7 to 7.
    const double vz = std::clamp((z - prev[2]) * 0.99 - mass + mv[2] + fv[2], -velocity_max_z, velocity_max_z);
    const double d = std::hypot(vx, vy);
    if (d > velocity_max_xy && d != 0) {
      vx *= velocity_max_xy / d;
      vy *= velocity_max_xy / d;
    }
    // The force fades after it has been used. On the ground the factor is 0.5, so 3 becomes 1.5
    // and then 0.75, while the vertical part uses the air friction in either case.
    fv[0] *= f;
    fv[1] *= f;
    fv[2] *= friction_air;
    // This must follow the velocity sums above, which still need the old position.
    prev[0] = x, prev[1] = y, prev[2] = z;
    move_speed = std::hypot(vx, vy);
    // A NaN velocity returns the input position. prev is already updated by then, but direction,
    // normal and fall status keep their earlier values.
    if (std::isnan(vx) || std::isnan(vy) || std::isnan(move_speed)) {
      out[0] = x, out[1] = y, out[2] = z;
      return;
    }
    // y grows downwards, hence the minus sign. For vx 0 and vy 1, atan2 gives -90, which the next
    // line turns into 270.
    move_direction = std::atan2(-vy, vx) * 180 / M_PI;
    if (move_direction < 0) move_direction += 360;
    norm[0] = move_speed > 0 ? vx / move_speed : 0;
    norm[1] = move_speed > 0 ? vy / move_speed : 0;
    out[0] = x + vx, out[1] = y + vy, out[2] = z + vz;
    // Standing on the ground from the start, the status goes 2, 1, 2 and then stays at 2: the
    // second step stores 1 in fall_status_prev, which blocks another 1 until the actor has been in
    // the air.
    const int old = fall_status;
    if (fall_status == 1)
      fall_status = 2;
    else if (on_ground) {
      if (fall_status_prev != 1) fall_status = 1;
    } else if (vz < 0) {
      fall_status = 0;
    }
    if (fall_status != old && fall_status_prev != old) fall_status_prev = old;
  }
};

void BM_PlainMoverStep(benchmark::State& state) {
  std::vector<PlainMover> movers(kMovers);
  std::vector<double> x(kMovers), y(kMovers);
  for (int i = 0; i < kMovers; ++i) {
    // prev equals the start position, so the first step sees no earlier movement and is driven by
    // the force alone: mover 0 goes from x = 0 to 3.
    movers[i].prev[0] = x[i] = i;
    movers[i].prev[1] = y[i] = 2.0 * i;
    movers[i].fv[0] = 3 * std::cos(i * 0.36 * M_PI / 180);
    movers[i].fv[1] = -3 * std::sin(i * 0.36 * M_PI / 180);
  }
  double out[3];
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) {
      // z is passed as 0 each time and out[2] is ignored, which keeps the actor on the ground.
      movers[i].Step(x[i], y[i], 0, true, out);
      x[i] = out[0];
      y[i] = out[1];
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_PlainMoverStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
