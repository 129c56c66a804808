// The methods of ColmeshCapsule, of the script file "ColmeshShape" (whose body binds its
// constructor in its place): every point within R of the axis from the base (x, y, z) along the
// unit (xup, yup, zup) for H. I carries world points into the frame where the body's surface is
// at distance 1 from the third axis; only the ray cast reads it.
#include "game/scripts/collision/ColmeshRound.h"

KFL_DECLARE(kfl_Script_colmesh_debug_draw_capsule);

// The axis point of a point: its projection on the axis, clamped to the axis's ends.
// Serves: ColmeshCapsule.get_closest_point, ColmeshCapsule.displace_sphere,
//   ColmeshCapsule.get_priority, ColmeshCapsule.intersects_cube.
static colmesh::Vec ColmeshCapsule_axis_point(const kfl::Frame& f, const colmesh::Round& c, colmesh::Vec p) {
  const double s = colmesh::round_clamp(f, colmesh::round_dot(f, p - c.p, c.v), 0.0, c.H);
  return c.p + c.v * s;
}

// get_min_max(): the exact box, in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const colmesh::Round c = colmesh::axis_of(self);
  double b[6];
  for (int k = 0; k < 6; ++k) b[k] = colmesh::round_capsule_bound(f, c, k);
  return colmesh::round_return(f, minMax, b, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict, the bounds computed here, the first
// failing test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, check_aabb, 2) {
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

// capsule_get_ref(qx, qy, qz, ux, uy, uz, h): the axis point of the two lines' closest approach,
// clamped to this axis, projected on the query's axis and clamped to it; exactly opposite axes
// (0 / 0 for t) take the query's base
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, capsule_get_ref, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref qx = a[0];
  kfl::Ref qy = a[1];
  kfl::Ref qz = a[2];
  kfl::Ref ux = a[3];
  kfl::Ref uy = a[4];
  kfl::Ref uz = a[5];
  kfl::Ref h_ = a[6];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec Q = colmesh::vec3(qx, qy, qz), U = colmesh::vec3(ux, uy, uz);
  const double h = kfl::real(h_);
  const double k = colmesh::round_dot(f, U, c.v);
  if (colmesh::eq(k, 1.0)) {
    const double s = colmesh::round_clamp(f, colmesh::round_dot(f, c.p - Q, U), 0.0, h);
    return colmesh::round_return(f, ret, Q + U * s);
  }
  const colmesh::Vec W = Q - c.p;
  const double e1 = colmesh::round_dot(f, W, c.v);
  const double e2 = colmesh::round_dot(f, W, U);
  const double num = e1 - e2 * k, den = 1.0 - k * k;
  // ruling 17.1: opposite axes leave t without a value: the query's base stands for the capsule.
  if (num == 0.0 && den == 0.0) return colmesh::round_return(f, ret, Q);
  const double t = colmesh::round_clamp(f, num / den, 0.0, c.H);
  const double s = colmesh::round_clamp(f, colmesh::round_dot(f, c.v * t - W, U), 0.0, h);
  return colmesh::round_return(f, ret, Q + U * s);
}

// cast_ray(ray, mask = 1): the body first (the infinite cylinder entered between the ends), then
// the nearer end sphere entered from outside, the base on a tie; an entry at the ray's very end
// does not count
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, cast_ray, 4) {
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
  const double disc = qb * qb - qa * qc;
  if (kfl::real(kfl::fast::sign(f, disc)) != -1.0) {
    const double t = -(qb + kfl::real(kfl::fast::sqrt(f, disc))) / qa;
    if (colmesh::gt(t, 0.0) && colmesh::le(t, 1.0)) {
      const colmesh::Vec hit = colmesh::round_lerp(f, S, E, t);
      const double d = colmesh::round_dot(f, hit - c.p, c.v);
      if (colmesh::gt(d, 0.0) && colmesh::lt(d, c.H)) {
        const colmesh::Vec p = c.p + c.v * d;
        const double n = colmesh::round_distance(f, hit, p);
        if (colmesh::eq(n, 0.0)) return f.ret(false);
        return colmesh::round_hit(f, hit, colmesh::over(hit - p, n), t);
      }
    }
  }
  const colmesh::Vec top = c.p + c.v * c.H;
  double t0 = colmesh::round_ray_sphere(f, c.p, c.R, S, E);
  double t1 = colmesh::round_ray_sphere(f, top, c.R, S, E);
  if (colmesh::lt(t0, 0.0)) t0 = 1.0;
  if (colmesh::lt(t1, 0.0)) t1 = 1.0;
  const double t = kfl::real(kfl::fast::min(f, t0, t1));
  if (colmesh::eq(t, 1.0)) return f.ret(false);
  const colmesh::Vec centre = colmesh::eq(t, t0) ? c.p : top;
  const colmesh::Vec hit = colmesh::round_lerp(f, S, E, t);
  const double n = colmesh::round_distance(f, hit, centre);
  if (colmesh::eq(n, 0.0)) return f.ret(false);
  return colmesh::round_hit(f, hit, colmesh::over(hit - centre, n), t);
}

// get_closest_point(px, py, pz): the surface point straight out from the axis point, in the
// method's one array; on the axis, R along world x
KFL_METHOD(ColmeshCapsule, ColmeshShape, get_closest_point, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec C = colmesh::vec3(px, py, pz);
  const colmesh::Vec A = ColmeshCapsule_axis_point(f, c, C);
  const colmesh::Vec D = C - A;
  const double dist = colmesh::round_distance(f, {0.0, 0.0, 0.0}, D);  // C++ numbers: collision is the hot path
  if (colmesh::gt(dist, 0.0)) return colmesh::round_return(f, ret, A + D * (c.R / dist));
  return colmesh::round_return(f, ret, {A.x + c.R, A.y, A.z});
}

// displace_sphere(collider, px, py, pz, r): straight out from the axis point to R + r
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  kfl::Ref pz = a[3];
  kfl::Ref r = a[4];
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec C = colmesh::vec3(px, py, pz);
  const colmesh::Vec A = ColmeshCapsule_axis_point(f, c, C);
  const colmesh::Vec D = C - A;
  const double dist = colmesh::round_distance(f, D, {0.0, 0.0, 0.0});
  const double rr = c.R + kfl::real(r);
  if (colmesh::eq(dist, 0.0) || !colmesh::lt(dist, rr)) return f.ret(false);
  return colmesh::round_displace(f, collider, D, (rr - dist) / dist);
}

// get_priority(px, py, pz, m): the squared distance to the surface (0 inside), -1 beyond R + m
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  kfl::Ref m = a[3];
  const colmesh::Round c = colmesh::axis_of(self);
  const colmesh::Vec C = colmesh::vec3(px, py, pz);
  const colmesh::Vec A = ColmeshCapsule_axis_point(f, c, C);
  const double d2 = kfl::real(f.script(kfl_Script_colmesh_vector_square, C.x - A.x, C.y - A.y, C.z - A.z));
  const double rr = c.R + kfl::real(m);
  if (colmesh::gt(d2, rr * rr)) return f.ret(-1.0);
  const double d = kfl::real(kfl::fast::sqrt(f, d2));
  return f.ret(kfl::fast::sqr(f, kfl::fast::max(f, d - c.R, 0.0)));
}

// intersects_cube(e, cx, cy, cz): two alternating projections between the axis and the cube,
// then the sphere of 1.2 R at the last axis point against the cube
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCapsule, ColmeshShape, intersects_cube, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref e_ = a[0];
  kfl::Ref cx = a[1];
  kfl::Ref cy = a[2];
  kfl::Ref cz = a[3];
  const colmesh::Round c = colmesh::axis_of(self);
  const double e = kfl::real(e_);
  const colmesh::Vec C = colmesh::vec3(cx, cy, cz);
  colmesh::Vec p = C, A{};
  for (int pass = 0; pass < 2; ++pass) {
    A = ColmeshCapsule_axis_point(f, c, p);
    p = {colmesh::round_clamp(f, A.x, C.x - e, C.x + e), colmesh::round_clamp(f, A.y, C.y - e, C.y + e),
         colmesh::round_clamp(f, A.z, C.z - e, C.z + e)};
  }
  return f.ret(f.script(kfl_Script_colmesh_sphere_intersects_cube, A.x, A.y, A.z, c.R * 1.2, e, C.x, C.y, C.z));
}

// debug_draw(tex = -1, colour = 16776960, mask = false)
KFL_METHOD(ColmeshCapsule, ColmeshShape, debug_draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& tex = a[0];
  kfl::Value& colour = a[1];
  kfl::Value& mask = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, 16776960.0);
  a.default_to(2, false);
  f.script(kfl_Script_colmesh_debug_draw_capsule, f["x"_v], f["y"_v], f["z"_v],
           f["xup"_v], f["yup"_v], f["zup"_v], f["R"_v], f["H"_v], colour, 1.0,
           tex, mask);
  return f.ret();
}
