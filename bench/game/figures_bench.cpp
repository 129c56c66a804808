// The figures of the running game: 200 figures (running legs, a bobbing body, two arms) posed
// and drawn in one frame by the compiled components, against the same pose arithmetic in plain
// C++ with one draw_sprite_ext per part, in the same run. "parts" counts the parts a frame
// drew.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "script/FunctionTable.h"

namespace {

// Both benchmarks do their setup before the timed loop, then treat one iteration as one frame that
// poses and draws every figure. The compiled one builds four script structs per figure and calls
// their methods through Method. The plain one keeps its numbers in PlainFigure and calls the draw
// routine by pointer. Direction gives figure i the same heading in both.
constexpr int kFigures = 200;

// A method of a struct, looked up once.
struct Method {
  // Both pointers are borrowed, so the struct must outlive the Method; CompiledFigure keeps the
  // four parts beside their methods.
  CInstance* self;
  const RValue* method;
  Method(const kfl::Value& o, const char* name)
      : self(reinterpret_cast<CInstance*>(o.raw()->m_pObj)),
        method(o.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name))) {}
  // Takes at most six arguments, the size of p; the script's return value is dropped.
  void Call(std::initializer_list<kfl::Value> args) const {
    RValue* p[6];
    int n = 0;
    for (const kfl::Value& v : args) p[n++] = const_cast<RValue*>(v.raw());
    kfl::Value out;
    CallMethodValue(self, self, out.raw(), n, method, p);
  }
};

struct CompiledFigure {
  kfl::Value legs, body, arm_r, arm_l;
  // Both are filled in the order legs, body, arm_r, arm_l, and the draw calls index by it.
  std::vector<Method> updates, draws;
};

// Headings repeat after 45 figures: i = 22 gives 352, i = 23 gives 368 % 360 = 8.
double Direction(int i) { return double(i * 16 % 360); }

void BM_CompiledFigures(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  kfl::Value prefix;
  RValue_ConstructString(prefix.raw(), "spr_pl_run_");
  std::vector<CompiledFigure> figures(kFigures);
  for (CompiledFigure& f : figures) {
    f.legs = BenchRun_New("Legs", {prefix, 0.3, 8.0});
    f.body = BenchRun_New("BodyPartBobbing", {kfl::asset::spr_player, 0.75, 10.0});
    f.arm_r = BenchRun_New("Arm", {1.5, 8.0, 6.0, 4.0, 14.0, true});
    f.arm_l = BenchRun_New("Arm", {1.5, 8.0, 6.0, 4.0, 14.0, false});
    for (const kfl::Value* part : {&f.legs, &f.body, &f.arm_r, &f.arm_l}) {
      f.updates.emplace_back(*part, "update");
      f.draws.emplace_back(*part, "draw");
    }
  }
  double parts = 0;
  for (auto _ : state) {
    // Reset per frame, so the counter ends at 200 * 4 = 800 whatever the iteration count.
    parts = 0;
    for (int i = 0; i < kFigures; ++i) {
      const CompiledFigure& f = figures[size_t(i)];
      for (const Method& m : f.updates) m.Call({true, Direction(i)});
      f.draws[0].Call({32.0, 60.0});
      f.draws[1].Call({32.0, 44.0});
      f.draws[2].Call({32.0, 0.0, 0.0});
      f.draws[3].Call({32.0, 0.0, 0.0});
      parts += 4;
    }
  }
  state.counters["parts"] = parts;
  // The library may call this function several times, and each call builds its own figures, so the
  // arms are cleaned up per call, outside the timing.
  for (CompiledFigure& f : figures) {
    BenchGame_Call(f.arm_r, "cleanup");
    BenchGame_Call(f.arm_l, "cleanup");
  }
}
BENCHMARK(BM_CompiledFigures)->Unit(benchmark::kMicrosecond);

// The same pose in plain C++: the legs' sector, run frame and bounce, the body's frame and
// rock, each arm's shoulder, swing (a triangle standing in for the curve) and hand.
struct PlainFigure {
  // image_index and bounce carry over from frame to frame; the other fields are recomputed. The
  // first index of hand and shoulder is the side, the second x, y, z.
  double image_index = 0, bounce = 8, body_angle = 0, body_index = 0;
  double hand[2][3] = {}, shoulder[2][3] = {};
  int sector = 0;
};

void BM_PlainFigures(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  const char* name = nullptr;
  TRoutine draw = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("draw_sprite_ext"), &name, &draw, &count);
  // Indexed by sector, in 45 degree steps from east: heading 96 gives 2.13, so sector 2, the third
  // entry.
  const int run[8] = {kfl::asset::spr_pl_run_e, kfl::asset::spr_pl_run_ne, kfl::asset::spr_pl_run_n,
                      kfl::asset::spr_pl_run_nw, kfl::asset::spr_pl_run_w, kfl::asset::spr_pl_run_sw,
                      kfl::asset::spr_pl_run_s, kfl::asset::spr_pl_run_se};
  std::vector<PlainFigure> figures(kFigures);
  auto sprite = [&](int index, double subimg, double x, double y, double angle) {
    RValue args[9];
    const double v[9] = {double(index), subimg, x, y, 1, 1, angle, 16777215, 1};
    for (int k = 0; k < 9; ++k) RValue_SetReal(&args[k], v[k]);
    RValue out;
    RValue_SetUndefined(&out);
    draw(out, BenchGame_Global(), BenchGame_Global(), 9, args);
  };
  const double rad = M_PI / 180;
  double parts = 0;
  for (auto _ : state) {
    parts = 0;
    // get_timer counts microseconds, so now is in milliseconds; one reading serves all figures of
    // the frame.
    const double now = kfl::real(BenchGame_Builtin("get_timer")) / 1000;
    for (int i = 0; i < kFigures; ++i) {
      PlainFigure& p = figures[size_t(i)];
      const double d = Direction(i);
      p.sector = int(std::fmod(std::floor(d * 0.02222222222), 8));
      p.image_index += 0.3;
      const double frame = std::fmod(std::floor(p.image_index), 10);
      if (frame == 3 || frame == 8) p.bounce = 8;
      p.bounce *= 0.7;
      p.body_index = d * 0.02222222222;
      p.body_angle = 10 * std::sin(now * 0.01);
      for (int side = 0; side < 2; ++side) {
        const double perp = (d + (side ? -90 : 90)) * rad;
        const double pos = std::fmod(now / 750, 1.0);
        const double t = side ? pos : 1 - pos;
        // A triangle over one 750 ms swing: t = 0.25 gives 0.5, t = 0.5 the peak of 1.
        const double xy = std::clamp(t < 0.5 ? 2 * t : 2 - 2 * t, 0.0, 1.0), zc = xy;
        double* s = p.shoulder[side];
        s[0] = 6 * std::cos(perp), s[1] = -4 * std::sin(perp), s[2] = 14;
        double h[3] = {zc * std::cos(perp) + xy * std::cos(d * rad) + (side ? 0 : std::cos(d * rad)),
                       -zc * std::sin(perp) - xy * std::sin(d * rad) - (side ? 0 : std::sin(d * rad)), zc};
        const double l = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        // Lengths within 0.1 of 1 stay as they are. A zero vector, which side 1 has when xy is 0,
        // must skip the division; its hand then rests on the shoulder. At xy = 1 side 1 has length
        // 1.73 and is scaled to 1, a reach of 8.
        if (std::abs(l - 1) > 0.1 && l > 0)
          for (double& c : h) c /= l;
        for (int k = 0; k < 3; ++k) p.hand[side][k] = s[k] + 8 * h[k];
      }
      sprite(run[p.sector], p.image_index, 32, 60, 0);
      sprite(kfl::asset::spr_player, p.body_index, 32, 44, p.body_angle);
      sprite(kfl::asset::spr_player_arm, 0, 32 + p.hand[0][0], 44 + p.hand[0][1], 0);
      sprite(kfl::asset::spr_player_arm, 0, 32 + p.hand[1][0], 44 + p.hand[1][1], 0);
      parts += 4;
    }
    // Keeps the compiler from discarding pose values that no draw call reads, such as bounce.
    benchmark::DoNotOptimize(figures.data());
  }
  state.counters["parts"] = parts;
}
BENCHMARK(BM_PlainFigures)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
