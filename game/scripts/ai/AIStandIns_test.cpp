// The test enemy's events and the stand-ins of the AI tests (see AIHarness.h): a state machine's
// set_state that records, and the room collision mesh's ray test answering as the test says.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/ai/AIHarness.h"

KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_AIController);
KFL_DECLARE(kfl_Script_TargetInstance);
KFL_DECLARE(kfl_Script_scr_ai_init);
KFL_DECLARE(kfl_Script_scr_ai_cleanup);


// set_state(name), bound to the stand-in machine: recorded with the frame, then the machine's state
KFL_FN(kfl_Script_t_ai_set_state) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  ai_testing::Recorded().set_states.push_back(std::to_string(ai_testing::Recorded().frame) + " " + kfl::text(a[0]));
  f["state_name"_v] = a[0];
  return f.ret();
}

// cast_ray_ext(x1, y1, z1, x2, y2, z2) of the room mesh stand-in: a hit unless the line is clear
KFL_FN(kfl_Script_t_ai_cast_ray) {
  kfl::Frame f(code, self, other, result);
  kfl::Value hit = f.builtin("json_parse"_b, "{}"_s);
  f.set(hit, "is_hit"_v, ai_testing::Recorded().los_answer == 0);
  return f.ret(hit);
}

KFL_EVENT(kfl_Object_obj_t_enemy_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 0.0;
  f["mover"_v] = f.make(kfl_Script_Mover_code);
  kfl::Value states = f.builtin("json_parse"_b, "{\"state_name\": \"default\"}"_s);
  kfl::Value set_state;
  MakeMethodValue(set_state.raw(), kfl_Script_t_ai_set_state, reinterpret_cast<CInstance*>(states.raw()->m_pObj));
  f.set(states, "set_state"_v, set_state);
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

// A line-of-sight check for Targeting: as the test says
KFL_FN(kfl_Script_t_ai_los) {
  kfl::Frame f(code, self, other, result);
  return f.ret(ai_testing::Recorded().los_answer != 0);
}
