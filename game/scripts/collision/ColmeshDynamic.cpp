// The methods of ColmeshDynamic, of the script file "ColmeshShape" (whose body binds its
// constructor in its place): a shape, or a whole world, read as a local space that the matrix
// M places in the world, with I its inverse. A query goes into local space through I, is asked
// of the wrapped shape there and comes back through M; lengths scale by `scale`, the one length
// of M's three axes. A new matrix re-files the shape in its world's regions only when its
// region bounds change.
#include <cmath>

#include "game/scripts/collision/ColmeshAccess.h"
#include "game/support/FastPaths.h"

KFL_DECLARE(kfl_Script_scr_matrix_invert_fast);
KFL_DECLARE(kfl_Script_scr_matrix_transform_vector);

// A static array of the running method, made on its first call by `make`.
// Serves: ColmeshDynamic.move, ColmeshDynamic.get_min_max, ColmeshDynamic.cast_ray,
//   ColmeshDynamic.capsule_get_ref, ColmeshDynamic.set_matrix.
template <class Make> static kfl::Ref ColmeshDynamic_static(kfl::Frame& f, const kfl::Var& name, Make make) {
  if (f.first_run()) {
    f.set_static(name, make());
    f.mark_bound();
  }
  return colmesh::static_var(f, name);
}

// Whether the wrapped shape is a whole world (type 13).
static bool ColmeshDynamic_wraps_world(CInstance* self) {
  return kfl::eq(colmesh::member(colmesh::member(self, "shape"_v), "type"_v), 13.0);
}

// capsule_collision(x, y, z, xup, yup, zup, radius, height): the capsule in local space, its
// axis kept of unit length, its lengths divided by the scale; refused from depth 8 on
KFL_METHOD(ColmeshDynamic, ColmeshShape, capsule_collision, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref xup = a[3];
  kfl::Ref yup = a[4];
  kfl::Ref zup = a[5];
  kfl::Ref radius = a[6];
  kfl::Ref height = a[7];
  if (kfl::ge(colmesh::Nesting::depth(), 8.0)) return f.ret(false);
  const kfl::Ref I = colmesh::member(self, "I"_v);
  const kfl::Ref scale = colmesh::member(self, "scale"_v);
  double p[3];  // C++ numbers: collision is the hot path
  kfl::fast::matrix_transform_vertex(f, I, x, y, z, p);
  const kfl::Value u = f.script(kfl_Script_scr_matrix_transform_vector, I, xup * scale, yup * scale, zup * scale);
  kfl::Value r;
  {
    // ruling 15.4: a scope guard lowers the recursion counter on every exit
    const colmesh::Nesting nesting;
    r = f.call_on(colmesh::member(self, "shape"_v), "capsule_collision"_v, p[0], p[1], p[2], colmesh::element(u, 0),
                        colmesh::element(u, 1), colmesh::element(u, 2), radius / scale, height / scale);
  }
  return f.ret(r);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict on every axis, the first failing test
// ending it. In a world the box is the one minMax holds, which set_matrix computes again at
// every accepted matrix (and the world when it adds the shape): the box the script computed
// afresh for each entry of each region query. Out of a world, or wrapping a mesh or a world
// (whose boxes follow their content), it is computed afresh.
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshDynamic, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double b[6];
  const kfl::Ref type = colmesh::member(colmesh::member(self, "shape"_v), "type"_v);
  if (!kfl::eq(type, 0.0) && !kfl::eq(type, 13.0) && kfl::truthy(f.builtin("is_struct"_b, colmesh::member(self, "colmesh"_v))))
    colmesh::reals(colmesh::member(self, "minMax"_v), b, 6);
  else
    colmesh::reals(f.call_on(self, "get_min_max"_v), b, 6);
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(b[k], a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(b[3 + k], a[k])) return f.ret(false);
  }
  return f.ret(true);
}

// set_matrix(matrix, moving = true): a copy of the matrix made a uniform scale times a turn
// (mirrored or not), keeping its first axis, the plane of its first two and the side of its
// third; false when the first or the second axis has no length. In a world the shape is
// re-filed only when its region bounds change, a moving shape without the exact cube test.
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshDynamic, ColmeshShape, set_matrix, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  kfl::Value box = f.call_on(self, "get_min_max"_v);
  f["moving"_v] = a[1];
  const kfl::Ref M = colmesh::member(self, "M"_v);
  f.builtin("array_copy"_b, M, 0.0, a[0], 0.0, 16.0);
  double m[16];
  colmesh::reals(M, m, 16);
  const double l = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  // A first axis without length gives no local space (and its projection would divide by 0).
  if (colmesh::le(l, 0.0)) return f.ret(false);
  const double dp = (m[0] * m[4] + m[1] * m[5] + m[2] * m[6]) / l;
  for (int k = 0; k < 3; ++k) {
    m[4 + k] -= m[k] * dp;
    kfl::set_direct(M, 4 + k, m[4 + k]);
  }
  const double l2 = kfl::real(kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, m[4], m[5], m[6]));
  if (colmesh::le(l2, 0.0)) return f.ret(false);
  const double scale = kfl::real(f.builtin("sqrt"_b, l));
  f["scale"_v] = scale;
  for (int k = 0; k < 3; ++k) {
    m[4 + k] *= scale / l2;
    kfl::set_direct(M, 4 + k, m[4 + k]);
  }
  const double g[3] = {m[8], m[9], m[10]};
  m[8] = (m[1] * m[6] - m[2] * m[5]) / scale;
  m[9] = (m[2] * m[4] - m[0] * m[6]) / scale;
  m[10] = (m[0] * m[5] - m[1] * m[4]) / scale;
  const double s = kfl::real(kfl::fast::sign(f, m[8] * g[0] + m[9] * g[1] + m[10] * g[2]));
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(M, 8 + k, m[8 + k] * s);
  }
  for (int k : {3, 7, 11}) {
    kfl::set_direct(M, k, 0.0);
  }
  kfl::set_direct(M, 15, 1.0);
  if (kfl::truthy(colmesh::member(self, "moving"_v))) {
    f.builtin("array_copy"_b, colmesh::member(self, "pI"_v), 0.0, colmesh::member(self, "I"_v), 0.0, 16.0);
  }
  f.script(kfl_Script_scr_matrix_invert_fast, M, colmesh::member(self, "I"_v));
  const kfl::Value world = f["colmesh"_v];
  if (kfl::truthy(f.builtin("is_struct"_b, world))) {
    const kfl::Ref oldReg = ColmeshDynamic_static(f, "oldReg"_v, [&] { return f.builtin("array_create"_b, 6.0); });
    f.builtin("array_copy"_b, oldReg, 0.0, f.call_on(world, "get_regions"_v, box), 0.0, 6.0);
    box = f.call_on(self, "get_min_max"_v, true);
    f.call_on(world, "expand_boundaries"_v, box);
    const kfl::Value newReg = f.call_on(world, "get_regions"_v, box);
    if (!kfl::truthy(f.builtin("array_equals"_b, oldReg, newReg))) {
      f.call_on(world, "remove_shape_from_subdiv"_v, f.self_value(), oldReg);
      f.call_on(world, "add_shape_to_subdiv"_v, f.self_value(), newReg, !kfl::truthy(a[1]));
    }
  }
  return f.ret();
}

// move(colmesh, x, y, z): the same turn and scale at a new origin, as a moving shape
KFL_METHOD(ColmeshDynamic, ColmeshShape, move, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  const kfl::Ref temp = ColmeshDynamic_static(f, "temp"_v, [&] { return f.builtin("matrix_build_identity"_b); });
  f.builtin("array_copy"_b, temp, 0.0, colmesh::member(self, "M"_v), 0.0, 16.0);
  kfl::set_direct(temp, 12, x);
  kfl::set_direct(temp, 13, y);
  kfl::set_direct(temp, 14, z);
  f.call_on(self, "set_matrix"_v, temp, true);
  return f.ret();
}

// get_min_max(force_update = true): the world box around the turned and scaled local box, in
// the member minMax; unforced, kept while the local box equals the last one any dynamic shape
// computed from
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshDynamic, ColmeshShape, get_min_max, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const bool force = kfl::is_undefined(a[0]) || kfl::truthy(a[0]);
  const kfl::Ref prev = ColmeshDynamic_static(f, "prevLocalMinMax"_v, [&] { return f.builtin("array_create"_b, 6.0); });
  const kfl::Value local = f.call_on(colmesh::member(self, "shape"_v), "get_min_max"_v);
  const kfl::Ref minMax = colmesh::member(self, "minMax"_v);
  if (!force && kfl::truthy(f.builtin("array_equals"_b, local, prev))) return f.ret(kfl::Value(minMax));
  f.builtin("array_copy"_b, prev, 0.0, local, 0.0, 6.0);
  double b[6], m[16];
  colmesh::reals(local, b, 6);
  colmesh::reals(colmesh::member(self, "M"_v), m, 16);
  const double h[3] = {(b[3] - b[0]) * 0.5, (b[4] - b[1]) * 0.5, (b[5] - b[2]) * 0.5};
  double c[3];
  kfl::fast::matrix_transform_vertex(f, colmesh::member(self, "M"_v), (b[0] + b[3]) * 0.5, (b[1] + b[4]) * 0.5,
                                     (b[2] + b[5]) * 0.5, c);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = std::fabs(m[k] * h[0]) + std::fabs(m[4 + k] * h[1]) + std::fabs(m[8 + k] * h[2]);
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minMax, k, c[k] - d[k]);
  }
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minMax, 3 + k, c[k] + d[k]);
  }
  return f.ret(kfl::Value(minMax));
}

// cast_ray(ray, mask = 1): the ray in local space, in the method's one array; a wrapped world
// casts it (true for no hit, also from depth 8 on), any other shape is asked (false for no
// hit). Hits come back as new arrays with unit normals.
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshDynamic, ColmeshShape, cast_ray, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  const kfl::Ref ray = ColmeshDynamic_static(f, "_ray"_v, [&] { return f.builtin("array_create"_b, 6.0); });
  const kfl::Ref I = colmesh::member(self, "I"_v), M = colmesh::member(self, "M"_v);
  const kfl::Ref shape = colmesh::member(self, "shape"_v);
  const kfl::Ref scale = colmesh::member(self, "scale"_v);
  f.builtin("array_copy"_b, ray, 0.0,
            f.builtin("matrix_transform_vertex"_b, I, colmesh::element(a[0], 0), colmesh::element(a[0], 1), colmesh::element(a[0], 2)), 0.0,
            3.0);
  f.builtin("array_copy"_b, ray, 3.0,
            f.builtin("matrix_transform_vertex"_b, I, colmesh::element(a[0], 3), colmesh::element(a[0], 4), colmesh::element(a[0], 5)), 0.0,
            3.0);
  if (ColmeshDynamic_wraps_world(self)) {
    if (kfl::ge(colmesh::Nesting::depth(), 8.0)) return f.ret(true);
    kfl::Value r;
    {
      // ruling 15.4: a scope guard lowers the recursion counter on every exit
      const colmesh::Nesting nesting;
      r = f.call_on(shape, "cast_ray_ext"_v, colmesh::element(ray, 0), colmesh::element(ray, 1), colmesh::element(ray, 2),
                          colmesh::element(ray, 3), colmesh::element(ray, 4), colmesh::element(ray, 5), a[1]);
    }
    if (!kfl::truthy(f.get(r, "is_hit"_v))) return f.ret(true);
    const kfl::Value p = f.builtin("matrix_transform_vertex"_b, M, f.get(r, "x"_v), f.get(r, "y"_v), f.get(r, "z"_v));
    // ruling 16.2: the world's unit normal stays of unit length: divided by the scale before M scales it.
    const kfl::Value n = f.script(kfl_Script_scr_matrix_transform_vector, M, f.get(r, "nx"_v) / scale,
                                        f.get(r, "ny"_v) / scale, f.get(r, "nz"_v) / scale);
    double g[6], q[3];
    colmesh::reals(a[0], g, 6);
    colmesh::reals(p, q, 3);
    const colmesh::Vec d{g[3] - g[0], g[4] - g[1], g[5] - g[2]};
    const double dd = colmesh::dot(d, d);
    // A ray without length has its one point at fraction 0.
    const double t = dd == 0.0 ? 0.0 : colmesh::dot(colmesh::Vec{q[0] - g[0], q[1] - g[1], q[2] - g[2]}, d) / dd;
    return f.ret(f.array(q[0], q[1], q[2], colmesh::element(n, 0), colmesh::element(n, 1), colmesh::element(n, 2),
                               f.get(r, "struct"_v), t));
  }
  const kfl::Value h = f.call_on(shape, "cast_ray"_v, ray, a[1]);
  if (!kfl::truthy(f.builtin("is_array"_b, h))) return f.ret(false);
  const kfl::Value p = f.builtin("matrix_transform_vertex"_b, M, colmesh::element(h, 0), colmesh::element(h, 1), colmesh::element(h, 2));
  const kfl::Value n = f.script(kfl_Script_scr_matrix_transform_vector, M, colmesh::element(h, 3) / scale,
                                      colmesh::element(h, 4) / scale, colmesh::element(h, 5) / scale);
  return f.ret(f.array(colmesh::element(p, 0), colmesh::element(p, 1), colmesh::element(p, 2), colmesh::element(n, 0),
                             colmesh::element(n, 1), colmesh::element(n, 2), shape, colmesh::element(h, 7)));
}

// get_closest_point(x, y, z): for a wrapped world the nearest point of the block M spans (the
// cube from -1 to 1), else the wrapped shape's answer, through local space
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshDynamic, ColmeshShape, get_closest_point, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x_ = a[0];
  kfl::Ref y_ = a[1];
  kfl::Ref z_ = a[2];
  const kfl::Ref I = colmesh::member(self, "I"_v), M = colmesh::member(self, "M"_v);
  const kfl::Value q = f.builtin("matrix_transform_vertex"_b, I, x_, y_, z_);
  if (ColmeshDynamic_wraps_world(self)) {
    double p[3];
    colmesh::reals(q, p, 3);
    const double x = std::fabs(p[0]), y = std::fabs(p[1]), z = std::fabs(p[2]);
    const double m = kfl::real(kfl::fast::max(f, x, y, z));
    if (colmesh::gt(m, 1.0)) {
      for (double& c : p) {
        c = kfl::real(kfl::fast::clamp(f, c, -1.0, 1.0));
      }
    } else if (colmesh::eq(m, x)) {
      p[0] = kfl::real(kfl::fast::sign(f, p[0]));
    } else if (colmesh::eq(m, y)) {
      p[1] = kfl::real(kfl::fast::sign(f, p[1]));
    } else {
      p[2] = kfl::real(kfl::fast::sign(f, p[2]));
    }
    return f.ret(f.builtin("matrix_transform_vertex"_b, M, p[0], p[1], p[2]));
  }
  const kfl::Value r = f.call_on(colmesh::member(self, "shape"_v), "get_closest_point"_v, colmesh::element(q, 0),
                                       colmesh::element(q, 1), colmesh::element(q, 2));
  return f.ret(f.builtin("matrix_transform_vertex"_b, M, colmesh::element(r, 0), colmesh::element(r, 1), colmesh::element(r, 2)));
}

// capsule_get_ref(x, y, z, xup, yup, zup, height): against a wrapped world the base point, in
// the method's one array; else the wrapped shape's answer for the capsule in local space
KFL_METHOD(ColmeshDynamic, ColmeshShape, capsule_get_ref, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref xup = a[3];
  kfl::Ref yup = a[4];
  kfl::Ref zup = a[5];
  kfl::Ref height = a[6];
  if (ColmeshDynamic_wraps_world(self)) {
    const kfl::Ref ret = ColmeshDynamic_static(f, "ret"_v, [&] { return f.builtin("array_create"_b, 3.0); });
    for (int k = 0; k < 3; ++k) {  // C++ numbers: collision is the hot path
      kfl::set_direct(ret, k, a[k]);
    }
    return f.ret(kfl::Value(ret));
  }
  const kfl::Ref I = colmesh::member(self, "I"_v);
  const kfl::Ref scale = colmesh::member(self, "scale"_v);
  const kfl::Value p = f.builtin("matrix_transform_vertex"_b, I, x, y, z);
  const kfl::Value u = f.script(kfl_Script_scr_matrix_transform_vector, I, xup * scale, yup * scale, zup * scale);
  const kfl::Value r = f.call_on(colmesh::member(self, "shape"_v), "capsule_get_ref"_v, colmesh::element(p, 0), colmesh::element(p, 1),
                                       colmesh::element(p, 2), colmesh::element(u, 0), colmesh::element(u, 1), colmesh::element(u, 2),
                                       height / scale);
  return f.ret(f.builtin("matrix_transform_vertex"_b, colmesh::member(self, "M"_v), colmesh::element(r, 0), colmesh::element(r, 1),
                               colmesh::element(r, 2)));
}

// intersects_cube(hsize, x, y, z): the stored world box against the cube, strict on every
// side; the wrapped shape is not asked
// arguments by position: the centre read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshDynamic, ColmeshShape, intersects_cube, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double mm[6], c[4];
  colmesh::reals(colmesh::member(self, "minMax"_v), mm, 6);
  for (int k = 0; k < 4; ++k) c[k] = kfl::real(a[k]);
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(mm[k], c[1 + k] + c[0])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(mm[3 + k], c[1 + k] - c[0])) return f.ret(false);
  }
  return f.ret(true);
}

// displace_sphere(col, x, y, z): the collider carried into local space and pushed there (by the
// wrapped shape, or by avoiding a wrapped world below depth 8), then carried back with its own
// radius and height; a pushed collider that can stand on the shape notes the shape's motion
KFL_METHOD(ColmeshDynamic, ColmeshShape, displace_sphere, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref col = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  const kfl::Value r0 = f.get(col, "radius"_v);
  const kfl::Value h0 = f.get(col, "height"_v);
  const kfl::Value s0 = f.get(col, "slope"_v);
  const kfl::Ref I = colmesh::member(self, "I"_v), M = colmesh::member(self, "M"_v);
  const kfl::Ref scale = colmesh::member(self, "scale"_v);
  f.call_on(col, "transform"_v, I, scale);
  kfl::Value moved = false;
  if (ColmeshDynamic_wraps_world(self)) {
    if (kfl::lt(colmesh::Nesting::depth(), 8.0)) {
      // ruling 15.4: a scope guard lowers the recursion counter on every exit
      const colmesh::Nesting nesting;
      moved = f.call_on(col, "avoid"_v, colmesh::member(self, "shape"_v));
    }
  } else {
    double p[3];  // C++ numbers: collision is the hot path
    kfl::fast::matrix_transform_vertex(f, I, x, y, z, p);
    moved = f.call_on(colmesh::member(self, "shape"_v), "displace_sphere"_v, col, p[0], p[1], p[2], f.get(col, "radius"_v));
  }
  if (kfl::truthy(moved) && kfl::lt(s0, 1.0)) {
    const kfl::Value queue = f.get(col, "transform_queue"_v);
    if (kfl::truthy(colmesh::member(self, "moving"_v))) {
      f.builtin("array_push"_b, queue, M);
      f.builtin("array_push"_b, queue, colmesh::member(self, "pI"_v));
    } else if (kfl::gt(f.builtin("array_length"_b, queue), 0.0)) {
      f.builtin("array_push"_b, queue, M);
      f.builtin("array_push"_b, queue, I);
    }
  }
  f.call_on(col, "transform"_v, M, 1.0 / scale);
  f.set(col, "radius"_v, r0);
  f.set(col, "height"_v, h0);
  return f.ret(moved);
}

// get_priority(x, y, z, radius): 0 for a wrapped world (it comes first); else the wrapped
// shape's answer for the sphere in local space, times the scale squared
KFL_METHOD(ColmeshDynamic, ColmeshShape, get_priority, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref radius = a[3];
  if (ColmeshDynamic_wraps_world(self)) return f.ret(0.0);
  const kfl::Ref scale = colmesh::member(self, "scale"_v);
  double p[3];  // C++ numbers: collision is the hot path
  kfl::fast::matrix_transform_vertex(f, colmesh::member(self, "I"_v), x, y, z, p);
  const kfl::Value r = f.call_on(colmesh::member(self, "shape"_v), "get_priority"_v, p[0], p[1], p[2], radius / scale);
  return f.ret(r * scale * scale);
}

// debug_draw(tex): the wrapped shape drawn under M times the world matrix (a wrapped world
// only below depth 8); the world matrix is put back
KFL_METHOD(ColmeshDynamic, ColmeshShape, debug_draw, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Value W = f.builtin("matrix_get"_b, 2.0);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_multiply"_b, colmesh::member(self, "M"_v), W));
  const kfl::Ref shape = colmesh::member(self, "shape"_v);
  if (ColmeshDynamic_wraps_world(self)) {
    if (kfl::lt(colmesh::Nesting::depth(), 8.0)) {
      // ruling 15.4: a scope guard lowers the recursion counter on every exit
      const colmesh::Nesting nesting;
      f.call_on(shape, "debug_draw"_v, -1.0, a[0]);
    }
  } else {
    f.call_on(shape, "debug_draw"_v, a[0]);
  }
  f.builtin("matrix_set"_b, 2.0, W);
  return f.ret();
}
