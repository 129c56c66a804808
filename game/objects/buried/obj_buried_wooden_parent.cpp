// The objects "obj_buried_wooden_parent", "obj_crate" and "obj_jar": wooden containers that come
// up out of the sand holding bombs or beach balls. Each shows one random frame of its sprite for
// life; broken, it bursts particles of its kind and hands a luck-dependent handful of them
// straight into the player's weapon before it shatters like any buried object.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);
KFL_DECLARE(kfl_Script_scr_loot_number);
KFL_DECLARE(kfl_Script_scr_entity_weapon_add_ammo);

// Create: the buried object's set-up, a random frame, the ammunition kind and its particles,
// the model of that frame
KFL_EVENT(kfl_Object_obj_buried_wooden_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_index"_v] = f.builtin("irandom"_b, f["image_number"_v] - 1.0);
  kfl::Value kind = f.builtin("choose"_b, "collectible_bomb"_s, "collectible_beachball"_s);
  f["pt_collectible"_v] = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, kind);
  if (kfl::eq(kind, "collectible_bomb"_s)) {
    f["cannonball_type"_v] = kfl::asset::obj_cannonball_bomb;
  } else if (kfl::eq(kind, "collectible_beachball"_s)) {
    f["cannonball_type"_v] = kfl::asset::obj_cannonball_beachball;
  } else {
    kfl::throw_value("ERROR obj_buried_wooden_parent.create: Invalid pojectile type found: "_s +
                           f.builtin("string"_b, kind));
  }
  f.script(kfl_Script_scr_zmodel_render_queue_init, kfl::undefined(), kfl::undefined());
}

// Destroy: the loot first (particles, then the cannonballs to the player), the break last
KFL_EVENT(kfl_Object_obj_buried_wooden_parent_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value n = f.script(kfl_Script_scr_loot_number, 0.0, 5.0,
                          f.call_on(f.get(f.get(f.global("item_manager"_v), "modifiers"_v), "luck"_v), "get"_v));
  f.call_on(f["pe_general"_v], "burst_sparticles"_v, f["pt_collectible"_v], n);
  f.script(kfl_Script_scr_entity_weapon_add_ammo, kfl::asset::obj_player,
           f["cannonball_type"_v], n);
  f.builtin("event_inherited"_b);
}

// Create: one of the two crate sprites, then the container's set-up from it
KFL_EVENT(kfl_Object_obj_crate_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["sprite_index"_v] =
        f.builtin("choose"_b, kfl::asset::spr_crate_a, kfl::asset::spr_crate_b);
  f.builtin("event_inherited"_b);
}

// Create: the container's set-up, then the jar's own breaking sounds
KFL_EVENT(kfl_Object_obj_jar_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["sounds"_v], "set_sounds"_v, 2.0, kfl::asset::snd_jar_high,
            kfl::asset::snd_jar_middle, kfl::asset::snd_jar_low);
}
