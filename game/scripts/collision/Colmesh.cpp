// The script file "Colmesh": the collision world and the library's globals. A world is a mesh
// (so a shape) that lists shapes and loose triangles as entries: a shape struct stands for
// itself, a triangle is a 13-element array (three corners, the unit normal, the owning mesh)
// that get_shape turns back into its mesh. The world owns its lists, its spatial hash and the
// per-depth queues and maps of nested queries, and frees them in clear and destroy.
#include "game/scripts/collision/ColmeshAccess.h"

KFL_DECLARE(kfl_Script_ColmeshMesh);
KFL_DECLARE(kfl_Script_Colmesh);

// get_debug_text()
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_1_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = "\nRegion size: "_s + f.builtin("string"_b, colmesh::member(self, "region_size"_v));
  KFL_L text += "\nNum triangles: "_s + f.builtin("string"_b, f.builtin("array_length"_b, colmesh::member(self, "triangles"_v)));
  KFL_L text += "\nNum shapes: "_s + f.builtin("string"_b, colmesh::member(self, "shape_num"_v));
  KFL_L return f.ret(text);
}

// clear_subdiv(): every region list, then the hash itself
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_5_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value hash = f.get(self, "sp_hash"_v);
  KFL_L if (!kfl::truthy(f.builtin("ds_exists"_b, hash, 1.0))) return f.ret();  // ds_type_map
  KFL_L kfl::Value key = f.builtin("ds_map_find_first"_b, hash);
  while (!kfl::is_undefined(key)) {
    KFL_L f.builtin("ds_list_destroy"_b, f.builtin("ds_map_find_value"_b, hash, key));
    KFL_L key = f.builtin("ds_map_find_next"_b, hash, key);
  }
  KFL_L f.builtin("ds_map_destroy"_b, hash);
  KFL_L f.set(self, "sp_hash"_v, -1.0);
  return f.ret();
}

// clear(): back to a new world's state, keeping its two lists and its name
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_6_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.call_on(self, "clear_subdiv"_v);
  KFL_L f.set(self, "minimum"_v, f.builtin("array_create"_b, 3.0, 0.0));
  KFL_L f.set(self, "maximum"_v, f.builtin("array_create"_b, 3.0, 0.0));
  KFL_L f.builtin("ds_list_clear"_b, colmesh::member(self, "temp_list"_v));
  KFL_L f.builtin("ds_list_clear"_b, colmesh::member(self, "shape_list"_v));
  KFL_L kfl::Value priority = f.get(self, "priority"_v);
  KFL_L kfl::Value rayMap = f.get(self, "ray_map"_v);
  for (int i = 0; i < 8; ++i) {
    KFL_L if (kfl::truthy(f.builtin("ds_exists"_b, colmesh::element(priority, i), 6.0))) {  // ds_type_priority
      KFL_L f.builtin("ds_priority_destroy"_b, colmesh::element(priority, i));
      KFL_L kfl::set_direct(priority, i, -1.0);
    }
    KFL_L if (kfl::truthy(f.builtin("ds_exists"_b, colmesh::element(rayMap, i), 1.0))) {  // ds_type_map
      KFL_L f.builtin("ds_map_destroy"_b, colmesh::element(rayMap, i));
      KFL_L kfl::set_direct(rayMap, i, -1.0);
    }
  }
  KFL_L f.set(self, "origin_x"_v, 0.0);
  KFL_L f.set(self, "origin_y"_v, 0.0);
  KFL_L f.set(self, "origin_z"_v, 0.0);
  KFL_L f.set(self, "region_size"_v, 0.0);
  KFL_L f.set(self, "shape_num"_v, 0.0);
  return f.ret();
}

// destroy(): the world is unusable afterwards; its entry in the mesh map stays
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_7_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.call_on(self, "clear"_v);
  KFL_L f.builtin("ds_list_destroy"_b, colmesh::member(self, "temp_list"_v));
  KFL_L f.builtin("ds_list_destroy"_b, colmesh::member(self, "shape_list"_v));
  return f.ret();
}

// get_min_max(): the world's bounds, in one array every world shares
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_10_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (f.first_run()) {
    KFL_L f.set_static("minMax"_v, f.builtin("array_create"_b, 6.0));
    f.mark_bound();
  }
  const kfl::Ref minMax = colmesh::static_var(f, "minMax"_v);
  const kfl::Ref minimum = colmesh::member(self, "minimum"_v);
  const kfl::Ref maximum = colmesh::member(self, "maximum"_v);
  for (int k = 0; k < 3; ++k) {
    KFL_L kfl::set_direct(minMax, k, colmesh::element(minimum, k));
  }
  for (int k = 0; k < 3; ++k) {
    KFL_L kfl::set_direct(minMax, 3 + k, colmesh::element(maximum, k));
  }
  KFL_L return f.ret(kfl::Value(minMax));
}

// expand_boundaries(box): the first entry sets the bounds, later ones only widen them
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_24_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Ref minimum = colmesh::member(self, "minimum"_v);
  const kfl::Ref maximum = colmesh::member(self, "maximum"_v);
  KFL_L if (kfl::eq(colmesh::member(self, "shape_num"_v), 0.0)) {
    for (int k = 0; k < 3; ++k) {
      KFL_L kfl::set_direct(minimum, k, colmesh::element(a[0], k));
      KFL_L kfl::set_direct(maximum, k, colmesh::element(a[0], 3 + k));
    }
    return f.ret();
  }
  for (int k = 0; k < 3; ++k) {
    KFL_L kfl::set_direct(minimum, k, f.builtin("min"_b, colmesh::element(minimum, k), colmesh::element(a[0], k)));
    KFL_L kfl::set_direct(maximum, k, f.builtin("max"_b, colmesh::element(maximum, k), colmesh::element(a[0], 3 + k)));
  }
  return f.ret();
}

// get_shape(entry): a triangle becomes its mesh, answering for that triangle; anything else
// stands for itself
KFL_FN(kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_25_Colmesh_kfl_GlobalScript_Colmesh) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (a[0].kind() != VALUE_ARRAY) return f.ret(kfl::Value(a[0]));
  KFL_L const kfl::Ref mesh = colmesh::element(a[0], 12);
  KFL_L f.set(mesh, "triangle"_v, a[0]);
  KFL_L return f.ret(kfl::Value(mesh));
}

// Colmesh(): a mesh without a model, then the world's own members. The operations of the
// spatial hash, the filling of the world, its queries, ray casts, cache file and drawing come
// in their places of the table as they are built.
KFL_CTOR(kfl_Script_Colmesh) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"get_debug_text"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_1_Colmesh_kfl_GlobalScript_Colmesh},
      {"clear_subdiv"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_5_Colmesh_kfl_GlobalScript_Colmesh},
      {"clear"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_6_Colmesh_kfl_GlobalScript_Colmesh},
      {"destroy"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_7_Colmesh_kfl_GlobalScript_Colmesh},
      {"get_min_max"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_10_Colmesh_kfl_GlobalScript_Colmesh},
      {"expand_boundaries"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_24_Colmesh_kfl_GlobalScript_Colmesh},
      {"get_shape"_v, kfl_Script_anon_Colmesh_kfl_GlobalScript_Colmesh_25_Colmesh_kfl_GlobalScript_Colmesh},
  };
  KFL_L f.script(kfl_Script_ColmeshMesh, kfl::undefined(), kfl::undefined(), kfl::undefined(), kfl::undefined());
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "type"_v, kfl::int64(13));
  KFL_L f.set(self, "sp_hash"_v, -1.0);
  KFL_L f.set(self, "origin_x"_v, 0.0);
  KFL_L f.set(self, "origin_y"_v, 0.0);
  KFL_L f.set(self, "origin_z"_v, 0.0);
  KFL_L f.set(self, "region_size"_v, 0.0);
  KFL_L f.set(self, "temp_list"_v, f.builtin("ds_list_create"_b));
  KFL_L f.set(self, "shape_num"_v, 0.0);
  KFL_L f.set(self, "minimum"_v, f.builtin("array_create"_b, 3.0, 0.0));
  KFL_L f.set(self, "maximum"_v, f.builtin("array_create"_b, 3.0, 0.0));
  KFL_L f.set(self, "priority"_v, f.builtin("array_create"_b, 8.0, -1.0));
  KFL_L f.set(self, "ray_map"_v, f.builtin("array_create"_b, 8.0, -1.0));
  return f.ret();
}

// The library's globals; the default parent enters the mesh map, which exists by then. The
// debug drawing's start-up, later, replaces colmesh_debug_shapes with its filled array.
KFL_BODY(kfl_GlobalScript_Colmesh) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.set_global("ColMeshMeshMap"_v, f.builtin("ds_map_create"_b));
  KFL_L f.set_global("ColMeshCallingObject"_v, -1.0);
  KFL_L f.set_global("ColMeshRecursionCounter"_v, 0.0);
  KFL_L f.set_global("colmesh_debug_shapes"_v, f.builtin("array_create"_b, 17.0, -1.0));
  KFL_L f.set_global("ColMeshDefaultParent"_v, f.make(kfl_Script_ColmeshMesh_code));
  KFL_L f.bind_global("Colmesh"_v, kfl_Script_Colmesh, kfl::BodyFrame::Unbound);
  return f.ret();
}
