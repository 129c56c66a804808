// The script file "ZModels": the 3D model family. Each model carries a sprite frame, a world
// matrix (16 elements, held by reference) and its render-queue flag; the buffer models own
// their vertex buffer unless it is shared.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_reset);
KFL_DECLARE(kfl_Script_ColourAlpha);
KFL_DECLARE(kfl_Script_vertex_buffer_exists);
KFL_DECLARE(kfl_Script_vertex_buffer_create_sprite);
KFL_DECLARE(kfl_Script_buffer_write_sprite);
KFL_DECLARE(kfl_Script_buffer_write_sprite_stack);
KFL_DECLARE(kfl_Script_vertex_buffer_create_cylinder);
KFL_DECLARE(kfl_Script_vertex_buffer_create_block_stack);
KFL_DECLARE(kfl_Script_any_buffer_write_block);
KFL_DECLARE(kfl_Script_any_buffer_write_block_textured);
KFL_DECLARE(kfl_Script_vertex_buffer_create_ellipsoid);
KFL_DECLARE(kfl_Script_buffer_write_ellipsoid);
KFL_DECLARE(kfl_Script_vertex_buffer_create_obj);
KFL_DECLARE(kfl_Script_vertex_buffer_create_d3d);
KFL_DECLARE(kfl_Script_buffer_create_obj);
KFL_DECLARE(kfl_Script_buffer_update_metadata);
KFL_DECLARE(kfl_Script_buffer_transform);
KFL_DECLARE(kfl_Script_buffer_combine_ext);
KFL_DECLARE(kfl_Script_Quaternion);
KFL_DECLARE(kfl_Script_ZModelParent);
KFL_DECLARE(kfl_Script_ZModel);
KFL_DECLARE(kfl_Script_ZModelBuffer);
KFL_DECLARE(kfl_Script_vertex_buffer_write_quad_center);
KFL_DECLARE(kfl_Script_scr_surface_init);
KFL_DECLARE(kfl_Script_ZModelShape);

KFL_FILE(ZModels)

// ---------------------------------------------------------------- ZModelParent

// set(pos_x, pos_y, pos_z, rot_x, rot_y, rot_z, scale_x, scale_y, scale_z)
KFL_METHOD(ZModelParent, ZModels, set, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref pos_x = a[0];
  kfl::Ref pos_y = a[1];
  kfl::Ref pos_z = a[2];
  kfl::Ref rot_x = a[3];
  kfl::Ref rot_y = a[4];
  kfl::Ref rot_z = a[5];
  kfl::Ref scale_x = a[6];
  kfl::Ref scale_y = a[7];
  kfl::Ref scale_z = a[8];
  f["matrix"_v] = f.script(kfl_Script_scr_matrix_build, pos_x, pos_y, pos_z, rot_x, rot_y, rot_z, scale_x, scale_y, scale_z);
  return f.ret();
}

// set_matrix(new_matrix): the array itself, not a copy
KFL_METHOD(ZModelParent, ZModels, set_matrix, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["matrix"_v] = a[0];
  return f.ret();
}

// multiply_matrix(other_matrix): the model's own transform first, then the other
KFL_METHOD(ZModelParent, ZModels, multiply_matrix, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["matrix"_v] = f.builtin("matrix_multiply"_b, f["matrix"_v], a[0]);
  return f.ret();
}

// set_position(pos_x, pos_y, pos_z): in place, so every holder of the array moves
KFL_METHOD(ZModelParent, ZModels, set_position, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref pos_x = a[0];
  kfl::Ref pos_y = a[1];
  kfl::Ref pos_z = a[2];
  kfl::Value m = f["matrix"_v];
  kfl::set_direct(m, 12, pos_x);
  kfl::set_direct(m, 13, pos_y);
  kfl::set_direct(m, 14, pos_z);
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
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sprite"_v] = sprite;
  f["subimg"_v] = subimg;
  f["matrix"_v] = matrix;
  f["is_in_render_queue"_v] = false;
  return f.ret();
}

// ---------------------------------------------------------------- ZModel

// draw(reset_matrix = true): nothing to draw here
KFL_METHOD(ZModel, ZModels, draw, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  kfl::throw_value("ERROR ZModel.draw: Cannot draw ZModel directly as no sprite or buffer is set"_s);
}

// ZModel(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModel, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelParent, sprite, subimg, matrix);
  f.inherit();
  f.bind_methods();
  f["col"_v] = f.make(kfl_Script_ColourAlpha_code, colour, alpha);
  return f.ret();
}

// ---------------------------------------------------------------- ZModelSprite

// draw(reset_matrix = true): the frame at the model's origin, placed by its world matrix
KFL_METHOD(ZModelSprite, ZModels, draw, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  kfl::Value col = f["col"_v];
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], f["subimg"_v], 0.0, 0.0, 1.0, 1.0, 0.0,
            f.get(col, "bgr"_v), f.get(col, "a"_v));
  if (kfl::truthy(a[0])) f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// set_sprite(new_sprite, new_subimg)
KFL_METHOD(ZModelSprite, ZModels, set_sprite, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["sprite"_v] = a[0];
  f["subimg"_v] = a[1];
  return f.ret();
}

// ZModelSprite(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModelSprite, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  f.script(kfl_Script_ZModel, sprite, subimg, matrix, colour, alpha);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBuffer

// cleanup(force = false): an owned buffer, or a shared one when forced; the id is dropped so a
// second call cannot reach a buffer that took the freed id
KFL_METHOD(ZModelBuffer, ZModels, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  if (!kfl::truthy(f.script(kfl_Script_vertex_buffer_exists, f["vertex_buffer"_v]))) return f.ret();
  if (!kfl::truthy(f["is_vbuff_shared"_v]) || kfl::truthy(a[0])) {
    f.builtin("vertex_delete_buffer"_b, f["vertex_buffer"_v]);
    // ruling 22.1: -1 after the delete
    f["vertex_buffer"_v] = -1.0;
  }
  return f.ret();
}

// write_to_buffer(buffer, transform): the children write the geometry
KFL_METHOD(ZModelBuffer, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR write_to_buffer called from ZModel - use a child struct!"_s);
}

// Serves: ZModelBuffer.create_vertex_buffer, ZModelBufferSprite.create_vertex_buffer,
// ZModelBufferHeightmap.create_vertex_buffer, ZModelCylinder.create_vertex_buffer,
// ZModelBlockStack.create_vertex_buffer, ZModelBlock.create_vertex_buffer,
// ZModelBlockTextured.create_vertex_buffer, ZModelSphere.create_vertex_buffer,
// ZModelObj.create_vertex_buffer, ZModelD3D.create_vertex_buffer.
// A create replaces the model's own buffer: an owned, unshared one is deleted first.
static void ZModelBuffer_drop_owned(kfl::Frame& f, CInstance* self) {
  if (kfl::truthy(f["is_vbuff_shared"_v])) return;
  f.call_on(self, "cleanup"_v);
}

// create_vertex_buffer(transform): built through the model's own write_to_buffer, frozen
KFL_METHOD(ZModelBuffer, ZModels, create_vertex_buffer, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value buffer = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_grow, 1.0);
  f.call_on(self, "write_to_buffer"_v, buffer, a[0]);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] =
        f.builtin("vertex_create_buffer_from_buffer"_b, buffer, f.global("render_vertex_format"_v));
  f.builtin("vertex_freeze"_b, f["vertex_buffer"_v]);
  f.builtin("buffer_delete"_b, buffer);
  return f.ret_self();
}

// set_vertex_buffer(vbuff, is_shared = false)
KFL_METHOD(ZModelBuffer, ZModels, set_vertex_buffer, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, false);
  f.call_on(self, "cleanup"_v);
  f["vertex_buffer"_v] = a[0];
  f["is_vbuff_shared"_v] = a[1];
  return f.ret_self();
}

// draw(reset_matrix = true): the buffer's own vertex colours; col plays no part
KFL_METHOD(ZModelBuffer, ZModels, draw, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  f.builtin("vertex_submit"_b, f["vertex_buffer"_v], f["primitive"_v], f["texture"_v]);
  if (kfl::truthy(a[0])) f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// ZModelBuffer(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1,
//              primitive = pr_trianglelist)
KFL_CONSTRUCTOR(ZModelBuffer, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& primitive = a[5];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  a.default_to(5, kfl::enums::pr_trianglelist);
  f.script(kfl_Script_ZModel, sprite, subimg, matrix, colour, alpha);
  f.inherit();
  f.bind_methods();
  kfl::Value exists = f.builtin("sprite_exists"_b, sprite);
  f["vertex_buffer"_v] = -1.0;
  f["primitive"_v] = primitive;
  f["is_vbuff_shared"_v] = false;
  if (kfl::truthy(exists)) {
    f["texture"_v] = f.builtin("sprite_get_texture"_b, sprite, subimg);
    kfl::Value texture = f["texture"_v];
    if (kfl::eq(texture, f.game_variable("pointer_null"_v)) ||
              kfl::eq(texture, f.game_variable("pointer_invalid"_v)) || !kfl::truthy(f.builtin("is_ptr"_b, texture))) {
      kfl::throw_value("ERROR ZModelBuffer: Invalid or null texture pointer found"_s);
    }
    f.builtin("show_debug_message"_b, "ZModelBuffer texture: "_s + f.builtin("string"_b, texture));
    f["tex_w"_v] = f.builtin("texture_get_texel_width"_b, texture);
    f["tex_h"_v] = f.builtin("texture_get_texel_height"_b, texture);
  } else {
    f["texture"_v] = f.game_variable("pointer_null"_v);
    f["tex_w"_v] = 0.0;
    f["tex_h"_v] = 0.0;
  }
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBufferShell

// write_to_buffer(...): a shell only draws a buffer made elsewhere
KFL_METHOD(ZModelBufferShell, ZModels, write_to_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR ZModelBufferReusable.write_to_buffer: Resusable zmodel cannot be written to a buffer"_s);
}

// create_vertex_buffer(...): refused; the buffer comes through set_vertex_buffer
KFL_METHOD(ZModelBufferShell, ZModels, create_vertex_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(
      "ERROR ZModelBufferReusable.create_vertex_buffer: Resusable zmodel cannot create a vertex buffer, must be set"_s);
}

// ZModelBufferShell(sprite = -1, subimg = 0, matrix = scr_matrix_build(), primitive = pr_trianglelist)
KFL_CONSTRUCTOR(ZModelBufferShell, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& primitive = a[3];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, kfl::enums::pr_trianglelist);
  f.script(kfl_Script_ZModelBuffer, sprite, subimg, matrix, kfl::undefined(), kfl::undefined(), primitive);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBufferHeightmap

// create_vertex_buffer(): a frozen buffer without vertices; a transform is ignored
KFL_METHOD(ZModelBufferHeightmap, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, f["vertex_buffer"_v], f.global("render_vertex_format"_v));
  f.builtin("vertex_end"_b, f["vertex_buffer"_v]);
  f.builtin("vertex_freeze"_b, f["vertex_buffer"_v]);
  return f.ret_self();
}

// ZModelBufferHeightmap(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white,
//                       alpha = 1, primitive = pr_trianglelist)
KFL_CONSTRUCTOR(ZModelBufferHeightmap, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& primitive = a[5];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  a.default_to(5, kfl::enums::pr_trianglelist);
  f.script(kfl_Script_ZModelBuffer, sprite, subimg, matrix, colour, alpha, primitive);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- ZModelSpriteStack

// write_to_buffer(buffer, transform): every frame a layer, the last lowest; the transform's z
// becomes the stack's base height and is taken out of the caller's array
KFL_METHOD(ZModelSpriteStack, ZModels, write_to_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value base = 0.0;
  if (!kfl::is_undefined(a[1])) {
    base = kfl::at(a[1], 14);
    kfl::set_direct(a[1], 14, 0.0);
  }
  kfl::Value col = f["col"_v];
  f.script(kfl_Script_buffer_write_sprite_stack, a[0], f["sprite"_v], 0.0, 0.0, base, f.get(col, "bgr"_v),
           f.get(col, "a"_v), a[1], f["layer_spacing"_v]);
  return f.ret();
}

// ZModelSpriteStack(sprite = -1, matrix = scr_matrix_build(), colour = c_white, alpha = 1,
//                   layer_spacing = 1): drawn with frame 0's texture
KFL_CONSTRUCTOR(ZModelSpriteStack, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& sprite = a[0];
  kfl::Value& matrix = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& alpha = a[3];
  kfl::Value& layer_spacing = a[4];
  a.default_to(0, -1.0);
  a.default_to(1, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(2, 16777215.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelBuffer, sprite, kfl::undefined(), matrix, colour, alpha, 4.0);
  f.inherit();
  f.bind_methods();
  f["sprite"_v] = sprite;
  f["layer_spacing"_v] = layer_spacing;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBufferSprite

// create_vertex_buffer(transform): the frame's quad straight into a frozen vertex buffer
KFL_METHOD(ZModelBufferSprite, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  kfl::Value col = f["col"_v];
  f["vertex_buffer"_v] =
        f.script(kfl_Script_vertex_buffer_create_sprite, f["sprite"_v], f["subimg"_v],
                 f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]);
  return f.ret_self();
}

// write_to_buffer(buffer, transform)
KFL_METHOD(ZModelBufferSprite, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value col = f["col"_v];
  f.script(kfl_Script_buffer_write_sprite, a[0], f["sprite"_v], f["subimg"_v], f.get(col, "bgr"_v),
           f.get(col, "a"_v), a[1]);
  return f.ret();
}

// ZModelBufferSprite(sprite = -1, subimg = irandom_range(0, sprite_get_number(sprite) - 1),
//                    matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModelBufferSprite, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  a.default_to(0, -1.0);
  a.default_to(1, [&] { return f.builtin("irandom_range"_b, 0.0, f.builtin("sprite_get_number"_b, sprite) - 1.0); });
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelBuffer, sprite, subimg, matrix, colour, alpha, 4.0);
  f.inherit();
  f.bind_methods();
  f["sprite"_v] = sprite;
  f["subimg"_v] = subimg;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelShape

// create_vertex_buffer(): the children generate the geometry
KFL_METHOD(ZModelShape, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR in ZShape.create_vertex_buffer: this should be called by a child struct!"_s);
}

// write_to_buffer(buffer, transform): the generated buffer copied out behind the buffer's
// size, then deleted; its id is dropped so nothing later reaches a buffer that took it
KFL_METHOD(ZModelShape, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(self, "create_vertex_buffer"_v, a[1]);
  kfl::Value vbuff = f["vertex_buffer"_v];
  kfl::Value n = f.builtin("vertex_get_number"_b, vbuff);
  f.builtin("buffer_copy_from_vertex_buffer"_b, vbuff, 0.0, n - 1.0, a[0], f.builtin("buffer_get_size"_b, a[0]));
  f.builtin("vertex_delete_buffer"_b, vbuff);
  f["vertex_buffer"_v] = -1.0;
  return f.ret();
}

// ZModelShape(sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white, alpha = 1,
//             hrepeat = 1, vrepeat = 1, primitive = pr_trianglestrip)
KFL_CONSTRUCTOR(ZModelShape, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  kfl::Value& hrepeat = a[5];
  kfl::Value& vrepeat = a[6];
  kfl::Value& primitive = a[7];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, kfl::enums::pr_trianglestrip);
  f.script(kfl_Script_ZModelBuffer, sprite, subimg, matrix, colour, alpha, primitive);
  f.inherit();
  f.bind_methods();
  f["hrepeat"_v] = hrepeat;
  f["vrepeat"_v] = vrepeat;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelTorus

// create_vertex_buffer(): a torus builds no geometry
KFL_METHOD(ZModelTorus, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// write_to_buffer(buffer, transform): nothing to write
KFL_METHOD(ZModelTorus, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// ZModelTorus(torus_radius = 1, sprite = -1, subimg = 0, matrix = scr_matrix_build(),
//             colour = c_white, alpha = 1, hrepeat = 1, vrepeat = 1)
KFL_CONSTRUCTOR(ZModelTorus, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& torus_radius = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
  kfl::Value& matrix = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value& hrepeat = a[6];
  kfl::Value& vrepeat = a[7];
  a.default_to(0, 1.0);
  a.default_to(1, -1.0);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  f.script(kfl_Script_ZModelShape, sprite, subimg, matrix, colour, alpha, hrepeat, vrepeat, 5.0);
  f.inherit();
  f.bind_methods();
  f["radius"_v] = torus_radius;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelCylinder

// create_vertex_buffer(transform): a closed cylinder about z from 0 to height
KFL_METHOD(ZModelCylinder, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value col = f["col"_v];
  kfl::Value vbuff =
      f.script(kfl_Script_vertex_buffer_create_cylinder, f["radius"_v], f["height"_v],
               f["texture"_v], f["steps"_v], f["hrepeat"_v], f["vrepeat"_v],
               true, f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vbuff;
  return f.ret_self();
}

// write_to_buffer(buffer, transform): nothing to write
KFL_METHOD(ZModelCylinder, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// ZModelCylinder(cylinder_radius = 1, cylinder_height = 1, sprite = -1, subimg = 0,
//                matrix = scr_matrix_build(), colour = c_white, alpha = 1, hrepeat = 1, vrepeat = 1)
KFL_CONSTRUCTOR(ZModelCylinder, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& cylinder_radius = a[0];
  kfl::Value& cylinder_height = a[1];
  kfl::Value& sprite = a[2];
  kfl::Value& subimg = a[3];
  kfl::Value& matrix = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& hrepeat = a[7];
  kfl::Value& vrepeat = a[8];
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, -1.0);
  a.default_to(3, 0.0);
  a.default_to(4, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(5, 16777215.0);
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  a.default_to(8, 1.0);
  f.script(kfl_Script_ZModelShape, sprite, subimg, matrix, colour, alpha, hrepeat, vrepeat, 5.0);
  f.inherit();
  f.bind_methods();
  f["radius"_v] = cylinder_radius;
  f["height"_v] = cylinder_height;
  f["steps"_v] = 12.0;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBlockStack

// create_vertex_buffer(transform): one untextured quad at every whole height below h
KFL_METHOD(ZModelBlockStack, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value col = f["col"_v];
  kfl::Value vbuff = f.script(kfl_Script_vertex_buffer_create_block_stack, f["l"_v], f["w"_v],
                              f["h"_v], f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vbuff;
  return f.ret_self();
}

// write_to_buffer(buffer, transform): nothing to write
KFL_METHOD(ZModelBlockStack, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// ZModelBlockStack(stack_length = 1, stack_width = 1, stack_height = 1, matrix = scr_matrix_build(),
//                  colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModelBlockStack, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& stack_length = a[0];
  kfl::Value& stack_width = a[1];
  kfl::Value& stack_height = a[2];
  kfl::Value& matrix = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  a.default_to(2, 1.0);
  a.default_to(3, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  f.script(kfl_Script_ZModelShape, kfl::undefined(), kfl::undefined(), matrix, colour, alpha, kfl::undefined(),
           kfl::undefined(), 4.0);
  f.inherit();
  f.bind_methods();
  f["l"_v] = stack_length;
  f["w"_v] = stack_width;
  f["h"_v] = stack_height;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBlock

// create_vertex_buffer(transform): a box from the origin to (l, w, h) over the sprite's frame 0;
// a writer's error leaves no begun buffer behind
KFL_METHOD(ZModelBlock, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value vb = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, vb, f.global("render_vertex_format"_v));
  kfl::Value col = f["col"_v];
  try {
    f.script(kfl_Script_any_buffer_write_block, vb, f["sprite"_v], f["l"_v], f["w"_v],
             f["h"_v], f["hrepeat"_v], f["vrepeat"_v], f.get(col, "bgr"_v),
             f.get(col, "a"_v), a[0], false);
  } catch (...) {
    f.builtin("vertex_delete_buffer"_b, vb);
    throw;
  }
  f.builtin("vertex_end"_b, vb);
  f.builtin("vertex_freeze"_b, vb);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vb;
  return f.ret_self();
}

// write_to_buffer(buffer, transform): the same box over the frame's texture pointer
KFL_METHOD(ZModelBlock, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value col = f["col"_v];
  f.script(kfl_Script_any_buffer_write_block, a[0], f["texture"_v], f["l"_v], f["w"_v],
           f["h"_v], f["hrepeat"_v], f["vrepeat"_v], f.get(col, "bgr"_v),
           f.get(col, "a"_v), a[1], false);
  return f.ret();
}

// ZModelBlock(sprite = -1, subimg = 0, block_length = 1, block_width = 1, block_height = 1,
//             matrix = scr_matrix_build(), colour = c_white, alpha = 1, hrepeat = 1, vrepeat = 1)
KFL_CONSTRUCTOR(ZModelBlock, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& block_length = a[2];
  kfl::Value& block_width = a[3];
  kfl::Value& block_height = a[4];
  kfl::Value& matrix = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& hrepeat = a[8];
  kfl::Value& vrepeat = a[9];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  a.default_to(8, 1.0);
  a.default_to(9, 1.0);
  f.script(kfl_Script_ZModelShape, sprite, subimg, matrix, colour, alpha, hrepeat, vrepeat, 4.0);
  f.inherit();
  f.bind_methods();
  f["l"_v] = block_length;
  f["w"_v] = block_width;
  f["h"_v] = block_height;
  f["sprite"_v] = sprite;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelBlockTextured

// create_vertex_buffer(transform): a centred box, each face over its own part of frame 0
KFL_METHOD(ZModelBlockTextured, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value vb = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, vb, f.global("render_vertex_format"_v));
  kfl::Value col = f["col"_v];
  try {
    f.script(kfl_Script_any_buffer_write_block_textured, vb, f["sprite"_v], f["l"_v],
             f["w"_v], f["h"_v], f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]);
  } catch (...) {
    f.builtin("vertex_delete_buffer"_b, vb);
    throw;
  }
  f.builtin("vertex_end"_b, vb);
  f.builtin("vertex_freeze"_b, vb);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vb;
  return f.ret_self();
}

// write_to_buffer(buffer, transform)
KFL_METHOD(ZModelBlockTextured, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value col = f["col"_v];
  f.script(kfl_Script_any_buffer_write_block_textured, a[0], f["sprite"_v], f["l"_v],
           f["w"_v], f["h"_v], f.get(col, "bgr"_v), f.get(col, "a"_v), a[1]);
  return f.ret();
}

// ZModelBlockTextured(sprite = -1, subimg = 0, block_length = 1, block_width = 1,
//                     block_height = 1, matrix = scr_matrix_build(), colour = c_white, alpha = 1)
KFL_CONSTRUCTOR(ZModelBlockTextured, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& block_length = a[2];
  kfl::Value& block_width = a[3];
  kfl::Value& block_height = a[4];
  kfl::Value& matrix = a[5];
  kfl::Value& colour = a[6];
  kfl::Value& alpha = a[7];
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(6, 16777215.0);
  a.default_to(7, 1.0);
  f.script(kfl_Script_ZModelShape, sprite, subimg, matrix, colour, alpha, kfl::undefined(), kfl::undefined(), 4.0);
  f.inherit();
  f.bind_methods();
  f["l"_v] = block_length;
  f["w"_v] = block_width;
  f["h"_v] = block_height;
  f["sprite"_v] = sprite;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelSphere

// rotate_vector(move_x, move_y): rolled about world y by the x movement, then about world x
// by the y movement; the matrix becomes the pure rotation
KFL_METHOD(ZModelSphere, ZModels, rotate_vector, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value k = f["radius"_v] * 1.57079632679;
  kfl::Value q = f["quaternion"_v];
  f.call_on(f.call_on(q, "rotate_worldy"_v, a[0] * k), "rotate_worldx"_v, a[1] * k);
  f["matrix"_v] = f.call_on(q, "to_matrix"_v);
  return f.ret();
}

// create_vertex_buffer(transform): the sphere around the origin, 12 steps
KFL_METHOD(ZModelSphere, ZModels, create_vertex_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value r = f["radius"_v];
  kfl::Value col = f["col"_v];
  kfl::Value vbuff =
      f.script(kfl_Script_vertex_buffer_create_ellipsoid, 0.0, 0.0, 0.0, r, r, r, f["sprite"_v],
               f["hrepeat"_v], f["vrepeat"_v], 12.0, f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vbuff;
  return f.ret_self();
}

// write_to_buffer(buffer, transform): the writer's own step count, over frame subimg
KFL_METHOD(ZModelSphere, ZModels, write_to_buffer, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value r = f["radius"_v];
  kfl::Value col = f["col"_v];
  f.script(kfl_Script_buffer_write_ellipsoid, a[0], -r, -r, -r, r, r, r, f["sprite"_v],
                 f["subimg"_v], f["hrepeat"_v], f["vrepeat"_v], kfl::undefined(),
                 f.get(col, "bgr"_v), f.get(col, "a"_v), a[1]);
  return f.ret();
}

// ZModelSphere(sphere_radius = 1, sprite = -1, subimg = 0, matrix = scr_matrix_build(),
//              colour = c_white, alpha = 1, hrepeat = 1, vrepeat = 1)
KFL_CONSTRUCTOR(ZModelSphere, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& sphere_radius = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
  kfl::Value& matrix = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value& hrepeat = a[6];
  kfl::Value& vrepeat = a[7];
  a.default_to(0, 1.0);
  a.default_to(1, -1.0);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  a.default_to(6, 1.0);
  a.default_to(7, 1.0);
  f.script(kfl_Script_ZModelShape, sprite, subimg, matrix, colour, alpha, hrepeat, vrepeat, 5.0);
  f.inherit();
  f.bind_methods();
  f["radius"_v] = sphere_radius;
  f["quaternion"_v] = f.make(kfl_Script_Quaternion_code);
  return f.ret();
}

// ---------------------------------------------------------------- ZModelSurface

// create_vertex_buffer(transform): one quad of the surface's size, its bottom edge through the
// origin; an owned predecessor is deleted (the buffer model's own clean-up: the surface stays)
KFL_METHOD(ZModelSurface, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  if (!kfl::truthy(f["is_vbuff_shared"_v])) f.script(ZModelBuffer_cleanup);
  f["vertex_buffer"_v] = f.builtin("vertex_create_buffer"_b);
  f.builtin("vertex_begin"_b, f["vertex_buffer"_v], f.global("render_vertex_format"_v));
  kfl::Value col = f["col"_v];
  f.script(kfl_Script_vertex_buffer_write_quad_center, f["vertex_buffer"_v], f["width"_v],
           f["height"_v], 0.0, -f["hh"_v], 0.0, f.get(col, "bgr"_v), f.get(col, "a"_v), a[0]);
  f.builtin("vertex_end"_b, f["vertex_buffer"_v]);
  f.builtin("vertex_freeze"_b, f["vertex_buffer"_v]);
  return f.ret_self();
}

// cleanup(force = false): the buffer as the buffer models release it, then the surface
KFL_METHOD(ZModelSurface, ZModels, cleanup, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  if (kfl::truthy(f.script(kfl_Script_vertex_buffer_exists, f["vertex_buffer"_v])) &&
            (!kfl::truthy(f["is_vbuff_shared"_v]) || kfl::truthy(a[0]))) {
    f.builtin("vertex_delete_buffer"_b, f["vertex_buffer"_v]);
    // ruling 22.1: -1 after the delete
    f["vertex_buffer"_v] = -1.0;
  }
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface"_v]))) {
    f.builtin("surface_free"_b, f["surface"_v]);
  }
  f["surface"_v] = -1.0;
  return f.ret();
}

// set_surface_size(new_width, new_height): only a surface that exists; the quad keeps its size
KFL_METHOD(ZModelSurface, ZModels, set_surface_size, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!(kfl::gt(a[0], 0.0) && kfl::gt(a[1], 0.0))) {
    kfl::throw_value("ERROR ZModelSurface.set_surface_size: Surface dimensions must not be zero: "_s +
                     f.builtin("string"_b, a[0]) + "x"_s + f.builtin("string"_b, a[1]));
  }
  if (!kfl::truthy(f.builtin("surface_exists"_b, f["surface"_v]))) return f.ret(false);
  f["width"_v] = a[0];
  f["height"_v] = a[1];
  f["hw"_v] = a[0] * 0.5;
  f["hh"_v] = a[1] * 0.5;
  f.builtin("surface_resize"_b, f["surface"_v], a[0], a[1]);
  return f.ret(true);
}

// Serves: ZModelSurface.draw_to_surface, ZModelSurface.draw_to_surface_centered.
// The surface made or kept, the picture drawn from the anchor (anchor_x, anchor_y), the
// surface's texture taken again: it may be a new surface.
static void ZModelSurface_fill(kfl::Frame& f, kfl::Ref draw_function, kfl::Ref anchor_x,
                               kfl::Ref anchor_y) {
  f["surface"_v] = f.script(kfl_Script_scr_surface_init, f["surface"_v], f["width"_v],
                                    f["height"_v], kfl::undefined());
  f.call(draw_function, anchor_x, anchor_y);
  f.builtin("surface_reset_target"_b);
  f["texture"_v] = f.builtin("surface_get_texture"_b, f["surface"_v]);
  f["tex_w"_v] = f.builtin("texture_get_texel_width"_b, f["texture"_v]);
  f["tex_h"_v] = f.builtin("texture_get_texel_height"_b, f["texture"_v]);
}

// draw_to_surface(draw_function): anchored at the middle of the bottom edge
KFL_METHOD(ZModelSurface, ZModels, draw_to_surface, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  ZModelSurface_fill(f, a[0], f["hw"_v], f["height"_v]);
  return f.ret();
}

// draw_to_surface_centered(draw_function): anchored at the centre
KFL_METHOD(ZModelSurface, ZModels, draw_to_surface_centered, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  ZModelSurface_fill(f, a[0], f["hw"_v], f["hh"_v]);
  return f.ret();
}

// draw_centered(reset_matrix = true): the quad's centre on the model's position; the shift is
// written through a local that holds the model's array (copy-on-write decides whose it is)
KFL_METHOD(ZModelSurface, ZModels, draw_centered, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  kfl::Value m = f["matrix"_v];
  kfl::set_at(m, 13, kfl::at(m, 13) + f["hh"_v]);
  f.builtin("matrix_set"_b, 2.0, m);
  f.builtin("vertex_submit"_b, f["vertex_buffer"_v], f["primitive"_v], f["texture"_v]);
  if (kfl::truthy(a[0])) f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// ZModelSurface(surface_width, surface_height, matrix = scr_matrix_build(), colour = c_white,
//               alpha = 1): neither the surface nor the quad is made yet
KFL_CONSTRUCTOR(ZModelSurface, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& surface_width = a[0];
  kfl::Value& surface_height = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& colour = a[3];
  kfl::Value& alpha = a[4];
  a.default_to(2, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(3, 16777215.0);
  a.default_to(4, 1.0);
  f.script(kfl_Script_ZModelBuffer, kfl::undefined(), kfl::undefined(), matrix, colour, alpha, 4.0);
  f.inherit();
  f.bind_methods();
  f["width"_v] = surface_width;
  f["height"_v] = surface_height;
  f["hw"_v] = surface_width * 0.5;
  f["hh"_v] = surface_height * 0.5;
  f["surface"_v] = -1.0;
  f["texture"_v] = f.game_variable("pointer_null"_v);
  f["tex_w"_v] = 0.0;
  f["tex_h"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelObj

// create_vertex_buffer(transform): the OBJ file through the vertex-buffer reader, its uvs on the
// sprite's frame 0; the reader's error keeps the buffer held before
KFL_METHOD(ZModelObj, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value vbuff = f.script(kfl_Script_vertex_buffer_create_obj, f["filename"_v],
                              f["do_load_mtl"_v], f.get(f["col"_v], "bgr"_v),
                              f["sprite"_v], a[0]);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vbuff;
  return f.ret_self();
}

// write_to_buffer(buffer, transform): the file's corners as a model buffer with its own header,
// appended behind the buffer's header
KFL_METHOD(ZModelObj, ZModels, write_to_buffer, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value model = f.script(kfl_Script_buffer_create_obj, f["filename"_v], f["do_load_mtl"_v],
                              f.get(f["col"_v], "bgr"_v));
  f.script(kfl_Script_buffer_update_metadata, model, false, true);
  if (!kfl::is_undefined(a[1])) f.script(kfl_Script_buffer_transform, model, a[1]);
  f.script(kfl_Script_buffer_update_metadata, a[0], kfl::undefined(), kfl::undefined());
  f.script(kfl_Script_buffer_combine_ext, a[0], model);
  return f.ret();
}

// ZModelObj(filename, sprite = -1, subimg = 0, matrix = scr_matrix_build(), colour = c_white,
//           alpha = 1, do_load_mtl = false): the file is read when geometry is asked for
KFL_CONSTRUCTOR(ZModelObj, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& filename = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
  kfl::Value& matrix = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  kfl::Value& do_load_mtl = a[6];
  a.default_to(1, -1.0);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.script(kfl_Script_scr_matrix_build); });
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  a.default_to(6, false);
  f.script(kfl_Script_ZModelBuffer, sprite, subimg, matrix, colour, alpha, 4.0);
  f.inherit();
  f.bind_methods();
  f.builtin("show_debug_message"_b, "Creating ZModelObj..."_s);
  f["filename"_v] = filename;
  f["do_load_mtl"_v] = do_load_mtl;
  return f.ret();
}

// ---------------------------------------------------------------- ZModelD3D

// create_vertex_buffer(transform): the d3d text model, frozen
KFL_METHOD(ZModelD3D, ZModels, create_vertex_buffer, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value vbuff = f.script(kfl_Script_vertex_buffer_create_d3d, f["filename"_v], a[0]);
  // ruling 22.1: a create deletes an owned, unshared predecessor
  ZModelBuffer_drop_owned(f, self);
  f["vertex_buffer"_v] = vbuff;
  return f.ret_self();
}

// ZModelD3D(filename, sprite = -1, subimg = 0, matrix = scr_matrix_build()): always white
KFL_CONSTRUCTOR(ZModelD3D, ZModels) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& filename = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& subimg = a[2];
  kfl::Value& matrix = a[3];
  a.default_to(1, -1.0);
  a.default_to(2, 0.0);
  a.default_to(3, [&] { return f.script(kfl_Script_scr_matrix_build); });
  f.script(kfl_Script_ZModelBuffer, sprite, subimg, matrix, kfl::undefined(), kfl::undefined(), 4.0);
  f.inherit();
  f.bind_methods();
  f["filename"_v] = filename;
  return f.ret();
}
