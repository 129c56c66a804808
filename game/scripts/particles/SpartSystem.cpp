// The script file "SpartSystem": the registry of the shader particles (SpartController) and the
// particle systems (SpartSystem). A particle lives only as an index in a shared vertex batch; the
// shaders compute it from the uniforms that types and emitters upload, so the CPU side keeps
// names, batches, the uniform handle table and the emitter pair lists.
#include "game/scripts/foundation/enums.h"
#include "game/scripts/particles/SpartUniform.h"
#include "game/support/kfl.h"

KFL_FILE(SpartSystem)

// ---------------------------------------------------------------- SpartController

// The uniform names by slot (SpartUniform.h).
static const kfl::Str* const kSpartUniformNames[kfl::enums::SpartUniform::count] = {
    &"u_batchInd"_s,        &"u_partNum"_s,          &"u_EmStartMat"_s,       &"u_EmEndMat"_s,
    &"u_EmLifeSpan"_s,      &"u_EmShapeDistrBurst"_s, &"u_EmID"_s,            &"u_EmPtsPerStep"_s,
    &"u_EmTimeAlive"_s,     &"u_EmSector"_s,         &"u_EmMeshOffset"_s,     &"u_PtSprOrig"_s,
    &"u_PtSprSettings"_s,   &"u_PtLife"_s,           &"u_PtSize"_s,           &"u_PtSizeClamp"_s,
    &"u_PtAngle"_s,         &"u_PtAngleRel"_s,       &"u_PtSpd"_s,            &"u_PtDir"_s,
    &"u_PtDirRadial"_s,     &"u_PtGravVec"_s,        &"u_PtCol"_s,            &"u_PtColType"_s,
    &"u_parPtLife"_s,       &"u_parPtSpd"_s,         &"u_parPtDir"_s,         &"u_parPtGravVec"_s,
    &"u_parPtDirRadial"_s,  &"u_parPtSpawnNum"_s,    &"u_PtMeshRotAxis"_s,    &"u_PtMeshAmbientCol"_s,
    &"u_PtMeshLightCol"_s,  &"u_PtMeshLightDir"_s,   &"u_step"_s,             &"u_PtAlphaTestRef"_s,
};

// add_system(system, name): the system builds or shares its batches, then is stored by name
KFL_METHOD(SpartController, SpartSystem, add_system, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(a[0], "update_vbuffs"_v, f["spart_format"_v], f["vertex_batch_map"_v]);
  f.builtin("struct_set"_b, f["system_map"_v], a[1], a[0]);
  f.builtin("show_debug_message"_b,
            "INFO SpartController.add_system: Added a new particle system with name \""_s + f.builtin("string"_b, a[1]) +
                "\""_s);
  return f.ret();
}

// remove_system(name): the entry goes (after its own clean-up, when it has one); false when
// there is none
KFL_METHOD(SpartController, SpartSystem, remove_system, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("struct_exists"_b, f["system_map"_v], a[0]))) {
    kfl::Value system = f.builtin("struct_get"_b, f["system_map"_v], a[0]);
    // ruling 24.1: clean-up only when the system has one
    if (kfl::truthy(f.builtin("is_struct"_b, system)) && kfl::truthy(f.builtin("struct_exists"_b, system, "cleanup"_s))) {
      f.call_on(system, "cleanup"_v);
    }
    f.builtin("struct_remove"_b, f["system_map"_v], a[0]);
    f.builtin("show_debug_message"_b,
              "INFO SpartController: Removed particle system with name: "_s + f.builtin("string"_b, a[0]));
    return f.ret(true);
  }
  return f.ret(false);
}

// add_parttype(type, name)
KFL_METHOD(SpartController, SpartSystem, add_parttype, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("struct_set"_b, f["parttype_map"_v], a[1], a[0]);
  return f.ret();
}

// get_parttype(name)
KFL_METHOD(SpartController, SpartSystem, get_parttype, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["parttype_map"_v], a[0]));
}

// get_system(name)
KFL_METHOD(SpartController, SpartSystem, get_system, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["system_map"_v], a[0]));
}

// destroy_parttype(name): the entry goes, the type itself is untouched
KFL_METHOD(SpartController, SpartSystem, destroy_parttype, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("struct_exists"_b, f["parttype_map"_v], a[0]))) {
    f.builtin("struct_remove"_b, f["parttype_map"_v], a[0]);
    f.builtin("show_debug_message"_b, "SpartController removed particle with name "_s + f.builtin("string"_b, a[0]));
    return f.ret(true);
  }
  return f.ret(false);
}

// add_particle_sprite(sprite, width, height, frames): every frame side by side in one strip
// whose sides are powers of two, drawn once per game sprite
KFL_METHOD(SpartController, SpartSystem, add_particle_sprite, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& sprite_ = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  kfl::Value& frames = a[3];
  a.default_to(1, [&] { return f.builtin("sprite_get_width"_b, sprite_); });
  a.default_to(2, [&] { return f.builtin("sprite_get_height"_b, sprite_); });
  a.default_to(3, [&] { return f.builtin("sprite_get_number"_b, sprite_); });
  if (kfl::truthy(f.builtin("struct_exists"_b, f["sprite_map"_v], sprite_))) {
    return f.ret(f.builtin("struct_get"_b, f["sprite_map"_v], sprite_));
  }
  f.builtin("gpu_set_zwriteenable"_b, false);
  f.builtin("gpu_set_blendmode_ext"_b, kfl::enums::bm_one, kfl::enums::bm_zero);
  kfl::Value w = f.builtin("max"_b, 2.0, f.builtin("power"_b, 2.0, f.builtin("round"_b, f.builtin("log2"_b, width * frames))));
  kfl::Value h = f.builtin("max"_b, 2.0, f.builtin("power"_b, 2.0, f.builtin("round"_b, f.builtin("log2"_b, height))));
  kfl::Value surface = f.builtin("surface_create"_b, w, h);
  f.builtin("surface_set_target"_b, surface);
  f.builtin("draw_clear_alpha"_b, 16777215.0, 0.0);
  for (kfl::Value i = 0.0; kfl::lt(i, frames); ++i) {
    f.builtin("draw_sprite_stretched"_b, sprite_, i, i / frames * w, 0.0, w / frames, h);
  }
  f.builtin("surface_reset_target"_b);
  kfl::Value sprite = f.builtin("sprite_create_from_surface"_b, surface, 0.0, 0.0, w, h, false, false, 0.0, 0.0);
  f.builtin("surface_free"_b, surface);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);
  f.builtin("gpu_set_zwriteenable"_b, true);
  f.builtin("show_debug_message"_b, "SpartController added new sprite "_s + f.builtin("sprite_get_name"_b, sprite_));
  f.builtin("struct_set"_b, f["sprite_map"_v], sprite_, sprite);
  return f.ret(sprite);
}

// step(): every system, in the order of the map's names
KFL_METHOD(SpartController, SpartSystem, step, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["system_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    f.call_on(f.builtin("struct_get"_b, f["system_map"_v], kfl::at(names, kfl::to_int(i))), "step"_v);
  }
  return f.ret();
}

// draw(): every system with its own step time, in the same order
KFL_METHOD(SpartController, SpartSystem, draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["system_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    f.call_on(f.builtin("struct_get"_b, f["system_map"_v], kfl::at(names, kfl::to_int(i))), "draw"_v);
  }
  return f.ret();
}

// get_uniform_index(shader): the shader's row, its 36 handles looked up on first asking
KFL_METHOD(SpartController, SpartSystem, get_uniform_index, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("struct_exists"_b, f["shader_uniform_map"_v], a[0]))) {
    return f.ret(f.builtin("struct_get"_b, f["shader_uniform_map"_v], a[0]));
  }
  kfl::Value row = f.builtin("struct_names_count"_b, f["shader_uniform_map"_v]);
  f.builtin("struct_set"_b, f["shader_uniform_map"_v], a[0], row);
  for (int slot = 0; slot < kfl::enums::SpartUniform::count; ++slot) {  // a C++ index over the enum's slots
    if (kfl::le(f.builtin("array_length"_b, f["shader_uniform_grid"_v]), slot)) {
      f.set_elem(self, "shader_uniform_grid"_v, slot, f.array());
    }
    kfl::set_direct(f.get_elem(self, "shader_uniform_grid"_v, slot), kfl::to_int(row),
                          f.builtin("shader_get_uniform"_b, a[0], *kSpartUniformNames[slot]));
  }
  return f.ret(row);
}

// The empty struct literals {} of clear: system_map, sprite_map, vertex_batch_map,
// shader_uniform_map, parttype_map.
KFL_METHOD_LITERAL(SpartController, SpartSystem, 11, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_METHOD_LITERAL(SpartController, SpartSystem, 11, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_METHOD_LITERAL(SpartController, SpartSystem, 11, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_METHOD_LITERAL(SpartController, SpartSystem, 11, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_METHOD_LITERAL(SpartController, SpartSystem, 11, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// clear(): every owned resource but the vertex formats goes, every map is emptied; the systems
// are only dropped
KFL_METHOD(SpartController, SpartSystem, clear, 11) {
  kfl::Frame f(code, self, other, result);
  f["system_map"_v] = f.literal(SpartController_literal_1_code, "___struct___1"_v);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["mesh_list"_v])); ++i) {
    f.builtin("vertex_delete_buffer"_b, f.get_elem(self, "mesh_list"_v, kfl::to_int(i)));
  }
  f.builtin("array_resize"_b, f["mesh_list"_v], 0.0);
  kfl::Value names = f.builtin("struct_get_names"_b, f["sprite_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    kfl::Value sprite = f.builtin("struct_get"_b, f["sprite_map"_v], kfl::at(names, kfl::to_int(i)));
    if (!kfl::is_undefined(sprite)) f.builtin("sprite_delete"_b, sprite);
  }
  f["sprite_map"_v] = f.literal(SpartController_literal_2_code, "___struct___2"_v);
  names = f.builtin("struct_get_names"_b, f["vertex_batch_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    kfl::Value batch = f.builtin("struct_get"_b, f["vertex_batch_map"_v], kfl::at(names, kfl::to_int(i)));
    if (!kfl::is_undefined(batch)) f.builtin("vertex_delete_buffer"_b, batch);
  }
  f["vertex_batch_map"_v] = f.literal(SpartController_literal_3_code, "___struct___3"_v);
  f["shader_uniform_map"_v] = f.literal(SpartController_literal_4_code, "___struct___4"_v);
  f.builtin("array_resize"_b, f["shader_uniform_grid"_v], 0.0);
  f["parttype_map"_v] = f.literal(SpartController_literal_5_code, "___struct___5"_v);
  return f.ret();
}

// cleanup(): clear, then the two vertex formats
KFL_METHOD(SpartController, SpartSystem, cleanup, 12) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "clear"_v);
  f.builtin("vertex_format_delete"_b, f["spart_format"_v]);
  f.builtin("vertex_format_delete"_b, f["spart_mesh_format"_v]);
  return f.ret();
}

// get_debug_text(): counts of the maps and of the emitters over every system (two list entries
// an emitter)
KFL_METHOD_COLD(SpartController, SpartSystem, get_debug_text, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nNum systems: "_s + f.builtin("string"_b, f.builtin("struct_names_count"_b, f["system_map"_v]));
  text += "\nNum sprites: "_s + f.builtin("string"_b, f.builtin("struct_names_count"_b, f["sprite_map"_v]));
  text += "\nNum part types: "_s + f.builtin("string"_b, f.builtin("struct_names_count"_b, f["parttype_map"_v]));
  text += "\nNum meshes: "_s + f.builtin("string"_b, f.builtin("array_length"_b, f["mesh_list"_v]));
  text += "\nNum vert. batches: "_s +
          f.builtin("string"_b, f.builtin("struct_names_count"_b, f["vertex_batch_map"_v]));
  kfl::Value active = 0.0;
  kfl::Value death = 0.0;
  kfl::Value step = 0.0;
  kfl::Value names = f.builtin("struct_get_names"_b, f["system_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    kfl::Value system = f.builtin("struct_get"_b, f["system_map"_v], kfl::at(names, kfl::to_int(i)));
    active += f.builtin("array_length"_b, f.get(system, "active_emitter_list"_v)) / 2.0;
    death += f.builtin("array_length"_b, f.get(system, "death_emitter_list"_v)) / 2.0;
    step += f.builtin("array_length"_b, f.get(system, "step_emitter_list"_v)) / 2.0;
  }
  text += "\nNum active emitters: "_s + f.builtin("string"_b, active);
  text += "\nNum death emitters: "_s + f.builtin("string"_b, death);
  text += "\nNum step emitters: "_s + f.builtin("string"_b, step);
  return f.ret(text);
}

// The empty struct literals {} of the constructor: vertex_batch_map, shader_uniform_map,
// sprite_map, system_map, parttype_map.
KFL_CTOR_LITERAL(SpartController, SpartSystem, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(SpartController, SpartSystem, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(SpartController, SpartSystem, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(SpartController, SpartSystem, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(SpartController, SpartSystem, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// SpartController(): the empty maps and the two vertex formats, a batch vertex of one colour
// element (index bytes and corner) and a mesh vertex of two
KFL_CONSTRUCTOR(SpartController, SpartSystem) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["vertex_batch_map"_v] = f.literal(SpartController_literal_6_code, "___struct___6"_v);
  f["shader_uniform_map"_v] = f.literal(SpartController_literal_7_code, "___struct___7"_v);
  f["shader_uniform_grid"_v] = f.array();
  f["sprite_map"_v] = f.literal(SpartController_literal_8_code, "___struct___8"_v);
  f["system_map"_v] = f.literal(SpartController_literal_9_code, "___struct___9"_v);
  f["mesh_list"_v] = f.array();
  f["parttype_map"_v] = f.literal(SpartController_literal_10_code, "___struct___10"_v);
  f.builtin("vertex_format_begin"_b);
  f.builtin("vertex_format_add_colour"_b);
  f["spart_format"_v] = f.builtin("vertex_format_end"_b);
  f.builtin("vertex_format_begin"_b);
  f.builtin("vertex_format_add_colour"_b);
  f.builtin("vertex_format_add_colour"_b);
  f["spart_mesh_format"_v] = f.builtin("vertex_format_end"_b);
  return f.ret();
}

// ---------------------------------------------------------------- SpartSystem

// The expiry of one emitter, as step and the active pass test it: an emitting one past its life
// span is retired (its pair then holds its dead copy), a dead copy past its time of death is
// destroyed. True when it was destroyed.
// Serves: SpartSystem.step, SpartSystem.draw.
static bool SpartSystem_expire(kfl::Frame& f, kfl::Ref e) {
  if (kfl::eq(f.get(e, "type"_v), 1.0) &&
            kfl::ge(f["time"_v], f.get(e, "creation_time"_v) + f.get(e, "life_span"_v))) {
    f.call_on(e, "retire"_v, true);
  }
  if (kfl::eq(f.get(e, "type"_v), 2.0) && kfl::ge(f["time"_v], f.get(e, "time_of_death"_v))) {
    f.call_on(e, "destroy"_v);
    return true;
  }
  return false;
}

// The six corners of a particle's two triangles.
static constexpr double kSpartCorners[6] = {2, 1, 0, 1, 2, 3};

// clear(): the lists and the batch array emptied; nothing is told or deleted
KFL_METHOD(SpartSystem, SpartSystem, clear, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("array_resize"_b, f["step_emitter_list"_v], 0.0);
  f.builtin("array_resize"_b, f["death_emitter_list"_v], 0.0);
  f.builtin("array_resize"_b, f["active_emitter_list"_v], 0.0);
  f.builtin("array_resize"_b, f["vertex_batch_array"_v], 0.0);
  return f.ret();
}

// update_vbuffs(format, batch_map): one frozen batch per size, shared through the map
// C++ integers: the vertex numbers are split into bytes by whole division
KFL_METHOD(SpartSystem, SpartSystem, update_vbuffs, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["vertex_batch_array"_v] =
        f.builtin("array_create"_b, f.builtin("array_length"_b, f["batch_size_array"_v]));
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["batch_size_array"_v])); ++i) {
    kfl::Value n = f.get_elem(self, "batch_size_array"_v, kfl::to_int(i));
    if (kfl::truthy(f.builtin("struct_exists"_b, a[1], n))) {
      f.set_elem(self, "vertex_batch_array"_v, kfl::to_int(i), f.builtin("struct_get"_b, a[1], n));
      continue;
    }
    kfl::Value buffer = f.builtin("buffer_create"_b, n * 24.0, kfl::enums::buffer_fast, 1.0);
    const int count = kfl::to_int(n);
    for (int j = 0; j < count; ++j) {
      for (double corner : kSpartCorners) {  // C++ numbers: the corners of the C++ table
        f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, j % 256);
        f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, (j / 256) % 256);
        f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, j / 65536);
        f.builtin("buffer_write"_b, buffer, kfl::enums::buffer_u8, corner);
      }
    }
    kfl::Value batch = f.builtin("vertex_create_buffer_from_buffer"_b, buffer, a[0]);
    f.builtin("vertex_freeze"_b, batch);
    f.builtin("buffer_delete"_b, buffer);
    f.set_elem(self, "vertex_batch_array"_v, kfl::to_int(i), batch);
    f.builtin("struct_set"_b, a[1], n, batch);
  }
  return f.ret();
}

// step(): the active pairs from the last, as many visits as there were pairs at the start
// C++ integers: the visits are the whole pairs (length / 2)
KFL_METHOD(SpartSystem, SpartSystem, step, 3) {
  kfl::Frame f(code, self, other, result);
  const int length = kfl::to_int(f.builtin("array_length"_b, f["active_emitter_list"_v]));
  int i = length;
  for (int visit = 0; visit < length / 2; ++visit) {
    kfl::Value e = f.get_elem(self, "active_emitter_list"_v, i - 1);
    i -= 2;
    SpartSystem_expire(f, e);
  }
  return f.ret();
}

// draw(step_time): the clock advances; the step and death pairs with the secondary shader, then
// the active pairs with their type's shader, each list from its end, the type's uniforms set once
// per run of its pairs; the GPU state is kept around it all
// C++ integers: the visits are the whole pairs (steps / 2, deaths / 2, actives / 2)
KFL_METHOD(SpartSystem, SpartSystem, draw, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  kfl::Value controller = f.global("spart_controller"_v);
  a.default_to(0, [&] { return f.game_variable("delta_time"_v) * 0.000001; });
  f["particle_num"_v] = 0.0;
  f["draw_calls"_v] = 0.0;
  f["time"_v] += a[0];
  // ruling 24.1: a system that was never registered has no batches to draw from: it draws nothing.
  if (kfl::eq(f.builtin("array_length"_b, f["vertex_batch_array"_v]), 0.0)) return f.ret();
  const int steps = kfl::to_int(f.builtin("array_length"_b, f["step_emitter_list"_v]));
  const int deaths = kfl::to_int(f.builtin("array_length"_b, f["death_emitter_list"_v]));
  const int actives = kfl::to_int(f.builtin("array_length"_b, f["active_emitter_list"_v]));
  f.builtin("gpu_push_state"_b);
  kfl::Value previous = -1.0;
  kfl::Value row;
  kfl::Value parent;
  kfl::Value spawned;
  if ((steps >= 1 || deaths >= 1) && kfl::ge(f["secondary_shader"_v], 0.0) &&
            kfl::truthy(f.builtin("shader_is_compiled"_b, f["secondary_shader"_v]))) {
    f.builtin("shader_set"_b, f["secondary_shader"_v]);
    row = f.call_on(controller, "get_uniform_index"_v, f["secondary_shader"_v]);
    int i = steps;
    for (int visit = 0; visit < steps / 2; ++visit) {
      kfl::Value e = f.get_elem(self, "step_emitter_list"_v, i - 1);
      kfl::Value t = f.get_elem(self, "step_emitter_list"_v, i - 2);
      i -= 2;
      if (kfl::ne(t, previous)) {
        previous = t;
        f.call_on(t, "set_uniforms"_v, row);
        parent = f.get(e, "part_type"_v);
        f.call_on(parent, "set_parent_uniforms"_v, row, true);
        spawned = f.builtin("ceil"_b, f.get(parent, "step_number"_v) *
                                               f.builtin("min"_b, kfl::at(f.get(parent, "life"_v), 1),
                                                         kfl::at(f.get(t, "life"_v), 1)));
      }
      kfl::Value span = f.builtin("min"_b, kfl::at(f.get(parent, "life"_v), 1) + kfl::at(f.get(t, "life"_v), 1),
                                        f.get(e, "life_span"_v), f["time"_v] - f.get(e, "creation_time"_v));
      kfl::Value n = f.builtin("ceil"_b, spawned * span * f.get(e, "particles_per_step"_v));
      f.call_on(e, "submit"_v, t, row, n);
    }
    previous = -1.0;
    i = deaths;
    for (int visit = 0; visit < deaths / 2; ++visit) {
      kfl::Value e = f.get_elem(self, "death_emitter_list"_v, i - 1);
      kfl::Value t = f.get_elem(self, "death_emitter_list"_v, i - 2);
      i -= 2;
      if (kfl::ne(t, previous)) {
        previous = t;
        f.call_on(t, "set_uniforms"_v, row);
        parent = f.get(e, "part_type"_v);
        f.call_on(parent, "set_parent_uniforms"_v, row, false);
        spawned = f.get(parent, "death_number"_v);
      }
      kfl::Value span =
          f.builtin("min"_b, kfl::at(f.get(parent, "life"_v), 1) + kfl::at(f.get(t, "life"_v), 1) - kfl::at(f.get(parent, "life"_v), 0),
                    f.get(e, "life_span"_v), f["time"_v] - f.get(e, "creation_time"_v));
      kfl::Value n = f.builtin("ceil"_b, spawned * span * f.get(e, "particles_per_step"_v));
      f.call_on(e, "submit"_v, t, row, n);
    }
  }
  previous = -1.0;
  int i = actives;
  for (int visit = 0; visit < actives / 2; ++visit) {
    kfl::Value e = f.get_elem(self, "active_emitter_list"_v, i - 1);
    kfl::Value t = f.get_elem(self, "active_emitter_list"_v, i - 2);
    i -= 2;
    if (SpartSystem_expire(f, e)) continue;
    if (kfl::ne(t, previous)) {
      kfl::Value shader =
          kfl::truthy(f.get(t, "mesh_enabled"_v)) ? f["mesh_shader"_v] : f["regular_shader"_v];
      if (kfl::lt(shader, 0.0)) continue;
      f.builtin("shader_set"_b, shader);
      row = f.call_on(controller, "get_uniform_index"_v, shader);
      f.call_on(t, "set_uniforms"_v, row);
      previous = t;
    }
    kfl::Value n = f.builtin("ceil"_b, f.builtin("min"_b, kfl::at(f.get(t, "life"_v), 1), f.get(e, "life_span"_v),
                                                       f["time"_v] - f.get(e, "creation_time"_v)) *
                                                 f.get(e, "particles_per_step"_v));
    f.call_on(e, "submit"_v, t, row, n);
  }
  f.builtin("shader_reset"_b);
  f.builtin("gpu_pop_state"_b);
  return f.ret();
}

// set_dynamic_interval(seconds)
KFL_METHOD(SpartSystem, SpartSystem, set_dynamic_interval, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["dynamic_interval"_v] = a[0];
  return f.ret();
}

// SpartSystem(batch_size_array = [256], name): the shaders as statics once; a named system
// registers itself with the controller last
KFL_CONSTRUCTOR(SpartSystem, SpartSystem) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, [&] { return f.array(256.0); });
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("regular_shader"_v, f.builtin("asset_get_index"_b, "sh_spart"_s));
    f.set_static("secondary_shader"_v, f.builtin("asset_get_index"_b, "sh_spart_sec"_s));
    f.set_static("mesh_shader"_v, f.builtin("asset_get_index"_b, "sh_spart_mesh"_s));
  }
  f.bind_methods();
  f["batch_size_array"_v] = a[0];
  f["time"_v] = 0.0;
  f["draw_calls"_v] = 0.0;
  f["particle_num"_v] = 0.0;
  f["step_emitter_list"_v] = f.array();
  f["death_emitter_list"_v] = f.array();
  f["active_emitter_list"_v] = f.array();
  f["vertex_batch_array"_v] = f.array();
  f["dynamic_interval"_v] = 1.0;
  if (kfl::truthy(f.builtin("is_string"_b, a[1]))) {
    f.call_on(f.global("spart_controller"_v), "add_system"_v, f.self_value(), a[1]);
  }
  return f.ret();
}
