// Sequence elements drawn from filled evaluation nodes through the headless device: node
// matrices place graphic tracks, hidden tracks keep the nodes aligned, image indices pick frames.
#include "runner/sequence/SequenceDraw.h"
#include "runner/sequence/SequenceDrawTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "animation/SequenceKeysTestSupport.h"
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/display/Display.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "layers/ParticleTestSupport.h"
#include "testing/ScriptTestSupport.h"

namespace SequenceDraw_test {

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kYellow = 0xFF00FFFFu;

// A node with the evaluation's field names.
class TestNode : public CSequenceBaseClass {
 public:
  explicit TestNode(float x, float y) {
    for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    matrix[12] = x;
    matrix[13] = y;
  }
  TestNode* m_pNext = nullptr;
  TestNode* m_pFirstChild = nullptr;
  float matrix[16];
  uint32_t otherFlags = 0;
  float imageindex = 0, imagespeed = 1, integratedFrames = -1;
  float colormultiply[4] = {1, 1, 1, 1};
  float coloradd[4] = {0, 0, 0, 0};
};

class SequenceDrawPixel : public SequenceDrawTest {
 protected:
  void SetUp() override {
    SequenceDrawTest::SetUp();
    if (HasFatalFailure()) return;
    sprite = AddSprite({kRed, kGreen});
  }
  void TearDown() override {
    Sprite_Reset();
    SequenceDrawTest::TearDown();
  }
  // A 4 x 4 sprite with one solid frame per colour.
  int32_t AddSprite(const std::vector<uint32_t>& colours) {
    auto* s = new CSprite();
    s->m_name = "spr_frames";
    s->m_width = s->m_height = 4;
    s->m_frameCount = static_cast<int32_t>(colours.size());
    for (size_t f = 0; f < colours.size(); ++f) {
      std::vector<uint8_t> px(4 * 4 * 4);
      for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(colours[f] >> (8 * (i % 4)));
      const int page = Texture_AddFromPixels(4, 4, px.data(), px.size(), 6);
      tpes[f] = TPE{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
      s->m_frames.push_back(&tpes[f]);
    }
    s->ComputeRadius();
    return Sprite_Add(s);
  }
  CSequenceGraphicTrack* Graphic() {
    auto* t = new CSequenceGraphicTrack();
    SequenceTest_AddKey(t, 0, [&](CGraphicTrackKey* k) { k->m_spriteIndex = sprite; });
    t->m_pStore->At(0)->m_length = 10;
    return t;
  }
  TestNode* Node(float x, float y) {
    auto* n = new TestNode(x, y);
    GC_AddRoot(n);
    return n;
  }

  TPE tpes[2];
  int32_t sprite = -1;
};

TEST_F(SequenceDrawPixel, NodesPlaceTracksAndHiddenTracksKeepTheirNode) {
  // List order: hidden graphic, a parameter track (no node), visible graphic.
  CSequenceGraphicTrack* shown = Graphic();
  seq->AddTrackFront(shown);
  seq->AddTrackFront(new CSequenceRealTrack());
  CSequenceGraphicTrack* hidden = Graphic();
  hidden->AddTag(new TagInvisible());
  seq->AddTrackFront(hidden);
  TestNode* first = Node(0, 0);
  first->m_pNext = Node(20, 8);
  inst->m_pEvalNodes = first;
  element.m_x = 2;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, 10, 10, kRed), 0);  // the hidden track's node drew nothing
  EXPECT_EQ(CountIn(px, 22, 8, 25, 11, kRed), 16);
  EXPECT_EQ(At(px, 21, 8), kBlack);
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
}

TEST_F(SequenceDrawPixel, ImageIndexAndTimePickTheFrame) {
  seq->AddTrackFront(Graphic());
  TestNode* node = Node(0, 0);
  inst->m_pEvalNodes = node;
  // Sprite speed 30 frames per second over a 30 fps sequence: one frame per sequence frame.
  inst->m_headPosition = 1;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(At(Read(), 1, 1), kGreen);
  node->otherFlags = 8;  // an evaluated image index wins
  node->imageindex = 2.7f;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(At(Read(), 1, 1), kGreen);
  node->imageindex = 0;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(At(Read(), 1, 1), kRed);
  EXPECT_EQ(seqdraw::WrapFrame(-1, 4), 3);
  EXPECT_EQ(seqdraw::WrapFrame(-4, 4), 0);
  EXPECT_EQ(seqdraw::WrapFrame(5.9, 4), 1);
}

}  // namespace

namespace {

TEST_F(SequenceDrawPixel, ClipMaskShowsTheSubjectInsideTheMaskOnly) {
  auto* clip = new CSequenceClipMaskTrack();
  auto* mask = new CSequenceClipMask_MaskTrack();
  auto* subject = new CSequenceClipMask_SubjectTrack();
  SequenceTrack_AddSubTrackFront(subject, Graphic());
  SequenceTrack_AddSubTrackFront(mask, Graphic());
  SequenceTrack_AddSubTrackFront(clip, subject);
  SequenceTrack_AddSubTrackFront(clip, mask);
  seq->AddTrackFront(clip);
  // clip -> [mask -> [graphic at 0, 0], subject -> [graphic at 2, 2]]
  TestNode* clipNode = Node(0, 0);
  TestNode* maskNode = Node(0, 0);
  TestNode* subjectNode = Node(0, 0);
  clipNode->m_pFirstChild = maskNode;
  maskNode->m_pNext = subjectNode;
  maskNode->m_pFirstChild = Node(0, 0);
  subjectNode->m_pFirstChild = Node(2, 2);
  inst->m_pEvalNodes = clipNode;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  const auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kBlack);  // the mask itself is not drawn
  EXPECT_EQ(CountIn(px, 2, 2, 3, 3, kRed), 4);
  EXPECT_EQ(At(px, 4, 4), kBlack);  // the subject outside the mask
  EXPECT_EQ(At(px, 5, 5), kBlack);
  EXPECT_EQ(seqdraw::ClipDepth(), 0);
  EXPECT_EQ(RenderStates().StackDepth(), 0);
  EXPECT_EQ(RenderStates().GetRenderState(kRsStencilEnable), 0u);
}

}  // namespace

namespace {

TEST_F(SequenceDrawPixel, NestedSequencesDrawAtTheirOwnHead) {
  CSequence* inner = CSequenceManager::CreateSequence();
  inner->m_length = 10;
  inner->AddTrackFront(Graphic());
  auto* outer = new CSequenceSequenceTrack();
  SequenceTest_AddKey(outer, 2, [&](CSequenceTrackKey* k) { k->m_sequence = inner->m_index; });
  outer->m_pStore->At(0)->m_length = 5;
  seq->AddTrackFront(outer);
  TestNode* node = Node(10, 0);
  node->m_pFirstChild = Node(0, 0);
  inst->m_pEvalNodes = node;
  inst->m_headPosition = 3;  // one frame into the key: the inner sprite shows its frame 1
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(At(Read(), 11, 1), kGreen);
  inst->m_headPosition = 1;  // before the key: nothing
  Graphics_Clear(kBlack, 1.0f, 7);
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(At(Read(), 11, 1), kBlack);
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
}

}  // namespace

namespace {

TEST_F(SequenceDrawPixel, ASpritesOwnSequencePicksItsFrames) {
  seq->AddTrackFront(Graphic());
  CSequence* own = CSequenceManager::CreateSequence();
  own->m_length = 2;
  own->m_loopmode = kSequenceLoop;
  auto* frames = new CSequenceSpriteFramesTrack();
  SequenceTest_AddKey(frames, 0, [](CSpriteFramesTrackKey* k) { k->m_imageIndex = 1; });
  SequenceTest_AddKey(frames, 1, [](CSpriteFramesTrackKey* k) { k->m_imageIndex = 0; });
  own->AddTrackFront(frames);
  Sprite_Get(sprite)->m_pSequence = own;
  inst->m_pEvalNodes = Node(0, 0);
  struct Case {
    float head;
    uint32_t colour;
  } cases[] = {{0, kGreen}, {1, kRed}, {2.5f, kGreen}};  // the own sequence loops
  for (const Case& c : cases) {
    inst->m_headPosition = c.head;
    SequenceDraw_Element<TestNode>(nullptr, &element);
    EXPECT_EQ(At(Read(), 1, 1), c.colour) << c.head;
  }
  Sprite_Get(sprite)->m_pSequence = nullptr;
}

}  // namespace

namespace {

// A node scaled 3 x 2 at (20, 10) over a 4 x 4 sprite with a green one-pixel border, a red
// centre and its origin at (2, 2): nine-slice drawing keeps the border one pixel wide.
TEST_F(SequenceDrawPixel, NineSliceSpritesTakeTheNodeScaleAsTheirSize) {
  std::vector<uint8_t> px(4 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = x == 0 || y == 0 || x == 3 || y == 3 ? kGreen : kRed;
      for (int b = 0; b < 4; ++b) px[size_t(y * 4 + x) * 4 + size_t(b)] = uint8_t(c >> (8 * b));
    }
  tpes[0] = TPE{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(Texture_AddFromPixels(4, 4, px.data(), px.size(), 6))};
  CSprite* s = Sprite_Get(sprite);
  s->m_frameCount = 1;
  s->m_frames.resize(1);
  s->m_xOrigin = s->m_yOrigin = 2;
  auto* slices = new CNineSliceData();
  slices->left = slices->top = slices->right = slices->bottom = 1;
  Sprite_SetNineSlice(s, slices);
  seq->AddTrackFront(Graphic());
  TestNode* node = Node(20, 10);
  node->matrix[0] = 3;
  node->matrix[5] = 2;
  inst->m_pEvalNodes = node;
  struct Case {
    bool nineSlice;
    uint32_t inside;  // one pixel in from the top-left corner
  } cases[] = {{true, kRed}, {false, kGreen}};
  for (const Case& c : cases) {
    slices->enabled = c.nineSlice;
    Graphics_Clear(kBlack, 1.0f, 7);
    SequenceDraw_Element<TestNode>(nullptr, &element);
    const auto out = Read();
    EXPECT_EQ(At(out, 20, 10), kGreen) << c.nineSlice;
    EXPECT_EQ(At(out, 21, 11), c.inside) << c.nineSlice;
    EXPECT_EQ(At(out, 30, 16), c.inside) << c.nineSlice;
    EXPECT_EQ(At(out, 31, 17), kGreen) << c.nineSlice;
    EXPECT_EQ(At(out, 32, 17), kBlack) << c.nineSlice;  // 12 x 8 from the node's position
    EXPECT_EQ(At(out, 19, 10), kBlack) << c.nineSlice;
  }
  Matrix world;
  Graphics_GetMatrix(kMatrixWorld, &world);
  EXPECT_EQ(world.m[0], 1.0f);  // the slices' scale was put back
}

}  // namespace

namespace {

// Particle tracks over the particle system resource of the particle tests.
class SequenceDrawParticles : public SequenceDrawPixel, public ParticleWorld {
 protected:
  void SetUp() override {
    SequenceDrawPixel::SetUp();
    uint32_t psem, psys;
    file = ParticleFile(&psem, &psys);
    const char* error = nullptr;
    ASSERT_TRUE(PSEM_Load(file.data(), file.size(), &file[psem], 20, &error));
    ASSERT_TRUE(PSYS_Load(file.data(), file.size(), &file[psys], 12, &error));
  }
  void TearDown() override {
    Particle_FreeShapeTextures();
    SequenceDrawPixel::TearDown();
  }
  int32_t System(const CSequenceBaseTrack* track) { return inst->m_particles[track->m_trackId]; }
  std::vector<uint8_t> file;
};

TEST_F(SequenceDrawParticles, TheTrackMakesDrawsAndReplacesItsSystem) {
  auto* track = new CSequenceParticleTrack();
  for (auto [at, length, resource] : {std::tuple{0.0f, 5.0f, 0}, {5.0f, 3.0f, 0}, {8.0f, 2.0f, -1}})
    SequenceTest_AddKeySpan(track, at, length, false,
                            [&](CParticleTrackKey* k) { k->m_particleSystemIndex = resource; });
  seq->AddTrackFront(track);
  TestNode* node = Node(20, 8);
  node->colormultiply[2] = 0;  // no blue: white particles come out yellow
  inst->m_pEvalNodes = node;

  inst->m_headPosition = 1;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  const int32_t first = System(track);
  CParticleSystem* ps = ParticleSystem_Get(first);
  ASSERT_NE(ps, nullptr);
  EXPECT_FALSE(ps->automaticDraw);
  EXPECT_FALSE(ps->automaticUpdate);
  // One white 16-pixel square at (4, 4) of the system, under the node at (20, 8).
  ParticleSystem_ClearParticles(first);
  const int32_t type = ParticleType_Create();
  ParticleType_Get(type)->shape = 2;
  ParticleType_Get(type)->sizeXMin = ParticleType_Get(type)->sizeXMax = 0.25f;
  ParticleType_Get(type)->sizeYMin = ParticleType_Get(type)->sizeYMax = 0.25f;
  ParticleSystem_CreateParticles(first, 4, 4, type, 1, true, 0xFFFFFF);
  ps->oldToNew = true;  // the resource says otherwise: a system made afresh is told apart by it
  Graphics_Clear(kBlack, 1.0f, 7);
  inst->m_headPosition = 2;  // the same key: the same system
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(System(track), first);
  const auto px = Read();
  EXPECT_EQ(At(px, 24, 12), kYellow);
  EXPECT_EQ(CountIn(px, 0, 0, 63, 47, kYellow), CountIn(px, 16, 4, 32, 20, kYellow));

  inst->m_headPosition = 6;  // another key naming the same resource: a new system
  SequenceDraw_Element<TestNode>(nullptr, &element);
  ASSERT_NE(ParticleSystem_Get(System(track)), nullptr);
  EXPECT_FALSE(ParticleSystem_Get(System(track))->oldToNew);
  EXPECT_EQ(ParticleSystem_CountParticles(System(track)), 3);  // the resource's first burst

  inst->m_headPosition = 9;  // a key without a resource: no system
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_EQ(System(track), -1);
  EXPECT_EQ(ParticleSystem_Exists(first), false);
  inst->m_headPosition = 3;
  SequenceDraw_Element<TestNode>(nullptr, &element);
  EXPECT_NE(ParticleSystem_Get(System(track)), nullptr);
}

}  // namespace

}  // namespace SequenceDraw_test
