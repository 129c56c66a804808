#pragma once
// TreasureRoom: the buried room with what the treasures that come up read: the containers'
// particle types, and the lighting and particle types of a barrel's blast.
// TreasureLevel: the island level of the walking actors (EntityRoom.h) with its real player,
// awake on the sand, and the interact key (E) pressed and let go as the host's key events, which
// the game's input manager reads in the game controller's step, after the player's own: the
// player acts on a key the frame after it goes down or up, as in play. An item manager of the
// test's own; the run's gold and health and what the dig-ups and the prompts leave are put back
// after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/buried/BuriedRoom.h"
#include "game/objects/enemies/EnemyRoom.h"
#include "input/IO.h"

namespace treasure_room {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

inline Value Function(ScriptFunction fn) {
  Value out;
  MakeMethodValue(out.raw(), fn, nullptr);
  return out;
}

class TreasureRoom : public buried_room::BuriedRoom {
 protected:
  TreasureRoom() = default;
  explicit TreasureRoom(const std::vector<std::string>& options) : BuriedRoom(options) {}
  static std::string Write(const std::string& stem) { return prop_room::WriteGame(stem, {{"obj_t_sand", ""}}); }
  void SetUp() override {
    BuriedRoom::SetUp();
    for (const char* type : {"collectible_bomb", "collectible_beachball"}) s.New("SpartType", {S(type)});
    s.SetGlobal("lighting", s.New("LightingController"));
    for (const char* type : {"smoke_fire_grow", "scorch_marks", "smoke_explosion_grow", "debris"}) s.New("SpartType", {S(type)});
  }
  static double Placed(double id) { return id; }
  bool Playing(int sound) { return kfl::truthy(s.Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }
};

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
  }
  // The player goes first, then the X marks and what came up, then what those left, each through
  // its own Destroy: out of the register, the grid and the render queue (a model left queued
  // stays drawn in the shared level, every frame after).
  void TearDown() override {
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
    // a grid layer the test added goes with its two grids, once what stood on it has gone
    const Value grid = s.Global("mp_controller");
    while (layers > 0 && kfl::real(s.Builtin("array_length", {s.Member(grid, "mp_grid_layers")})) > layers) {
      for (const char* name : {"mp_grid_layers", "mp_grid_layers_soft"})
        s.Builtin("mp_grid_destroy", {s.Builtin("array_pop", {s.Member(grid, name)})});
      s.SetMember(s.Member(grid, "grid_size"), "z", s.Builtin("array_length", {s.Member(grid, "mp_grid_layers")}));
    }
    if (layers > 0) {
      EXPECT_FALSE(kfl::truthy(s.Call(grid, "does_layer_exist", {layers})));
    }
    layers = 0;
    EnemyRoom::TearDown();
  }
  // The grid's layer of height 16, which the island's grid lacks (a prop's height is limited to
  // the grid's layers), until the test's end.
  void GridLayerOf16() {
    const Value grid = s.Global("mp_controller");
    layers = kfl::real(s.Builtin("array_length", {s.Member(grid, "mp_grid_layers")}));
    s.Call(grid, "add_layer_if_not_exists", {1.0});
  }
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
  double layers = 0;  // the grid's layers before GridLayerOf16
  bool key_down = false;
};

}  // namespace treasure_room
