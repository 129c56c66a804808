// Resource built-ins over the path table: making, copying and deleting paths, their points,
// kind, closed flag and precision, and lookups along them.
#include "animation/AnimationBuiltins.h"
#include "animation/Path.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {


// Lets scripts make, change, query and delete paths by index. Argument 0 is turned into an index
// and, for most calls, into a CPath pointer; a null pointer means that a getter returns its
// fallback and a setter does nothing. Templates cover groups of functions that differ only in the
// field read or the CPath method called. No handler looks at the argument count, so the counts
// given in Builtins_Register_Paths have to cover the arguments read.
int32_t PathIndexArg(const RValue* args, int i, bool quiet) {
  return ArgGetRef(args, i, kRefPath, Path_GetCount(), nullptr, quiet);
}
// Gives null when no path belongs to the index, so callers must test it before use.
CPath* PathArg(const RValue* args, int i, bool quiet = false) { return Path_Find(PathIndexArg(args, i, quiet)); }

void F_PathExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Looks the path up quietly, because a missing path is an ordinary answer to this question and
  // not a mistake.
  RValue_ResultReal(r, Path_Exists(PathIndexArg(args, 0, true)) ? 1 : 0);
}

void F_PathGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = PathIndexArg(args, 0, true);
  // The index has been read by now, and the old result is released before the string is set. A
  // missing path gives the text "<undefined>".
  RValue_Destroy(&r);
  RValue_SetString(&r, Path_Exists(index) ? Path_GetName(index) : "<undefined>");
}

// A getter of the path alone: the value, or `missing` without a path.
template <double (*Get)(const CPath&), int Missing>
void F_PathGet(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CPath* p = PathArg(args, 0);
  // Missing is chosen for each getter at registration: path_get_closed uses 0, so a missing path
  // reads like an open one, while the others use -1.
  RValue_ResultReal(r, p ? Get(*p) : Missing);
}
// These small functions bring CPath getters of different return types to the one signature that
// F_PathGet takes as its template argument.
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Closed(const CPath& p) { return p.IsClosed() ? 1 : 0; }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetPointCount(); }

// Argument 1 is the number of a point, and handling of its range is left to CPath::GetPoint. A
// missing path gives -1, which can also be a real coordinate, so only path_exists tells the two
// apart.
template <float PathPoint::*Field>
void F_PathGetPoint(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CPath* p = PathArg(args, 0);
  RValue_ResultReal(r, p ? double(p->GetPoint(ArgGetInt32(args, 1)).*Field) : -1);
}

// Argument 1 is a float position along the path, not a point number. Each call works out the
// position again and returns one field of it, so reading x, y and speed takes three lookups.
template <float PathPoint::*Field>
void F_PathGetAt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CPath* p = PathArg(args, 0);
  RValue_ResultReal(r, p ? double(p->GetPosition(ArgGetFloat(args, 1)).*Field) : -1);
}

// Like the other setters, it writes no result and changes nothing if the path is missing.
void F_PathSetKind(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) p->SetKind(ArgGetInt32(args, 1));
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) p->SetClosed(ArgGetBool(args, 1));
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) p->SetPrecision(ArgGetInt32(args, 1));
}

void F_PathAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, Path_Add()); }

// Returns what Path_Duplicate yields for the copy. The index is tested first, so a missing path is
// never handed to it.
void F_PathDuplicate(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = PathIndexArg(args, 0, false);
  if (!Path_Exists(index)) {
    RValue_ResultReal(r, 0);
    ReportRuntimeError("Trying to duplicate non-existing path.");
    return;
  }
  RValue_ResultReal(r, Path_Duplicate(index));
}

// Neither index is tested here; a false from Path_Assign leads to the same message whichever
// argument was at fault.
void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Path_Assign(PathIndexArg(args, 0, false), PathIndexArg(args, 1, false)))
    ReportRuntimeError("Error assigning a path.");
}

// Both paths are looked up before either is tested. If both are missing, only the target is
// reported. Naming the same path twice passes the path to Append as its own source.
void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPath* target = PathArg(args, 0);
  const CPath* source = PathArg(args, 1);
  if (!target) ReportRuntimeError("Appending to non-existing path.");
  else if (!source) ReportRuntimeError("Appending a non-existing path.");
  else target->Append(source);
}

void F_PathDelete(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const bool deleted = Path_Delete(PathIndexArg(args, 0, false));
  // The result is stored before a failure is reported, so it is 0 by the time the error is raised.
  RValue_ResultReal(r, deleted ? 1 : 0);
  if (!deleted) ReportRuntimeError("Trying to delete non-existing path.");
}

void F_PathAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) p->AddPoint(ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3));
}

// Inserting and changing a point take the same arguments, a point number and three floats, so the
// method itself is the template parameter.
template <void (CPath::*Op)(int32_t, float, float, float)>
void F_PathPointOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0))
    (p->*Op)(ArgGetInt32(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3), ArgGetFloat(args, 4));
}

void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) p->DeletePoint(ArgGetInt32(args, 1));
}

// Serves operations on the whole path that need no further argument, such as clearing or
// reversing.
template <void (CPath::*Op)()>
void F_PathWhole(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) (p->*Op)();
}

void F_PathRotate(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) p->Rotate(ArgGetFloat(args, 1));
}

// Serves the operations that take two floats; path_rescale uses CPath::Scale and path_shift uses
// CPath::Shift.
template <void (CPath::*Op)(float, float)>
void F_PathPair(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args, 0)) (p->*Op)(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

}  // namespace

// A count must be at least one more than the highest argument index its handler reads:
// F_PathPointOp reads argument 4, so path_insert_point is registered with 5. Too small a number
// would let a handler read arguments the script never passed.
void Builtins_Register_Paths() {
  Function_Add("path_exists", F_PathExists, 1);
  Function_Add("path_get_name", F_PathGetName, 1);
  Function_Add("path_get_length", F_PathGet<Length, -1>, 1);
  Function_Add("path_get_kind", F_PathGet<Kind, -1>, 1);
  Function_Add("path_get_closed", F_PathGet<Closed, 0>, 1);
  Function_Add("path_get_precision", F_PathGet<Precision, -1>, 1);
  Function_Add("path_get_number", F_PathGet<Number, -1>, 1);
  Function_Add("path_get_point_x", F_PathGetPoint<&PathPoint::x>, 2);
  Function_Add("path_get_point_y", F_PathGetPoint<&PathPoint::y>, 2);
  Function_Add("path_get_point_speed", F_PathGetPoint<&PathPoint::speed>, 2);
  Function_Add("path_get_x", F_PathGetAt<&PathPoint::x>, 2);
  Function_Add("path_get_y", F_PathGetAt<&PathPoint::y>, 2);
  Function_Add("path_get_speed", F_PathGetAt<&PathPoint::speed>, 2);
  Function_Add("path_set_kind", F_PathSetKind, 2);
  Function_Add("path_set_closed", F_PathSetClosed, 2);
  Function_Add("path_set_precision", F_PathSetPrecision, 2);
  Function_Add("path_add", F_PathAdd, 0);
  Function_Add("path_duplicate", F_PathDuplicate, 1);
  Function_Add("path_assign", F_PathAssign, 2);
  Function_Add("path_append", F_PathAppend, 2);
  Function_Add("path_delete", F_PathDelete, 1);
  Function_Add("path_add_point", F_PathAddPoint, 4);
  Function_Add("path_insert_point", F_PathPointOp<&CPath::InsertPoint>, 5);
  Function_Add("path_change_point", F_PathPointOp<&CPath::ChangePoint>, 5);
  Function_Add("path_delete_point", F_PathDeletePoint, 2);
  Function_Add("path_clear_points", F_PathWhole<&CPath::Clear>, 1);
  Function_Add("path_reverse", F_PathWhole<&CPath::Reverse>, 1);
  Function_Add("path_mirror", F_PathWhole<&CPath::Mirror>, 1);
  Function_Add("path_flip", F_PathWhole<&CPath::Flip>, 1);
  Function_Add("path_rotate", F_PathRotate, 2);
  Function_Add("path_rescale", F_PathPair<&CPath::Scale>, 3);
  Function_Add("path_shift", F_PathPair<&CPath::Shift>, 3);
}
