// The object "obj_rock_barrier": a rock of one of the barrier sprites at random, standing as a
// tall solid square column that path-finding does not see.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ColmeshBlock);

// Variable definitions: the rock's, and its flags again
KFL_EVENT(kfl_Object_obj_rock_barrier_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_small"_v] = true;
  f["is_on_water"_v] = false;
}

// Create: a barrier sprite whatever the room gave, the rock's model of it, then the column
// (unless the mesh came from the cache)
KFL_EVENT(kfl_Object_obj_rock_barrier_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  f["sprite_index"_v] =
        f.builtin("choose"_b, kfl::asset::spr_rock_barrier_a, kfl::asset::spr_rock_barrier_b,
                  kfl::asset::spr_rock_barrier_c, kfl::asset::spr_rock_barrier_d, kfl::asset::spr_rock_barrier_e,
                  kfl::asset::spr_rock_barrier_f, kfl::asset::spr_rock_barrier_g, kfl::asset::spr_rock_barrier_h,
                  kfl::asset::spr_rock_barrier_i, kfl::asset::spr_rock_barrier_j, kfl::asset::spr_rock_barrier_k,
                  kfl::asset::spr_rock_barrier_l, kfl::asset::spr_rock_barrier_m, kfl::asset::spr_rock_barrier_n);
  f.builtin("event_inherited"_b);
  if (!kfl::truthy(cache_loaded)) {
    kfl::Value h = f.builtin("ceil"_b, f["sprite_width"_v] * 0.5);
    f.call_on(colmesh, "add_shape"_v,
                    f.make(kfl_Script_ColmeshBlock_code,
                           f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v] - 10.0,
                                     0.0, 0.0, 0.0, h, h, 300.0)));
  }
}
