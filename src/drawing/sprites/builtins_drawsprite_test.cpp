// Sprite, surface and text drawing built-ins: sub-image defaults, the checks and their
// messages, and the pixels they draw through the headless device.
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltinsTestSupport.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <memory>

namespace builtins_drawsprite_test {

using builtin_test::Call;

namespace {

// Red sits in the lowest byte and alpha in the highest, so kRed is 0xFF0000FF and kBlue is
// 0xFFFF0000.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Indexed by frame number, so the colour found on screen tells which frame was drawn.
constexpr uint32_t kFrameColours[4] = {kRed, kGreen, kBlue, kWhite};

// The access hooks read these three at call time, so a test changes the instance or the room just
// by assigning them.
float g_imageIndex = 0;
int32_t g_selfSprite = -1;
bool g_hasRoom = false;

// A stand-in self: the access hooks never look inside it.
CInstance* FakeSelf() {
  // Static, so the address is non-null and stays the same across calls.
  static int dummy;
  return reinterpret_cast<CInstance*>(&dummy);
}

// Calls a built-in by name with a chosen self, passing every argument as a real.
void CallAs(CInstance* self, const char* name, std::vector<double> args) {
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin(name), &n, &f, &count);
  // A failed assertion leaves only this helper, so the calling test goes on after it.
  ASSERT_NE(f, nullptr) << name;
  std::vector<RValue> a(args.size());
  for (size_t i = 0; i < args.size(); ++i) RValue_SetReal(&a[i], args[i]);
  RValue result;
  RValue_SetUndefined(&result);
  f(result, self, self, static_cast<int>(a.size()), a.data());
  // The arguments are plain reals and hold nothing to release; only the result may.
  RValue_Destroy(&result);
}

// Sprite 1 has four 4 x 4 frames (red, green, blue, white); slot 0 is empty.
class DrawSpriteBuiltins : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    RegisterGraphicsOnce();
    DrawInstanceAccess access;
    // Returns true even when g_selfSprite is -1, so draw_self gets past the hook and fails on the
    // sprite's existence instead.
    access.instance = [](CInstance*, int32_t* sprite, SpriteInstanceDraw* d) {
      *sprite = g_selfSprite;
      *d = {30, 30, 1, 1, 0, 0xFFFFFF, 1, g_imageIndex};
      return true;
    };
    // The size is written either way; only the return value says whether there is a room.
    access.roomSize = [](int32_t* w, int32_t* h) {
      *w = kW, *h = kH;
      return g_hasRoom;
    };
    Draw_SetInstanceAccess(access);
    // These globals outlive a test, so each one starts from the same values.
    g_imageIndex = 0, g_selfSprite = -1, g_hasRoom = false;
    Start();
    Surface_InstallHooks();
    // Without this, scaled frames could blend with their neighbours in the strip, and the exact
    // colour counts would fail.
    Graphics_SetInterpolation(false);
    std::vector<uint8_t> px(16 * 4 * 4);
    // Builds one 16 x 4 strip with the frames side by side. x / 4 picks the frame, so x = 5 is
    // green, and byte k takes bits 8k and up, which stores red first and alpha last.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x)
        for (int k = 0; k < 4; ++k) px[(size_t(y) * 16 + x) * 4 + k] = uint8_t(kFrameColours[x / 4] >> (8 * k));
    const int page = Texture_AddFromPixels(16, 4, px.data(), px.size(), 6);
    // Entry i covers the 4 x 4 block that starts at x = 4 * i, so frame 2 begins at 8.
    for (int i = 0; i < 4; ++i) tpes_[i] = TPE{int16_t(4 * i), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
    TPE_RegisterRange(tpes_, 4);  // as the game data's page entries are
    auto* s = new CSprite();
    s->m_name = "spr_test";
    s->m_width = s->m_height = 4;
    s->m_frameCount = 4;
    // The sprite keeps pointers into this fixture, so it must be gone before the fixture is;
    // Sprite_Reset in TearDown sees to that.
    for (TPE& t : tpes_) s->m_frames.push_back(&t);
    s->ComputeRadius();
    // Makes slots 0 and 1. Slot 0 stays empty and serves as the sprite that does not exist.
    Sprite_Resize(2);
    Sprite_Set(1, s);
    sprite_ = s;
  }
  // draw_text makes the default font on this fixture's device: it goes before the textures do.
  void TearDown() override {
    while (Surface_StackCount() > 0) Surface_PopTarget();
    Text_FreeAll();
    Surface_FreeAllTextures();
    Sprite_Reset();
    // The hooks are global, so they are emptied to keep them from reaching a later test.
    Draw_SetInstanceAccess(DrawInstanceAccess{});
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // The colour of the 4 x 4 block at (x, y), or 0 when it is not one colour.
  uint32_t Block(const std::vector<uint8_t>& px, int x, int y) {
    // The block's first pixel sets the colour that all 16 must match. Zero cannot be mistaken for
    // an expected colour, because even kBlack has its alpha bits set.
    const uint32_t c = At(px, x, y);
    return CountIn(px, x, y, x + 3, y + 3, c) == 16 ? c : 0;
  }

  TPE tpes_[4];
  CSprite* sprite_ = nullptr;
};

TEST_F(DrawSpriteBuiltins, SubImageDefaultsFollowTheInstance) {
  g_imageIndex = 2.5f;
  CallAs(FakeSelf(), "draw_sprite", {1, -1, 0, 0});       // 2.5 truncates to frame 2
  // An explicit sub-image of 1 stays frame 1, whatever the instance's image index is.
  CallAs(FakeSelf(), "draw_sprite", {1, 1, 8, 0});
  CallAs(FakeSelf(), "draw_sprite_part", {1, -1, 0, 0, 4, 4, 16, 0});  // floor: 2
  // -2 + 4 = 2: this frame comes from wrapping over the four frames and not from the image index.
  CallAs(FakeSelf(), "draw_sprite_part", {1, -2, 0, 0, 4, 4, 24, 0});  // wraps to frame 2
  g_imageIndex = 3;
  CallAs(FakeSelf(), "draw_sprite_stretched", {1, -1, 32, 0, 8, 8});
  std::vector<uint8_t> px = Read();
  EXPECT_EQ(Block(px, 0, 0), kBlue);
  EXPECT_EQ(Block(px, 8, 0), kGreen);
  EXPECT_EQ(Block(px, 16, 0), kBlue);
  EXPECT_EQ(Block(px, 24, 0), kBlue);
  // The 4 x 4 frame is stretched to 8 x 8, so 64 white pixels.
  EXPECT_EQ(CountIn(px, 32, 0, 39, 7, kWhite), 64);
  EXPECT_TRUE(errors().empty());
}

TEST_F(DrawSpriteBuiltins, DrawSelfAndExtUseTheInstance) {
  g_selfSprite = 1;
  g_imageIndex = 1;
  CallAs(FakeSelf(), "draw_self", {});
  // The drawing instance must be null again once the draw is over.
  EXPECT_EQ(Draw_GetDrawingInstance(), nullptr);
  CallAs(FakeSelf(), "draw_sprite_ext", {1, 0, 0, 0, 2, 2, 0, 0xFFFFFF, 1});
  EXPECT_EQ(Draw_GetDrawingInstance(), nullptr);
  std::vector<uint8_t> px = Read();
  // (30, 30) is the position that the access hook gives for self.
  EXPECT_EQ(Block(px, 30, 30), kGreen);
  // A scale of 2 turns the 4 x 4 frame into 8 x 8 pixels, and the explicit sub-image 0 makes them
  // red although the image index is 1.
  EXPECT_EQ(CountIn(px, 0, 0, 7, 7, kRed), 64);
  // The hook still answers, but -1 names no sprite, so draw_self reports it as missing.
  g_selfSprite = -1;
  CallAs(FakeSelf(), "draw_self", {});
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Trying to draw non-existing sprite.");
}

TEST_F(DrawSpriteBuiltins, RefusalsAndMissingThings) {
  const struct {
    int kind;
    const char* name;
    std::vector<double> args;
    const char* message;
    bool draws;  // only the tiled built-in goes on to draw here
  } cases[] = {
      {SPRITE_BITMAP, "draw_sprite", {0, 0, 0, 0}, "Trying to draw non-existing sprite.", false},
      {SPRITE_BITMAP, "draw_sprite_pos", {0, 0, 0, 0, 4, 0, 4, 4, 0, 4, 1}, "Trying to draw non-existing sprite.", false},
      {SPRITE_VECTOR, "draw_sprite_part", {1, 0, 0, 0, 4, 4, 0, 0}, "draw_sprite_part: not supported for vector sprites",
       false},
      {SPRITE_SKELETAL, "draw_sprite_general", {1, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1},
       "draw_sprite_general: not supported for skeleton based sprites", false},
      {SPRITE_SKELETAL, "draw_sprite_stretched", {1, 0, 0, 0, 4, 4},
       "draw_sprite_stretched: not supported for skeleton based sprites", false},  // the frame drawing refuses
      {SPRITE_BITMAP, "draw_surface", {99, 0, 0}, "Trying to use non-existing surface.", false},
      {SPRITE_BITMAP, "draw_surface_part", {99, 0, 0, 4, 4, 0, 0}, "Trying to use non-existing surface.", false},
  };
  for (const auto& c : cases) {
    errors().clear();
    // Changes sprite 1 only; the cases that use sprite 0 or surface 99 fail before any kind is
    // looked at.
    sprite_->m_kind = c.kind;
    // Cleared for every case, so the block at (0, 0) shows what this call alone drew.
    Graphics_Clear(kBlack, 1.0f, 7);
    CallAs(nullptr, c.name, c.args);
    ASSERT_EQ(errors().size(), 1u) << c.name;
    EXPECT_EQ(errors()[0], c.message);
    std::vector<uint8_t> px = Read();
    EXPECT_EQ(Block(px, 0, 0), c.draws ? kRed : kBlack) << c.name;
  }
  // The tiling checks below need an ordinary sprite again, not the kind left by the last case.
  sprite_->m_kind = SPRITE_BITMAP;
  // No room: tiling draws nothing and says nothing.
  errors().clear();
  Graphics_Clear(kBlack, 1.0f, 7);
  CallAs(nullptr, "draw_sprite_tiled", {1, 0, 0, 0});
  EXPECT_EQ(CountIn(Read(), 0, 0, kW - 1, kH - 1, kBlack), kW * kH);
  EXPECT_TRUE(errors().empty());
  g_hasRoom = true;
  CallAs(nullptr, "draw_sprite_tiled", {1, 1, 2, 2});
  std::vector<uint8_t> px = Read();
  // Tiles also fill the two rows above and the two columns left of (2, 2), so every pixel is
  // green.
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kGreen), kW * kH);
}

TEST_F(DrawSpriteBuiltins, SurfacesDrawTheirPixels) {
  const int32_t id = Surface_Create(8, 8, -1, 6);
  std::vector<uint32_t> red(64, kRed);
  // Fills the surface's texture directly, so its content does not depend on the drawing code under
  // test.
  Texture_WritePixels(red.data(), Surface_GetDeviceTexture(id), 0, 0, 8, 8);
  CallAs(nullptr, "draw_surface", {double(id), 0, 0});
  CallAs(nullptr, "draw_surface_stretched_ext", {double(id), 16, 0, 16, 16, 0x00FF00, 1});
  CallAs(nullptr, "draw_surface_part", {double(id), 0, 0, 4, 4, 40, 0});
  std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, 7, 7, kRed), 64);
  // Red has no green and green has no red, so each colour channel multiplies to 0 and only the
  // alpha stays.
  EXPECT_EQ(CountIn(px, 16, 0, 31, 15, 0xFF000000u), 256);  // red times green
  EXPECT_EQ(CountIn(px, 40, 0, 43, 3, kRed), 16);
  // x = 44 is the first column past the 4 pixel wide part and must keep the background.
  EXPECT_EQ(At(px, 44, 0), kBlack);
  EXPECT_TRUE(errors().empty());
}

TEST_F(DrawSpriteBuiltins, DirectEntriesBehaveAsTheBuiltins) {
  // Red is neither clamped nor cut to a byte: 300 comes back whole.
  EXPECT_EQ(Direct_make_colour_rgb(300, 0, 0), 300);
  // Blue is the third byte from the bottom, so 0x123456 gives 0x12.
  EXPECT_EQ(Direct_colour_get_blue(0x123456), 0x12);
  g_imageIndex = 2.7f;
  Direct_draw_sprite(FakeSelf(), 1, -1, 0, 0);
  Direct_draw_sprite_ext(FakeSelf(), 1, 1, 8, 0, 1, 1, 0, 0xFFFFFFFFu, 1);
  // Any negative number means the image index here, so -3 gives 2.7 truncated to 2. Had it wrapped
  // over the four frames, it would be 1, which is green and not blue.
  Direct_draw_sprite_part(FakeSelf(), 1, -3, 0, 0, 4, 4, 16, 0);
  std::vector<uint8_t> px = Read();
  EXPECT_EQ(Block(px, 0, 0), kBlue);
  EXPECT_EQ(Block(px, 8, 0), kGreen);
  EXPECT_EQ(Block(px, 16, 0), kBlue);
  Direct_draw_sprite(nullptr, 0, 0, 0, 0);
  // The valid calls above reported nothing, so this is the only error.
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Unable to render sprite 0\n");
}

TEST_F(DrawSpriteBuiltins, SpriteTexturesAndTheirCoordinates) {
  const std::vector<double> uvs = Call("sprite_get_uvs", {1, 1});
  // Frame 1 covers pixels 4 to 8 of a 16 pixel wide page: 4 / 16 = 0.25 and 8 / 16 = 0.5. It takes
  // the full height, so the vertical range is 0 to 1.
  EXPECT_EQ(uvs, (std::vector<double>{0.25, 0, 0.5, 1, 0, 0, 1, 1}));
  // 5 wraps over four frames to 1, so the coordinates are the same.
  EXPECT_EQ(Call("sprite_get_uvs", {1, 5}), uvs);  // wrapped into the frames
  // The texture value of a frame is its page entry, which texture_get_uvs reads back.
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("sprite_get_texture"), &n, &f, &count);
  RValue a[2], r;
  RValue_SetReal(&a[0], 1);
  RValue_SetReal(&a[1], 1);
  RValue_SetUndefined(&r);
  f(r, nullptr, nullptr, 2, a);
  ASSERT_EQ(RValue_GetKind(&r), VALUE_PTR);
  // The value points at the fixture's own page entry, not at a copy.
  EXPECT_EQ(r.m_ptr, &tpes_[1]);
  Function_GetInfo(Function_FindBuiltin("texture_get_uvs"), &n, &f, &count);
  RValue back;
  RValue_SetUndefined(&back);
  f(back, nullptr, nullptr, 1, &r);
  ASSERT_EQ(RValue_GetKind(&back), VALUE_ARRAY);
  // Element 2 is the right edge, 0.5 for this frame. The default would be 1, so this shows that
  // the entry was really read.
  EXPECT_EQ(back.m_pArray->m_pElements[2].m_real, 0.5);
  // Releases the array before the same variable takes another result.
  RValue_Destroy(&back);
  const std::vector<double> defaults{0, 0, 1, 1, 0, 0, 1, 1};
  EXPECT_EQ(Call("texture_get_uvs", {-1}), defaults);
  // A page entry the runner does not know, or a number that names nothing, is never read.
  TPE stray = tpes_[1];
  r.m_ptr = &stray;
  f(back, nullptr, nullptr, 1, &r);
  ASSERT_EQ(RValue_GetKind(&back), VALUE_ARRAY);
  EXPECT_EQ(back.m_pArray->m_pElements[2].m_real, 1);
  RValue_Destroy(&back);
  EXPECT_EQ(Call("texture_get_uvs", {1e12}), defaults);
  EXPECT_EQ(Call("texture_get_uvs", {-5}), defaults);
  sprite_->m_kind = SPRITE_SKELETAL;
  EXPECT_EQ(Call("sprite_get_texture", {1, 0}), std::vector<double>{-1});
  Call("sprite_get_uvs", {1, 0});
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_EQ(errors()[0], "sprite_get_texture: not supported for skeleton based sprites");
  EXPECT_EQ(errors()[1], "sprite_get_uvs: not supported for vector sprites");
  // Back to a bitmap sprite before TearDown.
  sprite_->m_kind = SPRITE_BITMAP;
}

TEST_F(DrawSpriteBuiltins, TextStateAndText) {
  const int32_t index = Function_FindBuiltin("draw_get_font");
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(index, &n, &f, &count);
  RValue r;
  RValue_SetUndefined(&r);
  f(r, nullptr, nullptr, 0, nullptr);
  // A font comes back as a reference even when none is set.
  EXPECT_EQ(RValue_GetKind(&r), VALUE_REF);
  EXPECT_EQ(r.m_bits >> 32, 0x01000007u);
  // 4294967295 is -1 read as unsigned: no font is set yet.
  EXPECT_EQ(static_cast<uint32_t>(r.m_bits), 4294967295u);
  Call("draw_set_halign", {2});
  EXPECT_EQ(Call("draw_get_halign")[0], 2);
  Call("draw_set_valign", {7});
  // 7 is not kept as the vertical alignment; it reads back as 0.
  EXPECT_EQ(Call("draw_get_valign")[0], 0);
  // Undoes the alignment of 2 before text is drawn at x = 0.
  Call("draw_set_halign", {0});
  Call("draw_set_colour", {0xFFFFFF});
  // The text argument is the number 12, so this also covers turning a number into text.
  Call("draw_text", {0, 0, 12});
  std::vector<uint8_t> px = Read();
  // Only asks that some pixel is no longer black; the shapes of the glyphs are not checked.
  EXPECT_GT(kW * kH - CountIn(px, 0, 0, kW - 1, kH - 1, kBlack), 0);
}

}  // namespace

}  // namespace builtins_drawsprite_test
