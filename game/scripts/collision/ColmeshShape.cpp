// The script file "ColmeshShape": the constructors of the collision shapes. ColmeshShape is the
// base every shape builds on: four members, the sixteen operations of the shape interface and
// the answers a shape gives where it keeps the base's. ColmeshMesh holds a model's triangles as
// flat arrays of nine reals; the world adds them one by one as entries of its own and asks the
// mesh about one entry at a time through its member `triangle`. ColmeshNone takes a place in a
// world and never collides. Methods are bound as statics on each constructor's first use.
#include "game/scripts/collision/ColmeshAccess.h"

KFL_DECLARE(kfl_Script_ColmeshShape);
KFL_DECLARE(kfl_Script_ColmeshMesh);
KFL_DECLARE(kfl_Script_ColmeshNone);

// ================================================================ ColmeshShape

// A static array of the running operation, made on its first call: `array_create(n)`.
static kfl::Ref ColmeshShape_static_array(kfl::Frame& f, const kfl::Var& name, double n) {
  KFL_L if (f.first_run()) {
    KFL_L f.set_static(name, f.builtin("array_create"_b, n));
    f.mark_bound();
  }
  return colmesh::static_var(f, name);
}

// set_solid(solid)
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_1_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value group = f.get(self, "group"_v);
  KFL_L if (kfl::truthy(a[0])) group |= 1; else group &= ~1;
  KFL_L f.set(self, "group"_v, group);
  return f.ret();
}

// set_trigger(col_func): a call without a function keeps the one set before
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_2_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value group = f.get(self, "group"_v);
  KFL_L group |= 2;
  KFL_L f.set(self, "group"_v, group);
  KFL_L if (!kfl::is_undefined(a[0])) f.set(self, "col_func"_v, a[0]);
  return f.ret();
}

// set_ray_trigger(ray_func)
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_3_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value group = f.get(self, "group"_v);
  KFL_L group |= 4;
  KFL_L f.set(self, "group"_v, group);
  KFL_L if (!kfl::is_undefined(a[0])) f.set(self, "ray_func"_v, a[0]);
  return f.ret();
}

// remove_triggers()
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_4_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value group = f.get(self, "group"_v);
  KFL_L group &= ~2;
  KFL_L f.set(self, "group"_v, group);
  KFL_L f.set(self, "col_func"_v, kfl::undefined());
  KFL_L group &= ~4;
  KFL_L f.set(self, "group"_v, group);
  KFL_L f.set(self, "ray_func"_v, kfl::undefined());
  return f.ret();
}

// capsule_collision(x, y, z, xup, yup, zup, radius, height): the shape's own reference point
// and priority decide; a capsule of height 0 is a sphere
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_5_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value p;
  KFL_L if (kfl::ne(a[7], 0.0)) {
    KFL_L kfl::Value ref = f.call_on(self, "capsule_get_ref"_v, a[0], a[1], a[2], a[3], a[4], a[5], a[7]);
    KFL_L p = f.call_on(self, "get_priority"_v, colmesh::element(ref, 0), colmesh::element(ref, 1), colmesh::element(ref, 2), a[6]);
  } else {
    KFL_L p = f.call_on(self, "get_priority"_v, a[0], a[1], a[2], a[6]);
  }
  KFL_L return f.ret(kfl::ge(p, 0.0));
}

// move(colmesh, x, y, z): the spatial hash is touched only when the region bounds change
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_6_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value oldReg = ColmeshShape_static_array(f, "oldReg"_v, 6.0);
  KFL_L f.builtin("array_copy"_b, oldReg, 0.0, f.call_on(a[0], "get_regions"_v, f.call_on(self, "get_min_max"_v)), 0.0, 6.0);
  KFL_L if (kfl::eq(f.get(self, "type"_v), 6.0)) {
    KFL_L kfl::Value m = f.get(self, "M"_v);
    KFL_L kfl::set_direct(m, 12, a[1]);
    KFL_L kfl::set_direct(m, 13, a[2]);
    KFL_L kfl::set_direct(m, 14, a[3]);
  } else {
    KFL_L f.set(self, "x"_v, a[1]);
    KFL_L f.set(self, "y"_v, a[2]);
    KFL_L f.set(self, "z"_v, a[3]);
  }
  KFL_L kfl::Value newReg = f.call_on(a[0], "get_regions"_v, f.call_on(self, "get_min_max"_v));
  KFL_L if (!kfl::truthy(f.builtin("array_equals"_b, oldReg, newReg))) {
    KFL_L f.call_on(a[0], "remove_shape_from_subdiv"_v, f.self_value(), oldReg);
    KFL_L f.call_on(a[0], "add_shape_to_subdiv"_v, f.self_value(), newReg, false);
  }
  return f.ret();
}

// get_min_max(): six zeros, never written
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_7_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::Value(ColmeshShape_static_array(f, "minMax"_v, 6.0)));
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz)
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_8_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// capsule_get_ref(x, y, z, xup, yup, zup, height): three zeros, never written
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_9_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// cast_ray(ray, mask): a new hit at the origin with the shape itself
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_10_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.array(0.0, 0.0, 0.0, 0.0, 0.0, 1.0, f.self_value(), 1.0));
}

// displace_sphere(collider, x, y, z, radius)
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_11_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// get_priority(x, y, z, radius)
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_12_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(1.0);
}

// get_closest_point(x, y, z): three zeros of its own, never written
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_13_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// intersects_cube(hsize, x, y, z)
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_14_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// debug_draw(tex): draws nothing
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_15_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// to_string()
KFL_FN(kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_16_ColmeshShape_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret("ColMesh shape: None. Group: "_s + f.builtin("string"_b, colmesh::member(self, "group"_v)));
}

// ColmeshShape(group = 1): a null pointer counts as no group
KFL_CTOR(kfl_Script_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"set_solid"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_1_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"set_trigger"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_2_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"set_ray_trigger"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_3_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"remove_triggers"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_4_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"capsule_collision"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_5_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"move"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_6_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"get_min_max"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_7_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"check_aabb"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_8_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"capsule_get_ref"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_9_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"cast_ray"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_10_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"displace_sphere"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_11_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"get_priority"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_12_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"get_closest_point"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_13_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"intersects_cube"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_14_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"debug_draw"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_15_ColmeshShape_kfl_GlobalScript_ColmeshShape},
      {"to_string"_v, kfl_Script_anon_ColmeshShape_kfl_GlobalScript_ColmeshShape_16_ColmeshShape_kfl_GlobalScript_ColmeshShape},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "type"_v, kfl::int64(8));
  KFL_L const bool none = kfl::is_undefined(a[0]) || (a[0].kind() == VALUE_PTR && !a[0].raw()->m_ptr);
  KFL_L f.set(self, "group"_v, none ? kfl::Value(1.0) : kfl::Value(a[0]));
  KFL_L f.set(self, "col_func"_v, kfl::undefined());
  KFL_L f.set(self, "ray_func"_v, kfl::undefined());
  return f.ret();
}

// ================================================================ ColmeshMesh

// The current triangle's nine coordinates as reals, read in place.
struct ColmeshMesh_Triangle {
  double v[9];
};
static ColmeshMesh_Triangle ColmeshMesh_current(CInstance* self) {
  ColmeshMesh_Triangle t;
  colmesh::reals(colmesh::member(self, "triangle"_v), t.v, 9);
  return t;
}

// freeze(): the triangles are let go and the list destroyed (its number stays in the member)
KFL_FN(kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_1_ColmeshMesh_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "triangles"_v, f.array());
  KFL_L f.builtin("ds_list_destroy"_b, colmesh::member(self, "shape_list"_v));
  return f.ret();
}

// get_min_max(): the current triangle's box, in the one array every mesh shares
KFL_FN(kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_2_ColmeshMesh_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L const kfl::Ref minMax = ColmeshShape_static_array(f, "minMax"_v, 6.0);
  KFL_L const ColmeshMesh_Triangle t = ColmeshMesh_current(self);
  for (int k = 0; k < 3; ++k) {
    KFL_L kfl::set_direct(minMax, k, colmesh::min3(t.v[k], t.v[3 + k], t.v[6 + k]));
  }
  for (int k = 0; k < 3; ++k) {
    KFL_L kfl::set_direct(minMax, 3 + k, colmesh::max3(t.v[k], t.v[3 + k], t.v[6 + k]));
  }
  KFL_L return f.ret(kfl::Value(minMax));
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict on every axis, so a triangle that only
// touches the box is outside; the first failing axis ends the test
KFL_FN(kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_3_ColmeshMesh_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const ColmeshMesh_Triangle t = ColmeshMesh_current(self);
  for (int k = 0; k < 3; ++k) {
    KFL_L if (!colmesh::lt(colmesh::min3(t.v[k], t.v[3 + k], t.v[6 + k]), a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    KFL_L if (!colmesh::gt(colmesh::max3(t.v[k], t.v[3 + k], t.v[6 + k]), a[k])) return f.ret(false);
  }
  KFL_L return f.ret(true);
}

// to_string()
KFL_FN(kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_10_ColmeshMesh_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = "ColMesh shape: Mesh. Group: "_s + f.builtin("string"_b, colmesh::member(self, "group"_v));
  KFL_L text += ". Triangles: "_s + f.builtin("string"_b, f.builtin("array_length"_b, colmesh::member(self, "triangles"_v)));
  KFL_L text += ". SubMeshes: "_s + f.builtin("string"_b, colmesh::member(self, "submeshes"_v));
  KFL_L return f.ret(text);
}

// The model buffers of an array joined into one new buffer, in array order.
static kfl::Value ColmeshMesh_join(kfl::Frame& f, kfl::Ref buffers) {
  KFL_L kfl::Value joined = f.builtin("buffer_create"_b, 1.0, 0.0, 1.0);  // buffer_fixed
  KFL_L kfl::Value total = 0.0;
  KFL_L kfl::Value n = f.builtin("array_length"_b, buffers);
  for (int i = 0; kfl::lt(kfl::Value(i), n); ++i) {
    KFL_L kfl::Value size = f.builtin("buffer_get_size"_b, colmesh::element(buffers, i));
    KFL_L kfl::Value position = total;
    KFL_L total += size;
    KFL_L f.builtin("buffer_resize"_b, joined, total);
    KFL_L f.builtin("buffer_copy"_b, colmesh::element(buffers, i), 0.0, size, joined, position);
  }
  return joined;
}

// The triangles of a buffer of 36-byte vertices: the first 12 bytes of each are its position
// (three 32-bit floats); a partial triangle at the end is ignored.
static kfl::Value ColmeshMesh_read(kfl::Frame& f, kfl::Ref buffer, kfl::Ref matrix) {
  KFL_L const int count = static_cast<int>(kfl::real(f.builtin("floor"_b, f.builtin("buffer_get_size"_b, buffer) / 108.0)));
  KFL_L kfl::Value triangles = f.builtin("array_create"_b, static_cast<double>(count));
  KFL_L const bool transform = kfl::truthy(f.builtin("is_array"_b, matrix));
  for (int i = 0; i < count; ++i) {
    KFL_L kfl::Value tri = f.builtin("array_create"_b, 9.0);
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        KFL_L kfl::set_direct(tri, 3 * j + k, f.builtin("buffer_peek"_b, buffer, 108.0 * i + 36.0 * j + 4.0 * k, 8.0));  // buffer_f32
      }
    }
    KFL_L if (transform) {
      KFL_L kfl::Value moved = f.builtin("array_create"_b, 9.0);
      for (int j = 0; j < 3; ++j) {
        KFL_L kfl::Value v = f.builtin("matrix_transform_vertex"_b, matrix, colmesh::element(tri, 3 * j), colmesh::element(tri, 3 * j + 1),
                                       colmesh::element(tri, 3 * j + 2));
        KFL_L f.builtin("array_copy"_b, moved, 3.0 * j, v, 0.0, 3.0);
      }
      KFL_L tri = moved;
    }
    KFL_L kfl::set_direct(triangles, i, tri);
  }
  return triangles;
}

// ColmeshMesh(name, mesh, matrix, group): mesh is undefined, an OBJ file name, an array of
// model buffers or a model buffer; the matrix moves the vertices here, once, and stays out of
// the member `matrix` (which a world's add_mesh sets)
KFL_CTOR(kfl_Script_ColmeshMesh) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  static const kfl::Method methods[] = {
      {"freeze"_v, kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_1_ColmeshMesh_kfl_GlobalScript_ColmeshShape},
      {"get_min_max"_v, kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_2_ColmeshMesh_kfl_GlobalScript_ColmeshShape},
      {"check_aabb"_v, kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_3_ColmeshMesh_kfl_GlobalScript_ColmeshShape},
      // The per-triangle queries (capsule_get_ref, cast_ray, displace_sphere, get_priority,
      // get_closest_point, intersects_cube) come here, in that order, with the world's queries.
      {"to_string"_v, kfl_Script_anon_ColmeshMesh_kfl_GlobalScript_ColmeshShape_10_ColmeshMesh_kfl_GlobalScript_ColmeshShape},
  };
  KFL_L if (kfl::is_undefined(a[0])) {
    KFL_L a[0] = "mesh"_s + f.builtin("string"_b, f.builtin("ds_map_size"_b, f.global("ColMeshMeshMap"_v)));
  }
  KFL_L if (kfl::is_undefined(a[3])) a[3] = 1.0;
  KFL_L f.script(kfl_Script_ColmeshShape, a[3]);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "name"_v, a[0]);
  KFL_L f.set(self, "type"_v, kfl::int64(0));
  KFL_L f.set(self, "triangle"_v, -1.0);
  KFL_L f.set(self, "shape_list"_v, f.builtin("ds_list_create"_b));
  KFL_L f.set(self, "triangles"_v, f.array());
  KFL_L f.set(self, "matrix"_v, -1.0);
  KFL_L f.set(self, "submeshes"_v, 0.0);
  KFL_L f.builtin("ds_map_set"_b, f.global("ColMeshMeshMap"_v), a[0], f.self_value());
  KFL_L if (kfl::is_undefined(a[1])) return f.ret();
  bool own = false;
  KFL_L if (a[1].kind() == VALUE_STRING) {
    // The model-buffer scripts' OBJ reader, called by its compiled name (as a script index)
    // until they are part of the game.
    KFL_L a[1] = f.call(kfl::Value(static_cast<double>("kfl_Script_buffer_create_obj"_b.index())), a[1]);
    own = true;
  }
  KFL_L if (a[1].kind() == VALUE_ARRAY) {
    KFL_L a[1] = ColmeshMesh_join(f, a[1]);
    own = true;
  }
  // NaN is no buffer either, though the epsilon comparison lets it pass as one at least 0.
  const uint32_t kind = a[1].kind();
  const bool nan = kind == VALUE_REAL && a[1].raw()->m_real != a[1].raw()->m_real;
  KFL_L if ((kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) || nan || !kfl::ge(a[1], 0.0)) {
    KFL_L kfl::throw_value(f.builtin("string"_b, "Error in function colmesh_mesh: Could not add given mesh '{0}' to colmesh!"_s,
                                     f.builtin("string"_b, a[1])));
  }
  KFL_L f.set(self, "triangles"_v, ColmeshMesh_read(f, a[1], a[2]));
  KFL_L if (own) f.builtin("buffer_delete"_b, a[1]);
  return f.ret();
}

// ================================================================ ColmeshNone

// capsule_collision(...)
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_1_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// _displace(...)
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_2_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// add_shape_to_subdiv(...)
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_3_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(0.0);
}

// get_min_max(): a new array on every call
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_4_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("array_create"_b, 6.0, 0.0));
}

// capsule_get_ref(...)
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_5_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// cast_ray(...): a miss
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_6_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// displace_sphere(...)
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_7_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// get_priority(...): never reached
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_8_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(-1.0);
}

// get_closest_point(...)
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_9_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// intersects_cube(...): so the spatial hash files it nowhere
KFL_FN(kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_10_ColmeshNone_kfl_GlobalScript_ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(false);
}

// ColmeshNone(group = 0): not built on the base
KFL_CTOR(kfl_Script_ColmeshNone) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"capsule_collision"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_1_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"_displace"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_2_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"add_shape_to_subdiv"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_3_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"get_min_max"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_4_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"capsule_get_ref"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_5_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"cast_ray"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_6_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"displace_sphere"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_7_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"get_priority"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_8_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"get_closest_point"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_9_ColmeshNone_kfl_GlobalScript_ColmeshShape},
      {"intersects_cube"_v, kfl_Script_anon_ColmeshNone_kfl_GlobalScript_ColmeshShape_10_ColmeshNone_kfl_GlobalScript_ColmeshShape},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "type"_v, kfl::int64(8));
  KFL_L f.set(self, "group"_v, kfl::is_undefined(a[0]) ? kfl::Value(0.0) : kfl::Value(a[0]));
  return f.ret();
}

// ================================================================ the file

// The other shapes' constructors (sphere, capsule, cylinder, cone, torus, disk, cube, block,
// dynamic) are bound in their places between ColmeshMesh and ColmeshNone as they are built.
KFL_BODY(kfl_GlobalScript_ColmeshShape) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("ColmeshShape"_v, kfl_Script_ColmeshShape, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("ColmeshMesh"_v, kfl_Script_ColmeshMesh, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("ColmeshNone"_v, kfl_Script_ColmeshNone, kfl::BodyFrame::Unbound);
  return f.ret();
}
