#pragma once
// 4x4 single-precision matrices stored row by row, points as row vectors (translation in
// elements 12-14), left-handed with depth 0 to 1: the conventions every drawing module uses.

struct Vec3 {
  float x, y, z;
};

struct Matrix {
  float m[16];
};

// The settable kinds come first; world x view and world x view x projection follow them in
// the same store (the order shaders receive the five in).
enum MatrixKind {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixKindCount = 3,
  kMatrixWorldView = 3,
  kMatrixWorldViewProjection = 4,
  kMatrixStoreCount = 5
};

void Matrix_Identity(Matrix* out);
// out = a x b (a applied first to a row vector). `out` may be `a` or `b`.
void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b);
void Matrix_BuildLookAt(Matrix* out, const Vec3& eye, const Vec3& target, const Vec3& up);
void Matrix_BuildOrtho(Matrix* out, float width, float height, float zNear, float zFar);
// Perspective projections; the identity when a size is 0 or near equals far.
void Matrix_BuildPerspective(Matrix* out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildRotationZ(Matrix* out, float degrees);
// Translation, rotation (degrees) and a scale applied along the world axes after rotating.
void Matrix_Build(Matrix* out, float x, float y, float z, float xrot, float yrot, float zrot, float xscale,
                  float yscale, float zscale);
// The same product as Matrix_Multiply, accumulated row by row of `b`.
void Matrix_MultiplyRows(Matrix* out, const Matrix& a, const Matrix& b);
// Inverse by cofactors; false (matrix unchanged) when the determinant is exactly 0.
bool Matrix_Invert(Matrix* m);
// A row vector (x, y, z, 1) times `m`, divided by the resulting w when it is not 0.
Vec3 Matrix_TransformPoint(const Matrix& m, const Vec3& p);

// The current world, view and projection matrices and their products (kinds 0-4; others
// give the identity). Setting one flushes the vertex batch first, recomputes the products
// and marks the cached view x projection and the view frustum out of date.
void Graphics_GetMatrix(int kind, Matrix* out);
// The five in store order (shader upload).
const Matrix* Graphics_GetMatrices();
void Graphics_SetMatrix(int kind, const Matrix& m);
void Graphics_SetViewProjection(const Matrix& view, const Matrix& projection);
// The cached view x projection product, recomputed when stale.
const Matrix& Graphics_GetViewProjection();
// Restores identity world, view and projection (graphics start-up and tests).
void Graphics_ResetMatrices();
