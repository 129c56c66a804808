// The methods of ColmeshColliderCapsule, of the script file "ColmeshCollider" (whose body binds
// its constructor in its place): the character capsule's reset, its ground poll by a time
// source, its clean-up, the overlap test, the avoidance that lets the shapes of a region push
// it out of them (last region entry first, or by priority over a few passes), the push itself
// with its slope rule, the carry into and out of a moving shape's local space, and its debug
// output. A push counts as ground only when its up-component is above the comparison epsilon
// too, so a collider whose slope threshold is about 0 slides off walls instead of dividing by
// a zero up-component.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/support/FastPaths.h"
#include "runtime/Conversions.h"

KFL_DECLARE(kfl_Script_colmesh_capsule_get_aabb);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_Vector3);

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
static kfl::Value ColmeshColliderCapsule_region(kfl::Frame& f, CInstance* self, kfl::Ref colmesh) {
  KFL_L const kfl::Value box = f.script(kfl_Script_colmesh_capsule_get_aabb, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v),
                                        f.get(self, "xup"_v), f.get(self, "yup"_v), f.get(self, "zup"_v),
                                        f.get(self, "prec_radius"_v), f.get(self, "height"_v));
  return f.call_on(colmesh, "get_region"_v, box);
}

// reset()
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, reset, 1) {
  kfl::Frame f(code, self, other, result);
  f.set(self, "maxdp"_v, -1.0);
  f.set(self, "collision"_v, false);
  KFL_L f.set(self, "collisions"_v, f.array());
  KFL_L f.set(self, "transform_queue"_v, f.array());
  KFL_L const kfl::Value angle = f.get(self, "slope_angle"_v);
  KFL_L f.set(self, "slope"_v, kfl::le(angle, 0.0) ? kfl::Value(1.0) : f.builtin("dcos"_b, angle));
  f.set(self, "is_on_ground"_v, false);
  return f.ret();
}

// The ground poll, bound to the collider, run by its time source with the world: the feet while
// standing, else the rounded height of a vertical ray's hit; a miss or a NaN keeps the value
KFL_METHOD_ANON(ColmeshColliderCapsule, ColmeshCollider, start_polling_for_z_ground, find_ground, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.get(self, "is_on_ground"_v))) {
    KFL_L f.set(self, "z_ground"_v, f.get(self, "z"_v) - f.get(self, "radius"_v));
    return f.ret();
  }
  KFL_L const kfl::Value ray = f.call_on(a[0], "cast_ray_ext"_v, f.get(self, "x"_v), f.get(self, "y"_v), 112.0, f.get(self, "x"_v),
                                         f.get(self, "y"_v), -32.0);
  KFL_L if (kfl::truthy(f.builtin("is_struct"_b, ray)) && kfl::truthy(f.get(ray, "is_hit"_v))) {
    KFL_L const kfl::Value z = f.get(ray, "z"_v);
    KFL_L if (!kfl::truthy(f.builtin("is_nan"_b, z))) f.set(self, "z_ground"_v, f.builtin("round"_b, z));
  }
  return f.ret();
}

// start_polling_for_z_ground(colmesh, period = 30): every period frames until stopped; a poll
// already running is destroyed first
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, start_polling_for_z_ground, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, 30.0);
  KFL_L if (kfl::truthy(f.builtin("time_source_exists"_b, f.get(self, "ts_find_ground"_v)))) {
    f.builtin("time_source_destroy"_b, f.get(self, "ts_find_ground"_v), true);
  }
  KFL_L f.set(self, "ts_find_ground"_v,
              f.builtin("time_source_create"_b, 1.0, a[1], 1.0,
                        f.local_function(ColmeshColliderCapsule_start_polling_for_z_ground_find_ground), f.array(a[0]), -1.0));
  f.builtin("time_source_start"_b, f.get(self, "ts_find_ground"_v));
  return f.ret();
}

// stop_polling_for_z_ground(): nothing to destroy when no poll runs
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, stop_polling_for_z_ground, 3) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::truthy(f.builtin("time_source_exists"_b, f.get(self, "ts_find_ground"_v)))) {
    f.builtin("time_source_destroy"_b, f.get(self, "ts_find_ground"_v), true);
  }
  f.set(self, "ts_find_ground"_v, -4.0);
  return f.ret();
}

// cleanup(): the trigger capsule leaves room_colmesh, a running poll ends
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, cleanup, 4) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (!kfl::is_undefined(f.get(self, "trigger_shape"_v))) {
    f.call_on(f.global("room_colmesh"_v), "remove_shape"_v, f.get(self, "trigger_shape"_v));
  }
  KFL_L if (kfl::truthy(f.builtin("time_source_exists"_b, f.get(self, "ts_find_ground"_v)))) {
    f.builtin("time_source_destroy"_b, f.get(self, "ts_find_ground"_v), true);
  }
  return f.ret();
}

// check_for_collision(colmesh)
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, check_for_collision, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const kfl::Value region = ColmeshColliderCapsule_region(f, self, a[0]);
  return f.ret(f.call_on(self, "_check_for_collision_region"_v, a[0], region));
}

// _check_for_collision_region(colmesh, region): any entry, last first, own trigger included;
// no region is no overlap
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, _check_for_collision_region, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::is_undefined(a[1])) return f.ret(false);
  KFL_L const colmesh::ShapeOf shapeOf(f, ColmeshColliderCapsule_world(f, a[0]));
  KFL_L int i = kfl::fast::list_size(f, a[1]);
  for (int pass = i; pass > 0; --pass) {
    KFL_L const kfl::Value shape = shapeOf(kfl::fast::list_value(f, a[1], --i));
    KFL_L if (kfl::truthy(f.call_on(shape, "capsule_collision"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v),
                                    f.get(self, "xup"_v), f.get(self, "yup"_v), f.get(self, "zup"_v), f.get(self, "radius"_v),
                                    f.get(self, "height"_v)))) {
      return f.ret(true);
    }
  }
  return f.ret(false);
}

// avoid(colmesh, mask = mask): pushed out where it stands
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, avoid, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, [&] { return f.get(self, "mask"_v); });
  KFL_L const kfl::Value region = ColmeshColliderCapsule_region(f, self, a[0]);
  return f.ret(f.call_on(self, "avoid_region"_v, a[0], region, a[1]));
}

// get_avoid_position_ext(colmesh, x, y, z, mask = mask): the wanted feet pulled back before
// whatever the last movement's ray hit, then avoided; the position before the call becomes
// the previous one
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, get_avoid_position_ext, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  KFL_L a.default_to(4, [&] { return f.get(self, "mask"_v); });
  KFL_L const kfl::Value ox = f.get(self, "x"_v);
  KFL_L const kfl::Value oy = f.get(self, "y"_v);
  KFL_L const kfl::Value oz = f.get(self, "z"_v);
  KFL_L kfl::Value x = a[1];
  KFL_L kfl::Value y = a[2];
  KFL_L kfl::Value z = a[3] + f.get(self, "radius"_v);
  KFL_L const kfl::Value s = f.builtin("sign"_b, f.get(self, "xup"_v) * (x - f.get(self, "prevx"_v)) +
                                                     f.get(self, "yup"_v) * (y - f.get(self, "prevy"_v)) +
                                                     f.get(self, "zup"_v) * (z - f.get(self, "prevz"_v)));
  KFL_L const kfl::Value h = f.get(self, "height"_v) * (s + 1.0) * 0.5;
  KFL_L const kfl::Value dx = f.get(self, "xup"_v) * h;
  KFL_L const kfl::Value dy = f.get(self, "yup"_v) * h;
  KFL_L const kfl::Value dz = f.get(self, "zup"_v) * h;
  KFL_L const kfl::Value ray = f.call_on(a[0], "cast_ray_ext"_v, f.get(self, "prevx"_v) + dx, f.get(self, "prevy"_v) + dy,
                                         f.get(self, "prevz"_v) + dz, ox + dx, oy + dy, oz + dz);
  KFL_L if (kfl::truthy(f.get(ray, "is_hit"_v))) {
    KFL_L x = f.get(ray, "x"_v) - dx - (x - f.get(self, "prevx"_v)) * 0.1;
    KFL_L y = f.get(ray, "y"_v) - dy - (y - f.get(self, "prevy"_v)) * 0.1;
    KFL_L z = f.get(ray, "z"_v) - dz - (z - f.get(self, "prevz"_v)) * 0.1;
    f.set(self, "z_ground"_v, f.get(ray, "z"_v));
  }
  f.set(self, "prevx"_v, ox);
  f.set(self, "prevy"_v, oy);
  f.set(self, "prevz"_v, oz);
  f.set(self, "x"_v, x);
  f.set(self, "y"_v, y);
  f.set(self, "z"_v, z);
  KFL_L const kfl::Value region = ColmeshColliderCapsule_region(f, self, a[0]);
  f.call_on(self, "avoid_region"_v, a[0], region, a[4]);
  KFL_L return f.ret(f.make(kfl_Script_Vector3_code, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v) - f.get(self, "radius"_v)));
}

// get_avoid_position(colmesh, x, y, z, follow_ground = false, mask = mask): the feet after the
// shapes pushed the capsule; following the ground carries the answer, the character matrix and
// the previous position with the platform the capsule stands on
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, get_avoid_position, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  KFL_L a.default_to(4, false);
  KFL_L a.default_to(5, [&] { return f.get(self, "mask"_v); });
  f.set(self, "x"_v, a[1]);
  f.set(self, "y"_v, a[2]);
  KFL_L f.set(self, "z"_v, a[3] + f.get(self, "radius"_v));
  KFL_L const kfl::Value region = ColmeshColliderCapsule_region(f, self, a[0]);
  f.call_on(self, "avoid_region"_v, a[0], region, a[5]);
  KFL_L const kfl::Value v = f.make(kfl_Script_Vector3_code, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v));
  KFL_L if (kfl::truthy(a[4])) {
    KFL_L const kfl::Value D = f.call_on(self, "get_delta_matrix"_v);
    KFL_L if (kfl::truthy(f.builtin("is_array"_b, D))) {
      f.set_elem(self, "char_mat"_v, 12, f.get(v, "x"_v));
      f.set_elem(self, "char_mat"_v, 13, f.get(v, "y"_v));
      f.set_elem(self, "char_mat"_v, 14, f.get(v, "z"_v));
      f.set(self, "char_mat"_v, f.builtin("matrix_multiply"_b, f.get(self, "char_mat"_v), D));
      f.call_on(v, "set_components"_v, f.get_elem(self, "char_mat"_v, 12), f.get_elem(self, "char_mat"_v, 13),
                f.get_elem(self, "char_mat"_v, 14));
      KFL_L const kfl::Value p = f.builtin("matrix_transform_vertex"_b, D, f.get(self, "prevx"_v), f.get(self, "prevy"_v),
                                           f.get(self, "prevz"_v));
      f.set(self, "prevx"_v, kfl::at(p, 0));
      f.set(self, "prevy"_v, kfl::at(p, 1));
      f.set(self, "prevz"_v, kfl::at(p, 2));
    }
  }
  KFL_L if (!kfl::is_undefined(f.get(self, "trigger_shape"_v))) {
    f.set_elem(self, "trigger_mat"_v, 12, f.get(self, "x"_v));
    f.set_elem(self, "trigger_mat"_v, 13, f.get(self, "y"_v));
    f.set_elem(self, "trigger_mat"_v, 14, f.get(self, "z"_v));
    f.call_on(f.get(self, "trigger_shape"_v), "set_matrix"_v, f.get(self, "trigger_mat"_v), true);
  }
  KFL_L f.set(v, "z"_v, f.get(v, "z"_v) - f.get(self, "radius"_v));
  return f.ret(v);
}

// avoid_region(colmesh, region, mask = mask): the region's shapes asked from its last entry to
// its first; triggers are only listed, solid shapes push at once (precision 0) or in ascending
// priority for up to `precision` passes, ending after a pass with at most one push
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, avoid_region, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(2, [&] { return f.get(self, "mask"_v); });
  KFL_L if (kfl::eq(colmesh::Nesting::depth(), 0.0)) f.call_on(self, "reset"_v);
  KFL_L if (kfl::is_undefined(a[1])) return f.ret(false);
  KFL_L if (kfl::ge(colmesh::Nesting::depth(), 8.0)) return f.ret(false);
  KFL_L kfl::Value P = f.array(f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v));
  KFL_L const int depth = kfl::to_int(colmesh::Nesting::depth());
  KFL_L kfl::Value queue = f.get_elem(a[0], "priority"_v, depth);
  KFL_L if (kfl::lt(queue, 0.0) && kfl::gt(f.get(self, "precision"_v), 0.0)) {
    queue = f.builtin("ds_priority_create"_b);
    f.set_elem(a[0], "priority"_v, depth, queue);
  }
  KFL_L const colmesh::ShapeOf shapeOf(f, ColmeshColliderCapsule_world(f, a[0]));
  KFL_L const int64_t mask = RValueToInt64(kfl::Value(a[2]).raw());
  const kfl::Ref own = colmesh::member(self, "trigger_shape"_v);
  KFL_L int i = kfl::fast::list_size(f, a[1]);
  for (int pass = i; pass > 0; --pass) {
    KFL_L const kfl::Value entry = kfl::fast::list_value(f, a[1], --i);
    KFL_L const kfl::Value shape = shapeOf(entry);
    KFL_L const int64_t group = RValueToInt64(f.get(shape, "group"_v).raw());
    if ((mask & group) == 0) continue;
    if (own.kind() == VALUE_OBJECT && kfl::eq(shape, own)) continue;
    if ((group & 1) == 0) {
      KFL_L if (kfl::truthy(f.call_on(shape, "capsule_collision"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v),
                                      f.get(self, "xup"_v), f.get(self, "yup"_v), f.get(self, "zup"_v),
                                      f.get(self, "radius"_v), f.get(self, "height"_v)))) {
        f.builtin("array_push"_b, f.get(self, "collisions"_v), shape);
      }
      continue;
    }
    KFL_L if (kfl::ne(f.get(self, "height"_v), 0.0)) {
      P = f.call_on(shape, "capsule_get_ref"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v), f.get(self, "xup"_v),
                    f.get(self, "yup"_v), f.get(self, "zup"_v), f.get(self, "height"_v));
    }
    KFL_L if (kfl::eq(f.get(self, "precision"_v), 0.0)) {
      KFL_L if (kfl::truthy(f.call_on(shape, "displace_sphere"_v, f.self_value(), kfl::at(P, 0), kfl::at(P, 1), kfl::at(P, 2),
                                      f.get(self, "radius"_v)))) {
        f.builtin("array_push"_b, f.get(self, "collisions"_v), shape);
      }
    } else {
      KFL_L const kfl::Value pr = f.call_on(shape, "get_priority"_v, kfl::at(P, 0), kfl::at(P, 1), kfl::at(P, 2),
                                            f.get(self, "radius"_v) * 1.2);
      KFL_L if (kfl::ge(pr, 0.0)) f.builtin("ds_priority_add"_b, queue, entry, pr);
    }
  }
  KFL_L if (kfl::eq(f.get(self, "precision"_v), 0.0)) return f.ret(f.get(self, "collision"_v));
  KFL_L const int n = kfl::to_int(f.builtin("ds_priority_size"_b, queue));
  KFL_L const kfl::Value order = f.builtin("array_create"_b, n);
  for (int k = n - 1; k >= 0; --k) {
    KFL_L kfl::set_direct(order, k, f.builtin("ds_priority_delete_min"_b, queue));
  }
  int pass = 0;
  KFL_L const int passes = static_cast<int>(kfl::real(f.get(self, "precision"_v)));
  for (int repeat = 0; repeat < passes; ++repeat) {
    int displaced = 0;
    for (int k = n - 1; k >= 0; --k) {
      KFL_L const kfl::Value shape = shapeOf(kfl::at(order, k));
      KFL_L if (kfl::ne(f.get(self, "height"_v), 0.0)) {
        P = f.call_on(shape, "capsule_get_ref"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v), f.get(self, "xup"_v),
                      f.get(self, "yup"_v), f.get(self, "zup"_v), f.get(self, "height"_v));
      }
      KFL_L if (kfl::truthy(f.call_on(shape, "displace_sphere"_v, f.self_value(), kfl::at(P, 0), kfl::at(P, 1), kfl::at(P, 2),
                                      f.get(self, "radius"_v)))) {
        ++displaced;
        if (pass == 0) f.builtin("array_push"_b, f.get(self, "collisions"_v), shape);
      }
    }
    if (displaced <= 1) break;
    ++pass;
  }
  return f.ret(f.get(self, "collision"_v));
}

// displace(dx, dy, dz): a push whose up-component reaches the slope (and is above the
// epsilon) lifts the capsule straight up by the push's length over that component; any other
// moves it as given
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, displace, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value d = kfl::fast::point_distance_3d(f, a[0], a[1], a[2], 0.0, 0.0, 0.0);
  KFL_L if (kfl::eq(d, 0.0)) return f.ret(false);
  KFL_L const kfl::Value dp = kfl::fast::dot_product_3d(f, a[0], a[1], a[2], f.get(self, "xup"_v), f.get(self, "yup"_v),
                                                        f.get(self, "zup"_v)) / d;
  KFL_L if (kfl::gt(dp, f.get(self, "maxdp"_v))) {
    f.set(self, "nx"_v, a[0] / d);
    f.set(self, "ny"_v, a[1] / d);
    f.set(self, "nz"_v, a[2] / d);
    f.set(self, "maxdp"_v, dp);
  }
  KFL_L if (!kfl::ge(dp, f.get(self, "slope"_v)) || !kfl::gt(dp, 0.0)) {
    f["x"_v] += a[0];
    f["y"_v] += a[1];
    f["z"_v] += a[2];
  } else {
    KFL_L d /= dp;
    f["x"_v] += f.get(self, "xup"_v) * d;
    f["y"_v] += f.get(self, "yup"_v) * d;
    f["z"_v] += f.get(self, "zup"_v) * d;
    f.set(self, "is_on_ground"_v, true);
    f.set(self, "slope"_v, 1.0);
  }
  f.set(self, "collision"_v, true);
  return f.ret(true);
}

// transform(M, k): position through M; up axis and ground normal turned by M's linear part and
// scaled by k; lengths divided by k
KFL_METHOD(ColmeshColliderCapsule, ColmeshCollider, transform, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const kfl::Value p = f.builtin("matrix_transform_vertex"_b, a[0], f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v));
  f.set(self, "x"_v, kfl::at(p, 0));
  f.set(self, "y"_v, kfl::at(p, 1));
  f.set(self, "z"_v, kfl::at(p, 2));
  KFL_L const kfl::Value u = f.builtin("matrix_transform_vertex"_b, a[0], f.get(self, "xup"_v) * a[1], f.get(self, "yup"_v) * a[1],
                                       f.get(self, "zup"_v) * a[1]);
  KFL_L f.set(self, "xup"_v, kfl::at(u, 0) - kfl::at(a[0], 12));
  KFL_L f.set(self, "yup"_v, kfl::at(u, 1) - kfl::at(a[0], 13));
  KFL_L f.set(self, "zup"_v, kfl::at(u, 2) - kfl::at(a[0], 14));
  KFL_L const kfl::Value v = f.builtin("matrix_transform_vertex"_b, a[0], f.get(self, "nx"_v) * a[1], f.get(self, "ny"_v) * a[1],
                                       f.get(self, "nz"_v) * a[1]);
  KFL_L f.set(self, "nx"_v, kfl::at(v, 0) - kfl::at(a[0], 12));
  KFL_L f.set(self, "ny"_v, kfl::at(v, 1) - kfl::at(a[0], 13));
  KFL_L f.set(self, "nz"_v, kfl::at(v, 2) - kfl::at(a[0], 14));
  f["radius"_v] /= a[1];
  f["height"_v] /= a[1];
  return f.ret();
}

// draw_debug(colour = 255): the capsule half seen through, its trigger capsule faint purple
KFL_METHOD_COLD(ColmeshColliderCapsule, ColmeshCollider, draw_debug, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L a.default_to(0, 255.0);
  f.call(f.global("colmesh_debug_draw_capsule"_v), f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v), f.get(self, "xup"_v),
           f.get(self, "yup"_v), f.get(self, "zup"_v), f.get(self, "radius"_v), f.get(self, "height"_v), a[0], 0.5);
  KFL_L if (!kfl::is_undefined(f.get(self, "trigger_shape"_v))) {
    KFL_L const kfl::Value capsule = f.get(f.get(self, "trigger_shape"_v), "shape"_v);
    f.call(f.global("colmesh_debug_draw_capsule"_v), f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v), f.get(self, "xup"_v),
             f.get(self, "yup"_v), f.get(self, "zup"_v), f.get(capsule, "R"_v), f.get(capsule, "H"_v), 8388736.0, 0.1);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(ColmeshColliderCapsule, ColmeshCollider, get_debug_text, 14) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += "\nIs on ground: "_s + f.script(kfl_Script_scr_bool_to_string, f.get(self, "is_on_ground"_v));
  KFL_L text += "\nZ ground: "_s + f.builtin("string"_b, f.get(self, "z_ground"_v));
  return f.ret(text);
}
