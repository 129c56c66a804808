// The collision world's debug drawing on the null graphics device, with the shader built-ins and
// vertex_submit replaced by recorders: the hues of the entries, the one triangle batch of the
// outermost call, nested calls that only add to it, and entries that cannot draw themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/GraphicsBuiltins.h"
#include "script/FunctionTable.h"

namespace ColmeshDebugDraw_test {

using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// Six significant digits hide the noise of single-precision values, so the expected texts can be
// written as plain numbers.
std::string Number(double d) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", d);
  return b;
}

// The recorders: each call noted in Recorded(). Uniform handles are 100 + the name's place.
const char* const kUniforms[] = {"u_colour", "u_radius", "u_color"};
void RecordGetUniform(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  double handle = -1;
  for (int i = 0; i < 3; ++i)
    if (std::string(kfl::text(kfl::Ref(&args[1]))) == kUniforms[i]) handle = 100 + i;
  RValue_ResultReal(result, handle);
}
void RecordUniform(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Undoes the handles given out by RecordGetUniform: 101 is u_radius. The -1 of an unknown name
  // falls out of range and shows as "?".
  const int i = static_cast<int>(kfl::real(kfl::Ref(&args[0]))) - 100;
  std::string call = std::string(i >= 0 && i < 3 ? kUniforms[i] : "?") + "(";
  for (int k = 1; k < argc; ++k) call += (k > 1 ? "," : "") + Number(kfl::real(kfl::Ref(&args[k])));
  Recorded() += call + ") ";
  RValue_ResultReal(result, 0);
}
void RecordSubmit(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Value count;
  // vertex_get_number is not replaced, so the count is what the real buffer holds at the moment of
  // submission.
  CallBuiltinByIndex(self, other, count.raw(), 1, Function_FindBuiltin("vertex_get_number"), std::vector<RValue*>{&args[0]}.data());
  Recorded() += "submit(" + Number(kfl::real(count)) + "," + Number(kfl::real(kfl::Ref(&args[1]))) + "," +
                Number(kfl::real(kfl::Ref(&args[2]))) + ") ";
  RValue_ResultReal(result, 0);
}
void RecordShaderSet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A plain real is printed as it is and other kinds as "sh", so the expected texts do not depend
  // on the shader's own value.
  Recorded() += std::string("shader_set(") + (args[0].m_kind == VALUE_REAL ? Number(args[0].m_real) : "sh") + ") ";
  RValue_ResultReal(result, 0);
}
// The -1 answered here is the value Closing() expects in the last shader_set.
void RecordShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(result, -1); }

// A shape's debug_draw: notes the depth it runs at and the texture.
KFL_FN(kfl_Script_t_draw_note) {
  kfl::Frame f(code, self, other, result);
  Recorded() += "draw(" + Number(kfl::real(f.global("ColMeshRecursionCounter"_v))) + "," +
                Number(argc > 0 ? kfl::real(kfl::Ref(argv[0])) : -99) + ") ";
  return f.ret();
}
// A shape's debug_draw that draws the world in the global t_inner_world.
KFL_FN(kfl_Script_t_draw_inner) {
  kfl::Frame f(code, self, other, result);
  // Runs while the outer world is still inside its own debug_draw, so the inner world works at
  // depth 2.
  f.call_on(f.global("t_inner_world"_v), "debug_draw"_v, -1.0);
  return f.ret();
}

class DebugDraw : public vbuffer_testing::VertexBuffers {
 protected:
  void SetUp() override {
    Builtins_Register_Shaders();
    for (const char* body : {"kfl_GlobalScript_ColmeshShape", "kfl_GlobalScript_colmesh_global_functions",
                             "kfl_GlobalScript_colmesh_math", "kfl_GlobalScript_Colmesh",
                             "kfl_GlobalScript_ColmeshCollider"})
      h.AddGlobalScriptEntry(body);
    VertexBuffers::SetUp();
    const std::vector<std::pair<const char*, TRoutine>> replaced = {{"shader_get_uniform", RecordGetUniform},
                                                                    {"shader_set_uniform_f", RecordUniform},
                                                                    {"vertex_submit", RecordSubmit},
                                                                    {"shader_set", RecordShaderSet},
                                                                    {"shader_current", RecordShaderCurrent}};
    for (const auto& [name, fn] : replaced)
      standIns_.push_back(std::make_unique<builtin_recorder::BuiltinRecorder>(name, nullptr, fn));
    // Emptied last, so nothing noted during set-up reaches a test.
    Recorded().clear();
  }
  void TearDown() override {
    // The recorders go before the base fixture is taken down, the reverse of the order in SetUp.
    standIns_.clear();
    VertexBuffers::TearDown();
  }
  std::vector<std::unique_ptr<builtin_recorder::BuiltinRecorder>> standIns_;

  Value Global(const char* name) { return Member(GlobalValue(), name); }
  Value Reals(const std::vector<double>& values) { return Array(std::vector<Value>(values.begin(), values.end())); }

  // A shape whose debug_draw member is replaced, by default with the script that notes its depth
  // and texture, so a test sees when and how the world calls it.
  Value Spy(const char* draw = "draw_note") {
    Value s = New("ColmeshShape");
    SetMember(s, "debug_draw", Predicate(draw));
    return s;
  }
  // The u_colour a hue gives at a value.
  std::string Colour(double hue, double value) {
    // Built through the colour built-ins and not by hand, so the expected text has the same whole
    // channel values, each divided by 255.
    Value c = Builtin("make_color_hsv", {hue, 255.0, value});
    std::string out = "u_colour(";
    for (const char* channel : {"colour_get_red", "colour_get_green", "colour_get_blue"})
      out += Number(kfl::real(Builtin(channel, {c})) / 255.0) + ",";
    return out + "1) ";
  }
  // What the outermost call does once after all entries: radius 0, white in both colour uniforms,
  // one submission of the batch, and shader_set(-1). A nested call must not add a second one.
  std::string Closing(int vertices, double tex = -1) {
    return "u_radius(0) u_colour(1,1,1,1) u_color(1,1,1,1) submit(" + std::to_string(vertices) + ",4," + Number(tex) +
           ") shader_set(-1) ";
  }
};

TEST_F(DebugDraw, NoRegionDrawsNothing) {
  Value world = New("Colmesh");
  Call(world, "_add_shape", {Spy()});
  Call(world, "debug_draw");
  // This world was never subdivided and no region is passed, so the call leaves before the shader
  // is set or the buffer created.
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(Show(kfl::at(Global("colmesh_debug_shapes"), 0)), "-1");
  EXPECT_EQ(Show(Global("ColMeshRecursionCounter")), "0");
}

TEST_F(DebugDraw, EachEntryHasTheHueOfItsPlace) {
  Value world = New("Colmesh");
  // 27 entries, because the last is the first whose hue wraps: place 26 gives 260 % 255 = 5.
  for (int i = 0; i < 27; ++i) Call(world, "_add_shape", {Spy()});
  Call(world, "debug_draw", {-1.0, 7.0});
  std::string expected = "shader_set(sh) ";
  for (int i = 0; i < 27; ++i) expected += Colour((i * 10) % 255, 255) + "draw(1,7) ";
  // The batch is submitted with texture 7 even though no triangle went into it.
  EXPECT_EQ(Recorded(), expected + Closing(0, 7));
  EXPECT_EQ(Colour(0, 255), "u_colour(1,0,0,1) ");
  EXPECT_GE(kfl::real(kfl::at(Global("colmesh_debug_shapes"), 0)), 0.0);
  EXPECT_EQ(Show(Global("ColMeshRecursionCounter")), "0");
  // A region list holding a shape from no world: half value, hue -10.
  Recorded().clear();
  Value region = Builtin("ds_list_create");
  Builtin("ds_list_add", {region, Spy()});
  Call(world, "debug_draw", {region});
  EXPECT_EQ(Recorded(), "shader_set(sh) " + Colour(-10, 127.5) + "draw(1,-1) " + Closing(0));
}

TEST_F(DebugDraw, TrianglesGoInOneBatch) {
  Value world = New("Colmesh");
  Call(world, "add_triangle", {Reals({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  Call(world, "add_triangle", {Reals({0, 0, 1, 1, 0, 1, 0, 1, 1})});
  Call(world, "add_triangle", {Reals({0, 0, 2, 2, 0, 2, 0, 2, 2})});
  Call(world, "debug_draw", {-1.0});
  // Three triangles give 9 vertices; they go into the batch without a draw call or a u_colour of
  // their own.
  EXPECT_EQ(Recorded(), "shader_set(sh) " + Closing(9));
  // The batch's vertices: corners in order, the normal, uv (0,0), (1,0), (0,1), opaque.
  Value batch = kfl::at(Global("colmesh_debug_shapes"), 0);
  const std::vector<vbuffer_testing::Vertex> v = Written(batch);
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(Number(v[1].p[0]) + "," + Number(v[1].p[1]) + "," + Number(v[1].p[2]), "1,0,0");
  EXPECT_EQ(Number(v[2].n[2]) + "," + Number(v[2].uv[0]) + "," + Number(v[2].uv[1]), "1,0,1");
  // Vertex 7 is 2 * 3 + 1, the second corner of the third triangle: x 2 and uv (1, 0).
  EXPECT_EQ(Number(v[7].p[0]) + "," + Number(v[7].uv[0]), "2,1");
  // A second call reuses the same buffer.
  Recorded().clear();
  Call(world, "debug_draw", {-1.0});
  EXPECT_EQ(Show(kfl::at(Global("colmesh_debug_shapes"), 0)), Show(batch));
  // Still 9 and not 18: the buffer is written afresh, not added to.
  EXPECT_EQ(Recorded(), "shader_set(sh) " + Closing(9));
}

TEST_F(DebugDraw, ANestedWorldOnlyAddsToTheOuterBatch) {
  Value inner = New("Colmesh");
  Call(inner, "add_triangle", {Reals({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  Call(inner, "_add_shape", {Spy()});
  SetGlobal("t_inner_world", inner);
  Value outer = New("Colmesh");
  Call(outer, "add_triangle", {Reals({0, 0, 5, 1, 0, 5, 0, 1, 5})});
  // The shape is the second entry in both worlds, at place 1, so both hues are 10.
  Call(outer, "_add_shape", {Spy("draw_inner")});
  // Nested under a world matrix that moves by 10 in x.
  Builtin("matrix_set", {2.0, Builtin("matrix_build", {10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  Call(outer, "debug_draw", {-1.0});
  // The inner world's shape draws at depth 2; the one submission holds both triangles.
  EXPECT_EQ(Recorded(), "shader_set(sh) " + Colour(10, 255) + "shader_set(sh) " + Colour(10, 255) + "draw(2,-1) " + Closing(6));
  const std::vector<vbuffer_testing::Vertex> v = Written(kfl::at(Global("colmesh_debug_shapes"), 0));
  ASSERT_EQ(v.size(), 6u);
  // Vertices 0 to 2 are the outer triangle and 3 to 5 the inner one, whose x of 0 and 1 come out
  // as 10 and 11. The world matrix is thus worked into the vertices as they are written, before
  // the single submission.
  EXPECT_EQ(Number(v[0].p[2]) + "," + Number(v[3].p[0]) + "," + Number(v[4].p[0]), "5,10,11");
  // The depth has to return to 0 after nested calls too, or the next outermost call would start at
  // the wrong depth.
  EXPECT_EQ(Show(Global("ColMeshRecursionCounter")), "0");
}

TEST_F(DebugDraw, AnEmptyShapeIsPassedOver) {
  Value world = New("Colmesh");
  Call(world, "_add_shape", {New("ColmeshNone")});
  Call(world, "_add_shape", {Spy()});
  Call(world, "debug_draw", {-1.0});
  // The empty shape at place 0 sets no colour and draws nothing, but it keeps its place: the next
  // entry has hue 10 and not 0.
  EXPECT_EQ(Recorded(), "shader_set(sh) " + Colour(10, 255) + "draw(1,-1) " + Closing(0));
}

}  // namespace ColmeshDebugDraw_test
