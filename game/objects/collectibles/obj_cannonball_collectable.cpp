// The object "obj_cannonball_collectable": one special cannonball lying in the world, a beach
// ball or a bomb drawn at random. The player who collects it gets one shot of that kind in the
// cannon; the bomb carries a burning fuse that follows it and is put out when it goes.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);

// Variable definitions: the pickup's, then no kind yet
KFL_EVENT(kfl_Object_obj_cannonball_collectable_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["cannonball_type"_v] = kfl::enums::noone;
}

// collect_child(collector): one shot of the kind into a ranged weapon; false without one
KFL_EVENT_FUNCTION(obj_cannonball_collectable, Create_0, collect_child) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value type = f["cannonball_type"_v];
  for (kfl::With w(f, a[0]); w.next();) {
    if (kfl::is_undefined(f["weapon"_v]) ||
              kfl::ne(f.builtin("instanceof"_b, f["weapon"_v]), "WeaponRanged"_s)) {
      return f.ret(false);
    }
    f.call_on(f["weapon"_v], "add_ammo"_v, type, 1.0);
    return f.ret(true);
  }
  return f.ret();
}

// Create: the kind and its sprite (the bomb's fuse with it) before the pickup's Create, so that
// the capsule fits the sprite; then the frame's shared model, the player as collector, a held
// frame and the reward
KFL_EVENT(kfl_Object_obj_cannonball_collectable_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value spart = f.global("spart_controller"_v);
  f["cannonball_type"_v] = f.builtin("choose"_b, kfl::asset::obj_cannonball_beachball,
                                             kfl::asset::obj_cannonball_bomb);
  kfl::Value kind = f["cannonball_type"_v];
  if (kfl::eq(kind, kfl::asset::obj_cannonball_beachball)) {
    f["sprite_index"_v] = kfl::asset::spr_pickup_beachball;
  } else if (kfl::eq(kind, kfl::asset::obj_cannonball_bomb)) {
    f["sprite_index"_v] = kfl::asset::spr_pickup_bomb;
    f["sprite_top"_v] = f["z"_v] + f["sprite_height"_v];
    f["pe_fire"_v] = f.make(kfl_Script_SpartEmitter_code, f.call_on(spart, "get_system"_v, "fire"_s));
    f.call_on(f["pe_fire"_v], "set_region"_v,
                    f.builtin("matrix_build"_b, f["x"_v], f["y"_v] - 7.0, f["sprite_top"_v],
                              0.0, 0.0, 0.0, 1.0, 1.0, 1.0),
                    2.0, 2.0, 1.0, 2.0, 1.0);
    f.call_on(f["pe_fire"_v], "stream"_v, f.call_on(spart, "get_parttype"_v, "flames_small"_s), 32.0);
    f.call_on(f["pe_fire"_v], "set_dynamic"_v, true);
  } else {
    kfl::throw_value("ERROR obj_cannonball_collectible: Invalid cannonball type provided: "_s +
                           f.builtin("string"_b, f["cannonball_type"_v]));
  }
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_zmodel_render_queue_init);
  f["target"_v] = kfl::asset::obj_player;
  f["image_speed"_v] = 0.0;
  f["collect_child"_v] = f.local_function(obj_cannonball_collectable_Create_0_collect_child);
}

// Step: the pickup's, then the model bobs at the pickup; a bomb's fuse follows above the
// sprite's top without the bob
KFL_EVENT(kfl_Object_obj_cannonball_collectable_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_position"_v, f["x"_v], f["y"_v],
            f["z"_v] + f["z_float"_v]);
  if (kfl::eq(f["cannonball_type"_v], kfl::asset::obj_cannonball_bomb)) {
    f.call_on(f["pe_fire"_v], "set_position"_v, f["x"_v] - 4.0, f["y"_v] + 1.0,
              f["z"_v] + f.builtin("sprite_get_height"_b, f["sprite_index"_v]) + 4.0);
  }
}

// Destroy: the prop's (the model leaves the queue); a bomb's fuse stops and is retired
KFL_EVENT(kfl_Object_obj_cannonball_collectable_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  if (kfl::eq(f["cannonball_type"_v], kfl::asset::obj_cannonball_bomb)) {
    f.call_on(f["pe_fire"_v], "stop_stream"_v);
    f.call_on(f["pe_fire"_v], "retire"_v, true);
  }
}
