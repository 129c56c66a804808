// Scripts' tile drawing through the headless OpenGL device, and the tile-set queries.
#include <string>
#include <vector>

#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "layers/Background.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"

namespace builtins_tiledraw_test {
namespace {

// Colours read as alpha, blue, green, red from the high byte down: kRed 0xFF0000FF has 0xFF in its
// lowest byte, the byte SetUp writes first for each pixel.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// The hooks installed in SetUp are lambdas without captures, so whatever they read or write has to
// live at namespace scope.
CLayerRoom* g_room = nullptr;
std::vector<std::string> g_lines;
int g_self = 0;  // stands for an instance at depth 20000

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// Tile set 0: a 12 x 4 page of three 4 x 4 tiles; 0 is empty, 1 red, 2 half green, half blue.
// Tile 2 animates to tile 1 on its second frame.
class TileDraw : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    LayerManager_ResetForTests();
    LayerBuiltins_ResetForTests();
    LayerManager_SetInUse(true);
    // Registered functions outlive a single test, so the table is asked first and a later test in
    // the same process does not register them again.
    if (Function_FindBuiltin("draw_tile") < 0) RegisterLayerFunctions();
    g_room = &room_;
    Layer_SetRoomResolver([](int32_t) { return g_room; });
    Background_InstallTilesetLookup();
    Layer_SetSelfDepthLookup([](const CInstance* self, float* depth) {
      // The address of g_self serves only as an identity to compare; this lookup reads no instance
      // fields through it. Any other self reports that it has no depth.
      if (self != reinterpret_cast<const CInstance*>(&g_self)) return false;
      *depth = 20000;
      return true;
    });
    g_lines.clear();
    Console_SetLogHook([](const char* t) { g_lines.emplace_back(t); });
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    Start(kBlack);
    Graphics_SetInterpolation(false);
    Draw_SetColour(0xFFFFFFFFu);  // scripts' tiles take the draw colour, black at start

    std::vector<uint8_t> px(12 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 4; x < 12; ++x) {
        // Columns 4 to 7 become red, 8 and 9 green, 10 and 11 blue. Columns 0 to 3 keep their zero
        // bytes, which makes tile 0 fully transparent.
        const uint32_t c = x < 8 ? kRed : x < 10 ? kGreen : kBlue;
        // Byte k of a pixel takes bits 8k and up of the colour, so kGreen 0xFF00FF00 is stored as
        // 00 FF 00 FF.
        for (int k = 0; k < 4; ++k) px[(size_t(y) * 12 + size_t(x)) * 4 + size_t(k)] = uint8_t(c >> (8 * k));
      }
    tpe_ = TPE{0, 0, 12, 4, 0, 0, 12, 4, 12, 4, int16_t(Texture_AddFromPixels(12, 4, px.data(), px.size(), 6))};
    auto* set = new CBackground();
    set->tpe = &tpe_;
    set->width = 12;
    set->height = 4;
    set->tileWidth = set->tileHeight = 4;
    set->tileColumns = 3;
    set->framesPerTile = 2;
    set->tileCount = 3;
    // The TilesetQueries test reads this back as frame_length_ms 100, so the stored unit is a
    // thousandth of a millisecond.
    set->frameLength = 100000;
    set->frameTable = kFrames;
    Background_SetTable({set}, {"ts_test"});
  }
  void TearDown() override {
    // The layers go first, while the tile-set data and lookups still exist. Clearing the room
    // resolver matters because room_ dies with the fixture while g_room keeps its address.
    LayerManager_CleanRoomLayers(&room_);
    LayerManager_ResetForTests();
    LayerBuiltins_ResetForTests();
    LayerManager_SetInUse(false);
    Layer_SetRoomResolver(nullptr);
    Layer_SetTilesetLookup(nullptr);
    Layer_SetSelfDepthLookup(nullptr);
    Console_SetLogHook(nullptr);
    Background_FreeAll();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }

  // Runs a built-in by its script name, as a script call would. The arguments are destroyed here,
  // but the result passes to the caller, who must destroy it when it holds a string, array or
  // object.
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue r;
    // An unregistered name leaves this undefined value as the result, after the expectation above
    // has failed with the name.
    RValue_SetUndefined(&r);
    if (index >= 0) Function_Entry(index)->function(r, self, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Destroy(&a);
    return r;
  }
  double Num(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    RValue r = Call(name, std::move(args), self);
    // Handles carry their id in the low 32 bits, read as signed, so low bits of 0xFFFFFFFF come
    // back as -1. Other kinds are taken to hold a real.
    const double d = r.m_kind == VALUE_REF ? double(int32_t(r.m_i64 & 0xFFFFFFFF)) : r.m_real;
    RValue_Destroy(&r);
    return d;
  }
  // The z of the last vertex waiting in the batch.
  static float PendingDepth() {
    int count = 0, prim = 0, kind = 0;
    const auto* v = static_cast<const VertexTextured*>(VertexBuilder_PeekPending(&count, &prim, &kind));
    // The vertices are read only when they have the textured layout. An empty batch or another
    // layout gives -99999, which matches none of the expected depths.
    return v && count > 0 && kind == kVertexTextured ? v[count - 1].z : -99999.0f;
  }

  // One row of two frames per tile, found at tile * 2 + frame. Tile 2 starts at entry 4, so frame
  // 0 shows tile 2 and frame 1, entry 5, shows tile 1.
  static constexpr uint32_t kFrames[6] = {0, 0, 1, 1, 2, 1};
  CLayerRoom room_;
  TPE tpe_{};
};

// Five tiles are drawn 8 pixels apart, so each keeps a 4 pixel gap to the next and a transform
// that spilled over would not hide under its neighbour.
TEST_F(TileDraw, DrawTileHonoursTheWordsBitsAndFrames) {
  Call("draw_tile", {Real(0), Real(1), Real(0), Real(0), Real(0)});
  // Bit 28 swaps the halves: the tile covers x 8 to 11, so blue now shows at 8 and green at 11.
  Call("draw_tile", {Real(0), Real(2 | (1u << 28)), Real(0), Real(8), Real(0)});  // mirrored
  Call("draw_tile", {Real(0), Real(2 | (1u << 29)), Real(0), Real(16), Real(0)});  // flipped: halves stay
  Call("draw_tile", {Real(0), Real(2), Real(1), Real(24), Real(0)});               // second frame shows tile 1
  Call("draw_tile", {Real(0), Real(2 | (1u << 30)), Real(0), Real(32), Real(0)});  // a quarter turn clockwise
  const auto out = Read();
  EXPECT_EQ(At(out, 1, 1), kRed);
  EXPECT_EQ(At(out, 8, 1), kBlue);
  EXPECT_EQ(At(out, 11, 1), kGreen);
  EXPECT_EQ(At(out, 16, 3), kGreen);
  EXPECT_EQ(At(out, 19, 3), kBlue);
  EXPECT_EQ(At(out, 25, 2), kRed);
  EXPECT_EQ(At(out, 33, 0), kGreen);  // the left half ends up on top
  EXPECT_EQ(At(out, 33, 3), kBlue);
  // The last tile ends at x 35, so this pixel must still have the clear colour.
  EXPECT_EQ(At(out, 41, 1), kBlack);
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(TileDraw, DrawTileUsesTheDrawColourAndTheGlobalMask) {
  Draw_SetColour(0xFF00FFFFu);  // yellow: blue goes dark
  Call("draw_tile", {Real(0), Real(2), Real(0), Real(0), Real(0)});
  Draw_SetColour(0xFFFFFFFFu);
  // With two frames, -1 wraps to frame 1, whose table entry for tile 2 is tile 1; hence red at x
  // 9.
  Call("draw_tile", {Real(0), Real(2), Real(-1), Real(8), Real(0)});  // frames wrap: the second frame
  // The mask clears bit 0 alone, so index 1 becomes 0. It reaches draw_tile too, although no
  // tilemap element is involved.
  Call("tilemap_set_global_mask", {Real(~1u)});
  Call("draw_tile", {Real(0), Real(1), Real(0), Real(16), Real(0)});  // masked to the empty tile
  const auto out = Read();
  EXPECT_EQ(At(out, 1, 1), kGreen);
  EXPECT_EQ(At(out, 3, 1), kBlack);
  EXPECT_EQ(At(out, 9, 1), kRed);
  EXPECT_EQ(At(out, 17, 1), kBlack);
}

// Index 3 is the first one past a set of three tiles, and the mirror bit beside it must not count
// as part of the index. A bad set or index goes to the console, a wrong argument count to the
// runtime errors, and none of them draws a pixel.
TEST_F(TileDraw, DrawTileRefusesMissingSetsAndIndicesPastTheSet) {
  Call("draw_tile", {Real(4), Real(1), Real(0), Real(0), Real(0)});
  Call("draw_tile", {Real(0), Real(3 | (1u << 28)), Real(0), Real(0), Real(0)});
  Call("draw_tile", {Real(0), Real(1)});
  EXPECT_EQ(g_lines, (std::vector<std::string>{"draw_tile() - couldn't find specified tilemap\n",
                                               "draw_tile() - tile index outside tile set count\n"}));
  EXPECT_EQ(errors(), (std::vector<std::string>{"draw_tile() - wrong number of arguments"}));
  EXPECT_EQ(CountIn(Read(), 0, 0, kW - 1, kH - 1, kBlack), kW * kH);
}

// The layer offset of 30 and the element's own x of 5 must both be ignored: cell (0, 0) lands at
// (8, 4) and cell (1, 1) covers x 12 to 15, y 8 to 11.
TEST_F(TileDraw, DrawTilemapDrawsAtTheGivenPositionNotThroughItsLayer) {
  CLayer* layer = LayerManager_AddLayer(&room_, 0, "tiles");
  layer->m_x = 30;
  const double t = Num("layer_tilemap_create", {Real(layer->m_id), Real(5), Real(0), Real(0), Real(2), Real(2)});
  Call("tilemap_set", {Real(t), Real(1), Real(0), Real(0)});
  Call("tilemap_set", {Real(t), Real(2), Real(1), Real(1)});
  Call("tilemap_set", {Real(t), Real(1), Real(1), Real(0)});
  // Masking works on what is shown, so it also affects cells that were set earlier: 1 becomes 0
  // while 2 stays 2.
  Call("tilemap_set_mask", {Real(t), Real(~1u)});  // tile 1 masked to nothing
  Call("draw_tilemap", {Real(t), Real(8), Real(4)});
  const auto out = Read();
  EXPECT_EQ(At(out, 9, 5), kBlack);
  EXPECT_EQ(At(out, 13, 9), kGreen);
  EXPECT_EQ(At(out, 16, 9), kBlack);
  // Exactly one 4 x 4 tile is visible, 8 green and 8 blue pixels, so nothing was drawn a second
  // time at the layer's position.
  EXPECT_EQ(CountIn(out, 0, 0, kW - 1, kH - 1, kGreen) + CountIn(out, 0, 0, kW - 1, kH - 1, kBlue), 16);
}

// A sprite's id is a valid element of the wrong type and counts as not found. A 0 by 0 tilemap is
// found but has no cells, which is a runtime error instead.
TEST_F(TileDraw, DrawTilemapRefusesOtherElementsAndEmptyGrids) {
  CLayer* layer = LayerManager_AddLayer(&room_, 0, "tiles");
  const double s = Num("layer_sprite_create", {Real(layer->m_id), Real(0), Real(0), Real(0)});
  const double empty = Num("layer_tilemap_create", {Real(layer->m_id), Real(0), Real(0), Real(0), Real(0), Real(0)});
  Call("draw_tilemap", {Real(s), Real(0), Real(0)});
  Call("draw_tilemap", {Real(empty), Real(0), Real(0)});
  Call("draw_tilemap", {Real(empty)});
  EXPECT_EQ(g_lines, (std::vector<std::string>{"draw_tilemap() - couldn't find specified tilemap\n"}));
  EXPECT_EQ(errors(), (std::vector<std::string>{"draw_tilemap() - tilemap element corrupted",
                                                "draw_tilemap() - wrong number of arguments"}));
}

TEST_F(TileDraw, DepthIsForcedOrSelfsClampedOrTheCurrentOne) {
  CLayer* layer = LayerManager_AddLayer(&room_, 0, "tiles");
  const double t = Num("layer_tilemap_create", {Real(layer->m_id), Real(0), Real(0), Real(0), Real(1), Real(1)});
  Call("tilemap_set", {Real(t), Real(1), Real(0), Real(0)});
  auto* self = reinterpret_cast<CInstance*>(&g_self);
  Draw_SetDepth(-300);
  struct Case {
    bool forced;
    CInstance* self;
    float want;
  };
  // The forced case has to come last, because nothing in the loop turns forcing off again. Self's
  // depth of 20000 comes out as 16000, the clamped value.
  for (const Case& c : {Case{false, nullptr, -300}, Case{false, self, 16000}, Case{true, self, 50}}) {
    if (c.forced) Call("layer_force_draw_depth", {Real(1), Real(50)});
    Call("draw_tile", {Real(0), Real(1), Real(0), Real(0), Real(0)}, c.self);
    EXPECT_EQ(PendingDepth(), c.want);
    // Flushing empties the batch, so the next peek can only see vertices from the next draw.
    VertexBuilder_Flush();
    Call("draw_tilemap", {Real(t), Real(0), Real(0)}, c.self);
    EXPECT_EQ(PendingDepth(), c.want);
    VertexBuilder_Flush();
    EXPECT_EQ(Draw_GetDepth(), -300);  // put back afterwards
  }
}

TEST_F(TileDraw, TilesetQueries) {
  RValue name = Call("tileset_get_name", {Real(0)});
  EXPECT_STREQ(ArgGetString(&name, 0), "ts_test");
  RValue_Destroy(&name);
  name = Call("tileset_get_name", {Real(9)});
  EXPECT_STREQ(ArgGetString(&name, 0), "<undefined>");
  RValue_Destroy(&name);

  RValue info = Call("tileset_get_info", {Real(0)});
  ASSERT_EQ(info.m_kind, VALUE_OBJECT);
  // The slot is looked up by name and may be null, as the check for "1" below shows.
  const auto member = [](const RValue& o, const char* n) { return o.m_pObj->FindSlotByName(n); };
  const std::pair<const char*, double> fields[] = {
      {"width", 12},       {"height", 4},      {"texture", tpe_.texture},     {"tile_width", 4},
      {"tile_height", 4},  {"tile_columns", 3}, {"tile_count", 3},            {"frame_count", 2},
      {"frame_length_ms", 100}, {"tile_horizontal_separator", 0}, {"tile_vertical_separator", 0}};
  for (const auto& [n, want] : fields) EXPECT_EQ(member(info, n)->m_real, want) << n;
  RValue* frames = member(info, "frames");
  ASSERT_EQ(frames->m_kind, VALUE_OBJECT);
  EXPECT_EQ(frames->m_pObj->FindSlotByName("1"), nullptr);  // only shows itself
  RValue* two = frames->m_pObj->FindSlotByName("2");
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(two->m_kind, VALUE_ARRAY);
  ASSERT_EQ(two->m_pArray->Length(), 2);
  EXPECT_EQ(two->m_pArray->At(0)->m_real, 2);
  EXPECT_EQ(two->m_pArray->At(1)->m_real, 1);
  // The frames and two pointers reach into info, so it is destroyed only after their last use.
  RValue_Destroy(&info);
  info = Call("tileset_get_info", {Real(9)});
  EXPECT_EQ(info.m_kind, VALUE_UNDEFINED);

  RValue tex = Call("tileset_get_texture", {Real(0)});
  EXPECT_EQ(tex.m_kind, VALUE_PTR);
  EXPECT_EQ(tex.m_ptr, &tpe_);
  RValue uvs = Call("tileset_get_uvs", {Real(0)});
  ASSERT_EQ(uvs.m_kind, VALUE_ARRAY);
  EXPECT_EQ(uvs.m_pArray->At(2)->m_real, 1);  // the whole 12 x 4 page
  EXPECT_EQ(uvs.m_pArray->At(6)->m_real, 1);
  RValue_Destroy(&uvs);
  EXPECT_EQ(Call("tileset_get_uvs", {Real(9)}).m_kind, VALUE_UNDEFINED);
  EXPECT_EQ(Call("tileset_get_texture", {Real(9)}).m_kind, VALUE_UNDEFINED);
  // One error each comes from the uvs and the texture query; asking for the name or info of set 9
  // reports nothing.
  EXPECT_EQ(errors(), (std::vector<std::string>(2, "Trying to get texture from non-existing background.")));
}

}  // namespace
}  // namespace builtins_tiledraw_test
