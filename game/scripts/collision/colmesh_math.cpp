// The script file "colmesh_math": small maths of the collision library, in double precision.
#include "game/scripts/collision/ColmeshAccess.h"

KFL_FILE(colmesh_math)

// colmesh_matrix_transpose(M): a new array
// C++ numbers: collision is the hot path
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
  kfl::Ref x_ = a[0];
  kfl::Ref y_ = a[1];
  kfl::Ref z_ = a[2];
  if (((x_.kind() | y_.kind() | z_.kind()) & kKindMask) == VALUE_REAL) {
    const double x = x_.raw()->m_real, y = y_.raw()->m_real, z = z_.raw()->m_real;  // C++ numbers: collision is the hot path
    return f.ret(x * x + y * y + z * z);
  }
  return f.ret(f.builtin("dot_product_3d"_b, x_, y_, z_, x_, y_, z_));
}

// colmesh_cast_ray_sphere(sx, sy, sz, r, x1, y1, z1, x2, y2, z2, doublesided = false): the
// fraction of the ray at which it meets the sphere, or -1. A ray of no length (or of no
// measurable one) meets nothing: its fraction would be 0 / 0.
KFL_SCRIPT(colmesh_cast_ray_sphere, colmesh_math) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref sx = a[0];
  kfl::Ref sy = a[1];
  kfl::Ref sz = a[2];
  kfl::Ref r = a[3];
  kfl::Ref x1 = a[4];
  kfl::Ref y1 = a[5];
  kfl::Ref z1 = a[6];
  kfl::Ref x2 = a[7];
  kfl::Ref y2 = a[8];
  kfl::Ref z2 = a[9];
  kfl::Ref doublesided_ = a[10];
  const bool doublesided = !kfl::is_undefined(doublesided_) && kfl::truthy(doublesided_);  // C++ numbers: collision is the hot path
  kfl::Value wx = sx - x1, wy = sy - y1, wz = sz - z1;
  kfl::Value lx = x2 - x1, ly = y2 - y1, lz = z2 - z1;
  kfl::Value c = f.builtin("dot_product_3d"_b, lx, ly, lz, lx, ly, lz);
  if (!(kfl::real(c) > 0.0)) return f.ret(-1.0);
  kfl::Value d = f.builtin("dot_product_3d"_b, wx, wy, wz, wx, wy, wz);
  kfl::Value t = f.builtin("dot_product_3d"_b, lx, ly, lz, wx, wy, wz);
  kfl::Value D = t * t + c * (r * r - d);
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
