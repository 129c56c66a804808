// The script file "ZModels": the 3D model family. Each model carries a sprite frame, a world
// matrix (16 elements, held by reference) and its render-queue flag; the buffer models own
// their vertex buffer unless it is shared.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_reset);
KFL_DECLARE(kfl_Script_ColourAlpha);
KFL_DECLARE(kfl_Script_vertex_buffer_exists);
KFL_DECLARE(kfl_Script_vertex_buffer_create_sprite);
KFL_DECLARE(kfl_Script_buffer_write_sprite);
KFL_DECLARE(kfl_Script_buffer_write_sprite_stack);
KFL_DECLARE(kfl_Script_ZModelParent);
KFL_DECLARE(kfl_Script_ZModel);
KFL_DECLARE(kfl_Script_ZModelBuffer);

KFL_FILE(ZModels)

// ================================================================ ZModelParent

// set(pos_x, pos_y, pos_z, rot_x, rot_y, rot_z, scale_x, scale_y, scale_z)
KFL_METHOD(ZModelParent, ZModels, set, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(self, "matrix"_v, f.script(kfl_Script_scr_matrix_build, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
  return f.ret();
}

// set_matrix(new_matrix): the array itself, not a copy
KFL_METHOD(ZModelParent, ZModels, set_matrix, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(self, "matrix"_v, a[0]);
  return f.ret();
}

// multiply_matrix(other_matrix): the model's own transform first, then the other
KFL_METHOD(ZModelParent, ZModels, multiply_matrix, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(self, "matrix"_v, f.builtin("matrix_multiply"_b, f.get(self, "matrix"_v), a[0]));
  return f.ret();
}

// set_position(pos_x, pos_y, pos_z): in place, so every holder of the array moves
KFL_METHOD(ZModelParent, ZModels, set_position, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value m = f.get(self, "matrix"_v);
  KFL_L kfl::set_direct(m, 12, a[0]);
  KFL_L kfl::set_direct(m, 13, a[1]);
  KFL_L kfl::set_direct(m, 14, a[2]);
  return f.ret();
}

// cleanup()
KFL_METHOD(ZModelParent, ZModels, cleanup, 5) {
  kfl::Frame f(code, self, other, result);
  f.builtin("show_debug_message"_b, "INFO ZParent.cleanup: Cleanup function not overwritten in inherited struct"_s);
  return f.ret();
}

// ZModelParent(sprite = -1, subimg = 0, matrix = scr_matrix_build())
KFL_CONSTRUCTOR(ZModelParent, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(0, -1.0);
  KFL_L a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  f.set(self, "sprite"_v, a[0]);
  f.set(self, "subimg"_v, a[1]);
  f.set(self, "matrix"_v, a[2]);
  f.set(self, "is_in_render_queue"_v, false);
  return f.ret();
}

// ================================================================ ZModel

// draw(reset_matrix = true): nothing to draw here
KFL_METHOD(ZModel, ZModels, draw, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L a.default_to(0, true);
  KFL_L kfl::throw_value("ERROR ZModel.draw: Cannot draw ZModel directly as no sprite or buffer is set"_s);
}

// ZModel(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModel, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  KFL_L a.default_to(0, -1.0);
  KFL_L a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(3, 16777215.0);
  KFL_L a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelParent, a[0], a[1], a[2]);
  f.inherit();
  KFL_L f.bind_methods();
  f.set(self, "col"_v, f.make(kfl_Script_ColourAlpha_code, a[3], a[4]));
  return f.ret();
}

// ================================================================ ZModelSprite

// draw(reset_matrix = true): the frame at the model's origin, placed by its world matrix
KFL_METHOD(ZModelSprite, ZModels, draw, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = true;
  f.builtin("matrix_set"_b, 2.0, f.get(self, "matrix"_v));
  kfl::Value col = f.get(self, "col"_v);
  f.builtin("draw_sprite_ext"_b, f.get(self, "sprite"_v), f.get(self, "subimg"_v), 0.0, 0.0, 1.0, 1.0, 0.0,
            f.get(col, "bgr"_v), f.get(col, "a"_v));
  KFL_L if (kfl::truthy(a[0])) f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// set_sprite(new_sprite, new_subimg)
KFL_METHOD(ZModelSprite, ZModels, set_sprite, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(self, "sprite"_v, a[0]);
  f.set(self, "subimg"_v, a[1]);
  return f.ret();
}

// ZModelSprite(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModelSprite, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  KFL_L a.default_to(0, -1.0);
  KFL_L a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(3, 16777215.0);
  KFL_L a.default_to(4, 1.0);
  f.script(kfl_Script_ZModel, a[0], a[1], a[2], a[3], a[4]);
  f.inherit();
  KFL_L f.bind_methods();
  return f.ret();
}

// ================================================================ ZModelBuffer

// cleanup(force = false): an owned buffer, or a shared one when forced; the id is dropped so a
// second call cannot reach a buffer that took the freed id
KFL_METHOD(ZModelBuffer, ZModels, cleanup, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L a.default_to(0, false);
  KFL_L if (!kfl::truthy(f.script(kfl_Script_vertex_buffer_exists, f.get(self, "vertex_buffer"_v)))) return f.ret();
  KFL_L if (!kfl::truthy(f.get(self, "is_vbuff_shared"_v)) || kfl::truthy(a[0])) {
    f.builtin("vertex_delete_buffer"_b, f.get(self, "vertex_buffer"_v));
    KFL_L f.set(self, "vertex_buffer"_v, -1.0);
  }
  return f.ret();
}

// write_to_buffer(buffer, transform): the children write the geometry
KFL_METHOD(ZModelBuffer, ZModels, write_to_buffer, 10) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::throw_value("ERROR write_to_buffer called from ZModel - use a child struct!"_s);
}

// Serves: ZModelBuffer.create_vertex_buffer, ZModelBufferSprite.create_vertex_buffer,
// ZModelBufferHeightmap.create_vertex_buffer.
// A create replaces the model's own buffer: an owned, unshared one is deleted first.
static void ZModelBuffer_drop_owned(kfl::Frame& f, CInstance* self) {
  KFL_L if (kfl::truthy(f.get(self, "is_vbuff_shared"_v))) return;
  f.call_on(self, "cleanup"_v);
}

// create_vertex_buffer(transform): built through the model's own write_to_buffer, frozen
KFL_METHOD(ZModelBuffer, ZModels, create_vertex_buffer, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value buffer = f.builtin("buffer_create"_b, 1.0, 1.0, 1.0);
  f.call_on(self, "write_to_buffer"_v, buffer, a[0]);
  ZModelBuffer_drop_owned(f, self);
  f.set(self, "vertex_buffer"_v,
        f.builtin("vertex_create_buffer_from_buffer"_b, buffer, f.global("render_vertex_format"_v)));
  f.builtin("vertex_freeze"_b, f.get(self, "vertex_buffer"_v));
  f.builtin("buffer_delete"_b, buffer);
  return f.ret_self();
}

// set_vertex_buffer(vbuff, is_shared = false)
KFL_METHOD(ZModelBuffer, ZModels, set_vertex_buffer, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, false);
  f.call_on(self, "cleanup"_v);
  f.set(self, "vertex_buffer"_v, a[0]);
  f.set(self, "is_vbuff_shared"_v, a[1]);
  return f.ret_self();
}

// draw(reset_matrix = true): the buffer's own vertex colours; col plays no part
KFL_METHOD(ZModelBuffer, ZModels, draw, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L a.default_to(0, true);
  f.builtin("matrix_set"_b, 2.0, f.get(self, "matrix"_v));
  f.builtin("vertex_submit"_b, f.get(self, "vertex_buffer"_v), f.get(self, "primitive"_v), f.get(self, "texture"_v));
  KFL_L if (kfl::truthy(a[0])) f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// ZModelBuffer(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1,
//              primitive = pr_trianglelist)
KFL_CONSTRUCTOR(ZModelBuffer, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L a.default_to(0, -1.0);
  KFL_L a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(3, 16777215.0);
  KFL_L a.default_to(4, 1.0);
  KFL_L a.default_to(5, 4.0);
  f.script(kfl_Script_ZModel, a[0], a[1], a[2], a[3], a[4]);
  f.inherit();
  KFL_L f.bind_methods();
  kfl::Value exists = f.builtin("sprite_exists"_b, a[0]);
  KFL_L f.set(self, "vertex_buffer"_v, -1.0);
  f.set(self, "primitive"_v, a[5]);
  f.set(self, "is_vbuff_shared"_v, false);
  KFL_L if (kfl::truthy(exists)) {
    f.set(self, "texture"_v, f.builtin("sprite_get_texture"_b, a[0], a[1]));
    kfl::Value texture = f.get(self, "texture"_v);
    KFL_L if (kfl::eq(texture, f.game_variable("pointer_null"_v)) ||
              kfl::eq(texture, f.game_variable("pointer_invalid"_v)) || !kfl::truthy(f.builtin("is_ptr"_b, texture))) {
      KFL_L kfl::throw_value("ERROR ZModelBuffer: Invalid or null texture pointer found"_s);
    }
    f.builtin("show_debug_message"_b, "ZModelBuffer texture: "_s + f.builtin("string"_b, texture));
    f.set(self, "tex_w"_v, f.builtin("texture_get_texel_width"_b, texture));
    f.set(self, "tex_h"_v, f.builtin("texture_get_texel_height"_b, texture));
  } else {
    f.set(self, "texture"_v, f.game_variable("pointer_null"_v));
    KFL_L f.set(self, "tex_w"_v, 0.0);
    KFL_L f.set(self, "tex_h"_v, 0.0);
  }
  return f.ret();
}

// ================================================================ ZModelBufferShell

// write_to_buffer(...): a shell only draws a buffer made elsewhere
KFL_METHOD(ZModelBufferShell, ZModels, write_to_buffer, 18) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::throw_value("ERROR ZModelBufferReusable.write_to_buffer: Resusable zmodel cannot be written to a buffer"_s);
}

// create_vertex_buffer(...): refused; the buffer comes through set_vertex_buffer
KFL_METHOD(ZModelBufferShell, ZModels, create_vertex_buffer, 19) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::throw_value(
      "ERROR ZModelBufferReusable.create_vertex_buffer: Resusable zmodel cannot create a vertex buffer, must be set"_s);
}

// ZModelBufferShell(sprite = -1, subimg = 0, matrix = scr_matrix_build(), primitive = pr_trianglelist)
KFL_CONSTRUCTOR(ZModelBufferShell, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  KFL_L a.default_to(0, -1.0);
  KFL_L a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(3, 4.0);
  f.script(kfl_Script_ZModelBuffer, a[0], a[1], a[2], kfl::undefined(), kfl::undefined(), a[3]);
  f.inherit();
  KFL_L f.bind_methods();
  return f.ret();
}

// ================================================================ ZModelBufferHeightmap

// create_vertex_buffer(): a frozen buffer without vertices; a transform is ignored
KFL_METHOD(ZModelBufferHeightmap, ZModels, create_vertex_buffer, 14) {
  kfl::Frame f(code, self, other, result);
  ZModelBuffer_drop_owned(f, self);
  f.set(self, "vertex_buffer"_v, f.builtin("vertex_create_buffer"_b));
  f.builtin("vertex_begin"_b, f.get(self, "vertex_buffer"_v), f.global("render_vertex_format"_v));
  f.builtin("vertex_end"_b, f.get(self, "vertex_buffer"_v));
  f.builtin("vertex_freeze"_b, f.get(self, "vertex_buffer"_v));
  return f.ret_self();
}

// ZModelBufferHeightmap(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white,
//                       alpha = 1, primitive = pr_trianglelist)
KFL_CONSTRUCTOR(ZModelBufferHeightmap, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L a.default_to(0, -1.0);
  KFL_L a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(3, 16777215.0);
  KFL_L a.default_to(4, 1.0);
  KFL_L a.default_to(5, 4.0);
  f.script(kfl_Script_ZModelBuffer, a[0], a[1], a[2], a[3], a[4], a[5]);
  f.inherit();
  KFL_L f.bind_methods();
  return f.ret();
}

// ================================================================ ZModelSpriteStack

// write_to_buffer(buffer, transform): every frame a layer, the last lowest; the transform's z
// becomes the stack's base height and is taken out of the caller's array
KFL_METHOD(ZModelSpriteStack, ZModels, write_to_buffer, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value base = 0.0;
  KFL_L if (!kfl::truthy(f.builtin("is_undefined"_b, a[1]))) {
    KFL_L base = kfl::at(a[1], 14);
    KFL_L kfl::set_direct(a[1], 14, 0.0);
  }
  kfl::Value col = f.get(self, "col"_v);
  f.script(kfl_Script_buffer_write_sprite_stack, a[0], f.get(self, "sprite"_v), 0.0, 0.0, base, f.get(col, "bgr"_v),
           f.get(col, "a"_v), a[1], f.get(self, "layer_spacing"_v));
  return f.ret();
}

// ZModelSpriteStack(sprite = -1, matrix = scr_matrix_build(), colour = c_white, alpha = 1,
//                   layer_spacing = 1): drawn with frame 0's texture
KFL_CONSTRUCTOR(ZModelSpriteStack, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  KFL_L a.default_to(0, -1.0);
  a.default_to(1, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(2, 16777215.0);
  KFL_L a.default_to(3, 1.0);
  KFL_L a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelBuffer, a[0], kfl::undefined(), a[1], a[2], a[3], 4.0);
  f.inherit();
  KFL_L f.bind_methods();
  f.set(self, "sprite"_v, a[0]);
  f.set(self, "layer_spacing"_v, a[4]);
  return f.ret();
}

// ================================================================ ZModelBufferSprite

// create_vertex_buffer(transform): the frame's quad straight into a frozen vertex buffer
KFL_METHOD(ZModelBufferSprite, ZModels, create_vertex_buffer, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  ZModelBuffer_drop_owned(f, self);
  kfl::Value col = f.get(self, "col"_v);
  f.set(self, "vertex_buffer"_v,
        f.script(kfl_Script_vertex_buffer_create_sprite, f.get(self, "sprite"_v), f.get(self, "subimg"_v),
                 f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]));
  return f.ret_self();
}

// write_to_buffer(buffer, transform)
KFL_METHOD(ZModelBufferSprite, ZModels, write_to_buffer, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value col = f.get(self, "col"_v);
  f.script(kfl_Script_buffer_write_sprite, a[0], f.get(self, "sprite"_v), f.get(self, "subimg"_v), f.get(col, "bgr"_v),
           f.get(col, "a"_v), a[1]);
  return f.ret();
}

// ZModelBufferSprite(sprite = -1, subimg = irandom_range(0, sprite_get_number(sprite) - 1),
//                    matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModelBufferSprite, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  KFL_L a.default_to(0, -1.0);
  a.default_to(1, [&] { return f.builtin("irandom_range"_b, 0.0, f.builtin("sprite_get_number"_b, a[0]) - 1.0); });
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  KFL_L a.default_to(3, 16777215.0);
  KFL_L a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelBuffer, a[0], a[1], a[2], a[3], a[4], 4.0);
  f.inherit();
  KFL_L f.bind_methods();
  f.set(self, "sprite"_v, a[0]);
  f.set(self, "subimg"_v, a[1]);
  return f.ret();
}
