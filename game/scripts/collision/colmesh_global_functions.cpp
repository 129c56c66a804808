// The script file "colmesh_global_functions": the collision library's free functions. The
// library calls them directly; the file's body also puts them into global variables.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/scripts/foundation/enums.h"

KFL_DECLARE(kfl_Script_scr_matrix_invert_fast);

KFL_FILE(colmesh_global_functions)

// colmesh_sphere_intersects_cube(x, y, z, radius, hsize, cx, cy, cz): what is left of the
// squared radius past the squared distance to the cube
KFL_SCRIPT(colmesh_sphere_intersects_cube, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref radius = a[3];
  kfl::Ref hsize = a[4];
  kfl::Value d = radius * radius;
  for (int k = 0; k < 3; ++k) {  // C++ numbers: collision is the hot path
    kfl::Value t = a[k] - a[5 + k];
    kfl::Value below = t + hsize;
    if (kfl::lt(below, 0.0)) {
      d -= below * below;
    } else {
      kfl::Value above = t - hsize;
      if (kfl::gt(above, 0.0)) d -= above * above;
    }
  }
  return f.ret(kfl::gt(d, 0.0));
}

// colmesh_block_intersects_aabb(M, minx, miny, minz, maxx, maxy, maxz): the box point nearest the
// block's centre lies in the block, or the block point nearest the box's centre (in the block's
// own space) lies in the box; the inverse goes into the function's one scratch matrix
KFL_SCRIPT(colmesh_block_intersects_aabb, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref M = a[0];
  kfl::Ref minx = a[1];
  kfl::Ref miny = a[2];
  kfl::Ref minz = a[3];
  kfl::Ref maxx = a[4];
  kfl::Ref maxy = a[5];
  kfl::Ref maxz = a[6];
  if (f.first_run()) {
    f.set_static("I"_v, f.builtin("array_create"_b, 16.0));
    f.mark_bound();
  }
  const kfl::Ref I = colmesh::static_var(f, "I"_v);
  f.script(kfl_Script_scr_matrix_invert_fast, M, I);
  kfl::Value p = f.builtin("matrix_transform_vertex"_b, I, f.builtin("clamp"_b, kfl::at(M, 12), minx, maxx),
                                 f.builtin("clamp"_b, kfl::at(M, 13), miny, maxy), f.builtin("clamp"_b, kfl::at(M, 14), minz, maxz));
  if (!kfl::gt(f.builtin("max"_b, f.builtin("abs"_b, kfl::at(p, 0)), f.builtin("abs"_b, kfl::at(p, 1)), f.builtin("abs"_b, kfl::at(p, 2))), 1.0)) {
    return f.ret(true);
  }
  kfl::Value cx = (minx + maxx) * 0.5;
  kfl::Value cy = (miny + maxy) * 0.5;
  kfl::Value cz = (minz + maxz) * 0.5;
  kfl::Value hx = maxx - cx;
  kfl::Value hy = maxy - cy;
  kfl::Value hz = maxz - cz;
  kfl::Value q = f.builtin("matrix_transform_vertex"_b, I, cx, cy, cz);
  kfl::Value s = f.builtin("matrix_transform_vertex"_b, M, f.builtin("clamp"_b, kfl::at(q, 0), -1.0, 1.0),
                                 f.builtin("clamp"_b, kfl::at(q, 1), -1.0, 1.0), f.builtin("clamp"_b, kfl::at(q, 2), -1.0, 1.0));
  return f.ret(!kfl::gt(f.builtin("max"_b, f.builtin("abs"_b, kfl::at(s, 0) - cx) / hx, f.builtin("abs"_b, kfl::at(s, 1) - cy) / hy,
                                        f.builtin("abs"_b, kfl::at(s, 2) - cz) / hz),
                              1.0));
}

// colmesh_capsule_get_aabb(x, y, z, xup = 0, yup = 0, zup = 1, radius, height): the box of both
// end spheres, in the function's one array
// C++ numbers: collision is the hot path
KFL_SCRIPT(colmesh_capsule_get_aabb, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& radius = a[6];
  kfl::Value& height = a[7];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  for (int k = 3; k < 6; ++k) {
    a[k] = a[k] * height;
  }
  if (f.first_run()) {
    f.set_static("aabb"_v, f.builtin("array_create"_b, 6.0));
    f.mark_bound();
  }
  const kfl::Ref aabb = colmesh::static_var(f, "aabb"_v);
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(aabb, k, a[k] + f.builtin("min"_b, a[3 + k], 0.0) - radius);
  }
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(aabb, 3 + k, a[k] + f.builtin("max"_b, a[3 + k], 0.0) + radius);
  }
  return f.ret(kfl::Value(aabb));
}

// colmesh_debug_message(text): the library's diagnostics are made and dropped here
KFL_SCRIPT(colmesh_debug_message, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// colmesh_convert_smf(model): the first 36 bytes of every 44-byte vertex of model.mBuff, in one
// new buffer the caller owns
// C++ numbers: collision is the hot path
KFL_SCRIPT(colmesh_convert_smf, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value buffers = f.get(a[0], "mBuff"_v);
  kfl::Value count = f.builtin("array_length"_b, buffers);
  kfl::Value out = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_grow, 1.0);
  kfl::Value position = 0.0;
  for (int m = 0; kfl::lt(kfl::Value(m), count); ++m) {
    kfl::Value size = f.builtin("buffer_get_size"_b, colmesh::element(buffers, m));
    const double vertices = kfl::real(f.builtin("floor"_b, size / 44.0));
    for (int i = 0; i < vertices; ++i) {
      f.builtin("buffer_copy"_b, colmesh::element(buffers, m), 44.0 * i, 36.0, out, position + 36.0 * i);
    }
    position += size * 36.0 / 44.0;
  }
  f.builtin("buffer_resize"_b, out, position);
  return f.ret(out);
}

// colmesh_get_key(x, y, z): the text key of a region cell, "3,-1,0"
KFL_SCRIPT(colmesh_get_key, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Value key = f.builtin("string"_b, x);
  key += ","_s;
  key += f.builtin("string"_b, y);
  key += ","_s;
  key += f.builtin("string"_b, z);
  return f.ret(key);
}

// colmesh_add_unique(target, source): an empty target becomes a copy; otherwise the values it
// lacks are added, from the source's last one down
// C++ numbers: collision is the hot path
KFL_SCRIPT(colmesh_add_unique, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(f.builtin("ds_list_size"_b, a[0]), 0.0)) {
    f.builtin("ds_list_copy"_b, a[0], a[1]);
    return f.ret(true);
  }
  const int n = kfl::to_int(f.builtin("ds_list_size"_b, a[1]));
  for (int i = n - 1; i >= 0; --i) {
    kfl::Value value = f.builtin("ds_list_find_value"_b, a[1], i);
    if (kfl::lt(f.builtin("ds_list_find_index"_b, a[0], value), 0.0)) f.builtin("ds_list_add"_b, a[0], value);
  }
  return f.ret(true);
}

// colmesh_region_capsule_collision(region, x, y, z, xup = 0, yup = 0, zup = 1, radius, height),
// with a world as self: the region's entries from the last, each asked with the nesting depth
// raised; the first touch ends the walk. Past depth 8 nothing is asked.
// C++ numbers: collision is the hot path
KFL_SCRIPT(colmesh_region_capsule_collision, colmesh_global_functions) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& region = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& xup = a[4];
  kfl::Value& yup = a[5];
  kfl::Value& zup = a[6];
  kfl::Value& radius = a[7];
  kfl::Value& height = a[8];
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  a.default_to(6, 1.0);
  if (kfl::is_undefined(region)) return f.ret(false);
  if (!kfl::lt(colmesh::Nesting::depth(), 8.0)) return f.ret(false);
  const colmesh::ShapeOf shapeOf(f, self);
  int i = kfl::fast::list_size(f, region);
  for (int pass = i; pass > 0; --pass) {
    // ruling 15.4: a scope guard lowers the recursion counter on every exit
    const colmesh::Nesting nesting;
    const kfl::Value shape = shapeOf(kfl::fast::list_value(f, region, --i));
    if (kfl::truthy(f.call_on(shape, "capsule_collision"_v, x, y, z, xup, yup, zup, radius, height))) return f.ret(true);
  }
  return f.ret(false);
}
