// The methods of ColmeshTorus, of the script file "ColmeshShape" (whose body binds its constructor
// in its place): the points within r of the ring of radius R around the centre (x, y, z), in the
// plane across the unit axis (xup, yup, zup). Every point method rests on get_ring_coord; the ray
// cast marches by distances in the frame of I, where the ring is the unit circle.
#include <cmath>

#include "game/scripts/collision/ColmeshRound.h"

KFL_DECLARE(kfl_Script_colmesh_debug_draw_torus);

// get_min_max(): the exact box, in the method's one array
KFL_METHOD(ColmeshTorus, ColmeshShape, get_min_max, 1) {
  kfl::Frame f(code, self, other, result);
  const kfl::Ref minMax = colmesh::round_static_array(f, "min_max"_v, 6.0);
  const colmesh::Ring c = colmesh::ring_of(self);
  const colmesh::Vec inv = colmesh::members3(self, "invXup"_v, "invYup"_v, "invZup"_v);
  const colmesh::Vec e = {c.r + c.R * inv.x, c.r + c.R * inv.y, c.r + c.R * inv.z};
  const double b[6] = {c.p.x - e.x, c.p.y - e.y, c.p.z - e.z, c.p.x + e.x, c.p.y + e.y, c.p.z + e.z};  // C++ numbers: collision is the hot path
  return colmesh::round_return(f, minMax, b, 6);
}

// check_aabb(minx, miny, minz, maxx, maxy, maxz): the bounding cube of half side R + r, strict,
// the first failing test ending it
// arguments by position: the six bounds read per axis by a C++ index: collision is the hot path
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshTorus, ColmeshShape, check_aabb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const colmesh::Ring c = colmesh::ring_of(self);
  const double e = c.R + c.r;
  const double p[3] = {c.p.x, c.p.y, c.p.z};
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::lt(p[k] - e, a[3 + k])) return f.ret(false);
  }
  for (int k = 0; k < 3; ++k) {
    if (!colmesh::gt(p[k] + e, a[k])) return f.ret(false);
  }
  return f.ret(true);
}

// capsule_get_ref(ax, ay, az, ux, uy, uz, h): where the query's axis line crosses the ring's
// plane, drawn twice towards the ring's nearest point; across the axis the foot of the centre
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshTorus, ColmeshShape, capsule_get_ref, 3) {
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
  const colmesh::Ring c = colmesh::ring_of(self);
  const colmesh::Vec A = colmesh::vec3(ax, ay, az), u = colmesh::vec3(ux, uy, uz);
  const double h = kfl::real(h_);
  const double k = colmesh::round_dot(f, u, c.v);
  double s;
  if (!colmesh::eq(k, 0.0)) {
    s = colmesh::round_dot(f, c.p - A, c.v) / k;
    for (int pass = 0; pass < 2; ++pass) {
      const colmesh::Vec G = colmesh::round_point_of(f, self, "get_ring_coord"_v, A + u * s);
      s = colmesh::round_dot(f, G - A, u);
      s = colmesh::round_clamp(f, s, 0.0, h);
    }
  } else {
    s = colmesh::round_clamp(f, colmesh::round_dot(f, c.p - A, u), 0.0, h);
  }
  return colmesh::round_return(f, ret, A + u * s);
}

// get_ring_coord(px, py, pz): the ring's point nearest to P, in the method's one array; the
// centre for a point on the axis
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshTorus, ColmeshShape, get_ring_coord, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Ring c = colmesh::ring_of(self);
  colmesh::Vec w = colmesh::vec3(px, py, pz) - c.p;
  const double e = colmesh::round_dot(f, w, c.v);
  w = w - c.v * e;
  const double l = colmesh::round_distance(f, {0.0, 0.0, 0.0}, w);
  if (colmesh::gt(l, 0.0)) {
    const double k = c.R / l;
    return colmesh::round_return(f, ret, c.p + w * k);
  }
  return colmesh::round_return(f, ret, c.p);
}

// cast_ray(ray, mask = 1): 15 distance steps in the frame of construction, no test of
// convergence; a march that grew away in its last step misses, any other is a hit where it
// stands, the normal away from the ring
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshTorus, ColmeshShape, cast_ray, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  colmesh::Vec S, E;
  colmesh::ray_of(a[0], &S, &E);
  const colmesh::Ring c = colmesh::ring_of(self);
  const kfl::Ref I = colmesh::member(self, "I"_v);
  double LS[3], LE[3];
  kfl::fast::matrix_transform_vertex(f, I, S.x, S.y, S.z, LS);
  kfl::fast::matrix_transform_vertex(f, I, E.x, E.y, E.z, LE);
  colmesh::Vec o = colmesh::vec(LS), v = colmesh::vec(LE) - o;
  const double L = colmesh::round_distance(f, {0.0, 0.0, 0.0}, v);
  v = colmesh::over(v, L);
  double q = 0.0, d = 0.0, t = 0.0;
  const double rho = c.r / c.R;
  for (int step = 0; step < 15; ++step) {
    q = d;
    d = kfl::real(f.builtin("point_distance"_b, 0.0, 0.0, kfl::real(f.builtin("point_distance"_b, 0.0, 0.0, o.x, o.y)) - 1.0, o.z)) - rho;
    t = t + d;
    if ((colmesh::gt(q, 0.0) && colmesh::gt(d, c.R)) || colmesh::gt(t, L)) return f.ret(false);
    o = o + v * d;
  }
  if (colmesh::gt(d, q)) return f.ret(false);
  const double fraction = t / L;
  const colmesh::Vec K = colmesh::round_lerp(f, S, E, fraction);
  const colmesh::Vec G = colmesh::round_point_of(f, self, "get_ring_coord"_v, K);
  const double n = colmesh::round_distance(f, K, G);
  return colmesh::round_hit(f, K, colmesh::over(K - G, n), fraction);
}

// get_closest_point(px, py, pz): the tube's surface straight out from the ring's nearest point,
// in the method's one array; a point on the ring is its own
KFL_METHOD(ColmeshTorus, ColmeshShape, get_closest_point, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  const kfl::Ref ret = colmesh::round_static_array(f, "ret"_v, 3.0);
  const colmesh::Ring c = colmesh::ring_of(self);
  const colmesh::Vec p = colmesh::vec3(px, py, pz);
  const colmesh::Vec G = colmesh::round_point_of(f, self, "get_ring_coord"_v, p);
  colmesh::Vec w = p - G;
  const double l = colmesh::round_distance(f, {0.0, 0.0, 0.0}, w);  // C++ numbers: collision is the hot path
  if (colmesh::gt(l, 0.0)) {
    w = colmesh::over(w, l);
    return colmesh::round_return(f, ret, G + w * c.r);
  }
  return colmesh::round_return(f, ret, p);
}

// displace_sphere(collider, px, py, pz, s): straight away from the ring to r + s
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshTorus, ColmeshShape, displace_sphere, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref collider = a[0];
  kfl::Ref px = a[1];
  kfl::Ref py = a[2];
  kfl::Ref pz = a[3];
  kfl::Ref s = a[4];
  const colmesh::Ring c = colmesh::ring_of(self);
  const colmesh::Vec G = colmesh::round_point_of(f, self, "get_ring_coord"_v, colmesh::vec3(px, py, pz));
  const colmesh::Vec w = colmesh::vec3(px, py, pz) - G;
  const double e = c.r + kfl::real(s);
  const double l = colmesh::round_distance(f, w, {0.0, 0.0, 0.0});
  if (colmesh::eq(l, 0.0) || !colmesh::lt(l, e)) return f.ret(false);
  return colmesh::round_displace(f, collider, w, (e - l) / l);
}

// get_priority(px, py, pz, maxR): the squared distance to the tube, 0 inside, -1 beyond maxR
KFL_METHOD(ColmeshTorus, ColmeshShape, get_priority, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref px = a[0];
  kfl::Ref py = a[1];
  kfl::Ref pz = a[2];
  kfl::Ref maxR = a[3];
  const colmesh::Ring c = colmesh::ring_of(self);
  const colmesh::Vec G = colmesh::round_point_of(f, self, "get_ring_coord"_v, colmesh::vec3(px, py, pz));
  const colmesh::Vec w = colmesh::vec3(px, py, pz) - G;
  const double d = kfl::real(kfl::fast::max(f, colmesh::round_distance(f, {0.0, 0.0, 0.0}, w) - c.r, 0.0));  // C++ numbers: collision is the hot path
  if (colmesh::gt(d, maxR)) return f.ret(-1.0);
  return f.ret(d * d);
}

// intersects_cube(hsize, cx, cy, cz): whether the surface's nearest point to the cube's centre
// lies in the cube grown by twice the epsilon
// C++ numbers: collision is the hot path
KFL_METHOD(ColmeshTorus, ColmeshShape, intersects_cube, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref hsize_ = a[0];
  kfl::Ref cx = a[1];
  kfl::Ref cy = a[2];
  kfl::Ref cz = a[3];
  const colmesh::Vec centre = colmesh::vec3(cx, cy, cz);
  const colmesh::Vec w = colmesh::round_point_of(f, self, "get_closest_point"_v, centre) - centre;
  const double e[3] = {w.x, w.y, w.z};
  const double hsize = kfl::real(hsize_);
  for (int k = 0; k < 3; ++k) {
    if (colmesh::gt(std::fabs(e[k]) - hsize, g_CompareEpsilon)) return f.ret(false);
  }
  return f.ret(true);
}

// debug_draw(tex = -1, colour = 16776960, shader = false): colour before tex
KFL_METHOD(ColmeshTorus, ColmeshShape, debug_draw, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& tex = a[0];
  kfl::Value& colour = a[1];
  kfl::Value& shader = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, 16776960.0);
  a.default_to(2, false);
  f.script(kfl_Script_colmesh_debug_draw_torus, f["x"_v], f["y"_v], f["z"_v],
           f["xup"_v], f["yup"_v], f["zup"_v], f["R"_v], f["r"_v], colour, tex,
           shader);
  return f.ret();
}
