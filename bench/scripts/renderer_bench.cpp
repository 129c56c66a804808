// One frame of the level renderer's draw() with 500 queued shells sharing one frozen 16 x 16
// quad (a 25 x 20 grid over a 400 x 320 target), drawn by the game's compiled Renderer under
// the game's world shader, against a raw OpenGL loop of the same 500 quads: one program, one
// static buffer, and per quad one matrix upload and one draw.
//
// "CpuSide" times the calls up to the end of their CPU work; "Frame" includes the wait for the
// rasteriser. Before any timing the two pictures are read back and compared ("lit_pixels",
// "differing_pixels").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "game/support/kfl.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/display/Display.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/shader/Shader.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "testing/MesaDrivers.h"
#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "bench/support/BenchShaders.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"

// Draws one grid of quads in two ways and times both. A scene is built once, holding the compiled
// renderer with its shells and, for the raw loop, a matrix per quad made from the same positions.
// Before the first timing both pictures are rendered and compared, and a mismatch or a missing
// device turns each benchmark into a skip with an error. One template then serves the four
// benchmarks, choosing the submit function and whether the whole frame is timed. The scene's
// script values have to be released before the graphics objects are freed, which main hands over
// as its clean-up.
void Builtins_Register_Window();
void RegisterLayerFunctions();

namespace {

constexpr int kModels = 500;
constexpr int kColumns = 25;
// 25 columns of 16 pixels make 400 and 20 rows make 320, so the quads cover the target exactly,
// without gaps or overlap. The picture check relies on this.
constexpr int kWidth = 400, kHeight = 320;
constexpr float kSize = 16.0f;

struct Scene {
  // Set at the very end of the set-up, so any early return leaves it false.
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  DeviceTexture* texture = nullptr;  // white, for the raw loop
  kfl::Value renderer;
  std::vector<kfl::Value> shells;
  RawGLQuads raw;
  std::vector<Matrix> wvp;  // each quad's world x view x projection, for the raw loop
  int64_t lit = 0, differing = 0;
};

// A file that cannot be opened gives an empty string, not an error.
std::string Source(const char* file) {
  std::ifstream in(std::string(KF_GAME_ASSETS) + "/shaders/" + file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The quad every shell shares: two triangles of the game's vertex format, white, frozen.
kfl::Value SharedQuad(const kfl::Value& format) {
  kfl::Value vb = BenchGame_Builtin("vertex_create_buffer");
  BenchGame_Builtin("vertex_begin", {vb, format});
  // The corners are in units of one quad. They serve unchanged as texture coordinates and are
  // multiplied by kSize for the positions.
  const double corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto& c : corners) {
    BenchGame_Builtin("vertex_position_3d", {vb, c[0] * kSize, c[1] * kSize, 0.0});
    BenchGame_Builtin("vertex_normal", {vb, 0.0, 0.0, 1.0});
    BenchGame_Builtin("vertex_texcoord", {vb, c[0], c[1]});
    // 16777215 is 0xFFFFFF, white, with an alpha of 1.
    BenchGame_Builtin("vertex_colour", {vb, 16777215.0, 1.0});
  }
  BenchGame_Builtin("vertex_end", {vb});
  // Freezing has to wait for vertex_end, and a frozen buffer takes no further vertices. All the
  // shells can therefore share it.
  BenchGame_Builtin("vertex_freeze", {vb});
  return vb;
}

Scene& GetScene() {
  // The lambda runs on the first call and its result is kept, including a failed one: later calls
  // get the same scene with ok false and do not try again.
  static Scene scene = [] {
    Scene s;
    // The device has to be chosen before Graphics_Init creates it.
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    if (!s.device || !Start_Frame()) return s;
    std::vector<DataFile::ShaderDef> defs;
    const std::string vs = Source("sh_world.vert.glsl"), ps = Source("sh_world.frag.glsl");
    // Eight equal definitions fill the indices 0 to 7, so that index 7, the one passed to the
    // loader below, exists.
    for (int i = 0; i < 8; ++i) defs.push_back(Bench_ShaderDef("sh_world", vs, ps));
    if (!Bench_LoadShaders(defs, {7})) return s;
    Bench_InitRuntime();
    RegisterLanguageFunctions();
    Builtins_Register_Arrays();
    Builtins_Register_Types();
    Builtins_Register_Misc(2);
    Builtins_Register_Math();
    Builtins_Register_Strings();
    Builtins_Register_DataStructures();
    Builtins_Register_Buffers();
    InitGraphicsStateFunctions(2, false);
    Builtins_Register_Matrix();
    Builtins_Register_Shaders();
    Builtins_Register_Draw();
    Builtins_Register_DrawSprite();
    Builtins_Register_Texture();
    Builtins_Register_Surface();
    Builtins_Register_SpriteAssets();
    Builtins_Register_Files();
    Builtins_Register_OS();
    Builtins_Register_Window();
    RegisterLayerFunctions();
    // Registers the built-in variables unless a lookup shows that they are already there.
    if (FindBuiltinVariable("pointer_null") < 0) RegisterBuiltinVariables();
    InitVertexFunctions();
    InitVertexFormatFunctions();
    BenchGame_LoadScripts({"Vectors", "Quaternion", "buffers", "vertex_buffers", "colmesh_debug_drawing", "matrices",
                           "Colour", "ZModels", "scr_bool_to_string", "Renderer"});
    // The vertex format and the two constructors are read from global variables by name, after the
    // scripts have been loaded.
    const RValue* format = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "render_vertex_format"_v.id());
    const kfl::Value quad = SharedQuad(kfl::Value(kfl::Ref(format)));
    const RValue* rendererCtor = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "Renderer"_v.id());
    const RValue* shellCtor = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "ZModelBufferShell"_v.id());
    s.renderer = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(kfl::Ref(rendererCtor)), 2.0, false, false});
    BenchGame_Call(s.renderer, "pipeline_load");
    // The view has to be set before the loop, because each quad's matrix is multiplied by the
    // view-projection in force at that moment.
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    for (int i = 0; i < kModels; ++i) {
      // The index runs along the rows: shell 26 is in column 1 of row 1, at (16, 16). The division
      // is between integers and drops the remainder.
      const double x = 16.0 * (i % kColumns), y = 16.0 * (i / kColumns);
      kfl::Value at = BenchGame_Builtin("matrix_build", {x, y, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
      kfl::Value shell = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(kfl::Ref(shellCtor)), -1.0, 0.0, at});
      BenchGame_Call(shell, "set_vertex_buffer", {quad, true});
      BenchGame_Call(s.renderer, "model_add", {shell});
      s.shells.push_back(shell);
      Matrix world;
      Matrix_Identity(&world);
      // Elements 12 and 13 hold the x and y translation. This is the same placement that
      // matrix_build gives the shell, so both paths draw the quad in the same spot.
      world.m[12] = static_cast<float>(x);
      world.m[13] = static_cast<float>(y);
      Matrix out;
      Matrix_Multiply(&out, world, Graphics_GetViewProjection());
      s.wvp.push_back(out);
    }
    s.texture = DeviceTexture_Create(4, 4, 1, 0, 6);
    // 16 white texels for the 4 x 4 texture, 64 bytes in all. Multiplying by white leaves the
    // vertex colour unchanged.
    std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    Graphics::CopySurface(s.texture, 0, 0, 4, 4, white.data(), white.size() * 4, 6);
    s.raw.Init();
    // Each vertex lists texture coordinates, colour and then position. The corners come in the
    // same order as in SharedQuad.
    std::vector<VertexTextured> vertices = {{0, 0, 0xFFFFFFFFu, 0, 0, 0},         {1, 0, 0xFFFFFFFFu, kSize, 0, 0},
                                            {0, 1, 0xFFFFFFFFu, 0, kSize, 0},     {0, 1, 0xFFFFFFFFu, 0, kSize, 0},
                                            {1, 0, 0xFFFFFFFFu, kSize, 0, 0},     {1, 1, 0xFFFFFFFFu, kSize, kSize, 0}};
    // Init has to come first, as it supplies the buffer name used here. The data is uploaded once
    // and the raw loop just draws from it.
    s.raw.gl.glBindBuffer(GL_ARRAY_BUFFER, s.raw.vbo);
    s.raw.gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(VertexTextured)),
                          vertices.data(), GL_STATIC_DRAW);
    s.ok = true;
    return s;
  }();
  return scene;
}

void SubmitRenderer(Scene& s) {
  Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
  BenchGame_Call(s.renderer, "draw");
  // Sends out vertices still waiting in the batch, so that their cost falls within the measured
  // submit.
  VertexBuilder_Flush();
}

// The baseline: per quad one matrix set and one submit of the static buffer.
void SubmitRaw(Scene& s) {
  GLFunctions& gl = s.raw.gl;
  // The program in use is remembered and put back at the end, because the raw loop changes it
  // behind the back of the engine's own drawing code.
  GLint previous = 0;
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl.glUseProgram(s.raw.program);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, s.texture->gpu->texture);
  gl.glBindVertexArray(s.raw.vao);
  for (const Matrix& m : s.wvp) {
    // The matrix is uploaded without transposing, in the order in which Matrix stores it.
    gl.glUniformMatrix4fv(s.raw.uMatrix, 1, GL_FALSE, m.m);
    gl.glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  gl.glBindVertexArray(0);
  gl.glUseProgram(static_cast<GLuint>(previous));
}

std::vector<uint32_t> Picture(Scene& s, void (*submit)(Scene&)) {
  return Bench_ReadScreen(s.device, kWidth, kHeight, [&] { submit(s); });
}

// The comparison runs once, on the first request. The counts stay in the scene so that each
// benchmark can report them.
Scene& GetCheckedScene() {
  static Scene& scene = []() -> Scene& {
    Scene& s = GetScene();
    if (!s.ok) return s;
    const std::vector<uint32_t> renderer = Picture(s, SubmitRenderer), raw = Picture(s, SubmitRaw);
    // An empty read-back, or two of different sizes, cannot be compared and counts as a failure.
    if (renderer.empty() || renderer.size() != raw.size()) {
      s.ok = false;
      return s;
    }
    for (size_t i = 0; i < renderer.size(); ++i) {
      // The mask drops the alpha byte, so just the colour decides whether a pixel is lit or
      // differs.
      s.lit += (renderer[i] & 0xFFFFFFu) != 0;
      s.differing += (renderer[i] & 0xFFFFFFu) != (raw[i] & 0xFFFFFFu);
    }
    // 500 quads of 256 pixels make 128,000, which is every pixel of the target. Counting them
    // rules out two equally black pictures passing as a match.
    s.ok = s.lit == int64_t(kModels) * 16 * 16 && s.differing == 0;
    return s;
  }();
  return scene;
}

// The submit function is a template argument, so each benchmark gets its own instance with the
// call fixed at compile time.
template <void (*Submit)(Scene&), bool kWholeFrame>
void RunFrames(benchmark::State& state) {
  Scene& s = GetCheckedScene();
  if (!s.ok) {
    std::fprintf(stderr, "lit pixels %lld, differing %lld\n", static_cast<long long>(s.lit),
                 static_cast<long long>(s.differing));
    state.SkipWithError("no OpenGL device or world shader, or the two paths drew different pictures");
    return;
  }
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
  state.counters["lit_pixels"] = static_cast<double>(s.lit);
  state.counters["differing_pixels"] = static_cast<double>(s.differing);
  state.SetItemsProcessed(state.iterations() * kModels);
}

void BM_RendererShellsCpuSide(benchmark::State& state) { RunFrames<SubmitRenderer, false>(state); }
void BM_RawGLQuadsCpuSide(benchmark::State& state) { RunFrames<SubmitRaw, false>(state); }
void BM_RendererShellsFrame(benchmark::State& state) { RunFrames<SubmitRenderer, true>(state); }
void BM_RawGLQuadsFrame(benchmark::State& state) { RunFrames<SubmitRaw, true>(state); }

// With manual time the library reports the durations handed to it and not its own clock around the
// loop.
BENCHMARK(BM_RendererShellsCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLQuadsCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererShellsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLQuadsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench_GraphicsMain(argc, argv, [] {
    // The scene is a static object and would otherwise release these values at process exit, after
    // the buffers and shaders below are gone.
    GetScene().shells.clear();
    GetScene().renderer = kfl::Value();
    End_Frame(false);
    // Applying a null shader first means that none of the shaders about to be freed is still
    // selected.
    Shader_SetPending(nullptr);
    Shader_Apply();
    VertexBuffer_DeleteAll();
    Shader_FreeAll();
  });
}
