#pragma once
// Scenery that collides and blocks path-finding, in the level: the shapes of a collision world of
// the test's own in place of the strips' (so the test's shapes are the only ones, the strips'
// world back at its end), the level's path-finding grid's cells, models' matrices, and Create
// events that must fail. The level's grid goes back at the test's end should a test swap it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "script/ScriptCall.h"

namespace solid_scenery {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// The upright props' y scale as the instance keeps it (the runner's scales are single precision).
const double kUpright = double(1.34f);
// The square of the strips' corner the grid's cells are read in, in pixels.
constexpr double kCorner = 128;

class SolidScenery : public entity_room::PlacingRoom {
 protected:
  // The grid's ground layer with the corner's cells free (snapping to the grid keeps to the
  // layers that exist). No cached collision world loaded.
  void SetUp() override {
    PlacingRoom::SetUp();
    for (const char* name : {"room_colmesh", "mp_controller"})
      s.SetGlobal((std::string("t_level_") + name).c_str(), s.Global(name));
    s.SetGlobal("room_colmesh", s.New("Colmesh"));
    s.SetGlobal("colmesh_cache_loaded", false);
    FreeCorner(kCorner / 16);
  }
  void TearDown() override {
    for (const char* name : {"room_colmesh", "mp_controller"}) {
      const std::string kept = std::string("t_level_") + name;
      s.SetGlobal(name, s.Global(kept.c_str()));
      s.SetGlobal(kept.c_str(), Value());
    }
    PlacingRoom::TearDown();
  }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // The shapes of the room's collision world, in the order they were added.
  std::vector<Value> Shapes() {
    const Value list = s.Member(s.Global("room_colmesh"), "shape_list");
    std::vector<Value> out;
    const int n = kfl::to_int(s.Builtin("ds_list_size", {list}));
    for (int i = 0; i < n; ++i) out.push_back(s.Builtin("ds_list_find_value", {list, double(i)}));
    return out;
  }
  double Real(const Value& object, const char* member) { return kfl::real(s.Member(object, member)); }
  std::vector<double> Reals(const Value& array, int n = 16) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(kfl::real(kfl::at(array, i)));
    return out;
  }
  std::vector<double> ModelMatrix(double id) { return Reals(s.Member(Get(id, "zmodel"), "matrix")); }
  // A block's half sizes (the reciprocals it keeps) and centre.
  std::vector<double> BlockBox(const Value& block) {
    const std::vector<double> m = Reals(s.Member(block, "M"));
    return {m[12], m[13], m[14], 1 / Real(block, "lx"), 1 / Real(block, "ly"), 1 / Real(block, "lz")};
  }
  // Whether the grid cell holding the position is blocked, hard or with its soft margin.
  bool Blocked(double x, double y, double layer, bool soft = false) {
    const Value mp = s.Global("mp_controller");
    return kfl::truthy(s.Call(mp, "cell_is_obstacle", {std::floor(x / 16), std::floor(y / 16), layer, soft}));
  }
  // Every hard and soft cell of a layer of the grid, row by row ("#" blocked).
  std::string Cells(const Value& mp, double layer) {
    std::string out;
    for (const bool soft : {false, true})
      for (double r = 0; r < kCorner / 16; ++r) {
        for (double c = 0; c < kCorner / 16; ++c)
          out += kfl::truthy(s.Call(mp, "cell_is_obstacle", {c, r, layer, soft})) ? '#' : '.';
        out += '\n';
      }
    return out;
  }
  // The error that ends an instance's creation.
  std::string CreationError(int object, double x, double y, const char* settings) {
    std::vector<Value> args = {x, y, S("instances_0"), double(object), s.Builtin("json_parse", {S(settings)})};
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      CallBuiltinByIndex(nullptr, nullptr, out.raw(), int(p.size()), Function_FindBuiltin("instance_create_layer"), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : "a thrown value";
    }
    return "(no error)";
  }
};

}  // namespace solid_scenery
