// The methods of ColmeshBlock, of the script file "ColmeshShape" (whose body binds its
// constructor in its place): the oriented box that M maps the local box [-1, 1] on each axis
// onto. Queries take points into local coordinates with I, work against the local box and come
// back with M; normals are M's axes times lx, ly, lz.
#include "game/scripts/collision/ColmeshBox.h"
#include "game/scripts/foundation/enums.h"

// The world half extents of the box around the block: |M0| + |M4| + |M8| and so on; and the
// centre, M12 to M14.
struct ColmeshBlock_Bounds {
  double c[3], d[3];
};
static ColmeshBlock_Bounds ColmeshBlock_bounds(CInstance* self) {
  double M[16];
  colmesh::reals(colmesh::member(self, "M"_v), M, 16);
  ColmeshBlock_Bounds b;
  for (int k = 0; k < 3; ++k) {
    b.c[k] = M[12 + k];
    b.d[k] = std::fabs(M[k]) + std::fabs(M[4 + k]) + std::fabs(M[8 + k]);
  }
  return b;
}

// The unit world direction of local axis k: M's axis vector k times its reciprocal length.
static colmesh::Vec ColmeshBlock_axis(CInstance* self, int k) {
  double M[16];
  colmesh::reals(colmesh::member(self, "M"_v), M, 16);
  static const kfl::Var* const l[3] = {&"lx"_v, &"ly"_v, &"lz"_v};
  return colmesh::vec(&M[4 * k]) * colmesh::real_member(self, *l[k]);
}


// A point through one of the block's matrices (`matrix_transform_vertex`, single precision).
// Serves: ColmeshBlock.capsule_get_ref, ColmeshBlock.cast_ray, ColmeshBlock.get_closest_point,
//   ColmeshBlock.displace_sphere, ColmeshBlock.get_priority, ColmeshBlock.intersects_cube.
static colmesh::Vec ColmeshBlock_transform(kfl::Frame& f, CInstance* self, const kfl::Var& matrix, colmesh::Vec p,
                                    int32_t line = __builtin_LINE()) {
  const kfl::Value v = f.builtin(kfl::FnAt("matrix_transform_vertex"_b, line), colmesh::member(self, matrix), p.x, p.y, p.z);
  double r[3];
  colmesh::reals(v, r, 3);
  return colmesh::vec(r);
}
// The block's point nearest to a world point: to local, clamped, back to the world.
// Serves: ColmeshBlock.capsule_get_ref.
static colmesh::Vec ColmeshBlock_nearest(kfl::Frame& f, CInstance* self, colmesh::Vec p) {
  return ColmeshBlock_transform(f, self, "M"_v, colmesh::box_clamp(f, ColmeshBlock_transform(f, self, "I"_v, p)));
}

// get_min_max(): the world box around the block, in the method's one array
KFL_METHOD(ColmeshBlock, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const ColmeshBlock_Bounds b = ColmeshBlock_bounds(self);
  const double v[6] = {b.c[0] - b.d[0], b.c[1] - b.d[1], b.c[2] - b.d[2], b.c[0] + b.d[0], b.c[1] + b.d[1], b.c[2] + b.d[2]};  // C++ numbers: collision is the hot path
  return colmesh::round_return(f, minMax, v, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): the world box around the block, strict, the
// first failing test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshBlock, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const ColmeshBlock_Bounds b = ColmeshBlock_bounds(self);
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(b.c[k] - b.d[k], a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(b.c[k] + b.d[k], a[k])) return f.ret(false);
  }
  return f.ret(true);
}

// capsule_get_ref(x, y, z, xup, yup, zup, height): of the axis points nearest to the block's
// points nearest to the two ends, the one nearer to its block point (the base's on a tie), in
// the method's one array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshBlock, ColmeshShape, capsule_get_ref, 3) {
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
  const colmesh::Vec B = colmesh::vec3(x, y, z), U = colmesh::vec3(xup, yup, zup);
  const double h = kfl::real(height);
  const colmesh::Vec C1 = ColmeshBlock_nearest(f, self, B);
  const colmesh::Vec R1 = B + U * colmesh::round_clamp(f, colmesh::round_dot(f, C1 - B, U), 0.0, h);
  const colmesh::Vec D1 = R1 - C1;
  const double d1 = kfl::real(f.script(kfl_Script_colmesh_vector_square, D1.x, D1.y, D1.z));
  const colmesh::Vec C2 = ColmeshBlock_nearest(f, self, B + U * h);
  const colmesh::Vec R2 = B + U * colmesh::round_clamp(f, colmesh::round_dot(f, C2 - B, U), 0.0, h);
  const colmesh::Vec D2 = R2 - C2;
  if (colmesh::lt(kfl::real(f.script(kfl_Script_colmesh_vector_square, D2.x, D2.y, D2.z)), d1)) {
    return colmesh::round_return(f, ret, R2);
  }
  return colmesh::round_return(f, ret, R1);
}

// cast_ray(ray, mask = 1): the entry from outside in local coordinates, one axis at a time,
// each accepted face shortening the path; the last accepted face gives the normal
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshBlock, ColmeshShape, cast_ray, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  colmesh::Vec S, E;
  colmesh::ray_of(a[0], &S, &E);
  const colmesh::Vec A = ColmeshBlock_transform(f, self, "I"_v, S);
  colmesh::Vec Bv = ColmeshBlock_transform(f, self, "I"_v, E);
  double t, side;
  int axis;
  if (!colmesh::box_ray(f, A, &Bv, &t, &axis, &side)) return f.ret(false);
  const colmesh::Vec n = ColmeshBlock_axis(self, axis) * side;
  return colmesh::round_hit(f, ColmeshBlock_transform(f, self, "M"_v, Bv), n, t);
}

// get_closest_point(px, py, pz): the block's nearest point; from inside, straight out on the
// face nearest in local terms; a new array
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshBlock, ColmeshShape, get_closest_point, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  colmesh::Vec u = ColmeshBlock_transform(f, self, "I"_v, colmesh::vec3(px, py, pz));
  const double m = colmesh::box_measure(f, u);
  int axis = 0;
  u = colmesh::gt(m, 1.0) ? colmesh::box_clamp(f, u) : colmesh::box_to_face(f, u, m, &axis);
  return f.ret(f.builtin("matrix_transform_vertex"_b, colmesh::member(self, "M"_v), u.x, u.y, u.z));
}

// displace_sphere(collider, px, py, pz, r): from outside straight away from the block point to
// r; from inside out through the nearest face in local terms to r beyond it
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshBlock, ColmeshShape, displace_sphere, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  kfl::Ref pz = a[3];
  kfl::Ref r_ = a[4];
  const colmesh::Vec P = colmesh::vec3(px, py, pz);
  const double r = kfl::real(r_);
  colmesh::Vec u = ColmeshBlock_transform(f, self, "I"_v, P);
  const double m = colmesh::box_measure(f, u);
  if (colmesh::gt(m, 1.0)) {
    const colmesh::Vec d = P - ColmeshBlock_transform(f, self, "M"_v, colmesh::box_clamp(f, u));
    const double dist = colmesh::round_distance(f, {0.0, 0.0, 0.0}, d);
    if (colmesh::eq(dist, 0.0)) return f.ret(false);
    if (colmesh::gt(dist, r)) return f.ret(false);
    return colmesh::round_displace(f, collider, d, (r - dist) / dist);
  }
  int axis = 0;
  u = colmesh::box_to_face(f, u, m, &axis);
  const colmesh::Vec n = ColmeshBlock_axis(self, axis) * colmesh::box_at(u, axis);
  const colmesh::Vec c = ColmeshBlock_transform(f, self, "M"_v, u);
  return colmesh::round_displace(f, collider, n, r - colmesh::round_dot(f, P - c, n));
}

// get_priority(px, py, pz, maxR): 0 inside, else the squared distance to the block, -1 beyond
// maxR
KFL_METHOD(ColmeshBlock, ColmeshShape, get_priority, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  kfl::Ref maxR = a[3];
  const colmesh::Vec P = colmesh::vec3(px, py, pz);
  const colmesh::Vec u = ColmeshBlock_transform(f, self, "I"_v, P);
  if (!colmesh::gt(colmesh::box_measure(f, u), 1.0)) return f.ret(0.0);
  const colmesh::Vec c = ColmeshBlock_transform(f, self, "M"_v, colmesh::box_clamp(f, u));
  const double d = colmesh::round_distance(f, P, c);  // C++ numbers: collision is the hot path
  if (colmesh::le(d, kfl::real(maxR))) return f.ret(kfl::fast::sqr(f, d));
  return f.ret(-1.0);
}

// intersects_cube(hsize, cx, cy, cz): the cube's point nearest to the block's centre inside the
// block, or the block's point nearest to the cube's centre inside the cube (both strict)
KFL_METHOD(ColmeshBlock, ColmeshShape, intersects_cube, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref hsize = a[0];
  kfl::Ref cx = a[1];
  kfl::Ref cy = a[2];
  kfl::Ref cz = a[3];
  const double h = kfl::real(hsize);  // C++ numbers: collision is the hot path
  const colmesh::Vec C = colmesh::vec3(cx, cy, cz);
  const ColmeshBlock_Bounds b = ColmeshBlock_bounds(self);
  const colmesh::Vec P = {C.x + colmesh::round_clamp(f, b.c[0] - C.x, -h, h), C.y + colmesh::round_clamp(f, b.c[1] - C.y, -h, h),
                          C.z + colmesh::round_clamp(f, b.c[2] - C.z, -h, h)};
  if (colmesh::lt(colmesh::box_measure(f, ColmeshBlock_transform(f, self, "I"_v, P)), 1.0)) return f.ret(true);
  const colmesh::Vec Q = ColmeshBlock_transform(f, self, "M"_v, colmesh::box_clamp(f, ColmeshBlock_transform(f, self, "I"_v, C)));
  return f.ret(colmesh::lt(colmesh::box_measure(f, Q - C), h));
}

// debug_draw(tex = -1): the shared block mesh (a cube of side 1) scaled by 2, then placed by M
// under the current world matrix, so that it shows the block's full extent
KFL_METHOD(ColmeshBlock, ColmeshShape, debug_draw, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, -1.0);
  if (f.first_run()) {
    f.set_static("vbuff"_v, kfl::at(f.global("colmesh_debug_shapes"_v), 6));
    f.mark_bound();
  }
  if (kfl::ne(f.builtin("shader_current"_b), -1.0)) {
    f.builtin("shader_set_uniform_f"_b, f.builtin("shader_get_uniform"_b, f.builtin("shader_current"_b), "u_radius"_s), 0.0);
  }
  const kfl::Value W = f.builtin("matrix_get"_b, 2.0);
  const kfl::Value S = f.builtin("matrix_build"_b, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_multiply"_b, f.builtin("matrix_multiply"_b, S, f["M"_v]), W));
  f.builtin("vertex_submit"_b, f.get_static("vbuff"_v), kfl::enums::pr_trianglelist, a[0]);
  f.builtin("matrix_set"_b, 2.0, W);
  return f.ret();
}
