// The methods of ColmeshSphere, of the script file "ColmeshShape" (whose body binds its
// constructor in its place): the solid ball of radius R around (x, y, z).
#include "game/scripts/collision/ColmeshRound.h"

KFL_DECLARE(kfl_Script_colmesh_debug_draw_sphere);

// get_min_max(): the centre widened by R, in the method's one array
KFL_METHOD(ColmeshSphere, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const colmesh::Round c = colmesh::sphere_of(self);
  const double b[6] = {c.p.x - c.R, c.p.y - c.R, c.p.z - c.R, c.p.x + c.R, c.p.y + c.R, c.p.z + c.R};  // C++ numbers: collision is the hot path
  return colmesh::round_return(f, minMax, b, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict, the first failing test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshSphere, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const colmesh::Round c = colmesh::sphere_of(self);
  const double p[3] = {c.p.x, c.p.y, c.p.z};
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(p[k] - c.R, a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(p[k] + c.R, a[k])) return f.ret(false);
  }
  return f.ret(true);
}

// capsule_get_ref(cx, cy, cz, ux, uy, uz, h): the centre projected on the query's axis, clamped
// to its ends, in the method's one array
KFL_METHOD(ColmeshSphere, ColmeshShape, capsule_get_ref, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref cx = a[0];
  kfl::Ref cy = a[1];
  kfl::Ref cz = a[2];
  kfl::Ref ux = a[3];
  kfl::Ref uy = a[4];
  kfl::Ref uz = a[5];
  kfl::Ref h = a[6];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::sphere_of(self);
  const colmesh::Vec q = colmesh::vec3(cx, cy, cz), u = colmesh::vec3(ux, uy, uz);
  const double t = colmesh::round_clamp(f, colmesh::round_dot(f, c.p - q, u), 0.0, kfl::real(h));  // C++ numbers: collision is the hot path
  return colmesh::round_return(f, ret, q + u * t);
}

// cast_ray(ray, mask = 1): the entry from outside, the normal away from the centre
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshSphere, ColmeshShape, cast_ray, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  colmesh::Vec S, E;
  colmesh::ray_of(a[0], &S, &E);
  const colmesh::Round c = colmesh::sphere_of(self);
  const double t = colmesh::round_ray_sphere(f, c.p, c.R, S, E);
  if (colmesh::lt(t, 0.0) || colmesh::gt(t, 1.0)) return f.ret(false);
  const colmesh::Vec h = colmesh::round_lerp(f, S, E, t);
  const double d = colmesh::round_distance(f, c.p, h);
  return colmesh::round_hit(f, h, colmesh::over(h - c.p, d), t);
}

// get_closest_point(px, py, pz): the surface point on the ray from the centre, in the method's
// one array; for the centre itself, R along world x
KFL_METHOD(ColmeshSphere, ColmeshShape, get_closest_point, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Round c = colmesh::sphere_of(self);
  const colmesh::Vec D = colmesh::vec3(px, py, pz) - c.p;
  const double d = colmesh::round_distance(f, {0.0, 0.0, 0.0}, D);  // C++ numbers: collision is the hot path
  if (colmesh::gt(d, 0.0)) return colmesh::round_return(f, ret, c.p + D * (c.R / d));
  return colmesh::round_return(f, ret, {c.p.x + c.R, c.p.y, c.p.z});
}

// displace_sphere(collider, px, py, pz, r): straight away from the centre to R + r
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshSphere, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  kfl::Ref pz = a[3];
  kfl::Ref r = a[4];
  const colmesh::Round c = colmesh::sphere_of(self);
  const colmesh::Vec D = colmesh::vec3(px, py, pz) - c.p;
  const double d = colmesh::round_distance(f, D, {0.0, 0.0, 0.0});
  const double s = c.R + kfl::real(r);
  if (colmesh::eq(d, 0.0) || !colmesh::lt(d, s)) return f.ret(false);
  return colmesh::round_displace(f, collider, D, s / d - 1.0);
}

// get_priority(px, py, pz, maxR): -1 beyond R + maxR, 0 at the centre, else the squared distance
// to the surface (0 inside)
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshSphere, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  kfl::Ref maxR = a[3];
  const colmesh::Round c = colmesh::sphere_of(self);
  const colmesh::Vec D = colmesh::vec3(px, py, pz) - c.p;
  const double d2 = colmesh::round_dot(f, D, D);
  const double s = c.R + kfl::real(maxR);
  if (colmesh::gt(d2, s * s)) return f.ret(-1.0);
  if (colmesh::le(d2, 0.00001)) return f.ret(0.0);
  const double d = kfl::real(kfl::fast::sqrt(f, d2));
  return f.ret(kfl::fast::sqr(f, kfl::fast::max(f, d - c.R, 0.0)));
}

// intersects_cube(hsize, bx, by, bz)
KFL_METHOD(ColmeshSphere, ColmeshShape, intersects_cube, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref hsize = a[0];
  kfl::Ref bx = a[1];
  kfl::Ref by = a[2];
  kfl::Ref bz = a[3];
  return f.ret(f.script(kfl_Script_colmesh_sphere_intersects_cube, f["x"_v], f["y"_v], f["z"_v],
                              f["R"_v], hsize, bx, by, bz));
}

// debug_draw(tex = -1, flag = false): no colour of its own to choose
KFL_METHOD(ColmeshSphere, ColmeshShape, debug_draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, -1.0);
  a.default_to(1, false);
  f.script(kfl_Script_colmesh_debug_draw_sphere, f["x"_v], f["y"_v], f["z"_v], f["R"_v],
           16776960.0, a[0], a[1]);
  return f.ret();
}
