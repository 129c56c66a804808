// One frame of 1,000 debug capsules (a 40 x 25 grid over an 800 x 600 target, each with its own
// axis, radius, length and colour) drawn by the game's compiled colmesh_debug_draw_capsule,
// against plain C++ making the same built-in calls directly from its own loop: shader_set, the
// two uniforms (looked up each time, as the script does), matrix_set with the same axis-frame
// matrix computed in plain doubles, vertex_submit of the same capsule mesh, shader_reset and
// matrix_set back to the identity. Both draw with the game's debug shader on the headless
// OpenGL device.
//
// "CpuSide" times the calls up to the end of their CPU work; "Frame" includes the wait for the
// rasteriser. The "batches" counter is the device batches the frame sent; before any timing the
// two paths' pictures are read back and compared ("lit_pixels", "differing_pixels").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "game/support/kfl.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/shader/Shader.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "testing/MesaDrivers.h"

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchShaders.h"
#include "bench/support/BenchRuntime.h"
#include "bench/support/FrameTiming.h"

KFL_DECLARE(kfl_Script_colmesh_debug_draw_capsule);

namespace {

constexpr int kCapsules = 1000;
constexpr int kColumns = 40;
constexpr int kWidth = 800, kHeight = 600;
constexpr int kDebugShader = 5;             // the game's "sh_debug"
constexpr uint32_t kShaderRefType = 0x0100000Au;  // asset references of the shader kind

static_assert(sizeof(kfl::Value) == sizeof(RValue), "argument arrays are passed as RValue arrays");

struct Capsule {
  double x, y, z, xup, yup, zup, r, h, colour;
};

// The built-ins the plain loop calls, by routine.
enum Routine { kShaderSet, kGetUniform, kSetUniformF, kMatrixSet, kVertexSubmit, kShaderReset, kRoutines };
const char* const kRoutineNames[kRoutines] = {"shader_set",    "shader_get_uniform", "shader_set_uniform_f",
                                              "matrix_set",    "vertex_submit",      "shader_reset"};

struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  std::vector<Capsule> capsules;
  std::vector<kfl::Value> args;  // kCapsules x 9, the compiled calls' arguments
  TRoutine routines[kRoutines] = {};
  kfl::Value mesh, identity, world;  // slot 2 of colmesh_debug_shapes; two 16-element arrays
  int64_t lit = 0, differing = 0;    // the pictures of both paths compared once, before timing
};

std::string Source(const char* file) {
  std::ifstream in(std::string(KF_GAME_ASSETS) + "/shaders/" + file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Shaders 0-4 flat, 5 and 6 the game's debug pair, through a written data file as a game loads
// them.
bool LoadShaders() {
  static const char* const kFlatVS = "#version 330 core\nin vec3 in_Position;\nuniform mat4 kf_Matrices[5];\n"
                                     "void main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); }\n";
  static const char* const kFlatPS = "#version 330 core\nuniform vec4 u_colour;\nout vec4 fragColour;\n"
                                     "void main() { fragColour = u_colour; }\n";
  std::vector<DataFile::ShaderDef> defs;
  for (int i = 0; i < 5; ++i) defs.push_back(Bench_ShaderDef("sh_flat", kFlatVS, kFlatPS));
  const std::string vs = Source("sh_debug.vert.glsl");
  defs.push_back(Bench_ShaderDef("sh_debug", vs, Source("sh_debug.frag.glsl")));
  defs.push_back(Bench_ShaderDef("sh_debug_lines", vs, Source("sh_debug_lines.frag.glsl")));
  return Bench_LoadShaders(defs, {kDebugShader, kDebugShader + 1});
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    // Drawing goes to the screen target of an open frame.
    if (!s.device || !Start_Frame() || !LoadShaders()) return s;
    Bench_InitRuntime();
    RegisterLanguageFunctions();
    Builtins_Register_Arrays();
    Builtins_Register_Types();
    Builtins_Register_Misc(2);
    Builtins_Register_Math();
    Builtins_Register_Strings();
    Builtins_Register_DataStructures();
    Builtins_Register_Buffers();
    Builtins_Register_MatrixBuilders();
    Builtins_Register_Matrix();
    Builtins_Register_Shaders();
    Builtins_Register_Draw();
    Builtins_Register_Surface();
    Builtins_Register_SpriteAssets();
    Builtins_Register_Files();
    Builtins_Register_OS();
    if (FindBuiltinVariable("pointer_null") < 0) RegisterBuiltinVariables();
    InitVertexFunctions();
    InitVertexFormatFunctions();
    // The debug drawing's body builds the format and the meshes on this device.
    BenchGame_LoadScripts({"Vectors", "Quaternion", "buffers", "vertex_buffers", "colmesh_debug_drawing"});
    const RValue* shapes = ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "colmesh_debug_shapes"_v.id());
    if ((shapes->m_kind & kKindMask) != VALUE_ARRAY || shapes->m_pArray->Length() != 17) return s;
    s.mesh = kfl::Value(kfl::Ref(shapes->m_pArray->At(2)));
    if (!VertexBuffer_Get(kfl::to_int(s.mesh))) return s;
    for (int i = 0; i < kRoutines; ++i) {
      const char* name = nullptr;
      int32_t count = 0;
      const int32_t index = Function_FindBuiltin(kRoutineNames[i]);
      if (index < 0) return s;
      Function_GetInfo(index, &name, &s.routines[i], &count);
    }
    s.identity = BenchGame_Builtin("matrix_build_identity");
    s.world = BenchGame_Builtin("matrix_build_identity");

    for (int i = 0; i < kCapsules; ++i) {
      const double turn = i * 0.37;
      Capsule c{10.0 + 20.0 * (i % kColumns), 12.0 + 24.0 * (i / kColumns), 0.0, std::cos(turn), std::sin(turn),
                0.25 * (i % 3), 2.0 + i % 4, 6.0 + i % 7, double((i * 2654435761u) & 0xFFFFFFu)};
      s.capsules.push_back(c);
      for (double v : {c.x, c.y, c.z, c.xup, c.yup, c.zup, c.r, c.h, c.colour}) s.args.emplace_back(v);
    }
    s.ok = true;
    return s;
  }();
  return scene;
}

void SubmitCompiled(Scene& s);
void SubmitPlain(Scene& s);

std::vector<uint32_t> Picture(Scene& s, void (*submit)(Scene&)) {
  return Bench_ReadScreen(s.device, kWidth, kHeight, [&] { submit(s); });
}

// Both paths must draw the same capsules: the pictures are compared once. A few edge pixels may
// differ, the axis lengths being rounded differently on the two paths.
Scene& GetCheckedScene() {
  static Scene& scene = [] () -> Scene& {
    Scene& s = GetScene();
    if (!s.ok) return s;
    const std::vector<uint32_t> compiled = Picture(s, SubmitCompiled), plain = Picture(s, SubmitPlain);
    if (compiled.empty() || compiled.size() != plain.size()) {
      s.ok = false;
      return s;
    }
    for (size_t i = 0; i < compiled.size(); ++i) {
      s.lit += (compiled[i] & 0xFFFFFFu) != 0;
      s.differing += compiled[i] != plain[i];
    }
    s.ok = s.lit > 0 && s.differing * 1000 <= s.lit;
    return s;
  }();
  return scene;
}

void SubmitCompiled(Scene& s) {
  Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
  RValue* p[9];
  kfl::Value r;
  for (int i = 0; i < kCapsules; ++i) {
    for (int k = 0; k < 9; ++k) p[k] = s.args[size_t(i) * 9 + size_t(k)].raw();
    kfl_Script_colmesh_debug_draw_capsule(BenchGame_Global(), BenchGame_Global(), r.raw(), 9, p);
  }
  VertexBuilder_Flush();
}

// The axis frame the game's matrix builder makes (z along the axis, x from (0, 1, 1) or
// (1, 1, 1), both made orthonormal), z scaled by the length, the point as translation.
void BuildWorld(const Capsule& c, double (&m)[16]) {
  double z[3] = {c.xup, c.yup, c.zup};
  double x[3] = {std::fabs(c.xup) < std::fabs(c.yup) ? 1.0 : 0.0, 1.0, 1.0};
  double l = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  if (l == 0) {
    z[2] = 1;
  } else {
    for (double& e : z) e /= l;
  }
  double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  l = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  if (l == 0) {
    y[1] = 1;
  } else {
    for (double& e : y) e /= l;
  }
  x[0] = y[1] * z[2] - y[2] * z[1];
  x[1] = y[2] * z[0] - y[0] * z[2];
  x[2] = y[0] * z[1] - y[1] * z[0];
  const double out[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0] * c.h, z[1] * c.h, z[2] * c.h, 0, c.x, c.y, c.z, 1};
  for (int i = 0; i < 16; ++i) m[i] = out[i];
}

void SubmitPlain(Scene& s) {
  Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
  RValue result;
  RValue_SetUndefined(&result);
  RValue shader;
  RValue_SetRef(&shader, kShaderRefType, kDebugShader);
  RValue lookup[2];
  RValue_CopyConstruct(&lookup[0], &shader);
  RValue_ConstructString(&lookup[1], "u_colour");
  RValue radiusLookup[2];
  RValue_CopyConstruct(&radiusLookup[0], &shader);
  RValue_ConstructString(&radiusLookup[1], "u_radius");
  RValue uniform[5], world[2], identity[2], submit[3];
  RValue_SetReal(&world[0], 2.0);
  RValue_Copy(&world[1], s.world.raw());
  RValue_SetReal(&identity[0], 2.0);
  RValue_Copy(&identity[1], s.identity.raw());
  RValue_Copy(&submit[0], s.mesh.raw());
  RValue_SetReal(&submit[1], 4.0);
  RValue_SetReal(&submit[2], -1.0);
  RefArray* elements = s.world.raw()->m_pArray;
  double m[16];
  for (const Capsule& c : s.capsules) {
    s.routines[kShaderSet](result, nullptr, nullptr, 1, &shader);
    s.routines[kGetUniform](result, nullptr, nullptr, 2, lookup);
    RValue_SetReal(&uniform[0], result.m_real);
    const uint32_t colour = static_cast<uint32_t>(c.colour);
    RValue_SetReal(&uniform[1], (colour & 0xFF) * 0.00392156862);
    RValue_SetReal(&uniform[2], (colour >> 8 & 0xFF) * 0.00392156862);
    RValue_SetReal(&uniform[3], (colour >> 16 & 0xFF) * 0.00392156862);
    RValue_SetReal(&uniform[4], 1.0);
    s.routines[kSetUniformF](result, nullptr, nullptr, 5, uniform);
    s.routines[kGetUniform](result, nullptr, nullptr, 2, radiusLookup);
    RValue_SetReal(&uniform[0], result.m_real);
    RValue_SetReal(&uniform[1], c.r);
    s.routines[kSetUniformF](result, nullptr, nullptr, 2, uniform);
    BuildWorld(c, m);
    for (int i = 0; i < 16; ++i) RValue_SetReal(elements->At(i), m[i]);
    s.routines[kMatrixSet](result, nullptr, nullptr, 2, world);
    s.routines[kVertexSubmit](result, nullptr, nullptr, 3, submit);
    s.routines[kShaderReset](result, nullptr, nullptr, 0, nullptr);
    s.routines[kMatrixSet](result, nullptr, nullptr, 2, identity);
  }
  VertexBuilder_Flush();
  for (RValue* v : {&result, &lookup[0], &lookup[1], &radiusLookup[0], &radiusLookup[1], &world[1], &identity[1], &submit[0]})
    RValue_Destroy(v);
}

template <void (*Submit)(Scene&), bool kWholeFrame>
void RunFrames(benchmark::State& state) {
  Scene& s = GetCheckedScene();
  if (!s.ok) {
    std::fprintf(stderr, "lit pixels %lld, differing %lld\n", static_cast<long long>(s.lit),
                 static_cast<long long>(s.differing));
    state.SkipWithError("no OpenGL device, debug shader or debug meshes, or the two paths drew different pictures");
    return;
  }
  const int64_t before = VertexBuilder_GetStats().batches;
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
  state.counters["batches"] =
      benchmark::Counter(static_cast<double>(VertexBuilder_GetStats().batches - before), benchmark::Counter::kAvgIterations);
  state.counters["lit_pixels"] = static_cast<double>(s.lit);
  state.counters["differing_pixels"] = static_cast<double>(s.differing);
  state.SetItemsProcessed(state.iterations() * kCapsules);
}

void BM_CompiledCapsulesCpuSide(benchmark::State& state) { RunFrames<SubmitCompiled, false>(state); }
void BM_PlainCapsulesCpuSide(benchmark::State& state) { RunFrames<SubmitPlain, false>(state); }
void BM_CompiledCapsulesFrame(benchmark::State& state) { RunFrames<SubmitCompiled, true>(state); }
void BM_PlainCapsulesFrame(benchmark::State& state) { RunFrames<SubmitPlain, true>(state); }

BENCHMARK(BM_CompiledCapsulesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCapsulesCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledCapsulesFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCapsulesFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench_GraphicsMain(argc, argv, [] {
    End_Frame(false);
    Shader_SetPending(nullptr);
    Shader_Apply();
    VertexBuffer_DeleteAll();
    Shader_FreeAll();
  });
}
