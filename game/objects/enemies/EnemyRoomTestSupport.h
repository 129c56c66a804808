#pragma once
// The island room of the walking actors (EntityRoomTestSupport.h) for the enemies that make their parts in
// Create: the errors a test logs, the instances of an object, the AI's time sources given to an
// enemy as scr_ai_init gives them, and the player's health and the death chunks put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"

KFL_DECLARE(kfl_Script_scr_ai_init);

namespace enemy_room {

class EnemyRoom : public entity_room::EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    controller_testing::Lines().clear();
  }
  void TearDown() override {
    s.Call(g.Of("stats", "hp"), "set_vincible");
    EntityRoom::TearDown();
    for (double id : All(kfl::asset::obj_breakable_chunk)) s.Builtin("instance_destroy", {id});
  }
  // Errors logged, but for the renderer's note on sprite models, which build no buffer (its text
  // runs over several lines).
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    bool note = false;
    for (const std::string& l : controller_testing::Lines()) {
      if (l.rfind("WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist", 0) == 0) note = true;
      if (l.rfind("INFO", 0) == 0 || l.rfind("WARN", 0) == 0) note = note && l.rfind("WARN Renderer.model_add", 0) == 0;
      if (!note && l.find("ERROR") != std::string::npos) out.push_back(l);
    }
    return out;
  }
  std::vector<double> All(int object) {
    std::vector<double> out;
    for (int i = 0; i < Count(object); ++i) out.push_back(kfl::real(s.Builtin("instance_find", {double(object), double(i)})));
    return out;
  }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  // scr_ai_init run by the enemy: its AI's time sources, which its Clean Up releases.
  void AiInit(double id) {
    kfl::Value out;
    auto* self = reinterpret_cast<CInstance*>(Pointer(id));
    kfl_Script_scr_ai_init(self, self, out.raw(), 0, nullptr);
  }
};

}  // namespace enemy_room
