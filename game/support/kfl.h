#pragma once
// What every compiled script of the game includes: the frame of a compiled function, owning
// values with the script operators, names resolved once at load ("x"_v, "array_push"_b),
// string constants ("text"_s), constructors and method tables, `with` and `try`.
//
//   KFL_SCRIPT(scr_half, Maths) {                // scr_half(value), in the script file "Maths"
//     kfl::Frame f(code, self, other, result);  // first statement, always
//     kfl::Args a(argc, argv);
//     return f.ret(a[0] / 2.0);                 // the operator stores its own line
//   }
//
// game/README.md shows every form: methods, constructors, file bodies, members, defaults.
//
// A C++ number is a script real; comparisons are named (eq, lt, ...) because the epsilon
// comparison is no ordering. Main thread only. Kept lean: the thousands of script sources
// include it.
//
// Sections, in order:
//   value operators             the runtime's operators, in place on their target
//   code records                a compiled function's record, method and global lists
//   names                       variable and built-in names, string constants, the literals
//   values                      Value, references and the script operators
//   calls                       a call's arguments and what it runs, with its line
//   frames                      members, methods, FrameBase and Frame
//   other frames and arguments  BodyFrame, EventFrame, Args, ArgFrame
//   with, try and depth         With, Try, OwnMembers, Depth
//   registration                the prologue, methods, anonymous functions, literals
//   scripts, files and events   KFL_SCRIPT, KFL_CONSTRUCTOR, KFL_FILE, events, KFL_DECLARE
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "game/support/AssetRef.h"
#include "runtime/CallStack.h"
#include "runtime/values/Compare.h"
#include "script/CompiledCode.h"
#include "script/Profiler.h"
#include "script/ScriptTypes.h"

class ZQKFLException;
using ScriptFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
ZQObjectBase* GetFunctionStatics(int32_t index);
extern uint32_t g_FunctionStaticsGeneration;  // changes when the statics cache is emptied
extern const RValue g_ScriptUndefinedArgument;  // what a missing argument reads as

// ---------------------------------------------------------------- value operators
// In place on the target, which they return; errors are runtime errors (thrown).
RValue* RValue_AddAssign(RValue* target, const RValue* right);
RValue* RValue_AddAssignInt(RValue* target, int32_t n);
RValue* RValue_AddAssignReal(RValue* target, double d);
RValue* RValue_SubAssign(RValue* target, const RValue* right);
RValue* RValue_MulAssign(RValue* target, const RValue* right);
RValue* RValue_DivAssign(RValue* target, const RValue* right);
RValue* RValue_ModAssign(RValue* target, const RValue* right);
RValue* RValue_Increment(RValue* target);
RValue* RValue_Decrement(RValue* target);
RValue* RValue_OrAssignInt(RValue* target, int32_t n);
RValue* RValue_AndAssignInt(RValue* target, int32_t n);
RValue* RValue_XorAssignOne(RValue* target);
[[gnu::cold]] void RValue_OperatorTypeError(const char* op, const RValue* left, const RValue* right);
// The element of an array value for reading; errors for a non-array and a bad index.
const RValue* RValue_ArrayElement(const RValue* array, int32_t index);
// The element slot of the array in a variable for writing (copy-on-write first); the array's
// collector object is pushed on the owner stack, to be popped after the write.
RValue* Array_GetElementForWrite(RValue* variable, int32_t index);

namespace kfl {

// ---------------------------------------------------------------- code records
enum class Kind : uint8_t { Script, Constructor, Body, Event };
struct Var;

// A constructor's methods in declaration order: each KFL_METHOD appends its own entry during
// static initialisation, which runs in declaration order within a translation unit; the
// constructor binds the list. Constant-initialised, so it exists before any entry is made.
struct MethodEntry;
struct MethodList {
  MethodEntry* first = nullptr;
  MethodEntry* last = nullptr;
  int32_t count = 0;
};
struct MethodEntry {
  MethodEntry(MethodList& list, const Var& name, ScriptFunction function);
  const Var& name;
  ScriptFunction function;
  MethodEntry* next = nullptr;
};
template <class Constructor>
inline constinit MethodList method_list{};

// A script file's top-level functions and constructors in declaration order, each with its
// declaration line: the file's body binds them to globals of their names.
struct GlobalEntry;
struct GlobalList {
  GlobalEntry* first = nullptr;
  GlobalEntry* last = nullptr;
};
struct GlobalEntry {
  GlobalEntry(GlobalList& list, const Var& name, ScriptFunction function, Kind kind, int32_t line);
  const Var& name;
  ScriptFunction function;
  Kind kind;
  int32_t line;
  GlobalEntry* next = nullptr;
};
template <class File>
inline constinit GlobalList global_list{};

// One compiled function: its name record (index 100000 + script number once loaded), its
// kind, and the bound flag of its methods or static initialisers.
struct Code {
  Code(const char* name, ScriptFunction function, Kind kind, const MethodList* methods = nullptr);
  Code(const char* name, EventFunction function);
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  const char* name() const { return record.m_name; }
  // GetFunctionStatics of this function's record, asked once per index and cache generation:
  // the answer never changes until the cache is emptied.
  ZQObjectBase* statics() {
    if (staticsGeneration != g_FunctionStaticsGeneration || staticsIndex != record.m_index) {
      staticsOf = GetFunctionStatics(record.m_index);
      staticsIndex = record.m_index;
      staticsGeneration = g_FunctionStaticsGeneration;
    }
    return staticsOf;
  }

  // Bound in the statics of this run: a new run empties the statics, which binds afresh.
  bool is_bound() const { return bound && boundGeneration == g_FunctionStaticsGeneration; }
  void set_bound() {
    bound = true;
    boundGeneration = g_FunctionStaticsGeneration;
  }

  FunctionRefRecord record;
  Kind kind;
  bool bound = false;
  uint32_t boundGeneration = 0;
  int32_t depth = 0;         // runs of this function inside one another, for kfl::Depth
  bool depth_ended = false;  // past its bound: every nested run returns until the outermost ends
  ZQObjectBase* staticsOf = nullptr;
  int32_t staticsIndex = 0;
  uint32_t staticsGeneration = 0;  // never a live generation: the first call asks
  ScriptFunction script = nullptr;
  EventFunction event = nullptr;
  const MethodList* methods = nullptr;  // a constructor's, bound by Frame::bind_methods()
  const CCompiledRegistration* registration = nullptr;  // its slot names it in profiles
  Code* next = nullptr;
};
// Every compiled function of the program, newest first.
Code* Code_First();
// Every bound flag back to false (tests start from a fresh run).
void Code_ResetBound();

// ---------------------------------------------------------------- names
template <size_t N>
struct Lit {
  char text[N];
  constexpr Lit(const char (&s)[N]) {  // NOLINT: literal operator argument
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

// A variable name: a built-in variable below 10000, a member from 100000.
struct Var {
  explicit Var(const char* name);
  int32_t id() const { return record.m_index; }
  const char* name() const { return record.m_name; }
  FunctionRefRecord record;
  // Where the name's value lay in the shapes it was last read or written in (a hit is a
  // compare and a load).
  mutable MemberSiteCache site;
};
// A built-in (or script, by name) called by table index.
struct Fn {
  explicit Fn(const char* name);
  int32_t index() const { return record.m_index; }
  FunctionRefRecord record;
};

// A name at its use in a call: the call stores the line it was written on as the statement's
// line (__builtin_LINE is evaluated where the conversion happens, at the call). Operators,
// comparisons and conversions take theirs the same way (Operand): no statement is marked.
struct VarAt {
  VarAt(const Var& name, int32_t at = __builtin_LINE()) : var(name), line(at) {}  // NOLINT
  const Var& var;
  int32_t line;
};
struct FnAt {
  FnAt(const Fn& name, int32_t at = __builtin_LINE()) : fn(name), line(at) {}  // NOLINT
  const Fn& fn;
  int32_t line;
};

// A string constant: its record lives beside it over the literal's text, marked constant, so
// no release ever frees either; copies count on it.
struct Str {
  constexpr Str(const char* text, size_t length)
      : rec{text, 1, static_cast<int32_t>(static_cast<uint32_t>(length) | RefString::kConstantBit)}, v{} {
    v.m_pString = &rec;
    v.m_flags = 0;
    v.m_kind = VALUE_STRING;
  }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  RefString rec;
  RValue v;
};

template <Lit S>
inline Var var_name{S.text};
template <Lit S>
inline Fn fn_name{S.text};
template <Lit S>
inline constinit Str str_const{S.text, sizeof(S.text) - 1};

namespace literals {
template <Lit S>
Var& operator""_v() {
  return var_name<S>;
}
template <Lit S>
Fn& operator""_b() {
  return fn_name<S>;
}
template <Lit S>
Str& operator""_s() {
  return str_const<S>;
}
}  // namespace literals

// ---------------------------------------------------------------- values
class Value;
class Member;

// The line of the statement running now, stored into the running function's record (the top of
// the call stack) by what can report and has no frame at hand: operators, comparisons,
// conversions. Outside any record it does nothing.
void mark_line(int32_t line);

// A borrowed value: an argument, a local, a constant. Never outlives what it points at.
class Ref {
 public:
  explicit Ref(const RValue* p) : m_p(p) {}
  Ref(const Str& s) : m_p(&s.v) {}  // NOLINT
  template <AssetKind K>
  Ref(const AssetRef<K>& r) : m_p(r.raw()) {}  // NOLINT: the constant's own value
  const RValue* raw() const { return m_p; }
  uint32_t kind() const { return m_p->m_kind & kKindMask; }

 private:
  const RValue* m_p;
};

// An operand of an operator, a comparison or a conversion, with the line it is written on (as
// VarAt: the default argument is evaluated where the conversion happens, at the use). Only the
// path that can report stores the line; two reals never need it.
class Operand {
 public:
  Operand(Ref r, int32_t at = __builtin_LINE()) : m_p(r.raw()), m_line(at) {}              // NOLINT
  inline Operand(const Value& v, int32_t at = __builtin_LINE());                           // NOLINT
  Operand(const Str& s, int32_t at = __builtin_LINE()) : m_p(&s.v), m_line(at) {}          // NOLINT
  inline Operand(const Member& m, int32_t at = __builtin_LINE());                          // NOLINT
  template <AssetKind K>
  Operand(const AssetRef<K>& r, int32_t at = __builtin_LINE()) : m_p(r.raw()), m_line(at) {}  // NOLINT
  const RValue* raw() const { return m_p; }
  Ref ref() const { return Ref(m_p); }
  uint32_t kind() const { return m_p->m_kind & kKindMask; }
  bool is_real() const { return kind() == VALUE_REAL; }
  int32_t line() const { return m_line; }

 private:
  const RValue* m_p;
  int32_t m_line;
};
// A C++ number on the right of a compound assignment, with its line.
struct RealAt {
  RealAt(double d, int32_t at = __builtin_LINE()) : value(d), line(at) {}  // NOLINT
  double value;
  int32_t line;
};
struct IntAt {
  IntAt(int32_t n, int32_t at = __builtin_LINE()) : value(n), line(at) {}  // NOLINT
  int32_t value;
  int32_t line;
};

// The script operators beyond two reals, after storing the line (Operators.cpp): in place on a
// target, or on a copy of the left side.
enum class Op : uint8_t { Add, Sub, Mul, Div, Mod };
void assign_at(Op op, RValue* target, const RValue* right, int32_t line);
void assign_real_at(Op op, RValue* target, double right, int32_t line);
Value apply_at(Op op, const RValue* left, const RValue* right, int32_t line);
Value apply_real_at(Op op, const RValue* left, double right, int32_t line);
Value apply_left_at(Op op, double left, const RValue* right, int32_t line);
// ++ and -- (step 1 or -1), |= and &= ('|' or '&'), and += of an int32.
void step_at(RValue* target, int step, int32_t line);
void bitwise_at(char op, RValue* target, int32_t n, int32_t line);
Value add_int_at(const RValue* left, int32_t n, int32_t line);

inline bool both_real(const RValue* a, const RValue* b) { return ((a->m_kind | b->m_kind) & kKindMask) == VALUE_REAL; }

// Owns one value (one counted reference) and releases it on every exit.
class Value {
 public:
  Value() { RValue_SetUndefined(&m_v); }
  Value(double d) { RValue_SetReal(&m_v, d); }  // NOLINT: a C++ number is a script real
  Value(int d) { RValue_SetReal(&m_v, d); }     // NOLINT
  template <class B>
    requires(__is_same(B, bool))
  Value(B b) {  // NOLINT: only a real bool, never a pointer
    m_v.m_real = b ? 1.0 : 0.0;
    m_v.m_flags = 0;
    m_v.m_kind = VALUE_BOOL;
  }
  Value(Ref r) { RValue_CopyConstruct(&m_v, r.raw()); }  // NOLINT: a script assignment copies
  Value(const Str& s) { RValue_CopyConstruct(&m_v, &s.v); }  // NOLINT
  template <AssetKind K>
  Value(const AssetRef<K>& r) : m_v(*r.raw()) {}  // NOLINT: an asset's name is its reference
  inline Value(const Member& m);                             // NOLINT: reading the member
  Value(const Value& o) { RValue_CopyConstruct(&m_v, &o.m_v); }
  Value(Value&& o) noexcept : m_v(o.m_v) { RValue_SetUndefined(&o.m_v); }
  // A local: a fresh array (a built-in's new result never copied) dies with its last holder.
  ~Value() { RValue_DestroyLocal(&m_v); }

  Value& operator=(const Value& o) {
    RValue_AssignLocal(&m_v, &o.m_v);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      RValue_DestroyLocal(&m_v);
      m_v = o.m_v;
      RValue_SetUndefined(&o.m_v);
    }
    return *this;
  }
  Value& operator=(Ref r) {
    RValue_AssignLocal(&m_v, r.raw());
    return *this;
  }
  Value& operator=(const Str& s) { return *this = Ref(s); }
  template <AssetKind K>
  Value& operator=(const AssetRef<K>& r) {
    RValue_Destroy(&m_v);
    m_v = *r.raw();
    return *this;
  }
  inline Value& operator=(const Member& m);
  Value& operator=(double d) {
    RValue_DestroyLocal(&m_v);
    RValue_SetReal(&m_v, d);
    return *this;
  }
  Value& operator=(int d) { return *this = static_cast<double>(d); }
  template <class B>
    requires(__is_same(B, bool))
  Value& operator=(B b) {
    return *this = Value(b);
  }

  operator Ref() const { return Ref(&m_v); }  // NOLINT
  const RValue* raw() const { return &m_v; }
  RValue* raw() { return &m_v; }
  uint32_t kind() const { return m_v.m_kind & kKindMask; }
  // The value a ZQKFLException carries, or the result of a call: adopted without a copy.
  static Value Adopt(RValue& v) {
    Value out;
    out.m_v = v;
    RValue_SetUndefined(&v);
    return out;
  }

  // Reals are combined in place; every other pair goes through the operator routines.
  Value& operator+=(Operand r) {
    if (both_real(&m_v, r.raw()))
      m_v.m_real += r.raw()->m_real;
    else
      assign_at(Op::Add, &m_v, r.raw(), r.line());
    return *this;
  }
  Value& operator+=(RealAt d) {
    if (kind() == VALUE_REAL)
      m_v.m_real += d.value;
    else
      assign_real_at(Op::Add, &m_v, d.value, d.line);
    return *this;
  }
  Value& operator-=(Operand r) {
    if (both_real(&m_v, r.raw()))
      m_v.m_real -= r.raw()->m_real;
    else
      assign_at(Op::Sub, &m_v, r.raw(), r.line());
    return *this;
  }
  Value& operator-=(RealAt d) {
    if (kind() == VALUE_REAL)
      m_v.m_real -= d.value;
    else
      assign_real_at(Op::Sub, &m_v, d.value, d.line);
    return *this;
  }
  Value& operator*=(Operand r) {
    if (both_real(&m_v, r.raw()))
      m_v.m_real *= r.raw()->m_real;
    else
      assign_at(Op::Mul, &m_v, r.raw(), r.line());
    return *this;
  }
  Value& operator*=(RealAt d) {
    if (kind() == VALUE_REAL)
      m_v.m_real *= d.value;
    else
      assign_real_at(Op::Mul, &m_v, d.value, d.line);
    return *this;
  }
  Value& operator/=(Operand r) {
    assign_at(Op::Div, &m_v, r.raw(), r.line());
    return *this;
  }
  Value& operator/=(RealAt d) {
    assign_real_at(Op::Div, &m_v, d.value, d.line);
    return *this;
  }
  Value& operator%=(Operand r) {
    assign_at(Op::Mod, &m_v, r.raw(), r.line());
    return *this;
  }
  Value& operator%=(RealAt d) {
    assign_real_at(Op::Mod, &m_v, d.value, d.line);
    return *this;
  }
  Value& operator|=(IntAt n) {
    bitwise_at('|', &m_v, n.value, n.line);
    return *this;
  }
  Value& operator&=(IntAt n) {
    bitwise_at('&', &m_v, n.value, n.line);
    return *this;
  }

 private:
  RValue m_v;
};

Operand::Operand(const Value& v, int32_t at) : m_p(v.raw()), m_line(at) {}

// ++ and -- on a local or a parameter: the value with the line of the statement.
struct ValueAt {
  ValueAt(Value& v, int32_t at = __builtin_LINE()) : value(v), line(at) {}  // NOLINT
  Value& value;
  int32_t line;
};
inline Value& operator++(ValueAt v) {
  RValue* t = v.value.raw();
  if ((t->m_kind & kKindMask) == VALUE_REAL)
    t->m_real += 1;
  else
    step_at(t, 1, v.line);
  return v.value;
}
inline Value& operator--(ValueAt v) {
  RValue* t = v.value.raw();
  if ((t->m_kind & kKindMask) == VALUE_REAL)
    t->m_real -= 1;
  else
    step_at(t, -1, v.line);
  return v.value;
}
inline Value operator++(ValueAt v, int) {
  Value before(v.value);
  step_at(v.value.raw(), 1, v.line);
  return before;
}
inline Value operator--(ValueAt v, int) {
  Value before(v.value);
  step_at(v.value.raw(), -1, v.line);
  return before;
}

// Typed constructors for the kinds no C++ literal gives.
Value int32(int32_t n);
Value int64(int64_t n);
Value undefined();
// A built-in (or a script, by name) passed as a value, as the script passes `floor` to a function
// that calls it: `f.call_on(v, "foreach"_v, kfl::builtin_value("floor"_b))`. The value is the
// function's table index, a number, which a call of it runs.
inline Value builtin_value(const Fn& fn) { return Value(static_cast<double>(fn.index())); }

// Two-operand operators: two reals inline for + - *, every other pair on a copy of the left side.
inline Value operator+(Operand a, Operand b) {
  if (both_real(a.raw(), b.raw())) return Value(a.raw()->m_real + b.raw()->m_real);
  return apply_at(Op::Add, a.raw(), b.raw(), a.line());
}
inline Value operator+(Operand a, double b) {
  if (a.is_real()) return Value(a.raw()->m_real + b);
  return apply_real_at(Op::Add, a.raw(), b, a.line());
}
inline Value operator+(double a, Operand b) {
  if (b.is_real()) return Value(a + b.raw()->m_real);
  return apply_left_at(Op::Add, a, b.raw(), b.line());
}
inline Value operator-(Operand a, Operand b) {
  if (both_real(a.raw(), b.raw())) return Value(a.raw()->m_real - b.raw()->m_real);
  return apply_at(Op::Sub, a.raw(), b.raw(), a.line());
}
inline Value operator-(Operand a, double b) {
  if (a.is_real()) return Value(a.raw()->m_real - b);
  return apply_real_at(Op::Sub, a.raw(), b, a.line());
}
inline Value operator-(double a, Operand b) {
  if (b.is_real()) return Value(a - b.raw()->m_real);
  return apply_left_at(Op::Sub, a, b.raw(), b.line());
}
inline Value operator*(Operand a, Operand b) {
  if (both_real(a.raw(), b.raw())) return Value(a.raw()->m_real * b.raw()->m_real);
  return apply_at(Op::Mul, a.raw(), b.raw(), a.line());
}
inline Value operator*(Operand a, double b) {
  if (a.is_real()) return Value(a.raw()->m_real * b);
  return apply_real_at(Op::Mul, a.raw(), b, a.line());
}
inline Value operator*(double a, Operand b) {
  if (b.is_real()) return Value(a * b.raw()->m_real);
  return apply_left_at(Op::Mul, a, b.raw(), b.line());
}
inline Value operator/(Operand a, Operand b) { return apply_at(Op::Div, a.raw(), b.raw(), a.line()); }
inline Value operator/(Operand a, double b) { return apply_real_at(Op::Div, a.raw(), b, a.line()); }
inline Value operator/(double a, Operand b) { return apply_left_at(Op::Div, a, b.raw(), b.line()); }
inline Value operator%(Operand a, Operand b) { return apply_at(Op::Mod, a.raw(), b.raw(), a.line()); }
inline Value operator%(Operand a, double b) { return apply_real_at(Op::Mod, a.raw(), b, a.line()); }
inline Value operator%(double a, Operand b) { return apply_left_at(Op::Mod, a, b.raw(), b.line()); }
// A real is negated, so that -0 comes out of 0 as in the scripts; other kinds are taken from 0.
inline Value operator-(Operand a) {
  return a.is_real() ? Value(-a.raw()->m_real) : apply_left_at(Op::Sub, 0.0, a.raw(), a.line());
}
// += with an int32 on the right keeps the integer rules (x + 1 with a C++ literal is real).
inline Value add_int(Operand a, int32_t n) { return add_int_at(a.raw(), n, a.line()); }

// Comparisons with the comparison epsilon; a pair other than two reals stores the line first.
enum class Cmp : uint8_t { Eq, Lt, Le, Gt, Ge };
inline bool compare_values(Cmp c, const RValue* a, const RValue* b) {
  switch (c) {
    case Cmp::Eq: return Value_Equal(a, b);
    case Cmp::Lt: return Value_Less(a, b);
    case Cmp::Le: return Value_LessEqual(a, b);
    case Cmp::Gt: return Value_Greater(a, b);
    case Cmp::Ge: return Value_GreaterEqual(a, b);
  }
  return false;
}
bool compare_at(Cmp c, const RValue* a, const RValue* b, int32_t line);
inline bool compare(Cmp c, const RValue* a, const RValue* b, int32_t line) {
  return both_real(a, b) ? compare_values(c, a, b) : compare_at(c, a, b, line);
}
inline bool compare(Cmp c, const RValue* a, double b, int32_t line) {
  RValue r;
  RValue_SetReal(&r, b);
  return compare(c, a, &r, line);
}
inline bool eq(Operand a, Operand b) { return compare(Cmp::Eq, a.raw(), b.raw(), a.line()); }
inline bool ne(Operand a, Operand b) { return !compare(Cmp::Eq, a.raw(), b.raw(), a.line()); }
inline bool lt(Operand a, Operand b) { return compare(Cmp::Lt, a.raw(), b.raw(), a.line()); }
inline bool le(Operand a, Operand b) { return compare(Cmp::Le, a.raw(), b.raw(), a.line()); }
inline bool gt(Operand a, Operand b) { return compare(Cmp::Gt, a.raw(), b.raw(), a.line()); }
inline bool ge(Operand a, Operand b) { return compare(Cmp::Ge, a.raw(), b.raw(), a.line()); }
inline bool eq(Operand a, double b) { return compare(Cmp::Eq, a.raw(), b, a.line()); }
inline bool ne(Operand a, double b) { return !compare(Cmp::Eq, a.raw(), b, a.line()); }
inline bool lt(Operand a, double b) { return compare(Cmp::Lt, a.raw(), b, a.line()); }
inline bool le(Operand a, double b) { return compare(Cmp::Le, a.raw(), b, a.line()); }
inline bool gt(Operand a, double b) { return compare(Cmp::Gt, a.raw(), b, a.line()); }
inline bool ge(Operand a, double b) { return compare(Cmp::Ge, a.raw(), b, a.line()); }
// `room == rm_island`: against the reference, not its index as a number.
template <AssetKind K>
bool eq(Operand a, const AssetRef<K>& b) {
  return compare(Cmp::Eq, a.raw(), b.raw(), a.line());
}
template <AssetKind K>
bool ne(Operand a, const AssetRef<K>& b) {
  return !compare(Cmp::Eq, a.raw(), b.raw(), a.line());
}

// The truth test (errors for arrays and unset values), and the undefined test.
bool truthy_other(Operand v);
inline bool truthy(Operand v) {
  return v.kind() == VALUE_REAL || v.kind() == VALUE_BOOL ? v.raw()->m_real > 0.5 : truthy_other(v);
}
inline bool is_undefined(Operand v) { return v.kind() == VALUE_UNDEFINED; }
double real_other(Operand v);
inline double real(Operand v) { return v.is_real() ? v.raw()->m_real : real_other(v); }
int32_t to_int(Operand v);
// Text of a string value ("" for other kinds); valid while the value lives.
const char* text(Operand v);

// Array element for reading (a copy), and writing into a local array.
Value at(Operand array, int32_t index);
void set_at(Value& array, int32_t index, Operand value);
// The direct array read (as `array_get`: "array_get :: Index [%d] out of range [%d]"; a value
// that is no array reads undefined), with the write in FrameBase::set_direct.
Value get_direct(Operand array, int32_t index);

// ---------------------------------------------------------------- calls

// One argument of a call: a borrowed value, or a number made into one.
class Arg {
 public:
  inline Arg(const Member& m);  // NOLINT: the member as read, kept by the proxy for the call
  Arg(Ref r) : m_p(const_cast<RValue*>(r.raw())) {}  // NOLINT
  Arg(const Value& v) : Arg(Ref(v)) {}               // NOLINT
  Arg(const Str& s) : Arg(Ref(s)) {}                 // NOLINT
  template <AssetKind K>
  Arg(const AssetRef<K>& r) : m_own(*r.raw()), m_p(&m_own) {}         // NOLINT
  Arg(double d) : m_own(), m_p(&m_own) { RValue_SetReal(&m_own, d); }  // NOLINT
  Arg(int d) : Arg(static_cast<double>(d)) {}                         // NOLINT
  template <class B>
    requires(__is_same(B, bool))
  Arg(B b) : m_own(), m_p(&m_own) {  // NOLINT
    m_own.m_real = b ? 1.0 : 0.0;
    m_own.m_flags = 0;
    m_own.m_kind = VALUE_BOOL;
  }
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  RValue* ptr() const { return m_p; }

 private:
  // The value of a number or an asset made into an argument. A borrowed argument leaves it as
  // the stack held it: nothing reads it, and every call's argument list would store it again.
  union {
    RValue m_own;
  };
  RValue* m_p;
};

// The first element of an array literal, with the literal's line.
struct ElementAt : Arg {
  ElementAt(Ref r, int32_t at = __builtin_LINE()) : Arg(r), line(at) {}                 // NOLINT
  ElementAt(const Value& v, int32_t at = __builtin_LINE()) : Arg(v), line(at) {}        // NOLINT
  ElementAt(const Str& s, int32_t at = __builtin_LINE()) : Arg(s), line(at) {}          // NOLINT
  ElementAt(const Member& m, int32_t at = __builtin_LINE()) : Arg(m), line(at) {}       // NOLINT
  ElementAt(double d, int32_t at = __builtin_LINE()) : Arg(d), line(at) {}              // NOLINT
  ElementAt(int d, int32_t at = __builtin_LINE()) : Arg(d), line(at) {}                 // NOLINT
  template <class B>
    requires(__is_same(B, bool))
  ElementAt(B b, int32_t at = __builtin_LINE()) : Arg(b), line(at) {}  // NOLINT
  int32_t line;
};

// The direct array write into the array a value holds (as `array_set`): every holder of the
// array sees it, the array grows to the index; a value that is no array reports
// "array_set :: argument 0 is not an array".
void set_direct(Operand array, int32_t index, const Arg& value);

using Args_ = std::initializer_list<RValue*>;
Value Call_Builtin(CInstance* self, CInstance* other, const Fn& fn, int argc, RValue** argv);
Value Call_Method(CInstance* self, CInstance* other, Ref callee, int argc, RValue** argv);
Value Call_Script(CInstance* self, CInstance* other, ScriptFunction fn, int argc, RValue** argv);

template <class... A>
struct ArgList {
  explicit ArgList(const A&... a) : args{Arg(a)...} {
    for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = args[i].ptr();
  }
  Arg args[sizeof...(A)];
  RValue* ptrs[sizeof...(A)];
  int count() const { return static_cast<int>(sizeof...(A)); }
};
template <>
struct ArgList<> {
  RValue** ptrs = nullptr;
  int count() const { return 0; }
};

// What a call runs, with the line of the call (see VarAt).
struct CalleeAt {
  CalleeAt(Ref r, int32_t at = __builtin_LINE()) : callee(r), line(at) {}           // NOLINT
  CalleeAt(const Value& v, int32_t at = __builtin_LINE()) : callee(v), line(at) {}  // NOLINT
  inline CalleeAt(const Member& m, int32_t at = __builtin_LINE());                   // NOLINT
  Ref callee;
  int32_t line;
};
struct ScriptAt {
  ScriptAt(ScriptFunction f, int32_t at = __builtin_LINE()) : fn(f), line(at) {}  // NOLINT
  ScriptFunction fn;
  int32_t line;
};
struct CodeAt {
  CodeAt(const Code& c, int32_t at = __builtin_LINE()) : code(c), line(at) {}  // NOLINT
  const Code& code;
  int32_t line;
};

// ---------------------------------------------------------------- frames
class Frame;
class FrameBase;

// The line of a call that passes nothing (`f.array()`): made only by its default, so no argument
// converts into it.
enum class NoArgument {};
struct EmptyAt {
  EmptyAt(NoArgument = {}, int32_t at = __builtin_LINE()) : line(at) {}  // NOLINT
  int32_t line;
};

// A member of self or of another target, as the script names it: `x` is `f["x"_v]`,
// `x += a` is `f["x"_v] += a[0];`, `other.x += 3` is `f.of(other, "x"_v) += 3.0;` (a plain
// `other.x = 3` is `f.set(other, "x"_v, 3.0);`). Read where a value is taken (a kfl::Value, an
// operand, a call's argument: the read is kept by the proxy, which lives to the end of the
// statement). A compound assignment reads the member, applies the script operator to the copy
// and writes the result back, so an operator error leaves the member as it was.
class Member {
 public:
  Member(const FrameBase& f, CInstance* object, const Var& v) : m_f(f), m_object(object), m_target(nullptr), m_var(v) {}
  Member(const FrameBase& f, Ref target, const Var& v) : m_f(f), m_object(nullptr), m_target(target.raw()), m_var(v) {}
  // A copy reads for itself.
  Member(const Member& o) : m_f(o.m_f), m_object(o.m_object), m_target(o.m_target), m_var(o.m_var) {}
  ~Member() {
    if (m_read) RValue_Destroy(&m_value);
  }
  inline Value read() const;
  // The member as read once for this statement (a plain value slot, so that the inlined read
  // and release fold as a Value's do).
  const RValue* raw() const {
    if (!m_read) {
      Value v = read();
      m_value = *v.raw();
      RValue_SetUndefined(v.raw());
      m_read = true;
    }
    return &m_value;
  }
  operator Ref() const { return Ref(raw()); }  // NOLINT: reading the member
  uint32_t kind() const { return raw()->m_kind & kKindMask; }
  const Member& operator=(const Arg& value) const {
    write(value);
    return *this;
  }
  const Member& operator=(const Member& o) const {  // NOLINT: a member copied into a member
    Value v = o.read();
    return *this = v;
  }
  const Member& operator+=(Operand r) const { return update([&](Value& v) { v += r; }); }
  const Member& operator+=(RealAt r) const { return update([&](Value& v) { v += r; }); }
  const Member& operator-=(Operand r) const { return update([&](Value& v) { v -= r; }); }
  const Member& operator-=(RealAt r) const { return update([&](Value& v) { v -= r; }); }
  const Member& operator*=(Operand r) const { return update([&](Value& v) { v *= r; }); }
  const Member& operator*=(RealAt r) const { return update([&](Value& v) { v *= r; }); }
  const Member& operator/=(Operand r) const { return update([&](Value& v) { v /= r; }); }
  const Member& operator/=(RealAt r) const { return update([&](Value& v) { v /= r; }); }
  const Member& operator%=(Operand r) const { return update([&](Value& v) { v %= r; }); }
  const Member& operator%=(RealAt r) const { return update([&](Value& v) { v %= r; }); }
  const Member& operator|=(IntAt n) const { return update([&](Value& v) { v |= n; }); }
  const Member& operator&=(IntAt n) const { return update([&](Value& v) { v &= n; }); }
  // The line was stored when the proxy was made (operator[]), the statement's own.
  inline const Member& operator++() const;
  inline const Member& operator--() const;

 private:
  template <class F>
  const Member& update(F apply) const {
    Value v = read();
    apply(v);
    return *this = v;
  }
  inline void write(const Arg& value) const;
  const FrameBase& m_f;
  CInstance* m_object;
  const RValue* m_target;
  const Var& m_var;
  mutable RValue m_value;
  mutable bool m_read = false;
};

Operand::Operand(const Member& m, int32_t at) : m_p(m.raw()), m_line(at) {}
Value::Value(const Member& m) : Value(m.read()) {}
Value& Value::operator=(const Member& m) { return *this = m.read(); }
Arg::Arg(const Member& m) : Arg(Ref(m.raw())) {}
CalleeAt::CalleeAt(const Member& m, int32_t at) : callee(m.raw()), line(at) {}

// Method tables of constructors: {name, compiled method} in binding order.
struct Method {
  const Var& name;
  ScriptFunction function;
};

// The common part of every frame: call-stack record, saved array owner, self and other.
class FrameBase {
 public:
  FrameBase(const Code& code, CInstance*& self, CInstance*& other)
      : m_self(self), m_other(other), m_profiled(Profiler_IsActive() && code.registration->m_slot >= 0) {
    ArrayOwner_Save(&m_owner);
    StackTrace_Push(&m_record, code.record.m_name, 0);
    g_pCurrentArrayOwner = reinterpret_cast<ZQObjectBase*>(self);
    if (m_profiled) Profiler::Push(kProfileCode, static_cast<uint32_t>(code.registration->m_slot));
  }
  ~FrameBase() {
    if (m_profiled) Profiler::Pop();
    StackTrace_Pop(&m_record);
    ArrayOwner_Restore(&m_owner);
  }
  FrameBase(const FrameBase&) = delete;
  FrameBase& operator=(const FrameBase&) = delete;

  // The source line of the statement about to run, for a helper handed its caller's line.
  void at(int32_t line) { m_record.m_line = line; }
  int32_t line() const { return m_record.m_line; }
  CInstance*& self() { return m_self; }
  CInstance*& other() { return m_other; }

  // Members of an object (self, other, a struct or instance value) and of other targets.
  Value get(CInstance* object, VarAt v) const {
    mark(v.line);
    return Get(object, v.var);
  }
  Value get(Ref target, VarAt v) const {
    mark(v.line);
    return Get(target, v.var);
  }
  void set(CInstance* object, VarAt v, const Arg& value) const {
    mark(v.line);
    Set(object, v.var, value);
  }
  void set(Ref target, VarAt v, const Arg& value) const {
    mark(v.line);
    Set(target, v.var, value);
  }
  // The script's own words for members: `x` (of self) and `target.x`, to read, assign and
  // compound-assign (see Member).
  Member operator[](VarAt v) const {
    mark(v.line);
    return Member(*this, m_self, v.var);
  }
  Member of(CInstance* object, VarAt v) const {
    mark(v.line);
    return Member(*this, object, v.var);
  }
  Member of(Ref target, VarAt v) const {
    mark(v.line);
    return Member(*this, target, v.var);
  }
  Value global(VarAt v) const {
    mark(v.line);
    return Global(v.var);
  }
  // `global.name` of a controller the script cannot do without: an unset one is the runtime's
  // own error, naming the variable as the byte code names it.
  Value global_set_before(VarAt v) const {
    mark(v.line);
    return GlobalSetBefore(v.var);
  }
  // A game-wide built-in variable (current_time, room_speed, delta_time): the same whatever
  // self is, so a struct's method and a script called on the global object read it too.
  Value game_variable(VarAt v) const {
    mark(v.line);
    return GameVariable(v.var);
  }
  // Writes a game-wide built-in variable (keyboard_lastchar) whatever self is, as the scripts'
  // assignment to it does from a struct's method.
  void set_game_variable(VarAt v, const Arg& value) const {
    mark(v.line);
    SetGameVariable(v.var, value);
  }
  void set_global(VarAt v, const Arg& value) const {
    mark(v.line);
    SetGlobal(v.var, value);
  }
  // `target.name[index]`: an element of an array member, read from and written through the
  // member's own slot, or of a built-in array variable (alarm, view_camera, ...), which the
  // runner reads and writes at that index.
  Value get_elem(CInstance* object, VarAt v, int32_t index) const {
    mark(v.line);
    return GetElem(object, v.var, index);
  }
  Value get_elem(Ref target, VarAt v, int32_t index) const {
    mark(v.line);
    return GetElem(target, v.var, index);
  }
  void set_elem(CInstance* object, VarAt v, int32_t index, const Arg& value) const {
    mark(v.line);
    SetElem(object, v.var, index, value);
  }
  void set_elem(Ref target, VarAt v, int32_t index, const Arg& value) const {
    mark(v.line);
    SetElem(target, v.var, index, value);
  }
  // The same with the direct array write: grows the array, a negative index reports
  // "array_set :: variable Index [%d] out of range [%d]".
  void set_direct(CInstance* object, VarAt v, int32_t index, const Arg& value) const {
    mark(v.line);
    SetDirect(object, v.var, index, value);
  }

  template <class... A>
  Value builtin(FnAt fn, const A&... args) const {
    ArgList<A...> l(args...);
    mark(fn.line);
    return Call_Builtin(m_self, m_other, fn.fn, l.count(), l.ptrs);
  }
  // A method value or a script held in a value, with this self.
  template <class... A>
  Value call(CalleeAt callee, const A&... args) const {
    ArgList<A...> l(args...);
    mark(callee.line);
    return Call_Method(m_self, m_other, callee.callee, l.count(), l.ptrs);
  }
  // A method of an object, looked up now (so an override wins), run with the object as self.
  template <class... A>
  Value call_on(CInstance* object, VarAt method, const A&... args) const {
    mark(method.line);
    Value callee = Get(object, method.var);
    ArgList<A...> l(args...);
    return Call_Method(object, m_other, callee, l.count(), l.ptrs);
  }
  template <class... A>
  Value call_on(Ref object, VarAt method, const A&... args) const {
    mark(method.line);
    Value callee = Get(object, method.var);
    ArgList<A...> l(args...);
    return Call_Method(ObjectOf(object), m_other, callee, l.count(), l.ptrs);
  }
  // A compiled script known when compiling.
  template <class... A>
  Value script(ScriptAt fn, const A&... args) const {
    ArgList<A...> l(args...);
    mark(fn.line);
    return Call_Script(m_self, m_other, fn.fn, l.count(), l.ptrs);
  }
  // new: a constructor's struct (the constructor's code record names it).
  template <class... A>
  Value make(CodeAt constructor, const A&... args) const {
    ArgList<double, A...> l(static_cast<double>(constructor.code.record.m_index), args...);
    mark(constructor.line);
    return Call_Builtin(m_self, m_other, NewObjectFn(), l.count(), l.ptrs);
  }
  // new on a constructor held in a value (a method value or a script index).
  template <class... A>
  Value make(CalleeAt constructor, const A&... args) const {
    ArgList<Ref, A...> l(constructor.callee, args...);
    mark(constructor.line);
    return Call_Builtin(m_self, m_other, NewObjectFn(), l.count(), l.ptrs);
  }
  // An array literal; its arrays carry an owner of their own (this call site, told apart by
  // its line, which the first element carries: an empty literal takes it from an EmptyAt,
  // which no element converts to).
  template <class... A>
  Value array(const ElementAt& first, const A&... rest) {
    ArgList<Ref, A...> l(Ref(first.ptr()), rest...);
    return NewArray(first.line, l.count(), l.ptrs);
  }
  Value array(EmptyAt at = {}) { return NewArray(at.line, 0, nullptr); }
  // self as a value (what methods that return self answer).
  Value self_value() const;
  // A local function declared in this function: a method value of it, bound to self.
  Value local_function(ScriptFunction function) const;
  // The member of a struct or instance by a member id taken from another object (walks over
  // members): undefined when it has none, as variable_struct_get answers.
  Value get_by_id(Ref structValue, int32_t id) const;

 protected:
  friend class Member;
  void mark(int32_t line) const { m_record.m_line = line; }
  Value Get(CInstance* object, const Var& v) const;
  Value Get(Ref target, const Var& v) const;
  void Set(CInstance* object, const Var& v, const Arg& value) const;
  void Set(Ref target, const Var& v, const Arg& value) const;
  Value Global(const Var& v) const;
  Value GlobalSetBefore(const Var& v) const;
  Value GameVariable(const Var& v) const;
  void SetGameVariable(const Var& v, const Arg& value) const;
  void SetGlobal(const Var& v, const Arg& value) const;
  Value GetElem(CInstance* object, const Var& v, int32_t index) const;
  Value GetElem(Ref target, const Var& v, int32_t index) const;
  void SetElem(CInstance* object, const Var& v, int32_t index, const Arg& value) const;
  void SetElem(Ref target, const Var& v, int32_t index, const Arg& value) const;
  void SetDirect(CInstance* object, const Var& v, int32_t index, const Arg& value) const;
  static Fn& NewObjectFn();
  static Fn& NewArrayFn();
  static CInstance* ObjectOf(Ref v);
  ZQObjectBase* SiteOwner() const;
  Value NewArray(int32_t line, int argc, RValue** argv);

  mutable CallStackRecord m_record;  // its line is the statement's, stored by const calls too
  ZQObjectBase* m_owner;
  CInstance*& m_self;
  CInstance*& m_other;
  bool m_profiled;  // pushed a profiler section: a profiled frame was running when it began
};

const Member& Member::operator++() const { return update([&](Value& v) { ++ValueAt(v, m_f.line()); }); }
const Member& Member::operator--() const { return update([&](Value& v) { --ValueAt(v, m_f.line()); }); }
Value Member::read() const { return m_target ? m_f.Get(Ref(m_target), m_var) : m_f.Get(m_object, m_var); }
void Member::write(const Arg& value) const {
  if (m_target)
    m_f.Set(Ref(m_target), m_var, value);
  else
    m_f.Set(m_object, m_var, value);
}

// Script functions, methods, constructors, anonymous and struct-literal functions.
class Frame : public FrameBase {
 public:
  Frame(Code& code, CInstance*& self, CInstance*& other, RValue* result)
      : FrameBase(code, self, other), m_code(code), m_result(result) {
    RValue_Destroy(result);
    RValue_SetUndefined(result);
    m_statics = code.statics();
  }

  RValue* ret() { return m_result; }
  RValue* ret(Value v) {
    RValue_Destroy(m_result);
    *m_result = *v.raw();
    RValue_SetUndefined(v.raw());
    return m_result;
  }
  // return self;
  RValue* ret_self() { return ret(self_value()); }
  ZQObjectBase* statics() const { return m_statics; }
  Code& code() const { return m_code; }

  // Constructors: self's prototype becomes this function's statics.
  void set_prototype_to_statics() const;
  // Binds the constructor's methods (its KFL_METHODs, in declaration order) into the statics on
  // the first construction only; the bound flag is set once every method is bound.
  void bind_methods(int32_t at = __builtin_LINE());
  // The same from a table of {name, method} (files not yet in the KFL_METHOD form).
  void bind_methods(std::initializer_list<Method> methods, int32_t at = __builtin_LINE());
  template <size_t N>
  void bind_methods(const Method (&methods)[N], int32_t at = __builtin_LINE()) {
    mark(at);
    BindMethods(methods, N);
  }
  // A child constructor, after running its parent's constructor on self: links self -> child
  // statics -> parent statics and names the class the first time, sets the prototype always.
  void inherit();
  // Static variables: true while the initialisers must run (first run); then mark_bound().
  bool first_run() const { return !m_code.is_bound(); }
  void mark_bound() { m_code.set_bound(); }
  Value get_static(const Var& v) const;
  void set_static(const Var& v, const Arg& value) const;
  // A struct literal of this function: `slot` is its ___struct___<n> name.
  template <class... A>
  Value literal(CodeAt literalFunction, const Var& slot, const A&... values) const {
    mark(literalFunction.line);
    Value method = LiteralMethod(literalFunction.code, slot);
    ArgList<Value, A...> l(method, values...);
    return Call_Builtin(m_self, m_other, NewObjectFn(), l.count(), l.ptrs);
  }
  // In a struct-literal function: each member from the argument at its position.
  template <class... V>
  void fields(int argc, RValue** argv, const V&... names) const {
    if constexpr (sizeof...(V) > 0) {
      const Var* list[] = {&names...};
      Fields(argc, argv, list, sizeof...(V));
    }
  }

 private:
  [[gnu::cold]] void BindMethods(const Method* methods, size_t count);
  [[gnu::cold]] void BindList(const MethodList& methods);
  void BindMethod(const Var& name, ScriptFunction function) const;
  void Fields(int argc, RValue** argv, const Var* const* names, size_t count) const;
  Value LiteralMethod(const Code& literalFunction, const Var& slot) const;

  Code& m_code;
  RValue* m_result;
  ZQObjectBase* m_statics;
};

// ---------------------------------------------------------------- other frames and arguments

// Script-file bodies: no statics; bind_global puts each top-level function into a global.
class BodyFrame : public FrameBase {
 public:
  BodyFrame(Code& code, CInstance*& self, CInstance*& other, RValue* result)
      : FrameBase(code, self, other), m_result(result) {
    RValue_Destroy(result);
    RValue_SetUndefined(result);
  }
  RValue* ret() { return m_result; }
  enum Binding { Bound, Unbound };
  void bind_global(const Var& name, ScriptFunction function, Binding binding) const;
  // Every top-level function of the file, in declaration order, each after storing its
  // declaration line: scripts bound to the global object, constructors unbound.
  [[gnu::cold]] void bind_globals(const GlobalList& globals);

 private:
  RValue* m_result;
};

// Object events, room creation code, timeline moments.
class EventFrame : public FrameBase {
 public:
  EventFrame(Code& code, CInstance*& self, CInstance*& other) : FrameBase(code, self, other) {}
};

// Arguments read as the caller passed them; past argc they read as undefined.
class Args {
 public:
  Args(int argc, RValue** argv) : m_argc(argc), m_argv(argv) {}
  Ref operator[](int i) const { return Ref(i >= 0 && i < m_argc ? m_argv[i] : &g_ScriptUndefinedArgument); }
  int count() const { return m_argc; }

 private:
  int m_argc;
  RValue** m_argv;
};

// The arguments of a function that writes its parameters: counted copies, at least
// `declared` of them, released on every exit; up to 16 without an allocation.
class ArgFrame {
 public:
  ArgFrame(int argc, RValue** argv, int declared);
  ~ArgFrame();
  ArgFrame(const ArgFrame&) = delete;
  ArgFrame& operator=(const ArgFrame&) = delete;
  Value& operator[](int i) { return m_values[i]; }
  const Value& operator[](int i) const { return m_values[i]; }
  int count() const { return m_count; }
  // A parameter's default, taken when it arrives undefined (left out or passed so):
  // `a.default_to(1, 1.0);`. A default with effects is made only when taken:
  // `a.default_to(2, [&] { return f.array(); });`.
  template <class D>
  void default_to(int i, const D& value) {
    if (!is_undefined(m_values[i])) return;
    if constexpr (requires { value(); })
      m_values[i] = value();
    else
      m_values[i] = value;
  }

 private:
  static constexpr int kInline = 16;
  int m_count;
  Value* m_values;
  alignas(Value) unsigned char m_inline[kInline * sizeof(RValue)];
};

// ---------------------------------------------------------------- with, try and depth

// `for (kfl::With w(f, target); w.next();) { ... }`: self runs through the target's objects;
// self and other come back on every exit from the loop.
class With {
 public:
  With(FrameBase& f, Operand target);
  ~With();
  With(const With&) = delete;
  With& operator=(const With&) = delete;
  bool next();

 private:
  struct Iterator {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;
    CInstance** cursor;
  } m_it;
  FrameBase& m_f;
  int32_t m_count;
  bool m_started = false;
};

// Taken on entering a try block, which stores its line: the owner stack, put back when a script
// exception is caught.
//   kfl::Try t;
//   try { ... } catch (const ZQKFLException& ex) { kfl::Value e = t.caught(ex); ... }
class Try {
 public:
  Try(int32_t at = __builtin_LINE());  // NOLINT: `kfl::Try t;` takes its line
  ~Try();
  Try(const Try&) = delete;
  Try& operator=(const Try&) = delete;
  Value caught(const ZQKFLException& ex);

 private:
  static constexpr int kInline = 16;
  ZQObjectBase** m_items;
  int m_count;
  ZQObjectBase* m_inline[kInline];
};

// throw value;
[[noreturn, gnu::cold]] void throw_value(Operand v);

// Whether a value is a method value of this compiled function (an override check: a method
// looked up by name that is still the family's own).
bool is_method_of(Ref v, ScriptFunction function);

// The own members of an object as they are now, in its member table's order (the order of
// struct_get_names): a walk over a struct's members that builds no names array. Members are
// written back in place; the walk must not add or remove members of the object.
//   for (kfl::OwnMembers m(self); ... i < m.count(); ++i) m.set(i, m[i] + 1.0);
class OwnMembers {
 public:
  explicit OwnMembers(CInstance* object);
  ~OwnMembers();
  OwnMembers(const OwnMembers&) = delete;
  OwnMembers& operator=(const OwnMembers&) = delete;
  int count() const { return m_count; }
  int32_t id(int i) const { return m_items[i].id; }
  Ref operator[](int i) const { return Ref(m_items[i].slot); }
  void set(int i, Ref value) const {
    RValue* slot = m_items[i].slot;
    if (((slot->m_kind | value.raw()->m_kind) & kKindMask) == VALUE_REAL)
      slot->m_real = value.raw()->m_real;
    else
      SetOther(slot, value);
  }

 private:
  struct Item {
    int32_t id;
    RValue* slot;
  };
  void SetOther(RValue* slot, Ref value) const;
  static constexpr int kInline = 8;
  ZQObjectBase* m_object;
  Item* m_items;
  int m_count = 0;
  Item m_inline[kInline];
};

// A bound on a recursive function's nesting, taken first in its body: past `limit` runs of the
// function inside one another it reports "<what> :: nested deeper than <limit> levels" as a
// runtime error, and the function then returns at once (data that contains itself). Where
// errors do not throw, every run nested in the outermost one returns at once after the report,
// so data that reaches itself many ways is not walked over and over.
//   kfl::Depth depth(code, 512, "ArrayList.clone_deep");
//   if (depth.exceeded()) return f.ret();
class Depth {
 public:
  Depth(Code& code, int32_t limit, const char* what, int32_t at = __builtin_LINE());
  ~Depth() {
    if (!m_exceeded && --m_code.depth == 0) m_code.depth_ended = false;
  }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
  bool exceeded() const { return m_exceeded; }

 private:
  Code& m_code;
  bool m_exceeded = false;
};

}  // namespace kfl

using namespace kfl::literals;  // NOLINT: every script names things by literal

// ---------------------------------------------------------------- registration

// Compiled functions register themselves. The body sees `code` (its record), self, other,
// result, argc and argv. `id` is the C++ name, `text` the record's name (what traces, errors and
// the data file show); `attr` marks cold functions; the rest is passed to the record.
#define KFL_PROLOGUE_(id, text, kind, attr, ...)                                                          \
  RValue* id(CInstance* self, CInstance* other, RValue* result, int argc, RValue** argv);                  \
  attr static RValue* id##_kfl(::kfl::Code& code, CInstance* self, CInstance* other, RValue* result,       \
                               int argc, RValue** argv);                                                   \
  ::kfl::Code id##_code(text, id, kind __VA_OPT__(, ) __VA_ARGS__);                                        \
  RValue* id(CInstance* self, CInstance* other, RValue* result, int argc, RValue** argv) {                 \
    return id##_kfl(id##_code, self, other, result, argc, argv);                                           \
  }
#define KFL_HEAD_(id, attr)                                                                        \
  attr static RValue* id##_kfl([[maybe_unused]] ::kfl::Code& code, [[maybe_unused]] CInstance* self, \
                               [[maybe_unused]] CInstance* other, [[maybe_unused]] RValue* result,   \
                               [[maybe_unused]] int argc, [[maybe_unused]] RValue** argv)
#define KFL_DEFINE_AS_(id, text, kind, attr, ...) \
  KFL_PROLOGUE_(id, text, kind, attr __VA_OPT__(, ) __VA_ARGS__) \
  KFL_HEAD_(id, attr)
#define KFL_DEFINE_(name, kind) KFL_DEFINE_AS_(name, #name, kind, )

// The record names the game's compiler gives, built from their pieces.
#define KFL_ANON_NAME_(ctor, file, n) \
  "kfl_Script_anon_" #ctor "_kfl_GlobalScript_" #file "_" #n "_" #ctor "_kfl_GlobalScript_" #file
#define KFL_METHODS_(ctor) ::kfl::method_list<struct kfl_methods_##ctor>
#define KFL_GLOBALS_(file) ::kfl::global_list<struct kfl_globals_##file>

// A method of a constructor of a script file, with its number (game/README.md, "Numbers"):
//   KFL_METHOD(ArrayList, ArrayList, push, 153195) { ... }   // ArrayList.push
// defines ArrayList_push, named kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_153195_...,
// and appends it to ArrayList's methods: the order of the file is the binding order.
#define KFL_METHOD_AS_(ctor, file, method, n, attr)                                               \
  KFL_PROLOGUE_(ctor##_##method, KFL_ANON_NAME_(ctor, file, n), ::kfl::Kind::Script, attr)        \
  static ::kfl::MethodEntry ctor##_##method##_entry(KFL_METHODS_(ctor), ::kfl::var_name<#method>, \
                                                    ctor##_##method);                             \
  KFL_HEAD_(ctor##_##method, attr)
#define KFL_METHOD(ctor, file, method, n) KFL_METHOD_AS_(ctor, file, method, n, )
// A method that runs off the hot path (debug texts): compiled for size, kept out of the way.
#define KFL_METHOD_COLD(ctor, file, method, n) KFL_METHOD_AS_(ctor, file, method, n, [[gnu::cold]])
// An anonymous function declared inside a constructor or method and not bound as a method (a
// local function, a callback): `id` is its C++ name, as ctor_id.
#define KFL_ANON(ctor, file, id, n) KFL_DEFINE_AS_(ctor##_##id, KFL_ANON_NAME_(ctor, file, n), ::kfl::Kind::Script, )
// A function bound as one more method of a constructor, under a name of its own: the function
// is a KFL_METHOD of this constructor under another name, or of another constructor. It takes
// its place among the constructor's KFL_METHODs in declaration order.
#define KFL_METHOD_SHARED(ctor, method, function) \
  static ::kfl::MethodEntry ctor##_##method##_entry(KFL_METHODS_(ctor), ::kfl::var_name<#method>, function)
// Local functions whose records the compiler names after the function they are declared in:
// KFL_LOCAL(script, file, name) is the named local function `name` of a script function
// (script_name); KFL_FILE_ANON(file, id, n) an anonymous function of a file's body (file_id);
// KFL_METHOD_ANON(ctor, file, method, id, n) an anonymous function declared in a method
// (ctor_method_id).
#define KFL_LOCAL(script, file, name) \
  KFL_DEFINE_AS_(script##_##name, "kfl_Script_anon_" #name "_" #script "_" #file, ::kfl::Kind::Script, )
#define KFL_FILE_ANON(file, id, n)                                                                            \
  KFL_DEFINE_AS_(file##_##id, "kfl_Script_anon_kfl_GlobalScript_" #file "_" #n "_kfl_GlobalScript_" #file, \
                 ::kfl::Kind::Script, )
#define KFL_METHOD_ANON(ctor, file, method, id, n)                                                       \
  KFL_DEFINE_AS_(ctor##_##method##_##id,                                                                 \
                 "kfl_Script_anon_" #method "_anon_" #ctor "_kfl_GlobalScript_" #file "_" #n "_" #ctor \
                 "_kfl_GlobalScript_" #file,                                                             \
                 ::kfl::Kind::Script, )
// A struct literal's function: in a constructor, or in one of its methods (its number `n`).
#define KFL_CTOR_LITERAL(ctor, file, l)                                                        \
  KFL_DEFINE_AS_(ctor##_literal_##l, "kfl_Script____struct___" #l "_" #ctor "_kfl_GlobalScript_" #file, \
                 ::kfl::Kind::Constructor, )
#define KFL_METHOD_LITERAL(ctor, file, n, l)                                                            \
  KFL_DEFINE_AS_(ctor##_literal_##l, "kfl_Script____struct___" #l "_anon_" #ctor "_kfl_GlobalScript_" #file \
                 "_" #n "_" #ctor "_kfl_GlobalScript_" #file, ::kfl::Kind::Constructor, )

// ---------------------------------------------------------------- scripts, files and events

// A script function or a constructor declared at the top of a script file: defines
// kfl_Script_<name> and appends it to the file's globals, with its declaration line.
#define KFL_GLOBAL_(name, file, kind, ...)                                                         \
  KFL_PROLOGUE_(kfl_Script_##name, "kfl_Script_" #name, kind, , __VA_ARGS__)                       \
  static ::kfl::GlobalEntry kfl_Script_##name##_global(KFL_GLOBALS_(file), ::kfl::var_name<#name>, \
                                                       kfl_Script_##name, kind, __LINE__);         \
  KFL_HEAD_(kfl_Script_##name, )
#define KFL_SCRIPT(name, file) KFL_GLOBAL_(name, file, ::kfl::Kind::Script)
// A constructor: it binds its KFL_METHODs with f.bind_methods().
#define KFL_CONSTRUCTOR(name, file) KFL_GLOBAL_(name, file, ::kfl::Kind::Constructor, &KFL_METHODS_(name))
// The body of a script file, kfl_GlobalScript_<file>: binds the file's KFL_SCRIPTs and
// KFL_CONSTRUCTORs in declaration order. Written once, at the top of the file.
#define KFL_FILE(file)                                                                                \
  struct kfl_globals_##file; /* the list's tag, declared outside the body */                        \
  KFL_DEFINE_AS_(kfl_GlobalScript_##file, "kfl_GlobalScript_" #file, ::kfl::Kind::Body, [[gnu::cold]], ) { \
    ::kfl::BodyFrame f(code, self, other, result);                                                    \
    f.bind_globals(KFL_GLOBALS_(file));                                                               \
    return f.ret();                                                                                   \
  }
// The body of a script file that runs statements of its own: they follow the macro as a block
// that sees the body's frame `f`, and run before the file's KFL_SCRIPTs and KFL_CONSTRUCTORs are
// bound (in declaration order, as KFL_FILE binds them). Written once, at the top of the file.
#define KFL_FILE_STATEMENTS(file)                                                                          \
  struct kfl_globals_##file;                                                                               \
  static void kfl_statements_##file(::kfl::BodyFrame& f);                                                  \
  KFL_DEFINE_AS_(kfl_GlobalScript_##file, "kfl_GlobalScript_" #file, ::kfl::Kind::Body, [[gnu::cold]], ) { \
    ::kfl::BodyFrame f(code, self, other, result);                                                         \
    kfl_statements_##file(f);                                                                              \
    f.bind_globals(KFL_GLOBALS_(file));                                                                    \
    return f.ret();                                                                                        \
  }                                                                                                        \
  [[gnu::cold]] static void kfl_statements_##file(::kfl::BodyFrame& f)
// A second start-up entry of a script file, kfl_GlobalScript_<n>: runs the file's body (defined
// above it) with its own self and other, drops the body's result and returns undefined.
#define KFL_FILE_ENTRY(file, n)                                                                         \
  KFL_DEFINE_AS_(kfl_GlobalScript_##n, "kfl_GlobalScript_" #n, ::kfl::Kind::Body, [[gnu::cold]], ) { \
    ::kfl::BodyFrame f(code, self, other, result);                                                    \
    f.script(kfl_GlobalScript_##file);                                                                \
    return f.ret();                                                                                   \
  }
// Another source's method or anonymous function (a KFL_METHOD or KFL_ANON), for direct calls.
#define KFL_DECLARE_METHOD(ctor, method) KFL_DECLARE(ctor##_##method)

#define KFL_FN(name) KFL_DEFINE_(name, ::kfl::Kind::Script)
#define KFL_CTOR(name) KFL_DEFINE_(name, ::kfl::Kind::Constructor)
// The function of a struct literal: `new` runs it like a constructor, so its script is one.
#define KFL_LITERAL(name) KFL_DEFINE_(name, ::kfl::Kind::Constructor)
#define KFL_BODY(name) KFL_DEFINE_(name, ::kfl::Kind::Body)
#define KFL_EVENT(name)                                                                                  \
  void name(CInstance* self, CInstance* other);                                                          \
  static void name##_kfl(::kfl::Code& code, CInstance* self, CInstance* other);                          \
  ::kfl::Code name##_code(#name, name);                                                                  \
  void name(CInstance* self, CInstance* other) { name##_kfl(name##_code, self, other); }                 \
  static void name##_kfl([[maybe_unused]] ::kfl::Code& code, [[maybe_unused]] CInstance* self, \
                         [[maybe_unused]] CInstance* other)
// Functions declared inside an object event (`Event` as in Create_0), named by the compiler
// after the event: KFL_EVENT_FUNCTION(object, Event, name) is the named function `name`
// (object_Event_name); KFL_EVENT_ANON(object, Event, id, n) an anonymous function, number n
// (object_Event_id); KFL_EVENT_LITERAL(object, Event, l) the function of its struct literal l,
// run with `make` (object_Event_literal_l).
#define KFL_EVENT_FUNCTION(object, event, name)                                                       \
  KFL_DEFINE_AS_(object##_##event##_##name, "kfl_Script_" #name "_kfl_Object_" #object "_" #event, \
                 ::kfl::Kind::Script, )
#define KFL_EVENT_ANON(object, event, id, n)                                                         \
  KFL_DEFINE_AS_(object##_##event##_##id,                                                             \
                 "kfl_Script_anon_kfl_Object_" #object "_" #event "_" #n "_kfl_Object_" #object "_" #event, \
                 ::kfl::Kind::Script, )
#define KFL_EVENT_LITERAL(object, event, l)                                                                \
  KFL_DEFINE_AS_(object##_##event##_literal_##l, "kfl_Script____struct___" #l "_kfl_Object_" #object "_" #event, \
                 ::kfl::Kind::Constructor, )
// Another source's compiled function, for direct calls and `make`.
#define KFL_DECLARE(name)                                                                  \
  RValue* name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** argv); \
  extern ::kfl::Code name##_code
// A script-file body with nothing to bind (a file of macros only): it presets its result and
// pushes no record.
#define KFL_EMPTY_BODY(name)  \
  KFL_DEFINE_(name, ::kfl::Kind::Body) { \
    RValue_Destroy(result);              \
    RValue_SetUndefined(result);         \
    return result;                       \
  }
