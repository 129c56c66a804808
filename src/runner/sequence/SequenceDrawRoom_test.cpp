// Sequence elements of a room drawn through the headless device: the instances their instance
// tracks drive, drawn by the sequence in room space, and a change a script made to an element
// after its update.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceAccessTestSupport.h"
#include "animation/SequenceKeysTestSupport.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/display/Display.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "layers/Layers.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/rooms/RoomDraw.h"
#include "runner/sequence/SequenceBuiltins.h"
#include "runner/sequence/SequenceDraw.h"
#include "runner/sequence/SequenceDriven.h"
#include "runner/sequence/SequenceRoom.h"
#include "script/FunctionTable.h"

namespace SequenceDrawRoom_test {

using objtest::Log;
using Lines = std::vector<std::string>;

namespace {

// Red is the lowest byte and alpha the highest, the order in which AddSprite writes the bytes of a
// pixel.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Global because the room resolver is a lambda without captures, which cannot reach a member of
// the fixture.
CLayerRoom* g_layers = nullptr;
int32_t g_green = -1;

// obj_painter's Draw event: the green sprite at its position, and what the drawing looked like.
void ev_paint(CInstance* self, CInstance*) {
  Matrix world;
  Graphics_GetMatrix(kMatrixWorld, &world);
  // An element placed at x 5 would leave 5 in m[12] if its matrix were still set, and the line
  // would end in "moved".
  Log().push_back("paint:" + std::to_string(self->m_id) + (Draw_GetDrawingInstance() == self ? " drawing" : "") +
                  (world.m[0] == 1 && world.m[12] == 0 ? " room" : " moved"));
  Sprite_Get(g_green)->Draw(0, self->m_x, self->m_y, 1, 1, 0, 0xFFFFFF, 1);
}

// Object 0 paints in its Draw event; object 1 has the red sprite and no Draw event.
class SequenceDrawRoom : public BatchTest {
 protected:
  // The order matters: the sprites exist before the object that uses one, and the world is loaded
  // before its room's layers are taken for the resolver and the new layer.
  void SetUp() override {
    BatchTest::SetUp();
    LayerManager_ResetForTests();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);  // other suites may leave the null device
    Start(kBlack);
    Graphics_SetInterpolation(false);
    red = AddSprite(0, kRed);
    g_green = AddSprite(1, kGreen);
    world_ = std::make_unique<objtest::World>();
    objtest::World& w = *world_;
    w.Event("ev_paint", ev_paint);
    ASSERT_TRUE(w.Prepare());
    w.Object(0, "obj_painter").visible = true;
    ObjectRecord& redObject = w.Object(1, "obj_red");
    redObject.visible = true;
    redObject.sprite = red;
    w.On(0, EVENT_DRAW, 0, "ev_paint");
    w.Load();
    LayerManager_SetInUse(true);
    g_layers = w.Room().Layers();
    Layer_SetRoomResolver([](int32_t) { return g_layers; });
    // The function table can still hold the builtins from an earlier test, so they are registered
    // only when the lookup fails.
    if (Function_FindBuiltin("layer_sequence_create") < 0) Builtins_Register_Sequences();
    SequenceDriven_Install();
    layer = LayerManager_AddLayer(g_layers, 0, "seq");
  }
  void TearDown() override {
    // Has to come before Sequence_FreeAll and before the world goes, since the layers belong to
    // the world's room and their elements refer to sequence instances.
    LayerManager_CleanRoomLayers(g_layers);  // the elements' instances go with them
    Sequence_FreeAll();
    SequenceDriven_Uninstall();
    // Cleared while the world still exists, so that no lookup is answered with layers that are
    // gone.
    Layer_SetRoomResolver(nullptr);
    LayerManager_SetInUse(false);
    world_.reset();
    LayerManager_ResetForTests();
    Sprite_Reset();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }

  // Makes a 4 by 4 sprite of a single colour, so one complete drawing is exactly 16 pixels. The
  // sprite's frame points into `tpes` of the fixture, which is why `k` must differ for each sprite
  // and why TearDown resets the sprites while the fixture is alive.
  int32_t AddSprite(int k, uint32_t colour) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(colour >> (8 * (i % 4)));
    tpes[k] = TPE{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(Texture_AddFromPixels(4, 4, px.data(), px.size(), 6))};
    auto* s = new CSprite();
    s->m_name = k == 0 ? "spr_red" : "spr_green";
    s->m_width = s->m_height = 4;
    s->m_frameCount = 1;
    s->m_frames.push_back(&tpes[k]);
    s->ComputeRadius();
    return Sprite_Add(s);
  }
  // Runs a builtin as a script would and takes over the arguments, destroying them after the call.
  // A missing builtin fails the test but does not stop it; the result is then read from an
  // undefined value.
  double Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue r;
    RValue_SetUndefined(&r);
    if (index >= 0) Function_Entry(index)->function(r, nullptr, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Destroy(&a);
    const double d = seqtest::Num(r);
    RValue_Destroy(&r);
    return d;
  }
  // A sequence of 10 frames that stands still unless told otherwise.
  CSequence* Sequence() {
    CSequence* s = CSequenceManager::CreateSequence();
    s->m_length = 10;
    s->m_playbackSpeed = 0;
    return s;
  }
  // Puts the sequence on the layer that SetUp named "seq", at y 0, and turns the id the builtin
  // returns into the element itself.
  LayerSequenceElement* Place(CSequence* s, float x) {
    const double id = Call("layer_sequence_create", {seqtest::Str("seq"), seqtest::Real(x), seqtest::Real(0),
                                                     seqtest::Obj(s)});
    return static_cast<LayerSequenceElement*>(LayerManager_GetElement(g_layers, int32_t(id)));
  }
  // Searches by object because the keys of `m_driven` are evaluation paths, which are awkward to
  // build in a test. The tests use an object on one track at most, so the first match is the one
  // meant.
  CInstance* DrivenOf(const LayerSequenceElement* e, int32_t object) {
    for (const auto& [path, d] : CSequenceManager::GetInstance(e->m_instance)->m_driven)
      if (CInstance* i = Instance_FindById(d.instanceId); i && i->m_objectIndex == object) return i;
    return nullptr;
  }
  // The corners are inclusive, so x to x + 3 is the width of the sprite and 16 means that it lies
  // exactly there.
  int RedAt(int x, int y) { return CountIn(Read(), x, y, x + 3, y + 3, kRed); }

  std::unique_ptr<objtest::World> world_;
  CLayer* layer = nullptr;
  TPE tpes[2];
  int32_t red = -1;
};

TEST_F(SequenceDrawRoom, InstanceTracksDrawTheirInstancesWhereTheyStand) {
  CSequence* s = Sequence();
  // One track for each object, both with a key over all ten frames, so the two instances are
  // driven at the same time.
  for (int32_t object : {1, 0}) {
    auto* track = new CSequenceInstanceTrack();
    SequenceTest_AddKeySpan(track, 0, 10, false, [&](CInstanceTrackKey* k) { k->m_objectIndex = object; });
    s->AddTrackFront(track);
  }
  LayerSequenceElement* e = Place(s, 5);  // the element's placement does not move its instances
  ASSERT_NE(e, nullptr);
  Sequence_UpdateRoom(g_layers);
  CInstance* painter = DrivenOf(e, 0);
  CInstance* redOne = DrivenOf(e, 1);
  ASSERT_TRUE(painter && redOne);
  // Given by hand after the update, so what is drawn has to come from the instances themselves.
  // The sprites cover x 8 to 11 and 30 to 33 and cannot hide each other.
  painter->SetPosition(30, 8);
  redOne->SetPosition(8, 8);
  Log().clear();
  // Their layer leaves them to the sequence: each is drawn once.
  Room_DrawLayers(VisibleRect{0, 0, float(kW), float(kH)});
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 8, 8, 11, 11, kRed), 16);
  // Counting the whole target as well rules out a second copy elsewhere, such as one shifted by
  // the element's x of 5.
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kRed), 16);
  EXPECT_EQ(CountIn(px, 30, 8, 33, 11, kGreen), 16);
  // Two drawings on the same spot would leave the same pixels; the single log line is what shows
  // that the painter ran once, as the drawing instance and with the element's placement out of the
  // world matrix.
  EXPECT_EQ(Log(), Lines{"paint:" + std::to_string(painter->m_id) + " drawing room"});

  // Each case starts from these flags, so no case inherits what an earlier one set or cleared.
  const uint32_t flags = redOne->m_instFlags;
  struct Case {
    const char* what;
    uint32_t set, clear;
    bool drawn;
  } cases[] = {
      {"as made", 0, 0, true},
      {"left to its layer", 0, kInstDrawnBySequence, false},
      {"invisible", 0, kInstVisible, false},
      {"destroyed", kInstDestroyed, 0, false},
      {"deactivated", kInstDeactivated, 0, false},
      {"destruction pending", kInstDestroyDeferred, 0, false},
  };
  for (const Case& c : cases) {
    redOne->m_instFlags = (flags | c.set) & ~c.clear;
    // Without clearing, the red pixels of the first case would still be counted in the cases that
    // expect none.
    Graphics_Clear(kBlack, 1.0f, 7);
    // Called directly rather than through the room's layers, so an instance left to its layer
    // shows no pixels at all here.
    SequenceDraw_DrawElement(layer, e);
    EXPECT_EQ(RedAt(8, 8), c.drawn ? 16 : 0) << c.what;
  }
  redOne->m_instFlags = flags;
}

// The red sprite on a graphic track whose position is x 0 for frames 0 to 4 and x 20 after.
TEST_F(SequenceDrawRoom, AChangeMadeAfterTheUpdateIsDrawn) {
  CSequence* s = Sequence();
  s->m_playbackSpeed = 1;  // a frame per game frame
  s->m_playbackSpeedType = 1;
  auto* graphic = new CSequenceGraphicTrack();
  SequenceTest_AddKeySpan(graphic, 0, 10, false, [&](CGraphicTrackKey* k) { k->m_spriteIndex = red; });
  auto* position = new CSequenceRealTrack();
  position->m_subType = kParamPosition;
  // Two keyframes of five frames each, at 0 and 5, with x in channel 0 and y in channel 1. A head
  // of 2 falls in the first and gives x 0; a head of 6 falls in the second and gives x 20.
  for (float x : {0.0f, 20.0f}) {
    auto* map = new KeyframeChannelMap<CRealTrackKey*>(2);
    for (int32_t c = 0; c < 2; ++c) {
      auto* k = new CRealTrackKey();
      k->m_channel = c;
      k->m_value = c == 0 ? x : 0;
      map->Insert(c, k);
    }
    ASSERT_TRUE(position->m_pStore->AddKeyframe(x == 0 ? 0 : 5, 5, false, false, map));
  }
  // As a sub-track of the graphic track, the position moves that track's sprite; on the sequence
  // itself it would have nothing to move.
  SequenceTrack_AddSubTrackFront(graphic, position);
  s->AddTrackFront(graphic);
  LayerSequenceElement* e = Place(s, 0);
  ASSERT_NE(e, nullptr);
  Sequence_UpdateRoom(g_layers);
  // Checks on each call that all 16 red pixels are somewhere on the target, so a false result
  // means that the sprite has moved and not that it is missing.
  auto redAtOrigin = [&] {
    Graphics_Clear(kBlack, 1.0f, 7);
    SequenceDraw_DrawElement(layer, e);
    EXPECT_EQ(CountIn(Read(), 0, 0, kW - 1, kH - 1, kRed), 16);
    return RedAt(0, 0) == 16;
  };
  EXPECT_TRUE(redAtOrigin());
  // As a Step event would, after the sequence update of the frame.
  Call("layer_sequence_headpos", {seqtest::Real(e->m_id), seqtest::Real(6)});
  // No room update runs in between, so the sprite can only have moved because drawing evaluated
  // the element again.
  EXPECT_FALSE(redAtOrigin());
  // The mark of the script's change must be gone after the draw, or each later draw would evaluate
  // the element again.
  EXPECT_EQ(e->m_scriptFlags, 0u);
  EXPECT_EQ(Call("layer_sequence_get_headpos", {seqtest::Real(e->m_id)}), 6);  // evaluated, not advanced
  // A paused element too.
  Call("layer_sequence_pause", {seqtest::Real(e->m_id)});
  Call("layer_sequence_headpos", {seqtest::Real(e->m_id), seqtest::Real(2)});
  // Back in the first keyframe, at x 0: being paused stops the head from advancing but must not
  // keep a changed head from being evaluated.
  EXPECT_TRUE(redAtOrigin());
  EXPECT_EQ(Call("layer_sequence_get_headpos", {seqtest::Real(e->m_id)}), 2);
}

}  // namespace

}  // namespace SequenceDrawRoom_test
