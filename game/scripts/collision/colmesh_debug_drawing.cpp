// The script file "colmesh_debug_drawing": at start-up the game's one 3D vertex format and the
// template meshes of the collision debug drawing (zero- or unit-sized, placed by a world matrix;
// the debug shader pushes each vertex out along its normal by "u_radius"), and the drawers of
// lines and shapes that use them. Every drawer leaves no shader set and the world matrix at the
// identity.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_vertex_buffer_create_ellipsoid);
KFL_DECLARE(kfl_Script_vertex_buffer_create_capsule);
KFL_DECLARE(kfl_Script_vertex_buffer_create_cylinder);
KFL_DECLARE(kfl_Script_vertex_buffer_create_torus);
KFL_DECLARE(kfl_Script_vertex_buffer_create_block);
KFL_DECLARE(kfl_Script_vertex_buffer_create_disk);
KFL_DECLARE(kfl_Script_vertex_buffer_create_dome);
KFL_DECLARE(kfl_Script_vertex_buffer_create_line);
KFL_DECLARE(kfl_Script_vertex_buffer_create_line_block);
KFL_DECLARE(kfl_Script_scr_matrix_build_from_vector);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_capsule);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_cylinder);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_block);

// The format, then the meshes, each builder with all its parameters undefined (its defaults).
KFL_FILE_STATEMENTS(colmesh_debug_drawing) {
  CInstance* self = f.self();
  const kfl::Value u;
  f.builtin("vertex_format_begin"_b);
  f.builtin("vertex_format_add_position_3d"_b);
  f.builtin("vertex_format_add_normal"_b);
  f.builtin("vertex_format_add_texcoord"_b);
  f.builtin("vertex_format_add_colour"_b);
  f.set_global("render_vertex_format"_v, f.builtin("vertex_format_end"_b));
  f.set_global("colmesh_debug_shapes"_v, f.builtin("array_create"_b, 17.0, -1.0));
  f.set_elem(self, "colmesh_debug_shapes"_v, 1,
             f.script(kfl_Script_vertex_buffer_create_ellipsoid, u, u, u, u, u, u, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 2, f.script(kfl_Script_vertex_buffer_create_capsule, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 3,
             f.script(kfl_Script_vertex_buffer_create_cylinder, u, u, u, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 4, f.script(kfl_Script_vertex_buffer_create_torus, u, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 6,
             f.script(kfl_Script_vertex_buffer_create_block, u, u, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 9, f.script(kfl_Script_vertex_buffer_create_disk, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 14, f.script(kfl_Script_vertex_buffer_create_dome, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 15,
             f.script(kfl_Script_vertex_buffer_create_line, u, u, u, u, u, u, u, u, u));
  f.set_elem(self, "colmesh_debug_shapes"_v, 16, f.script(kfl_Script_vertex_buffer_create_line_block));
}

// "u_colour" of the shader: the colour's channels scaled by 0.00392156862, then the alpha.
// Serves: draw_line_3d, draw_block_line, colmesh_debug_draw_capsule, colmesh_debug_draw_cylinder, colmesh_debug_draw_sphere, colmesh_debug_draw_block, colmesh_debug_draw_cube, colmesh_debug_draw_disk, colmesh_debug_draw_dome, colmesh_debug_draw_torus.
static void colmesh_debug_drawing_colour(kfl::Frame& f, kfl::Ref shader, kfl::Ref colour, kfl::Ref alpha) {
  kfl::Value red = f.builtin("colour_get_red"_b, colour);
  kfl::Value green = f.builtin("colour_get_green"_b, colour);
  kfl::Value blue = f.builtin("colour_get_blue"_b, colour);
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_colour"_s), red * 0.00392156862,
                  green * 0.00392156862, blue * 0.00392156862, alpha);
}

// The debug shader, or its second form when the flag is true.
static kfl::Value colmesh_debug_drawing_shader(kfl::Ref flag) {
  return kfl::truthy(flag) ? kfl::asset::sh_debug_lines : kfl::asset::sh_debug;
}

// ---------------------------------------------------------------- lines

// draw_capsule_line(x1, y1, z1, x2, y2, z2, R, colour = c_white)
KFL_SCRIPT(draw_capsule_line, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& R = a[6];
  kfl::Value& colour = a[7];
  a.default_to(7, 16777215.0);
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value dz = z2 - z1;
  kfl::Value l = f.builtin("point_distance_3d"_b, x1, y1, z1, x2, y2, z2);
  f.script(kfl_Script_colmesh_debug_draw_capsule, x1, y1, z1, dx, dy, dz, R, l, colour);
  return f.ret();
}

// draw_cylinder_line(x1, y1, z1, x2, y2, z2, R, colour = c_white)
KFL_SCRIPT(draw_cylinder_line, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& R = a[6];
  kfl::Value& colour = a[7];
  a.default_to(7, 16777215.0);
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value dz = z2 - z1;
  kfl::Value l = f.builtin("point_distance_3d"_b, x1, y1, z1, x2, y2, z2);
  f.script(kfl_Script_colmesh_debug_draw_cylinder, x1, y1, z1, dx, dy, dz, R, l, colour);
  return f.ret();
}

// draw_line_3d(x1, y1, z1, x2, y2, z2, colour = c_white): the line mesh from the first point to
// the second, a line strip
KFL_SCRIPT(draw_line_3d, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& colour = a[6];
  a.default_to(6, 16777215.0);
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value dz = z2 - z1;
  kfl::Value l = f.builtin("point_distance_3d"_b, x1, y1, z1, x2, y2, z2);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 15);
  f.builtin("shader_set"_b, kfl::asset::sh_debug);
  colmesh_debug_drawing_colour(f, kfl::asset::sh_debug, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, kfl::asset::sh_debug, "u_radius"_s),
            0.0);
  f.builtin("matrix_set"_b, 2.0, f.script(kfl_Script_scr_matrix_build_from_vector, x1, y1, z1, dx, dy, dz, 1.0, 1.0, l));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_linestrip, -1.0);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// draw_block_line(x1, y1, z1, x2, y2, z2, ysize = 1, xsize = 1, colour = c_white, tex = -1): the
// line block standing on the first point and reaching the second
KFL_SCRIPT(draw_block_line, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& ysize = a[6];
  kfl::Value& xsize = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& tex = a[9];
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, -1.0);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 16);
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value dz = z2 - z1;
  kfl::Value l = f.builtin("point_distance_3d"_b, x1, y1, z1, x2, y2, z2);
  kfl::Value shader = kfl::asset::sh_debug;
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), 0.0);
  f.builtin("matrix_set"_b, 2.0,
            f.script(kfl_Script_scr_matrix_build_from_vector, x1, y1, z1, dx, dy, dz, xsize, ysize, l));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  // Left as every other drawer leaves it, so a caller never finds this one's state.
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// ---------------------------------------------------------------- capsules, cylinders, spheres, blocks

// colmesh_debug_draw_capsule(x, y, z, xup = 0, yup = 0, zup = 1, R, H, colour = c_white,
//                            alpha = 1, tex = -1, shader = false): the radius in "u_radius" only
KFL_SCRIPT(colmesh_debug_draw_capsule, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& H = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& alpha = a[9];
  kfl::Value& tex = a[10];
  kfl::Value& shader_ = a[11];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, 1.0);
  a.default_to(10, -1.0);
  a.default_to(11, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 2);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, alpha);
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), R);
  f.builtin("matrix_set"_b, 2.0,
            f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, 1.0, 1.0, H));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// colmesh_debug_draw_cylinder(x, y, z, xup = 0, yup = 0, zup = 0, R, H, colour = c_white,
//                             alpha = 1, tex = -1, shader = false): every size in the matrix
KFL_SCRIPT(colmesh_debug_draw_cylinder, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& H = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& alpha = a[9];
  kfl::Value& tex = a[10];
  kfl::Value& shader_ = a[11];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, 1.0);
  a.default_to(10, -1.0);
  a.default_to(11, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 3);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, alpha);
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), 0.0);
  f.builtin("matrix_set"_b, 2.0,
            f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, R, R, H));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglestrip, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// colmesh_debug_draw_sphere(x, y, z, R, colour = c_white, tex = -1, shader = false): a pure
// translation, the radius in "u_radius" only
KFL_SCRIPT(colmesh_debug_draw_sphere, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& R = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& tex = a[5];
  kfl::Value& shader_ = a[6];
  a.default_to(4, 16777215.0);
  a.default_to(5, -1.0);
  a.default_to(6, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 1);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), R);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build"_b, x, y, z, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglestrip, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// colmesh_debug_draw_block(x, y, z, xup = 0, yup = 0, zup = 1, ysize = 1, xsize = 1, zsize = 1,
//                          colour = c_white, tex = -1, shader = false): the centred unit block
KFL_SCRIPT(colmesh_debug_draw_block, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& ysize = a[6];
  kfl::Value& xsize = a[7];
  kfl::Value& zsize = a[8];
  kfl::Value& colour = a[9];
  kfl::Value& tex = a[10];
  kfl::Value& shader_ = a[11];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  a.default_to(8, 1.0);
  a.default_to(9, 16777215.0);
  a.default_to(10, -1.0);
  a.default_to(11, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 6);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), 0.0);
  f.builtin("matrix_set"_b, 2.0,
            f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, xsize, ysize, zsize));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// ---------------------------------------------------------------- cubes, disks, domes, tori

// colmesh_debug_draw_cube(x, y, z, xup = 0, yup = 0, zup = 1, size, colour = c_white, tex = -1,
//                         shader = false): the block mesh scaled by the side on every axis
KFL_SCRIPT(colmesh_debug_draw_cube, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& size = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& tex = a[8];
  kfl::Value& shader_ = a[9];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, -1.0);
  a.default_to(9, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 6);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), 0.0);
  f.builtin("matrix_set"_b, 2.0,
            f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, size, size, size));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// colmesh_debug_draw_disk(x, y, z, xup = 0, yup = 0, zup = 1, R, colour = c_white, tex = -1,
//                         shader = false): drawn at twice the radius, lowered along world z
KFL_SCRIPT(colmesh_debug_draw_disk, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& tex = a[8];
  kfl::Value& shader_ = a[9];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, -1.0);
  a.default_to(9, false);
  R *= 2.0;
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 9);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), R);
  f.builtin("matrix_set"_b, 2.0,
                  f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z - R + 1.0, xup, yup, zup, R,
                           R, 1.0 / R));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// colmesh_debug_draw_dome(x, y, z, xup = 0, yup = 0, zup = 1, R = 1, colour = c_white,
//                         tex = -1, shader = false): flattened along the axis by 1 / R
KFL_SCRIPT(colmesh_debug_draw_dome, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& tex = a[8];
  kfl::Value& shader_ = a[9];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, -1.0);
  a.default_to(9, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 14);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), R);
  f.builtin("matrix_set"_b, 2.0,
                  f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, R, R,
                           1.0 / R));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// colmesh_debug_draw_torus(x, y, z, xup = 0, yup = 0, zup = 1, R, r, colour = c_white,
//                          tex = -1, shader = false): scaled by R, the tube's radius in "u_radius"
KFL_SCRIPT(colmesh_debug_draw_torus, colmesh_debug_drawing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& r = a[7];
  kfl::Value& colour = a[8];
  kfl::Value& tex = a[9];
  kfl::Value& shader_ = a[10];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(8, 16777215.0);
  a.default_to(9, -1.0);
  a.default_to(10, false);
  kfl::Value mesh = kfl::at(f.global("colmesh_debug_shapes"_v), 4);
  kfl::Value shader = colmesh_debug_drawing_shader(shader_);
  f.builtin("shader_set"_b, shader);
  colmesh_debug_drawing_colour(f, shader, colour, kfl::Value(1.0));
  f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, shader, "u_radius"_s), r);
  f.builtin("matrix_set"_b, 2.0,
            f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, R, R, R));
  f.builtin("vertex_submit"_b, mesh, kfl::enums::pr_trianglelist, tex);
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// The file's second start-up entry, the last of the code table.
KFL_FILE_ENTRY(colmesh_debug_drawing, 0)
