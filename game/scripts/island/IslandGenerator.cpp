// The methods of IslandGenerator, of the script file "Island" (whose body binds its constructor
// in its place): the island texture painted from the sand and grass sprites, the land-type grid
// of the painted height map, the CPU copy of the height map with its two samplers, and the
// terrain mesh. Each writes its files into the save area and announces them in a message box.
#include "game/scripts/foundation/enums.h"
#include "game/scripts/island/IslandGenerator.h"

// Bakes the source sprites into island assets, each step working at the pixel size of the height
// map. The height map is drawn on a surface and copied into a CPU buffer; the land-type grid
// classifies raw pixels of that copy, while the mesh turns their brightness into heights through
// the area sampler, which reads through the point sampler. The ground texture is painted
// separately, on surfaces alone. The sprites, width and height set by the constructor are the
// shared state and are only read here, so the three generate methods can run in any order. Both
// pixel readers compute offsets from width, so they fit only a buffer made at that width.
KFL_DECLARE(kfl_Script_scr_construct_filename);
KFL_DECLARE(kfl_Script_scr_poisson_create_simple);
KFL_DECLARE(kfl_Script_buffer_create_surface);
KFL_DECLARE(kfl_Script_buffer_save_compressed);
KFL_DECLARE(kfl_Script_buffer_export_obj);
KFL_DECLARE(kfl_Script_vertex_buffer_export);
KFL_DECLARE(kfl_Script_vertex_buffer_write_triangle);
KFL_DECLARE(kfl_Script_vertex_buffer_write_quad);
KFL_DECLARE(kfl_Script_Vector3);

// The land-data write error, its land type named from a table of its own (the generator has no
// land-type names of its own).
// Serves: IslandGenerator.generate_land_data.
kfl::Value IslandGenerator_land_write_error(kfl::Frame& f, kfl::Ref i, kfl::Ref j, kfl::Ref land_type) {
  // The land type itself is the index, so the names have to stand in the order of the LandType
  // values; a reordered enum would put the wrong name into the message.
  kfl::Value land_names = f.array("grass"_s, "sand"_s, "sea"_s, "shallows"_s);
  return "ERROR IslandGenerator.generate_land_data: Writing to land type buffer encountered an error at grid position: ("_s +
               f.builtin("string"_b, i) + ", "_s + f.builtin("string"_b, j) + "), land type: "_s +
               kfl::at(land_names, kfl::to_int(land_type));
}

// generate_island_texture(save_png = true, save_sbuff = false): sand ground, sand accents, then
// the grass cut out along the grass areas (or their flat silhouette)
KFL_METHOD(IslandGenerator, Island, generate_island_texture, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, true);
  a.default_to(1, false);
  kfl::Value name;
  // The file name is built from the sand pattern and the grass areas only: a pattern spr_a without
  // grass areas gives "spr_a-nograss". Runs that differ only in accents, grass pattern or height
  // map therefore share a name.
  if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_sand_pattern"_v]))) {
    name = f.builtin("sprite_get_name"_b, f["sprite_sand_pattern"_v]);
  } else {
    name = "nopattern"_s;
  }
  name = name + "-"_s;
  if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_grass_areas"_v]))) {
    name = name + f.builtin("sprite_get_name"_b, f["sprite_grass_areas"_v]);
  } else {
    name = name + "nograss"_s;
  }
  kfl::Value surface = f.builtin("surface_create"_b, f["width"_v], f["height"_v]);
  f.builtin("surface_set_target"_b, surface);
  // A new surface has undefined contents, so it is cleared before anything is drawn on it.
  f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
  if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_sand_pattern"_v]))) {
    kfl::Value pw = f.builtin("sprite_get_width"_b, f["sprite_sand_pattern"_v]);
    kfl::Value ph = f.builtin("sprite_get_height"_b, f["sprite_sand_pattern"_v]);
    // Tiles step by the pattern's own size until they pass the edge, and the surface clips the
    // overhang: a width of 100 with a pattern 32 wide draws at 0, 32, 64 and 96. The positions are
    // those of the sprite's origin, so cover from the corner relies on a top-left origin.
    for (kfl::Value xx = 0.0; kfl::lt(xx, f["width"_v]); xx += pw) {
      for (kfl::Value yy = 0.0; kfl::lt(yy, f["height"_v]); yy += ph) {
        f.builtin("draw_sprite_ext"_b, f["sprite_sand_pattern"_v], 0.0, xx, yy, 1.0, 1.0, 0.0, 12311535.0, 1.0);
      }
    }
  } else {
    // The flat fill uses the same colour that tints the pattern above; change the two together.
    f.builtin("draw_clear_alpha"_b, 12311535.0, 1.0);
  }
  // Stays 0 when the accents were left out, which skips the whole scattering step.
  kfl::Value n = 0.0;
  if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_sand_accents"_v]))) {
    n = f.builtin("sprite_get_number"_b, f["sprite_sand_accents"_v]);
  }
  if (kfl::gt(n, 0.0)) {
    // The larger side plus one, so the distance follows the sprite whichever way it is longer: an
    // accent of 12 by 20 gives 21.
    kfl::Value spacing = f.builtin("max"_b, f.builtin("sprite_get_width"_b, f["sprite_sand_accents"_v]),
                                         f.builtin("sprite_get_height"_b, f["sprite_sand_accents"_v])) + 1.0;
    kfl::Value wanted = f.builtin("irandom_range"_b, 400.0, 450.0);
    kfl::Value points = f.script(kfl_Script_scr_poisson_create_simple, f["width"_v], f["height"_v],
                                 spacing, wanted);
    // Runs over the points that came back, not over the number asked for, so a shorter result is
    // no problem.
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, points)); ++i) {
      kfl::Value point = kfl::at(points, kfl::to_int(i));
      // irandom includes its upper bound, hence n - 1: five frames give 0 to 4.
      f.builtin("draw_sprite_ext"_b, f["sprite_sand_accents"_v], f.builtin("irandom"_b, n - 1.0),
                      kfl::at(point, 0), kfl::at(point, 1), 1.0, 1.0, 0.0, 16777215.0, 1.0);
    }
  }
  // -1 stands for "not created". surface_exists is false for it, so the later checks and frees
  // work whichever of the two surfaces was made.
  kfl::Value grass_surface = -1.0;
  kfl::Value mask_surface = -1.0;
  // The grass layer needs both sprites: without areas there is nothing to cut it along, and
  // without a pattern the areas are painted as a flat silhouette instead.
  if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_grass_areas"_v])) &&
            kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_grass_pattern"_v]))) {
    grass_surface = f.builtin("surface_create"_b, f["width"_v], f["height"_v]);
    // Targets form a stack, so the ground surface is popped before the grass surface is set. This
    // keeps one target active at a time, and a single reset at the end is enough.
    f.builtin("surface_reset_target"_b);
    f.builtin("surface_set_target"_b, grass_surface);
    f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
    kfl::Value pw = f.builtin("sprite_get_width"_b, f["sprite_grass_pattern"_v]);
    kfl::Value ph = f.builtin("sprite_get_height"_b, f["sprite_grass_pattern"_v]);
    for (kfl::Value xx = 0.0; kfl::lt(xx, f["width"_v]); xx += pw) {
      for (kfl::Value yy = 0.0; kfl::lt(yy, f["height"_v]); yy += ph) {
        f.builtin("draw_sprite_ext"_b, f["sprite_grass_pattern"_v], 0.0, xx, yy, 1.0, 1.0, 0.0, 3974515.0, 1.0);
      }
    }
    // Drawn on the grass surface rather than on the ground, so the accents are cut along the grass
    // areas together with the pattern.
    if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_grass_accents"_v]))) {
      kfl::Value spacing =
          f.builtin("max"_b, f.builtin("sprite_get_width"_b, f["sprite_grass_accents"_v]),
                    f.builtin("sprite_get_height"_b, f["sprite_grass_accents"_v])) + 1.0;
      kfl::Value wanted = f.builtin("irandom_range"_b, 10000.0, 11000.0);
      kfl::Value points = f.script(kfl_Script_scr_poisson_create_simple, f["width"_v],
                                   f["height"_v], spacing, wanted);
      for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, points)); ++i) {
        kfl::Value point = kfl::at(points, kfl::to_int(i));
        f.builtin("draw_sprite_ext"_b, f["sprite_grass_accents"_v],
                        f.builtin("irandom"_b, f.builtin("sprite_get_number"_b, f["sprite_grass_accents"_v]) - 1.0),
                        kfl::at(point, 0), kfl::at(point, 1), 1.0, 1.0, 0.0, 16777215.0, 1.0);
      }
    }
    f.builtin("surface_reset_target"_b);
    // The ground becomes the target again, as the code below expects to find it whether or not a
    // grass layer was painted.
    f.builtin("surface_set_target"_b, surface);
  }
  if (kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_grass_areas"_v]))) {
    f.builtin("surface_reset_target"_b);
    mask_surface = f.builtin("surface_create"_b, f["width"_v], f["height"_v]);
    f.builtin("surface_set_target"_b, mask_surface);
    f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
    // Fog with start and end at 0 replaces the colour of every drawn pixel but keeps its alpha,
    // which turns the areas sprite into a silhouette in the grass tint. It is global GPU state and
    // has to be switched off before the next draw.
    f.builtin("gpu_set_fog"_b, true, 3974515.0, 0.0, 0.0);
    f.builtin("draw_sprite_ext"_b, f["sprite_grass_areas"_v], 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0);
    f.builtin("gpu_set_fog"_b, false, 0.0, 0.0, 0.0);
    if (kfl::truthy(f.builtin("surface_exists"_b, grass_surface))) {
      // The incoming grass is multiplied by the alpha already in the mask, and the old mask
      // content by zero. Where the mask alpha is 1 the grass replaces the silhouette, where it is
      // 0 the result is fully transparent.
      f.builtin("gpu_set_blendmode_ext"_b, kfl::enums::bm_dest_alpha, kfl::enums::bm_zero);
      f.builtin("draw_surface"_b, grass_surface, 0.0, 0.0);
      // Normal blending has to be back before the mask is laid over the sand, or its transparent
      // parts would overwrite the ground.
      f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);
    }
    f.builtin("surface_reset_target"_b);
    f.builtin("surface_set_target"_b, surface);
    f.builtin("draw_surface"_b, mask_surface, 0.0, 0.0);
  }
  f.builtin("surface_reset_target"_b);
  // Both helpers are freed only now, when neither is a render target and their content is already
  // in the ground surface.
  if (kfl::truthy(f.builtin("surface_exists"_b, grass_surface))) f.builtin("surface_free"_b, grass_surface);
  if (kfl::truthy(f.builtin("surface_exists"_b, mask_surface))) f.builtin("surface_free"_b, mask_surface);
  // The surface stays alive through both optional saves, since each reads it; it is freed after
  // them.
  if (kfl::truthy(a[1])) {
    kfl::Value path = f.script(kfl_Script_scr_construct_filename, name, ".sbuff"_s, f.game_variable("game_save_id"_v));
    kfl::Value buffer = f.script(kfl_Script_buffer_create_surface, surface);
    f.script(kfl_Script_buffer_save_compressed, buffer, path);
    f.builtin("buffer_delete"_b, buffer);
    f.builtin("show_message"_b,
                    "INFO IslandGenerator.generate_island_texture: Successfully created and saved island drawing texture to file with name: "_s +
                        path);
  }
  if (kfl::truthy(a[0])) {
    kfl::Value path = f.script(kfl_Script_scr_construct_filename, name, ".png"_s, f.game_variable("game_save_id"_v));
    f.builtin("surface_save"_b, surface, path);
    f.builtin("show_message"_b,
                    "INFO IslandGenerator.generate_island_texture: Successfully created and saved island drawing texture to file with name: "_s +
                        path);
  }
  if (kfl::truthy(f.builtin("surface_exists"_b, surface))) f.builtin("surface_free"_b, surface);
  return f.ret();
}

// The colour classifier of generate_land_data, bound to the generator: (colours, px, py) -> the
// land type of the pixel; alpha plays no part
KFL_METHOD_ANON(IslandGenerator, Island, generate_land_data, get_colour_type, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref colours = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  // Rows follow each other at 4 bytes a pixel: with a width of 100, pixel (3, 2) lies at 4 * (3 +
  // 200) = 812.
  kfl::Value offset = 4.0 * (px + py * f["width"_v]);
  // The four bytes are read as one number with alpha in the top byte, which the three channel
  // functions below ignore.
  kfl::Value colour = f.builtin("buffer_peek"_b, colours, offset, kfl::enums::buffer_u32);
  kfl::Value r = f.builtin("colour_get_red"_b, colour);
  kfl::Value g = f.builtin("colour_get_green"_b, colour);
  kfl::Value b = f.builtin("colour_get_blue"_b, colour);
  // Has to come first, since the sums below know nothing of hue: (3, 1, 0) sums to 4 and would
  // otherwise be sea. Pure greys have equal red and blue, so they pass on to the brightness tests.
  if (kfl::lt(b, r - 0.1)) return f.ret(kfl::int64(kfl::enums::LandType::GRASS));
  kfl::Value sum = r + g + b;
  // Greys are told apart by their channel sum: (1, 1, 1) gives 3 and is sea, (60, 60, 60) gives
  // 180 and is shallows, (200, 200, 200) gives 600 and ends as sand, the fallback.
  if (kfl::le(sum, 5.0)) return f.ret(kfl::int64(kfl::enums::LandType::SEA));
  if (kfl::gt(sum, 15.0) && kfl::le(sum, 300.0)) return f.ret(kfl::int64(kfl::enums::LandType::SHALLOWS));
  return f.ret(kfl::int64(kfl::enums::LandType::SAND));
}

// generate_land_data(cell_size = 4): the top-left pixel of every cell classified, column by
// column after the two float dimensions, saved compressed as ".ltbuff"
KFL_METHOD(IslandGenerator, Island, generate_land_data, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 4.0);
  kfl::Value name = f.builtin("sprite_get_name"_b, f["sprite_heightmap"_v]);
  f.builtin("show_debug_message"_b,
                  "INFO IslandGenerator.generate_land_data: Starting to generate island land type data for island "_s + name +
                      "..."_s);
  // Binding to the generator is what lets the classifier read width as its own.
  kfl::Value get_colour_type = f.local_function(IslandGenerator_generate_land_data_get_colour_type);
  // Called with its default, so the grass areas lie over the height map; their colour is what the
  // classifier recognises as grass.
  kfl::Value colours = f.call_on(self, "create_colour_buffer"_v);
  // Rounded up so that a partial last cell still gets an entry: a width of 102 with cells of 4
  // gives 26 columns. The last sample is then at 25 * 4 = 100, still inside the image.
  kfl::Value gw = f.builtin("ceil"_b, f["width"_v] / a[0]);
  kfl::Value gh = f.builtin("ceil"_b, f["height"_v] / a[0]);
  // Two 4-byte floats, then one byte a cell, with alignment 1 so that no padding slips in. A fixed
  // buffer does not grow, so the size must be exact: 25 by 25 cells need 633 bytes.
  kfl::Value land = f.builtin("buffer_create"_b, gw * gh + 8.0, kfl::enums::buffer_fixed, 1.0);
  f.builtin("buffer_write"_b, land, kfl::enums::buffer_f32, gw);
  f.builtin("buffer_write"_b, land, kfl::enums::buffer_f32, gh);
  // The nesting fixes the file layout: cell (i, j) is at byte 8 + i * gh + j, so with gh = 25 cell
  // (2, 3) is at 61. Swapping the loops would transpose the map for a reader.
  for (kfl::Value i = 0.0; kfl::lt(i, gw); ++i) {
    for (kfl::Value j = 0.0; kfl::lt(j, gh); ++j) {
      kfl::Value land_type = f.call(get_colour_type, colours, i * a[0], j * a[0]);
      // buffer_write reports failure through a negative return value, which is turned into an
      // exception here instead of leaving a hole in the grid.
      if (kfl::le(f.builtin("buffer_write"_b, land, kfl::enums::buffer_u8, land_type), -1.0)) {
        kfl::throw_value(IslandGenerator_land_write_error(f, i, j, land_type));
      }
    }
  }
  f.builtin("buffer_delete"_b, colours);
  kfl::Value file = f.script(kfl_Script_scr_construct_filename, name, ".ltbuff"_s, f.game_variable("game_save_id"_v));
  f.script(kfl_Script_buffer_save_compressed, land, file);
  f.builtin("buffer_delete"_b, land);
  f.builtin("show_message"_b, "INFO IslandGenerator.generate_land_data: Saved land type data to file: "_s + file);
  return f.ret();
}

// create_colour_buffer(include_grass_areas = true): the height map (with the grass areas over
// it) copied from a surface, 4 bytes a pixel from the top row; the caller deletes it
KFL_METHOD(IslandGenerator, Island, create_colour_buffer, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  kfl::Value surface = f.builtin("surface_create"_b, f["width"_v], f["height"_v]);
  f.builtin("surface_set_target"_b, surface);
  // Pixels the height map leaves transparent stay 0 after this, and so read as sea in the land
  // data and as height 0 in the mesh.
  f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
  f.builtin("draw_sprite"_b, f["sprite_heightmap"_v], 0.0, 0.0, 0.0);
  // A generator built without grass areas holds noone here, for which sprite_exists is false.
  if (kfl::truthy(a[0]) && kfl::truthy(f.builtin("sprite_exists"_b, f["sprite_grass_areas"_v]))) {
    f.builtin("draw_sprite"_b, f["sprite_grass_areas"_v], 0.0, 0.0, 0.0);
  }
  f.builtin("surface_reset_target"_b);
  // Room for the full copy: 256 by 256 pixels take 262144 bytes.
  kfl::Value buffer = f.builtin("buffer_create"_b, f["width"_v] * f["height"_v] * 4.0, kfl::enums::buffer_fixed, 1.0);
  f.builtin("buffer_get_surface"_b, buffer, surface, 0.0);
  // The buffer holds its own copy of the pixels, so the surface can go at once.
  f.builtin("surface_free"_b, surface);
  f.builtin("show_debug_message"_b, "INFO IslandGenerator.create_colour_buffer: Created colour data buffer with size: "_s +
                                              f.builtin("string"_b, f.builtin("buffer_get_size"_b, buffer)) + " bytes"_s);
  return f.ret(buffer);
}

// colour_buffer_get_colour_value(buffer, x, y): the largest channel of the pixel, 0 to 1;
// nothing bounds the offset
KFL_METHOD(IslandGenerator, Island, colour_buffer_get_colour_value, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref buffer = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  // x and y have to be whole pixels inside the image. An x equal to width does not fail but reads
  // the first pixel of the next row.
  kfl::Value colour = f.builtin("buffer_peek"_b, buffer, 4.0 * (x + y * f["width"_v]), kfl::enums::buffer_u32);
  // The factor is 1/255, so a channel of 255 gives 1 and 51 gives 0.2. On a grey height map the
  // largest channel is simply the brightness.
  return f.ret(f.builtin("colour_get_value"_b, colour) * 0.00392156862);
}

// colour_buffer_get_colour_value_area(buffer, x, y, cell_size = 4): interpolated over the
// triangle of samples at (x, y) and cell_size to its right and below
KFL_METHOD(IslandGenerator, Island, colour_buffer_get_colour_value_area, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& buffer = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& cell_size = a[3];
  a.default_to(3, 4.0);
  kfl::Value gx = f.builtin("floor"_b, x / cell_size);
  kfl::Value gy = f.builtin("floor"_b, y / cell_size);
  // The position inside its cell: x = 22 with cells of 16 gives gx = 1 and dx = 6. On a grid
  // corner dx and dy are both 0 and the result is exactly the sample at (x, y), which is the case
  // for every call from generate_island_mesh.
  kfl::Value dx = x - gx * cell_size;
  kfl::Value dy = y - gy * cell_size;
  // Holds the far samples one cell away from the right and bottom edges: with a width of 100 and
  // cells of 16, x = 80 samples at 84, not 96. x and y themselves are not clamped.
  kfl::Value x1 = f.builtin("min"_b, x + cell_size, f["width"_v] - cell_size);
  kfl::Value y1 = f.builtin("min"_b, y + cell_size, f["height"_v] - cell_size);
  kfl::Value c00 = f.call_on(self, "colour_buffer_get_colour_value"_v, buffer, x, y);
  kfl::Value c10 = f.call_on(self, "colour_buffer_get_colour_value"_v, buffer, x1, y);
  kfl::Value c01 = f.call_on(self, "colour_buffer_get_colour_value"_v, buffer, x, y1);
  kfl::Value c11 = f.call_on(self, "colour_buffer_get_colour_value"_v, buffer, x1, y1);
  kfl::Value value;
  // Right of the diagonal the path goes right and then down, otherwise down and then right; on the
  // diagonal both give the same value. With cells of 16, dx = 8, dy = 4, c00 = 0, c10 = 0.4 and
  // c11 = 0.8 the result is 0 + 0.2 + 0.1 = 0.3.
  if (kfl::gt(dx, dy)) {
    value = c00 + (c10 - c00) * dx / cell_size + (c11 - c10) * dy / cell_size;
  } else {
    value = c00 + (c01 - c00) * dy / cell_size + (c11 - c01) * dx / cell_size;
  }
  return f.ret(value);
}

// generate_island_mesh(cell_size = 16, save_obj = true, save_vbuff = false, overwrite = true,
//                      add_base_quad = false, height_scale = 1): two triangles a cell, cells
// wholly at sea level left out, saved as ".obj" and on request ".vbuff"
KFL_METHOD(IslandGenerator, Island, generate_island_mesh, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& cell_size = a[0];
  kfl::Value& save_obj = a[1];
  kfl::Value& save_vbuff = a[2];
  kfl::Value& overwrite = a[3];
  kfl::Value& add_base_quad = a[4];
  kfl::Value& height_scale = a[5];
  a.default_to(0, 16.0);
  a.default_to(1, true);
  a.default_to(2, false);
  a.default_to(3, true);
  a.default_to(4, false);
  a.default_to(5, 1.0);
  kfl::Value name = f.builtin("sprite_get_name"_b, f["sprite_heightmap"_v]) + "-generated"_s;
  f.builtin("show_debug_message"_b,
                  "INFO IslandGenerator.generate_island_mesh: Starting to generate island mesh with name: "_s + name);
  kfl::Value cols = f.builtin("ceil"_b, f["width"_v] / cell_size);
  kfl::Value rows = f.builtin("ceil"_b, f["height"_v] / cell_size);
  // The grass areas are left out because their colours would be read as heights.
  kfl::Value buffer = f.call_on(self, "create_colour_buffer"_v, false);
  kfl::Value tex = f.builtin("sprite_get_texture"_b, f["sprite_heightmap"_v], 0.0);
  // The sprite can sit anywhere on a texture page, so the coordinates below start from its own
  // left and top and not from 0.
  kfl::Value uvs = f.builtin("texture_get_uvs"_b, tex);
  kfl::Value tw = f.builtin("texture_get_width"_b, tex);
  kfl::Value th = f.builtin("texture_get_height"_b, tex);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, vbuff, f.global("render_vertex_format"_v));
  // Stopping one short keeps the far corners inside the buffer: a width of 100 with cells of 16
  // gives 7 columns, i runs to 5, and the last corner is at 96.
  for (kfl::Value i = 0.0; kfl::lt(i, cols - 1.0); ++i) {
    for (kfl::Value j = 0.0; kfl::lt(j, rows - 1.0); ++j) {
      kfl::Value x0 = i * cell_size;
      kfl::Value y0 = j * cell_size;
      kfl::Value x1 = (i + 1.0) * cell_size;
      kfl::Value y1 = (j + 1.0) * cell_size;
      // Neighbouring cells compute a shared corner from the same pixel, so their edges meet
      // without gaps.
      kfl::Value h00 = f.call_on(self, "colour_buffer_get_colour_value_area"_v, buffer, x0, y0) * height_scale;
      kfl::Value h10 = f.call_on(self, "colour_buffer_get_colour_value_area"_v, buffer, x1, y0) * height_scale;
      kfl::Value h01 = f.call_on(self, "colour_buffer_get_colour_value_area"_v, buffer, x0, y1) * height_scale;
      kfl::Value h11 = f.call_on(self, "colour_buffer_get_colour_value_area"_v, buffer, x1, y1) * height_scale;
      // Scaled along with the heights, so a positive height_scale does not change which cells are
      // dropped. 0.01 lies between 2/255 and 3/255: brightness 2 still counts as sea level, 3 does
      // not.
      kfl::Value t = 0.01 * height_scale;
      // One higher corner is enough to keep the cell, so the shore slopes down to the water
      // instead of ending in a step.
      if (kfl::le(h00, t) && kfl::le(h10, t) && kfl::le(h01, t) && kfl::le(h11, t)) continue;
      kfl::Value uL = kfl::at(uvs, 0) + (i / cols) * tw;
      kfl::Value uR = kfl::at(uvs, 0) + ((i + 1.0) / cols) * tw;
      kfl::Value vT = kfl::at(uvs, 1) + (j / rows) * th;
      kfl::Value vB = kfl::at(uvs, 1) + ((j + 1.0) / rows) * th;
      // A is bottom left, B top right and C bottom right; both triangles share the edge from A to
      // B. Their corners are listed in the same turning direction, so both face the same way, and
      // the texture coordinates follow the same order.
      kfl::Value A = f.make(kfl_Script_Vector3_code, x0, y1, h01);
      kfl::Value B = f.make(kfl_Script_Vector3_code, x1, y0, h10);
      kfl::Value C = f.make(kfl_Script_Vector3_code, x1, y1, h11);
      f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, A, B, C, f.array(uL, vB), f.array(uR, vT),
                     f.array(uR, vB));
      f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, A, f.make(kfl_Script_Vector3_code, x0, y0, h00), B,
                     f.array(uL, vB), f.array(uL, vT), f.array(uR, vT));
    }
  }
  // All heights are in the vertices by now; the buffer came from create_colour_buffer and is this
  // method's to delete.
  f.builtin("buffer_delete"_b, buffer);
  // Lies at height 0 under the full rectangle and so closes the holes of the dropped cells. It has
  // to be written before vertex_end.
  if (kfl::truthy(add_base_quad)) {
    f.script(kfl_Script_vertex_buffer_write_quad, vbuff, f["width"_v], f["height"_v], 0.0, 0.0, 0.0,
             16777215.0, 1.0, kfl::undefined());
  }
  f.builtin("vertex_end"_b, vbuff);
  if (kfl::truthy(save_obj)) {
    // The export works on a separate copy of the vertex data, which needs its own delete; vbuff
    // stays usable for the second export.
    kfl::Value model = f.builtin("buffer_create_from_vertex_buffer"_b, vbuff, 0.0, 1.0);
    kfl::Value path = f.script(kfl_Script_scr_construct_filename, name, ".obj"_s, f.game_variable("game_save_id"_v));
    f.script(kfl_Script_buffer_export_obj, path, model, overwrite);
    f.builtin("buffer_delete"_b, model);
    f.builtin("show_message"_b, "INFO IslandGenerator.generate_island_mesh: Successfully saved island obj with name: "_s + path);
  }
  if (kfl::truthy(save_vbuff)) {
    kfl::Value path = f.script(kfl_Script_scr_construct_filename, name, ".vbuff"_s, f.game_variable("game_save_id"_v));
    f.script(kfl_Script_vertex_buffer_export, vbuff, path, overwrite);
    f.builtin("show_message"_b, "INFO IslandGenerator.generate_island_mesh: Successfully saved island vbuff with name: "_s + path);
  }
  // Deleted after both optional exports; with both switched off the mesh is built and thrown away.
  f.builtin("vertex_delete_buffer"_b, vbuff);
  return f.ret();
}
