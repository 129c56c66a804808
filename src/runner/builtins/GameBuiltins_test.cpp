// The game group's built-ins called as scripts call them: instance and collision queries,
// activation, destruction and change, motion and planning, and room and game commands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "animation/MotionGrid.h"
#include "animation/Path.h"
#include "library/ds/CDS_List.h"
#include "graphics/texture/TextureTable.h"
#include "layers/Background.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "library/ds/DS_Registry.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/collision/CollisionWorldTestSupport.h"
#include "runner/loop/GameStep.h"
#include "runner/instances/MotionPlanners.h"
#include "runner/Runner.h"
#include "runner/ManagedRollback.h"
#include "runner/loop/RunCommands.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/RuntimeHooks.h"
#include "script/FunctionTable.h"
#include "script/VariableNames.h"
#include "script/Variables.h"
#include "script/RuntimeError.h"

namespace GameBuiltins_test {

using coltest::AddSprite;

namespace {

// Both error hooks take plain function pointers, so the lambdas that feed them can't capture the
// fixture; the messages go into this function-local static instead. It outlives each test, which
// is why the constructor clears it.
std::vector<std::string>& Errors() {
  static std::vector<std::string> e;
  return e;
}

RValue Num(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// Packs the type into the upper 32 bits and the index into the lower 32, the halves that IdOf
// takes apart again.
RValue Ref(uint32_t type, int32_t index) {
  RValue v;
  RValue_SetRef(&v, type, index);
  return v;
}

// Takes an instance answer in either form: a plain real, such as the -4 of a query that found
// nothing, or a reference. For a reference the upper half must be the instance type. That check is
// non-fatal, so a wrong type is recorded as a failure and the index is still returned.
int32_t IdOf(const RValue& v) {
  if ((v.m_kind & kKindMask) != VALUE_REF) return int32_t(v.m_real);
  EXPECT_EQ(v.m_bits >> 32, 0x04000001u);
  return int32_t(v.m_bits & 0xFFFFFFFFu);
}

// Each handler appends its own name and the instance's id to objtest::Log(), as in "ev_destroy:"
// followed by the id. The tests compare whole logs, so both the order of events and the instance
// they ran for are checked.
OBJTEST_EVENT(ev_create)
OBJTEST_EVENT(ev_precreate)
OBJTEST_EVENT(ev_destroy)
OBJTEST_EVENT(ev_cleanup)

struct GameBuiltins : ::testing::Test, coltest::World {
  // 0 box, 1 wall (solid), 2 mover (8 x 8), 3 other, 4 child of box.
  GameBuiltins() {
    // The function table outlives the fixture, which gtest builds anew for each test. Looking up
    // one known name keeps the group from being registered a second time.
    if (Function_FindBuiltin("move_and_collide") < 0) Runner_RegisterGameFunctions();
    Errors().clear();
    // Two separate hooks report errors. Both write to the same list, so a test sees the messages
    // in the order they came, whichever hook carried them.
    RuntimeError_SetSink([](const char* m) { Errors().push_back(m); });
    Runtime_SetErrorReporter([](const char* m) { Errors().push_back(m); });
    Event("ev_create", ev_create);
    Event("ev_precreate", ev_precreate);
    Event("ev_destroy", ev_destroy);
    Event("ev_cleanup", ev_cleanup);
    EXPECT_TRUE(Prepare());
    // The 16 x 16 sprite is shared by box, wall, other and child, so an instance at x covers x to
    // x + 15. Many expected values below rest on this size and on the mover's 8 x 8.
    const int32_t box = AddSprite(16, 16);
    Obj(0, "box", box);
    Obj(1, "wall", box, true);
    Obj(2, "mover", AddSprite(8, 8));
    Obj(3, "other", box);
    // Child has object 0 as its parent, so queries for object 0 must find its instances too.
    Obj(4, "child", box, false, 0);
    // Box and other get the logging handlers here. Wall and mover get none, so tests can use them
    // without adding lines to the log.
    for (int32_t o : {0, 3}) {
      On(o, 0, 0, "ev_create");
      On(o, 14, 0, "ev_precreate");
      On(o, 1, 0, "ev_destroy");
      On(o, 12, 0, "ev_cleanup");
    }
    Load();
    // The path table is global. Emptying it here and in the destructor keeps one test's paths out
    // of the next, which matters where a test uses an index such as 99 as a path that doesn't
    // exist.
    Path_ResetTable();
  }
  // Undoes the process-wide state the tests touch: grids, paths, both error hooks and the end
  // code. A test that installs further hooks or sets frames and pending rooms must put those back
  // itself.
  ~GameBuiltins() override {
    MPGrid_FreeAll();
    Path_ResetTable();
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
    Game_ResetEndCode();
  }
  // Finds the built-in by name and calls its routine directly, with no other instance. The
  // registered argCount isn't consulted, so the routine sees exactly the arguments given. The
  // result starts as undefined, which is therefore also what a routine that sets no result appears
  // to return.
  RValue Call(const char* name, CInstance* self, std::initializer_list<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue result;
    RValue_SetUndefined(&result);
    if (index < 0) return result;
    // The routine takes a pointer to mutable values, while the elements of an initializer_list are
    // const, so they are copied into a vector first.
    std::vector<RValue> a(args);
    Function_Entry(index)->function(result, self, nullptr, int(a.size()), a.data());
    return result;
  }
  // Reads the number before the result is destroyed. The kind isn't checked, so this suits
  // built-ins that answer with a real; a reference has to go through Call and IdOf.
  double Real(const char* name, CInstance* self, std::initializer_list<RValue> args) {
    RValue r = Call(name, self, args);
    const double d = r.m_real;
    RValue_Destroy(&r);
    return d;
  }
  std::vector<int32_t> ListIds(int32_t list) {
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < DsList_Get(list)->Size(); ++k) ids.push_back(IdOf(*DsList_Get(list)->GetItem(k)));
    return ids;
  }
  // The kind check is non-fatal and the loop tests the pointer, so an array value with a null
  // array gives an empty list instead of a crash.
  std::vector<int32_t> ArrayIds(const RValue& v) {
    std::vector<int32_t> ids;
    EXPECT_EQ(v.m_kind & kKindMask, uint32_t(VALUE_ARRAY));
    for (int32_t k = 0; v.m_pArray && k < v.m_pArray->Length(); ++k) ids.push_back(IdOf(*v.m_pArray->At(k)));
    return ids;
  }
};

}  // namespace

// The names are a sample across the group, and their table indexes must rise strictly. A name that
// isn't registered has a negative index and fails as well, because last starts at -1 and the
// comparison is "greater than".
TEST_F(GameBuiltins, RegisteredInTheGroupsOrder) {
  const char* order[] = {"move_random", "place_free",      "move_and_collide", "mp_grid_to_ds_grid",
                         "collision_point", "instance_find", "instance_copy",  "room_goto",
                         "game_end",        "sleep",         "point_in_rectangle", "rectangle_in_circle"};
  int32_t last = -1;
  for (const char* n : order) {
    const int32_t index = Function_FindBuiltin(n);
    EXPECT_GT(index, last) << n;
    last = index;
  }
  // -1 in the table means any number of arguments: instance_destroy is called below with none, one
  // and two.
  EXPECT_EQ(Function_Entry(Function_FindBuiltin("instance_destroy"))->argCount, -1);
  EXPECT_EQ(Function_Entry(Function_FindBuiltin("mp_grid_to_ds_grid"))->argCount, 1);
  EXPECT_EQ(Real("transition_define", nullptr, {Num(0), Num(0)}), -1);
}

// The boxes cover x 60..75 (far), 10..25 (near) and 30..45 (mid). They are created in the order
// far, near, mid, which differs from their order along x, so sorted and unsorted results can be
// told apart.
TEST_F(GameBuiltins, ShapeQueriesReturnInstanceRefsAndListsSortByDistance) {
  CInstance* far = Make(0, 60, 0);
  CInstance* near = Make(4, 10, 0);
  CInstance* mid = Make(3, 30, 0);
  RValue hit = Call("collision_point", nullptr, {Num(65), Num(5), Num(0), Num(0), Num(0)});
  EXPECT_EQ(IdOf(hit), far->m_id);
  // -3 as the target matches instances of any object, yet nothing stands at (200, 200), so the
  // answer is the real -4 and not a reference.
  EXPECT_EQ(Real("collision_point", nullptr, {Num(200), Num(200), Num(-3), Num(0), Num(0)}), -4);
  // An array target: the first element that hits.
  RefArray* arr = RefArray_Create();
  RValue targets;
  targets.m_pArray = arr;
  targets.m_flags = 0;
  targets.m_kind = VALUE_ARRAY;
  RValue three = Num(3);
  RValue objRef = Ref(0x01000000u, 0);
  // The rectangle covers all three instances. Element 0 names object 3 and element 1 refers to
  // object 0, so mid must win although far was created first: the order of the array decides, not
  // the order of creation.
  RefArray_SetElement(&targets, &three, nullptr, 0);
  RefArray_SetElement(&targets, &objRef, nullptr, 1);
  EXPECT_EQ(IdOf(Call("collision_rectangle", nullptr, {Num(0), Num(0), Num(100), Num(10), targets, Num(0), Num(0)})),
            mid->m_id);

  const int32_t list = DsList_Create();
  // Circle list ordered by distance from its centre; unordered in the worker's order.
  EXPECT_EQ(Real("collision_circle_list", nullptr, {Num(70), Num(8), Num(70), Num(-3), Num(0), Num(0), Num(list), Num(1)}), 3);
  // From x = 70 the positions are 10 (far), 40 (mid) and 60 (near) away.
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{far->m_id, mid->m_id, near->m_id}));
  // Emptied between calls so that each comparison sees the ids of one query alone.
  DsList_Get(list)->Clear();
  EXPECT_EQ(Real("collision_circle_list", nullptr, {Num(70), Num(8), Num(70), Num(-3), Num(0), Num(0), Num(list), Num(0)}), 3);
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{far->m_id, near->m_id, mid->m_id}));
  DsList_Get(list)->Clear();
  // The line list orders from its first end point, not its middle.
  EXPECT_EQ(Real("collision_line_list", nullptr, {Num(100), Num(8), Num(0), Num(8), Num(-3), Num(0), Num(0), Num(list), Num(1)}), 3);
  // The line runs from x = 100 to x = 0, so the distances are 40, 70 and 90. Measured from the
  // other end the order would be near, mid, far.
  EXPECT_EQ(ListIds(list), (std::vector<int32_t>{far->m_id, mid->m_id, near->m_id}));
  DsList_Destroy(list);
  // A missing list is reported and nothing is counted.
  RValue none = Call("collision_point_list", nullptr, {Num(65), Num(5), Num(0), Num(0), Num(0), Num(999), Num(0)});
  EXPECT_EQ(none.m_kind & kKindMask, uint32_t(VALUE_UNDEFINED));
  EXPECT_FALSE(Errors().empty());
  // A handle of a foreign type is reported, then tried as a plain target.
  Errors().clear();
  // The type 0x01000002 is 16777218 in decimal, the number in the message. After the report the
  // lower half, 0, is used as object 0, and the point (65, 5) lies in far.
  EXPECT_EQ(IdOf(Call("collision_point", nullptr, {Num(65), Num(5), Ref(0x01000002u, 0), Num(0), Num(0)})), far->m_id);
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "collision_point being called with handle that isn't a tilemap, instance or object 16777218\n");
  RValue_Destroy(&targets);
}

// The room resolver is a plain function pointer and can't capture a test's local room, so it reads
// this global. Each tilemap test points it at its own room before installing the resolver, and
// removes the resolver before that room goes out of scope.
CLayerRoom* g_tileRoom = nullptr;

// A tilemap handle is hit where a shown tile stands, and only there.
TEST_F(GameBuiltins, CollisionsWithTilemaps) {
  CLayerRoom room;
  g_tileRoom = &room;
  Layer_SetRoomResolver([](int32_t) { return g_tileRoom; });
  // Stands in for loaded tile sets: index 0 is a set of 16 x 16 tiles, and any other index is
  // reported as unknown by returning false.
  Layer_SetTilesetLookup([](int32_t index, LayerTilesetInfo* out) {
    *out = {16, 16, 4};
    return index == 0;
  });
  CLayer* layer = LayerManager_AddLayer(&room, 0, "walls");
  auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
  map->m_tileset = 0;
  // The map is sized before its cells are written: 4 columns and 1 row, so index 2 is column 2,
  // which starts at 2 * 16 = 32.
  LayerTilemap_Resize(map, 4, 1);
  map->m_pCells[2] = 1;  // covers [32, 48) x [0, 16)
  LayerManager_AddNewElement(&room, layer, map, false);
  const RValue handle = Ref(0x01000004u, map->m_id);
  RValue hit = Call("collision_point", nullptr, {Num(40), Num(8), handle, Num(0), Num(0)});
  EXPECT_EQ(hit.m_kind & kKindMask, uint32_t(VALUE_REF));
  // x = 20 falls in column 1, whose cell was left empty. The point is inside the tilemap but hits
  // nothing.
  EXPECT_EQ(Real("collision_point", nullptr, {Num(20), Num(8), handle, Num(0), Num(0)}), -4);
  // The line climbs a quarter of a pixel per pixel, so across x 32 to 48 it runs from y 8 to y 12,
  // through the one filled cell.
  RValue line = Call("collision_line", nullptr, {Num(0), Num(0), Num(60), Num(15), handle, Num(0), Num(0)});
  EXPECT_EQ(line.m_kind & kKindMask, uint32_t(VALUE_REF));
  CInstance* mover = Make(2, 0, 0);  // 8 x 8
  // At x = 30 the mover covers 30..37 and reaches into the tile at 32; at x = 10 it covers 10..17
  // and stays clear. The mover itself remains at (0, 0), since place_meeting tests a position
  // without moving the instance there.
  EXPECT_TRUE(Call("place_meeting", mover, {Num(30), Num(4), handle}).m_real != 0);
  EXPECT_FALSE(Call("place_meeting", mover, {Num(10), Num(4), handle}).m_real != 0);
  Layer_SetTilesetLookup(nullptr);
  LayerManager_CleanRoomLayers(&room);
  Layer_SetRoomResolver(nullptr);
}

// With the loaded tile sets: a tile collides where the frame table shows something at the
// tilemap's animation frame, by its cell rectangle.
TEST_F(GameBuiltins, CollisionsWithAnimatedTilesOfLoadedTileSets) {
  CLayerRoom room;
  g_tileRoom = &room;
  Layer_SetRoomResolver([](int32_t) { return g_tileRoom; });
  // The tile set keeps pointers to the image entry and the frame table, so both are static to stay
  // valid for as long as the set may read them.
  static TPE image{0, 0, 48, 16, 0, 0, 48, 16, 48, 16, 0};
  // Laid out as tile * framesPerTile + frame with two frames per tile: tile 0 has {0, 0}, tile 1
  // has {1, 1} and tile 2 has {2, 0}. Tile 2 therefore shows itself at frame 0 and the empty tile
  // at frame 1.
  static const uint32_t frames[] = {0, 0, 1, 1, 2, 0};  // tile 2 blinks
  auto* set = new CBackground();
  set->tpe = &image;
  set->tileWidth = set->tileHeight = 16;
  set->tileColumns = 3;
  set->framesPerTile = 2;
  set->tileCount = 3;
  set->frameTable = frames;
  Background_SetTable({set}, {"ts_walls"});
  Background_InstallTilesetLookup();
  CLayer* layer = LayerManager_AddLayer(&room, 0, "walls");
  // The layer's offset shifts the whole map: column 0 covers [100, 116), column 1 [116, 132) and
  // column 2 [132, 148).
  layer->m_x = 100;
  auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
  map->m_tileset = 0;
  LayerTilemap_Resize(map, 3, 1);
  map->m_pCells[0] = 1;
  // The cell holds tile 2 with bit 28 set above it. The frame lookup must use the tile without
  // that bit, or the blinking expected below would not match the frame table.
  map->m_pCells[2] = 2 | (1u << 28);  // flags do not move the cell: [132, 148) x [0, 16)
  LayerManager_AddNewElement(&room, layer, map, false);
  const RValue handle = Ref(0x01000004u, map->m_id);
  // x 108 is tile 1, shown at both frames; 140 is the blinking tile 2; 124 is the empty column; 99
  // lies just left of the shifted map. The frame of 1.5 checks that a fractional frame can be
  // looked up.
  struct Case {
    float frame, x;
    bool hit;
  } cases[] = {{0, 108, true}, {0, 140, true}, {0, 124, false}, {1, 140, false}, {1.5f, 108, true}, {0, 99, false}};
  for (const Case& c : cases) {
    map->m_frame = c.frame;
    RValue hit = Call("collision_point", nullptr, {Num(c.x), Num(8), handle, Num(0), Num(0)});
    EXPECT_EQ((hit.m_kind & kKindMask) == VALUE_REF, c.hit) << c.frame << " " << c.x;
  }
  // The rectangle spans the empty column and the blinking tile, so its result depends on the frame
  // alone: nothing at frame 1, a hit at frame 0.
  map->m_frame = 1;
  EXPECT_EQ(Real("collision_rectangle", nullptr, {Num(120), Num(0), Num(160), Num(4), handle, Num(0), Num(0)}), -4);
  map->m_frame = 0;
  RValue rect = Call("collision_rectangle", nullptr, {Num(120), Num(0), Num(160), Num(4), handle, Num(0), Num(0)});
  EXPECT_EQ(rect.m_kind & kKindMask, uint32_t(VALUE_REF));
  // The lookup is removed before the tile sets are freed, so no query can reach a set that is
  // gone.
  Layer_SetTilesetLookup(nullptr);
  Background_FreeAll();
  LayerManager_CleanRoomLayers(&room);
  Layer_SetRoomResolver(nullptr);
}

// a covers 0..15 and kid, an instance of the child object, covers 100..115. Counting or finding
// object 0 includes both.
TEST_F(GameBuiltins, FindingCountingAndDistances) {
  CInstance* a = Make(0, 0, 0);
  CInstance* kid = Make(4, 100, 0);
  Make(3, 300, 300);
  EXPECT_EQ(IdOf(Call("instance_find", nullptr, {Num(0), Num(1)})), kid->m_id);
  EXPECT_EQ(Real("instance_find", nullptr, {Num(0), Num(2)}), -4);
  EXPECT_EQ(Real("instance_number", nullptr, {Num(0)}), 2);
  // -1 stands for the calling instance here, so the count is 1 and not the 2 that object 0 has.
  EXPECT_EQ(Real("instance_number", a, {Num(-1)}), 1);
  // One created in this step, not active yet, is counted and found alike.
  const RValue made = Call("instance_create_depth", nullptr, {Num(5), Num(5), Num(0), Num(0)});
  EXPECT_EQ(Real("instance_number", nullptr, {Num(0)}), 3);
  EXPECT_EQ(IdOf(Call("instance_find", nullptr, {Num(0), Num(2)})), IdOf(made));
  Call("instance_destroy", nullptr, {made});
  EXPECT_EQ(Real("instance_exists", nullptr, {Num(kid->m_id)}), 1);
  // The type is the foreign one that collision_point reports and then tries as object 0.
  // instance_exists doesn't fall back like that: object 0 has instances, and the answer is still
  // 0.
  EXPECT_EQ(Real("instance_exists", nullptr, {Ref(0x01000002u, 0)}), 0);
  EXPECT_EQ(IdOf(Call("instance_nearest", nullptr, {Num(90), Num(0), Num(0)})), kid->m_id);
  EXPECT_EQ(IdOf(Call("instance_furthest", nullptr, {Num(90), Num(0), Num(-3)})), IdOf(Call("instance_id_get", nullptr, {Num(2)})));
  // The distance runs between the boxes, not the positions: 300 less the 16 pixels of a's box
  // leaves 284 on each axis.
  EXPECT_EQ(Real("distance_to_object", a, {Num(3)}), std::sqrt(284.0 * 284 + 284.0 * 284));
  // There is no wall in the room, and 1000000 is the answer when the target has no instance.
  EXPECT_EQ(Real("distance_to_object", a, {Num(1)}), 1000000);
  CInstance* overlapping = Make(3, 8, 8);
  EXPECT_EQ(Real("distance_to_object", a, {Num(overlapping->m_id)}), 0);
  // y = 4 lies within a's box, so the vertical part is zero and the horizontal gap is the whole
  // distance.
  EXPECT_EQ(Real("distance_to_point", a, {Num(20), Num(4)}), 20 - a->m_bboxRight);
  EXPECT_EQ(Real("distance_to_point", a, {Num(5), Num(5)}), 0);
}

TEST_F(GameBuiltins, PlaceAndPositionTests) {
  Make(1, 100, 100);
  CInstance* m = Make(2, 10, 10);
  // At x = 95 the mover covers 95..102 and overlaps the wall, which begins at 100. place_free
  // rejects the same spot because the wall is solid.
  EXPECT_EQ(Real("place_meeting", m, {Num(95), Num(100), Num(1)}), 1);
  EXPECT_EQ(Real("place_free", m, {Num(95), Num(100)}), 0);
  EXPECT_EQ(Real("place_empty", m, {Num(50), Num(50)}), 1);
  // The optional third argument limits place_empty to one object. The wall still overlaps, but it
  // isn't object 3, so the place counts as empty.
  EXPECT_EQ(Real("place_empty", m, {Num(95), Num(100), Num(3)}), 1);
  EXPECT_EQ(Real("position_meeting", nullptr, {Num(105), Num(105), Num(1)}), 1);
  EXPECT_EQ(Real("position_empty", nullptr, {Num(105), Num(105)}), 0);
  // Column h is the horizontal grid step. The first two cases bracket the tolerance: 0.0005 off
  // the grid still counts as snapped, 0.002 doesn't. A step of 0 switches the axis off, so 33
  // passes.
  struct Snap {
    float x, h;
    bool snapped;
  } cases[] = {{32.0005f, 16, true}, {32.002f, 16, false}, {33, 0, true}, {48, 16, true}};
  for (const Snap& c : cases) {
    // y is deliberately off any whole number; the vertical step is 0 in each call, so it must not
    // matter.
    m->SetPosition(c.x, 7.3f);
    EXPECT_EQ(Real("place_snapped", m, {Num(c.h), Num(0)}), c.snapped ? 1 : 0) << c.x;
  }
}

TEST_F(GameBuiltins, GeometryTests) {
  // For the rectangle tests 0 means apart, 1 wholly inside and 2 partly overlapping. Borders
  // differ by shape: a point at distance exactly 5 is in a circle of radius 5, and two rectangles
  // sharing an edge overlap, while a rectangle touching a triangle's edge doesn't.
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  } cases[] = {
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // on the opposite edge
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},       // corners not reordered
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},  // a shared edge
      {"rectangle_in_rectangle", {8, 8, 2, 2, 0, 0, 10, 10}, 1},     // swapped corners
      {"rectangle_in_rectangle", {0, 0, 1, 1, 5, 5, 6, 6}, 0},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
      {"rectangle_in_triangle", {10, 0, 20, 10, 0, 0, 10, 0, 0, 10}, 0},  // touches along an edge
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {-5, -5, 2, 2, 0, 0, 10, 0, 0, 10}, 2},
  };
  for (const Case& c : cases) {
    std::vector<RValue> a;
    for (double d : c.args) a.push_back(Num(d));
    RValue r;
    RValue_SetUndefined(&r);
    // The argument count varies from 5 to 10 by row, which Call's initializer list can't express,
    // so the routine is called directly. No self is passed: these tests depend on their arguments
    // alone.
    Function_Entry(Function_FindBuiltin(c.name))->function(r, nullptr, nullptr, int(a.size()), a.data());
    EXPECT_EQ(r.m_real, c.result) << c.name << " " << c.args[0] << "," << c.args[1];
  }
}

TEST_F(GameBuiltins, ActivationByRegionObjectAndAll) {
  CInstance* caller = Make(0, 0, 0);
  CInstance* edge = Make(3, 84, 0);     // box 84..99 touches a region ending at 84
  CInstance* outside = Make(3, 200, 0);
  // The region is given as left, top, width and height. The last argument, 0, doesn't exempt the
  // caller, so both caller and edge are deactivated.
  Call("instance_deactivate_region", caller, {Num(0), Num(0), Num(84), Num(50), Num(1), Num(0)});
  EXPECT_TRUE(caller->m_instFlags & kInstDeactivated);
  EXPECT_TRUE(edge->m_instFlags & kInstDeactivated);
  EXPECT_FALSE(outside->m_instFlags & kInstDeactivated);
  // The flags are read straight after the call, but the room's list counts after UpdateLists,
  // which brings the lists in line with the flags.
  UpdateLists();
  EXPECT_EQ(Room().m_deactivated.m_count, 2);
  // Waking by region: an instance without sprite or mask counts by its position.
  CInstance* bare = Make(2, 500, 500);
  bare->SetSpriteIndex(-1);
  Call("instance_deactivate_object", nullptr, {Num(2)});
  UpdateLists();
  // The region covers 490 to 510 on both axes and contains the position (500, 500).
  Call("instance_activate_region", nullptr, {Num(490), Num(490), Num(20), Num(20), Num(1)});
  EXPECT_FALSE(bare->m_instFlags & kInstDeactivated);
  Call("instance_activate_region", nullptr, {Num(1000), Num(1000), Num(5), Num(5), Num(1)});
  Call("instance_activate_all", nullptr, {});
  UpdateLists();
  // Caller and edge were still asleep from the first region. Waking everything leaves the
  // deactivated list empty and caller, edge, outside and bare active.
  EXPECT_EQ(Room().m_deactivated.m_count, 0);
  EXPECT_EQ(Room().m_active.m_count, 4);
  // Here the argument 1 does exempt the caller, so it stays awake while the others are
  // deactivated.
  Call("instance_deactivate_all", caller, {Num(1)});
  EXPECT_FALSE(caller->m_instFlags & kInstDeactivated);
  EXPECT_TRUE(outside->m_instFlags & kInstDeactivated);
  UpdateLists();
  // Waking by id reaches that one instance; waking by object index, as below, reaches edge.
  Call("instance_activate_object", nullptr, {Num(outside->m_id)});
  EXPECT_FALSE(outside->m_instFlags & kInstDeactivated);
  Call("instance_activate_object", nullptr, {Num(3)});
  EXPECT_FALSE(edge->m_instFlags & kInstDeactivated);
}

TEST_F(GameBuiltins, DestroyChangeAndCopy) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(0, 50, 50);
  CInstance* c = Make(3, 200, 200);
  objtest::Log().clear();
  // Without arguments the target is self. The call for b passes 0 as its second argument, which
  // drops the Destroy event but not the Clean Up event, as the log shows.
  Call("instance_destroy", a, {});
  Call("instance_destroy", nullptr, {Num(b->m_id), Num(0)});
  const std::string ia = std::to_string(a->m_id), ib = std::to_string(b->m_id), ic = std::to_string(c->m_id);
  EXPECT_EQ(objtest::Log(), (std::vector<std::string>{"ev_destroy:" + ia, "ev_cleanup:" + ia, "ev_cleanup:" + ib}));
  EXPECT_TRUE(a->m_instFlags & kInstDestroyed);
  EXPECT_TRUE(b->m_instFlags & kInstDestroyed);
  objtest::Log().clear();
  // Changing with events runs Destroy and Clean Up first, then Pre-Create and Create. The same id
  // appears in all four lines: the instance is kept and takes a new object index.
  Call("instance_change", c, {Num(0), Num(1)});
  EXPECT_EQ(objtest::Log(), (std::vector<std::string>{"ev_destroy:" + ic, "ev_cleanup:" + ic, "ev_precreate:" + ic,
                                                       "ev_create:" + ic}));
  EXPECT_EQ(c->m_objectIndex, 0);
  Call("instance_change", c, {Num(77), Num(1)});
  EXPECT_EQ(Errors().back(), "Asking to change into non-existing object: 77");
  objtest::Log().clear();
  // c covers 200..215 on both axes, so the point (205, 205) picks it without naming it.
  Call("position_change", nullptr, {Num(205), Num(205), Num(3), Num(0)});  // no events
  EXPECT_TRUE(objtest::Log().empty());
  EXPECT_EQ(c->m_objectIndex, 3);
  RValue copy = Call("instance_copy", c, {Num(1)});
  CInstance* made = Instance_FindById(IdOf(copy));
  // Fatal, because the copy is dereferenced below.
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, c);
  EXPECT_EQ(made->m_x, 200);
  EXPECT_EQ(made->m_objectIndex, 3);
  EXPECT_EQ(objtest::Log().size(), 2u);  // its Pre-Create and Create
  UpdateLists();
  // The copy stands exactly on c, so one point covers both, and both must be destroyed, not just
  // the first one found.
  Call("position_destroy", nullptr, {Num(205), Num(205)});
  EXPECT_TRUE(c->m_instFlags & kInstDestroyed);
  EXPECT_TRUE(made->m_instFlags & kInstDestroyed);
  Call("instance_copy", nullptr, {Num(0)});
  EXPECT_EQ(Errors().back(), "instance_copy : source is not an instance");
}

TEST_F(GameBuiltins, MoveAndCollide) {
  CInstance* wall = Make(1, 100, 0);
  CInstance* m = Make(2, 0, 0);
  // The arguments are the two distances, the target, the iterations, two offsets and the limits
  // along x and y. Nothing is in the way, so the mover travels the full 8 and the array of hits is
  // empty.
  RValue r = Call("move_and_collide", m, {Num(8), Num(0), Num(1), Num(4)});
  EXPECT_TRUE(ArrayIds(r).empty());
  EXPECT_EQ(m->m_x, 8);
  RValue_Destroy(&r);
  // A distance this small is no move at all: x must still be exactly 8, or the next call would not
  // end on 11.
  r = Call("move_and_collide", m, {Num(0.000001), Num(0), Num(1)});
  EXPECT_TRUE(ArrayIds(r).empty());
  RValue_Destroy(&r);
  // 10 is asked for but the limit is 3, so 8 becomes 11. The -1 leaves y unlimited.
  r = Call("move_and_collide", m, {Num(10), Num(0), Num(1), Num(4), Num(0), Num(0), Num(3), Num(-1)});
  EXPECT_EQ(m->m_x, 11);  // at most 3 along x
  RValue_Destroy(&r);
  // Into the wall: it is listed once however often it blocks.
  m->SetPosition(88, 4);
  r = Call("move_and_collide", m, {Num(20), Num(0), Num(1)});
  // The mover is 8 wide and the wall begins at 100, so it has to stop at about 92 although the
  // request would take it to 108.
  EXPECT_EQ(ArrayIds(r), std::vector<int32_t>{wall->m_id});
  EXPECT_LT(m->m_x, 93);
  RValue_Destroy(&r);
  // Already touching: nothing happens.
  m->SetPosition(95, 4);
  // At 95 the mover covers 95..102 and overlaps the wall before it starts. The call then neither
  // moves it nor lists the wall.
  r = Call("move_and_collide", m, {Num(10), Num(0), Num(1)});
  EXPECT_TRUE(ArrayIds(r).empty());
  EXPECT_EQ(m->m_x, 95);
  RValue_Destroy(&r);
  Call("move_and_collide", nullptr, {Num(1), Num(0), Num(1)});
  EXPECT_EQ(Errors().back(), "Error:: move_and_collide::current self is not an instance");
}

TEST_F(GameBuiltins, DirectMotionWrapAndRandom) {
  CInstance* m = Make(2, 0, 0);
  // The direction is brought into one turn, 450 - 360 = 90. y grows downwards, so moving up at
  // speed 4 gives a vspeed of -4.
  Call("motion_set", m, {Num(450), Num(4)});
  EXPECT_FLOAT_EQ(m->m_direction, 90);
  EXPECT_NEAR(m->m_vspeed, -4, 1e-5);
  // Adding 3 to the right gives the vector (3, -4), whose length is 5.
  Call("motion_add", m, {Num(0), Num(3)});
  EXPECT_NEAR(m->m_hspeed, 3, 1e-5);
  EXPECT_FLOAT_EQ(m->m_speed, 5);
  struct Wrap {
    float x, expected;
  } wraps[] = {{-1, 639}, {641, 1}, {320, 320}};
  // The room is 640 wide and the margin 0, so leaving by one pixel on either side comes back one
  // pixel inside the other: -1 + 640 = 639 and 641 - 640 = 1.
  for (const Wrap& w : wraps) {
    m->SetPosition(w.x, -5);
    Call("move_wrap", m, {Num(1), Num(0), Num(0)});
    EXPECT_EQ(m->m_x, w.expected);
    EXPECT_EQ(m->m_y, -5);  // vertical off
  }
  // A room full of solid walls: the instance stays.
  for (int32_t x = 0; x < 640; x += 16)
    for (int32_t y = 0; y < 480; y += 16) Make(1, float(x), float(y));
  // 40 x 30 walls of 16 pixels fill the 640 x 480 room, so move_random can't find a free place and
  // must leave the position alone.
  m->SetPosition(7, 9);
  Call("move_random", m, {Num(0), Num(0)});
  EXPECT_EQ(m->m_x, 7);
  EXPECT_EQ(m->m_y, 9);
}

TEST_F(GameBuiltins, StepPlannersAndTheirPaths) {
  Make(1, 100, 0);  // wall 100..115
  CInstance* m = Make(2, 80, 4);
  // Toward a blocked goal within one step: true, no move.
  EXPECT_EQ(Real("mp_linear_step", m, {Num(100), Num(4), Num(30), Num(0)}), 1);
  // The goal is 20 away and the step 30, so it could be reached at once, but there the mover would
  // stand inside the wall.
  EXPECT_EQ(m->m_x, 80);
  // 0 means the goal isn't reached yet: one step of 10 leads from 80 to 70 and turns the mover to
  // face left.
  EXPECT_EQ(Real("mp_linear_step", m, {Num(0), Num(4), Num(10), Num(0)}), 0);
  EXPECT_EQ(m->m_x, 70);
  EXPECT_FLOAT_EQ(m->m_direction, 180);
  const int32_t path = Path_Add();
  EXPECT_EQ(Real("mp_linear_path", m, {Num(path), Num(40), Num(4), Num(10), Num(1)}), 1);
  EXPECT_EQ(Path_Find(path)->GetPointCount(), 4);  // 70, 60, 50 and the goal
  EXPECT_EQ(m->m_x, 70);  // put back
  // With a factor of 0.5 the search ends before it reaches the goal 70 pixels away, and the answer
  // is 0.
  EXPECT_EQ(Real("mp_potential_path", m, {Num(path), Num(0), Num(4), Num(5), Num(0.5), Num(1)}), 0);
  RValue missing = Call("mp_linear_path", m, {Num(99), Num(0), Num(0), Num(1), Num(1)});
  EXPECT_EQ(missing.m_kind & kKindMask, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Errors().back(), "Trying to assign to a non-existing path.");
  // Zeros are raised to 1 in each of the three fields read below, so the planner never works with
  // a turn or a look-ahead of nothing. The settings are shared by later calls, hence the new
  // values before the walk around the wall.
  Call("mp_potential_settings", nullptr, {Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Motion_GetPotentialSettings().maxTurn, 1);
  EXPECT_EQ(Motion_GetPotentialSettings().turnStep, 1);
  EXPECT_EQ(Motion_GetPotentialSettings().ahead, 1);
  Call("mp_potential_settings", nullptr, {Num(30), Num(10), Num(3), Num(1)});
  // Around the wall by the potential field.
  m->SetPosition(80, 4);
  // The earlier steps left the mover facing left. The potential planner limits how far it may turn
  // per step, so the starting direction shapes the route.
  m->SetDirection(0);
  // The call in the condition does the moving. The straight way is 60 pixels, or 30 steps of 2;
  // the limit of 200 leaves room for the detour and ends the loop if the goal is never reached.
  for (int k = 0; k < 200 && Real("mp_potential_step", m, {Num(140), Num(4), Num(2), Num(0)}) == 0; ++k) {
  }
  EXPECT_EQ(m->m_x, 140);
}

TEST_F(GameBuiltins, GridBuiltins) {
  const int32_t grid = int32_t(Real("mp_grid_create", nullptr, {Num(0), Num(0), Num(10), Num(10), Num(32), Num(32)}));
  // A cell width of 0 is refused: no grid is made, the answer is -1, and the error names the
  // function.
  EXPECT_EQ(Real("mp_grid_create", nullptr, {Num(0), Num(0), Num(10), Num(10), Num(0), Num(32)}), -1);
  EXPECT_NE(Errors().back().find("mp_grid_create()"), std::string::npos);
  Make(1, 40, 40);  // 40..55: cell (1, 1)
  // The wall covers 40..55, and both ends divided by the cell size of 32 give 1, so just cell (1,
  // 1) is blocked. A blocked cell reads as -1, a free one as 0.
  Call("mp_grid_add_instances", nullptr, {Num(grid), Num(1), Num(0)});
  EXPECT_EQ(Real("mp_grid_get_cell", nullptr, {Num(grid), Num(1), Num(1)}), -1);
  EXPECT_EQ(Real("mp_grid_get_cell", nullptr, {Num(grid), Num(2), Num(1)}), 0);
  const int32_t path = Path_Add();
  EXPECT_EQ(Real("mp_grid_path", nullptr, {Num(grid), Num(path), Num(10.9), Num(20.2), Num(16), Num(80), Num(0)}), 1);
  // The start (10.9, 20.2) is cut down to whole pixels before it becomes the path's first point.
  EXPECT_EQ(Path_Find(path)->GetPoint(0).x, 10);
  EXPECT_EQ(Path_Find(path)->GetPoint(0).y, 20);
  Call("mp_grid_path", nullptr, {Num(grid), Num(55), Num(0), Num(0), Num(16), Num(80), Num(0)});
  EXPECT_EQ(Errors().back(), "Trying to assign to a non-existing path.");
}

TEST_F(GameBuiltins, RoomAndGameCommands) {
  EXPECT_EQ(Real("room_next", nullptr, {Num(42)}), -1);
  EXPECT_EQ(Real("room_previous", nullptr, {Num(-7)}), -1);
  Call("scheduler_resolution_set", nullptr, {Num(1000)});
  EXPECT_EQ(Real("scheduler_resolution_get", nullptr, {}), 1000);
  // A resolution of 0 isn't stored as such; it reads back as -1.
  Call("scheduler_resolution_set", nullptr, {Num(0)});
  EXPECT_EQ(Real("scheduler_resolution_get", nullptr, {}), -1);
  // The exit code and the pending room are global, so both are put back at the end. game_end
  // doesn't stop the process: it stores the code and asks for room -100, which the test can then
  // observe.
  const int32_t before = Runner_GetExitCode();
  Call("game_end", nullptr, {Num(3)});
  EXPECT_EQ(Runner_GetExitCode(), 3);
  EXPECT_EQ(Game_PendingRoom(), -100);
  Runner_SetExitCode(before);
  Game_SetPendingRoom(-1);
}

TEST_F(GameBuiltins, DeferredDestructionFinishesOnceItsRollbackFrameIsConfirmed) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(0, 50, 0);
  // Deferral needs a managed instance. The flag is set by hand, and the query installed next
  // answers yes for each instance it is asked about.
  a->m_instFlags |= kInstManaged;
  b->m_instFlags |= kInstManaged;
  Instance_SetDestroyDeferralQuery([](CInstance*) { return true; });
  const int64_t frameCount = Game_FrameCount();
  Run_SetRollbackFrame(40);
  Run_SetConfirmedFrame(40);
  objtest::Log().clear();
  // One destruction with events, one without, and a repeat. The frame in force, 40, is noted on
  // the instance, and a flag remembers whether Destroy must run later.
  Call("instance_destroy", a, {});
  Call("instance_destroy", nullptr, {Num(b->m_id), Num(0)});
  Call("instance_destroy", a, {});  // already pending: nothing more
  EXPECT_TRUE(objtest::Log().empty());
  EXPECT_EQ(a->m_deferredDestroyFrame, 40);
  EXPECT_TRUE(a->m_instFlags & kInstDestroyDeferred);
  EXPECT_TRUE(a->m_instFlags & kInstDeferredDestroyEvent);
  EXPECT_FALSE(b->m_instFlags & kInstDeferredDestroyEvent);
  // A pending instance already counts as gone for scripts, although its events haven't run and it
  // is still in the room.
  EXPECT_EQ(Real("instance_exists", nullptr, {Num(a->m_id)}), 0);
  EXPECT_EQ(Instance_DeferredDestroyCount(), 2);
  Room().RemoveDestroyedInstances();  // frame 40 is not confirmed yet
  Game_SetFrameCount(frameCount + 100);  // the frame counter does not matter
  Room().RemoveDestroyedInstances();
  EXPECT_TRUE(objtest::Log().empty());
  // The confirmed frame has to pass the frame of the destruction: at 40 both instances stay, at 41
  // both are finished.
  Run_SetConfirmedFrame(41);
  // The ids are copied first, because the instances may no longer be read once the room has
  // removed them.
  const int32_t ia = a->m_id, ib = b->m_id;
  Room().RemoveDestroyedInstances();
  EXPECT_EQ(objtest::Log(), (std::vector<std::string>{"ev_destroy:" + std::to_string(ia), "ev_cleanup:" + std::to_string(ia),
                                                       "ev_cleanup:" + std::to_string(ib)}));
  EXPECT_EQ(Instance_DeferredDestroyCount(), 0);
  EXPECT_EQ(Room().m_active.m_count, 0);
  Instance_SetDestroyDeferralQuery(nullptr);
  Game_SetFrameCount(frameCount);
  Run_SetRollbackFrame(0);
  Run_SetConfirmedFrame(0);
}

TEST_F(GameBuiltins, AtRoomEndDeferredDestructionFinishesUpToTheCurrentRollbackFrame) {
  CInstance* a = Make(0, 0, 0);
  a->m_instFlags |= kInstManaged;
  Instance_SetDestroyDeferralQuery([](CInstance*) { return true; });
  Run_SetRollbackFrame(7);
  Run_SetConfirmedFrame(0);
  Call("instance_destroy", a, {});
  objtest::Log().clear();
  const int32_t ia = a->m_id;
  // The argument marks the end of the room. The confirmed frame is still 0, so the ordinary call
  // would leave this instance pending; here the current frame, 7, is the limit instead.
  Room().RemoveDestroyedInstances(true);
  EXPECT_EQ(objtest::Log(), (std::vector<std::string>{"ev_destroy:" + std::to_string(ia), "ev_cleanup:" + std::to_string(ia)}));
  Instance_SetDestroyDeferralQuery(nullptr);
  Run_SetRollbackFrame(0);
}

TEST_F(GameBuiltins, TheManagedChangeGuardReportsCreationAndChangeAndRefusesDestructionWithItsReason) {
  CInstance* plain = Make(0, 0, 0);
  CInstance* managed = Make(0, 10, 0);
  CInstance* changing = Make(0, 20, 0);
  // Marks object 1 as managed for as long as the test runs. The instances become managed ones by
  // taking that object, and plain keeps object 0 as the counterpart.
  Object_Find(1)->m_flags |= kObjectManaged;
  managed->SetObjectIndex(1, true);
  changing->SetObjectIndex(1, true);
  // The text is kept as the reason and is appended to the creation and change messages checked
  // below.
  ManagedChangeGuard_Raise("Managed object can't be changed during the draw event");
  // Creation and change are reported and still happen; destruction is refused.
  CInstance* created = Instance_CreateDepth(1, 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->m_objectIndex, 1);
  EXPECT_NE(Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr), nullptr);  // not managed
  RValue copy = Call("instance_copy", managed, {Num(0)});
  // The copy is made in spite of the report. Its id is higher than that of the instance created
  // earlier, which shows that it is a new one.
  EXPECT_GT(IdOf(copy), created->m_id);
  RValue_Destroy(&copy);
  Call("instance_change", changing, {Num(3), Num(0)});
  EXPECT_EQ(changing->m_objectIndex, 3);
  Call("instance_change", plain, {Num(3), Num(0)});  // not managed
  Call("instance_destroy", nullptr, {Num(managed->m_id)});
  EXPECT_FALSE(managed->m_instFlags & kInstDestroyed);
  Call("instance_destroy", nullptr, {Num(plain->m_id)});
  EXPECT_TRUE(plain->m_instFlags & kInstDestroyed);
  ManagedChangeGuard_Lower();
  // One message each for the creation, the copy, the change and the refused destruction, in that
  // order. The calls on unmanaged instances must add nothing.
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                        "Unable to create managed object during draw or destroy event and before the rollback start "
                        "event. Managed object can't be changed during the draw event",
                        "Unable to create managed object during draw or destroy event and before the rollback start "
                        "event. Managed object can't be changed during the draw event",
                        "Unable to change managed object: Managed object can't be changed during the draw event",
                        "Unable to destroy managed object during draw or destroy event and before the rollback start "
                        "event."}));
  Errors().clear();
  Call("instance_change", managed, {Num(3), Num(0)});  // lowered
  EXPECT_EQ(managed->m_objectIndex, 3);
  EXPECT_TRUE(Errors().empty());
  Object_Find(1)->m_flags &= ~kObjectManaged;
}

// Each write: the instance written, the value, and the error it gives ("" when it lands).
TEST_F(GameBuiltins, WithWriteCheckingAManagedInstanceIsReadOnlyUnderTheGuardAndTakesNoUnmanagedReference) {
  CInstance* plain = Make(0, 0, 0);
  CInstance* managed = Make(0, 10, 0);
  Object_Find(1)->m_flags |= kObjectManaged;
  managed->SetObjectIndex(1, true);
  // Here the instance's own flag is set as well as the object's, so the writes below go to an
  // instance managed in both respects.
  managed->m_instFlags |= kInstManaged;
  const int32_t hp = Code_Variable_FindAlloc("hp");
  auto ref = [](const CInstance* i) {
    RValue v;
    RValue_SetRef(&v, 0x04000001u, i->m_id);
    return v;
  };
  // raised tells whether the guard is up during the write. An empty error means the value must
  // land; otherwise the old value must remain.
  struct Case {
    const char* what;
    bool raised;
    CInstance* into;
    RValue value;
    std::string error;
  };
  // The first message ends in "No error" because the guard is raised without a reason. References
  // are checked even with the guard down: a managed instance may hold one to another managed
  // instance but not to an unmanaged one.
  const std::vector<Case> cases = {
      {"under the guard", true, managed, Num(5),
       "Writing to variable 'hp' in managed object 'wall' which is read-only. No error"},
      {"an unmanaged instance under the guard", true, plain, Num(6), ""},
      {"outside the guard", false, managed, Num(7), ""},
      {"a reference to an unmanaged instance", false, managed, ref(plain),
       "Writing reference to unmanaged object 'box' to variable 'hp' in managed object 'wall'."},
      {"a reference to a managed instance", false, managed, ref(managed), ""},
      {"a reference into an unmanaged instance", false, plain, ref(plain), ""},
  };
  ManagedChangeGuard_SetWriteChecking(true);
  for (const Case& c : cases) {
    Errors().clear();
    // Written while the guard is down, so that hp has a known old value. A refused write then
    // shows as -1 still being there.
    RValue before = Num(-1);
    SetInstanceVariable(c.into, hp, kNoArrayIndex, &before);
    if (c.raised) ManagedChangeGuard_Raise(nullptr);
    // The setter returns true for a refused write too: the return value doesn't tell whether the
    // value landed, so the slot is compared.
    EXPECT_TRUE(SetInstanceVariable(c.into, hp, kNoArrayIndex, &c.value)) << c.what;
    if (c.raised) ManagedChangeGuard_Lower();
    const RValue* now = c.into->FindSlot(hp);
    // Kind and bits together identify both reals and references, so one comparison serves every
    // case.
    const bool landed = now && now->m_kind == c.value.m_kind && now->m_bits == c.value.m_bits;
    EXPECT_EQ(landed, c.error.empty()) << c.what;
    EXPECT_EQ(Errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error}) << c.what;
  }
  // Checking off: the guard's counter and the references no longer matter to writes.
  ManagedChangeGuard_SetWriteChecking(false);
  Errors().clear();
  ManagedChangeGuard_Raise(nullptr);
  RValue stranger = ref(plain);
  // Under the raised guard, with a reference to an unmanaged instance, this write would break both
  // rules; with checking off it lands without a message.
  SetInstanceVariable(managed, hp, kNoArrayIndex, &stranger);
  ManagedChangeGuard_Lower();
  EXPECT_EQ(managed->FindSlot(hp)->m_bits, stranger.m_bits);
  EXPECT_TRUE(Errors().empty());
  Object_Find(1)->m_flags &= ~kObjectManaged;
}

TEST_F(GameBuiltins, MadeSolidByItsVariableTheSolidTestSeesIt) {
  // The variable "solid" can be found once the built-in variables are registered; they are freed
  // again at the end of the test.
  RegisterBuiltinVariables();
  CInstance* box = Make(0, 100, 100);
  CInstance* m = Make(2, 0, 0);
  // The mover at (104, 104) lies wholly inside the box. Object 0 isn't solid, so the place is free
  // until the instance's own variable says otherwise, and free again once it is cleared.
  EXPECT_EQ(Real("place_free", m, {Num(104), Num(104)}), 1);
  RValue one = Num(1), zero = Num(0);
  ASSERT_TRUE(SetBuiltinVariable(box, FindBuiltinVariable("solid"), 0, &one));
  EXPECT_EQ(Real("place_free", m, {Num(104), Num(104)}), 0);
  ASSERT_TRUE(SetBuiltinVariable(box, FindBuiltinVariable("solid"), 0, &zero));
  EXPECT_EQ(Real("place_free", m, {Num(104), Num(104)}), 1);
  Variable_FreeBuiltins();
}

TEST_F(GameBuiltins, GameChangeStartsTheSameProgramAndEndsThisGame) {
  RValue dir, params;
  RValue_SetString(&dir, "");
  // The parameters reach the new process as they are written, quoted words kept whole: split at
  // its spaces, the filter would select no test, and the program would fail.
  RValue_SetString(&params,
                   "--gtest_filter=\"GameBuiltins.MadeSolidByItsVariableTheSolidTestSeesIt:No Such Test\" --gtest_brief=1");
  // The new process runs this same test program. The filter selects a test that doesn't call
  // game_change, so the child starts no further process.
  Call("game_change", nullptr, {dir, params});
  const pid_t child = Runner_LastChangedGameProcess();
  // Fatal, because waitpid treats 0 and negative ids as groups of children and could wait for the
  // wrong one.
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // As with game_end, this game is ended by asking for room -100. The request is withdrawn so that
  // it can't reach later tests.
  EXPECT_EQ(Game_PendingRoom(), -100);
  Game_SetPendingRoom(-1);
  // Once this game has ended, the runner waits for the one it started.
  Call("game_change", nullptr, {dir, params});
  const pid_t next = Runner_LastChangedGameProcess();
  ASSERT_GT(next, 0);
  Runner_WaitForChangedGame();
  EXPECT_EQ(Runner_LastChangedGameProcess(), -1);
  // waitpid fails for a child that has already been collected, so -1 shows that the runner itself
  // waited for it.
  EXPECT_EQ(waitpid(next, &status, WNOHANG), -1);  // already reaped
  Game_SetPendingRoom(-1);
  RValue_Destroy(&dir);
  RValue_Destroy(&params);
}

TEST_F(GameBuiltins, PathStartAndEnd) {
  const int32_t path = Path_Add();
  // The path is left open and runs straight from (100, 50) to (200, 50), so its start is known
  // exactly.
  Path_Find(path)->SetClosed(false);
  Path_Find(path)->AddPoint(100, 50, 100);
  Path_Find(path)->AddPoint(200, 50, 100);
  CInstance* m = Make(2, 0, 0);
  Call("path_start", m, {Num(path), Num(4), Num(0), Num(1)});  // absolute: to the path's start
  EXPECT_EQ(m->GetPathIndex(), path);
  EXPECT_EQ(m->m_x, 100);
  EXPECT_EQ(m->m_y, 50);
  EXPECT_EQ(m->FindPathTimeline()->pathScale, 1);
  Call("path_end", m, {});
  EXPECT_EQ(m->GetPathIndex(), -1);
  m->SetPosition(7, 7);
  Call("path_start", m, {Num(path), Num(4), Num(0), Num(0)});  // relative: stays
  EXPECT_EQ(m->m_x, 7);
  // In relative mode the path is shifted to the instance: the origin is the 7 it stood at, not the
  // path's own 100.
  EXPECT_EQ(m->FindPathTimeline()->pathOriginX, 7);
}

}  // namespace GameBuiltins_test
