// The renderer and the 3D sprites drawn through the OpenGL device headless with the game's
// world and tree shaders, read back: baked and queued twins cover the same pixels, a batch
// survives the display reset of the frame it was built in, an upright sprite stands on its
// point, the trees sway with their height, and clear texels let what lies behind show.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/models/RendererTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/Graphics.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "testing/MesaDrivers.h"

namespace renderer_pictures_test {

using kfl::Value;

constexpr int kW = 96, kH = 64;

std::string Source(const char* file) {
  std::ifstream in(std::string(KF_GAME_ASSETS) + "/shaders/" + file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << file;
  return s.str();
}

// The tree batch's uniform function: "time" of shader 16 from the global `tree_time`.
KFL_FN(kfl_Script_t_tree_time) {
  kfl::Frame f(code, self, other, result);
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, 16.0, "time"_s), f.global("tree_time"_v));
  return f.ret();
}

class RendererPictures : public renderer_testing::Renderers {
 protected:
  void SetUp() override {
    Renderers::SetUp();
    Shader_FreeAll();
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    RenderState_Reset();
    Draw_ResetState();
    VertexBuilder_InstallHooks();
    ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0));
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    std::vector<DataFile::ShaderDef> defs;
    for (int i = 0; i < 17; ++i)
      defs.push_back(shader_test::Def("sh_flat", shader_test::kColourVS, shader_test::kColourPS));
    const std::string world = Source("sh_world.vert.glsl"), frag = Source("sh_world.frag.glsl");
    defs[3] = shader_test::Def("sh_sprite_3d_flat", world, frag);
    defs[7] = shader_test::Def("sh_world", world, frag);
    defs[16] = shader_test::Def("sh_trees", Source("sh_trees.vert.glsl"), frag);
    LoadFlatShaders(defs);
    for (int i : {3, 7, 16}) ASSERT_FALSE(Shader_Get(i)->hasError) << i << ": " << Shader_Get(i)->compileError;
    // Sprite 3: 32 x 16 with its origin at the bottom centre, the left half red, the right green.
    // Sprite 4: 16 x 16 blue with its top-left quarter clear, origin at the bottom centre.
    std::vector<uint8_t> halves(32 * 16 * 4, 0xFF), corner(16 * 16 * 4, 0xFF);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = &halves[(y * 32 + x) * 4];
        p[0] = x < 16 ? 0xFF : 0;
        p[1] = x < 16 ? 0 : 0xFF;
        p[2] = 0;
      }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = &corner[(y * 16 + x) * 4];
        p[0] = p[1] = 0;
        p[3] = x < 8 && y < 8 ? 0 : 0xFF;
      }
    frames_[0] = TPE{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(Texture_AddFromPixels(32, 16, halves.data(), halves.size(), 6))};
    frames_[1] = TPE{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(Texture_AddFromPixels(16, 16, corner.data(), corner.size(), 6))};
    TPE_RegisterRange(frames_, 2);
    Sprite_Resize(5);
    const char* names[] = {"spr_halves", "spr_corner"};
    for (int i = 0; i < 2; ++i) {
      auto* s = new CSprite();
      s->m_name = names[i];
      s->m_width = frames_[i].frameWidth;
      s->m_height = 16;
      s->m_xOrigin = frames_[i].frameWidth / 2;
      s->m_yOrigin = 16;
      s->m_frameCount = 1;
      s->m_frames.push_back(&frames_[i]);
      s->ComputeRadius();
      Sprite_Set(3 + i, s);
    }
    // The group of the batches: sprite 3's page.
    TextureGroup level;
    level.name = "tg_level";
    level.pages = {frames_[0].texture};
    TextureGroup_Add(level);
  }
  void TearDown() override {
    if (inFrame_) End_Frame(false);
    Graphics_ResetMatrices();
    RenderState_Reset();
    Renderers::TearDown();
    TPE_Unregister(&frames_[0]);
    TPE_Unregister(&frames_[1]);
    Graphics_Hooks() = GraphicsHooks{};
  }

  // Seen from the side: the camera at y 100 looks along -y with z up; one unit a pixel, the
  // screen centre at world (48, ., 32), so world z is screen row 64 - z.
  void SideView() {
    Builtin("matrix_set", {0.0, Builtin("matrix_build_lookat", {48.0, 100.0, 32.0, 48.0, 0.0, 32.0, 0.0, 0.0, 1.0})});
    Builtin("matrix_set", {1.0, Builtin("matrix_build_projection_ortho", {double(kW), double(kH), 1.0, 1000.0})});
  }
  // Clears, draws and reads back the screen as RGBA.
  std::vector<uint8_t> Picture(const std::function<void()>& draw) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    draw();
    VertexBuilder_Flush();
    return pictures::ScreenBytes(kW, kH);
  }
  static bool Lit(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return (p[0] | p[1] | p[2]) > 8;
  }
  static int LitCount(const std::vector<uint8_t>& px) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += Lit(px, x, y);
    return n;
  }
  // The box of lit pixels: x0, y0, x1, y1 (exclusive ends).
  static std::vector<int> Box(const std::vector<uint8_t>& px) {
    std::vector<int> b = {kW, kH, 0, 0};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (Lit(px, x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    return b;
  }
  static std::vector<int> Rgb(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return {p[0] / 32, p[1] / 32, p[2] / 32};
  }
  Value At(double x, double y, double z, double xrot = 0) {
    return Script("scr_matrix_build", {x, y, z, xrot, 0.0, 0.0, 1.0, 1.0, 1.0});
  }
  void ExpectNoMatrixNorShader() {
    EXPECT_EQ(Elements(WorldMatrix()), Identity());
    EXPECT_EQ(kfl::real(Builtin("shader_current")), -1);
  }

  IGraphicsDevice* device_ = nullptr;
  bool inFrame_ = false;
  TPE frames_[2]{};
};

TEST_F(RendererPictures, ABakedSpriteCoversItsQueuedTwinsPixelsAndSurvivesTheDisplayReset) {
  SideView();
  Value r = MakeRenderer();
  Call(r, "render_buffer_create", {Text("buffer_scene"), Text("tg_level")});
  Value baked = New("ZModelBufferSprite", {3.0, 0.0, At(48, 0, 24, 90)});
  Call(r, "model_add_static", {baked, Text("buffer_scene")});
  Call(r, "pipeline_load");
  // The main loop's reset between this frame and the next.
  End_Frame(false);
  ASSERT_TRUE(Graphics_ResetDisplay());
  ASSERT_TRUE(Start_Frame());
  Graphics_SetViewArea(0, 0, kW, kH, 0);
  SideView();
  const std::vector<uint8_t> batch = Picture([&] { Call(r, "draw"); });
  ExpectNoMatrixNorShader();
  EXPECT_EQ(LitCount(batch), 32 * 16);
  EXPECT_EQ(Box(batch), (std::vector<int>{32, 24, 64, 40})) << "upright over (48, 24) in the side view";
  Value r2 = MakeRenderer();
  Call(r2, "pipeline_load");
  Value queued = New("ZModelBufferSprite", {3.0, 0.0, At(48, 0, 24, 90)});
  Call(r2, "model_add", {queued});
  SideView();
  const std::vector<uint8_t> queue = Picture([&] { Call(r2, "draw"); });
  ExpectNoMatrixNorShader();
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += Lit(batch, x, y) != Lit(queue, x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(Rgb(queue, 40, 30), Rgb(batch, 40, 30));
  EXPECT_EQ(Rgb(queue, 56, 30), Rgb(batch, 56, 30));
  Call(r2, "cleanup");
  Call(r, "cleanup");
}

TEST_F(RendererPictures, ASpriteStandsUprightOnItsPointAndANegativeScaleDoesNotMirrorIt) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    std::vector<int> box;
  };
  const Case cases[] = {
      {"at (48, 0, 24)", {3.0, 0.0, 48.0, 0.0, 24.0}, {32, 24, 64, 40}},
      {"x scale -1", {3.0, 0.0, 48.0, 0.0, 24.0, -1.0}, {32, 24, 64, 40}},
      {"twice as tall", {3.0, 0.0, 48.0, 0.0, 24.0, 1.0, 2.0}, {32, 8, 64, 40}},
      {"y scale -2", {3.0, 0.0, 48.0, 0.0, 24.0, 1.0, -2.0}, {32, 8, 64, 40}},
      {"a z scale leaves the flat frame", {3.0, 0.0, 48.0, 0.0, 24.0, 1.0, 1.0, 3.0}, {32, 24, 64, 40}},
      {"at (10, 20, 5)", {3.0, 0.0, 10.0, 20.0, 5.0}, {0, 43, 26, 59}},  // x -6..26, z 5..21
  };
  std::vector<uint8_t> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SideView();
    const std::vector<uint8_t> px = Picture([&] { Script("scr_draw_sprite_3d", c.args); });
    ExpectNoMatrixNorShader();
    EXPECT_EQ(Box(px), c.box);
    EXPECT_EQ(Rgb(px, c.box[2] - 20, c.box[3] - 4), (std::vector<int>{7, 0, 0})) << "red on the left";
    EXPECT_EQ(Rgb(px, c.box[2] - 4, c.box[3] - 4), (std::vector<int>{0, 7, 0})) << "green on the right";
  }
}

TEST_F(RendererPictures, TheTreeBatchSwaysItsTopWithTimeAndKeepsItsBase) {
  auto batchPicture = [&](double shader, double time) {
    SetGlobal("tree_time", time);
    Value r = MakeRenderer({1.0, false, false});
    Call(r, "render_buffer_create", {Text("buffer_trees"), Text("tg_level"), shader, Predicate("tree_time")});
    Call(r, "model_add_static", {New("ZModelBufferSprite", {3.0, 0.0, At(48, 0, 0, 90)}), Text("buffer_trees")});
    Call(r, "pipeline_load");
    SideView();
    std::vector<uint8_t> px = Picture([&] { Call(r, "draw"); });
    Call(r, "cleanup");
    return px;
  };
  const std::vector<uint8_t> world = batchPicture(7, 0), still = batchPicture(16, 0), later = batchPicture(16, 0.5);
  EXPECT_EQ(Box(world), (std::vector<int>{32, 48, 64, 64}));
  EXPECT_EQ(still, world);
  // The base row (z 0..1, screen row 63) stays; the top row (z 15..16, row 48) moves sideways.
  const std::vector<int> box = Box(later);
  int baseSame = 0, topMoved = 0;
  for (int x = 0; x < kW; ++x) {
    baseSame += Lit(later, x, 63) == Lit(world, x, 63);
    topMoved += Lit(later, x, 48) != Lit(world, x, 48);
  }
  EXPECT_EQ(baseSame, kW);
  EXPECT_GT(topMoved, 0);
  EXPECT_GT(box[2] - box[0], 32) << "the swayed quad leans";
}

TEST_F(RendererPictures, ASpriteBehindAClearCornerDrawnAfterItShowsThrough) {
  for (double shader : {3.0, 7.0, 16.0}) {
    SCOPED_TRACE(shader);
    Builtin("gpu_set_ztestenable", {true});
    Builtin("gpu_set_zwriteenable", {true});
    SideView();
    // The blue sprite 4 in front at y 10, then the red-green sprite 3 behind it at y 0.
    const std::vector<uint8_t> px = Picture([&] {
      for (auto [sprite, y] : {std::pair{4.0, 10.0}, std::pair{3.0, 0.0}}) {
        Builtin("matrix_set", {2.0, At(48, y, 24, 90)});
        Builtin("shader_set", {shader});
        Builtin("draw_sprite_ext", {sprite, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0});
        Builtin("shader_reset");
      }
      Script("scr_matrix_reset");
    });
    // Sprite 4 covers x 40..56, rows 24..40; its clear top-left quarter is x 40..48, rows 24..32.
    EXPECT_EQ(Rgb(px, 44, 27), (std::vector<int>{7, 0, 0})) << "red through the clear corner";
    EXPECT_EQ(Rgb(px, 52, 36), (std::vector<int>{0, 0, 7})) << "blue in front";
    EXPECT_EQ(Rgb(px, 36, 36), (std::vector<int>{7, 0, 0})) << "red beside it";
  }
}

}  // namespace renderer_pictures_test
