// Two per-frame loops of the lighting scripts in the running game, each against the same loop
// in plain C++ in the same run:
// - the 3D lighting model's calculate_sprite_lighting for 200 sprites under 10 sprite lights
//   (point lights of the room, read afresh each call, as the script reads them), against plain
//   C++ over the same lights held in an array; "same" is 1 when every colour agrees;
// - 100 ribbon trails of 16 points, each fed a new head and drawn through the runner's
//   primitive built-ins, against plain C++ keeping the same points and calling the same
//   built-ins with the same vertices; "vertices" counts what a frame emitted;
// - the day-night lighting's predraw with 50 static lights, each placed by the camera's script
//   world_to_screen and drawn with draw_sprite_ext into the light surface, against plain C++
//   making the same surface calls and the same 50 sprite draws from the same matrices;
//   "sprites" counts the draws of one predraw.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "script/FunctionTable.h"

namespace {

// Each timed script loop has a C++ twin that gets its input from the same small generator
// functions, so a pair can be compared. Script methods are looked up once through Method and then
// called with numbers, while the trail and predraw twins take the built-in routines out of the
// function table and call them directly. All cases that need the game share one running instance,
// and the lights, globals and structs they set up stay in it. The draw counts of the script cases
// come from one extra untimed draw, with a counting routine swapped into the table and the real
// one put back.
constexpr int kSprites = 200, kLights = 10, kTrails = 100, kTrailLength = 16;

struct Light {
  double x, y, z, range;
  uint32_t colour;
};

// Fixed formulas instead of random numbers, so the script case and the plain case build equal
// arrays. Ranges run from 60 to 150. The colour is multiplied before it is masked: light 9 gets
// 0x102040 * 10 = 0xA14280, still within 24 bits.
std::vector<Light> MakeLights() {
  std::vector<Light> lights;
  for (int i = 0; i < kLights; ++i)
    lights.push_back({40.0 * i, 30.0 * (i % 4), 8.0, 60.0 + 10 * i, 0x102040u * uint32_t(i + 1) & 0xFFFFFFu});
  return lights;
}

struct Sprite {
  double x, y, z;
  uint32_t colour;
};

// Positions wrap by remainder: sprite 60 lands at x 420 % 400 = 20 and y 780 % 120 = 60. Adding i
// to the colour can carry into the next channel, so sprite 128 has 0x808100, with a low byte of 0
// and a second byte of 0x81.
std::vector<Sprite> MakeSprites() {
  std::vector<Sprite> sprites;
  for (int i = 0; i < kSprites; ++i) sprites.push_back({double(i * 7 % 400), double(i * 13 % 120), 4.0, 0x808080u + uint32_t(i)});
  return sprites;
}

// A method of a struct, looked up once.
struct Method {
  kfl::Value object;
  // Points to what FindMemberInChain found, not to a copy, and is not tested, so the name given
  // must exist on the struct.
  const RValue* method;
  Method(const kfl::Value& o, const char* name)
      : object(o), method(o.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name))) {}
  // Passes the struct as both self and other. The local arrays hold four arguments, so no caller
  // may pass more, and only numbers fit: a struct argument has to go through CallMethodValue
  // directly, as Lighting does. An undefined result becomes 0 instead of being converted.
  double Call(std::initializer_list<double> args) const {
    RValue a[4];
    RValue* p[4];
    int n = 0;
    for (double v : args) RValue_SetReal(&a[n], v), p[n] = &a[n], ++n;
    kfl::Value out;
    CInstance* self = reinterpret_cast<CInstance*>(object.raw()->m_pObj);
    CallMethodValue(self, self, out.raw(), n, method, p);
    return kfl::is_undefined(out) ? 0 : kfl::real(out);
  }
};

// The lights as point-light instances of the room, counted from the next frame on.
void PlaceLights(const std::vector<Light>& lights) {
  // The benchmark library may run a case's function several times while it settles the iteration
  // count, and the instances stay in the room. Without this flag a second run would place ten more
  // lights. Later calls ignore their argument.
  static bool placed = false;
  if (placed) return;
  placed = true;
  const kfl::Value object = kfl::asset::obj_pointlight;
  auto set = [](const kfl::Value& id, const char* name, double v) {
    kfl::Value n;
    RValue_ConstructString(n.raw(), name);
    BenchGame_Builtin("variable_instance_set", {id, n, v});
  };
  for (const Light& l : lights) {
    // The 0.0 is the drawing depth; the light's height is the separate variable z, set below.
    const kfl::Value id = BenchGame_Builtin("instance_create_depth", {l.x, l.y, 0.0, object});
    set(id, "z", l.z);
    set(id, "range", l.range);
    set(id, "colour", double(l.colour));
    set(id, "light_type", 0.0);
  }
  BenchRun_Game().Step(1);
}

// The sprite lighting cases repeat these settings by hand as ambient {64, 64, 64}, since 0x40 is
// 64, and sun {0, 0, 0, 1}. Change them together, or "same" no longer compares like with like.
kfl::Value Controller() {
  // A black sun and a grey ambient colour, so that the lights decide the result.
  return BenchRun_New("LightingController3D", {0.0, 1.0, kfl::Value(), double(0x404040), 1.0});
}

// The plain loop: the same channels, clamps and packing as the script.
uint32_t PlainLighting(const Sprite& s, const std::vector<Light>& lights, const double ambient[3], const double sun[4]) {
  // Channel 0 is the low byte. The channels stay doubles until the last line, so fractions add up
  // across the lights.
  double c[3] = {double(s.colour & 0xFF), double(s.colour >> 8 & 0xFF), double(s.colour >> 16 & 0xFF)};
  for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] * ambient[k], 0.0, 255.0);
  for (const Light& l : lights) {
    const double d = std::sqrt((s.x - l.x) * (s.x - l.x) + (s.y - l.y) * (s.y - l.y) + (s.z - l.z) * (s.z - l.z));
    // Linear falloff: at distance 30 from a light of range 60 the factor is 0.5, and from the
    // range outwards the clamp makes it 0. The range is a divisor and must not be 0.
    const double f = std::clamp(1 - d / l.range, 0.0, 1.0);
    const double lc[3] = {double(l.colour & 0xFF), double(l.colour >> 8 & 0xFF), double(l.colour >> 16 & 0xFF)};
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + lc[k] * f, 0.0, 255.0);
  }
  for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + sun[k] * sun[3] * 0.5, 0.0, 255.0);
  // The conversion drops the fraction, so 127.9 packs as 127. The clamps above keep each channel
  // within 0 to 255, so none spills into its neighbour.
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

void BM_CompiledSpriteLighting(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  const std::vector<Light> lights = MakeLights();
  const std::vector<Sprite> sprites = MakeSprites();
  PlaceLights(lights);
  const Method light(Controller(), "calculate_sprite_lighting");
  // Each iteration overwrites the same 200 colours, so the check after the loop compares the last
  // pass. The plain results are computed there too, outside the timing.
  std::vector<uint32_t> out(kSprites);
  for (auto _ : state)
    for (int i = 0; i < kSprites; ++i)
      out[size_t(i)] = uint32_t(light.Call({sprites[size_t(i)].x, sprites[size_t(i)].y, sprites[size_t(i)].z,
                                            double(sprites[size_t(i)].colour)}));
  const double ambient[3] = {64, 64, 64}, sun[4] = {0, 0, 0, 1};
  bool same = true;
  for (int i = 0; i < kSprites; ++i) same = same && out[size_t(i)] == PlainLighting(sprites[size_t(i)], lights, ambient, sun);
  state.counters["same"] = same;
  state.counters["lights"] = kfl::real(BenchGame_Builtin("instance_number", {kfl::asset::obj_pointlight}));
}
BENCHMARK(BM_CompiledSpriteLighting)->Unit(benchmark::kMicrosecond);

void BM_PlainSpriteLighting(benchmark::State& state) {
  const std::vector<Light> lights = MakeLights();
  const std::vector<Sprite> sprites = MakeSprites();
  const double ambient[3] = {64, 64, 64}, sun[4] = {0, 0, 0, 1};
  std::vector<uint32_t> out(kSprites);
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) out[size_t(i)] = PlainLighting(sprites[size_t(i)], lights, ambient, sun);
    // Keeps the compiler from discarding the colours, which nothing else reads here.
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainSpriteLighting)->Unit(benchmark::kMicrosecond);

// The head of trail t at frame n: each trail circles its own centre.
std::array<double, 2> Head(int t, int n) {
  // A trail turns 7 degrees a frame and starts 37 degrees past the one before it. The integer
  // division below picks the row: trail 23 has its centre at x 100 + 3 * 60 = 280 and y 100 + 2 *
  // 60 = 220.
  const double a = (n * 7 + t * 37) * M_PI / 180;
  return {100.0 + t % 10 * 60 + 20 * std::cos(a), 100.0 + t / 10 * 60 + 20 * std::sin(a)};
}

int64_t g_vertices = 0;
TRoutine g_realVertex = nullptr;
// Forwards each call, so the drawing still happens while it is counted. g_realVertex must be set
// before this goes into the table, or the call goes through a null pointer.
void CountingVertex(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  ++g_vertices;
  g_realVertex(r, self, other, argc, args);
}

void BM_CompiledTrails(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  std::vector<Method> update, draw;
  for (int t = 0; t < kTrails; ++t) {
    const kfl::Value trail = BenchRun_New("Trail", {6.0, double(kTrailLength - 1)});
    update.emplace_back(trail, "update");
    draw.emplace_back(trail, "draw");
  }
  int n = 0;
  // Feeds every trail 16 heads before the timing, so the first timed frames do not run on short
  // trails. n then carries on from 16, which keeps the circles unbroken.
  for (; n < kTrailLength; ++n)
    for (int t = 0; t < kTrails; ++t) update[size_t(t)].Call({Head(t, n)[0], Head(t, n)[1]});
  for (auto _ : state) {
    for (int t = 0; t < kTrails; ++t) {
      const auto h = Head(t, n);
      update[size_t(t)].Call({h[0], h[1]});
      draw[size_t(t)].Call({});
    }
    ++n;
  }
  g_realVertex = Function_Entry(Function_FindBuiltin("draw_vertex_colour"))->function;
  Function_Replace("draw_vertex_colour", CountingVertex);
  g_vertices = 0;
  for (int t = 0; t < kTrails; ++t) draw[size_t(t)].Call({});
  // The table is shared by the whole process: left in place, the counter would be what
  // BM_PlainTrails fetches and times.
  Function_Replace("draw_vertex_colour", g_realVertex);
  state.counters["vertices"] = double(g_vertices);
}
BENCHMARK(BM_CompiledTrails)->Unit(benchmark::kMicrosecond);

// The plain trail: the same points newest first, the same directions, widths and alphas, sent
// through the same built-ins.
struct PlainTrail {
  std::vector<std::array<double, 2>> points;
  void Update(double x, double y) {
    // Grows by one slot until there are 16 points; after that the shift below overwrites the
    // oldest. The push also guarantees that size() - 1 cannot wrap on an empty trail.
    if (points.size() < size_t(kTrailLength)) points.push_back({});
    for (size_t i = points.size() - 1; i >= 1; --i) points[i] = points[i - 1];
    points[0] = {x, y};
  }
};

void BM_PlainTrails(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  const TRoutine begin = Function_Entry(Function_FindBuiltin("draw_primitive_begin"))->function;
  const TRoutine vertex = Function_Entry(Function_FindBuiltin("draw_vertex_colour"))->function;
  const TRoutine end = Function_Entry(Function_FindBuiltin("draw_primitive_end"))->function;
  CInstance* g = BenchGame_Global();
  RValue r, a[4];
  auto draw = [&](const PlainTrail& trail) {
    RValue_SetReal(&a[0], 5);
    begin(r, g, g, 1, a);
    // One pair of vertices per segment, so 16 points give 15 pairs. The last point only supplies
    // the direction of the segment before it.
    const int m = int(trail.points.size()) - 1;
    const double width = 6, alpha = 0.25;
    double d = 0;
    for (int i = 0; i < m; ++i) {
      const auto& p = trail.points[size_t(i)];
      const auto& q = trail.points[size_t(i) + 1];
      // The y difference is negated for angles that grow anticlockwise on a y-down screen. Where
      // two points coincide, the previous direction is kept.
      if (p[0] != q[0] || p[1] != q[1]) d = std::atan2(-(q[1] - p[1]), q[0] - p[0]) * 180 / M_PI;
      // Tapers to nothing at the tail: with m = 15, w is 1.5 - 0.1 = 1.4 at the head and 1.5 - 1.5
      // = 0 at the last segment.
      const double w = width * 0.25 - double(i + 1) / m * width * 0.25;
      const double rad = (d + 90) * M_PI / 180;
      // The offset is perpendicular to the direction: heading right, d is 0, so dx is about 0 and
      // dy is -w. The two sides then add and subtract it.
      const double dx = w * std::cos(rad), dy = -w * std::sin(rad);
      const double va = (m - 2.0 * i) / (m * 0.125) * alpha;
      for (double side : {1.0, -1.0}) {
        RValue_SetReal(&a[0], p[0] + side * dx), RValue_SetReal(&a[1], p[1] + side * dy);
        RValue_SetReal(&a[2], 16777215), RValue_SetReal(&a[3], va);
        vertex(r, g, g, 4, a);
      }
    }
    end(r, g, g, 0, a);
  };
  std::vector<PlainTrail> trails(kTrails);
  int n = 0;
  for (; n < kTrailLength; ++n)
    for (int t = 0; t < kTrails; ++t) trails[size_t(t)].Update(Head(t, n)[0], Head(t, n)[1]);
  for (auto _ : state) {
    for (int t = 0; t < kTrails; ++t) {
      const auto h = Head(t, n);
      trails[size_t(t)].Update(h[0], h[1]);
      draw(trails[size_t(t)]);
    }
    ++n;
  }
  g_realVertex = vertex;
  g_vertices = 0;
  for (const PlainTrail& t : trails) {
    RValue_SetReal(&a[0], 5);
    begin(r, g, g, 1, a);
    // Worked out from the lengths instead of counted: 2 * 15 for each of 100 full trails makes
    // 3000.
    g_vertices += 2 * (int64_t(t.points.size()) - 1);
    end(r, g, g, 0, a);
  }
  state.counters["vertices"] = double(g_vertices);
}
BENCHMARK(BM_PlainTrails)->Unit(benchmark::kMicrosecond);

constexpr int kGlows = 50;

int64_t g_sprites = 0;
TRoutine g_realSprite = nullptr;
void CountingSprite(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  ++g_sprites;
  g_realSprite(r, self, other, argc, args);
}

// The world point of glow i: spread over the ground in front of the camera.
std::array<double, 3> Glow(int i) { return {100.0 + i % 10 * 40, 80.0 + i / 10 * 30, double(i % 3)}; }

// Built on first use and shared by both predraw cases, so the 50 lights are added once.
// BM_PlainPredraw also relies on the "camera" global set here.
kfl::Value Lighting() {
  static kfl::Value lighting = [] {
    kfl::Value camera = BenchRun_New("Camera");
    kfl::Value name;
    RValue_ConstructString(name.raw(), "camera");
    BenchGame_Builtin("variable_global_set", {name, camera});
    kfl::Value l = BenchRun_New("LightingController");
    RValue_ConstructString(name.raw(), "lighting");
    BenchGame_Builtin("variable_global_set", {name, l});
    const Method add(l, "add_light_static");
    for (int i = 0; i < kGlows; ++i) {
      const kfl::Value glow = BenchRun_New("Light2D", {1.0, 0.25, 16777215.0, 0.0, 1.0, false, 15.0});
      RValue a[4];
      RValue* p[4];
      a[0] = *glow.raw();
      for (int k = 0; k < 3; ++k) RValue_SetReal(&a[k + 1], Glow(i)[size_t(k)]);
      for (int k = 0; k < 4; ++k) p[k] = &a[k];
      kfl::Value out;
      CInstance* self = reinterpret_cast<CInstance*>(l.raw()->m_pObj);
      CallMethodValue(self, self, out.raw(), 4, add.method, p);
    }
    return l;
  }();
  return lighting;
}

void BM_CompiledPredraw(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  const Method predraw(Lighting(), "predraw");
  for (auto _ : state) predraw.Call({1.0, 256.0, 256.0});
  // Save, swap, draw once, restore: the timed loop above runs without the counter, and
  // BM_PlainPredraw later fetches the real routine.
  g_realSprite = Function_Entry(Function_FindBuiltin("draw_sprite_ext"))->function;
  Function_Replace("draw_sprite_ext", CountingSprite);
  g_sprites = 0;
  predraw.Call({1.0, 256.0, 256.0});
  Function_Replace("draw_sprite_ext", g_realSprite);
  state.counters["sprites"] = double(g_sprites);
}
BENCHMARK(BM_CompiledPredraw)->Unit(benchmark::kMicrosecond);

// The plain predraw: the camera's matrices read once, the same surface, states and draws.
void BM_PlainPredraw(benchmark::State& state) {
  if (!BenchRun_Game().Loaded()) return state.SkipWithError("the game did not start");
  // Called for its side effect: the camera read below exists only once this has run.
  Lighting();
  auto builtin = [](const char* name) { return Function_Entry(Function_FindBuiltin(name))->function; };
  const TRoutine exists = builtin("surface_exists"), create = builtin("surface_create"), target = builtin("surface_set_target"),
                 clear = builtin("draw_clear_alpha"), blend = builtin("gpu_set_blendmode"), filter = builtin("gpu_set_tex_filter"),
                 sprite = builtin("draw_sprite_ext"), reset = builtin("surface_reset_target"), texture = builtin("surface_get_texture"),
                 width = builtin("window_get_width"), height = builtin("window_get_height");
  CInstance* g = BenchGame_Global();
  const kfl::Value camera(kfl::Ref(BenchRun_Game().Global("camera")));
  std::array<double, 16> V{}, P{};
  for (int i = 0; i < 16; ++i) {
    V[size_t(i)] = kfl::real(kfl::at(kfl::Value(kfl::Ref(camera.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("view_mat")))), i));
    P[size_t(i)] = kfl::real(kfl::at(kfl::Value(kfl::Ref(camera.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("proj_mat")))), i));
  }
  const kfl::Value glint = kfl::asset::spr_light_glint;
  const double convert = 30.0 / kfl::real(BenchGame_Builtin("sprite_get_width", {glint}));
  std::vector<double> rotation(kGlows, 0.0);
  RValue r, a[9], surface;
  // No surface has the id -1, so the first iteration creates one and later ones reuse it.
  RValue_SetReal(&surface, -1);
  auto one = [&](TRoutine fn, double v) {
    RValue_SetReal(&a[0], v);
    fn(r, g, g, 1, a);
  };
  for (auto _ : state) {
    exists(r, g, g, 1, &surface);
    if (r.m_real < 0.5) {
      RValue_SetReal(&a[0], 256), RValue_SetReal(&a[1], 256);
      create(surface, g, g, 2, a);
    }
    target(r, g, g, 1, &surface);
    RValue_SetReal(&a[0], 0), RValue_SetReal(&a[1], 0);
    clear(r, g, g, 2, a);
    one(blend, 1);
    one(filter, 1);
    width(r, g, g, 0, a);
    // Copied at once, because the height call writes its result into the same r.
    const double ww = r.m_real;
    height(r, g, g, 0, a);
    const double wh = r.m_real;
    for (int i = 0; i < kGlows; ++i) {
      const auto w = Glow(i);
      // Uses only the scale and offset of the projection, with no divide by w, so it holds for a
      // projection without perspective or skew.
      const double cx = P[12] + P[0] * (w[0] * V[0] + w[1] * V[4] + w[2] * V[8] + V[12]);
      const double cy = P[13] + P[5] * (w[0] * V[1] + w[1] * V[5] + w[2] * V[9] + V[13]);
      // Kept across iterations and wrapped below 360: 359 + 1 gives 0.
      rotation[size_t(i)] = std::fmod(rotation[size_t(i)] + 1.0, 360.0);
      a[0] = *glint.raw();
      // Maps -1..1 to the window: cx = 0 in a window 1280 wide gives 640.
      RValue_SetReal(&a[1], 0), RValue_SetReal(&a[2], (0.5 + 0.5 * cx) * ww), RValue_SetReal(&a[3], (0.5 + 0.5 * cy) * wh);
      RValue_SetReal(&a[4], convert), RValue_SetReal(&a[5], convert), RValue_SetReal(&a[6], rotation[size_t(i)]);
      RValue_SetReal(&a[7], 16777215), RValue_SetReal(&a[8], 0.25);
      sprite(r, g, g, 9, a);
    }
    // Filter and blend go back to 0 and the target is reset, so the next iteration starts from the
    // same state.
    one(filter, 0);
    one(blend, 0);
    reset(r, g, g, 0, a);
    texture(r, g, g, 1, &surface);
  }
  builtin("surface_free")(r, g, g, 1, &surface);
  state.counters["sprites"] = kGlows;
}
BENCHMARK(BM_PlainPredraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
