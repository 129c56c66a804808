#pragma once
// The collision shapes' own box tests (check_aabb) worked out on the shapes' numbers, for a
// world's region lookup to answer in place of the call it makes for every shape a region holds.
// Only for a struct whose check_aabb is still its family's compiled method and runs on the
// struct itself (not bound to another), and only while every member the method reads is a real
// and every comparison it reaches an ordinary one; otherwise the caller calls the method. Each
// answers what the method answers: the same bounds, worked out the same way, tested in the
// same order with the script's epsilon, the first failing test ending it.
#include <cmath>

#include "game/support/FastPaths.h"
#include "game/support/kfl.h"
#include "runtime/values/Compare.h"
#include "runtime/objects/ZQObject.h"

KFL_DECLARE_METHOD(ColmeshDynamic, check_aabb);
KFL_DECLARE_METHOD(ColmeshBlock, check_aabb);
KFL_DECLARE_METHOD(ColmeshSphere, check_aabb);
KFL_DECLARE_METHOD(ColmeshCapsule, check_aabb);
KFL_DECLARE_METHOD(ColmeshCylinder, check_aabb);
KFL_DECLARE_METHOD(ColmeshCube, check_aabb);

namespace kfl::fast {

namespace shape_detail {

// A member through the prototype chain, as the methods read it; null when there is none.
inline const RValue* member(ZQObjectBase* o, const Var& v) { return ZQObject_FindMemberAt(o, v.id(), &v.site); }
inline bool is_real(const RValue* v) { return v && (v->m_kind & kKindMask) == VALUE_REAL; }
// The named members as reals; false when one is missing or of another kind.
template <int N>
inline bool reals(ZQObjectBase* o, const Var* const (&names)[N], double* out) {
  for (int i = 0; i < N; ++i) {
    const RValue* v = member(o, *names[i]);
    if (!is_real(v)) return false;
    out[i] = v->m_real;
  }
  return true;
}
// The first n elements of an array member as reals; false for anything else.
inline bool array_reals(const RValue* v, double* out, int n) {
  if (!v || (v->m_kind & kKindMask) != VALUE_ARRAY || !v->m_pArray || v->m_pArray->m_length < n) return false;
  const RValue* e = v->m_pArray->m_pElements;
  uint32_t kinds = 0;
  for (int i = 0; i < n; ++i) {
    kinds |= e[i].m_kind & kKindMask;
    out[i] = e[i].m_real;
  }
  return kinds == VALUE_REAL;
}

}  // namespace shape_detail

// Whether `method` is `function` and runs on `self` when called on it: unbound, or bound to it.
inline bool own_on(const RValue* method, ScriptFunction function, const ZQObjectBase* self) {
  if (!kOn || !method || (method->m_kind & kKindMask) != VALUE_OBJECT || !method->m_pObj ||
      method->m_pObj->m_kind != OBJECT_KIND_SCRIPTREF)
    return false;
  const auto* ref = static_cast<const CScriptRef*>(method->m_pObj);
  if (ref->m_pFunction != function) return false;
  return (ref->m_boundSelf.m_kind & kKindMask) != VALUE_OBJECT || ref->m_boundSelf.m_pObj == self;
}

// check_aabb's strict test of a shape's box b (smallest corner, then largest) against `box`:
// each minimum below the box's maximum, then each maximum above its minimum, under the script
// epsilon. False when a test it reaches compares a NaN (the operators' own path: the call).
inline bool strict_box_test(const double* b, const double* box, bool* accepted) {
  for (int k = 0; k < 3; ++k) {
    const double d = b[k] - box[3 + k];
    if (d != d) return false;
    if (!(d < -g_CompareEpsilon)) return *accepted = false, true;
  }
  for (int k = 0; k < 3; ++k) {
    const double d = b[3 + k] - box[k];
    if (d != d) return false;
    if (!(d > g_CompareEpsilon)) return *accepted = false, true;
  }
  *accepted = true;
  return true;
}

// The answer of `shape.check_aabb(box)` into *accepted when it is known without the call: the
// shape a plain struct of one of the families above with its own method and reals where it reads
// them.
// A dynamic shape answers in place only in a world (its colmesh a struct) and wrapping neither a
// mesh (type 0) nor a world (type 13): its kept minMax is then the box its method tests.
inline bool shape_check_aabb(ZQObjectBase* shape, const double* box, bool* accepted) {
  using namespace shape_detail;
  if (!kOn || !shape || shape->m_kind != OBJECT_KIND_PLAIN) return false;
  const RValue* method = member(shape, "check_aabb"_v);
  if (!method || (method->m_kind & kKindMask) != VALUE_OBJECT || !method->m_pObj ||
      method->m_pObj->m_kind != OBJECT_KIND_SCRIPTREF)
    return false;
  const ScriptFunction function = static_cast<const CScriptRef*>(method->m_pObj)->m_pFunction;
  if (!own_on(method, function, shape)) return false;
  double b[6];
  if (function == ColmeshDynamic_check_aabb) {
    const RValue* wrapped = member(shape, "shape"_v);
    if (!wrapped || (wrapped->m_kind & kKindMask) != VALUE_OBJECT || !wrapped->m_pObj) return false;
    // The type, a number of any kind, compared as the method compares it.
    const RValue* type = member(wrapped->m_pObj, "type"_v);
    const uint32_t kind = type ? type->m_kind & kKindMask : VALUE_UNDEFINED;
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return false;
    for (double family : {0.0, 13.0}) {
      RValue r;
      RValue_SetReal(&r, family);
      if (Value_Equal(type, &r)) return false;
    }
    const RValue* world = member(shape, "colmesh"_v);
    if (!world || (world->m_kind & kKindMask) != VALUE_OBJECT || !world->m_pObj ||
        world->m_pObj->m_kind == OBJECT_KIND_INSTANCE)
      return false;
    if (!array_reals(member(shape, "minMax"_v), b, 6)) return false;
  } else if (function == ColmeshBlock_check_aabb) {
    double M[16];
    if (!array_reals(member(shape, "M"_v), M, 16)) return false;
    for (int k = 0; k < 3; ++k) {
      const double c = M[12 + k], d = std::fabs(M[k]) + std::fabs(M[4 + k]) + std::fabs(M[8 + k]);
      b[k] = c - d;
      b[3 + k] = c + d;
    }
  } else if (function == ColmeshSphere_check_aabb) {
    static const Var* const names[] = {&"x"_v, &"y"_v, &"z"_v, &"R"_v};
    double m[4];
    if (!reals(shape, names, m)) return false;
    for (int k = 0; k < 3; ++k) {
      b[k] = m[k] - m[3];
      b[3 + k] = m[k] + m[3];
    }
  } else if (function == ColmeshCapsule_check_aabb || function == ColmeshCylinder_check_aabb) {
    // (x - R) + H * min(0, xup), (x + R) + H * max(0, xup) and so on.
    static const Var* const names[] = {&"x"_v, &"y"_v, &"z"_v, &"xup"_v, &"yup"_v, &"zup"_v, &"R"_v, &"H"_v};
    double m[8];
    if (!reals(shape, names, m)) return false;
    for (int k = 0; k < 3; ++k) {
      b[k] = (m[k] - m[6]) + m[7] * min(0.0, m[3 + k]);
      b[3 + k] = (m[k] + m[6]) + m[7] * max(0.0, m[3 + k]);
    }
  } else if (function == ColmeshCube_check_aabb) {
    static const Var* const names[] = {&"x"_v, &"y"_v, &"z"_v, &"halfX"_v, &"halfY"_v, &"halfZ"_v};
    double m[6];
    if (!reals(shape, names, m)) return false;
    for (int k = 0; k < 3; ++k) {
      b[k] = m[k] - m[3 + k];
      b[3 + k] = m[k] + m[3 + k];
    }
  } else {
    return false;
  }
  return strict_box_test(b, box, accepted);
}

}  // namespace kfl::fast
