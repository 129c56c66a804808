// The script file "ParticleController": the runner's own particles under names. The controller
// maps a name to an engine particle type and to the system that spawns it by default; the three
// small structs below own an engine system (flat, or lifted to a height by a world matrix) and
// an engine emitter that bursts over a rectangle centred on a point.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ArrayList);
KFL_DECLARE(kfl_Script_ParticleEmitter);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_scr_matrix_reset);

KFL_FILE(ParticleController)

// ---------------------------------------------------------------- ParticleController

// add_particle_type(name, particle_type): a later entry under the name replaces this one
KFL_METHOD(ParticleController, ParticleController, add_particle_type, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("struct_set"_b, f["pt_map"_v], a[0], a[1]);
  return f.ret();
}

// particle_set_default_system(name, system)
KFL_METHOD(ParticleController, ParticleController, particle_set_default_system, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("struct_set"_b, f["ps_map"_v], a[0], a[1]);
  return f.ret();
}

// create_particles(name, x, y, number = 1)
KFL_METHOD(ParticleController, ParticleController, create_particles, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& name = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& number = a[3];
  a.default_to(3, 1.0);
  kfl::Value type = f.call_on(self, "get_part_type"_v, name);
  kfl::Value system = f.call_on(self, "get_part_system"_v, name);
  f.call_on(system, "create_particles"_v, type, x, y, number);
  return f.ret();
}

// create_particles_colour(name, x, y, number = 1, colour)
KFL_METHOD(ParticleController, ParticleController, create_particles_colour, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& name = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& number = a[3];
  kfl::Value& colour = a[4];
  a.default_to(3, 1.0);
  kfl::Value type = f.call_on(self, "get_part_type"_v, name);
  kfl::Value system = f.call_on(self, "get_part_system"_v, name);
  f.call_on(system, "create_particles_colour"_v, type, x, y, number, colour);
  return f.ret();
}

// burst_particles(name, x, y, number = 1): from the default system's emitter
KFL_METHOD(ParticleController, ParticleController, burst_particles, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& name = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& number = a[3];
  a.default_to(3, 1.0);
  kfl::Value system = f.call_on(self, "get_part_system"_v, name);
  kfl::Value type = f.call_on(self, "get_part_type"_v, name);
  f.call_on(system, "burst"_v, x, y, type, number);
  return f.ret();
}

// get_part_type(name): undefined when none is registered
KFL_METHOD(ParticleController, ParticleController, get_part_type, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["pt_map"_v], a[0]));
}

// get_part_system(name): undefined when none is registered
KFL_METHOD(ParticleController, ParticleController, get_part_system, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["ps_map"_v], a[0]));
}

// cleanup(): every system (one shared by k names is cleaned k times), then every type; a value
// that is no live type ends it with an error, the entries from it on left in the map
KFL_METHOD(ParticleController, ParticleController, cleanup, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["ps_map"_v]);
  kfl::Value count = f.builtin("struct_names_count"_b, f["ps_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value name = kfl::at(names, kfl::to_int(i));
    kfl::Value system = f.call_on(self, "get_part_system"_v, name);
    f.call_on(system, "cleanup"_v);
    f.builtin("struct_remove"_b, f["ps_map"_v], name);
  }
  names = f.builtin("struct_get_names"_b, f["pt_map"_v]);
  count = f.builtin("struct_names_count"_b, f["pt_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value name = kfl::at(names, kfl::to_int(i));
    kfl::Value type = f.call_on(self, "get_part_type"_v, name);
    if (kfl::truthy(f.builtin("part_type_exists"_b, type))) {
      f.builtin("part_type_destroy"_b, type);
      f.builtin("struct_remove"_b, f["pt_map"_v], name);
    } else {
      kfl::throw_value("ERROR ParticleController.cleanup: Unknown particle type found in map: "_s +
                             f.builtin("string"_b, type));
    }
  }
  return f.ret();
}

// draw(): every registered system, once per name that maps to it
KFL_METHOD(ParticleController, ParticleController, draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["ps_map"_v]);
  kfl::Value count = f.builtin("struct_names_count"_b, f["ps_map"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value system = f.builtin("struct_get"_b, f["ps_map"_v], kfl::at(names, kfl::to_int(i)));
    f.call_on(system, "draw"_v);
  }
  return f.ret();
}

// get_debug_text(): the type count, then each distinct system's block once, where the first
// name that maps to it stands
KFL_METHOD_COLD(ParticleController, ParticleController, get_debug_text, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nNum part types: "_s + f.builtin("string"_b, f.builtin("struct_names_count"_b, f["pt_map"_v]));
  kfl::Value names = f.builtin("struct_get_names"_b, f["ps_map"_v]);
  kfl::Value written = f.make(kfl_Script_ArrayList_code);
  kfl::Value count = f.builtin("array_length"_b, names);
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value system = f.builtin("struct_get"_b, f["ps_map"_v], kfl::at(names, kfl::to_int(i)));
    if (!kfl::truthy(f.call_on(written, "contains"_v, system))) {
      f.call_on(written, "enqueue"_v, system);
      text += "\n"_s + f.call_on(system, "get_debug_text"_v);
    }
  }
  return f.ret(text);
}

// The empty struct literals {} of the constructor: pt_map, ps_map.
KFL_CTOR_LITERAL(ParticleController, ParticleController, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(ParticleController, ParticleController, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// ParticleController(): both maps empty
KFL_CONSTRUCTOR(ParticleController, ParticleController) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["pt_map"_v] = f.literal(ParticleController_literal_1_code, "___struct___1"_v);
  f["ps_map"_v] = f.literal(ParticleController_literal_2_code, "___struct___2"_v);
  return f.ret();
}

// ---------------------------------------------------------------- ParticleSystem

// create_emitter(width, height, shape, distribution): a left-out shape or distribution takes
// the emitter's default; an emitter made before is dropped as it is
KFL_METHOD(ParticleSystem, ParticleController, create_emitter, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref width = a[0];
  kfl::Ref height = a[1];
  kfl::Ref shape = a[2];
  kfl::Ref distribution = a[3];
  f["emitter"_v] = f.make(kfl_Script_ParticleEmitter_code, f["index"_v], width, height, shape, distribution);
  return f.ret();
}

// burst(x, y, particle_type, number = 1): from the system's emitter
KFL_METHOD(ParticleSystem, ParticleController, burst, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& particle_type = a[2];
  kfl::Value& number = a[3];
  a.default_to(3, 1.0);
  f.call_on(f["emitter"_v], "burst"_v, x, y, particle_type, number);
  return f.ret();
}

// has_emitter()
KFL_METHOD(ParticleSystem, ParticleController, has_emitter, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(!kfl::is_undefined(f["emitter"_v]));
}

// create_particles(particle_type, x, y, number = 1)
KFL_METHOD(ParticleSystem, ParticleController, create_particles, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& particle_type = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& number = a[3];
  a.default_to(3, 1.0);
  f.builtin("part_particles_create"_b, f["index"_v], x, y, particle_type, number);
  return f.ret();
}

// create_particles_colour(particle_type, x, y, number = 1, colour)
KFL_METHOD(ParticleSystem, ParticleController, create_particles_colour, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& particle_type = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& number = a[3];
  kfl::Value& colour = a[4];
  a.default_to(3, 1.0);
  f.builtin("part_particles_create_colour"_b, f["index"_v], x, y, particle_type, colour, number);
  return f.ret();
}

// cleanup(): the emitter before its system; the index keeps the dead handle
KFL_METHOD(ParticleSystem, ParticleController, cleanup, 6) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::is_undefined(f["emitter"_v])) {
    f.call_on(f["emitter"_v], "cleanup"_v);
    f["emitter"_v] = kfl::undefined();
  }
  if (kfl::truthy(f.builtin("part_system_exists"_b, f["index"_v]))) {
    f.builtin("part_system_destroy"_b, f["index"_v]);
  } else {
    f.builtin("show_debug_message"_b, "WARN ParticleSystem.cleanup: Particle system index not found: "_s +
                                          f.builtin("string"_b, f["index"_v]));
  }
  return f.ret();
}

// draw(): with the world matrix as it is
KFL_METHOD(ParticleSystem, ParticleController, draw, 7) {
  kfl::Frame f(code, self, other, result);
  f.builtin("part_system_drawit"_b, f["index"_v]);
  return f.ret();
}

// get_debug_text(): name, index, emitter, layer (its name when it has one), depth, auto draw
KFL_METHOD_COLD(ParticleSystem, ParticleController, get_debug_text, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nPart sys. name: "_s + f.builtin("string"_b, f["name"_v]);
  text += "\nIndex: "_s + f.builtin("string"_b, f["index"_v]);
  text += "\nHas emitter: "_s + f.script(kfl_Script_scr_bool_to_string, !kfl::is_undefined(f["emitter"_v]));
  kfl::Value layer_id = f.builtin("part_system_get_layer"_b, f["index"_v]);
  kfl::Value layer_name = f.builtin("layer_get_name"_b, layer_id);
  text += "\nLayer: "_s + f.builtin("string"_b, layer_id);
  if (kfl::ne(layer_name, ""_s)) {
    text += " ("_s + layer_name + ")"_s;
  }
  text += "\nLayer depth: "_s + f.builtin("string"_b, f.builtin("layer_get_depth"_b, layer_id));
  text += "\nIs auto draw: "_s + f.script(kfl_Script_scr_bool_to_string, f["is_auto_draw"_v]);
  return f.ret(text);
}

// ParticleSystem(name, is_auto_draw = true): a new engine system on the room's dynamic layer,
// updated by the engine every step
KFL_CONSTRUCTOR(ParticleSystem, ParticleController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["name"_v] = a[0];
  f["index"_v] = f.builtin("part_system_create"_b);
  f["is_auto_draw"_v] = a[1];
  f.builtin("part_system_automatic_draw"_b, f["index"_v], f["is_auto_draw"_v]);
  f["emitter"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- ParticleSystem3D

// draw(): through the system's world matrix, then back to the identity
KFL_METHOD(ParticleSystem3D, ParticleController, draw, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  f.builtin("part_system_drawit"_b, f["index"_v]);
  f.script(kfl_Script_scr_matrix_reset);
  return f.ret();
}

// ParticleSystem3D(name, z = 0): drawn only when asked, lifted by z along the world's up axis
KFL_CONSTRUCTOR(ParticleSystem3D, ParticleController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  f.script(kfl_Script_ParticleSystem, a[0], false);
  f.inherit();
  f.bind_methods();
  f["matrix"_v] = f.builtin("matrix_build"_b, 0.0, 0.0, a[1], 0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
  return f.ret();
}

// ---------------------------------------------------------------- ParticleEmitter

// burst(x, y, particle_type, number = 1): the region centred on the point again, then the burst
KFL_METHOD(ParticleEmitter, ParticleController, burst, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& particle_type = a[2];
  kfl::Value& number = a[3];
  a.default_to(3, 1.0);
  f.builtin("part_emitter_region"_b, f["ps"_v], f["index"_v], x - f["hwidth"_v],
            x + f["hwidth"_v], y - f["hheight"_v], y + f["hheight"_v],
            f["shape"_v], f["distribution"_v]);
  f.builtin("part_emitter_burst"_b, f["ps"_v], f["index"_v], particle_type, number);
  return f.ret();
}

// cleanup()
KFL_METHOD(ParticleEmitter, ParticleController, cleanup, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("part_emitter_exists"_b, f["ps"_v], f["index"_v]))) {
    f.builtin("part_emitter_destroy"_b, f["ps"_v], f["index"_v]);
  } else {
    f.builtin("show_debug_message"_b, "WARN ParticleEmitter.cleanup: Particle emitter index not found: "_s +
                                          f.builtin("string"_b, f["index"_v]));
  }
  return f.ret();
}

// ParticleEmitter(system_index, width, height, shape = 1, distribution = 1)
KFL_CONSTRUCTOR(ParticleEmitter, ParticleController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& system_index = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  kfl::Value& shape = a[3];
  kfl::Value& distribution = a[4];
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["index"_v] = f.builtin("part_emitter_create"_b, system_index);
  f["ps"_v] = system_index;
  f["shape"_v] = shape;
  f["distribution"_v] = distribution;
  f["hwidth"_v] = width * 0.5;
  f["hheight"_v] = height * 0.5;
  return f.ret();
}
