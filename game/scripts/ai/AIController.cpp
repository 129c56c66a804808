// The script file "AIController": the enemies' brains. Its body binds its constructors in the
// file's order: the controller (the AI state and its choice, the steering behaviours and their
// settings, the decision time sources), an enemy's target selection (Targeting: the candidate
// queue, the decision pass, the line-of-sight cache), the AI targets it reasons about (an
// instance, the nearest instance of an object, a fixed point), the path handler (one enemy's
// route, held in an engine path that the grid search fills, with the index and the position of
// the point being approached) and a horde of bounded size.
//
// Each constructor has a section, under a banner of its name. Sections, in order:
//   AIController       the AI state and its choice, steering behaviours and their settings, time sources
//   Targeting          an enemy's target selection: candidates, decision pass, line-of-sight cache
//   AbstractTarget     the targets' base
//   TargetInstance     an instance
//   TargetObject       the nearest instance of an object
//   TargetPosition     a fixed point
//   PathHandler        one enemy's route in an engine path
//   AIHordeController  a horde of bounded size
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

#include <initializer_list>
#include <limits>

// Decides what an enemy does and which way it pushes. determine_state asks Targeting for an
// intention about the best queued target and turns it into an AI state; steer turns that state,
// plus the enabled flocking forces, into one vector of bounded length. Time source callbacks
// change the state or request a new route between those calls, and steer starts and stops the time
// sources when it sees that the state differs from state_prev. Targeting's last known position is
// the goal both for direct steering and for routes in the PathHandler. Controller, Targeting and
// PathHandler hold engine resources, so the controller's cleanup must come last.
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_scr_find_closest_object_3d);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_scr_find_nearest_path_position);
KFL_DECLARE(kfl_Script_StatBuffable);
KFL_DECLARE(kfl_Script_scr_for_each_instance_radius_value);
KFL_DECLARE(kfl_Script_scr_collision_line_first);
KFL_DECLARE(kfl_Script_scr_circle_intersects_line);
KFL_DECLARE(kfl_Script_Targeting);
KFL_DECLARE(kfl_Script_PathHandler);
KFL_DECLARE(kfl_Script_draw_line_3d);

KFL_FILE(AIController)

static constexpr double kAiInfinity = std::numeric_limits<double>::infinity();

// One row of an enumeration's debug words.
struct AIControllerWord {
  double value;
  // The row only refers to its word, and AIController_word_of hands out a pointer to that same
  // string. The string must therefore outlive the table, because callers read the word after the
  // table's full expression has ended.
  const kfl::Str& word;
};
// The debug word of an enumeration value (the numeric comparison: true is 1), or null outside
// the table.
static const kfl::Str* AIController_word_of(kfl::Ref v, std::initializer_list<AIControllerWord> table) {
  for (const AIControllerWord& w : table)
    if (kfl::eq(v, w.value)) return &w.word;
  // Callers treat null differently: AIController.get_debug_text prints an empty word, while
  // Targeting.get_debug_text throws.
  return nullptr;
}


// ---------------------------------------------------------------- AIController

// The neighbours of a flocking behaviour: a circle query run as the owning instance (the caller
// of steer, which is `other` here), into the temporary list; the count it found.
// Serves: AIController.sb_cohesion_alt, AIController.sb_alignment, AIController.sb_separation.
static kfl::Value AIController_circle_query(kfl::Frame& f, CInstance* other, kfl::Ref x, kfl::Ref y, kfl::Ref obj,
                                            kfl::Ref radius, bool notme, kfl::Ref list) {
  kfl::Value n = 0.0;
  // The controller is a struct and has no place in the room, so the query runs with the owning
  // instance as self. That is what lets notme leave the owner out. If the loop finds no instance,
  // n stays 0 and the callers return a zero force.
  for (kfl::With w(f, f.get(other, "id"_v)); w.next();) {
    n = f.builtin("collision_circle_list"_b, x, y, radius, obj, false, notme, list, false);
  }
  return n;
}

// function() { func_attack(); state = AIState.IDLE; }: the attack time source's callback
KFL_METHOD_ANON(AIController, AIController, set_attack_function, attack, 1) {
  kfl::Frame f(code, self, other, result);
  f.call(f["func_attack"_v]);
  // Going back to IDLE ends the attack state. If steer runs next, it stops ts_attack and starts
  // the idle timer. If determine_state picks ATTACK again first, state equals state_prev once
  // more, steer sees no change and the repeating source simply runs on.
  f["state"_v] = kfl::enums::AIState::IDLE;
  return f.ret();
}

// set_attack_function(func, period = 30): the source is started by steer on entering "attack"
KFL_METHOD(AIController, AIController, set_attack_function, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 30.0);
  // The callback reads func_attack when it fires, so the function stored last is the one that
  // runs. ts_attack is undefined until this method has been called, so an owner that passes
  // can_attack = true to determine_state must call this first.
  f["func_attack"_v] = a[0];
  kfl::Value callback = f.local_function(AIController_set_attack_function_attack);
  // A second call reconfigures the existing source instead of creating another. The handle in
  // ts_attack stays the same, so steer and cleanup keep addressing the one source there is.
  if (kfl::is_undefined(f["ts_attack"_v])) {
    f["ts_attack"_v] = f.builtin("time_source_create"_b, 1.0, a[1], 1.0, callback, f.array(), -1.0, 1.0);
  } else {
    f.builtin("time_source_reconfigure"_b, f["ts_attack"_v], a[1], 1.0, callback, f.array(), -1.0, 1.0);
  }
  return f.ret();
}

// add_priority_target(target)
KFL_METHOD(AIController, AIController, add_priority_target, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["targeting"_v], "add_priority_target"_v, a[0]);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(AIController, AIController, get_debug_text, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value sight = f.call_on(f["sight_radius"_v], "get"_v);
  kfl::Value text = "\nSight dist: "_s;
  if (kfl::truthy(f.builtin("is_infinity"_b, sight))) {
    text += "infinity"_s;
  } else {
    text += f.builtin("string"_b, f.builtin("round"_b, sight));
  }
  text += "\nCan pathfind: "_s + f.script(kfl_Script_scr_bool_to_string, f["can_pathfind"_v]);
  if (kfl::truthy(f["can_pathfind"_v])) text += f.call_on(f["path"_v], "get_debug_text"_v);
  text += f.call_on(f["targeting"_v], "get_debug_text"_v);
  kfl::Value left = f.builtin("time_source_get_time_remaining"_b, f["ts_wander_idle"_v]);
  // Rounds to one decimal by scaling: 3.27 becomes 32.7, rounds to 33 and prints as 3.3.
  text += "\nWander/idle time left:"_s + f.builtin("string"_b, f.builtin("round"_b, left * 10.0) * 0.1);
  const std::initializer_list<AIControllerWord> names = {
      {kfl::enums::AIState::IDLE, "idle"_s},          {kfl::enums::AIState::WANDER, "wander"_s}, {kfl::enums::AIState::WANDER_PATH, "wander path"_s},
      {kfl::enums::AIState::EVADE, "evade"_s},        {kfl::enums::AIState::FOLLOW, "follow"_s}, {kfl::enums::AIState::MOVE_TO, "move to"_s},
      {kfl::enums::AIState::MOVE_TO_PATH, "move to path"_s}, {kfl::enums::AIState::ATTACK, "attack"_s}};
  // A value that is not in the table prints as an empty word. That happens to state_prev before
  // the first steer, when it is still undefined.
  const kfl::Str* word = AIController_word_of(f["state"_v], names);
  text += "\nAI state: "_s + (word ? kfl::Value(*word) : kfl::Value(""_s));
  word = AIController_word_of(f["state_prev"_v], names);
  text += "\nAI prev. state: "_s + (word ? kfl::Value(*word) : kfl::Value(""_s));
  return f.ret(text);
}

// draw_debug()
KFL_METHOD_COLD(AIController, AIController, draw_debug, 4) {
  kfl::Frame f(code, self, other, result);
  // path exists only when the controller was built with can_pathfind, so the flag has to be tested
  // before the handler is touched.
  if (kfl::truthy(f["can_pathfind"_v])) f.call_on(f["path"_v], "draw_debug"_v);
  return f.ret();
}

// increase_sight_radius(amount, time): the stat's buff (it has no timed one)
KFL_METHOD(AIController, AIController, increase_sight_radius, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // ruling 29.2: the stat's buff_apply (it has no buff_time)
  return f.ret(f.call_on(f["sight_radius"_v], "buff_apply"_v, a[0], a[1]));
}

// reset_sight_radius()
KFL_METHOD(AIController, AIController, reset_sight_radius, 6) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["sight_radius"_v], "buff_reset"_v);
  return f.ret();
}

// get_look_direction()
KFL_METHOD(AIController, AIController, get_look_direction, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["targeting"_v], "get_look_direction"_v));
}

// set_target(target)
KFL_METHOD(AIController, AIController, set_target, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["targeting"_v], "set_target"_v, a[0]);
  return f.ret();
}

// steer(x, y, z): the sum of this step's forces, in the controller's own vector
KFL_METHOD(AIController, AIController, steer, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  // This vector is reused: each call zeroes it, fills it and returns it. A caller that wants to
  // keep a result past the next steer has to copy the components.
  kfl::Value sv = f["steering_velocity"_v];
  f.call_on(sv, "zero"_v);
  if (kfl::truthy(f["sb_alignment_is_enabled"_v])) {
    f.call_on(sv, "add_vector"_v,
              f.call_on(self, "sb_alignment"_v, x, y, f["sb_alignment_obj"_v],
                        f["sb_alignment_radius"_v], f["sb_alignment_weight"_v]));
  }
  if (kfl::truthy(f["sb_cohesion_is_enabled"_v])) {
    f.call_on(sv, "add_vector"_v,
              f.call_on(self, "sb_cohesion"_v, x, y, f["sb_cohesion_obj"_v],
                        f["sb_cohesion_radius"_v], f["sb_cohesion_weight"_v]));
  }
  if (kfl::truthy(f["sb_separation_is_enabled"_v])) {
    f.call_on(sv, "add_vector"_v,
              f.call_on(self, "sb_separation"_v, x, y, f["sb_separation_obj"_v],
                        f["sb_separation_radius"_v], f["sb_separation_weight"_v]));
  }
  kfl::Value state = f["state"_v];
  // The state is read once and used for the forces, for the timer changes and for state_prev, so
  // all three agree on one value within the call.
  const int32_t s = kfl::to_int(state);  // the state as a C++ int: its enum comparisons
  if (s == kfl::enums::AIState::FOLLOW || s == kfl::enums::AIState::EVADE || s == kfl::enums::AIState::MOVE_TO) {
    // Steering aims at the stored position and not at the target itself. It therefore still has a
    // goal after the target has been lost, since reset_target leaves last_known_position alone.
    kfl::Value p = f.call_on(f["targeting"_v], "get_last_known_position"_v);
    if (s == kfl::enums::AIState::FOLLOW) {
      f.call_on(sv, "add_vector"_v,
                f.call_on(self, "sb_follow_arrive"_v, x, y, f.get(p, "x"_v), f.get(p, "y"_v),
                          f["sb_follow_distance"_v], 1.0));
    } else if (s == kfl::enums::AIState::EVADE) {
      f.call_on(sv, "add_vector"_v,
                f.call_on(self, "sb_evade"_v, x, y, f.get(p, "x"_v), f.get(p, "y"_v),
                          f["sb_evade_dist"_v], 1.0));
    } else {
      // The slow radius is 64 here: at 200 pixels the push has length 1, at 16 pixels it has 16 /
      // 64 = 0.25, and within one pixel it is zero.
      f.call_on(sv, "add_vector"_v,
                f.call_on(self, "sb_seek_arrive"_v, x, y, f.get(p, "x"_v), f.get(p, "y"_v), 64.0, 1.0));
    }
  } else if (s == kfl::enums::AIState::WANDER) {
    f.call_on(sv, "add_vector"_v,
              f.call_on(self, "sb_wander"_v, x, y, f["sb_wander_circle_distance"_v],
                        f["sb_wander_circle_radius"_v], f["sb_wander_angle"_v], 1.0));
  } else if (s == kfl::enums::AIState::WANDER_PATH || s == kfl::enums::AIState::MOVE_TO_PATH) {
    // Despite its name, last_known_pos holds the owner's own position, not the target's. ts_path
    // runs from a time source and gets no coordinates, so it takes the start of the next route
    // from here. The vector exists only with can_pathfind, which every way into a path state
    // requires.
    f.call_on(f["last_known_pos"_v], "set_components"_v, x, y, z);
    f.call_on(sv, "add_vector"_v,
              f.call_on(self, "sb_path"_v, x, y, f["path"_v], f["sb_path_min_dist"_v], 1.0));
  } else if (s == kfl::enums::AIState::FOLLOW_PATH) {
    // Same record of the owner's position as in the branch above. Without it ts_path would search
    // from a stale place while the owner follows its target.
    f.call_on(f["last_known_pos"_v], "set_components"_v, x, y, z);
    f.call_on(sv, "add_vector"_v,
              f.call_on(self, "sb_path_follow"_v, x, y, f["path"_v], f["sb_path_min_dist"_v],
                        f["sb_follow_distance"_v], 1.0));
  }
  kfl::Value prev = f["state_prev"_v];
  // Timers are changed only on a transition. Restarting them on every call would keep pushing
  // their callbacks back. On the first call state_prev is undefined, so nothing is stopped and the
  // initial IDLE starts ts_wander_idle.
  if (kfl::ne(state, prev)) {
    if (!kfl::is_undefined(prev)) {
      const int32_t p = kfl::to_int(prev);  // the state as a C++ int: its enum comparisons
      // First the old state's timers stop, then the new state's start. Going from IDLE to WANDER
      // stops and starts the same ts_wander_idle, so each phase begins with a fresh period.
      // Leaving a path state also clears the route, so the next path state cannot follow points
      // that were searched for another goal.
      if (p == kfl::enums::AIState::IDLE || p == kfl::enums::AIState::WANDER) {
        f.builtin("time_source_stop"_b, f["ts_wander_idle"_v]);
      } else if (p == kfl::enums::AIState::WANDER_PATH) {
        f.builtin("time_source_stop"_b, f["ts_wander_idle"_v]);
        f.builtin("time_source_stop"_b, f["ts_path"_v]);
        f.call_on(f["path"_v], "clear"_v);
      } else if (p == kfl::enums::AIState::FOLLOW_PATH || p == kfl::enums::AIState::MOVE_TO_PATH) {
        f.builtin("time_source_stop"_b, f["ts_path"_v]);
        f.call_on(f["path"_v], "clear"_v);
      } else if (p == kfl::enums::AIState::ATTACK) {
        f.builtin("time_source_stop"_b, f["ts_attack"_v]);
      }
    }
    // EVADE, FOLLOW and MOVE_TO start no timer, since they are steered directly from the target's
    // position. The path states start ts_path, and until it has fired once and filled the route,
    // sb_path and sb_path_follow return zero forces.
    if (s == kfl::enums::AIState::IDLE || s == kfl::enums::AIState::WANDER) {
      f.builtin("time_source_start"_b, f["ts_wander_idle"_v]);
    } else if (s == kfl::enums::AIState::WANDER_PATH) {
      f.builtin("time_source_start"_b, f["ts_wander_idle"_v]);
      f.builtin("time_source_start"_b, f["ts_path"_v]);
    } else if (s == kfl::enums::AIState::FOLLOW_PATH || s == kfl::enums::AIState::MOVE_TO_PATH) {
      f.builtin("time_source_start"_b, f["ts_path"_v]);
    } else if (s == kfl::enums::AIState::ATTACK) {
      f.builtin("time_source_start"_b, f["ts_attack"_v]);
    }
    // Apart from the constructor this is the only place that sets state_prev, so the result of
    // determine_state stays true until steer has acted on the change.
    f["state_prev"_v] = state;
  }
  // Each force is limited by itself, but their sum can be longer. Separation (1, 0) plus seeking
  // (0, 1) has a length of about 1.41 and is brought back to 1 here, so extra behaviours change
  // the direction without adding speed.
  f.call_on(sv, "limit"_v, 1.0);
  return f.ret(sv);
}

// determine_state(x, y, z, can_attack = false, range_max = 1, range_min = range_max - 1): whether
// the state now differs from the one steer last acted on
KFL_METHOD(AIController, AIController, determine_state, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  // These are references into the argument frame, not copies. The default_to calls below fill the
  // frame, and the names see the filled values. Plain copies taken here would stay undefined for
  // missing arguments.
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& can_attack = a[3];
  kfl::Value& range_max = a[4];
  kfl::Value& range_min = a[5];
  a.default_to(3, false);
  a.default_to(4, 1.0);
  // This default reads range_max, so it has to come after the default for argument 4. With
  // range_max = 200 and no minimum given, range_min becomes 199; with neither given they are 1 and
  // 0.
  a.default_to(5, [&] { return range_max - 1.0; });
  kfl::Value targeting = f["targeting"_v];
  kfl::Value i = f.call_on(targeting, "determine_intention"_v, x, y, z,
                           f.call_on(f["sight_radius"_v], "get"_v), can_attack, range_max, range_min);
  // The route states are chosen only when the line to the target is blocked and the controller
  // owns a PathHandler. This must be read after determine_intention, which sets
  // target_range_status for the current pass.
  kfl::Value no_los = kfl::truthy(f["can_pathfind"_v]) &&
                            kfl::eq(f.get(targeting, "target_range_status"_v), kfl::enums::TargetRangeStatus::OUT_OF_RANGE_NO_LOS);
  if (kfl::eq(i, kfl::enums::TargetIntention::ATTACK)) {
    f["state"_v] = kfl::enums::AIState::ATTACK;
  } else if (kfl::eq(i, kfl::enums::TargetIntention::EVADE)) {
    f["state"_v] = kfl::enums::AIState::EVADE;
  } else if (kfl::eq(i, kfl::enums::TargetIntention::MOVE_TO)) {
    // The intention stays the same with or without a clear line; only the way of getting there
    // changes. A clear line gives straight steering, a blocked one gives the grid route, and steer
    // switches the route timer when the state flips between the two.
    f["state"_v] = kfl::truthy(no_los) ? kfl::enums::AIState::MOVE_TO_PATH : kfl::enums::AIState::MOVE_TO;
  } else if (kfl::eq(i, kfl::enums::TargetIntention::FOLLOW)) {
    f["state"_v] = kfl::truthy(no_los) ? kfl::enums::AIState::FOLLOW_PATH : kfl::enums::AIState::FOLLOW;
  } else if (kfl::eq(i, kfl::enums::TargetIntention::NONE)) {
    // With nothing to do, a wandering owner is left wandering and only ts_wander_idle ends that
    // phase. Without this test each pass would force the state back to IDLE and wandering would
    // never last. An intention that matches no branch, such as undefined, leaves the state as it
    // was.
    if (kfl::ne(f["state"_v], kfl::enums::AIState::WANDER) && kfl::ne(f["state"_v], kfl::enums::AIState::WANDER_PATH)) {
      f["state"_v] = kfl::enums::AIState::IDLE;
    }
  }
  return f.ret(kfl::ne(f["state"_v], f["state_prev"_v]));
}

// sb_evade(x, y, target_x, target_y, dist = 64, weight = 1): away from a target within dist
KFL_METHOD(AIController, AIController, sb_evade, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& dist = a[4];
  kfl::Value& weight = a[5];
  a.default_to(4, 64.0);
  a.default_to(5, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  kfl::Value d = f.builtin("point_distance"_b, x, y, target_x, target_y);
  if (kfl::le(d, dist)) {
    // The direction runs from the target to the owner, which is away from the target. For an owner
    // at (30, 40) and a target at (0, 0), d is 50, within the default 64, so the force points
    // along (30, 40) and limit cuts its length from 50 to 1 before the weight is applied.
    f.call_on(force, "set_magnitude_direction"_v, d, f.builtin("point_direction"_b, target_x, target_y, x, y));
    f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
  }
  return f.ret(force);
}

// sb_evade_ext(x, y, target_x, target_y, target_vx, target_vy, dist = 64, weight = 1): away from
// where the target will be after dist steps
KFL_METHOD(AIController, AIController, sb_evade_ext, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& target_vx = a[4];
  kfl::Value& target_vy = a[5];
  kfl::Value& dist = a[6];
  kfl::Value& weight = a[7];
  a.default_to(6, 64.0);
  a.default_to(7, 1.0);
  // The distance test uses where the target is now; only the direction below uses the prediction.
  // Here dist is both the reach in pixels and the number of steps looked ahead.
  if (kfl::gt(f.builtin("point_distance"_b, x, y, target_x, target_y), dist)) {
    return f.ret(f.make(kfl_Script_Vector2_code, 0.0, 0.0));
  }
  kfl::Value p = f.make(kfl_Script_Vector2_code, target_vx, target_vy);
  f.call_on(p, "multiply_real"_v, dist);
  // p becomes the vector from the owner to the predicted place, and negating it gives the escape
  // direction. With the owner at (0, 0), a target at (10, 0) moving (-1, 0) and dist = 24, p is
  // (-24 + 10, 0) = (-14, 0). The force is then (1, 0), away from the predicted place even though
  // the target is still on that side.
  f.call_on(p, "add_components"_v, target_x - x, target_y - y);
  f.call_on(f.call_on(f.call_on(p, "negate"_v), "limit"_v, 1.0), "multiply_real"_v, weight);
  return f.ret(p);
}

// set_sb_config_evade(dist, weight)
KFL_METHOD(AIController, AIController, set_sb_config_evade, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // An undefined argument means keep the setting, so a caller can change the weight alone by
  // passing undefined for the distance.
  if (!kfl::is_undefined(a[0])) f["sb_evade_dist"_v] = a[0];
  if (!kfl::is_undefined(a[1])) f["sb_evade_weight"_v] = a[1];
  return f.ret();
}

// sb_cohesion_alt(x, y, obj, radius, weight = 1): toward the average of the owner and its
// neighbours, unclamped
KFL_METHOD(AIController, AIController, sb_cohesion_alt, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& obj = a[2];
  kfl::Value& radius = a[3];
  kfl::Value& weight = a[4];
  a.default_to(4, 1.0);
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value n = AIController_circle_query(f, other, x, y, obj, radius, true, list);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  // With no neighbours the force stays zero. Otherwise the sum starts at the owner's own position,
  // because the query was told to leave the owner out.
  if (kfl::gt(n, 0.0)) {
    f.call_on(force, "add_components"_v, x, y);
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value neighbour = f.builtin("ds_list_find_value"_b, list, i);
      f.call_on(force, "add_components"_v, f.get(neighbour, "x"_v), f.get(neighbour, "y"_v));
    }
    // the owner and its n neighbours: n + 1 positions
    f.call_on(force, "divide_real"_v, n + 1.0);
    // Turns the average position into an offset from the owner. With the owner at x = 10 and one
    // neighbour at x = 30, the average is 40 / 2 = 20 and the offset is 10. Nothing limits it
    // here, so its length grows with the distance.
    f.call_on(force, "subtract_components"_v, x, y);
    f.call_on(force, "multiply_real"_v, weight);
  }
  // Data structure lists are not garbage collected, so each call must destroy its own. An early
  // return added above this line would leak one list per call.
  f.builtin("ds_list_destroy"_b, list);
  return f.ret(force);
}

// function(id, value, distance) { value.add_components(id.x, id.y); return value; } of sb_cohesion
KFL_METHOD_ANON(AIController, AIController, sb_cohesion, add_position, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref id = a[0];
  kfl::Ref value = a[1];
  // The vector is changed in place and returned as the value for the next instance, so the whole
  // fold works on the single vector that sb_cohesion made.
  f.call_on(value, "add_components"_v, f.get(id, "x"_v), f.get(id, "y"_v));
  return f.ret(value);
}

// sb_cohesion(x, y, obj, radius, weight = 1): toward the centroid of the instances of obj within
// radius, the owner among them
KFL_METHOD(AIController, AIController, sb_cohesion, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& obj = a[2];
  kfl::Value& radius = a[3];
  kfl::Value& weight = a[4];
  a.default_to(4, 1.0);
  kfl::Value sum = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  kfl::Value folded = f.script(kfl_Script_scr_for_each_instance_radius_value, x, y, radius, obj, kfl::enums::noone, sum,
                               f.local_function(AIController_sb_cohesion_add_position));
  kfl::Value c = f.get(folded, "count"_v);
  // The owner is normally among the counted instances, so a count of 1 means it is alone and there
  // is nothing to move toward. With three instances at x = 0, 30 and 60 and the owner at 0, the
  // centroid is 30 and the offset of 30 is limited to 1.
  if (kfl::gt(c, 1.0)) {
    kfl::Value force = f.get(folded, "result"_v);
    f.call_on(force, "divide_real"_v, c);
    f.call_on(force, "subtract_components"_v, x, y);
    f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
    return f.ret(force);
  }
  return f.ret(f.make(kfl_Script_Vector2_code, 0.0, 0.0));
}

// set_sb_config_cohesion(is_enabled = true, obj, radius, weight)
KFL_METHOD(AIController, AIController, set_sb_config_cohesion, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& is_enabled = a[0];
  kfl::Value& obj = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& weight = a[3];
  a.default_to(0, true);
  // The flag is written on every call, so calling with no arguments switches the behaviour on and
  // calling to adjust the radius switches it on as well. The other settings keep their values when
  // their arguments are undefined.
  f["sb_cohesion_is_enabled"_v] = is_enabled;
  if (!kfl::is_undefined(obj)) f["sb_cohesion_obj"_v] = obj;
  if (!kfl::is_undefined(radius)) f["sb_cohesion_radius"_v] = radius;
  if (!kfl::is_undefined(weight)) f["sb_cohesion_weight"_v] = weight;
  return f.ret();
}

// sb_alignment(x, y, obj, radius, weight = 1): the mean heading of the neighbours, the owner
// among them
KFL_METHOD(AIController, AIController, sb_alignment, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& obj = a[2];
  kfl::Value& radius = a[3];
  kfl::Value& weight = a[4];
  a.default_to(4, 1.0);
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value n = AIController_circle_query(f, other, x, y, obj, radius, false, list);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  // This query keeps the owner in the list, so when the owner is itself an instance of obj, n is 1
  // if it stands alone. The heading is averaged only when there are at least two instances.
  if (kfl::gt(n, 1.0)) {
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value neighbour = f.builtin("ds_list_find_value"_b, list, i);
      // Reads the mover of every instance found, so obj must be an object whose instances have a
      // mover with velocity_2d_norm.
      f.call_on(force, "add_vector"_v, f.get(f.get(neighbour, "mover"_v), "velocity_2d_norm"_v));
    }
    // Headings that cancel out give a weak force: two instances moving (1, 0) and (-1, 0) average
    // to zero. Two that agree give the full heading.
    f.call_on(force, "divide_real"_v, n);
    f.call_on(force, "multiply_real"_v, weight);
  }
  f.builtin("ds_list_destroy"_b, list);
  return f.ret(force);
}

// set_sb_config_alignment(is_enabled = true, obj, radius, weight)
KFL_METHOD(AIController, AIController, set_sb_config_alignment, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& is_enabled = a[0];
  kfl::Value& obj = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& weight = a[3];
  a.default_to(0, true);
  // As with cohesion, is_enabled is always overwritten and defaults to true, while undefined
  // values leave obj, radius and weight as they are.
  f["sb_alignment_is_enabled"_v] = is_enabled;
  if (!kfl::is_undefined(obj)) f["sb_alignment_obj"_v] = obj;
  if (!kfl::is_undefined(radius)) f["sb_alignment_radius"_v] = radius;
  if (!kfl::is_undefined(weight)) f["sb_alignment_weight"_v] = weight;
  return f.ret();
}

// sb_avoid_collision(x, y, vx, vy, obj, look_ahead, weight = 1): the look-ahead point pushed off
// the first instance of obj on the way to it
KFL_METHOD(AIController, AIController, sb_avoid_collision, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& vx = a[2];
  kfl::Value& vy = a[3];
  kfl::Value& obj = a[4];
  kfl::Value& look_ahead = a[5];
  kfl::Value& weight = a[6];
  a.default_to(6, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  // A nearly still owner, slower than 0.05, has no meaningful look-ahead line, so it gets no force
  // and the collision query is skipped.
  if (kfl::lt(f.builtin("point_distance"_b, 0.0, 0.0, vx, vy), 0.05)) return f.ret(force);
  // The far end of the tested line. At x = 100 with vx = 2 and look_ahead = 30 the line ends at x
  // = 160. A longer look_ahead or a higher speed makes the owner react earlier.
  kfl::Value ax = x + vx * look_ahead;
  kfl::Value ay = y + vy * look_ahead;
  kfl::Value hit = kfl::enums::noone;
  // The line test runs as the owning instance, so that excluding the caller leaves the owner out
  // of the hits. hit starts as noone, so without a collision the existence test below fails and
  // the force stays zero.
  for (kfl::With w(f, f.get(other, "id"_v)); w.next();) {
    hit = f.script(kfl_Script_scr_collision_line_first, x, y, ax, ay, obj, false, true);
  }
  if (kfl::truthy(f.builtin("instance_exists"_b, hit))) {
    // The push runs from the obstacle's origin to the end of the line. If the line ends at (160,
    // 50) and the obstacle stands at (150, 40), the offset is (10, 10), which is then limited to
    // length 1.
    f.call_on(force, "set_components"_v, ax - f.get(hit, "x"_v), ay - f.get(hit, "y"_v));
    f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
  }
  return f.ret(force);
}

// sb_path(x, y, path_handler, min_dist = 16, weight = 1): toward the route's current point,
// which moves on once the owner is within min_dist of it
KFL_METHOD(AIController, AIController, sb_path, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& path_handler = a[2];
  kfl::Value& min_dist = a[3];
  kfl::Value& weight = a[4];
  a.default_to(3, 16.0);
  a.default_to(4, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  if (kfl::truthy(f.call_on(path_handler, "is_on_path"_v))) {
    // get_point_position returns a copy, which matters twice. The subtraction below cannot damage
    // the handler's stored point, and advancing the route in the next statement does not change
    // the point steered to in this step; the new point counts from the next call on.
    kfl::Value target = f.call_on(path_handler, "get_point_position"_v);
    if (kfl::lt(f.call_on(path_handler, "distance_to_next_point"_v, x, y), min_dist)) f.call_on(path_handler, "increment_point"_v);
    force = f.call_on(f.call_on(f.call_on(target, "subtract_components"_v, x, y), "limit"_v, 1.0),
                      "multiply_real"_v, weight);
  }
  return f.ret(force);
}

// sb_path_follow(x, y, path_handler, min_dist = 16, dist = 48, weight = 1): as sb_path while the
// route's end is farther than dist
KFL_METHOD(AIController, AIController, sb_path_follow, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& path_handler = a[2];
  kfl::Value& min_dist = a[3];
  kfl::Value& dist = a[4];
  kfl::Value& weight = a[5];
  a.default_to(3, 16.0);
  a.default_to(4, 48.0);
  a.default_to(5, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  // distance_to_last_point returns 0 without a route and on a finished one, so this test also
  // covers both cases and no is_on_path check is needed. With the default of 48, an owner 40
  // pixels from the route's end stops and one at 60 keeps going.
  if (kfl::gt(f.call_on(path_handler, "distance_to_last_point"_v, x, y), dist)) {
    kfl::Value target = f.call_on(path_handler, "get_point_position"_v);
    // Same order as in sb_path: the copy of the current point is taken first, then the route may
    // advance, so this step still aims at the point it was approaching.
    if (kfl::lt(f.call_on(path_handler, "distance_to_next_point"_v, x, y), min_dist)) f.call_on(path_handler, "increment_point"_v);
    force = f.call_on(f.call_on(f.call_on(target, "subtract_components"_v, x, y), "limit"_v, 1.0),
                      "multiply_real"_v, weight);
  }
  return f.ret(force);
}

// set_sb_config_path(is_enabled = true, min_dist, weight)
KFL_METHOD(AIController, AIController, set_sb_config_path, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& is_enabled = a[0];
  kfl::Value& min_dist = a[1];
  kfl::Value& weight = a[2];
  a.default_to(0, true);
  f["sb_path_is_enabled"_v] = is_enabled;
  // min_dist starts out undefined in the constructor. Until it is set here, steer passes undefined
  // and sb_path and sb_path_follow use their own default of 16.
  if (!kfl::is_undefined(min_dist)) f["sb_path_min_dist"_v] = min_dist;
  if (!kfl::is_undefined(weight)) f["sb_path_weight"_v] = weight;
  return f.ret();
}

// sb_pursuit(x, y, target_x, target_y, weight = 1)
KFL_METHOD(AIController, AIController, sb_pursuit, 23) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& weight = a[4];
  a.default_to(4, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, target_x - x, target_y - y);
  // The offset to the target is limited to length 1, so the push has full strength at any distance
  // above one pixel. Unlike sb_seek_arrive, it does not slow down near the target.
  f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
  return f.ret(force);
}

// sb_seek_arrive(x, y, target_x, target_y, slow_radius = 64, weight = 1): toward the target,
// slower inside slow_radius, nothing within a pixel
KFL_METHOD(AIController, AIController, sb_seek_arrive, 24) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& slow_radius = a[4];
  kfl::Value& weight = a[5];
  a.default_to(4, 64.0);
  a.default_to(5, 1.0);
  kfl::Value v = f.make(kfl_Script_Vector2_code, target_x - x, target_y - y);
  kfl::Value d = f.call_on(v, "get_magnitude"_v);
  // Within one pixel the force is zero, so the owner does not jitter around the goal.
  if (kfl::le(d, 1.0)) return f.ret(f.call_on(v, "zero"_v));
  // Inside the radius the length falls in proportion to the distance: with slow_radius = 64, 32
  // pixels gives 0.5 and 16 gives 0.25. Outside it the vector keeps its full length, which limit
  // then cuts to 1. A slow_radius of 0 never enters this branch, so there is no division by zero.
  if (kfl::lt(d, slow_radius)) f.call_on(v, "set_magnitude"_v, d / slow_radius);
  f.call_on(f.call_on(v, "limit"_v, 1.0), "multiply_real"_v, weight);
  return f.ret(v);
}

// sb_follow(x, y, target_x, target_y, dist = 48, weight = 1): toward a target farther than dist
KFL_METHOD(AIController, AIController, sb_follow, 25) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& dist = a[4];
  kfl::Value& weight = a[5];
  a.default_to(4, 48.0);
  a.default_to(5, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  kfl::Value d = f.builtin("point_distance"_b, x, y, target_x, target_y);
  // Strictly farther than dist: at exactly 48 pixels with the default the force is still zero.
  // Beyond that it has length 1 before the weight, with no slowing on approach.
  if (kfl::gt(d, dist)) {
    f.call_on(force, "set_magnitude_direction"_v, d, f.builtin("point_direction"_b, x, y, target_x, target_y));
    f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
  }
  return f.ret(force);
}

// sb_follow_arrive(x, y, target_x, target_y, dist = 48, weight = 1): arrives at the point dist
// beyond the target, so it never slows down; nothing closer than dist
KFL_METHOD(AIController, AIController, sb_follow_arrive, 26) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& dist = a[4];
  kfl::Value& weight = a[5];
  a.default_to(4, 48.0);
  a.default_to(5, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  if (kfl::lt(f.builtin("point_distance"_b, x, y, target_x, target_y), dist)) return f.ret(force);
  kfl::Value dir = f.builtin("point_direction"_b, x, y, target_x, target_y);
  // The goal lies on the line from the owner through the target, dist beyond it. With the owner at
  // x = 0, the target at x = 100 and dist = 48, it is x = 148.
  kfl::Value gx = target_x + f.builtin("lengthdir_x"_b, dist, dir);
  kfl::Value gy = target_y + f.builtin("lengthdir_y"_b, dist, dir);
  // The slow radius is twice dist. At the closest distance that still gives a force, the target is
  // 48 away and the goal 96, which is not less than 96, so sb_seek_arrive never scales the push
  // down. The owner stops because of the distance test above, not by slowing.
  f.call_on(force, "add_vector"_v, f.call_on(self, "sb_seek_arrive"_v, x, y, gx, gy, dist * 2.0, weight));
  f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
  return f.ret(force);
}

// sb_follow_ext(x, y, target_x, target_y, target_vx, target_vy, dist = 48, weight = 1): from
// behind a moving target, out of its way when standing ahead of it
KFL_METHOD(AIController, AIController, sb_follow_ext, 27) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& target_x = a[2];
  kfl::Value& target_y = a[3];
  kfl::Value& target_vx = a[4];
  kfl::Value& target_vy = a[5];
  kfl::Value& dist = a[6];
  kfl::Value& weight = a[7];
  a.default_to(6, 48.0);
  a.default_to(7, 1.0);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  if (kfl::lt(f.builtin("point_distance"_b, x, y, target_x, target_y), dist)) return f.ret(force);
  kfl::Value u = f.make(kfl_Script_Vector2_code, target_vx, target_vy);
  // Keeps only the target's heading and gives it the length dist, so the points ahead of and
  // behind the target are dist away from it whatever its speed.
  f.call_on(u, "set_magnitude"_v, dist);
  kfl::Value ahead_x = target_x + f.get(u, "x"_v);
  kfl::Value ahead_y = target_y + f.get(u, "y"_v);
  kfl::Value half = dist * 0.5;
  // Tests whether a circle of half of dist around the owner touches the stretch from the target to
  // the point ahead of it, which means the owner stands in the way. With dist = 48, being within
  // 24 pixels of that stretch is enough.
  if (kfl::truthy(f.script(kfl_Script_scr_circle_intersects_line, x, y, half, target_x, target_y, ahead_x, ahead_y))) {
    f.call_on(force, "add_vector"_v,
              f.call_on(self, "sb_evade_ext"_v, x, y, ahead_x, ahead_y, target_vx, target_vy, half, 0.5));
  } else {
    // Otherwise the goal is the mirrored point behind the target. For a target at (100, 0) heading
    // (1, 0) with dist = 48, the point ahead is (148, 0) and the one behind is (52, 0). The push
    // slows down inside 96 pixels of that point.
    kfl::Value behind_x = target_x - f.get(u, "x"_v);
    kfl::Value behind_y = target_y - f.get(u, "y"_v);
    f.call_on(force, "add_vector"_v,
                    f.call_on(self, "sb_seek_arrive"_v, x, y, behind_x, behind_y, dist * 2.0, weight));
  }
  f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
  return f.ret(force);
}

// set_sb_config_follow(is_enabled = true, dist, weight)
KFL_METHOD(AIController, AIController, set_sb_config_follow, 28) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& is_enabled = a[0];
  kfl::Value& dist = a[1];
  kfl::Value& weight = a[2];
  a.default_to(0, true);
  f["sb_follow_is_enabled"_v] = is_enabled;
  // The distance starts undefined, and steer passes it on as it is, so sb_follow_arrive and
  // sb_path_follow use their default of 48 until this is set.
  if (!kfl::is_undefined(dist)) f["sb_follow_distance"_v] = dist;
  if (!kfl::is_undefined(weight)) f["sb_follow_weight"_v] = weight;
  return f.ret();
}

// sb_separation(x, y, obj, radius, weight = 1): from the centroid of the neighbours' positions
// toward the owner; neighbours that are gone or have no position are reported and left out
KFL_METHOD(AIController, AIController, sb_separation, 29) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& obj = a[2];
  kfl::Value& radius = a[3];
  kfl::Value& weight = a[4];
  a.default_to(4, 1.0);
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value n = AIController_circle_query(f, other, x, y, obj, radius, true, list);
  kfl::Value force = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  kfl::Value sum = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  if (kfl::gt(n, 0.0)) {
    // n stays the number of list entries to visit, while m counts the positions that really went
    // into the sum. Using m as the loop bound would skip entries at the end of the list whenever
    // an earlier one is left out.
    kfl::Value m = n;
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value neighbour = f.builtin("ds_list_find_value"_b, list, i);
      if (!kfl::truthy(f.builtin("instance_exists"_b, neighbour))) {
        f.builtin("show_debug_message"_b, "WARN AIController.sb_separation: Neighbor instance does not exist!"_s);
        --m;
        continue;
      }
      kfl::Value nx = f.get(neighbour, "x"_v);
      kfl::Value ny = f.get(neighbour, "y"_v);
      if (kfl::truthy(f.builtin("is_real"_b, nx)) && kfl::truthy(f.builtin("is_real"_b, ny))) {
        f.call_on(sum, "add_components"_v, nx, ny);
      } else {
        f.builtin("show_debug_message"_b,
                  f.builtin("string"_b, "WARN AIController.sb_separation: Neighbor's x or y positions are NaN: {0} x {1}"_s,
                            nx, ny));
        --m;
      }
    }
    // If every neighbour was left out, m is 0. The test prevents a division by zero and leaves the
    // force at zero.
    if (kfl::gt(m, 0.0)) {
      f.call_on(sum, "divide_real"_v, m);
      // Points from the centroid to the owner. With neighbours at x = 10 and x = 30 and the owner
      // at x = 25, the centroid is 20 and the offset is +5, which is limited to 1.
      f.call_on(force, "set_components"_v, x - f.get(sum, "x"_v), y - f.get(sum, "y"_v));
      f.call_on(f.call_on(force, "limit"_v, 1.0), "multiply_real"_v, weight);
    }
  }
  // The list is destroyed on every path, including the one without neighbours. The continue above
  // stays inside the loop, so it does not bypass this.
  f.builtin("ds_list_destroy"_b, list);
  return f.ret(force);
}

// set_sb_config_separation(is_enabled = true, obj, radius, weight)
KFL_METHOD(AIController, AIController, set_sb_config_separation, 30) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& is_enabled = a[0];
  kfl::Value& obj = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& weight = a[3];
  a.default_to(0, true);
  f["sb_separation_is_enabled"_v] = is_enabled;
  if (!kfl::is_undefined(obj)) f["sb_separation_obj"_v] = obj;
  if (!kfl::is_undefined(radius)) f["sb_separation_radius"_v] = radius;
  if (!kfl::is_undefined(weight)) f["sb_separation_weight"_v] = weight;
  return f.ret();
}

// sb_wander(x, y, circle_distance = 10, circle_radius = 30, angle_range = 15, weight = 1): the
// wander angle's direction, bent toward the owner's bearing from the origin; the angle drifts
KFL_METHOD(AIController, AIController, sb_wander, 31) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& circle_distance = a[2];
  kfl::Value& circle_radius = a[3];
  kfl::Value& angle_range = a[4];
  kfl::Value& weight = a[5];
  a.default_to(2, 10.0);
  a.default_to(3, 30.0);
  a.default_to(4, 15.0);
  a.default_to(5, 1.0);
  kfl::Value centre = f.make(kfl_Script_Vector2_code, x, y);
  // Only the direction of (x, y) as seen from the room's origin survives; its length becomes
  // circle_distance. This vector is also the result: the displacement is added to it in place.
  f.call_on(centre, "set_magnitude"_v, circle_distance);
  kfl::Value displacement = f.make(kfl_Script_Vector2_code, 0.0, -1.0);
  f.call_on(f.call_on(displacement, "multiply_real"_v, circle_radius), "set_direction"_v, f["sb_wander_angle"_v]);
  // The drift comes after the angle has been used, so it takes effect at the next call. With an
  // angle_range of 15 the angle moves by at most 7.5 degrees either way. The angle is kept on the
  // controller, which makes the direction change gradually instead of jumping.
  f["sb_wander_angle"_v] += f.builtin("random_range"_b, -angle_range, angle_range) * 0.5;
  f.call_on(f.call_on(f.call_on(centre, "add_vector"_v, displacement), "limit"_v, 1.0), "multiply_real"_v, weight);
  return f.ret(centre);
}

// set_sb_config_wander(circle_distance, circle_radius, angle, weight)
KFL_METHOD(AIController, AIController, set_sb_config_wander, 32) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref circle_distance = a[0];
  kfl::Ref circle_radius = a[1];
  kfl::Ref angle = a[2];
  kfl::Ref weight = a[3];
  // There is no on and off switch here: wandering runs when the state is WANDER. Undefined
  // arguments leave their settings unchanged.
  if (!kfl::is_undefined(circle_distance)) f["sb_wander_circle_distance"_v] = circle_distance;
  if (!kfl::is_undefined(circle_radius)) f["sb_wander_circle_radius"_v] = circle_radius;
  if (!kfl::is_undefined(angle)) f["sb_wander_angle"_v] = angle;
  if (!kfl::is_undefined(weight)) f["sb_wander_weight"_v] = weight;
  return f.ret();
}

// cleanup(): the engine path, the time sources and the targeting queue; the controller is done
KFL_METHOD(AIController, AIController, cleanup, 33) {
  kfl::Frame f(code, self, other, result);
  // path and ts_path were created only with can_pathfind, so they may be touched only under the
  // same flag.
  if (kfl::truthy(f["can_pathfind"_v])) {
    f.call_on(f["path"_v], "cleanup"_v);
    kfl::Value ts = f["ts_path"_v];
    if (!kfl::is_undefined(ts) && kfl::truthy(f.builtin("time_source_exists"_b, ts))) {
      f.builtin("time_source_destroy"_b, ts, true);
    }
  }
  // Time sources, the engine path and the priority queue are engine resources that the collector
  // does not free. A source left behind could still fire its callback on a controller whose path
  // and queue are already gone. Call this once, when the controller is no longer needed.
  f.call_on(f["targeting"_v], "cleanup"_v);
  f.builtin("time_source_destroy"_b, f["ts_wander_idle"_v], true);
  // ts_attack exists only after set_attack_function has been called, hence the test for undefined
  // before asking the engine about the handle.
  kfl::Value ts = f["ts_attack"_v];
  if (!kfl::is_undefined(ts) && kfl::truthy(f.builtin("time_source_exists"_b, ts))) {
    f.builtin("time_source_destroy"_b, ts, true);
  }
  return f.ret();
}

// ts_wander_idle(): five seconds of wandering, five of standing, while nothing is to be done
KFL_ANON(AIController, AIController, ts_wander_idle, 34) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f["state"_v];
  // The callback only changes the state. The next steer sees the difference from state_prev and
  // restarts this source, so a phase lasts a full period counted from that steer.
  if (kfl::eq(state, kfl::enums::AIState::WANDER) || kfl::eq(state, kfl::enums::AIState::WANDER_PATH)) {
    f["state"_v] = kfl::enums::AIState::IDLE;
  } else if (kfl::truthy(f["can_wander"_v]) && kfl::eq(state, kfl::enums::AIState::IDLE) &&
             kfl::eq(f.get(f["targeting"_v], "intention"_v), kfl::enums::TargetIntention::NONE)) {
    // Wandering starts only from IDLE and only while Targeting reports the intention NONE, so this
    // callback never interrupts a chase or an attack. With a path handler the owner wanders along
    // a route, otherwise by the drifting angle.
    f["state"_v] = kfl::truthy(f["can_pathfind"_v]) ? kfl::enums::AIState::WANDER_PATH : kfl::enums::AIState::WANDER;
  }
  return f.ret();
}

// ts_path(): a new route once the current one no longer leads within sight
KFL_ANON(AIController, AIController, ts_path, 35) {
  kfl::Frame f(code, self, other, result);
  kfl::Value s = f.call_on(f["sight_radius"_v], "get"_v);
  kfl::Value from = f["last_known_pos"_v];
  kfl::Value d = f.call_on(f["path"_v], "distance_to_next_point"_v, f.get(from, "x"_v), f.get(from, "y"_v));
  // While the next route point is within sight, the route is kept and nothing is searched. Without
  // a route, or on a finished one, the distance is infinity. With a sight of 300, a point 120 away
  // keeps the route, while a finished route leads to a new search.
  if (kfl::le(d, s)) return f.ret();
  kfl::Value state = f["state"_v];
  kfl::Value goal;
  if (kfl::eq(state, kfl::enums::AIState::WANDER_PATH)) {
    kfl::Value dir = f.builtin("irandom"_b, 359.0);
    // A wander goal lies half the sight radius away in a random whole degree, at the owner's own
    // height. With a sight of 300 that is a point 150 pixels from the owner.
    kfl::Value l = s * 0.5;
    goal = f.make(kfl_Script_Vector3_code, f.get(from, "x"_v) + f.builtin("lengthdir_x"_b, l, dir),
                        f.get(from, "y"_v) + f.builtin("lengthdir_y"_b, l, dir), f.get(from, "z"_v));
  } else if (kfl::eq(state, kfl::enums::AIState::FOLLOW_PATH) || kfl::eq(state, kfl::enums::AIState::MOVE_TO_PATH)) {
    // The goal is Targeting's own vector, not a copy, so it may only be read here.
    goal = f.call_on(f["targeting"_v], "get_last_known_position"_v);
  } else {
    // The state has already left the path states, but steer has not run yet to stop this source.
    // It stops itself instead of searching a route that nobody would follow.
    f.builtin("time_source_stop"_b, f["ts_path"_v]);
    return f.ret();
  }
  if (kfl::is_undefined(goal)) {
    f.builtin("show_debug_message"_b, "WARN AIController: Failed to find a free position to pathfind to"_s);
    return f.ret();
  }
  // The handler is passed in so that the search can fill it; the result only decides which message
  // is shown. The next search comes with the next firing of ts_path, provided the state is still a
  // path state.
  if (kfl::truthy(f.call_on(f.global("mp_controller"_v), "make_path"_v, f.get(from, "x"_v), f.get(from, "y"_v),
                                  f.get(from, "z"_v), f.get(goal, "x"_v), f.get(goal, "y"_v), f.get(goal, "z"_v),
                                  f["path"_v]))) {
    f.builtin("show_debug_message"_b, "INFO AIController: Generated a path"_s);
  } else {
    f.builtin("show_debug_message"_b, "WARN AIController: Failed to make a path to room position"_s);
  }
  return f.ret();
}

// AIController(sight = irandom_range(250, 350), can_pathfind = true, can_wander = false)
KFL_CONSTRUCTOR(AIController, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& sight = a[0];
  kfl::Value& can_pathfind = a[1];
  kfl::Value& can_wander = a[2];
  // The function form is evaluated only when the argument is missing, so an explicit sight uses up
  // no random number. Otherwise each controller rolls its own value from 250 to 350.
  a.default_to(0, [&] { return f.builtin("irandom_range"_b, 250.0, 350.0); });
  a.default_to(1, true);
  a.default_to(2, false);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sight_radius"_v] = f.make(kfl_Script_StatBuffable_code, sight);
  f["can_pathfind"_v] = can_pathfind;
  f["can_wander"_v] = can_wander;
  f["steering_velocity"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["state"_v] = kfl::enums::AIState::IDLE;
  // Undefined differs from every state, so the first steer always sees a transition and starts the
  // timer for the initial state.
  f["state_prev"_v] = kfl::undefined();
  f["targeting"_v] = f.make(kfl_Script_Targeting_code);
  f["sb_cohesion_radius"_v] = 0.0;
  f["sb_cohesion_obj"_v] = kfl::enums::noone;
  f["sb_cohesion_weight"_v] = 1.0;
  // The three flocking behaviours start switched off, with noone as object and a radius of 0. The
  // matching set_sb_config call has to supply both as well as enable the behaviour.
  f["sb_cohesion_is_enabled"_v] = false;
  f["sb_alignment_radius"_v] = 0.0;
  f["sb_alignment_obj"_v] = kfl::enums::noone;
  f["sb_alignment_weight"_v] = 1.0;
  f["sb_alignment_is_enabled"_v] = false;
  f["sb_separation_radius"_v] = 0.0;
  f["sb_separation_obj"_v] = kfl::enums::noone;
  f["sb_separation_weight"_v] = 1.0;
  f["sb_separation_is_enabled"_v] = false;
  // The source is only created here, not started. steer starts it when it sees the state IDLE,
  // WANDER or WANDER_PATH, so a controller that is never steered never wanders.
  f["ts_wander_idle"_v] =
              f.builtin("time_source_create"_b, 1.0, 5.0, 0.0, f.local_function(AIController_ts_wander_idle), f.array(),
                        -1.0);
  // Without can_pathfind these three fields are never set. Code that reads them must test the flag
  // first or run only in a path state, which determine_state and ts_wander_idle choose only when
  // the flag is true.
  if (kfl::truthy(can_pathfind)) {
    f["path"_v] = f.make(kfl_Script_PathHandler_code);
    f["last_known_pos"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
    // The period is drawn once per controller, from 240 to 260, so controllers created in the same
    // step drift apart and their route searches spread out.
    f["ts_path"_v] =
                f.builtin("time_source_create"_b, 1.0, f.builtin("irandom_range"_b, 240.0, 260.0), 1.0,
                          f.local_function(AIController_ts_path), f.array(), -1.0);
  }
  f["sb_wander_angle"_v] = f.builtin("random_range"_b, 0.0, 359.0);
  f["sb_wander_circle_distance"_v] = 10.0;
  f["sb_wander_circle_radius"_v] = 30.0;
  f["sb_wander_weight"_v] = 1.0;
  f["sb_evade_weight"_v] = 1.0;
  // Takes the plain starting number and not the sight_radius stat. A later buff of the sight
  // radius leaves the evade distance alone; set_sb_config_evade changes it.
  f["sb_evade_dist"_v] = sight;
  f["sb_path_weight"_v] = 1.0;
  // Left undefined on purpose of the callee's defaults: passed on by steer, this turns into 16 in
  // the path behaviours, and the undefined follow distance below into 48.
  f["sb_path_min_dist"_v] = kfl::undefined();
  f["sb_follow_distance"_v] = kfl::undefined();
  f["sb_follow_weight"_v] = 1.0;
  f["func_attack"_v] = kfl::undefined();
  f["ts_attack"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- Targeting

// function() { cached_los_status = LosStatus.NONE; }: the reset timer's callback
KFL_METHOD_ANON(Targeting, AIController, set_los_check, reset, 1) {
  kfl::Frame f(code, self, other, result);
  // Clearing the cache makes no check of its own. It only causes the next has_los to ask
  // func_los_check again.
  f["cached_los_status"_v] = kfl::enums::LosStatus::NONE;
  return f.ret();
}

// set_los_check(check): the reset timer is made here and started by the first check
KFL_METHOD(Targeting, AIController, set_los_check, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["func_los_check"_v] = a[0];
  // From here on has_los calls the stored function. It receives the viewer's x, y and z and then
  // the last known position's, and should answer with a LosStatus, because its result is stored as
  // one.
  f["is_los_checks_enabled"_v] = true;
  // A second check replaces the first one's timer, which would otherwise run on unreferenced.
  kfl::Value earlier = f["ts_los_reset"_v];
  if (!kfl::is_undefined(earlier) && kfl::truthy(f.builtin("time_source_exists"_b, earlier))) {
    f.builtin("time_source_destroy"_b, earlier, true);
  }
  kfl::Value reset = f.local_function(Targeting_set_los_check_reset);
  f["ts_los_reset"_v] = f.builtin("time_source_create"_b, 1.0, 150.0, 1.0, reset, f.array(), 1.0, 1.0);
  return f.ret();
}

// has_los(x, y, z): a clear line is believed until the reset timer clears the cache
KFL_METHOD(Targeting, AIController, has_los, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  // Without a check function every line counts as clear. Then target_range_status never becomes
  // OUT_OF_RANGE_NO_LOS and the controller never chooses MOVE_TO_PATH or FOLLOW_PATH, so chasing
  // along routes needs set_los_check as well as can_pathfind.
  if (!kfl::truthy(f["is_los_checks_enabled"_v])) return f.ret(true);
  // Only a clear line is taken from the cache. After a blocked one the check runs again on every
  // call, so an owner notices at once when the line opens, but may take until the next reset to
  // notice that it has closed.
  if (kfl::eq(f["cached_los_status"_v], kfl::enums::LosStatus::HAS_LOS)) return f.ret(f["cached_los_status"_v]);
  // The line is tested toward the stored position. determine_intention refreshes that position
  // only at the end of its pass, so during a pass this is the position an earlier pass stored.
  kfl::Value last = f["last_known_position"_v];
  f["cached_los_status"_v] = f.call(f["func_los_check"_v], x, y, z, f.get(last, "x"_v),
                                            f.get(last, "y"_v), f.get(last, "z"_v));
  f.builtin("time_source_start"_b, f["ts_los_reset"_v]);
  return f.ret(f["cached_los_status"_v]);
}

// has_target()
KFL_METHOD(Targeting, AIController, has_target, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value target = f["target"_v];
  // The order matters: with no current target the second test is skipped, so no method is called
  // on undefined. A target whose instance has vanished counts as no target, even while it is still
  // the current one.
  return f.ret(!kfl::is_undefined(target) && kfl::truthy(f.call_on(target, "is_valid_target"_v)));
}

// get_target()
KFL_METHOD(Targeting, AIController, get_target, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["target"_v]);
}

// get_look_direction()
KFL_METHOD(Targeting, AIController, get_look_direction, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["look_dir"_v]);
}

// get_targeting_position()
KFL_METHOD(Targeting, AIController, get_targeting_position, 6) {
  kfl::Frame f(code, self, other, result);
  // Needs a current target, which is undefined after reset_target, so ask has_target first.
  // get_last_known_position works without one.
  return f.ret(f.call_on(f["target"_v], "get_target_position"_v));
}

// get_last_known_position(): the struct itself
KFL_METHOD(Targeting, AIController, get_last_known_position, 7) {
  kfl::Frame f(code, self, other, result);
  // determine_intention updates this same vector in place. A caller that keeps it sees later
  // positions appear in it, and writing to it would move the goal that steer and ts_path use.
  return f.ret(f["last_known_position"_v]);
}

// cleanup(): the queue and the reset timer; the targets are left to the collector
KFL_METHOD(Targeting, AIController, cleanup, 8) {
  kfl::Frame f(code, self, other, result);
  f.builtin("ds_priority_destroy"_b, f["targets"_v]);
  // The timer exists only after set_los_check, so it may still be undefined here. The queue has
  // been there since the constructor and needs no such test.
  kfl::Value ts = f["ts_los_reset"_v];
  if (!kfl::is_undefined(ts) && kfl::truthy(f.builtin("time_source_exists"_b, ts))) {
    f.builtin("time_source_destroy"_b, ts, true);
  }
  return f.ret();
}

// Serves: Targeting.determine_intention (a target out of sight, and one whose instance is gone).
// A lost target: a temporary one leaves the queue, a lasting one sinks by one; no current target.
static void Targeting_lose(kfl::Frame& f, CInstance* self, kfl::Ref targets, kfl::Ref target) {
  if (kfl::truthy(f.get(target, "is_temporary"_v))) {
    f.builtin("ds_priority_delete_value"_b, targets, target);
  } else {
    // Sinking lets another candidate win the next pass. If the lost target had priority 1 and
    // another has 1 too, the lost one drops to 0 and the other is the maximum. It sinks by one
    // more in each pass in which it is chosen and lost again.
    kfl::Value p = f.builtin("ds_priority_find_priority"_b, targets, target);
    f.builtin("ds_priority_change_priority"_b, targets, target, p - 1.0);
  }
  // This sets the intention to NONE, so determine_intention has to write its own result
  // afterwards.
  f.call_on(self, "reset_target"_v);
}

// determine_intention(x, y, z, sight_radius, armed = false, range_max = infinity, range_min = 0):
// the decision pass. An unset intention is undefined, so a fixed intention of the target wins.
KFL_METHOD(Targeting, AIController, determine_intention, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& sight_radius = a[3];
  kfl::Value& armed = a[4];
  kfl::Value& range_max = a[5];
  kfl::Value& range_min = a[6];
  a.default_to(4, false);
  a.default_to(5, kAiInfinity);
  a.default_to(6, 0.0);
  kfl::Value targets = f["targets"_v];
  // With no candidates the pass ends with the intention NONE, which determine_state turns into
  // IDLE unless the owner is wandering.
  if (kfl::truthy(f.builtin("ds_priority_empty"_b, targets))) {
    f.call_on(self, "reset_target"_v);
    return f.ret(f["intention"_v]);
  }
  // The choice is made afresh in every pass, so a candidate added with a higher priority takes
  // over at the next call.
  f["target"_v] = f.builtin("ds_priority_find_max"_b, targets);
  // This local keeps the target usable for the rest of the pass, even after reset_target has set
  // the field to undefined.
  kfl::Value target = f["target"_v];
  // A TargetObject stands for an object and not for one instance, so it looks for its nearest
  // instance again in each pass. This has to happen before the validity test, since the search may
  // set the instance or clear it to noone.
  if (kfl::eq(f.builtin("instanceof"_b, target), "TargetObject"_s)) {
    f.call_on(target, "find_closest_target_instance"_v, x, y, z, sight_radius);
  }
  kfl::Value new_intention;
  // A target's fixed intention is filled in first, and the branches below choose one only while
  // new_intention is undefined. They still set the range status, so a fixed MOVE_TO is kept while
  // the line-of-sight result is updated.
  if (kfl::truthy(f.call_on(target, "has_static_intention"_v))) {
    new_intention = f.get(target, "target_intention"_v);
  }
  // ruling 30.2: a target whose instance has vanished (another enemy collected the chased weapon) is lost:
  // a temporary one is dropped, a lasting one (the player) sinks by one and is kept for when it
  // is back. Nothing more is asked of it this pass.
  if (!kfl::truthy(f.call_on(target, "is_valid_target"_v))) {
    Targeting_lose(f, self, targets, target);
    // reset_target has just stored NONE, and this replaces it with the fixed intention, or with
    // undefined if there is none. Undefined matches no branch in determine_state, so the AI state
    // stays as it was for this pass.
    f["intention"_v] = new_intention;
    return f.ret(f["intention"_v]);
  }
  f["look_dir"_v] = f.call_on(target, "get_target_direction"_v, x, y);
  kfl::Value d = f.call_on(target, "get_target_distance_2d"_v, x, y);
  // The upper limits compare the rounded-down distance, which is generous by up to a pixel. With a
  // range_max of 200, a distance of 200.9 becomes 200 and is still in range.
  kfl::Value fd = f.builtin("floor"_b, d);
  // Both sides are rounded in the target's favour: with a sight radius of 250.5 the limit is 251,
  // and a distance of 251.9 rounds down to 251 and is still in sight. A target with
  // can_target_out_of_sight passes at any distance.
  kfl::Value in_sight = kfl::truthy(f.get(target, "can_target_out_of_sight"_v)) ||
                              kfl::le(fd, f.builtin("ceil"_b, sight_radius));
  kfl::Value has_target = true;
  if (kfl::truthy(f.get(target, "is_enemy"_v))) {
    // The bands are tested from near to far, so each branch can rely on the earlier ones having
    // failed. For an armed owner with a range from 100 to 200: at 80 it is too close and evades,
    // at 150 it attacks, and at 300, if in sight, it follows. An unarmed owner skips the first
    // band and evades in the others while the target is in sight.
    if (kfl::truthy(armed) && kfl::lt(f.builtin("ceil"_b, d), range_min)) {
      f["target_range_status"_v] = kfl::enums::TargetRangeStatus::TOO_CLOSE;
      if (kfl::is_undefined(new_intention)) new_intention = kfl::enums::TargetIntention::EVADE;
    } else if (kfl::le(fd, range_max)) {
      f["target_range_status"_v] = kfl::enums::TargetRangeStatus::IN_RANGE;
      // An armed owner uses up a temporary target on reaching its range: the target leaves the
      // queue and is no longer current. The intention is still chosen below, so this pass can
      // answer ATTACK, and the next one turns to the remaining candidates.
      if (kfl::truthy(armed) && kfl::truthy(f.get(target, "is_temporary"_v))) {
        f.builtin("ds_priority_delete_value"_b, targets, target);
        f.call_on(self, "reset_target"_v);
        has_target = false;
      }
      if (kfl::is_undefined(new_intention)) new_intention = kfl::truthy(armed) ? kfl::enums::TargetIntention::ATTACK : kfl::enums::TargetIntention::EVADE;
    } else if (kfl::truthy(in_sight)) {
      f["target_range_status"_v] =
                  kfl::truthy(f.call_on(self, "has_los"_v, x, y, z)) ? kfl::enums::TargetRangeStatus::OUT_OF_RANGE_IN_SIGHT
                                                                              : kfl::enums::TargetRangeStatus::OUT_OF_RANGE_NO_LOS;
      if (kfl::is_undefined(new_intention)) {
        // A minimum range decides between keeping a distance and closing in. determine_state's
        // default minimum is range_max - 1, so a range of 200 gives 199 and FOLLOW, while a range
        // of 1 gives 0 and MOVE_TO.
        new_intention =
            kfl::truthy(armed) ? (kfl::gt(range_min, 0.0) ? kfl::enums::TargetIntention::FOLLOW : kfl::enums::TargetIntention::MOVE_TO) : kfl::enums::TargetIntention::EVADE;
      }
    } else {
      f["target_range_status"_v] = kfl::enums::TargetRangeStatus::OUT_OF_SIGHT;
      if (kfl::is_undefined(new_intention)) new_intention = kfl::enums::TargetIntention::NONE;
    }
  } else {
    // A target that is not an enemy has no attack range, so only sight matters. The status says
    // out of range even when the owner stands on it, and the target stays in the queue until it is
    // lost or replaced.
    if (kfl::truthy(in_sight)) {
      f["target_range_status"_v] =
                  kfl::truthy(f.call_on(self, "has_los"_v, x, y, z)) ? kfl::enums::TargetRangeStatus::OUT_OF_RANGE_IN_SIGHT
                                                                              : kfl::enums::TargetRangeStatus::OUT_OF_RANGE_NO_LOS;
      if (kfl::is_undefined(new_intention)) new_intention = kfl::enums::TargetIntention::MOVE_TO;
    } else {
      // Unlike an enemy out of sight, which stays current with the status OUT_OF_SIGHT, such a
      // target is given up: dropped if temporary, otherwise sunk by one.
      Targeting_lose(f, self, targets, target);
      has_target = false;
    }
  }
  // Skipped for a target that was used up or lost in this pass, so last_known_position keeps the
  // value from before. The type test guards set_vector against an undefined position.
  if (kfl::truthy(has_target)) {
    kfl::Value pos = f.call_on(target, "get_target_position"_v);
    if (!kfl::is_undefined(pos) && kfl::eq(f.builtin("instanceof"_b, pos), "Vector3"_s)) {
      f.call_on(f["last_known_position"_v], "set_vector"_v, pos);
    }
  }
  // Must stay after the calls that can run reset_target, because that method sets the intention to
  // NONE and would wipe out the choice.
  f["intention"_v] = new_intention;
  return f.ret(f["intention"_v]);
}

// reset_target(): the candidates, the last known position and the cache stay
KFL_METHOD(Targeting, AIController, reset_target, 10) {
  kfl::Frame f(code, self, other, result);
  f["intention"_v] = kfl::enums::TargetIntention::NONE;
  f["target_range_status"_v] = kfl::enums::TargetRangeStatus::NONE;
  f["target"_v] = kfl::undefined();
  // point_direction never gives a negative angle, so -1 can stand for no direction.
  f["look_dir"_v] = -1.0;
  return f.ret();
}

// set_target(new_target): replaces every candidate
KFL_METHOD(Targeting, AIController, set_target, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The queue is emptied first, so the new target wins at the next pass whatever priorities the
  // old ones had. The intention stays NONE until determine_intention has run.
  f.builtin("ds_priority_clear"_b, f["targets"_v]);
  f.builtin("ds_priority_add"_b, f["targets"_v], a[0], 1.0);
  f["target"_v] = a[0];
  f["look_dir"_v] = -1.0;
  f["intention"_v] = kfl::enums::TargetIntention::NONE;
  f["target_range_status"_v] = kfl::enums::TargetRangeStatus::NONE;
  return f.ret();
}

// add_target(new_target, priority = 1)
KFL_METHOD(Targeting, AIController, add_target, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  // Only queues the candidate; the current target and intention stay until the next pass. With the
  // default priority of 1 it ranks level with a target given to set_target.
  f.builtin("ds_priority_add"_b, f["targets"_v], a[0], a[1]);
  return f.ret();
}

// add_priority_target(new_target): one above the current target, so the next pass takes it. A
// current target that left the queue (reached, lost, vanished) has no priority: then one above
// every candidate.
KFL_METHOD(Targeting, AIController, add_priority_target, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value targets = f["targets"_v];
  if (kfl::truthy(f.builtin("ds_priority_empty"_b, targets))) {
    f.builtin("ds_priority_add"_b, targets, a[0], 1.0);
    return f.ret();
  }
  // The priority is looked up before adding. If the current target has priority 1, the new one
  // gets 2. If the current target has left the queue and the highest candidate has 3, the new one
  // gets 4.
  kfl::Value p = f.builtin("ds_priority_find_priority"_b, targets, f["target"_v]);
  // ruling 30.2: with no current priority, one above the queue's maximum
  if (kfl::is_undefined(p)) {
    p = f.builtin("ds_priority_find_priority"_b, targets, f.builtin("ds_priority_find_max"_b, targets));
  }
  f.builtin("ds_priority_add"_b, targets, a[0], p + 1.0);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(Targeting, AIController, get_debug_text, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Value targets = f["targets"_v];
  kfl::Value text = ""_s;
  // The queue may already have been destroyed by cleanup; the text then reports 0 targets instead
  // of asking for the size of a dead handle.
  kfl::Value count = kfl::truthy(f.builtin("ds_exists"_b, targets, kfl::enums::ds_type_priority))
                               ? f.builtin("ds_priority_size"_b, targets)
                               : kfl::Value(0.0);
  text += "\nNum available targets: "_s + f.builtin("string"_b, count);
  text += "\nLook dir: "_s + f.builtin("string"_b, f.builtin("round"_b, f["look_dir"_v]));
  kfl::Value target = f["target"_v];
  // Everything below calls the target or describes it, so without one the text ends here.
  if (kfl::is_undefined(target)) {
    text += "\nNo active target"_s;
    return f.ret(text);
  }
  text += f.builtin("string"_b, f.call_on(target, "get_debug_text"_v));
  kfl::Value status = f["target_range_status"_v];
  const kfl::Str* word = AIController_word_of(status, {{kfl::enums::TargetRangeStatus::TOO_CLOSE, "too close"_s},
                                          {kfl::enums::TargetRangeStatus::IN_RANGE, "in range"_s},
                                          {kfl::enums::TargetRangeStatus::OUT_OF_RANGE_IN_SIGHT, "out of range in sight"_s},
                                          {kfl::enums::TargetRangeStatus::OUT_OF_RANGE_NO_LOS, "out of range, in sight, no LOS"_s},
                                          {kfl::enums::TargetRangeStatus::OUT_OF_SIGHT, "out of sight"_s},
                                          {kfl::enums::TargetRangeStatus::NONE, "unknown"_s}});
  // These three fields should only hold values of their enumerations, so a value outside its table
  // is treated as an error and stops with a message.
  if (!word) {
    kfl::throw_value("ERROR Targeting.get_debug_text: Invalid target range status: "_s +
                           f.builtin("string"_b, status));
  }
  text += "\nTarget range status: "_s + *word;
  kfl::Value intention = f["intention"_v];
  word = AIController_word_of(intention, {{kfl::enums::TargetIntention::ATTACK, "attack"_s},
                             {kfl::enums::TargetIntention::EVADE, "evade"_s},
                             {kfl::enums::TargetIntention::MOVE_TO, "move to"_s},
                             {kfl::enums::TargetIntention::FOLLOW, "follow"_s},
                             {kfl::enums::TargetIntention::INTERACT, "interact"_s},
                             {kfl::enums::TargetIntention::NONE, "unknown"_s}});
  if (!word) {
    kfl::throw_value("ERROR Targeting.get_debug_text: Invalid target intention: "_s +
                           f.builtin("string"_b, intention));
  }
  text += "\nTarget intention: "_s + *word;
  kfl::Value los = f["cached_los_status"_v];
  word = AIController_word_of(los, {{kfl::enums::LosStatus::NONE, "unknown"_s}, {kfl::enums::LosStatus::NO_LOS, "no LOS"_s}, {kfl::enums::LosStatus::HAS_LOS, "has LOS"_s}});
  if (!word) {
    kfl::throw_value("ERROR Targeting.get_debug_text: Invalid target LOS status: "_s + f.builtin("string"_b, los));
  }
  text += "\nLOS status: "_s + *word;
  return f.ret(text);
}

// Targeting()
KFL_CONSTRUCTOR(Targeting, AIController) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["targets"_v] = f.builtin("ds_priority_create"_b);
  // Only determine_intention and set_target make a target current. After add_target alone this
  // stays undefined until the next pass.
  f["target"_v] = kfl::undefined();
  f["target_range_status"_v] = kfl::enums::TargetRangeStatus::NONE;
  f["look_dir"_v] = -1.0;
  f["intention"_v] = kfl::enums::TargetIntention::NONE;
  // Starts at the origin and is replaced by the first pass that ends with a target and its
  // position. The same vector is kept for the life of the struct.
  f["last_known_position"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["is_los_checks_enabled"_v] = false;
  f["func_los_check"_v] = kfl::undefined();
  f["cached_los_status"_v] = kfl::enums::LosStatus::NONE;
  f["ts_los_reset"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- AbstractTarget

// has_static_intention()
KFL_METHOD(AbstractTarget, AIController, has_static_intention, 1) {
  kfl::Frame f(code, self, other, result);
  // NONE doubles as the mark for no fixed intention, so a target cannot demand NONE. Any other
  // value overrides what determine_intention would choose from the distance.
  return f.ret(kfl::ne(f["target_intention"_v], kfl::enums::TargetIntention::NONE));
}

// is_valid_target()
KFL_METHOD(AbstractTarget, AIController, is_valid_target, 2) {
  kfl::Frame f(code, self, other, result);
  // The base has no notion of where its target is, so the position methods throw until a child
  // class binds its own. A new kind of target has to provide each of them, or the first decision
  // pass that uses it fails here.
  kfl::throw_value("ERROR is_valid_target: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_target_position()
KFL_METHOD(AbstractTarget, AIController, get_target_position, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(
      "ERROR get_target_position: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_target_velocity()
KFL_METHOD(AbstractTarget, AIController, get_target_velocity, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(
      "ERROR get_target_velocity: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_target_distance_3d(x, y, z)
KFL_METHOD(AbstractTarget, AIController, get_target_distance_3d, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(
      "ERROR calculate_target_distance_3d: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_target_distance_2d(x, y)
KFL_METHOD(AbstractTarget, AIController, get_target_distance_2d, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(
      "ERROR calculate_target_distance_2d: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_target_direction(x, y)
KFL_METHOD(AbstractTarget, AIController, get_target_direction, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(
      "ERROR calculate_target_direction: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_target_info()
KFL_METHOD(AbstractTarget, AIController, get_target_info, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR get_target_info: This method needs to be implemented in all AbstractTarget child classes"_s);
}

// get_debug_text()
KFL_METHOD_COLD(AbstractTarget, AIController, get_debug_text, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  // Calls go through self, so the child's own get_target_info and is_valid_target supply the text,
  // while the flags come from the fields set below.
  text += "\nTarget: "_s + f.call_on(self, "get_target_info"_v);
  text += "\nIs valid: "_s + f.script(kfl_Script_scr_bool_to_string, f.call_on(self, "is_valid_target"_v));
  text += "\nIs temporary: "_s + f.script(kfl_Script_scr_bool_to_string, f["is_temporary"_v]);
  text += "\nIs enemy: "_s + f.script(kfl_Script_scr_bool_to_string, f["is_enemy"_v]);
  text += "\nCan target out of sight: "_s +
                f.script(kfl_Script_scr_bool_to_string, f["can_target_out_of_sight"_v]);
  return f.ret(text);
}

// AbstractTarget(is_temporary, is_enemy, can_target_out_of_sight, target_intention = NONE)
KFL_CONSTRUCTOR(AbstractTarget, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& is_temporary = a[0];
  kfl::Value& is_enemy = a[1];
  kfl::Value& can_target_out_of_sight = a[2];
  kfl::Value& target_intention = a[3];
  // TargetInstance and TargetObject pass their target_intention on without a default. One left out
  // there arrives undefined and becomes NONE here.
  a.default_to(3, kfl::enums::TargetIntention::NONE);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["is_temporary"_v] = is_temporary;
  f["is_enemy"_v] = is_enemy;
  f["can_target_out_of_sight"_v] = can_target_out_of_sight;
  f["target_intention"_v] = target_intention;
  return f.ret();
}

// ---------------------------------------------------------------- TargetInstance

// The distance and direction bodies that TargetObject repeats: infinity and -1 without the
// instance.
// Serves: TargetInstance.get_target_distance_3d, TargetObject.get_target_distance_3d.
static RValue* InstanceTarget_distance_3d(kfl::Frame& f, const kfl::Args& a) {
  kfl::Value instance = f["instance"_v];
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    return f.ret(f.builtin("point_distance_3d"_b, a[0], a[1], a[2], f.get(instance, "x"_v), f.get(instance, "y"_v),
                           f.get(instance, "z"_v)));
  }
  // Infinity is beyond any finite range or sight limit, so a comparison treats a vanished instance
  // as too far away and not as standing at distance 0.
  return f.ret(kAiInfinity);
}

// Serves: TargetInstance.get_target_distance_2d, TargetObject.get_target_distance_2d.
static RValue* InstanceTarget_distance_2d(kfl::Frame& f, const kfl::Args& a) {
  kfl::Value instance = f["instance"_v];
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    return f.ret(f.builtin("point_distance"_b, a[0], a[1], f.get(instance, "x"_v), f.get(instance, "y"_v)));
  }
  return f.ret(kAiInfinity);
}

// Serves: TargetInstance.get_target_direction, TargetObject.get_target_direction.
static RValue* InstanceTarget_direction(kfl::Frame& f, const kfl::Args& a) {
  kfl::Value instance = f["instance"_v];
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    return f.ret(f.builtin("point_direction"_b, a[0], a[1], f.get(instance, "x"_v), f.get(instance, "y"_v)));
  }
  // The same mark for no direction that Targeting uses for look_dir.
  return f.ret(-1.0);
}

// The position of the instance, undefined without it (a vanished instance is never read).
// Serves: TargetInstance.get_target_position, TargetObject.get_target_position.
static RValue* InstanceTarget_position(kfl::Frame& f) {
  kfl::Value instance = f["instance"_v];
  // ruling 30.2: a vanished instance is never read
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    return f.ret(f.make(kfl_Script_Vector3_code, f.get(instance, "x"_v), f.get(instance, "y"_v), f.get(instance, "z"_v)));
  }
  // Callers have to expect undefined; determine_intention tests for it before storing the
  // position.
  return f.ret(kfl::undefined());
}

// get_target_info()
KFL_METHOD(TargetInstance, AIController, get_target_info, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret("Instance, "_s + f["object_type_name"_v]);
}

// is_valid_target()
KFL_METHOD(TargetInstance, AIController, is_valid_target, 2) {
  kfl::Frame f(code, self, other, result);
  // instance is noone or a dead id when nothing is there, and both answer false. Targeting then
  // treats the target as lost.
  return f.ret(f.builtin("instance_exists"_b, f["instance"_v]));
}

// get_target_velocity(): the unit vector of the instance's last horizontal movement
KFL_METHOD(TargetInstance, AIController, get_target_velocity, 3) {
  kfl::Frame f(code, self, other, result);
  // Reads the instance directly, so call this only while is_valid_target is true, and only for
  // instances that have a mover.
  return f.ret(f.get(f.get(f["instance"_v], "mover"_v), "velocity_2d_norm"_v));
}

// get_target_position()
KFL_METHOD(TargetInstance, AIController, get_target_position, 4) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_position(f);
}

// get_target_distance_3d(x, y, z)
KFL_METHOD(TargetInstance, AIController, get_target_distance_3d, 5) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_distance_3d(f, kfl::Args(argc, argv));
}

// get_target_distance_2d(x, y)
KFL_METHOD(TargetInstance, AIController, get_target_distance_2d, 6) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_distance_2d(f, kfl::Args(argc, argv));
}

// get_target_direction(x, y)
KFL_METHOD(TargetInstance, AIController, get_target_direction, 7) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_direction(f, kfl::Args(argc, argv));
}

// TargetInstance(instance, is_temporary = false, is_enemy = true, can_target_out_of_sight = true,
//                target_intention)
KFL_CONSTRUCTOR(TargetInstance, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& instance = a[0];
  kfl::Value& is_temporary = a[1];
  kfl::Value& is_enemy = a[2];
  kfl::Value& can_target_out_of_sight = a[3];
  kfl::Value& target_intention = a[4];
  a.default_to(1, false);
  a.default_to(2, true);
  a.default_to(3, true);
  // The parent constructor fills the shared flags first. The child's methods are bound after that,
  // so they replace the base versions that throw.
  f.script(kfl_Script_AbstractTarget, is_temporary, is_enemy, can_target_out_of_sight, target_intention);
  f.inherit();
  f.bind_methods();
  f["instance"_v] = instance;
  // The name is looked up once and kept, so the debug text still works after the instance has
  // gone. The second test covers an argument that is an object index without a living instance;
  // noone matches neither and gives the name unknown.
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    f["object_type_name"_v] = f.builtin("object_get_name"_b, f.get(instance, "object_index"_v));
  } else if (kfl::truthy(f.builtin("object_exists"_b, instance))) {
    f["object_type_name"_v] = f.builtin("object_get_name"_b, instance);
  } else {
    f["object_type_name"_v] = "unknown"_s;
  }
  return f.ret();
}

// ---------------------------------------------------------------- TargetObject

// pick_random_target_instance()
KFL_METHOD(TargetObject, AIController, pick_random_target_instance, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.builtin("instance_number"_b, f["obj_ind"_v]);
  if (kfl::gt(n, 0.0)) {
    // irandom includes its upper end, so n - 1 covers every instance: with four instances the
    // index runs from 0 to 3. The pick lasts only until the next decision pass, which replaces it
    // with the nearest instance.
    f["instance"_v] = f.builtin("instance_find"_b, f["obj_ind"_v], f.builtin("irandom"_b, n - 1.0));
  } else {
    f["instance"_v] = kfl::enums::noone;
  }
  return f.ret();
}

// find_closest_target_instance(x, y, z, max_distance = infinity, exclude = noone): the limit only
// for a target that may be out of sight
KFL_METHOD(TargetObject, AIController, find_closest_target_instance, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& max_distance = a[3];
  kfl::Value& exclude = a[4];
  a.default_to(3, kAiInfinity);
  a.default_to(4, kfl::enums::noone);
  kfl::Value limit = kfl::truthy(f["can_target_out_of_sight"_v]) ? max_distance : kfl::Value(kAiInfinity);
  kfl::Value candidate =
      f.script(kfl_Script_scr_find_closest_object_3d, f["obj_ind"_v], x, y, z, limit, exclude);
  if (kfl::truthy(f.builtin("instance_exists"_b, candidate))) {
    f["instance"_v] = candidate;
  } else {
    f.builtin("show_debug_message"_b,
                    "WARN TargetObject.find_closest_target_instance: Could not find a target object of type "_s +
                        f["object_type_name"_v]);
    // noone makes is_valid_target false, so the same decision pass goes on to treat this target as
    // lost. An instance from an earlier pass is not kept.
    f["instance"_v] = kfl::enums::noone;
  }
  return f.ret();
}

// get_target_info()
KFL_METHOD(TargetObject, AIController, get_target_info, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret("Object, "_s + f["object_type_name"_v]);
}

// get_target_position()
KFL_METHOD(TargetObject, AIController, get_target_position, 4) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_position(f);
}

// get_target_distance_3d(x, y, z)
KFL_METHOD(TargetObject, AIController, get_target_distance_3d, 5) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_distance_3d(f, kfl::Args(argc, argv));
}

// get_target_distance_2d(x, y)
KFL_METHOD(TargetObject, AIController, get_target_distance_2d, 6) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_distance_2d(f, kfl::Args(argc, argv));
}

// get_target_direction(x, y)
KFL_METHOD(TargetObject, AIController, get_target_direction, 7) {
  kfl::Frame f(code, self, other, result);
  return InstanceTarget_direction(f, kfl::Args(argc, argv));
}

// TargetObject(obj_ind, is_temporary = false, is_enemy = true, can_target_out_of_sight = true,
//              target_intention)
KFL_CONSTRUCTOR(TargetObject, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& obj_ind = a[0];
  kfl::Value& is_temporary = a[1];
  kfl::Value& is_enemy = a[2];
  kfl::Value& can_target_out_of_sight = a[3];
  kfl::Value& target_intention = a[4];
  a.default_to(1, false);
  a.default_to(2, true);
  a.default_to(3, true);
  // The parent is built with noone, because an object target has no instance until the first
  // search. That leaves the type name as unknown, so the real name has to be set after this call.
  f.script(kfl_Script_TargetInstance, kfl::enums::noone, is_temporary, is_enemy, can_target_out_of_sight, target_intention);
  f.inherit();
  f.bind_methods();
  f["obj_ind"_v] = obj_ind;
  f["instance"_v] = kfl::enums::noone;
  f["object_type_name"_v] = f.builtin("object_get_name"_b, obj_ind);
  return f.ret();
}

// ---------------------------------------------------------------- TargetPosition

// get_target_info()
KFL_METHOD(TargetPosition, AIController, get_target_info, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret("Position, "_s + f.call_on(f["position"_v], "to_string"_v, true));
}

// get_target_velocity(): the class's one zero vector
KFL_METHOD(TargetPosition, AIController, get_target_velocity, 2) {
  kfl::Frame f(code, self, other, result);
  // All position targets share this vector, so a caller that changed it would give every one of
  // them a velocity.
  return f.ret(f["target_velocity"_v]);
}

// is_valid_target()
KFL_METHOD(TargetPosition, AIController, is_valid_target, 3) {
  kfl::Frame f(code, self, other, result);
  // A fixed point cannot vanish. It leaves the queue only when it is out of sight without
  // permission to be, or when the queue is cleared.
  return f.ret(true);
}

// get_target_position(): the stored vector itself
KFL_METHOD(TargetPosition, AIController, get_target_position, 4) {
  kfl::Frame f(code, self, other, result);
  // Changing the returned vector moves the target itself, so treat it as read-only.
  return f.ret(f["position"_v]);
}

// get_target_distance_3d(x, y, z)
KFL_METHOD(TargetPosition, AIController, get_target_distance_3d, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  return f.ret(f.call_on(f["position"_v], "get_distance_to_components"_v, x, y, z));
}

// get_target_distance_2d(x, y)
KFL_METHOD(TargetPosition, AIController, get_target_distance_2d, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value position = f["position"_v];
  // Height is ignored: a point straight above the owner is at distance 0 here, but not in
  // get_target_distance_3d.
  return f.ret(f.builtin("point_distance"_b, a[0], a[1], f.get(position, "x"_v), f.get(position, "y"_v)));
}

// get_target_direction(x, y)
KFL_METHOD(TargetPosition, AIController, get_target_direction, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value position = f["position"_v];
  return f.ret(f.builtin("point_direction"_b, a[0], a[1], f.get(position, "x"_v), f.get(position, "y"_v)));
}

// TargetPosition(x, y, z, is_temporary = true, can_target_out_of_sight = true): never an enemy,
// always moved to
KFL_CONSTRUCTOR(TargetPosition, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& is_temporary = a[3];
  kfl::Value& can_target_out_of_sight = a[4];
  a.default_to(3, true);
  a.default_to(4, true);
  // With is_enemy false, determine_intention takes the branch without attack ranges. The fixed
  // MOVE_TO fills the intention before any range test.
  f.script(kfl_Script_AbstractTarget, is_temporary, false, can_target_out_of_sight, kfl::enums::TargetIntention::MOVE_TO);
  f.inherit();
  // The zero vector is made by the first construction only; later ones find it already on the
  // class.
  if (f.first_run()) {
    f.set_static("target_velocity"_v, f.make(kfl_Script_Vector2_code, 0.0, 0.0));
  }
  f.bind_methods();
  f["position"_v] = f.make(kfl_Script_Vector3_code, x, y, z);
  return f.ret();
}

// ---------------------------------------------------------------- PathHandler

// find_path(grid, x1, y1, x2, y2): on success the route starts at point 1
KFL_METHOD(PathHandler, AIController, find_path, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref grid = a[0];
  kfl::Ref x1 = a[1];
  kfl::Ref y1 = a[2];
  kfl::Ref x2 = a[3];
  kfl::Ref y2 = a[4];
  kfl::Value found = f.builtin("mp_grid_path"_b, grid, f["path_ind"_v], x1, y1, x2, y2,
                               f["allowdiag"_v]);
  if (kfl::truthy(found)) {
    // Point 0 is where the route starts, which is where the owner already stands, so the first
    // goal is point 1. points_num must be set before increment_point, which checks it through
    // is_on_path. For a route of five points this ends with points_num = 5 and point = 1.
    f["point"_v] = 0.0;
    f["points_num"_v] = f.builtin("path_get_number"_b, f["path_ind"_v]);
    f.call_on(self, "increment_point"_v);
  } else {
    // A failed search also drops the previous route, so the handler never mixes old counters with
    // a new attempt.
    f.call_on(self, "clear"_v);
  }
  return f.ret(found);
}

// reverse(): the points in reverse order; point, points_num and point_position stay
KFL_METHOD(PathHandler, AIController, reverse, 2) {
  kfl::Frame f(code, self, other, result);
  f.builtin("path_reverse"_b, f["path_ind"_v]);
  return f.ret();
}

// distance_to_last_point(x, y): 0 without a route or once complete
KFL_METHOD(PathHandler, AIController, distance_to_last_point, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The 0 lets sb_path_follow treat a missing or finished route as already arrived.
  if (kfl::le(f["points_num"_v], 1.0) || kfl::truthy(f.call_on(self, "is_complete"_v))) {
    return f.ret(0.0);
  }
  kfl::Value path = f["path_ind"_v];
  kfl::Value last = f["points_num"_v] - 1.0;
  return f.ret(f.builtin("point_distance"_b, a[0], a[1], f.builtin("path_get_point_x"_b, path, last),
                         f.builtin("path_get_point_y"_b, path, last)));
}

// distance_to_next_point(x, y): infinity off the route
KFL_METHOD(PathHandler, AIController, distance_to_next_point, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(self, "is_on_path"_v))) {
    kfl::Value target = f["point_position"_v];
    return f.ret(f.builtin("point_distance"_b, a[0], a[1], f.get(target, "x"_v), f.get(target, "y"_v)));
  }
  // Infinity keeps the distance above any finite threshold: increment_point_if_close does not
  // advance, and ts_path sees that a new route is needed.
  return f.ret(std::numeric_limits<double>::infinity());
}

// distance_to_path(x, y): -1 off the route; else to the nearest place of the whole route
KFL_METHOD(PathHandler, AIController, distance_to_path, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Distances cannot be negative, so -1 marks the missing route. Note that distance_to_next_point
  // uses infinity for the same case.
  if (!kfl::truthy(f.call_on(self, "is_on_path"_v))) return f.ret(-1.0);
  kfl::Value nearest = f.script(kfl_Script_scr_find_nearest_path_position, f["path_ind"_v], a[0], a[1]);
  return f.ret(f.builtin("point_distance"_b, a[0], a[1], kfl::at(nearest, 0), kfl::at(nearest, 1)));
}

// The next route point becomes the target: point grows by one, point_position takes its x and y.
// Serves: PathHandler.increment_point_if_close, PathHandler.increment_point.
static void PathHandler_advance(kfl::Frame& f) {
  // There is no bounds check here. Both callers advance only on the route, where point is below
  // points_num - 1, so the new index is at most the last point. point_position is overwritten in
  // place, which is why get_point_position hands out a copy.
  f["point"_v] += 1.0;
  kfl::Value path = f["path_ind"_v];
  f.call_on(f["point_position"_v], "set_components"_v, f.builtin("path_get_point_x"_b, path, f["point"_v]),
            f.builtin("path_get_point_y"_b, path, f["point"_v]));
}

// increment_point_if_close(x, y, threshold = 10): a distance equal to the threshold is close
KFL_METHOD(PathHandler, AIController, increment_point_if_close, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& threshold = a[2];
  a.default_to(2, 10.0);
  // Off the route the distance is infinity, so with a finite threshold this one comparison also
  // keeps PathHandler_advance within the route.
  if (kfl::le(f.call_on(self, "distance_to_next_point"_v, x, y), threshold)) {
    PathHandler_advance(f);
    return f.ret(true);
  }
  return f.ret(false);
}

// increment_point(): only while on the route
KFL_METHOD(PathHandler, AIController, increment_point, 7) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.call_on(self, "is_on_path"_v))) {
    PathHandler_advance(f);
    return f.ret(true);
  }
  return f.ret(false);
}

// is_complete()
KFL_METHOD(PathHandler, AIController, is_complete, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f["points_num"_v];
  // With five points the route is complete at point 4. A handler without a route is not complete
  // either, because n has to be above 1.
  return f.ret(kfl::gt(n, 1.0) && kfl::ge(f["point"_v], n - 1.0));
}

// is_on_path()
KFL_METHOD(PathHandler, AIController, is_on_path, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f["points_num"_v];
  // The counterpart of is_complete: with five points, 1 to 3 are on the route and 4 is not. Both
  // answers are false when there is no route, so neither is simply the negation of the other.
  return f.ret(kfl::gt(n, 1.0) && kfl::lt(f["point"_v], n - 1.0));
}

// is_path_available()
KFL_METHOD(PathHandler, AIController, is_path_available, 10) {
  kfl::Frame f(code, self, other, result);
  // Stays true after the route is complete, until clear is called; use is_on_path to ask whether
  // there is still somewhere to go.
  return f.ret(kfl::gt(f["points_num"_v], 1.0));
}

// get_point_position(): a copy of the target
KFL_METHOD(PathHandler, AIController, get_point_position, 11) {
  kfl::Frame f(code, self, other, result);
  // PathHandler_advance rewrites the stored point and callers such as sb_path subtract from the
  // result, so sharing one vector would let each spoil the other's value.
  return f.ret(f.call_on(f["point_position"_v], "copy"_v));
}

// cleanup(): the handler's last call
KFL_METHOD(PathHandler, AIController, cleanup, 12) {
  kfl::Frame f(code, self, other, result);
  // The engine path is created in the constructor and belongs to this handler alone. It is not
  // garbage collected, and the methods that use path_ind must not be called afterwards.
  f.builtin("path_delete"_b, f["path_ind"_v]);
  return f.ret();
}

// clear(): no route; point_position keeps the last target
KFL_METHOD(PathHandler, AIController, clear, 13) {
  kfl::Frame f(code, self, other, result);
  f.builtin("path_clear_points"_b, f["path_ind"_v]);
  // With points_num at 0, is_on_path, is_complete and is_path_available all answer false. The
  // stale point_position does no harm to distance_to_next_point, which checks is_on_path first.
  f["point"_v] = -1.0;
  f["points_num"_v] = 0.0;
  return f.ret();
}

// The ground under (x, y): the height of the room's collision mesh hit by a ray straight down
// from just above the line's height, 0 where it hits nothing.
// Serves: PathHandler.draw_debug.
static kfl::Value PathHandler_ground(kfl::Frame& f, kfl::Ref x, kfl::Ref y, kfl::Ref offset) {
  // With the default offset of 1 the ray starts at height 17 and ends at -64, so a surface above
  // 17 is not found.
  kfl::Value hit = f.call_on(f.global("room_colmesh"_v), "cast_ray_ext"_v, x, y, offset + 16.0, x, y, -64.0);
  if (kfl::truthy(f.get(hit, "is_hit"_v))) return f.get(hit, "z"_v);
  return 0.0;
}

// draw_debug(offset = 1, colour = white): the route's lines over the ground
KFL_METHOD_COLD(PathHandler, AIController, draw_debug, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 1.0);
  a.default_to(1, 16777215.0);
  if (kfl::le(f["points_num"_v], 0.0)) return f.ret();
  kfl::Value path = f["path_ind"_v];
  // Each pass draws the line from point i to the next, so the last index is left out: five points
  // give four lines, and a single point gives none.
  for (kfl::Value i = 0.0; kfl::lt(i, f["points_num"_v] - 1.0); ++i) {
    kfl::Value x1 = f.builtin("path_get_point_x"_b, path, i);
    kfl::Value y1 = f.builtin("path_get_point_y"_b, path, i);
    kfl::Value x2 = f.builtin("path_get_point_x"_b, path, i + 1.0);
    kfl::Value y2 = f.builtin("path_get_point_y"_b, path, i + 1.0);
    // The offset is added to the ground height to lift the line off the surface: ground at 8 with
    // an offset of 1 gives 9. Each end has its own ray, so the line follows slopes only from point
    // to point.
    kfl::Value z1 = a[0] + PathHandler_ground(f, x1, y1, a[0]);
    kfl::Value z2 = a[0] + PathHandler_ground(f, x2, y2, a[0]);
    f.script(kfl_Script_draw_line_3d, x1, y1, z1, x2, y2, z2, a[1]);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(PathHandler, AIController, get_debug_text, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret("\nNum points path: "_s + f.builtin("string"_b, f["points_num"_v]) + "\nCurr point: "_s +
                     f.builtin("string"_b, f["point"_v]));
}

// PathHandler(allowdiag = true, kind = false, precision = 1)
KFL_CONSTRUCTOR(PathHandler, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& allowdiag = a[0];
  kfl::Value& kind = a[1];
  kfl::Value& precision = a[2];
  a.default_to(0, true);
  a.default_to(1, false);
  a.default_to(2, 1.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["allowdiag"_v] = allowdiag;
  // One engine path serves the handler for its whole life. find_path refills it and clear empties
  // it, so new routes do not create new resources.
  f["path_ind"_v] = f.builtin("path_add"_b);
  f.builtin("path_set_precision"_b, f["path_ind"_v], precision);
  f.builtin("path_set_kind"_b, f["path_ind"_v], kind);
  // The same empty state that clear produces, so a new handler reports no route until find_path
  // succeeds.
  f["point"_v] = -1.0;
  f["points_num"_v] = 0.0;
  f["point_position"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  return f.ret();
}

// ---------------------------------------------------------------- AIHordeController

// add_enemy_to_horde(instance): while there is room; members are never checked or removed
KFL_METHOD(AIHordeController, AIController, add_enemy_to_horde, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // False covers two cases, an instance that does not exist and a full horde, so the caller cannot
  // tell them apart from the result.
  if (!kfl::truthy(f.builtin("instance_exists"_b, a[0]))) return f.ret(false);
  // With the default limit of 6, an instance is accepted while the array holds up to five and
  // refused once it holds six. Nothing compares instances, so adding the same one twice takes two
  // places.
  if (kfl::lt(f.builtin("array_length"_b, f["horde_instances"_v]), f["max_enemies_in_horde"_v])) {
    f.builtin("array_push"_b, f["horde_instances"_v], a[0]);
    return f.ret(true);
  }
  return f.ret(false);
}

// function() {}: the never-started picking timer's callback
KFL_ANON(AIHordeController, AIController, pick_enemy_to_pathfind, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// AIHordeController(max_enemies_in_horde = 6, max_attackers_at_once = 2)
KFL_CONSTRUCTOR(AIHordeController, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 6.0);
  a.default_to(1, 2.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["max_enemies_in_horde"_v] = a[0];
  f["max_attackers_at_once"_v] = a[1];
  f["leader"_v] = kfl::enums::noone;
  // Starts empty and grows by array_push, so its length is the current size of the horde.
  f["horde_instances"_v] = f.builtin("array_create"_b, 0.0);
  f["ts_pick_enemy_to_pathfind"_v] =
              f.builtin("time_source_create"_b, 1.0, 2.0, 0.0, f.local_function(AIHordeController_pick_enemy_to_pathfind),
                        f.array(), -1.0);
  return f.ret();
}
