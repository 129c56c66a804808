// The script file "Island": the level's island, its model and the sea around it held as frozen
// vertex buffers, drawn every frame with a rising and falling sea, the footprints left in its
// sand, and the land type of a height. The island generator's constructor is bound here too.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_construct_filename);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_vertex_buffer_write_obj);
KFL_DECLARE(kfl_Script_vertex_buffer_write_quad);
KFL_DECLARE(kfl_Script_vertex_buffer_get_bounding_box);

KFL_FILE(Island)

// add_footprint(x, y, angle = 0): the angle snapped to 16 degrees, queued for the next predraw
KFL_METHOD(Island, Island, add_footprint, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& angle = a[2];
  a.default_to(2, 0.0);
  angle = f.builtin("round"_b, angle * 0.0625) * 16.0;
  f.builtin("array_push"_b, f["footprints"_v], x, y, angle);
  return f.ret();
}

// predraw(): the queued footprints into the lasting footprint surface, whose texture the
// terrain pass samples
KFL_METHOD(Island, Island, predraw, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("surface_exists"_b, f["footprint_surface"_v]))) {
    if (kfl::eq(f.builtin("surface_get_width"_b, f["footprint_surface"_v]), f["width"_v]) &&
              kfl::eq(f.builtin("surface_get_height"_b, f["footprint_surface"_v]), f["height"_v])) {
      f.builtin("surface_set_target"_b, f["footprint_surface"_v]);
    } else {
      f.builtin("surface_resize"_b, f["footprint_surface"_v], f["width"_v], f["height"_v]);
      f.builtin("surface_set_target"_b, f["footprint_surface"_v]);
      f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
    }
  } else {
    f["footprint_surface"_v] = f.builtin("surface_create"_b, f["width"_v], f["height"_v]);
    f.builtin("surface_set_target"_b, f["footprint_surface"_v]);
    f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
  }
  kfl::Value n = f.builtin("array_length"_b, f["footprints"_v]);
  if (kfl::gt(n, 0.0)) {
    kfl::Value frames = f.builtin("sprite_get_number"_b, kfl::asset::spr_footprint) - 1.0;
    for (kfl::Value i = 0.0; kfl::lt(i, n); i += 3.0) {
      f.builtin("draw_sprite_ext"_b, kfl::asset::spr_footprint, f.builtin("irandom"_b, frames),
                      f.get_elem(self, "footprints"_v, kfl::to_int(i)), f.get_elem(self, "footprints"_v, kfl::to_int(i + 1.0)),
                      1.0, 1.0, f.get_elem(self, "footprints"_v, kfl::to_int(i + 2.0)), 16777215.0, 1.0);
    }
    f["footprints"_v] = f.array();
  }
  f.builtin("surface_reset_target"_b);
  f["footprint_texture"_v] = f.builtin("surface_get_texture"_b, f["footprint_surface"_v]);
  return f.ret();
}

// draw(): the sea level from the clock, then terrain, water over the same mesh, and the sea
// beyond the island.
// Mend: the outer sea goes through the water shader too (its noise as its texture), before the
// shader is reset; drawn flat with the default shader it met the island's water in a straight
// seam wherever the view reached past the island mesh.
KFL_METHOD(Island, Island, draw, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value time = f.game_variable("current_time"_v) * 0.02;
  f["sea_level"_v] = -8.0 + (f.builtin("dsin"_b, time + 45.0) + 1.0) * 2.5;
  f.builtin("shader_set"_b, kfl::asset::sh_island);
  f.builtin("shader_set_uniform_f"_b, f["shader_u_time"_v], time);
  f.builtin("shader_set_uniform_f_array"_b, f["shader_u_obj_min"_v], f["island_bbox_min"_v]);
  f.builtin("shader_set_uniform_f_array"_b, f["shader_u_obj_max"_v], f["island_bbox_max"_v]);
  f.builtin("texture_set_stage"_b, f["shader_u_noise"_v], f["noise_texture"_v]);
  f.builtin("texture_set_stage"_b, f["shader_u_footprints"_v], f["footprint_texture"_v]);
  f.builtin("vertex_submit"_b, f["vbuff_island"_v], kfl::enums::pr_trianglelist, f["island_texture"_v]);
  f.builtin("shader_set"_b, kfl::asset::sh_sea);
  f.builtin("shader_set_uniform_f"_b, f["shader_sea_u_time"_v], time);
  f.builtin("shader_set_uniform_f"_b, f["shader_sea_u_sealevel"_v], f["sea_level"_v]);
  f.builtin("vertex_submit"_b, f["vbuff_island"_v], kfl::enums::pr_trianglelist, f["noise_texture"_v]);
  f.builtin("vertex_submit"_b, f["vbuff_sea_ext"_v], kfl::enums::pr_trianglelist, f["noise_texture"_v]);
  f.builtin("shader_reset"_b);
  return f.ret();
}

// cleanup(): the two buffers and the footprint surface, when there is one
KFL_METHOD(Island, Island, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  f.builtin("vertex_delete_buffer"_b, f["vbuff_island"_v]);
  f.builtin("vertex_delete_buffer"_b, f["vbuff_sea_ext"_v]);
  if (kfl::truthy(f.builtin("surface_exists"_b, f["footprint_surface"_v]))) {
    f.builtin("surface_free"_b, f["footprint_surface"_v]);
  }
  return f.ret();
}

// add_to_colmesh(colmesh): the model placed by `matrix`, and the sea floor under the island's
// rectangle as two triangles
KFL_METHOD(Island, Island, add_to_colmesh, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(a[0], "add_mesh"_v, f["island_obj_filename"_v], f["matrix"_v]);
  f.call_on(a[0], "add_triangle"_v,
                  f.array(0.0, 0.0, f["seafloor_level"_v], f["width"_v], 0.0,
                          f["seafloor_level"_v], 0.0, f["height"_v], f["seafloor_level"_v]));
  f.call_on(a[0], "add_triangle"_v,
                  f.array(0.0, f["height"_v], f["seafloor_level"_v], f["width"_v],
                          f["height"_v], f["seafloor_level"_v], f["width"_v], 0.0,
                          f["seafloor_level"_v]));
  return f.ret();
}

// get_land_type(x, y, z = 0): by the rounded height alone
KFL_METHOD(Island, Island, get_land_type, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& z = a[2];
  a.default_to(2, 0.0);
  z = f.builtin("round"_b, z);
  if (kfl::ge(z, 15.0)) return f.ret(kfl::int64(kfl::enums::LandType::GRASS));
  if (kfl::ge(z, 0.0)) return f.ret(kfl::int64(kfl::enums::LandType::SAND));
  if (kfl::le(z, f["seafloor_level"_v] + 1.0)) return f.ret(kfl::int64(kfl::enums::LandType::SEA));
  return f.ret(kfl::int64(kfl::enums::LandType::SHALLOWS));
}

// is_water(x, y, z = 0)
KFL_METHOD(Island, Island, is_water, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& z = a[2];
  a.default_to(2, 0.0);
  return f.ret(kfl::lt(f.builtin("round"_b, z), 0.0));
}

// get_land_type_area(x1, y1, x2, y2): the weighted count of samples 8 apart; ties go to the type
// added first
KFL_METHOD(Island, Island, get_land_type_area, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1 = a[0];
  kfl::Ref y1 = a[1];
  kfl::Ref x2 = a[2];
  kfl::Ref y2 = a[3];
  kfl::Value queue = f.builtin("ds_priority_create"_b);
  f.builtin("ds_priority_add"_b, queue, kfl::int64(kfl::enums::LandType::GRASS), 0.0);
  f.builtin("ds_priority_add"_b, queue, kfl::int64(kfl::enums::LandType::SAND), 0.0);
  f.builtin("ds_priority_add"_b, queue, kfl::int64(kfl::enums::LandType::SEA), 0.0);
  f.builtin("ds_priority_add"_b, queue, kfl::int64(kfl::enums::LandType::SHALLOWS), 0.0);
  for (kfl::Value xx = x1; kfl::lt(xx, x2); xx += 8.0) {
    for (kfl::Value yy = y1; kfl::lt(yy, y2); yy += 8.0) {
      kfl::Value type = f.call_on(self, "get_land_type"_v, xx, yy);
      kfl::Value weight = 0.0;
      if (kfl::eq(type, kfl::int64(kfl::enums::LandType::GRASS))) {
        weight = 1.2;
      } else if (kfl::eq(type, kfl::int64(kfl::enums::LandType::SAND))) {
        weight = 1.0;
      } else if (kfl::eq(type, kfl::int64(kfl::enums::LandType::SEA))) {
        weight = 5.0;
      } else if (kfl::eq(type, kfl::int64(kfl::enums::LandType::SHALLOWS))) {
        weight = 0.9;
      }
      f.builtin("ds_priority_change_priority"_b, queue, type,
                      f.builtin("ds_priority_find_priority"_b, queue, type) + weight);
    }
  }
  kfl::Value land_type = f.builtin("ds_priority_find_max"_b, queue);
  f.builtin("ds_priority_destroy"_b, queue);
  return f.ret(land_type);
}

// get_land_string(land_type)
KFL_METHOD(Island, Island, get_land_string, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(a[0], kfl::int64(kfl::enums::LandType::GRASS))) return f.ret("grass"_s);
  if (kfl::eq(a[0], kfl::int64(kfl::enums::LandType::SAND))) return f.ret("sand"_s);
  if (kfl::eq(a[0], kfl::int64(kfl::enums::LandType::SEA))) return f.ret("sea"_s);
  if (kfl::eq(a[0], kfl::int64(kfl::enums::LandType::SHALLOWS))) return f.ret("shallows"_s);
  kfl::throw_value("ERROR island.get_land_string: Invalid land type provided"_s);
}

// get_debug_text(): four lines, each after a newline
KFL_METHOD_COLD(Island, Island, get_debug_text, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret("\nIsland file: "_s + f["island_obj_filename"_v] + "\nShallows level: "_s +
                     f.builtin("string"_b, f["shallowsfloor_level"_v]) + "\nSea level: "_s +
                     f.builtin("string"_b, f["sea_level"_v]) + "\nSea floor level: "_s +
                     f.builtin("string"_b, f["seafloor_level"_v]));
}

// load_island_data(): the model 0.1 below the collision mesh with its sea-floor quad, measured
// before it is frozen, then the outer sea quad one unit below the sea floor
KFL_METHOD(Island, Island, load_island_data, 11) {
  kfl::Frame f(code, self, other, result);
  f.builtin("show_debug_message"_b, "INFO Island.load_island_data: Starting to load island data..."_s);
  kfl::Value load_matrix =
      f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, f["seafloor_level"_v] - 0.1, 0.0, 0.0, 0.0, 1.0, 1.0,
               f.builtin("abs"_b, f["seafloor_level"_v]));
  f["vbuff_island"_v] = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, f["vbuff_island"_v], f.global("render_vertex_format"_v));
  f.script(kfl_Script_vertex_buffer_write_obj, f["vbuff_island"_v], f["island_obj_filename"_v], false,
           kfl::undefined(), kfl::undefined(), load_matrix, true);
  f.script(kfl_Script_vertex_buffer_write_quad, f["vbuff_island"_v], f["width"_v],
           f["height"_v], 0.0, 0.0, f["seafloor_level"_v], 0.0, 1.0, kfl::undefined());
  f.builtin("vertex_end"_b, f["vbuff_island"_v]);
  kfl::Value bbox = f.script(kfl_Script_vertex_buffer_get_bounding_box, f["vbuff_island"_v], kfl::undefined());
  f["island_bbox_min"_v] = f.array(kfl::at(bbox, 0), kfl::at(bbox, 1), kfl::at(bbox, 2));
  f["island_bbox_max"_v] = f.array(kfl::at(bbox, 3), kfl::at(bbox, 4), kfl::at(bbox, 5));
  f.builtin("vertex_freeze"_b, f["vbuff_island"_v]);
  f["vbuff_sea_ext"_v] = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, f["vbuff_sea_ext"_v], f.global("render_vertex_format"_v));
  f.script(kfl_Script_vertex_buffer_write_quad, f["vbuff_sea_ext"_v], f["width"_v] * 4.0,
                 f["height"_v] * 4.0, -f["width"_v], -f["height"_v],
                 f["seafloor_level"_v] - 1.0, 16756010.0, 1.0, kfl::undefined());
  f.builtin("vertex_end"_b, f["vbuff_sea_ext"_v]);
  f.builtin("vertex_freeze"_b, f["vbuff_sea_ext"_v]);
  return f.ret();
}

// Island(island_name, island_sprite, seafloor_level = -28): the shader handles and the noise
// texture looked up once for every island; loaded completely before it returns
KFL_CONSTRUCTOR(Island, Island) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& island_name = a[0];
  kfl::Value& island_sprite = a[1];
  kfl::Value& seafloor_level = a[2];
  a.default_to(2, -28.0);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("shader_u_time"_v, f.builtin("shader_get_uniform"_b, kfl::asset::sh_island, "u_time"_s));
    f.set_static("shader_u_obj_min"_v,
                 f.builtin("shader_get_uniform"_b, kfl::asset::sh_island, "u_obj_min"_s));
    f.set_static("shader_u_obj_max"_v,
                 f.builtin("shader_get_uniform"_b, kfl::asset::sh_island, "u_obj_max"_s));
    f.set_static("shader_u_noise"_v,
                 f.builtin("shader_get_sampler_index"_b, kfl::asset::sh_island, "u_noise"_s));
    f.set_static("shader_u_footprints"_v,
                 f.builtin("shader_get_sampler_index"_b, kfl::asset::sh_island, "u_footprints"_s));
    f.set_static("shader_sea_u_time"_v,
                 f.builtin("shader_get_uniform"_b, kfl::asset::sh_sea, "u_time"_s));
    f.set_static("shader_sea_u_sealevel"_v,
                 f.builtin("shader_get_uniform"_b, kfl::asset::sh_sea, "u_sealevel"_s));
    f.set_static("noise_texture"_v, f.builtin("sprite_get_texture"_b, kfl::asset::spr_noise, 0.0));
  }
  f.bind_methods();
  f["seafloor_level"_v] = seafloor_level;
  f["shallowsfloor_level"_v] = seafloor_level * 0.5;
  f["sea_level"_v] = 0.0;
  f["island_obj_filename"_v] = f.script(kfl_Script_scr_construct_filename, island_name, ".obj"_s, "islands"_s);
  f["matrix"_v] =
        f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, f["seafloor_level"_v], 0.0, 0.0, 0.0, 1.0, 1.0,
                 f.builtin("abs"_b, f["seafloor_level"_v]));
  f["width"_v] = f.builtin("sprite_get_width"_b, island_sprite);
  f["height"_v] = f.builtin("sprite_get_height"_b, island_sprite);
  f["vbuff_island"_v] = -1.0;
  f["island_bbox_min"_v] = f.builtin("array_create"_b, 3.0);
  f["island_bbox_max"_v] = f.builtin("array_create"_b, 3.0);
  f["vbuff_sea_ext"_v] = -1.0;
  f["island_texture"_v] = f.builtin("sprite_get_texture"_b, island_sprite, 0.0);
  f["footprint_surface"_v] = -1.0;
  f["footprints"_v] = f.array();
  f["footprint_texture"_v] = f.game_variable("pointer_null"_v);
  f.call_on(self, "load_island_data"_v);
  return f.ret();
}

// IslandGenerator(sprite_heightmap, sprite_sand_pattern, sprite_sand_accents, sprite_grass_areas,
//                 sprite_grass_pattern, sprite_grass_accents): noone for each optional sprite left
// out; the size is read once. Its methods are in IslandGenerator.cpp.
KFL_CONSTRUCTOR(IslandGenerator, Island) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& sprite_heightmap = a[0];
  kfl::Value& sprite_sand_pattern = a[1];
  kfl::Value& sprite_sand_accents = a[2];
  kfl::Value& sprite_grass_areas = a[3];
  kfl::Value& sprite_grass_pattern = a[4];
  kfl::Value& sprite_grass_accents = a[5];
  a.default_to(1, kfl::enums::noone);
  a.default_to(2, kfl::enums::noone);
  a.default_to(3, kfl::enums::noone);
  a.default_to(4, kfl::enums::noone);
  a.default_to(5, kfl::enums::noone);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sprite_heightmap"_v] = sprite_heightmap;
  f["sprite_sand_pattern"_v] = sprite_sand_pattern;
  f["sprite_sand_accents"_v] = sprite_sand_accents;
  f["sprite_grass_areas"_v] = sprite_grass_areas;
  f["sprite_grass_pattern"_v] = sprite_grass_pattern;
  f["sprite_grass_accents"_v] = sprite_grass_accents;
  f["width"_v] = f.builtin("sprite_get_width"_b, f["sprite_heightmap"_v]);
  f["height"_v] = f.builtin("sprite_get_height"_b, f["sprite_heightmap"_v]);
  return f.ret();
}
