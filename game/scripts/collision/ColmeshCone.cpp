// The methods of ColmeshCone, of the script file "ColmeshShape" (whose body binds its constructor
// in its place): every answer takes the solid of radius R around the axis from the base point
// (x, y, z) along the unit axis (xup, yup, zup) for H, closed by two flat disks; the radius does
// not narrow. Its sums are plain arithmetic in the order written, not the dot product built-in.
#include <cmath>

#include "game/scripts/collision/ColmeshRound.h"

// get_min_max(): the base and top points widened by R on every axis, in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const colmesh::Round c = colmesh::axis_of(self);
  double b[6];
  for (int k = 0; k < 6; ++k) b[k] = colmesh::round_capsule_bound(f, c, k);
  return colmesh::round_return(f, minMax, b, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): the cone's own box, strict, the first failing
// test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Value m = f.call_on(self, "get_min_max"_v);
  double b[6];
  colmesh::reals(m, b, 6);
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(b[k], a[3 + k])) return f.ret(false);
  }
  for (int k = 3; k < 6; ++k) {
    if (!colmesh::gt(b[k], a[k - 3])) return f.ret(false);
  }
  return f.ret(true);
}

// capsule_get_ref(ax, ay, az, ux, uy, uz, h): the point of the query's axis to test as a sphere,
// in the method's one array; exactly opposite axes (0 / 0 for t) take the query's base
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, capsule_get_ref, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref ax = a[0];
  kfl::Ref ay = a[1];
  kfl::Ref az = a[2];
  kfl::Ref ux = a[3];
  kfl::Ref uy = a[4];
  kfl::Ref uz = a[5];
  kfl::Ref h_ = a[6];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec A = colmesh::vec3(ax, ay, az), u = colmesh::vec3(ux, uy, uz);
  const double h = kfl::real(h_);
  double k = colmesh::dot(u, c.v);
  double s;
  if (colmesh::eq(k, 1.0)) {
    s = colmesh::round_clamp(f, colmesh::dot(u, c.p - A), 0.0, h);
    return colmesh::round_return(f, ret, A + u * s);
  }
  const colmesh::Vec w = A - c.p;
  const double e1 = colmesh::dot(w, c.v);
  const double e2 = colmesh::dot(w, u);
  const double num = e1 - e2 * k, den = 1.0 - k * k;
  // Opposite axes leave t without a value: the query's base stands for the capsule.
  if (num == 0.0 && den == 0.0) return colmesh::round_return(f, ret, A);
  double t = num / den;
  if (colmesh::gt(t, 0.0) && colmesh::lt(t, c.H)) {
    const colmesh::Vec P = c.p + c.v * t;
    s = colmesh::dot(u, P - A);
    s = colmesh::round_clamp(f, s, 0.0, h);
    return colmesh::round_return(f, ret, A + u * s);
  }
  t = colmesh::round_clamp(f, t, 0.0, c.H);
  const colmesh::Vec P = c.p + c.v * t;
  k = colmesh::dot(u, c.v);
  if (!colmesh::eq(k, 0.0)) {
    s = colmesh::dot(P - A, c.v) / k;
    const colmesh::Vec Q = A + u * s;
    const kfl::Value g = f.call_on(self, "get_closest_point"_v, Q.x, Q.y, Q.z);
    double G[3];
    colmesh::reals(g, G, 3);
    s = colmesh::dot(colmesh::vec(G) - A, u);
  } else {
    s = colmesh::dot(P - A, u);
  }
  s = colmesh::round_clamp(f, s, 0.0, h);
  return colmesh::round_return(f, ret, A + u * s);
}

// cast_ray(ray, mask = 1): the entry through the side (a grazing line misses), else through the
// cap whose plane the ray meets first; the coordinates across the axis come from inv0..inv9
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, cast_ray, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  colmesh::Vec S, E;
  colmesh::ray_of(a[0], &S, &E);
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec dir = E - S, w = S - c.p;
  const colmesh::Vec row0 = colmesh::members3(self, "inv0"_v, "inv4"_v, "inv8"_v);
  const colmesh::Vec row1 = colmesh::members3(self, "inv1"_v, "inv5"_v, "inv9"_v);
  const double ox = colmesh::dot(row0, w), oy = colmesh::dot(row1, w);
  const double dx = colmesh::dot(row0, dir), dy = colmesh::dot(row1, dir);
  const double qa = dx * dx + dy * dy, qb = -(dx * ox + dy * oy), qc = (ox * ox + oy * oy) - 1.0;
  double D = qb * qb - qa * qc;
  if (!colmesh::gt(D, 0.0)) return f.ret(false);
  D = kfl::real(kfl::fast::sqrt(f, D));
  double t = (qb - D) / qa;
  if (colmesh::gt(t, 1.0)) return f.ret(false);
  bool inside = false;
  if (colmesh::lt(t, 0.0)) {
    t = (qb + D) / qa;
    inside = true;
    if (colmesh::lt(t, 0.0)) return f.ret(false);
  }
  colmesh::Vec K = S + dir * t;
  double d = colmesh::dot(K - c.p, c.v);
  if (!(colmesh::lt(d, 0.0) || colmesh::gt(d, c.H) || inside)) {
    const colmesh::Vec F = c.p + c.v * d;
    const double n = colmesh::round_distance(f, K, F);
    if (colmesh::eq(n, 0.0)) return f.ret(false);
    return colmesh::round_hit(f, K, colmesh::over(K - F, n), t);
  }
  d = colmesh::round_clamp(f, colmesh::dot(S - c.p, c.v), 0.0, c.H);
  const colmesh::Vec F = c.p + c.v * d;
  const double e = colmesh::dot(dir, c.v);
  const double s = -kfl::real(kfl::fast::sign(f, e));
  const double m = colmesh::eq(d, 0.0) ? 1.0 : -1.0;
  if (colmesh::eq(s, m)) return f.ret(false);
  if (e == 0.0) return f.ret(false);
  t = -colmesh::dot(S - F, c.v) / e;
  if (colmesh::lt(t, 0.0) || colmesh::gt(t, 1.0)) return f.ret(false);
  K = S + dir * t;
  if (colmesh::gt(colmesh::round_distance(f, K, F), c.R)) return f.ret(false);
  return colmesh::round_hit(f, K, c.v * s, t);
}

// get_closest_point(px, py, pz): the nearest point of the solid (a point inside is its own), in
// the method's one array; within the square root of the epsilon of the axis, R along world x
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, get_closest_point, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec p = colmesh::vec3(px, py, pz);
  const double t = colmesh::round_clamp(f, colmesh::dot(p - c.p, c.v), 0.0, c.H);
  const colmesh::Vec A = c.p + c.v * t;
  colmesh::Vec v = p - A;
  const double s = colmesh::dot(v, c.v);
  v = v - c.v * s;
  const double q = colmesh::dot(v, v);
  if (colmesh::gt(q, 0.0)) {
    if (colmesh::gt(q, c.R * c.R)) {
      v = v * (c.R / kfl::real(kfl::fast::sqrt(f, q)));
    }
    return colmesh::round_return(f, ret, A + v);
  }
  return colmesh::round_return(f, ret, {A.x + c.R, A.y, A.z});
}

// The part of v across the axis, held to the end disk of radius R (the nearest point of a base
// or top disk, from its centre).
// Serves: ColmeshCone.displace_sphere, ColmeshCone.get_priority.
inline colmesh::Vec ColmeshCone_across(kfl::Frame& f, const colmesh::Round& c, colmesh::Vec v) {
  const double s = colmesh::dot(v, c.v);
  colmesh::Vec w = v - c.v * s;
  const double q = colmesh::dot(w, w);
  if (colmesh::gt(q, c.R * c.R)) {
    w = w * (c.R / kfl::real(kfl::fast::sqrt(f, q)));
  }
  return w;
}

// displace_sphere(collider, sx, sy, sz, sr): between the ends straight out from the axis to
// R + sr, at or beyond an end away from the end disk's nearest point to sr
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref sx = a[1];
  kfl::Ref sy = a[2];
  kfl::Ref sz = a[3];
  kfl::Ref sr_ = a[4];
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec C = colmesh::vec3(sx, sy, sz);
  const double sr = kfl::real(sr_);
  const double t = colmesh::round_clamp(f, colmesh::dot(C - c.p, c.v), 0.0, c.H);
  const colmesh::Vec A = c.p + c.v * t;
  colmesh::Vec v = C - A;
  double reach = c.R + sr;
  if (!colmesh::gt(t, 0.0) || !colmesh::lt(t, c.H)) {
    const colmesh::Vec w = ColmeshCone_across(f, c, v);
    v = (C - A) - w;
    reach = sr;
  }
  const double d = colmesh::round_distance(f, v, {0.0, 0.0, 0.0});
  if (colmesh::eq(d, 0.0) || !colmesh::lt(d, reach)) return f.ret(false);
  return colmesh::round_displace(f, collider, v, (reach - d) / d);
}

// get_priority(sx, sy, sz, maxR): the squared distance to the solid, 0 inside, -1 beyond maxR
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref sx = a[0];
  kfl::Ref sy = a[1];
  kfl::Ref sz = a[2];
  kfl::Ref maxR_ = a[3];
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec C = colmesh::vec3(sx, sy, sz);
  const double maxR = kfl::real(maxR_);
  const double t = colmesh::round_clamp(f, colmesh::dot(C - c.p, c.v), 0.0, c.H);
  const colmesh::Vec A = c.p + c.v * t;
  colmesh::Vec v = C - A;
  if (!colmesh::gt(t, 0.0) || !colmesh::lt(t, c.H)) {
    const colmesh::Vec w = ColmeshCone_across(f, c, v);
    v = (C - A) - w;
    const double q = colmesh::dot(v, v);
    if (colmesh::gt(q, maxR * maxR)) return f.ret(-1.0);
    return f.ret(q);
  }
  const double e = kfl::real(kfl::fast::max(f, colmesh::round_distance(f, {0.0, 0.0, 0.0}, v) - c.R, 0.0));
  if (colmesh::gt(e, maxR)) return f.ret(-1.0);
  return f.ret(e * e);
}

// intersects_cube(hsize, cx, cy, cz): whether the solid's nearest point to the cube's centre lies
// in the cube grown by twice the epsilon
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCone, ColmeshShape, intersects_cube, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref hsize_ = a[0];
  kfl::Ref cx = a[1];
  kfl::Ref cy = a[2];
  kfl::Ref cz = a[3];
  const kfl::Value p = f.call_on(self, "get_closest_point"_v, cx, cy, cz);
  double q[3];
  colmesh::reals(p, q, 3);
  const double hsize = kfl::real(hsize_);
  for (int k = 0; k < 3; ++k) {
    if (colmesh::gt(std::fabs(q[k] - kfl::real(a[1 + k])) - hsize, g_CompareEpsilon)) return f.ret(false);
  }
  return f.ret(true);
}
