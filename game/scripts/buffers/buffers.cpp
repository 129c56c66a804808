// The model-buffer scripts: 36-byte vertices (44 textured) with an optional three-slot header,
// the header and boxes, transforms and combining, the point, triangle, ellipsoid and sprite
// writers, the reads that stay inside the buffer, OBJ files in and out, surfaces in buffers
// and compressed buffer files. Buffer types by code: 1 u8, 3 u16, 5 u32, 6 s32, 8 f32, 9 f64;
// kinds 0 fixed, 1 grow; seek bases 0 the start, 1 the position.
//
// Sections, in order:
//   helpers                           the header's magic, whole division, an empty slot
//   reads                             the reads that stay inside the buffer
//   the header, boxes and transforms  the header, bounding boxes, transforms, flat normals
//   OBJ files in                      buffer_create_obj and its line and face readers
//   surfaces in buffers
//   points, triangles and sprites     the vertex writers, sprite quads and stacks
//   ellipsoids
//   combining
//   OBJ files out                     buffer_export_obj and its material file
//   compressed files
#include <cmath>

#include "game/scripts/foundation/enums.h"
#include "game/support/ModelMemo.h"
#include "game/support/kfl.h"

// Builds, edits and stores 3D models held as raw vertex bytes in GameMaker buffers. The point
// writers and the OBJ reader lay a vertex out in one order, so the other scripts can go straight
// to an offset. New models have no header; buffer_update_metadata puts one in front, and the
// transform, the flat normals, the stored box and buffer_combine_ext raise without it.
// buffer_combine and buffer_export_obj instead count 36-byte vertices from byte 0, three to a
// triangle. Point, triangle and sprite writers append at the buffer's position. A returned buffer
// belongs to the caller, while combining deletes its source.
KFL_FILE(buffers)

KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_get_uvs);
// Declared ahead because scripts here call others defined further down: buffer_read_sprite, for
// one, needs buffer_read_surface, and buffer_get_boundingbox needs buffer_update_metadata.
KFL_DECLARE(kfl_Script_buffer_has_metadata);
KFL_DECLARE(kfl_Script_buffer_is_textured);
KFL_DECLARE(kfl_Script_buffer_update_metadata);
KFL_DECLARE(kfl_Script_buffer_get_bytespervert);
KFL_DECLARE(kfl_Script_buffer_write_point);
KFL_DECLARE(kfl_Script_buffer_write_point_ext);
KFL_DECLARE(kfl_Script_buffer_write_triangle);
KFL_DECLARE(kfl_Script_buffer_write_triangle_ext);
KFL_DECLARE(kfl_Script_buffer_write_sprite_layer_quad);
KFL_DECLARE(kfl_Script_buffer_write_ellipsoid);
KFL_DECLARE(kfl_Script_buffer_read_surface);

// ---------------------------------------------------------------- helpers

static constexpr double buffers_magic = 265168121;
static constexpr double buffers_pi = 3.141592653589793;

// `a div b` of two sizes: the whole part of the quotient.
static double buffers_div(double a, double b) { return std::trunc(a / b); }

// Serves: buffer_update_metadata.
// A header slot without a box: three floats 0, three floats 0, two floats 0, a word 0, and two
// words 0 more when textured.
static void buffers_write_empty_slot(kfl::Frame& f, kfl::Ref buffer, kfl::Ref textured) {
  // Eight floats and a word make 32 + 4 = 36 bytes, and the two textured words bring that to 44,
  // so a slot is exactly as long as one vertex. If the two sizes drift apart, the vertices behind
  // the header no longer start at 3 * bytes, where buffer_transform and buffer_set_flat_normals
  // look for them.
  for (int i = 0; i < 8; ++i) f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
  // The caller must pass the same flag it used to choose its slot size, since nothing here
  // compares it with the buffer. The slot goes to the current position, which ends up right behind
  // it.
  if (kfl::truthy(textured)) {
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
  }
}

// ---------------------------------------------------------------- reads

// buffer_read_real(buffer)
KFL_SCRIPT(buffer_read_real, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Takes 8 bytes at the position and moves it on by 8; the value must have been written as an
  // f64, because a buffer keeps no record of types.
  return f.ret(f.builtin("real"_b, f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f64)));
}

// buffer_read_int(buffer)
KFL_SCRIPT(buffer_read_int, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Takes 4 bytes as a signed number, so the bytes FF FF FF FF come back as -1, where a u32 read
  // would give 4294967295.
  return f.ret(f.builtin("real"_b, f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_s32)));
}

// buffer_read_byte(buffer)
KFL_SCRIPT(buffer_read_byte, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Takes a single unsigned byte, so the result lies in 0 to 255.
  return f.ret(f.builtin("real"_b, f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_u8)));
}

// buffer_read_sprite(buffer): a record of two 16-bit sizes and the pixels as a new sprite
KFL_SCRIPT(buffer_read_sprite, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Width comes before height in the record, and both must be read before the pixels because they
  // say how many bytes follow. A 16 x 16 sprite takes 4 + 16 * 16 * 4 = 1028 bytes, and the
  // position ends behind them. A size of 0 makes buffer_read_surface raise, with these 4 bytes
  // already consumed.
  kfl::Value w = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_u16);
  kfl::Value h = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_u16);
  kfl::Value surface = f.script(kfl_Script_buffer_read_surface, a[0], w, h);
  kfl::Value sprite = f.builtin("sprite_create_from_surface"_b, surface, 0.0, 0.0, w, h, false, false, 0.0, 0.0);
  // The sprite has its own copy of the pixels by now, so the surface can go; it was made for this
  // call and nobody else would free it. The sprite itself is the caller's to delete.
  f.builtin("surface_free"_b, surface);
  return f.ret(sprite);
}

// buffer_peek_colour(buffer, offset)
KFL_SCRIPT(buffer_peek_colour, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Reads the colour as one 32-bit word without moving the position. The offset counts from the
  // start of the buffer; in a vertex written by buffer_write_point the colour sits 32 bytes in, so
  // for the second 36-byte vertex of a buffer without a header it is 36 + 32 = 68.
  return f.ret(f.builtin("buffer_peek"_b, a[0], a[1], kfl::enums::buffer_u32));
}

// scr_string_buffer_size(text): the bytes a string takes in a buffer with its length word
KFL_SCRIPT(scr_string_buffer_size, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Counts bytes, not characters: in UTF-8 a letter such as é takes two, so a text of that one
  // letter needs 4 + 2 = 6. The 4 is the length word in front, and no closing zero byte is
  // counted.
  return f.ret(4.0 + f.builtin("string_byte_length"_b, a[0]));
}

// scr_can_read_from_buffer(buffer, bytes)
KFL_SCRIPT(scr_can_read_from_buffer, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Reading right up to the end is allowed, hence less or equal: in a buffer of 100 bytes, 4 bytes
  // at position 96 pass and 4 bytes at 97 do not. The size is the allocated one, so in a grow
  // buffer it can include bytes nothing was written to. The position does not move.
  return f.ret(kfl::le(f.builtin("buffer_tell"_b, a[0]) + a[1], f.builtin("buffer_get_size"_b, a[0])));
}

// scr_safe_buffer_read(buffer, type)
KFL_SCRIPT(scr_safe_buffer_read, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The bounds are worked out from the type's size before anything is read, so when the read is
  // refused the position still stands where it was.
  kfl::Value position = f.builtin("buffer_tell"_b, a[0]);
  kfl::Value bytes = f.builtin("buffer_sizeof"_b, a[1]);
  kfl::Value size = f.builtin("buffer_get_size"_b, a[0]);
  // The same limit as in scr_can_read_from_buffer, asked the other way round: a read that ends
  // exactly at the size goes through.
  if (kfl::gt(position + bytes, size)) {
    kfl::Value text = f.builtin(
        "string"_b, "ERROR: Attempting to read {0} bytes of type {1} from position {2} in a buffer of size {3}."_s, bytes,
        a[1], position, size);
    f.builtin("show_debug_message"_b, text);
    // The thrown value is the message text itself, so a handler receives a string and not an
    // exception struct. It is logged first, which leaves a trace even when a caller catches it and
    // goes on.
    kfl::throw_value(text);
  }
  return f.ret(f.builtin("buffer_read"_b, a[0], a[1]));
}

// ---------------------------------------------------------------- the header, boxes and transforms

// buffer_from_vertex_buffer(vertex_buffer, bytes_per_vertex = 36)
KFL_SCRIPT(buffer_from_vertex_buffer, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 36.0);
  // The vertex count is the vertex buffer's own, but the bytes per vertex come from the caller and
  // must match its format. With the default, 3 vertices give a buffer of 3 * 36 = 108 bytes.
  kfl::Value n = f.builtin("vertex_get_number"_b, a[0]);
  kfl::Value buffer = f.builtin("buffer_create"_b, n * a[1], kfl::enums::buffer_fixed, 1.0);
  // Copies n vertices from vertex 0 to byte 0. The result has no header, so buffer_update_metadata
  // has to run before the scripts that ask for one. The vertex buffer is left as it is, and the
  // new buffer is the caller's to delete.
  f.builtin("buffer_copy_from_vertex_buffer"_b, a[0], 0.0, n, buffer, 0.0);
  return f.ret(buffer);
}

// buffer_get_boundingbox(buffer): the header's box, computed into it first when it has none
KFL_SCRIPT(buffer_get_boundingbox, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Comes first because it raises when there is no header; the flag at byte 18 and the box offsets
  // mean something only behind that check.
  kfl::Value bytes = f.script(kfl_Script_buffer_get_bytespervert, a[0]);
  // Byte 18 is the header's own note of whether a box was stored. The update that fills the box
  // also sets this byte, so a second call reads the box without walking the vertices again. Since
  // the header is known to exist here, buffer_is_textured gives 1 or 0 and the rewrite keeps the
  // vertex size.
  if (kfl::eq(f.builtin("buffer_peek"_b, a[0], 18.0, kfl::enums::buffer_u8), 0.0)) {
    f.script(kfl_Script_buffer_update_metadata, a[0], f.script(kfl_Script_buffer_is_textured, a[0]), true);
  }
  // The box lies in the second slot behind its three zero floats, so it starts at bytes + 12: byte
  // 48 in an untextured model and byte 56 in a textured one. Six floats follow, the three minima
  // and then the three maxima, in the order buffer_update_metadata writes them.
  kfl::Value min_x = f.builtin("buffer_peek"_b, a[0], bytes + 12.0, kfl::enums::buffer_f32);
  kfl::Value min_y = f.builtin("buffer_peek"_b, a[0], bytes + 16.0, kfl::enums::buffer_f32);
  kfl::Value min_z = f.builtin("buffer_peek"_b, a[0], bytes + 20.0, kfl::enums::buffer_f32);
  kfl::Value max_x = f.builtin("buffer_peek"_b, a[0], bytes + 24.0, kfl::enums::buffer_f32);
  kfl::Value max_y = f.builtin("buffer_peek"_b, a[0], bytes + 28.0, kfl::enums::buffer_f32);
  kfl::Value max_z = f.builtin("buffer_peek"_b, a[0], bytes + 32.0, kfl::enums::buffer_f32);
  // A model without vertices has the starting values 9999999 and -9999999 in its header; they come
  // out here as 999999 and -999999. The minima then exceed the maxima, which is how a caller can
  // tell an empty box.
  return f.ret(f.array(f.builtin("min"_b, 999999.0, min_x), f.builtin("min"_b, 999999.0, min_y),
                             f.builtin("min"_b, 999999.0, min_z), f.builtin("max"_b, -999999.0, max_x),
                             f.builtin("max"_b, -999999.0, max_y), f.builtin("max"_b, -999999.0, max_z)));
}

// buffer_is_textured(buffer): 1 or 0 from the header, -1 without one
KFL_SCRIPT(buffer_is_textured, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Byte 16 is the first one behind the magic. Asking for the header first matters, because in a
  // buffer without one the same byte belongs to the first vertex's normal. Callers must be ready
  // for three results, 1, 0 and -1.
  if (kfl::truthy(f.script(kfl_Script_buffer_has_metadata, a[0]))) return f.ret(f.builtin("buffer_peek"_b, a[0], 16.0, kfl::enums::buffer_u8));
  return f.ret(-1.0);
}

// buffer_transform(buffer, matrix): every vertex behind the header, its normal by the matrix's
// upper-left 3 x 3 and back to unit length
KFL_SCRIPT(buffer_transform, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value epsilon = f.builtin("math_get_epsilon"_b);
  // Eleven entries, 0 to 10, take in the 3 x 3 part and stop before the translation in 12 to 14,
  // which stays 0. With the translation kept, moving a model by 100 would also push its normals by
  // 100 and turn them nearly all the same way.
  kfl::Value normal_matrix = f.builtin("array_create"_b, 16.0, 0.0);
  f.builtin("array_copy"_b, normal_matrix, 0.0, a[1], 0.0, 11.0);
  kfl::Value bytes = f.script(kfl_Script_buffer_get_bytespervert, a[0]);
  kfl::Value size = f.builtin("buffer_get_size"_b, a[0]);
  // Starts behind the three header slots, so the magic and the stored flags are not mistaken for
  // coordinates. For an untextured model the first vertex is at 3 * 36 = 108.
  for (kfl::Value o = 3.0 * bytes; kfl::lt(o, size); o += bytes) {
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o);
    kfl::Value x = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value y = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value z = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value nx = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value ny = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value nz = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value p = f.builtin("matrix_transform_vertex"_b, a[1], x, y, z);
    kfl::Value n = f.builtin("matrix_transform_vertex"_b, normal_matrix, nx, ny, nz);
    kfl::Value n0 = kfl::at(n, 0);
    kfl::Value n1 = kfl::at(n, 1);
    kfl::Value n2 = kfl::at(n, 2);
    // The epsilon keeps a zero normal from dividing by zero: its length 0 is replaced by the
    // epsilon, and 0 times the large factor is still 0, so the normal stays (0, 0, 0). A normal of
    // (0, 0, 2) gets the factor 0.5 and becomes (0, 0, 1).
    kfl::Value factor = 1.0 / f.builtin("max"_b, epsilon, f.builtin("sqrt"_b, n0 * n0 + n1 * n1 + n2 * n2));
    // The six reads moved the position 24 bytes on, so it has to go back before the results are
    // written over the same floats. Texture position and colour, from byte 24 of the vertex, are
    // not touched.
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, kfl::at(p, 0));
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, kfl::at(p, 1));
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, kfl::at(p, 2));
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, n0 * factor);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, n1 * factor);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, n2 * factor);
  }
  return f.ret();
}

// buffer_has_metadata(buffer): the magic at byte 12
KFL_SCRIPT(buffer_has_metadata, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Byte 12 of a buffer without a header is the first vertex's normal x. Read as a float, the
  // magic's bits are about 2e-29, a value a normal will hardly take, so the two cases can be told
  // apart. The buffer must hold at least 16 bytes for the word to lie inside it.
  return f.ret(kfl::eq(f.builtin("buffer_peek"_b, a[0], 12.0, kfl::enums::buffer_u32), buffers_magic));
}

// buffer_calculate_bounding_box(buffer, bytes_per_vertex = 36): over every slot from byte 0
KFL_SCRIPT(buffer_calculate_bounding_box, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 36.0);
  kfl::Value size = f.builtin("buffer_get_size"_b, a[0]);
  // Minima start very high and maxima very low so that the first vertex replaces all six. An empty
  // buffer returns these starting values unchanged, and coordinates are expected to stay within
  // plus or minus 9999999.
  kfl::Value box = f.array(9999999.0, 9999999.0, 9999999.0, -9999999.0, -9999999.0, -9999999.0);
  // No header is looked for or skipped here. The header's slots begin with three zero floats, so
  // in a buffer that has one the origin counts as a point of the model; the box made by
  // buffer_update_metadata starts behind the header instead.
  for (kfl::Value o = 0.0; kfl::lt(o, size); o += a[1]) {
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o);
    // The coordinates are read in the order they are stored, each read moving the position 4 bytes
    // on. Normals, texture positions and colours are passed over by the seek at the top of the
    // next round, so any vertex size works as long as the position comes first.
    kfl::Value x = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::set_at(box, 0, f.builtin("min"_b, kfl::at(box, 0), x));
    kfl::set_at(box, 3, f.builtin("max"_b, kfl::at(box, 3), x));
    kfl::Value y = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::set_at(box, 1, f.builtin("min"_b, kfl::at(box, 1), y));
    kfl::set_at(box, 4, f.builtin("max"_b, kfl::at(box, 4), y));
    kfl::Value z = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::set_at(box, 2, f.builtin("min"_b, kfl::at(box, 2), z));
    kfl::set_at(box, 5, f.builtin("max"_b, kfl::at(box, 5), z));
  }
  return f.ret(box);
}

// buffer_update_metadata(buffer, textured = false, with_box = false): the header written in
// front of the vertices (room made once), with the box of the vertices behind it when asked
KFL_SCRIPT(buffer_update_metadata, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& buffer = a[0];
  kfl::Value& textured = a[1];
  kfl::Value& with_box = a[2];
  a.default_to(1, false);
  a.default_to(2, false);
  // The slot size follows from the argument and not from a header already there. When a header is
  // rewritten, the flag must therefore agree with how the vertices are stored, or the slots and
  // the vertices behind them are counted with the wrong stride.
  kfl::Value bytes = kfl::truthy(textured) ? 44.0 : 36.0;
  kfl::Value size = f.builtin("buffer_get_size"_b, buffer);
  // Room is made only when the magic is missing, so a repeated call rewrites the header in place
  // and the buffer does not grow again. One untextured triangle of 108 bytes becomes 216 on the
  // first call, its vertices now from byte 108, and stays 216 afterwards.
  if (!kfl::truthy(f.script(kfl_Script_buffer_has_metadata, buffer))) {
    // The vertices move towards the end of the same buffer, where old and new places can overlap.
    // Going through a copy keeps the source bytes intact until they are all in their new place.
    kfl::Value temporary = f.builtin("buffer_create"_b, size, kfl::enums::buffer_fixed, 1.0);
    f.builtin("buffer_copy"_b, buffer, 0.0, size, temporary, 0.0);
    f.builtin("buffer_resize"_b, buffer, size + 3.0 * bytes);
    f.builtin("buffer_copy"_b, temporary, 0.0, size, buffer, 3.0 * bytes);
    f.builtin("buffer_delete"_b, temporary);
    // The size must count the header from here on: the box loop below runs up to it, and with the
    // old value it would stop three vertices early.
    size += 3.0 * bytes;
  }
  f.builtin("buffer_seek"_b, buffer, kfl::enums::buffer_seek_start, 0.0);
  // All three header slots begin with the position (0, 0, 0), so when the buffer is drawn or read
  // as plain vertices the header is a triangle without area.
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  // Behind the zero position come the magic at byte 12, the textured flag at 16, the vertex size
  // at 17, the box flag at 18 and a zero at 19. The other header scripts peek at these fixed
  // offsets, so the order and the types of these writes are the format itself. Three floats and a
  // word then fill the slot to 36 bytes.
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, buffers_magic);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, kfl::truthy(textured) ? 1.0 : 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, bytes);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, kfl::truthy(with_box) ? 1.0 : 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
  if (kfl::truthy(textured)) {
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
  }
  if (kfl::truthy(with_box)) {
    kfl::Value min_x = 9999999.0, min_y = 9999999.0, min_z = 9999999.0;
    kfl::Value max_x = -9999999.0, max_y = -9999999.0, max_z = -9999999.0;
    // Only the position of a vertex counts, and the header's own zero positions are left out;
    // otherwise a model far from the origin would get a box stretching back to it. The normals are
    // skipped by the seek in the next round.
    for (kfl::Value o = 3.0 * bytes; kfl::lt(o, size); o += bytes) {
      f.builtin("buffer_seek"_b, buffer, kfl::enums::buffer_seek_start, o);
      kfl::Value x = f.builtin("buffer_read"_b, buffer, kfl::enums::buffer_f32);
      kfl::Value y = f.builtin("buffer_read"_b, buffer, kfl::enums::buffer_f32);
      kfl::Value z = f.builtin("buffer_read"_b, buffer, kfl::enums::buffer_f32);
      min_x = f.builtin("min"_b, min_x, x);
      min_y = f.builtin("min"_b, min_y, y);
      min_z = f.builtin("min"_b, min_z, z);
      max_x = f.builtin("max"_b, max_x, x);
      max_y = f.builtin("max"_b, max_y, y);
      max_z = f.builtin("max"_b, max_z, z);
    }
    // The loop left the position somewhere among the vertices, so the writing has to return to the
    // second slot at byte 36 or 44. Three zeros and six floats fill 12 + 24 = 36 bytes, the same
    // length as an empty slot.
    f.builtin("buffer_seek"_b, buffer, kfl::enums::buffer_seek_start, bytes);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 0.0);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, min_x);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, min_y);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, min_z);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, max_x);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, max_y);
    f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, max_z);
    if (kfl::truthy(textured)) {
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u32, 0.0);
    }
  } else {
    // Without a box nothing has moved the position since the first slot, so the empty slot lands
    // in the right place without a seek. The flag at byte 18 is 0 then, and buffer_get_boundingbox
    // computes the box when it is first wanted.
    buffers_write_empty_slot(f, buffer, textured);
  }
  // The third slot carries no data; it rounds the header up to three vertices, a whole triangle,
  // so the triangles behind it stay in step. The position ends at the first vertex.
  buffers_write_empty_slot(f, buffer, textured);
  return f.ret();
}

// buffer_get_bytespervert(buffer): 36 or 44 from the header; no header raises
KFL_SCRIPT(buffer_get_bytespervert, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Doubles as the header check of the scripts that walk the vertices: they ask for the size
  // before touching anything, so a buffer without a header raises with its bytes unchanged.
  if (!kfl::truthy(f.script(kfl_Script_buffer_has_metadata, a[0]))) {
    kfl::throw_value("ERROR in buffer_get_bytespervert: The given buffer does not contain metadata"_s);
  }
  return f.ret(f.builtin("buffer_peek"_b, a[0], 17.0, kfl::enums::buffer_u8));
}

// buffer_set_flat_normals(buffer): each triangle's unit face normal into its three corners
KFL_SCRIPT(buffer_set_flat_normals, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value bytes = f.script(kfl_Script_buffer_get_bytespervert, a[0]);
  // Three vertices are also the length of the header, which is why the loop can use this one value
  // both as its start and as its step. The bytes behind the header must make up whole triangles.
  kfl::Value triangle = 3.0 * bytes;
  kfl::Value size = f.builtin("buffer_get_size"_b, a[0]);
  for (kfl::Value o = triangle; kfl::lt(o, size); o += triangle) {
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o);
    kfl::Value x1 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value y1 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value z1 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o + bytes);
    kfl::Value x2 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value y2 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value z2 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o + 2.0 * bytes);
    kfl::Value x3 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value y3 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    kfl::Value z3 = f.builtin("buffer_read"_b, a[0], kfl::enums::buffer_f32);
    // Both sides run towards the first corner; two reversed signs cancel in the cross product, so
    // it equals (p2 - p1) x (p3 - p1). For corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) the sides
    // are (-1, 0, 0) and (0, -1, 0), and the normal is (0, 0, 1). Swapping two corners turns it
    // round.
    kfl::Value ax = x1 - x2;
    kfl::Value ay = y1 - y2;
    kfl::Value az = z1 - z2;
    kfl::Value bx = x1 - x3;
    kfl::Value by = y1 - y3;
    kfl::Value bz = z1 - z3;
    kfl::Value nx = ay * bz - by * az;
    kfl::Value ny = az * bx - bz * ax;
    kfl::Value nz = ax * by - bx * ay;
    kfl::Value l = f.builtin("sqrt"_b, nx * nx + ny * ny + nz * nz);
    // A triangle without area has no direction and would divide by zero, so its corners keep the
    // normals they had.
    if (kfl::le(l, 0.0)) continue;
    nx *= 1.0 / l;
    ny *= 1.0 / l;
    nz *= 1.0 / l;
    // The normal sits 12 bytes into a vertex, behind the three position floats. All three corners
    // get the same one, which makes the face look flat when lit; any smooth normals stored before
    // are replaced.
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o + 12.0);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, nx);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, ny);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, nz);
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o + bytes + 12.0);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, nx);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, ny);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, nz);
    f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, o + 2.0 * bytes + 12.0);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, nx);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, ny);
    f.builtin("buffer_write"_b, a[0], kfl::enums::buffer_f32, nz);
  }
  return f.ret();
}

// ---------------------------------------------------------------- OBJ files in

// One corner of a face from its text (v/vt/vn, v/vt, v or v//vn, each number taken as its
// absolute value), appended to the corner list as [v - 1, vn - 1, vt - 1].
// Serves: buffer_create_obj.read_face.
static void buffers_add_corner(kfl::Frame& f, kfl::Ref corners, kfl::Ref text) {
  // Works on a copy of the text, since pieces are cut from its front. Numbers that the corner
  // leaves out stay 0 and so end up as -1 in the record.
  kfl::Value s = text;
  kfl::Value v = 0.0;
  kfl::Value vt = 0.0;
  kfl::Value vn = 0.0;
  kfl::Value slashes = f.builtin("string_count"_b, "/"_s, s);
  kfl::Value doubles = f.builtin("string_count"_b, "//"_s, s);
  // Two slashes alone would also match v//vn, so the double slash has to be ruled out here. For
  // "3/5/7" the pieces are v = 3, vt = 5 and vn = 7, and the record is [2, 6, 4].
  if (kfl::eq(slashes, 2.0) && kfl::eq(doubles, 0.0)) {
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
    // With the double slash made single, the text splits in two like v/vt, but the second number
    // is the normal. "3//7" becomes "3/7" and gives [2, 6, -1].
    s = f.builtin("string_replace"_b, s, "//"_s, "/"_s);
    kfl::Value p = f.builtin("string_pos"_b, "/"_s, s);
    v = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_copy"_b, s, 1.0, p - 1.0)));
    vn = f.builtin("abs"_b, f.builtin("real"_b, f.builtin("string_delete"_b, s, 1.0, p)));
  }
  // OBJ counts from 1 and the lists from 0, hence the subtraction. The normal comes before the
  // texture position here, unlike in the file, and buffer_create_obj reads the record in this
  // order. An index of -1 finds no array there, so the default normal or texture position is used.
  f.builtin("ds_list_add"_b, corners, f.array(v - 1.0, vn - 1.0, vt - 1.0));
}

// Local function of buffer_create_obj: read_line(line), the numbers after the keyword, one
// per blank-separated field
KFL_LOCAL(buffer_create_obj, buffers, read_line) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  // Drops the keyword with its blank, so "v 1 2 3" leaves "1 2 3". Two blanks mean three fields,
  // and the array is made to that size.
  a[0] = f.builtin("string_delete"_b, a[0], 1.0, f.builtin("string_pos"_b, " "_s, a[0]));
  kfl::Value n = f.builtin("string_count"_b, " "_s, a[0]) + 1.0;
  kfl::Value values = f.builtin("array_create"_b, n);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value p = f.builtin("string_pos"_b, " "_s, a[0]);
    // No blank left means the rest of the line is the last number. For "1 2 3" the rounds take "1
    // ", then "2 ", and this branch takes "3".
    if (kfl::eq(p, 0.0)) {
      kfl::set_at(values, kfl::to_int(i), f.builtin("real"_b, a[0]));
      break;
    }
    kfl::set_at(values, kfl::to_int(i), f.builtin("real"_b, f.builtin("string_copy"_b, a[0], 1.0, p)));
    a[0] = f.builtin("string_delete"_b, a[0], 1.0, p);
  }
  return f.ret(values);
}

// Local function of buffer_create_obj: read_face(list, line), three corner records per
// triangle of an "f" line, fanned around its first corner, the last triangle first
KFL_LOCAL(buffer_create_obj, buffers, read_face) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a[1] = f.builtin("string_delete"_b, a[1], 1.0, f.builtin("string_pos"_b, " "_s, a[1]));
  // A blank at the end would be counted as one more separator and add an empty corner, so it is
  // removed before the corners are counted.
  if (kfl::eq(f.builtin("string_char_at"_b, a[1], f.builtin("string_length"_b, a[1])), " "_s)) {
    a[1] = f.builtin("string_delete"_b, a[1], f.builtin("string_length"_b, a[1]), 1.0);
  }
  // The number of blanks is one less than the number of corners, so c is also the index of the
  // last corner, which the loop leaves over and the line behind it stores.
  kfl::Value c = f.builtin("string_count"_b, " "_s, a[1]);
  kfl::Value corners = f.builtin("array_create"_b, c + 1.0);
  for (kfl::Value i = 0.0; kfl::lt(i, c); ++i) {
    kfl::Value p = f.builtin("string_pos"_b, " "_s, a[1]);
    kfl::set_at(corners, kfl::to_int(i), f.builtin("string_copy"_b, a[1], 1.0, p));
    a[1] = f.builtin("string_delete"_b, a[1], 1.0, p);
  }
  kfl::set_at(corners, kfl::to_int(c), a[1]);
  // A face of n corners gives n - 2 triangles. For "f 1 2 3 4" c is 3, so i runs 1, 0 and adds the
  // corners 4 3 1 and then 3 2 1. A line with fewer than three corners adds nothing. The corners
  // go in against the file's order; swapping y and z mirrors the model, and together the two keep
  // the faces turned the way the file has them.
  for (kfl::Value i = c - 2.0; kfl::ge(i, 0.0); --i) {
    buffers_add_corner(f, a[0], kfl::at(corners, kfl::to_int(i + 2.0)));
    buffers_add_corner(f, a[0], kfl::at(corners, kfl::to_int(i + 1.0)));
    buffers_add_corner(f, a[0], kfl::at(corners, 0));
  }
  return f.ret();
}

// The reader's working lists, its open file and its unfinished buffer, released however the
// read ends: a failed read leaves nothing behind.
// Serves: buffer_create_obj.
static void buffers_release_obj(kfl::Frame& f, kfl::Ref file, kfl::Ref corners, kfl::Ref positions, kfl::Ref normals,
                                kfl::Ref uvs) {
  // The reader sets the file to -1 once it has closed it, so this closes a file only when the read
  // broke off in the middle. The vertex buffer is not among the arguments: on success it is the
  // result, and on failure the caller of this function deletes it.
  if (kfl::gt(file, -1.0)) f.builtin("file_text_close"_b, file);
  f.builtin("ds_list_destroy"_b, corners);
  f.builtin("ds_list_destroy"_b, positions);
  f.builtin("ds_list_destroy"_b, normals);
  f.builtin("ds_list_destroy"_b, uvs);
}

// buffer_create_obj(file_name, load_mtl = true, colour = c_white, unused, swap_yz = true,
//                   alpha = 1): one 36-byte vertex per face corner, in a fixed buffer made
// once the whole file is read
KFL_SCRIPT(buffer_create_obj, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& file_name = a[0];
  kfl::Value& load_mtl = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& swap_yz = a[4];
  kfl::Value& alpha = a[5];
  a.default_to(1, true);
  a.default_to(2, 16777215.0);
  a.default_to(4, true);
  a.default_to(5, 1.0);
  // Mend: a model read before in this room with the same arguments is handed out again as a
  // buffer of its own with the same bytes (every wedge of the island reads the same file)
  kfl::ModelMemo memo(file_name, {load_mtl, colour, swap_yz, alpha});
  // The arguments that shape the bytes are part of the memo's key. An argument added later that
  // changes the result has to join them, or a model read with another setting would be handed out.
  kfl::Value kept = memo.copy();
  if (kfl::gt(kept, -1.0)) return f.ret(kept);
  kfl::Value read_line = f.local_function(buffer_create_obj_read_line);
  kfl::Value read_face = f.local_function(buffer_create_obj_read_face);
  // This check and the one on the opened file raise before any list exists, so neither leaves
  // anything to release.
  if (!kfl::truthy(f.builtin("file_exists"_b, file_name))) {
    kfl::throw_value("ERROR in buffer_create_obj: File with name does not exist: "_s + file_name);
  }
  kfl::Value file = f.builtin("file_text_open_read"_b, file_name);
  if (kfl::le(file, -1.0)) {
    kfl::throw_value("ERROR in buffer_create_obj: Failed to load model from file with name: "_s + file_name);
  }
  f.builtin("show_debug_message"_b, "Script buffer_create_obj: Loading obj file "_s + f.builtin("string"_b, file_name));
  kfl::Value positions = f.builtin("ds_list_create"_b);
  kfl::Value normals = f.builtin("ds_list_create"_b);
  kfl::Value uvs = f.builtin("ds_list_create"_b);
  kfl::Value corners = f.builtin("ds_list_create"_b);
  // A value of -1 means not made yet; the handler below relies on it to know whether there is a
  // buffer to delete.
  kfl::Value buffer = -1.0;
  try {
    while (!kfl::truthy(f.builtin("file_text_eof"_b, file))) {
      kfl::Value line = f.builtin("file_text_read_string"_b, file);
      // The line readers split at single blanks, so doubled ones, which some exporters write
      // behind the keyword, would otherwise give empty fields.
      line = f.builtin("string_replace_all"_b, line, "  "_s, " "_s);
      // The keyword is everything before the first blank and is compared whole, so "vn" and "vt"
      // are not taken for "v". Lines with other keywords, such as comments, groups or materials,
      // match none of the branches and are passed over.
      kfl::Value keyword = f.builtin("string_copy"_b, line, 1.0, f.builtin("string_pos"_b, " "_s, line) - 1.0);
      if (kfl::eq(keyword, "v"_s)) {
        f.builtin("ds_list_add"_b, positions, f.call(read_line, line));
      } else if (kfl::eq(keyword, "vn"_s)) {
        f.builtin("ds_list_add"_b, normals, f.call(read_line, line));
      } else if (kfl::eq(keyword, "vt"_s)) {
        f.builtin("ds_list_add"_b, uvs, f.call(read_line, line));
      } else if (kfl::eq(keyword, "f"_s)) {
        f.call(read_face, corners, line);
      }
      f.builtin("file_text_readln"_b, file);
    }
    f.builtin("file_text_close"_b, file);
    // Marks the file as closed, so that buffers_release_obj does not close it a second time,
    // whether the rest succeeds or raises.
    file = -1.0;
    if (kfl::truthy(load_mtl)) {
      kfl::Value mtl_name = f.builtin("string_replace"_b, file_name, ".obj"_s, ".mtl"_s);
      if (kfl::truthy(f.builtin("file_exists"_b, mtl_name))) {
        kfl::Value mtl = f.builtin("file_text_open_read"_b, mtl_name);
        f.builtin("file_text_close"_b, mtl);
      }
    }
    // The size is known once all faces are read, and a fixed buffer can be made to fit: one
    // four-cornered face gives two triangles, 6 records and 6 * 36 = 216 bytes. The loop writes 8
    // floats and 4 bytes for a record, which fills it exactly.
    buffer = f.builtin("buffer_create"_b, 36.0 * f.builtin("ds_list_size"_b, corners), kfl::enums::buffer_fixed, 1.0);
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("ds_list_size"_b, corners)); ++i) {
      kfl::Value record = f.builtin("ds_list_find_value"_b, corners, i);
      kfl::Value p = f.builtin("ds_list_find_value"_b, positions, kfl::at(record, 0));
      kfl::Value n = f.builtin("ds_list_find_value"_b, normals, kfl::at(record, 1));
      kfl::Value t = f.builtin("ds_list_find_value"_b, uvs, kfl::at(record, 2));
      // A number missing from the corner, or one past the end of its list, finds no array. Such a
      // vertex goes to the origin, gets a normal along +z or the texture position (0, 0), so one
      // record still yields one full vertex.
      if (!kfl::truthy(f.builtin("is_array"_b, p))) p = f.array(0.0, 0.0, 0.0);
      if (!kfl::truthy(f.builtin("is_array"_b, n))) n = f.array(0.0, 0.0, 1.0);
      if (!kfl::truthy(f.builtin("is_array"_b, t))) t = f.array(0.0, 0.0);
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(p, 0));
      // With swap_yz the file's third number becomes y and its second z, which turns a model with
      // y up into one with z up: (1, 2, 3) is stored as (1, 3, 2). The normal must be swapped in
      // the same way, or the light would come from the wrong side.
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(p, kfl::truthy(swap_yz) ? 2 : 1));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(p, kfl::truthy(swap_yz) ? 1 : 2));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(n, 0));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(n, kfl::truthy(swap_yz) ? 2 : 1));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(n, kfl::truthy(swap_yz) ? 1 : 2));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(t, 0));
      // OBJ counts the texture's height from the bottom and the game from the top, so 0.25 becomes
      // 0.75. buffer_export_obj turns it back in the same way.
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, 1.0 - kfl::at(t, 1));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_red"_b, colour));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_green"_b, colour));
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_blue"_b, colour));
      // Alpha is given from 0 to 1 and stored as a byte, 1 becoming 255. With red, green and blue
      // in front of it, the four bytes read as one u32 have red in the lowest byte.
      f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, alpha * 255.0);
    }
  } catch (...) {
    // The lists, the file and the half-written buffer are released before the error goes on to the
    // caller, who sees the original error and has nothing to clean up.
    buffers_release_obj(f, file, corners, positions, normals, uvs);
    if (kfl::gt(buffer, -1.0)) f.builtin("buffer_delete"_b, buffer);
    throw;
  }
  buffers_release_obj(f, file, corners, positions, normals, uvs);
  f.builtin("show_debug_message"_b, "Script buffer_create_obj: Successfully loaded obj "_s + f.builtin("string"_b, file_name));
  // Reached only when the whole file was read, so a read that failed is not remembered and the
  // next call tries the file again.
  memo.keep(buffer);
  return f.ret(buffer);
}

// ---------------------------------------------------------------- surfaces in buffers

// buffer_create_surface(surface): a new grow buffer holding the surface's pixels
KFL_SCRIPT(buffer_create_surface, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value w = f.builtin("surface_get_width"_b, a[0]);
  kfl::Value h = f.builtin("surface_get_height"_b, a[0]);
  // Four bytes to a pixel: a surface of 64 x 32 takes 8192. The size of the picture is not stored,
  // so the caller has to keep width and height to turn the buffer back into a surface.
  kfl::Value size = w * h * 4.0;
  kfl::Value buffer = f.builtin("buffer_create"_b, size, kfl::enums::buffer_grow, 1.0);
  f.builtin("buffer_get_surface"_b, buffer, a[0], 0.0);
  return f.ret(buffer);
}

// buffer_write_surface(buffer, surface): the surface's pixels at the position, the buffer grown
// by them; false for a surface that does not exist
KFL_SCRIPT(buffer_write_surface, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // A missing surface is answered with false and an untouched buffer, while one without area
  // raises; callers have to allow for both.
  if (!kfl::truthy(f.builtin("surface_exists"_b, a[1]))) return f.ret(false);
  kfl::Value w = f.builtin("surface_get_width"_b, a[1]);
  kfl::Value h = f.builtin("surface_get_height"_b, a[1]);
  if (kfl::le(w, 0.0) || kfl::le(h, 0.0)) {
    kfl::throw_value("ERROR buffer_write_surface: Dimensions must not be zero: "_s + f.builtin("string"_b, w) + "x"_s +
                     f.builtin("string"_b, h));
  }
  kfl::Value size = w * h * 4.0;
  kfl::Value temporary = f.builtin("buffer_create"_b, size, kfl::enums::buffer_grow, 1.0);
  f.builtin("buffer_get_surface"_b, temporary, a[1], 0.0);
  // Grows by the full size whatever the position is. With the position at or before the old end,
  // the pixels therefore fit; bytes that lay behind the position are overwritten by them.
  f.builtin("buffer_resize"_b, a[0], f.builtin("buffer_get_size"_b, a[0]) + size);
  f.builtin("buffer_copy"_b, temporary, 0.0, size, a[0], f.builtin("buffer_tell"_b, a[0]));
  // buffer_copy does not move the position, so it is moved by hand; without this the next write
  // would land on top of the pixels. Width and height are not written, and a reader such as
  // buffer_read_sprite expects them in front as two u16 values.
  f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_relative, size);
  f.builtin("buffer_delete"_b, temporary);
  return f.ret(true);
}

// buffer_read_surface(buffer, width, height): the pixels at the position as a new surface
KFL_SCRIPT(buffer_read_surface, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref buffer = a[0];
  kfl::Ref width = a[1];
  kfl::Ref height = a[2];
  // Checked before the temporary buffer and the surface are made, so raising here leaves nothing
  // behind and the position where it was.
  if (kfl::le(width, 0.0) || kfl::le(height, 0.0)) {
    kfl::throw_value("ERROR buffer_read_surface: Dimensions must not be zero: "_s + f.builtin("string"_b, width) + "x"_s +
                     f.builtin("string"_b, height));
  }
  kfl::Value size = width * height * 4.0;
  kfl::Value temporary = f.builtin("buffer_create"_b, size, kfl::enums::buffer_grow, 1.0);
  kfl::Value surface = f.builtin("surface_create"_b, width, height);
  // The pixels are cut out into a buffer of their own, which can then be given to the surface from
  // offset 0. As in buffer_write_surface the copy leaves the position alone, so the seek that
  // follows steps over the pixels to whatever comes next.
  f.builtin("buffer_copy"_b, buffer, f.builtin("buffer_tell"_b, buffer), size, temporary, 0.0);
  f.builtin("buffer_seek"_b, buffer, kfl::enums::buffer_seek_relative, size);
  f.builtin("buffer_set_surface"_b, temporary, surface, 0.0);
  f.builtin("buffer_delete"_b, temporary);
  // The surface is new and belongs to the caller, who has to free it, as buffer_read_sprite does.
  return f.ret(surface);
}

// ---------------------------------------------------------------- points, triangles and sprites

// buffer_write_point(buffer, position, uvs = [0, 0], colour = c_white, alpha = 1,
//                    normal = new Vector3(0, 0, 0))
KFL_SCRIPT(buffer_write_point, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& buffer = a[0];
  kfl::Value& position = a[1];
  kfl::Value& uvs = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& normal = a[5];
  a.default_to(2, [&] { return f.array(0.0, 0.0); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  a.default_to(5, [&] { return f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0); });
  // The order and types of these writes are the 36-byte vertex: position at 0, normal at 12,
  // texture position at 24, colour at 32. Scripts that peek or seek into a vertex depend on it, so
  // a field added or moved here has to change in them too.
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, f.get(position, "x"_v));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, f.get(position, "y"_v));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, f.get(position, "z"_v));
  // The normal goes in as given and is not brought to unit length, unlike in
  // buffer_write_point_ext. The default stays (0, 0, 0), so a lit model needs a normal from the
  // caller or a later buffer_set_flat_normals.
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, f.get(normal, "x"_v));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, f.get(normal, "y"_v));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, f.get(normal, "z"_v));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(uvs, 0));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(uvs, 1));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_red"_b, colour));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_green"_b, colour));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_blue"_b, colour));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, alpha * 255.0);
  return f.ret();
}

// buffer_write_point_ext(buffer, position, uvs, colour, alpha, normal, matrix): through the
// matrix when one is given, the normal scaled to unit length
KFL_SCRIPT(buffer_write_point_ext, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref buffer = a[0];
  kfl::Ref position = a[1];
  kfl::Ref uvs = a[2];
  kfl::Ref colour = a[3];
  kfl::Ref alpha = a[4];
  kfl::Ref normal = a[5];
  kfl::Ref matrix = a[6];
  kfl::Value px, py, pz, nx, ny, nz;
  // Without a matrix the position is written as it came, but the normal still goes through the
  // scaling further down, which is where this differs from buffer_write_point.
  if (kfl::is_undefined(matrix)) {
    px = f.get(position, "x"_v);
    py = f.get(position, "y"_v);
    pz = f.get(position, "z"_v);
    nx = f.get(normal, "x"_v);
    ny = f.get(normal, "y"_v);
    nz = f.get(normal, "z"_v);
  } else {
    kfl::Value p =
        f.builtin("matrix_transform_vertex"_b, matrix, f.get(position, "x"_v), f.get(position, "y"_v), f.get(position, "z"_v));
    px = kfl::at(p, 0);
    py = kfl::at(p, 1);
    pz = kfl::at(p, 2);
    kfl::Value n =
        f.builtin("matrix_transform_vertex"_b, matrix, f.get(normal, "x"_v), f.get(normal, "y"_v), f.get(normal, "z"_v));
    nx = kfl::at(n, 0);
    ny = kfl::at(n, 1);
    nz = kfl::at(n, 2);
  }
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, px);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, py);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, pz);
  kfl::Value epsilon = f.builtin("math_get_epsilon"_b);
  // As in buffer_transform, the epsilon stands in for a length of 0, so a zero normal is written
  // as zeros instead of dividing by zero. A normal of (3, 0, 4) has length 5 and is written as
  // (0.6, 0, 0.8).
  kfl::Value scale = 1.0 / f.builtin("max"_b, epsilon, f.builtin("sqrt"_b, nx * nx + ny * ny + nz * nz));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, nx * scale);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, ny * scale);
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, nz * scale);
  // From here on the layout is that of buffer_write_point, so vertices from both writers can stand
  // in one buffer.
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(uvs, 0));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_f32, kfl::at(uvs, 1));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_red"_b, colour));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_green"_b, colour));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, f.builtin("colour_get_blue"_b, colour));
  f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, alpha * 255.0);
  return f.ret();
}

// buffer_write_sprite_layer_quad(buffer, sprite, subimg = 0, x = 0, y = 0, z = 0,
//                                colour = c_white, alpha = 1, matrix = undefined): one layer of
// a stack, each corner's normal pointing from the model's origin
KFL_SCRIPT(buffer_write_sprite_layer_quad, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& buffer = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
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
  // The first four entries are the frame's left, top, right and bottom on its texture page.
  // Entries 4 and 5 are the pixels trimmed from the left and the top, and 6 and 7 the share of
  // width and height that is left after trimming.
  kfl::Value uvs = f.builtin("sprite_get_uvs"_b, sprite, subimg);
  kfl::Value w = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value h = f.builtin("sprite_get_height"_b, sprite);
  kfl::Value xo = f.builtin("sprite_get_xoffset"_b, sprite);
  kfl::Value yo = f.builtin("sprite_get_yoffset"_b, sprite);
  // The left edge is the mean of two placings, by the sprite's origin (uvs[4] - xo) and centred
  // (-w / 2), and the width is the mean of the trimmed and the full width. For an untrimmed sprite
  // 16 wide with its origin at 8, x1 = (0 - 8 - 8) / 2 = -8 and x2 = -8 + (16 + 16) / 2 = 8.
  kfl::Value x1 = (kfl::at(uvs, 4) - xo - w * 0.5) * 0.5;
  kfl::Value y1 = (kfl::at(uvs, 5) - yo - h * 0.5) * 0.5;
  kfl::Value x2 = x1 + (w * kfl::at(uvs, 6) + w) * 0.5;
  kfl::Value y2 = y1 + (h * kfl::at(uvs, 7) + h) * 0.5;
  kfl::Value tl1 = f.make(kfl_Script_Vector3_code, x + x1, y + y1, z);
  kfl::Value tr = f.make(kfl_Script_Vector3_code, x + x2, y + y1, z);
  kfl::Value br1 = f.make(kfl_Script_Vector3_code, x + x2, y + y2, z);
  kfl::Value tl2 = f.make(kfl_Script_Vector3_code, x + x1, y + y1, z);
  kfl::Value br2 = f.make(kfl_Script_Vector3_code, x + x2, y + y2, z);
  kfl::Value bl = f.make(kfl_Script_Vector3_code, x + x1, y + y2, z);
  kfl::Value uv_tl1 = f.array(kfl::at(uvs, 0), kfl::at(uvs, 1));
  kfl::Value uv_tr = f.array(kfl::at(uvs, 2), kfl::at(uvs, 1));
  kfl::Value uv_br1 = f.array(kfl::at(uvs, 2), kfl::at(uvs, 3));
  kfl::Value uv_tl2 = f.array(kfl::at(uvs, 0), kfl::at(uvs, 1));
  kfl::Value uv_br2 = f.array(kfl::at(uvs, 2), kfl::at(uvs, 3));
  kfl::Value uv_bl = f.array(kfl::at(uvs, 0), kfl::at(uvs, 3));
  // The normal is made from a copy, so that normalizing cannot change the corner's position. It
  // includes x, y and z, so a layer high in a stack has normals leaning upwards and one low down
  // has them leaning outwards, which rounds the light over the whole stack.
  kfl::Value n_tl1 = f.call_on(f.call_on(tl1, "copy"_v), "normalize"_v);
  kfl::Value n_tr = f.call_on(f.call_on(tr, "copy"_v), "normalize"_v);
  kfl::Value n_br1 = f.call_on(f.call_on(br1, "copy"_v), "normalize"_v);
  kfl::Value n_tl2 = f.call_on(f.call_on(tl2, "copy"_v), "normalize"_v);
  kfl::Value n_br2 = f.call_on(f.call_on(br2, "copy"_v), "normalize"_v);
  kfl::Value n_bl = f.call_on(f.call_on(bl, "copy"_v), "normalize"_v);
  // The two triangles share the diagonal from top left to bottom right and go round the same way,
  // so both halves show the same side. Together they are 6 vertices, 216 bytes per layer.
  f.script(kfl_Script_buffer_write_triangle_ext, buffer, tl1, tr, br1, n_tl1, n_tr, n_br1, uv_tl1, uv_tr, uv_br1, colour,
           alpha, matrix);
  f.script(kfl_Script_buffer_write_triangle_ext, buffer, tl2, br2, bl, n_tl2, n_br2, n_bl, uv_tl2, uv_br2, uv_bl, colour,
           alpha, matrix);
  return f.ret();
}

// buffer_write_triangle(buffer, p1, p2, p3, uv1, uv2, uv3, colour = c_white, alpha = 1,
//                       matrix = undefined): the three corners with their face normal
KFL_SCRIPT(buffer_write_triangle, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& buffer = a[0];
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
  // Both sides start at the first corner and are made from copies, because the corners belong to
  // the caller and are still needed for the writing below.
  kfl::Value side_a = f.call_on(f.call_on(p2, "copy"_v), "subtract"_v, p1);
  kfl::Value side_b = f.call_on(f.call_on(p3, "copy"_v), "subtract"_v, p1);
  // The order of the two sides decides which way the normal points, so swapping them, or two of
  // the corners, turns it to the other side of the face.
  kfl::Value n = f.call_on(f.call_on(side_b, "get_cross_product"_v, side_a), "normalize"_v);
  // The matrix has no default and stays undefined when left out; that is what selects the plain
  // writer. With a matrix the corners are transformed as they are written, while the normal above
  // is worked out from the untransformed ones.
  if (kfl::is_undefined(matrix)) {
    f.script(kfl_Script_buffer_write_point, buffer, p1, uv1, colour, alpha, n);
    f.script(kfl_Script_buffer_write_point, buffer, p2, uv2, colour, alpha, n);
    f.script(kfl_Script_buffer_write_point, buffer, p3, uv3, colour, alpha, n);
  } else {
    f.script(kfl_Script_buffer_write_point_ext, buffer, p1, uv1, colour, alpha, n, matrix);
    f.script(kfl_Script_buffer_write_point_ext, buffer, p2, uv2, colour, alpha, n, matrix);
    f.script(kfl_Script_buffer_write_point_ext, buffer, p3, uv3, colour, alpha, n, matrix);
  }
  return f.ret();
}

// buffer_write_triangle_ext(buffer, p1, p2, p3, normal1, normal2, normal3, uv1, uv2, uv3,
//                           colour = c_white, alpha = 1, matrix = undefined)
KFL_SCRIPT(buffer_write_triangle_ext, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 13);
  kfl::Value& buffer = a[0];
  kfl::Value& p1 = a[1];
  kfl::Value& p2 = a[2];
  kfl::Value& p3 = a[3];
  kfl::Value& normal1 = a[4];
  kfl::Value& normal2 = a[5];
  kfl::Value& normal3 = a[6];
  kfl::Value& uv1 = a[7];
  kfl::Value& uv2 = a[8];
  kfl::Value& uv3 = a[9];
  kfl::Value& colour = a[10];
  kfl::Value& alpha = a[11];
  kfl::Value& matrix = a[12];
  a.default_to(10, 16777215.0);
  a.default_to(11, 1.0);
  // The same choice of writer as in buffer_write_triangle, but with a normal for each corner,
  // which lets light run smoothly across the face. The normals stand between the corners and the
  // texture positions in the argument list, so the two scripts' calls cannot be exchanged by
  // adding arguments at the end.
  if (kfl::is_undefined(matrix)) {
    f.script(kfl_Script_buffer_write_point, buffer, p1, uv1, colour, alpha, normal1);
    f.script(kfl_Script_buffer_write_point, buffer, p2, uv2, colour, alpha, normal2);
    f.script(kfl_Script_buffer_write_point, buffer, p3, uv3, colour, alpha, normal3);
  } else {
    f.script(kfl_Script_buffer_write_point_ext, buffer, p1, uv1, colour, alpha, normal1, matrix);
    f.script(kfl_Script_buffer_write_point_ext, buffer, p2, uv2, colour, alpha, normal2, matrix);
    f.script(kfl_Script_buffer_write_point_ext, buffer, p3, uv3, colour, alpha, normal3, matrix);
  }
  return f.ret();
}

// buffer_write_sprite(buffer, sprite, subimg = 0, colour = c_white, alpha = 1,
//                     matrix = undefined): a frame as a flat quad placed by the origin
KFL_SCRIPT(buffer_write_sprite, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& buffer = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& matrix = a[5];
  a.default_to(2, 0.0);
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  kfl::Value uvs = f.builtin("sprite_get_uvs"_b, sprite, subimg);
  kfl::Value xo = f.builtin("sprite_get_xoffset"_b, sprite);
  kfl::Value yo = f.builtin("sprite_get_yoffset"_b, sprite);
  kfl::Value w = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value h = f.builtin("sprite_get_height"_b, sprite);
  // Sideways the quad is placed as in buffer_write_sprite_layer_quad. Downwards the full height is
  // used instead of half: for an untrimmed sprite 16 high with its origin at the bottom, y1 = (0 -
  // 16 - 16) / 2 = -16 and y2 = -16 + (16 + 16) / 2 = 0, so the picture stands on the line y = 0.
  kfl::Value x1 = (kfl::at(uvs, 4) - xo - w * 0.5) * 0.5;
  kfl::Value y1 = (kfl::at(uvs, 5) - yo - h) * 0.5;
  kfl::Value x2 = x1 + (w * kfl::at(uvs, 6) + w) * 0.5;
  kfl::Value y2 = y1 + (h * kfl::at(uvs, 7) + h) * 0.5;
  // The quad lies in the plane z = 0 and is turned or raised through the matrix. Its two triangles
  // go round the same way, so buffer_write_triangle gives both the same normal.
  f.script(kfl_Script_buffer_write_triangle, buffer, f.make(kfl_Script_Vector3_code, x1, y1, 0.0),
                 f.make(kfl_Script_Vector3_code, x2, y1, 0.0), f.make(kfl_Script_Vector3_code, x2, y2, 0.0),
                 f.array(kfl::at(uvs, 0), kfl::at(uvs, 1)), f.array(kfl::at(uvs, 2), kfl::at(uvs, 1)),
                 f.array(kfl::at(uvs, 2), kfl::at(uvs, 3)), colour, alpha, matrix);
  f.script(kfl_Script_buffer_write_triangle, buffer, f.make(kfl_Script_Vector3_code, x1, y1, 0.0),
                 f.make(kfl_Script_Vector3_code, x2, y2, 0.0), f.make(kfl_Script_Vector3_code, x1, y2, 0.0),
                 f.array(kfl::at(uvs, 0), kfl::at(uvs, 1)), f.array(kfl::at(uvs, 2), kfl::at(uvs, 3)),
                 f.array(kfl::at(uvs, 0), kfl::at(uvs, 3)), colour, alpha, matrix);
  return f.ret();
}

// buffer_write_sprite_centered(buffer, sprite, subimg = 0, colour = c_white, alpha = 1,
//                              matrix = undefined): the stored image centred on (0, 0)
KFL_SCRIPT(buffer_write_sprite_centered, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& buffer = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& matrix = a[5];
  a.default_to(2, 0.0);
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  kfl::Value uvs = f.builtin("sprite_get_uvs"_b, sprite, subimg);
  kfl::Value w = f.builtin("sprite_get_width"_b, sprite);
  kfl::Value h = f.builtin("sprite_get_height"_b, sprite);
  // Takes the trimmed size and does not ask for the sprite's origin, so moving the origin does not
  // move the quad. An untrimmed frame 32 wide runs from x1 = 0 - 16 = -16 to x2 = 16.
  kfl::Value tw = w * kfl::at(uvs, 6);
  kfl::Value th = h * kfl::at(uvs, 7);
  kfl::Value x1 = kfl::at(uvs, 4) - tw * 0.5;
  kfl::Value y1 = kfl::at(uvs, 5) - th * 0.5;
  kfl::Value x2 = x1 + tw;
  kfl::Value y2 = y1 + th;
  f.script(kfl_Script_buffer_write_triangle, buffer, f.make(kfl_Script_Vector3_code, x1, y1, 0.0),
                 f.make(kfl_Script_Vector3_code, x2, y1, 0.0), f.make(kfl_Script_Vector3_code, x2, y2, 0.0),
                 f.array(kfl::at(uvs, 0), kfl::at(uvs, 1)), f.array(kfl::at(uvs, 2), kfl::at(uvs, 1)),
                 f.array(kfl::at(uvs, 2), kfl::at(uvs, 3)), colour, alpha, matrix);
  f.script(kfl_Script_buffer_write_triangle, buffer, f.make(kfl_Script_Vector3_code, x1, y1, 0.0),
                 f.make(kfl_Script_Vector3_code, x2, y2, 0.0), f.make(kfl_Script_Vector3_code, x1, y2, 0.0),
                 f.array(kfl::at(uvs, 0), kfl::at(uvs, 1)), f.array(kfl::at(uvs, 2), kfl::at(uvs, 3)),
                 f.array(kfl::at(uvs, 0), kfl::at(uvs, 3)), colour, alpha, matrix);
  return f.ret();
}

// buffer_write_sprite_stack(buffer, sprite, x, y, z, colour = c_white, alpha = 1,
//                           matrix = undefined, spacing = 1): the last frame lowest
KFL_SCRIPT(buffer_write_sprite_stack, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& buffer = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& z = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& matrix = a[7];
  kfl::Value& spacing = a[8];
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  a.default_to(8, 1.0);
  kfl::Value n = f.builtin("sprite_get_number"_b, sprite);
  // One small random lift for the whole stack: the layers keep their distances, but two stacks at
  // the same height rarely share a plane, where their layers would flicker through each other. It
  // draws from the game's random sequence, so a call shifts later random results, and the same
  // stack gives slightly different bytes each time.
  kfl::Value jitter = f.builtin("random_range"_b, 0.01, 0.1);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    // Runs the frames backwards while the height goes up: with 4 frames and spacing 1, frames 3,
    // 2, 1, 0 lie at z, z + 1, z + 2 and z + 3, plus the lift. A stack adds 216 bytes per frame,
    // here 864.
    f.script(kfl_Script_buffer_write_sprite_layer_quad, buffer, sprite, n - 1.0 - i, x, y,
                   z + i * spacing + jitter, colour, alpha, matrix);
  }
  return f.ret();
}

// ---------------------------------------------------------------- ellipsoids

// buffer_create_ellipsoid(x1, y1, z1, x2, y2, z2, sprite = -1, subimg = 0, hrepeat = 1,
//                         vrepeat = 1, steps = 20, colour = c_white, alpha = 1, matrix = undefined)
KFL_SCRIPT(buffer_create_ellipsoid, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 14);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& z1 = a[2];
  kfl::Value& x2 = a[3];
  kfl::Value& y2 = a[4];
  kfl::Value& z2 = a[5];
  kfl::Value& sprite = a[6];
  kfl::Value& subimg = a[7];
  kfl::Value& hrepeat = a[8];
  kfl::Value& vrepeat = a[9];
  kfl::Value& steps = a[10];
  kfl::Value& colour = a[11];
  kfl::Value& alpha = a[12];
  kfl::Value& matrix = a[13];
  a.default_to(6, -1.0);
  a.default_to(7, 0.0);
  a.default_to(8, 1.0);
  a.default_to(9, 1.0);
  a.default_to(10, 20.0);
  a.default_to(11, 16777215.0);
  a.default_to(12, 1.0);
  // The size of 1 is only a start; the buffer must be of the growing kind because the number of
  // points depends on steps, which buffer_write_ellipsoid clamps itself.
  kfl::Value buffer = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_grow, 1.0);
  // Every argument is passed on with its default already filled in, so the defaults are written
  // down in both scripts and have to be changed together. The matrix may still be undefined, which
  // the writer takes as none.
  f.script(kfl_Script_buffer_write_ellipsoid, buffer, x1, y1, z1, x2, y2, z2, sprite, subimg, hrepeat, vrepeat,
           steps, colour, alpha, matrix);
  return f.ret(buffer);
}

// buffer_write_ellipsoid(buffer, x1, y1, z1, x2, y2, z2, sprite = -1, subimg = 0, hrepeat = 1,
//                        vrepeat = 1, steps = 20, colour = c_white, alpha = 1, matrix = undefined):
// bands from the +z pole in triangle-strip order
KFL_SCRIPT(buffer_write_ellipsoid, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 15);
  kfl::Value& buffer = a[0];
  kfl::Value& x1 = a[1];
  kfl::Value& y1 = a[2];
  kfl::Value& z1 = a[3];
  kfl::Value& x2 = a[4];
  kfl::Value& y2 = a[5];
  kfl::Value& z2 = a[6];
  kfl::Value& sprite = a[7];
  kfl::Value& subimg = a[8];
  kfl::Value& hrepeat = a[9];
  kfl::Value& vrepeat = a[10];
  kfl::Value& steps = a[11];
  kfl::Value& colour = a[12];
  kfl::Value& alpha = a[13];
  kfl::Value& matrix = a[14];
  a.default_to(7, -1.0);
  a.default_to(8, 0.0);
  a.default_to(9, 1.0);
  a.default_to(10, 1.0);
  a.default_to(11, 20.0);
  a.default_to(12, 16777215.0);
  a.default_to(13, 1.0);
  // Fewer than 3 steps would not enclose any volume, and the upper limit bounds the work, since
  // the number of points grows with the square of steps.
  steps = f.builtin("clamp"_b, steps, 3.0, 128.0);
  kfl::Value cos_table = f.array();
  kfl::Value sin_table = f.array();
  // Runs up to and including steps, giving steps + 1 entries. The last is the full turn and so the
  // same direction as the first; it is needed to close the ring, with the texture's far edge there
  // instead of its near one.
  for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
    kfl::Value b = i * 2.0 * buffers_pi / steps;
    kfl::set_at(cos_table, kfl::to_int(i), f.builtin("cos"_b, b));
    kfl::set_at(sin_table, kfl::to_int(i), f.builtin("sin"_b, b));
  }
  // Centre and half sizes come from two opposite corners of the surrounding box: x from 10 to 30
  // gives the centre 20 and the radius 10.
  kfl::Value cx = (x2 + x1) * 0.5;
  kfl::Value cy = (y2 + y1) * 0.5;
  kfl::Value cz = (z2 + z1) * 0.5;
  kfl::Value rx = (x2 - x1) * 0.5;
  kfl::Value ry = (y2 - y1) * 0.5;
  kfl::Value rz = (z2 - z1) * 0.5;
  // The bands cover half a turn from pole to pole, the steps a whole one, so about half as many
  // are enough. With steps = 7, w is 4: j runs 0 to 3, a band spans 45 degrees, and the last one
  // ends at the -z pole.
  kfl::Value w = (steps + 1.0) * 0.5;
  kfl::Value uvs = f.script(kfl_Script_get_uvs, sprite, subimg, hrepeat, vrepeat);
  kfl::Value left = kfl::at(uvs, 0);
  kfl::Value top = kfl::at(uvs, 1);
  kfl::Value du = kfl::at(uvs, 8);
  kfl::Value dv = kfl::at(uvs, 9);
  for (kfl::Value j = 0.0; kfl::le(j, w - 1.0); ++j) {
    kfl::Value a1 = j * buffers_pi / w;
    kfl::Value a2 = (j + 1.0) * buffers_pi / w;
    kfl::Value s1 = f.builtin("sin"_b, a1);
    kfl::Value c1 = f.builtin("cos"_b, a1);
    kfl::Value s2 = f.builtin("sin"_b, a2);
    kfl::Value c2 = f.builtin("cos"_b, a2);
    // A band is a zigzag between its upper and lower ring, 2 * (steps + 1) points. The next band
    // starts at the place where this one ends, so the whole body can be drawn as one strip: the
    // triangles at the join have no area, and the even number of points keeps the facing. Drawn as
    // a list of separate triangles, the points would give the wrong faces.
    for (kfl::Value i = 0.0; kfl::le(i, steps); ++i) {
      kfl::Value c = kfl::at(cos_table, kfl::to_int(i));
      kfl::Value s = kfl::at(sin_table, kfl::to_int(i));
      // The position scales the direction by the three radii and adds the centre; the normal is
      // the bare direction on the unit sphere, whose length is 1. Texture u runs with i around the
      // body and v with j from the +z pole, and the repeats stretch them over the sprite's area.
      f.script(kfl_Script_buffer_write_point_ext, buffer,
                     f.make(kfl_Script_Vector3_code, cx + rx * s1 * c, cy + ry * s1 * s, cz + rz * c1),
                     f.array(left + hrepeat * i / steps * du, top + j * vrepeat / w * dv), colour, alpha,
                     f.make(kfl_Script_Vector3_code, s1 * c, s1 * s, c1), matrix);
      f.script(kfl_Script_buffer_write_point_ext, buffer,
                     f.make(kfl_Script_Vector3_code, cx + rx * s2 * c, cy + ry * s2 * s, cz + rz * c2),
                     f.array(left + hrepeat * i / steps * du, top + (j + 1.0) * vrepeat / w * dv), colour, alpha,
                     f.make(kfl_Script_Vector3_code, s2 * c, s2 * s, c2), matrix);
    }
  }
  return f.ret();
}

// ---------------------------------------------------------------- combining

// buffer_combine(target, source): the source's whole 108-byte units onto the target's, the
// source deleted
KFL_SCRIPT(buffer_combine, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // 108 bytes are one triangle of 36-byte vertices, so spare bytes at the end of either buffer are
  // dropped. A source of 250 bytes counts as 2 * 108 = 216; onto a target of 108 that makes 324,
  // with the source from byte 108. Without the rounding, spare bytes in the target would push the
  // added vertices out of step.
  kfl::Value source_size = 108.0 * buffers_div(kfl::real(f.builtin("buffer_get_size"_b, a[1])), 108.0);
  kfl::Value target_size = 108.0 * buffers_div(kfl::real(f.builtin("buffer_get_size"_b, a[0])), 108.0);
  f.builtin("buffer_resize"_b, a[0], target_size + source_size);
  // The position is left at the join, in front of the added triangles, because buffer_copy does
  // not move it. To append more with the point writers, seek to the end first.
  f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, target_size);
  f.builtin("buffer_copy"_b, a[1], 0.0, source_size, a[0], target_size);
  // The source's id is dead after this call, so the caller must not use or delete it again, and
  // source and target have to be two different buffers.
  f.builtin("buffer_delete"_b, a[1]);
  return f.ret();
}

// buffer_combine_ext(target, source): the whole source, header too, behind the target when
// both have the same vertex size; the source deleted
KFL_SCRIPT(buffer_combine_ext, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Raises when either buffer lacks a header, and the sizes are compared before anything is
  // resized, so after an error both buffers are still whole and the source still exists.
  kfl::Value source_bytes = f.script(kfl_Script_buffer_get_bytespervert, a[1]);
  if (kfl::ne(source_bytes, f.script(kfl_Script_buffer_get_bytespervert, a[0]))) {
    kfl::throw_value("ERROR buffer_combine: Source and target are different formats"_s);
  }
  kfl::Value source_size = f.builtin("buffer_get_size"_b, a[1]);
  kfl::Value target_size = f.builtin("buffer_get_size"_b, a[0]);
  // No rounding to triangles here: both buffers are taken at their full size, so the target must
  // end exactly behind its last vertex. The source's header comes along as three vertices at the
  // origin, a triangle without area, and being three whole slots it keeps the vertices behind it
  // in step.
  f.builtin("buffer_resize"_b, a[0], target_size + source_size);
  f.builtin("buffer_seek"_b, a[0], kfl::enums::buffer_seek_start, target_size);
  f.builtin("buffer_copy"_b, a[1], 0.0, source_size, a[0], target_size);
  f.builtin("buffer_delete"_b, a[1]);
  return f.ret();
}

// ---------------------------------------------------------------- OBJ files out

// A byte of a little-endian colour word: red at 0, green at 8, blue at 16, alpha at 24.
static double buffers_colour_byte(double word, int shift) {
  // The cast has to be unsigned: with an alpha of 128 or more the word passes 2147483647 and no
  // longer fits a signed 32-bit number. For the word 0x80FF4020, shift 0 gives 32, shift 8 gives
  // 64, shift 16 gives 255 and shift 24 gives 128.
  return static_cast<double>((static_cast<uint32_t>(word) >> shift) & 255u);
}

// Local function of buffer_export_obj: format_number(value, rounding = true), four decimals
// at most, no trailing zeros or point
KFL_LOCAL(buffer_export_obj, buffers, format_number) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  // Rounds in the number before making the text, which keeps float noise out of the file: 0.123456
  // becomes 1235 / 10000 = 0.1235. Passing false keeps up to the ten decimals the text is made
  // with.
  if (kfl::truthy(a[1])) a[0] = f.builtin("round"_b, a[0] * 10000.0) / 10000.0;
  kfl::Value text = f.builtin("string_format"_b, a[0], 1.0, 10.0);
  // Must come before the zeros are cut, or a text without a point would lose digits that count,
  // 100 turning into 1.
  if (kfl::eq(f.builtin("string_pos"_b, "."_s, text), 0.0)) return f.ret(text);
  while (kfl::eq(f.builtin("string_char_at"_b, text, f.builtin("string_length"_b, text)), "0"_s)) {
    text = f.builtin("string_copy"_b, text, 1.0, f.builtin("string_length"_b, text) - 1.0);
  }
  // After the zeros the point itself may be last: "2.0000000000" is cut to "2." and then to "2".
  // The zero in front of a point is not reached, so 0 comes out as "0".
  if (kfl::eq(f.builtin("string_char_at"_b, text, f.builtin("string_length"_b, text)), "."_s)) {
    text = f.builtin("string_copy"_b, text, 1.0, f.builtin("string_length"_b, text) - 1.0);
  }
  return f.ret(text);
}

// Local function of buffer_export_obj: write_list(file, list), every line in order
KFL_LOCAL(buffer_export_obj, buffers, write_list) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("ds_list_size"_b, a[1])); ++i) {
    // The lines already end in a line break of their own, so none is added here. The list must
    // hold strings.
    f.builtin("file_text_write_string"_b, a[0], f.builtin("ds_list_find_value"_b, a[1], i));
  }
  return f.ret();
}

// The writer's line lists and material tables, and its file while open, released however the
// export ends.
// Serves: buffer_export_obj.
static void buffers_release_export(kfl::Frame& f, kfl::Ref file, kfl::Ref lists, kfl::Ref tables) {
  // The export sets the file to -1 when it has closed it, so this closes it only after an error.
  // Both arrays must hold four entries, as buffer_export_obj builds them; a list or table added
  // there needs the counts here raised.
  if (kfl::gt(file, -1.0)) f.builtin("file_text_close"_b, file);
  for (int32_t i = 0; i < 4; ++i) f.builtin("ds_list_destroy"_b, kfl::at(lists, i));
  for (int32_t i = 0; i < 4; ++i) f.builtin("ds_map_destroy"_b, kfl::at(tables, i));
}

// buffer_export_obj(file_name, buffer, overwrite = true, save_mtl = false, keep_yz = true):
// every vertex as its own v, vt and vn line, every triangle as an f line of k/k/k corners
KFL_SCRIPT(buffer_export_obj, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& file_name = a[0];
  kfl::Value& buffer = a[1];
  kfl::Value& overwrite = a[2];
  kfl::Value& save_mtl = a[3];
  kfl::Value& keep_yz = a[4];
  a.default_to(2, true);
  a.default_to(3, false);
  a.default_to(4, true);
  kfl::Value format_number = f.local_function(buffer_export_obj_format_number);
  kfl::Value write_list = f.local_function(buffer_export_obj_write_list);
  kfl::Value mtl_name = f.builtin("filename_change_ext"_b, file_name, ".mtl"_s);
  // Tested before the file is opened for writing, because opening would already empty it. The
  // caller learns from the result: false for a file left alone, true for one written, and an error
  // when it cannot be opened.
  if (kfl::truthy(f.builtin("file_exists"_b, file_name)) && !kfl::truthy(overwrite)) {
    f.builtin("show_debug_message"_b,
              "INFO buffer_export_obj: Obj file with given name already exists and overwrite flag is false, skipping export"_s);
    return f.ret(false);
  }
  kfl::Value file = f.builtin("file_text_open_write"_b, file_name);
  if (kfl::le(file, -1.0)) {
    kfl::throw_value("ERROR buffer_export_obj: Could not create/write to obj file with name: "_s + file_name);
  }
  kfl::Value vertices = f.builtin("ds_list_create"_b);
  kfl::Value uvs = f.builtin("ds_list_create"_b);
  kfl::Value normals = f.builtin("ds_list_create"_b);
  kfl::Value faces = f.builtin("ds_list_create"_b);
  // Gathered into one array so that the release after success and the one in the handler can take
  // the same set.
  kfl::Value lists = f.array(vertices, uvs, normals, faces);
  kfl::Value reds = f.builtin("ds_map_create"_b);
  kfl::Value greens = f.builtin("ds_map_create"_b);
  kfl::Value blues = f.builtin("ds_map_create"_b);
  kfl::Value alphas = f.builtin("ds_map_create"_b);
  kfl::Value tables = f.array(reds, greens, blues, alphas);
  try {
    f.builtin("buffer_seek"_b, buffer, kfl::enums::buffer_seek_start, 0.0);
    kfl::Value name = f.builtin("filename_name"_b, file_name);
    f.builtin("file_text_write_string"_b, file, "# "_s + name + "\n"_s);
    f.builtin("file_text_write_string"_b, file, "o "_s + name + "\n"_s);
    if (kfl::truthy(save_mtl)) {
      f.builtin("file_text_write_string"_b, file, "mtllib "_s + f.builtin("filename_name"_b, mtl_name) + "\n"_s);
    }
    // OBJ numbers its vertices from 1, so the counter starts there and not at 0.
    kfl::Value counter = 1.0;
    kfl::Value material = "None"_s;
    kfl::Value size = f.builtin("buffer_get_size"_b, buffer);
    // Walks triangles of 36-byte vertices from byte 0 and looks for no header, so the buffer must
    // consist of such vertices, in whole units of 108 bytes. Reading by offset leaves the buffer's
    // position alone.
    for (kfl::Value o = 0.0; kfl::lt(o, size); o += 108.0) {
      kfl::Value colours = f.array(0.0, 0.0, 0.0);
      for (kfl::Value j = 0.0; kfl::lt(j, 3.0); ++j) {
        kfl::Value offset = o + j * 36.0;
        kfl::Value x = f.builtin("buffer_peek"_b, buffer, offset, kfl::enums::buffer_f32);
        kfl::Value y = f.builtin("buffer_peek"_b, buffer, offset + 4.0, kfl::enums::buffer_f32);
        kfl::Value z = f.builtin("buffer_peek"_b, buffer, offset + 8.0, kfl::enums::buffer_f32);
        kfl::Value nx = f.builtin("buffer_peek"_b, buffer, offset + 12.0, kfl::enums::buffer_f32);
        kfl::Value ny = f.builtin("buffer_peek"_b, buffer, offset + 16.0, kfl::enums::buffer_f32);
        kfl::Value nz = f.builtin("buffer_peek"_b, buffer, offset + 20.0, kfl::enums::buffer_f32);
        kfl::Value u = f.builtin("buffer_peek"_b, buffer, offset + 24.0, kfl::enums::buffer_f32);
        kfl::Value v = f.builtin("buffer_peek"_b, buffer, offset + 28.0, kfl::enums::buffer_f32);
        kfl::set_at(colours, kfl::to_int(j), f.builtin("buffer_peek"_b, buffer, offset + 32.0, kfl::enums::buffer_u32));
        // With keep_yz false, y and z change places in both position and normal, which undoes the
        // swap buffer_create_obj makes by default: a stored (1, 3, 2) is written as 1 2 3.
        kfl::Value second = kfl::truthy(keep_yz) ? y : z;
        kfl::Value third = kfl::truthy(keep_yz) ? z : y;
        kfl::Value second_n = kfl::truthy(keep_yz) ? ny : nz;
        kfl::Value third_n = kfl::truthy(keep_yz) ? nz : ny;
        // The lines are collected instead of written at once, because the file has all positions
        // in one block, then the texture positions, the normals and the faces, while the buffer
        // has them mixed vertex by vertex.
        f.builtin("ds_list_add"_b, vertices,
                  "v "_s + f.call(format_number, x) + " "_s + f.call(format_number, second) + " "_s +
                      f.call(format_number, third) + "\n"_s);
        f.builtin("ds_list_add"_b, normals,
                  "vn "_s + f.call(format_number, nx) + " "_s + f.call(format_number, second_n) + " "_s +
                      f.call(format_number, third_n) + "\n"_s);
        f.builtin("ds_list_add"_b, uvs,
                        "vt "_s + f.call(format_number, u) + " "_s + f.call(format_number, 1.0 - v) + "\n"_s);
      }
      if (kfl::truthy(save_mtl)) {
        kfl::Value c0 = kfl::at(colours, 0);
        kfl::Value c1 = kfl::at(colours, 1);
        kfl::Value c2 = kfl::at(colours, 2);
        kfl::Value name_of = f.builtin("string"_b, f.builtin("floor"_b, (c0 + c1 + c2) / 4.0));
        if (!kfl::truthy(f.builtin("ds_map_exists"_b, reds, name_of))) {
          f.builtin("ds_map_set"_b, reds, name_of, buffers_colour_byte(kfl::real(c0), 0) / 255.0);
          f.builtin("ds_map_set"_b, greens, name_of, buffers_colour_byte(kfl::real(c0), 8) / 255.0);
          f.builtin("ds_map_set"_b, blues, name_of, buffers_colour_byte(kfl::real(c0), 16) / 255.0);
          f.builtin("ds_map_set"_b, alphas, name_of,
                          (buffers_colour_byte(kfl::real(c0), 24) + buffers_colour_byte(kfl::real(c1), 24) +
                           buffers_colour_byte(kfl::real(c2), 24)) / 3.0 / 255.0);
        }
        // Triangles that follow each other with the same name share one usemtl line, since in OBJ
        // a material holds until the next one is named. The starting value "None" equals no
        // number's text, so the first triangle names its material in any case.
        if (kfl::ne(name_of, material)) {
          material = name_of;
          if (kfl::ne(name_of, ""_s)) {
            f.builtin("ds_list_add"_b, faces, "# Material\n"_s);
            f.builtin("ds_list_add"_b, faces, "usemtl "_s + name_of + "\n"_s);
          }
        }
      }
      // A vertex has its own position, texture position and normal line, all added in the same
      // round, so one number serves for all three. The second triangle is written as f 4/4/4 5/5/5
      // 6/6/6.
      kfl::Value k1 = f.builtin("string"_b, counter);
      kfl::Value k2 = f.builtin("string"_b, counter + 1.0);
      kfl::Value k3 = f.builtin("string"_b, counter + 2.0);
      f.builtin("ds_list_add"_b, faces,
                      "f "_s + k1 + "/"_s + k1 + "/"_s + k1 + " "_s + k2 + "/"_s + k2 + "/"_s + k2 + " "_s + k3 + "/"_s +
                          k3 + "/"_s + k3 + "\n"_s);
      counter += 3.0;
    }
    f.builtin("file_text_write_string"_b, file, "# List of geometric vertices\n"_s);
    f.call(write_list, file, vertices);
    f.builtin("file_text_write_string"_b, file, "# List of texture coordinates\n"_s);
    f.call(write_list, file, uvs);
    f.builtin("file_text_write_string"_b, file, "# List of vertex normals\n"_s);
    f.call(write_list, file, normals);
    f.builtin("file_text_write_string"_b, file, "# Polygonal face elements\n"_s);
    f.call(write_list, file, faces);
    f.builtin("file_text_close"_b, file);
    // As in the reader, -1 keeps the release below from closing the file twice.
    file = -1.0;
  } catch (...) {
    buffers_release_export(f, file, lists, tables);
    throw;
  }
  f.builtin("show_debug_message"_b, "INFO buffer_export_obj: Finished writing to obj file: "_s + file_name);
  buffers_release_export(f, file, lists, tables);
  return f.ret(true);
}

// ---------------------------------------------------------------- compressed files

// buffer_load_compressed(file_name): a new grow buffer of the file's inflated bytes
KFL_SCRIPT(buffer_load_compressed, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("file_exists"_b, a[0]))) {
    kfl::throw_value("ERROR buffer_load_compressed: File with name does not exist: "_s + a[0]);
  }
  // This buffer holds the packed bytes and is needed just for the next step; the result is a
  // second buffer.
  kfl::Value loaded = f.builtin("buffer_load"_b, a[0]);
  if (!kfl::truthy(f.builtin("buffer_exists"_b, loaded))) {
    kfl::throw_value("ERROR buffer_load_compressed: Buffer failed to be loaded from file with name: "_s + a[0]);
  }
  kfl::Value buffer = f.builtin("buffer_decompress"_b, loaded);
  // Deleted before the result is checked, so the packed bytes are released even when unpacking
  // failed and the script raises.
  f.builtin("buffer_delete"_b, loaded);
  if (!kfl::truthy(f.builtin("buffer_exists"_b, buffer))) {
    kfl::throw_value("ERROR buffer_load_compressed: Buffer failed to be decompressed from file with name: "_s + a[0]);
  }
  f.builtin("show_debug_message"_b, "INFO buffer_load_compressed: Decompressed buffer loaded from file with name: "_s +
                                        a[0] + ", with size: "_s +
                                        f.builtin("string"_b, f.builtin("buffer_get_size"_b, buffer)) + " bytes"_s);
  // The caller owns the buffer and has to delete it. Files written by buffer_save_compressed with
  // compress off are not packed, so they belong to buffer_load and not to this script.
  return f.ret(buffer);
}

// buffer_save_compressed(buffer, file_name, compress = true, unused = true): the used bytes as
// one zlib stream, or as they are
KFL_SCRIPT(buffer_save_compressed, buffers) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& buffer = a[0];
  kfl::Value& file_name = a[1];
  kfl::Value& compress = a[2];
  a.default_to(2, true);
  a.default_to(3, true);
  if (!kfl::truthy(f.builtin("buffer_exists"_b, buffer))) {
    kfl::throw_value("ERROR buffer_save_compressed: Trying to save non-existent buffer"_s);
  }
  kfl::Value message;
  if (kfl::truthy(compress)) {
    kfl::Value size = f.builtin("buffer_get_size"_b, buffer);
    // Packs the buffer from byte 0 over its full size, whatever its position, into a temporary
    // buffer that is deleted once saved. The caller's buffer is unchanged and stays the caller's.
    kfl::Value packed = f.builtin("buffer_compress"_b, buffer, 0.0, size);
    kfl::Value packed_size = f.builtin("buffer_get_size"_b, packed);
    f.builtin("buffer_save"_b, packed, file_name);
    f.builtin("buffer_delete"_b, packed);
    message = "INFO buffer_save_compressed: Buffer saved to file: "_s + file_name + ", compressed from "_s +
              f.builtin("string"_b, size) + " to "_s + f.builtin("string"_b, packed_size) + " bytes"_s;
  } else {
    // This branch saves the bytes without a mark that says so, so whoever loads the file has to
    // know which way it was written.
    kfl::Value size = f.builtin("buffer_get_size"_b, buffer);
    f.builtin("buffer_save"_b, buffer, file_name);
    message = "INFO buffer_save_compressed: Buffer saved to file: "_s + file_name + ", with size "_s +
              f.builtin("string"_b, size) + " bytes"_s;
  }
  f.builtin("show_debug_message"_b, message);
  return f.ret();
}
