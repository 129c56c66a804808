// The script file "scr_create_explosion": one blast at a point of the world. Its effects sit on
// the 16-unit height grid; every prop actor whose box meets the circle is hit once, whoever
// caused it and however high it stands.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

// Sets off one blast: it shakes the camera, throws debris, bursts three particle types from one
// shared system, adds an effect, a timed light and a sound, then damages the prop actors in reach.
// One radius, 0.67 of the explosion sprite's width, sizes the scorch region, the light and the
// damage circle. The height is rounded first; debris starts from that value, while the other
// effects build on the grid height taken from it.
KFL_DECLARE(kfl_Script_scr_create_debris);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_create_fx);
KFL_DECLARE(kfl_Script_Light2DTimed);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

KFL_FILE(scr_create_explosion)

// scr_create_explosion(x, y, z)
KFL_SCRIPT(scr_create_explosion, scr_create_explosion) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  f.call_on(f.global("camera"_v), "shake_start"_v, 30.0, 5.0);
  // Rounding comes before the grid step, so 15.6 becomes 16 and stays at grid height 16; without
  // it the floor below would give 0. A negative height goes down: -3 gives -16.
  z = f.builtin("round"_b, z);
  kfl::Value h = f.builtin("floor"_b, z * 0.0625) * 16.0;
  kfl::Value r = f.builtin("sprite_get_width"_b, kfl::asset::spr_explosion) * 0.67;
  f.script(kfl_Script_scr_create_debris, x, y, z);
  kfl::Value ps = f.call_on(f.global("spart_controller"_v), "get_system"_v, "explosion"_s);

  kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "scorch_marks"_s);
  kfl::Value pe = f.make(kfl_Script_SpartEmitter_code, ps);
  f.call_on(pe, "set_region"_v,
            f.builtin("matrix_build"_b, x, y, h, 0.0, 0.0, f.builtin("random"_b, 360.0), 1.0, 1.0, 1.0), r, r,
            0.1, 2.0, 1.0);
  f.call_on(pe, "burst_sparticles"_v, pt, f.builtin("irandom_range"_b, 200.0, 250.0));
  f.call_on(pe, "retire"_v);

  pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "smoke_explosion_grow"_s);
  pe = f.make(kfl_Script_SpartEmitter_code, ps);
  f.call_on(pe, "set_region"_v,
                  f.builtin("matrix_build"_b, x, y, h + 4.0, 0.0, 0.0, f.builtin("random"_b, 360.0), 1.0, 1.0,
                            1.0),
                  48.0, 48.0, 4.0, 3.0, 2.0);
  f.call_on(pe, "burst_sparticles"_v, pt, f.builtin("irandom_range"_b, 6.0, 8.0));
  f.call_on(pe, "retire"_v);

  pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "debris"_s);
  pe = f.make(kfl_Script_SpartEmitter_code, ps);
  f.call_on(pe, "set_region"_v,
                  f.builtin("matrix_build"_b, x, y, h + 16.0, 0.0, 0.0, f.builtin("random"_b, 360.0), 1.0, 1.0,
                            1.0),
                  16.0, 16.0, 8.0, 1.0, 1.0);
  f.call_on(pe, "burst_sparticles"_v, pt, f.builtin("irandom_range"_b, 10.0, 15.0));
  f.call_on(pe, "retire"_v);

  f.script(kfl_Script_scr_create_fx, kfl::asset::spr_explosion, x, y, h);
  kfl::Value light = f.make(kfl_Script_Light2DTimed_code, 1.0, 0.55, 969215.0, 0.0, 0.0, false, r * 2.0, 0.5);
  f.call_on(f.global("lighting"_v), "add_light_timed"_v, light, x, y, h);
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_explosion, x, y, h);

  // The script owns this list and ds lists are not garbage collected, so the destroy below stands
  // outside the test on n and also runs when nothing was found.
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value n = f.builtin("collision_circle_list"_b, x, y, r, kfl::asset::obj_prop_actor,
                           false, false, list, false);
  if (kfl::gt(n, 0.0)) {
    // The ids were collected before the first hit, so whatever a hit does to an actor cannot
    // change n or shift the indices.
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      f.call_on(f.builtin("ds_list_find_value"_b, list, i), "actor_take_damage_type"_v, 0.0);
    }
  }
  f.builtin("ds_list_destroy"_b, list);
  return f.ret();
}
