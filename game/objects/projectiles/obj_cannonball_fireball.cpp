// The object "obj_cannonball_fireball": the enemies' short-lived fire shot. Its model is a
// 12 by 12 surface that its own particle system fills with fire every frame; it casts no shadow.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ZModelSurface);
KFL_DECLARE(kfl_Script_ParticleSystem);
KFL_DECLARE(kfl_Script_Mover);

// Variable definitions: the base's, then its knockback, lifetime and the enemies' damage type
KFL_EVENT(kfl_Object_obj_cannonball_fireball_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["knockback"_v] = 2.0;
  f["time_to_live"_v] = 60.0;
  f["damage_type"_v] = kfl::int64(2);
}

// Create: the base's, the queued surface, the creator's particle type, a system of its own
// drawn by hand with its emitter, the mover
KFL_EVENT(kfl_Object_obj_cannonball_fireball_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSurface_code, 12.0, 12.0);
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  f["pt"_v] = f.call_on(f.global("part_controller"_v), "get_part_type"_v, f["pt_colour"_v]);
  f["ps_fire"_v] =
              f.make(kfl_Script_ParticleSystem_code, "fire "_s + f.builtin("string"_b, f["id"_v]), false);
  kfl::Value size = 2.0;
  f.call_on(f["ps_fire"_v], "create_emitter"_v, size, size, 2.0, 1.0);
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.001, 0.0, 1.0, 1.0, 0.99, 0.99, 1.5, 3.0, 1.0);
}

// The fire drawn into the surface (half width, height): a burst of one or two at the middle,
// then the system's live particles
KFL_EVENT_ANON(obj_cannonball_fireball, Draw_76, draw_fire, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["ps_fire"_v], "burst"_v, a[0], a[1] * 0.5, f["pt"_v],
                  f.builtin("irandom_range"_b, 1.0, 2.0));
  f.call_on(f["ps_fire"_v], "draw"_v);
  return f.ret();
}

// Pre-Draw: the surface filled once a frame
KFL_EVENT(kfl_Object_obj_cannonball_fireball_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["zmodel"_v], "draw_to_surface"_v, f.local_function(obj_cannonball_fireball_Draw_76_draw_fire));
}

// Draw: nothing, so no shadow
KFL_EVENT(kfl_Object_obj_cannonball_fireball_Draw_0) {
  kfl::EventFrame f(code, self, other);
}

// Clean Up: the base's, then the particle system with its emitter
KFL_EVENT(kfl_Object_obj_cannonball_fireball_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["ps_fire"_v], "cleanup"_v);
}
