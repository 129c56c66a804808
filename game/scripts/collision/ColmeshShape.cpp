// The script file "ColmeshShape": the constructors of the collision shapes. ColmeshShape is the
// base every shape builds on: four members, the sixteen operations of the shape interface and
// the answers a shape gives where it keeps the base's. ColmeshMesh holds a model's triangles as
// flat arrays of nine reals; the world adds them one by one as entries of its own and asks the
// mesh about one entry at a time through its member `triangle`. ColmeshDynamic wraps any shape
// under a matrix (its methods are in ColmeshDynamic.cpp). ColmeshNone takes a place in a world
// and never collides. Methods are bound as statics on each constructor's first use.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/FastPaths.h"

KFL_DECLARE(kfl_Script_ColmeshShape);
KFL_DECLARE(kfl_Script_ColmeshMesh);
KFL_DECLARE(kfl_Script_ColmeshSphere);
KFL_DECLARE(kfl_Script_ColmeshCapsule);
KFL_DECLARE(kfl_Script_ColmeshCylinder);
KFL_DECLARE(kfl_Script_ColmeshDynamic);
KFL_DECLARE(kfl_Script_ColmeshNone);
KFL_DECLARE(kfl_Script_buffer_create_obj);
KFL_DECLARE(kfl_Script_scr_matrix_build_from_vector);
KFL_DECLARE(kfl_Script_scr_matrix_invert_fast);
KFL_DECLARE(kfl_Script_scr_matrix_orthogonalize);
KFL_DECLARE(kfl_Script_scr_matrix_scale);

KFL_FILE(ColmeshShape)

// ---------------------------------------------------------------- ColmeshShape

// A static array of the running operation, made on its first call: `array_create(n)`.
// Serves: ColmeshShape.move, ColmeshShape.get_min_max, ColmeshShape.capsule_get_ref,
//   ColmeshShape.get_closest_point, ColmeshMesh.get_min_max, ColmeshMesh.capsule_get_ref,
//   ColmeshMesh.get_closest_point, ColmeshNone.capsule_get_ref, ColmeshNone.get_closest_point.
static kfl::Ref ColmeshShape_static_array(kfl::Frame& f, const kfl::Var& name, double n) {
  if (f.first_run()) {
    f.set_static(name, f.builtin("array_create"_b, n));
    f.mark_bound();
  }
  return colmesh::static_var(f, name);
}

// set_solid(solid)
KFL_METHOD(ColmeshShape, ColmeshShape, set_solid, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value group = f["group"_v];
  if (kfl::truthy(a[0])) group |= 1; else group &= ~1;
  f["group"_v] = group;
  return f.ret();
}

// set_trigger(col_func): a call without a function keeps the one set before
KFL_METHOD(ColmeshShape, ColmeshShape, set_trigger, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value group = f["group"_v];
  group |= 2;
  f["group"_v] = group;
  if (!kfl::is_undefined(a[0])) f["col_func"_v] = a[0];
  return f.ret();
}

// set_ray_trigger(ray_func)
KFL_METHOD(ColmeshShape, ColmeshShape, set_ray_trigger, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value group = f["group"_v];
  group |= 4;
  f["group"_v] = group;
  if (!kfl::is_undefined(a[0])) f["ray_func"_v] = a[0];
  return f.ret();
}

// remove_triggers()
KFL_METHOD(ColmeshShape, ColmeshShape, remove_triggers, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value group = f["group"_v];
  group &= ~2;
  f["group"_v] = group;
  f["col_func"_v] = kfl::undefined();
  group &= ~4;
  f["group"_v] = group;
  f["ray_func"_v] = kfl::undefined();
  return f.ret();
}

// capsule_collision(x, y, z, xup, yup, zup, radius, height): the shape's own reference point
// and priority decide; a capsule of height 0 is a sphere
KFL_METHOD(ColmeshShape, ColmeshShape, capsule_collision, 5) {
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
  kfl::Value p;
  if (kfl::ne(height, 0.0)) {
    kfl::Value ref = f.call_on(self, "capsule_get_ref"_v, x, y, z, xup, yup, zup, height);
    p = f.call_on(self, "get_priority"_v, colmesh::element(ref, 0), colmesh::element(ref, 1), colmesh::element(ref, 2), radius);
  } else {
    p = f.call_on(self, "get_priority"_v, x, y, z, radius);
  }
  return f.ret(kfl::ge(p, 0.0));
}

// move(colmesh, x, y, z): the spatial hash is touched only when the region bounds change
KFL_METHOD(ColmeshShape, ColmeshShape, move, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref colmesh = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  kfl::Value oldReg = ColmeshShape_static_array(f, "oldReg"_v, 6.0);
  f.builtin("array_copy"_b, oldReg, 0.0, f.call_on(colmesh, "get_regions"_v, f.call_on(self, "get_min_max"_v)), 0.0, 6.0);
  if (kfl::eq(f["type"_v], 6.0)) {
    kfl::Value m = f["M"_v];
    kfl::set_direct(m, 12, x);
    kfl::set_direct(m, 13, y);
    kfl::set_direct(m, 14, z);
  } else {
    f["x"_v] = x;
    f["y"_v] = y;
    f["z"_v] = z;
  }
  kfl::Value newReg = f.call_on(colmesh, "get_regions"_v, f.call_on(self, "get_min_max"_v));
  if (!kfl::truthy(f.builtin("array_equals"_b, oldReg, newReg))) {
    f.call_on(colmesh, "remove_shape_from_subdiv"_v, f.self_value(), oldReg);
    f.call_on(colmesh, "add_shape_to_subdiv"_v, f.self_value(), newReg, false);
  }
  return f.ret();
}

// get_min_max(): six zeros, never written
KFL_METHOD(ColmeshShape, ColmeshShape, get_min_max, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::Value(ColmeshShape_static_array(f, "minMax"_v, 6.0)));
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz)
KFL_METHOD(ColmeshShape, ColmeshShape, check_aabb, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// capsule_get_ref(x, y, z, xup, yup, zup, height): three zeros, never written
KFL_METHOD(ColmeshShape, ColmeshShape, capsule_get_ref, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// cast_ray(ray, mask): a new hit at the origin with the shape itself
KFL_METHOD(ColmeshShape, ColmeshShape, cast_ray, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(0.0, 0.0, 0.0, 0.0, 0.0, 1.0, f.self_value(), 1.0));
}

// displace_sphere(collider, x, y, z, radius)
KFL_METHOD(ColmeshShape, ColmeshShape, displace_sphere, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// get_priority(x, y, z, radius)
KFL_METHOD(ColmeshShape, ColmeshShape, get_priority, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret(1.0);
}

// get_closest_point(x, y, z): three zeros of its own, never written
KFL_METHOD(ColmeshShape, ColmeshShape, get_closest_point, 13) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// intersects_cube(hsize, x, y, z)
KFL_METHOD(ColmeshShape, ColmeshShape, intersects_cube, 14) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// debug_draw(tex): draws nothing
KFL_METHOD(ColmeshShape, ColmeshShape, debug_draw, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// to_string()
KFL_METHOD(ColmeshShape, ColmeshShape, to_string, 16) {
  kfl::Frame f(code, self, other, result);
  return f.ret("ColMesh shape: None. Group: "_s + f.builtin("string"_b, colmesh::member(self, "group"_v)));
}

// ColmeshShape(group = 1): a null pointer counts as no group
KFL_CONSTRUCTOR(ColmeshShape, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["type"_v] = kfl::int64(8);
  const bool none = kfl::is_undefined(a[0]) || (a[0].kind() == VALUE_PTR && !a[0].raw()->m_ptr);  // C++ numbers: collision is the hot path
  f["group"_v] = none ? kfl::Value(1.0) : kfl::Value(a[0]);
  f["col_func"_v] = kfl::undefined();
  f["ray_func"_v] = kfl::undefined();
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshMesh

// The current triangle's nine coordinates (and with `normal` its unit normal too) as reals,
// read in place.
struct ColmeshMesh_Triangle {
  double v[12];
  colmesh::Vec a() const { return colmesh::vec(v); }
  colmesh::Vec b() const { return colmesh::vec(v + 3); }
  colmesh::Vec c() const { return colmesh::vec(v + 6); }
  colmesh::Vec n() const { return colmesh::vec(v + 9); }
};
static ColmeshMesh_Triangle ColmeshMesh_current(CInstance* self, bool normal = false) {
  ColmeshMesh_Triangle t;
  colmesh::reals(colmesh::member(self, "triangle"_v), t.v, normal ? 12 : 9);
  return t;
}

// The first edge of A -> B, B -> C, C -> A that the point lies beyond (n . (e x (p - start)) < 0
// under the comparison), with the nearest point of that edge to p as a fraction along it;
// false when p lies over the triangle.
struct ColmeshMesh_Edge {
  colmesh::Vec start, e, d;
  double s;
};
static bool ColmeshMesh_outside_edge(const ColmeshMesh_Triangle& t, colmesh::Vec p, ColmeshMesh_Edge* out) {
  const colmesh::Vec n = t.n();
  const colmesh::Vec corners[4] = {t.a(), t.b(), t.c(), t.a()};
  for (int k = 0; k < 3; ++k) {
    const colmesh::Vec e = corners[k + 1] - corners[k], d = p - corners[k];
    if (colmesh::lt(colmesh::dot(colmesh::cross(e, d), n), 0.0)) {
      *out = {corners[k], e, d, kfl::fast::clamp(colmesh::dot(e, d) / colmesh::dot(e, e), 0.0, 1.0)};
      return true;
    }
  }
  return false;
}

// The script arguments from `first` on as reals.
static void ColmeshMesh_args(const kfl::Args& a, int first, double* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = kfl::real(a[first + i]);
}

// freeze(): the triangles are let go and the list destroyed (its number stays in the member)
KFL_METHOD(ColmeshMesh, ColmeshShape, freeze, 1) {
  kfl::Frame f(code, self, other, result);
  f["triangles"_v] = f.array();
  f.builtin("ds_list_destroy"_b, colmesh::member(self, "shape_list"_v));
  return f.ret();
}

// get_min_max(): the current triangle's box, in the one array every mesh shares
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshMesh, ColmeshShape, get_min_max, 2) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = ColmeshShape_static_array(f, "minMax"_v, 6.0);
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self);
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minMax, k, kfl::real(kfl::fast::min(f, t.v[k], t.v[3 + k], t.v[6 + k])));
  }
  for (int k = 0; k < 3; ++k) {
    kfl::set_direct(minMax, 3 + k, kfl::real(kfl::fast::max(f, t.v[k], t.v[3 + k], t.v[6 + k])));
  }
  return f.ret(kfl::Value(minMax));
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): strict on every axis, so a triangle that only
// touches the box is outside; the first failing axis ends the test
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshMesh, ColmeshShape, check_aabb, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self);
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(kfl::real(kfl::fast::min(f, t.v[k], t.v[3 + k], t.v[6 + k])), a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(kfl::real(kfl::fast::max(f, t.v[k], t.v[3 + k], t.v[6 + k])), a[k])) return f.ret(false);
  }
  return f.ret(true);
}

void colmesh::mesh_box(const double* t, double* out) {
  for (int k = 0; k < 3; ++k) {
    out[k] = kfl::fast::min(t[k], t[3 + k], t[6 + k]);
    out[3 + k] = kfl::fast::max(t[k], t[3 + k], t[6 + k]);
  }
}

bool colmesh::mesh_check_aabb(const double* t, const double* box) {
  double own[6];
  mesh_box(t, own);
  return mesh_check_box(own, box);
}

bool colmesh::mesh_cast_ray(const double* tri, const double* r, double* hit) {
  const colmesh::Vec A = colmesh::vec(tri), n = colmesh::vec(tri + 9);
  const colmesh::Vec O{r[0], r[1], r[2]}, D = colmesh::Vec{r[3], r[4], r[5]} - O;
  const double h = colmesh::dot(D, n);
  if (colmesh::eq(h, 0.0)) return false;
  const double s = -kfl::fast::sign(h);
  const double t = colmesh::dot(A - O, n) / h;
  if (colmesh::lt(t, 0.0) || colmesh::gt(t, 1.0)) return false;
  const colmesh::Vec P = O + D * t;
  const colmesh::Vec corners[4] = {A, colmesh::vec(tri + 3), colmesh::vec(tri + 6), A};
  for (int k = 0; k < 3; ++k) {
    const colmesh::Vec pa = P - corners[k], b = corners[k + 1] - corners[k];
    const double g = colmesh::dot(n, colmesh::cross(b, pa));
    if (colmesh::lt(g, 0.0)) return false;
    if (colmesh::eq(g, 0.0)) {
      const double e = colmesh::dot(pa, b);
      if (colmesh::lt(e, 0.0) || colmesh::gt(e, colmesh::dot(b, b))) return false;
    }
  }
  const double out[7] = {P.x, P.y, P.z, n.x * s, n.y * s, n.z * s, t};
  for (int k = 0; k < 7; ++k) hit[k] = out[k];
  return true;
}

// capsule_get_ref(x, y, z, xup, yup, zup, height): the point of the capsule's axis where it
// comes nearest the triangle, in the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshMesh, ColmeshShape, capsule_get_ref, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Ref ret = ColmeshShape_static_array(f, "ret"_v, 3.0);
  double c[7];
  ColmeshMesh_args(a, 0, c, 7);
  const colmesh::Vec S{c[0], c[1], c[2]}, U{c[3], c[4], c[5]};
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self, true);
  const double k = colmesh::dot(U, t.n());
  double d;
  if (!colmesh::eq(k, 0.0)) {
    const double tau = colmesh::dot(t.a() - S, t.n()) / k;
    const colmesh::Vec T = S + U * tau;
    const kfl::Value q = f.call_on(self, "get_closest_point"_v, T.x, T.y, T.z);
    double Q[3];
    colmesh::reals(q, Q, 3);
    d = colmesh::dot(colmesh::vec(Q) - S, U);
  } else {
    d = colmesh::dot(t.a() - S, U);
  }
  d = kfl::real(kfl::fast::clamp(f, d, 0.0, c[6]));
  const colmesh::Vec r = S + U * d;
  kfl::set_direct(ret, 0, r.x);
  kfl::set_direct(ret, 1, r.y);
  kfl::set_direct(ret, 2, r.z);
  return f.ret(kfl::Value(ret));
}

// cast_ray(ray, mask): the hit of the ray's stretch with the triangle from either side, the
// normal turned towards the ray's start; the mask is the caller's business
KFL_METHOD(ColmeshMesh, ColmeshShape, cast_ray, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double r[6], hit[7];  // C++ numbers: collision is the hot path
  colmesh::reals(a[0], r, 6);
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self, true);
  if (!colmesh::mesh_cast_ray(t.v, r, hit)) return f.ret(false);
  return f.ret(f.array(hit[0], hit[1], hit[2], hit[3], hit[4], hit[5], colmesh::member(self, "triangle"_v), hit[6]));
}

// displace_sphere(collider, x, y, z, radius): the push that takes the sphere one radius away
// from the triangle's nearest edge point or from its plane, handed to the collider's displace
// arguments by position: the centre and radius read in turn as C++ numbers: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshMesh, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double c[4];
  ColmeshMesh_args(a, 1, c, 4);
  const colmesh::Vec p{c[0], c[1], c[2]};
  const double R = c[3];
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self, true);
  const double D = colmesh::dot(p - t.a(), t.n());
  if (colmesh::gt(std::fabs(D) - R, g_CompareEpsilon)) return f.ret(false);
  ColmeshMesh_Edge edge;
  if (ColmeshMesh_outside_edge(t, p, &edge)) {
    const colmesh::Vec r = edge.d - edge.e * edge.s;
    const double dist = kfl::real(kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, r.x, r.y, r.z));
    if (colmesh::eq(dist, 0.0) || !colmesh::lt(dist, R)) return f.ret(false);
    const double k = (R - dist) / dist;
    return f.ret(f.call_on(a[0], "displace"_v, r.x * k, r.y * k, r.z * k));
  }
  const double k = kfl::real(kfl::fast::sign(f, D)) * (R - std::fabs(D));
  const colmesh::Vec n = t.n();
  return f.ret(f.call_on(a[0], "displace"_v, n.x * k, n.y * k, n.z * k));
}

// get_priority(x, y, z, radius): -1 when the sphere cannot reach the triangle's plane, else the
// squared distance to the nearest edge the point lies beyond, or to the plane
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshMesh, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double c[4];
  ColmeshMesh_args(a, 0, c, 4);
  const colmesh::Vec p{c[0], c[1], c[2]};
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self, true);
  const double q = colmesh::dot(p - t.a(), t.n());
  if (colmesh::gt(std::fabs(q) - c[3], g_CompareEpsilon)) return f.ret(-1.0);
  ColmeshMesh_Edge edge;
  if (ColmeshMesh_outside_edge(t, p, &edge)) {
    const colmesh::Vec r = edge.e * edge.s - edge.d;
    return f.ret(colmesh::dot(r, r));
  }
  return f.ret(q * q);
}

// get_closest_point(x, y, z): the nearest point of the first edge the point lies beyond, else
// its foot on the plane, in the method's one array
KFL_METHOD(ColmeshMesh, ColmeshShape, get_closest_point, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Ref ret = ColmeshShape_static_array(f, "ret"_v, 3.0);
  double c[3];  // C++ numbers: collision is the hot path
  ColmeshMesh_args(a, 0, c, 3);
  const colmesh::Vec p{c[0], c[1], c[2]};
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self, true);
  ColmeshMesh_Edge edge;
  colmesh::Vec r;
  if (ColmeshMesh_outside_edge(t, p, &edge)) {
    r = edge.start + edge.e * edge.s;
  } else {
    r = p - t.n() * colmesh::dot(p - t.c(), t.n());
  }
  kfl::set_direct(ret, 0, r.x);
  kfl::set_direct(ret, 1, r.y);
  kfl::set_direct(ret, 2, r.z);
  return f.ret(kfl::Value(ret));
}

// min(p, q) > r or max(p, q) < -r, under the comparison: the axis separates.
static bool ColmeshMesh_separated(double p, double q, double r) {
  return colmesh::gt(p < q ? p : q, r) || colmesh::lt(p > q ? p : q, -r);
}

bool colmesh::mesh_intersects_cube(const double* tri, double h, const double* centre) {
  double rel[9];
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < 3; ++v) rel[3 * v + k] = tri[3 * v + k] - centre[k];
    if (colmesh::gt(kfl::fast::min(rel[k], rel[3 + k], rel[6 + k]), h)) return false;
    if (colmesh::lt(kfl::fast::max(rel[k], rel[3 + k], rel[6 + k]), -h)) return false;
  }
  const colmesh::Vec A = colmesh::vec(rel), B = colmesh::vec(rel + 3), C = colmesh::vec(rel + 6), n = colmesh::vec(tri + 9);
  const colmesh::Vec nearest{colmesh::gt(n.x, 0.0) ? -h : h, colmesh::gt(n.y, 0.0) ? -h : h, colmesh::gt(n.z, 0.0) ? -h : h};
  const double d = colmesh::dot(A, n);
  if (colmesh::gt(colmesh::dot(nearest, n), d)) return false;
  if (colmesh::lt(colmesh::dot(nearest * -1.0, n), d)) return false;
  // Per edge the two points that project apart on its three axes (the edge's ends project alike).
  struct EdgeAxes {
    colmesh::Vec e, p1, q1, p2, q2, p3, q3;
  };
  const EdgeAxes edges[3] = {{B - A, A, C, A, C, B, C}, {C - B, A, C, A, C, A, B}, {A - C, A, B, A, B, B, C}};
  for (const EdgeAxes& g : edges) {
    const colmesh::Vec e = g.e;
    const double fx = std::fabs(e.x) * h, fy = std::fabs(e.y) * h, fz = std::fabs(e.z) * h;
    if (ColmeshMesh_separated(e.z * g.p1.y - e.y * g.p1.z, e.z * g.q1.y - e.y * g.q1.z, fz + fy)) return false;
    if (ColmeshMesh_separated(-e.z * g.p2.x + e.x * g.p2.z, -e.z * g.q2.x + e.x * g.q2.z, fz + fx)) return false;
    if (ColmeshMesh_separated(e.y * g.p3.x - e.x * g.p3.y, e.y * g.q3.x - e.x * g.q3.y, fy + fx)) return false;
  }
  return true;
}

// intersects_cube(hsize, x, y, z): the separating-axis test, cheapest axes first: the box's
// three, the triangle's plane, then each edge crossed with each box axis
KFL_METHOD(ColmeshMesh, ColmeshShape, intersects_cube, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  double c[4];  // C++ numbers: collision is the hot path
  ColmeshMesh_args(a, 0, c, 4);
  const ColmeshMesh_Triangle t = ColmeshMesh_current(self, true);
  return f.ret(colmesh::mesh_intersects_cube(t.v, c[0], c + 1));
}

// to_string()
KFL_METHOD(ColmeshMesh, ColmeshShape, to_string, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "ColMesh shape: Mesh. Group: "_s + f.builtin("string"_b, colmesh::member(self, "group"_v));
  text += ". Triangles: "_s + f.builtin("string"_b, f.builtin("array_length"_b, colmesh::member(self, "triangles"_v)));
  text += ". SubMeshes: "_s + f.builtin("string"_b, colmesh::member(self, "submeshes"_v));
  return f.ret(text);
}

// The model buffers of an array joined into one new buffer, in array order.
// Serves: ColmeshMesh.
static kfl::Value ColmeshMesh_join(kfl::Frame& f, kfl::Ref buffers) {
  kfl::Value joined = f.builtin("buffer_create"_b, 1.0, kfl::enums::buffer_fixed, 1.0);
  kfl::Value total = 0.0;
  kfl::Value n = f.builtin("array_length"_b, buffers);
  for (int i = 0; kfl::lt(kfl::Value(i), n); ++i) {
    kfl::Value size = f.builtin("buffer_get_size"_b, colmesh::element(buffers, i));
    kfl::Value position = total;
    total += size;
    f.builtin("buffer_resize"_b, joined, total);
    f.builtin("buffer_copy"_b, colmesh::element(buffers, i), 0.0, size, joined, position);
  }
  return joined;
}

// The triangles of a buffer of 36-byte vertices: the first 12 bytes of each are its position
// (three 32-bit floats); a partial triangle at the end is ignored.
// Serves: ColmeshMesh.
static kfl::Value ColmeshMesh_read(kfl::Frame& f, kfl::Ref buffer, kfl::Ref matrix) {
  const int count = static_cast<int>(kfl::real(f.builtin("floor"_b, f.builtin("buffer_get_size"_b, buffer) / 108.0)));
  kfl::Value triangles = f.builtin("array_create"_b, static_cast<double>(count));
  const bool transform = kfl::truthy(f.builtin("is_array"_b, matrix));
  for (int i = 0; i < count; ++i) {
    kfl::Value tri = f.builtin("array_create"_b, 9.0);
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        kfl::set_direct(tri, 3 * j + k, f.builtin("buffer_peek"_b, buffer, 108.0 * i + 36.0 * j + 4.0 * k, kfl::enums::buffer_f32));
      }
    }
    if (transform) {
      kfl::Value moved = f.builtin("array_create"_b, 9.0);
      for (int j = 0; j < 3; ++j) {
        kfl::Value v = f.builtin("matrix_transform_vertex"_b, matrix, colmesh::element(tri, 3 * j), colmesh::element(tri, 3 * j + 1),
                                       colmesh::element(tri, 3 * j + 2));
        f.builtin("array_copy"_b, moved, 3.0 * j, v, 0.0, 3.0);
      }
      tri = moved;
    }
    kfl::set_direct(triangles, i, tri);
  }
  return triangles;
}

// ColmeshMesh(name, mesh, matrix, group): mesh is undefined, an OBJ file name, an array of
// model buffers or a model buffer; the matrix moves the vertices here, once, and stays out of
// the member `matrix` (which a world's add_mesh sets)
// C++ numbers: collision is the hot path
KFL_CONSTRUCTOR(ColmeshMesh, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& name = a[0];
  kfl::Value& mesh = a[1];
  kfl::Value& matrix = a[2];
  kfl::Value& group = a[3];
  if (kfl::is_undefined(name)) {
    name = "mesh"_s + f.builtin("string"_b, f.builtin("ds_map_size"_b, f.global("ColMeshMeshMap"_v)));
  }
  a.default_to(3, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["name"_v] = name;
  f["type"_v] = kfl::int64(0);
  f["triangle"_v] = -1.0;
  f["shape_list"_v] = f.builtin("ds_list_create"_b);
  f["triangles"_v] = f.array();
  f["matrix"_v] = -1.0;
  f["submeshes"_v] = 0.0;
  // A plain mesh this one replaces in the map gives its list back: nothing else reaches it, and
  // each cache read registers its meshes anew
  const kfl::Value replaced = f.builtin("ds_map_find_value"_b, f.global("ColMeshMeshMap"_v), name);
  if (kfl::truthy(f.builtin("is_struct"_b, replaced)) && kfl::eq(f.get(replaced, "type"_v), 0.0) &&
            kfl::truthy(f.builtin("ds_exists"_b, f.get(replaced, "shape_list"_v), kfl::enums::ds_type_list))) {
    f.builtin("ds_list_destroy"_b, f.get(replaced, "shape_list"_v));
    f.set(replaced, "shape_list"_v, -1.0);
  }
  f.builtin("ds_map_set"_b, f.global("ColMeshMeshMap"_v), name, f.self_value());
  if (kfl::is_undefined(mesh)) return f.ret();
  bool own = false;
  if (mesh.kind() == VALUE_STRING) {
    mesh = f.script(kfl_Script_buffer_create_obj, mesh);
    own = true;
  }
  if (mesh.kind() == VALUE_ARRAY) {
    mesh = ColmeshMesh_join(f, mesh);
    own = true;
  }
  // NaN is no buffer either, though the epsilon comparison lets it pass as one at least 0.
  const uint32_t kind = mesh.kind();
  const bool nan = kind == VALUE_REAL && mesh.raw()->m_real != mesh.raw()->m_real;
  if ((kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) || nan || !kfl::ge(mesh, 0.0)) {
    kfl::throw_value(f.builtin("string"_b, "Error in function colmesh_mesh: Could not add given mesh '{0}' to colmesh!"_s,
                                     f.builtin("string"_b, mesh)));
  }
  f["triangles"_v] = ColmeshMesh_read(f, mesh, matrix);
  if (own) f.builtin("buffer_delete"_b, mesh);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshSphere

// ColmeshSphere(x, y, z, R, group = 1): its methods are in ColmeshSphere.cpp
KFL_CONSTRUCTOR(ColmeshSphere, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& R = a[3];
  kfl::Value& group = a[4];
  a.default_to(4, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(1);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  f["R"_v] = R;
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshCapsule

// ColmeshCapsule(x, y, z, xup, yup, zup, R, H, group = 1): the axis made of unit length; I is
// the frame's inverse, made in the frame's own array (its methods are in ColmeshCapsule.cpp)
KFL_CONSTRUCTOR(ColmeshCapsule, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& H = a[7];
  kfl::Value& group = a[8];
  a.default_to(8, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(2);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  const kfl::Value l = kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, xup, yup, zup);
  f["xup"_v] = xup / l;
  f["yup"_v] = yup / l;
  f["zup"_v] = zup / l;
  f["R"_v] = R;
  f["H"_v] = H;
  const kfl::Value M = f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, f["R"_v],
                                      f["R"_v], f["H"_v]);
  f["I"_v] = f.script(kfl_Script_scr_matrix_invert_fast, M, M);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshCylinder

// ColmeshCylinder(x, y, z, xup, yup, zup, R, H, group = 1): the axis made of unit length; I is
// the frame's inverse, made in the frame's own array (its methods are in ColmeshCylinder.cpp)
KFL_CONSTRUCTOR(ColmeshCylinder, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& H = a[7];
  kfl::Value& group = a[8];
  a.default_to(8, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(3);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  const kfl::Value l = kfl::fast::point_distance_3d(f, xup, yup, zup, 0.0, 0.0, 0.0);
  f["xup"_v] = xup / l;
  f["yup"_v] = yup / l;
  f["zup"_v] = zup / l;
  f["R"_v] = R;
  f["H"_v] = H;
  const kfl::Value M = f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, xup, yup, zup, f["R"_v],
                                      f["R"_v], f["H"_v]);
  f["I"_v] = f.script(kfl_Script_scr_matrix_invert_fast, M, M);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshCone

// ColmeshCone(x, y, z, xup, yup, zup, R, H, group = 1): the axis made of unit length; no frame is
// kept, only the two rows of its inverse that carry an offset across the axis to units of R
// (inv0, inv4, inv8 and inv1, inv5, inv9), which the ray cast reads (its methods are in
// ColmeshCone.cpp)
KFL_CONSTRUCTOR(ColmeshCone, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& H = a[7];
  kfl::Value& group = a[8];
  a.default_to(8, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(10);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  const kfl::Value l = kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, xup, yup, zup);
  f["xup"_v] = xup / l;
  f["yup"_v] = yup / l;
  f["zup"_v] = zup / l;
  f["R"_v] = R;
  f["H"_v] = H;
  // ruling 18.1: the constructor computes inv0..inv9, which the cone's ray cast reads
  // The frame of unit axes always has an inverse, so nothing is logged (not for R 0, nor H 0);
  // its first two rows divided by R carry an offset across the axis to units of R.
  const kfl::Value M = f.script(kfl_Script_scr_matrix_build_from_vector, x, y, z, f["xup"_v],
                                      f["yup"_v], f["zup"_v], 1.0, 1.0, 1.0);
  const kfl::Value I = f.script(kfl_Script_scr_matrix_invert_fast, M, M);
  f["inv0"_v] = kfl::at(I, 0) / f["R"_v];
  f["inv1"_v] = kfl::at(I, 1) / f["R"_v];
  f["inv4"_v] = kfl::at(I, 4) / f["R"_v];
  f["inv5"_v] = kfl::at(I, 5) / f["R"_v];
  f["inv8"_v] = kfl::at(I, 8) / f["R"_v];
  f["inv9"_v] = kfl::at(I, 9) / f["R"_v];
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshTorus

// ColmeshTorus(x, y, z, xup, yup, zup, R, r, group = 1): the axis made of unit length; the
// half extents of a unit circle across it kept from going below 0 under the rounding of the
// axis's length; I is the frame's inverse, made in the frame's own array (its methods are in
// ColmeshTorus.cpp)
KFL_CONSTRUCTOR(ColmeshTorus, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& r = a[7];
  kfl::Value& group = a[8];
  a.default_to(8, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(4);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  const kfl::Value l = kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, xup, yup, zup);
  f["xup"_v] = xup / l;
  f["yup"_v] = yup / l;
  f["zup"_v] = zup / l;
  // ruling 18.1: 1 - sqr(up) clamped at 0, so sqrt never meets a negative number
  f["invXup"_v] = f.builtin("sqrt"_b, f.builtin("max"_b, 0.0, 1.0 - f.builtin("sqr"_b, f["xup"_v])));
  f["invYup"_v] = f.builtin("sqrt"_b, f.builtin("max"_b, 0.0, 1.0 - f.builtin("sqr"_b, f["yup"_v])));
  f["invZup"_v] = f.builtin("sqrt"_b, f.builtin("max"_b, 0.0, 1.0 - f.builtin("sqr"_b, f["zup"_v])));
  f["R"_v] = R;
  f["r"_v] = r;
  const kfl::Value M = f.script(kfl_Script_scr_matrix_build_from_vector, f["x"_v], f["y"_v], f["z"_v],
                                      f["xup"_v], f["yup"_v], f["zup"_v], f["R"_v],
                                      f["R"_v], f["R"_v]);
  f["I"_v] = f.script(kfl_Script_scr_matrix_invert_fast, M, M);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshDisk

// ColmeshDisk(x, y, z, xup, yup, zup, R, r, group = 1): as the torus, of type 9 (its methods are
// in ColmeshDisk.cpp)
KFL_CONSTRUCTOR(ColmeshDisk, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xup = a[3];
  kfl::Value& yup = a[4];
  kfl::Value& zup = a[5];
  kfl::Value& R = a[6];
  kfl::Value& r = a[7];
  kfl::Value& group = a[8];
  a.default_to(8, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(9);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  const kfl::Value l = kfl::fast::point_distance_3d(f, 0.0, 0.0, 0.0, xup, yup, zup);
  f["xup"_v] = xup / l;
  f["yup"_v] = yup / l;
  f["zup"_v] = zup / l;
  // ruling 18.1: 1 - sqr(up) clamped at 0, as the torus does
  f["invXup"_v] = f.builtin("sqrt"_b, f.builtin("max"_b, 0.0, 1.0 - f.builtin("sqr"_b, f["xup"_v])));
  f["invYup"_v] = f.builtin("sqrt"_b, f.builtin("max"_b, 0.0, 1.0 - f.builtin("sqr"_b, f["yup"_v])));
  f["invZup"_v] = f.builtin("sqrt"_b, f.builtin("max"_b, 0.0, 1.0 - f.builtin("sqr"_b, f["zup"_v])));
  f["R"_v] = R;
  f["r"_v] = r;
  const kfl::Value M = f.script(kfl_Script_scr_matrix_build_from_vector, f["x"_v], f["y"_v], f["z"_v],
                                      f["xup"_v], f["yup"_v], f["zup"_v], f["R"_v],
                                      f["R"_v], f["R"_v]);
  f["I"_v] = f.script(kfl_Script_scr_matrix_invert_fast, M, M);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshCube

// ColmeshCube(x, y, z, xsize, ysize, zsize, group = 1): the centre and the half edge lengths
// (its methods are in ColmeshCube.cpp)
KFL_CONSTRUCTOR(ColmeshCube, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xsize = a[3];
  kfl::Value& ysize = a[4];
  kfl::Value& zsize = a[5];
  kfl::Value& group = a[6];
  a.default_to(6, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(5);
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  f["halfX"_v] = xsize * 0.5;
  f["halfY"_v] = ysize * 0.5;
  f["halfZ"_v] = zsize * 0.5;
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshBlock

// ColmeshBlock(M, group = 1): the reciprocal half extents, M made orthogonal with the
// argument's axis lengths, and I the inverse of the argument itself (its methods are in
// ColmeshBlock.cpp)
KFL_CONSTRUCTOR(ColmeshBlock, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  f.script(kfl_Script_ColmeshShape, a[1]);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(6);
  f["lx"_v] = 1.0 / f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, kfl::at(a[0], 0), kfl::at(a[0], 1), kfl::at(a[0], 2));
  f["ly"_v] = 1.0 / f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, kfl::at(a[0], 4), kfl::at(a[0], 5), kfl::at(a[0], 6));
  f["lz"_v] = 1.0 / f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, kfl::at(a[0], 8), kfl::at(a[0], 9), kfl::at(a[0], 10));
  const kfl::Value m = f.builtin("array_create"_b, 16.0);
  f.builtin("array_copy"_b, m, 0.0, a[0], 0.0, 16.0);
  f.script(kfl_Script_scr_matrix_orthogonalize, m);
  f.script(kfl_Script_scr_matrix_scale, m, 1.0 / f["lx"_v], 1.0 / f["ly"_v], 1.0 / f["lz"_v]);
  f["M"_v] = m;
  f["I"_v] = f.script(kfl_Script_scr_matrix_invert_fast, a[0]);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshDynamic

// ColmeshDynamic(shape, matrix, group = 1): the base first, then its own members; the matrix is
// taken while no world holds the shape (its methods are in ColmeshDynamic.cpp)
KFL_CONSTRUCTOR(ColmeshDynamic, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& shape = a[0];
  kfl::Value& matrix = a[1];
  kfl::Value& group = a[2];
  a.default_to(2, 1.0);
  f.script(kfl_Script_ColmeshShape, group);
  f.inherit();
  f.bind_methods();
  f["type"_v] = kfl::int64(7);
  f["shape"_v] = shape;
  f["colmesh"_v] = -1.0;
  f["M"_v] = f.builtin("matrix_build_identity"_b);
  f["I"_v] = f.builtin("matrix_build_identity"_b);
  f["pI"_v] = f.builtin("matrix_build_identity"_b);
  f["scale"_v] = 1.0;
  f["moving"_v] = false;
  f["minMax"_v] = f.builtin("array_create"_b, 6.0);
  f.call_on(self, "set_matrix"_v, matrix, false);
  return f.ret();
}

// ---------------------------------------------------------------- ColmeshNone

// capsule_collision(...)
KFL_METHOD(ColmeshNone, ColmeshShape, capsule_collision, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// _displace(...)
KFL_METHOD(ColmeshNone, ColmeshShape, _displace, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// add_shape_to_subdiv(...)
KFL_METHOD(ColmeshNone, ColmeshShape, add_shape_to_subdiv, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(0.0);
}

// get_min_max(): a new array on every call
KFL_METHOD(ColmeshNone, ColmeshShape, get_min_max, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_create"_b, 6.0, 0.0));
}

// capsule_get_ref(...)
KFL_METHOD(ColmeshNone, ColmeshShape, capsule_get_ref, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// cast_ray(...): a miss
KFL_METHOD(ColmeshNone, ColmeshShape, cast_ray, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// displace_sphere(...)
KFL_METHOD(ColmeshNone, ColmeshShape, displace_sphere, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// get_priority(...): never reached
KFL_METHOD(ColmeshNone, ColmeshShape, get_priority, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(-1.0);
}

// get_closest_point(...)
KFL_METHOD(ColmeshNone, ColmeshShape, get_closest_point, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::Value(ColmeshShape_static_array(f, "ret"_v, 3.0)));
}

// intersects_cube(...): so the spatial hash files it nowhere
KFL_METHOD(ColmeshNone, ColmeshShape, intersects_cube, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

// ColmeshNone(group = 0): not built on the base
KFL_CONSTRUCTOR(ColmeshNone, ColmeshShape) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["type"_v] = kfl::int64(8);
  f["group"_v] = a[0];
  return f.ret();
}

// ---------------------------------------------------------------- the file

// The other shapes' constructors (sphere, capsule, cylinder, cone, torus, disk, cube, block)
// are bound in their places between ColmeshMesh and ColmeshDynamic as they are built.
