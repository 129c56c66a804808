/*
 * Checks that image indices advance by the right amount and wrap at the frame count, and that
 * layers and room backgrounds move by their speeds. The Animated fixture supplies two four-frame
 * sprites with different speed units and an object whose Animation End event writes to the shared
 * log. One test steps single instances through a table of cases; the other steps a room's layers
 * twice to show that movement adds up.
 */
#include <gtest/gtest.h>

#include "drawing/CSprite.h"
#include "layers/Background.h"
#include "layers/Layers.h"
#include "runner/CRoom.h"
#include "runner/ObjectsTestWorld.h"

using objtest::Log;
using objtest::World;
using Lines = std::vector<std::string>;

namespace {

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
      s->m_playbackSpeedType = k;
      Sprite_Set(k, s);
    }
    // Static because its address is handed over: it must stay valid after this constructor
    // returns.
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
  // With four frames, the first case goes 3.75 + 0.5 = 4.25 and wraps to 0.25; the backwards one
  // goes 0 - 0.125 * 2 = -0.25 and wraps to 3.75. Wrapping in either direction raises Animation
  // End.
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
    // Drops whatever setting up the instance logged, so the comparison below sees the advance
    // alone.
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
  back->m_pBackground->imageSpeed = 30;  // frames per second: half a frame at 60
  // 3.75 + 30 / 60 = 4.25 wraps to 0.25; sprite 0's own 15 per second plays no part.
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
  // 3.9 + 1/6 is about 4.067, which wraps to about 0.067.
  map->m_frame = 3.9f;
  LayerManager_AddNewElement(layers, layer, map, false);

  room.AnimateLayers(60);
  EXPECT_FLOAT_EQ(layer->m_x, 2);
  EXPECT_FLOAT_EQ(layer->m_y, -0.5f);
  EXPECT_FLOAT_EQ(back->m_pBackground->imageIndex, 0.25f);  // wrapped past the fourth frame
  EXPECT_FLOAT_EQ(sprite->m_imageIndex, 1.0f);
  EXPECT_NEAR(map->m_frame, 3.9f + 1.0f / 6.0f - 4.0f, 1e-5);
  room.AnimateLayers(60);
  EXPECT_FLOAT_EQ(layer->m_x, 4);
  EXPECT_FLOAT_EQ(sprite->m_imageIndex, 2.0f);
  // Animated's destructor resets the sprites but not the tileset table, so it is emptied here.
  Background_FreeAll();

  room.m_backgrounds[3].hspeed = 1.5f;
  room.m_backgrounds[3].vspeed = -2;
  room.ScrollBackgrounds();
  room.ScrollBackgrounds();
  EXPECT_FLOAT_EQ(room.m_backgrounds[3].x, 3);
  EXPECT_FLOAT_EQ(room.m_backgrounds[3].y, -4);
  EXPECT_FLOAT_EQ(room.m_backgrounds[0].x, 0);
}
