#pragma once
// What comes up out of the sand, in the shared level.
// BuriedLevel (PlacingRoom, EntityRoomTestSupport.h): the level's
// grid, register, collision world, particle systems and gold, an item manager of the test's own
// (its luck set by the test) and a camera of the test's own whose view nothing renders (so it
// stays as the test set it: the strips' corner, or nowhere near it); both of the level's are back
// at the test's end.
// TreasureLevel: the island level of the walking actors (EntityRoomTestSupport.h) with its real player,
// awake on the sand, and the interact key (E) pressed and let go as the host's key events, which
// the game's input manager reads in the game controller's step, after the player's own: the
// player acts on a key the frame after it goes down or up, as in play. An item manager of the
// test's own; the run's gold and health, what the dig-ups and the prompts leave, and what those
// leave in the level's services (KeptServices, EntityRoomTestSupport.h) are put back after each
// test.
// What both read of them: the faults logged, a block's centre and half sizes, a picture of an
// instance's own look, and the level's own kept out of the frames a test only waits through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"
#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "input/IO.h"
#include "runner/rooms/RoomDraw.h"

namespace buried_room {

using kfl::Value;

// Errors and warnings among `lines`, but for the line the renderer writes each time a sprite
// model (which has no vertex buffer to build) joins its queue.
inline std::vector<std::string> Faults(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if ((l.find("ERROR") != std::string::npos || l.find("WARN") != std::string::npos ||
         l.find("Error") != std::string::npos) &&
        l.rfind("WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist for given ZModel ", 0) != 0)
      out.push_back(l);
  return out;
}
// The same where a Clean Up ran without Destroy (a room end, or a destroy without its event):
// the model is still queued, left to the renderer with the prop base's line.
inline std::vector<std::string> FaultsWithoutDestroy(const std::vector<std::string>& lines) {
  std::vector<std::string> out = Faults(lines);
  std::erase(out, std::string("WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!"));
  return out;
}

// A block's centre and half sizes (the reciprocals it keeps).
inline std::vector<double> Box(time_testing::GameStructs& s, const Value& block) {
  const Value m = s.Member(block, "M");
  return {kfl::real(kfl::at(m, 12)), kfl::real(kfl::at(m, 13)), kfl::real(kfl::at(m, 14)),
          1 / kfl::real(s.Member(block, "lx")), 1 / kfl::real(s.Member(block, "ly")), 1 / kfl::real(s.Member(block, "lz"))};
}

// The camera's view volume: x and y from 0 to 128 (the strips' corner), or
// nowhere near them.
inline void View(time_testing::GameStructs& s, bool near) {
  std::vector<double> m(16, 0.0);
  m[0] = m[5] = 1.0 / 64;
  m[12] = near ? -1.0 : -10.0;
  m[13] = -1.0;
  m[14] = 0.5;
  m[15] = 1.0;
  const Value matrix = s.Builtin("array_create", {16.0, 0.0});
  for (int i = 0; i < 16; ++i) s.Builtin("array_set", {matrix, double(i), m[i]});
  s.SetMember(s.Global("camera"), "in_view_mat", matrix);
}
// The instance drawn as its layer draws it (its Draw event, else the engine's default Draw of its
// sprite) into a picture of the sand's colour (red lowest: 230, 200, 140), seen from above by a
// camera 128 units wide centred on it: the pixels it drew.
inline int DrawnOnSand(time_testing::GameStructs& s, ZQObjectBase* instance, double x, double y) {
  drawing_testing::Picture picture(s, 128, 128, 9226470.0);
  picture.Draw([&] {
    s.Builtin("gpu_push_state");
    s.Builtin("gpu_set_ztestenable", {false});
    s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {x, y, -16000.0, x, y, 0.0, 0.0, 1.0, 0.0})});
    s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {128.0, 128.0, 1.0, 32000.0})});
    Room_DrawInstance(reinterpret_cast<CInstance*>(instance));
    s.Builtin("gpu_pop_state");
  });
  return picture.Drawn();
}
// A buried object taken away without its Destroy (no loot, no debris, no blast): its Clean Up
// runs, and it leaves what its Create joined beside that, the register, the grid, the render
// queue and the "general" system.
inline void Unmake(time_testing::GameStructs& s, double id) {
  const auto get = [&](const char* name) { return s.Builtin("variable_instance_get", {id, entity_room::S(name)}); };
  s.Call(s.Global("buried_controller"), "remove", {id});
  s.Call(s.Global("mp_controller"), "remove_obstacle_at_position", {get("x"), get("y"), get("z")});
  s.Call(s.Global("renderer"), "model_remove", {get("zmodel")});
  s.Call(get("pe_general"), "destroy");
  s.Builtin("instance_destroy", {id, false});
}
// The level's own instances (its controllers and what they made) kept out of the frames to come,
// `own` kept in them, until Wake: a frame where a test only waits on its objects' clocks then
// costs a twentieth of a level's, nothing stepping or drawing but them; time sources still tick.
inline void Quiet(time_testing::GameStructs& s, const std::vector<double>& own) {
  s.Builtin("instance_deactivate_all", {false});
  for (double id : own) s.Builtin("instance_activate_object", {id});
  UpdateActiveLists();
}
inline void Wake(time_testing::GameStructs& s) {
  s.Builtin("instance_activate_all");
  UpdateActiveLists();
}
// Whether the grid cell holding the position (on the ground) is blocked, hard or soft.
inline bool Blocked(time_testing::GameStructs& s, double x, double y, bool soft = false) {
  const Value grid = s.Global("mp_controller");
  const Value cell = s.Call(grid, "world_position_to_cell", {x, y, 0.0, false});
  return kfl::truthy(s.Call(grid, "cell_is_obstacle", {s.Member(cell, "x"), s.Member(cell, "y"), s.Member(cell, "z"), soft}));
}
// Whether the shape is one of the collision world's.
inline bool InMesh(time_testing::GameStructs& s, const Value& shape) {
  const Value list = s.Member(s.Global("room_colmesh"), "shape_list");
  return kfl::real(s.Builtin("ds_list_find_index", {list, shape})) >= 0;
}
// The item manager's luck.
inline void SetLuck(time_testing::GameStructs& s, double luck) {
  const Value stat = s.Member(s.Member(s.Global("item_manager"), "modifiers"), "luck");
  s.Call(stat, "set_max", {1000.0});
  s.Call(stat, "set", {luck});
}

class BuriedLevel : public entity_room::PlacingRoom {
 protected:
  void SetUp() override {
    PlacingRoom::SetUp();
    controller_testing::Lines().clear();
    registered = RegisterSize();
    // the level's own kept where the collector sees them
    s.SetGlobal("t_level_item_manager", g.Global("item_manager"));
    s.SetGlobal("item_manager", s.New("ItemManager"));
    s.SetGlobal("t_level_camera", g.Global("camera"));
    s.SetGlobal("camera", s.New("Camera"));
    View(true);
  }
  void TearDown() override {
    Wake(s);
    PlacingRoom::TearDown();
    for (const char* name : {"item_manager", "camera"}) {
      const std::string kept = std::string("t_level_") + name;
      s.SetGlobal(name, g.Global(kept.c_str()));
      s.SetGlobal(kept.c_str(), Value());
    }
  }

  // The camera's view volume: the strips' corner (x and y from 0 to 128), or nowhere near it.
  void View(bool corner) { buried_room::View(s, corner); }
  // The level's own out of the frames until the test's end, what the test placed in them.
  void Quiet() { buried_room::Quiet(s, made); }
  void SetLuck(double luck) { buried_room::SetLuck(s, luck); }
  double Gold() { return s.Real(g.Of("stats", "gold"), "get"); }

  std::string Show(const Value& v) { return entity_room::Show(v); }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  Value Call(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(Instance(id), method, std::move(args));
  }
  std::string StateName(double id) { return Show(s.Member(Get(id, "states"), "state_name")); }
  std::vector<double> All(int object) {
    std::vector<double> ids;
    for (int i = 0; i < Count(object); ++i) ids.push_back(kfl::real(s.Builtin("instance_find", {double(object), double(i)})));
    return ids;
  }
  bool Blocked(double x, double y, bool soft = false) { return buried_room::Blocked(s, x, y, soft); }
  bool InMesh(const Value& shape) { return buried_room::InMesh(s, shape); }
  // The register's entries made since the test began (the level's own X marks not counted).
  double Registered() { return RegisterSize() - registered; }
  // The emitters listed in the "general" system (two list entries an emitter).
  double Emitters() { return kfl::real(s.Builtin("array_length", {s.Member(System("general"), "active_emitter_list")})) / 2; }
  bool Listed(const Value& emitter) {
    return kfl::truthy(s.Builtin("array_contains", {s.Member(System("general"), "active_emitter_list"), emitter}));
  }
  // A burst's particle count, kept as its life span.
  double Burst(const Value& emitter) { return std::round(kfl::real(s.Member(emitter, "life_span")) * 99999); }
  std::vector<double> Box(const Value& block) { return buried_room::Box(s, block); }
  int DrawnOnSand(double id) { return buried_room::DrawnOnSand(s, Pointer(id), Num(id, "x"), Num(id, "y")); }
  std::vector<std::string> Faults() { return buried_room::Faults(controller_testing::Lines()); }
  std::vector<std::string> FaultsWithoutDestroy() { return buried_room::FaultsWithoutDestroy(controller_testing::Lines()); }
  bool Steps(int n) { return g.Game().Step(n); }
  // For a test making thousands in a row: a frame after every 250th making frees what the
  // makings destroyed, as play does. Every look-up walks the destroyed instances still listed,
  // so thousands within one frame made such runs quadratic; and each frame's collection walks
  // the level's whole heap (a tenth of a second under the sanitizers), so fewer frames cost less.
  bool FreeDestroyed(int made) { return made % 250 != 249 || Steps(1); }

 private:
  double RegisterSize() { return s.Real(s.Member(g.Global("buried_controller"), "buried_objects_list"), "size"); }
  double registered = 0;  // the level's own entries
};

}  // namespace buried_room

namespace treasure_room {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

inline Value Function(ScriptFunction fn) {
  Value out;
  MakeMethodValue(out.raw(), fn, nullptr);
  return out;
}

class TreasureLevel : public enemy_room::EnemyRoom {
 protected:
  static constexpr int kInteractKey = 69;  // E
  void SetUp() override {
    EnemyRoom::SetUp();
    hp = g.Of("stats", "hp");
    maximum = s.Member(hp, "maximum");
    gold = g.Of("stats", "gold");
    for (const char* flag : {"interact", "interact_held"}) s.SetMember(g.Global("input"), flag, Value(false));  // no key left down
    registered = Registered();
    s.SetGlobal("t_run_item_manager", g.Global("item_manager"));  // kept where the collector sees it
    s.SetGlobal("item_manager", s.New("ItemManager"));
    services.Keep(g);
  }
  // The player goes first, then the X marks and what came up, then what those left, each through
  // its own Destroy: out of the register, the grid and the render queue (a model left queued
  // stays drawn in the shared level, every frame after). What their Destroys leave in the
  // level's services goes after them (a blast's emitters and light, the cells they freed that
  // the level had blocked), and a grid layer the test added.
  void TearDown() override {
    buried_room::Wake(s);
    Key(false);
    for (int object : {asset::obj_player, asset::obj_x, asset::obj_chest, asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp})
      s.Builtin("instance_destroy", {kfl::ObjectRef(object)});
    for (int object : {asset::obj_fx, asset::obj_coin, asset::obj_speech_bubble, asset::obj_prop_passive_movable})
      s.Builtin("instance_destroy", {kfl::ObjectRef(object)});
    s.SetMember(hp, "maximum", maximum);
    s.Call(hp, "set", {maximum});
    s.Call(hp, "set_vincible");
    s.SetMember(g.Global("stats"), "gold", gold);
    s.SetGlobal("item_manager", s.Global("t_run_item_manager"));
    EnemyRoom::TearDown();
    services.Restore(g);
  }
  // The grid's layer of height 16, which the island's grid lacks (a prop's height is limited to
  // the grid's layers), until the test's end.
  void GridLayerOf16() { s.Call(s.Global("mp_controller"), "add_layer_if_not_exists", {1.0}); }
  double Placed(double id) {
    made.push_back(id);
    return id;
  }
  // An instance on a layer, with creation variables (a JSON text) set before its Create.
  double MakeOn(int object, double x, double y, const char* layer, const char* settings = nullptr) {
    std::vector<Value> args = {x, y, S(layer), double(object)};
    if (settings) args.push_back(s.Builtin("json_parse", {S(settings)}));
    return Placed(kfl::real(s.Builtin("instance_create_layer", std::move(args))));
  }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // The level's player awake on the sand at (x, y), its bedroll taken away, with `now` of `most`
  // hit points (the run's own health).
  double Player(double x, double y, double now = 3, double most = 5) {
    const double id = Make(asset::obj_player, x, y, entity_room::kStripHeight[entity_room::kSand]);
    s.Builtin("instance_destroy", {asset::obj_bedroll});
    s.SetMember(hp, "maximum", most);
    s.Call(hp, "set", {now});
    s.Call(Get(id, "states"), "set_state", {S("default")});
    return id;
  }
  double Distance(double from, double to) { return kfl::real(s.Builtin("distance_to_object", {to}, Pointer(from))); }
  // The player made beside `target` at about the distance its interaction step measures (its
  // box breathes with its squash and stretch), `dx` and `dy` giving the side: a first one,
  // stepped once, shows where, and goes with the prompt it made; the second stands there (one
  // moved there would slide on).
  double PlayerBeside(double target, double distance, double dx, double dy) {
    const double x = Num(target, "x") + 40 * dx, y = Num(target, "y") + 40 * dy;
    const double first = Player(x, y);
    EXPECT_TRUE(Steps(1));
    const double off = distance - Distance(first, target);
    s.Builtin("instance_destroy", {first});
    s.Builtin("instance_destroy", {kfl::ObjectRef(asset::obj_speech_bubble)});
    return Player(x + off * dx, y + off * dy);
  }
  double Hp(double player) { return s.Real(Get(player, "hp"), "get"); }
  std::string Substate(double player) { return Show(Of(player, "states", "substate_name")); }
  std::string StateName(double id) { return Show(Of(id, "states", "state_name")); }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  Value Call(double id, const char* method, std::vector<Value> args = {}) { return s.Call(Instance(id), method, std::move(args)); }
  // The interact key down or up, as the host reports it.
  void Key(bool down) {
    if (down == key_down) return;
    if (down) IO_OnKeyDown(kInteractKey, 0, false);
    else IO_OnKeyUp(kInteractKey, 0);
    key_down = down;
  }
  // One frame with the interact key held or not (pressed on its first frame), which the player
  // reads the frame after.
  bool Frame(bool held) {
    Key(held);
    return g.Game().Step(1);
  }
  bool Frames(int n, bool held) {
    for (int i = 0; i < n; ++i)
      if (!Frame(held)) return false;
    return true;
  }
  bool Steps(int n) { return g.Game().Step(n); }
  // The level's own out of the frames until the test's end, what the test placed in them.
  void Quiet() { buried_room::Quiet(s, made); }
  // For a test making thousands in a row: a frame after every hundredth making frees what the
  // makings destroyed, as play does.
  bool FreeDestroyed(int made) { return made % 100 != 99 || Steps(1); }
  bool Playing(int sound) { return kfl::truthy(s.Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }
  double Gold() { return s.Real(s.Member(s.Global("stats"), "gold"), "get"); }
  // The register's entries made since the test began (the level's own X marks not counted).
  double Registered() { return s.Real(s.Member(g.Global("buried_controller"), "buried_objects_list"), "size") - registered; }
  int DrawnOnSand(double id) { return buried_room::DrawnOnSand(s, Pointer(id), Num(id, "x"), Num(id, "y")); }
  void Unmake(double id) { buried_room::Unmake(s, id); }
  std::vector<std::string> Faults() { return buried_room::Faults(controller_testing::Lines()); }
  std::vector<std::string> FaultsWithoutDestroy() { return buried_room::FaultsWithoutDestroy(controller_testing::Lines()); }
  std::vector<std::string> LinesWith(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : controller_testing::Lines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  Value hp, maximum, gold;  // the run's health and its most, and its gold, which a test may replace
  double registered = 0;
  bool key_down = false;
  entity_room::KeptServices services;
};

}  // namespace treasure_room
