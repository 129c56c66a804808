// A frame recorded at the graphics device and drawn again by plain OpenGL gives the frame's own
// picture within 2 levels a channel: a small scene with what the game draws with (sprites
// through the batch, a user shader with a uniform block, a surface drawn into with depth and
// drawn back, alpha blending, a frozen vertex buffer), and the game's title room. The game's
// drawing goes on unharmed after a replay. Small targets can be left out of a replay, and its
// calls timed one by one.
#include "bench/support/FrameReplay.h"

#include "graphics/GraphicsBuiltins.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "library/buffer/BufferTable.h"
#include "testing/GameRun.h"

#include <string>
#include <vector>

namespace {

using shader_test::Call;
using shader_test::Def;

struct Picture {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
};

// The recorded frame's picture, and the replay's after one submit.
void RecordedAndReplayed(const FrameRecorder& recorder, Picture& game, Picture& replayed) {
  ASSERT_TRUE(recorder.Done());
  ASSERT_TRUE(recorder.FramePixels(game.pixels, game.w, game.h));
  FrameReplay replay(recorder);
  ASSERT_TRUE(replay.Prepare());
  replay.Submit();
  ASSERT_TRUE(replay.ReadPixels(replayed.pixels, replayed.w, replayed.h));
  EXPECT_EQ(replayed.w, game.w);
  EXPECT_EQ(replayed.h, game.h);
  // Submitted again and again, as a benchmark does, it draws the same frame.
  replay.Submit();
  replay.Submit();
  Picture third;
  ASSERT_TRUE(replay.ReadPixels(third.pixels, third.w, third.h));
  EXPECT_EQ(third.pixels, replayed.pixels);
  EXPECT_EQ(replay.ErrorCount(), 0u);
}

// A user program whose tint comes from a uniform block.
const char* const kTintVS = R"(#version 330 core
in vec3 in_Position;
in vec2 in_TextureCoord;
uniform mat4 kf_Matrices[5];
out vec2 uv;
void main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); uv = in_TextureCoord; }
)";
const char* const kTintPS = R"(#version 330 core
uniform sampler2D kf_BaseTexture;
layout(std140) uniform Tint { vec4 u_tint; };
in vec2 uv;
out vec4 c;
void main() { c = texture(kf_BaseTexture, uv) * u_tint; }
)";

class FrameReplayTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    shader_test::RegisterOnce();
    static const bool registered = [] {
      Builtins_Register_GpuStates();
      InitVertexFormatFunctions();
      InitVertexFunctions();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    VertexBuffer_DeleteAll();
    VertexFormat_FreeAll();
    Buffer_FreeAll();
    Shader_FreeAll();
    for (DeviceTexture* t : textures_) Texture_Release(t);
    BatchTest::TearDown();
  }

  DeviceTexture* Checker() {
    DeviceTexture* t = DeviceTexture_Create(4, 4, 1, 0, 6);
    uint32_t px[16];
    for (int i = 0; i < 16; ++i) px[i] = ((i + i / 4) % 2) ? 0xFF20C0F0u : 0x8040FF40u;
    EXPECT_TRUE(Graphics::CopySurface(t, 0, 0, 4, 4, px, sizeof px, 6));
    textures_.push_back(t);
    return t;
  }

  static void Rect(float x1, float y1, float x2, float y2, float z, uint32_t colour) {
    auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6));
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], z, colour};
  }
  static void Sprite(DeviceTexture* t, float x1, float y1, float x2, float y2, uint32_t colour = 0xFFFFFFFFu) {
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) v[i] = {xs[i] == x1 ? 0.0f : 1.0f, ys[i] == y1 ? 0.0f : 1.0f, colour, xs[i], ys[i], 0};
  }
  // A frozen buffer of one triangle in a format of its own (2D position, colour).
  static int FrozenTriangle() {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    const int fmt = int(Call("vertex_format_end").at(0));
    const int vb = int(Call("vertex_create_buffer").at(0));
    Call("vertex_begin", {vb, fmt});
    const double xy[3][2] = {{40, 36}, {62, 46}, {44, 47}};
    for (const auto& p : xy) {
      Call("vertex_position", {vb, p[0], p[1]});
      Call("vertex_colour", {vb, double(0xFF00FF), 0.75});
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Call("vertex_freeze", {vb}).at(0), 0);
    return vb;
  }

  // A 32 x 32 surface that the fixture frees.
  DeviceTexture* Surface(int flags) {
    DeviceTexture* t = DeviceTexture_Create(32, 32, 1, flags, 6);
    EXPECT_NE(t, nullptr);
    if (t) textures_.push_back(t);
    return t;
  }

  // The frame before ends, and the recorded one starts on the scene's background.
  void RecordNextFrame(FrameRecorder& recorder) {
    ASSERT_TRUE(End_Frame(true));
    inFrame_ = false;
    recorder.Arm();
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    Graphics_Clear(0xFF302010u, 1.0f, 7);
  }

  // `surface` as the target, cleared to `colour` and depth 1, with the depth test and writes on.
  static void DrawIntoWithDepth(DeviceTexture* surface, uint32_t colour) {
    RenderTarget_Push();
    RenderTarget_Set(0, surface);
    Graphics_Clear(colour, 1.0f, 7);
    Call("gpu_set_ztestenable", {1});
    Call("gpu_set_zwriteenable", {1});
  }

  // One frame of the scene; `surface` is drawn into with depth on, then drawn back.
  void Scene(DeviceTexture* checker, DeviceTexture* surface, int vb) {
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    Graphics_Clear(0xFF302010u, 1.0f, 7);
    DrawIntoWithDepth(surface, 0x00000000u);
    Rect(0, 0, 40, 30, -10, 0xFF0000FFu);
    Rect(20, 10, 64, 48, 10, 0xFF00FF00u);  // behind the red one where they overlap
    Call("gpu_set_ztestenable", {0});
    Call("shader_set", {0});
    Call("shader_set_uniform_f", {int(Call("shader_get_uniform", {0, "u_tint"}).at(0)), 1.0, 0.5, 0.25, 1.0});
    Sprite(checker, 0, 30, 30, 48);
    Call("shader_reset", {0});
    RenderTarget_Pop();
    Sprite(checker, 2, 2, 30, 30, 0xC0FFFFFFu);
    Sprite(surface, 32, 0, 64, 32, 0xE0FFFFFFu);
    Call("vertex_submit", {vb, 4, -1});
    VertexBuilder_Flush();
    ASSERT_TRUE(End_Frame(true));
    inFrame_ = false;
  }

  std::vector<DeviceTexture*> textures_;
};

TEST_F(FrameReplayTest, ASmallScenesFrameIsDrawnAgainWithinTwoLevels) {
  FrameRecorder& recorder = FrameRecorder::Install();
  // The replay draws into targets of their own, so the device does here: drawn into cells of
  // the cell atlas, the screen and the surface of this small scene may see a texel boundary
  // fall to the other side by a rounding.
  GLDevice_Switches().cellsForSmallTargets = false;
  Start(0xFF000000u);
  std::string error;
  ASSERT_TRUE(shader_test::LoadShaders({Def("sh_tint", kTintVS, kTintPS)}, &error)) << error;
  ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->compileError;
  DeviceTexture* checker = Checker();
  DeviceTexture* surface = Surface(kTextureCreateRenderTarget | kTextureCreateDepthBuffer);
  ASSERT_NE(surface, nullptr);
  const int vb = FrozenTriangle();
  ASSERT_TRUE(End_Frame(true));
  inFrame_ = false;

  // Armed inside a frame, the recording is of the next one all the same.
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "armed inside the frame before" : "armed between frames");
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Rect(0, 0, 64, 48, 0, 0xFF808080u);
    VertexBuilder_Flush();
    if (inside) recorder.Arm();
    ASSERT_TRUE(End_Frame(true));
    inFrame_ = false;
    if (!inside) recorder.Arm();
    EXPECT_FALSE(recorder.Done());

    Scene(checker, surface, vb);
    Picture game, replayed;
    RecordedAndReplayed(recorder, game, replayed);
    ASSERT_EQ(recorder.UnknownCount(), 0u);
    // The batch's draws, the vertex buffer's and the device's quad that shows the screen; the
    // user program; the back buffer, the screen, the surface and the checker.
    EXPECT_GE(recorder.DrawCount(), 5u);
    EXPECT_EQ(recorder.ProgramCount(), 1u);
    EXPECT_GE(recorder.TextureCount(), 4u);
    EXPECT_LE(FrameReplay_MaxDifference(game.pixels, replayed.pixels), 2) << log();
    // The scene is there: the clear, the blended sprite, the surface and the triangle differ.
    const uint32_t samples[] = {game.At(1, 40), game.At(4, 4), game.At(36, 4), game.At(50, 44)};
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) EXPECT_NE(samples[i], samples[j]) << i << " " << j;

    // The device's own state is as it was: the same scene again gives the same picture.
    Scene(checker, surface, vb);
    Picture again;
    again.pixels.assign(game.pixels.size(), 0);
    ASSERT_TRUE(Display_GetDevice()->ReadPixels(nullptr, 0, 0, game.w, game.h, again.pixels.data()));
    EXPECT_EQ(again.pixels, game.pixels);
  }
  EXPECT_EQ(log().find("OpenGL call failed"), std::string::npos) << log();
  GLDevice_Switches().cellsForSmallTargets = true;
}

// A surface the recorded frame draws into without clearing it, with the depth test on: what
// shows depends on the depth an earlier frame left there, so the replay starts from it too.
TEST_F(FrameReplayTest, ASurfaceTheFrameDoesNotClearKeepsTheDepthEarlierFramesLeft) {
  FrameRecorder& recorder = FrameRecorder::Install();
  Start(0xFF000000u);
  DeviceTexture* surface = Surface(kTextureCreateRenderTarget | kTextureCreateDepthBuffer);
  ASSERT_NE(surface, nullptr);
  // The earlier frame: a near rectangle on the surface's left half, its depth written.
  DrawIntoWithDepth(surface, 0xFF000000u);
  Rect(0, 0, 16, 32, -10, 0xFF0000FFu);
  VertexBuilder_Flush();
  RenderTarget_Pop();
  ASSERT_NO_FATAL_FAILURE(RecordNextFrame(recorder));
  RenderTarget_Push();
  RenderTarget_Set(0, surface);
  Rect(0, 0, 32, 32, 10, 0xFF00FF00u);  // farther: only where the earlier frame left depth 1
  Call("gpu_set_ztestenable", {0});
  VertexBuilder_Flush();
  RenderTarget_Pop();
  Sprite(surface, 0, 0, 32, 32);
  VertexBuilder_Flush();
  ASSERT_TRUE(End_Frame(true));
  inFrame_ = false;

  Picture game, replayed;
  RecordedAndReplayed(recorder, game, replayed);
  EXPECT_NE(game.At(4, 16), game.At(28, 16)) << "the earlier rectangle hides the later one on the left";
  EXPECT_LE(FrameReplay_MaxDifference(game.pixels, replayed.pixels), 2) << log();
}

// Replayed with the small targets left out, a surface keeps what the frame started with and
// the calls after it still draw what they drew; timed call by call, the replay draws the frame.
TEST_F(FrameReplayTest, ASmallTargetLeftOutKeepsItsTexelsAndEveryCallIsTimedOnce) {
  FrameRecorder& recorder = FrameRecorder::Install();
  Start(0xFF000000u);
  DeviceTexture* surface = Surface(kTextureCreateRenderTarget);
  ASSERT_NE(surface, nullptr);
  RenderTarget_Push();
  RenderTarget_Set(0, surface);
  Graphics_Clear(0xFF00FF00u, 1.0f, 7);  // the earlier frame leaves it green
  RenderTarget_Pop();
  ASSERT_NO_FATAL_FAILURE(RecordNextFrame(recorder));
  RenderTarget_Push();
  RenderTarget_Set(0, surface);
  Graphics_Clear(0xFF0000FFu, 1.0f, 7);
  Rect(0, 0, 16, 16, 0, 0xFFFF0000u);
  VertexBuilder_Flush();
  RenderTarget_Pop();
  Sprite(surface, 0, 0, 32, 32);
  Rect(40, 8, 60, 40, 0, 0xFF00FFFFu);
  VertexBuilder_Flush();
  ASSERT_TRUE(End_Frame(true));
  inFrame_ = false;

  Picture game, replayed;
  RecordedAndReplayed(recorder, game, replayed);
  ASSERT_LE(FrameReplay_MaxDifference(game.pixels, replayed.pixels), 2) << log();
  FrameReplay replay(recorder);
  ASSERT_TRUE(replay.Prepare());
  // The benchmark gives the recording's texture copies up once its replay is prepared: the
  // replay draws from its own (the left-out target's starting texels too), and no replay can be
  // prepared from the recording any more.
  recorder.DropTexels();
  EXPECT_FALSE(FrameReplay(recorder).Prepare());
  replay.LeaveOutTargetsUpTo(32);
  replay.Submit();
  Picture leftOut;
  ASSERT_TRUE(replay.ReadPixels(leftOut.pixels, leftOut.w, leftOut.h));
  // The sprite shows the green the frame started with, the rest is the frame's.
  const uint32_t green = leftOut.At(24, 24);
  EXPECT_GT(green >> 8 & 255, 200u);
  EXPECT_LT(green & 255, 50u);
  EXPECT_GT(game.At(24, 24) & 255, 200u) << "the frame's surface is red";
  for (const auto& [x, y] : {std::pair{50, 20}, std::pair{62, 2}, std::pair{36, 44}})
    EXPECT_EQ(leftOut.At(x, y), replayed.At(x, y)) << x << "," << y;

  replay.LeaveOutTargetsUpTo(0);
  std::vector<FrameReplayOpCost> costs;
  replay.SubmitTimingEachCall(costs);
  Picture timed;
  ASSERT_TRUE(replay.ReadPixels(timed.pixels, timed.w, timed.h));
  EXPECT_EQ(timed.pixels, replayed.pixels);
  ASSERT_FALSE(costs.empty());
  size_t intoSurface = 0, draws = 0;
  for (size_t i = 0; i < costs.size(); ++i) {
    EXPECT_EQ(costs[i].op, i);
    EXPECT_GE(costs[i].ms, 0.0);
    if (costs[i].width == 32 && costs[i].height == 32) ++intoSurface;
    if (std::string(costs[i].kind) == "draw" || std::string(costs[i].kind) == "quad") ++draws;
  }
  EXPECT_GE(intoSurface, 3u) << "its target, its clear and its rectangle";
  EXPECT_GE(draws, recorder.DrawCount());
  EXPECT_EQ(replay.ErrorCount(), 0u);
}

// The title room as the game shows it on its data, after its opening transition.
TEST(FrameReplayGame, TheTitleRoomsFrameIsDrawnAgainWithinTwoLevels) {
  FrameRecorder& recorder = FrameRecorder::Install();
  CGameRun game(KF_GAME_DATA, {"-realgraphics", "-fixedclock", "-displaysize", "1280x720"});
  ASSERT_TRUE(game.Loaded());
  bool menu = false;
  for (int i = 0; i < 900 && !menu; ++i) {
    ASSERT_TRUE(game.Step());
    menu = game.Instances("obj_main_menu").size() == 1;
  }
  ASSERT_TRUE(menu);
  ASSERT_TRUE(game.Step(60));
  recorder.Arm();
  ASSERT_TRUE(game.Step());
  Picture shown, replayed;
  RecordedAndReplayed(recorder, shown, replayed);
  EXPECT_EQ(recorder.UnknownCount(), 0u);
  EXPECT_GE(recorder.DrawCount(), 4u);
  // The pixelating program and the title's surfaces.
  EXPECT_GE(recorder.ProgramCount(), 1u);
  EXPECT_GE(recorder.TextureCount(), 3u);
  EXPECT_LE(FrameReplay_MaxDifference(shown.pixels, replayed.pixels), 2);
  // A picture, not one colour.
  size_t differing = 0;
  for (uint32_t p : shown.pixels) differing += p != shown.pixels[0];
  EXPECT_GT(differing, shown.pixels.size() / 4);
  ASSERT_TRUE(game.Step(2));
}

}  // namespace
