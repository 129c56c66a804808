/*
 * Calls the layer, tilemap, tile and element built-ins by name through the function table and
 * checks their results, the room they change and the exact text they report. The fixture points
 * the layer code at one room of its own and at a small tile set lookup, then collects log lines
 * and runtime errors in two separate lists. Tests go through Call, or through Num and Array, which
 * unpack its result and release it. The lists are compared whole at the end of a test, so an extra
 * or missing message fails it just as a wrong word does. The hooks are process-wide, so the
 * constructor installs them and the destructor takes them out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/loop/RunCommands.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RefArray.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace builtins_layer_test {

namespace {

// Log lines and runtime errors, kept apart because the tests also check which of the two channels
// a message takes. They are globals because the hooks that fill them are lambdas without captures.
std::vector<std::string> g_lines, g_errors;
// The room handed out by the resolver, which ignores the room number it is given. Setting the
// target room to 5 therefore still leads to the fixture's own room.
CLayerRoom* g_room = nullptr;
// Finding and destroying go to the real instance functions; the third hook is left null.
const LayerInstanceHooks kHooks{Instance_FindById, Instance_Destroy, nullptr};

// Tile set 3: 16 x 8 pixel tiles, 10 of them.
bool Tilesets(int32_t index, LayerTilesetInfo* out) {
  // A failed lookup is how the tests get a tilemap without a tile set: they assign index 7 or 8
  // and then expect the "could not find tileset" errors.
  if (index != 3) return false;
  *out = {16, 8, 10};
  return true;
}

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
// The string value needs releasing after use. Call does that for its arguments, so a test can
// write Str(...) inline.
RValue Str(const char* s) {
  RValue v;
  RValue_ConstructString(&v, s);
  return v;
}

// The object test goes through IsA, so an instance of object 1 also matches its parent, object 0.
// The null check covers an instance that has no object.
const LayerInstanceOps kOps{[](const CInstance* i, int32_t object) { return i->m_pObject && i->m_pObject->IsA(object); },
                            [](CInstance* i, bool off) { i->SetDeactivated(off); }};

// Combines the object world, which makes instances, with a room and the layer hooks. Each test
// gets a new fixture and so starts with an empty room and empty message lists.
struct LayerBuiltins : testing::Test, objtest::World {
  LayerBuiltins() {
    EXPECT_TRUE(Prepare());
    Object(0, "obj_thing");
    // The last argument makes object 0 the parent, which the layer_has_instance test relies on.
    Object(1, "obj_child", 0);
    Load();
    LayerManager_ResetForTests();
    LayerBuiltins_ResetForTests();
    LayerManager_SetInUse(true);
    LayerManager_SetInstanceHooks(&kHooks);
    // Registration is done once per process: the first fixture finds no layer_create and registers
    // the functions, and later ones find it and skip the step.
    if (Function_FindBuiltin("layer_create") < 0) RegisterLayerFunctions();
    g_room = &room;
    Layer_SetRoomResolver([](int32_t) { return g_room; });
    Layer_SetTilesetLookup(Tilesets);
    Layer_SetInstanceOps(&kOps);
    g_lines.clear();
    g_errors.clear();
    Console_SetLogHook([](const char* t) { g_lines.emplace_back(t); });
    RuntimeError_SetSink([](const char* m) { g_errors.emplace_back(m); });
  }
  // The room has to be cleaned here, while it is still alive: members are destroyed after this
  // body, and the World base after them. The instance hooks stay installed until the cleaning is
  // done.
  ~LayerBuiltins() override {
    RuntimeError_SetSink(nullptr);
    Console_SetLogHook(nullptr);
    Layer_SetTilesetLookup(nullptr);
    Layer_SetInstanceOps(nullptr);
    Layer_SetRoomResolver(nullptr);
    LayerManager_CleanRoomLayers(&room);
    LayerManager_SetInstanceHooks(nullptr);
    LayerManager_SetInUse(false);
    LayerBuiltins_ResetForTests();
  }
  // Runs a built-in directly with null for both instances. No argument count is checked on the
  // way, so a test can pass too few or too many and see the function's own message. The arguments
  // are destroyed here; the result belongs to the caller, who must destroy it if it holds a
  // string, array or object.
  RValue Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue r;
    RValue_SetUndefined(&r);
    // An unknown name fails the expectation above and leaves the result undefined instead of
    // indexing the table with a negative number.
    if (index >= 0) Function_Entry(index)->function(r, nullptr, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Destroy(&a);
    return r;
  }
  // Takes a real, a bool or a reference as a number; other kinds fail the test with the name and
  // the kind in the message.
  double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    EXPECT_TRUE(r.m_kind == VALUE_REAL || r.m_kind == VALUE_BOOL || r.m_kind == VALUE_REF) << name << " " << r.m_kind;
    // A reference keeps its index in the low 32 bits, read here as signed. A low word of
    // 0xFFFFFFFF therefore comes out as -1, which is what the failed create calls are compared
    // with.
    const double d = r.m_kind == VALUE_REF ? double(int32_t(r.m_i64 & 0xFFFFFFFF)) : r.m_real;
    RValue_Destroy(&r);
    return d;
  }
  // Copies the elements out as reals before the array is destroyed. A result that is no array
  // fails the expectation and gives an empty vector.
  std::vector<double> Array(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    std::vector<double> out;
    EXPECT_EQ(r.m_kind, VALUE_ARRAY) << name;
    if (r.m_kind == VALUE_ARRAY)
      for (int32_t i = 0; i < r.m_pArray->Length(); ++i) out.push_back(r.m_pArray->At(i)->m_real);
    RValue_Destroy(&r);
    return out;
  }
  // Makes an instance while the layer manager is switched off, so that the test itself decides
  // which layer it joins, then switches the manager back on.
  CInstance* Fresh(int32_t object = 0) {
    LayerManager_SetInUse(false);
    CInstance* i = Make(object);
    LayerManager_SetInUse(true);
    return i;
  }
  CLayerRoom room;
};

// Follows two instances through joining a layer by name and by id, sleeping, waking and being
// destroyed with it.
TEST_F(LayerBuiltins, InstancesJoinLeaveAndSleepWithTheirLayer) {
  const double l = Num("layer_create", {Real(40), Str("actors")});
  CInstance* a = Fresh(1);
  CInstance* b = Fresh(1);
  Call("layer_add_instance", {Str("actors"), Real(a->m_id)});
  Call("layer_add_instance", {Real(l), Real(b->m_id)});
  EXPECT_EQ(a->m_layer, int32_t(l));
  EXPECT_EQ(a->m_depth, 40);
  EXPECT_EQ(Num("layer_has_instance", {Real(l), Real(a->m_id)}), 1);
  EXPECT_EQ(Num("layer_has_instance", {Real(l), Real(0)}), 1);  // parent object
  // 5 is neither an object of this world nor one on the layer, so nothing matches.
  EXPECT_EQ(Num("layer_has_instance", {Real(l), Real(5)}), 0);
  const std::vector<double> elements = Array("layer_get_all_elements", {Real(l)});
  ASSERT_EQ(elements.size(), 2u);
  // The element ids come from layer_get_all_elements; this call turns one back into the instance
  // it holds, given as a reference.
  RValue ref = Call("layer_instance_get_instance", {Real(elements[0])});
  EXPECT_EQ(ref.m_kind, VALUE_REF);
  Call("instance_deactivate_layer", {Real(l)});
  EXPECT_TRUE((a->m_instFlags & kInstDeactivated) && (b->m_instFlags & kInstDeactivated));
  Call("instance_activate_layer", {Real(l)});
  EXPECT_FALSE((a->m_instFlags & kInstDeactivated) || (b->m_instFlags & kInstDeactivated));
  // Destroying the instances leaves the layer in place. It also only marks them at this point,
  // which is why their flags can still be read on the next line.
  Call("layer_destroy_instances", {Real(l)});
  EXPECT_TRUE((a->m_instFlags & kInstDestroyed) && (b->m_instFlags & kInstDestroyed));
  EXPECT_EQ(Num("layer_exists", {Real(l)}), 1);
  // One call has a good layer and an unknown instance, the other the reverse, so each of the two
  // messages appears once and in this order.
  Call("layer_add_instance", {Real(l), Real(999999)});
  Call("layer_add_instance", {Real(12345), Real(a->m_id)});
  EXPECT_EQ(g_errors, (std::vector<std::string>{"layer_add_instance() - could not find specified instance",
                                                "layer_add_instance() - could not find specified layer in current room"}));
}

// Covers naming, lookup, listing order and what happens to an id after its layer is gone. Two
// layers share depth 100 so that the order of equal depths is checked too.
TEST_F(LayerBuiltins, CreateNamesFindsAndListsLayers) {
  const double a = Num("layer_create", {Real(100), Str("Walls")});
  const double b = Num("layer_create", {Real(50)});
  const double c = Num("layer_create", {Real(100), Str("Floor")});
  char expected[32];
  // A layer created without a name is called _layer_ plus its id in lower-case hex: an id of 26
  // would give _layer_1a.
  std::snprintf(expected, sizeof expected, "_layer_%x", unsigned(b));
  RValue name = Call("layer_get_name", {Real(b)});
  EXPECT_STREQ(ArgGetString(&name, 0), expected);
  RValue_Destroy(&name);
  // Names are matched without regard to case.
  EXPECT_EQ(Num("layer_get_id", {Str("wALLs")}), a);
  EXPECT_EQ(Num("layer_get_id", {Str("none")}), -1);
  // Layers are listed by rising depth, and equal depths keep their order of creation: 50, then the
  // two at 100.
  EXPECT_EQ(Array("layer_get_all", {}), (std::vector<double>{b, a, c}));
  EXPECT_EQ(Array("layer_get_id_at_depth", {Real(100)}), (std::vector<double>{a, c}));
  // With no layer at the depth the result is an array holding -1, not an empty array.
  EXPECT_EQ(Array("layer_get_id_at_depth", {Real(7)}), (std::vector<double>{-1}));
  // A dynamic layer at the same depth must not show up in the list, so the next result equals the
  // one before.
  LayerManager_AddDynamicLayer(&room, 100);
  EXPECT_EQ(Array("layer_get_id_at_depth", {Real(100)}), (std::vector<double>{a, c}));
  EXPECT_EQ(Num("layer_get_depth", {Str("floor")}), 100);
  EXPECT_EQ(Num("layer_exists", {Real(a)}), 1);
  Call("layer_destroy", {Str("Walls")});
  EXPECT_EQ(Num("layer_exists", {Real(a)}), 0);
  // The id is stale by now. The depth getter answers -1 and logs a line, and destroying the layer
  // a second time only logs, while layer_exists above stayed silent.
  EXPECT_EQ(Num("layer_get_depth", {Real(a)}), -1);
  Call("layer_destroy", {Real(a)});
  EXPECT_EQ(g_lines, (std::vector<std::string>{"layer_get_depth() - layer not found in current room\n",
                                               "layer_destroy() - layer not found in current room\n"}));
}

// Pins the wording for wrong argument counts, which differs between functions. Scripts may see
// these texts, so they are compared letter for letter.
TEST_F(LayerBuiltins, CountErrorsUseTheirOwnWords) {
  Call("layer_get_id", {});
  Call("layer_get_all", {Real(1)});
  Call("layer_create", {});
  Call("layer_depth", {Real(1)});
  Call("tilemap_set", {Real(1)});
  Call("tile_get_index", {});
  // Note the differences: layer_depth says "parameters", tilemap_set ends in a newline, and
  // tile_get_index reports under the name tilemap_tile_get_index.
  EXPECT_EQ(g_errors, (std::vector<std::string>{
                          "layer_get_id() - wrong number of arguments", "layer_get_all() - doesn't take any arguments",
                          "layer_create() - must have at least 1 argument", "layer_depth() - wrong number of parameters",
                          "tilemap_set() - wrong number of arguments\n",
                          "tilemap_tile_get_index() - wrong number of arguments"}));
}

TEST_F(LayerBuiltins, SettersGettersAndForcedDepth) {
  const double id = Num("layer_create", {Real(0), Str("bg")});
  Call("layer_x", {Str("BG"), Real(4.5)});
  Call("layer_y", {Real(id), Real(-2)});
  Call("layer_hspeed", {Real(id), Real(1.5)});
  Call("layer_vspeed", {Real(id), Real(2)});
  // 999 is stored and read back as it is, with no check that such a shader exists.
  Call("layer_shader", {Real(id), Real(999)});
  Call("layer_set_visible", {Real(id), Real(0)});
  EXPECT_EQ(Num("layer_get_x", {Real(id)}), 4.5);
  EXPECT_EQ(Num("layer_get_y", {Real(id)}), -2);
  EXPECT_EQ(Num("layer_get_hspeed", {Real(id)}), 1.5);
  EXPECT_EQ(Num("layer_get_vspeed", {Real(id)}), 2);
  EXPECT_EQ(Num("layer_get_shader", {Real(id)}), 999);
  EXPECT_EQ(Num("layer_get_visible", {Real(id)}), 0);
  // For an unknown layer the x getter gives 0 and the x setter does nothing, both silently. Only
  // layer_set_visible logs a line.
  EXPECT_EQ(Num("layer_get_x", {Real(12345)}), 0);
  Call("layer_x", {Real(12345), Real(1)});
  Call("layer_set_visible", {Real(12345), Real(1)});
  EXPECT_EQ(g_lines, (std::vector<std::string>{"layer_set_visible() - could not find specified layer in current room\n"}));
  Call("layer_force_draw_depth", {Real(1), Real(20000)});
  EXPECT_EQ(Num("layer_is_draw_depth_forced", {}), 1);
  // The forced depth is limited to the range -16000 to 16000, so 20000 becomes 16000 and -99999
  // below becomes -16000.
  EXPECT_EQ(Num("layer_get_forced_depth", {}), 16000);
  // Turning the forcing off still stores the depth given with it.
  Call("layer_force_draw_depth", {Real(0), Real(-99999)});
  EXPECT_EQ(Num("layer_is_draw_depth_forced", {}), 0);
  EXPECT_EQ(Num("layer_get_forced_depth", {}), -16000);
  Call("layer_set_target_room", {Real(5)});
  EXPECT_EQ(Num("layer_get_target_room", {}), 5);
  Call("layer_reset_target_room", {});
  // After a reset the target room reads as -1, meaning none is set.
  EXPECT_EQ(Num("layer_get_target_room", {}), -1);
  EXPECT_TRUE(g_errors.empty());
}

// Moving layer a from depth 10 to 30 takes it past b at 20, so the list order flips from a, b to
// b, a.
TEST_F(LayerBuiltins, DepthMovesLayerAndItsInstances) {
  const double a = Num("layer_create", {Real(10), Str("a")});
  const double b = Num("layer_create", {Real(20), Str("b")});
  LayerManager_SetInUse(false);
  CInstance* i = Make(0);
  LayerManager_SetInUse(true);
  // The instance is put on the layer through the manager itself, without the built-in.
  LayerManager_AddInstanceToLayer(&room, LayerManager_GetLayer(&room, int32_t(a)), i);
  Call("layer_depth", {Real(a), Real(30)});
  EXPECT_EQ(Array("layer_get_all", {}), (std::vector<double>{b, a}));
  // The instance has its new depth at once, yet one change is still queued for it. Applying the
  // queue must leave it on the same layer.
  EXPECT_EQ(i->m_depth, 30);
  EXPECT_EQ(LayerManager_QueuedDepthChanges(), 1);
  LayerManager_ApplyDepthChanges(&room);
  EXPECT_EQ(i->m_layer, int32_t(a));
}

// Uses a tilemap as the element to move, and checks the move from both sides: the layer the
// element names and the lists of the two layers.
TEST_F(LayerBuiltins, ElementsMoveBetweenLayers) {
  const double a = Num("layer_create", {Real(10), Str("a")});
  const double b = Num("layer_create", {Real(20), Str("b")});
  const double t = Num("layer_tilemap_create", {Real(a), Real(0), Real(0), Real(3), Real(2), Real(2)});
  EXPECT_EQ(Array("layer_get_all_elements", {Real(a)}), (std::vector<double>{t}));
  EXPECT_EQ(Num("layer_get_element_type", {Real(t)}), kLayerElementTilemap);
  EXPECT_EQ(Num("layer_get_element_layer", {Real(t)}), a);
  Call("layer_element_move", {Real(t), Real(b)});
  EXPECT_EQ(Num("layer_get_element_layer", {Real(t)}), b);
  EXPECT_EQ(Array("layer_get_all_elements", {Real(a)}), (std::vector<double>{}));
  EXPECT_EQ(Array("layer_get_all_elements", {Real(b)}), (std::vector<double>{t}));
  EXPECT_EQ(Num("layer_tilemap_get_id", {Str("b")}), t);
  // A move to an unknown layer logs a line and leaves the element on b, where the destroy below
  // finds it.
  Call("layer_element_move", {Real(t), Real(999)});
  Call("layer_get_element_type", {Real(998)});
  EXPECT_EQ(g_lines, (std::vector<std::string>{"layer_element_move() - can't find target layer\n",
                                               "layer_get_element_type() - can't find specified element\n"}));
  Call("layer_tilemap_destroy", {Real(t)});
  EXPECT_EQ(Array("layer_get_all_elements", {Real(b)}), (std::vector<double>{}));
  EXPECT_EQ(Num("layer_tilemap_get_id", {Str("b")}), -1);
}

TEST_F(LayerBuiltins, TileDataWord) {
  // A tile word keeps the index in its low 19 bits (largest 524287), mirror in bit 28, flip in 29
  // and rotate in 30. 4294967295 acts as -1, and clearing its index gives -524288. Setting index 3
  // in 0x10000005 gives 0x10000003, so the mirror bit survives. An index of 0x80001 is stored with
  // bit 19 still set, but reads back as 1. A flag of 0.5 counts as off and 0.51 as on. Emptiness
  // looks at the index alone, so a mirrored tile 0 is empty.
  struct Case {
    const char* name;
    std::vector<double> args;
    double want;
  } cases[] = {
      {"tile_set_empty", {4294967295.0}, -524288},
      {"tile_get_index", {4294967295.0}, 524287},
      {"tile_get_index", {-524288}, 0},
      {"tile_set_index", {double(0x10000005), 3}, 268435459},
      {"tile_set_index", {0, double(0x80001)}, 524289},
      {"tile_get_index", {524289}, 1},
      {"tile_set_mirror", {double(1 << 28), 0.5}, 0},
      {"tile_set_mirror", {0, 0.51}, double(1 << 28)},
      {"tile_set_flip", {0, 1}, double(1 << 29)},
      {"tile_set_rotate", {0, 1}, double(1 << 30)},
      {"tile_get_mirror", {double(1 << 28)}, 1},
      {"tile_get_flip", {double(1 << 28)}, 0},
      {"tile_get_rotate", {double(1 << 30)}, 1},
      {"tile_get_empty", {double(1 << 28)}, 1},
      {"tile_get_empty", {1}, 0},
      {"tilemap_get_global_mask", {}, 2147483647},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Real(d));
    // The failure message adds the first argument, because several cases share a function name.
    EXPECT_EQ(Num(c.name, args), c.want) << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
  }
}

// Layer x 100 plus tilemap x 10 puts the left edge at 110, and 2 by 2 cells of 16 x 8 pixels span
// 32 x 16.
TEST_F(LayerBuiltins, TilemapCellsByCellAndPixel) {
  const double l = Num("layer_create", {Real(0), Str("tiles")});
  Call("layer_x", {Real(l), Real(100)});
  const double t = Num("layer_tilemap_create", {Str("tiles"), Real(10), Real(0), Real(3), Real(2), Real(2)});
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(4294967295.0), Real(1), Real(1)}), 0);  // index past the set
  // 9 is the last tile of a set of ten. The mirror bit does not count towards the range check but
  // is stored, as the read below shows.
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(9 | (1 << 28)), Real(1), Real(0)}), 1);
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(10), Real(0), Real(0)}), 0);
  // A cell outside the map gives 0 without a message; only the bad tile indexes are logged.
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(1), Real(2), Real(0)}), 0);
  EXPECT_EQ(Num("tilemap_get", {Real(t), Real(1), Real(0)}), 9 | (1 << 28));
  EXPECT_EQ(Num("tilemap_get", {Real(t), Real(2), Real(0)}), -1);
  EXPECT_EQ(Num("tilemap_get", {Real(t), Real(0), Real(-1)}), -1);
  // Origin 110, 0; extent 32 x 16.
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Real(t), Real(126), Real(7.9)}), 9 | (1 << 28));
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Real(t), Real(110), Real(0)}), 0);
  // The right edge is outside: 110 + 32 = 142 belongs to no cell.
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Real(t), Real(142), Real(0)}), -1);
  // A point just left of the map must not be rounded into column 0, although -0.001 / 16 would
  // truncate to 0.
  EXPECT_EQ(Num("tilemap_get_at_pixel", {Real(t), Real(109.999), Real(0)}), -1);
  // 17.5 pixels into the map, divided by the tile width of 16, is column 1.
  EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {Real(t), Real(110 + 17.5), Real(0)}), 1);
  EXPECT_EQ(Num("tilemap_get_cell_y_at_pixel", {Real(t), Real(110), Real(8)}), 1);
  // 9 pixels down, with tiles 8 high, is row 1, so the value lands in cell 0, 1.
  EXPECT_EQ(Num("tilemap_set_at_pixel", {Real(t), Real(5), Real(110), Real(9)}), 1);
  EXPECT_EQ(Num("tilemap_get", {Real(t), Real(0), Real(1)}), 5);
  EXPECT_EQ(Num("tilemap_set_at_pixel", {Real(t), Real(10), Real(110), Real(9)}), 0);
  // With a mask of 0, index 4000 is accepted although 10 was refused above.
  Call("tilemap_set_mask", {Real(t), Real(0)});
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(4000), Real(0), Real(0)}), 1);
  EXPECT_EQ(Num("tilemap_get_tile_width", {Real(t)}), 16);
  EXPECT_EQ(Num("tilemap_get_tile_height", {Real(t)}), 8);
  EXPECT_EQ(g_lines, (std::vector<std::string>{"tilemap_set() - tile index outside tile set size\n",
                                               "tilemap_set() - tile index outside tile set size\n",
                                               "tilemap_set_at_pixel() - tile index outside tile set count\n"}));
  // The lookup knows no tile set 7. Setting by cell still works, but anything that needs the tile
  // size reports an error.
  Call("tilemap_tileset", {Real(t), Real(7)});
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(4000), Real(1), Real(1)}), 1);  // no tile set: not checked
  Call("tilemap_get_at_pixel", {Real(t), Real(110), Real(0)});
  Call("tilemap_get_tile_width", {Real(t)});
  EXPECT_EQ(g_errors, (std::vector<std::string>{"tilemap_get_at_pixel() - could not find tileset for this map",
                                                "tilemap_get_tile_width() - could not find tileset for this map"}));
}

// Checks the limits of the map size and that cells keep their column and row when the width
// changes.
TEST_F(LayerBuiltins, TilemapResizeKeepsTopLeft) {
  const double l = Num("layer_create", {Real(0)});
  const double t = Num("layer_tilemap_create", {Real(l), Real(0), Real(0), Real(3), Real(0), Real(0)});
  EXPECT_EQ(Num("tilemap_set", {Real(t), Real(1), Real(0), Real(0)}), 0);
  EXPECT_EQ(g_lines, (std::vector<std::string>{"tilemap_set() - tilemap is 0 by 0, not setting anything\n"}));
  Call("tilemap_set_width", {Real(t), Real(2)});
  Call("tilemap_set_height", {Real(t), Real(2)});
  // Fills 2 by 2 cells row by row: v = 3 goes to column 0, row 1.
  for (int v = 1; v <= 4; ++v) Num("tilemap_set", {Real(t), Real(v), Real((v - 1) % 2), Real((v - 1) / 2)});
  Call("tilemap_set_width", {Real(t), Real(3)});
  std::vector<double> cells;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) cells.push_back(Num("tilemap_get", {Real(t), Real(x), Real(y)}));
  // Widening from 2 to 3 adds an empty cell at the end of each row. Had the cells kept their flat
  // positions, the result would read 1, 2, 3, 4, 0, 0.
  EXPECT_EQ(cells, (std::vector<double>{1, 2, 0, 3, 4, 0}));
  // A width of 0 is raised to 1, unlike at creation, where 0 by 0 is allowed.
  Call("tilemap_set_width", {Real(t), Real(0)});
  EXPECT_EQ(Num("tilemap_get_width", {Real(t)}), 1);
  Call("tilemap_clear", {Real(t), Real(7)});
  EXPECT_EQ(Num("tilemap_get", {Real(t), Real(0), Real(1)}), 7);
  EXPECT_EQ(Num("layer_tilemap_create", {Str("missing"), Real(0), Real(0), Real(3), Real(1), Real(1)}), -1);
  // The refused height leaves the old one, 2, in place.
  Call("tilemap_set_height", {Real(t), Real(2000000000)});
  EXPECT_EQ(Num("tilemap_get_height", {Real(t)}), 2);
  // 100000 times 100000 is 10 thousand million cells, more than a 32-bit count can hold.
  EXPECT_EQ(Num("layer_tilemap_create", {Real(l), Real(0), Real(0), Real(3), Real(100000), Real(100000)}), -1);
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"layer_tilemap_create() - could not find specified layer in current room\n",
                                      "tilemap_set_height() - a tilemap of 1 by 2000000000 cells is too large",
                                      "layer_tilemap_create() - a tilemap of 100000 by 100000 cells is too large"}));
  // Registered with the tilemap and the size, which the bodies need.
  for (const char* name : {"tilemap_set_width", "tilemap_set_height"}) {
    const char* n = nullptr;
    TRoutine f = nullptr;
    int32_t count = 0;
    Function_GetInfo(Function_FindBuiltin(name), &n, &f, &count);
    EXPECT_EQ(count, 2) << name;
  }
}

TEST_F(LayerBuiltins, SpriteElementFields) {
  const double l = Num("layer_create", {Real(0), Str("props")});
  const double e = Num("layer_sprite_create", {Str("PROPS"), Real(5), Real(6), Real(2)});
  const double t = Num("layer_tilemap_create", {Real(l), Real(0), Real(0), Real(3), Real(1), Real(1)});
  // The starting blend has all 32 bits set and is read back as an unsigned number, not as -1.
  EXPECT_EQ(Num("layer_sprite_get_blend", {Real(e)}), 4294967295.0);
  Call("layer_sprite_blend", {Real(e), Real(16777215)});
  EXPECT_EQ(Num("layer_sprite_get_blend", {Real(e)}), 16777215);
  Call("layer_sprite_index", {Real(e), Real(7.5)});
  Call("layer_sprite_angle", {Real(e), Real(90)});
  // Changing the sprite keeps the frame and angle set before it, and the frame keeps its fraction.
  Call("layer_sprite_change", {Real(e), Real(4)});
  EXPECT_EQ(Num("layer_sprite_get_index", {Real(e)}), 7.5);
  EXPECT_EQ(Num("layer_sprite_get_angle", {Real(e)}), 90);
  EXPECT_EQ(Num("layer_sprite_get_sprite", {Real(e)}), 4);
  EXPECT_EQ(Num("layer_sprite_get_x", {Real(e)}), 5);
  EXPECT_EQ(Num("layer_sprite_get_y", {Real(e)}), 6);
  EXPECT_EQ(Num("layer_sprite_index", {Real(9999), Real(1)}), 0);
  EXPECT_EQ(Num("layer_sprite_get_x", {Real(t)}), -1);  // a tilemap is no sprite element
  EXPECT_EQ(Num("layer_sprite_exists", {Real(l), Real(e)}), 1);
  EXPECT_EQ(Num("layer_sprite_exists", {Real(l), Real(t)}), 0);
  EXPECT_EQ(Num("layer_sprite_exists", {Str("nowhere"), Real(e)}), 0);
  Call("layer_sprite_destroy", {Real(t)});
  EXPECT_EQ(Num("layer_tile_exists", {Real(t)}), 0);
  Call("layer_sprite_create", {Str("nowhere"), Real(0), Real(0), Real(0)});
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"layer_sprite_create() - could not find specified layer in current room\n"}));
  // Reads and writes on an unknown or unfitting element logged nothing.
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(LayerBuiltins, TileElementFields) {
  const double l = Num("layer_create", {Real(0), Str("old")});
  // After the layer come x, y and the sprite; the last four numbers are the region, read back as
  // 4, 5, 6, 7.
  const double e = Num("layer_tile_create", {Real(l), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7)});
  const double s = Num("layer_sprite_create", {Real(l), Real(0), Real(0), Real(0)});
  EXPECT_EQ(Array("layer_tile_get_region", {Real(e)}), (std::vector<double>{4, 5, 6, 7}));
  EXPECT_EQ(Num("layer_tile_get_visible", {Real(e)}), 1);
  Call("layer_tile_visible", {Real(e), Real(0)});
  EXPECT_EQ(Num("layer_tile_get_visible", {Real(e)}), 0);
  // Here 0.1 already counts as visible, whereas the tile word flags need more than 0.5.
  Call("layer_tile_visible", {Real(e), Real(0.1)});
  EXPECT_EQ(Num("layer_tile_get_visible", {Real(e)}), 1);
  Call("layer_tile_region", {Real(e), Real(8), Real(9), Real(10), Real(11)});
  EXPECT_EQ(Array("layer_tile_get_region", {Real(e)}), (std::vector<double>{8, 9, 10, 11}));
  EXPECT_EQ(Num("layer_tile_get_blend", {Real(e)}), 4294967295.0);
  EXPECT_EQ(Num("layer_tile_get_sprite", {Real(e)}), 3);
  // With one argument a sprite element counts too; with a layer in front, only a tile element
  // does.
  EXPECT_EQ(Num("layer_tile_exists", {Real(s)}), 1);
  EXPECT_EQ(Num("layer_tile_exists", {Real(l), Real(s)}), 0);
  EXPECT_EQ(Num("layer_tile_exists", {Real(l), Real(e)}), 1);
  EXPECT_EQ(Num("layer_tile_create", {Str("nowhere"), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)}),
            -1);
  Call("layer_tile_alpha", {Real(e)});
  Call("layer_tile_exists", {});
  EXPECT_EQ(g_errors, (std::vector<std::string>{"\"layer_tile_alpha\"() - wrong number of arguments",
                                                "layer_tile_exists() - takes one or two parameters"}));
  // A missing layer goes to the log here, while the sprite and background versions raise a runtime
  // error.
  EXPECT_EQ(g_lines, (std::vector<std::string>{"layer_tile_create() - could not find specified layer in current room\n"}));
}

TEST_F(LayerBuiltins, BackgroundElementFields) {
  const double l = Num("layer_create", {Real(0), Str("sky")});
  const double e = Num("layer_background_create", {Str("sky"), Real(2)});
  EXPECT_EQ(Num("layer_background_get_blend", {Real(e)}), 4294967295.0);
  EXPECT_EQ(Num("layer_background_get_id", {Real(l)}), -1);  // created ones carry no name
  EXPECT_EQ(Num("layer_background_exists", {Real(l), Real(e)}), 1);
  Call("layer_background_htiled", {Real(e), Real(1)});
  Call("layer_background_alpha", {Real(e), Real(0.25)});
  Call("layer_background_change", {Real(e), Real(6)});
  EXPECT_EQ(Num("layer_background_get_htiled", {Real(e)}), 1);
  EXPECT_EQ(Num("layer_background_get_alpha", {Real(e)}), 0.25);
  EXPECT_EQ(Num("layer_background_get_sprite", {Real(e)}), 6);
  EXPECT_EQ(Num("layer_background_get_visible", {Real(e)}), 1);
  // What each getter answers for an unknown element. Visibility and scale default to 1, sprite and
  // index to -1, alpha and blend to 0.
  struct Missing {
    const char* name;
    double want;
  } missing[] = {{"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1},
                 {"layer_background_get_alpha", 0},   {"layer_background_get_xscale", 1},
                 {"layer_background_get_index", -1},  {"layer_background_get_blend", 0}};
  for (const Missing& m : missing) EXPECT_EQ(Num(m.name, {Real(9999)}), m.want) << m.name;
  Call("layer_background_destroy", {Real(e)});
  EXPECT_EQ(Num("layer_background_exists", {Real(l), Real(e)}), 0);
  Call("layer_background_create", {Str("nowhere"), Real(0)});
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"layer_background_create() - could not find specified layer in current room"}));
}

TEST_F(LayerBuiltins, BackgroundIndexWrapsIntoTheSpritesFrames) {
  // Sprite 2 has three frames; others have none.
  Layer_SetSpriteFrameWrap([](int32_t sprite, float index) { return WrapFloat(index, sprite == 2 ? 3.0f : 0.0f); });
  Num("layer_create", {Real(0), Str("sky")});
  const double e = Num("layer_background_create", {Str("sky"), Real(2)});
  // With three frames, 3 wraps to 0, 7.25 loses two rounds of 3 to give 1.25, and -0.5 gains one
  // to give 2.5.
  const std::pair<double, double> cases[] = {{1.5, 1.5}, {3, 0}, {7.25, 1.25}, {-0.5, 2.5}};
  for (const auto& [given, want] : cases) {
    Call("layer_background_index", {Real(e), Real(given)});
    EXPECT_EQ(Num("layer_background_get_index", {Real(e)}), want) << given;
  }
  Call("layer_background_change", {Real(e), Real(5)});
  Call("layer_background_index", {Real(e), Real(7.25)});
  EXPECT_EQ(Num("layer_background_get_index", {Real(e)}), 7.25);  // no frames: as given
  // Takes the wrap function out again, because the fixture's destructor does not call this setter.
  Layer_SetSpriteFrameWrap(nullptr);
}

// Only one of the six cells holds a tile, so each shape is placed either to touch that cell or to
// miss it while still lying over the map.
TEST_F(LayerBuiltins, TilemapHitTestsSeeShownTilesOnly) {
  const double l = Num("layer_create", {Real(0), Str("walls")});
  Call("layer_y", {Real(l), Real(100)});
  const double t = Num("layer_tilemap_create", {Real(l), Real(0), Real(0), Real(3), Real(3), Real(2)});
  Num("tilemap_set", {Real(t), Real(2), Real(1), Real(0)});  // covers [16, 32) x [100, 108)
  const int32_t h = int32_t(t);
  EXPECT_TRUE(Tilemap_PointPlace(16, 100, h));
  EXPECT_FALSE(Tilemap_PointPlace(15.9f, 100, h));
  // The lower edge is outside the tile: 108 belongs to the empty row below.
  EXPECT_FALSE(Tilemap_PointPlace(20, 108, h));
  EXPECT_TRUE(Tilemap_CollisionRect(0, 90, 17, 101, h));
  EXPECT_FALSE(Tilemap_CollisionRect(0, 90, 15, 115, h));
  // The line falls one pixel for every two it moves left, so it enters the tile at 20, 100 and
  // leaves it at 16, 102.
  EXPECT_TRUE(Tilemap_CollisionLine(40, 90, 0, 110, h));
  EXPECT_FALSE(Tilemap_CollisionLine(0, 109, 47, 115, h));
  // A circle of radius 5 around 15, 101, which reaches one pixel past the tile's left edge at 16
  // and beyond.
  EXPECT_TRUE(Tilemap_CollisionEllipse(10, 96, 20, 106, h));
  EXPECT_FALSE(Tilemap_CollisionEllipse(0, 108, 15, 115, h));
  // The box overlaps only the tile's last corner, 30 to 32 by 106 to 108. Starting at 32 it
  // misses.
  EXPECT_TRUE(Tilemap_InstancePlace(30, 106, 40, 116, h));
  EXPECT_FALSE(Tilemap_InstancePlace(32, 106, 40, 116, h));
  // With the mask at 0 the same point no longer hits, and without an error. The single error at
  // the end comes from the unknown tile set 8.
  Call("tilemap_set_mask", {Real(t), Real(0)});
  EXPECT_FALSE(Tilemap_PointPlace(16, 100, h));
  Call("tilemap_tileset", {Real(t), Real(8)});
  EXPECT_FALSE(Tilemap_PointPlace(16, 100, h));
  EXPECT_EQ(g_errors, (std::vector<std::string>{"Tilemap_PointPlace() - could not find tileset for this map"}));
}

}  // namespace

}  // namespace builtins_layer_test
