// The script file "ColmeshCollider": the record a world's ray cast hands back. The colliders'
// constructors are bound beside it, after it, as they are built.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/support/FastPaths.h"
#include "runtime/Conversions.h"

KFL_DECLARE(kfl_Script_ColmeshRaycastResult);

KFL_FILE(ColmeshCollider)

// execute_ray_func(...): the ray callbacks of the ray-trigger hits that lie no farther from
// where the ray stopped than that point lies from the ray's start (the member `ray`, when a
// caller set one), from the last hit to the first, each shape once, each with this call's
// first eight arguments. A ray trigger without a callback is passed over.
KFL_METHOD(ColmeshRaycastResult, ColmeshCollider, execute_ray_func, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_global("ColMeshCallingObject"_v, f.get(other, "id"_v));
  KFL_L kfl::Value reach = 0.0;
  KFL_L const kfl::Ref ray = colmesh::member(self, "ray"_v);
  KFL_L if (ray.kind() == VALUE_ARRAY) {
    reach = kfl::fast::point_distance_3d(f, kfl::at(ray, 0), kfl::at(ray, 1), kfl::at(ray, 2), f.get(self, "x"_v),
                                         f.get(self, "y"_v), f.get(self, "z"_v));
  }
  KFL_L const kfl::Value seen = f.builtin("ds_map_create"_b);
  KFL_L const kfl::Value intersections = f.get(self, "intersections"_v);
  KFL_L int i = kfl::to_int(f.builtin("array_length"_b, intersections));
  for (int pass = i; pass > 0; --pass) {
    KFL_L const kfl::Value entry = colmesh::element(intersections, --i);
    KFL_L const kfl::Value shape = colmesh::element(entry, 6);
    if (shape.kind() != VALUE_OBJECT) continue;
    KFL_L if ((RValueToInt64(colmesh::member(shape, "group"_v).raw()) & 4) == 0) continue;
    KFL_L if (!kfl::is_undefined(f.builtin("ds_map_find_value"_b, seen, entry))) continue;
    f.builtin("ds_map_set"_b, seen, entry, true);
    KFL_L if (kfl::gt(kfl::fast::point_distance_3d(f, kfl::at(entry, 0), kfl::at(entry, 1), kfl::at(entry, 2),
                                                 f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v)),
                      reach)) {
      continue;
    }
    KFL_L const kfl::Value callback = f.get(shape, "ray_func"_v);
    if (kfl::is_undefined(callback)) continue;
    f.call(callback, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  }
  f.builtin("ds_map_destroy"_b, seen);
  return f.ret();
}

// ColmeshRaycastResult(x, y, z, nx, ny, nz, is_hit, struct)
KFL_CONSTRUCTOR(ColmeshRaycastResult, ColmeshCollider) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  KFL_L f.fields(argc, argv, "x"_v, "y"_v, "z"_v, "nx"_v, "ny"_v, "nz"_v, "is_hit"_v, "struct"_v);
  KFL_L f.set(self, "intersections"_v, f.array());
  f.set(self, "t"_v, 1.0);
  return f.ret();
}
