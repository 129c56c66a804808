#pragma once
// The prop room for scenery that collides and blocks path-finding: the room's collision world's
// shapes, its path-finding grid's cells, models' matrices, and Create events that must fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/props/PropRoom.h"
#include "script/ScriptCall.h"

namespace solid_scenery {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

// The upright props' y scale as the instance keeps it (the runner's scales are single precision).
const double kUpright = double(1.34f);

class SolidScenery : public prop_room::PropRoom {
 protected:
  // The grid's ground layer, as the level's first obstacle makes it: snapping to the grid keeps
  // to the layers that exist.
  void SetUp() override {
    PropRoom::SetUp();
    s.Call(s.Global("mp_controller"), "add_layer_if_not_exists", {0.0});
  }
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
      for (double r = 0; r < prop_room::kSize / 16; ++r) {
        for (double c = 0; c < prop_room::kSize / 16; ++c)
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
