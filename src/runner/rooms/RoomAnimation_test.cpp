/*
 * Checks how image indexes, layer offsets and sequence playheads move per game frame, by stepping
 * Instance_AdvanceImage, AnimateLayers and ScrollBackgrounds and comparing exact positions. The
 * fixtures stack: one fills the sprite table on top of a test world, the next adds a sprite whose
 * frames a sequence drives. Animation End is observed through a logging event handler, so a wrap
 * is checked both by return value and by log line. Sprites, backgrounds, sequences, the log and
 * pending messages are shared by the whole program, which is why fixtures and tests empty them.
 */
#include <gtest/gtest.h>

#include "animation/Sequence.h"
#include "animation/SequenceEvents.h"
#include "animation/SequenceKeysTestSupport.h"
#include "drawing/sprites/CSprite.h"
#include "layers/Background.h"
#include "layers/Layers.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/rooms/CRoom.h"

namespace RoomAnimation_test {

using objtest::Log;
using objtest::World;
using Lines = std::vector<std::string>;

namespace {

// Logs "ev_animation_end:" and the instance id, the line the tests compare with.
OBJTEST_EVENT(ev_animation_end)

// Sprite 0: four frames at 15 per second; sprite 1: four frames at 2 per game frame.
struct Animated : World {
  Animated() {
    Event("ev_animation_end", ev_animation_end);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_anim");
    On(0, EVENT_OTHER, OTHER_ANIMATION_END, "ev_animation_end");
    Load();
    Sprite_Resize(2);
    for (int32_t k = 0; k < 2; ++k) {
      auto* s = new CSprite();
      s->m_frameCount = 4;
      s->m_playbackSpeed = k == 0 ? 15.0f : 2.0f;
      // Type 0 divides the speed by the game speed; type 1 applies it whole on each game frame.
      s->m_playbackSpeedType = k;
      Sprite_Set(k, s);
    }
    // Static, so the address handed over stays valid after the constructor returns. The frame
    // count lambda dereferences the sprite unchecked: it may be asked only about sprites the first
    // lambda confirms.
    static const InstanceSpriteQuery query{[](int32_t s) { return Sprite_Get(s) != nullptr; },
                                           [](int32_t s) { return Sprite_Get(s)->m_frameCount; }};
    Instance_SetSpriteQuery(&query);
  }
  ~Animated() { Sprite_Reset(); }
};

}  // namespace

TEST(RoomAnimation, ImageIndexAdvancesAndWrapsWithAnimationEnd) {
  struct Case {
    const char* what;
    bool newFormat;
    int32_t sprite;
    float speed, from;
    double gameSpeed;
    float to;
    bool ended;
  };
  // Sprites 0 and 1 have four frames. Older format: 3.75 + 0.5 = 4.25, wrapped to 0.25. Per
  // second: 15 / 60 = 0.25. Per game frame: 3 + 2 = 5, wrapped to 1. Backwards: 0 - 0.125 * 2 =
  // -0.25, wrapped to 3.75.
  const Case cases[] = {
      {"older format: the speed alone", false, 0, 0.5f, 3.75f, 60, 0.25f, true},
      {"no sprite: the speed alone", true, -1, 0.5f, 1.0f, 60, 1.5f, false},
      {"frames per second over the game speed", true, 0, 1.0f, 0.0f, 60, 0.25f, false},
      {"frames per game frame", true, 1, 1.0f, 3.0f, 60, 1.0f, true},
      {"backwards below zero", true, 1, -0.125f, 0.0f, 60, 3.75f, true},
      {"no game speed: frames per second stand still", true, 0, 1.0f, 2.0f, 0, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animated w;
    CInstance* i = w.Make(0);
    i->SetSpriteIndex(c.sprite);
    i->m_imageSpeed = c.speed;
    i->m_imageIndex = c.from;
    // Drops whatever the setup logged, so only events sent by the advance are compared.
    Log().clear();
    EXPECT_EQ(Instance_AdvanceImage(i, c.newFormat, c.gameSpeed), c.ended);
    EXPECT_FLOAT_EQ(i->m_imageIndex, c.to);
    EXPECT_EQ(Log(), c.ended ? Lines{"ev_animation_end:" + std::to_string(i->m_id)} : Lines{});
  }
}

TEST(RoomAnimation, LayersScrollAndTheirElementsAnimate) {
  Animated w;
  CRoomInstanceLists& room = w.Room();
  CLayerRoom* layers = room.Layers();
  CLayer* layer = LayerManager_AddLayer(layers, 100, "moving");
  layer->m_hspeed = 2;
  layer->m_vspeed = -0.5f;

  auto* back = new LayerBackgroundElement();
  back->m_pBackground = new LayerBackgroundData();
  back->m_pBackground->sprite = 0;
  // The speed type is left at its default, which has to mean per second here: 3.75 + 30 / 60 =
  // 4.25, wrapped to 0.25.
  back->m_pBackground->imageSpeed = 30;  // frames per second: half a frame at 60
  back->m_pBackground->imageIndex = 3.75f;
  LayerManager_AddNewElement(layers, layer, back, false);

  auto* sprite = new LayerSpriteElement();
  sprite->m_sprite = 1;  // two frames per game frame, scaled by 0.5
  sprite->m_imageSpeed = 0.5f;
  LayerManager_AddNewElement(layers, layer, sprite, false);

  auto* set = new CBackground();
  set->frameLength = 100000;  // ten frames a second: one sixth of a frame per game frame
  set->framesPerTile = 4;
  Background_SetTable({set}, {"ts_anim"});
  auto* map = new LayerTilemapElement();
  map->m_tileset = 0;
  map->m_frame = 3.9f;
  LayerManager_AddNewElement(layers, layer, map, false);

  room.AnimateLayers(60);
  EXPECT_FLOAT_EQ(layer->m_x, 2);
  EXPECT_FLOAT_EQ(layer->m_y, -0.5f);
  EXPECT_FLOAT_EQ(back->m_pBackground->imageIndex, 0.25f);  // wrapped past the fourth frame
  EXPECT_FLOAT_EQ(sprite->m_imageIndex, 1.0f);
  // A tolerance is needed: the remainder is about 0.067, while the rounding happened near 4, too
  // coarse for EXPECT_FLOAT_EQ.
  EXPECT_NEAR(map->m_frame, 3.9f + 1.0f / 6.0f - 4.0f, 1e-5);
  room.AnimateLayers(60);
  EXPECT_FLOAT_EQ(layer->m_x, 4);
  EXPECT_FLOAT_EQ(sprite->m_imageIndex, 2.0f);
  // The tile set is no longer needed: ScrollBackgrounds reads only the room's own background
  // states.
  Background_FreeAll();

  room.m_backgrounds[3].hspeed = 1.5f;
  room.m_backgrounds[3].vspeed = -2;
  room.ScrollBackgrounds();
  room.ScrollBackgrounds();
  EXPECT_FLOAT_EQ(room.m_backgrounds[3].x, 3);
  EXPECT_FLOAT_EQ(room.m_backgrounds[3].y, -4);
  EXPECT_FLOAT_EQ(room.m_backgrounds[0].x, 0);
}

namespace {

// Sprite 2: four frames driven by a sequence of length 8 whose keys, two frames long, show
// frames 0 to 3 from positions 0, 2, 4 and 6.
struct SequenceDriven : Animated {
  SequenceDriven() {
    Sprite_Resize(3);
    auto* s = new CSprite();
    s->m_frameCount = 4;
    seq = CSequenceManager::CreateSequence();
    seq->m_length = 8;
    auto* frames = new CSequenceSpriteFramesTrack();
    // Key k covers positions 2k to 2k + 2, so the image index is half the position: position 5
    // lies halfway through key 2 and shows 2.5.
    for (int32_t k = 0; k < 4; ++k)
      SequenceTest_AddKeySpan(frames, float(2 * k), 2, false, [k](CSpriteFramesTrackKey* key) { key->m_imageIndex = k; });
    seq->AddTrackFront(frames);
    s->m_pSequence = seq;
    Sprite_Set(2, s);
  }
  ~SequenceDriven() {
    // Detached before the sequences are freed, because the base destructor resets the sprite table
    // afterwards and must not meet a sprite pointing at a freed sequence.
    Sprite_Get(2)->m_pSequence = nullptr;
    Sequence_FreeAll();
  }
  CSequence* seq;
};

}  // namespace

TEST(RoomAnimation, ASequenceDrivenSpriteMovesItsPlayheadAndShowsItsFrame) {
  struct Step {
    float pos, index;
    bool ended;
  };
  struct Case {
    const char* what;
    int32_t loop, speedType;
    float seqSpeed, imageSpeed, multiplier;
    float pos, prev, index;
    Step first, second;
  };
  // Script case: index 2 differs from the frame at position 0, so the head jumps to key 2 at 4,
  // then steps to 5. Ping-pong: 7.5 + 1 overshoots 8 and reflects to 7.5; the previous position
  // becomes 8.5, which makes the next step go down to 6.5. Played once: the head stops at 8, past
  // the last key, so the index stays 3.75, and the second step reports no end.
  const Case cases[] = {
      {"per game frame", kSequenceLoop, 1, 1, 1, 1, 0, 0, 0, {1, 0.5f, false}, {2, 1, false}},
      {"per second over the game speed", kSequenceLoop, 0, 30, 2, 1, 0, 0, 0, {1, 0.5f, false}, {2, 1, false}},
      {"the sprite-sequence speed multiplies", kSequenceLoop, 1, 1, 1, 2, 0, 0, 0, {2, 1, false}, {4, 2, false}},
      {"a loop wraps with Animation End", kSequenceLoop, 1, 1, 1, 1, 7.5f, 7.5f, 3.75f, {0.5f, 0.25f, true},
       {1.5f, 0.75f, false}},
      {"an image index set by script moves the playhead", kSequenceLoop, 1, 1, 1, 1, 0, 0, 2, {5, 2.5f, false},
       {6, 3, false}},
      {"ping-pong turns at the end and comes back", kSequencePingPong, 1, 1, 1, 1, 7.5f, 6.5f, 3.75f,
       {7.5f, 3.75f, true}, {6.5f, 3.25f, false}},
      {"played once ends once", kSequencePlayOnce, 1, 1, 1, 1, 7.5f, 7.5f, 3.75f, {8, 3.75f, true}, {8, 3.75f, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SequenceDriven w;
    w.seq->m_loopmode = c.loop;
    w.seq->m_playbackSpeedType = c.speedType;
    w.seq->m_playbackSpeed = c.seqSpeed;
    CInstance* i = w.Make(0);
    // Set before the playhead fields, since changing the sprite can reset them.
    i->SetSpriteIndex(2);
    i->m_imageSpeed = c.imageSpeed;
    i->m_spriteSeqSpeed = c.multiplier;
    i->m_spriteSeqPos = c.pos;
    i->m_spriteSeqPrevPos = c.prev;
    // Must equal the frame shown at the starting position, or the advance treats it as set by
    // script and moves the playhead.
    i->m_imageIndex = c.index;
    // The second step starts from what the first left behind, which proves the stored previous
    // position.
    for (const Step& want : {c.first, c.second}) {
      Log().clear();
      EXPECT_EQ(Instance_AdvanceImage(i, true, 60), want.ended);
      EXPECT_FLOAT_EQ(i->m_spriteSeqPos, want.pos);
      EXPECT_FLOAT_EQ(i->m_imageIndex, want.index);
      EXPECT_EQ(Log(), want.ended ? Lines{"ev_animation_end:" + std::to_string(i->m_id)} : Lines{});
    }
  }
}

TEST(RoomAnimation, ASequenceDrivenSpriteStartsOverAtItsFirstKey) {
  SequenceDriven w;
  CInstance* i = w.Make(0);
  // An index within the new sprite's frames keeps the playhead; one beyond them resets both.
  i->m_imageIndex = 1;
  i->m_spriteSeqPos = 3;
  i->SetSpriteIndex(2);
  EXPECT_FLOAT_EQ(i->m_spriteSeqPos, 3);
  i->SetSpriteIndex(-1);
  // Set while no sprite is shown, so that 5 is out of range for the four frames when sprite 2
  // returns.
  i->m_imageIndex = 5;
  i->SetSpriteIndex(2);
  EXPECT_FLOAT_EQ(i->m_imageIndex, 0);
  EXPECT_FLOAT_EQ(i->m_spriteSeqPos, 0);
}

// The message keys a sequence-driven sprite's playhead passes are collected for the frame's
// sprite events, once per pass, with the instance's or the element's id.
TEST(RoomAnimation, ASequenceDrivenSpriteCollectsItsMessageKeysOncePerPass) {
  for (const bool element : {false, true}) {
    SCOPED_TRACE(element ? "a sprite element" : "an instance");
    SequenceDriven w;
    w.seq->m_loopmode = kSequenceLoop;
    w.seq->m_playbackSpeedType = 1;
    w.seq->m_playbackSpeed = 1;
    auto* map = new KeyframeChannelMap<CMessageEventKey*>(1);
    auto* key = new CMessageEventKey();
    const char* text = "ping";
    key->SetEvents(&text, 1);
    map->Insert(0, key);
    ASSERT_TRUE(w.seq->m_pMessageEvents->AddKeyframe(3, 0, false, false, map));  // a point: crossed once
    int32_t id = -1;
    CInstance* i = nullptr;
    auto* sprite = new LayerSpriteElement();
    if (element) {
      CLayerRoom* layers = w.Room().Layers();
      sprite->m_sprite = 2;
      LayerManager_AddNewElement(layers, LayerManager_AddLayer(layers, 0, "assets"), sprite, false);
      id = sprite->m_id;
    } else {
      delete sprite;
      i = w.Make(0);
      i->SetSpriteIndex(2);
      id = i->m_id;
    }
    Sequence_ClearSpriteMessageEvents();
    // Sixteen steps of 1 run the length of 8 twice, so position 3 is passed twice. A step lands
    // exactly on 3 and the next leaves from it, which must count as one pass. The image speeds are
    // left at their default of 1.
    for (int f = 0; f < 16; ++f) {
      if (element)
        w.Room().AnimateLayers(60);
      else
        Instance_AdvanceImage(i, true, 60);
    }
    // Fatal on a mismatch, so the loop below never reads past the pending messages.
    ASSERT_EQ(Sequence_PendingSpriteMessageCount(), 2);
    for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(Sequence_PendingSpriteMessages()[k].value, id);
    Sequence_ClearSpriteMessageEvents();
  }
}

}  // namespace RoomAnimation_test
