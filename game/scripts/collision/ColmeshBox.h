#pragma once
// What the cube and the block share: points in box coordinates, where the box is [-1, 1] on
// each axis (the cube's offsets over its half lengths, the block's points through its I).
#include "game/scripts/collision/ColmeshRound.h"

namespace colmesh {

// Coordinate k (0 x, 1 y, 2 z) of a vector.
inline double& box_at(Vec& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// Each box coordinate clamped to [-1, 1].
// Serves: ColmeshCube.capsule_get_ref, ColmeshCube.get_closest_point, ColmeshCube.displace_sphere,
//   ColmeshCube.get_priority, ColmeshBlock.capsule_get_ref, ColmeshBlock.get_closest_point,
//   ColmeshBlock.displace_sphere, ColmeshBlock.get_priority, ColmeshBlock.intersects_cube.
inline Vec box_clamp(const kfl::Frame& f, Vec u, int32_t line = __builtin_LINE()) {
  return {round_clamp(f, u.x, -1.0, 1.0, line), round_clamp(f, u.y, -1.0, 1.0, line), round_clamp(f, u.z, -1.0, 1.0, line)};
}
// max(|u|, |v|, |w|): above 1 outside the box.
// Serves: ColmeshCube.get_closest_point, ColmeshCube.displace_sphere, ColmeshCube.get_priority,
//   ColmeshBlock.get_closest_point, ColmeshBlock.displace_sphere, ColmeshBlock.get_priority,
//   ColmeshBlock.intersects_cube.
inline double box_measure(const kfl::Frame& f, Vec u, int32_t line = __builtin_LINE()) {
  return kfl::real(kfl::fast::max(f, std::fabs(u.x), std::fabs(u.y), std::fabs(u.z), line));
}
// The coordinate of largest size m (x before y before z on ties) moved out to its face as its
// sign; the face's axis in *axis.
// Serves: ColmeshCube.get_closest_point, ColmeshCube.displace_sphere, ColmeshBlock.get_closest_point,
//   ColmeshBlock.displace_sphere.
inline Vec box_to_face(const kfl::Frame& f, Vec u, double m, int* axis, int32_t line = __builtin_LINE()) {
  *axis = eq(m, std::fabs(u.x)) ? 0 : eq(m, std::fabs(u.y)) ? 1 : 2;
  box_at(u, *axis) = kfl::real(kfl::fast::sign(f, box_at(u, *axis), line));
  return u;
}

// The ray's path from a to b in box coordinates against the box's faces, one axis at a time
// in the order x, y, z: an axis whose start lies outside its slab and that the path moves along
// is tested at the face towards the start; an accepted crossing becomes the path's end, its
// fraction multiplies *t and the axis and side go to *axis and *side. False when no axis was
// tested or none accepted.
// Serves: ColmeshCube.cast_ray, ColmeshBlock.cast_ray.
inline bool box_ray(const kfl::Frame& f, Vec a, Vec* b, double* t, int* axis, double* side, int32_t line = __builtin_LINE()) {
  bool hit = false, inside = true;
  *t = 1.0;
  for (int k = 0; k < 3; ++k) {
    const int j = k == 0 ? 1 : 0, l = k == 2 ? 1 : 2;
    const double a1 = box_at(a, k), b1 = box_at(*b, k);
    if (eq(b1, a1) || !gt(std::fabs(a1), 1.0)) continue;
    inside = false;
    const double s = kfl::real(kfl::fast::sign(f, a1 - b1, line));
    const double fr = (s - a1) / (b1 - a1);
    if (lt(fr, 0.0) || gt(fr, 1.0)) continue;
    const double u = kfl::real(kfl::fast::lerp(f, box_at(a, j), box_at(*b, j), fr, line));
    const double v = kfl::real(kfl::fast::lerp(f, box_at(a, l), box_at(*b, l), fr, line));
    if (gt(std::fabs(u), 1.0) || gt(std::fabs(v), 1.0)) continue;
    box_at(*b, k) = s;
    box_at(*b, j) = u;
    box_at(*b, l) = v;
    *axis = k;
    *side = kfl::real(kfl::fast::sign(f, a1, line));
    hit = true;
    *t *= fr;
  }
  return !inside && hit;
}

}  // namespace colmesh
