// The graphics state group as a data file's rules register it, and the two flush built-ins
// on the headless OpenGL device: a flushed draw is in the target before anything presents,
// and flushed textures come back on their next use.
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "script/FunctionTable.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using builtin_test::Call;

// The entries `InitGraphicsStateFunctions` appends, by name and count.
std::vector<std::pair<std::string, int>> Registered(int majorVersion) {
  const int32_t first = Function_Count();
  InitGraphicsStateFunctions(majorVersion, false);
  std::vector<std::pair<std::string, int>> out;
  for (int32_t i = first; i < Function_Count(); ++i) {
    const char* name = nullptr;
    TRoutine fn = nullptr;
    int32_t count = 0;
    Function_GetInfo(i, &name, &fn, &count);
    out.emplace_back(name ? name : "", count);
  }
  return out;
}

TEST(GraphicsStateRegistration, OrderCountsAndTheStartColourFollowTheDataRules) {
  const std::vector<std::pair<std::string, int>> head = {
      {"matrix_get", 1},
      {"matrix_set", 2},
      {"matrix_build_identity", 0},
      {"matrix_build", 9},
      {"matrix_build_lookat", 9},
      {"matrix_build_projection_ortho", 4},
      {"matrix_build_projection_perspective", 4},
      {"matrix_build_projection_perspective_fov", 4},
      {"matrix_multiply", 2},
      {"matrix_transform_vertex", 4},
      {"draw_texture_flush", 0},
      {"draw_flush", 0}};

  // Old rules: the twelve names alone, and the draw colour left as it was.
  Draw_ResetState();
  EXPECT_EQ(Registered(1), head);
  EXPECT_EQ(Draw_GetColour(), 0xFF000000u);

  // Newer rules: white, then the stack, the gpu_* and the light built-ins.
  const std::vector<std::pair<std::string, int>> all = Registered(2);
  ASSERT_EQ(all.size(), 102u);
  EXPECT_EQ((std::vector<std::pair<std::string, int>>(all.begin(), all.begin() + 12)), head);
  EXPECT_EQ(all[12], (std::pair<std::string, int>{"matrix_stack_push", 0}));
  EXPECT_EQ(all[17], (std::pair<std::string, int>{"matrix_stack_is_empty", 0}));
  EXPECT_EQ(all[18], (std::pair<std::string, int>{"gpu_set_blendenable", 1}));
  EXPECT_EQ(all[93], (std::pair<std::string, int>{"gpu_set_state", 1}));
  EXPECT_EQ(all[94], (std::pair<std::string, int>{"draw_light_define_ambient", 1}));
  EXPECT_EQ(all[101], (std::pair<std::string, int>{"draw_get_lighting", 0}));
  EXPECT_EQ(Draw_GetColour(), 0xFFFFFFFFu);
  EXPECT_EQ(Call("matrix_stack_is_empty"), std::vector<double>{1});
  Draw_ResetState();
}

class DrawFlush : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    static const bool registered = [] {
      InitGraphicsStateFunctions(2, false);
      return true;
    }();
    (void)registered;
    Draw_ResetState();
  }
  // The screen target as it is on the device now, without flushing the batch.
  std::vector<uint8_t> ReadUnflushed() {
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4, 0xCD);
    EXPECT_TRUE(device_->ReadPixels(Texture_GetScreenTarget()->gpu, 0, 0, kW, kH, px.data()));
    return px;
  }
  // A 4 x 4 quad of `t` at (x, y).
  static void Quad(DeviceTexture* t, float x, float y) {
    const float corners[8] = {x, y, x + 4, y, x + 4, y + 4, x, y + 4};
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Draw_EmitQuadUV(t, corners, 0, 0, 1, 1, white);
  }
};

TEST_F(DrawFlush, DrawFlushPutsThePendingDrawIntoTheTarget) {
  Start(0xFF000000u);
  Draw_SetColour(0x0000FFu);
  Draw_Rectangle(4, 4, 11, 11, false);
  EXPECT_EQ(At(ReadUnflushed(), 8, 8), 0xFF000000u);  // still waiting in the batch
  EXPECT_EQ(Call("draw_flush"), std::vector<double>{0});
  const std::vector<uint8_t> px = ReadUnflushed();
  EXPECT_EQ(At(px, 8, 8), 0xFF0000FFu);
  EXPECT_EQ(At(px, 20, 20), 0xFF000000u);
}

TEST_F(DrawFlush, TextureFlushReleasesAllButKeptTexturesWhichReloadOnUse) {
  Start(0xFF000000u);
  const std::vector<uint32_t> green(4 * 4, 0xFF00FF00u), blue(4 * 4, 0xFFFF0000u);
  DeviceTexture* page = DeviceTexture_CreateFromPixels(green.data(), green.size() * 4, 4, 4, nullptr, 6);
  DeviceTexture* kept = DeviceTexture_Create(4, 4, 0, kTextureCreateKept, 6);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(Graphics::CopySurface(kept, 4, 4, blue.data(), blue.size() * 4, 6));
  Quad(page, 0, 0);
  Quad(kept, 8, 0);
  EXPECT_EQ(Call("draw_texture_flush"), std::vector<double>{0});
  // The quads drawn before the flush are in the target; only the kept texture is resident.
  std::vector<uint8_t> px = ReadUnflushed();
  EXPECT_EQ(At(px, 1, 1), 0xFF00FF00u);
  EXPECT_EQ(At(px, 9, 1), 0xFFFF0000u);
  EXPECT_EQ(page->gpu, nullptr);
  EXPECT_FALSE(page->flags & kTextureResident);
  EXPECT_NE(kept->gpu, nullptr);
  EXPECT_NE(Texture_GetScreenTarget()->gpu, nullptr);
  // The flushed page is uploaded again from its pixel copy when it is drawn next.
  Quad(page, 16, 0);
  px = Read();
  EXPECT_EQ(At(px, 17, 1), 0xFF00FF00u);
  EXPECT_NE(page->gpu, nullptr);
  Texture_Release(page);
  Texture_Release(kept);
}

}  // namespace
