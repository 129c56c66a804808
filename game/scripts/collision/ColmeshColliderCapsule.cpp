// The methods of ColmeshColliderCapsule, of the script file "ColmeshCollider" (whose body binds
// its constructor in its place): the character capsule's reset, its ground poll by a time
// source, its clean-up, the overlap test, the avoidance that lets the shapes of a region push
// it out of them (last region entry first, or by priority over a few passes), the push itself
// with its slope rule, the carry into and out of a moving shape's local space, and its debug
// output. A push counts as ground only when its up-component is above the comparison epsilon
// too, so a collider whose slope threshold is about 0 slides off walls instead of dividing by
// a zero up-component.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/FastPaths.h"
#include "runtime/values/Conversions.h"

KFL_DECLARE(kfl_Script_colmesh_capsule_get_aabb);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_capsule);

// The world a region belongs to, as the object its get_shape runs on; a value that is no
// struct gets the runtime's own error from the method call.
// Serves: ColmeshColliderCapsule._check_for_collision_region, ColmeshColliderCapsule.avoid_region.
static CInstance* ColmeshColliderCapsule_world(kfl::Frame& f, kfl::Ref colmesh) {
  if (colmesh.kind() != VALUE_OBJECT) f.call_on(colmesh, "get_shape"_v);
  return reinterpret_cast<CInstance*>(colmesh.raw()->m_pObj);
}

// The region around the capsule as it stands: its box at the lookup radius.
// Serves: ColmeshColliderCapsule.check_for_collision, ColmeshColliderCapsule.avoid,
//   ColmeshColliderCapsule.get_avoid_position_ext, ColmeshColliderCapsule.get_avoid_position.
static kfl::Value ColmeshColliderCapsule_region(kfl::Frame& f, kfl::Ref colmesh) {
  const kfl::Value box = f.script(kfl_Script_colmesh_capsule_get_aabb, f["x"_v], f["y"_v], f["z"_v],
                                        f["xup"_v], f["yup"_v], f["zup"_v],
                                        f["prec_radius"_v], f["height"_v]);
  return f.call_on(colmesh, "get_region"_v, box);
}

// reset()
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, reset, 1) {
  kfl::Frame f(code, self, other, result);
  f["maxdp"_v] = -1.0;
  f["collision"_v] = false;
  f["collisions"_v] = f.array();
  f["transform_queue"_v] = f.array();
  const kfl::Value angle = f["slope_angle"_v];
  f["slope"_v] = kfl::le(angle, 0.0) ? kfl::Value(1.0) : f.builtin("dcos"_b, angle);
  f["is_on_ground"_v] = false;
  return f.ret();
}

// The ground poll, bound to the collider, run by its time source with the world: the feet while
// standing, else the rounded height of a vertical ray's hit; a miss or a NaN keeps the value
KFL_METHOD_ANON(ColmeshColliderCapsule, ColmeshCollider, start_polling_for_z_ground, find_ground, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f["is_on_ground"_v])) {
    f["z_ground"_v] = f["z"_v] - f["radius"_v];
    return f.ret();
  }
  const kfl::Value ray = f.call_on(a[0], "cast_ray_ext"_v, f["x"_v], f["y"_v], 112.0, f["x"_v],
                                         f["y"_v], -32.0);
  if (kfl::truthy(f.builtin("is_struct"_b, ray)) && kfl::truthy(f.get(ray, "is_hit"_v))) {
    const kfl::Value z = f.get(ray, "z"_v);
    if (!kfl::truthy(f.builtin("is_nan"_b, z))) f["z_ground"_v] = f.builtin("round"_b, z);
  }
  return f.ret();
}

// start_polling_for_z_ground(colmesh, period = 30): every period frames until stopped; a poll
// already running is destroyed first
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, start_polling_for_z_ground, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 30.0);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_find_ground"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_find_ground"_v], true);
  }
  f["ts_find_ground"_v] =
              f.builtin("time_source_create"_b, 1.0, a[1], 1.0,
                        f.local_function(ColmeshColliderCapsule_start_polling_for_z_ground_find_ground), f.array(a[0]), -1.0);
  f.builtin("time_source_start"_b, f["ts_find_ground"_v]);
  return f.ret();
}

// stop_polling_for_z_ground(): nothing to destroy when no poll runs
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, stop_polling_for_z_ground, 3) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_find_ground"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_find_ground"_v], true);
  }
  f["ts_find_ground"_v] = kfl::enums::noone;
  return f.ret();
}

// cleanup(): the trigger capsule leaves room_colmesh, a running poll ends
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::is_undefined(f["trigger_shape"_v])) {
    f.call_on(f.global("room_colmesh"_v), "remove_shape"_v, f["trigger_shape"_v]);
  }
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_find_ground"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_find_ground"_v], true);
  }
  return f.ret();
}

// check_for_collision(colmesh)
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, check_for_collision, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Value region = ColmeshColliderCapsule_region(f, a[0]);
  return f.ret(f.call_on(self, "_check_for_collision_region"_v, a[0], region));
}

// _check_for_collision_region(colmesh, region): any entry, last first, own trigger included;
// no region is no overlap
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, _check_for_collision_region, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // ruling 15.4: no region is no overlap
  if (kfl::is_undefined(a[1])) return f.ret(false);
  const colmesh::ShapeOf shapeOf(f, ColmeshColliderCapsule_world(f, a[0]));
  int i = kfl::fast::list_size(f, a[1]);
  for (int pass = i; pass > 0; --pass) {
    const kfl::Value shape = shapeOf(kfl::fast::list_value(f, a[1], --i));
    if (kfl::truthy(f.call_on(shape, "capsule_collision"_v, f["x"_v], f["y"_v], f["z"_v],
                                    f["xup"_v], f["yup"_v], f["zup"_v], f["radius"_v],
                                    f["height"_v]))) {
      return f.ret(true);
    }
  }
  return f.ret(false);
}

// avoid(colmesh, mask = mask): pushed out where it stands
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, avoid, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, [&] { return f["mask"_v]; });
  const kfl::Value region = ColmeshColliderCapsule_region(f, a[0]);
  return f.ret(f.call_on(self, "avoid_region"_v, a[0], region, a[1]));
}

// get_avoid_position_ext(colmesh, x, y, z, mask = mask): the wanted feet pulled back before
// whatever the last movement's ray hit, then avoided; the position before the call becomes
// the previous one
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, get_avoid_position_ext, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& colmesh = a[0];
  kfl::Value& x_ = a[1];
  kfl::Value& y_ = a[2];
  kfl::Value& z_ = a[3];
  kfl::Value& mask = a[4];
  a.default_to(4, [&] { return f["mask"_v]; });
  const kfl::Value ox = f["x"_v];
  const kfl::Value oy = f["y"_v];
  const kfl::Value oz = f["z"_v];
  kfl::Value x = x_;
  kfl::Value y = y_;
  kfl::Value z = z_ + f["radius"_v];
  const kfl::Value s = f.builtin("sign"_b, f["xup"_v] * (x - f["prevx"_v]) +
                                                     f["yup"_v] * (y - f["prevy"_v]) +
                                                     f["zup"_v] * (z - f["prevz"_v]));
  const kfl::Value h = f["height"_v] * (s + 1.0) * 0.5;
  const kfl::Value dx = f["xup"_v] * h;
  const kfl::Value dy = f["yup"_v] * h;
  const kfl::Value dz = f["zup"_v] * h;
  const kfl::Value ray = f.call_on(colmesh, "cast_ray_ext"_v, f["prevx"_v] + dx, f["prevy"_v] + dy,
                                         f["prevz"_v] + dz, ox + dx, oy + dy, oz + dz);
  if (kfl::truthy(f.get(ray, "is_hit"_v))) {
    x = f.get(ray, "x"_v) - dx - (x - f["prevx"_v]) * 0.1;
    y = f.get(ray, "y"_v) - dy - (y - f["prevy"_v]) * 0.1;
    z = f.get(ray, "z"_v) - dz - (z - f["prevz"_v]) * 0.1;
    f["z_ground"_v] = f.get(ray, "z"_v);
  }
  f["prevx"_v] = ox;
  f["prevy"_v] = oy;
  f["prevz"_v] = oz;
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  const kfl::Value region = ColmeshColliderCapsule_region(f, colmesh);
  f.call_on(self, "avoid_region"_v, colmesh, region, mask);
  return f.ret(f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v] - f["radius"_v]));
}

// get_avoid_position(colmesh, x, y, z, follow_ground = false, mask = mask): the feet after the
// shapes pushed the capsule; following the ground carries the answer, the character matrix and
// the previous position with the platform the capsule stands on
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, get_avoid_position, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& colmesh = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& follow_ground = a[4];
  kfl::Value& mask = a[5];
  a.default_to(4, false);
  a.default_to(5, [&] { return f["mask"_v]; });
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z + f["radius"_v];
  const kfl::Value region = ColmeshColliderCapsule_region(f, colmesh);
  f.call_on(self, "avoid_region"_v, colmesh, region, mask);
  const kfl::Value v = f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]);
  if (kfl::truthy(follow_ground)) {
    const kfl::Value D = f.call_on(self, "get_delta_matrix"_v);
    if (kfl::truthy(f.builtin("is_array"_b, D))) {
      f.set_elem(self, "char_mat"_v, 12, f.get(v, "x"_v));
      f.set_elem(self, "char_mat"_v, 13, f.get(v, "y"_v));
      f.set_elem(self, "char_mat"_v, 14, f.get(v, "z"_v));
      f["char_mat"_v] = f.builtin("matrix_multiply"_b, f["char_mat"_v], D);
      f.call_on(v, "set_components"_v, f.get_elem(self, "char_mat"_v, 12), f.get_elem(self, "char_mat"_v, 13),
                f.get_elem(self, "char_mat"_v, 14));
      const kfl::Value p = f.builtin("matrix_transform_vertex"_b, D, f["prevx"_v], f["prevy"_v],
                                           f["prevz"_v]);
      f["prevx"_v] = kfl::at(p, 0);
      f["prevy"_v] = kfl::at(p, 1);
      f["prevz"_v] = kfl::at(p, 2);
    }
  }
  if (!kfl::is_undefined(f["trigger_shape"_v])) {
    f.set_elem(self, "trigger_mat"_v, 12, f["x"_v]);
    f.set_elem(self, "trigger_mat"_v, 13, f["y"_v]);
    f.set_elem(self, "trigger_mat"_v, 14, f["z"_v]);
    f.call_on(f["trigger_shape"_v], "set_matrix"_v, f["trigger_mat"_v], true);
  }
  f.set(v, "z"_v, f.get(v, "z"_v) - f["radius"_v]);
  return f.ret(v);
}

// avoid_region(colmesh, region, mask = mask): the region's shapes asked from its last entry to
// its first; triggers are only listed, solid shapes push at once (precision 0) or in ascending
// priority for up to `precision` passes, ending after a pass with at most one push
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, avoid_region, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& colmesh_ = a[0];
  kfl::Value& region = a[1];
  kfl::Value& mask_ = a[2];
  a.default_to(2, [&] { return f["mask"_v]; });
  if (kfl::eq(colmesh::Nesting::depth(), 0.0)) f.call_on(self, "reset"_v);
  if (kfl::is_undefined(region)) return f.ret(false);
  if (kfl::ge(colmesh::Nesting::depth(), 8.0)) return f.ret(false);
  kfl::Value P = f.array(f["x"_v], f["y"_v], f["z"_v]);
  const int depth = kfl::to_int(colmesh::Nesting::depth());
  kfl::Value queue = f.get_elem(colmesh_, "priority"_v, depth);
  if (kfl::lt(queue, 0.0) && kfl::gt(f["precision"_v], 0.0)) {
    queue = f.builtin("ds_priority_create"_b);
    f.set_elem(colmesh_, "priority"_v, depth, queue);
  }
  const colmesh::ShapeOf shapeOf(f, ColmeshColliderCapsule_world(f, colmesh_));
  const int64_t mask = RValueToInt64(kfl::Value(mask_).raw());
  const kfl::Ref own = colmesh::member(self, "trigger_shape"_v);
  int i = kfl::fast::list_size(f, region);
  for (int pass = i; pass > 0; --pass) {
    const kfl::Value entry = kfl::fast::list_value(f, region, --i);
    const kfl::Value shape = shapeOf(entry);
    const int64_t group = RValueToInt64(f.get(shape, "group"_v).raw());
    if ((mask & group) == 0) continue;
    if (own.kind() == VALUE_OBJECT && kfl::eq(shape, own)) continue;
    if ((group & 1) == 0) {
      if (kfl::truthy(f.call_on(shape, "capsule_collision"_v, f["x"_v], f["y"_v], f["z"_v],
                                      f["xup"_v], f["yup"_v], f["zup"_v],
                                      f["radius"_v], f["height"_v]))) {
        f.builtin("array_push"_b, f["collisions"_v], shape);
      }
      continue;
    }
    if (kfl::ne(f["height"_v], 0.0)) {
      P = f.call_on(shape, "capsule_get_ref"_v, f["x"_v], f["y"_v], f["z"_v], f["xup"_v],
                    f["yup"_v], f["zup"_v], f["height"_v]);
    }
    if (kfl::eq(f["precision"_v], 0.0)) {
      if (kfl::truthy(f.call_on(shape, "displace_sphere"_v, f.self_value(), kfl::at(P, 0), kfl::at(P, 1), kfl::at(P, 2),
                                      f["radius"_v]))) {
        f.builtin("array_push"_b, f["collisions"_v], shape);
      }
    } else {
      const kfl::Value pr = f.call_on(shape, "get_priority"_v, kfl::at(P, 0), kfl::at(P, 1), kfl::at(P, 2),
                                            f["radius"_v] * 1.2);
      if (kfl::ge(pr, 0.0)) f.builtin("ds_priority_add"_b, queue, entry, pr);
    }
  }
  if (kfl::eq(f["precision"_v], 0.0)) return f.ret(f["collision"_v]);
  const int n = kfl::to_int(f.builtin("ds_priority_size"_b, queue));
  const kfl::Value order = f.builtin("array_create"_b, n);
  for (int k = n - 1; k >= 0; --k) {
    kfl::set_direct(order, k, f.builtin("ds_priority_delete_min"_b, queue));
  }
  int pass = 0;
  const int passes = static_cast<int>(kfl::real(f["precision"_v]));
  for (int repeat = 0; repeat < passes; ++repeat) {
    int displaced = 0;
    for (int k = n - 1; k >= 0; --k) {
      const kfl::Value shape = shapeOf(kfl::at(order, k));
      if (kfl::ne(f["height"_v], 0.0)) {
        P = f.call_on(shape, "capsule_get_ref"_v, f["x"_v], f["y"_v], f["z"_v], f["xup"_v],
                      f["yup"_v], f["zup"_v], f["height"_v]);
      }
      if (kfl::truthy(f.call_on(shape, "displace_sphere"_v, f.self_value(), kfl::at(P, 0), kfl::at(P, 1), kfl::at(P, 2),
                                      f["radius"_v]))) {
        ++displaced;
        if (pass == 0) f.builtin("array_push"_b, f["collisions"_v], shape);
      }
    }
    if (displaced <= 1) break;
    ++pass;
  }
  return f.ret(f["collision"_v]);
}

// displace(dx, dy, dz): a push whose up-component reaches the slope (and is above the
// epsilon) lifts the capsule straight up by the push's length over that component; any other
// moves it as given
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, displace, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref dx = a[0];
  kfl::Ref dy = a[1];
  kfl::Ref dz = a[2];
  kfl::Value d = kfl::fast::point_distance_3d(f, dx, dy, dz, 0.0, 0.0, 0.0);
  if (kfl::eq(d, 0.0)) return f.ret(false);
  const kfl::Value dp = kfl::fast::dot_product_3d(f, dx, dy, dz, f["xup"_v], f["yup"_v],
                                                        f["zup"_v]) / d;
  if (kfl::gt(dp, f["maxdp"_v])) {
    f["nx"_v] = dx / d;
    f["ny"_v] = dy / d;
    f["nz"_v] = dz / d;
    f["maxdp"_v] = dp;
  }
  if (!kfl::ge(dp, f["slope"_v]) || !kfl::gt(dp, 0.0)) {  // ruling 15.1: the ground branch needs dp > 0
    f["x"_v] += dx;
    f["y"_v] += dy;
    f["z"_v] += dz;
  } else {
    d /= dp;
    f["x"_v] += f["xup"_v] * d;
    f["y"_v] += f["yup"_v] * d;
    f["z"_v] += f["zup"_v] * d;
    f["is_on_ground"_v] = true;
    f["slope"_v] = 1.0;
  }
  f["collision"_v] = true;
  return f.ret(true);
}

// transform(M, k): position through M; up axis and ground normal turned by M's linear part and
// scaled by k; lengths divided by k
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, transform, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Value p = f.builtin("matrix_transform_vertex"_b, a[0], f["x"_v], f["y"_v], f["z"_v]);
  f["x"_v] = kfl::at(p, 0);
  f["y"_v] = kfl::at(p, 1);
  f["z"_v] = kfl::at(p, 2);
  const kfl::Value u = f.builtin("matrix_transform_vertex"_b, a[0], f["xup"_v] * a[1], f["yup"_v] * a[1],
                                       f["zup"_v] * a[1]);
  f["xup"_v] = kfl::at(u, 0) - kfl::at(a[0], 12);
  f["yup"_v] = kfl::at(u, 1) - kfl::at(a[0], 13);
  f["zup"_v] = kfl::at(u, 2) - kfl::at(a[0], 14);
  const kfl::Value v = f.builtin("matrix_transform_vertex"_b, a[0], f["nx"_v] * a[1], f["ny"_v] * a[1],
                                       f["nz"_v] * a[1]);
  f["nx"_v] = kfl::at(v, 0) - kfl::at(a[0], 12);
  f["ny"_v] = kfl::at(v, 1) - kfl::at(a[0], 13);
  f["nz"_v] = kfl::at(v, 2) - kfl::at(a[0], 14);
  f["radius"_v] /= a[1];
  f["height"_v] /= a[1];
  return f.ret();
}

// draw_debug(colour = 255): the capsule half seen through, its trigger capsule faint purple
KFL_METHOD_COLD(ColmeshColliderCapsule, ColmeshCollider, draw_debug, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 255.0);
  f.script(kfl_Script_colmesh_debug_draw_capsule, f["x"_v], f["y"_v], f["z"_v], f["xup"_v],
           f["yup"_v], f["zup"_v], f["radius"_v], f["height"_v], a[0], 0.5);
  if (!kfl::is_undefined(f["trigger_shape"_v])) {
    const kfl::Value capsule = f.get(f["trigger_shape"_v], "shape"_v);
    f.script(kfl_Script_colmesh_debug_draw_capsule, f["x"_v], f["y"_v], f["z"_v], f["xup"_v],
             f["yup"_v], f["zup"_v], f.get(capsule, "R"_v), f.get(capsule, "H"_v), 8388736.0, 0.1);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(ColmeshColliderCapsule, ColmeshCollider, get_debug_text, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nIs on ground: "_s + f.script(kfl_Script_scr_bool_to_string, f["is_on_ground"_v]);
  text += "\nZ ground: "_s + f.builtin("string"_b, f["z_ground"_v]);
  return f.ret(text);
}
