// The script file "vertex_buffers": the vertex writers of the game's one vertex layout
// (position, normal, texture coordinate as floats, then the colour bytes; 36 bytes), the buffer
// test and measure, the UV record, the flat primitives, sprites in 3D, boxes into vertex or raw
// model buffers, lines and block stacks, the round template meshes (torus, ellipsoid, dome,
// disk, cylinder, capsule), the Wavefront OBJ and MTL reader, the legacy text models and the
// raw vertex-buffer files. Every element goes out through the direct vertex writers, four per
// vertex in layout order; no buffer written here is touched by the checking built-ins. The
// scripts stand in the order the body binds them.
//
// Sections, in order:
//   helpers                        the box's triangles, buffer clean-up, list entries
//   buffer test, measure and UVs   vertex_buffer_exists, the bounding box, get_uvs
//   points, normals and triangles  the single vertex writers and the triangles
//   torus
//   quads, sprites and textures    flat quads, sprites in 3D, a texture's quad, quad lines
//   block stacks
//   ellipsoid
//   blocks and block lines         boxes into vertex or raw model buffers
//   dome
//   lines
//   disk
//   capsule
//   cylinder
//   Wavefront OBJ and MTL          the OBJ reader and its materials
//   legacy text models
//   raw vertex-buffer files        export and import
#include "game/scripts/foundation/enums.h"
#include "game/support/ModelMemo.h"
#include "game/support/VertexWrite.h"
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

// Fills, measures, saves and loads vertex buffers for the scripts that draw 3D shapes. A create
// script typically makes a buffer, begins it in the global render_vertex_format, lets a write
// script fill it, then ends and freezes it; if the writer throws, the begun buffer is deleted and
// the error goes on. Write scripts only append to a buffer already begun, so shapes can share one
// if they are drawn as the same primitive: the ellipsoid and the cylinder emit strips, the line
// writer vertex pairs, the other shapes separate triangles. Shape writers work out corners and
// hand them to the triangle or point scripts, which apply an optional matrix.
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_buffer_write_triangle_ext);
KFL_DECLARE(kfl_Script_buffer_from_vertex_buffer);
KFL_DECLARE(kfl_Script_buffer_calculate_bounding_box);
KFL_DECLARE(kfl_Script_buffer_create_obj);
KFL_DECLARE(kfl_Script_buffer_update_metadata);
KFL_DECLARE(kfl_Script_buffer_transform);
KFL_DECLARE(kfl_Script_scr_validate_filename);

KFL_FILE(vertex_buffers)

// The file's scripts that helpers and earlier scripts call, declared ahead of their place.
KFL_DECLARE(kfl_Script_vertex_buffer_exists);
KFL_DECLARE(kfl_Script_vertex_buffer_write_triangle_ext);
KFL_DECLARE(kfl_Script_vertex_buffer_write_sprite);
KFL_DECLARE(kfl_Script_vertex_buffer_write_texture);
KFL_DECLARE(kfl_Script_any_buffer_write_block_line);
KFL_DECLARE(kfl_Script_vertex_buffer_write_obj);

// ---------------------------------------------------------------- helpers

// The box's twelve triangles, two per face, in writing order: the face normal (+z, -z, +x, -x,
// +y, -y) and each corner by its planes (0 the first plane of the axis, 1 the second); the
// texture pairs of the plain and the textured layout, as indices into (left, split, right) u
// and (top, split, bottom) v.
struct VertexBuffersBoxCorner {
  // Each value is 0 or 1 and picks one of the two planes of its axis; the box loop adds offsets 0,
  // 2 and 4 to find x, y and z in its six planes. With planes {-1, 1, -2, 2, -3, 3} the corner {1,
  // 0, 1} becomes (1, -2, 3).
  int8_t x, y, z;
};

struct VertexBuffersBoxPair {
  // Both values run from 0 to 2. Index 1, the split, occurs only in the textured pairs, which is
  // why callers of the plain layout may leave the middle entry of u and v undefined.
  int8_t u, v;
};

struct VertexBuffersBoxTriangle {
  // An index from 0 to 5 into the array filled by vertex_buffers_box_normals, so the table and
  // that helper must keep the same face order. One normal serves all three corners, which keeps
  // the box's edges hard.
  int8_t normal;
  // Ordered so that (second - first) x (third - first) points along the face normal as long as the
  // second plane of each axis is the larger. In the first row the edges are +x and +y, and their
  // cross product is +z, normal 0. Swapping two corners would turn that triangle's winding against
  // the others.
  VertexBuffersBoxCorner corners[3];
  // Pair k belongs to corner k in both layouts, so a change in the corner order has to be made in
  // these two lists as well.
  VertexBuffersBoxPair plain[3], textured[3];
};

// Two neighbouring rows cover one face, so a box is 12 x 3 = 36 vertices. In the textured pairs
// the +z face takes the image's top right quadrant, -z the bottom right, both x faces share the
// bottom left and both y faces share the top left.
static constexpr VertexBuffersBoxTriangle vertex_buffers_box[12] = {
    {0, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 0}, {2, 0}, {0, 2}}, {{1, 0}, {2, 0}, {1, 1}}},
    {0, {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 2}, {2, 0}, {2, 2}}, {{1, 1}, {2, 0}, {2, 1}}},
    {1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0}, {0, 2}, {2, 0}}, {{1, 1}, {1, 2}, {2, 1}}},
    {1, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 2}, {2, 2}, {2, 0}}, {{1, 2}, {2, 2}, {2, 1}}},
    {2, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}}, {{0, 0}, {0, 2}, {2, 0}}, {{0, 2}, {1, 2}, {0, 1}}},
    {2, {{1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 2}, {2, 2}, {2, 0}}, {{1, 2}, {1, 1}, {0, 1}}},
    {3, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 0}, {2, 0}, {0, 2}}, {{0, 2}, {0, 1}, {1, 2}}},
    {3, {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}}, {{0, 2}, {2, 0}, {2, 2}}, {{1, 2}, {0, 1}, {1, 1}}},
    {4, {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}, {{0, 0}, {2, 0}, {0, 2}}, {{0, 1}, {0, 0}, {1, 1}}},
    {4, {{1, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 2}, {2, 0}, {2, 2}}, {{1, 1}, {0, 0}, {1, 0}}},
    {5, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0}, {0, 2}, {2, 0}}, {{0, 1}, {1, 1}, {0, 0}}},
    {5, {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 2}, {2, 2}, {2, 0}}, {{1, 1}, {1, 0}, {0, 0}}},
};

// The triangle writer of a box's target, chosen once: a vertex buffer's, a raw buffer's, or
// none (the caller raises its error).
// Serves: any_buffer_write_block, any_buffer_write_block_textured, any_buffer_write_block_line.
static ScriptFunction vertex_buffers_box_writer(kfl::Frame& f, kfl::Ref target) {
  // A value that names both a vertex buffer and a byte buffer fails this test, because
  // vertex_buffer_exists refuses it, and so gets the raw writer from the next one. Both writers
  // are called with the same thirteen arguments, which lets the box loop ignore what kind of
  // target it fills.
  if (kfl::truthy(f.script(kfl_Script_vertex_buffer_exists, target))) return kfl_Script_vertex_buffer_write_triangle_ext;
  if (kfl::truthy(f.builtin("buffer_exists"_b, target))) return kfl_Script_buffer_write_triangle_ext;
  // The box loop calls the writer without testing it, so the null has to be caught first. The
  // three callers do this before any vertex goes out, and a bad target therefore raises an error
  // with nothing written.
  return nullptr;
}

// The six face normals, new on every call, in the table's order.
// Serves: any_buffer_write_block, any_buffer_write_block_textured, any_buffer_write_block_line.
static void vertex_buffers_box_normals(kfl::Frame& f, kfl::Value (&normals)[6]) {
  // These six objects are made once per box and handed to both triangles of their face, while the
  // corner points are made anew for each triangle.
  normals[0] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 1.0);
  normals[1] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, -1.0);
  normals[2] = f.make(kfl_Script_Vector3_code, 1.0, 0.0, 0.0);
  normals[3] = f.make(kfl_Script_Vector3_code, -1.0, 0.0, 0.0);
  normals[4] = f.make(kfl_Script_Vector3_code, 0.0, 1.0, 0.0);
  normals[5] = f.make(kfl_Script_Vector3_code, 0.0, -1.0, 0.0);
}

// The twelve triangles through the chosen writer, each corner a new Vector3 and a new pair:
// planes x0, x1, y0, y1, z0, z1; u and v the layout's three values on each axis.
// Serves: any_buffer_write_block, any_buffer_write_block_textured, any_buffer_write_block_line.
static void vertex_buffers_box_triangles(kfl::Frame& f, ScriptFunction triangle, kfl::Ref target,
                                         const kfl::Value (&planes)[6], const kfl::Value (&normals)[6],
                                         const kfl::Value (&u)[3], const kfl::Value (&v)[3], bool textured,
                                         kfl::Ref colour, kfl::Ref alpha, kfl::Ref matrix) {
  for (const VertexBuffersBoxTriangle& t : vertex_buffers_box) {
    kfl::Value p[3], uv[3];
    for (int k = 0; k < 3; ++k) {
      const VertexBuffersBoxCorner& c = t.corners[k];
      // The offsets 2 and 4 skip the x pair and the y pair, so the planes must arrive as x0, x1,
      // y0, y1, z0, z1.
      p[k] = f.make(kfl_Script_Vector3_code, planes[c.x], planes[2 + c.y], planes[4 + c.z]);
    }
    for (int k = 0; k < 3; ++k) {
      // The flag only changes which texture pairs are read; positions, normals and winding are the
      // same for both layouts.
      const VertexBuffersBoxPair& q = textured ? t.textured[k] : t.plain[k];
      uv[k] = f.array(u[q.u], v[q.v]);
    }
    const kfl::Value& n = normals[t.normal];
    // The argument order is that of vertex_buffer_write_triangle_ext, and the raw-buffer writer
    // has to accept the same one. An undefined matrix is passed on as it is, meaning no transform.
    f.script(triangle, target, p[0], p[1], p[2], n, n, n, uv[0], uv[1], uv[2], colour, alpha, matrix);
  }
}

// The buffer a create function has begun, deleted when its writer throws: the function returns
// nothing then, so it leaves nothing behind.
// Serves: vertex_buffer_create_block, vertex_buffer_create_line_block, vertex_buffer_create_line, vertex_buffer_create_block_stack, vertex_buffer_create_torus, vertex_buffer_create_ellipsoid, vertex_buffer_create_dome, vertex_buffer_create_disk, vertex_buffer_create_cylinder, vertex_buffer_create_capsule, vertex_buffer_create_d3d.
static void vertex_buffers_abandon(kfl::Frame& f, kfl::Ref vbuff) { f.builtin("vertex_delete_buffer"_b, vbuff); }

// Angles in the round meshes are in radians, as the sin and cos built-ins expect; a full turn is
// written as 2.0 times this value.
static constexpr double vertex_buffers_pi = 3.141592653589793;

// The entry at `index` of a working list when it is an array there, else the fallback.
// Serves: vertex_buffer_write_obj.
static kfl::Value vertex_buffers_entry(kfl::Frame& f, kfl::Ref list, kfl::Ref index, kfl::Value fallback) {
  // Indices arrive already lowered by one, so a reference the face did not give, held as 0, comes
  // in as -1 and fails the first comparison, while one past the end fails the second. With eight
  // positions only 0 to 7 reach the list; anything else gets the fallback instead of an index
  // error.
  if (kfl::ge(index, 0.0) && kfl::lt(index, f.builtin("array_length"_b, list))) {
    kfl::Value entry = kfl::at(list, kfl::to_int(index));
    if (kfl::truthy(f.builtin("is_array"_b, entry))) return entry;
  }
  return fallback;
}

// The working maps and open file of one read, released however the read ends.
// Serves: vertex_buffer_write_obj.
static void vertex_buffers_release(kfl::Frame& f, kfl::Ref file, kfl::Ref colours, kfl::Ref alphas) {
  // A negative handle means that no file is open. The reader sets its handle to -1 after each
  // close, so an error raised later does not close the same file twice. The two maps live only for
  // one read and would stay allocated if they were not destroyed here.
  if (kfl::ge(file, 0.0)) f.builtin("file_text_close"_b, file);
  f.builtin("ds_map_destroy"_b, colours);
  f.builtin("ds_map_destroy"_b, alphas);
}

// One corner of a face from its text (v, v/vt, v//vn or v/vt/vn, each number taken as its
// absolute value), appended to the corner list as [v - 1, vn - 1, vt - 1].
// Serves: vertex_buffer_write_obj.read_face.
static void vertex_buffers_push_corner(kfl::Frame& f, kfl::Ref corners, kfl::Ref part) {
  kfl::Value s = part;
  // Zero stands for a number the corner does not give; the subtraction at the end turns it into
  // -1, which vertex_buffers_entry answers with its fallback. Text that fits none of the branches,
  // such as 1/2/3/4 with three slashes, keeps all three zeros and is stored as [-1, -1, -1].
  kfl::Value v = 0.0;
  kfl::Value vt = 0.0;
  kfl::Value vn = 0.0;
  kfl::Value slashes = f.builtin("string_count"_b, "/"_s, s);
  // Two slashes occur both in v/vt/vn and in v//vn, so the double slash is counted on its own. For
  // 5//9 the counts are 2 and 1, which passes over the first three branches and reaches the last.
  kfl::Value doubles = f.builtin("string_count"_b, "//"_s, s);
  if (kfl::eq(slashes, 2.0) && kfl::eq(doubles, 0.0)) {
    // For 5/2/9 the first slash is at 2: v is 5 and the text left is 2/9, which then gives vt 2
    // and vn 9. The stored record is [4, 8, 1].
    kfl::Value p = f.builtin("string_pos"_b, "/"_s, s);
    v = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_copy"_b, s, 1.0, p - 1.0)));
    s = f.builtin("string_delete"_b, s, 1.0, p);
    p = f.builtin("string_pos"_b, "/"_s, s);
    vt = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_copy"_b, s, 1.0, p - 1.0)));
    vn = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_delete"_b, s, 1.0, p)));
  } else if (kfl::eq(slashes, 1.0)) {
    kfl::Value p = f.builtin("string_pos"_b, "/"_s, s);
    v = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_copy"_b, s, 1.0, p - 1.0)));
    vt = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_delete"_b, s, 1.0, p)));
  } else if (kfl::eq(slashes, 0.0)) {
    v = f.builtin("abs"_b, f.builtin("real"_b, s));
  } else if (kfl::eq(doubles, 1.0)) {
    // With the double slash made single, one cut separates the two numbers: 5//9 becomes 5/9, v is
    // 5, vn is 9, vt stays 0, and the record is [4, 8, -1].
    s = f.builtin("string_replace"_b, s, "//"_s, "/"_s);
    kfl::Value p = f.builtin("string_pos"_b, "/"_s, s);
    v = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_copy"_b, s, 1.0, p - 1.0)));
    vn = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_delete"_b, s, 1.0, p)));
  }
  // The record holds position, normal, texture, which is not the order of the text;
  // vertex_buffer_write_obj reads it back by these places. One is taken off because OBJ files
  // count from 1 and the working lists from 0.
  f.builtin("array_push"_b, corners, f.array(v - 1.0, vn - 1.0, vt - 1.0));
}

// ---------------------------------------------------------------- buffer test, measure and UVs

// vertex_buffer_exists(value): a vertex buffer that names no byte buffer as well
KFL_SCRIPT(vertex_buffer_exists, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Try t;
  try {
    // The count itself is dropped; the call is made for the error it raises when the value is no
    // vertex buffer. Only ZQKFLException is turned into false, so any other C++ exception goes on
    // to the caller.
    f.builtin("vertex_get_number"_b, a[0]);
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    return f.ret(false);
  }
  // A value accepted by both kinds of built-in counts as a byte buffer here, and the box writers
  // depend on that to choose their target.
  return f.ret(!kfl::truthy(f.builtin("buffer_exists"_b, a[0])));
}

// vertex_buffer_get_bounding_box(vbuff, bytes_per_vertex = 36)
KFL_SCRIPT(vertex_buffer_get_bounding_box, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 36.0);
  // The measuring works on a temporary byte copy, which is deleted before the box is returned. The
  // same vertex size goes to both scripts and must match the buffer's layout; the default 36 is
  // eight floats of 4 bytes plus 4 colour bytes.
  kfl::Value buffer = f.script(kfl_Script_buffer_from_vertex_buffer, a[0], a[1]);
  kfl::Value box = f.script(kfl_Script_buffer_calculate_bounding_box, buffer, a[1]);
  f.builtin("buffer_delete"_b, buffer);
  return f.ret(box);
}

// get_uvs(source = -1, frame = 0, u_scale = 1, v_scale = 1): the image's rectangle on its page,
// the right and bottom scaled, its unscaled size at 8 and 9
KFL_SCRIPT(get_uvs, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& source = a[0];
  kfl::Value& frame = a[1];
  kfl::Value& u_scale = a[2];
  kfl::Value& v_scale = a[3];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  // The result has ten entries whatever the source gives: a shorter record fills only the front,
  // and entries 8 and 9 are worked out below in every case.
  kfl::Value uvs = f.builtin("array_create"_b, 10.0);
  // The whole page, 0 to 1 both ways. It stays in use for an undefined source and for any number
  // at or below -1, so callers can leave out the image and still get usable coordinates.
  kfl::Value data = f.array(0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0);
  if (!kfl::is_undefined(source) && kfl::gt(source, -1.0)) {
    if (kfl::truthy(f.builtin("is_ptr"_b, source))) {
      if (kfl::eq(source, f.game_variable("pointer_null"_v))) {
        kfl::throw_value("ERROR get_uvs: Invalid or null texture pointer provided"_s);
      }
      if (kfl::eq(source, f.game_variable("pointer_invalid"_v))) {
        kfl::throw_value("ERROR get_uvs: Invalid or null texture pointer provided"_s);
      }
      data = f.builtin("texture_get_uvs"_b, source);
    } else {
      // A source that is neither absent nor a pointer has to be an existing sprite, and the error
      // names the value that was not. The frame matters only on this path; a texture pointer
      // already stands for one image.
      if (!kfl::truthy(f.builtin("sprite_exists"_b, source))) {
        kfl::throw_value("ERROR get_uvs: Invalid value provided for sprite or texture: "_s + f.builtin("string"_b, source));
      }
      data = f.builtin("sprite_get_uvs"_b, source, frame);
    }
  }
  f.builtin("array_copy"_b, uvs, 0.0, data, 0.0, f.builtin("array_length"_b, data));
  // The size is taken before the scaling below; after it, entries 8 and 9 would follow the
  // repeats. With left 0.25, right 0.75 and u_scale 2, entry 8 is 0.5 while entry 2 becomes 1.5.
  // The ellipsoid and the textured box need the unscaled size.
  kfl::set_at(uvs, 8, kfl::at(uvs, 2) - kfl::at(uvs, 0));
  kfl::set_at(uvs, 9, kfl::at(uvs, 3) - kfl::at(uvs, 1));
  kfl::set_at(uvs, 2, kfl::at(uvs, 2) * u_scale);
  kfl::set_at(uvs, 3, kfl::at(uvs, 3) * v_scale);
  return f.ret(uvs);
}

// ---------------------------------------------------------------- points, normals and triangles

// vertex_position_3d_ext(vbuff, x = 0, y = 0, z = 0, matrix)
KFL_SCRIPT(vertex_position_3d_ext, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& vbuff = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& matrix = a[4];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  if (!kfl::is_undefined(matrix)) {
    // The built-in has read all three coordinates before any of them is replaced, so x, y and z
    // can take the results in place.
    kfl::Value p = f.builtin("matrix_transform_vertex"_b, matrix, x, y, z);
    x = kfl::at(p, 0);
    y = kfl::at(p, 1);
    z = kfl::at(p, 2);
  }
  // This adds only the position. The layout expects a normal, a texture coordinate and a colour
  // before the next position, and the caller has to supply them in that order.
  kfl::vertex_position_3d(f, vbuff, x, y, z);
  return f.ret();
}

// vertex_normal_ext(vbuff, nx, ny, nz, matrix): transformed with the translation, then made
// unit length; without a matrix as given
KFL_SCRIPT(vertex_normal_ext, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& vbuff = a[0];
  kfl::Value& nx = a[1];
  kfl::Value& ny = a[2];
  kfl::Value& nz = a[3];
  kfl::Value& matrix = a[4];
  if (!kfl::is_undefined(matrix)) {
    kfl::Value eps = f.builtin("math_get_epsilon"_b);
    kfl::Value p = f.builtin("matrix_transform_vertex"_b, matrix, nx, ny, nz);
    kfl::Value length = f.builtin("sqrt"_b, f.builtin("sqr"_b, kfl::at(p, 0)) + f.builtin("sqr"_b, kfl::at(p, 1)) +
                                                f.builtin("sqr"_b, kfl::at(p, 2)));
    // The lower limit epsilon keeps the division from meeting zero: a transformed normal of length
    // 0 is multiplied by a large but finite number and stays (0, 0, 0).
    kfl::Value scale = 1.0 / f.builtin("max"_b, eps, length);
    nx = kfl::at(p, 0) * scale;
    ny = kfl::at(p, 1) * scale;
    nz = kfl::at(p, 2) * scale;
  }
  kfl::vertex_normal(f, vbuff, nx, ny, nz);
  return f.ret();
}

// vertex_buffer_write_point(vbuff, x, y, z, nx = 0, ny = 0, nz = 0, u = 0, v = 1,
//                           colour = c_white, alpha = 1)
KFL_SCRIPT(vertex_buffer_write_point, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& vbuff = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& nx = a[4];
  kfl::Value& ny = a[5];
  kfl::Value& nz = a[6];
  kfl::Value& u = a[7];
  kfl::Value& v = a[8];
  kfl::Value& colour = a[9];
  kfl::Value& alpha = a[10];
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  a.default_to(8, 1.0);
  // White as one number: 255 + 255 * 256 + 255 * 65536 = 16777215. The same default stands in the
  // other writers.
  a.default_to(9, 16777215.0);
  a.default_to(10, 1.0);
  // These four calls together make one vertex, and their order is the order of the layout. A call
  // left out or moved would shift the data that follows it.
  kfl::vertex_position_3d(f, vbuff, x, y, z);
  kfl::vertex_normal(f, vbuff, nx, ny, nz);
  kfl::vertex_texcoord(f, vbuff, u, v);
  kfl::vertex_colour(f, vbuff, colour, alpha);
  return f.ret();
}

// vertex_buffer_write_point_ext(vbuff, x, y, z, nx, ny, nz, u = 0, v = 1, colour = c_white,
//                               alpha = 1, matrix)
KFL_SCRIPT(vertex_buffer_write_point_ext, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  kfl::Value& vbuff = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& nx = a[4];
  kfl::Value& ny = a[5];
  kfl::Value& nz = a[6];
  kfl::Value& u = a[7];
  kfl::Value& v = a[8];
  kfl::Value& colour = a[9];
  kfl::Value& alpha = a[10];
  kfl::Value& matrix = a[11];
  // Unlike vertex_buffer_write_point, this script has no default for the normal, so callers have
  // to pass all three of its parts; the line and text-model writers pass zeros.
  a.default_to(7, 0.0);
  a.default_to(8, 1.0);
  a.default_to(9, 16777215.0);
  a.default_to(10, 1.0);
  // Position and normal receive the same matrix, and each helper skips its transform when the
  // matrix is undefined. The texture pair and the colour are not affected by it.
  f.script(kfl_Script_vertex_position_3d_ext, vbuff, x, y, z, matrix);
  f.script(kfl_Script_vertex_normal_ext, vbuff, nx, ny, nz, matrix);
  kfl::vertex_texcoord(f, vbuff, u, v);
  kfl::vertex_colour(f, vbuff, colour, alpha);
  return f.ret();
}

// vertex_buffer_write_triangle(vbuff, p1, p2, p3, uv1, uv2, uv3, colour = c_white, alpha = 1,
//                              matrix): the face normal (p3 - p1) x (p2 - p1), made unit length
KFL_SCRIPT(vertex_buffer_write_triangle, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& vbuff = a[0];
  kfl::Value& p1 = a[1];
  kfl::Value& p2 = a[2];
  kfl::Value& p3 = a[3];
  kfl::Value& uv1 = a[4];
  kfl::Value& uv2 = a[5];
  kfl::Value& uv3 = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& matrix = a[9];
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  // The subtraction runs on a copy, so the caller's own points are not its target. That matters
  // because callers may use a point again for their next triangle.
  kfl::Value e1 = f.call_on(f.call_on(p2, "copy"_v), "subtract"_v, p1);
  kfl::Value e2 = f.call_on(f.call_on(p3, "copy"_v), "subtract"_v, p1);
  // The cross product takes e2 first, which sets the side the normal points to. For p1 (0, 0, 0),
  // p2 (1, 0, 0) and p3 (1, 1, 0) it is (1, 1, 0) x (1, 0, 0) = (0, 0, -1). Exchanging p2 and p3
  // turns the normal round together with the winding.
  kfl::Value n = f.call_on(f.call_on(e2, "get_cross_product"_v, e1), "normalize"_v);
  // One flat normal goes to all three corners, so neighbouring triangles are not shaded smoothly
  // into each other. The matrix is applied per vertex further down, which means the normal is
  // worked out from the untransformed points.
  f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, f.get(p1, "x"_v), f.get(p1, "y"_v), f.get(p1, "z"_v),
           f.get(n, "x"_v), f.get(n, "y"_v), f.get(n, "z"_v), kfl::at(uv1, 0), kfl::at(uv1, 1), colour, alpha, matrix);
  f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, f.get(p2, "x"_v), f.get(p2, "y"_v), f.get(p2, "z"_v),
           f.get(n, "x"_v), f.get(n, "y"_v), f.get(n, "z"_v), kfl::at(uv2, 0), kfl::at(uv2, 1), colour, alpha, matrix);
  f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, f.get(p3, "x"_v), f.get(p3, "y"_v), f.get(p3, "z"_v),
           f.get(n, "x"_v), f.get(n, "y"_v), f.get(n, "z"_v), kfl::at(uv3, 0), kfl::at(uv3, 1), colour, alpha, matrix);
  return f.ret();
}

// vertex_buffer_write_triangle_ext(vbuff, p1, p2, p3, n1, n2, n3, uv1, uv2, uv3,
//                                  colour = c_white, alpha = 1, matrix): the normals as given
KFL_SCRIPT(vertex_buffer_write_triangle_ext, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 13);
  kfl::Value& vbuff = a[0];
  kfl::Value& p1 = a[1];
  kfl::Value& p2 = a[2];
  kfl::Value& p3 = a[3];
  kfl::Value& n1 = a[4];
  kfl::Value& n2 = a[5];
  kfl::Value& n3 = a[6];
  kfl::Value& uv1 = a[7];
  kfl::Value& uv2 = a[8];
  kfl::Value& uv3 = a[9];
  kfl::Value& colour = a[10];
  kfl::Value& alpha = a[11];
  kfl::Value& matrix = a[12];
  a.default_to(10, 16777215.0);
  a.default_to(11, 1.0);
  // Each corner goes out as position, normal, pair and colour before the next one starts. Colour
  // and alpha are shared by the whole triangle; different colours per corner need the point
  // writers.
  f.script(kfl_Script_vertex_position_3d_ext, vbuff, f.get(p1, "x"_v), f.get(p1, "y"_v), f.get(p1, "z"_v), matrix);
  f.script(kfl_Script_vertex_normal_ext, vbuff, f.get(n1, "x"_v), f.get(n1, "y"_v), f.get(n1, "z"_v), matrix);
  kfl::vertex_texcoord(f, vbuff, kfl::at(uv1, 0), kfl::at(uv1, 1));
  kfl::vertex_colour(f, vbuff, colour, alpha);
  f.script(kfl_Script_vertex_position_3d_ext, vbuff, f.get(p2, "x"_v), f.get(p2, "y"_v), f.get(p2, "z"_v), matrix);
  f.script(kfl_Script_vertex_normal_ext, vbuff, f.get(n2, "x"_v), f.get(n2, "y"_v), f.get(n2, "z"_v), matrix);
  kfl::vertex_texcoord(f, vbuff, kfl::at(uv2, 0), kfl::at(uv2, 1));
  kfl::vertex_colour(f, vbuff, colour, alpha);
  f.script(kfl_Script_vertex_position_3d_ext, vbuff, f.get(p3, "x"_v), f.get(p3, "y"_v), f.get(p3, "z"_v), matrix);
  f.script(kfl_Script_vertex_normal_ext, vbuff, f.get(n3, "x"_v), f.get(n3, "y"_v), f.get(n3, "z"_v), matrix);
  kfl::vertex_texcoord(f, vbuff, kfl::at(uv3, 0), kfl::at(uv3, 1));
  kfl::vertex_colour(f, vbuff, colour, alpha);
  return f.ret();
}

// ---------------------------------------------------------------- torus

// vertex_buffer_write_torus(vbuff, ring_steps = 20, tube_steps = 10, hrepeat = 1, vrepeat = 1,
//                           colour = c_white, alpha = 1, matrix): every position on the unit
// circle in z = 0, the normals pointing to the tube's surface
KFL_SCRIPT(vertex_buffer_write_torus, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& vbuff = a[0];
  kfl::Value& ring_steps = a[1];
  kfl::Value& tube_steps = a[2];
  kfl::Value& hrepeat = a[3];
  kfl::Value& vrepeat = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& matrix = a[7];
  a.default_to(1, 20.0);
  a.default_to(2, 10.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  // Each cell of the ring_steps by tube_steps grid becomes two triangles, so the defaults give 20
  // x 10 x 6 = 1200 vertices. A step count of 0 runs no loop and leaves the buffer as it was.
  for (kfl::Value i = 0.0; kfl::lt(i, ring_steps); ++i) {
    kfl::Value ang = i / ring_steps * 2.0 * vertex_buffers_pi;
    kfl::Value ang2 = (i + 1.0) / ring_steps * 2.0 * vertex_buffers_pi;
    kfl::Value c = f.builtin("cos"_b, ang);
    kfl::Value s = f.builtin("sin"_b, ang);
    kfl::Value c2 = f.builtin("cos"_b, ang2);
    kfl::Value s2 = f.builtin("sin"_b, ang2);
    for (kfl::Value j = 0.0; kfl::lt(j, tube_steps); ++j) {
      kfl::Value b = j / tube_steps * 2.0 * vertex_buffers_pi;
      kfl::Value b2 = (j + 1.0) / tube_steps * 2.0 * vertex_buffers_pi;
      kfl::Value cb = f.builtin("cos"_b, b);
      kfl::Value sb = f.builtin("sin"_b, b);
      kfl::Value cb2 = f.builtin("cos"_b, b2);
      kfl::Value sb2 = f.builtin("sin"_b, b2);
      // The last column ends at u = hrepeat and angle 2 pi, not back at 0, so the seam has its own
      // vertices and the texture does not run backwards over one cell.
      kfl::Value u = i / ring_steps * hrepeat;
      kfl::Value u2 = (i + 1.0) / ring_steps * hrepeat;
      kfl::Value v = j / tube_steps * vrepeat;
      kfl::Value v2 = (j + 1.0) / tube_steps * vrepeat;
      // All positions lie on the ring's centre line, and vertices that differ only in the tube
      // angle coincide, so these triangles have no area until something moves each vertex along
      // its normal. At tube angle 0 the normal is (0, 0, 1), at a quarter turn it is (c, s, 0),
      // straight outwards.
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, c * sb, s * sb, cb, u, v, colour, alpha, matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, c * sb2, s * sb2, cb2, u, v2, colour, alpha,
                     matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, c2 * sb, s2 * sb, cb, u2, v, colour, alpha,
                     matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, c * sb2, s * sb2, cb2, u, v2, colour, alpha,
                     matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, c2 * sb2, s2 * sb2, cb2, u2, v2, colour,
                     alpha, matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, c2 * sb, s2 * sb, cb, u2, v, colour, alpha,
                     matrix);
    }
  }
  return f.ret();
}

// vertex_buffer_create_torus(ring_steps = 20, tube_steps = 10, hrepeat = 1, vrepeat = 1,
//                            colour = c_white, alpha = 1, freeze = true, matrix): frozen only when
// asked
KFL_SCRIPT(vertex_buffer_create_torus, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& ring_steps = a[0];
  kfl::Value& tube_steps = a[1];
  kfl::Value& hrepeat = a[2];
  kfl::Value& vrepeat = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value& freeze = a[6];
  kfl::Value& matrix = a[7];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 20.0);
  a.default_to(1, 10.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  a.default_to(6, true);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  // The buffer has to be begun before the writer runs and ended after it. The writer does neither,
  // which is what lets a caller append a torus to a buffer it has begun itself.
  kfl::vertex_begin(f, vbuff, format);
  try {
    f.script(kfl_Script_vertex_buffer_write_torus, vbuff, ring_steps, tube_steps, hrepeat, vrepeat, colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  // This is the one shape creator with a choice: passing false leaves the buffer ended but not
  // frozen, while the others freeze without asking.
  if (kfl::truthy(freeze)) {
    f.builtin("vertex_freeze"_b, vbuff);
  }
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- quads, sprites and textures

// vertex_buffer_write_quad_center(vbuff, width, height, x = 0, y = 0, z = 0, colour = c_white,
//                                 alpha = 1, matrix): each normal its own corner made unit length
KFL_SCRIPT(vertex_buffer_write_quad_center, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& vbuff = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  kfl::Value& x = a[3];
  kfl::Value& y = a[4];
  kfl::Value& z = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& matrix = a[8];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  // The position is the middle of the quad: width 4 and height 2 at (10, 0) reach from (8, -1) to
  // (12, 1).
  kfl::Value hw = width * 0.5;
  kfl::Value hh = height * 0.5;
  kfl::Value p1 = f.make(kfl_Script_Vector3_code, x - hw, y - hh, z);
  kfl::Value p2 = f.make(kfl_Script_Vector3_code, x + hw, y - hh, z);
  kfl::Value p3 = f.make(kfl_Script_Vector3_code, x + hw, y + hh, z);
  // p4 and p5 repeat p1 and p3 because a triangle list shares no vertices; the two triangles meet
  // on the diagonal from the low corner to the high one.
  kfl::Value p4 = f.make(kfl_Script_Vector3_code, x - hw, y - hh, z);
  kfl::Value p5 = f.make(kfl_Script_Vector3_code, x + hw, y + hh, z);
  kfl::Value p6 = f.make(kfl_Script_Vector3_code, x - hw, y + hh, z);
  f.script(kfl_Script_vertex_buffer_write_triangle_ext, vbuff, p1, p2, p3, f.call_on(f.call_on(p1, "copy"_v), "normalize"_v),
           f.call_on(f.call_on(p2, "copy"_v), "normalize"_v), f.call_on(f.call_on(p3, "copy"_v), "normalize"_v),
           f.array(0.0, 0.0), f.array(1.0, 0.0), f.array(1.0, 1.0), colour, alpha, matrix);
  f.script(kfl_Script_vertex_buffer_write_triangle_ext, vbuff, p4, p5, p6, f.call_on(f.call_on(p4, "copy"_v), "normalize"_v),
           f.call_on(f.call_on(p5, "copy"_v), "normalize"_v), f.call_on(f.call_on(p6, "copy"_v), "normalize"_v),
           f.array(0.0, 0.0), f.array(1.0, 1.0), f.array(0.0, 1.0), colour, alpha, matrix);
  return f.ret();
}

// vertex_buffer_create_sprite(sprite, frame = 0, colour = c_white, alpha = 1, matrix): a frozen
// buffer of the frame with its origin at (0, 0, 0)
KFL_SCRIPT(vertex_buffer_create_sprite, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& sprite = a[0];
  kfl::Value& frame = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& alpha = a[3];
  kfl::Value& matrix = a[4];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(1, 0.0);
  a.default_to(2, 16777215.0);
  a.default_to(3, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The three undefined values are the position, which vertex_buffer_write_sprite then sets to
    // 0. That puts the sprite's origin at (0, 0, 0), and any placing has to come from the matrix.
    f.script(kfl_Script_vertex_buffer_write_sprite, vbuff, sprite, frame, kfl::undefined(), kfl::undefined(),
             kfl::undefined(), colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// vertex_buffer_write_sprite(vbuff, sprite, frame = 0, x = 0, y = 0, z = 0, colour = c_white,
//                            alpha = 1, matrix): the frame at its size, its origin at (x, y)
KFL_SCRIPT(vertex_buffer_write_sprite, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& vbuff = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& frame = a[2];
  kfl::Value& x = a[3];
  kfl::Value& y = a[4];
  kfl::Value& z = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& matrix = a[8];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  // The quad starts at its top left corner, so the sprite's origin offset is taken off first. A
  // sprite with its origin 16 pixels in, written at x = 100, starts at 84.
  x -= f.builtin("sprite_get_xoffset"_b, sprite);
  y -= f.builtin("sprite_get_yoffset"_b, sprite);
  // The texture is that of the chosen frame, while width and height belong to the sprite as a
  // whole. They are passed on explicitly, so vertex_buffer_write_texture does not fall back on the
  // texture's own size.
  kfl::Value texture = f.builtin("sprite_get_texture"_b, sprite, frame);
  kfl::Value width = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value height = f.builtin("sprite_get_height"_b, sprite);
  f.script(kfl_Script_vertex_buffer_write_texture, vbuff, texture, width, height, x, y, z, colour, alpha, matrix);
  return f.ret();
}

// vertex_buffer_write_quad_line(vbuff, width = 1, length = 1, a3 = 0, a4 = 0, a5 = 0,
//                               colour = c_white, alpha = 1, matrix): an untextured strip standing
// in the plane y = a4, from x -width/2 to width/2 and from z a5 to a5 + length; a3 is not read
KFL_SCRIPT(vertex_buffer_write_quad_line, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& vbuff = a[0];
  kfl::Value& width = a[1];
  kfl::Value& length = a[2];
  kfl::Value& a4 = a[4];
  kfl::Value& a5 = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& matrix = a[8];
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  // The pair (0, 0) is made on the first call and kept in a static of this script, so later calls
  // pass the same array for every corner instead of making new ones.
  if (f.first_run()) {
    f.set_static("untex_uv_pair"_v, f.array(0.0, 0.0));
    f.mark_bound();
  }
  kfl::Value hw = width * 0.5;
  // Only the width is centred. With width 2, length 5 and a5 = 1 the strip covers x from -1 to 1
  // and z from 1 to 6.
  kfl::Value z1 = a5;
  kfl::Value z2 = a5 + length;
  // With both triangles in this corner order the computed face normal is (0, 1, 0) for a positive
  // width and length. A negative value of one of them turns it to (0, -1, 0).
  f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, f.make(kfl_Script_Vector3_code, -hw, a4, z1),
           f.make(kfl_Script_Vector3_code, hw, a4, z1), f.make(kfl_Script_Vector3_code, hw, a4, z2),
           f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), colour, alpha,
           matrix);
  f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, f.make(kfl_Script_Vector3_code, -hw, a4, z1),
           f.make(kfl_Script_Vector3_code, hw, a4, z2), f.make(kfl_Script_Vector3_code, -hw, a4, z2),
           f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), colour, alpha,
           matrix);
  return f.ret();
}

// vertex_buffer_write_quad(vbuff, width = 1, height = 1, x = 0, y = 0, z = 0, colour = c_white,
//                          alpha = 1, matrix): untextured, from (x, y) to (x + width, y + height)
KFL_SCRIPT(vertex_buffer_write_quad, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& vbuff = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  kfl::Value& x = a[3];
  kfl::Value& y = a[4];
  kfl::Value& z = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& matrix = a[8];
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  // As in the quad line, the untextured pair is made once; the static belongs to this script, so
  // the two do not share one array.
  if (f.first_run()) {
    f.set_static("untex_uv_pair"_v, f.array(0.0, 0.0));
    f.mark_bound();
  }
  kfl::Value x1 = x;
  kfl::Value x2 = x + width;
  kfl::Value y1 = y;
  kfl::Value y2 = y + height;
  // The triangles meet on the diagonal from (x1, y2) to (x2, y1), and both are ordered so that the
  // computed normal is (0, 0, -1) for positive sizes. Both must keep the same turn, or half of the
  // quad would face the other way.
  f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, f.make(kfl_Script_Vector3_code, x1, y2, z),
           f.make(kfl_Script_Vector3_code, x2, y1, z), f.make(kfl_Script_Vector3_code, x2, y2, z),
           f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), colour, alpha,
           matrix);
  f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, f.make(kfl_Script_Vector3_code, x1, y2, z),
           f.make(kfl_Script_Vector3_code, x1, y1, z), f.make(kfl_Script_Vector3_code, x2, y1, z),
           f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), f.get_static("untex_uv_pair"_v), colour, alpha,
           matrix);
  return f.ret();
}

// vertex_buffer_write_texture(vbuff, texture = -1, width = texture_get_width(texture),
//                             height = texture_get_height(texture), x = 0, y = 0, z = 0,
//                             colour = c_white, alpha = 1, matrix): the image's top edge at y
KFL_SCRIPT(vertex_buffer_write_texture, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& vbuff = a[0];
  kfl::Value& texture = a[1];
  kfl::Value& width = a[2];
  kfl::Value& height = a[3];
  kfl::Value& x = a[4];
  kfl::Value& y = a[5];
  kfl::Value& z = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& matrix = a[9];
  a.default_to(1, -1.0);
  // The default is a function, so the texture is asked for its width only when the caller gave
  // none. It reads the texture argument, which is why that argument's own default has to be set
  // one line earlier.
  a.default_to(2, [&] { return f.builtin("texture_get_width"_b, texture); });
  a.default_to(3, [&] { return f.builtin("texture_get_height"_b, texture); });
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  kfl::Value x1 = x;
  kfl::Value x2 = x + width;
  kfl::Value y1 = y;
  kfl::Value y2 = y + height;
  // The corners come from the image's place on its texture page, so a texture packed with others
  // shows only its own part.
  kfl::Value uvs = f.builtin("texture_get_uvs"_b, texture);
  kfl::Value left = kfl::at(uvs, 0);
  kfl::Value top = kfl::at(uvs, 1);
  kfl::Value right = kfl::at(uvs, 2);
  kfl::Value bottom = kfl::at(uvs, 3);
  // The image's top left lies at (x1, y1) and its bottom right at (x2, y2), so v grows with y. For
  // positive sizes the computed normal of both triangles is (0, 0, -1), as in
  // vertex_buffer_write_quad.
  f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, f.make(kfl_Script_Vector3_code, x1, y1, z),
           f.make(kfl_Script_Vector3_code, x2, y1, z), f.make(kfl_Script_Vector3_code, x2, y2, z),
           f.array(left, top), f.array(right, top), f.array(right, bottom), colour, alpha, matrix);
  f.script(kfl_Script_vertex_buffer_write_triangle, vbuff, f.make(kfl_Script_Vector3_code, x1, y1, z),
           f.make(kfl_Script_Vector3_code, x2, y2, z), f.make(kfl_Script_Vector3_code, x1, y2, z),
           f.array(left, top), f.array(right, bottom), f.array(left, bottom), colour, alpha, matrix);
  return f.ret();
}

// ---------------------------------------------------------------- block stacks

// vertex_buffer_write_block_stack(vbuff, x_size, y_size, layers, colour = c_white, alpha = 1,
//                                 matrix): one centred quad at every z = 0, 1, ... below layers
KFL_SCRIPT(vertex_buffer_write_block_stack, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& vbuff = a[0];
  kfl::Value& x_size = a[1];
  kfl::Value& y_size = a[2];
  kfl::Value& layers = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value& matrix = a[6];
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  // The layer number is the height itself. With layers 3 the quads lie at z = 0, 1 and 2, which is
  // 18 vertices; 2.5 gives the same three, and 0 or less writes nothing. Other distances between
  // the layers have to come from the matrix.
  for (kfl::Value i = 0.0; kfl::lt(i, layers); ++i) {
    f.script(kfl_Script_vertex_buffer_write_quad_center, vbuff, x_size, y_size, 0.0, 0.0, i, colour, alpha, matrix);
  }
  return f.ret();
}

// vertex_buffer_create_block_stack(x_size, y_size, layers, colour = c_white, alpha = 1, matrix)
KFL_SCRIPT(vertex_buffer_create_block_stack, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x_size = a[0];
  kfl::Value& y_size = a[1];
  kfl::Value& layers = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& matrix = a[5];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The matrix applies to the whole stack, heights included, since every vertex goes through the
    // point or triangle scripts with it.
    f.script(kfl_Script_vertex_buffer_write_block_stack, vbuff, x_size, y_size, layers, colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- ellipsoid

// vertex_buffer_write_ellipsoid(vbuff, x1, y1, z1, x2, y2, z2, texture = -1, hrepeat = 1,
//                               vrepeat = 1, steps = 20, colour = c_white, alpha = 1, matrix): one
// triangle strip of latitude bands from the top pole; an even step count leaves the bottom open
KFL_SCRIPT(vertex_buffer_write_ellipsoid, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 14);
  kfl::Value& vbuff = a[0];
  kfl::Value& x1 = a[1];
  kfl::Value& y1 = a[2];
  kfl::Value& z1 = a[3];
  kfl::Value& x2 = a[4];
  kfl::Value& y2 = a[5];
  kfl::Value& z2 = a[6];
  kfl::Value& texture = a[7];
  kfl::Value& hrepeat = a[8];
  kfl::Value& vrepeat = a[9];
  kfl::Value& steps = a[10];
  kfl::Value& colour = a[11];
  kfl::Value& alpha = a[12];
  kfl::Value& matrix = a[13];
  a.default_to(7, -1.0);
  a.default_to(8, 1.0);
  a.default_to(9, 1.0);
  a.default_to(10, 20.0);
  a.default_to(11, 16777215.0);
  a.default_to(12, 1.0);
  // Fewer than 3 steps could not enclose an area, and 128 limits the size of the mesh. A request
  // for 2 gives 3 and one for 500 gives 128, without an error.
  steps = f.builtin("clamp"_b, steps, 3.0, 128.0);
  kfl::Value cx = (x2 + x1) * 0.5;
  kfl::Value cy = (y2 + y1) * 0.5;
  kfl::Value cz = (z2 + z1) * 0.5;
  kfl::Value rx = (x2 - x1) * 0.5;
  kfl::Value ry = (y2 - y1) * 0.5;
  kfl::Value rz = (z2 - z1) * 0.5;
  // This is the number of latitude bands between the poles, and it need not be whole. With 21
  // steps it is 11, and the eleventh band ends exactly at pi; with 20 it is 10.5, and the tenth
  // and last band ends at 10 / 10.5 of pi.
  kfl::Value h = (steps + 1.0) * 0.5;
  kfl::Value cos_table = f.builtin("array_create"_b, steps, 0.0);
  kfl::Value sin_table = f.builtin("array_create"_b, steps, 0.0);
  // The loop includes steps itself, so each table has steps + 1 entries. The last one is the full
  // turn, the same point as entry 0, and it closes the ring while letting u run on to its end
  // value.
  for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
    kfl::Value ang = i * 2.0 * vertex_buffers_pi / steps;
    kfl::set_at(cos_table, kfl::to_int(i), f.builtin("cos"_b, ang));
    kfl::set_at(sin_table, kfl::to_int(i), f.builtin("sin"_b, ang));
  }
  // The scales are left undefined because the repeats are applied to u and v below, using the
  // unscaled size at entries 8 and 9. Going through get_uvs also means that a sprite is accepted
  // as well as a texture pointer.
  kfl::Value uvs = f.script(kfl_Script_get_uvs, texture, 0.0, kfl::undefined(), kfl::undefined());
  kfl::Value left = kfl::at(uvs, 0);
  kfl::Value top = kfl::at(uvs, 1);
  kfl::Value width = kfl::at(uvs, 8);
  kfl::Value height = kfl::at(uvs, 9);
  // Each band is 2 * (steps + 1) vertices of the strip, so 20 steps give 10 bands of 42, or 420
  // vertices. A band ends on its lower edge at the full turn and the next begins on that same
  // point at angle 0, so the triangles joining them have no area.
  for (kfl::Value j = 0.0; kfl::le(j, h - 1.0); ++j) {
    kfl::Value b = j * vertex_buffers_pi / h;
    kfl::Value b2 = (j + 1.0) * vertex_buffers_pi / h;
    kfl::Value cb = f.builtin("cos"_b, b);
    kfl::Value sb = f.builtin("sin"_b, b);
    kfl::Value cb2 = f.builtin("cos"_b, b2);
    kfl::Value sb2 = f.builtin("sin"_b, b2);
    for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
      kfl::Value c = kfl::at(cos_table, kfl::to_int(i));
      kfl::Value s = kfl::at(sin_table, kfl::to_int(i));
      // The position around the ring is first scaled by hrepeat, then fitted to the image's place
      // on its page. With left 0.5, width 0.25 and hrepeat 1, u runs from 0.5 to 0.75.
      kfl::Value u = hrepeat * i / steps * width + left;
      // Upper and lower edge alternate, as a strip needs: the first vertex of the pair is on this
      // band's angle b, the second on b2. Writing the two edges in turn as separate runs would
      // break the strip.
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, cx + rx * sb * c, cy + ry * sb * s, cz + rz * cb,
                     sb * c, sb * s, cb, u, j * vrepeat / h * height + top, colour, alpha, matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, cx + rx * sb2 * c, cy + ry * sb2 * s, cz + rz * cb2,
                     sb2 * c, sb2 * s, cb2, u, (j + 1.0) * vrepeat / h * height + top, colour, alpha, matrix);
    }
  }
  return f.ret();
}

// vertex_buffer_create_ellipsoid(x = 0, y = 0, z = 0, xradius = 0, yradius = 0, zradius = 0,
//                                texture = -1, hrepeat = 1, vrepeat = 1, steps = 20,
//                                colour = c_white, alpha = 1, matrix): the box around the centre
KFL_SCRIPT(vertex_buffer_create_ellipsoid, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 13);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xradius = a[3];
  kfl::Value& yradius = a[4];
  kfl::Value& zradius = a[5];
  kfl::Value& texture = a[6];
  kfl::Value& hrepeat = a[7];
  kfl::Value& vrepeat = a[8];
  kfl::Value& steps = a[9];
  kfl::Value& colour = a[10];
  kfl::Value& alpha = a[11];
  kfl::Value& matrix = a[12];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, -1.0);
  a.default_to(7, 1.0);
  a.default_to(8, 1.0);
  a.default_to(9, 20.0);
  a.default_to(10, 16777215.0);
  a.default_to(11, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // Centre and radii become the two opposite corners the writer expects: x = 5 with xradius 2
    // gives 3 and 7. With the default radii of 0 all vertices fall on the centre.
    f.script(kfl_Script_vertex_buffer_write_ellipsoid, vbuff, x - xradius, y - yradius, z - zradius, x + xradius,
                   y + yradius, z + zradius, texture, hrepeat, vrepeat, steps, colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- blocks and block lines

// vertex_buffer_create_line_block(): the frozen unit line block; arguments are ignored
KFL_SCRIPT(vertex_buffer_create_line_block, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Value format = f.global("render_vertex_format"_v);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The four numbers are the missing texture and sizes of 1; the undefined arguments take the
    // writer's defaults, so repeats are 1 and the colour is opaque white.
    f.script(kfl_Script_any_buffer_write_block_line, vbuff, -1.0, 1.0, 1.0, 1.0, kfl::undefined(), kfl::undefined(),
             kfl::undefined(), kfl::undefined(), kfl::undefined());
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// any_buffer_write_block_line(target, texture = -1, x_size = 1, y_size = 1, z_size = 1,
//                             hrepeat = 1, vrepeat = 1, colour = c_white, alpha = 1, matrix): the
// box centred in x and y, from z = 0 to z = z_size
KFL_SCRIPT(any_buffer_write_block_line, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& target = a[0];
  kfl::Value& texture = a[1];
  kfl::Value& x_size = a[2];
  kfl::Value& y_size = a[3];
  kfl::Value& z_size = a[4];
  kfl::Value& hrepeat = a[5];
  kfl::Value& vrepeat = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& matrix = a[9];
  a.default_to(1, -1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  // The target is checked before anything is worked out or written, so an invalid one raises the
  // error with no partial box behind it.
  const ScriptFunction triangle = vertex_buffers_box_writer(f, target);
  if (!triangle) {
    kfl::throw_value("ERROR vertex_buffer_write_cube: Invalid buffer or vertex buffer provided"_s);
  }
  kfl::Value planes[6];
  planes[0] = x_size * -0.5;
  planes[1] = x_size * 0.5;
  planes[3] = y_size * 0.5;
  planes[2] = y_size * -0.5;
  planes[5] = 0.0;
  planes[4] = z_size;
  kfl::Value normals[6];
  vertex_buffers_box_normals(f, normals);
  // The repeats are handed to get_uvs, which scales the right and bottom values; they then serve
  // all six faces alike.
  kfl::Value uvs = f.script(kfl_Script_get_uvs, texture, 0.0, hrepeat, vrepeat);
  // The plain layout uses entries 0 and 2 only, so the split in the middle can stay undefined.
  // Passing true for the textured layout with these arrays would read it.
  const kfl::Value u[3] = {kfl::at(uvs, 0), kfl::undefined(), kfl::at(uvs, 2)};
  const kfl::Value v[3] = {kfl::at(uvs, 1), kfl::undefined(), kfl::at(uvs, 3)};
  vertex_buffers_box_triangles(f, triangle, target, planes, normals, u, v, false, colour, alpha, matrix);
  return f.ret();
}

// any_buffer_write_block(target, texture = -1, x_size = 1, y_size = 1, z_size = 1,
//                        hrepeat = 1, vrepeat = 1, colour = c_white, alpha = 1, matrix,
//                        centred = true): into a vertex buffer or a raw model buffer
KFL_SCRIPT(any_buffer_write_block, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& target = a[0];
  kfl::Value& texture = a[1];
  kfl::Value& x_size = a[2];
  kfl::Value& y_size = a[3];
  kfl::Value& z_size = a[4];
  kfl::Value& hrepeat = a[5];
  kfl::Value& vrepeat = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& matrix = a[9];
  kfl::Value& centred = a[10];
  a.default_to(1, -1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  a.default_to(10, true);
  const ScriptFunction triangle = vertex_buffers_box_writer(f, target);
  if (!triangle) {
    kfl::throw_value("ERROR vertex_buffer_write_cube: Invalid buffer or vertex buffer provided"_s);
  }
  kfl::Value planes[6];
  // Centred, x_size 2 gives planes at -1 and 1; otherwise the box starts at the origin and they
  // are 0 and 2. A positive size keeps the first plane the smaller one, which the winding of the
  // box table relies on.
  if (kfl::truthy(centred)) {
    planes[0] = x_size * -0.5;
    planes[1] = x_size * 0.5;
    planes[2] = y_size * -0.5;
    planes[3] = y_size * 0.5;
    planes[4] = z_size * -0.5;
    planes[5] = z_size * 0.5;
  } else {
    planes[0] = 0.0;
    planes[1] = x_size;
    planes[2] = 0.0;
    planes[3] = y_size;
    planes[4] = 0.0;
    planes[5] = z_size;
  }
  kfl::Value normals[6];
  vertex_buffers_box_normals(f, normals);
  // Each face shows the whole image, with right and bottom scaled by the repeats: over the full
  // page, hrepeat 3 makes u run from 0 to 3 on every face, so the texture has to be drawn with
  // repeating on.
  kfl::Value uvs = f.script(kfl_Script_get_uvs, texture, 0.0, hrepeat, vrepeat);
  const kfl::Value u[3] = {kfl::at(uvs, 0), kfl::undefined(), kfl::at(uvs, 2)};
  const kfl::Value v[3] = {kfl::at(uvs, 1), kfl::undefined(), kfl::at(uvs, 3)};
  vertex_buffers_box_triangles(f, triangle, target, planes, normals, u, v, false, colour, alpha, matrix);
  return f.ret();
}

// any_buffer_write_block_textured(target, texture = -1, x_size = 1, y_size = 1, z_size = 1,
//                                 colour = c_white, alpha = 1, matrix): centred, the faces laid
// out on the image's four quadrants
KFL_SCRIPT(any_buffer_write_block_textured, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& target = a[0];
  kfl::Value& texture = a[1];
  kfl::Value& x_size = a[2];
  kfl::Value& y_size = a[3];
  kfl::Value& z_size = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& matrix = a[7];
  a.default_to(1, -1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  const ScriptFunction triangle = vertex_buffers_box_writer(f, target);
  if (!triangle) {
    kfl::throw_value("ERROR any_buffer_write_block_textured: Invalid buffer or vertex buffer provided"_s);
  }
  kfl::Value hx = x_size * 0.5;
  kfl::Value hy = y_size * 0.5;
  kfl::Value hz = z_size * 0.5;
  // Low plane first on each axis, in the order the box loop expects.
  const kfl::Value planes[6] = {-hx, hx, -hy, hy, -hz, hz};
  kfl::Value normals[6];
  vertex_buffers_box_normals(f, normals);
  kfl::Value uvs = f.script(kfl_Script_get_uvs, texture, 0.0, kfl::undefined(), kfl::undefined());
  kfl::Value du = kfl::at(uvs, 8) * kfl::at(uvs, 6);
  kfl::Value dv = kfl::at(uvs, 9) * kfl::at(uvs, 7);
  // The split halfway across the image, where the quadrants meet. Without a texture the record is
  // the full page, du is 1 and u_mid is 0.5.
  kfl::Value u_mid = kfl::at(uvs, 0) + du * 0.5;
  kfl::Value v_mid = kfl::at(uvs, 1) + dv * 0.5;
  const kfl::Value u[3] = {kfl::at(uvs, 0), u_mid, kfl::at(uvs, 2)};
  const kfl::Value v[3] = {kfl::at(uvs, 1), v_mid, kfl::at(uvs, 3)};
  // The true selects the textured pairs, which are the ones that use the middle entries of u and
  // v.
  vertex_buffers_box_triangles(f, triangle, target, planes, normals, u, v, true, colour, alpha, matrix);
  return f.ret();
}

// vertex_buffer_create_block(texture = -1, x_size = 1, y_size = 1, z_size = 1, hrepeat = 1,
//                            vrepeat = 1, colour = c_white, alpha = 1, matrix): a frozen centred box
KFL_SCRIPT(vertex_buffer_create_block, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& texture = a[0];
  kfl::Value& x_size = a[1];
  kfl::Value& y_size = a[2];
  kfl::Value& z_size = a[3];
  kfl::Value& hrepeat = a[4];
  kfl::Value& vrepeat = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& matrix = a[8];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, -1.0);
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The last argument, left undefined, is the centred flag; its default true puts the block's
    // middle on the origin. A block standing on the origin's planes needs any_buffer_write_block
    // called directly with false.
    f.script(kfl_Script_any_buffer_write_block, vbuff, texture, x_size, y_size, z_size, hrepeat, vrepeat, colour, alpha, matrix,
             kfl::undefined());
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- dome

// vertex_buffer_write_dome(vbuff, steps = 20, rings = 20, hrepeat = 1, vrepeat = 1,
//                          colour = c_white, alpha = 1, matrix): a two-sided unit disk fanned from
// (1, 0, 0) and a half tube around its rim, every position on the unit circle
KFL_SCRIPT(vertex_buffer_write_dome, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& vbuff = a[0];
  kfl::Value& steps = a[1];
  kfl::Value& rings = a[2];
  kfl::Value& hrepeat = a[3];
  kfl::Value& vrepeat = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& matrix = a[7];
  a.default_to(1, 20.0);
  a.default_to(2, 20.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  // Each step adds one front and one back triangle of the disk and a strip of rings cells of the
  // half tube: with the defaults 20 x (6 + 20 x 6) = 2520 vertices.
  for (kfl::Value i = 0.0; kfl::lt(i, steps); ++i) {
    kfl::Value ang = i / steps * 2.0 * vertex_buffers_pi;
    kfl::Value ang2 = (i + 1.0) / steps * 2.0 * vertex_buffers_pi;
    kfl::Value c = f.builtin("cos"_b, ang);
    kfl::Value s = f.builtin("sin"_b, ang);
    kfl::Value c2 = f.builtin("cos"_b, ang2);
    kfl::Value s2 = f.builtin("sin"_b, ang2);
    // The fan starts at the rim point (1, 0, 0) and not at the centre, so the first and the last
    // step each repeat that point and give triangles without area. The pair (hrepeat, 0) is what
    // the rim formula gives at angle 0.
    f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, hrepeat, 0.0, colour, alpha, matrix);
    f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, 0.0, 0.0, 1.0, c * hrepeat, s * vrepeat, colour,
                   alpha, matrix);
    f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, 0.0, 0.0, 1.0, c2 * hrepeat, s2 * vrepeat, colour,
                   alpha, matrix);
    // The same triangle again with its last two corners exchanged and the normal turned to -z, so
    // the disk has a face on both sides when back faces are culled.
    f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, 1.0, 0.0, 0.0, 0.0, 0.0, -1.0, hrepeat, 0.0, colour, alpha, matrix);
    f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, 0.0, 0.0, -1.0, c2 * hrepeat, s2 * vrepeat, colour,
                   alpha, matrix);
    f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, 0.0, 0.0, -1.0, c * hrepeat, s * vrepeat, colour,
                   alpha, matrix);
    for (kfl::Value j = 0.0; kfl::lt(j, rings); ++j) {
      // Half a turn only, where the torus makes a full one: the normals go from (0, 0, 1) through
      // straight outwards to (0, 0, -1). As in the torus, the positions stay on the rim and these
      // cells have no area until the vertices are moved along their normals.
      kfl::Value b = j / rings * vertex_buffers_pi;
      kfl::Value b2 = (j + 1.0) / rings * vertex_buffers_pi;
      kfl::Value cb = f.builtin("cos"_b, b);
      kfl::Value sb = f.builtin("sin"_b, b);
      kfl::Value cb2 = f.builtin("cos"_b, b2);
      kfl::Value sb2 = f.builtin("sin"_b, b2);
      kfl::Value u = i / steps * hrepeat;
      kfl::Value u2 = (i + 1.0) / steps * hrepeat;
      kfl::Value v = j / rings * vrepeat;
      kfl::Value v2 = (j + 1.0) / rings * vrepeat;
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, c * sb, s * sb, cb, u, v, colour, alpha, matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, c * sb2, s * sb2, cb2, u, v2, colour, alpha,
                     matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, c2 * sb, s2 * sb, cb, u2, v, colour, alpha,
                     matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c, s, 0.0, c * sb2, s * sb2, cb2, u, v2, colour, alpha,
                     matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, c2 * sb2, s2 * sb2, cb2, u2, v2, colour,
                     alpha, matrix);
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, c2, s2, 0.0, c2 * sb, s2 * sb, cb, u2, v, colour, alpha,
                     matrix);
    }
  }
  return f.ret();
}

// vertex_buffer_create_dome(steps = 20, rings = 20, hrepeat = 1, vrepeat = 1, colour = c_white,
//                           alpha = 1, matrix)
KFL_SCRIPT(vertex_buffer_create_dome, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& steps = a[0];
  kfl::Value& rings = a[1];
  kfl::Value& hrepeat = a[2];
  kfl::Value& vrepeat = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value& matrix = a[6];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 20.0);
  a.default_to(1, 20.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    f.script(kfl_Script_vertex_buffer_write_dome, vbuff, steps, rings, hrepeat, vrepeat, colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- lines

// vertex_buffer_write_line(vbuff, x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 1,
//                          colour = c_white, alpha = 1, matrix): two vertices, start first
KFL_SCRIPT(vertex_buffer_write_line, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& vbuff = a[0];
  kfl::Value& x1 = a[1];
  kfl::Value& y1 = a[2];
  kfl::Value& z1 = a[3];
  kfl::Value& x2 = a[4];
  kfl::Value& y2 = a[5];
  kfl::Value& z2 = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& matrix = a[9];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  // Only z2 defaults to 1, so a call without points gives a line of length 1 from the origin up
  // the z axis.
  a.default_to(6, 1.0);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  // The two vertices have to be drawn as a line primitive. Their normals and texture pairs are
  // zero, since a line has neither a surface nor an image.
  f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, x1, y1, z1, 0.0, 0.0, 0.0, 0.0, 0.0, colour, alpha, matrix);
  f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, x2, y2, z2, 0.0, 0.0, 0.0, 0.0, 0.0, colour, alpha, matrix);
  return f.ret();
}

// vertex_buffer_create_line(x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 1, colour = c_white,
//                           alpha = 1, matrix)
KFL_SCRIPT(vertex_buffer_create_line, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& matrix = a[8];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The creator has filled in its defaults already, so the writer receives a value for
    // everything but the matrix, which may stay undefined.
    f.script(kfl_Script_vertex_buffer_write_line, vbuff, x1, y1, z1, x2, y2, z2, colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- disk

// vertex_buffer_write_disk(vbuff, steps = 20, rings = 20, hscale = 1, vscale = 1,
//                          colour = c_white, alpha = 1): a two-sided unit polygon fanned from
// (1, 0, 0); the second count is never read
KFL_SCRIPT(vertex_buffer_write_disk, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& vbuff = a[0];
  kfl::Value& steps = a[1];
  kfl::Value& hscale = a[3];
  kfl::Value& vscale = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  a.default_to(1, 20.0);
  a.default_to(2, 20.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  // Six vertices per step, a front and a back triangle, so the default 20 steps give 120. The work
  // is that of the disk inside vertex_buffer_write_dome, but written straight to the buffer,
  // because this script takes no matrix.
  for (kfl::Value i = 0.0; kfl::lt(i, steps); ++i) {
    kfl::Value ang = i / steps * 2.0 * vertex_buffers_pi;
    kfl::Value ang2 = (i + 1.0) / steps * 2.0 * vertex_buffers_pi;
    kfl::Value c = f.builtin("cos"_b, ang);
    kfl::Value s = f.builtin("sin"_b, ang);
    kfl::Value c2 = f.builtin("cos"_b, ang2);
    kfl::Value s2 = f.builtin("sin"_b, ang2);
    // The apex of the fan is the rim point at angle 0, so its texture pair is the rim formula at
    // that angle: cos 0 * hscale and sin 0 * vscale.
    kfl::vertex_position_3d(f, vbuff, 1.0, 0.0, 0.0);
    kfl::vertex_normal(f, vbuff, 0.0, 0.0, 1.0);
    kfl::vertex_texcoord(f, vbuff, hscale, 0.0);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, c, s, 0.0);
    kfl::vertex_normal(f, vbuff, 0.0, 0.0, 1.0);
    kfl::vertex_texcoord(f, vbuff, c * hscale, s * vscale);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, c2, s2, 0.0);
    kfl::vertex_normal(f, vbuff, 0.0, 0.0, 1.0);
    kfl::vertex_texcoord(f, vbuff, c2 * hscale, s2 * vscale);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    // The back face lists c2, s2 before c, s; the exchange turns its winding so that it agrees
    // with the -z normal.
    kfl::vertex_position_3d(f, vbuff, 1.0, 0.0, 0.0);
    kfl::vertex_normal(f, vbuff, 0.0, 0.0, -1.0);
    kfl::vertex_texcoord(f, vbuff, hscale, 0.0);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, c2, s2, 0.0);
    kfl::vertex_normal(f, vbuff, 0.0, 0.0, -1.0);
    kfl::vertex_texcoord(f, vbuff, c2 * hscale, s2 * vscale);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, c, s, 0.0);
    kfl::vertex_normal(f, vbuff, 0.0, 0.0, -1.0);
    kfl::vertex_texcoord(f, vbuff, c * hscale, s * vscale);
    kfl::vertex_colour(f, vbuff, colour, alpha);
  }
  return f.ret();
}

// vertex_buffer_create_disk(steps = 20, rings = 20, hscale = 1, vscale = 1, colour = c_white,
//                           alpha = 1)
KFL_SCRIPT(vertex_buffer_create_disk, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& steps = a[0];
  kfl::Value& rings = a[1];
  kfl::Value& hscale = a[2];
  kfl::Value& vscale = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 20.0);
  a.default_to(1, 20.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The ring count is passed although the writer does not read it, because the arguments after
    // it are found by position.
    f.script(kfl_Script_vertex_buffer_write_disk, vbuff, steps, rings, hscale, vscale, colour, alpha);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- capsule

// vertex_buffer_write_capsule(vbuff, steps = 20, rings = 10, hrepeat = 1, vrepeat = 1,
//                             colour = c_white, alpha = 1, unused): every position (0, 0, 0) or
// (0, 0, 1), the normals pointing to the surface; returns the buffer
KFL_SCRIPT(vertex_buffer_write_capsule, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& vbuff = a[0];
  kfl::Value& steps = a[1];
  kfl::Value& rings = a[2];
  kfl::Value& hrepeat = a[3];
  kfl::Value& vrepeat = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  a.default_to(1, 20.0);
  a.default_to(2, 10.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  // Each step writes one cell of the side and, for each ring, one cell of each hemisphere: with
  // the defaults 20 x (6 + 10 x 12) = 2520 vertices.
  for (kfl::Value i = 0.0; kfl::lt(i, steps); ++i) {
    kfl::Value ang = i / steps * 2.0 * vertex_buffers_pi;
    kfl::Value ang2 = (i + 1.0) / steps * 2.0 * vertex_buffers_pi;
    kfl::Value c = f.builtin("cos"_b, ang);
    kfl::Value s = f.builtin("sin"_b, ang);
    kfl::Value c2 = f.builtin("cos"_b, ang2);
    kfl::Value s2 = f.builtin("sin"_b, ang2);
    kfl::Value u = i / steps * hrepeat;
    kfl::Value u2 = (i + 1.0) / steps * hrepeat;
    // The side joins the points (0, 0, 0) and (0, 0, 1) of the axis with normals pointing straight
    // out. The radius is not in the mesh: the surface appears only when each vertex is moved along
    // its normal.
    kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
    kfl::vertex_normal(f, vbuff, c, s, 0.0);
    kfl::vertex_texcoord(f, vbuff, u, 0.0);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
    kfl::vertex_normal(f, vbuff, c2, s2, 0.0);
    kfl::vertex_texcoord(f, vbuff, u2, 0.0);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
    kfl::vertex_normal(f, vbuff, c, s, 0.0);
    kfl::vertex_texcoord(f, vbuff, u, vrepeat);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
    kfl::vertex_normal(f, vbuff, c2, s2, 0.0);
    kfl::vertex_texcoord(f, vbuff, u2, 0.0);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
    kfl::vertex_normal(f, vbuff, c2, s2, 0.0);
    kfl::vertex_texcoord(f, vbuff, u2, vrepeat);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
    kfl::vertex_normal(f, vbuff, c, s, 0.0);
    kfl::vertex_texcoord(f, vbuff, u, vrepeat);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    for (kfl::Value j = 0.0; kfl::lt(j, rings); ++j) {
      // A quarter turn, from the pole at b = 0 to the side at pi / 2. There cb is 0 and sb is 1,
      // so the last normals equal those of the side and the parts join without a gap.
      kfl::Value b = j / rings * vertex_buffers_pi / 2.0;
      kfl::Value b2 = (j + 1.0) / rings * vertex_buffers_pi / 2.0;
      kfl::Value cb = f.builtin("cos"_b, b);
      kfl::Value sb = f.builtin("sin"_b, b);
      kfl::Value cb2 = f.builtin("cos"_b, b2);
      kfl::Value sb2 = f.builtin("sin"_b, b2);
      kfl::Value v = j / rings * vrepeat;
      kfl::Value v2 = (j + 1.0) / rings * vrepeat;
      // the lower hemisphere
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
      // The negative cosine points this half downwards, so at b = 0 the normal is (0, 0, -1).
      kfl::vertex_normal(f, vbuff, c * sb, s * sb, -cb);
      kfl::vertex_texcoord(f, vbuff, u, v);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
      kfl::vertex_normal(f, vbuff, c2 * sb, s2 * sb, -cb);
      kfl::vertex_texcoord(f, vbuff, u2, v);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
      kfl::vertex_normal(f, vbuff, c * sb2, s * sb2, -cb2);
      kfl::vertex_texcoord(f, vbuff, u, v2);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
      kfl::vertex_normal(f, vbuff, c * sb2, s * sb2, -cb2);
      kfl::vertex_texcoord(f, vbuff, u, v2);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
      kfl::vertex_normal(f, vbuff, c2 * sb, s2 * sb, -cb);
      kfl::vertex_texcoord(f, vbuff, u2, v);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 0.0);
      kfl::vertex_normal(f, vbuff, c2 * sb2, s2 * sb2, -cb2);
      kfl::vertex_texcoord(f, vbuff, u2, v2);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      // the upper hemisphere
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
      // Here the cosine is positive, which mirrors the half below. A mirror turns the winding, so
      // the corners are listed in the opposite order: the b2 corner comes second here and third
      // there.
      kfl::vertex_normal(f, vbuff, c * sb, s * sb, cb);
      kfl::vertex_texcoord(f, vbuff, u, v);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
      kfl::vertex_normal(f, vbuff, c * sb2, s * sb2, cb2);
      kfl::vertex_texcoord(f, vbuff, u, v2);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
      kfl::vertex_normal(f, vbuff, c2 * sb, s2 * sb, cb);
      kfl::vertex_texcoord(f, vbuff, u2, v);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
      kfl::vertex_normal(f, vbuff, c * sb2, s * sb2, cb2);
      kfl::vertex_texcoord(f, vbuff, u, v2);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
      kfl::vertex_normal(f, vbuff, c2 * sb2, s2 * sb2, cb2);
      kfl::vertex_texcoord(f, vbuff, u2, v2);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      kfl::vertex_position_3d(f, vbuff, 0.0, 0.0, 1.0);
      kfl::vertex_normal(f, vbuff, c2 * sb, s2 * sb, cb);
      kfl::vertex_texcoord(f, vbuff, u2, v);
      kfl::vertex_colour(f, vbuff, colour, alpha);
    }
  }
  // The buffer given by the caller is returned, not a new one; the other write scripts return no
  // value.
  return f.ret(vbuff);
}

// vertex_buffer_create_capsule(steps = 20, rings = 10, hrepeat = 1, vrepeat = 1,
//                              colour = c_white, alpha = 1, unused)
KFL_SCRIPT(vertex_buffer_create_capsule, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& steps = a[0];
  kfl::Value& rings = a[1];
  kfl::Value& hrepeat = a[2];
  kfl::Value& vrepeat = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 20.0);
  a.default_to(1, 10.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The last argument is the unused one, passed as undefined to fill its place; the capsule
    // takes no matrix.
    f.script(kfl_Script_vertex_buffer_write_capsule, vbuff, steps, rings, hrepeat, vrepeat, colour, alpha, kfl::undefined());
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- cylinder

// vertex_buffer_write_cylinder(vbuff, x1, y1, z1, x2, y2, z2, texture = -1, hrepeat = 1,
//                              vrepeat = 1, caps = true, steps = 8, colour = c_white, alpha = 1,
//                              matrix): one triangle strip: top cap, side, bottom cap
KFL_SCRIPT(vertex_buffer_write_cylinder, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 15);
  kfl::Value& vbuff = a[0];
  kfl::Value& x1 = a[1];
  kfl::Value& y1 = a[2];
  kfl::Value& z1 = a[3];
  kfl::Value& x2 = a[4];
  kfl::Value& y2 = a[5];
  kfl::Value& z2 = a[6];
  kfl::Value& texture = a[7];
  kfl::Value& hrepeat = a[8];
  kfl::Value& vrepeat = a[9];
  kfl::Value& caps = a[10];
  kfl::Value& steps = a[11];
  kfl::Value& colour = a[12];
  kfl::Value& alpha = a[13];
  kfl::Value& matrix = a[14];
  a.default_to(7, -1.0);
  a.default_to(8, 1.0);
  a.default_to(9, 1.0);
  a.default_to(10, true);
  a.default_to(11, 8.0);
  a.default_to(12, 16777215.0);
  a.default_to(13, 1.0);
  // The same limits as for the ellipsoid. The value is changed before the tables are made, so
  // their length and all later loops use the limited count.
  steps = f.builtin("clamp"_b, steps, 3.0, 128.0);
  kfl::Value cos_table = f.array();
  kfl::Value sin_table = f.array();
  // Writing the last entry first gives each table its full length of steps + 1 at once. The loop
  // below then fills every place, including this one, with the full turn equal to entry 0.
  kfl::set_at(cos_table, kfl::to_int(steps), kfl::Value(0.0));
  kfl::set_at(sin_table, kfl::to_int(steps), kfl::Value(0.0));
  for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
    kfl::Value ang = i * 2.0 * vertex_buffers_pi / steps;
    kfl::set_at(cos_table, kfl::to_int(i), f.builtin("cos"_b, ang));
    kfl::set_at(sin_table, kfl::to_int(i), f.builtin("sin"_b, ang));
  }
  kfl::Value cx = (x2 + x1) * 0.5;
  kfl::Value cy = (y2 + y1) * 0.5;
  kfl::Value rx = (x2 - x1) * 0.5;
  kfl::Value ry = (y2 - y1) * 0.5;
  // This reads the texture's rectangle directly and does not go through get_uvs, so a sprite index
  // is not looked up here as it is for the ellipsoid.
  kfl::Value uvs = f.builtin("texture_get_uvs"_b, texture);
  kfl::Value left = kfl::at(uvs, 0);
  kfl::Value top = kfl::at(uvs, 1);
  kfl::Value width = kfl::at(uvs, 2) - kfl::at(uvs, 0);
  kfl::Value height = kfl::at(uvs, 3) - kfl::at(uvs, 1);
  // The v coordinate at the upper edge z2; the lower edge z1 has the image's top. With top 0,
  // height 1 and vrepeat 2 the side runs from v = 0 below to v = 2 above.
  kfl::Value end = top + vrepeat * height;
  if (kfl::truthy(caps)) {
    // Centre and rim alternate, so the strip goes round the cap, and the repeated centre adds only
    // triangles without area. All cap vertices carry one texture pair, which gives the cap a
    // single colour from the image. The last rim vertex is the side's first point, which joins the
    // two parts.
    for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
      f.script(kfl_Script_vertex_position_3d_ext, vbuff, cx, cy, z2, matrix);
      f.script(kfl_Script_vertex_normal_ext, vbuff, 0.0, 0.0, 1.0, matrix);
      kfl::vertex_texcoord(f, vbuff, left, end);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      f.script(kfl_Script_vertex_position_3d_ext, vbuff, cx + kfl::at(cos_table, kfl::to_int(i)) * rx,
                     cy + kfl::at(sin_table, kfl::to_int(i)) * ry, z2, matrix);
      f.script(kfl_Script_vertex_normal_ext, vbuff, 0.0, 0.0, 1.0, matrix);
      kfl::vertex_texcoord(f, vbuff, left, end);
      kfl::vertex_colour(f, vbuff, colour, alpha);
    }
  }
  // Each angle gives an upper and a lower vertex, 2 * (steps + 1) in all. With 8 steps that is 18,
  // and with both caps the cylinder has 54. The upper one must come first, because the top cap
  // ends on the upper edge.
  for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
    kfl::Value c = kfl::at(cos_table, kfl::to_int(i));
    kfl::Value s = kfl::at(sin_table, kfl::to_int(i));
    // The texture goes round the side hrepeat times, and the vertex at the full turn has its own
    // u, so the image does not jump back at the seam.
    kfl::Value u = left + hrepeat * i / steps * width;
    f.script(kfl_Script_vertex_position_3d_ext, vbuff, cx + c * rx, cy + s * ry, z2, matrix);
    f.script(kfl_Script_vertex_normal_ext, vbuff, c, s, 0.0, matrix);
    kfl::vertex_texcoord(f, vbuff, u, end);
    kfl::vertex_colour(f, vbuff, colour, alpha);
    f.script(kfl_Script_vertex_position_3d_ext, vbuff, cx + c * rx, cy + s * ry, z1, matrix);
    f.script(kfl_Script_vertex_normal_ext, vbuff, c, s, 0.0, matrix);
    kfl::vertex_texcoord(f, vbuff, u, top);
    kfl::vertex_colour(f, vbuff, colour, alpha);
  }
  if (kfl::truthy(caps)) {
    // The rim is walked backwards here, from steps to 0, so that the bottom cap turns the opposite
    // way to the top one and faces down. Each part of the strip has an even number of vertices,
    // which keeps the alternation of the windings in step.
    for (kfl::Value i = steps; kfl::ge(i, 0.0); --i) {
      f.script(kfl_Script_vertex_position_3d_ext, vbuff, cx, cy, z1, matrix);
      f.script(kfl_Script_vertex_normal_ext, vbuff, 0.0, 0.0, -1.0, matrix);
      kfl::vertex_texcoord(f, vbuff, left, top);
      kfl::vertex_colour(f, vbuff, colour, alpha);
      f.script(kfl_Script_vertex_position_3d_ext, vbuff, cx + kfl::at(cos_table, kfl::to_int(i)) * rx,
                     cy + kfl::at(sin_table, kfl::to_int(i)) * ry, z1, matrix);
      f.script(kfl_Script_vertex_normal_ext, vbuff, 0.0, 0.0, -1.0, matrix);
      kfl::vertex_texcoord(f, vbuff, left, top);
      kfl::vertex_colour(f, vbuff, colour, alpha);
    }
  }
  return f.ret();
}

// vertex_buffer_create_cylinder(radius = 1, height = 1, texture = -1, steps = 8, hrepeat = 1,
//                               vrepeat = 1, caps = true, colour = c_white, alpha = 1, matrix):
// standing on the origin, from z = 0 to z = height
KFL_SCRIPT(vertex_buffer_create_cylinder, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& radius = a[0];
  kfl::Value& height = a[1];
  kfl::Value& texture = a[2];
  kfl::Value& steps = a[3];
  kfl::Value& hrepeat = a[4];
  kfl::Value& vrepeat = a[5];
  kfl::Value& caps = a[6];
  kfl::Value& colour = a[7];
  kfl::Value& alpha = a[8];
  kfl::Value& matrix = a[9];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, -1.0);
  a.default_to(3, 8.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, true);
  a.default_to(7, 16777215.0);
  a.default_to(8, 1.0);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    // The radius becomes a square from -radius to radius around the z axis. The order of arguments
    // differs between the two scripts: here steps comes before the repeats, in the writer it comes
    // after the caps.
    f.script(kfl_Script_vertex_buffer_write_cylinder, vbuff, -radius, -radius, 0.0, radius, radius, height, texture, hrepeat, vrepeat,
                   caps, steps, colour, alpha, matrix);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- Wavefront OBJ and MTL

// vertex_buffer_create_obj_alt(file_name, read_materials = true, colour = c_white, matrix):
// through the model-buffer reader, one colour for all; a matrix puts the header vertices first
KFL_SCRIPT(vertex_buffer_create_obj_alt, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& file_name = a[0];
  kfl::Value& read_materials = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& matrix = a[3];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(1, true);
  a.default_to(2, 16777215.0);
  // The three undefined arguments are left to the reader's own defaults.
  kfl::Value buffer = f.script(kfl_Script_buffer_create_obj, file_name, read_materials, colour,
                             kfl::undefined(), kfl::undefined(), kfl::undefined());
  if (!kfl::is_undefined(matrix)) {
    // The metadata is brought up to date before the transform, and both work on the model buffer,
    // so the vertex buffer made afterwards already holds the moved vertices.
    f.script(kfl_Script_buffer_update_metadata, buffer, false, true);
    f.script(kfl_Script_buffer_transform, buffer, matrix);
  }
  // The vertices are taken from the byte buffer in one call, and the byte buffer is deleted only
  // after that.
  kfl::Value vbuff = f.builtin("vertex_create_buffer_from_buffer"_b, buffer, format);
  f.builtin("vertex_freeze"_b, vbuff);
  f.builtin("buffer_delete"_b, buffer);
  return f.ret(vbuff);
}

// vertex_buffer_create_obj(file_name, read_materials = true, colour = c_white, sprite = noone,
//                          matrix): through the reader, frozen; y and z always swapped.
// Mend: a model read without materials or matrix is kept, unfrozen, under its name, its file's
// size and time (looked at, not opened), its colour and its sprite; a later create with the
// same four copies the kept vertices into a buffer of its own instead of reading the file again
// (every skeleton's gun reads the same file)
KFL_SCRIPT(vertex_buffer_create_obj, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& file_name = a[0];
  kfl::Value& read_materials = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& sprite = a[3];
  kfl::Value& matrix = a[4];
  kfl::Value format = f.global("render_vertex_format"_v);
  a.default_to(1, true);
  a.default_to(2, 16777215.0);
  a.default_to(3, kfl::enums::noone);
  // Two lists with matching places: kept_keys[i] describes the model in kept_models[i]. They start
  // empty on the first call and must grow together, or a key would find another model.
  if (f.first_run()) {
    f.set_static("kept_keys"_v, f.array());
    f.set_static("kept_models"_v, f.array());
    f.mark_bound();
  }
  f.script(kfl_Script_scr_validate_filename, file_name, ".obj"_s, true);
  kfl::Value key = kfl::undefined();
  // Only these reads can be kept. Materials come from a second file that the stamp does not cover,
  // and a matrix is not part of the key, so either one leaves the key undefined and the model is
  // read from its file.
  if (!kfl::truthy(read_materials) && kfl::is_undefined(matrix)) {
    kfl::Value stamp = kfl::model_file_stamp(file_name);
    if (!kfl::is_undefined(stamp)) {
      // The bars keep neighbouring values apart; without them colour 1 with sprite 23 and colour
      // 12 with sprite 3 would join to the same text. The stamp changes when the file does, so an
      // edited file no longer matches its old entry and is read again.
      key = file_name + "|"_s + f.builtin("string"_b, colour) + "|"_s + f.builtin("string"_b, sprite) + "|"_s + stamp;
    }
  }
  kfl::Value keys = f.get_static("kept_keys"_v);
  // An undefined key ends the loop before its first round, so such a call goes straight to reading
  // the file.
  for (kfl::Value i = 0.0; !kfl::is_undefined(key) && kfl::lt(i, f.builtin("array_length"_b, keys)); ++i) {
    if (kfl::eq(kfl::at(keys, kfl::to_int(i)), key)) {
      // The copy goes through a temporary byte buffer, which is deleted at once. The caller gets a
      // frozen buffer of its own and may delete it without touching the kept one.
      kfl::Value bytes = f.builtin("buffer_create_from_vertex_buffer"_b, kfl::at(f.get_static("kept_models"_v), kfl::to_int(i)), 0.0, 1.0);
      kfl::Value copy = f.builtin("vertex_create_buffer_from_buffer"_b, bytes, format);
      f.builtin("buffer_delete"_b, bytes);
      f.builtin("vertex_freeze"_b, copy);
      return f.ret(copy);
    }
  }
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  kfl::vertex_begin(f, vbuff, format);
  try {
    f.script(kfl_Script_vertex_buffer_write_obj, vbuff, file_name, read_materials, colour, sprite, matrix, kfl::undefined());
  } catch (...) {
    f.builtin("vertex_delete_buffer"_b, vbuff);  // nothing is returned: no buffer is left behind
    throw;
  }
  // The buffer has to be ended before its vertices can be counted and copied below.
  f.builtin("vertex_end"_b, vbuff);
  // An empty model has no vertices to copy: it is read again each time.
  if (!kfl::is_undefined(key) && kfl::gt(f.builtin("vertex_get_number"_b, vbuff), 0.0)) {
    kfl::Value bytes = f.builtin("buffer_create_from_vertex_buffer"_b, vbuff, 0.0, 1.0);
    // Key and model are added one after the other so that they get the same index. What is kept is
    // a second buffer made from the bytes, not the one returned to the caller.
    f.builtin("array_push"_b, keys, key);
    f.builtin("array_push"_b, f.get_static("kept_models"_v), f.builtin("vertex_create_buffer_from_buffer"_b, bytes, format));
    f.builtin("buffer_delete"_b, bytes);
  }
  // The freeze comes after the copying above, which works on the unfrozen buffer.
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// Local function of vertex_buffer_write_obj: read_line(line), the numbers of a "v", "vn" or
// "vt" line, one per blank-separated field
KFL_LOCAL(vertex_buffer_write_obj, vertex_buffers, read_line) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  // This cuts off the keyword and its blank: "v 1 2 3" becomes "1 2 3". The vn and vt lines are
  // cut the same way, at their first blank.
  a[0] = f.builtin("string_delete"_b, a[0], 1.0, f.builtin("string_pos"_b, " "_s, a[0]));
  // One field more than there are blanks: "1 2 3" has two blanks and gives three values. A line
  // may hold more or fewer, and the list is as long as the line says.
  kfl::Value n = f.builtin("string_count"_b, " "_s, a[0]) + 1.0;
  kfl::Value values = f.builtin("array_create"_b, n);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value p = f.builtin("string_pos"_b, " "_s, a[0]);
    // No blank is left, so the rest of the text is the last field; it is converted whole and the
    // loop ends.
    if (kfl::eq(p, 0.0)) {
      kfl::set_at(values, kfl::to_int(i), f.builtin("real"_b, a[0]));
      break;
    }
    // The field is converted and then removed together with its blank, so the next round again
    // finds its field at the start of the text.
    kfl::set_at(values, kfl::to_int(i), f.builtin("real"_b, f.builtin("string_copy"_b, a[0], 1.0, p)));
    a[0] = f.builtin("string_delete"_b, a[0], 1.0, p);
  }
  return f.ret(values);
}

// Local function of vertex_buffer_write_obj: read_face(corners, line), three corner records per
// triangle of an "f" line, fanned around its first corner, the last triangle first
KFL_LOCAL(vertex_buffer_write_obj, vertex_buffers, read_face) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a[1] = f.builtin("string_delete"_b, a[1], 1.0, f.builtin("string_pos"_b, " "_s, a[1]));
  // A blank at the end would count as one more corner without any text, so it is removed before
  // the fields are counted.
  if (kfl::eq(f.builtin("string_char_at"_b, a[1], f.builtin("string_length"_b, a[1])), " "_s)) {
    a[1] = f.builtin("string_delete"_b, a[1], f.builtin("string_length"_b, a[1]), 1.0);
  }
  kfl::Value n = f.builtin("string_count"_b, " "_s, a[1]);
  kfl::Value parts = f.builtin("array_create"_b, n + 1.0);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value p = f.builtin("string_pos"_b, " "_s, a[1]);
    // The copied part still has its blank at the end; the text is turned into numbers later, in
    // vertex_buffers_push_corner.
    kfl::set_at(parts, kfl::to_int(i), f.builtin("string_copy"_b, a[1], 1.0, p));
    a[1] = f.builtin("string_delete"_b, a[1], 1.0, p);
  }
  // The last field has no blank after it, so the loop leaves it over and it is stored here.
  kfl::set_at(parts, kfl::to_int(n), a[1]);
  kfl::Value k = n + 1.0;
  // A face of k corners gives k - 2 triangles. For "f 1 2 3 4" t runs 1, 0 and the corners are 4,
  // 3, 1 and then 3, 2, 1. With fewer than three corners t starts below 0 and nothing is added.
  for (kfl::Value t = k - 3.0; kfl::ge(t, 0.0); --t) {
    // Each triangle is listed backwards, third corner first. The default exchange of y and z
    // mirrors the model, and a mirror also turns the winding, so the two together restore the
    // winding of the file.
    vertex_buffers_push_corner(f, a[0], kfl::at(parts, kfl::to_int(t + 2.0)));
    vertex_buffers_push_corner(f, a[0], kfl::at(parts, kfl::to_int(t + 1.0)));
    vertex_buffers_push_corner(f, a[0], kfl::at(parts, 0));
  }
  return f.ret();
}

// vertex_buffer_write_obj(vbuff, file_name, read_materials = true, colour = c_white,
//                         sprite = noone, matrix = undefined, swap_yz = true): the model's
// triangles appended to a begun buffer; nothing is written until both files are read
KFL_SCRIPT(vertex_buffer_write_obj, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& vbuff = a[0];
  kfl::Value& file_name = a[1];
  kfl::Value& read_materials = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& sprite = a[4];
  kfl::Value& matrix = a[5];
  kfl::Value& swap_yz = a[6];
  a.default_to(2, true);
  a.default_to(3, 16777215.0);
  a.default_to(4, kfl::enums::noone);
  a.default_to(6, true);
  // The two line readers are bound once as statics of this script and called through them for each
  // line of the file.
  if (f.first_run()) {
    f.set_static("read_line"_v, f.local_function(vertex_buffer_write_obj_read_line));
    f.set_static("read_face"_v, f.local_function(vertex_buffer_write_obj_read_face));
    f.mark_bound();
  }
  f.script(kfl_Script_scr_validate_filename, file_name, ".obj"_s, true);
  f.builtin("show_debug_message"_b, "INFO vertex_buffer_write_obj: Starting to read vertex buffer from file with name: "_s + file_name);
  kfl::Value sprite_texture = kfl::undefined();
  kfl::Value sprite_uvs = kfl::undefined();
  if (kfl::truthy(f.builtin("sprite_exists"_b, sprite))) {
    sprite_texture = f.builtin("sprite_get_texture"_b, sprite, 0.0);
    sprite_uvs = f.builtin("sprite_get_uvs"_b, sprite, 0.0);
  }
  // The file is opened before the maps are made, so a failed open can throw here with nothing to
  // release.
  kfl::Value file = f.builtin("file_text_open_read"_b, file_name);
  if (kfl::lt(file, 0.0)) {
    kfl::throw_value("ERROR vertex_buffer_write_obj: Failed to load model from file with name: "_s + f.builtin("string"_b, file_name));
  }
  kfl::Value mtl_name = ""_s;
  kfl::Value material = "Default"_s;
  kfl::Value alphas = f.builtin("ds_map_create"_b);
  // "Default" is the material in force until the file names another. Its alpha is 1 and its colour
  // the caller's, so a model without materials comes out in the colour argument.
  f.builtin("ds_map_set"_b, alphas, "Default"_s, 1.0);
  kfl::Value colours = f.builtin("ds_map_create"_b);
  f.builtin("ds_map_set"_b, colours, "Default"_s, colour);
  // The three lists keep the file's order, since faces refer to their entries by number. Corners
  // holds three records per triangle and is resolved only after the last line, so faces may come
  // before the vertices they name.
  kfl::Value positions = f.array();
  kfl::Value normals = f.array();
  kfl::Value uvs = f.array();
  kfl::Value corners = f.array();
  try {
    while (!kfl::truthy(f.builtin("file_text_eof"_b, file))) {
      kfl::Value line = f.builtin("file_text_read_string"_b, file);
      // A pair of blanks becomes one because the line readers split at single blanks: "v  1 2 3"
      // would otherwise have an empty first field.
      line = f.builtin("string_replace_all"_b, line, "  "_s, " "_s);
      // The keyword is what stands before the first blank. Comparing it whole keeps "v", "vn" and
      // "vt" apart; lines with other keywords are passed over.
      kfl::Value keyword = f.builtin("string_copy"_b, line, 1.0, f.builtin("string_pos"_b, " "_s, line) - 1.0);
      if (kfl::eq(keyword, "v"_s)) {
        f.builtin("array_push"_b, positions, f.call(f.get_static("read_line"_v), line));
      } else if (kfl::eq(keyword, "vn"_s)) {
        f.builtin("array_push"_b, normals, f.call(f.get_static("read_line"_v), line));
      } else if (kfl::eq(keyword, "vt"_s)) {
        f.builtin("array_push"_b, uvs, f.call(f.get_static("read_line"_v), line));
      } else if (kfl::eq(keyword, "f"_s)) {
        // The corners list is handed in and extended by the call, which returns no value.
        f.call(f.get_static("read_face"_v), corners, line);
      } else if (kfl::eq(keyword, "mtllib"_s) || kfl::eq(keyword, "mt"_s)) {
        kfl::Value name = f.builtin("string_delete"_b, line, 1.0, f.builtin("string_pos"_b, " "_s, line));
        // Only the file name is taken from the line, and it is looked for beside the model:
        // "mtllib parts/gun.mtl" in models/gun.obj gives models/gun.mtl.
        name = f.builtin("filename_path"_b, file_name) + f.builtin("filename_name"_b, name);
        while (kfl::gt(f.builtin("string_pos"_b, "."_s, name), 0.0)) {
          name = f.builtin("filename_change_ext"_b, name, ""_s);
        }
        mtl_name = name + ".mtl"_s;
      } else if (kfl::eq(keyword, "usemtl"_s) || kfl::eq(keyword, "us"_s)) {
        material = f.builtin("string_delete"_b, line, 1.0, f.builtin("string_pos"_b, " "_s, line));
      }
      // Reading the text of a line does not move past its end, so this step is needed after every
      // line, recognised or not; without it the loop would not advance.
      f.builtin("file_text_readln"_b, file);
    }
    f.builtin("file_text_close"_b, file);
    // The handle is marked as closed at once, so that an error later in the try block does not
    // close it again.
    file = -1.0;

    if (kfl::truthy(read_materials)) {
      // The material file is read only after the model file is closed, so one handle variable
      // serves for both and the clean-up has a single file to look at.
      file = f.builtin("file_text_open_read"_b, mtl_name);
      if (kfl::lt(file, 0.0)) {
        kfl::throw_value("ERROR vertex_buffer_write_obj: Failed to load mtl from file with name: "_s +
                               f.builtin("string"_b, mtl_name));
      }
      kfl::Value current = "Default"_s;
      while (!kfl::truthy(f.builtin("file_text_eof"_b, file))) {
        kfl::Value line = f.builtin("file_text_read_string"_b, file);
        // The line is split at each blank into as many places as there can be, all starting as
        // empty text so that characters can be added to them. "Kd 1 0 0" gives four terms.
        kfl::Value terms = f.builtin("array_create"_b, f.builtin("string_count"_b, " "_s, line) + 1.0, ""_s);
        kfl::Value t = 0.0;
        for (kfl::Value i = 1.0; kfl::le(i, f.builtin("string_length"_b, line)); ++i) {
          kfl::Value c = f.builtin("string_char_at"_b, line, i);
          if (kfl::eq(c, " "_s)) {
            ++t;
          } else {
            kfl::set_at(terms, kfl::to_int(t), kfl::at(terms, kfl::to_int(t)) + c);
          }
        }
        kfl::Value keyword = kfl::at(terms, 0);
        if (kfl::eq(keyword, "newmtl"_s)) {
          // The properties on the following lines belong to this material until the next name;
          // those that stand before any name go to "Default".
          current = kfl::at(terms, 1);
        } else if (kfl::eq(keyword, "Kd"_s)) {
          // The file gives each colour part from 0 to 1, and the buffer wants 0 to 255.
          kfl::Value r = f.builtin("int64"_b, f.builtin("real"_b, kfl::at(terms, 1)) * 255.0);
          kfl::Value g = f.builtin("int64"_b, f.builtin("real"_b, kfl::at(terms, 2)) * 255.0);
          kfl::Value b = f.builtin("int64"_b, f.builtin("real"_b, kfl::at(terms, 3)) * 255.0);
          // Red is the lowest byte and blue the highest, as in GameMaker's colours. "Kd 1 0 0" is
          // stored as 255, "Kd 0 1 0" as 65280 and "Kd 0 0 1" as 16711680.
          f.builtin("ds_map_set"_b, colours, current, r + g * 256.0 + b * 65536.0);
        } else if (kfl::eq(keyword, "d"_s)) {
          f.builtin("ds_map_set"_b, alphas, current, f.builtin("real"_b, kfl::at(terms, 1)));
        } else if (kfl::eq(keyword, "map_Ka"_s) || kfl::eq(keyword, "map_Kd"_s)) {
          // texture maps are not loaded
        }
        f.builtin("file_text_readln"_b, file);
      }
      f.builtin("file_text_close"_b, file);
      file = -1.0;
    }

    // The records already stand in drawing order, three to a triangle, so they are written one by
    // one. The vertices are separate; nothing is shared between triangles.
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, corners)); ++i) {
      kfl::Value record = kfl::at(corners, kfl::to_int(i));
      // A corner whose position is missing or out of range is put at the origin, so the number of
      // vertices stays a multiple of three and the later triangles keep their corners.
      kfl::Value pos = vertex_buffers_entry(f, positions, kfl::at(record, 0), f.array(0.0, 0.0, 0.0));
      // Without a usable normal the corner gets (0, 0, 1) in the file's axes; the default exchange
      // below makes that (0, 1, 0).
      kfl::Value nrm = vertex_buffers_entry(f, normals, kfl::at(record, 1), f.array(0.0, 0.0, 1.0));
      kfl::Value uv = vertex_buffers_entry(f, uvs, kfl::at(record, 2), kfl::undefined());
      // These values stay for a corner without a texture coordinate, with or without a sprite.
      kfl::Value u = 0.0;
      kfl::Value v = 1.0;
      if (!kfl::is_undefined(uv)) {
        u = kfl::at(uv, 0);
        // OBJ files count v from the bottom of the image and the buffer from the top, so 0.25
        // becomes 0.75.
        v = 1.0 - kfl::at(uv, 1);
        if (!kfl::is_undefined(sprite_texture)) {
          kfl::Value left = kfl::at(sprite_uvs, 0);
          kfl::Value top = kfl::at(sprite_uvs, 1);
          kfl::Value right = kfl::at(sprite_uvs, 2);
          kfl::Value bottom = kfl::at(sprite_uvs, 3);
          u = (left + kfl::at(uv, 0) * (right - left)) / f.builtin("texture_get_width"_b, sprite_texture);
          v = (top + kfl::at(uv, 1) * (bottom - top)) / f.builtin("texture_get_height"_b, sprite_texture);
        }
      }
      kfl::Value c = colour;
      kfl::Value alpha = 1.0;
      // A material without an entry leaves the caller's colour and an alpha of 1. When
      // read_materials is false the maps hold only "Default", so the whole model takes the colour
      // argument.
      if (kfl::truthy(f.builtin("ds_map_exists"_b, colours, material))) c = f.builtin("ds_map_find_value"_b, colours, material);
      if (kfl::truthy(f.builtin("ds_map_exists"_b, alphas, material))) alpha = f.builtin("ds_map_find_value"_b, alphas, material);
      if (kfl::truthy(swap_yz)) {
        // Positions and normals are exchanged in the same way, or the light would fall on the
        // wrong sides: (1, 2, 3) goes out as (1, 3, 2). The matrix works on the exchanged values.
        f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(pos, 0), kfl::at(pos, 2), kfl::at(pos, 1),
                 kfl::at(nrm, 0), kfl::at(nrm, 2), kfl::at(nrm, 1), u, v, c, alpha, matrix);
      } else {
        f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(pos, 0), kfl::at(pos, 1), kfl::at(pos, 2),
                 kfl::at(nrm, 0), kfl::at(nrm, 1), kfl::at(nrm, 2), u, v, c, alpha, matrix);
      }
    }
  } catch (...) {
    // The maps and an open file are released and the error goes on. The vertex buffer belongs to
    // the caller, who has to delete it, as vertex_buffer_create_obj does.
    vertex_buffers_release(f, file, colours, alphas);
    throw;
  }
  vertex_buffers_release(f, file, colours, alphas);
  return f.ret();
}

// ---------------------------------------------------------------- legacy text models

// vertex_buffer_write_d3d(vbuff, filename, matrix): version 100, a record count, then records of
// eleven numbers (the kind, ten values); kinds 2 to 9 each write one vertex, the others nothing.
// The reading stops at the end of the file: a count past the records read zeros until the count
// ran out, however large it was.
KFL_SCRIPT(vertex_buffer_write_d3d, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref vbuff = a[0];
  kfl::Ref filename = a[1];
  kfl::Ref matrix = a[2];
  kfl::Value file = f.builtin("file_text_open_read"_b, filename);
  kfl::Value version = f.builtin("file_text_read_real"_b, file);
  // The version is checked before any vertex is written. The file is closed first, because the
  // throw leaves the script at once.
  if (kfl::ne(version, 100.0)) {
    f.builtin("file_text_close"_b, file);
    kfl::throw_value("ERROR vertex_buffer_create_d3d: Wrong version of the model file"_s);
  }
  kfl::Value n = f.builtin("file_text_read_real"_b, file);
  // This moves past the line with the count, so that the records start on the next one.
  f.builtin("file_text_readln"_b, file);
  kfl::Value v = f.builtin("array_create"_b, 10.0, 0.0);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    if (kfl::truthy(f.builtin("file_text_eof"_b, file))) break;
    for (int j = 0; j < 11; ++j) {  // a C++ index over the line's numbers, on the vertex buffer path
      // The record is read whole, eleven numbers, whatever its kind, so short kinds have to be
      // filled up in the file. The same array is used for every record and is overwritten
      // completely each time.
      kfl::set_at(v, j, f.builtin("file_text_read_real"_b, file));
    }
    const kfl::Value kind = kfl::at(v, 0);
    // The kind says which values the record carries: 2 is a bare position, 3 adds a colour and
    // alpha, 4 a texture pair, and 5 both. What a kind lacks is written as zero for normal and
    // texture pair, and as opaque white.
    if (kfl::eq(kind, 2.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3), 0.0, 0.0,
               0.0, 0.0, 0.0, 16777215.0, 1.0, matrix);
    } else if (kfl::eq(kind, 3.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3), 0.0, 0.0,
               0.0, 0.0, 0.0, kfl::at(v, 4), kfl::at(v, 5), matrix);
    } else if (kfl::eq(kind, 4.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3), 0.0, 0.0,
               0.0, kfl::at(v, 4), kfl::at(v, 5), 16777215.0, 1.0, matrix);
    } else if (kfl::eq(kind, 5.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3), 0.0, 0.0,
               0.0, kfl::at(v, 4), kfl::at(v, 5), kfl::at(v, 6), kfl::at(v, 7), matrix);
    } else if (kfl::eq(kind, 6.0)) {
      // Kinds 6 to 9 repeat the four combinations with a normal in values 4 to 6, which moves the
      // texture pair to 7 and 8. In kind 7 the colour takes those places, and only kind 9 uses all
      // ten values.
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3),
               kfl::at(v, 4), kfl::at(v, 5), kfl::at(v, 6), 0.0, 0.0, 16777215.0, 1.0, matrix);
    } else if (kfl::eq(kind, 7.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3),
               kfl::at(v, 4), kfl::at(v, 5), kfl::at(v, 6), 0.0, 0.0, kfl::at(v, 7), kfl::at(v, 8), matrix);
    } else if (kfl::eq(kind, 8.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3),
               kfl::at(v, 4), kfl::at(v, 5), kfl::at(v, 6), kfl::at(v, 7), kfl::at(v, 8), 16777215.0, 1.0, matrix);
    } else if (kfl::eq(kind, 9.0)) {
      f.script(kfl_Script_vertex_buffer_write_point_ext, vbuff, kfl::at(v, 1), kfl::at(v, 2), kfl::at(v, 3),
               kfl::at(v, 4), kfl::at(v, 5), kfl::at(v, 6), kfl::at(v, 7), kfl::at(v, 8), kfl::at(v, 9),
               kfl::at(v, 10), matrix);
    }
  }
  f.builtin("file_text_close"_b, file);
  return f.ret();
}

// vertex_buffer_create_d3d(filename, matrix): frozen; a refused file leaves no begun buffer
KFL_SCRIPT(vertex_buffer_create_d3d, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value vbuff = f.builtin("vertex_create_buffer"_b);
  // The buffer is begun before the file is opened, so a wrong version is noticed only with a begun
  // buffer in hand; the catch below deletes it.
  kfl::vertex_begin(f, vbuff, f.global("render_vertex_format"_v));
  try {
    f.script(kfl_Script_vertex_buffer_write_d3d, vbuff, a[0], a[1]);
  } catch (...) {
    vertex_buffers_abandon(f, vbuff);
    throw;
  }
  f.builtin("vertex_end"_b, vbuff);
  f.builtin("vertex_freeze"_b, vbuff);
  return f.ret(vbuff);
}

// ---------------------------------------------------------------- raw vertex-buffer files

// vertex_buffer_export(vbuff, filename, overwrite = true): the vertex data as it lies, no
// header; true when it replaced a file, false for a new file or a refused overwrite
KFL_SCRIPT(vertex_buffer_export, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& vbuff = a[0];
  kfl::Value& filename = a[1];
  kfl::Value& overwrite = a[2];
  a.default_to(2, true);
  kfl::Value replaced = false;
  if (kfl::truthy(f.builtin("file_exists"_b, filename))) {
    // The refusal comes before anything is copied or saved, and the file on disk stays as it was.
    if (!kfl::truthy(overwrite)) return f.ret(false);
    replaced = true;
  }
  // The vertices go through a temporary byte buffer, which is deleted after saving. The file's
  // size is the vertex count times 36, so a single triangle takes 108 bytes. As nothing in it
  // tells the layout, a change to the vertex format makes earlier files unreadable to
  // vertex_buffer_import.
  kfl::Value buffer = f.builtin("buffer_create_from_vertex_buffer"_b, vbuff, 0.0, 1.0);
  f.builtin("buffer_save"_b, buffer, filename);
  f.builtin("buffer_delete"_b, buffer);
  f.builtin("show_debug_message"_b, "INFO vertex_buffer_export: Saved vertex buffer to file: "_s + filename);
  return f.ret(replaced);
}

// vertex_buffer_import(filename, freeze = true): a new buffer of the file's whole 36-byte
// vertices in render_vertex_format; a missing or unreadable file raises before anything is made
KFL_SCRIPT(vertex_buffer_import, vertex_buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  // The existence test gives a missing file its own message; the second test below covers a file
  // that is there but does not load.
  if (!kfl::truthy(f.builtin("file_exists"_b, a[0]))) {
    kfl::throw_value("ERROR vertex_buffer_import: File with name does not exist: "_s + a[0]);
  }
  kfl::Value buffer = f.builtin("buffer_load"_b, a[0]);
  if (!kfl::truthy(f.builtin("buffer_exists"_b, buffer))) {
    kfl::throw_value("ERROR vertex_buffer_import: Could not load vertex buffer from file with name: "_s + a[0]);
  }
  // The format is not stored in the file, so the bytes are simply taken as vertices of
  // render_vertex_format, the layout vertex_buffer_export assumes as well.
  kfl::Value vbuff = f.builtin("vertex_create_buffer_from_buffer"_b, buffer, f.global("render_vertex_format"_v));
  f.builtin("buffer_delete"_b, buffer);
  // With freeze set to false the buffer is returned unfrozen.
  if (kfl::truthy(a[1])) f.builtin("vertex_freeze"_b, vbuff);
  f.builtin("show_debug_message"_b, "INFO vertex_buffer_import: Loaded vertex buffer from file: "_s + a[0]);
  return f.ret(vbuff);
}
