// The script file "SpartEmitter": one emitter of the shader particles. It simulates nothing: it
// keeps a region (two matrices, shape, distribution, sector), a type, a rate, a window and a
// start time, keeps its pairs in its system's three lists, hands what it emitted so far to a
// frozen dead copy when it restarts, and uploads it all as uniforms when the system draws it.
#include "game/scripts/foundation/enums.h"
#include "game/scripts/particles/SpartUniform.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_matrix_orthogonalize);
KFL_DECLARE(kfl_Script_scr_matrix_scale);

KFL_FILE(SpartEmitter)

// The handle of a uniform slot for the shader column the system gave.
// Serves: SpartEmitter.submit.
static kfl::Value SpartEmitter_handle([[maybe_unused]] kfl::Frame& f, kfl::Ref grid, int slot, kfl::Ref shader) {
  return kfl::at(kfl::at(grid, slot), kfl::to_int(shader));
}

// A dynamic emitter's new run, once an unforced retire let the old one go (a run too young goes
// on): now, from the region as it is, under a new ID.
// Serves: SpartEmitter.stream, SpartEmitter.set_region, SpartEmitter.set_position.
static void SpartEmitter_restart(kfl::Frame& f) {
  if (!kfl::truthy(f.call_on(f.self(), "retire"_v, false))) return;
  f["creation_time"_v] = f.get(f["part_system"_v], "time"_v);
  f.builtin("array_copy"_b, f["start_mat"_v], 0.0, f["end_mat"_v], 0.0, 16.0);
  f["ID"_v] = f.builtin("irandom"_b, 256.0);
}

// destroy(): the emitter's pair leaves each list that holds it
KFL_METHOD(SpartEmitter, SpartEmitter, destroy, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value list = f.get(f["part_system"_v], "active_emitter_list"_v);
  kfl::Value i = f.builtin("array_get_index"_b, list, f.self_value());
  if (kfl::ne(i, -1.0)) f.builtin("array_delete"_b, list, i - 1.0, 2.0);
  list = f.get(f["part_system"_v], "step_emitter_list"_v);
  i = f.builtin("array_get_index"_b, list, f.self_value());
  if (kfl::ne(i, -1.0)) f.builtin("array_delete"_b, list, i - 1.0, 2.0);
  list = f.get(f["part_system"_v], "death_emitter_list"_v);
  i = f.builtin("array_get_index"_b, list, f.self_value());
  if (kfl::ne(i, -1.0)) f.builtin("array_delete"_b, list, i - 1.0, 2.0);
  return f.ret();
}

// stream(type, rate, life_span = 9999999): a dynamic emitter old enough first restarts
KFL_METHOD(SpartEmitter, SpartEmitter, stream, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& type = a[0];
  kfl::Value& rate = a[1];
  kfl::Value& life_span = a[2];
  a.default_to(2, 9999999.0);
  if (kfl::truthy(f["is_dynamic"_v])) {
    SpartEmitter_restart(f);
  }
  f["part_type"_v] = type;
  f["particles_per_step"_v] = rate;
  f["life_span"_v] = life_span;
  f["type"_v] = 1.0;
  f.call_on(self, "activate"_v);
  return f.ret();
}

// stop_stream(): idle at a rate of 0, still listed
KFL_METHOD(SpartEmitter, SpartEmitter, stop_stream, 3) {
  kfl::Frame f(code, self, other, result);
  f["type"_v] = 0.0;
  f["particles_per_step"_v] = 0.0;
  return f.ret();
}

// set_dynamic(flag): the flag when given, else the lowest bit flipped
KFL_METHOD(SpartEmitter, SpartEmitter, set_dynamic, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::is_undefined(a[0])) {
    f["is_dynamic"_v] = a[0];
  } else {
    kfl::Value flag = f["is_dynamic"_v];
    RValue_XorAssignOne(flag.raw());
    f["is_dynamic"_v] = flag;
  }
  return f.ret();
}

// burst_sparticles(type, number): 99999 a time unit for number / 99999, the clock restarted
KFL_METHOD(SpartEmitter, SpartEmitter, burst_sparticles, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f["is_dynamic"_v])) {
    f.call_on(self, "retire"_v, true);
  }
  f.builtin("array_copy"_b, f["start_mat"_v], 0.0, f["end_mat"_v], 0.0, 16.0);
  f["part_type"_v] = a[0];
  f["ID"_v] = f.builtin("random"_b, 65536.0);
  f["type"_v] = 1.0;
  f["creation_time"_v] = f.get(f["part_system"_v], "time"_v);
  f["particles_per_step"_v] = 99999.0;
  f["life_span"_v] = a[1] / 99999.0;
  f.call_on(self, "activate"_v);
  return f.ret();
}

// activate(): each list its type calls for holds the pair once, first in its type's group
KFL_METHOD(SpartEmitter, SpartEmitter, activate, 6) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f.builtin("is_struct"_b, f["part_type"_v]))) return f.ret();
  kfl::Value list = f.get(f["part_system"_v], "active_emitter_list"_v);
  if (!kfl::truthy(f.builtin("array_contains"_b, list, f.self_value()))) {
    kfl::Value k = f.builtin("max"_b, 0.0, f.builtin("array_get_index"_b, list, f["part_type"_v]));
    f.builtin("array_insert"_b, list, k, f.self_value());
    f.builtin("array_insert"_b, list, k, f["part_type"_v]);
  }
  kfl::Value s = f.get(f["part_type"_v], "step_type"_v);
  list = f.get(f["part_system"_v], "step_emitter_list"_v);
  if (kfl::truthy(f.builtin("is_struct"_b, s)) && !kfl::truthy(f.builtin("array_contains"_b, list, f.self_value()))) {
    kfl::Value k = f.builtin("max"_b, 0.0, f.builtin("array_get_index"_b, list, s));
    f.builtin("array_insert"_b, list, k, f.self_value());
    f.builtin("array_insert"_b, list, k, s);
  }
  kfl::Value d = f.get(f["part_type"_v], "death_type"_v);
  list = f.get(f["part_system"_v], "death_emitter_list"_v);
  if (kfl::truthy(f.builtin("is_struct"_b, d)) && !kfl::truthy(f.builtin("array_contains"_b, list, f.self_value()))) {
    kfl::Value k = f.builtin("max"_b, 0.0, f.builtin("array_get_index"_b, list, d));
    f.builtin("array_insert"_b, list, k, f.self_value());
    f.builtin("array_insert"_b, list, k, d);
  }
  return f.ret();
}

// set_region(matrix, xsize, ysize, zsize, shape, distribution): unit axes times the sizes (none
// collapsed); a dynamic emitter old enough runs on from the old region to the new one
KFL_METHOD(SpartEmitter, SpartEmitter, set_region, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& matrix = a[0];
  kfl::Value& xsize = a[1];
  kfl::Value& ysize = a[2];
  kfl::Value& zsize = a[3];
  kfl::Value& shape = a[4];
  kfl::Value& distribution = a[5];
  f.script(kfl_Script_scr_matrix_orthogonalize, matrix);
  if (kfl::is_undefined(shape) || kfl::ge(shape, 4.0)) {
    kfl::throw_value("ERROR in SpartEmitter.set_region: Illegal shape: "_s + f.builtin("string"_b, shape));
  }
  if (kfl::eq(xsize, 0.0)) xsize = 0.00001;
  if (kfl::eq(ysize, 0.0)) ysize = 0.00001;
  if (kfl::eq(zsize, 0.0)) zsize = 0.00001;
  f.script(kfl_Script_scr_matrix_scale, matrix, xsize, ysize, zsize);
  if (kfl::truthy(f["is_dynamic"_v])) {
    SpartEmitter_restart(f);
  } else {
    f.builtin("array_copy"_b, f["start_mat"_v], 0.0, matrix, 0.0, 16.0);
  }
  f.builtin("array_copy"_b, f["end_mat"_v], 0.0, matrix, 0.0, 16.0);
  f["shape"_v] = shape;
  f["distribution"_v] = distribution;
  f.call_on(self, "activate"_v);
  return f.ret();
}

// mature(): as if emitting for a whole particle lifetime, secondary lives included
KFL_METHOD(SpartEmitter, SpartEmitter, mature, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value t = f["part_type"_v];
  if (kfl::truthy(f.builtin("is_struct"_b, t))) {
    f["creation_time"_v] -= kfl::at(f.get(t, "life"_v), 1);
    if (kfl::truthy(f.builtin("is_struct"_b, f.get(t, "step_type"_v)))) {
      f["creation_time"_v] -= kfl::at(f.get(f.get(t, "step_type"_v), "life"_v), 1);
    }
    if (kfl::truthy(f.builtin("is_struct"_b, f.get(t, "death_type"_v)))) {
      f["creation_time"_v] -= kfl::at(f.get(f.get(t, "death_type"_v), "life"_v), 1);
    }
  }
  return f.ret();
}

// set_position(x, y, z): a static emitter moves both matrices; a dynamic one old enough
// restarts at the new position
KFL_METHOD(SpartEmitter, SpartEmitter, set_position, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  f.set_elem(self, "end_mat"_v, 12, x);
  f.set_elem(self, "end_mat"_v, 13, y);
  f.set_elem(self, "end_mat"_v, 14, z);
  if (kfl::truthy(f["is_dynamic"_v])) {
    SpartEmitter_restart(f);
  } else {
    f.set_elem(self, "start_mat"_v, 12, x);
    f.set_elem(self, "start_mat"_v, 13, y);
    f.set_elem(self, "start_mat"_v, 14, z);
  }
  f.call_on(self, "activate"_v);
  return f.ret();
}

// retire(force = false): the particles emitted so far go to a dead copy in the emitter's list
// slots; false while an unforced retire comes too early
KFL_METHOD(SpartEmitter, SpartEmitter, retire, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  if (kfl::ne(f["type"_v], 1.0)) return f.ret(true);
  kfl::Value system = f["part_system"_v];
  if (!kfl::truthy(a[0])) {
    if (kfl::lt(f.get(system, "time"_v), f["creation_time"_v] +
                                                   f.builtin("min"_b, f["life_span"_v],
                                                             f.get(system, "dynamic_interval"_v)))) {
      return f.ret(false);
    }
  }
  kfl::Value copy = f.make(kfl_Script_SpartEmitter_code, system);
  f.set(copy, "type"_v, 2.0);
  f.set(copy, "ID"_v, f["ID"_v]);
  f.builtin("array_copy"_b, f.get(copy, "start_mat"_v), 0.0, f["start_mat"_v], 0.0, 16.0);
  f.builtin("array_copy"_b, f.get(copy, "end_mat"_v), 0.0, f["end_mat"_v], 0.0, 16.0);
  f.set(copy, "sector"_v, f["sector"_v]);
  f.set(copy, "shape"_v, f["shape"_v]);
  f.set(copy, "distribution"_v, f["distribution"_v]);
  f.set(copy, "mesh"_v, f["mesh"_v]);
  f.set(copy, "mesh_part_num"_v, f["mesh_part_num"_v]);
  f.set(copy, "parent"_v, f.self_value());
  f.set(copy, "part_type"_v, f["part_type"_v]);
  f.set(copy, "particles_per_step"_v, f["particles_per_step"_v]);
  f.set(copy, "life_span"_v,
              f.builtin("min"_b, f["life_span"_v], f.get(system, "time"_v) - f["creation_time"_v]));
  f.set(copy, "creation_time"_v, f["creation_time"_v]);
  kfl::Value t = f["part_type"_v];
  f.set(copy, "time_of_death"_v,
              f.get(copy, "creation_time"_v) + f.get(copy, "life_span"_v) + kfl::at(f.get(t, "life"_v), 1));
  if (kfl::truthy(f.builtin("is_struct"_b, f.get(t, "step_type"_v)))) {
    f.of(copy, "time_of_death"_v) += kfl::at(f.get(f.get(t, "step_type"_v), "life"_v), 1);
  }
  if (kfl::truthy(f.builtin("is_struct"_b, f.get(t, "death_type"_v)))) {
    f.of(copy, "time_of_death"_v) += kfl::at(f.get(f.get(t, "death_type"_v), "life"_v), 1);
  }
  kfl::Value i = f.builtin("array_get_index"_b, f.get(system, "active_emitter_list"_v), f.self_value());
  if (kfl::ne(i, -1.0)) {
    kfl::set_direct(f.get(system, "active_emitter_list"_v), kfl::to_int(i), copy);
    i = f.builtin("array_get_index"_b, f.get(system, "step_emitter_list"_v), f.self_value());
    if (kfl::ne(i, -1.0)) kfl::set_direct(f.get(system, "step_emitter_list"_v), kfl::to_int(i), copy);
    i = f.builtin("array_get_index"_b, f.get(system, "death_emitter_list"_v), f.self_value());
    if (kfl::ne(i, -1.0)) kfl::set_direct(f.get(system, "death_emitter_list"_v), kfl::to_int(i), copy);
  }
  return f.ret(true);
}

// submit(type, shader, count): the emitter's uniforms, then one draw a batch over the smallest
// batch that holds the count (the largest when none does), or over the type's mesh copies; a
// batch of no particles (a mesh clamped to 0 copies) draws nothing rather than without end
KFL_METHOD(SpartEmitter, SpartEmitter, submit, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref type = a[0];
  kfl::Ref shader = a[1];
  kfl::Ref count = a[2];
  kfl::Value tex = f.get(type, "texture"_v);
  kfl::Value system = f["part_system"_v];
  kfl::Value t = f.get(system, "time"_v) - f["creation_time"_v];
  kfl::Value grid = f.get(f.global("spart_controller"_v), "shader_uniform_grid"_v);
  f.builtin("shader_set_uniform_f_array"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmStartMat, shader), f["start_mat"_v]);
  f.builtin("shader_set_uniform_f_array"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmEndMat, shader), f["end_mat"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmLifeSpan, shader), f.builtin("min"_b, t, f["life_span"_v]));
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmTimeAlive, shader), t);
  kfl::Value packed = f["shape"_v] + 4.0 * f["distribution"_v] +
                            (kfl::ne(f["particles_per_step"_v], 99999.0) ? 12.0 : 0.0);
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmShapeDistrBurst, shader), packed);
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmID, shader), f["ID"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmPtsPerStep, shader), f["particles_per_step"_v]);
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_EmSector, shader), f["sector"_v] * 0.00872664625);
  f.of(system, "particle_num"_v) += count;
  kfl::Value buffer;
  kfl::Value batch;
  if (kfl::truthy(f.get(type, "mesh_enabled"_v))) {
    buffer = f.get(type, "mesh_vbuff"_v);
    batch = f.get(type, "mesh_num_per_batch"_v);
  } else {
    kfl::Value sizes = f.get(system, "batch_size_array"_v);
    kfl::Value i = 0.0;
    while (kfl::lt(i, f.builtin("array_length"_b, sizes) - 1.0) && kfl::gt(count, kfl::at(sizes, kfl::to_int(i)))) {
      ++i;
    }
    buffer = kfl::at(f.get(system, "vertex_batch_array"_v), kfl::to_int(i));
    batch = kfl::at(sizes, kfl::to_int(i));
  }
  kfl::Value batches = 0.0;
  // ruling 24.1: a batch of 0 draws nothing
  if (kfl::gt(batch, 0.0)) batches = f.builtin("ceil"_b, count / batch);
  f.of(system, "draw_calls"_v) += batches;
  f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_partNum, shader), batches * batch);
  for (kfl::Value j = 0.0; kfl::lt(j, batches); ++j) {
    f.builtin("shader_set_uniform_f"_b, SpartEmitter_handle(f, grid, kfl::enums::SpartUniform::u_batchInd, shader), j * batch);
    f.builtin("vertex_submit"_b, buffer, kfl::enums::pr_trianglelist, tex);
  }
  return f.ret();
}

// set_shape(shape)
KFL_METHOD(SpartEmitter, SpartEmitter, set_shape, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::is_undefined(a[0]) || kfl::ge(a[0], 4.0)) {
    kfl::throw_value("ERROR in SpartEmitter.set_shape: trying to set invalid shape: "_s + f.builtin("string"_b, a[0]));
  }
  f["shape"_v] = a[0];
  return f.ret();
}

// set_distribution(distribution): 0, 1 or 2
KFL_METHOD(SpartEmitter, SpartEmitter, set_distribution, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::ne(a[0], 0.0) && kfl::ne(a[0], 1.0) && kfl::ne(a[0], 2.0)) {
    kfl::throw_value("ERROR in SpartEmitter.set_distribution: trying to set invalid distribution: "_s +
                           f.builtin("string"_b, a[0]));
  }
  f["distribution"_v] = a[0];
  return f.ret();
}

// SpartEmitter(part_system): idle, unlisted, over identity regions, born at the system's time
KFL_CONSTRUCTOR(SpartEmitter, SpartEmitter) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["ID"_v] = f.builtin("random"_b, 65536.0);
  f["part_system"_v] = a[0];
  f["type"_v] = kfl::int32(0);
  f["is_dynamic"_v] = false;
  f["start_mat"_v] = f.builtin("matrix_build_identity"_b);
  f["end_mat"_v] = f.builtin("matrix_build_identity"_b);
  f["sector"_v] = 360.0;
  f["shape"_v] = kfl::int32(3);
  f["distribution"_v] = 0.0;
  f["mesh"_v] = -1.0;
  f["mesh_part_num"_v] = 0.0;
  f["parent"_v] = -1.0;
  f["part_type"_v] = -1.0;
  f["particles_per_step"_v] = 0.0;
  f["life_span"_v] = 9999999.0;
  f["creation_time"_v] = f.get(a[0], "time"_v);
  f["time_of_death"_v] = f["creation_time"_v] + f["life_span"_v];
  return f.ret();
}
