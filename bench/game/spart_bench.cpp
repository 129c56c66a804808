// The shader particles' emitters in the running game (its data file, drawing through the headless
// OpenGL device), each against plain C++ doing the same work in the same run:
//
// "Draw": one SpartSystem.draw over 300 emitter pairs (100 entities, each with a dust stream, a
// smoke stream and the dead copy of a debris burst, three types) against a plain loop making the
// emitters' own built-in calls straight through the routines: shader_set, the eight emitter
// uniforms, "u_partNum", "u_batchInd" and vertex_submit per batch, shader_reset. The "draw_calls"
// counter is the system's own count; both paths make the same number of vertex_submit calls.
//
// "Follow": 300 dynamic emitters each given a new position every frame for 600 frames, the
// system stepping every frame (dead copies made once a second and destroyed when they die),
// against a plain C++ list of (type, emitter) pairs run by the same rules: the emitter's slot
// found by a linear search, its copy put in its place, the emitter inserted before the first
// pair of its type.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace {

using kfl::Value;

static_assert(sizeof(Value) == sizeof(RValue), "argument arrays are passed as RValue arrays");

constexpr int kEntities = 100;
constexpr int kFollowers = 300;
constexpr int kFrames = 600;
constexpr double kFrame = 1.0 / 60;

struct Game {
  std::unique_ptr<time_testing::StructGame> run;
  IGraphicsDevice* device = nullptr;
  Value controller;
  Value S(const char* text) { return containers_testing::S(text); }
  time_testing::GameStructs& s() { return run->s; }
  Value Array(std::initializer_list<double> values) {
    Value a = s().Builtin("array_create", {0.0});
    for (double v : values) s().Builtin("array_push", {a, v});
    return a;
  }
  Value Type(double lifeMin, double lifeMax) {
    Value t = s().New("SpartType");
    s().Call(t, "set_life", {lifeMin, lifeMax});
    return t;
  }
};

Game& GetGame() {
  static Game game = [] {
    Game g;
    g.run = std::make_unique<time_testing::StructGame>(KF_GAME_DATA, std::vector<std::string>{"-realgraphics"});
    g.device = Display_GetDevice();
    g.controller = g.s().New("SpartController");
    g.s().SetGlobal("spart_controller", g.controller);
    return g;
  }();
  return game;
}

// ---------------------------------------------------------------- draw

// One pair's calls as plain data: the routines' argument values, the batches it draws.
struct PlainPair {
  Value start, end;        // the emitter's matrices
  Value floats[7];         // life span, time alive, packed shape, ID, rate, sector, slots drawn
  Value buffer, texture;
  int batches = 0;
  double batchSize = 0;
};

struct DrawScene {
  bool ok = false;
  Value system;
  Value shader;
  Value handles[10];  // the uniform handles of sh_spart in the grid's row order
  std::vector<PlainPair> pairs;
  TRoutine shaderSet = nullptr, shaderReset = nullptr, setF = nullptr, setArray = nullptr, submit = nullptr;
};

TRoutine RoutineOf(const char* name) { return Function_Entry(Function_FindBuiltin(name))->function; }

DrawScene& GetDrawScene() {
  static DrawScene scene = [] {
    DrawScene d;
    Game& g = GetGame();
    auto& s = g.s();
    d.system = s.New("SpartSystem", {g.Array({16, 64, 256}), g.S("entity")});
    Value dust = g.Type(0.5, 1), smoke = g.Type(1, 2), debris = g.Type(1, 2);
    for (int i = 0; i < kEntities; ++i) {
      Value region = s.Builtin("matrix_build", {double(i), double(i % 10), 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
      Value a = s.New("SpartEmitter", {d.system});
      s.Call(a, "set_region", {region, 4.0, 4.0, 1.0, 3.0, 0.0});
      s.Call(a, "set_dynamic", {true});
      s.Call(a, "stream", {dust, 20.0});
      Value b = s.New("SpartEmitter", {d.system});
      s.Call(b, "set_region", {region, 2.0, 2.0, 2.0, 1.0, 1.0});
      s.Call(b, "stream", {smoke, 10.0});
      Value c = s.New("SpartEmitter", {d.system});
      s.Call(c, "set_region", {region, 1.0, 1.0, 1.0, 0.0, 2.0});
      s.Call(c, "burst_sparticles", {debris, 30.0});
      s.SetMember(d.system, "time", 0.001);
      s.Call(c, "retire", {true});
      s.SetMember(d.system, "time", 0.0);
    }
    s.SetMember(d.system, "time", 0.5);
    d.shader = s.Builtin("asset_get_index", {g.S("sh_spart")});
    const char* names[10] = {"u_batchInd",          "u_partNum", "u_EmStartMat",   "u_EmEndMat", "u_EmLifeSpan",
                             "u_EmShapeDistrBurst", "u_EmID",    "u_EmPtsPerStep", "u_EmTimeAlive", "u_EmSector"};
    for (int r = 0; r < 10; ++r) d.handles[r] = s.Builtin("shader_get_uniform", {d.shader, g.S(names[r])});
    // The plain path's data, taken from the emitters as the system would draw them.
    const Value list = s.Member(d.system, "active_emitter_list");
    const double time = kfl::real(s.Member(d.system, "time"));
    const Value sizes = s.Member(d.system, "batch_size_array");
    const Value buffers = s.Member(d.system, "vertex_batch_array");
    for (int i = 0; i + 1 < kfl::to_int(s.Builtin("array_length", {list})); i += 2) {
      const Value t = kfl::at(list, i), e = kfl::at(list, i + 1);
      auto real = [&](const Value& v, const char* m) { return kfl::real(s.Member(v, m)); };
      PlainPair p;
      p.start = s.Member(e, "start_mat");
      p.end = s.Member(e, "end_mat");
      const double alive = time - real(e, "creation_time"), span = real(e, "life_span");
      const double rate = real(e, "particles_per_step");
      const double count = std::ceil(std::min({kfl::real(kfl::at(s.Member(t, "life"), 1)), span, alive}) * rate);
      int k = 0;
      const int last = kfl::to_int(s.Builtin("array_length", {sizes})) - 1;
      while (k < last && count > kfl::real(kfl::at(sizes, k))) ++k;
      p.batchSize = kfl::real(kfl::at(sizes, k));
      p.batches = static_cast<int>(std::ceil(count / p.batchSize));
      p.buffer = kfl::at(buffers, k);
      p.texture = s.Member(t, "texture");
      p.floats[0] = std::min(alive, span);
      p.floats[1] = alive;
      p.floats[2] = real(e, "shape") + 4 * real(e, "distribution") + (rate != 99999 ? 12 : 0);
      p.floats[3] = real(e, "ID");
      p.floats[4] = rate;
      p.floats[5] = real(e, "sector") * 0.00872664625;
      p.floats[6] = p.batches * p.batchSize;
      d.pairs.push_back(std::move(p));
    }
    d.shaderSet = RoutineOf("shader_set");
    d.shaderReset = RoutineOf("shader_reset");
    d.setF = RoutineOf("shader_set_uniform_f");
    d.setArray = RoutineOf("shader_set_uniform_f_array");
    d.submit = RoutineOf("vertex_submit");
    d.ok = g.device && d.pairs.size() == 3 * kEntities;
    return d;
  }();
  return scene;
}

// The frame of each path timed up to the end of its CPU work; the GPU idle before each.
template <class Draw>
void TimeDraws(benchmark::State& state, Draw&& draw) {
  Game& g = GetGame();
  for (auto _ : state) {
    g.device->Finish();
    const auto start = std::chrono::steady_clock::now();
    draw();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  g.device->Finish();
}

void BM_SpartDrawScripts(benchmark::State& state) {
  DrawScene& d = GetDrawScene();
  if (!d.ok) return state.SkipWithError("no scene");
  auto& s = GetGame().s();
  const Value method = s.Member(d.system, "draw");
  Value step = 0.0;
  RValue* args[1] = {step.raw()};
  CInstance* self = reinterpret_cast<CInstance*>(d.system.raw()->m_pObj);
  TimeDraws(state, [&] {
    Value out;
    CallMethodValue(self, self, out.raw(), 1, method.raw(), args);
  });
  state.counters["pairs"] = static_cast<double>(d.pairs.size());
  state.counters["draw_calls"] = kfl::real(s.Member(d.system, "draw_calls"));
}

void BM_SpartDrawPlain(benchmark::State& state) {
  DrawScene& d = GetDrawScene();
  if (!d.ok) return state.SkipWithError("no scene");
  CInstance* self = nullptr;
  RValue result;
  RValue_SetUndefined(&result);
  auto call = [&](TRoutine r, std::initializer_list<const Value*> values) {
    RValue args[3];
    int n = 0;
    for (const Value* v : values) args[n++] = *v->raw();  // borrowed: the routines copy what they keep
    r(result, self, self, n, args);
    RValue_Destroy(&result);
    RValue_SetUndefined(&result);
  };
  const Value kind = 4.0;
  double draws = 0;
  TimeDraws(state, [&] {
    draws = 0;
    call(d.shaderSet, {&d.shader});
    for (const PlainPair& p : d.pairs) {
      call(d.setArray, {&d.handles[2], &p.start});
      call(d.setArray, {&d.handles[3], &p.end});
      call(d.setF, {&d.handles[4], &p.floats[0]});
      call(d.setF, {&d.handles[8], &p.floats[1]});
      call(d.setF, {&d.handles[5], &p.floats[2]});
      call(d.setF, {&d.handles[6], &p.floats[3]});
      call(d.setF, {&d.handles[7], &p.floats[4]});
      call(d.setF, {&d.handles[9], &p.floats[5]});
      call(d.setF, {&d.handles[1], &p.floats[6]});
      for (int j = 0; j < p.batches; ++j) {
        const Value index = j * p.batchSize;
        call(d.setF, {&d.handles[0], &index});
        call(d.submit, {&p.buffer, &kind, &p.texture});
        ++draws;
      }
    }
    call(d.shaderReset, {});
  });
  state.counters["pairs"] = static_cast<double>(d.pairs.size());
  state.counters["draw_calls"] = draws;
}

// ---------------------------------------------------------------- follow

// 600 frames of the scripted emitters: the clock, the system's step, one set_position each.
struct FollowScene {
  bool ok = false;
  Value system;
  std::vector<Value> emitters;
};

FollowScene& GetFollowScene() {
  static FollowScene scene = [] {
    FollowScene f;
    Game& g = GetGame();
    auto& s = g.s();
    f.system = s.New("SpartSystem", {g.Array({16, 64}), g.S("moving")});
    Value dust = g.Type(0.5, 1);
    for (int i = 0; i < kFollowers; ++i) {
      Value e = s.New("SpartEmitter", {f.system});
      s.Call(e, "set_dynamic", {true});
      s.Call(e, "stream", {dust, 20.0});
      f.emitters.push_back(e);
    }
    f.ok = true;
    return f;
  }();
  return scene;
}

void BM_SpartFollowScripts(benchmark::State& state) {
  FollowScene& f = GetFollowScene();
  auto& s = GetGame().s();
  const Value move = s.Member(f.emitters[0], "set_position");
  const Value step = s.Member(f.system, "step");
  CInstance* system = reinterpret_cast<CInstance*>(f.system.raw()->m_pObj);
  std::vector<CInstance*> selves;
  for (const Value& e : f.emitters) selves.push_back(reinterpret_cast<CInstance*>(e.raw()->m_pObj));
  Value xyz[3];
  RValue* args[3] = {xyz[0].raw(), xyz[1].raw(), xyz[2].raw()};
  double time = kfl::real(s.Member(f.system, "time"));
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      time += kFrame;
      s.SetMember(f.system, "time", time);
      Value out;
      CallMethodValue(system, system, out.raw(), 0, step.raw(), nullptr);
      for (int i = 0; i < kFollowers; ++i) {
        xyz[0] = i + time;
        xyz[1] = double(i % 17);
        xyz[2] = 1.0;
        CallMethodValue(selves[i], selves[i], out.raw(), 3, move.raw(), args);
      }
    }
  }
  state.counters["pairs"] = kfl::real(s.Builtin("array_length", {s.Member(f.system, "active_emitter_list")})) / 2;
}

// The same pairs in plain C++: emitters and their copies in a pool, the list as (type, index).
struct PlainEmitter {
  int kind = 0;  // 0 idle, 1 emitting, 2 dead copy
  double start[16] = {}, end[16] = {};
  double creation = 0, lifeSpan = 9999999, death = 0;
  int type = 0;
};

void BM_SpartFollowPlain(benchmark::State& state) {
  constexpr double kInterval = 1, kLife = 1;
  std::vector<PlainEmitter> pool(kFollowers);
  std::vector<int> freeSlots;
  std::vector<int> list;  // type, emitter, type, emitter, ...
  auto activate = [&](int e) {
    for (size_t i = 1; i < list.size(); i += 2)
      if (list[i] == e) return;
    size_t k = 0;
    while (k < list.size() && list[k] != pool[e].type) k += 2;
    if (k >= list.size()) k = 0;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(k), {pool[e].type, e});
  };
  // Pool entries are reused once their copy is destroyed.
  auto retire = [&](int e, double now, bool force) {
    if (pool[e].kind != 1) return true;
    if (!force && now < pool[e].creation + std::min(pool[e].lifeSpan, kInterval)) return false;
    int c;
    if (!freeSlots.empty()) {
      c = freeSlots.back();
      freeSlots.pop_back();
    } else {
      c = static_cast<int>(pool.size());
      pool.emplace_back();
    }
    PlainEmitter& copy = pool[c];
    copy = pool[e];
    copy.kind = 2;
    copy.lifeSpan = std::min(pool[e].lifeSpan, now - pool[e].creation);
    copy.death = copy.creation + copy.lifeSpan + kLife;
    for (size_t i = 1; i < list.size(); i += 2)
      if (list[i] == e) {
        list[i] = c;
        break;
      }
    return true;
  };
  double time = 0;
  for (int i = 0; i < kFollowers; ++i) {
    pool[i].kind = 1;
    pool[i].type = 1000;
    pool[i].start[0] = pool[i].start[5] = pool[i].start[10] = pool[i].start[15] = 1;
    std::copy(std::begin(pool[i].start), std::end(pool[i].start), pool[i].end);
    activate(i);
  }
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      time += kFrame;
      const size_t length = list.size();
      for (size_t v = 0, i = length; v < length / 2; ++v, i -= 2) {
        const int e = list[i - 1];
        if (pool[e].kind == 1 && time >= pool[e].creation + pool[e].lifeSpan) retire(e, time, true);
        if (pool[e].kind == 2 && time >= pool[e].death) {
          for (size_t j = 1; j < list.size(); j += 2)
            if (list[j] == e) {
              list.erase(list.begin() + static_cast<std::ptrdiff_t>(j - 1), list.begin() + static_cast<std::ptrdiff_t>(j + 1));
              break;
            }
          freeSlots.push_back(e);
        }
      }
      for (int i = 0; i < kFollowers; ++i) {
        pool[i].end[12] = i + time;
        pool[i].end[13] = i % 17;
        pool[i].end[14] = 1;
        if (retire(i, time, false)) {  // may grow the pool: no reference is held across it
          pool[i].creation = time;
          std::copy(std::begin(pool[i].end), std::end(pool[i].end), pool[i].start);
        }
        activate(i);
      }
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["pairs"] = static_cast<double>(list.size() / 2);
}

BENCHMARK(BM_SpartDrawScripts)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpartDrawPlain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpartFollowScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpartFollowPlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
