#pragma once
// The props in the level: the shared level fixture (EntityRoomTestSupport.h: the real island with its level
// controller, its globals and particle systems, on the flat strips) with what the prop tests read.
// Props go on the sand strip; every instance made while a test runs (its props and what they made:
// effects, chunks, bubbles) is destroyed at its end, and what they left in the level's services
// (the grid cells their Destroys freed, emitters, lights, queued models) is put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"

namespace prop_level {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

class PropLevel : public enemy_room::EnemyRoom {
 protected:
  // Where a test's props go: on the sand strip, clear of the level's own.
  static constexpr double kX = 200, kY = 400;
  void SetUp() override {
    EnemyRoom::SetUp();
    before = Instances();
    services.Keep(g);
  }
  void TearDown() override {
    for (int i = 1; i <= kept; ++i) s.SetGlobal(("t_kept_" + std::to_string(i)).c_str(), Value());
    EnemyRoom::TearDown();
    // a Destroy may make more (debris, effects): until none is left
    for (int round = 0; round < 4; ++round)
      for (double id : Instances())
        if (!std::binary_search(before.begin(), before.end(), id) && Exists(id)) s.Builtin("instance_destroy", {id});
    services.Restore(g);
  }

  // The level's placing, under the name the prop suites give it.
  double Make(int object, double x, double y, const char* layer = "instances", const char* settings = nullptr) {
    return Place(object, x, y, layer, settings);
  }
  bool Step(int frames = 1) { return g.Game().Step(frames); }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  static std::vector<std::string>& Lines() { return controller_testing::Lines(); }
  // Log lines that hold `text`.
  static std::vector<std::string> LinesWith(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  // A struct of the test's own, kept in a global: the collector's root while frames run.
  Value Kept(const Value& v) {
    s.SetGlobal(("t_kept_" + std::to_string(++kept)).c_str(), v);
    return v;
  }

 private:
  std::vector<double> Instances() {
    std::vector<double> out;
    const int n = kfl::to_int(s.Builtin("instance_number", {-3.0}));
    for (int i = 0; i < n; ++i) out.push_back(kfl::real(s.Builtin("instance_find", {-3.0, double(i)})));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<double> before;  // the instances as the test found them
  int kept = 0;
  entity_room::KeptServices services;
};

}  // namespace prop_level
