// The object "obj_coin": the gold coin pickup. An animated coin that the player draws in from
// farther away than other pickups; each one collected adds a gold to the run's statistics.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ZModelSprite);

// Variable definitions: the pickup's, then a small shadow
KFL_EVENT(kfl_Object_obj_coin_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["shadow_radius"_v] = 2.0;
}

// collect_child(collector): one gold; the collector plays no part
KFL_EVENT_FUNCTION(obj_coin, Create_0, collect_child) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, 1.0);
  return f.ret();
}

// Create: the pickup's, then the coin's animation, reach, sound and collector, and its sprite
// model in the render queue
KFL_EVENT(kfl_Object_obj_coin_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value renderer = f.global("renderer"_v);
  f.builtin("event_inherited"_b);
  f["image_speed"_v] = 1.0;
  f["move_distance"_v] = 32.0;
  f["sound_pickup"_v] = kfl::asset::snd_coin;
  f["target"_v] = kfl::asset::obj_player;
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                               f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                               f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v], f["image_index"_v],
                                 matrix, f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(renderer, "model_add"_v, f["zmodel"_v]);
  f["collect_child"_v] = f.local_function(obj_coin_Create_0_collect_child);
}

// Step: the pickup's, then the model shows the current frame and bobs above the coin
KFL_EVENT(kfl_Object_obj_coin_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
  f.call_on(f["zmodel"_v], "set_position"_v, f["x"_v], f["y"_v],
            f["z"_v] + f["z_float"_v]);
}
