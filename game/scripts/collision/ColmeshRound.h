#pragma once
// What the sphere, the capsule and the cylinder share: their members read as reals, the static
// result arrays of their point methods, the box that the capsule and the cylinder both take
// (their two end centres widened by the radius), the push handed to a collider, and the hit
// array of a ray cast.
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/support/FastPaths.h"

KFL_DECLARE(kfl_Script_colmesh_cast_ray_sphere);
KFL_DECLARE(kfl_Script_colmesh_sphere_intersects_cube);
KFL_DECLARE(kfl_Script_colmesh_vector_square);

namespace colmesh {

// The centre or base point (x, y, z), the axis (xup, yup, zup), R and H of a shape; the sphere
// reads no axis and no H.
struct Round {
  Vec p, v;
  double R, H;
};
inline Vec members3(CInstance* self, const kfl::Var& x, const kfl::Var& y, const kfl::Var& z) {
  return {real_member(self, x), real_member(self, y), real_member(self, z)};
}
inline Round sphere_of(CInstance* self) {
  return {members3(self, "x"_v, "y"_v, "z"_v), {0.0, 0.0, 0.0}, real_member(self, "R"_v), 0.0};
}
inline Round axis_of(CInstance* self) {
  return {members3(self, "x"_v, "y"_v, "z"_v), members3(self, "xup"_v, "yup"_v, "zup"_v), real_member(self, "R"_v),
          real_member(self, "H"_v)};
}
// The centre (x, y, z), the unit axis (xup, yup, zup), the ring or core radius R and the tube or
// rim radius r of a torus or a disk.
struct Ring {
  Vec p, v;
  double R, r;
};
inline Ring ring_of(CInstance* self) {
  return {members3(self, "x"_v, "y"_v, "z"_v), members3(self, "xup"_v, "yup"_v, "zup"_v), real_member(self, "R"_v),
          real_member(self, "r"_v)};
}
// Each coordinate divided by n.
inline Vec over(Vec a, double n) { return {a.x / n, a.y / n, a.z / n}; }
// Three script values (a point's or an axis's named arguments) as reals.
inline Vec vec3(kfl::Operand x, kfl::Operand y, kfl::Operand z) { return {kfl::real(x), kfl::real(y), kfl::real(z)}; }

// A static array of the running method, made by `array_create(n)` on its first call.
// Serves: ColmeshSphere.get_min_max, ColmeshSphere.capsule_get_ref, ColmeshSphere.get_closest_point,
//   ColmeshCapsule.get_min_max, ColmeshCapsule.capsule_get_ref, ColmeshCapsule.get_closest_point,
//   ColmeshCylinder.get_min_max, ColmeshCylinder.capsule_get_ref, ColmeshCylinder.get_closest_point.
//   ColmeshCone.get_min_max, ColmeshCone.capsule_get_ref, ColmeshCone.get_closest_point,
//   ColmeshTorus.get_min_max, ColmeshTorus.capsule_get_ref, ColmeshTorus.get_ring_coord,
//   ColmeshTorus.get_closest_point, ColmeshDisk.get_min_max, ColmeshDisk.capsule_get_ref,
//   ColmeshDisk.get_disk_coord, ColmeshDisk.get_closest_point.
//   ColmeshCube.get_min_max, ColmeshCube.capsule_get_ref, ColmeshCube.get_closest_point,
//   ColmeshBlock.get_min_max, ColmeshBlock.capsule_get_ref.
inline kfl::Ref round_static_array(kfl::Frame& f, const kfl::Var& name, double n) {
  if (f.first_run()) {
    f.set_static(name, f.builtin("array_create"_b, n));
    f.mark_bound();
  }
  return static_var(f, name);
}

// Writes a point into a static result array and answers the array.
// Serves: ColmeshSphere.get_min_max, ColmeshSphere.capsule_get_ref, ColmeshSphere.get_closest_point,
//   ColmeshCapsule.get_min_max, ColmeshCapsule.capsule_get_ref, ColmeshCapsule.get_closest_point,
//   ColmeshCylinder.get_min_max, ColmeshCylinder.capsule_get_ref, ColmeshCylinder.get_closest_point.
//   ColmeshCone.get_min_max, ColmeshCone.capsule_get_ref, ColmeshCone.get_closest_point,
//   ColmeshTorus.get_min_max, ColmeshTorus.capsule_get_ref, ColmeshTorus.get_ring_coord,
//   ColmeshTorus.get_closest_point, ColmeshDisk.get_min_max, ColmeshDisk.capsule_get_ref,
//   ColmeshDisk.get_disk_coord, ColmeshDisk.get_closest_point.
//   ColmeshCube.get_min_max, ColmeshCube.capsule_get_ref, ColmeshCube.get_closest_point,
//   ColmeshBlock.get_min_max, ColmeshBlock.capsule_get_ref.
inline RValue* round_return(kfl::Frame& f, kfl::Ref array, const double* values, int count) {
  for (int k = 0; k < count; ++k) {
    kfl::set_direct(array, k, values[k]);
  }
  return f.ret(kfl::Value(array));
}
inline RValue* round_return(kfl::Frame& f, kfl::Ref array, Vec p) {
  const double v[3] = {p.x, p.y, p.z};
  return round_return(f, array, v, 3);
}

// Bound k (0 to 5: min x, y, z, max x, y, z) of a capsule's or a cylinder's box:
// (x - R) + H * min(0, xup) and so on, (x + R) + H * max(0, xup) for the maxima.
// Serves: ColmeshCapsule.get_min_max, ColmeshCapsule.check_aabb, ColmeshCylinder.get_min_max,
//   ColmeshCylinder.check_aabb.
//   ColmeshCone.get_min_max.
inline double round_capsule_bound(kfl::Frame& f, const Round& s, int k) {
  const double p[3] = {s.p.x, s.p.y, s.p.z}, v[3] = {s.v.x, s.v.y, s.v.z};
  if (k < 3) return (p[k] - s.R) + s.H * kfl::real(kfl::fast::min(f, 0.0, v[k]));
  return (p[k - 3] + s.R) + s.H * kfl::real(kfl::fast::max(f, 0.0, v[k - 3]));
}

// The collider's `displace` with the push d * k, its answer handed back.
// Serves: ColmeshSphere.displace_sphere, ColmeshCapsule.displace_sphere, ColmeshCylinder.displace_sphere.
//   ColmeshCone.displace_sphere, ColmeshTorus.displace_sphere, ColmeshDisk.displace_sphere.
//   ColmeshCube.displace_sphere, ColmeshBlock.displace_sphere.
inline RValue* round_displace(kfl::Frame& f, kfl::Ref collider, Vec d, double k) {
  return f.ret(f.call_on(collider, "displace"_v, d.x * k, d.y * k, d.z * k));
}

// A new hit: the point, the normal, the shape itself and the fraction.
// Serves: ColmeshSphere.cast_ray, ColmeshCapsule.cast_ray, ColmeshCylinder.cast_ray.
//   ColmeshCone.cast_ray, ColmeshTorus.cast_ray, ColmeshDisk.cast_ray.
//   ColmeshCube.cast_ray, ColmeshBlock.cast_ray.
inline RValue* round_hit(kfl::Frame& f, Vec p, Vec n, double t) {
  return f.ret(f.array(p.x, p.y, p.z, n.x, n.y, n.z, f.self_value(), t));
}

// dot_product_3d of two vectors, and point_distance_3d between two points, through the fast
// paths (the built-ins when they are off).
// Serves: ColmeshSphere.capsule_get_ref, ColmeshSphere.get_priority, ColmeshCapsule.capsule_get_ref,
//   ColmeshCapsule.cast_ray, ColmeshCapsule.get_closest_point, ColmeshCapsule.displace_sphere,
//   ColmeshCapsule.get_priority, ColmeshCapsule.intersects_cube, ColmeshCylinder.capsule_get_ref,
//   ColmeshCylinder.cast_ray, ColmeshCylinder.get_closest_point, ColmeshCylinder.displace_sphere,
//   ColmeshCylinder.get_priority.
//   ColmeshTorus.capsule_get_ref, ColmeshTorus.get_ring_coord, ColmeshDisk.capsule_get_ref,
//   ColmeshDisk.get_disk_coord.
//   ColmeshCube.capsule_get_ref, ColmeshCube.displace_sphere, ColmeshBlock.capsule_get_ref,
//   ColmeshBlock.displace_sphere.
inline double round_dot(const kfl::Frame& f, Vec a, Vec b, int32_t line = __builtin_LINE()) {
  return kfl::real(kfl::fast::dot_product_3d(f, a.x, a.y, a.z, b.x, b.y, b.z, line));
}
// Serves: ColmeshSphere.cast_ray, ColmeshSphere.get_closest_point, ColmeshSphere.displace_sphere,
//   ColmeshCapsule.cast_ray, ColmeshCapsule.get_closest_point, ColmeshCapsule.displace_sphere,
//   ColmeshCylinder.cast_ray, ColmeshCylinder.get_closest_point, ColmeshCylinder.displace_sphere,
//   ColmeshCylinder.get_priority.
//   ColmeshCone.cast_ray, ColmeshCone.displace_sphere, ColmeshCone.get_priority,
//   ColmeshTorus.get_ring_coord, ColmeshTorus.cast_ray, ColmeshTorus.get_closest_point,
//   ColmeshTorus.displace_sphere, ColmeshTorus.get_priority, ColmeshDisk.cast_ray,
//   ColmeshDisk.get_closest_point, ColmeshDisk.displace_sphere, ColmeshDisk.get_priority.
//   ColmeshCube.displace_sphere, ColmeshBlock.displace_sphere, ColmeshBlock.get_priority.
inline double round_distance(const kfl::Frame& f, Vec a, Vec b, int32_t line = __builtin_LINE()) {
  return kfl::real(kfl::fast::point_distance_3d(f, a.x, a.y, a.z, b.x, b.y, b.z, line));
}
// Serves: ColmeshSphere.capsule_get_ref, ColmeshCapsule.capsule_get_ref, ColmeshCapsule.get_closest_point,
//   ColmeshCapsule.displace_sphere, ColmeshCapsule.get_priority, ColmeshCapsule.intersects_cube,
//   ColmeshCylinder.capsule_get_ref, ColmeshCylinder.cast_ray, ColmeshCylinder.get_closest_point,
//   ColmeshCylinder.displace_sphere, ColmeshCylinder.get_priority.
//   ColmeshCone.capsule_get_ref, ColmeshCone.cast_ray, ColmeshCone.get_closest_point,
//   ColmeshCone.displace_sphere, ColmeshCone.get_priority, ColmeshTorus.capsule_get_ref,
//   ColmeshDisk.capsule_get_ref.
//   ColmeshCube.capsule_get_ref, ColmeshBlock.capsule_get_ref, ColmeshBlock.intersects_cube, and
//   the box clamp of ColmeshBox.h.
inline double round_clamp(const kfl::Frame& f, double x, double low, double high, int32_t line = __builtin_LINE()) {
  return kfl::real(kfl::fast::clamp(f, x, low, high, line));
}
// lerp(S, E, t) coordinate by coordinate.
// Serves: ColmeshSphere.cast_ray, ColmeshCapsule.cast_ray, ColmeshCylinder.cast_ray.
//   ColmeshTorus.cast_ray, ColmeshDisk.cast_ray.
inline Vec round_lerp(const kfl::Frame& f, Vec s, Vec e, double t) {
  return {kfl::real(kfl::fast::lerp(f, s.x, e.x, t)), kfl::real(kfl::fast::lerp(f, s.y, e.y, t)),
          kfl::real(kfl::fast::lerp(f, s.z, e.z, t))};
}
// colmesh_cast_ray_sphere(centre, r, start, end) without the double-sided option.
// Serves: ColmeshSphere.cast_ray, ColmeshCapsule.cast_ray.
inline double round_ray_sphere(kfl::Frame& f, Vec c, double r, Vec s, Vec e) {
  return kfl::real(f.script(kfl_Script_colmesh_cast_ray_sphere, c.x, c.y, c.z, r, s.x, s.y, s.z, e.x, e.y, e.z));
}

// The point that one of the shape's own point methods (looked up on self) answers for p, read
// at once.
// Serves: ColmeshTorus.capsule_get_ref, ColmeshTorus.cast_ray, ColmeshTorus.get_closest_point,
//   ColmeshTorus.displace_sphere, ColmeshTorus.get_priority, ColmeshTorus.intersects_cube,
//   ColmeshDisk.capsule_get_ref, ColmeshDisk.cast_ray, ColmeshDisk.get_closest_point,
//   ColmeshDisk.displace_sphere, ColmeshDisk.get_priority, ColmeshDisk.intersects_cube.
inline Vec round_point_of(kfl::Frame& f, CInstance* self, const kfl::Var& method, Vec p, int32_t line = __builtin_LINE()) {
  const kfl::Value g = f.call_on(self, kfl::VarAt(method, line), p.x, p.y, p.z);
  double G[3];
  reals(g, G, 3);
  return vec(G);
}

// A ray's six coordinates, read at once: the runtime's errors for a short or absent array.
inline void ray_of(kfl::Ref ray, Vec* s, Vec* e) {
  double r[6];
  reals(ray, r, 6);
  *s = {r[0], r[1], r[2]};
  *e = {r[3], r[4], r[5]};
}

}  // namespace colmesh
