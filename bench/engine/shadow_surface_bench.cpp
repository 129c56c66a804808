// Two per-frame paths of the game's 3D models on the headless OpenGL device, each against plain
// OpenGL doing the same work from its own loop:
//  - 200 shadows (a 20 x 10 grid under the game's camera) drawn by the compiled Shadow.draw:
//    two submits of the collision cylinder and their state changes each; the baseline makes the
//    same 400 strip draws with the same depth-write, blend, cull, uniform and matrix changes.
//  - 30 surface models (48 x 48) filled by the compiled ZModelSurface.draw_to_surface with a
//    callback that draws one rectangle; the baseline binds a 48 x 48 render texture of its own,
//    clears it, draws the same rectangle and binds the screen again, 30 times.
// Both use the game's shaders as its data builds them. "CpuSide" times the calls up to the end
// of their CPU work, "Frame" includes the wait for the rasteriser. Before timing, the shadow
// paths' pictures over a grey ground are compared ("dark_pixels", "differing_pixels").
#include <benchmark/benchmark.h>

#include <EGL/egl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/Description.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "game/support/kfl.h"
#include "gameassets/GameAssets.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/display/Display.h"
#include "graphics/texture/GpuTexture.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/shader/Shader.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "graphics/gl/GLFunctions.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "testing/MesaDrivers.h"

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"

KFL_DECLARE_METHOD(Shadow, draw);
KFL_DECLARE_METHOD(ZModelSurface, draw_to_surface);
KFL_DECLARE(kfl_Script_vertex_buffer_write_cylinder);

// b_surface_picture(x, y): a 16 x 16 red rectangle standing on the anchor
KFL_FN(kfl_Script_b_surface_picture) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("draw_set_colour"_b, 255.0);
  f.builtin("draw_rectangle"_b, a[0] - 8.0, a[1] - 16.0, a[0] + 7.0, a[1] - 1.0, false);
  return f.ret();
}

namespace {

constexpr int kShadows = 200, kColumns = 20;
constexpr int kSurfaces = 30, kSide = 48;
constexpr int kWidth = 800, kHeight = 600;

const char* const kFlatVS = R"(#version 330 core
layout(location = 0) in vec3 inPosition;
uniform mat4 uMatrix;
void main() { gl_Position = uMatrix * vec4(inPosition, 1.0); }
)";
const char* const kFlatFS = R"(#version 330 core
uniform vec4 uColour;
out vec4 fragColour;
void main() { fragColour = uColour; }
)";

// Plain OpenGL: one flat program, the cylinder strip, a rectangle, and render textures.
struct Raw {
  GLFunctions gl;
  GLuint program = 0, cylinderVao = 0, cylinderVbo = 0, rectVao = 0, rectVbo = 0;
  GLint uMatrix = -1, uColour = -1;
  GLsizei cylinderVertices = 0;
  std::vector<GLuint> textures, framebuffers;

  GLuint Compile(GLenum type, const char* src) {
    const GLuint s = gl.glCreateShader(type);
    gl.glShaderSource(s, 1, &src, nullptr);
    gl.glCompileShader(s);
    return s;
  }
  GLuint Vao(GLuint& vbo, const void* data, size_t bytes, GLsizei stride) {
    GLuint vao = 0;
    gl.glGenVertexArrays(1, &vao);
    gl.glGenBuffers(1, &vbo);
    gl.glBindVertexArray(vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glEnableVertexAttribArray(0);
    gl.glBindVertexArray(0);
    return vao;
  }
  void Init(const std::vector<uint8_t>& cylinder) {
    gl.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr);
    program = gl.glCreateProgram();
    gl.glAttachShader(program, Compile(GL_VERTEX_SHADER, kFlatVS));
    gl.glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFlatFS));
    gl.glLinkProgram(program);
    uMatrix = gl.glGetUniformLocation(program, "uMatrix");
    uColour = gl.glGetUniformLocation(program, "uColour");
    cylinderVertices = static_cast<GLsizei>(cylinder.size() / 36);
    cylinderVao = Vao(cylinderVbo, cylinder.data(), cylinder.size(), 36);
    // The callback's rectangle at the bottom anchor of a 48 x 48 target.
    const float rect[] = {16, 32, 0, 32, 32, 0, 32, 48, 0, 16, 32, 0, 32, 48, 0, 16, 48, 0};
    rectVao = Vao(rectVbo, rect, sizeof rect, 12);
    RawGL_MakeTargets(gl, kSurfaces, kSide, textures, framebuffers);
  }
};

struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  std::vector<kfl::Value> shadows, positions, models;  // positions: kShadows x 3
  kfl::Value view, projection, callback;
  Matrix viewProjection{};
  Raw raw;
  int64_t dark = 0, differing = 0;
};

// The game's shaders as its data file holds them, loaded as a game loads them.
bool LoadGameShaders() {
  static std::vector<uint8_t> image;
  DataFile::GameData game = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
  GameAssets::Assets_Build(KF_GAME_ASSETS, game, false);
  DataFile::GameData shaders;
  shaders.shaders = game.shaders;
  image = DataFile::DataFile_Write(shaders);
  size_t at = DataFile::kFormHeaderSize;
  auto u32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
  while (at + DataFile::kChunkHeaderSize <= image.size()) {
    const uint32_t tag = u32(&image[at]), size = u32(&image[at + 4]);
    const size_t data = at + DataFile::kChunkHeaderSize;
    if (tag == DataFile::Tag::SHDR) {
      std::string error;
      return SHDR_Load(image.data(), image.size(), data, data + size, &error) && Shader_Count() > 4 &&
             !Shader_Get(4)->hasError;
    }
    at = data + size;
  }
  return false;
}

// The game camera's matrices: orthographic, the height negated, seen from the direction 270 at
// the elevation 60 with z up, over the middle of the target. In play they reach the renderer
// through a camera, whose projection is turned up the right way when applied: the renderer gets
// the height positive (this game has no camera built-ins; the plain path's projection is the same).
void Camera(Scene& s) {
  const double pitch = 60 * M_PI / 180, cx = kWidth / 2.0, cy = kHeight / 2.0;
  s.view = BenchGame_Builtin("matrix_build_lookat",
                             {cx, cy - std::cos(pitch), std::sin(pitch), cx, cy, 0.0, 0.0, 0.0, 1.0});
  s.projection = BenchGame_Builtin("matrix_build_projection_ortho", {double(kWidth), double(kHeight), -10000.0, 10000.0});
  Matrix view, projection;
  Matrix_BuildLookAt(&view, Vec3{float(cx), float(cy - std::cos(pitch)), float(std::sin(pitch))}, Vec3{float(cx), float(cy), 0},
                     Vec3{0, 0, 1});
  Matrix_BuildOrtho(&projection, kWidth, kHeight, -10000, 10000);
  Matrix_Multiply(&s.viewProjection, view, projection);
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    if (!s.device || !Start_Frame() || !LoadGameShaders()) return s;
    Bench_InitRuntime();
    RegisterLanguageFunctions();
    Builtins_Register_Arrays();
    Builtins_Register_Types();
    Builtins_Register_Misc(2);
    Builtins_Register_Math();
    Builtins_Register_Random();
    Builtins_Register_Strings();
    Builtins_Register_DataStructures();
    Builtins_Register_Buffers();
    Builtins_Register_MatrixBuilders();
    Builtins_Register_Matrix();
    Builtins_Register_Shaders();
    Builtins_Register_Texture();
    Builtins_Register_Draw();
    Builtins_Register_Surface();
    Builtins_Register_SpriteAssets();
    Builtins_Register_DrawSprite();
    Builtins_Register_Files();
    Builtins_Register_OS();
    Builtins_Register_GpuStates();
    if (FindBuiltinVariable("pointer_null") < 0) RegisterBuiltinVariables();
    InitVertexFunctions();
    InitVertexFormatFunctions();
    BenchGame_LoadScripts({"Vectors", "Quaternion", "buffers", "matrices", "DrawUtils", "Colour", "vertex_buffers",
                           "colmesh_debug_drawing", "ZModels", "Shadow"});
    // As in a loaded game, a runtime error is a script exception: the models' cleanup asks
    // whether their buffer exists by catching one.
    Error_SetGameLoaded(true);
    CInstance* g = BenchGame_Global();
    const RValue* shadow = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "Shadow"_v.id());
    const RValue* surface = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "ZModelSurface"_v.id());
    if ((shadow->m_kind & kKindMask) == VALUE_UNDEFINED || (surface->m_kind & kKindMask) == VALUE_UNDEFINED) return s;
    for (int i = 0; i < kShadows; ++i) {
      s.shadows.push_back(BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(kfl::Ref(shadow)), 4.0 + i % 5}));
      s.positions.emplace_back(20.0 + 40.0 * (i % kColumns));
      s.positions.emplace_back(30.0 + 60.0 * (i / kColumns));
      s.positions.emplace_back(0.0);
    }
    for (int i = 0; i < kSurfaces; ++i) {
      kfl::Value m = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(kfl::Ref(surface)), double(kSide), double(kSide)});
      s.models.push_back(m);
    }
    MakeMethodValue(s.callback.raw(), kfl_Script_b_surface_picture, nullptr);
    Camera(s);
    // The cylinder the shadows share, written once more into a buffer left open for reading.
    kfl::Value buffer = BenchGame_Builtin("vertex_create_buffer");
    const RValue* format = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "render_vertex_format"_v.id());
    BenchGame_Builtin("vertex_begin", {buffer, kfl::Value(kfl::Ref(format))});
    kfl::Value args[] = {buffer, -1.0, -1.0, 0.0, 1.0, 1.0, 1.0, -1.0, 1.0, 1.0, true, 8.0, 16777215.0, 1.0, kfl::undefined()};
    RValue* p[15];
    for (int i = 0; i < 15; ++i) p[i] = args[i].raw();
    kfl::Value r;
    kfl_Script_vertex_buffer_write_cylinder(g, g, r.raw(), 15, p);
    BenchGame_Builtin("vertex_end", {buffer});
    const Buffer_Vertex* vb = VertexBuffer_Get(kfl::to_int(buffer));
    if (!vb || !vb->data || vb->usedLength == 0) return s;
    s.raw.Init(std::vector<uint8_t>(vb->data, vb->data + vb->usedLength));
    s.ok = true;
    return s;
  }();
  return scene;
}

void SetCamera(Scene& s) {
  Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
  BenchGame_Builtin("matrix_set", {0.0, s.view});
  BenchGame_Builtin("matrix_set", {1.0, s.projection});
}

void ShadowsCompiled(Scene& s) {
  SetCamera(s);
  BenchGame_Builtin("gpu_set_ztestenable", {true});
  RValue* p[3];
  kfl::Value r;
  for (int i = 0; i < kShadows; ++i) {
    for (int k = 0; k < 3; ++k) p[k] = s.positions[size_t(i) * 3 + size_t(k)].raw();
    auto* self = reinterpret_cast<CInstance*>(s.shadows[size_t(i)].raw()->m_pObj);
    Shadow_draw(self, self, r.raw(), 3, p);
  }
  BenchGame_Builtin("shader_reset");
  BenchGame_Builtin("gpu_set_ztestenable", {false});
  VertexBuilder_Flush();
}

// The same draws in plain OpenGL; the state the runner keeps is put back at the end.
void ShadowsPlain(Scene& s) {
  VertexBuilder_Flush();
  Raw& raw = s.raw;
  GLFunctions& gl = raw.gl;
  GLint previous = 0;
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthFunc(GL_LEQUAL);
  gl.glBindVertexArray(raw.cylinderVao);
  for (int i = 0; i < kShadows; ++i) {
    const double radius = 4.0 + i % 5;
    const double zfight = kfl::real(kfl::Ref(s.shadows[size_t(i)].raw()->m_pObj->FindMemberInChain("zfight"_v.id())));
    Matrix world{}, wvp;
    world.m[1] = float(radius), world.m[4] = float(radius), world.m[10] = -64, world.m[15] = 1;
    world.m[12] = float(kfl::real(s.positions[size_t(i) * 3]));
    world.m[13] = float(kfl::real(s.positions[size_t(i) * 3 + 1]));
    world.m[14] = float(zfight);
    Matrix_Multiply(&wvp, world, s.viewProjection);
    const float alpha = 0.67f;
    gl.glDepthMask(GL_FALSE);
    gl.glUseProgram(raw.program);
    gl.glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_ONE, GL_ZERO);
    gl.glEnable(GL_BLEND);
    gl.glUniformMatrix4fv(raw.uMatrix, 1, GL_FALSE, wvp.m);
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_FRONT);
    const float mark[4] = {0, 0, 0, alpha};
    gl.glUniform4fv(raw.uColour, 1, mark);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, raw.cylinderVertices);
    gl.glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_ZERO);
    const float shade[4] = {alpha, alpha, alpha, 1};
    gl.glUniform4fv(raw.uColour, 1, shade);
    gl.glCullFace(GL_BACK);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, raw.cylinderVertices);
    gl.glDepthMask(GL_TRUE);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glDisable(GL_CULL_FACE);
  }
  gl.glBindVertexArray(0);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glUseProgram(static_cast<GLuint>(previous));
}

void SurfacesCompiled(Scene& s) {
  RValue* p[1] = {s.callback.raw()};
  kfl::Value r;
  for (const kfl::Value& m : s.models) {
    auto* self = reinterpret_cast<CInstance*>(m.raw()->m_pObj);
    ZModelSurface_draw_to_surface(self, self, r.raw(), 1, p);
  }
  VertexBuilder_Flush();
}

void SurfacesPlain(Scene& s) {
  VertexBuilder_Flush();
  Raw& raw = s.raw;
  GLFunctions& gl = raw.gl;
  GLint previous = 0, framebuffer = 0, viewport[4] = {};
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  gl.glGetIntegerv(GL_VIEWPORT, viewport);
  Matrix ortho;
  Matrix_BuildOrtho(&ortho, kSide, kSide, -16000, 16000);
  Matrix toCorner{};
  toCorner.m[0] = toCorner.m[5] = toCorner.m[10] = toCorner.m[15] = 1;
  toCorner.m[12] = -kSide / 2.0f, toCorner.m[13] = -kSide / 2.0f;
  Matrix wvp;
  Matrix_Multiply(&wvp, toCorner, ortho);
  const float red[4] = {1, 0, 0, 1};
  for (int i = 0; i < kSurfaces; ++i) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, raw.framebuffers[size_t(i)]);
    gl.glViewport(0, 0, kSide, kSide);
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(raw.program);
    gl.glUniformMatrix4fv(raw.uMatrix, 1, GL_FALSE, wvp.m);
    gl.glUniform4fv(raw.uColour, 1, red);
    gl.glBindVertexArray(raw.rectVao);
    gl.glDrawArrays(GL_TRIANGLES, 0, 6);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  gl.glUseProgram(static_cast<GLuint>(previous));
}

// The shadow paths over a grey ground drawn through the runner, read back: the darkened pixels
// of each, and how many pixels differ.
std::vector<uint32_t> ShadowPicture(Scene& s, void (*submit)(Scene&)) {
  return Bench_ReadScreen(s.device, kWidth, kHeight, [&] {
    SetCamera(s);
    BenchGame_Builtin("gpu_set_ztestenable", {true});
    BenchGame_Builtin("gpu_set_zwriteenable", {true});
    BenchGame_Builtin("draw_set_colour", {double(0xC8C8C8)});
    BenchGame_Builtin("draw_rectangle", {-100.0, -100.0, kWidth + 100.0, kHeight + 100.0, false});
    BenchGame_Builtin("gpu_set_ztestenable", {false});
    VertexBuilder_Flush();
    submit(s);
  });
}

Scene& GetCheckedScene() {
  static Scene& scene = []() -> Scene& {
    Scene& s = GetScene();
    if (!s.ok) return s;
    const std::vector<uint32_t> compiled = ShadowPicture(s, ShadowsCompiled), plain = ShadowPicture(s, ShadowsPlain);
    if (compiled.empty() || compiled.size() != plain.size()) {
      s.ok = false;
      return s;
    }
    for (size_t i = 0; i < compiled.size(); ++i) {
      const int red = int(compiled[i] & 0xFF), plainRed = int(plain[i] & 0xFF);
      s.dark += red < 0xC0;
      s.differing += std::abs(red - plainRed) > 2;
    }
    s.ok = s.dark > 0 && s.dark < kWidth * kHeight / 2 && s.differing * 100 <= s.dark;
    return s;
  }();
  return scene;
}

template <void (*Submit)(Scene&), bool kWholeFrame, int kItems>
void RunFrames(benchmark::State& state) {
  Scene& s = GetCheckedScene();
  if (!s.ok) {
    std::fprintf(stderr, "dark pixels %lld, differing %lld\n", static_cast<long long>(s.dark),
                 static_cast<long long>(s.differing));
    state.SkipWithError("no OpenGL device, shadow shader or models, or the shadow paths drew different pictures");
    return;
  }
  const int64_t before = VertexBuilder_GetStats().batches;
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
  state.counters["batches"] =
      benchmark::Counter(static_cast<double>(VertexBuilder_GetStats().batches - before), benchmark::Counter::kAvgIterations);
  state.counters["dark_pixels"] = static_cast<double>(s.dark);
  state.counters["differing_pixels"] = static_cast<double>(s.differing);
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_CompiledShadowsCpuSide(benchmark::State& state) { RunFrames<ShadowsCompiled, false, kShadows>(state); }
void BM_PlainShadowsCpuSide(benchmark::State& state) { RunFrames<ShadowsPlain, false, kShadows>(state); }
void BM_CompiledShadowsFrame(benchmark::State& state) { RunFrames<ShadowsCompiled, true, kShadows>(state); }
void BM_PlainShadowsFrame(benchmark::State& state) { RunFrames<ShadowsPlain, true, kShadows>(state); }
void BM_CompiledSurfacesCpuSide(benchmark::State& state) { RunFrames<SurfacesCompiled, false, kSurfaces>(state); }
void BM_PlainSurfacesCpuSide(benchmark::State& state) { RunFrames<SurfacesPlain, false, kSurfaces>(state); }
void BM_CompiledSurfacesFrame(benchmark::State& state) { RunFrames<SurfacesCompiled, true, kSurfaces>(state); }
void BM_PlainSurfacesFrame(benchmark::State& state) { RunFrames<SurfacesPlain, true, kSurfaces>(state); }

BENCHMARK(BM_CompiledShadowsCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainShadowsCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledShadowsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainShadowsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledSurfacesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSurfacesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledSurfacesFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSurfacesFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench_GraphicsMain(argc, argv, [] {
    for (kfl::Value& m : GetScene().models) BenchGame_Call(m, "cleanup", {true});
    End_Frame(false);
    Shader_SetPending(nullptr);
    Shader_Apply();
    VertexBuffer_DeleteAll();
    Shader_FreeAll();
    Error_SetGameLoaded(false);
  });
}
