// Twenty beach balls alive at once in the running game on the headless OpenGL device, one frame
// an iteration for 600 frames, each ball steered round a circle: their Steps (the move through
// a flat floor's collision mesh with their triggers, the roll), their Pre-Draws (the sphere into
// its 44 x 44 surface) and their Draws (the quad through the outline shader, then the blob
// shadow, and the projectiles' second pass of the quad where nearer geometry hides it). Against
// it, in the same run: the same frames with the balls deactivated (what the frames cost by
// themselves); and, from the balls' recorded matrices of each frame, the same 20 spheres (the
// game's strip of latitude bands, as triangles) each drawn into a 44 x 44 render texture of its
// own, then the 20 quads from those textures, 20 flat shadow quads and the 20 quads again with
// the depth test reversed, in raw OpenGL. Drawing runs are timed up to the end of their CPU work
// and, apart, up to the end of the GPU's work.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "script/FunctionTable.h"
#include "testing/GameRun.h"

namespace {

constexpr int kBalls = 20, kFrames = 600, kSide = 44, kSteps = 12;
constexpr double kFloor = 4, kRadius = 20, kShadowRadius = 9;
constexpr auto Text = BenchGame_Text;

// One ball on one frame: where it stands, the sphere's matrix as its Pre-Draw left it (the
// roll times the place in the surface) and the quad's world matrix.
struct Pose {
  double x, y, z;
  std::array<float, 16> sphere, quad;
};

struct Scene : BenchRun_DrawingScene {
  std::vector<double> ids;
  std::vector<kfl::Value> movers;
  std::vector<std::array<Pose, kBalls>> poses;  // after each of the first 600 frames
  std::vector<VertexTextured> sphere, shadows;  // the sphere around its origin; a frame's shadows
  std::vector<GLuint> textures, framebuffers;
  int frame = 0;
};

kfl::Value Get(double id, const char* name) { return BenchGame_Builtin("variable_instance_get", {id, Text(name)}); }
kfl::Value Member(const kfl::Value& v, const char* name) { return BenchGame_Builtin("variable_struct_get", {v, Text(name)}); }
std::array<float, 16> Matrix16(const kfl::Value& m) {
  std::array<float, 16> out{};
  for (int k = 0; k < 16; ++k) out[size_t(k)] = float(kfl::real(BenchGame_Builtin("array_get", {m, double(k)})));
  return out;
}

// The level the balls fly in: the renderer, the particles, the island and a flat floor.
void MakeLevel(Scene& s) {
  BenchRun_MakeEnemyLevel(*s.game);
  BenchRun_MakeFloor(*s.game, kFloor);
}

double Heading(int frame, int ball) { return double((frame * 3 + ball * 18) % 360); }

// A frame of the game: each ball's roll steered a little further round, then the whole frame.
bool GameFrame(Scene& s) {
  ++s.frame;
  for (int i = 0; i < kBalls; ++i) BenchGame_Call(s.movers[size_t(i)], "set_move", {0.67, Heading(s.frame, i)});
  return s.game->Step(1);
}

// The game's sphere of `kSteps` steps as triangles: its latitude bands from the top pole, the
// bottom left open as the strip leaves it.
std::vector<VertexTextured> Sphere() {
  std::vector<VertexTextured> out;
  const double h = (kSteps + 1) * 0.5;
  auto at = [&](int i, int j) {
    const double b = j * M_PI / h, a = i * 2 * M_PI / kSteps;
    return VertexTextured{float(double(i) / kSteps), float(j / h), 0xFFFFFFFFu, float(kRadius * std::sin(b) * std::cos(a)),
                          float(kRadius * std::sin(b) * std::sin(a)), float(kRadius * std::cos(b))};
  };
  for (int j = 0; j <= h - 1; ++j)
    for (int i = 0; i < kSteps; ++i) {
      const VertexTextured a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
      out.insert(out.end(), {a, b, c, c, b, d});
    }
  return out;
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    if (!s.Start()) return s;
    MakeLevel(s);
    for (int i = 0; i < kBalls; ++i) {
      std::vector<RValue> args(9);
      const double values[] = {150.0 + 100 * (i % 5), 150.0 + 100 * (i / 5), kFloor, double(kfl::asset::obj_cannonball_beachball),
                               Heading(0, i), 0, 1, 0};
      for (int k = 0; k < 8; ++k) RValue_SetReal(&args[size_t(k)], values[k]);
      // no time limit: the balls stay alive for the whole run
      const kfl::Value settings = BenchGame_Builtin("json_parse", {Text(R"({"time_to_live": 0})")});
      RValue_Assign(&args[8], settings.raw());
      CHeldValue id = s.game->Call("kfl_Script_scr_create_projectile_ext", args);
      s.ids.push_back(kfl::real(kfl::Value(kfl::Ref(id.Get()))));
      s.movers.push_back(Get(s.ids.back(), "mover"));
    }
    BenchRun_Submits::Start();
    for (int f = 0; f < kFrames; ++f) {
      BenchRun_Submits::count = 0;
      const bool stepped = GameFrame(s);
      s.submits.push_back(BenchRun_Submits::count);
      if (!stepped) {
        std::fprintf(stderr, "frame %d failed\n", f);
        BenchRun_Submits::Stop();
        return s;
      }
      std::array<Pose, kBalls>& poses = s.poses.emplace_back();
      for (int i = 0; i < kBalls; ++i) {
        const double id = s.ids[size_t(i)];
        poses[size_t(i)] = {kfl::real(Get(id, "x")), kfl::real(Get(id, "y")), kfl::real(Get(id, "z")),
                            Matrix16(Member(Get(id, "zmodel_sphere"), "matrix")), Matrix16(Member(Get(id, "zmodel"), "matrix"))};
      }
    }
    BenchRun_Submits::Stop();
    s.StartRaw();
    RawGL_MakeTargets(s.raw.gl, kBalls, kSide, s.textures, s.framebuffers);
    s.sphere = Sphere();
    // the balls lived, went round and rolled, and each filled its surface
    int alive = 0, surfaces = 0;
    double moved = 0, rolled = 0;
    for (int i = 0; i < kBalls; ++i) {
      const double id = s.ids[size_t(i)];
      const bool exists = kfl::truthy(BenchGame_Builtin("instance_exists", {id}));
      alive += exists;
      surfaces += exists && kfl::truthy(BenchGame_Builtin("surface_exists", {Member(Get(id, "zmodel"), "surface")}));
      const Pose &a = s.poses.front()[size_t(i)], &b = s.poses[kFrames / 4][size_t(i)];
      moved = std::max(moved, std::hypot(b.x - a.x, b.y - a.y));
      for (int k = 0; k < 12; ++k) rolled = std::max(rolled, double(std::fabs(b.sphere[size_t(k)] - a.sphere[size_t(k)])));
    }
    s.ok = s.device && alive == kBalls && surfaces == kBalls && moved > 10 && rolled > 0.1 && s.submits.back() >= 4 * kBalls;
    if (!s.ok)
      std::fprintf(stderr, "the balls did not fly: alive %d, surfaces %d, moved %g, rolled %g, submissions %d\n", alive, surfaces,
                   moved, rolled, s.submits.back());
    return s;
  }();
  return scene;
}

void Balls(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  BenchRun_TimeScene(state, s, whole, "balls", kBalls, [&] { GameFrame(s); });
}

void NoBalls(benchmark::State& state, bool whole) {
  BenchRun_FramesWithout(state, GetScene(), kfl::asset::obj_cannonball_beachball, whole);
}

Matrix Of(const std::array<float, 16>& m) {
  Matrix out;
  for (int k = 0; k < 16; ++k) out.m[k] = m[size_t(k)];
  return out;
}

// The recorded frame in raw OpenGL: each sphere into its own target under that target's
// orthographic projection, then on the screen each ball's quad from its target and all the
// shadows in one draw, under the view the game drew with.
void RawBalls(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  GLFunctions& gl = s.raw.gl;
  Matrix ortho, toCorner{}, surface;
  Matrix_BuildOrtho(&ortho, kSide, kSide, -16000, 16000);
  toCorner.m[0] = toCorner.m[5] = toCorner.m[10] = toCorner.m[15] = 1;
  toCorner.m[12] = -kSide / 2.0f, toCorner.m[13] = -kSide / 2.0f;
  Matrix_Multiply(&surface, toCorner, ortho);
  // the quad as the surface model writes it: centred across, its bottom edge through the origin
  const float w = kSide / 2.0f;
  const std::vector<VertexTextured> quad = {{0, 1, 0xFFFFFFFFu, -w, 0, 0},         {1, 1, 0xFFFFFFFFu, w, 0, 0},
                                            {0, 0, 0xFFFFFFFFu, -w, -2 * w, 0},    {0, 0, 0xFFFFFFFFu, -w, -2 * w, 0},
                                            {1, 1, 0xFFFFFFFFu, w, 0, 0},          {1, 0, 0xFFFFFFFFu, w, -2 * w, 0}};
  size_t f = 0;
  Bench_TimeFrames(state, s.device, whole, [&] {
    const std::array<Pose, kBalls>& poses = s.poses[f++ % s.poses.size()];
    const Matrix view = Graphics_GetViewProjection();
    GLint framebuffer = 0, viewport[4] = {};
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < kBalls; ++i) {
      gl.glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffers[size_t(i)]);
      gl.glViewport(0, 0, kSide, kSide);
      gl.glClearColor(0, 0, 0, 0);
      gl.glClear(GL_COLOR_BUFFER_BIT);
      Matrix wvp;
      Matrix_Multiply(&wvp, Of(poses[size_t(i)].sphere), surface);
      s.raw.Draw(s.sphere, s.texture, wvp);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    s.shadows.clear();
    for (int i = 0; i < kBalls; ++i) {
      const Pose& p = poses[size_t(i)];
      Matrix wvp;
      Matrix_Multiply(&wvp, Of(p.quad), view);
      s.raw.Draw(quad, s.textures[size_t(i)], wvp);
      const float x0 = float(p.x - kShadowRadius), x1 = float(p.x + kShadowRadius), y0 = float(p.y - kShadowRadius),
                  y1 = float(p.y + kShadowRadius), z = float(kFloor);
      const uint32_t shade = 0xAB000000u;
      s.shadows.insert(s.shadows.end(), {{0, 0, shade, x0, y0, z}, {1, 0, shade, x1, y0, z}, {0, 1, shade, x0, y1, z},
                                         {0, 1, shade, x0, y1, z}, {1, 0, shade, x1, y0, z}, {1, 1, shade, x1, y1, z}});
    }
    s.raw.Draw(s.shadows, s.texture, view);
    // the silhouette pass: each quad again where it lies behind what is drawn
    gl.glDepthFunc(GL_GREATER);
    for (int i = 0; i < kBalls; ++i) {
      Matrix wvp;
      Matrix_Multiply(&wvp, Of(poses[size_t(i)].quad), view);
      s.raw.Draw(quad, s.textures[size_t(i)], wvp);
    }
    gl.glDepthFunc(GL_LEQUAL);
  });
  state.counters["balls"] = kBalls;
  state.counters["sphere_triangles"] = double(s.sphere.size() / 3);
}

[[maybe_unused]] const bool registered =
    BenchRun_RegisterFrames({{"TwentyBalls", Balls}, {"NoBalls", NoBalls}, {"RawGLBalls", RawBalls}}, kFrames);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
