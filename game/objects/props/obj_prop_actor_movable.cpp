// The object "obj_prop_actor_movable": the base of everything that moves under its own mover
// (entities, cannonballs, pickups). It draws a blob shadow under itself, runs a timed state
// machine, and tracks land and water; entering water splashes and destroys it unless a
// descendant redefines that state. It has no mover until a descendant attaches one.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Shadow);
KFL_DECLARE(kfl_Script_FiniteStateMachineTimed);
KFL_DECLARE(kfl_Script_FiniteStateMachineBasic);
KFL_DECLARE(kfl_Script_scr_create_fx);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

// Variable definitions: the prop base's, then the shadow's radius that Create reads
KFL_EVENT(kfl_Object_obj_prop_actor_movable_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["shadow_radius"_v] = 4.0;
}

// The splash, entering "water": an effect and a sound on the water's surface, and the actor goes
KFL_EVENT_ANON(obj_prop_actor_movable, Create_0, splash, 1) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_create_fx, kfl::asset::spr_splash, f["x"_v], f["y"_v],
           0.0);
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_splash, f["x"_v],
           f["y"_v], 0.0);
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// Create: upright before the scaler takes its base scale; no engine motion, sand, the shadow,
// no mover yet, the timed machine with "default" and the land machine
KFL_EVENT(kfl_Object_obj_prop_actor_movable_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  f["speed"_v] = 0.0;
  f["land_type"_v] = kfl::enums::LandType::SAND;
  f["shadow"_v] = f.make(kfl_Script_Shadow_code, f["shadow_radius"_v]);
  f["mover"_v] = kfl::enums::noone;
  f["states"_v] = f.make(kfl_Script_FiniteStateMachineTimed_code);
  f.call_on(f["states"_v], "add_state"_v, "default"_s);
  f["land_states"_v] = f.make(kfl_Script_FiniteStateMachineBasic_code, "land"_s);
  f.call_on(f["land_states"_v], "add_state"_v, "water"_s,
            f.local_function(obj_prop_actor_movable_Create_0_splash));
}

// Step: the state machine, then the land machine
KFL_EVENT(kfl_Object_obj_prop_actor_movable_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["land_states"_v], "step"_v);
}

// Draw: only the shadow; the actor shows through its model or a descendant's Draw
KFL_EVENT(kfl_Object_obj_prop_actor_movable_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// Clean Up: the actor's, the mover when one was attached, the land machine
KFL_EVENT(kfl_Object_obj_prop_actor_movable_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  if (kfl::ne(f["mover"_v], kfl::enums::noone)) f.call_on(f["mover"_v], "cleanup"_v);
  f.call_on(f["land_states"_v], "cleanup"_v);
}
