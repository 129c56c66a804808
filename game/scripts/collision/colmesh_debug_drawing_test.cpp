// The collision debug drawing through the OpenGL device headless, with the game's own debug
// shaders: the start-up format, meshes and globals; every drawer's shader, uniforms, world matrix
// and submit, recorded from the built-ins it calls; the state each leaves; and the shapes read
// back from the screen under an orthographic camera of one unit a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "script/CompiledCode.h"
#include "testing/GameRun.h"
#include "testing/MesaDrivers.h"

// Both start-up bodies are called by hand here: SetUp runs the first a second time to build the
// meshes on the OpenGL device, and the start-up test runs the second to show that it fills the
// mesh slots with -1 again.
KFL_DECLARE(kfl_GlobalScript_colmesh_debug_drawing);
KFL_DECLARE(kfl_GlobalScript_Colmesh);
// A declaration is enough, because the type serves only as the tag that picks this file's list in
// kfl::global_list.
struct kfl_globals_colmesh_debug_drawing;  // the file's list of globals

namespace colmesh_debug_drawing_test {

using kfl::Value;

// The size of the screen and of the view area in pixels. The pictures place their shapes inside
// it, so a shape moved or enlarged past 96 by 64 would be cut off and its pixel count would fall
// short.
constexpr int kW = 96, kH = 64;

// Reads a whole shader file into a string. A missing file reads as empty text, which records a
// failure naming the file but does not stop the caller.
std::string Source(const char* file) {
  std::ifstream in(std::string(KF_GAME_ASSETS) + "/shaders/" + file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << file;
  return s.str();
}

// ---------------------------------------------------------------- the built-ins the drawers call, recorded as they pass to the real ones
const char* const kRecorded[] = {"shader_set", "shader_get_uniform", "shader_set_uniform_f", "matrix_set", "vertex_submit",
                                 "shader_reset"};
// The real routines, under the same indices as kRecorded. SetUp looks each one up before replacing
// it; in the other order a recorder would find itself here and call itself without end.
TRoutine g_real[6];
// The recorded calls in order, each followed by one space. Drawn removes the last space, while a
// test that reads the log directly has to expect it.
std::string g_log;
// Filled by the recorder of shader_get_uniform and read by that of shader_set_uniform_f, so
// expected strings can say "u_radius" where the call carries a number. It grows through a test and
// is emptied in TearDown.
std::vector<std::pair<double, std::string>> g_uniforms;  // handle, name
// Borrowed from the game's global object, not owned. While it is null the recorder of
// vertex_submit prints the plain handle instead of a slot name.
const RValue* g_shapes = nullptr;                       // colmesh_debug_shapes, for slot names

// Uniform values to 10 digits; matrix elements, which pass through single precision, to 6.
std::string Number(double d, int digits = 10) {
  // Ten significant digits with a sign, a point and an exponent stay well below 32 characters, and
  // snprintf would cut a longer text rather than overrun.
  char b[32];
  // Anything smaller than 5e-7 in size prints as 0, which hides rounding residue in rotated
  // matrices and also turns a negative zero into a plain "0".
  std::snprintf(b, sizeof b, "%.*g", digits, std::fabs(d) < 5e-7 ? 0.0 : d);
  return b;
}
// Turns one argument into the text used in the log. The kind is masked first, so that extra bits
// stored beside it do not affect the choice.
std::string Shown(const RValue& v) {
  switch (v.m_kind & kKindMask) {
    case VALUE_REF:
      // The upper 32 bits tell what sort of reference it is and the lower 32 bits hold its index.
      // A shader with index 5 therefore prints as "sh5", and a reference of another sort as "ref"
      // and its number.
      return (v.m_bits >> 32) == 0x0100000Au ? "sh" + std::to_string(int32_t(v.m_bits & 0xFFFFFFFFu))
                                              : "ref" + std::to_string(int32_t(v.m_bits & 0xFFFFFFFFu));
    case VALUE_STRING:
      return kfl::text(kfl::Ref(&v));
    case VALUE_ARRAY: {
      std::string out = "[";
      // An array value without storage prints as "[]". The elements are read as numbers, which
      // suits the 16 element matrices passed to matrix_set.
      for (int i = 0; v.m_pArray && i < v.m_pArray->Length(); ++i)
        out += (i ? "," : "") + Number(kfl::real(kfl::Ref(v.m_pArray->At(i))), 6);
      return out + "]";
    }
    default:
      return Number(kfl::real(kfl::Ref(&v)));
  }
}
template <int I>
void Recorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  std::string call = std::string(kRecorded[I]) + "(";
  for (int i = 0; i < argc; ++i) {
    std::string arg = Shown(args[i]);
    // The search does not stop at the first match, so when a handle was handed out more than once
    // the latest name wins. That matters when two shaders use the same handle for different
    // uniforms.
    if (I == 2 && i == 0)
      for (const auto& [handle, name] : g_uniforms)
        if (handle == kfl::real(kfl::Ref(&args[0]))) arg = name;
    // Replaces the mesh handle by its place in colmesh_debug_shapes, for example "slot15" for the
    // line mesh. Negative entries are skipped, so a submitted -1 is not mistaken for one of the
    // unused slots.
    if (I == 4 && i == 0 && g_shapes && (g_shapes->m_kind & kKindMask) == VALUE_ARRAY)
      for (int s = 0; s < g_shapes->m_pArray->Length(); ++s)
        if (kfl::real(kfl::Ref(g_shapes->m_pArray->At(s))) >= 0 && kfl::eq(kfl::Ref(g_shapes->m_pArray->At(s)), kfl::Ref(&args[0])))
          arg = "slot" + std::to_string(s);
    call += (i ? "," : "") + arg;
  }
  g_real[I](result, self, other, argc, args);
  // Has to follow the real call, since the handle exists only in its result. Lookups themselves
  // stay out of the log; the next line leaves them out, so the expected strings list only calls
  // that change state or draw.
  if (I == 1) g_uniforms.push_back({kfl::real(kfl::Ref(&result)), kfl::text(kfl::Ref(&args[1]))});
  if (I != 1) g_log += call + ") ";
}

// Runs the start-up twice: once through the base fixture, whose results are kept for the start-up
// test, and once on a headless OpenGL device with the debug shaders loaded. After that the six
// built-ins are swapped for recorders, so each test sees both the calls and their real effect.
class DebugDrawing : public vbuffer_testing::VertexBuffers {
 protected:
  void SetUp() override {
    Builtins_Register_Shaders();
    Builtins_Register_Matrix();
    // The debug drawing body has to come after Colmesh, because the Colmesh body sets
    // colmesh_debug_shapes to 17 entries of -1 and would wipe out the meshes.
    for (const char* body : {"kfl_GlobalScript_ColmeshShape", "kfl_GlobalScript_colmesh_global_functions",
                             "kfl_GlobalScript_colmesh_math", "kfl_GlobalScript_Colmesh", "kfl_GlobalScript_ColmeshCollider",
                             "kfl_GlobalScript_colmesh_debug_drawing"})
      h.AddGlobalScriptEntry(body);
    VertexBuffers::SetUp();
    // Kept before the body runs again below, which puts a new array and a new format into the same
    // two globals.
    startUpShapes_ = Global("colmesh_debug_shapes");
    startUpFormat_ = Global("render_vertex_format");
    // The base fixture's device is shut down before OpenGL is chosen and started. Meshes built on
    // the old device are of no use to the new one, which is why the body runs a second time.
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    RenderState_Reset();
    Draw_ResetState();
    VertexBuilder_InstallHooks();
    ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0));
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(Start_Frame());
    // Set only once the frame has really begun. A failed assertion above leaves SetUp early, and
    // TearDown then knows not to end a frame that was not started.
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    // The game's slots 5 and 6; the others flat.
    std::vector<DataFile::ShaderDef> defs;
    // Five simple shaders fill slots 0 to 4, so that the two debug shaders loaded next land on 5
    // and 6, the indices the script's shader assets refer to.
    for (int i = 0; i < 5; ++i)
      defs.push_back(shader_test::Def("sh_flat", shader_test::kColourVS, shader_test::kColourPS));
    const std::string vs = Source("sh_debug.vert.glsl");
    defs.push_back(shader_test::Def("sh_debug", vs, Source("sh_debug.frag.glsl")));
    defs.push_back(shader_test::Def("sh_debug_lines", vs, Source("sh_debug_lines.frag.glsl")));
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders(defs, &error)) << error;
    // Checks each debug shader by itself, so that a compile failure is reported with the
    // compiler's message instead of showing up later as wrong pixels.
    for (int i : {5, 6}) ASSERT_FALSE(Shader_Get(i)->hasError) << Shader_Get(i)->compileError;
    // The meshes again, on this device.
    Value out;
    // Called directly with the global instance as both self and other. It replaces the format and
    // mesh globals, and it runs before the recorders are installed.
    kfl_GlobalScript_colmesh_debug_drawing(h.GlobalInstance(), h.GlobalInstance(), out.raw(), 0, nullptr);
    g_shapes = h.Global()->FindSlotByName("colmesh_debug_shapes");
    // All six originals are fetched in one pass and the replacements made in another, so every
    // recorder has its real routine before the first one can be called.
    for (int i = 0; i < 6; ++i) {
      const char* name = nullptr;
      int32_t count = 0;
      Function_GetInfo(Function_FindBuiltin(kRecorded[i]), &name, &g_real[i], &count);
    }
    static const TRoutine recorders[] = {Recorder<0>, Recorder<1>, Recorder<2>, Recorder<3>, Recorder<4>, Recorder<5>};
    for (int i = 0; i < 6; ++i) Function_Replace(kRecorded[i], recorders[i]);
    g_log.clear();
  }
  // Undoes SetUp from the outside in: borrowed pointers first, then the frame, the shaders and the
  // render state, and only then the base fixture. The graphics hooks are emptied last.
  void TearDown() override {
    g_shapes = nullptr;
    g_uniforms.clear();
    if (inFrame_) End_Frame(false);
    Shader_FreeAll();
    Graphics_ResetMatrices();
    RenderState_Reset();
    VertexBuffers::TearDown();
    Graphics_Hooks() = GraphicsHooks{};
  }

  Value Global(const char* name) { return Member(GlobalValue(), name); }
  // One drawer's calls, the log emptied first.
  std::string Drawn(const char* drawer, std::vector<Value> args) {
    g_log.clear();
    Script(drawer, std::move(args));
    std::string out = g_log;
    // The log ends in a space after each call. The test for empty is needed because pop_back on an
    // empty string is undefined.
    if (!out.empty()) out.pop_back();
    return out;
  }

  IGraphicsDevice* device_ = nullptr;
  bool inFrame_ = false;
  Value startUpShapes_, startUpFormat_;
};

const Value u;  // an argument left undefined
// Transform 2 is the world matrix. This is the call each drawer ends with, so it closes every
// expected string in the two drawer tests.
constexpr const char* kIdentity = "matrix_set(2,[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1])";
// White does not come out as exactly 1: 255 times 0.00392156862 is 0.9999999981. The text stops
// after the comma so that each case can add its own alpha.
constexpr const char* kWhite = "u_colour,0.9999999981,0.9999999981,0.9999999981,";

TEST_F(DebugDrawing, StartUpFormatMeshesAndGlobals) {
  // The vertex layout: position, normal, texture coordinate, colour.
  const VertexFormat* format = VertexFormat_Get(kfl::to_int(startUpFormat_));
  ASSERT_NE(format, nullptr);
  // Three floats of position, three of normal, two of texture coordinate and four bytes of colour:
  // 12 + 12 + 8 + 4 = 36, with the offsets below being the running sums.
  EXPECT_EQ(format->stride, 36);
  ASSERT_EQ(format->elementCount, 4);
  const int offsets[4] = {0, 12, 24, 32}, usages[4] = {1, 3, 4, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(format->elements[i].offset, offsets[i]) << i;
    EXPECT_EQ(format->elements[i].usage, usages[i]) << i;
  }
  // Nine frozen meshes in their slots, -1 in the others.
  const Value& shapes = startUpShapes_;
  ASSERT_EQ(shapes.kind(), VALUE_ARRAY);
  ASSERT_EQ(shapes.raw()->m_pArray->Length(), 17);
  for (int s = 0; s < 17; ++s) {
    // These are the slots the start-up body assigns. The rest keep the -1 that array_create filled
    // in, so adding a mesh means changing this list and the pattern in the whole-game test.
    const bool mesh = s == 1 || s == 2 || s == 3 || s == 4 || s == 6 || s == 9 || s == 14 || s == 15 || s == 16;
    const Value slot = kfl::at(shapes, s);
    if (!mesh) {
      EXPECT_EQ(Show(slot), "-1") << "slot " << s;
      continue;
    }
    const Buffer_Vertex* vb = VertexBuffer_Get(kfl::to_int(slot));
    ASSERT_NE(vb, nullptr) << "slot " << s;
    EXPECT_TRUE(vb->frozen) << "slot " << s;
  }
  // The twelve globals, method values of their functions, in the file's order.
  const std::vector<std::string> drawers = {
      "draw_capsule_line",          "draw_cylinder_line",        "draw_line_3d",              "draw_block_line",
      "colmesh_debug_draw_capsule", "colmesh_debug_draw_cylinder", "colmesh_debug_draw_sphere", "colmesh_debug_draw_block",
      "colmesh_debug_draw_cube",    "colmesh_debug_draw_disk",   "colmesh_debug_draw_dome",   "colmesh_debug_draw_torus"};
  // Collected in list order and compared as a whole, so a missing, extra or reordered global fails
  // the test as well as a wrongly bound one.
  std::vector<std::string> bound;
  for (const kfl::GlobalEntry* e = kfl::global_list<::kfl_globals_colmesh_debug_drawing>.first; e; e = e->next) {
    bound.push_back(e->name.name());
    EXPECT_TRUE(kfl::is_method_of(Global(e->name.name()), e->function)) << e->name.name();
  }
  EXPECT_EQ(bound, drawers);
  // The collision body run afterwards throws the meshes away: why the start-up order is checked.
  Value out;
  kfl_GlobalScript_Colmesh(h.GlobalInstance(), h.GlobalInstance(), out.raw(), 0, nullptr);
  EXPECT_EQ(Show(Global("colmesh_debug_shapes")), "[-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1]");
}

TEST_F(DebugDrawing, LineDrawers) {
  // Primitive 3 is the line strip and -1 means no texture. In the matrices the first three rows
  // are the local axes with their scale and the last row is the position. For the line from (1, 2,
  // 3) to (4, 6, 3) the difference is (3, 4, 0) with length 5, so the third row is the unit axis
  // times 5, again (3, 4, 0), and the last row is (1, 2, 3).
  const std::string lineTail = "vertex_submit(slot15,3,-1) shader_reset() " + std::string(kIdentity);
  struct Case {
    const char* drawer;
    std::vector<Value> args;
    std::string calls;
  } cases[] = {
      {"draw_line_3d", {0.0, 0.0, 0.0, 0.0, 0.0, 10.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0,1,0,0,-1,0,0,0,0,0,10,0,0,0,0,1]) " + lineTail},
      {"draw_line_3d", {1.0, 2.0, 3.0, 4.0, 6.0, 3.0, 255.0},
       "shader_set(sh5) shader_set_uniform_f(u_colour,0.9999999981,0,0,1) shader_set_uniform_f(u_radius,0) "
       "matrix_set(2,[0.156893,-0.11767,0.980581,0,0.784465,-0.588348,-0.196116,0,3,4,0,0,1,2,3,1]) " + lineTail},
      // Equal points: the axis made +z, scaled by the length 0, so both vertices on the point.
      {"draw_line_3d", {5.0, 5.0, 5.0, 5.0, 5.0, 5.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0,1,0,0,-1,0,0,0,0,0,0,0,5,5,5,1]) " + lineTail},
      // The capsule between the points: what colmesh_debug_draw_capsule(0, 0, 0, 0, 0, 10, 2, 10, white) draws.
      {"draw_capsule_line", {0.0, 0.0, 0.0, 0.0, 0.0, 10.0, 2.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,2) " +
           "matrix_set(2,[0,1,0,0,-1,0,0,0,0,0,10,0,0,0,0,1]) vertex_submit(slot2,4,-1) shader_reset() " + kIdentity},
      {"draw_cylinder_line", {0.0, 0.0, 0.0, 0.0, 0.0, 10.0, 2.0, 65280.0},
       "shader_set(sh5) shader_set_uniform_f(u_colour,0,0.9999999981,0,1) shader_set_uniform_f(u_radius,0) "
       "matrix_set(2,[0,2,0,0,-2,0,0,0,0,0,10,0,0,0,0,1]) vertex_submit(slot3,5,-1) shader_reset() " + std::string(kIdentity)},
      // 2 wide along world y (the frame's first axis), 1 along world x.
      {"draw_block_line", {0.0, 0.0, 0.0, 0.0, 0.0, 4.0, 1.0, 2.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0,2,0,0,-1,0,0,0,0,0,4,0,0,0,0,1]) vertex_submit(slot16,4,-1) shader_reset() " + kIdentity},
  };
  for (const Case& c : cases) EXPECT_EQ(Drawn(c.drawer, c.args), c.calls) << c.drawer;
}

// The matrices can be worked out by hand. The disk of radius 1 at z = 3 first doubles its radius
// to 2, so "u_radius" is 2, the height becomes 3 - 2 + 1 = 2 and the axis scale 1 / 2 = 0.5. The
// block with sizes 2, 3, 4 has a first row of length 3 and a second of length 2, because the y
// size comes before the x size in the arguments.
TEST_F(DebugDrawing, ShapeDrawers) {
  struct Case {
    const char* what;
    const char* drawer;
    // An undefined entry takes the drawer's own default. With axis (1, 0, undefined) the capsule
    // gets (1, 0, 1) and a third row of 8 / sqrt(2) = 5.65685 in x and z, while the cylinder gets
    // (1, 0, 0) and the row (8, 0, 0).
    std::vector<Value> args;
    std::string calls;
  } cases[] = {
      // Axis defaults: the capsule's zup 1, the cylinder's 0.
      {"capsule (1, 0, undefined)", "colmesh_debug_draw_capsule", {0.0, 0.0, 0.0, 1.0, 0.0, u, 3.0, 8.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,3) " +
           "matrix_set(2,[-0.408248,0.816497,0.408248,0,-0.57735,-0.57735,0.57735,0,5.65685,0,5.65685,0,0,0,0,1]) "
           "vertex_submit(slot2,4,-1) shader_reset() " + kIdentity},
      {"cylinder (1, 0, undefined)", "colmesh_debug_draw_cylinder", {0.0, 0.0, 0.0, 1.0, 0.0, u, 3.0, 8.0, 255.0, 0.5},
       "shader_set(sh5) shader_set_uniform_f(u_colour,0.9999999981,0,0,0.5) shader_set_uniform_f(u_radius,0) "
       "matrix_set(2,[0,2.12132,2.12132,0,0,-2.12132,2.12132,0,8,0,0,0,0,0,0,1]) "
       "vertex_submit(slot3,5,-1) shader_reset() " + std::string(kIdentity)},
      {"cylinder axis (0, 0, 0)", "colmesh_debug_draw_cylinder", {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 2.0, 5.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0,2,0,0,-2,0,0,0,0,0,5,0,1,2,3,1]) vertex_submit(slot3,5,-1) shader_reset() " + kIdentity},
      // The frames: axis along y takes the seed (1, 1, 1).
      {"block axis (0, 1, 0)", "colmesh_debug_draw_block", {0.0, 0.0, 0.0, 0.0, 1.0, 0.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0.707107,0,0.707107,0,0.707107,0,-0.707107,0,0,1,0,0,0,0,0,1]) "
           "vertex_submit(slot6,4,-1) shader_reset() " + kIdentity},
      {"block axis (1, 0, 0)", "colmesh_debug_draw_block", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 255.0},
       "shader_set(sh5) shader_set_uniform_f(u_colour,0.9999999981,0,0,1) shader_set_uniform_f(u_radius,0) "
       "matrix_set(2,[0,0.707107,0.707107,0,0,-0.707107,0.707107,0,1,0,0,0,0,0,0,1]) "
       "vertex_submit(slot6,4,-1) shader_reset() " + std::string(kIdentity)},
      {"block axis (0, 0, -1), sizes", "colmesh_debug_draw_block", {0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 2.0, 3.0, 4.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0,3,0,0,2,0,0,0,0,0,-4,0,0,0,0,1]) vertex_submit(slot6,4,-1) shader_reset() " + kIdentity},
      {"sphere", "colmesh_debug_draw_sphere", {1.0, 2.0, 3.0, 8.0, 0.0},
       "shader_set(sh5) shader_set_uniform_f(u_colour,0,0,0,1) shader_set_uniform_f(u_radius,8) "
       "matrix_set(2,[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1]) vertex_submit(slot1,5,-1) shader_reset() " + std::string(kIdentity)},
      {"sphere textured, second shader", "colmesh_debug_draw_sphere", {0.0, 0.0, 0.0, 1.0, u, 7.0, true},
       "shader_set(sh6) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,1) " +
           "matrix_set(2,[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]) vertex_submit(slot1,5,7) shader_reset() " + kIdentity},
      // The cube: side 4 on every axis, local x along world +y.
      {"cube", "colmesh_debug_draw_cube", {1.0, 2.0, 3.0, u, u, u, 4.0, u, 8.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0) " +
           "matrix_set(2,[0,4,0,0,-4,0,0,0,0,0,4,0,1,2,3,1]) vertex_submit(slot6,4,8) shader_reset() " + kIdentity},
      // The disk at twice its radius, lowered along world z whatever the up vector.
      {"disk", "colmesh_debug_draw_disk", {1.0, 2.0, 3.0, u, u, u, 1.0, u, 8.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,2) " +
           "matrix_set(2,[0,2,0,0,-2,0,0,0,0,0,0.5,0,1,2,2,1]) vertex_submit(slot9,4,8) shader_reset() " + kIdentity},
      {"disk up (1, 0, 0)", "colmesh_debug_draw_disk", {1.0, 2.0, 3.0, 1.0, 0.0, 0.0, 1.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,2) " +
           "matrix_set(2,[0,1.41421,1.41421,0,0,-1.41421,1.41421,0,0.5,0,0,0,1,2,2,1]) "
           "vertex_submit(slot9,4,-1) shader_reset() " + kIdentity},
      {"dome default", "colmesh_debug_draw_dome", {0.0, 0.0, 0.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,1) " +
           "matrix_set(2,[0,1,0,0,-1,0,0,0,0,0,1,0,0,0,0,1]) vertex_submit(slot14,4,-1) shader_reset() " + kIdentity},
      {"dome radius 2", "colmesh_debug_draw_dome", {0.0, 0.0, 0.0, u, u, u, 2.0, u, 8.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,2) " +
           "matrix_set(2,[0,2,0,0,-2,0,0,0,0,0,0.5,0,0,0,0,1]) vertex_submit(slot14,4,8) shader_reset() " + kIdentity},
      // The torus: texture argument 9.
      {"torus", "colmesh_debug_draw_torus", {0.0, 0.0, 0.0, u, u, u, 3.0, 0.5, u, 9.0},
       "shader_set(sh5) shader_set_uniform_f(" + std::string(kWhite) + "1) shader_set_uniform_f(u_radius,0.5) " +
           "matrix_set(2,[0,3,0,0,-3,0,0,0,0,0,3,0,0,0,0,1]) vertex_submit(slot4,4,9) shader_reset() " + kIdentity},
  };
  for (const Case& c : cases) EXPECT_EQ(Drawn(c.drawer, c.args), c.calls) << c.what;
}

// Whatever shader and world matrix the caller set, a drawer leaves none and the identity; the
// shader flag holds for its own call only.
TEST_F(DebugDrawing, EveryDrawerLeavesNoShaderAndTheIdentity) {
  // The last eight drawers are called with their shader flag true, to cover the second shader too.
  // The four line drawers have no such parameter.
  const std::vector<std::pair<const char*, std::vector<Value>>> calls = {
      {"draw_capsule_line", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}},
      {"draw_cylinder_line", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}},
      {"draw_line_3d", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}},
      {"draw_block_line", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}},
      {"colmesh_debug_draw_capsule", {0.0, 0.0, 0.0, u, u, u, 1.0, 2.0, u, u, u, true}},
      {"colmesh_debug_draw_cylinder", {0.0, 0.0, 0.0, u, u, u, 1.0, 2.0, u, u, u, true}},
      {"colmesh_debug_draw_sphere", {0.0, 0.0, 0.0, 1.0, u, u, true}},
      {"colmesh_debug_draw_block", {0.0, 0.0, 0.0, u, u, u, u, u, u, u, u, true}},
      {"colmesh_debug_draw_cube", {0.0, 0.0, 0.0, u, u, u, 2.0, u, u, true}},
      {"colmesh_debug_draw_disk", {0.0, 0.0, 0.0, u, u, u, 2.0, u, u, true}},
      {"colmesh_debug_draw_dome", {0.0, 0.0, 0.0, u, u, u, 2.0, u, u, true}},
      {"colmesh_debug_draw_torus", {0.0, 0.0, 0.0, u, u, u, 2.0, 1.0, u, u, true}},
  };
  for (const auto& [drawer, args] : calls) {
    // A different shader and a moved, turned and scaled world matrix are set first, so a drawer
    // that forgot either reset would be caught. Drawn empties the log after this, so these two
    // calls do not appear in it.
    Builtin("shader_set", {2.0});
    Builtin("matrix_set", {2.0, Builtin("matrix_build", {5.0, 6.0, 7.0, 10.0, 20.0, 30.0, 2.0, 2.0, 2.0})});
    const std::string drawn = Drawn(drawer, args);
    EXPECT_EQ(Shader_GetCurrent(), nullptr) << drawer;
    EXPECT_EQ(Show(Builtin("shader_current")), "-1") << drawer;
    Matrix world;
    Graphics_GetMatrix(kMatrixWorld, &world);
    // In a 4 by 4 matrix stored as 16 elements the diagonal sits at 0, 5, 10 and 15, the multiples
    // of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(world.m[i], i % 5 == 0 ? 1.0f : 0.0f) << drawer << " element " << i;
    // The last occurrence of the identity call has to end exactly where the log ends, so nothing
    // may follow the reset.
    EXPECT_EQ(drawn.rfind(kIdentity), drawn.size() - std::strlen(kIdentity)) << drawer;
  }
  // The flag's shader for that call only.
  EXPECT_EQ(Drawn("colmesh_debug_draw_sphere", {0.0, 0.0, 0.0, 1.0, u, u, true}).substr(0, 15), "shader_set(sh6)");
  // Fifteen characters are exactly the length of "shader_set(sh5)", the first call of the drawer.
  // It comes straight after the flagged call, so a flag that persisted would show sh6 here.
  EXPECT_EQ(Drawn("colmesh_debug_draw_sphere", {0.0, 0.0, 0.0, 1.0}).substr(0, 15), "shader_set(sh5)");
}

// A block draws the shared mesh of side 1 scaled by 2 and placed by its M under the world
// matrix the caller set, sets only "u_radius" (and that only under a shader), and leaves the
// caller's world matrix as it was.
TEST_F(DebugDrawing, ABlockShowsItsFullExtentUnderTheCallersMatrix) {
  // The block's scale 2, 3, 4 doubles to 4, 6, 8 on the diagonal of the expected matrix. Its
  // position (1, 2, 3) moves by the caller's 10 along x to (11, 2, 3).
  Value block = New("ColmeshBlock", {Builtin("matrix_build", {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 2.0, 3.0, 4.0})});
  const std::string shifted = "[1,0,0,0,0,1,0,0,0,0,1,0,10,0,0,1]";
  Builtin("matrix_set", {2.0, Builtin("matrix_build", {10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  g_log.clear();
  EXPECT_EQ(Show(Call(block, "debug_draw")), "undefined");
  EXPECT_EQ(g_log, "matrix_set(2,[4,0,0,0,0,6,0,0,0,0,8,0,11,2,3,1]) vertex_submit(slot6,4,-1) matrix_set(2," + shifted + ") ");
  // With a shader current the block also writes a radius of 0 before it draws, so a radius left by
  // an earlier shape cannot swell it. The argument 7 of the next draw is the texture.
  Builtin("shader_set", {5.0});
  g_log.clear();
  Call(block, "debug_draw", {7.0});
  EXPECT_EQ(g_log, "shader_set_uniform_f(u_radius,0) matrix_set(2,[4,0,0,0,0,6,0,0,0,0,8,0,11,2,3,1]) vertex_submit(slot6,4,7) "
                   "matrix_set(2," + shifted + ") ");
  // The block leaves the caller's shader set, unlike the drawers, so the test has to clear its
  // own.
  Builtin("shader_reset");
}

TEST_F(DebugDrawing, BadArgumentsReportInTheScriptsWords) {
  // Makes script errors throw, so that ScriptError can hand back their text for the searches
  // below.
  h.SetErrorsThrow(true);
  // With three arguments the radius is undefined, and doubling it is the first arithmetic the disk
  // does.
  EXPECT_NE(ScriptError("colmesh_debug_draw_disk", {0.0, 0.0, 0.0}).find("*="), std::string::npos);
  EXPECT_EQ(Shader_GetCurrent(), nullptr) << "the disk's radius fails before any shader is set";
  EXPECT_NE(ScriptError("draw_line_3d", {0.0, 0.0, 0.0, 0.0, 0.0}).find("-="), std::string::npos);
  // Three entries make index 15 invalid. The line drawer reads its mesh before it sets a shader,
  // so this error comes from the array read and not from drawing.
  SetGlobal("colmesh_debug_shapes", Builtin("array_create", {3.0, -1.0}));
  EXPECT_NE(ScriptError("draw_line_3d", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0}).find("index out of bounds request 15"),
            std::string::npos);
  // With 17 entries of -1 the read succeeds, and the error moves on to vertex_submit, which
  // rejects the handle.
  SetGlobal("colmesh_debug_shapes", Builtin("array_create", {17.0, -1.0}));
  EXPECT_NE(ScriptError("colmesh_debug_draw_sphere", {0.0, 0.0, 0.0, 1.0}).find("Illegal vertex buffer"), std::string::npos);
}

// ---------------------------------------------------------------- pictures

class DebugPictures : public DebugDrawing {
 protected:
  // Draws, reads back and checks: every pixel whose centre lies more than `margin` inside the
  // shape (inside > 0) is red, every one more than `margin` outside it the black background.
  int Picture(const char* drawer, std::vector<Value> args, const std::function<double(double, double)>& inside,
              int* coloured, double margin = 1.25) {
    // Each picture starts from opaque black, the background value the check below compares with.
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Script(drawer, std::move(args));
    // Sends out whatever is still batched before the screen is read; otherwise the read could miss
    // it.
    VertexBuilder_Flush();
    const std::vector<uint8_t> px = pictures::ScreenBytes(kW, kH);
    int wrong = 0;
    *coloured = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
        // The bytes are packed with red lowest and alpha highest, so opaque red (255, 0, 0, 255)
        // becomes 0xFF0000FF.
        const uint32_t c = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        // Positive inside the shape and negative outside, in pixels, measured at the pixel's
        // centre. Pixels within the margin of the edge may have either colour, since rasterising
        // and the meshes' flat facets blur the exact outline.
        const double d = inside(x + 0.5, y + 0.5);
        *coloured += c == 0xFF0000FFu;
        // Only the first wrong pixel is reported in words, to keep a badly wrong picture readable;
        // the count still covers all of them.
        if ((d > margin && c != 0xFF0000FFu) || (d < -margin && c != 0xFF000000u))
          if (wrong++ == 0) ADD_FAILURE() << drawer << ": first wrong pixel (" << x << ", " << y << "): " << std::hex << c;
      }
    return wrong;
  }
  // The distance from (x, y) to the segment from a to b. Clamping t to 0..1 makes points past an
  // end measure to that end, which gives the capsule its round caps. The two ends must differ,
  // because their squared distance is the divisor. For (30, 24) to (46, 36) that is 400, and the
  // point (38, 30) gets t = 200 / 400 = 0.5.
  static double Segment(double ax, double ay, double bx, double by, double x, double y) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(ax + t * dx - x, ay + t * dy - y);
  }
};

// Besides the outline, each picture checks the red area in pixels against the exact one: the
// sphere pi * 8 * 8 = 201, the cylinder 16 * 30 = 480, the capsule 8 * 20 + pi * 4 * 4 = 210, and
// the torus pi * (15 * 15 - 9 * 9) = 452. The tolerances allow for edge pixels and facets.
TEST_F(DebugPictures, ShapesAtTheirTrueSizes) {
  int coloured = 0;
  const double red = 255.0;
  // A sphere of radius 8: a disc 16 wide.
  EXPECT_EQ(Picture("colmesh_debug_draw_sphere", {48.0, 32.0, 0.0, 8.0, red},
                    [](double x, double y) { return 8 - std::hypot(x - 48, y - 32); }, &coloured), 0);
  EXPECT_NEAR(coloured, 201, 25) << "sphere";
  // A cylinder of radius 8 lying along x: 16 wide, 30 long.
  EXPECT_EQ(Picture("colmesh_debug_draw_cylinder", {30.0, 32.0, 0.0, 1.0, 0.0, 0.0, 8.0, 30.0, red},
                    [](double x, double y) { return std::min({x - 30, 60 - x, 8 - std::fabs(y - 32)}); }, &coloured),
            0);
  EXPECT_NEAR(coloured, 480, 40) << "cylinder";
  // A capsule of radius 4 and length 20 along a slant: round ends.
  EXPECT_EQ(Picture("colmesh_debug_draw_capsule", {30.0, 24.0, 0.0, 16.0, 12.0, 0.0, 4.0, 20.0, red},
                    [](double x, double y) { return 4 - Segment(30, 24, 46, 36, x, y); }, &coloured), 0);
  EXPECT_NEAR(coloured, 160 + 50, 25) << "capsule";
  // A torus of radii 12 and 3 from above: a ring from 9 to 15.
  EXPECT_EQ(Picture("colmesh_debug_draw_torus", {48.0, 32.0, 0.0, u, u, u, 12.0, 3.0, red},
                    [](double x, double y) {
                      const double d = std::hypot(x - 48, y - 32);
                      return std::min(15 - d, d - 9);
                    },
                    &coloured, 1.5),
            0);
  EXPECT_NEAR(coloured, 452, 45) << "torus";
  // A cube of side 4 about (20, 10): the square from 18 to 22 and from 8 to 12.
  EXPECT_EQ(Picture("colmesh_debug_draw_cube", {20.0, 10.0, 0.0, u, u, u, 4.0, red},
                    [](double x, double y) { return std::min({x - 18, 22 - x, y - 8, 12 - y}); }, &coloured, 0.75),
            0);
  // Exact, because the edges fall on whole coordinates and the centres from 18.5 to 21.5 lie
  // clearly inside. The count also covers the outer ring of the square, which the margin of 0.75
  // leaves unchecked.
  EXPECT_EQ(coloured, 16) << "cube";
}

// The world's triangle batch shows each triangle's hue (the batch's colour is "u_color", white
// until set, and "u_colour" was never set); a shape among them shows its own colour ("u_colour");
// a world of triangles alone drawn after it shows the hue still, not tinted by that shape's colour.
TEST_F(DebugPictures, TheTriangleBatchShowsItsHuesAndAShapeItsOwnColour) {
  // Reads the whole screen anew on each call, so it shows the latest draw, with the same byte
  // packing as Picture.
  auto pixel = [&](int x, int y) {
    const std::vector<uint8_t> px = pictures::ScreenBytes(kW, kH);
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
  };
  // Clears first, so a colour found afterwards comes from this world and not from the one drawn
  // before.
  auto draw = [&](const Value& world) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Call(world, "debug_draw", {-1.0});
    VertexBuilder_Flush();
  };
  // Builds a script array from plain numbers. A triangle takes nine: x, y and z of each corner in
  // turn.
  auto corners = [&](std::vector<double> c) {
    std::vector<Value> v(c.begin(), c.end());
    Value a = Builtin("array_create", {double(v.size())});
    for (size_t i = 0; i < v.size(); ++i) Builtin("array_set", {a, double(i), v[i]});
    return a;
  };
  Value world = New("Colmesh");
  Call(world, "add_triangle", {corners({4, 4, 0, 40, 4, 0, 4, 40, 0})});  // the first place: hue 0, red
  draw(world);
  // The point lies inside the triangle: its x and y add up to 20, and the slanted edge from (40,
  // 4) to (4, 40) runs where they add up to 44.
  EXPECT_EQ(pixel(10, 10), 0xFF0000FFu) << std::hex << pixel(10, 10);
  Call(world, "add_shape", {New("ColmeshSphere", {70.0, 32.0, 0.0, 8.0})});  // drawn in 16776960
  draw(world);
  EXPECT_EQ(pixel(10, 10), 0xFF0000FFu) << std::hex << pixel(10, 10);
  // The centre of the sphere. The colour 16776960 is 0xFFFF00, with red in the lowest byte, so red
  // is 0 and green and blue are 255; with alpha on top the pixel reads 0xFFFFFF00.
  EXPECT_EQ(pixel(70, 32), 0xFFFFFF00u) << std::hex << pixel(70, 32);
  // A second world without shapes, drawn after the sphere has set "u_colour", so a batch that
  // picked up that uniform would no longer be pure red.
  Value triangles = New("Colmesh");
  Call(triangles, "add_triangle", {corners({4, 4, 0, 40, 4, 0, 4, 40, 0})});
  draw(triangles);
  EXPECT_EQ(pixel(10, 10), 0xFF0000FFu) << std::hex << pixel(10, 10);
}

// The whole game: the body ran at start-up, and the code table ends with the file's second entry.
TEST(DebugDrawingGame, TheGameStartsWithTheMeshesAndEndsItsCodeTableWithTheSecondEntry) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  const RValue* shapes = game.Global("colmesh_debug_shapes");
  ASSERT_NE(shapes, nullptr);
  ASSERT_EQ(shapes->m_kind & kKindMask, VALUE_ARRAY);
  std::string slots;
  // One character a slot, 'v' for a handle and '-' for a negative filler, so a mismatch shows at a
  // glance which slot is wrong. The v's stand at 1 to 4, 6, 9 and 14 to 16.
  for (int s = 0; s < shapes->m_pArray->Length(); ++s) slots += kfl::real(kfl::Ref(shapes->m_pArray->At(s))) < 0 ? '-' : 'v';
  EXPECT_EQ(slots, "-vvvv-v--v----vvv");
  // Stops the test on an empty table, since the next line would otherwise ask for the name at
  // index -1.
  ASSERT_GT(CompiledCode_Count(), 0);
  EXPECT_STREQ(CompiledCode_GetName(CompiledCode_Count() - 1), "kfl_GlobalScript_0");
}

}  // namespace colmesh_debug_drawing_test
