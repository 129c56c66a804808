// The matrix_* built-ins: script matrices are arrays of 16 reals in the store's order.
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/matrix/Matrix.h"
#include "library/math/MathDirect.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <cstring>

namespace {

// Converts between script arrays and Matrix values, so that scripts can build, multiply and apply
// matrices, exchange them with the graphics layer and keep a matrix stack. A typical handler
// checks its arguments, reads them into local values, calls the matrix library and writes a new
// result array; a failed check reports a runtime error and returns with the result untouched. The
// stack handlers share g_stack and g_depth, where g_stack[g_depth] is the current top.
// Builtins_Register_Matrix adds the handlers to the function table and then resets that stack.
constexpr int kStackDepthMax = 50;
// Slot 0 is the base that exists before any push, hence one slot more than the limit. Depths 0 to
// 50 are valid indexes: the 50th push fills slot 50 and the next is refused.
Matrix g_stack[kStackDepthMax + 1] = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
int g_depth = 0;

// Element i of the array is m.m[i], the same flat order ReadMatrix uses, so a result can go
// straight into another built-in.
void SetMatrixResult(RValue& result, const Matrix& m) {
  RValue* e = RValue_ResultRealArray(result, 16);
  for (int i = 0; i < 16; ++i) e[i].m_real = m.m[i];
}

// An array value with a null pointer counts as no array, so callers may follow m_pArray once this
// returns true.
bool IsArray(const RValue* v) { return RValue_GetKind(v) == VALUE_ARRAY && v->m_pArray; }
int Length(const RValue* v) { return IsArray(v) ? v->m_pArray->m_length : 0; }

// Does no checking: callers must first establish that v is an array of at least 16 elements. The
// element storage is treated as an argument list, so ArgGetFloat converts each element as it would
// a script argument.
void ReadMatrix(const RValue* v, Matrix* out) {
  const RValue* e = v->m_pArray->m_pElements;
  for (int i = 0; i < 16; ++i) out->m[i] = ArgGetFloat(e, i);
}

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A missing argument becomes -1 and so takes the same error path as a number out of range.
  const int kind = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  if (kind < 0 || kind >= kMatrixKindCount) {
    ReportRuntimeError("Illegal matrix type");
    return;
  }
  Matrix m;
  Graphics_GetMatrix(kind, &m);
  SetMatrixResult(result, m);
}

void F_MatrixSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const int kind = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  if (kind < 0 || kind >= kMatrixKindCount) {
    ReportRuntimeError("Illegal matrix type");
    return;
  }
  if (argc < 2 || !IsArray(&args[1])) {
    ReportRuntimeError("Illegal argument type, expecting matrix");
    return;
  }
  if (Length(&args[1]) != 16) {
    ReportRuntimeError("Illegal matrix");
    return;
  }
  Matrix m;
  ReadMatrix(&args[1], &m);
  Graphics_SetMatrix(kind, m);
  // The extents below are worked out from view and projection, so a new world matrix does not
  // affect them.
  if (kind == kMatrixWorld) return;
  // Both are read back after the set, so the pair contains the matrix just stored whichever of the
  // two it was.
  Matrix view, projection;
  Graphics_GetMatrix(kMatrixView, &view);
  Graphics_GetMatrix(kMatrixProjection, &projection);
  // The sign change is made on the local copy; the projection held by the graphics layer keeps its
  // own.
  if (kind == kMatrixView) {
    // The view area is worked out with y pointing down the screen.
    for (int i = 4; i < 8; ++i) projection.m[i] = -projection.m[i];
  }
  Graphics_UpdateViewExtents(view, projection, nullptr, nullptr);
}

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Matrix m;
  Matrix_Identity(&m);
  SetMatrixResult(result, m);
}

void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Unlike the look-at and projection builders, which read missing arguments as zero, this one
  // insists on exactly nine.
  if (argc != 9) {
    ReportRuntimeError("Illegal argument count or type");
    return;
  }
  float f[9];
  for (int i = 0; i < 9; ++i) f[i] = ArgGetFloat(args, i);
  Matrix m;
  Matrix_Build(&m, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
  SetMatrixResult(result, m);
}

void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  float f[9] = {};
  for (int i = 0; i < 9 && i < argc; ++i) f[i] = ArgGetFloat(args, i);
  Matrix m;
  // The nine numbers are passed on as three triples, in argument order.
  Matrix_BuildLookAt(&m, {f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]});
  SetMatrixResult(result, m);
}

// Missing arguments read as zero, which lets the perspective builders catch an absent first or
// second argument with the same test as an explicit zero.
bool Read4(int argc, RValue* args, float f[4]) {
  for (int i = 0; i < 4; ++i) f[i] = i < argc ? ArgGetFloat(args, i) : 0.0f;
  return true;
}

void F_MatrixBuildOrtho(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  float f[4];
  Read4(argc, args, f);
  Matrix m;
  Matrix_BuildOrtho(&m, f[0], f[1], f[2], f[3]);
  SetMatrixResult(result, m);
}

void F_MatrixBuildPerspective(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  float f[4];
  Read4(argc, args, f);
  // Just exact zero is refused; negative sizes go on to the builder.
  if (f[0] == 0.0f || f[1] == 0.0f) {
    ReportRuntimeError("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  Matrix m;
  Matrix_BuildPerspective(&m, f[0], f[1], f[2], f[3]);
  SetMatrixResult(result, m);
}

void F_MatrixBuildPerspectiveFov(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  float f[4];
  Read4(argc, args, f);
  if (f[0] == 0.0f || f[1] == 0.0f) {
    ReportRuntimeError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  Matrix m;
  // Scripts give the angle in degrees and the factor is pi/180, so 60 becomes about 1.0472
  // radians.
  Matrix_BuildPerspectiveFov(&m, f[0] * 0.017453292f, f[1], f[2], f[3]);
  SetMatrixResult(result, m);
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 2) {
    ReportRuntimeError("Illegal argument count expected 2 got %d", argc);
    return;
  }
  if (!IsArray(&args[0]) || !IsArray(&args[1])) {
    ReportRuntimeError("Illegal argument type expected array");
    return;
  }
  if (Length(&args[0]) != 16 || Length(&args[1]) != 16) {
    ReportRuntimeError("Illegal matrix expected array with 16 elements");
    return;
  }
  Matrix a, b;
  ReadMatrix(&args[0], &a);
  ReadMatrix(&args[1], &b);
  // The output is also the first operand, so this relies on Matrix_Multiply accepting such an
  // overlap.
  Matrix_Multiply(&a, a, b);
  SetMatrixResult(result, a);
}

void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || !IsArray(&args[0])) {
    ReportRuntimeError("Illegal argument type");
    return;
  }
  // Fewer than 16 elements would read past the array.
  if (Length(&args[0]) < 16) {
    ReportRuntimeError("Illegal matrix");
    return;
  }
  Matrix mat;
  // A longer array passes the check above, unlike in matrix_multiply; its first 16 elements are
  // used.
  ReadMatrix(&args[0], &mat);
  const float* m = mat.m;
  const float x = argc > 1 ? ArgGetFloat(args, 1) : 0.0f;
  const float y = argc > 2 ? ArgGetFloat(args, 2) : 0.0f;
  const float z = argc > 3 ? ArgGetFloat(args, 3) : 0.0f;
  // A fifth argument supplies w and changes the result from three elements to four. The vertex is
  // a row vector, so m[12] to m[14] hold the translation: with an identity matrix whose m[12] is
  // 5, x = 1 gives 6 when w is 1 and stays 1 when w is 0.
  if (argc >= 5) {
    const float w = ArgGetFloat(args, 4);
    RValue* e = RValue_ResultRealArray(result, 4);
    e[0].m_real = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    e[1].m_real = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    e[2].m_real = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    e[3].m_real = x * m[3] + y * m[7] + z * m[11] + w * m[15];
    return;
  }
  double out[3];
  Math_TransformVertex(m, x, y, z, out);
  RValue* e = RValue_ResultRealArray(result, 3);
  for (int k = 0; k < 3; ++k) e[k].m_real = out[k];
}

void F_StackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (g_depth >= kStackDepthMax) {
    ReportRuntimeError("matrix_stack_push() - stack is full");
    return;
  }
  // The depth rises first: a refused matrix leaves the slot's earlier contents as the new top.
  ++g_depth;
  if (argc >= 1) {
    if (!IsArray(&args[0])) {
      ReportRuntimeError("matrix_stack_push() - argument must be matrix");
      return;
    }
    if (Length(&args[0]) != 16) {
      ReportRuntimeError("matrix_stack_push() - matrix not valid");
      return;
    }
    Matrix a;
    ReadMatrix(&args[0], &a);
    // The pushed matrix is the first operand and the old top the second. Matrix products depend on
    // order, so swapping them would change what nested pushes mean.
    Matrix_Multiply(&g_stack[g_depth], a, g_stack[g_depth - 1]);
  } else {
    // Without an argument the top is duplicated, so a later matrix_stack_set changes the copy and
    // a pop brings back the original.
    g_stack[g_depth] = g_stack[g_depth - 1];
  }
}

// Popping just lowers the depth; the slot left behind keeps its contents. At depth 0 there is
// nothing to drop, so the base becomes the identity and no error is raised.
void F_StackPop(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (g_depth > 0) {
    --g_depth;
    return;
  }
  Matrix_Identity(&g_stack[0]);
}

void F_StackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1 || !IsArray(&args[0])) {
    ReportRuntimeError("matrix_stack_set() - expects matrix");
    return;
  }
  if (Length(&args[0]) != 16) {
    ReportRuntimeError("matrix_stack_set() - Illegal matrix");
    return;
  }
  // Replaces the top as it is, without multiplying by the matrix below, and leaves the depth
  // alone.
  ReadMatrix(&args[0], &g_stack[g_depth]);
}

void F_StackClear(RValue&, CInstance*, CInstance*, int, RValue*) {
  g_depth = 0;
  Matrix_Identity(&g_stack[0]);
}

void F_StackTop(RValue& result, CInstance*, CInstance*, int, RValue*) { SetMatrixResult(result, g_stack[g_depth]); }

// Empty means depth 0, even if matrix_stack_set has replaced the base matrix.
void F_StackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, g_depth == 0 ? 1.0 : 0.0);
}

}  // namespace

void Builtins_Register_MatrixBuilders() {
  Function_Add("matrix_get", F_MatrixGet, 1);
  Function_Add("matrix_set", F_MatrixSet, 2);
  Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0);
  Function_Add("matrix_build", F_MatrixBuild, 9);
  Function_Add("matrix_build_lookat", F_MatrixBuildLookAt, 9);
  Function_Add("matrix_build_projection_ortho", F_MatrixBuildOrtho, 4);
  Function_Add("matrix_build_projection_perspective", F_MatrixBuildPerspective, 4);
  Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4);
  Function_Add("matrix_multiply", F_MatrixMultiply, 2);
  Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4);
}

void Builtins_Register_MatrixStack() {
  // The handler looks at argc itself: with a matrix it multiplies, with none it copies the top.
  Function_Add("matrix_stack_push", F_StackPush, 0);
  Function_Add("matrix_stack_pop", F_StackPop, 0);
  Function_Add("matrix_stack_set", F_StackSet, 1);
  Function_Add("matrix_stack_clear", F_StackClear, 0);
  Function_Add("matrix_stack_top", F_StackTop, 0);
  Function_Add("matrix_stack_is_empty", F_StackIsEmpty, 0);
}

// Puts the stack in the same state as matrix_stack_clear, for callers outside the script function
// table.
void Builtins_ResetMatrixStack() {
  g_depth = 0;
  Matrix_Identity(&g_stack[0]);
}

void Builtins_Register_Matrix() {
  Builtins_Register_MatrixBuilders();
  Builtins_Register_MatrixStack();
  Builtins_ResetMatrixStack();
}
