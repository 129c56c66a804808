// The particle shaders' cost, drawing through the headless OpenGL device under the game camera:
// one frame of 300 streaming emitters with 100 live particles each (SpartSystem.draw over the
// shared batches through "sh_spart"), against the very same draw with the system's shader
// swapped for a plain pass-through vertex stage over the same batches, uniforms and fragment
// stage, in the same run. Each frame is timed to the end of the GPU's work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/surface/Surface.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace {

using kfl::Value;

constexpr int kEmitters = 300;
constexpr double kRate = 100;  // a second, living 1 s: 100 alive at once

// The same slots with no particle work: the live ones (the first 100) as quads of the same size
// and winding at places of a square by the emitter's region, the rest off screen.
constexpr const char* kPlainVertex = R"(#version 330 core
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform mat4 u_EmEndMat;
uniform float u_batchInd;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  vec3 b = floor(in_Colour * 255.0 + 0.5).rgb;
  float slot = u_batchInd + b.r + 256.0 * b.g;
  int corner = int(floor(in_Colour.a * 255.0 + 0.5));
  vec2 at = vec2(float(corner >> 1), float(corner & 1));
  vec4 p = kf_Matrices[3] * vec4(u_EmEndMat[3].xyz + vec3(mod(slot, 10.0) * 4.0 - 18.0, floor(slot / 10.0) * 4.0 - 18.0, 0.0), 1.0);
  p.xy += vec2(at.x - 0.5, (at.y - 0.5) * (kf_Matrices[1][1][1] < 0.0 ? 1.0 : -1.0)) * 3.0;
  gl_Position = slot < 100.0 ? kf_Matrices[1] * p : vec4(2.0, 2.0, 2.0, 1.0);
  v_uv = at;
  v_colour = vec4(1.0);
}
)";

// The game's data, with the plain shader added, in a room of its own.
std::string WriteGame() {
  DataFile::GameData g = game_file::ProbeGame();
  DataFile::ShaderDef plain;
  plain.name = "sh_bench_plain";
  plain.vertex = kPlainVertex;
  for (const DataFile::ShaderDef& s : g.shaders)
    if (s.name == "sh_spart") plain.fragment = s.fragment;
  g.shaders.push_back(plain);
  return gametest::WriteGameFile(g, gametest::TempGamePath("spart_shaders_bench"));
}

struct Scene {
  bool ok = false;
  std::unique_ptr<time_testing::StructGame> run;
  IGraphicsDevice* device = nullptr;
  Value camera, system, statics, particle_shader, plain_shader;
  time_testing::GameStructs& s() { return run->s; }
  Value B(const char* name, std::vector<Value> args = {}) { return s().Builtin(name, std::move(args)); }
};

Scene& GetScene() {
  static Scene scene = [] {
    Scene d;
    const std::string path = WriteGame();
    d.run = std::make_unique<time_testing::StructGame>(
        path, std::vector<std::string>{"-realgraphics", "-fixedclock", "-displaysize", "1920x1080"});
    std::remove(path.c_str());
    d.device = Display_GetDevice();
    auto& s = d.s();
    d.camera = s.New("Camera");
    s.SetGlobal("camera", d.camera);
    d.B("window_set_fullscreen", {true});
    s.Call(d.camera, "room_start");
    s.Call(d.camera, "level_start");
    if (!d.run->game.Step(12)) return d;
    s.SetGlobal("spart_controller", s.New("SpartController"));
    Value sizes = d.B("array_create", {0.0});
    for (double n : {16.0, 64.0, 256.0, 1024.0}) d.B("array_push", {sizes, n});
    d.system = s.New("SpartSystem", {sizes, containers_testing::S("bench")});
    d.statics = d.B("static_get", {d.system});
    Value paper = d.B("surface_create", {4.0, 4.0});
    d.B("surface_set_target", {paper});
    d.B("draw_clear_alpha", {16777215.0, 1.0});
    d.B("surface_reset_target");
    Value sprite = d.B("sprite_create_from_surface", {paper, 0.0, 0.0, 4.0, 4.0, false, false, 2.0, 2.0});
    d.B("surface_free", {paper});
    Value type = s.New("SpartType");
    s.Call(type, "set_sprite", {sprite, 0.0, false});
    s.Call(type, "set_life", {1.0, 1.0});
    s.Call(type, "set_size", {3.0, 3.0, 0.0, 0.0, 0.0, 999.0});
    s.Call(type, "set_speed", {5.0, 20.0, 0.0, 0.0});
    s.Call(type, "set_direction", {0.0, 0.0, 1.0, 60.0});
    const Value position = s.Member(d.camera, "position");
    const double x = kfl::real(s.Member(position, "x")), y = kfl::real(s.Member(position, "y"));
    for (int i = 0; i < kEmitters; ++i) {
      Value e = s.New("SpartEmitter", {d.system});
      const double ex = x - 300 + 35 * (i % 20), ey = y - 200 + 27 * (i / 20);
      s.Call(e, "set_region", {d.B("matrix_build", {ex, ey, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}), 20.0, 20.0, 0.0,
                               0.0, 0.0});
      s.Call(e, "stream", {type, kRate});
    }
    s.SetMember(d.system, "time", 2.0);  // a full life into the streams
    d.particle_shader = s.Member(d.statics, "regular_shader");
    d.plain_shader = d.B("asset_get_index", {containers_testing::S("sh_bench_plain")});
    d.ok = d.device && kfl::real(d.particle_shader) >= 0 && kfl::real(d.plain_shader) >= 0 &&
           kfl::truthy(d.B("shader_is_compiled", {d.plain_shader}));
    return d;
  }();
  return scene;
}

// Frames of the system drawn with `shader` as its sprite shader into the application surface
// through the camera, each timed until the GPU has finished it.
void DrawFrames(benchmark::State& state, bool particles) {
  Scene& d = GetScene();
  if (!d.ok) return state.SkipWithError("no scene");
  d.s().SetMember(d.statics, "regular_shader", particles ? d.particle_shader : d.plain_shader);
  const Value app = double(Surface_GetApplicationSurface());
  const Value cam = d.s().Member(d.camera, "cam");
  for (auto _ : state) {
    d.device->Finish();
    const auto start = std::chrono::steady_clock::now();
    d.B("surface_set_target", {app});
    d.B("draw_clear_alpha", {0.0, 1.0});
    d.B("camera_apply", {cam});
    d.s().Call(d.system, "draw", {0.0});
    d.B("surface_reset_target");
    d.device->Finish();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  d.s().SetMember(d.statics, "regular_shader", d.particle_shader);
  state.counters["particles"] = kfl::real(d.s().Member(d.system, "particle_num"));
  state.counters["draw_calls"] = kfl::real(d.s().Member(d.system, "draw_calls"));
}

void BM_SpartShadersParticles(benchmark::State& state) { DrawFrames(state, true); }
void BM_SpartShadersPlainVertexStage(benchmark::State& state) { DrawFrames(state, false); }

BENCHMARK(BM_SpartShadersParticles)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpartShadersPlainVertexStage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
