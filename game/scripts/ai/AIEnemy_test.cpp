// The events of the AI tests' own enemy and neighbour under the real enemies' parent (see
// AIHarness.h), and a line-of-sight check answering as the test says.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/ai/AIHarness.h"

KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_FiniteStateMachine);
KFL_DECLARE(kfl_Script_AIController);
KFL_DECLARE(kfl_Script_TargetInstance);
KFL_DECLARE(kfl_Script_scr_ai_init);
KFL_DECLARE(kfl_Script_scr_ai_cleanup);


// The enemy's attack, entered: recorded with the frame
KFL_FN(kfl_Script_t_ai_attack) {
  kfl::Frame f(code, self, other, result);
  ai_testing::Recorded().set_states.push_back(std::to_string(ai_testing::Recorded().frame) + " attack");
  return f.ret();
}

KFL_EVENT(kfl_Object_obj_t_enemy_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 0.0;
  f["mover"_v] = f.make(kfl_Script_Mover_code);
  kfl::Value states = f.make(kfl_Script_FiniteStateMachine_code);
  f.call_on(states, "add_state"_v, "default"_s);
  f.call_on(states, "add_state"_v, "attack"_s, f.local_function(kfl_Script_t_ai_attack));
  f.call_on(states, "set_state"_v, "default"_s);
  f["states"_v] = states;
  f["weapon"_v] = f.global("t_weapon"_v);
  kfl::Value ai = f.make(kfl_Script_AIController_code, f.global("t_sight"_v), f.global("t_pathfind"_v), f.global("t_wander"_v));
  f["ai"_v] = ai;
  kfl::Value target = f.global("t_target"_v);
  if (kfl::truthy(f.builtin("instance_exists"_b, target))) {
    f.call_on(ai, "set_target"_v, f.make(kfl_Script_TargetInstance_code, target));
  }
  if (kfl::truthy(f.global("t_init"_v))) f.script(kfl_Script_scr_ai_init, f.global("t_can_attack"_v), f.global("t_use_los"_v));
}

KFL_EVENT(kfl_Object_obj_t_enemy_Step_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::truthy(f.global("t_move"_v))) return;
  kfl::Value v = f.call_on(f["ai"_v], "steer"_v, f["x"_v], f["y"_v], f["z"_v]);
  ai_testing::Record& t = ai_testing::Recorded();
  t.longest = std::max(t.longest, std::hypot(kfl::real(f.get(v, "x"_v)), kfl::real(f.get(v, "y"_v))));
  kfl::Value mover = f["mover"_v];
  f.call_on(mover, "add_move_vector"_v, v);
  kfl::Value p = f.call_on(mover, "get_moved_position"_v, f["x"_v], f["y"_v], f["z"_v], true);
  f["x"_v] = f.get(p, "x"_v);
  f["y"_v] = f.get(p, "y"_v);
  t.trails[kfl::real(f["id"_v])].emplace_back(kfl::real(f.get(p, "x"_v)), kfl::real(f.get(p, "y"_v)));
}

KFL_EVENT(kfl_Object_obj_t_enemy_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  // an enemy the test left without the set-up releases its controller alone
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "ts_ai_state"_s)))
    f.script(kfl_Script_scr_ai_cleanup);
  else
    f.call_on(f["ai"_v], "cleanup"_v);
}

// The parent's events that need the level (its End Step, Draw and Destroy, and all of the
// neighbour's) are none of theirs.
KFL_EVENT(kfl_Object_obj_t_enemy_Step_2) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_enemy_Draw_0) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_enemy_Destroy_0) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_neighbour_Create_0) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_neighbour_Step_0) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_neighbour_Step_2) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_neighbour_Draw_0) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_neighbour_Destroy_0) { kfl::EventFrame f(code, self, other); }
KFL_EVENT(kfl_Object_obj_t_neighbour_CleanUp_0) { kfl::EventFrame f(code, self, other); }

// A line-of-sight check for Targeting: as the test says
KFL_FN(kfl_Script_t_ai_los) {
  kfl::Frame f(code, self, other, result);
  return f.ret(ai_testing::Recorded().los_answer != 0);
}
