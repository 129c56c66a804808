#pragma once
// The path-finding tests' fixture: the game's own data started on the null devices (or through
// OpenGL with -realgraphics), grid controllers and path handlers made in it, their grids read
// cell by cell through the runner's motion-grid built-ins, the console lines of one call, and
// engine paths made from points.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "script/ScriptCall.h"

namespace pathfinding_testing {

using kfl::Value;

class Pathfinding : public ::testing::Test {
 protected:
  explicit Pathfinding(std::vector<std::string> options = {}) : run(KF_GAME_DATA, std::move(options)) {}
  void SetUp() override { ASSERT_TRUE(run.game.Loaded()); }

  // A controller over a room of that size, in cells of 16, its INFO lines kept out of the way.
  Value Controller(double width = 1000, double height = 600, double cell = 16) {
    return s.New("MPController", {cell, width, height});
  }
  // Marks taken quietly: the console lines of the call are dropped.
  Value Quiet(const Value& object, const char* method, std::vector<Value> args = {}) {
    Value answer;
    Logged(object, method, std::move(args), &answer);
    return answer;
  }
  // The console lines of one call, and what it answered.
  std::string Logged(const Value& object, const char* method, std::vector<Value> args = {}, Value* answer = nullptr) {
    testing::internal::CaptureStdout();
    Value r = s.Call(object, method, std::move(args));
    if (answer) *answer = r;
    return testing::internal::GetCapturedStdout();
  }

  // The grid id of a layer: "hard" (mp_grid_layers) or "soft" (mp_grid_layers_soft).
  Value GridOf(const Value& controller, int layer, bool soft) {
    return s.Builtin("array_get", {s.Member(controller, soft ? "mp_grid_layers_soft" : "mp_grid_layers"), double(layer)});
  }
  // The blocked cells of a grid's square (c0, r0)..(c1, r1) as rows of '#' and '.'.
  std::string Cells(const Value& controller, int layer, bool soft, int c0, int r0, int c1, int r1) {
    const Value grid = GridOf(controller, layer, soft);
    std::string out;
    for (int r = r0; r <= r1; ++r) {
      if (r > r0) out += '|';
      for (int c = c0; c <= c1; ++c)
        out += kfl::real(s.Builtin("mp_grid_get_cell", {grid, double(c), double(r)})) == -1 ? '#' : '.';
    }
    return out;
  }
  // How many cells of a layer's grid are blocked.
  int Blocked(const Value& controller, int layer, bool soft) {
    const Value grid = GridOf(controller, layer, soft);
    const Value size = s.Member(controller, "grid_size");
    const int columns = static_cast<int>(kfl::real(s.Member(size, "x"))), rows = static_cast<int>(kfl::real(s.Member(size, "y")));
    int n = 0;
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) n += kfl::real(s.Builtin("mp_grid_get_cell", {grid, double(c), double(r)})) == -1;
    return n;
  }
  // A vector's components as "(x, y, z)", or what the value is.
  std::string Comps(const Value& v) {
    if (v.kind() != VALUE_OBJECT) return s.Show(v);
    std::string out = "(" + s.Show(s.Member(v, "x")) + ", " + s.Show(s.Member(v, "y"));
    if (kfl::truthy(s.Builtin("struct_exists", {v, containers_testing::S("z")}))) out += ", " + s.Show(s.Member(v, "z"));
    return out + ")";
  }
  // The points of an engine path as "x,y x,y ...".
  std::string Points(const Value& path) {
    std::string out;
    const int n = static_cast<int>(kfl::real(s.Builtin("path_get_number", {path})));
    for (int i = 0; i < n; ++i)
      out += (i ? " " : "") + s.Show(s.Builtin("path_get_point_x", {path, double(i)})) + "," +
             s.Show(s.Builtin("path_get_point_y", {path, double(i)}));
    return out;
  }
  // A new engine path through the points.
  Value PathOf(const std::vector<std::pair<double, double>>& points) {
    Value path = s.Builtin("path_add");
    for (const auto& p : points) s.Builtin("path_add_point", {path, p.first, p.second, 100.0});
    return path;
  }
  // A compiled test function as a method value with no self (a stand-in for a global or a
  // method of a recording struct).
  static Value MethodOf(ScriptFunction function) {
    Value out;
    MakeMethodValue(out.raw(), function, nullptr);
    return out;
  }
  // The calls the stand-ins recorded in the global t_calls (each an array of its arguments),
  // emptied first by Record().
  void Record() { s.SetGlobal("t_calls", s.Builtin("array_create", {0.0})); }
  std::vector<std::string> Recorded() {
    std::vector<std::string> out;
    const Value calls = s.Global("t_calls");
    const int n = static_cast<int>(kfl::real(s.Builtin("array_length", {calls})));
    for (int i = 0; i < n; ++i) out.push_back(s.Show(s.Builtin("array_get", {calls, double(i)})));
    return out;
  }
  Value V3(double x, double y, double z) { return s.New("Vector3", {x, y, z}); }

  time_testing::StructGame run;
  time_testing::GameStructs& s = run.s;
};

}  // namespace pathfinding_testing
