// The script file "SpartType": the parameters of one kind of shader particle, kept in the form in
// which they are uploaded (flat arrays, radians, colours over 255), its GPU states and uniform
// uploads, and its optional mesh: the model quantised to 8 bytes a vertex and copied up to 255
// times into one frozen buffer, each copy tagged with its number.
#include "game/scripts/foundation/enums.h"
#include "game/scripts/particles/SpartUniform.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_buffer_create_obj);

KFL_FILE(SpartType)

// A normal's angle on the byte scale: degrees times 255, then over the angle's range, in single
// precision as the mesh writer computes it.
static double SpartType_angle_byte(double degrees, double range) {
  const float scaled = static_cast<float>(degrees) * 255.0f;
  return static_cast<double>(scaled * (1.0f / static_cast<float>(range)));
}

// The handle of a uniform slot for the shader row the controller gave.
// Serves: SpartType.set_uniforms, SpartType.set_parent_uniforms.
static kfl::Value SpartType_handle([[maybe_unused]] kfl::Frame& f, kfl::Ref grid, int slot, kfl::Ref row) {
  return kfl::at(kfl::at(grid, slot), kfl::to_int(row));
}

// set_sprite(sprite, first, second = false): the strip of the game sprite's frames, its texture,
// origin and settings
KFL_METHOD(SpartType, SpartType, set_sprite, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& sprite = a[0];
  kfl::Value& first = a[1];
  kfl::Value& second = a[2];
  a.default_to(2, false);
  kfl::Value width = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value height = f.builtin("sprite_get_height"_b, sprite);
  kfl::Value frames = f.builtin("sprite_get_number"_b, sprite);
  f.set_elem(self, "sprite_settings"_v, 0, first);
  f.set_elem(self, "sprite_settings"_v, 1, second);
  f.set_elem(self, "sprite_settings"_v, 2, frames);
  f.set_elem(self, "sprite_settings"_v, 3, 0.0);
  f.call_on(f["sprite_origin"_v], "set_components"_v,
                  -f.builtin("sprite_get_xoffset"_b, sprite) / width, -f.builtin("sprite_get_yoffset"_b, sprite) / height);
  f["sprite"_v] = f.call_on(f.global("spart_controller"_v), "add_particle_sprite"_v, sprite, width, height, frames);
  f["texture"_v] = f.builtin("sprite_get_texture"_b, f["sprite"_v], 0.0);
  return f.ret();
}

// set_life(shortest, longest)
KFL_METHOD(SpartType, SpartType, set_life, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["life"_v] = f.array(a[0], a[1]);
  return f.ret();
}

// set_speed(low, high, change, fourth): no speed end is ever 0
KFL_METHOD(SpartType, SpartType, set_speed, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& low = a[0];
  kfl::Value& high = a[1];
  kfl::Value& change = a[2];
  kfl::Value& fourth = a[3];
  if (kfl::eq(low, 0.0)) low = 0.00001;
  if (kfl::eq(high, 0.0)) high = 0.00001;
  f["spd"_v] = f.array(low, high, change, fourth);
  return f.ret();
}

// set_direction(x, y, z, spread = 0, radial = false): a unit vector (up when it has no length)
// and the spread in radians
KFL_METHOD(SpartType, SpartType, set_direction, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& spread = a[3];
  kfl::Value& radial = a[4];
  a.default_to(3, 0.0);
  a.default_to(4, false);
  spread = f.builtin("degtorad"_b, spread);
  kfl::Value length = f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, x, y, z);
  if (kfl::gt(length, 0.0)) {
    f["dir"_v] = f.array(x / length, y / length, z / length, spread);
  } else {
    f["dir"_v] = f.array(0.0, 0.0, 1.0, spread);
  }
  f["radial"_v] = radial;
  return f.ret();
}

// set_gravity(amount, x, y, z): the amount along the unit direction
KFL_METHOD(SpartType, SpartType, set_gravity, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref amount = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  kfl::Value scale = amount / f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, x, y, z);
  f.call_on(f["grav"_v], "set_components"_v, x * scale, y * scale, z * scale);
  return f.ret();
}

// set_orientation(low, high, change, fourth, relative): the angles in radians
KFL_METHOD(SpartType, SpartType, set_orientation, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref low = a[0];
  kfl::Ref high = a[1];
  kfl::Ref change = a[2];
  kfl::Ref fourth = a[3];
  kfl::Ref relative = a[4];
  f.set_elem(self, "orientation"_v, 0, f.builtin("degtorad"_b, low));
  f.set_elem(self, "orientation"_v, 1, f.builtin("degtorad"_b, high));
  f.set_elem(self, "orientation"_v, 2, f.builtin("degtorad"_b, change));
  f.set_elem(self, "orientation"_v, 3, f.builtin("degtorad"_b, fourth));
  f["face_moving_direction"_v] = relative;
  return f.ret();
}

// set_size(low = 1, high = 1, change = 1, fourth = 1, smallest = 0, largest = 999)
KFL_METHOD(SpartType, SpartType, set_size, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& low = a[0];
  kfl::Value& high = a[1];
  kfl::Value& change = a[2];
  kfl::Value& fourth = a[3];
  kfl::Value& smallest = a[4];
  kfl::Value& largest = a[5];
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 0.0);
  a.default_to(5, 999.0);
  f.set_elem(self, "sizes"_v, 0, low);
  f.set_elem(self, "sizes"_v, 1, high);
  f.set_elem(self, "sizes"_v, 2, change);
  f.set_elem(self, "sizes"_v, 3, fourth);
  f.set_elem(self, "size_clamp"_v, 0, smallest);
  f.set_elem(self, "size_clamp"_v, 1, largest);
  return f.ret();
}

// set_blend(enable, additive): additive particles add their colour and write no depth
KFL_METHOD(SpartType, SpartType, set_blend, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["zwrite"_v] = !kfl::truthy(a[1]);
  f["blend_enable"_v] = a[0];
  f["blend_src"_v] = kfl::enums::bm_src_alpha;
  f["blend_dst"_v] = kfl::truthy(a[1]) ? kfl::enums::bm_one : kfl::enums::bm_inv_src_alpha;
  return f.ret();
}

// set_blend_ext(source, destination, zwrite)
KFL_METHOD(SpartType, SpartType, set_blend_ext, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref source = a[0];
  kfl::Ref destination = a[1];
  kfl::Ref zwrite = a[2];
  f["zwrite"_v] = zwrite;
  f["blend_enable"_v] = true;
  f["blend_src"_v] = source;
  f["blend_dst"_v] = destination;
  return f.ret();
}

// set_alpha_test_ref(reference): given on the 0 to 255 scale, stored on 0 to 1
KFL_METHOD(SpartType, SpartType, set_alpha_test_ref, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["alpha_test_ref"_v] = f.builtin("clamp"_b, a[0] / 255.0, 0.0, 1.0);
  return f.ret();
}

// set_colour(colour, alpha, ... up to four keys, zero_type = false): the keys given, each red,
// green, blue over 255 and its alpha; later keys keep what they held
// arguments by position: the keys are read in turn by a running index, zero_type after them
// C++ indices: the colour slot and the argument read in turn (arguments by position)
KFL_METHOD(SpartType, SpartType, set_colour, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  a.default_to(8, false);
  int k = 0;
  int arg = 0;
  f["colour_type"_v] = 0.0;
  for (int key = 0; key < 4; ++key) {
    if (kfl::is_undefined(a[arg])) break;
    kfl::Value c = a[arg];
    ++arg;
    f.set_elem(self, "colour"_v, k, f.builtin("colour_get_red"_b, c) / 255.0);
    f.set_elem(self, "colour"_v, k + 1, f.builtin("colour_get_green"_b, c) / 255.0);
    f.set_elem(self, "colour"_v, k + 2, f.builtin("colour_get_blue"_b, c) / 255.0);
    f.set_elem(self, "colour"_v, k + 3, a[arg]);
    ++arg;
    k += 4;
    f["colour_type"_v] += 1.0;
  }
  if (kfl::truthy(a[8])) f["colour_type"_v] = 0.0;
  return f.ret();
}

// set_step(type, number): a mesh type cannot be spawned by particles
KFL_METHOD(SpartType, SpartType, set_step, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.get(a[0], "mesh_enabled"_v))) {
    f.builtin("show_error"_b, "Error in script SpartType.set_step: Mesh particles cannot be secondary particles"_s, false);
    return f.ret();
  }
  f["step_number"_v] = a[1];
  f["step_type"_v] = a[0];
  return f.ret();
}

// set_death(type, number)
KFL_METHOD(SpartType, SpartType, set_death, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["death_number"_v] = a[1];
  f["death_type"_v] = a[0];
  return f.ret();
}

// set_mesh(mesh, number): a file, a raw buffer or an array of raw buffers of 36-byte vertices
// becomes one frozen buffer of `number` tagged copies; the controller keeps it for clearing, and
// a replaced mesh's buffer leaves its list as it is deleted
// C++ integers: whole vertices (size / 36) and the copies' byte offsets, on the vertex buffer path
KFL_METHOD(SpartType, SpartType, set_mesh, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  kfl::Value loaded = false;
  if (kfl::truthy(f.builtin("is_string"_b, a[0]))) {
    loaded = true;
    a[0] = f.script(kfl_Script_buffer_create_obj, a[0], false);
  }
  if (kfl::truthy(f.builtin("is_array"_b, a[0]))) {
    loaded = true;
    kfl::Value joined = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_fixed, 1.0);
    kfl::Value size = 0.0;
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, a[0])); ++i) {
      kfl::Value part = kfl::at(a[0], kfl::to_int(i));
      kfl::Value bytes = f.builtin("buffer_get_size"_b, part);
      kfl::Value offset = size;
      size += bytes;
      f.builtin("buffer_resize"_b, joined, size);
      f.builtin("buffer_copy"_b, part, 0.0, bytes, joined, offset);
    }
    a[0] = joined;
  }
  if (kfl::lt(a[0], 0.0) || kfl::is_undefined(a[0])) {
    kfl::throw_value("ERROR SpartType.set_mesh: Invalid mesh provided"_s);
  }
  kfl::Value controller = f.global("spart_controller"_v);
  if (kfl::truthy(f["mesh_enabled"_v])) {
    f.builtin("vertex_delete_buffer"_b, f["mesh_vbuff"_v]);
    // ruling 24.1: the replaced buffer leaves the controller's list
    kfl::Value index = f.builtin("array_get_index"_b, f.get(controller, "mesh_list"_v), f["mesh_vbuff"_v]);
    if (kfl::ge(index, 0.0)) f.builtin("array_delete"_b, f.get(controller, "mesh_list"_v), index, 1.0);
  }
  f["mesh_enabled"_v] = true;
  f["mesh_num_per_batch"_v] = f.builtin("clamp"_b, a[1], 0.0, 255.0);
  f["mesh_ambient_col"_v] = f.array(0.5, 0.5, 0.5);
  f["mesh_light_col"_v] = f.array(1.0, 1.0, 1.0);
  f["mesh_light_dir"_v] = f.array(0.0, 0.0, -1.0);
  f["mesh_rot_axis"_v] = f.array(0.0, 0.0, 1.0);
  const int n = kfl::to_int(f.builtin("buffer_get_size"_b, a[0])) / 36;
  const int copies = kfl::to_int(f["mesh_num_per_batch"_v]);
  kfl::Value out = f.builtin("buffer_create"_b, 8.0 * n * copies, kfl::enums::buffer_fixed, 1.0);
  kfl::Value lo = f.array(9999999.0, 9999999.0, 9999999.0);
  kfl::Value hi = f.array(-9999999.0, -9999999.0, -9999999.0);
  for (int i = 0; i < n; ++i) {
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, 36.0 * i);
    for (int axis = 0; axis < 3; ++axis) {  // a C++ index: the vertex's three coordinates
      kfl::Value value = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
      kfl::set_at(lo, axis, f.builtin("min"_b, kfl::at(lo, axis), value));
      kfl::set_at(hi, axis, f.builtin("max"_b, kfl::at(hi, axis), value));
    }
  }
  kfl::Value s = f.builtin("max"_b, kfl::at(hi, 0) - kfl::at(lo, 0), kfl::at(hi, 1) - kfl::at(lo, 1),
                                 kfl::at(hi, 2) - kfl::at(lo, 2));
  kfl::Value cx = (kfl::at(hi, 0) + kfl::at(lo, 0)) * 0.5;
  kfl::Value cy = (kfl::at(hi, 1) + kfl::at(lo, 1)) * 0.5;
  kfl::Value cz = (kfl::at(hi, 2) + kfl::at(lo, 2)) * 0.5;
  for (int i = 0; i < n; ++i) {
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, 36.0 * i);
    kfl::Value px = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value py = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value pz = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value nx = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value ny = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value nz = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value u = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value v = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value bx = 255.0 * (0.5 + (px - cx) / s);
    kfl::Value by = 255.0 * (0.5 + (py - cy) / s);
    kfl::Value bz = 255.0 * (0.5 + (pz - cz) / s);
    kfl::Value bu = f.builtin("clamp"_b, f.builtin("round"_b, 255.0 * u), 0.0, 255.0);
    kfl::Value bv = f.builtin("clamp"_b, f.builtin("round"_b, 255.0 * v), 0.0, 255.0);
    kfl::Value heading =
        f.builtin("floor"_b, SpartType_angle_byte(kfl::real(f.builtin("point_direction"_b, 0.0, 0.0, nx, ny)), 360.0));
    kfl::Value elevation = f.builtin(
        "floor"_b, SpartType_angle_byte(kfl::real(f.builtin("point_direction"_b, 0.0, 0.0, nz,
                                                            -f.builtin("point_distance"_b, 0.0, 0.0, nx, ny))),
                                        180.0));
    for (int j = 0; j < copies; ++j) {
      f.builtin("buffer_seek"_b, out, kfl::enums::buffer_seek_start, 8.0 * (i + j * n));
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, bx);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, by);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, bz);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, j);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, bu);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, bv);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, heading);
      f.builtin("buffer_write"_b, out, kfl::enums::buffer_u8, elevation);
    }
  }
  f["mesh_vbuff"_v] = f.builtin("vertex_create_buffer_from_buffer"_b, out, f.get(controller, "spart_mesh_format"_v));
  f.builtin("buffer_delete"_b, out);
  f.builtin("vertex_freeze"_b, f["mesh_vbuff"_v]);
  f.builtin("array_push"_b, f.get(controller, "mesh_list"_v), f["mesh_vbuff"_v]);
  if (kfl::truthy(loaded)) f.builtin("buffer_delete"_b, a[0]);
  return f.ret();
}

// The light direction normalised unless its squared length is 0 or 1.
// Serves: SpartType.set_mesh_lighting, SpartType.set_mesh_rotation_axis.
static void SpartType_normalise(kfl::Frame& f, kfl::Value& x, kfl::Value& y, kfl::Value& z) {
  kfl::Value l = x * x + y * y + z * z;
  if (kfl::ne(l, 0.0) && kfl::ne(l, 1.0)) {
    kfl::Value scale = 1.0 / f.builtin("sqrt"_b, l);
    x *= scale;
    y *= scale;
    z *= scale;
  }
}

// set_mesh_lighting(ambient, light, x, y, z)
KFL_METHOD(SpartType, SpartType, set_mesh_lighting, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& ambient = a[0];
  kfl::Value& light = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& z = a[4];
  SpartType_normalise(f, x, y, z);
  f["mesh_light_dir"_v] = f.array(x, y, z);
  f["mesh_light_col"_v] =
              f.array(f.builtin("colour_get_red"_b, light) / 255.0, f.builtin("colour_get_green"_b, light) / 255.0,
                      f.builtin("colour_get_blue"_b, light) / 255.0);
  f["mesh_ambient_col"_v] =
              f.array(f.builtin("colour_get_red"_b, ambient) / 255.0, f.builtin("colour_get_green"_b, ambient) / 255.0,
                      f.builtin("colour_get_blue"_b, ambient) / 255.0);
  return f.ret();
}

// set_mesh_rotation_axis(x, y, z, angle): the axis and the angle in radians
KFL_METHOD(SpartType, SpartType, set_mesh_rotation_axis, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& angle = a[3];
  SpartType_normalise(f, x, y, z);
  f["mesh_rot_axis"_v] = f.array(x, y, z, f.builtin("degtorad"_b, angle));
  return f.ret();
}

// set_mesh_cullmode(mode)
KFL_METHOD(SpartType, SpartType, set_mesh_cullmode, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["cull_mode"_v] = a[0];
  return f.ret();
}

// set_uniforms(row): the type's GPU states, then its uniforms on the handles of the row
KFL_METHOD(SpartType, SpartType, set_uniforms, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("gpu_set_cullmode"_b, f["cull_mode"_v]);
  f.builtin("gpu_set_zwriteenable"_b, f["zwrite"_v]);
  f.builtin("gpu_set_blendenable"_b, f["blend_enable"_v]);
  if (kfl::truthy(f["blend_enable"_v])) {
    f.builtin("gpu_set_blendmode_ext"_b, f["blend_src"_v], f["blend_dst"_v]);
  }
  kfl::Value grid = f.get(f.global("spart_controller"_v), "shader_uniform_grid"_v);
  f.builtin("shader_set_uniform_f"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtLife, a[0]), f.get_elem(self, "life"_v, 0),
            f.get_elem(self, "life"_v, 1));
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtSprSettings, a[0]), f["sprite_settings"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtSprOrig, a[0]), f.get(f["sprite_origin"_v], "x"_v),
            f.get(f["sprite_origin"_v], "y"_v));
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtGravVec, a[0]),
            f.call_on(f["grav"_v], "to_array"_v));
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtAngle, a[0]), f["orientation"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtCol, a[0]), f["colour"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtSize, a[0]), f["sizes"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtSizeClamp, a[0]), f["size_clamp"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtSpd, a[0]), f["spd"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtDir, a[0]), f["dir"_v]);
  f.builtin("shader_set_uniform_i"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtAngleRel, a[0]), f["face_moving_direction"_v]);
  f.builtin("shader_set_uniform_i"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtDirRadial, a[0]), f["radial"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtColType, a[0]), f["colour_type"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtAlphaTestRef, a[0]), f["alpha_test_ref"_v]);
  if (kfl::truthy(f["mesh_enabled"_v])) {
    f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtMeshRotAxis, a[0]), f["mesh_rot_axis"_v]);
    f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtMeshAmbientCol, a[0]), f["mesh_ambient_col"_v]);
    f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtMeshLightCol, a[0]), f["mesh_light_col"_v]);
    f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_PtMeshLightDir, a[0]), f["mesh_light_dir"_v]);
  }
  return f.ret();
}

// set_parent_uniforms(row, step): what the secondary shader needs of the parent type
KFL_METHOD(SpartType, SpartType, set_parent_uniforms, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value grid = f.get(f.global("spart_controller"_v), "shader_uniform_grid"_v);
  f.builtin("shader_set_uniform_i"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_step, a[0]), a[1]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_parPtLife, a[0]), f["life"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_parPtSpd, a[0]), f["spd"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_parPtDir, a[0]), f["dir"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_parPtGravVec, a[0]),
            f.call_on(f["grav"_v], "to_array"_v));
  f.builtin("shader_set_uniform_i"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_parPtDirRadial, a[0]), f["radial"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartType_handle(f, grid, kfl::enums::SpartUniform::u_parPtSpawnNum, a[0]),
                  kfl::truthy(a[1]) ? f["step_number"_v] : f["death_number"_v]);
  return f.ret();
}

// SpartType(name): the defaults of every parameter; a named type registers itself
KFL_CONSTRUCTOR(SpartType, SpartType) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sprite"_v] = -1.0;
  f["texture"_v] = -1.0;
  f["sprite_origin"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["sprite_settings"_v] = f.array(0.0, 0.0, 0.0, 0.0);
  f["sizes"_v] = f.array(32.0, 32.0, 0.0, 0.0);
  f["size_clamp"_v] = f.array(0.0, 10.0);
  f["spd"_v] = f.array(0.0, 0.0, 0.0, 0.0);
  f["dir"_v] = f.array(0.0, 0.0, 1.0, 0.0);
  f["radial"_v] = false;
  f["grav"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["life"_v] = f.array(0.0, 0.0);
  f["orientation"_v] = f.array(0.0, 0.0, 0.0, 0.0);
  f["face_moving_direction"_v] = false;
  f["colour"_v] = f.array(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
  f["colour_type"_v] = 1.0;
  f["blend_src"_v] = kfl::enums::bm_src_alpha;
  f["blend_dst"_v] = kfl::enums::bm_inv_src_alpha;
  f["blend_enable"_v] = true;
  f["alpha_test_ref"_v] = 0.00392156862745098;
  f["zwrite"_v] = true;
  f["cull_mode"_v] = 2.0;
  f["step_number"_v] = 0.0;
  f["step_type"_v] = -1.0;
  f["death_number"_v] = 0.0;
  f["death_type"_v] = -1.0;
  f["mesh_enabled"_v] = false;
  if (kfl::truthy(f.builtin("is_string"_b, a[0]))) {
    f.call_on(f.global("spart_controller"_v), "add_parttype"_v, f.self_value(), a[0]);
  }
  return f.ret();
}
