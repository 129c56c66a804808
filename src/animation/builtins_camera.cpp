// The camera_* and view_* built-ins; each checks its argument count, finds the camera and calls
// one camera operation. The view_* ones go through the view built-in variables.
#include "animation/Camera.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

namespace {

// Lets scripts create, change, read and destroy cameras, and read or write the view variables. A
// typical camera call stores -1 as its result, checks the argument count, turns argument 0 into a
// camera through Camera_Manager() and then acts, so an early exit leaves the -1 behind. Setters
// for the view position, size and angle only mark the camera dirty; the matrix getters and setters
// rebuild the matrices when they find that mark. The view functions look up no camera here and go
// through the built-in variables by name. The handlers are local to this namespace, so scripts
// reach them only through Camera_RegisterBuiltins.
bool CountIs(const char* name, int argc, int want) {
  if (argc == want) return true;
  ReportRuntimeError("%s() - wrong number of arguments", name);
  return false;
}

// The camera named by argument 0 after an exact argument count, or null.
CCamera* CameraArg(const char* name, int argc, RValue* args, int want) {
  // The count is checked before argument 0 is read, so a call without arguments never touches
  // args. A wrong count is reported, but an unknown id gives null with no message from here.
  if (!CountIs(name, argc, want)) return nullptr;
  return Camera_Manager().GetCamera(ArgGetInt32(args, 0));
}

// Makes the result an array of 16 numbers and fills it in the order of Matrix::m. Only m_real is
// written, so the elements must already have the real kind when RValue_ResultRealArray returns
// them.
void SetMatrixResult(RValue& result, const Matrix& m) {
  RValue* e = RValue_ResultRealArray(result, 16);
  for (int i = 0; i < 16; ++i) e[i].m_real = m.m[i];
}

// Argument 1 as 16 floats; false after the error.
bool ReadMatrixArg(const char* name, const RValue* args, Matrix* out) {
  // The matrix is argument 1 because argument 0 is the camera. The caller must have checked for
  // two arguments already, as SetMat does through CameraArg.
  const RValue* a = &args[1];
  if (RValue_GetKind(a) != VALUE_ARRAY || !a->m_pArray) {
    ReportRuntimeError("%s() - array invalid (has it been created properly?)", name);
    return false;
  }
  // The length must match exactly: 15 entries would be read past their end, and 17 are refused too
  // rather than cut short.
  if (a->m_pArray->m_length != 16) {
    ReportRuntimeError("%s() - must be 16 entries in array", name);
    return false;
  }
  // The output is written only after both checks have passed, so a failed call leaves it
  // untouched.
  const RValue* e = a->m_pArray->m_pElements;
  for (int i = 0; i < 16; ++i) out->m[i] = ArgGetFloat(e, i);
  return true;
}

// The result is -1 until a camera exists, so a call with arguments reports the error and creates
// nothing.
void F_CameraCreate(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  RValue_ResultReal(r, -1);
  if (argc != 0) {
    ReportRuntimeError("camera_create() - doesn't take any arguments");
    return;
  }
  RValue_ResultReal(r, Camera_Manager().CreateCamera()->GetID());
}

// Needs x, y, width and height; up to six more arguments are optional and are taken strictly by
// position. With six arguments, for example, angle and target come from the script, while both
// speeds stay at -1 and both borders at 0. To give a border, a script must therefore also pass
// everything before it.
void F_CameraCreateView(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  // This is a lower bound, unlike the exact test in CountIs, because the number of optional
  // arguments varies. Arguments after the tenth are not read.
  if (argc < 4) {
    ReportRuntimeError("camera_create_view() - must have at least 4 arguments");
    return;
  }
  CCamera* c = Camera_Manager().CreateCamera();
  RValue_ResultReal(r, c->GetID());
  c->m_viewX = ArgGetFloat(args, 0);
  c->m_viewY = ArgGetFloat(args, 1);
  c->m_viewWidth = ArgGetFloat(args, 2);
  c->m_viewHeight = ArgGetFloat(args, 3);
  c->m_angle = argc > 4 ? ArgGetFloat(args, 4) : 0;
  // -1 stands for no target instance; F_CameraGetViewTarget returns negative targets as plain
  // numbers.
  c->m_target = argc > 5 ? ArgGetInt32(args, 5) : -1;
  c->m_speedX = argc > 6 ? ArgGetFloat(args, 6) : -1;
  c->m_speedY = argc > 7 ? ArgGetFloat(args, 7) : -1;
  c->m_borderX = argc > 8 ? ArgGetFloat(args, 8) : 0;
  c->m_borderY = argc > 9 ? ArgGetFloat(args, 9) : 0;
  // The fields are assigned directly and nothing marks the camera dirty here, so the matrices are
  // rebuilt at once. This has to come after the last field, or they would be built from a partly
  // filled camera.
  c->RebuildMatrices();
}

void F_CameraDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (!CountIs("camera_destroy", argc, 1)) return;
  CCameraManager& m = Camera_Manager();
  const int32_t id = ArgGetInt32(args, 0);
  // The active camera is deselected before it is destroyed, so the manager is not left with a
  // destroyed camera as its active one. The null test matters: without it, an unknown id would
  // compare equal to "no active camera" and cause a needless SetActiveCamera call.
  if (CCamera* c = m.GetCamera(id); c && c == m.GetActiveCamera()) m.SetActiveCamera(-1);
  // The id is passed on even when the lookup above found no camera.
  m.DestroyCamera(id);
}

// The result is -1 whether or not the camera was applied, so a script cannot tell success from it.
void F_CameraApply(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (CCamera* c = CameraArg("camera_apply", argc, args, 1)) c->ApplyToRenderer();
}

// Argument 0 is the destination and argument 1 the source. CameraArg is not used because it can
// name only one camera and has no message for a missing one; here each missing camera gets its own
// error, with the destination checked first.
void F_CameraCopyTransforms(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (!CountIs("camera_copy_transforms", argc, 2)) return;
  CCamera* dst = Camera_Manager().GetCamera(ArgGetInt32(args, 0));
  if (!dst) {
    ReportRuntimeError("camera_copy_transforms() - camera to copy to doesn't exist");
    return;
  }
  CCamera* src = Camera_Manager().GetCamera(ArgGetInt32(args, 1));
  if (!src) {
    ReportRuntimeError("camera_copy_transforms() - camera to copy from doesn't exist");
    return;
  }
  if (src == dst) {
    ReportRuntimeError("camera_copy_transforms() - source and destination cameras are the same");
    return;
  }
  // View rectangle, speeds, borders and angle are copied one by one. The target and the three
  // scripts are left out, so the destination goes on following its own target and calling its own
  // scripts.
  dst->m_viewX = src->m_viewX;
  dst->m_viewY = src->m_viewY;
  dst->m_viewWidth = src->m_viewWidth;
  dst->m_viewHeight = src->m_viewHeight;
  dst->m_speedX = src->m_speedX;
  dst->m_speedY = src->m_speedY;
  dst->m_borderX = src->m_borderX;
  dst->m_borderY = src->m_borderY;
  dst->m_angle = src->m_angle;
  // The matrices are handed over as well instead of being rebuilt from the copied fields, since a
  // script may have set them directly and the fields alone would not reproduce them.
  dst->SetViewMat(src->GetViewMatrix());
  dst->SetProjMat(src->GetProjMatrix());
}

// Returns -1 when no camera is active. The argument count is not checked.
void F_CameraGetActive(RValue& r, CInstance*, CInstance*, int, RValue*) {
  const CCamera* c = Camera_Manager().GetActiveCamera();
  RValue_ResultReal(r, c ? c->GetID() : -1);
}

void F_CameraGetDefault(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The stored id is looked up on each call, so an id that no longer names a camera reads as -1.
  RValue_ResultReal(r, Camera_Manager().GetCamera(g_DefaultCameraId) ? g_DefaultCameraId : -1);
}

// Writes no result at all, unlike most camera functions here. An id without a camera is ignored
// without an error, and the old default stays.
void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!CountIs("camera_set_default", argc, 1)) return;
  const int32_t id = ArgGetInt32(args, 0);
  if (Camera_Manager().GetCamera(id)) {
    g_DefaultCameraId = id;
    // The refresh comes after the assignment so that it runs with the new default id in place.
    Camera_Manager().RefreshViewCameras();
  }
}

// Shared body of the two matrix setters; the flag picks both the name used in errors and the
// matrix that is replaced.
template <bool kView>
void SetMat(RValue& r, int argc, RValue* args) {
  const char* name = kView ? "camera_set_view_mat" : "camera_set_proj_mat";
  RValue_ResultReal(r, -1);
  CCamera* c = CameraArg(name, argc, args, 2);
  if (!c) return;
  Matrix m;
  // The array is read before the camera is touched, so a bad one leaves the camera as it was.
  if (!ReadMatrixArg(name, args, &m)) return;
  // A pending rebuild has to happen before the new matrix is stored. If camera_set_view_pos had
  // just marked the camera dirty and this line were missing, the next camera_get_view_mat would
  // rebuild from the fields and could replace the matrix set here. It also brings the other
  // matrix, the one not being set, up to date.
  if (c->IsDirty()) c->RebuildMatrices();
  if (kView)
    c->SetViewMat(m);
  else
    c->SetProjMat(m);
}
void F_CameraSetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetMat<true>(r, argc, args); }
void F_CameraSetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetMat<false>(r, argc, args); }

// The values index the two name tables below, so their order has to match: kBegin is 0 and picks
// the first name. A mismatch would still compile but put the wrong function name in error
// messages.
enum class Script { kBegin, kEnd, kUpdate };
constexpr const char* kSetScriptNames[] = {"camera_set_begin_script", "camera_set_end_script",
                                           "camera_set_update_script"};
constexpr const char* kGetScriptNames[] = {"camera_get_begin_script", "camera_get_end_script",
                                           "camera_get_update_script"};

// One body for three setters. The script value is passed on as it came, with no check of its kind
// here.
template <Script kWhich>
void F_CameraSetScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  CCamera* c = CameraArg(kSetScriptNames[int(kWhich)], argc, args, 2);
  if (!c) return;
  if (kWhich == Script::kBegin) c->SetBeginScript(args[1]);
  if (kWhich == Script::kEnd) c->SetEndScript(args[1]);
  if (kWhich == Script::kUpdate) c->SetUpdateScript(args[1]);
}

template <Script kWhich>
void F_CameraGetScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  CCamera* c = CameraArg(kGetScriptNames[int(kWhich)], argc, args, 1);
  if (!c) return;
  const RValue& v = kWhich == Script::kBegin ? c->m_beginScript
                    : kWhich == Script::kEnd ? c->m_endScript
                                             : c->m_updateScript;
  // Replaces the -1 stored at the start with the script value held by the camera, whatever kind it
  // has.
  RValue_Assign(&r, &v);
}

// Pairs of fields set from arguments 1 and 2; `dirty` when the view rectangle changes.
template <float CCamera::*kA, float CCamera::*kB, bool kDirty>
void SetPair(const char* name, RValue& r, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  CCamera* c = CameraArg(name, argc, args, 3);
  if (!c) return;
  // The fields come in as member pointers, so one body serves position, size, speed and border
  // without a run-time choice.
  c->*kA = ArgGetFloat(args, 1);
  c->*kB = ArgGetFloat(args, 2);
  // Position and size pass true, speed and border false. Marking only postpones the work: after
  // camera_set_view_pos and camera_set_view_size in a row, one camera_get_view_mat rebuilds once
  // for both.
  if (kDirty) c->MarkDirty();
}
void F_CameraSetViewPos(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetPair<&CCamera::m_viewX, &CCamera::m_viewY, true>("camera_set_view_pos", r, argc, args);
}
void F_CameraSetViewSize(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetPair<&CCamera::m_viewWidth, &CCamera::m_viewHeight, true>("camera_set_view_size", r, argc, args);
}
void F_CameraSetViewSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetPair<&CCamera::m_speedX, &CCamera::m_speedY, false>("camera_set_view_speed", r, argc, args);
}
void F_CameraSetViewBorder(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetPair<&CCamera::m_borderX, &CCamera::m_borderY, false>("camera_set_view_border", r, argc, args);
}

// Written out because SetPair needs two values; the angle marks the camera dirty just as position
// and size do.
void F_CameraSetViewAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (CCamera* c = CameraArg("camera_set_view_angle", argc, args, 2)) {
    c->m_angle = ArgGetFloat(args, 1);
    c->MarkDirty();
  }
}

// Stores the target as an integer and leaves the matrices alone. A negative number clears the
// target as far as camera_get_view_target is concerned.
void F_CameraSetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (CCamera* c = CameraArg("camera_set_view_target", argc, args, 2)) c->m_target = ArgGetInt32(args, 1);
}

template <bool kView>
void GetMat(RValue& r, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  CCamera* c = CameraArg(kView ? "camera_get_view_mat" : "camera_get_proj_mat", argc, args, 1);
  if (!c) return;
  // Without this, a read straight after a position, size or angle change would return the old
  // matrix.
  if (c->IsDirty()) c->RebuildMatrices();
  // This is a local copy, so the sign change below does not reach the camera's stored projection.
  Matrix m = kView ? c->GetViewMatrix() : c->GetProjMatrix();
  // Touches indices 1, 5, 9 and 13, the second entry in each group of four: an m[5] of 2 is
  // returned as -2. The view matrix is returned unchanged.
  if (!kView)
    for (int i = 1; i < 16; i += 4) m.m[i] = -m.m[i];  // P x diag(1, -1, 1, 1): y grows down the screen
  SetMatrixResult(r, m);
}
void F_CameraGetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetMat<true>(r, argc, args); }
void F_CameraGetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetMat<false>(r, argc, args); }

// Returns one float field of the camera, or -1 if the lookup fails. As -1 is also a possible field
// value, such as the default speed, it does not prove that the camera is missing.
template <float CCamera::*kField>
void GetField(const char* name, RValue& r, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (CCamera* c = CameraArg(name, argc, args, 1)) RValue_ResultReal(r, c->*kField);
}
// Produces a handler with the signature Function_Add takes, since GetField has an extra name
// parameter and cannot be registered itself.
#define KF_CAMERA_GETTER(fn, field, name) \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetField<&CCamera::field>(name, r, argc, args); }
KF_CAMERA_GETTER(F_CameraGetViewX, m_viewX, "camera_get_view_x")
KF_CAMERA_GETTER(F_CameraGetViewY, m_viewY, "camera_get_view_y")
KF_CAMERA_GETTER(F_CameraGetViewWidth, m_viewWidth, "camera_get_view_width")
KF_CAMERA_GETTER(F_CameraGetViewHeight, m_viewHeight, "camera_get_view_height")
KF_CAMERA_GETTER(F_CameraGetViewSpeedX, m_speedX, "camera_get_view_speed_x")
KF_CAMERA_GETTER(F_CameraGetViewSpeedY, m_speedY, "camera_get_view_speed_y")
KF_CAMERA_GETTER(F_CameraGetViewBorderX, m_borderX, "camera_get_view_border_x")
KF_CAMERA_GETTER(F_CameraGetViewBorderY, m_borderY, "camera_get_view_border_y")
KF_CAMERA_GETTER(F_CameraGetViewAngle, m_angle, "camera_get_view_angle")
#undef KF_CAMERA_GETTER

void F_CameraGetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  CCamera* c = CameraArg("camera_get_view_target", argc, args, 1);
  if (!c) return;
  // A negative target goes back as a plain number, and zero or more as an instance reference.
  // Wrapping -1 in a reference would make "no target" look like an instance.
  if (c->m_target < 0)
    RValue_ResultReal(r, c->m_target);
  else
    RValue_ResultRef(r, kRefInstance, c->m_target);
}

// view_get_* / view_set_*: the view built-in variable with argument 0 as the view index.
int32_t ViewVariable(const char* variable) { return FindBuiltinVariable(variable); }

// Too few arguments, an unknown variable or a failed read leave the result as it was, with no
// error from here.
template <const char* kVariable>
void F_ViewGet(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  const int32_t index = ViewVariable(kVariable);
  if (index < 0) return;
  RValue out;
  RValue_SetUndefined(&out);
  if (GetBuiltinVariable(self, index, ArgGetInt32(args, 0), &out)) {
    // The old result is released before it is overwritten. This happens only after a successful
    // read, so a failure cannot leave r destroyed and unset.
    RValue_Destroy(&r);
    r = out;
  }
}

// Argument 0 is the view index and argument 1 the new value. The value is turned into a real
// first, so the variable is given a number even when the script passed another kind. No result is
// written.
template <const char* kVariable>
void F_ViewSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  const int32_t index = ViewVariable(kVariable);
  if (index < 0) return;
  RValue v;
  RValue_SetReal(&v, ArgGetReal(args, 1));
  SetBuiltinVariable(self, index, ArgGetInt32(args, 0), &v);
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. Each name must match a built-in variable, or the lookup turns negative
// and the function does nothing.
constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXport[] = "view_xport";
constexpr char kViewYport[] = "view_yport";
constexpr char kViewWport[] = "view_wport";
constexpr char kViewHport[] = "view_hport";
constexpr char kViewSurface[] = "view_surface_id";

}  // namespace

// Ties the script names to the handlers. The number is the argument count and has to agree with
// what the handler checks or reads.
void Camera_RegisterBuiltins() {
  Function_Add("camera_create", F_CameraCreate, 0);
  // 4 is the minimum here; the handler reads up to ten arguments.
  Function_Add("camera_create_view", F_CameraCreateView, 4);
  Function_Add("camera_destroy", F_CameraDestroy, 1);
  Function_Add("camera_apply", F_CameraApply, 1);
  Function_Add("camera_copy_transforms", F_CameraCopyTransforms, 2);
  Function_Add("camera_get_active", F_CameraGetActive, 0);
  Function_Add("camera_get_default", F_CameraGetDefault, 0);
  Function_Add("camera_set_default", F_CameraSetDefault, 1);
  Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2);
  Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2);
  Function_Add("camera_set_update_script", F_CameraSetScript<Script::kUpdate>, 2);
  Function_Add("camera_set_begin_script", F_CameraSetScript<Script::kBegin>, 2);
  Function_Add("camera_set_end_script", F_CameraSetScript<Script::kEnd>, 2);
  Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3);
  Function_Add("camera_set_view_size", F_CameraSetViewSize, 3);
  Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3);
  Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3);
  Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2);
  Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2);
  Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1);
  Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1);
  Function_Add("camera_get_update_script", F_CameraGetScript<Script::kUpdate>, 1);
  Function_Add("camera_get_begin_script", F_CameraGetScript<Script::kBegin>, 1);
  Function_Add("camera_get_end_script", F_CameraGetScript<Script::kEnd>, 1);
  Function_Add("camera_get_view_x", F_CameraGetViewX, 1);
  Function_Add("camera_get_view_y", F_CameraGetViewY, 1);
  Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1);
  Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1);
  Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1);
  Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1);
  Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1);
  Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1);
  Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1);
  Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1);
  // From here on one template serves seven variables for reading and another for writing, so a new
  // view variable needs a name array and two lines here.
  Function_Add("view_get_camera", F_ViewGet<kViewCamera>, 1);
  Function_Add("view_get_visible", F_ViewGet<kViewVisible>, 1);
  Function_Add("view_get_xport", F_ViewGet<kViewXport>, 1);
  Function_Add("view_get_yport", F_ViewGet<kViewYport>, 1);
  Function_Add("view_get_wport", F_ViewGet<kViewWport>, 1);
  Function_Add("view_get_hport", F_ViewGet<kViewHport>, 1);
  Function_Add("view_get_surface_id", F_ViewGet<kViewSurface>, 1);
  Function_Add("view_set_camera", F_ViewSet<kViewCamera>, 2);
  Function_Add("view_set_visible", F_ViewSet<kViewVisible>, 2);
  Function_Add("view_set_xport", F_ViewSet<kViewXport>, 2);
  Function_Add("view_set_yport", F_ViewSet<kViewYport>, 2);
  Function_Add("view_set_wport", F_ViewSet<kViewWport>, 2);
  Function_Add("view_set_hport", F_ViewSet<kViewHport>, 2);
  Function_Add("view_set_surface_id", F_ViewSet<kViewSurface>, 2);
}
