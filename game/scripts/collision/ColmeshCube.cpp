// The methods of ColmeshCube, of the script file "ColmeshShape" (whose body binds its
// constructor in its place): the axis-aligned box of centre (x, y, z) and half edge lengths
// halfX, halfY, halfZ. Points are measured in box coordinates, where the box is [-1, 1] on
// each axis.
#include "game/scripts/collision/ColmeshBox.h"

KFL_DECLARE(kfl_Script_colmesh_debug_draw_cube);

// The centre and the half edge lengths, read as reals.
struct ColmeshCube_Box {
  colmesh::Vec p, h;
};
static ColmeshCube_Box ColmeshCube_of(CInstance* self) {
  return {colmesh::members3(self, "x"_v, "y"_v, "z"_v), colmesh::members3(self, "halfX"_v, "halfY"_v, "halfZ"_v)};
}
// An offset from the centre in box coordinates; a world point in them, and back.
static colmesh::Vec ColmeshCube_scaled(colmesh::Vec d, colmesh::Vec h) { return {d.x / h.x, d.y / h.y, d.z / h.z}; }
static colmesh::Vec ColmeshCube_local(const ColmeshCube_Box& b, colmesh::Vec p) { return ColmeshCube_scaled(p - b.p, b.h); }
static colmesh::Vec ColmeshCube_world(const ColmeshCube_Box& b, colmesh::Vec u) {
  return {b.p.x + u.x * b.h.x, b.p.y + u.y * b.h.y, b.p.z + u.z * b.h.z};
}
// get_min_max(): the minimum corner and the maximum corner, in the method's one array
KFL_METHOD(ColmeshCube, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const ColmeshCube_Box c = ColmeshCube_of(self);
  const double b[6] = {c.p.x - c.h.x, c.p.y - c.h.y, c.p.z - c.h.z, c.p.x + c.h.x, c.p.y + c.h.y, c.p.z + c.h.z};  // C++ numbers: collision is the hot path
  return colmesh::round_return(f, minMax, b, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict, the first failing test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const ColmeshCube_Box c = ColmeshCube_of(self);
  const double p[3] = {c.p.x, c.p.y, c.p.z}, h[3] = {c.h.x, c.h.y, c.h.z};
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(p[k] - h[k], a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(p[k] + h[k], a[k])) return f.ret(false);
  }
  return f.ret(true);
}

// capsule_get_ref(x, y, z, xup, yup, zup, height): of the axis points nearest to the box points
// nearest to the two ends, the one nearer to its box point (the base's on a tie), in the
// method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, capsule_get_ref, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref xup = a[3];
  kfl::Ref yup = a[4];
  kfl::Ref zup = a[5];
  kfl::Ref height = a[6];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const ColmeshCube_Box c = ColmeshCube_of(self);
  const colmesh::Vec B = colmesh::vec3(x, y, z), U = colmesh::vec3(xup, yup, zup);
  const double h = kfl::real(height);
  colmesh::Vec d = B - c.p;
  const colmesh::Vec P1 = ColmeshCube_world(c, colmesh::box_clamp(f, ColmeshCube_scaled(d, c.h)));
  const double s1 = colmesh::round_clamp(f, colmesh::round_dot(f, P1 - B, U), 0.0, h);
  const colmesh::Vec R1 = B + U * s1;
  const colmesh::Vec D1 = R1 - P1;
  const double q1 = kfl::real(f.script(kfl_Script_colmesh_vector_square, D1.x, D1.y, D1.z));
  d = d + U * h;
  const colmesh::Vec P2 = ColmeshCube_world(c, colmesh::box_clamp(f, ColmeshCube_scaled(d, c.h)));
  const double s2 = colmesh::round_clamp(f, colmesh::round_dot(f, P2 - B, U), 0.0, h);
  const colmesh::Vec R2 = B + U * s2;
  const colmesh::Vec D2 = R2 - P2;
  const double q2 = kfl::real(f.script(kfl_Script_colmesh_vector_square, D2.x, D2.y, D2.z));
  if (colmesh::lt(q2, q1)) return colmesh::round_return(f, ret, R2);
  return colmesh::round_return(f, ret, R1);
}

// cast_ray(ray, mask = 1): the entry from outside, one axis at a time, each accepted face
// shortening the path; the last accepted face gives the normal
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, cast_ray, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  colmesh::Vec S, E;
  colmesh::ray_of(a[0], &S, &E);
  const ColmeshCube_Box c = ColmeshCube_of(self);
  colmesh::Vec Bv = ColmeshCube_local(c, E), n = {0.0, 0.0, 0.0};
  double t, side;
  int axis;
  if (!colmesh::box_ray(f, ColmeshCube_local(c, S), &Bv, &t, &axis, &side)) return f.ret(false);
  colmesh::box_at(n, axis) = side;
  return colmesh::round_hit(f, ColmeshCube_world(c, Bv), n, t);
}

// get_closest_point(px, py, pz): the box's nearest point; from inside, straight out on the face
// nearest in box coordinates; in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, get_closest_point, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const ColmeshCube_Box c = ColmeshCube_of(self);
  colmesh::Vec u = ColmeshCube_local(c, colmesh::vec3(px, py, pz));
  const double m = colmesh::box_measure(f, u);
  int axis = 0;
  if (colmesh::gt(m, 1.0))
    u = colmesh::box_clamp(f, u);
  else
    u = colmesh::box_to_face(f, u, m, &axis);
  return colmesh::round_return(f, ret, ColmeshCube_world(c, u));
}

// displace_sphere(collider, px, py, pz, r): from outside straight away from the box point to r;
// from inside out through the nearest face in box coordinates to r beyond it
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  kfl::Ref pz = a[3];
  kfl::Ref r_ = a[4];
  const ColmeshCube_Box c = ColmeshCube_of(self);
  const colmesh::Vec P = colmesh::vec3(px, py, pz);
  const double r = kfl::real(r_);
  colmesh::Vec u = ColmeshCube_local(c, P);
  const double m = colmesh::box_measure(f, u);
  if (colmesh::gt(m, 1.0)) {
    const colmesh::Vec d = P - ColmeshCube_world(c, colmesh::box_clamp(f, u));
    const double dist = colmesh::round_distance(f, d, {0.0, 0.0, 0.0});
    if (colmesh::eq(dist, 0.0)) return f.ret(false);
    if (!colmesh::lt(dist, r)) return f.ret(false);
    return colmesh::round_displace(f, collider, d, (r - dist) / dist);
  }
  int axis = 0;
  u = colmesh::box_to_face(f, u, m, &axis);
  colmesh::Vec n = {0.0, 0.0, 0.0};
  colmesh::box_at(n, axis) = colmesh::box_at(u, axis);
  const colmesh::Vec d = P - ColmeshCube_world(c, u);
  return colmesh::round_displace(f, collider, n, r - colmesh::round_dot(f, d, n));
}

// get_priority(px, py, pz, maxR): 0 inside, else the squared distance to the box, -1 beyond maxR
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  kfl::Ref maxR = a[3];
  const ColmeshCube_Box c = ColmeshCube_of(self);
  const colmesh::Vec P = colmesh::vec3(px, py, pz);
  const colmesh::Vec u = ColmeshCube_local(c, P);
  if (colmesh::le(colmesh::box_measure(f, u), 1.0)) return f.ret(0.0);
  const colmesh::Vec d = P - ColmeshCube_world(c, colmesh::box_clamp(f, u));
  const double D = d.x * d.x + d.y * d.y + d.z * d.z;
  const double R = kfl::real(maxR);
  if (colmesh::gt(D, R * R)) return f.ret(-1.0);
  return f.ret(D);
}

// intersects_cube(hsize, cx, cy, cz): apart only where a gap exceeds the epsilon by the
// tolerant test
// arguments by position: the centre read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshCube, ColmeshShape, intersects_cube, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const ColmeshCube_Box c = ColmeshCube_of(self);
  const double p[3] = {c.p.x, c.p.y, c.p.z}, h[3] = {c.h.x, c.h.y, c.h.z}, s = kfl::real(a[0]);
  for (int k = 0; k < 3; ++k) {
    if (colmesh::gt(std::fabs(kfl::real(a[1 + k]) - p[k]) - (s + h[k]), g_CompareEpsilon)) return f.ret(false);
  }
  return f.ret(true);
}

// debug_draw(tex = -1, colour = 16776960, flag = false): a cube of edge 2 halfX, upright
KFL_METHOD(ColmeshCube, ColmeshShape, debug_draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& tex = a[0];
  kfl::Value& colour = a[1];
  kfl::Value& flag = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, 16776960.0);
  a.default_to(2, false);
  f.script(kfl_Script_colmesh_debug_draw_cube, f["x"_v], f["y"_v], f["z"_v], kfl::undefined(),
           kfl::undefined(), kfl::undefined(), f["halfX"_v] * 2.0, colour, tex, flag);
  return f.ret();
}
