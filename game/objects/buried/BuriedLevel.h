#pragma once
// What comes up out of the sand, in the shared level (PlacingRoom, EntityRoom.h): the level's
// grid, register, collision world, particle systems and gold, an item manager of the test's own
// (its luck set by the test) and a camera of the test's own whose view nothing renders (so it
// stays as the test set it: the strips' corner, or nowhere near it); both of the level's are back
// at the test's end. What the level's suites and the prop room's read of them alike: the faults
// logged and a block's centre and half sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoom.h"
#include "game/scripts/drawing/DrawingHarness.h"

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

// The camera's view volume: x and y from 0 to 128 (the prop room, the strips' corner), or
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
// The instance's own Draw into a picture of the sand's colour (red lowest: 230, 200, 140), seen
// from above by a camera 128 units wide centred on it: the pixels it drew.
inline int DrawnOnSand(time_testing::GameStructs& s, ZQObjectBase* instance, double x, double y) {
  drawing_testing::Picture picture(s, 128, 128, 9226470.0);
  picture.Draw([&] {
    s.Builtin("gpu_push_state");
    s.Builtin("gpu_set_ztestenable", {false});
    s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {x, y, -16000.0, x, y, 0.0, 0.0, 1.0, 0.0})});
    s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {128.0, 128.0, 1.0, 32000.0})});
    s.Builtin("event_perform", {8.0, 0.0}, instance);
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
    PlacingRoom::TearDown();
    for (const char* name : {"item_manager", "camera"}) {
      const std::string kept = std::string("t_level_") + name;
      s.SetGlobal(name, g.Global(kept.c_str()));
      s.SetGlobal(kept.c_str(), Value());
    }
  }

  // The camera's view volume: the strips' corner (x and y from 0 to 128), or nowhere near it.
  void View(bool corner) { buried_room::View(s, corner); }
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
  // Whether the grid cell holding the position (on the ground) is blocked, hard or soft.
  bool Blocked(double x, double y, bool soft = false) {
    const Value grid = g.Global("mp_controller");
    const Value cell = s.Call(grid, "world_position_to_cell", {x, y, 0.0, false});
    return kfl::truthy(s.Call(grid, "cell_is_obstacle", {s.Member(cell, "x"), s.Member(cell, "y"), s.Member(cell, "z"), soft}));
  }
  // Whether the shape is one of the collision world's.
  bool InMesh(const Value& shape) {
    const Value list = s.Member(g.Global("room_colmesh"), "shape_list");
    return kfl::real(s.Builtin("ds_list_find_index", {list, shape})) >= 0;
  }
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
  std::vector<std::string> Faults() { return buried_room::Faults(controller_testing::Lines()); }
  std::vector<std::string> FaultsWithoutDestroy() { return buried_room::FaultsWithoutDestroy(controller_testing::Lines()); }
  bool Steps(int n) { return g.Game().Step(n); }
  // For a test making thousands in a row: a frame after every hundredth making frees what the
  // makings destroyed, as play does. Every look-up walks the destroyed instances still listed,
  // so thousands within one frame made such runs quadratic.
  bool FreeDestroyed(int made) { return made % 100 != 99 || Steps(1); }

 private:
  double RegisterSize() { return s.Real(s.Member(g.Global("buried_controller"), "buried_objects_list"), "size"); }
  double registered = 0;  // the level's own entries
};

}  // namespace buried_room
