// The stand-in events of the actor components' game (ActorHarness.h): prop actors that record
// every actor_take_damage_type call and answer with their health's take_damage_type, and a
// speech bubble with the members, the four methods and the Step and Destroy behaviour the
// bubble scripts rely on, its scaler reduced to two flags and a squish count.
#include <gtest/gtest.h>

#include "game/scripts/actors/ActorHarness.h"

KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_HealthConfigDefault);
KFL_DECLARE(kfl_Script_Mover);

namespace actor_testing {

// actor_take_damage_type(damage_type, bonus = 0): the health's answer; calls and answers kept
KFL_FN(kfl_Script_t_actor_take_damage_type) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  f.builtin("array_push"_b, f["t_damage_calls"_v], f.array(a[0], a[1]));
  Value taken = f.call_on(f["hp"_v], "take_damage_type"_v, a[0], a[1]);
  f["t_last_result"_v] = taken;
  return f.ret(taken);
}

static void Actor_PreCreate(kfl::EventFrame& f, CInstance* self) { f.set(self, "z"_v, 0.0); }
// The prop actor's own: the null health and no mover; its children replace them.
static void Actor_Create(kfl::EventFrame& f, CInstance* self, bool hurtable, bool moving) {
  f.set(self, "t_damage_calls"_v, f.builtin("array_create"_b, 0.0));
  f.set(self, "actor_take_damage_type"_v, f.local_function(kfl_Script_t_actor_take_damage_type));
  f.set(self, "hp"_v,
        hurtable ? f.make(kfl_Script_HealthConfig_code, 5.0, 5.0) : f.make(kfl_Script_HealthConfigDefault_code));
  f.set(self, "mover"_v, moving ? f.make(kfl_Script_Mover_code) : Value(-4.0));
}

KFL_EVENT(kfl_Object_obj_t_probe_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_actor_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_actor_Create_0) {
  kfl::EventFrame f(code, self, other);
  Actor_Create(f, self, false, false);
}
KFL_EVENT(kfl_Object_obj_t_actor_movable_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_actor_movable_Create_0) {
  kfl::EventFrame f(code, self, other);
  Actor_Create(f, self, true, false);
}
KFL_EVENT(kfl_Object_obj_t_movable_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_movable_Create_0) {
  kfl::EventFrame f(code, self, other);
  Actor_Create(f, self, true, true);
}
KFL_EVENT(kfl_Object_obj_t_actor_static_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_actor_static_Create_0) {
  kfl::EventFrame f(code, self, other);
  Actor_Create(f, self, true, false);
}
// The shot: its own damage and push, to which a launch adds.
KFL_EVENT(kfl_Object_obj_t_shot_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
  f["bonus_damage"_v] = 1.0;
  f["knockback"_v] = 2.0;
}
KFL_EVENT(kfl_Object_obj_t_shot_Create_0) {
  kfl::EventFrame f(code, self, other);
  Actor_Create(f, self, true, true);
}

// ---------------------------------------------------------------- the speech bubble

// The scaler's big_squish(): counted
KFL_FN(kfl_Script_t_scaler_big_squish) {
  kfl::Frame f(code, self, other, result);
  f["squishes"_v] += 1.0;
  return f.ret();
}
// is_speech_bubble_appeared(): appeared and not leaving
KFL_FN(kfl_Script_t_bubble_is_appeared) {
  kfl::Frame f(code, self, other, result);
  Value scaler = f["scaler"_v];
  return f.ret(kfl::truthy(f.get(scaler, "appeared"_v)) && !kfl::truthy(f.get(scaler, "disappeared"_v)));
}
// speech_bubble_set_disappear_time(time_to_live = 1): whole seconds, at least a frame's
KFL_FN(kfl_Script_t_bubble_set_disappear_time) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  f["time_to_live"_v] = f.builtin("ceil"_b, f.builtin("max"_b, 0.01666666666, a[0]));
  f["t_disappear_sets"_v] += 1.0;
  return f.ret();
}
// speech_bubble_disappear_instantly()
KFL_FN(kfl_Script_t_bubble_disappear_instantly) {
  kfl::Frame f(code, self, other, result);
  f["time_to_live"_v] = -1.0;
  f.set(f["scaler"_v], "disappeared"_v, true);
  return f.ret();
}
// calculate_speech_bubble_size(): counted, with the content it measured
KFL_FN(kfl_Script_t_bubble_calculate_size) {
  kfl::Frame f(code, self, other, result);
  f["t_size_calls"_v] += 1.0;
  f["t_size_of"_v] = f["content"_v];
  return f.ret();
}

KFL_EVENT(kfl_Object_obj_t_actor_bubble_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  Actor_PreCreate(f, self);
}
KFL_EVENT(kfl_Object_obj_t_actor_bubble_Create_0) {
  kfl::EventFrame f(code, self, other);
  Value scaler = f.builtin("json_parse"_b, "{\"appeared\": false, \"disappeared\": false, \"squishes\": 0}"_s);
  Value method;
  MakeMethodValue(method.raw(), kfl_Script_t_scaler_big_squish, nullptr);
  f.set(scaler, "big_squish"_v, f.builtin("method"_b, scaler, method));
  f["scaler"_v] = scaler;
  f["t_disappear_sets"_v] = 0.0;
  f["t_size_calls"_v] = 0.0;
  f["is_speech_bubble_appeared"_v] = f.local_function(kfl_Script_t_bubble_is_appeared);
  f["speech_bubble_set_disappear_time"_v] = f.local_function(kfl_Script_t_bubble_set_disappear_time);
  f["speech_bubble_disappear_instantly"_v] = f.local_function(kfl_Script_t_bubble_disappear_instantly);
  f["calculate_speech_bubble_size"_v] = f.local_function(kfl_Script_t_bubble_calculate_size);
  f.call_on(self, "calculate_speech_bubble_size"_v);
  if (kfl::gt(f["time_to_live"_v], -1.0))
    f.call_on(self, "speech_bubble_set_disappear_time"_v, f["time_to_live"_v]);
}
// Follows the owner; gone once its scaler has disappeared.
KFL_EVENT(kfl_Object_obj_t_actor_bubble_Step_0) {
  kfl::EventFrame f(code, self, other);
  Value owner = f["owner"_v];
  if (kfl::truthy(f.builtin("instance_exists"_b, owner))) {
    f["x"_v] = f.get(owner, "x"_v) + f["relative_x"_v];
    f["y"_v] = f.get(owner, "y"_v) + f["relative_y"_v];
    f["z"_v] = f.get(owner, "z"_v) + f["relative_z"_v];
  }
  if (kfl::truthy(f.get(f["scaler"_v], "disappeared"_v))) f.builtin("instance_destroy"_b);
}
KFL_EVENT(kfl_Object_obj_t_actor_bubble_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  Value owner = f["owner"_v];
  if (kfl::truthy(f.builtin("instance_exists"_b, owner))) f.set(owner, "speech_bubble"_v, -4.0);
}

}  // namespace actor_testing
