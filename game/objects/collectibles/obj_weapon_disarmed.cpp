// The object "obj_weapon_disarmed": a weapon lying flat on the ground after an enemy lost it,
// shown by the weapon's disarm sprite. The nearest enemy pulls it in; the one that reaches it
// takes it back when it is unarmed and not invincible, and otherwise it is lost.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);

// Variable definitions: the pickup's, then lying flat
KFL_EVENT(kfl_Object_obj_weapon_disarmed_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
}

// collect_child(collector): the very weapon back to an unarmed, vulnerable enemy, which must wait
// a whole cooldown before it strikes with it
KFL_EVENT_FUNCTION(obj_weapon_disarmed, Create_0, collect_child) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (kfl::With w(f, a[0]); w.next();) {
    if (kfl::truthy(f.call_on(f["hp"_v], "is_invincible"_v))) return f.ret();
    if (!kfl::is_undefined(f["weapon"_v])) return f.ret();
    f["weapon"_v] = f.get(f.other(), "weapon"_v);
    f.call_on(f.get(f["weapon"_v], "cooldown"_v), "reset"_v);
  }
  return f.ret();
}

// Create: the disarm sprite before the pickup's Create, so that the capsule fits it; then
// unscaled, enemies as collectors with a longer reach, and the frame's shared model lifted by
// half the sprite's height
KFL_EVENT(kfl_Object_obj_weapon_disarmed_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["sprite_index"_v] = f.get(f["weapon"_v], "disarm_sprite"_v);
  f["image_index"_v] = 0.0;
  f.builtin("event_inherited"_b);
  f["image_yscale"_v] = 1.0;
  f["target"_v] = kfl::asset::obj_enemy_parent;
  f["move_distance"_v] = 40.0;
  f["pick_up_distance"_v] = 33.0;
  kfl::Value h = f.builtin("floor"_b, f["sprite_height"_v] * 0.5);
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, 0.0, h, 1.0 - h);
  f.script(kfl_Script_scr_zmodel_render_queue_init, matrix);
  f["collect_child"_v] = f.local_function(obj_weapon_disarmed_Create_0_collect_child);
}

// Step: the pickup's, then the model at the weapon, without the bob
KFL_EVENT(kfl_Object_obj_weapon_disarmed_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// Draw: the shadow only while the weapon is in the air
KFL_EVENT(kfl_Object_obj_weapon_disarmed_Draw_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v))) {
    f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
  }
}
