// The script file "Renderer": the level's renderer (vertex-buffer cache shared per sprite frame,
// render queue, static batches frozen at load, GPU state for 3D) and its static batches.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_reset);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_vertex_buffer_exists);
KFL_DECLARE(kfl_Script_RenderBuffer);

KFL_FILE(Renderer)

// The names the debug text gives GPU modes; values outside a table are "unknown".
struct RendererModeName {
  double value;
  kfl::Str& name;
};

static kfl::Value Renderer_mode_name(kfl::Ref value, const RendererModeName* table, int count) {
  for (int i = 0; i < count; ++i)
    if (kfl::eq(value, table[i].value)) return kfl::Value(table[i].name);
  return kfl::Value("unknown"_s);
}

// ---------------------------------------------------------------- Renderer

// render_build_fidelity(): one world offset per pass, i / fidelity up in z
KFL_METHOD(Renderer, Renderer, render_build_fidelity, 1) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::lt(f.builtin("array_length"_b, f["fidelity_matrix"_v]), f["fidelity"_v])) return f.ret();
  kfl::Value step = 1.0 / f["fidelity"_v];
  kfl::Value n = f.builtin("round"_b, f["fidelity"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.set_elem(self, "fidelity_matrix"_v, kfl::to_int(i),
                     f.builtin("matrix_build"_b, 0.0, 0.0, step * i, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  }
  return f.ret();
}

// render_buffer_maps(): every batch once, in array order
KFL_METHOD(Renderer, Renderer, render_buffer_maps, 2) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["renderbuffers"_v])); ++i) {
    f.call_on(f.get_elem(self, "renderbuffers"_v, kfl::to_int(i)), "draw"_v);
  }
  return f.ret();
}

// add_vbuff(vbuff, key): the first buffer under a key stays
KFL_METHOD(Renderer, Renderer, add_vbuff, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("struct_exists"_b, f["vbuff_map"_v], a[1]))) {
    f.builtin("show_debug_message"_b,
              "WARN Renderer.add_vbuff: Model for lookup key already exists: "_s + f.builtin("string"_b, a[1]));
    return f.ret(false);
  }
  f.builtin("struct_set"_b, f["vbuff_map"_v], a[1], a[0]);
  return f.ret(true);
}

// vbuff_exists(key)
KFL_METHOD(Renderer, Renderer, vbuff_exists, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_exists"_b, f["vbuff_map"_v], a[0]));
}

// create_vbuff_lookup_key(sprite, subimg = 0): frames of 1024 and above meet the next sprite's
KFL_METHOD(Renderer, Renderer, create_vbuff_lookup_key, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  return f.ret(f.builtin("string"_b, 1024.0 * f.builtin("real"_b, a[0]) + a[1]));
}

// get_vbuff(key): undefined when the cache has none
KFL_METHOD(Renderer, Renderer, get_vbuff, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["vbuff_map"_v], a[0]));
}

// pipeline_load(): every batch's bytes become a frozen vertex buffer; the batches become an array
KFL_METHOD(Renderer, Renderer, pipeline_load, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Value vf = f.global("render_vertex_format"_v);
  f.call_on(self, "render_build_fidelity"_v);
  kfl::Value names = f.builtin("struct_get_names"_b, f["renderbuffers"_v]);
  kfl::Value loaded = f.array();
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    kfl::Value rb = f.builtin("struct_get"_b, f["renderbuffers"_v], kfl::at(names, kfl::to_int(i)));
    f.set(rb, "vertex_buffer"_v, f.builtin("vertex_create_buffer_from_buffer"_b, f.get(rb, "buffer"_v), vf));
    f.builtin("buffer_delete"_b, f.get(rb, "buffer"_v));
    f.set(rb, "buffer"_v, -1.0);
    f.builtin("vertex_freeze"_b, f.get(rb, "vertex_buffer"_v));
    f.builtin("array_push"_b, loaded, rb);
  }
  f["renderbuffers"_v] = loaded;
  f["is_loaded"_v] = true;
  return f.ret();
}

// Serves: Renderer.cleanup.
// The live vertex buffers of the cache are deleted: no queued model holds them any more, and
// dropping the cache alone would lose them.
static void Renderer_delete_cached(kfl::Frame& f) {
  kfl::Value map = f["vbuff_map"_v];
  kfl::Value keys = f.builtin("struct_get_names"_b, map);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, keys)); ++i) {
    kfl::Value vbuff = f.builtin("struct_get"_b, map, kfl::at(keys, kfl::to_int(i)));
    if (kfl::truthy(f.script(kfl_Script_vertex_buffer_exists, vbuff))) f.builtin("vertex_delete_buffer"_b, vbuff);
  }
}

// The empty cache of cleanup.
KFL_METHOD_LITERAL(Renderer, Renderer, 8, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// cleanup(): room end once more, the lighting's own clean-up, an empty cache; the map of the
// GPU state of before goes too (each level start makes a renderer, which would leak one map).
// The 3D lighting controller a lit renderer holds keeps only collected structs and has no
// clean-up of its own: a controller is cleaned up when it has one.
KFL_METHOD(Renderer, Renderer, cleanup, 8) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "pipeline_roomend"_v);
  if (kfl::truthy(f.builtin("ds_exists"_b, f["default_state"_v], kfl::enums::ds_type_map))) {
    f.builtin("ds_map_destroy"_b, f["default_state"_v]);
  }
  if (kfl::truthy(f["enable_lighting"_v]) &&
            kfl::truthy(f.builtin("struct_exists"_b, f["lighting_controller"_v], "cleanup"_s))) {
    f.call_on(f["lighting_controller"_v], "cleanup"_v);
  }
  // ruling 22.1: cleanup deletes the live cached buffers
  Renderer_delete_cached(f);
  f["vbuff_map"_v] = f.literal(Renderer_literal_1_code, "___struct___1"_v);
  return f.ret();
}

// pipeline_roomend(): forced clean-up of every queued model, the batches released, the GPU
// state of before
KFL_METHOD(Renderer, Renderer, pipeline_roomend, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value keys = f.builtin("struct_get_names"_b, f["render_queue"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, keys)); ++i) {
    kfl::Value key = kfl::at(keys, kfl::to_int(i));
    f.call_on(f.builtin("struct_get"_b, f["render_queue"_v], key), "cleanup"_v, true);
    f.builtin("struct_remove"_b, f["render_queue"_v], key);
  }
  if (kfl::truthy(f.builtin("is_array"_b, f["renderbuffers"_v]))) {
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["renderbuffers"_v])); ++i) {
      f.call_on(f.get_elem(self, "renderbuffers"_v, kfl::to_int(i)), "cleanup"_v);
    }
  } else if (kfl::truthy(f.builtin("is_struct"_b, f["renderbuffers"_v]))) {
    kfl::Value names = f.builtin("struct_get_names"_b, f["renderbuffers"_v]);
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
      kfl::Value name = kfl::at(names, kfl::to_int(i));
      f.call_on(f.builtin("struct_get"_b, f["renderbuffers"_v], name), "cleanup"_v);
      f.builtin("struct_remove"_b, f["renderbuffers"_v], name);
    }
  }
  f.builtin("gpu_set_state"_b, f["default_state"_v]);
  return f.ret();
}

// draw(): the batches in fidelity passes, then the queue under one shader and one matrix reset
KFL_METHOD(Renderer, Renderer, draw, 10) {
  kfl::Frame f(code, self, other, result);
  if (kfl::gt(f["fidelity"_v], 1.0)) {
    for (kfl::Value i = 0.0; kfl::le(i + 1.0, f["fidelity"_v]); ++i) {
      f.builtin("matrix_set"_b, 2.0, f.get_elem(self, "fidelity_matrix"_v, kfl::to_int(i)));
      f.call_on(self, "render_buffer_maps"_v);
    }
  } else {
    f.call_on(self, "render_buffer_maps"_v);
  }
  f.builtin("shader_set"_b, kfl::asset::sh_world);
  kfl::Value keys = f.builtin("struct_get_names"_b, f["render_queue"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, keys)); ++i) {
    f.call_on(f.builtin("struct_get"_b, f["render_queue"_v], kfl::at(keys, kfl::to_int(i))), "draw"_v,
                    false);
  }
  f.builtin("shader_reset"_b);
  f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// model_add(model): its buffer built (a failure only logged), then queued once under its key
KFL_METHOD(Renderer, Renderer, model_add, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Try t;
  try {
    f.call_on(a[0], "create_vertex_buffer"_v);
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    f.builtin("show_debug_message"_b,
              "WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist for given ZModel "_s +
                  f.builtin("string"_b, e));
  }
  f.set(a[0], "is_in_render_queue"_v, true);
  f.builtin("struct_set"_b, f["render_queue"_v], "ZMODEL"_s + f.builtin("string"_b, f.builtin("ptr"_b, a[0])),
            a[0]);
  return f.ret();
}

// model_add_static(model, buffer_name): the model's vertices, placed by its matrix, into a batch
KFL_METHOD(Renderer, Renderer, model_add_static, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value rb = f.builtin("struct_get"_b, f["renderbuffers"_v], a[1]);
  f.call_on(a[0], "write_to_buffer"_v, f.get(rb, "buffer"_v), f.get(a[0], "matrix"_v));
  return f.ret();
}

// model_remove(model): whether it was queued
KFL_METHOD(Renderer, Renderer, model_remove, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value key = "ZMODEL"_s + f.builtin("string"_b, f.builtin("ptr"_b, a[0]));
  if (kfl::truthy(f.builtin("struct_exists"_b, f["render_queue"_v], key))) {
    f.set(a[0], "is_in_render_queue"_v, false);
    f.builtin("struct_remove"_b, f["render_queue"_v], key);
    return f.ret(true);
  }
  return f.ret(false);
}

// draw_sprite_3d_ext(sprite, subimg = 0, pos_x, pos_y, pos_z, rot_x = 0, rot_y = 0, rot_z = 0,
//                    scale_x = 1, scale_y = 1, scale_z = 1, colour = c_white, alpha = 1,
//                    skip_rotation = true, apply_lighting = false)
KFL_METHOD(Renderer, Renderer, draw_sprite_3d_ext, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 15);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& pos_x = a[2];
  kfl::Value& pos_y = a[3];
  kfl::Value& pos_z = a[4];
  kfl::Value& rot_x = a[5];
  kfl::Value& rot_y = a[6];
  kfl::Value& rot_z = a[7];
  kfl::Value& scale_x = a[8];
  kfl::Value& scale_y = a[9];
  kfl::Value& scale_z = a[10];
  kfl::Value& colour = a[11];
  kfl::Value& alpha = a[12];
  kfl::Value& skip_rotation = a[13];
  kfl::Value& apply_lighting = a[14];
  a.default_to(1, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 0.0);
  a.default_to(7, 0.0);
  a.default_to(8, 1.0);
  a.default_to(9, 1.0);
  a.default_to(10, 1.0);
  a.default_to(11, 16777215.0);
  a.default_to(12, 1.0);
  a.default_to(13, true);
  a.default_to(14, false);
  kfl::Value matrix;
  if (kfl::truthy(skip_rotation)) {
    matrix = f.builtin("matrix_build"_b, pos_x, pos_y, pos_z, 0.0, 0.0, 0.0, scale_x, scale_y, scale_z);
  } else {
    matrix = f.script(kfl_Script_scr_matrix_build, pos_x, pos_y, pos_z, rot_x, rot_y, rot_z, scale_x, scale_y, scale_z);
  }
  f.builtin("matrix_set"_b, 2.0, matrix);
  if (kfl::truthy(f["enable_lighting"_v]) && kfl::truthy(apply_lighting)) {
    colour = f.call_on(f["lighting_controller"_v], "calculate_sprite_lighting"_v, pos_x, pos_y, pos_z, colour);
  }
  if (kfl::truthy(skip_rotation)) {
    f.builtin("shader_set"_b, kfl::asset::sh_sprite_3d_flat);
  } else {
    f.builtin("shader_set"_b, kfl::asset::sh_world);
  }
  f.builtin("draw_sprite_ext"_b, sprite, subimg, 0.0, 0.0, f.builtin("sign"_b, scale_x), f.builtin("sign"_b, scale_y), 0.0, colour,
            alpha);
  f.builtin("shader_reset"_b);
  f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// function() { lighting_controller.lighting_shader_set(); }: a lit batch's uniform function
KFL_METHOD_ANON(Renderer, Renderer, render_buffer_create, lighting_uniforms, 15) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["lighting_controller"_v], "lighting_shader_set"_v);
  return f.ret();
}

// render_buffer_create(buffer_name, texture_group = "Default", shader, uniform_function, matrix,
//                      use_texture = true, primitive_type)
KFL_METHOD(Renderer, Renderer, render_buffer_create, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& buffer_name = a[0];
  kfl::Value& texture_group = a[1];
  kfl::Value& shader = a[2];
  kfl::Value& uniform_function = a[3];
  kfl::Value& matrix = a[4];
  kfl::Value& use_texture = a[5];
  kfl::Value& primitive_type = a[6];
  a.default_to(1, "Default"_s);
  a.default_to(5, true);
  if (kfl::truthy(f.builtin("is_array"_b, f["renderbuffers"_v]))) {
    kfl::throw_value(
        "ERROR in Renderer.render_buffer_create: The pipeline is already loaded, you cannot create a new RenderBuffer!"_s);
  }
  if (!kfl::truthy(f.builtin("is_string"_b, buffer_name)) ||
            kfl::truthy(f.builtin("struct_exists"_b, f["renderbuffers"_v], buffer_name))) {
    kfl::throw_value("ERROR in Renderer.render_buffer_create: Invalid name provided for render buffer!"_s);
  }
  if (kfl::is_undefined(shader)) {
    if (kfl::truthy(f["enable_lighting"_v])) {
      shader = f.get(f["lighting_controller"_v], "shader"_v);
      uniform_function = f.local_function(Renderer_render_buffer_create_lighting_uniforms);
    } else {
      shader = kfl::asset::sh_world;
    }
  }
  kfl::Value group;
  if (kfl::truthy(use_texture)) {
    group = texture_group;
  }
  kfl::Value rb = f.make(kfl_Script_RenderBuffer_code, group, shader, uniform_function, matrix, primitive_type);
  f.builtin("struct_set"_b, f["renderbuffers"_v], buffer_name, rb);
  return f.ret(rb);
}

// render_buffer_get(buffer_name): valid before the pipeline is loaded
KFL_METHOD(Renderer, Renderer, render_buffer_get, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["renderbuffers"_v], a[0]));
}

// get_debug_text(): seven lines, each after a line break
KFL_METHOD_COLD(Renderer, Renderer, get_debug_text, 17) {
  kfl::Frame f(code, self, other, result);
  static const RendererModeName culls[] = {{0, "cull_noculling"_s}, {1, "cull_clockwise"_s}, {2, "cull_counterclockwise"_s}};
  static const RendererModeName blends[] = {{0, "bm_normal"_s},         {1, "bm_add"_s},           {2, "bm_one"_s},
                                    {3, "bm_subtract"_s},       {4, "bm_inv_src_color"_s}, {5, "bm_src_alpha"_s},
                                    {6, "bm_inv_src_alpha"_s},  {7, "bm_dest_alpha"_s},    {8, "bm_inv_dest_alpha"_s},
                                    {9, "bm_dest_color"_s},     {11, "bm_src_alpha_sat"_s}};
  kfl::Value cull = Renderer_mode_name(f.builtin("gpu_get_cullmode"_b), culls, 3);
  // ruling 22.4: a blend mode of no name (-1) prints "unknown"
  kfl::Value blend = Renderer_mode_name(f.builtin("gpu_get_blendmode"_b), blends, 11);
  kfl::Value alpha = f.script(kfl_Script_scr_bool_to_string, f.builtin("gpu_get_alphatestenable"_b));
  kfl::Value zwrite = f.script(kfl_Script_scr_bool_to_string, f.builtin("gpu_get_zwriteenable"_b));
  kfl::Value ztest = f.script(kfl_Script_scr_bool_to_string, f.builtin("gpu_get_ztestenable"_b));
  kfl::Value text = ""_s;
  text += "\nCull mode: "_s + cull;
  text += "\nBlend mode: "_s + blend;
  text += "\nAlpha test enable: "_s + alpha;
  text += "\nZ write/test enable: "_s + zwrite + "/"_s + ztest;
  text += "\nRender queue models: "_s + f.builtin("string"_b, f.builtin("struct_names_count"_b, f["render_queue"_v]));
  text += "\nNum Vert. Buff.: "_s + f.builtin("string"_b, f.builtin("struct_names_count"_b, f["vbuff_map"_v]));
  text += "\nApp. surf. enabled: "_s +
                f.script(kfl_Script_scr_bool_to_string, f.builtin("application_surface_is_enabled"_b));
  return f.ret(text);
}

// The empty structs of the constructor: render_queue, renderbuffers, vbuff_map.
KFL_CTOR_LITERAL(Renderer, Renderer, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(Renderer, Renderer, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(Renderer, Renderer, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// Renderer(fidelity = 1, enable_lighting = true, force_draw_depth = true): the GPU state it
// found is kept for room end, then 3D drawing is set up
KFL_CONSTRUCTOR(Renderer, Renderer) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& fidelity = a[0];
  kfl::Value& enable_lighting = a[1];
  kfl::Value& force_draw_depth = a[2];
  a.default_to(0, 1.0);
  a.default_to(1, true);
  a.default_to(2, true);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["fidelity"_v] = fidelity;
  f["enable_lighting"_v] = enable_lighting;
  f["fidelity_matrix"_v] = f.array();
  if (kfl::truthy(enable_lighting)) {
    f["lighting_controller"_v] = f.make(f.global("LightingController3D"_v));
  } else {
    f["lighting_controller"_v] = kfl::undefined();
  }
  f["is_loaded"_v] = false;
  f["render_queue"_v] = f.literal(Renderer_literal_2_code, "___struct___2"_v);
  f["default_state"_v] = f.builtin("gpu_get_state"_b);
  f["renderbuffers"_v] = f.literal(Renderer_literal_3_code, "___struct___3"_v);
  f["vbuff_map"_v] = f.literal(Renderer_literal_4_code, "___struct___4"_v);
  f.builtin("layer_force_draw_depth"_b, force_draw_depth, 0.0);
  f.builtin("gpu_set_alphatestenable"_b, true);
  f.builtin("gpu_set_zwriteenable"_b, true);
  f.builtin("gpu_set_ztestenable"_b, true);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);
  f.builtin("gpu_set_cullmode"_b, 0.0);
  f.builtin("display_reset"_b, 0.0, true);
  f.call_on(self, "render_build_fidelity"_v);
  return f.ret();
}

// ---------------------------------------------------------------- RenderBuffer

// cleanup(): only the handles still held; each is dropped as it goes
KFL_METHOD(RenderBuffer, Renderer, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("buffer_exists"_b, f["buffer"_v]))) {
    f.builtin("buffer_delete"_b, f["buffer"_v]);
    f["buffer"_v] = -1.0;
  }
  if (kfl::truthy(f.script(kfl_Script_vertex_buffer_exists, f["vertex_buffer"_v]))) {
    f.builtin("vertex_delete_buffer"_b, f["vertex_buffer"_v]);
    f["vertex_buffer"_v] = -1.0;
  }
  f["tex_ref"_v] = -1.0;
  return f.ret();
}

// draw(): one submit, with the batch's shader and uniforms and its matrix around it when set
KFL_METHOD(RenderBuffer, Renderer, draw, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value has_shader = !kfl::is_undefined(f["shader"_v]);
  kfl::Value has_matrix = !kfl::is_undefined(f["matrix"_v]);
  if (kfl::truthy(has_shader)) {
    f.builtin("shader_set"_b, f["shader"_v]);
    if (!kfl::is_undefined(f["uniform_function"_v])) f.call(f["uniform_function"_v]);
  }
  if (kfl::truthy(has_matrix)) {
    f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
    f.builtin("vertex_submit"_b, f["vertex_buffer"_v], f["primitive_type"_v], f["tex_ref"_v]);
    f.script(kfl_Script_scr_matrix_reset);
  } else {
    f.builtin("vertex_submit"_b, f["vertex_buffer"_v], f["primitive_type"_v], f["tex_ref"_v]);
  }
  if (kfl::truthy(has_shader)) f.builtin("shader_reset"_b);
  return f.ret();
}

// RenderBuffer(texture_group, shader, uniform_function, matrix, primitive_type = pr_trianglelist):
// a texture group must have exactly one page
KFL_CONSTRUCTOR(RenderBuffer, Renderer) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& texture_group = a[0];
  kfl::Value& shader = a[1];
  kfl::Value& uniform_function = a[2];
  kfl::Value& matrix = a[3];
  kfl::Value& primitive_type = a[4];
  a.default_to(4, kfl::enums::pr_trianglelist);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["buffer"_v] = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_grow, 1.0);
  f["vertex_buffer"_v] = -1.0;
  f["shader"_v] = shader;
  f["matrix"_v] = matrix;
  f["primitive_type"_v] = primitive_type;
  f["uniform_function"_v] = uniform_function;
  if (!kfl::is_undefined(texture_group)) {
    kfl::Value pages = f.builtin("texturegroup_get_textures"_b, texture_group);
    kfl::Value n = f.builtin("array_length"_b, pages);
    if (kfl::gt(n, 0.0) && !kfl::gt(n, 1.0)) {
      f["tex_ref"_v] = f.builtin("array_first"_b, pages);
    } else {
      // The refused batch is never referenced: its byte buffer goes with it.
      f.builtin("buffer_delete"_b, f["buffer"_v]);
      f["buffer"_v] = -1.0;
      kfl::throw_value("ERROR RenderBuffer: Zero or more than one texture page found: "_s + f.builtin("string"_b, n));
    }
  } else {
    f["tex_ref"_v] = -1.0;
  }
  return f.ret();
}
