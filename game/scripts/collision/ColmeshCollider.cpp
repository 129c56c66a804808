// The script file "ColmeshCollider": the colliders that move a body through a collision world
// and the record a world's ray cast hands back. ColmeshCollider holds a body's position, up
// axis, slope threshold and the contact state that shapes' pushes build up during one pass;
// ColmeshColliderCapsule is the character capsule built on it (its methods are in
// ColmeshColliderCapsule.cpp). Methods are bound as statics on each constructor's first use.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/scripts/foundation/enums.h"
#include "script/ScriptException.h"  // try blocks catch it
#include "game/support/FastPaths.h"
#include "runtime/values/Conversions.h"

KFL_DECLARE(kfl_Script_ColmeshCollider);
KFL_DECLARE(kfl_Script_ColmeshCapsule);
KFL_DECLARE(kfl_Script_ColmeshRaycastResult);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_sphere);

KFL_FILE(ColmeshCollider)

// ---------------------------------------------------------------- ColmeshCollider

// reset()
KFL_METHOD(ColmeshCollider, ColmeshCollider, reset, 1) {
  kfl::Frame f(code, self, other, result);
  f["maxdp"_v] = -1.0;
  f["collision"_v] = false;
  f["collisions"_v] = f.array();
  f["transform_queue"_v] = f.array();
  const kfl::Value angle = f["slope_angle"_v];
  f["slope"_v] = kfl::le(angle, 0.0) ? kfl::Value(1.0) : f.builtin("dcos"_b, angle);
  return f.ret();
}

// get_delta_matrix(): the platforms' pairs combined in queue order, or false below two
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCollider, ColmeshCollider, get_delta_matrix, 2) {
  kfl::Frame f(code, self, other, result);
  const kfl::Value queue = f["transform_queue"_v];
  const kfl::Value n = f.builtin("array_length"_b, queue);
  if (kfl::le(n, 1.0)) return f.ret(false);
  kfl::Value D = f.builtin("matrix_multiply"_b, kfl::at(queue, 1), kfl::at(queue, 0));
  const int pairs = kfl::to_int(n) / 2;
  for (int k = 1; k < pairs; ++k) {
    D = f.builtin("matrix_multiply"_b, f.builtin("matrix_multiply"_b, kfl::at(queue, 2 * k + 1), D), kfl::at(queue, 2 * k));
  }
  return f.ret(D);
}

// execute_col_func(object = other.id): the touched triggers, last touched first, each once; a
// collider without a trigger of its own (a bare one) compares with nothing
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCollider, ColmeshCollider, execute_col_func, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f.get(other, "id"_v); });
  if ((RValueToInt64(f["mask"_v].raw()) & 2) == 0) return f.ret();
  if (kfl::eq(f.global("ColMeshRecursionCounter"_v), 0.0)) f.set_global("ColMeshCallingObject"_v, a[0]);
  const kfl::Value executed = f.array();
  const kfl::Ref own = colmesh::member(self, "trigger_shape"_v);
  const kfl::Value collisions = f["collisions"_v];
  int i = kfl::to_int(f.builtin("array_length"_b, collisions));
  for (int pass = i; pass > 0; --pass) {
    const kfl::Value shape = kfl::at(collisions, --i);
    if ((RValueToInt64(f.get(shape, "group"_v).raw()) & 2) == 0) continue;
    if (own.kind() == VALUE_OBJECT && kfl::eq(shape, own)) continue;
    bool seen = false;
    const int done = kfl::to_int(f.builtin("array_length"_b, executed));
    for (int k = 0; k < done && !seen; ++k) seen = kfl::eq(kfl::at(executed, k), shape);
    if (seen) continue;
    f.builtin("array_push"_b, executed, shape);
    const kfl::Value callback = f.get(shape, "col_func"_v);
    if (kfl::is_undefined(callback)) continue;
    f.call(callback, a[0]);
  }
  return f.ret();
}

// cleanup()
KFL_METHOD(ColmeshCollider, ColmeshCollider, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(ColmeshCollider, ColmeshCollider, get_debug_text, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(""_s);
}

// draw_debug(colour = 255): the first call's colour stays
KFL_METHOD_COLD(ColmeshCollider, ColmeshCollider, draw_debug, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 255.0);
  if (!kfl::truthy(f.builtin("struct_exists"_b, f.self_value(), "collider_debug_colour"_s))) {
    f["collider_debug_colour"_v] = a[0];
  }
  f.script(kfl_Script_colmesh_debug_draw_sphere, f["x"_v], f["y"_v], f["z"_v], 4.0,
           f["collider_debug_colour"_v]);
  return f.ret();
}

// ColmeshCollider(x, y, z, xup = 0, yup = 0, zup = 1, slope_angle = 46, precision = 0, mask = 1)
KFL_CONSTRUCTOR(ColmeshCollider, ColmeshCollider) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& slope_angle = a[6];
  kfl::Value& precision = a[7];
  kfl::Value& mask = a[8];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 46.0);
  a.default_to(7, 0.0);
  a.default_to(8, 1.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  f["xup"_v] = xup;
  f["yup"_v] = yup;
  f["zup"_v] = zup;
  f["precision"_v] = precision;
  f["mask"_v] = mask;
  f["nx"_v] = 0.0;
  f["ny"_v] = 0.0;
  f["nz"_v] = 1.0;
  f["slope_angle"_v] = slope_angle;
  f["slope"_v] = kfl::le(slope_angle, 0.0) ? kfl::Value(1.0) : f.builtin("dcos"_b, slope_angle);
  f["transform_queue"_v] = f.array();
  f["collisions"_v] = f.array();
  f["collision"_v] = false;
  f["maxdp"_v] = -1.0;
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshColliderCapsule

// ColmeshColliderCapsule(x, y, z, xup = 0, yup = 0, zup = 1, radius = 8, height = 16,
//                        slope_angle = 46, precision = 1, mask = 3, trigger_func): with a
// trigger function, a slightly larger trigger capsule follows the character in room_colmesh
KFL_CONSTRUCTOR(ColmeshColliderCapsule, ColmeshCollider) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& radius = a[6];
  kfl::Value& height = a[7];
  kfl::Value& slope_angle = a[8];
  kfl::Value& precision = a[9];
  kfl::Value& mask = a[10];
  kfl::Value& trigger_func = a[11];
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  a.default_to(6, 8.0);
  a.default_to(7, 16.0);
  a.default_to(8, 46.0);
  a.default_to(9, 1.0);
  a.default_to(10, 3.0);
  f.script(kfl_Script_ColmeshCollider, x, y, z, xup, yup, zup, slope_angle, precision, mask);
  f.inherit();
  f.bind_methods();
  f["height"_v] = height;
  f["radius"_v] = radius;
  f["prec_radius"_v] = kfl::eq(f["precision"_v], 0.0) ? kfl::Value(radius) : radius * 1.2;
  f["prevx"_v] = x;
  f["prevy"_v] = y;
  f["prevz"_v] = z;
  f["char_mat"_v] = f.builtin("matrix_build"_b, x, y, z, 0.0, 0.0, 0.0, 1.0, 1.0, height);
  f["ts_find_ground"_v] = kfl::enums::noone;
  f["is_on_ground"_v] = false;
  f["z_ground"_v] = 0.0;
  f["trigger_shape"_v] = kfl::undefined();
  f["trigger_mat"_v] = kfl::undefined();
  if (!kfl::is_undefined(trigger_func)) {
    f["trigger_mat"_v] = f.builtin("matrix_build"_b, x, y, z, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
    const kfl::Value R = f.builtin("ceil"_b, radius + f.builtin("max"_b, 1.0, radius * 0.1));
    const kfl::Value H = f.builtin("ceil"_b, height + f.builtin("max"_b, 2.0, height * 0.2));
    const kfl::Value capsule = f.make(kfl_Script_ColmeshCapsule_code, 0.0, 0.0, 0.0, xup, yup, zup, R, H);
    f["trigger_shape"_v] = f.call_on(f.global("room_colmesh"_v), "add_shape"_v, capsule, false, true, true, false,
                                                 f["trigger_mat"_v], trigger_func);
  }
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshRaycastResult

// execute_ray_func(...): the ray callbacks of the ray-trigger hits that lie no farther from
// where the ray stopped than that point lies from the ray's start (the member `ray`, when a
// caller set one), from the last hit to the first, each shape once, each with this call's
// first eight arguments. A ray trigger without a callback is passed over.
// arguments by position: up to eight of any kind, handed on to each callback as they came
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshRaycastResult, ColmeshCollider, execute_ray_func, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_global("ColMeshCallingObject"_v, f.get(other, "id"_v));
  kfl::Value reach = 0.0;
  const kfl::Ref ray = colmesh::member(self, "ray"_v);
  if (ray.kind() == VALUE_ARRAY) {
    reach = kfl::fast::point_distance_3d(f, kfl::at(ray, 0), kfl::at(ray, 1), kfl::at(ray, 2), f["x"_v],
                                         f["y"_v], f["z"_v]);
  }
  const kfl::Value seen = f.builtin("ds_map_create"_b);
  // A callback that throws leaves no map behind.
  kfl::Try t;
  try {
    const kfl::Value intersections = f["intersections"_v];
    int i = kfl::to_int(f.builtin("array_length"_b, intersections));
    for (int pass = i; pass > 0; --pass) {
      const kfl::Value entry = colmesh::element(intersections, --i);
      const kfl::Value shape = colmesh::element(entry, 6);
      if (shape.kind() != VALUE_OBJECT) continue;
      if ((RValueToInt64(colmesh::member(shape, "group"_v).raw()) & 4) == 0) continue;
      if (!kfl::is_undefined(f.builtin("ds_map_find_value"_b, seen, entry))) continue;
      f.builtin("ds_map_set"_b, seen, entry, true);
      if (kfl::gt(kfl::fast::point_distance_3d(f, kfl::at(entry, 0), kfl::at(entry, 1), kfl::at(entry, 2),
                                                   f["x"_v], f["y"_v], f["z"_v]),
                        reach)) {
        continue;
      }
      const kfl::Value callback = f.get(shape, "ray_func"_v);
      // ruling 15.4: an unset ray_func is skipped
      if (kfl::is_undefined(callback)) continue;
      f.call(callback, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    }
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    f.builtin("ds_map_destroy"_b, seen);
    kfl::throw_value(e);
  }
  f.builtin("ds_map_destroy"_b, seen);
  return f.ret();
}

// ColmeshRaycastResult(x, y, z, nx, ny, nz, is_hit, struct)
KFL_CONSTRUCTOR(ColmeshRaycastResult, ColmeshCollider) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f.fields(argc, argv, "x"_v, "y"_v, "z"_v, "nx"_v, "ny"_v, "nz"_v, "is_hit"_v, "struct"_v);
  f["intersections"_v] = f.array();
  f["t"_v] = 1.0;
  return f.ret();
}
