// The surface model in the running game, drawing through the OpenGL device: its members and
// quad, the anchors its callbacks get, the texture it takes from each new surface, the picture
// its quad shows (also after the surface was lost between frames), its size checks and
// clean-up, and the centred draw under the game's copy-on-write setting.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/buffer/BufferTable.h"
#include "runtime/values/RefArray.h"
#include "script/ScriptCall.h"
#include "testing/MesaDrivers.h"

namespace ZModelSurface_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

// The anchors each callback got, in order, as "x,y".
std::vector<std::string>& Anchors() {
  static std::vector<std::string> anchors;
  return anchors;
}

// t_surface_picture(x, y): the red square of the global t_sprite (16 x 16, origin at the middle
// of its bottom edge) at the anchor; the anchor noted
KFL_FN(kfl_Script_t_surface_picture) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Anchors().push_back(std::to_string(kfl::to_int(a[0])) + "," + std::to_string(kfl::to_int(a[1])));
  f.builtin("draw_sprite"_b, f.global("t_sprite"_v), 0.0, a[0], a[1]);
  return f.ret();
}

// The vertices each buffer held when it was frozen, by id.
struct Vertex {
  float p[3], n[3], uv[2];
  uint8_t c[4];
};
std::map<int, std::vector<Vertex>>& Frozen() {
  static std::map<int, std::vector<Vertex>> frozen;
  return frozen;
}
void KeepFrozen(int argc, RValue* args) {
  if (argc >= 1)
    if (Buffer_Vertex* vb = VertexBuffer_Get(static_cast<int>(args[0].m_real))) {
      std::vector<Vertex> vs(vb->usedLength / sizeof(Vertex));
      if (vb->data && !vs.empty()) std::memcpy(vs.data(), vb->data, vs.size() * sizeof(Vertex));
      Frozen()[static_cast<int>(args[0].m_real)] = vs;
    }
}

class SurfaceModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    Anchors().clear();
    Frozen().clear();
    freezes_.emplace("vertex_freeze", KeepFrozen);
    // The red sprite, made from a surface.
    Value scratch = s.Builtin("surface_create", {16.0, 16.0});
    s.Builtin("surface_set_target", {scratch});
    s.Builtin("draw_clear_alpha", {255.0, 1.0});
    s.Builtin("surface_reset_target");
    s.SetGlobal("t_sprite", s.Builtin("sprite_create_from_surface", {scratch, 0.0, 0.0, 16.0, 16.0, false, false, 8.0, 16.0}));
    s.Builtin("surface_free", {scratch});
    MakeMethodValue(callback_.raw(), kfl_Script_t_surface_picture, nullptr);
  }
  void TearDown() override { freezes_.reset(); }

  Value New(std::vector<Value> args) { return s.New("ZModelSurface", std::move(args)); }
  Value Get(const Value& model, const char* name) { return s.Member(model, name); }
  double Num(const Value& model, const char* name) { return kfl::real(Get(model, name)); }
  static int LiveVertexBuffers() {
    int live = 0;
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) live += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    return live;
  }
  bool Exists(const Value& surface) { return kfl::truthy(s.Builtin("surface_exists", {surface})); }

  DrawingGame run{{"-realgraphics"}};
  time_testing::GameStructs& s = run.s;
  Value callback_;
  std::optional<builtin_recorder::BuiltinRecorder> freezes_;
};

TEST_F(SurfaceModel, MembersAfterConstructionAndTheQuad) {
  Value model = New({48.0, 48.0});
  struct Expect {
    const char* member;
    const char* shown;
  } const expected[] = {{"sprite", "-1"},   {"subimg", "0"},     {"is_in_render_queue", "false"},
                        {"vertex_buffer", "-1"}, {"primitive", "4"}, {"is_vbuff_shared", "false"},
                        {"width", "48"},    {"height", "48"},    {"hw", "24"},
                        {"hh", "24"},       {"surface", "-1"},   {"tex_w", "0"},
                        {"tex_h", "0"}};
  for (const Expect& e : expected) EXPECT_EQ(s.Show(Get(model, e.member)), e.shown) << e.member;
  const Value texture = Get(model, "texture");  // pointer_null
  EXPECT_EQ(texture.kind(), uint32_t(VALUE_PTR));
  EXPECT_EQ(texture.raw()->m_ptr, nullptr);
  Value col = Get(model, "col");
  EXPECT_EQ(s.Show(Get(col, "bgr")), "16777215");
  EXPECT_EQ(s.Show(Get(col, "a")), "1");

  // create_vertex_buffer answers the model; the quad stands on the origin, v 0 at the top.
  Value same = s.Call(model, "create_vertex_buffer");
  EXPECT_EQ(same.raw()->m_pObj, model.raw()->m_pObj);
  const std::vector<Vertex>& quad = Frozen()[kfl::to_int(Get(model, "vertex_buffer"))];
  ASSERT_EQ(quad.size(), 6u);
  const float want[6][5] = {{-24, -48, 0, 0, 0}, {24, -48, 0, 1, 0}, {24, 0, 0, 1, 1},
                            {-24, -48, 0, 0, 0}, {24, 0, 0, 1, 1},   {-24, 0, 0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    const Vertex& v = quad[size_t(i)];
    EXPECT_FLOAT_EQ(v.p[0], want[i][0]) << i;
    EXPECT_FLOAT_EQ(v.p[1], want[i][1]) << i;
    EXPECT_FLOAT_EQ(v.p[2], want[i][2]) << i;
    EXPECT_FLOAT_EQ(v.uv[0], want[i][3]) << i;
    EXPECT_FLOAT_EQ(v.uv[1], want[i][4]) << i;
    EXPECT_EQ(v.c[0] & v.c[1] & v.c[2] & v.c[3], 255) << i;
  }
  // A second build replaces the owned buffer: no buffer left behind.
  const int before = LiveVertexBuffers();
  s.Call(model, "create_vertex_buffer");
  EXPECT_EQ(LiveVertexBuffers(), before);
  s.Call(model, "cleanup", {true});
}

TEST_F(SurfaceModel, ColourMatrixAndSizeArguments) {
  Value at = s.Builtin("matrix_build", {5.0, 6.0, 7.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value model = New({32.0, 20.0, at, 255.0, 0.5});
  EXPECT_EQ(Get(model, "matrix").raw()->m_pArray, at.raw()->m_pArray) << "held, not copied";
  EXPECT_EQ(s.Show(Get(Get(model, "col"), "bgr")), "255");
  EXPECT_EQ(s.Show(Get(Get(model, "col"), "a")), "0.5");
  EXPECT_EQ(s.Show(Get(model, "hw")), "16");
  EXPECT_EQ(s.Show(Get(model, "hh")), "10");
  s.Call(model, "create_vertex_buffer");
  const std::vector<Vertex>& quad = Frozen()[kfl::to_int(Get(model, "vertex_buffer"))];
  ASSERT_EQ(quad.size(), 6u);
  EXPECT_FLOAT_EQ(quad[0].p[0], -16);
  EXPECT_FLOAT_EQ(quad[0].p[1], -20);
  EXPECT_EQ(int(quad[0].c[0]), 255);
  EXPECT_EQ(int(quad[0].c[1]), 0);
  EXPECT_EQ(int(quad[0].c[3]), 127);
  s.Call(model, "cleanup");
}

TEST_F(SurfaceModel, CallbacksAnchorsAndTheSurfacesTexture) {
  Value model = New({48.0, 48.0});
  s.Call(model, "create_vertex_buffer");
  const double target = kfl::real(s.Builtin("surface_get_target"));
  s.Call(model, "draw_to_surface", {callback_});
  s.Call(model, "draw_to_surface_centered", {callback_});
  EXPECT_EQ(Anchors(), (std::vector<std::string>{"24,48", "24,24"}));
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_target")), target) << "the model pops its surface";
  Value surface = Get(model, "surface");
  ASSERT_TRUE(Exists(surface));
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_width", {surface})), 48);
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_height", {surface})), 48);
  Value texture = s.Builtin("surface_get_texture", {surface});
  EXPECT_TRUE(kfl::eq(Get(model, "texture"), texture));
  EXPECT_EQ(Num(model, "tex_w"), kfl::real(s.Builtin("texture_get_texel_width", {texture})));
  EXPECT_EQ(Num(model, "tex_h"), kfl::real(s.Builtin("texture_get_texel_height", {texture})));
  EXPECT_NEAR(Num(model, "tex_w"), 1.0 / 48, 1e-9);
  s.Call(model, "cleanup");
}

// The quad of a 48 x 48 model at (40, 56) on a 96 x 64 picture covers x 16..64, y 8..56; the
// red square drawn at the bottom anchor shows at x 32..48, y 40..56.
TEST_F(SurfaceModel, TheQuadShowsTheCallbacksPictureAlsoAfterTheSurfaceIsLost) {
  Value model = New({48.0, 48.0, s.Builtin("matrix_build", {40.0, 56.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  s.Call(model, "create_vertex_buffer");
  Picture picture(s, 96, 64);
  auto frame = [&] {
    s.Call(model, "draw_to_surface", {callback_});
    picture.Draw([&] { s.Call(model, "draw"); });
  };
  const uint32_t kRed = 0x0000FF;  // BGR
  frame();
  pictures::Box red = picture.BoxOf(kRed);
  EXPECT_EQ(red.count, 16 * 16);
  EXPECT_EQ(red.l, 32);
  EXPECT_EQ(red.t, 40);
  EXPECT_EQ(picture.Drawn(), 16 * 16) << "the rest of the surface is clear";

  // Freed between two frames: the next fill makes a new surface and the picture is back.
  const Value old = Get(model, "surface");
  s.Builtin("surface_free", {old});
  // Held by globals over the frame: the collector frees what only this test's C++ holds.
  s.SetGlobal("t_model", model);
  s.SetGlobal("t_callback", callback_);
  ASSERT_TRUE(run.game.Step());
  frame();
  EXPECT_TRUE(Exists(Get(model, "surface")));
  EXPECT_TRUE(kfl::eq(Get(model, "texture"), s.Builtin("surface_get_texture", {Get(model, "surface")})));
  red = picture.BoxOf(kRed);
  EXPECT_EQ(red.count, 16 * 16);
  EXPECT_EQ(red.l, 32);
  EXPECT_EQ(red.t, 40);
  s.Call(model, "cleanup");
}

TEST_F(SurfaceModel, SizeChecksAndResizing) {
  Value model = New({48.0, 48.0});
  struct Bad {
    double w, h;
    const char* tail;
  } const bad[] = {{0, 48, "0x48"}, {-5, 48, "-5x48"}, {48, 0, "48x0"}, {32, -1, "32x-1"}};
  for (const Bad& b : bad)
    EXPECT_EQ(s.Error(model, "set_surface_size", {b.w, b.h}),
              std::string("ERROR ZModelSurface.set_surface_size: Surface dimensions must not be zero: ") + b.tail);
  EXPECT_EQ(s.Show(Get(model, "width")), "48");
  // No surface yet: false, nothing changes.
  EXPECT_EQ(s.Show(s.Call(model, "set_surface_size", {32.0, 32.0})), "false");
  for (const char* m : {"width", "height"}) EXPECT_EQ(Num(model, m), 48) << m;
  for (const char* m : {"hw", "hh"}) EXPECT_EQ(Num(model, m), 24) << m;

  // With a surface: true, the four sizes and the surface change, the quad keeps its size.
  s.Call(model, "create_vertex_buffer");
  s.Call(model, "draw_to_surface", {callback_});
  EXPECT_EQ(s.Show(s.Call(model, "set_surface_size", {32.0, 20.0})), "true");
  EXPECT_EQ(Num(model, "width"), 32);
  EXPECT_EQ(Num(model, "height"), 20);
  EXPECT_EQ(Num(model, "hw"), 16);
  EXPECT_EQ(Num(model, "hh"), 10);
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_width", {Get(model, "surface")})), 32);
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_height", {Get(model, "surface")})), 20);
  EXPECT_FLOAT_EQ(Frozen()[kfl::to_int(Get(model, "vertex_buffer"))][0].p[0], -24);
  Anchors().clear();
  s.Call(model, "draw_to_surface", {callback_});
  EXPECT_EQ(Anchors(), std::vector<std::string>{"16,20"});
  s.Call(model, "cleanup");
}

TEST_F(SurfaceModel, CleanupFreesTheSurfaceAndTheBufferByOwnership) {
  struct Case {
    bool shared;
    Value force;
    bool bufferKept;
  } const cases[] = {{false, Value(), false}, {false, Value(false), false}, {true, Value(false), true},
                     {true, Value(), true},   {true, Value(true), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shared ? "shared" : "owned") + ", force " + s.Show(c.force));
    Value model = New({48.0, 48.0});
    Value buffer = s.Builtin("vertex_create_buffer");
    s.Builtin("vertex_begin", {buffer, s.Global("render_vertex_format")});
    s.Builtin("vertex_end", {buffer});
    s.Call(model, "set_vertex_buffer", {buffer, c.shared});
    s.Call(model, "draw_to_surface", {callback_});
    const Value surface = Get(model, "surface");
    ASSERT_TRUE(Exists(surface));
    s.Call(model, "cleanup", {c.force});
    EXPECT_FALSE(Exists(surface));
    EXPECT_EQ(Num(model, "surface"), -1);
    EXPECT_EQ(VertexBuffer_Get(kfl::to_int(buffer)) != nullptr, c.bufferKept);
    // A second clean-up finds nothing more to free.
    s.Call(model, "cleanup", {c.force});
    EXPECT_EQ(Num(model, "surface"), -1);
    if (c.bufferKept) s.Builtin("vertex_delete_buffer", {buffer});
  }
}

TEST_F(SurfaceModel, DrawCenteredShiftsTheModelsOwnMatrixUnderTheGamesSetting) {
  EXPECT_FALSE(g_fCopyOnWrite) << "the game's data turns array copy-on-write off";
  Value model = New({48.0, 48.0});
  s.Call(model, "create_vertex_buffer");
  s.Call(model, "draw_centered", {false});
  Value world = s.Builtin("matrix_get", {2.0});
  EXPECT_EQ(kfl::real(kfl::at(world, 13)), 24);
  EXPECT_EQ(kfl::real(kfl::at(world, 12)), 0);
  EXPECT_EQ(kfl::real(kfl::at(world, 14)), 0);
  s.Call(model, "draw_centered");
  EXPECT_EQ(kfl::real(kfl::at(Get(model, "matrix"), 13)), 48) << "each call adds hh to the model's array";
  world = s.Builtin("matrix_get", {2.0});
  EXPECT_EQ(kfl::real(kfl::at(world, 13)), 0) << "reset to the identity";
  EXPECT_EQ(kfl::real(kfl::at(world, 0)), 1);
  s.Call(model, "cleanup");
}

}  // namespace ZModelSurface_test
