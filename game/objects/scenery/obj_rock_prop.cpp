// The object "obj_rock_prop": a rock that stands on the path-finding grid as a thin solid wall
// and blocks a strip of cells; its model stays where the room put it.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ColmeshBlock);

// Variable definitions: the rock's, and its flags again
KFL_EVENT(kfl_Object_obj_rock_prop_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_small"_v] = true;
  f["is_on_water"_v] = false;
}

// Create: the rock's model where the room put it, then the snap to the grid cell's corner, the
// wall (unless the mesh came from the cache) and the strip of blocked cells
KFL_EVENT(kfl_Object_obj_rock_prop_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value mp_controller = f.global("mp_controller"_v);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  f.builtin("event_inherited"_b);
  kfl::Value p = f.call_on(mp_controller, "align_to_grid"_v, f["x"_v], f["y"_v], f["z"_v]);
  f["x"_v] = f.get(p, "x"_v);
  f["y"_v] = f.get(p, "y"_v) + f.builtin("random_range"_b, 0.001, 0.01);
  f["z"_v] = f.get(p, "z"_v) + f.builtin("random_range"_b, 0.001, 0.01);
  if (!kfl::truthy(cache_loaded)) {
    f.call_on(colmesh, "add_shape"_v,
                    f.make(kfl_Script_ColmeshBlock_code,
                           f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v] - 10.0,
                                     0.0, 0.0, 0.0, f["sprite_width"_v] * 0.5, 4.0, 300.0)));
  }
  f.call_on(mp_controller, "add_rectangle"_v, f.get(p, "x"_v), f.get(p, "y"_v), f.get(p, "z"_v),
            f["sprite_width"_v], 4.0);
}
