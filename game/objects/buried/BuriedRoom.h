#pragma once
// The prop room for what comes up out of the sand: the globals a buried object and a chest read
// beside the level's (the "general" particle system and its earth, sparkle and coin types, the
// item manager's luck, the run's gold, the camera), the grid's ground layer, and the game's
// view of them: the grid's cells, the collision world's shapes, the register's entries and the
// emitters listed in the "general" system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/objects/buried/BuriedLevel.h"
#include "game/objects/props/PropRoom.h"
#include "game/testing/Pictures.h"

namespace buried_room {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

class BuriedRoom : public prop_room::PropRoom {
 protected:
  BuriedRoom() = default;
  explicit BuriedRoom(const std::vector<std::string>& options) : PropRoom(options) {}
  void SetUp() override {
    PropRoom::SetUp();
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S(R"({"is_sfx_disabled": false})")}));
    s.Call(s.Global("mp_controller"), "add_layer_if_not_exists", {0.0});
    s.SetGlobal("t_general", s.New("SpartSystem", {s.Builtin("json_parse", {S("[32, 128, 256, 512]")}), S("general")}));
    for (const char* type : {"ground_chunks", "sparkle", "coin"}) s.New("SpartType", {S(type)});
    s.SetGlobal("item_manager", s.New("ItemManager"));
    const Value stats = s.Builtin("json_parse", {S("{}")});
    s.SetMember(stats, "gold", s.New("Stat", {0.0, 99.0}));
    s.SetGlobal("stats", stats);
    s.SetGlobal("camera", s.New("Camera"));
    View(true);
  }

  // The camera's view volume: the whole room, or nowhere near it.
  void View(bool room) { buried_room::View(s, room); }
  void SetLuck(double luck) { buried_room::SetLuck(s, luck); }
  double Gold() { return s.Real(s.Member(s.Global("stats"), "gold"), "get"); }

  // An instance on a layer, as the level's fixture places one.
  double Place(int object, double x, double y, const char* layer = "instances", const char* settings = nullptr) {
    return Make(object, x, y, layer, settings);
  }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  Value Call(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(Instance(id), method, std::move(args));
  }
  std::string StateName(double id) { return Show(s.Member(Get(id, "states"), "state_name")); }
  double Count(int object) { return kfl::real(s.Builtin("instance_number", {double(object)})); }
  std::vector<double> All(int object) {
    std::vector<double> ids;
    for (int i = 0; i < Count(object); ++i) ids.push_back(kfl::real(s.Builtin("instance_find", {double(object), double(i)})));
    return ids;
  }
  // Whether the grid cell holding the position is blocked on the ground layer, hard or soft.
  bool Blocked(double x, double y, bool soft = false) {
    return kfl::truthy(s.Call(s.Global("mp_controller"), "cell_is_obstacle", {std::floor(x / 16), std::floor(y / 16), 0.0, soft}));
  }
  // Whether the shape is one of the collision world's.
  bool InMesh(const Value& shape) {
    const Value list = s.Member(s.Global("room_colmesh"), "shape_list");
    return kfl::real(s.Builtin("ds_list_find_index", {list, shape})) >= 0;
  }
  double Registered() { return s.Real(s.Member(s.Global("buried_controller"), "buried_objects_list"), "size"); }
  // The emitters listed in the "general" system (two list entries an emitter).
  double Emitters() { return kfl::real(s.Builtin("array_length", {s.Member(s.Global("t_general"), "active_emitter_list")})) / 2; }
  bool Listed(const Value& emitter) {
    return kfl::truthy(s.Builtin("array_contains", {s.Member(s.Global("t_general"), "active_emitter_list"), emitter}));
  }
  // A burst's particle count, kept as its life span.
  double Burst(const Value& emitter) { return std::round(kfl::real(s.Member(emitter, "life_span")) * 99999); }
  std::vector<double> Box(const Value& block) { return buried_room::Box(s, block); }
  std::vector<std::string> Faults() { return buried_room::Faults(prop_room::Lines()); }
  std::vector<std::string> FaultsWithoutDestroy() { return buried_room::FaultsWithoutDestroy(prop_room::Lines()); }
  // The picture read back from the device: its white pixels (the placeholder frames) with the
  // box round them, and those of the sand's colour (red lowest: 230, 200, 140).
  struct Picture {
    int white = 0, sand = 0, x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
  };
  Picture WhiteOnSand() {
    const pictures::Image shown = pictures::ApplicationSurface(prop_room::kSize, prop_room::kSize);
    EXPECT_TRUE(shown.Whole());
    const auto white = [](const uint8_t* c) { return c[0] > 245 && c[1] > 245 && c[2] > 245; };
    const auto sand = [](const uint8_t* c) { return std::abs(c[0] - 230) < 4 && std::abs(c[1] - 200) < 4 && std::abs(c[2] - 140) < 4; };
    Picture p;
    p.white = shown.Count(white);
    p.sand = shown.Count(sand);
    if (const pictures::Box box = shown.BoxOf(white); !box.Empty()) p.x0 = box.l, p.x1 = box.r, p.y0 = box.t, p.y1 = box.b;
    return p;
  }
  bool Steps(int n) {
    for (int i = 0; i < n; ++i)
      if (!game.Step()) return false;
    return true;
  }
  // For a test making thousands in a row: a frame after every hundredth making frees what the
  // makings destroyed, as play does. Every look-up walks the destroyed instances still listed,
  // so thousands within one frame made such runs quadratic.
  bool FreeDestroyed(int made) { return made % 100 != 99 || game.Step(); }
};

}  // namespace buried_room
