// The methods of ColmeshCylinder, of the script file "ColmeshShape" (whose body binds its
// constructor in its place): the solid cylinder with flat caps from the base point (x, y, z)
// along the unit axis (xup, yup, zup) for H, of radius R. I carries world points into the frame
// where the side is at distance 1 from the third axis and the caps at 0 and 1 along it.
#include <cmath>

#include "game/scripts/collision/ColmeshRound.h"

KFL_DECLARE(kfl_Script_colmesh_debug_draw_cylinder);

// get_min_max(): the two cap centres widened by R on every axis, in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const colmesh::Round c = colmesh::axis_of(self);
  double b[6];
  for (int k = 0; k < 6; ++k) b[k] = colmesh::round_capsule_bound(f, c, k);
  return colmesh::round_return(f, minMax, b, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict, each bound computed afresh, the first
// failing test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const colmesh::Round c = colmesh::axis_of(self);
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(colmesh::round_capsule_bound(f, c, k), a[3 + k])) return f.ret(false);
  }
  for (int k = 3; k < 6; ++k) {
    if (!colmesh::gt(colmesh::round_capsule_bound(f, c, k), a[k - 3])) return f.ret(false);
  }
  return f.ret(true);
}

// capsule_get_ref(ax, ay, az, ux, uy, uz, h): the point of the query's axis to test as a sphere,
// in the method's one array; exactly opposite axes (0 / 0 for t) take the query's base
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, capsule_get_ref, 3) {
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
  const double k = colmesh::round_dot(f, u, c.v);
  double s;
  if (colmesh::eq(k, 1.0)) {
    s = colmesh::round_clamp(f, ((c.p.x - A.x) * u.x + (c.p.y - A.y) * u.y) + (c.p.z - A.z) * u.z, 0.0, h);
    return colmesh::round_return(f, ret, A + u * s);
  }
  const colmesh::Vec w = A - c.p;
  const double e1 = colmesh::round_dot(f, w, c.v);
  const double e2 = colmesh::round_dot(f, w, u);
  const double num = e1 - e2 * k, den = 1.0 - k * k;
  // ruling 17.1: opposite axes leave t without a value: the query's base stands for the capsule.
  if (num == 0.0 && den == 0.0) return colmesh::round_return(f, ret, A);
  double t = num / den;
  if (colmesh::gt(t, 0.0) && colmesh::lt(t, c.H)) {
    s = colmesh::round_dot(f, c.v * t - w, u);
    s = colmesh::round_clamp(f, s, 0.0, h);
    return colmesh::round_return(f, ret, A + u * s);
  }
  t = colmesh::round_clamp(f, t, 0.0, c.H);
  const colmesh::Vec P = c.p + c.v * t;
  if (!colmesh::eq(k, 0.0)) {
    s = colmesh::round_dot(f, P - A, c.v) / k;
    const colmesh::Vec Q = A + u * s;
    const kfl::Value g = f.call_on(self, "get_closest_point"_v, Q.x, Q.y, Q.z);
    double G[3];
    colmesh::reals(g, G, 3);
    s = colmesh::round_dot(f, colmesh::vec(G) - A, u);
  } else {
    s = colmesh::round_dot(f, P - A, u);
  }
  s = colmesh::round_clamp(f, s, 0.0, h);
  return colmesh::round_return(f, ret, A + u * s);
}

// cast_ray(ray, mask = 1): the entry through the side, else through the cap whose plane the ray
// meets first; a ray without extent across the axis never hits
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, cast_ray, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  colmesh::Vec S, E;
  colmesh::ray_of(a[0], &S, &E);
  const colmesh::Round c = colmesh::axis_of(self);
  const kfl::Ref I = colmesh::member(self, "I"_v);
  double LS[3], LE[3];
  kfl::fast::matrix_transform_vertex(f, I, S.x, S.y, S.z, LS);
  kfl::fast::matrix_transform_vertex(f, I, E.x, E.y, E.z, LE);
  const double ox = LS[0], oy = LS[1], dx = LE[0] - ox, dy = LE[1] - oy;
  const double qa = dx * dx + dy * dy, qb = dx * ox + dy * oy, qc = ox * ox + oy * oy - 1.0;
  double D = qb * qb - qa * qc;
  if (D < 0.0) return f.ret(false);
  if (qa == 0.0) return f.ret(false);
  D = kfl::real(kfl::fast::sqrt(f, D));
  double t = -(qb + D) / qa;
  if (colmesh::gt(t, 1.0)) return f.ret(false);
  bool inside = false;
  if (colmesh::lt(t, 0.0)) {
    t = -(qb - D) / qa;
    inside = true;
    if (colmesh::lt(t, 0.0)) return f.ret(false);
  }
  colmesh::Vec K = colmesh::round_lerp(f, S, E, t);
  double d = colmesh::round_dot(f, K - c.p, c.v);
  if (!(colmesh::lt(d, 0.0) || colmesh::gt(d, c.H) || inside)) {
    const colmesh::Vec F = c.p + c.v * d;
    const double n = colmesh::round_distance(f, K, F);
    if (colmesh::eq(n, 0.0)) return f.ret(false);
    return colmesh::round_hit(f, K, colmesh::over(K - F, n), t);
  }
  d = colmesh::round_clamp(f, colmesh::round_dot(f, S - c.p, c.v), 0.0, c.H);
  const colmesh::Vec F = c.p + c.v * d;
  const double e = colmesh::round_dot(f, E - S, c.v);
  const double s = -kfl::real(kfl::fast::sign(f, e));
  const double m = colmesh::eq(d, 0.0) ? 1.0 : -1.0;
  if (colmesh::eq(s, m)) return f.ret(false);
  if (e == 0.0) return f.ret(false);
  t = colmesh::round_dot(f, F - S, c.v) / e;
  if (colmesh::lt(t, 0.0) || colmesh::gt(t, 1.0)) return f.ret(false);
  K = colmesh::round_lerp(f, S, E, t);
  if (colmesh::gt(colmesh::round_distance(f, K, F), c.R)) return f.ret(false);
  return colmesh::round_hit(f, K, c.v * s, t);
}

// get_closest_point(px, py, pz): the nearest point of the solid (a point inside is its own), in
// the method's one array; on the axis line, R along world x from the axis point
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, get_closest_point, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec p = colmesh::vec3(px, py, pz);
  double d = colmesh::round_dot(f, p - c.p, c.v);
  d = colmesh::round_clamp(f, d, 0.0, c.H);
  const colmesh::Vec T = c.p + c.v * d;
  colmesh::Vec V = p - T;
  const double e = colmesh::round_dot(f, V, c.v);
  V = V - c.v * e;
  const double s = colmesh::round_distance(f, {0.0, 0.0, 0.0}, V);
  if (colmesh::gt(s, 0.0)) {
    if (colmesh::gt(s, c.R)) V = V * (c.R / s);
    return colmesh::round_return(f, ret, T + V);
  }
  return colmesh::round_return(f, ret, {T.x + c.R, T.y, T.z});
}

// displace_sphere(collider, px, py, pz, r): between the caps straight out from the axis to R + r,
// at or beyond a cap away from the cap disc's nearest point to r
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  kfl::Ref pz = a[3];
  kfl::Ref r_ = a[4];
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec p = colmesh::vec3(px, py, pz);
  const double r = kfl::real(r_);
  const double d = colmesh::round_clamp(f, colmesh::round_dot(f, p - c.p, c.v), 0.0, c.H);
  const colmesh::Vec T = c.p + c.v * d;
  colmesh::Vec V = p - T;
  double reach = c.R + r;
  if (!colmesh::gt(d, 0.0) || !colmesh::lt(d, c.H)) {
    const double e = colmesh::round_dot(f, V, c.v);
    colmesh::Vec W = V - c.v * e;
    const double s = colmesh::round_dot(f, W, W);
    if (colmesh::gt(s, c.R * c.R)) {
      W = W * (c.R / kfl::real(kfl::fast::sqrt(f, s)));
    }
    V = (p - T) - W;
    reach = r;
  }
  const double s = colmesh::round_distance(f, V, {0.0, 0.0, 0.0});
  if (colmesh::eq(s, 0.0) || !colmesh::lt(s, reach)) return f.ret(false);
  return colmesh::round_displace(f, collider, V, (reach - s) / s);
}

// get_priority(px, py, pz, maxR): the squared distance to the solid, -1 beyond maxR
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  kfl::Ref maxR_ = a[3];
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec p = colmesh::vec3(px, py, pz);
  const double maxR = kfl::real(maxR_);
  const double d = colmesh::round_clamp(f, colmesh::round_dot(f, p - c.p, c.v), 0.0, c.H);
  const colmesh::Vec T = c.p + c.v * d;
  colmesh::Vec V = p - T;
  if (!colmesh::gt(d, 0.0) || !colmesh::lt(d, c.H)) {
    const double e = colmesh::round_dot(f, V, c.v);
    colmesh::Vec W = V - c.v * e;
    double s = kfl::real(f.script(kfl_Script_colmesh_vector_square, W.x, W.y, W.z));
    if (colmesh::gt(s, c.R * c.R)) {
      W = W * (c.R / kfl::real(kfl::fast::sqrt(f, s)));
    }
    V = (p - T) - W;
    s = colmesh::round_dot(f, V, V);
    if (colmesh::gt(s, maxR * maxR)) return f.ret(-1.0);
    return f.ret(s);
  }
  const double s = kfl::real(kfl::fast::max(f, colmesh::round_distance(f, {0.0, 0.0, 0.0}, V) - c.R, 0.0));
  if (colmesh::gt(s, maxR)) return f.ret(-1.0);
  return f.ret(kfl::fast::sqr(f, s));
}

// intersects_cube(hsize, cx, cy, cz): whether the solid's nearest point to the cube's centre lies
// in the cube grown by twice the epsilon
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCylinder, ColmeshShape, intersects_cube, 8) {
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

// debug_draw(tex = -1, colour = 16776960, shader = false)
KFL_METHOD(ColmeshCylinder, ColmeshShape, debug_draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& tex = a[0];
  kfl::Value& colour = a[1];
  kfl::Value& shader = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, 16776960.0);
  a.default_to(2, false);
  f.script(kfl_Script_colmesh_debug_draw_cylinder, f["x"_v], f["y"_v], f["z"_v],
           f["xup"_v], f["yup"_v], f["zup"_v], f["R"_v], f["H"_v], colour, 1.0,
           tex, shader);
  return f.ret();
}
