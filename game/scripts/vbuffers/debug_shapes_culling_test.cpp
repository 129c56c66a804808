// The collision shapes' programs as the game's data carries them (sh_debug and sh_debug_lines:
// one vertex stage under two uniform blocks), drawn headless on the OpenGL device. The runner
// knows that vertex stage by its text and leaves out frozen templates that cannot reach into the
// view; these tests fail when the game's text is one the runner does not know, where the shapes
// would quietly be drawn whole again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/testing/GameFile.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/vertex/VertexBufferTestSupport.h"

namespace debug_shapes_culling_test {

using shader_test::Call;

double Num(const char* name, std::vector<shader_test::Arg> args) {
  const std::vector<double> r = Call(name, std::move(args));
  return r.empty() ? -999.0 : r[0];
}

DataFile::ShaderDef GameShader(const char* name) {
  const DataFile::GameData game = game_file::Data(false);
  const auto s = std::find_if(game.shaders.begin(), game.shaders.end(),
                              [&](const DataFile::ShaderDef& d) { return d.present && d.name == name; });
  EXPECT_NE(s, game.shaders.end()) << name;
  return s == game.shaders.end() ? DataFile::ShaderDef{} : *s;
}

// The programs the tests draw with, in the table in this order.
enum Program { kDebug, kDebugLines, kReworded, kTwice, kProgramCount };

class DebugShapesCulling : public VertexBufferBatchTest {
 protected:
  void SetUp() override {
    VertexBufferBatchTest::SetUp();
    Start(0xFF000000u);
    const DataFile::ShaderDef debug = GameShader("sh_debug"), lines = GameShader("sh_debug_lines");
    ASSERT_EQ(debug.vertex, lines.vertex);
    // The same stage with other comments and white space, which the runner reads past.
    std::string reworded = debug.vertex;
    for (size_t at = 0; (at = reworded.find('\n', at)) != std::string::npos; at += 3) reworded.replace(at, 1, "\n  ");
    for (size_t at = 0; (at = reworded.find("// ", at)) != std::string::npos; at += 6) reworded.replace(at, 3, "//  - ");
    reworded.insert(reworded.find('\n') + 1, "/* placed, then pushed out */\n");
    // The same stage pushing twice as far: another program, which must not be taken for it.
    std::string twice = debug.vertex;
    const size_t push = twice.find("p.xyz += u_radius * n;");
    ASSERT_NE(push, std::string::npos) << "the collision shapes' push is no longer the one these tests double";
    twice.replace(push, 22, "p.xyz += 2.0 * u_radius * n;");
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders({debug, lines, shader_test::Def("sh_t_reworded", reworded, debug.fragment),
                                          shader_test::Def("sh_t_twice", twice, debug.fragment)},
                                         &error))
        << error;
    for (int p = 0; p < kProgramCount; ++p) ASSERT_FALSE(Shader_Get(p)->hasError) << p << ": " << Shader_Get(p)->compileError;
  }
  void TearDown() override {
    Shader_FreeAll();
    VertexBufferBatchTest::TearDown();
  }
  // Sets the program with its push and a white u_colour (sh_debug_lines draws in u_colour).
  static void Use(int program, double radius) {
    Call("shader_set", {program});
    Call("shader_set_uniform_f", {static_cast<int>(Num("shader_get_uniform", {program, "u_radius"})), radius});
    Call("shader_set_uniform_f", {static_cast<int>(Num("shader_get_uniform", {program, "u_colour"})), 1.0, 1.0, 1.0, 1.0});
  }
};

// The runner finds the push distance of the game's two programs and of their stage reworded
// (its absolute value: a push inwards reaches as far); the stage pushing twice as far is not
// taken for theirs.
TEST_F(DebugShapesCulling, TheGamesProgramsAreKnownToPushByTheirRadius) {
  const struct {
    int program;
    bool known;
  } cases[] = {{kDebug, true}, {kDebugLines, true}, {kReworded, true}, {kTwice, false}};
  for (const auto& c : cases)
    for (const double radius : {2.5, -7.0}) {
      Use(c.program, radius);
      float reach = -1;
      const bool known = Shader_CurrentPlacesWithin(&reach);
      EXPECT_EQ(known, c.known) << Shader_Get(c.program)->name << " (changed without teaching the runner its text?)";
      if (known) {
        EXPECT_EQ(reach, float(radius < 0 ? -radius : radius)) << Shader_Get(c.program)->name;
      }
      Call("shader_reset", {});
    }
  ASSERT_TRUE(errors().empty()) << errors()[0];
}

// Under the game's programs a frozen template whose box, placed and grown by the push, lies
// outside the view sends no draw; one whose pushed vertices reach into the view is drawn, and
// every picture is the one drawn with nothing left out. The stage pushing twice as far keeps its
// template drawn wherever it lies.
TEST_F(DebugShapesCulling, TemplatesAreLeftOutOnlyWhenTheyCannotShow) {
  Call("vertex_format_begin");
  Call("vertex_format_add_position_3d");
  Call("vertex_format_add_normal");
  Call("vertex_format_add_texcoord");
  Call("vertex_format_add_colour");
  const int fmt = static_cast<int>(Num("vertex_format_end", {}));
  // An octahedron of size zero, as the game's sphere template: every vertex at the origin, its
  // normal one of the six axes.
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  VertexBuffer_Begin(vb, fmt);
  for (int face = 0; face < 8; ++face) {
    const float sx = face & 1 ? -1.0f : 1.0f, sy = face & 2 ? -1.0f : 1.0f, sz = face & 4 ? -1.0f : 1.0f;
    const float normals[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}};
    for (const auto& n : normals) {
      VertexBuffer_WriteFloat3(vb, 0, 0, 0);
      VertexBuffer_WriteFloat3(vb, n[0], n[1], n[2]);
      VertexBuffer_WriteFloat2(vb, 0, 0);
      VertexBuffer_WriteColour(vb, 0x00FF00u, 1.0f);
    }
  }
  VertexBuffer_End(vb);
  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  ASSERT_TRUE(VertexBuffer_Get(vb)->hasBounds);
  const struct {
    float x, y, radius;
    bool drawn, shows;
    float w = 1;  // the world matrix's last element
  } cases[] = {
      {32, 24, 6, true, true},     // inside
      {-20, 24, 6, false, false},  // left of the view by more than the push
      {-4, 24, 6, true, true},     // left of it, pushed into it
      {-4, 24, -6, true, true},    // pushed the other way, as far
      {32, 60, 10, false, false},  // below it
      {32, 52, 10, true, true},    // below it, pushed into it
      {80, -12, 20, true, false},  // beyond a corner: its box reaches in, the diamond does not
      {32, 24, 0, true, false},    // no push: a point, nothing to see but not outside
      {80, 24, 6, true, true, 2},  // a world matrix with projection halves it into the view
  };
  // A frozen buffer is drawn as its records lie or, where they repeat, through indices.
  const auto draws = [] { return g_glCalls[kGLEntry_glDrawArrays] + g_glCalls[kGLEntry_glDrawElements]; };
  // Draws under `program` with culling off and on: the draws each sent and whether they match.
  const auto both = [&](int program, float x, float y, float radius, float w, uint64_t sent[2]) {
    std::vector<uint8_t> pictures[2];
    for (int culling = 0; culling < 2; ++culling) {
      Graphics_Clear(0xFF000000u, 1.0f, 7);
      VertexBuffer_SetViewCulling(culling == 1);
      Matrix world;
      Matrix_Build(&world, x, y, 0, 0, 0, 0, 1, 1, 1);
      world.m[15] = w;
      Graphics_SetMatrix(kMatrixWorld, world);
      Use(program, radius);
      const uint64_t before = draws();
      Call("vertex_submit", {vb, 4, -1});
      VertexBuilder_Flush();
      sent[culling] = draws() - before;
      Call("shader_reset", {});
      Graphics_SetMatrix(kMatrixWorld, Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
      VertexBuffer_SetViewCulling(true);
      pictures[culling] = Read();
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << Shader_Get(program)->name << " at " << x << ", " << y;
    return kW * kH - CountIn(pictures[0], 0, 0, kW - 1, kH - 1, 0xFF000000u) > 0;
  };
  for (const int program : {kDebug, kDebugLines})
    for (const auto& c : cases) {
      uint64_t sent[2] = {};
      const bool shows = both(program, c.x, c.y, c.radius, c.w, sent);
      const std::string at = std::string(Shader_Get(program)->name) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y);
      EXPECT_EQ(sent[0], 1u) << at;
      EXPECT_EQ(sent[1], c.drawn ? 1u : 0u) << at;
      EXPECT_EQ(shows, c.shows) << at;
    }
  // Pushing 12, the other stage shows from where the known one's box would lie outside.
  uint64_t sent[2] = {};
  EXPECT_TRUE(both(kTwice, -10, 24, 6, 1, sent));
  EXPECT_EQ(sent[0], 1u);
  EXPECT_EQ(sent[1], 1u);
  ASSERT_TRUE(errors().empty()) << errors()[0];
}

}  // namespace debug_shapes_culling_test
