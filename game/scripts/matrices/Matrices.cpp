// The script file "matrices": 4x4 transforms as plain 16-element arrays in the runtime's own
// layout (element 4*row + column; rows 0-2 the axes, row 3 the translation; points are row
// vectors multiplied from the left), so they pass unchanged to the matrix built-ins. Scripts
// that change a matrix write into the caller's array; scripts that make one return a new array.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_set_position);
KFL_DECLARE(kfl_Script_scr_matrix_scale);
KFL_DECLARE(kfl_Script_scr_matrix_orthogonalize);

KFL_FILE(matrices)

// The twelve elements an affine form reads, in its order: the axes, then the translation.
static void Matrices_read_affine(kfl::Ref m, kfl::Value (&e)[16]) {
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) e[i] = kfl::at(m, i);
}

// scr_mat3(...)
KFL_SCRIPT(scr_mat3, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value m = f.builtin("array_create"_b, 9.0, 0.0);
  for (int i = 0; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    kfl::set_direct(m, i, a[i]);
  }
  return f.ret(m);
}

// scr_matrix_transpose(M)
// C++ indices over the cells of the 4x4 layout, on the model path
KFL_SCRIPT(scr_matrix_transpose, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value t = f.builtin("array_create"_b, 16.0, 0.0);
  kfl::Value m[16];
  for (int k = 0; k < 16; ++k) {
    m[k] = kfl::at(a[0], k);
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      kfl::set_direct(t, 4 * i + j, m[4 * j + i]);
    }
  }
  return f.ret(t);
}

// scr_matrix_transpose_inverse(M): the inverse transpose of the 3x3 block, with the
// translation row that goes with it
KFL_SCRIPT(scr_matrix_transpose_inverse, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value t = f.builtin("array_create"_b, 16.0);
  kfl::Value m[16];
  Matrices_read_affine(a[0], m);
  kfl::Value c0 = m[5] * m[10] - m[9] * m[6];
  kfl::Value c1 = m[8] * m[6] - m[4] * m[10];
  kfl::Value c2 = m[4] * m[9] - m[8] * m[5];
  kfl::Value det = f.builtin("dot_product_3d"_b, m[0], m[1], m[2], c0, c1, c2);
  if (kfl::eq(det, 0.0)) {
    f.builtin("show_debug_message"_b, "Error in function scr_matrix_transpose_inverse: The determinant is zero."_s);
    return f.ret(kfl::Value(a[0]));
  }
  kfl::Value r = 1.0 / det;
  kfl::set_direct(t, 0, r * c0);
  kfl::set_direct(t, 1, r * c1);
  kfl::set_direct(t, 2, r * c2);
  kfl::set_direct(t, 3, 0.0);
  kfl::set_direct(t, 4, r * (m[9] * m[2] - m[1] * m[10]));
  kfl::set_direct(t, 5, r * (m[0] * m[10] - m[8] * m[2]));
  kfl::set_direct(t, 6, r * (m[8] * m[1] - m[0] * m[9]));
  kfl::set_direct(t, 7, 0.0);
  kfl::set_direct(t, 8, r * (m[1] * m[6] - m[5] * m[2]));
  kfl::set_direct(t, 9, r * (m[4] * m[2] - m[0] * m[6]));
  kfl::set_direct(t, 10, r * (m[0] * m[5] - m[4] * m[1]));
  kfl::set_direct(t, 11, 0.0);
  for (int j = 0; j < 3; ++j) {  // C++ indices over the cells of the 4x4 layout, on the model path
    kfl::set_direct(t, 12 + j, -f.builtin("dot_product_3d"_b, m[12], m[13], m[14], kfl::at(t, j), kfl::at(t, 4 + j), kfl::at(t, 8 + j)));
  }
  // Of the inverse that elements 0 to 14 form.
  kfl::set_direct(t, 15, 1.0);
  return f.ret(t);
}

// scr_matrix_multiply_many(M0, M1, ...): M0 applied first, the last one last
KFL_SCRIPT(scr_matrix_multiply_many, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value p = a[0];
  for (int i = 1; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    p = f.builtin("matrix_multiply"_b, p, a[i]);
  }
  return f.ret(p);
}

// scr_matrix_build(x, y, z, xrot, yrot, zrot, xscale, yscale, zscale): the rotation built with
// unit scale, so that the scales stretch the local axes rather than the world's
KFL_SCRIPT(scr_matrix_build, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& xrot = a[3];
  kfl::Value& yrot = a[4];
  kfl::Value& zrot = a[5];
  kfl::Value& xscale = a[6];
  kfl::Value& yscale = a[7];
  kfl::Value& zscale = a[8];
  for (int i = 0; i < 9; ++i) {  // C++ indices over the cells of the 4x4 layout, on the model path
    if (kfl::eq(a[i], kfl::undefined())) a[i] = i < 6 ? 0.0 : 1.0;
  }
  kfl::Value m = f.builtin("matrix_build"_b, 0.0, 0.0, 0.0, xrot, yrot, zrot, 1.0, 1.0, 1.0);
  f.script(kfl_Script_scr_matrix_scale, m, xscale, yscale, zscale);
  f.script(kfl_Script_scr_matrix_set_position, m, x, y, z);
  return f.ret(m);
}

// scr_matrix_set_position(M, x, y, z)
KFL_SCRIPT(scr_matrix_set_position, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref M = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  kfl::set_direct(M, 12, x);
  kfl::set_direct(M, 13, y);
  kfl::set_direct(M, 14, z);
  return f.ret();
}

// scr_matrix_reset(): no model transform for the drawing that follows
KFL_SCRIPT(scr_matrix_reset, matrices) {
  kfl::Frame f(code, self, other, result);
  f.builtin("matrix_set"_b, 2.0, f.builtin("matrix_build_identity"_b));
  return f.ret();
}

// scr_matrix_scale(M, xscale, yscale, zscale): the three axes; the translation stays
// arguments by position: the three scales read per axis by a C++ index, on the model path
// C++ indices over the cells of the 4x4 layout, on the model path
KFL_SCRIPT(scr_matrix_scale, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 4 * axis; i < 4 * axis + 3; ++i) {
      kfl::set_direct(a[0], i, kfl::get_direct(a[0], i) * a[1 + axis]);
    }
  }
  return f.ret(kfl::Value(a[0]));
}

// scr_matrix_build_from_vector(x, y, z, xup, yup, zup, xscale, yscale, zscale): the z axis
// along the direction; the auxiliary x axis is never parallel to it
KFL_SCRIPT(scr_matrix_build_from_vector, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref xup = a[3];
  kfl::Ref yup = a[4];
  kfl::Ref zup = a[5];
  kfl::Ref xscale = a[6];
  kfl::Ref yscale = a[7];
  kfl::Ref zscale = a[8];
  kfl::Value m = f.array(0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, xup, yup, zup, 0.0, x, y, z, 1.0);
  if (kfl::lt(f.builtin("abs"_b, xup), f.builtin("abs"_b, yup))) kfl::set_direct(m, 0, 1.0);
  f.script(kfl_Script_scr_matrix_orthogonalize, m);
  return f.ret(f.script(kfl_Script_scr_matrix_scale, m, xscale, yscale, zscale));
}

// Normalises the axis at `first` in place; a zero one gets 1 in element `fallback`.
// Serves: scr_matrix_orthogonalize.
static void Matrices_normalize(kfl::Frame& f, kfl::Ref m, int first, int fallback) {
  kfl::Value l = f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, kfl::at(m, first), kfl::at(m, first + 1), kfl::at(m, first + 2));
  if (kfl::eq(l, 0.0)) {
    kfl::set_direct(m, fallback, 1.0);
    return;
  }
  kfl::Value r = 1.0 / l;
  for (int i = first; i < first + 3; ++i) {
    kfl::set_direct(m, i, kfl::at(m, i) * r);
  }
}

// scr_matrix_orthogonalize(M): unit z along the old z, y = z x x, x = y x z; the old y is
// never read
KFL_SCRIPT(scr_matrix_orthogonalize, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref M = a[0];
  Matrices_normalize(f, M, 8, 10);
  kfl::set_direct(M, 4, kfl::at(M, 9) * kfl::at(M, 2) - kfl::at(M, 10) * kfl::at(M, 1));
  kfl::set_direct(M, 5, kfl::at(M, 10) * kfl::at(M, 0) - kfl::at(M, 8) * kfl::at(M, 2));
  kfl::set_direct(M, 6, kfl::at(M, 8) * kfl::at(M, 1) - kfl::at(M, 9) * kfl::at(M, 0));
  Matrices_normalize(f, M, 4, 5);
  kfl::set_direct(M, 0, kfl::at(M, 5) * kfl::at(M, 10) - kfl::at(M, 6) * kfl::at(M, 9));
  kfl::set_direct(M, 1, kfl::at(M, 6) * kfl::at(M, 8) - kfl::at(M, 4) * kfl::at(M, 10));
  kfl::set_direct(M, 2, kfl::at(M, 4) * kfl::at(M, 9) - kfl::at(M, 5) * kfl::at(M, 8));
  return f.ret(kfl::Value(M));
}

// scr_matrix_invert_fast(M, [target]): the affine inverse; every element read before the first
// write, so the target may be M itself
KFL_SCRIPT(scr_matrix_invert_fast, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, [&] { return f.builtin("array_create"_b, 16.0); });
  kfl::Value m[16];
  Matrices_read_affine(a[0], m);
  kfl::Value c0 = m[5] * m[10] - m[9] * m[6];
  kfl::Value c4 = m[8] * m[6] - m[4] * m[10];
  kfl::Value c8 = m[4] * m[9] - m[8] * m[5];
  kfl::Value det = f.builtin("dot_product_3d"_b, m[0], m[1], m[2], c0, c4, c8);
  if (kfl::eq(det, 0.0)) {
    f.builtin("show_debug_message"_b, "Error in function colmesh_matrix_invert_fast: The determinant is zero."_s);
    return f.ret(kfl::Value(a[0]));
  }
  kfl::Value r = 1.0 / det;
  kfl::Ref t = a[1];
  kfl::set_direct(t, 0, r * c0);
  kfl::set_direct(t, 1, r * (m[9] * m[2] - m[1] * m[10]));
  kfl::set_direct(t, 2, r * (m[1] * m[6] - m[5] * m[2]));
  kfl::set_direct(t, 3, 0.0);
  kfl::set_direct(t, 4, r * c4);
  kfl::set_direct(t, 5, r * (m[0] * m[10] - m[8] * m[2]));
  kfl::set_direct(t, 6, r * (m[4] * m[2] - m[0] * m[6]));
  kfl::set_direct(t, 7, 0.0);
  kfl::set_direct(t, 8, r * c8);
  kfl::set_direct(t, 9, r * (m[8] * m[1] - m[0] * m[9]));
  kfl::set_direct(t, 10, r * (m[0] * m[5] - m[4] * m[1]));
  kfl::set_direct(t, 11, 0.0);
  for (int j = 0; j < 3; ++j) {  // C++ indices over the cells of the 4x4 layout, on the model path
    kfl::set_direct(t, 12 + j, -f.builtin("dot_product_3d"_b, m[12], m[13], m[14], kfl::at(t, j), kfl::at(t, 4 + j), kfl::at(t, 8 + j)));
  }
  kfl::set_direct(t, 15, f.builtin("dot_product_3d"_b, m[8], m[9], m[10], kfl::at(t, 2), kfl::at(t, 6), kfl::at(t, 10)));
  return f.ret(kfl::Value(t));
}

// One term of a cofactor: the product of three elements, subtracted when `minus` is set (the
// first term's minus negates its first factor).
struct Matrices_Term {
  int a, b, c;
  bool minus;
};

// scr_matrix_invert(M, target): the general inverse by cofactors; on a zero determinant the
// target keeps the unscaled adjugate
// C++ indices over the cells of the 4x4 layout, on the model path
KFL_SCRIPT(scr_matrix_invert, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const Matrices_Term adjugate[16][6] = {
      {{5, 10, 15, 0}, {5, 11, 14, 1}, {9, 6, 15, 1}, {9, 7, 14, 0}, {13, 6, 11, 0}, {13, 7, 10, 1}},
      {{1, 10, 15, 1}, {1, 11, 14, 0}, {9, 2, 15, 0}, {9, 3, 14, 1}, {13, 2, 11, 1}, {13, 3, 10, 0}},
      {{1, 6, 15, 0}, {1, 7, 14, 1}, {5, 2, 15, 1}, {5, 3, 14, 0}, {13, 2, 7, 0}, {13, 3, 6, 1}},
      {{1, 6, 11, 1}, {1, 7, 10, 0}, {5, 2, 11, 0}, {5, 3, 10, 1}, {9, 2, 7, 1}, {9, 3, 6, 0}},
      {{4, 10, 15, 1}, {4, 11, 14, 0}, {8, 6, 15, 0}, {8, 7, 14, 1}, {12, 6, 11, 1}, {12, 7, 10, 0}},
      {{0, 10, 15, 0}, {0, 11, 14, 1}, {8, 2, 15, 1}, {8, 3, 14, 0}, {12, 2, 11, 0}, {12, 3, 10, 1}},
      {{0, 6, 15, 1}, {0, 7, 14, 0}, {4, 2, 15, 0}, {4, 3, 14, 1}, {12, 2, 7, 1}, {12, 3, 6, 0}},
      {{0, 6, 11, 0}, {0, 7, 10, 1}, {4, 2, 11, 1}, {4, 3, 10, 0}, {8, 2, 7, 0}, {8, 3, 6, 1}},
      {{4, 9, 15, 0}, {4, 11, 13, 1}, {8, 5, 15, 1}, {8, 7, 13, 0}, {12, 5, 11, 0}, {12, 7, 9, 1}},
      {{0, 9, 15, 1}, {0, 11, 13, 0}, {8, 1, 15, 0}, {8, 3, 13, 1}, {12, 1, 11, 1}, {12, 3, 9, 0}},
      {{0, 5, 15, 0}, {0, 7, 13, 1}, {4, 1, 15, 1}, {4, 3, 13, 0}, {12, 1, 7, 0}, {12, 3, 5, 1}},
      {{0, 5, 11, 1}, {0, 7, 9, 0}, {4, 1, 11, 0}, {4, 3, 9, 1}, {8, 1, 7, 1}, {8, 3, 5, 0}},
      {{4, 9, 14, 1}, {4, 10, 13, 0}, {8, 5, 14, 0}, {8, 6, 13, 1}, {12, 5, 10, 1}, {12, 6, 9, 0}},
      {{0, 9, 14, 0}, {0, 10, 13, 1}, {8, 1, 14, 1}, {8, 2, 13, 0}, {12, 1, 10, 0}, {12, 2, 9, 1}},
      {{0, 5, 14, 1}, {0, 6, 13, 0}, {4, 1, 14, 0}, {4, 2, 13, 1}, {12, 1, 6, 1}, {12, 2, 5, 0}},
      {{0, 5, 10, 0}, {0, 6, 9, 1}, {4, 1, 10, 1}, {4, 2, 9, 0}, {8, 1, 6, 0}, {8, 2, 5, 1}},
  };
  kfl::Value m[16];
  for (int k = 0; k < 16; ++k) {
    m[k] = kfl::at(a[0], k);
  }
  kfl::Ref t = a[1];
  for (int k = 0; k < 16; ++k) {
    const Matrices_Term* terms = adjugate[k];
    kfl::Value sum = (terms[0].minus ? -m[terms[0].a] : m[terms[0].a]) * m[terms[0].b] * m[terms[0].c];
    for (int n = 1; n < 6; ++n) {
      kfl::Value product = m[terms[n].a] * m[terms[n].b] * m[terms[n].c];
      sum = terms[n].minus ? sum - product : sum + product;
    }
    kfl::set_direct(t, k, sum);
  }
  kfl::Value det = m[0] * kfl::at(t, 0) + m[1] * kfl::at(t, 4) + m[2] * kfl::at(t, 8) + m[3] * kfl::at(t, 12);
  if (kfl::eq(det, 0.0)) {
    f.builtin("show_debug_message"_b, "The determinant is zero."_s);
    return f.ret(kfl::Value(t));
  }
  kfl::Value r = 1.0 / det;
  for (int i = 0; i < 16; ++i) {
    kfl::set_direct(t, i, kfl::at(t, i) * r);
  }
  return f.ret(kfl::Value(t));
}

// scr_matrix_multiply(A, B): B applied first, then A (matrix_multiply(B, A) in double)
// C++ indices over the cells of the 4x4 layout, on the model path
KFL_SCRIPT(scr_matrix_multiply, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value A[16], B[16], R[16];
  for (int k = 0; k < 16; ++k) {
    A[k] = kfl::at(a[0], k);
  }
  for (int k = 0; k < 16; ++k) {
    B[k] = kfl::at(a[1], k);
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      R[4 * i + j] = B[4 * i] * A[j] + B[4 * i + 1] * A[4 + j] + B[4 * i + 2] * A[8 + j] + B[4 * i + 3] * A[12 + j];
    }
  }
  return f.ret(f.array(R[0], R[1], R[2], R[3], R[4], R[5], R[6], R[7], R[8], R[9], R[10], R[11], R[12], R[13], R[14], R[15]));
}

// scr_matrix_multiply_fast(A, B, T): the same product of affine matrices, written into T;
// every read comes before the first write, so T may be A or B
// C++ indices over the cells of the 4x4 layout, on the model path
KFL_SCRIPT(scr_matrix_multiply_fast, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref A_ = a[0];
  kfl::Ref B_ = a[1];
  kfl::Ref T = a[2];
  kfl::Value A[16], B[16];
  Matrices_read_affine(A_, A);
  Matrices_read_affine(B_, B);
  kfl::Ref t = T;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      kfl::set_direct(t, 4 * i + j, B[4 * i] * A[j] + B[4 * i + 1] * A[4 + j] + B[4 * i + 2] * A[8 + j]);
    }
    kfl::set_direct(t, 4 * i + 3, 0.0);
  }
  for (int j = 0; j < 3; ++j) {
    kfl::set_direct(t, 12 + j, B[12] * A[j] + B[13] * A[4 + j] + B[14] * A[8 + j] + A[12 + j]);
  }
  kfl::set_direct(t, 15, 1.0);
  return f.ret(kfl::Value(t));
}

// scr_matrix_transform_vertex(M, x, y, z): into the one static array, every call
KFL_SCRIPT(scr_matrix_transform_vertex, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref M = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  if (f.first_run()) {
    f.set_static("ret"_v, f.builtin("array_create"_b, 3.0));
    f.mark_bound();
  }
  kfl::Value ret = f.get_static("ret"_v);
  for (int c = 0; c < 3; ++c) {  // C++ indices over the cells of the 4x4 layout, on the model path
    kfl::set_direct(ret, c, kfl::at(M, 12 + c) + f.builtin("dot_product_3d"_b, x, y, z, kfl::at(M, c), kfl::at(M, 4 + c), kfl::at(M, 8 + c)));
  }
  return f.ret(ret);
}

// scr_matrix_transform_vector(M, x, y, z): the built-in's point less the translation
KFL_SCRIPT(scr_matrix_transform_vector, matrices) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref M = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref z = a[3];
  kfl::Value v = f.builtin("matrix_transform_vertex"_b, M, x, y, z);
  for (int c = 0; c < 3; ++c) {  // C++ indices over the cells of the 4x4 layout, on the model path
    kfl::set_direct(v, c, kfl::at(v, c) - kfl::at(M, 12 + c));
  }
  return f.ret(v);
}
