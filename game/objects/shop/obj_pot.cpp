// The object "obj_pot": the cooking pot, which turns coins into health. A player who can be healed
// holds the interact input beside it for as long as the cooking sound lasts, while the pot bubbles
// and the sound plays; at the end the meal is paid, the next one costs a coin more (at most 99)
// and the player gets one hit point back. Letting go, walking off or losing the right to cook
// costs nothing. It stands on the path-finding grid as a solid block.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_align_to_grid);
KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_InteractionHandler);
KFL_DECLARE(kfl_Script_ZModelSprite);
KFL_DECLARE(kfl_Script_ColmeshBlock);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_scr_stop_sound);

// The meal: paid, the price up by one and shown, the pot back to idle, the cook healed by one
KFL_EVENT_ANON(obj_pot, Create_0, cooked, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, f.call_on(f["food_price"_v], "get"_v) * -1.0);
  f.call_on(f["food_price"_v], "add"_v, 1.0);
  f.call_on(a[1], "set_text"_v, f.builtin("string"_b, "COOK\n${0}"_s, f.call_on(f["food_price"_v], "get"_v)));
  f.call_on(f["states"_v], "set_state"_v, "default"_s);
  for (kfl::With w(f, a[0]); w.next();) {
    f.call_on(f.self(), "heal"_v, 1.0);
  }
  return f.ret();
}

// The interaction criterion: gold enough for the price
KFL_EVENT_ANON(obj_pot, Create_0, can_pay, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::ge(f.call_on(f.get(f.global("stats"_v), "gold"_v), "get"_v),
                             f.call_on(f["food_price"_v], "get"_v)));
}

// The display criterion: a cook that exists and can be healed
KFL_EVENT_ANON(obj_pot, Create_0, can_cook, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::truthy(f.builtin("instance_exists"_b, a[0])) &&
                     kfl::truthy(f.call_on(a[0], "can_actor_be_healed"_v)));
}

// The hold aborted: back to idle, nothing paid
KFL_EVENT_ANON(obj_pot, Create_0, aborted, 4) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["states"_v], "set_state"_v, "default"_s);
  return f.ret();
}

// The hold begins: cooking
KFL_EVENT_ANON(obj_pot, Create_0, hold_start, 5) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["states"_v], "set_state"_v, "cooking"_s);
  return f.ret();
}

// "default", enter: the idle pot, still
KFL_EVENT_ANON(obj_pot, Create_0, default_enter, 6) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_pot_idle;
  f["image_speed"_v] = 0.0;
  return f.ret();
}

// "cooking", enter: the pot bubbles and the cooking sound plays once at it, at its own pitch
KFL_EVENT_ANON(obj_pot, Create_0, cooking_enter, 7) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_pot_cooking;
  f["image_speed"_v] = 1.0;
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_cooking, f["x"_v],
           f["y"_v], f["z"_v], false, false, false);
  return f.ret();
}

// "cooking", leave: every voice of the cooking sound stops
KFL_EVENT_ANON(obj_pot, Create_0, cooking_leave, 8) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_stop_sound, kfl::asset::snd_cooking);
  return f.ret();
}

// Create: the static actor's, on the grid, the price from 5 up to 99, the held "start_cooking"
// for the sound's length, the two states from idle, the sprite model in the render queue, and
// the block when the collision cache did not bring it
KFL_EVENT(kfl_Object_obj_pot_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_align_to_grid);
  f["food_price"_v] = f.make(kfl_Script_Stat_code, 5.0, 99.0);
  f["interaction_handler"_v] = f.make(kfl_Script_InteractionHandler_code);
  kfl::Value text = f.builtin("string"_b, "COOK\n${0}"_s, f.call_on(f["food_price"_v], "get"_v));
  f.call_on(f["interaction_handler"_v], "add_interaction"_v, "start_cooking"_s, false, text,
            f.local_function(obj_pot_Create_0_cooked), f.local_function(obj_pot_Create_0_can_pay),
            f.local_function(obj_pot_Create_0_can_cook), f.local_function(obj_pot_Create_0_aborted),
            f.local_function(obj_pot_Create_0_hold_start),
            f.builtin("audio_sound_length"_b, kfl::asset::snd_cooking));
  f.call_on(f["states"_v], "add_state"_v, "default"_s, f.local_function(obj_pot_Create_0_default_enter));
  f.call_on(f["states"_v], "add_state"_v, "cooking"_s, f.local_function(obj_pot_Create_0_cooking_enter),
            kfl::undefined(), f.local_function(obj_pot_Create_0_cooking_leave));
  f.call_on(f["states"_v], "set_state"_v, "default"_s);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v], f["image_index"_v]);
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  if (!kfl::truthy(f.global("colmesh_cache_loaded"_v))) {
    f.call_on(f.global("room_colmesh"_v), "add_shape"_v,
                    f.make(kfl_Script_ColmeshBlock_code,
                           f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v],
                                    f["z"_v] - 4.0, 0.0, 0.0, 0.0,
                                    f.builtin("ceil"_b, f["sprite_width"_v] * 0.5), 20.0, 64.0)));
  }
}

// Step: the static actor's, then the model shows the current sprite at its frame
KFL_EVENT(kfl_Object_obj_pot_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
}

// Draw: nothing; the model in the render queue shows the pot
KFL_EVENT(kfl_Object_obj_pot_Draw_0) {
  kfl::EventFrame f(code, self, other);
}
