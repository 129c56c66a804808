// Text tracks of sequence elements drawn from evaluation nodes on the headless device in the
// default font: the node's colour, the frame box clip through the stencil, the states put back.
#include "runner/sequence/SequenceDrawText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "animation/SequenceEval.h"
#include "animation/SequenceKeysTestSupport.h"
#include "drawing/fonts/Font.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runner/sequence/SequenceDraw.h"
#include "runner/sequence/SequenceDrawTestSupport.h"
#include "runtime/memory/MemoryManager.h"

namespace {

constexpr uint32_t kFrameSizeBit = 1u << kParamFrameSize;
// Wider and taller than any box below.
constexpr const char* kLongText = "HHHHHHHHHH HHHHHHHHHH HHHHHHHHHH HHHHHHHHHH HHHHHHHHHH";

// AddText pushes its track and its node to the front of their lists together, so after several
// calls the first node still belongs to the first track.
class SequenceDrawText : public SequenceDrawTest {
 protected:
  void TearDown() override {
    // Texts and fonts are freed before the base fixture tears its own state down.
    Text_FreeAll();
    Font_FreeAll();
    SequenceDrawTest::TearDown();
  }
  // One text track with a key over the whole sequence, its node at (x, y).
  TrackEvalNode* AddText(const char* text, bool wrap, float x = 0, float y = 0) {
    auto* track = new CSequenceTextTrack();
    SequenceTest_AddKeySpan(track, 0, 10, false, [&](CTextTrackKey* k) {
      // A null text stays null, so a key without text can be tested apart from one with an empty
      // string.
      k->m_text = text ? MemStrDup(text) : nullptr;
      k->m_wrap = wrap;
    });
    seq->AddTrackFront(track);
    auto* node = new TrackEvalNode();
    GC_AddRoot(node);
    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal, which gives an identity matrix;
    // elements 12 and 13 then hold the translation.
    for (int i = 0; i < 16; ++i) node->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    node->matrix[12] = x;
    node->matrix[13] = y;
    node->m_pNext = static_cast<TrackEvalNode*>(inst->m_pEvalNodes);
    inst->m_pEvalNodes = node;
    return node;
  }
  static void SetBox(TrackEvalNode* node, float w, float hgt) {
    // Without this bit in setMask the frame size counts as not set, whatever the two fields hold.
    node->setMask |= kFrameSizeBit;
    node->frameSizeX = w;
    node->frameSizeY = hgt;
  }
  void Draw() { SequenceDraw_Element<TrackEvalNode>(nullptr, &element); }
  // Pixels in [x1, x2] x [y1, y2] that are not the background.
  static int Lit(const std::vector<uint8_t>& px, int x1, int y1, int x2, int y2) {
    // Both ends are included: 6 .. 26 by 4 .. 34 is 21 * 31 = 651 pixels, from which the black
    // ones are taken away.
    return (x2 - x1 + 1) * (y2 - y1 + 1) - CountIn(px, x1, y1, x2, y2, kBlack);
  }
  // The brightest red, green and blue over the screen.
  static std::array<int, 3> Brightest(const std::vector<uint8_t>& px) {
    // Each channel has its own maximum, so the three values may come from different pixels. The
    // maximum is used because glyph edges can be dimmer than the text colour.
    std::array<int, 3> top{};
    for (size_t i = 0; i < px.size(); i += 4)
      for (int c = 0; c < 3; ++c) top[c] = std::max(top[c], int(px[i + c]));
    return top;
  }
  int StencilAt(int x, int y) {
    // Starts at a value other than 0, so a read that wrote nothing is not mistaken for a cleared
    // stencil.
    uint8_t v = 0xCD;
    EXPECT_TRUE(device_->ReadStencil(Texture_GetScreenTarget()->gpu, x, y, &v));
    return v;
  }
  static std::array<uint32_t, kTextClipStateCount> ClipStates() {
    std::array<uint32_t, kTextClipStateCount> v{};
    for (int i = 0; i < kTextClipStateCount; ++i) v[i] = RenderStates().GetRenderState(kTextClipStates[i]);
    return v;
  }
};

TEST_F(SequenceDrawText, TextTakesTheNodeColourAndAlpha) {
  // Colours carry red in the low byte, which is why blend 0xFFFF0000 comes out blue. The node's
  // add is applied to its alpha before the element's alpha: in the last case (0.25 + 0.25) * 0.5 =
  // 0.25, and 255 * 0.25 is about 63.
  struct Case {
    const char* name;
    std::array<float, 4> multiply, add;
    uint32_t blend;
    float alpha;
    std::array<int, 3> brightest;
  } cases[] = {
      {"white", {1, 1, 1, 1}, {0, 0, 0, 0}, 0xFFFFFFFFu, 1, {255, 255, 255}},
      {"multiply keeps red", {1, 0, 0, 1}, {0, 0, 0, 0}, 0xFFFFFFFFu, 1, {255, 0, 0}},
      {"add gives green", {0, 0, 0, 1}, {0, 1, 0, 0}, 0xFFFFFFFFu, 1, {0, 255, 0}},
      {"element blend is blue", {1, 1, 1, 1}, {0, 0, 0, 0}, 0xFFFF0000u, 1, {0, 0, 255}},
      {"half alpha", {1, 1, 1, 0.5f}, {0, 0, 0, 0}, 0xFFFFFFFFu, 1, {127, 127, 127}},
      {"element alpha times node alpha", {1, 1, 1, 0.25f}, {0, 0, 0, 0.25f}, 0xFFFFFFFFu, 0.5f, {63, 63, 63}},
  };
  TrackEvalNode* node = AddText("HH", false, 4, 4);
  for (const Case& c : cases) {
    std::copy(c.multiply.begin(), c.multiply.end(), node->colormultiply);
    std::copy(c.add.begin(), c.add.end(), node->coloradd);
    element.m_blend = c.blend;
    element.m_alpha = c.alpha;
    // Brightest looks at the whole screen, so text left from the case before would hide a darker
    // result.
    Graphics_Clear(kBlack, 1.0f, 7);
    Draw();
    const std::array<int, 3> got = Brightest(Read());
    // The tolerance takes up rounding to bytes, as in 255 * 0.5 = 127.5.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.brightest[ch], 2) << c.name << " channel " << ch;
  }
}

TEST_F(SequenceDrawText, NoKeyOrNoTextDrawsNothing) {
  AddText(nullptr, false);
  AddText("", true);
  // The screen is not cleared between the two draws, so the single check at the end covers both.
  Draw();
  inst->m_headPosition = 12;  // past every key
  AddText("HH", false);
  Draw();
  EXPECT_EQ(Lit(Read(), 0, 0, kW - 1, kH - 1), 0);
}

TEST_F(SequenceDrawText, WrapOffIsNeverClipped) {
  TrackEvalNode* node = AddText("HHHHHHHHHH\nHHHHHHHHHH\nHHHHHHHHHH", false, 2, 2);
  // The node stands at (2, 2), so even with the extra pixel of the clip box an 8 x 8 frame would
  // end at pixel 10. The checks start at 12, where only unclipped text can reach.
  SetBox(node, 8, 8);
  Draw();
  const auto px = Read();
  EXPECT_GT(Lit(px, 12, 0, kW - 1, kH - 1), 0);  // right of the box
  EXPECT_GT(Lit(px, 0, 12, kW - 1, kH - 1), 0);  // below it
  EXPECT_EQ(TextClip_Depth(), 0);
  EXPECT_EQ(RenderStates().GetRenderState(kRsStencilEnable), 0u);
}

TEST_F(SequenceDrawText, WrapOnIsClippedToItsBoxUnderTheNodeMatrix) {
  TrackEvalNode* node = AddText(kLongText, true, 6, 4);
  SetBox(node, 20, 30);  // pixels 6 .. 26 by 4 .. 34
  Draw();
  const auto px = Read();
  // Makes sure a good part of the text survives; the four checks below would also pass on an empty
  // screen.
  EXPECT_GT(Lit(px, 6, 4, 26, 34), 40);
  EXPECT_EQ(Lit(px, 0, 0, kW - 1, 3), 0);
  EXPECT_EQ(Lit(px, 0, 35, kW - 1, kH - 1), 0);
  EXPECT_EQ(Lit(px, 0, 0, 5, kH - 1), 0);
  EXPECT_EQ(Lit(px, 27, 0, kW - 1, kH - 1), 0);
  // The stencil is left clear for what is drawn next, under the glyphs too.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(StencilAt(x, y), 0) << x << "," << y;
}

// Kept outside the test so that the observer lambda needs no capture.
bool g_stencilUsed = false;

// The text is measured first and the boxes are derived from that, so the test does not depend on
// the glyph sizes of the font. If the text were 20 wide, a box of 18 would leave it unclipped and
// one of 17 would clip it; height follows the same rule on its own.
TEST_F(SequenceDrawText, WrapOnClipsOnlyPastTwoPixelsOfOverflow) {
  // Measures in the default font, the one the track's text is drawn in.
  Text_SetFont(-1);
  TextBlock block;
  float widest = 0, height = 0;
  Text_LayoutBlock("HH", block, 40, 40, 0, true, 0, 0, 0, &widest, &height);
  struct Case {
    float w, h;
    bool clipped;
  } cases[] = {
      {widest - 2, height - 2, false},
      {widest - 3, height - 2, true},
      {widest - 2, height - 3, true},
  };
  TrackEvalNode* node = AddText("HH", true);
  RenderState_SetFlushObserver([](int stage, int index, uint32_t value) {
    if (stage == -1 && index == kRsStencilEnable && value == 1) g_stencilUsed = true;
  });
  for (const Case& c : cases) {
    SetBox(node, c.w, c.h);
    g_stencilUsed = false;
    Draw();
    // The pixels are thrown away; the read is there so that the draw's states have reached the
    // observer before the flag is checked.
    Read();
    EXPECT_EQ(g_stencilUsed, c.clipped) << c.w << " x " << c.h;
  }
  // Left in place, the observer would go on being called by later tests.
  RenderState_SetFlushObserver(nullptr);
}

// NaN and 1e20 cannot be converted to an int and must leave the text visible, as if no frame were
// given. The huge negative size behaves differently and hides the text. In all three cases the
// clip records must balance.
TEST_F(SequenceDrawText, FrameSizesNoIntHoldsAreNoFrame) {
  TrackEvalNode* node = AddText("HH", true);
  struct Case {
    float side;
    bool drawn;  // a box below the text clips it all away
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), true}, {1e20f, true}, {-1e20f, false}};
  for (const Case& c : cases) {
    SetBox(node, c.side, c.side);
    Graphics_Clear(kBlack, 1.0f, 7);
    Draw();
    EXPECT_EQ(Lit(Read(), 0, 0, kW - 1, kH - 1) > 0, c.drawn) << c.side;
    EXPECT_EQ(TextClip_Depth(), 0);
  }
}

TEST_F(SequenceDrawText, StatesFontAndDrawColourComeBack) {
  // The two rows differ in all but the second value, so putting back fixed defaults instead of the
  // saved states would fail at least one of them.
  struct Case {
    const char* name;
    std::array<uint32_t, kTextClipStateCount> before;  // in the order of kTextClipStates
  } cases[] = {
      {"alpha test off", {9, 0, 6, 1, 15, 1, 0, 0, 8}},
      {"alpha test on", {3, 0, 8, 2, 7, 0, 1, 10, 7}},
  };
  TrackEvalNode* node = AddText(kLongText, true, 0, 0);
  SetBox(node, 30, 30);
  for (const Case& c : cases) {
    for (int i = 0; i < kTextClipStateCount; ++i) RenderStates().SetRenderState(kTextClipStates[i], c.before[i]);
    Draw_SetColour(0x123456u);
    Draw_SetAlpha(0.25f);
    // Read back rather than compared with the literals above, so a conversion inside the setters
    // cannot matter.
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    const int32_t font = Text_GetFont();
    Graphics_Clear(kBlack, 1.0f, 7);
    Draw();
    const auto px = Read();
    EXPECT_GT(Lit(px, 0, 0, 30, 30), 0) << c.name;
    EXPECT_EQ(Lit(px, 31, 0, kW - 1, kH - 1), 0) << c.name;
    EXPECT_EQ(Lit(px, 0, 31, kW - 1, kH - 1), 0) << c.name;
    EXPECT_EQ(ClipStates(), c.before) << c.name;
    EXPECT_EQ(Draw_GetColour(), colour) << c.name;
    EXPECT_EQ(Draw_GetAlpha(), alpha) << c.name;
    EXPECT_EQ(Text_GetFont(), font) << c.name;
    EXPECT_EQ(TextClip_Depth(), 0) << c.name;
    EXPECT_EQ(RenderStates().StackDepth(), 0) << c.name;
  }
}

// A clip box is fixed at the moment of TextClip_Begin, and a nested one only narrows the area
// already open. Filling the whole screen afterwards makes the open area visible as lit pixels.
TEST_F(SequenceDrawText, NestedClipRecordsClipToTheInnerBoxThenTheOuter) {
  const auto before = ClipStates();
  Draw_SetColour(0xFFFFFFFFu);
  TextClip_Begin(30, 30);  // pixels 0 .. 30
  Matrix world, moved;
  Graphics_GetMatrix(kMatrixWorld, &world);
  moved = world;
  // Moves the inner box to (10, 10), where its size of 5 plus the extra pixel covers 6 x 6 = 36
  // pixels.
  moved.m[12] = moved.m[13] = 10;
  Graphics_SetMatrix(kMatrixWorld, moved);
  TextClip_Begin(5, 5);  // pixels 10 .. 15
  // Putting the matrix back does not move the inner clip, which was placed when it began.
  Graphics_SetMatrix(kMatrixWorld, world);
  EXPECT_EQ(TextClip_Depth(), 2);
  Draw_Rectangle(0, 0, kW - 1, kH - 1, false);
  auto px = Read();
  EXPECT_EQ(Lit(px, 10, 10, 15, 15), 36);
  // The same count over the whole screen shows that nothing was lit outside the inner box.
  EXPECT_EQ(Lit(px, 0, 0, kW - 1, kH - 1), 36);

  TextClip_End();
  EXPECT_EQ(TextClip_Depth(), 1);
  Graphics_Clear(kBlack, 1.0f, 1);  // colour only: the stencil stays
  Draw_Rectangle(0, 0, kW - 1, kH - 1, false);
  px = Read();
  EXPECT_GT(Lit(px, 0, 0, 30, 30), 0);
  EXPECT_EQ(Lit(px, 31, 0, kW - 1, kH - 1), 0);
  EXPECT_EQ(Lit(px, 0, 31, kW - 1, kH - 1), 0);

  TextClip_End();
  EXPECT_EQ(TextClip_Depth(), 0);
  EXPECT_EQ(ClipStates(), before);
  TextClip_End();  // nothing open: no change
  EXPECT_EQ(ClipStates(), before);
}

TEST(TextClipRestore, MarkedStatesAreLeftAlone) {
  RenderState_Reset();
  TextClipRecord record;
  // Even entries hold i + 1 and odd ones the marker: state 2 must become 3, while state 3 must
  // keep its 100.
  for (int i = 0; i < kTextClipStateCount; ++i) record.values[i] = i % 2 ? kTextClipNotSaved : uint32_t(i + 1);
  // 100 lies outside the restored values 1 .. 9, so a state that was left alone cannot be taken
  // for one that was set.
  for (int i = 0; i < kTextClipStateCount; ++i) RenderStates().SetRenderState(kTextClipStates[i], 100);
  RenderStates_Restore(record);
  for (int i = 0; i < kTextClipStateCount; ++i)
    EXPECT_EQ(RenderStates().GetRenderState(kTextClipStates[i]), i % 2 ? 100u : uint32_t(i + 1)) << i;
  // This test has no fixture to clean up after it, so it resets the states itself.
  RenderState_Reset();
}

}  // namespace
