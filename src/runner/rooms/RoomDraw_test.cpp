// The room's frame drawing through the headless OpenGL device: the order of the draw events,
// instances drawing their sprites layer by layer, and the unbalanced target stack.
#include "runner/rooms/RoomDraw.h"

#include <algorithm>
#include <memory>

#include "animation/Camera.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/shader/Effects.h"
#include "graphics/shader/FilterShaders.h"
#include "drawing/nineslice/CNineSliceData.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/shader/Shader.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "input/IO.h"
#include "input/OSServices.h"
#include "runner/builtins/BuiltinVariables.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/display/ViewMapping.h"
#include "layers/Background.h"
#include "layers/LayerBuiltins.h"
#include "layers/LayerEffects.h"
#include "layers/Layers.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/RunCommands.h"
#include "runner/Runner.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace RoomDraw_test {

using objtest::Log;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

OBJTEST_EVENT(ev_pre)
OBJTEST_EVENT(ev_begin)
OBJTEST_EVENT(ev_draw)
OBJTEST_EVENT(ev_end)
OBJTEST_EVENT(ev_post)
OBJTEST_EVENT(ev_gui_begin)
OBJTEST_EVENT(ev_gui)
OBJTEST_EVENT(ev_gui_end)

// Leaves a surface of its own on the target stack.
void ev_post_leaves_target(CInstance* self, CInstance*) {
  const bool pushed = Surface_PushTarget(0, Surface_Create(8, 8, -1, 6));
  Log().push_back("post_target:" + std::to_string(self->m_id) + (pushed ? "" : " refused"));
}

// In Draw GUI: a surface set and reset, then the red sprite at the GUI's top-left corner.
int32_t g_guiSprite = -1;
void ev_gui_surface_then_sprite(CInstance*, CInstance*) {
  const int32_t s = Surface_Create(8, 8, -1, 6);
  Surface_PushTarget(0, s);
  Surface_PopTarget();
  Surface_Free(s, true);
  if (CSprite* sprite = Sprite_Get(g_guiSprite)) sprite->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
}

// A layer script: logs "<layer>+" or "<layer>-" (begin or end) with the event it sees.
template <bool Begin>
RValue* LayerScript(CInstance*, CInstance*, RValue* result, int, RValue**) {
  Log().push_back(std::string(Begin ? "begin " : "end ") + std::to_string(g_CurrentEventObject) + ":" +
                  std::to_string(g_CurrentEventSubtype));
  return result;
}

// Object 0 logs every draw event; 1 has a red 4 x 4 sprite, 2 a green one; 3 leaves a target.
class RoomDraw : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    LayerManager_ResetForTests();
    Camera_SetViewsUseCameras(false);  // a game run before may have left them on
    Camera_Manager().FreeAll();
    Camera_Manager().SetFirstDynamicSlot(0);
    Room_SetNewFormat(false);
    world_ = std::make_unique<objtest::World>();
    objtest::World& w = *world_;
    w.Event("ev_pre", ev_pre);
    w.Event("ev_begin", ev_begin);
    w.Event("ev_draw", ev_draw);
    w.Event("ev_end", ev_end);
    w.Event("ev_post", ev_post);
    w.Event("ev_gui_begin", ev_gui_begin);
    w.Event("ev_gui", ev_gui);
    w.Event("ev_gui_end", ev_gui_end);
    w.Event("ev_post_leaves_target", ev_post_leaves_target);
    w.Event("ev_gui_surface_then_sprite", ev_gui_surface_then_sprite);
    ASSERT_TRUE(w.Prepare());
    w.Object(0, "obj_logger");
    w.Object(1, "obj_red");
    w.Object(2, "obj_green");
    w.Object(3, "obj_leaker");
    w.Object(4, "obj_gui");
    const std::pair<uint32_t, const char*> events[] = {{76, "ev_pre"},       {72, "ev_begin"}, {0, "ev_draw"},
                                                       {73, "ev_end"},       {77, "ev_post"},  {74, "ev_gui_begin"},
                                                       {64, "ev_gui"},       {75, "ev_gui_end"}};
    for (const auto& [sub, code] : events) w.On(0, EVENT_DRAW, sub, code);
    w.On(3, EVENT_DRAW, 77, "ev_post_leaves_target");
    w.On(4, EVENT_DRAW, 64, "ev_gui_surface_then_sprite");
    w.Load();
    w.Room().m_width = kW;  // the room fills the target when views are off
    w.Room().m_height = kH;
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);  // other suites may leave the null device
    Start(kBlack);
    Graphics_SetInterpolation(false);
    AddSprite(0, kRed);
    AddSprite(1, kGreen);
  }
  void TearDown() override {
    while (Surface_StackCount() > 0) Surface_PopTarget();
    Layer_DropScriptInstance();
    Camera_Manager().FreeAll();
    for (int32_t id = 0; id < 64; ++id) Surface_Free(id, true);  // the application surface too
    Surface_SetApplicationSurface(kNoApplicationSurface);
    Surface_ResetIds();
    Graphics_SetAppSurfaceRequestedSize(0, 0);  // the window's size again
    LayerManager_CleanRoomLayers(world_->Room().Layers());  // before the instances go
    world_.reset();
    LayerManager_ResetForTests();
    Sprite_Reset();
    Background_FreeAll();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }

  void AddSprite(int k, uint32_t colour) { AddSprite(k, std::vector<uint32_t>(16, colour)); }
  // A 4 x 4 sprite of the pixels, row by row.
  void AddSprite(int k, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(pixels[i / 4] >> (8 * (i % 4)));
    const int page = Texture_AddFromPixels(4, 4, px.data(), px.size(), 6);
    tpes_[k] = TPE{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
    auto* s = new CSprite();
    s->m_name = k == 0 ? "spr_red" : k == 1 ? "spr_green" : "spr_dot";
    s->m_width = s->m_height = 4;
    s->m_frameCount = 1;
    s->m_frames.push_back(&tpes_[k]);
    s->ComputeRadius();
    sprites_[k] = Sprite_Add(s);
  }

  CInstance* Place(int32_t object, CLayer* layer, float x, float y, int32_t sprite = -1) {
    CInstance* i = world_->Make(object, x, y);
    i->m_spriteIndex = sprite;
    LayerManager_AddInstanceToLayer(world_->Room().Layers(), layer, i);
    return i;
  }
  CLayer* Layer(int32_t depth, const char* name) {
    return LayerManager_AddLayer(world_->Room().Layers(), depth, name);
  }

  std::unique_ptr<objtest::World> world_;
  TPE tpes_[3];
  int32_t sprites_[3] = {-1, -1, -1};
};

TEST_F(RoomDraw, EventsRunInFrameOrder) {
  const std::string id = ":" + std::to_string(Place(0, Layer(0, "Instances"), 0, 0)->m_id);
  DrawRoom();
  EXPECT_EQ(Log(), (Lines{"ev_pre" + id, "ev_begin" + id, "ev_draw" + id, "ev_end" + id, "ev_post" + id,
                          "ev_gui_begin" + id, "ev_gui" + id, "ev_gui_end" + id}));
  EXPECT_TRUE(world_->Harness().Errors().empty());
}

TEST_F(RoomDraw, LayersDrawFromHighestDepthAndInstancesDrawTheirSprites) {
  CLayer* back = Layer(100, "Back");
  CLayer* front = Layer(-100, "Front");
  Place(1, back, 0, 0, sprites_[0]);
  Place(2, front, 2, 2, sprites_[1]);
  // A Draw event replaces the sprite: the logger's red sprite is never drawn.
  Place(0, front, 20, 0, sprites_[0]);
  // An invisible layer and an invisible instance draw nothing.
  CLayer* hidden = Layer(-200, "Hidden");
  hidden->m_visible = false;
  Place(1, hidden, 30, 0, sprites_[0]);
  CInstance* ghost = Place(1, back, 40, 0, sprites_[0]);
  ghost->m_instFlags &= ~kInstVisible;
  // A single tile: 2 x 2 of the green sprite at the layer's offset.
  CLayer* tiles = Layer(50, "Tiles");
  tiles->m_x = 40;
  auto* tile = static_cast<LayerTileElement*>(ElementPool_Alloc(kLayerElementTile));
  tile->m_visible = true;
  tile->m_sprite = sprites_[1];
  tile->m_x = 10;
  tile->m_y = 10;
  tile->m_width = tile->m_height = 2;
  LayerManager_AddNewElement(world_->Room().Layers(), tiles, tile, false);
  DrawRoom();
  const auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kRed);
  EXPECT_EQ(At(px, 3, 3), kGreen);  // the front layer covers the back one
  EXPECT_EQ(At(px, 5, 5), kGreen);
  EXPECT_EQ(At(px, 6, 6), kBlack);
  EXPECT_EQ(At(px, 21, 1), kBlack);
  EXPECT_EQ(At(px, 31, 1), kBlack);
  EXPECT_EQ(At(px, 41, 1), kBlack);
  EXPECT_EQ(At(px, 51, 11), kGreen);
  EXPECT_EQ(At(px, 52, 12), kBlack);
}

TEST_F(RoomDraw, ALayerEffectFiltersItsLayerAndLeavesTheStacksBalanced) {
  std::string error;
  ASSERT_TRUE(shader_test::LoadShaders(
      {shader_test::Def("_filter_invert_shader", kShaderTexturedVertexGLSL, filter_shaders::kInvert)}, &error))
      << error;
  CLayer* back = Layer(100, "Back");
  CLayer* fx = Layer(0, "filter_invert");
  Place(2, back, 8, 0, sprites_[1]);
  Place(1, fx, 0, 0, sprites_[0]);
  LayerEffects_InitRoom(world_->Room().Layers());  // the name gives it _filter_invert
  ASSERT_TRUE(IsEffectInstanceValue(&fx->m_effect));
  EffectInstance_FromValue(&fx->m_effect)->SetMemberInt(kEffectSingleLayerMember, 1);
  const int states = RenderStates().StackDepth();
  DrawRoom();
  const auto px = Read();
  EXPECT_EQ(At(px, 1, 1), 0xFFFFFF00u);  // red inverted
  EXPECT_EQ(At(px, 9, 1), kGreen);       // the layer below is not the filter's
  EXPECT_EQ(At(px, 20, 20), kBlack);
  EXPECT_EQ(Surface_StackCount(), 0);
  EXPECT_EQ(RenderStates().StackDepth(), states);
  EXPECT_TRUE(world_->Harness().Errors().empty());
  LayerEffects_ShutdownRoom(world_->Room().Layers());
  Effects_Shutdown();
  Shader_FreeAll();
  Effects_ClearInfos();
}

TEST_F(RoomDraw, DeactivatedInstanceEndsTheLayerWalk) {
  CLayer* layer = Layer(0, "Instances");
  // Instances placed later come first in the layer's walk.
  Place(2, layer, 20, 0, sprites_[1]);  // after a deactivated one: not reached
  Place(1, layer, 10, 0, sprites_[0])->m_instFlags |= kInstDeactivated;
  Place(1, layer, 0, 0, sprites_[0]);
  DrawRoom();
  const auto px = Read();
  EXPECT_EQ(At(px, 1, 1), kRed);
  EXPECT_EQ(At(px, 11, 1), kBlack);
  EXPECT_EQ(At(px, 21, 1), kBlack);
}

TEST_F(RoomDraw, TargetLeftOnTheStackStopsTheFrameBeforeTheGui) {
  Layer(0, "Instances");
  CLayer* layer = world_->Room().Layers()->m_pFirst;
  const std::string id = ":" + std::to_string(Place(0, layer, 0, 0)->m_id);
  const std::string leaker = ":" + std::to_string(Place(3, layer, 0, 0)->m_id);
  DrawRoom();
  const auto& errors = world_->Harness().Errors();  // the harness takes the reports
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
  // Post-Draw walks the layer like Draw: the later instance first.
  EXPECT_EQ(Log(), (Lines{"ev_pre" + id, "ev_begin" + id, "ev_draw" + id, "ev_end" + id, "post_target" + leaker,
                          "ev_post" + id}));
}

// Each draw event runs layer by layer, from the highest depth: a layer's begin script, its
// instances' handlers, its end script, with the current event naming the layer. One instance
// alone with a handler brackets only its own layer.
TEST_F(RoomDraw, LayerScriptsBracketTheirInstancesInEveryDrawEvent) {
  CLayer* back = Layer(10, "Back");
  CLayer* front = Layer(0, "Front");
  RValue begin, end;
  MakeMethodValue(&begin, LayerScript<true>, nullptr);
  MakeMethodValue(&end, LayerScript<false>, nullptr);
  for (CLayer* l : {back, front}) {
    l->SetBeginScript(&begin);
    l->SetEndScript(&end);
  }
  RValue_Destroy(&begin);
  RValue_Destroy(&end);
  const std::string b = std::to_string(back->m_id), f = std::to_string(front->m_id);
  const std::string one = ":" + std::to_string(Place(0, back, 0, 0)->m_id);
  DrawRoom();
  // A single logger: Draw Begin brackets only its layer; Draw brackets every layer.
  const Lines& log = Log();
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  const auto beginAt = at("ev_begin" + one);
  ASSERT_LT(size_t(beginAt), log.size());
  EXPECT_EQ(log[size_t(beginAt - 1)], "begin " + b + ":72");
  EXPECT_EQ(log[size_t(beginAt + 1)], "end " + b + ":72");
  EXPECT_EQ(at("begin " + f + ":72"), std::ptrdiff_t(log.size()));
  EXPECT_LT(at("begin " + f + ":0"), std::ptrdiff_t(log.size()));

  Log().clear();
  const std::string two = ":" + std::to_string(Place(0, front, 0, 0)->m_id);
  DrawRoom();
  const auto first = at("begin " + b + ":72");
  ASSERT_LT(size_t(first) + 5, log.size());
  EXPECT_EQ((Lines(log.begin() + first, log.begin() + first + 6)),
            (Lines{"begin " + b + ":72", "ev_begin" + one, "end " + b + ":72", "begin " + f + ":72", "ev_begin" + two,
                   "end " + f + ":72"}));
}

TEST_F(RoomDraw, ViewsDrawTheirPartOfTheRoomIntoTheirPorts) {
  CLayer* layer = Layer(0, "Instances");
  Place(1, layer, 100, 100, sprites_[0]);
  Place(2, layer, 200, 100, sprites_[1]);
  CRoomInstanceLists& room = world_->Room();
  room.m_viewsEnabled = true;
  // Two ports side by side, each 32 x 48, looking at 32 x 48 of the room.
  const float xs[2] = {100, 200};
  for (int v = 0; v < 2; ++v) {
    CRoomViewState& view = room.m_views[v];
    view.visible = true;
    view.x = xs[v];
    view.y = 100;
    view.width = 32;
    view.height = 48;
    view.portX = 32 * v;
    view.portWidth = 32;
    view.portHeight = 48;
  }
  DrawRoom();
  const auto px = Read();
  EXPECT_EQ(At(px, 1, 1), kRed);
  EXPECT_EQ(At(px, 33, 1), kGreen);
  EXPECT_EQ(At(px, 5, 5), kBlack);
  EXPECT_EQ(Room_CurrentView(), 0);
  ASSERT_NE(View_GetWindowMapping(1), nullptr);
  EXPECT_TRUE(View_GetWindowMapping(1)->active);
}

// A tile set of three 4 x 4 cells in one row: 0 empty, 1 red, 2 green on the left half and
// blue on the right.
TEST_F(RoomDraw, TilemapsDrawTheirTileWordsCulledToTheRoom) {
  std::vector<uint8_t> px(12 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 12; ++x) {
      const uint32_t c = x < 8 ? kRed : x < 10 ? kGreen : kBlue;
      for (int k = 0; k < 4; ++k) px[(size_t(y) * 12 + size_t(x)) * 4 + size_t(k)] = uint8_t(c >> (8 * k));
    }
  static TPE tpe;
  tpe = TPE{0, 0, 12, 4, 0, 0, 12, 4, 12, 4, int16_t(Texture_AddFromPixels(12, 4, px.data(), px.size(), 6))};
  static const uint32_t frames[3] = {0, 1, 2};
  auto* set = new CBackground();
  set->tpe = &tpe;
  set->width = 12;
  set->height = 4;
  set->tileWidth = set->tileHeight = 4;
  set->tileColumns = 3;
  set->framesPerTile = 1;
  set->tileCount = 3;
  set->frameTable = frames;
  Background_SetTable({set}, {"ts_test"});

  uint32_t cells[5] = {1, 2, 2 | (1u << 28), 1u << 29, 2 | (1u << 30)};
  auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
  map->m_tileset = 0;
  map->m_width = 5;
  map->m_height = 1;
  map->m_pCells = cells;
  CLayer* layer = Layer(0, "Tiles");
  layer->m_x = 8;
  LayerManager_AddNewElement(world_->Room().Layers(), layer, map, false);
  DrawRoom();
  const auto out = Read();
  EXPECT_EQ(At(out, 9, 1), kRed);     // the layer's offset moves the map
  EXPECT_EQ(At(out, 12, 1), kGreen);  // tile 2 as it is
  EXPECT_EQ(At(out, 15, 1), kBlue);
  EXPECT_EQ(At(out, 16, 1), kBlue);   // mirrored: its halves swap
  EXPECT_EQ(At(out, 19, 1), kGreen);
  EXPECT_EQ(At(out, 21, 1), kBlack);  // index 0 draws nothing whatever its flags
  EXPECT_EQ(At(out, 25, 1), kGreen);  // a quarter turn clockwise: the left half on top
  EXPECT_EQ(At(out, 25, 2), kBlue);
  map->m_pCells = nullptr;  // the test's own storage
}

TEST_F(RoomDraw, ViewsDrawThroughTheirCamerasWhichFollowTheirTargets) {
  Camera_SetViewsUseCameras(true);
  ViewMappingHooks mapping;
  Runner_LinkCameras(&mapping);  // followed instances come from the runner
  CLayer* layer = Layer(0, "Instances");
  CInstance* red = Place(1, layer, 20, 10, sprites_[0]);
  Place(2, layer, 40, 10, sprites_[1]);
  CRoomInstanceLists& room = world_->Room();
  room.m_viewsEnabled = true;
  CRoomViewState& view = room.m_views[0];
  view.visible = true;
  view.portWidth = 32;
  view.portHeight = 48;
  const CameraViewDefinition def{20, 10, 32, 48, 0, 0, -1, -1, -1};
  CCamera* camera = Camera_Manager().CreateCameraFromRoomView(&def);
  view.camera = camera->GetID();
  DrawRoom();
  EXPECT_EQ(At(Read(), 1, 1), kRed);
  camera->SetViewX(40);  // a moved view is rebuilt when it is applied
  camera->MarkDirty();
  DrawRoom();
  EXPECT_EQ(At(Read(), 1, 1), kGreen);
  camera->m_target = red->m_id;  // followed back to the red one before drawing
  DrawRoom();
  EXPECT_EQ(camera->GetViewX(), 20);
  EXPECT_EQ(camera->GetViewY(), 0) << "kept inside the room";
  EXPECT_EQ(At(Read(), 1, 11), kRed);
  EXPECT_TRUE(world_->Harness().Errors().empty());
}

TEST_F(RoomDraw, OlderViewsFollowTheirObjectWithinBordersAndSpeed) {
  ViewMappingHooks mapping;
  Runner_LinkCameras(&mapping);
  CRoomInstanceLists& room = world_->Room();
  room.m_width = 1000;
  room.m_height = 1000;
  room.m_viewsEnabled = true;
  CRoomViewState& view = room.m_views[0];
  view.visible = true;
  view.x = 100;
  view.width = 320;
  view.height = 240;
  view.portWidth = kW;
  view.portHeight = kH;
  view.borderX = view.borderY = 32;
  view.follow = Place(1, Layer(0, "Instances"), 500, 10, sprites_[0])->m_id;
  DrawRoom();
  EXPECT_EQ(view.x, 500 + 32 - 320);
  EXPECT_EQ(view.y, 0) << "the target is inside the vertical borders";
  view.x = 100;
  view.speedX = 10;
  DrawRoom();
  EXPECT_EQ(view.x, 110);
}

TEST_F(RoomDraw, GuiMatricesScaleTheGuiSizeOntoTheWindow) {
  GUI_ResetSettings();
  GUI_Settings().width = kW / 2;
  GUI_Settings().height = kH / 2;
  const GuiMatrices g = GUI_BuildMatrices();
  EXPECT_FLOAT_EQ(g.xScale, 2);
  EXPECT_FLOAT_EQ(g.yScale, 2);
  EXPECT_FLOAT_EQ(g.xOffset, -kW / 2.0f);
  EXPECT_EQ(g.rect.left, 0);
  EXPECT_EQ(g.rect.right, kW / 2);
  EXPECT_EQ(g.rect.bottom, kH / 2);
  // A window position maps back into GUI units.
  const Vec3 p = Matrix_TransformPoint(g.inverse, {float(kW), float(kH), 0});
  EXPECT_FLOAT_EQ(p.x, kW / 2.0f);
  EXPECT_FLOAT_EQ(p.y, kH / 2.0f);
  GUI_ResetSettings();
}

TEST_F(RoomDraw, WithoutTheApplicationSurfaceTheRoomDrawsIntoTheWindow) {
  Place(1, Layer(0, "Instances"), 2, 2, sprites_[0]);
  DrawRoom();
  const int32_t app = Surface_GetApplicationSurface();
  EXPECT_TRUE(Surface_Exists(app)) << "made at the first frame";
  Graphics_SetAppSurfaceEnabled(false);
  DrawRoom();
  EXPECT_FALSE(Surface_Exists(app)) << "freed once switched off";
  EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
  EXPECT_EQ(At(Read(), 3, 3), kRed);
  Graphics_SetAppSurfaceEnabled(true);
  DrawRoom();
  EXPECT_TRUE(Surface_Exists(Surface_GetApplicationSurface())) << "made again when switched back on";
  EXPECT_EQ(At(Read(), 3, 3), kRed);
}

TEST_F(RoomDraw, AViewWithASurfaceDrawsIntoItInsteadOfItsPort) {
  Place(1, Layer(0, "Instances"), 0, 0, sprites_[0]);
  CRoomInstanceLists& room = world_->Room();
  room.m_viewsEnabled = true;
  CRoomViewState& view = room.m_views[0];
  view.visible = true;
  view.width = view.portWidth = 16;
  view.height = view.portHeight = 16;
  view.surface = Surface_Create(16, 16, -1, 6);
  DrawRoom();
  EXPECT_NE(At(Read(), 1, 1), kRed) << "nothing in the port";
  ASSERT_TRUE(Surface_PushTarget(0, view.surface));
  Surface_PopTarget();
  DrawApplicationSurface(view.surface, 0, 0, kW, kH, false, true);
  EXPECT_EQ(At(Read(), 1, 1), kRed) << "the sprite is in the view's surface";
  Surface_Free(view.surface, true);
  DrawRoom();  // a surface that is gone: the port again
  EXPECT_EQ(At(Read(), 1, 1), kRed);
}

TEST_F(RoomDraw, RoomStartSizesTheApplicationSurfaceToTheRoomOrItsPorts) {
  CRoomInstanceLists& room = world_->Room();
  room.m_width = 32;
  room.m_height = 24;
  Room_ApplyWindowSize();
  DrawRoom();
  EXPECT_EQ(Surface_GetWidth(Surface_GetApplicationSurface()), 32);
  EXPECT_EQ(Surface_GetHeight(Surface_GetApplicationSurface()), 24);
  room.m_viewsEnabled = true;
  room.m_views[1].visible = true;
  room.m_views[1].portX = 10;
  room.m_views[1].portWidth = 30;
  room.m_views[1].portHeight = 20;
  room.m_views[2].portWidth = 500;  // not visible: not counted
  Room_ApplyWindowSize();
  DrawRoom();
  EXPECT_EQ(Surface_GetWidth(Surface_GetApplicationSurface()), 40);
  EXPECT_EQ(Surface_GetHeight(Surface_GetApplicationSurface()), 20);
}

TEST_F(RoomDraw, TheCursorSpriteIsDrawnAtTheMouseOverEverything) {
  Place(2, Layer(0, "Instances"), 10, 20, sprites_[1]);
  Game_Globals().cursorSprite = sprites_[0];
  IO_State().deviceX[0] = 10;
  IO_State().deviceY[0] = 20;
  DrawRoom();
  Game_Globals().cursorSprite = -1;
  IO_State().deviceX[0] = IO_State().deviceY[0] = 0;
  const auto px = Read();
  EXPECT_EQ(At(px, 11, 21), kRed);
  EXPECT_EQ(At(px, 9, 21), kBlack);
  EXPECT_TRUE(Sprite_GetCulling()) << "culling comes back after the cursor";
}

TEST_F(RoomDraw, TheLastSurfacePopInTheGuiEventsRestoresTheGuiView) {
  ViewMappingHooks mapping;
  Runner_LinkCameras(&mapping);
  CRoomInstanceLists& room = world_->Room();
  room.m_width = 640;  // the room's view differs from the GUI's
  room.m_height = 480;
  g_guiSprite = sprites_[0];
  GUI_Settings().width = kW / 2;  // GUI units twice the window's pixels
  GUI_Settings().height = kH / 2;
  Place(4, Layer(0, "Instances"), 0, 0);
  DrawRoom();
  g_guiSprite = -1;
  GUI_ResetSettings();
  EXPECT_EQ(At(Read(), 6, 6), kRed) << "the 4 x 4 sprite drawn at the GUI's scale";
  EXPECT_FALSE(Room_InGui());
}

// A background without a sprite is its blend colour over the whole target, whatever the view;
// one whose sprite draws nine-slice is reported and still drawn.
TEST_F(RoomDraw, BackgroundsWithoutASpriteFillTheTargetWithTheirColour) {
  CLayer* back = Layer(100, "Background");
  auto* e = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(kLayerElementBackground));
  e->m_pBackground = new LayerBackgroundData();
  e->m_pBackground->sprite = -1;
  e->m_pBackground->blend = 0x00FF00;
  LayerManager_AddNewElement(world_->Room().Layers(), back, e, false);
  Place(1, Layer(0, "Instances"), 8, 8, sprites_[0]);
  CRoomInstanceLists& room = world_->Room();
  room.m_showColour = true;  // each view starts black
  room.m_colour = 0;
  room.m_viewsEnabled = true;
  CRoomViewState& view = room.m_views[0];
  view.visible = true;
  view.x = 4, view.y = 4;
  view.width = view.portWidth = kW;
  view.height = view.portHeight = kH;
  DrawRoom();
  auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kGreen);
  EXPECT_EQ(At(px, kW - 1, kH - 1), kGreen);
  EXPECT_EQ(At(px, 5, 5), kRed);  // the layers above still draw over it

  e->m_pBackground->sprite = sprites_[1];
  e->m_pBackground->htiled = e->m_pBackground->vtiled = true;
  CNineSliceData* slices = new CNineSliceData();
  slices->enabled = true;
  Sprite_SetNineSlice(Sprite_Get(sprites_[1]), slices);
  DrawRoom();
  const auto& errors = world_->Harness().Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Background can't draw sprites that have nine-slice drawing enabled\n");
  EXPECT_EQ(At(Read(), 30, 30), kGreen);  // tiled green all the same
  Sprite_SetNineSlice(Sprite_Get(sprites_[1]), nullptr);
}

// The port scale of the views holds after the frame, so that window positions convert into
// the room at the scale the views were drawn with.
TEST_F(RoomDraw, PortScaleOutlivesTheFrame) {
  Layer(0, "Instances");
  CRoomInstanceLists& room = world_->Room();
  room.m_viewsEnabled = true;
  CRoomViewState& view = room.m_views[0];
  view.visible = true;
  view.width = view.portWidth = kW / 2;  // half the application surface: scale 2
  view.height = view.portHeight = kH / 2;
  DrawRoom();
  double rx = 0, ry = 0;
  View_WindowToRoom(0, kW / 2, kH / 2, &rx, &ry);
  EXPECT_DOUBLE_EQ(rx, kW / 4);
  EXPECT_DOUBLE_EQ(ry, kH / 4);
  EXPECT_FALSE(Room_InGui());
}

// Views on and none visible: the port scale stays 1, so window positions keep their size.
TEST_F(RoomDraw, NoVisibleViewKeepsThePortScaleAtOne) {
  Layer(0, "Instances");
  CRoomInstanceLists& room = world_->Room();
  room.m_viewsEnabled = true;
  for (CRoomViewState& view : room.m_views) view.visible = false;
  DrawRoom();
  View_SetWindowMapping(0, 0, 0, kW, kH, 0, 0, kW, kH, 0, -1, -1);
  double rx = 0, ry = 0;
  View_WindowToRoom(0, 10, 6, &rx, &ry);
  EXPECT_DOUBLE_EQ(rx, 10);
  EXPECT_DOUBLE_EQ(ry, 6);
  View_ClearWindowMapping(0);
}

// A layer script set through layer_script_begin makes the layer-script instance: from then on
// every draw event runs layer by layer, also with one instance alone having the handler.
TEST_F(RoomDraw, SettingALayerScriptEndsTheOneInstanceShortcut) {
  static const LayerInstanceHooks hooks{Instance_FindById, Instance_Destroy, nullptr, Layer_MakeScriptInstance};
  const LayerInstanceHooks* before = LayerManager_InstanceHooks();
  LayerManager_SetInstanceHooks(&hooks);
  if (Function_FindBuiltin("layer_script_begin") < 0) RegisterLayerFunctions();
  static CLayerRoom* target = nullptr;
  target = world_->Room().Layers();
  Layer_SetRoomResolver([](int32_t) { return target; });  // the built-ins work on this room
  CLayer* back = Layer(10, "Back");
  CLayer* front = Layer(0, "Front");
  const std::string one = ":" + std::to_string(Place(0, back, 0, 0)->m_id);
  auto set = [](const char* name, double layer, const RValue& script) {
    RValue args[2], r;
    RValue_SetReal(&args[0], layer);
    RValue_CopyConstruct(&args[1], &script);  // args[1] is fresh storage: nothing to release
    RValue_SetUndefined(&r);
    Function_Entry(Function_FindBuiltin(name))->function(r, nullptr, nullptr, 2, args);
    RValue_Destroy(&args[1]);
  };
  RValue text;
  RValue_ConstructString(&text, "scr_none");
  set("layer_script_begin", back->m_id, text);
  RValue_Destroy(&text);
  ASSERT_EQ(world_->Harness().Errors().size(), 1u);
  EXPECT_EQ(world_->Harness().Errors()[0], "layer_script_begin :: invalid script reference");
  EXPECT_EQ(RValue_GetKind(&back->m_beginScript), uint32_t(VALUE_REAL));  // the old value stays
  world_->Harness().ClearErrors();

  RValue end{};
  MakeMethodValue(&end, LayerScript<false>, nullptr);
  set("layer_script_end", front->m_id, end);
  RValue_Destroy(&end);
  DrawRoom();
  const Lines& log = Log();
  const std::string f = std::to_string(front->m_id);
  EXPECT_NE(std::find(log.begin(), log.end(), "end " + f + ":72"), log.end()) << "the other layer's Draw Begin";
  EXPECT_NE(std::find(log.begin(), log.end(), "ev_begin" + one), log.end());
  EXPECT_TRUE(world_->Harness().Errors().empty());
  LayerManager_SetInstanceHooks(before);
  Layer_SetRoomResolver(nullptr);
}

// The application surface's blit turns blending off for itself alone: the GUI events after it
// and the frames after it draw a sprite's clear and half-clear pixels over what lies below.
TEST_F(RoomDraw, SpritesBlendInTheGuiAndInLaterFramesAfterTheApplicationSurfaceBlit) {
  std::vector<uint32_t> dot(16, 0);  // clear, with red at (1, 1) and half-clear red at (2, 2)
  dot[5] = kRed;
  dot[10] = 0x800000FFu;
  AddSprite(2, dot);
  CRoomInstanceLists& room = world_->Room();
  room.m_showColour = true;
  room.m_colour = 0xFF0000;  // blue
  CLayer* layer = Layer(0, "Instances");
  Place(1, layer, 8, 0, sprites_[2]);
  Place(4, layer, 0, 0);  // draws the sprite at the GUI's corner
  g_guiSprite = sprites_[2];
  for (int frame = 1; frame <= 2; ++frame) {
    DrawRoom();
    const auto px = Read();
    for (const auto& [x, where] : {std::pair{0, "in the GUI"}, std::pair{8, "in the room"}}) {
      EXPECT_EQ(At(px, x, 0), kBlue) << "a clear pixel " << where << ", frame " << frame;
      EXPECT_EQ(At(px, x + 1, 1), kRed) << where << ", frame " << frame;
      const uint32_t half = At(px, x + 2, 2);
      EXPECT_NEAR(int(half & 0xFF), 0x80, 2) << "half red " << where << ", frame " << frame;
      EXPECT_NEAR(int((half >> 16) & 0xFF), 0x7F, 2) << "half blue " << where << ", frame " << frame;
    }
  }
  g_guiSprite = -1;
}

// The states the blit turns off for itself are the game's again after it.
TEST_F(RoomDraw, TheApplicationSurfaceBlitKeepsTheGamesRenderStates) {
  const std::pair<int, uint32_t> states[] = {{kRsCullMode, 2},  {kRsZTestEnable, 1},     {kRsLighting, 1},
                                             {kRsFogEnable, 1}, {kRsAlphaTestEnable, 1}, {kRsStencilEnable, 1}};
  RenderStateManager& rs = RenderStates();
  for (const auto& [state, value] : states) rs.SetRenderState(state, value);
  DrawRoom();
  EXPECT_EQ(rs.GetRenderState(kRsBlendEnable), 1u);
  for (const auto& [state, value] : states) EXPECT_EQ(rs.GetRenderState(state), value) << "render state " << state;
}

TEST_F(RoomDraw, ApplicationSurfaceIsLetterboxedToItsAspect) {
  const int32_t surface = Surface_Create(32, 32, -1, 6);
  ASSERT_TRUE(Surface_PushTarget(0, surface));
  Draw_Clear(kRed);
  Surface_PopTarget();
  DrawApplicationSurface(surface, 0, 0, kW, kH, true, true);
  const auto px = Read();
  // 32 x 32 into 64 x 48: 48 wide, 8 from the left.
  EXPECT_EQ(At(px, 6, 10), kBlack);
  EXPECT_EQ(At(px, 9, 10), kRed);
  EXPECT_EQ(At(px, 54, 40), kRed);
  EXPECT_EQ(At(px, 57, 40), kBlack);
  DrawApplicationSurface(surface, 0, 0, kW, kH, false, true);
  EXPECT_EQ(At(Read(), 1, 1), kRed) << "stretched over the window without keep aspect";
}

}  // namespace

}  // namespace RoomDraw_test
