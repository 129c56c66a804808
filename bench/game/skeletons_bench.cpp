// Fifteen skeletons and fifteen demons alive at once in the running game on the headless OpenGL
// device, one frame an iteration for 300 frames, each pushed round a circle: their Steps, their
// Pre-Draws (the skeleton's legs, ribs, skull, arm and blunderbuss into its 36 x 32 surface, the
// demon's burst of fire, its own particle system and its sprite into its 48 x 48 surface), the
// skeletons' outlined quads, the demons' default sprite draws and their quads from the level's
// render queue (drawn after each frame, as the game controller's Draw does in the level room;
// this game runs no controller). Against it, in the same run: the same frames with both kinds
// deactivated (what the frames cost by themselves); and, from each frame recorded at the start,
// the same pictures in raw OpenGL: 30 render textures, each skeleton's filled with its three
// sprite quads, the arm's and the gun's triangles (the gun read from the same file), each
// demon's with as many particle quads as its system held on that frame and its sprite, then the
// 30 quads on the screen and the 15 sprites. Drawing runs are timed up to the end of their CPU
// work and, apart, up to the end of the GPU's work.
//
// Then four skeletons made in one step, as a grave releases them (each Create reads
// weapons/blunderbuss.obj for its gun), against the same four made with the model read once and
// its buffer shared by all four guns: for that baseline run only, the model's
// create_vertex_buffer hands each new gun the one buffer through the model's own
// set_vertex_buffer. Made ones are removed untimed, their buffers with them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchGameRun.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/PlainObj.h"
#include "bench/support/RawGLQuads.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "testing/GameRun.h"

// The gun model's create_vertex_buffer while the shared baseline runs: the one buffer read at
// the start of the iteration, shared
KFL_FN(kfl_Script_t_bench_shared_gun_buffer) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.self_value(), "set_vertex_buffer"_v, f.global("t_bench_gun_buffer"_v), true);
  return f.ret_self();
}

namespace {

constexpr int kEach = 15, kEnemies = 2 * kEach, kFrames = 300, kMade = 4, kMakings = 60;
constexpr double kFloor = 4;
constexpr int kSkeletonW = 36, kSkeletonH = 32, kDemonSide = 48;
constexpr auto Text = BenchGame_Text;

// One enemy on one frame: where it stands and its quad's world matrix.
struct Pose {
  double x, y, z;
  std::array<float, 16> quad;
};
// One recorded frame: the enemies, skeletons first, and each demon system's live particles.
struct Recorded {
  std::array<Pose, kEnemies> poses;
  std::array<int, kEach> particles;
};

struct Scene : BenchRun_DrawingScene {
  std::vector<double> ids;  // skeletons, then demons
  std::vector<kfl::Value> movers;
  kfl::Value renderer;
  std::vector<Recorded> frames;
  std::vector<int> sprites;  // draw_sprite_ext calls in each recorded frame
  std::vector<VertexTextured> figure, shown, bits;  // a skeleton's picture; a frame's flat sprites
  std::vector<GLuint> textures, framebuffers;
  float bit = 1, demonW = 1, demonH = 1;  // a particle's side; the demon sprite's size
  int gunVertices = 0, fileGunVertices = 0, armVertices = 0;
  int frame = 0;
};

kfl::Value Get(double id, const char* name) { return BenchGame_Builtin("variable_instance_get", {id, Text(name)}); }
kfl::Value Member(const kfl::Value& v, const char* name) { return BenchGame_Builtin("variable_struct_get", {v, Text(name)}); }
double Real(const kfl::Value& v) { return kfl::real(v); }
std::array<float, 16> Matrix16(const kfl::Value& m) {
  std::array<float, 16> out{};
  for (int k = 0; k < 16; ++k) out[size_t(k)] = float(Real(BenchGame_Builtin("array_get", {m, double(k)})));
  return out;
}
kfl::Value Global(Scene& s, const char* name) { return kfl::Value(kfl::Ref(s.game->Global(name))); }

using Sprites = BenchRun_Counted<1>;  // draw_sprite_ext calls, while recording

// The level the enemies live in, with the engine particles' controller and the demons' fire
// type under key 8, the coloured bits the level controller makes, and the grid of 16-unit cells
// the skeletons find their paths on, as the level controller makes it.
void MakeLevel(Scene& s) {
  BenchRun_MakeEnemyLevel(*s.game);
  BenchRun_MakeFloor(*s.game, kFloor);
  BenchGame_Builtin("variable_global_set", {Text("mp_controller"), BenchGame_NewOf(Global(s, "MPController"), {16.0})});
  const kfl::Value controller = BenchGame_NewOf(Global(s, "ParticleController"), {});
  BenchGame_Builtin("variable_global_set", {Text("part_controller"), controller});
  const kfl::Value pt = BenchGame_Builtin("part_type_create");
  BenchGame_Builtin("part_type_sprite", {pt, double(kfl::asset::spr_pt_bit), false, false, true});
  BenchGame_Builtin("part_type_size", {pt, 0.4, 1.0, -0.09, 0.05});
  BenchGame_Builtin("part_type_scale", {pt, 2.0, 2.0});
  BenchGame_Builtin("part_type_speed", {pt, 0.4, 1.1, -0.28, 0.05});
  BenchGame_Builtin("part_type_direction", {pt, 0.0, 359.0, 0.0, 0.0});
  BenchGame_Builtin("part_type_blend", {pt, false});
  BenchGame_Builtin("part_type_gravity", {pt, -0.4, 270.0});
  BenchGame_Builtin("part_type_colour1", {pt, 5801950.0});
  BenchGame_Builtin("part_type_life", {pt, 12.0, 25.0});
  BenchGame_Call(controller, "add_particle_type", {8.0, pt});
  s.renderer = Global(s, "renderer");
}

double Heading(int frame, int enemy) { return double((frame * 3 + enemy * 12) % 360); }

// A frame of the game: each enemy pushed a little further round, the whole frame, then the
// level's render queue.
bool GameFrame(Scene& s) {
  ++s.frame;
  for (int i = 0; i < kEnemies; ++i) BenchGame_Call(s.movers[size_t(i)], "add_move", {0.3, Heading(s.frame, i)});
  const bool stepped = s.game->Step(1);
  BenchGame_Call(s.renderer, "draw");
  return stepped;
}

double Make(int object, double x, double y, const char* settings) {
  return Real(BenchGame_Builtin("instance_create_depth",
                                {x, y, 0.0, double(object), BenchGame_Builtin("json_parse", {Text(settings)})}));
}

// A quad of w x h pixels with its top left corner at (x, y), in `colour`.
void Quad(std::vector<VertexTextured>& out, float x, float y, float w, float h, uint32_t colour) {
  out.insert(out.end(), {{0, 0, colour, x, y, 0},
                         {1, 0, colour, x + w, y, 0},
                         {0, 1, colour, x, y + h, 0},
                         {0, 1, colour, x, y + h, 0},
                         {1, 0, colour, x + w, y, 0},
                         {1, 1, colour, x + w, y + h, 0}});
}

// The skeleton's picture from its bottom middle: legs, ribs and skull as sprite quads of their
// sizes, the arm's triangles (as many vertices as its cylinder has) and the gun's from the file.
std::vector<VertexTextured> Figure(Scene& s) {
  std::vector<VertexTextured> out;
  auto size = [](int sprite) {
    return std::array<float, 2>{float(Real(BenchGame_Builtin("sprite_get_width", {double(sprite)}))),
                                float(Real(BenchGame_Builtin("sprite_get_height", {double(sprite)})))};
  };
  const float cx = kSkeletonW / 2.0f, bottom = kSkeletonH;
  const auto legs = size(kfl::asset::spr_sk_run_e), body = size(kfl::asset::spr_skeleton_body),
             head = size(kfl::asset::spr_skeleton_head);
  Quad(out, cx - legs[0] / 2, bottom - legs[1], legs[0], legs[1], 0xFFF5F0E1u);
  Quad(out, cx - body[0] / 2, bottom - legs[1] - body[1] / 2, body[0], body[1], 0xFFF5F0E1u);
  Quad(out, cx - head[0] / 2, bottom - legs[1] - body[1], head[0], head[1], 0xFFFFFFFFu);
  for (int v = 0; v < s.armVertices; v += 6) Quad(out, cx + 4, bottom - 16, 6, 2, 0xFFF5F0E1u);
  const std::filesystem::path file = std::filesystem::path(KF_GAME_DATA).parent_path() / "weapons" / "blunderbuss.obj";
  const std::vector<uint8_t> gun = PlainObj_Read(file);
  s.fileGunVertices = int(gun.size() / 36);
  for (size_t i = 0; i + 36 <= gun.size(); i += 36) {
    float p[8];
    std::memcpy(p, &gun[i], 32);
    out.push_back({p[6], p[7], 0xFFFFFFFFu, cx + 10 + p[0], bottom - 16 - p[2], p[1]});
  }
  return out;
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    if (!s.Start()) return s;
    MakeLevel(s);
    for (int i = 0; i < kEach; ++i)
      s.ids.push_back(Make(kfl::asset::obj_skeleton, 120.0 + 60 * (i % 5), 150.0 + 80 * (i / 5),
                           R"({"z": 4, "start_buried": false})"));
    for (int i = 0; i < kEach; ++i)
      s.ids.push_back(Make(kfl::asset::obj_demon, 450.0 + 60 * (i % 5), 150.0 + 80 * (i / 5),
                           R"({"z": 4, "start_buried": false, "pt_colour": 8})"));
    for (double id : s.ids) s.movers.push_back(Get(id, "mover"));
    BenchRun_Submits::Start();
    Sprites::Start("draw_sprite_ext");
    for (int f = 0; f < kFrames; ++f) {
      BenchRun_Submits::count = Sprites::count = 0;
      const bool stepped = GameFrame(s);
      s.submits.push_back(BenchRun_Submits::count);
      s.sprites.push_back(Sprites::count);
      if (!stepped) {
        std::fprintf(stderr, "frame %d failed\n", f);
        break;
      }
      Recorded& r = s.frames.emplace_back();
      for (int i = 0; i < kEnemies; ++i) {
        const double id = s.ids[size_t(i)];
        r.poses[size_t(i)] = {Real(Get(id, "x")), Real(Get(id, "y")), Real(Get(id, "z")),
                              Matrix16(Member(Get(id, "zmodel"), "matrix"))};
      }
      for (int i = 0; i < kEach; ++i)
        r.particles[size_t(i)] = int(Real(BenchGame_Builtin(
            "part_particles_count", {Member(Get(s.ids[size_t(kEach + i)], "ps_demon"), "index")})));
    }
    Sprites::Stop();
    BenchRun_Submits::Stop();
    if (int(s.frames.size()) != kFrames) return s;
    // every enemy lived and filled its surface, moved, and each demon's system is its own
    int alive = 0, surfaces = 0, named = 0, burning = 0;
    double moved = 0;
    for (int i = 0; i < kEnemies; ++i) {
      const double id = s.ids[size_t(i)];
      const bool exists = kfl::truthy(BenchGame_Builtin("instance_exists", {id}));
      alive += exists;
      surfaces += exists && kfl::truthy(BenchGame_Builtin("surface_exists", {Member(Get(id, "zmodel"), "surface")}));
      const Pose &a = s.frames.front().poses[size_t(i)], &b = s.frames[kFrames / 4].poses[size_t(i)];
      moved = std::max(moved, std::hypot(b.x - a.x, b.y - a.y));
      if (i >= kEach) {
        const std::string name = std::string("demon ") + kfl::text(BenchGame_Builtin("string", {Get(id, "id")}));
        named += name == kfl::text(Member(Get(id, "ps_demon"), "name"));
        burning += s.frames.back().particles[size_t(i - kEach)] > 0;
      }
    }
    const kfl::Value gun = Member(Member(Get(s.ids[0], "weapon"), "zmodel"), "vertex_buffer");
    s.gunVertices = int(Real(BenchGame_Builtin("vertex_get_number", {gun})));
    const kfl::Value arm = Member(Member(Get(s.ids[0], "arm_r"), "zmodel"), "vertex_buffer");
    s.armVertices = int(Real(BenchGame_Builtin("vertex_get_number", {arm})));
    s.StartRaw();
    // the skeletons' targets are 36 x 36, their pictures fill 36 x 32 of it
    RawGL_MakeTargets(s.raw.gl, kEach, kSkeletonW, s.textures, s.framebuffers);
    RawGL_MakeTargets(s.raw.gl, kEach, kDemonSide, s.textures, s.framebuffers);
    s.figure = Figure(s);
    const int bitWidth = int(Real(BenchGame_Builtin("sprite_get_width", {double(kfl::asset::spr_pt_bit)})));
    s.bit = float(bitWidth) * 1.4f;  // the type's scale 2 times its mean size 0.7
    s.demonW = float(Real(BenchGame_Builtin("sprite_get_width", {double(kfl::asset::spr_demon)})));
    s.demonH = float(Real(BenchGame_Builtin("sprite_get_height", {double(kfl::asset::spr_demon)})));
    s.ok = s.device && alive == kEnemies && surfaces == kEnemies && named == kEach && burning == kEach && moved > 5 &&
           s.gunVertices > 0 && s.fileGunVertices == s.gunVertices && s.submits.back() >= 3 * kEach + kEach && s.sprites.back() == 3 * kEach + kEach;
    if (!s.ok)
      std::fprintf(stderr,
                   "the skeletons and demons did not run: alive %d, surfaces %d, systems named %d, burning %d, moved %g, "
                   "gun vertices %d (file %d), submissions %d, sprites %d\n",
                   alive, surfaces, named, burning, moved, s.gunVertices, s.fileGunVertices, s.submits.back(), s.sprites.back());
    return s;
  }();
  return scene;
}

void Enemies(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  BenchRun_TimeScene(state, s, whole, "enemies", kEnemies, [&] { GameFrame(s); });
  if (!s.ok) return;
  state.counters["sprites"] = s.sprites.back();
  int particles = 0;
  for (int p : s.frames.back().particles) particles += p;
  state.counters["particles"] = particles;
}

// The frames with neither kind active.
void NoEnemies(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  BenchGame_Builtin("instance_deactivate_object", {double(kfl::asset::obj_skeleton)});
  BenchRun_FramesWithout(state, s, kfl::asset::obj_demon, whole);
  BenchGame_Builtin("instance_activate_object", {double(kfl::asset::obj_skeleton)});
}

Matrix Of(const std::array<float, 16>& m) {
  Matrix out;
  for (int k = 0; k < 16; ++k) out.m[k] = m[size_t(k)];
  return out;
}

// A target's projection: its pixels from the top left corner.
Matrix TargetMatrix(int w, int h) {
  Matrix ortho, toCorner{}, out;
  Matrix_BuildOrtho(&ortho, float(w), float(h), -16000, 16000);
  toCorner.m[0] = toCorner.m[5] = toCorner.m[10] = toCorner.m[15] = 1;
  toCorner.m[12] = -w / 2.0f, toCorner.m[13] = -h / 2.0f;
  Matrix_Multiply(&out, toCorner, ortho);
  return out;
}

// A surface's quad as the surface model writes it: centred across, its bottom edge through the
// origin.
std::vector<VertexTextured> SurfaceQuad(float w, float h) {
  const float hw = w / 2;
  return {{0, 1, 0xFFFFFFFFu, -hw, 0, 0}, {1, 1, 0xFFFFFFFFu, hw, 0, 0},  {0, 0, 0xFFFFFFFFu, -hw, -h, 0},
          {0, 0, 0xFFFFFFFFu, -hw, -h, 0}, {1, 1, 0xFFFFFFFFu, hw, 0, 0}, {1, 0, 0xFFFFFFFFu, hw, -h, 0}};
}

// The recorded frame in raw OpenGL: each picture into its own target, then on the screen each
// enemy's quad from its target under the view the game drew with, and the demons' sprites flat
// where they stand in one draw.
void RawEnemies(benchmark::State& state, bool whole) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  GLFunctions& gl = s.raw.gl;
  const Matrix skeletonTarget = TargetMatrix(kSkeletonW, kSkeletonH), demonTarget = TargetMatrix(kDemonSide, kDemonSide);
  const std::vector<VertexTextured> skeletonQuad = SurfaceQuad(kSkeletonW, kSkeletonH),
                                    demonQuad = SurfaceQuad(kDemonSide, kDemonSide);
  size_t f = 0;
  uint32_t seed = 1;
  int quads = 0;
  Bench_TimeFrames(state, s.device, whole, [&] {
    const Recorded& r = s.frames[f++ % s.frames.size()];
    const Matrix view = Graphics_GetViewProjection();
    GLint framebuffer = 0, viewport[4] = {};
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < kEnemies; ++i) {
      const bool skeleton = i < kEach;
      gl.glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffers[size_t(i)]);
      gl.glViewport(0, 0, skeleton ? kSkeletonW : kDemonSide, skeleton ? kSkeletonH : kDemonSide);
      gl.glClearColor(0, 0, 0, 0);
      gl.glClear(GL_COLOR_BUFFER_BIT);
      if (skeleton) {
        s.raw.Draw(s.figure, s.texture, skeletonTarget);
        continue;
      }
      // the fire: the system's particles spread over its emitter round the middle, then the sprite
      s.bits.clear();
      const float c = kDemonSide / 2.0f, ew = s.demonW * 1.7f, eh = s.demonH * 1.7f;
      for (int p = 0; p < r.particles[size_t(i - kEach)]; ++p) {
        seed = seed * 1664525u + 1013904223u;
        const float u = float(seed >> 16 & 0xFF) / 255.0f, v = float(seed >> 24) / 255.0f;
        Quad(s.bits, c - ew / 2 + u * ew - s.bit / 2, c - eh / 2 + v * eh - s.bit / 2, s.bit, s.bit, 0xFF5887DEu);
      }
      Quad(s.bits, c - s.demonW / 2, c - s.demonH / 2, s.demonW, s.demonH, 0xFFFFFFFFu);
      quads += int(s.bits.size() / 6);
      s.raw.Draw(s.bits, s.texture, demonTarget);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    s.shown.clear();
    for (int i = 0; i < kEnemies; ++i) {
      const Pose& p = r.poses[size_t(i)];
      Matrix wvp;
      Matrix_Multiply(&wvp, Of(p.quad), view);
      s.raw.Draw(i < kEach ? skeletonQuad : demonQuad, s.textures[size_t(i)], wvp);
      if (i >= kEach)
        Quad(s.shown, float(p.x) - s.demonW / 2, float(p.y) - s.demonH / 2, s.demonW, s.demonH, 0xFFFFFFFFu);
    }
    s.raw.Draw(s.shown, s.texture, view);
  });
  state.counters["enemies"] = kEnemies;
  state.counters["demon_quads"] = double(quads) / double(state.iterations());
  state.counters["figure_triangles"] = double(s.figure.size() / 3);
}

[[maybe_unused]] const bool registered =
    BenchRun_RegisterFrames({{"SkeletonsDemons", Enemies}, {"NoSkeletonsDemons", NoEnemies},
                             {"RawGLSkeletonsDemons", RawEnemies}},
                            kFrames);

// ---------------------------------------------------------------- four made in one step

constexpr const char* kMadeSettings = R"({"z": 4, "start_buried": false})";

// A made skeleton gone with its buffers (its gun's only when not shared), without its Destroy.
void Unmake(double id) {
  for (const kfl::Value& model : {Member(Get(id, "weapon"), "zmodel"), Get(id, "zmodel"), Member(Get(id, "arm_r"), "zmodel")})
    BenchGame_Call(model, "cleanup");
  BenchGame_Builtin("instance_destroy", {id, false});
}

// The four made, timed; true when each gun holds the model's vertices, and (`shared`) all four
// hold the same buffer or (not `shared`) four buffers of their own.
bool MakeFour(benchmark::State& state, Scene& s, bool shared, bool check) {
  const kfl::Value statics = BenchGame_Builtin("static_get", {Global(s, "ZModelObj")});
  const kfl::Value own = Member(statics, "create_vertex_buffer");
  kfl::Value standIn;
  MakeMethodValue(standIn.raw(), kfl_Script_t_bench_shared_gun_buffer, nullptr);
  std::array<double, kMade> made{};
  kfl::Value model;
  const auto start = std::chrono::steady_clock::now();
  if (shared) {
    // the one read: the model as the skeleton's Create makes it, its buffer then handed on
    model = BenchGame_NewOf(Global(s, "ZModelObj"),
                            {Text("weapons/blunderbuss.obj"), double(kfl::asset::spr_blunderbuss_texture)});
    BenchGame_Call(model, "create_vertex_buffer");
    BenchGame_Builtin("variable_global_set", {Text("t_bench_gun_buffer"), Member(model, "vertex_buffer")});
    BenchGame_Builtin("variable_struct_set", {statics, Text("create_vertex_buffer"), standIn});
  }
  for (int i = 0; i < kMade; ++i) made[size_t(i)] = Make(kfl::asset::obj_skeleton, 200.0 + 40 * i, 600.0, kMadeSettings);
  if (shared) BenchGame_Builtin("variable_struct_set", {statics, Text("create_vertex_buffer"), own});
  const auto end = std::chrono::steady_clock::now();
  state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  bool ok = true;
  if (check) {
    std::vector<double> buffers;
    for (double id : made) {
      const kfl::Value buffer = Member(Member(Get(id, "weapon"), "zmodel"), "vertex_buffer");
      ok = ok && int(Real(BenchGame_Builtin("vertex_get_number", {buffer}))) == s.gunVertices;
      buffers.push_back(Real(buffer));
    }
    for (size_t i = 1; i < buffers.size(); ++i) ok = ok && (buffers[i] == buffers[0]) == shared;
  }
  for (double id : made) Unmake(id);
  if (shared) BenchGame_Call(model, "cleanup");
  return ok;
}

void Makings(benchmark::State& state, bool shared) {
  Scene& s = GetScene();
  if (!s.ok) return state.SkipWithError("no scene");
  bool ok = true, first = true;
  for (auto _ : state) {
    ok = MakeFour(state, s, shared, first) && ok;
    first = false;
  }
  if (!ok) return state.SkipWithError(shared ? "the guns do not share one buffer" : "the guns do not hold their own buffers");
  state.counters["skeletons"] = kMade;
  state.counters["reads"] = shared ? 1 : kMade;
}

void BM_FourSkeletonsMade(benchmark::State& state) { Makings(state, false); }
void BM_FourSkeletonsMadeOneReadShared(benchmark::State& state) { Makings(state, true); }
BENCHMARK(BM_FourSkeletonsMade)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kMakings);
BENCHMARK(BM_FourSkeletonsMadeOneReadShared)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kMakings);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv); }
