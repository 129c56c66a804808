// The object "obj_grass_area": an area that scatters plant models over itself when the level
// starts. Candidates come from one of four placement modes; those inside the room with collision
// geometry near the area's height become shallows plants, or on sand now and then a stack.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_is_between);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_percent_chance);
KFL_DECLARE(kfl_Script_scr_poisson_create_simple);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);
KFL_DECLARE(kfl_Script_ZModelSpriteStack);

// Variable definitions: the static prop's, then the placement
KFL_EVENT(kfl_Object_obj_grass_area_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["grass_number"_v] = 50.0;
  f["grass_radius"_v] = 6.0;
  f["grass_mode"_v] = kfl::int64(3);
  f["is_obstacle"_v] = false;
}

// func_populate_grass(): a new array of the models of the candidates that passed
KFL_EVENT_ANON(obj_grass_area, Create_0, func_populate_grass, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  kfl::Value island_ = f.global("island"_v);
  kfl::Value points;
  kfl::Value count;
  if (kfl::eq(f["grass_mode"_v], 3.0)) {
    points = f.script(kfl_Script_scr_poisson_create_simple, f["sprite_width"_v], f["sprite_height"_v],
                      f["grass_radius"_v], f["grass_number"_v]);
    count = f.builtin("array_length"_b, points);
  } else {
    points = f.array();
    count = f["grass_number"_v];
  }
  f["grass_zmodels"_v] = f.array();
  kfl::Value i = 0.0;
  for (int32_t pass = kfl::to_int(count); pass > 0; --pass) {  // repeat truncates
    kfl::Value px = f["x"_v];
    kfl::Value py = f["y"_v];
    kfl::Value mode = f["grass_mode"_v];
    if (kfl::eq(mode, 0.0)) {
      px = f.builtin("random_range"_b, 0.0, f.game_variable("room_width"_v));
      py = f.builtin("random_range"_b, 0.0, f.game_variable("room_height"_v));
    } else if (kfl::eq(mode, 1.0)) {
      kfl::Value d = f.builtin("irandom"_b, f["grass_radius"_v]);
      kfl::Value angle = f.builtin("irandom"_b, 360.0);
      px = f["x"_v] + f.builtin("lengthdir_x"_b, d, angle);
      py = f["y"_v] + f.builtin("lengthdir_y"_b, d, angle);
    } else if (kfl::eq(mode, 2.0)) {
      px = f.builtin("random_range"_b, f["bbox_left"_v], f["bbox_right"_v]);
      py = f.builtin("random_range"_b, f["bbox_top"_v], f["bbox_bottom"_v]);
    } else if (kfl::eq(mode, 3.0)) {
      px = f["x"_v] + kfl::at(kfl::at(points, kfl::to_int(i)), 0);
      py = f["y"_v] + kfl::at(kfl::at(points, kfl::to_int(i)), 1);
    }
    if (kfl::truthy(f.script(kfl_Script_scr_is_between, px, 0.0, f.game_variable("room_width"_v))) &&
              kfl::truthy(f.script(kfl_Script_scr_is_between, py, 0.0, f.game_variable("room_height"_v)))) {
      if (kfl::truthy(f.call_on(colmesh, "is_ray_intersection"_v, px, py, f["z"_v] + 8.0, px, py,
                                      f["z"_v] - 8.0))) {
        kfl::Value land_type = f.call_on(island_, "get_land_type"_v, px, py, f["z"_v]);
        if (kfl::eq(land_type, kfl::enums::LandType::SHALLOWS)) {
          f.builtin("array_push"_b, f["grass_zmodels"_v],
                    f.make(kfl_Script_ZModelBufferSprite_code, kfl::asset::spr_plant,
                           kfl::undefined(),
                           f.script(kfl_Script_scr_matrix_build, px, py, f["z"_v], 45.0, 0.0, 0.0, 1.0, 1.0,
                                    1.0)));
        } else if (kfl::eq(land_type, kfl::enums::LandType::SAND)) {
          if (kfl::truthy(f.script(kfl_Script_scr_percent_chance, 10.0))) {
            f.builtin("array_push"_b, f["grass_zmodels"_v],
                      f.make(kfl_Script_ZModelSpriteStack_code, kfl::asset::spr_plant_stack,
                             f.script(kfl_Script_scr_matrix_build, px, py, f["z"_v], 0.0, 0.0, 0.0, 1.0,
                                      1.0, 1.0)));
          }
        }
      }
    }
    i += 1.0;
  }
  return f.ret(f["grass_zmodels"_v]);
}

// Create: the static prop's, then the method bound to the area (the level start calls it)
KFL_EVENT(kfl_Object_obj_grass_area_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["func_populate_grass"_v] = f.local_function(obj_grass_area_Create_0_func_populate_grass);
}
