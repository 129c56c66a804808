/*
 * Builds and combines 4x4 matrices, and keeps the current view, projection and world matrices
 * together with their products. The Matrix_* functions work only on their arguments, while the
 * Graphics_* functions share one store of five matrices and a separately cached view x projection.
 * Each setter keeps the same order: flush the vertex batch, write the settable entries, recompute
 * the two stored products, then mark what depends on them as stale and upload to the shader. View
 * x projection is not part of that step; it waits until Graphics_GetViewProjection asks for it.
 */
#include "graphics/matrix/Matrix.h"

#include "graphics/Graphics.h"
#include "graphics/shader/Shader.h"
#include "graphics/vertex/VertexBatch.h"

#include <cmath>
#include <cstring>

namespace {
// Indexed by MatrixKind. Entries 0 to 2 are set from outside; entries 3 and 4 are derived and
// written only by RecomputeProducts. All five start as the identity, so the products already agree
// with their factors before the first set.
Matrix g_matrices[kMatrixStoreCount] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
};
// Cache for Graphics_GetViewProjection. It may start as not stale because the product of the two
// initial identities is the identity.
Matrix g_viewProjection = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
bool g_viewProjectionStale = false;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalise(const Vec3& v) {
  const float len = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged, which avoids dividing 0 by 0 into NaNs.
  if (len == 0.0f) return v;
  return {v.x / len, v.y / len, v.z / len};
}

// World x view has to be computed first, because the second product reads it back from the store.
void RecomputeProducts() {
  Matrix_Multiply(&g_matrices[kMatrixWorldView], g_matrices[kMatrixWorld], g_matrices[kMatrixView]);
  Matrix_Multiply(&g_matrices[kMatrixWorldViewProjection], g_matrices[kMatrixWorldView],
                  g_matrices[kMatrixProjection]);
}

// Call this after RecomputeProducts: the upload must find the finished products in the store, not
// those of the previous matrices.
void MarkChanged() {
  g_viewProjectionStale = true;
  Graphics_InvalidateFrustum();
  // The current user shader sees every change of the matrices.
  Shader_UploadMatrices();
}
}  // namespace

void Matrix_Identity(Matrix* out) {
  std::memset(out->m, 0, sizeof(out->m));
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b) {
  // The sum goes into a local matrix so that writing one element cannot disturb an input still
  // being read when `out` is also `a` or `b`.
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  *out = r;
}

// The camera axes become the columns of the rotation part: z points from eye to target, x is up
// cross z, and y completes the set. When eye equals target, or up is parallel to the view
// direction, a cross product is zero and stays zero through Normalise, so the matrix is singular.
void Matrix_BuildLookAt(Matrix* out, const Vec3& eye, const Vec3& target, const Vec3& up) {
  const Vec3 z = Normalise(Sub(target, eye));
  const Vec3 x = Normalise(Cross(Normalise(up), z));
  const Vec3 y = Normalise(Cross(z, x));
  float* m = out->m;
  m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0;
  m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0;
  m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0;
  // Moves the eye to the origin, measured along the camera's own axes.
  m[12] = -Dot(x, eye), m[13] = -Dot(y, eye), m[14] = -Dot(z, eye), m[15] = 1;
}

void Matrix_BuildOrtho(Matrix* out, float width, float height, float zNear, float zFar) {
  Matrix_Identity(out);
  // A degenerate size or depth range leaves the identity written above, so no element is divided
  // by zero.
  if (width == 0.0f || height == 0.0f || zNear == zFar) return;
  out->m[0] = 2.0f / width;
  out->m[5] = 2.0f / height;
  // Maps zNear to 0 and zFar to 1. With 10 and 110, m[10] is 0.01 and m[14] is -0.1: depth 10
  // gives 0.1 - 0.1 = 0 and depth 110 gives 1.1 - 0.1 = 1.
  out->m[10] = 1.0f / (zFar - zNear);
  out->m[14] = zNear / (zNear - zFar);
}

bool Matrix_Invert(Matrix* mat) {
  const float* m = mat->m;
  // The cofactors are collected apart from `mat`, since each one reads the original elements and a
  // failed inversion must leave the matrix as it was.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands the determinant along row 0, reusing the four cofactors already placed in column 0 of
  // the inverse.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact 0 is refused; a nearly singular matrix passes and yields very large elements.
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) mat->m[i] = inv[i] * r;
  return true;
}

Vec3 Matrix_TransformPoint(const Matrix& mat, const Vec3& p) {
  const float* m = mat.m;
  const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
  const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  // Affine matrices give w = 1 and skip the division. With w = 0 the undivided x, y and z are
  // returned.
  if (w != 0.0f && w != 1.0f) return {x / w, y / w, z / w};
  return {x, y, z};
}

void Matrix_MultiplyRows(Matrix* out, const Matrix& a, const Matrix& b) {
  float r[16];
  for (int row = 0; row < 4; ++row) {
    const float* ar = a.m + row * 4;
    float* o = r + row * 4;
    o[0] = o[1] = o[2] = o[3] = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const float s = ar[k];
      const float* br = b.m + k * 4;
      o[0] += s * br[0];
      o[1] += s * br[1];
      o[2] += s * br[2];
      o[3] += s * br[3];
    }
  }
  std::memcpy(out->m, r, sizeof(r));
}

void Matrix_BuildPerspective(Matrix* out, float w, float h, float n, float f) {
  Matrix_Identity(out);
  if (w == 0.0f || h == 0.0f || n == f) return;
  float* m = out->m;
  m[0] = 2.0f * n / w;
  m[5] = 2.0f * n / h;
  // Together with m[11] = 1, which copies z into w, this gives depth 0 at n and 1 at f after the
  // division. With n = 1 and f = 11, a point at z = 11 gets 12.1 - 1.1 = 11 over w = 11.
  m[10] = f / (f - n);
  m[11] = 1.0f;
  m[14] = -n * f / (f - n);
  m[15] = 0.0f;
}

void Matrix_BuildPerspectiveFov(Matrix* out, float fov, float aspect, float n, float f) {
  Matrix_Identity(out);
  if (fov == 0.0f || aspect == 0.0f || n == f) return;
  float* m = out->m;
  // The field of view is the vertical one: it sets m[5], and m[0] is that value divided by the
  // aspect. 90 degrees (in radians here) and aspect 2 give 1 and 0.5.
  const float t = std::tan(fov / 2.0f);
  m[5] = 1.0f / t;
  m[0] = (1.0f / t) / aspect;
  m[10] = f / (f - n);
  m[11] = 1.0f;
  m[14] = -n * f / (f - n);
  m[15] = 0.0f;
}

void Matrix_BuildRotationZ(Matrix* out, float degrees) {
  std::memset(out->m, 0, sizeof(out->m));
  const float r = degrees * 0.017453292f;
  const float c = std::cos(r), s = std::sin(r);
  out->m[0] = out->m[5] = c;
  // The signs turn x towards -y: at 90 degrees the row vector (1, 0, 0) becomes (0, -1, 0).
  out->m[1] = -s;
  out->m[4] = s;
  out->m[10] = out->m[15] = 1.0f;
}

// Expanded product of a rotation about y, then x, then z, then the scale, then the translation.
// The scales multiply whole columns, which is why they act along the world axes, and the
// translation row is not scaled.
void Matrix_Build(Matrix* out, float x, float y, float z, float xrot, float yrot, float zrot, float xscale,
                  float yscale, float zscale) {
  const float ax = xrot * 0.017453292f, ay = yrot * 0.017453292f, az = zrot * 0.017453292f;
  const float sx = std::sin(ax), cx = std::cos(ax);
  const float sy = std::sin(ay), cy = std::cos(ay);
  const float sz = std::sin(az), cz = std::cos(az);
  float* m = out->m;
  m[0] = (cz * cy + sx * sy * sz) * xscale;
  m[1] = (sx * cz * sy - sz * cy) * yscale;
  m[2] = cx * sy * zscale;
  m[3] = 0.0f;
  m[4] = sz * cx * xscale;
  m[5] = cz * cx * yscale;
  m[6] = -sx * zscale;
  m[7] = 0.0f;
  m[8] = (sz * sx * cy - cz * sy) * xscale;
  m[9] = (sx * cz * cy + sz * sy) * yscale;
  m[10] = cy * cx * zscale;
  m[11] = 0.0f;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1.0f;
}

void Graphics_GetMatrix(int kind, Matrix* out) {
  if (kind < 0 || kind >= kMatrixStoreCount) {
    Matrix_Identity(out);
    return;
  }
  *out = g_matrices[kind];
}

const Matrix* Graphics_GetMatrices() { return g_matrices; }

void Graphics_SetMatrix(int kind, const Matrix& m) {
  // The limit is the number of settable kinds, not the store size, so the derived products cannot
  // be overwritten. A refused kind returns before the flush and changes nothing.
  if (kind < 0 || kind >= kMatrixKindCount) return;
  // Vertices already written were meant for the old matrices.
  VertexBuilder_Flush();
  g_matrices[kind] = m;
  RecomputeProducts();
  MarkChanged();
}

void Graphics_SetViewProjection(const Matrix& view, const Matrix& projection) {
  VertexBuilder_Flush();
  // Both matrices are in place before the single recompute and upload, so no product ever mixes a
  // new view with an old projection.
  g_matrices[kMatrixView] = view;
  g_matrices[kMatrixProjection] = projection;
  RecomputeProducts();
  MarkChanged();
}

// The reference points at the cache itself: after a matrix changes, the next call rewrites what
// earlier callers still hold.
const Matrix& Graphics_GetViewProjection() {
  if (g_viewProjectionStale) {
    Matrix_Multiply(&g_viewProjection, g_matrices[kMatrixView], g_matrices[kMatrixProjection]);
    g_viewProjectionStale = false;
  }
  return g_viewProjection;
}

void Graphics_ResetMatrices() {
  VertexBuilder_Flush();
  // Only the settable kinds are reset here; the recompute then turns both products into the
  // identity.
  for (int k = 0; k < kMatrixKindCount; ++k) Matrix_Identity(&g_matrices[k]);
  RecomputeProducts();
  MarkChanged();
}
