// The script file "colmesh_math": small maths of the collision library, in double precision.
#include "game/scripts/collision/ColmeshAccess.h"

KFL_FILE(colmesh_math)

// colmesh_matrix_transpose(M): a new array
KFL_SCRIPT(colmesh_matrix_transpose, colmesh_math) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value t = f.builtin("array_create"_b, 16.0);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      kfl::set_direct(t, 4 * i + j, colmesh::element(a[0], 4 * j + i));
    }
  }
  return f.ret(t);
}

// colmesh_vector_square(x, y, z): the squared length
KFL_SCRIPT(colmesh_vector_square, colmesh_math) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (((a[0].kind() | a[1].kind() | a[2].kind()) & kKindMask) == VALUE_REAL) {
    const double x = a[0].raw()->m_real, y = a[1].raw()->m_real, z = a[2].raw()->m_real;
    return f.ret(x * x + y * y + z * z);
  }
  return f.ret(f.builtin("dot_product_3d"_b, a[0], a[1], a[2], a[0], a[1], a[2]));
}

// colmesh_cast_ray_sphere(sx, sy, sz, r, x1, y1, z1, x2, y2, z2, doublesided = false): the
// fraction of the ray at which it meets the sphere, or -1. A ray of no length (or of no
// measurable one) meets nothing: its fraction would be 0 / 0.
KFL_SCRIPT(colmesh_cast_ray_sphere, colmesh_math) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const bool doublesided = !kfl::is_undefined(a[10]) && kfl::truthy(a[10]);
  kfl::Value wx = a[0] - a[4], wy = a[1] - a[5], wz = a[2] - a[6];
  kfl::Value lx = a[7] - a[4], ly = a[8] - a[5], lz = a[9] - a[6];
  kfl::Value c = f.builtin("dot_product_3d"_b, lx, ly, lz, lx, ly, lz);
  if (!(kfl::real(c) > 0.0)) return f.ret(-1.0);
  kfl::Value d = f.builtin("dot_product_3d"_b, wx, wy, wz, wx, wy, wz);
  kfl::Value t = f.builtin("dot_product_3d"_b, lx, ly, lz, wx, wy, wz);
  kfl::Value D = t * t + c * (a[3] * a[3] - d);
  if (kfl::lt(D, 0.0)) return f.ret(-1.0);
  D = f.builtin("sqrt"_b, f.builtin("max"_b, D, 0.0));
  if (kfl::lt(t, D)) {
    if (!doublesided) return f.ret(-1.0);
    t += D;
    if (kfl::lt(t, 0.0)) return f.ret(-1.0);
    return f.ret(t / c);
  }
  t -= D;
  if (kfl::gt(t, c)) return f.ret(-1.0);
  return f.ret(t / c);
}
