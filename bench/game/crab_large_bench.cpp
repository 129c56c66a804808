// Four giant crabs walking in circles in the running game on the headless OpenGL device, one
// frame an iteration for 600 frames: their Steps, their leg rigs updated every second frame, and
// their Draws (twelve leg cylinders each through the debug shader, 48 submissions a frame, then
// shell and claws). Against it, in the same run: the same frames with the crabs deactivated
// (what the frames cost by themselves); the same 48 cylinders, from the rig points the game had
// on each frame, built in plain C++ and drawn in one raw OpenGL draw; and the rig's arithmetic
// (hips, foot targets, tripod lags and steps, knees, body matrix) on plain structs from the
// bodies' recorded places. Drawing runs are timed up to the end of their CPU work and, apart,
// up to the end of the GPU's work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/GameRun.h"
#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "graphics/display/Display.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "script/FunctionTable.h"

namespace {

constexpr int kCrabs = 4, kFrames = 600, kSegments = 8;
constexpr double kFloor = 4;
constexpr auto Text = BenchGame_Text;

using P3 = std::array<double, 3>;
// One crab on one frame: its body (x, y, z, heading, bob) and its legs' hips, knees and feet in
// the rig's order l 1, l 2, l 3, r 1, r 2, r 3.
struct Pose {
  double x, y, z, dir, wobble;
  P3 hip[6], knee[6], foot[6];
};

struct Scene : BenchRun_DrawingScene {
  std::vector<double> ids;
  std::vector<kfl::Value> movers;
  std::vector<std::array<Pose, kCrabs>> poses;  // after each of the first 600 frames
  int frame = 0;
};

kfl::Value Get(double id, const char* name) { return BenchGame_Builtin("variable_instance_get", {id, Text(name)}); }
double Num(double id, const char* name) { return kfl::real(Get(id, name)); }
double Member(const kfl::Value& v, const char* name) { return kfl::real(BenchGame_Builtin("variable_struct_get", {v, Text(name)})); }

// The enemies' level with the island and a flat sand floor for the crabs to walk on.
void MakeLevel(Scene& s) {
  BenchRun_MakeEnemyLevel(*s.game);
  BenchRun_MakeFloor(*s.game, kFloor);
}

const char* const kLegs[6] = {"l_%s_1", "l_%s_2", "l_%s_3", "r_%s_1", "r_%s_2", "r_%s_3"};
P3 Point(double id, const char* part, int leg) {
  char name[32];
  std::snprintf(name, sizeof name, kLegs[leg], part);
  const kfl::Value v = Get(id, name);
  return {Member(v, "x"), Member(v, "y"), Member(v, "z")};
}

// A frame of the game: each crab pushed along its circle, then the runner's whole frame.
bool GameFrame(Scene& s) {
  ++s.frame;
  for (int i = 0; i < kCrabs; ++i)
    BenchGame_Call(s.movers[size_t(i)], "add_move", {0.3, double((s.frame * 3 + i * 90) % 360)});
  return s.game->Step(1);
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    if (!s.Start()) return s;
    MakeLevel(s);
    for (int i = 0; i < kCrabs; ++i) {
      const double id = kfl::real(BenchGame_Builtin(
          "instance_create_depth", {150.0 + 120 * i, 200.0, 0.0, double(kfl::asset::obj_crab_large),
                                    BenchGame_Builtin("json_parse", {Text(R"({"z": 4, "start_buried": false})")})}));
      s.ids.push_back(id);
      s.movers.push_back(Get(id, "mover"));
    }
    bool finite = true;
    BenchRun_Submits::Start();
    for (int f = 0; f < kFrames; ++f) {
      BenchRun_Submits::count = 0;
      const bool stepped = GameFrame(s);
      s.submits.push_back(BenchRun_Submits::count);
      if (!stepped) {
        std::fprintf(stderr, "frame %d failed\n", f);
        return s;
      }
      std::array<Pose, kCrabs>& poses = s.poses.emplace_back();
      for (int i = 0; i < kCrabs; ++i) {
        const double id = s.ids[size_t(i)];
        Pose& p = poses[size_t(i)];
        p = {Num(id, "x"), Num(id, "y"), Num(id, "z"), Num(id, "crab_dir"), Num(id, "z_wobble"), {}, {}, {}};
        for (int leg = 0; leg < 6; ++leg) {
          p.hip[leg] = Point(s.ids[size_t(i)], "hip", leg);
          p.knee[leg] = Point(s.ids[size_t(i)], "knee", leg);
          p.foot[leg] = Point(s.ids[size_t(i)], "foot", leg);
          for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(p.knee[leg][size_t(k)]);
        }
      }
    }
    BenchRun_Submits::Stop();
    s.StartRaw();
    // the crabs walked: the first one's body went round its circle and its knees followed
    const Pose& first = s.poses.front()[0];
    double body = 0, knee = 0;
    for (const std::array<Pose, kCrabs>& f : s.poses) {
      body = std::max(body, std::hypot(f[0].x - first.x, f[0].y - first.y));
      knee = std::max(knee, std::hypot(f[0].knee[0][0] - first.knee[0][0], f[0].knee[0][1] - first.knee[0][1]));
    }
    s.ok = s.device && finite && body > 20 && knee > 20 && s.submits.back() == kCrabs * 12;
    if (!s.ok)
      std::fprintf(stderr, "the crabs did not walk: body %g, knee %g, finite %d, submissions %d\n", body, knee, int(finite),
                   s.submits.back());
    return s;
  }();
  return scene;
}

void FourCrabs(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  BenchRun_TimeScene(state, s, whole, "crabs", kCrabs, [&] { GameFrame(s); });
}

void NoCrabs(benchmark::State& state, bool whole) {
  BenchRun_FramesWithout(state, GetScene(), kfl::asset::obj_crab_large, whole);
}

// One cylinder of `kSegments` sides with both caps, `r` thick, from `a` to `b`, in world space.
void Cylinder(std::vector<VertexTextured>& out, const P3& a, const P3& b, double r, uint32_t colour) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (l == 0) return;
  const double w[3] = {dx / l, dy / l, dz / l};
  // two unit vectors across the axis
  const double t[3] = {std::fabs(w[2]) < 0.9 ? 0.0 : 1.0, 0.0, std::fabs(w[2]) < 0.9 ? 1.0 : 0.0};
  double u[3] = {w[1] * t[2] - w[2] * t[1], w[2] * t[0] - w[0] * t[2], w[0] * t[1] - w[1] * t[0]};
  const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= ul;
  const double v[3] = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
  auto at = [&](const P3& base, int k) {
    const double an = 2 * M_PI * k / kSegments, c = std::cos(an) * r, sn = std::sin(an) * r;
    return VertexTextured{0, 0, colour, float(base[0] + c * u[0] + sn * v[0]), float(base[1] + c * u[1] + sn * v[1]),
                          float(base[2] + c * u[2] + sn * v[2])};
  };
  auto centre = [&](const P3& p) { return VertexTextured{0, 0, colour, float(p[0]), float(p[1]), float(p[2])}; };
  for (int k = 0; k < kSegments; ++k) {
    const VertexTextured a0 = at(a, k), a1 = at(a, k + 1), b0 = at(b, k), b1 = at(b, k + 1);
    out.insert(out.end(), {a0, a1, b0, b0, a1, b1, centre(a), a1, a0, centre(b), b0, b1});
  }
}

// The game's leg cylinders from its own rig points of each frame, in one raw draw a frame.
void RawCylinders(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  size_t f = 0;
  int pieces = 0;
  Bench_TimeFrames(state, s.device, whole, [&] {
    s.vertices.clear();
    for (const Pose& p : s.poses[f++ % s.poses.size()])
      for (int leg = 0; leg < 6; ++leg) {
        Cylinder(s.vertices, p.hip[leg], p.knee[leg], 1.5, 0xFF583794u);
        Cylinder(s.vertices, p.knee[leg], p.foot[leg], 1.5, 0xFF583794u);
        pieces += 2;
      }
    s.raw.Draw(s.vertices, s.texture, Graphics_GetViewProjection());
  });
  state.counters["pieces"] = double(pieces) / double(state.iterations());
}

// The rig on a plain struct: the leg update of the game, every second frame, from the body's
// recorded place, heading and bob.
struct Rig {
  P3 foot[6], home[6], knee[6], hip[6];
  double matrix[16];
};
constexpr double kThigh = 14, kShin = 7, kHipDist = 9, kFootDist = 14, kHeight = 22, kSpread = 30, kRadius = 1.5,
                 kFootSpeed = 0.75, kUntilMove = 10;
constexpr double kSpreadSide[6] = {1, 0, -1, 1, 0, -1};
constexpr int kTripods[2][3] = {{0, 2, 4}, {3, 1, 5}};
double Rad(double degrees) { return degrees * M_PI / 180; }
double Dist(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

P3 Knee(const P3& h, const P3& f, bool right, double dir) {
  const double d = Dist(h, f);
  if (d > kThigh + kShin) return {(h[0] + f[0]) * 0.5, (h[1] + f[1]) * 0.5, (h[2] + f[2]) * 0.5};
  double dx = f[0] - h[0], dy = f[1] - h[1], dz = f[2] - h[2];
  if (d != 0) dx /= d, dy /= d, dz /= d;
  const double along = d > 0.00001 ? (kThigh * kThigh - kShin * kShin + d * d) / (2 * d) : 0;
  const double h2 = kThigh * kThigh - along * along, hh = h2 > 0.00001 ? std::sqrt(h2) : 0;
  const double c = -std::cos(Rad(dir)), s = std::sin(Rad(dir));
  double vx = s * dz, vy = -c * dz, vz = c * dy - s * dx;
  const double vl = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (vl != 0) vx /= vl, vy /= vl, vz /= vl;
  const double side = right ? -hh : hh;
  return {h[0] + along * dx + side * vx, h[1] + along * dy + side * vy, h[2] + along * dz + side * vz};
}

void Update(Rig& r, const Pose& p) {
  const double hz = p.z + kHeight - p.wobble - kRadius, fz = p.z + kRadius;
  for (int i = 0; i < 6; ++i) {
    const double a = Rad(p.dir + (i < 3 ? 90 : -90) + kSpread * kSpreadSide[i]), c = std::cos(a), s = std::sin(a);
    r.hip[i] = {p.x + c * kHipDist, p.y - s * kHipDist, hz};
    P3& home = r.home[i];
    home = {0.5 * (p.x + c * kFootDist) + 0.5 * home[0], 0.5 * (p.y - s * kFootDist) + 0.5 * home[1], 0.5 * fz + 0.5 * home[2]};
  }
  for (const auto& tripod : kTripods) {
    double lag = 0;
    for (int k : tripod) lag = std::max(lag, Dist(r.foot[k], r.home[k]));
    if (lag > kUntilMove) {
      for (int k : tripod)
        for (int c = 0; c < 3; ++c) r.foot[k][size_t(c)] += (r.home[k][size_t(c)] - r.foot[k][size_t(c)]) * kFootSpeed;
      break;
    }
  }
  for (int i = 0; i < 6; ++i) r.knee[i] = Knee(r.hip[i], r.foot[i], i >= 3, p.dir);
  // the body matrix: turned by the heading about z, at the body's height
  const double c = std::cos(Rad(p.dir)), s = std::sin(Rad(p.dir));
  const double m[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, p.x, p.y, hz + kRadius, 1};
  std::copy(m, m + 16, r.matrix);
}

void BM_PlainRig(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  std::vector<Rig> rigs(kCrabs);
  for (int i = 0; i < kCrabs; ++i) {
    const Pose& p = s.poses.front()[size_t(i)];
    for (int leg = 0; leg < 6; ++leg) rigs[size_t(i)].foot[leg] = rigs[size_t(i)].home[leg] = {p.x, p.y, p.z};
  }
  size_t f = 0;
  for (auto _ : state) {
    const size_t at = f++ % s.poses.size();
    if (at % 2 == 0)
      for (int i = 0; i < kCrabs; ++i) Update(rigs[size_t(i)], s.poses[at][size_t(i)]);
    benchmark::DoNotOptimize(rigs.data());
    benchmark::ClobberMemory();
  }
  state.counters["crabs"] = kCrabs;
}

[[maybe_unused]] const bool registered =
    BenchRun_RegisterFrames({{"FourCrabs", FourCrabs}, {"NoCrabs", NoCrabs}, {"RawGLCylinders", RawCylinders}}, kFrames);
BENCHMARK(BM_PlainRig)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
