// Operator instructions of the byte-code machine: arithmetic, bitwise, conversion and
// comparison, over typed stack entries and whole values.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/JSOperators.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/VMInternal.h"

namespace vm {
namespace {

// Reduced operand kinds (the plain types keep their VMType numbers).
enum : int { R_D = 0, R_F = 1, R_I = 2, R_L = 3, R_B = 4, R_S = 6, R_ARR = 20, R_PTR, R_UNDEF, R_REF, R_BAD, R_OBJ, R_UNSET };

// One operand as the operators see it. `declared` is the type nibble from the instruction and `rt`
// the reduced kind it acts as, which may be rewritten on the way. For a variable, `v` keeps the
// whole value, so the entry can still be released after `rt` has changed.
struct Opnd {
  int declared;
  int rt;
  double d;
  float f;
  int32_t i;
  int64_t l;
  RefString* s;
  RValue v;  // the whole value of a variable operand
};

// The range tests must come before the cast, because casting NaN or an out-of-range double to an
// integer is undefined in C++. NaN gives 0, 1e300 gives INT64_MAX and -2.7 truncates to -2. The
// upper bound is 2^63, the first double past the int64 range.
int64_t ToI64(double d) {
  if (!(d == d)) return 0;
  if (d >= 9.2233720368547758e18) return INT64_MAX;
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}
// Clamps where Wrap32 wraps: a real 3e9 becomes 2147483647 here, while an int64 3000000000 passed
// to Wrap32 becomes -1294967296. Swapping one for the other changes script results.
int32_t ToI32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}
// Keeps the low 32 bits. Results worked out in 64 bits pass through here to wrap as int32 does:
// INT32_MIN divided by -1 is 2147483648 in 64 bits and comes back as -2147483648.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Decodes the entry at p and returns the address just past it, so calls chain: the first reads the
// right operand on the stack top, the second the left one, and the last address is where the
// result is pushed against. A double on top of an int32 ends at sp + 12. The read is bitwise and
// adds no reference, so the entry's own reference must later be released or moved exactly once.
const uint8_t* ReadOpnd(const uint8_t* p, int declared, Opnd& o) {
  o.declared = declared;
  o.s = nullptr;
  o.d = 0;
  o.i = 0;
  o.l = 0;
  o.f = 0;
  RValue_SetUndefined(&o.v);
  switch (declared) {
    case VMT_DOUBLE: o.rt = R_D; o.d = Rd<double>(p); return p + 8;
    case VMT_FLOAT: o.rt = R_F; o.f = Rd<float>(p); return p + 4;
    case VMT_INT: case VMT_INT16: o.rt = R_I; o.i = Rd<int32_t>(p); return p + 4;
    case VMT_LONG: o.rt = R_L; o.l = Rd<int64_t>(p); return p + 8;
    case VMT_BOOL: o.rt = R_B; o.i = Rd<int32_t>(p); return p + 4;
    case VMT_STRING: case VMT_DEBUGSTRING: o.rt = R_S; o.s = Rd<RefString*>(p); return p + 8;
    case VMT_VAR: {
      o.v = Rd<RValue>(p);
      switch (o.v.m_kind & kKindMask) {
        // A bool inside a variable is stored as a real 1.0 or 0.0, so it reduces to R_D. R_B
        // therefore stands just for an entry declared as bool, and the bool rules in Compute apply
        // to that form alone.
        case VALUE_REAL: case VALUE_BOOL: o.rt = R_D; o.d = o.v.m_real; break;
        case VALUE_INT32: o.rt = R_I; o.i = o.v.m_i32; break;
        case VALUE_INT64: o.rt = R_L; o.l = o.v.m_i64; break;
        case VALUE_STRING: o.rt = R_S; o.s = o.v.m_pString; break;
        case VALUE_ARRAY: o.rt = R_ARR; break;
        case VALUE_PTR: o.rt = R_PTR; break;
        case VALUE_UNDEFINED: o.rt = R_UNDEF; break;
        // Null shares the reduced kind of undefined, so the two compare as equal in TypedCompare
        // and raise the same "undefined value" text in VarError.
        case VALUE_NULL: o.rt = R_UNDEF; break;
        case VALUE_REF: o.rt = R_REF; break;
        case VALUE_OBJECT: o.rt = R_OBJ; break;
        case VALUE_UNSET: o.rt = R_UNSET; break;
        default: o.rt = R_BAD; break;
      }
      return p + 16;
    }
    // A type without an entry format takes no bytes here, in step with EntryWidth, which returns 0
    // for it.
    default: o.rt = R_BAD; return p;
  }
}

// Goes by the declared type, not by `rt`: StringToNumberOperand turns a string operand into R_D,
// yet its string still has to be released.
void Release(Opnd& o) {
  if (o.declared == VMT_VAR) {
    RValue_Destroy(&o.v);
  } else if ((o.declared == VMT_STRING || o.declared == VMT_DEBUGSTRING) && o.s) {
    RefString_Release(o.s);
  }
  // A null `s` marks the reference as gone. DoConv tests it after ConvertTo, which may already
  // have released the string or moved it into the result, so that it isn't released twice.
  o.s = nullptr;
}

// A null string entry reads as empty text. Such entries can occur when code pops into the zeroed
// guard words of a call frame.
const char* TextOf(const RefString* s) { return s ? s->Text() : ""; }

// ---------------------------------------------------------------- string conversions

double StringToReal(const RefString* s, bool report, bool* failed) {
  double d = 0;
  const bool ok = String_ParseNumber(TextOf(s), &d);
  // `failed` is optional. Callers that pass null carry on with 0 after the reported error, while
  // the others turn the failure into a fatal error or a comparison result.
  if (failed) *failed = !ok;
  if (!ok) {
    d = 0;
    if (report) ReportRuntimeError("unable to convert string \"%s\" to float", TextOf(s));
  }
  return d;
}

// Needs at least one leading digit to succeed and ignores what follows: "12abc" gives 12, "3.9"
// gives 3 and "0b101" gives 5. StringToReal uses a different parser, so the choice between them
// decides which texts count as numbers. Text beyond the int64 range is clamped by strtoll.
int64_t StringToInt64(const RefString* s, bool report, bool* failed) {
  const char* text = TextOf(s);
  char* end = nullptr;
  int64_t v;
  if (text[0] == '0' && text[1] == 'b') {
    v = std::strtoll(text + 2, &end, 2);
    // With no binary digit after the prefix, strtoll leaves `end` at text + 2. Moving it back to
    // `text` lets the shared test below see the failure, as for a bare "0b".
    if (end == text + 2) end = const_cast<char*>(text);
  } else {
    v = std::strtoll(text, &end, 10);
  }
  const bool ok = end != text;
  if (failed) *failed = !ok;
  if (!ok) {
    v = 0;
    if (report) ReportRuntimeError("unable to convert string \"%s\" to int64", text);
  }
  return v;
}

// Numbers are tried before words, and a number counts as true above 0.5: "1" is true, "0.5" and
// "-3" are false. "TRUE" and "False" match in any letter case. Text that is neither gives false
// and sets `failed`.
bool StringToBool(const RefString* s, bool report, bool* failed) {
  const char* text = TextOf(s);
  double d = 0;
  if (failed) *failed = false;
  if (String_ParseNumber(text, &d)) return d > 0.5;
  if (strcasecmp(text, "true") == 0) return true;
  if (strcasecmp(text, "false") == 0) return false;
  if (failed) *failed = true;
  if (report) ReportRuntimeError("unable to convert string \"%s\" to bool", text);
  return false;
}

RefString* NewText(const char* text) { return RefString_CreateCopy(text); }

// ---------------------------------------------------------------- results

struct Res {
  // Uses the reduced operand kinds. A fresh Res is the real 0, which Binary pushes when an
  // operation ended in an error.
  int t = R_D;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;
};

// Writes the result where the operands ended.
uint8_t* PushResult(uint8_t* end, bool asValue, const Res& r) {
  // A variable result takes 16 bytes whatever its kind. Otherwise the width follows `r.t`: an
  // int32 or bool leaves 4 bytes, an int64, a string or a real 8. A string's reference passes to
  // the new entry.
  if (asValue) {
    RValue v;
    v.m_flags = 0;
    // An int32 covers half of the payload, so the whole of it is cleared first and no stray bytes
    // reach the stack.
    v.m_bits = 0;
    switch (r.t) {
      case R_I: v.m_kind = VALUE_INT32; v.m_i32 = r.i; break;
      case R_L: v.m_kind = VALUE_INT64; v.m_i64 = r.l; break;
      case R_S: v.m_kind = VALUE_STRING; v.m_pString = r.s; break;
      // Bools in a variable are written as a real 1.0 or 0.0, the form that ReadOpnd and
      // CompareOperand read back.
      case R_B: v.m_kind = VALUE_BOOL; v.m_real = r.i ? 1.0 : 0.0; break;
      default: v.m_kind = VALUE_REAL; v.m_real = r.d; break;
    }
    return PushValue(end, v);
  }
  switch (r.t) {
    case R_I: case R_B: return PushInt(end, r.i);
    case R_L: end -= 8; Wr<int64_t>(end, r.l); return end;
    case R_S: return PushString(end, r.s);
    default: end -= 8; Wr<double>(end, r.d); return end;
  }
}

// ---------------------------------------------------------------- operand checks

enum class Style { Plain, Mul, ShlRight };

// The fatal error of a variable operand that holds no number; false when it does.
bool VarError(VMExec* ctx, const char* name, const Opnd& o, int side, Style style) {
  // Entries with another declared type pass here; a pair that has no rule is refused later by
  // PairError.
  if (o.declared != VMT_VAR) return false;
  const char* text = nullptr;
  switch (o.rt) {
    case R_ARR: text = (style == Style::Mul && side == 2) ? "Variable is malformed" : "illegal array use"; break;
    case R_PTR: text = "illegal pointer use"; break;
    case R_UNDEF: text = "undefined value"; break;
    // A string passes this check too: add and multiply have rules for strings, and the other
    // operators convert it in StringToNumberOperand.
    case R_D: case R_I: case R_L: case R_S: return false;
    default: text = style == Style::Mul ? "Variable is malformed" : "Malformed variable"; break;
  }
  if (style == Style::Mul)
    Fatal(ctx, "%s", text);
  else if (style == Style::ShlRight && side == 1)
    Fatal(ctx, "%s :: %s", name, text);
  else
    Fatal(ctx, "%s :%d: %s", name, side, text);
  // Reached when Fatal returns, as it does in a debugger evaluation. The true result tells the
  // caller to skip the operation.
  return true;
}

// Strings become numbers for every operator but add and multiply; false after the fatal error.
bool StringToNumberOperand(VMExec* ctx, const char* name, Opnd& o, int side, bool sideMessage) {
  if (o.rt != R_S) return true;
  bool failed = false;
  o.d = StringToReal(o.s, true, &failed);
  if (failed) {
    if (sideMessage && side == 1 && o.declared == VMT_VAR)
      Fatal(ctx, "%s :1: Execution Engine - Cannot operate on string type", name);
    else
      Fatal(ctx, "%s :: Execution Engine - Cannot operate on string type", name);
    return false;
  }
  // Just the reduced kind changes. `declared`, `s` and `v` stay as they were, so the string is
  // still released when the operator finishes.
  o.rt = R_D;
  return true;
}

// An int64 beyond 2^53 loses its low bits: 9007199254740993 becomes 9007199254740992. Kinds
// without a number give 0, so callers check the kind first.
double AsDouble(const Opnd& o) {
  switch (o.rt) {
    case R_D: return o.d;
    case R_I: case R_B: return o.i;
    case R_L: return static_cast<double>(o.l);
    case R_F: return o.f;
    default: return 0;
  }
}
// Reals are truncated and clamped by ToI64. There is no case for R_F, since Binary refuses floats
// before Compute runs.
int64_t AsI64(const Opnd& o) {
  switch (o.rt) {
    case R_D: return ToI64(o.d);
    case R_I: case R_B: return o.i;
    case R_L: return o.l;
    default: return 0;
  }
}
// Declared bools and floats are left out, so a pair with one of them ends in PairError unless a
// bitwise bool rule takes it.
bool IsNum(int rt) { return rt == R_D || rt == R_I || rt == R_L; }

// ---------------------------------------------------------------- extended (value) rules

struct ExtTexts {
  // The unset texts go with a variable of the unset kind, which is checked before any conversion.
  // The conv texts are reported when a conversion ends with JS_STATUS_FAILED.
  const char* unsetLeft;
  const char* unsetRight;
  const char* convLeft;
  const char* convRight;
};

// AddPrim may join strings while AddNum turns both sides into numbers. The two right shifts are
// told apart by bit 15 of the instruction word.
enum class Ext { AddPrim, AddNum, Sub, Mul, Div, Mod, And, Or, Xor, Shl, ShrArith, ShrLogical };

// A typed entry as a whole value, bitwise (the entry keeps its reference); the next entry.
const uint8_t* ReadTypedValue(RValue* v, int type, const uint8_t* p) {
  RValue_SetUndefined(v);
  // An int16 entry is stored as a 4-byte int32, so it is read here directly and becomes a real.
  if (type == VMT_INT16) {
    RValue_SetReal(v, Rd<int32_t>(p));
    return p + 4;
  }
  // Both string types share one entry layout, an 8-byte pointer, so they can be read as the same
  // type.
  if (type == VMT_DEBUGSTRING) type = VMT_STRING;
  return static_cast<const uint8_t*>(RValue_ReadTyped(v, type, p));
}

// The operands of an instruction read as whole values; their entries are released when
// the operator is done with them.
struct BorrowedOperands {
  // The right operand lies on the stack top and the left one after it in memory. `end` is the
  // address past the last operand read, where callers push their result. Unary operators pass
  // false for `two`, and then `left` stays undefined and isn't destroyed.
  BorrowedOperands(uint32_t op, uint8_t* sp, bool two) : m_two(two) {
    RValue_SetUndefined(&left);
    const uint8_t* p = ReadTypedValue(&right, T1(op), sp);
    if (two) p = ReadTypedValue(&left, T2(op), p);
    end = const_cast<uint8_t*>(p);
  }
  // The copies own what the entries held: the result may already lie where they were.
  ~BorrowedOperands() {
    RValue_Destroy(&right);
    if (m_two) RValue_Destroy(&left);
  }
  // The reads add no reference, so a copy of this object would release the same strings and
  // objects a second time.
  BorrowedOperands(const BorrowedOperands&) = delete;
  BorrowedOperands& operator=(const BorrowedOperands&) = delete;
  RValue right;
  RValue left;
  uint8_t* end;

 private:
  bool m_two;
};

// There are three outcomes: success, JS_STATUS_FAILED, which reports the message, and any other
// status, which returns false without a message. `out` starts as the real 0, so it holds a valid
// value on all of them.
bool ToNumberOr(RValue* out, const RValue* in, const char* message) {
  RValue_SetReal(out, 0);
  const int st = JS_ToNumber(out, in, false);
  if (st == JS_STATUS_FAILED) {
    ReportRuntimeErrorText(message);
    return false;
  }
  return st == JS_STATUS_OK;
}

// Reads what the number conversions above leave behind, which may be an int32, an int64 or a real.
// Other kinds are read as if they were a real, so it must be given converted values.
double NumberOf(const RValue* v) {
  switch (v->m_kind & kKindMask) {
    case VALUE_INT32: return v->m_i32;
    case VALUE_INT64: return static_cast<double>(v->m_i64);
    default: return v->m_real;
  }
}

bool ToInt32Or(RValue* out, const RValue* in, const char* message) {
  RValue_SetReal(out, 0);
  const int st = JS_ToInt32(out, in);
  if (st == JS_STATUS_FAILED) {
    ReportRuntimeErrorText(message);
    return false;
  }
  return st == JS_STATUS_OK;
}
bool ToUint32Or(RValue* out, const RValue* in, const char* message) {
  RValue_SetReal(out, 0);
  const int st = JS_ToUint32(out, in);
  if (st == JS_STATUS_FAILED) {
    ReportRuntimeErrorText(message);
    return false;
  }
  return st == JS_STATUS_OK;
}

// Runs a binary operator under JavaScript rules on whole values. The operands are copied out
// first, so the result can be pushed over their entries, and the destructor of `ops` releases them
// after the push. The error paths return `end` with the operands popped and no value pushed. The
// holders `a` and `b` keep converted values until the function returns.
uint8_t* ExtBinary(uint32_t op, uint8_t* sp, Ext kind, const ExtTexts& t) {
  BorrowedOperands ops(op, sp, true);
  RValue* right = &ops.right;
  RValue* left = &ops.left;
  uint8_t* end = ops.end;
  // The unset kind is tested before any conversion, left side first, so a missing variable raises
  // a reference error and not a failed conversion.
  if (RValue_GetKind(left) == VALUE_UNSET) {
    JS_ThrowReferenceError(t.unsetLeft);
    return end;
  }
  if (RValue_GetKind(right) == VALUE_UNSET) {
    JS_ThrowReferenceError(t.unsetRight);
    return end;
  }
  RValueHolder a, b;
  RValue result;
  RValue_SetReal(&result, 0);
  switch (kind) {
    // Left is converted before right, as JavaScript requires: turning an object into a primitive
    // may run its own methods, so the order can show in a script.
    case Ext::AddPrim: {
      if (F_JS_ToPrimitive(a.Get(), left, JS_HINT_NUMBER) == JS_STATUS_FAILED) {
        ReportRuntimeErrorText("Could not convert left-hand-side of add operator to a primitive");
        return end;
      }
      if (F_JS_ToPrimitive(b.Get(), right, JS_HINT_NUMBER) == JS_STATUS_FAILED) {
        ReportRuntimeErrorText("Could not convert right-hand-side of add operator to a primitive");
        return end;
      }
      // One string among the two primitives is enough to join: "1" + 2 gives "12", while
      // Ext::AddNum gives 3 for the same operands.
      if (RValue_GetKind(a.Get()) == VALUE_STRING || RValue_GetKind(b.Get()) == VALUE_STRING) {
        RValueHolder sa, sb;
        JS_ToString(sa.Get(), a.Get());
        JS_ToString(sb.Get(), b.Get());
        std::string joined = TextOf(sa->m_pString);
        joined += TextOf(sb->m_pString);
        RValue_ConstructString(&result, joined.c_str());
        return PushValue(end, result);
      }
      RValueHolder na, nb;
      if (!ToNumberOr(na.Get(), a.Get(), t.convLeft) || !ToNumberOr(nb.Get(), b.Get(), t.convRight)) return end;
      RValue_SetReal(&result, NumberOf(na.Get()) + NumberOf(nb.Get()));
      return PushValue(end, result);
    }
    case Ext::AddNum: case Ext::Sub: case Ext::Mul: case Ext::Div: case Ext::Mod: {
      // This arithmetic is done on doubles for all operand kinds. A zero divisor gives infinity or
      // NaN here, where the typed integer division raises a fatal error.
      if (!ToNumberOr(a.Get(), left, t.convLeft) || !ToNumberOr(b.Get(), right, t.convRight)) return end;
      const double x = NumberOf(a.Get()), y = NumberOf(b.Get());
      double r = 0;
      switch (kind) {
        case Ext::AddNum: r = x + y; break;
        case Ext::Sub: r = x - y; break;
        case Ext::Mul: r = x * y; break;
        case Ext::Div: r = x / y; break;
        // fmod keeps the sign of the left operand: -7 % 3 gives -1.
        default: r = std::fmod(x, y); break;
      }
      RValue_SetReal(&result, r);
      return PushValue(end, result);
    }
    // Bitwise operators and shifts. The left side of a logical shift is read as uint32 and that of
    // the others as int32, so -8 >> 1 gives -4 with ShrArith but 2147483644 with ShrLogical, which
    // starts from 4294967288.
    default: {
      const bool logical = kind == Ext::ShrLogical;
      const bool leftOk = logical ? ToUint32Or(a.Get(), left, t.convLeft) : ToInt32Or(a.Get(), left, t.convLeft);
      if (!leftOk) return end;
      const bool rightOk = (kind == Ext::ShrArith || logical) ? ToUint32Or(b.Get(), right, t.convRight)
                                                               : ToInt32Or(b.Get(), right, t.convRight);
      if (!rightOk) return end;
      const int64_t x = static_cast<int64_t>(NumberOf(a.Get())), y = static_cast<int64_t>(NumberOf(b.Get()));
      const int32_t xi = Wrap32(x);
      // Five bits are kept, so a shift by 33 acts as a shift by 1. C++ leaves shifts of a 32-bit
      // number by 32 or more undefined.
      const uint32_t count = static_cast<uint32_t>(y) & 31u;
      double r = 0;
      switch (kind) {
        case Ext::And: r = xi & Wrap32(y); break;
        case Ext::Or: r = xi | Wrap32(y); break;
        case Ext::Xor: r = xi ^ Wrap32(y); break;
        // Shifted as unsigned and then reinterpreted, so that a bit may move into the sign: 1 <<
        // 31 gives -2147483648.
        case Ext::Shl: r = static_cast<int32_t>(static_cast<uint32_t>(xi) << count); break;
        case Ext::ShrArith: r = xi >> count; break;
        default: r = static_cast<uint32_t>(x) >> count; break;
      }
      RValue_SetReal(&result, r);
      return PushValue(end, result);
    }
  }
}

// ---------------------------------------------------------------- typed binary rules

enum class Bin { Add, Sub, Mul, Div, Rem, Mod, And, Or, Xor, Shl, Shr };

// The names are indexed by the enum value, so the array must stay in the order of Bin. They also
// appear in the fatal error texts.
const char* BinName(Bin b) {
  static const char* const names[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod",
                                      "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
  return names[static_cast<int>(b)];
}

void PairError(VMExec* ctx, Bin b) {
  if (b == Bin::Sub)
    Fatal(ctx, "DoSub:: Execution Error");
  else
    Fatal(ctx, "%s :: Execution Error", BinName(b));
}

// A count of zero or less gives empty text: "ab" repeated 3 times is "ababab", repeated -1 times
// it is "". The result is a new string and leaves the operand's reference alone.
RefString* Repeat(const RefString* text, int64_t n) {
  if (n <= 0) return NewText("");
  const size_t len = std::strlen(TextOf(text));
  const uint64_t total = static_cast<uint64_t>(len) * static_cast<uint64_t>(n);
  if (total > 0x7FFFFFFEull) return NewText("");  // longer than a string can be
  std::string s;
  s.reserve(static_cast<size_t>(total));
  for (int64_t k = 0; k < n; ++k) s += TextOf(text);
  return NewText(s.c_str());
}

// Integer quotient and remainder without the overflow of the most negative value by -1.
int64_t Quot64(int64_t a, int64_t b) { return b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b; }
// Both helpers need a nonzero b, which Compute checks before it calls them. They truncate toward
// zero as C++ does: for -7 and 2 the quotient is -3 and the remainder -1.
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Computes L op R on reduced operands; false after a fatal error.
bool Compute(VMExec* ctx, Bin b, uint32_t op, Opnd& L, Opnd& R, Res& r) {
  // The pair of reduced kinds picks the rule and the kind of the result. For number pairs, a real
  // on either side generally gives a real, two int32 give an int32, and the remaining integer
  // pairs give an int64. A `break` out of a case means the pair has no rule and leads to the
  // shared error at the end.
  const int pl = L.rt, pr = R.rt;
  const bool anyD = pl == R_D || pr == R_D;
  const bool numPair = IsNum(pl) && IsNum(pr);
  switch (b) {
    case Bin::Add: case Bin::Sub: case Bin::Mul: {
      if (numPair) {
        if (anyD) {
          if ((pl == R_D || pl == R_I || pl == R_L) && (pr == R_D || pr == R_I || pr == R_L) &&
              !((pl == R_I && pr == R_L) || (pl == R_L && pr == R_I))) {
            const double x = AsDouble(L), y = AsDouble(R);
            r.t = R_D;
            r.d = b == Bin::Add ? x + y : b == Bin::Sub ? x - y : x * y;
            return true;
          }
        }
        if (pl == R_I && pr == R_I) {
          // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++.
          // The result wraps: 2147483647 + 1 gives -2147483648.
          const uint32_t x = static_cast<uint32_t>(L.i), y = static_cast<uint32_t>(R.i);
          r.t = R_I;
          r.i = static_cast<int32_t>(b == Bin::Add ? x + y : b == Bin::Sub ? x - y : x * y);
          return true;
        }
        // The pairs left here are integers with at least one int64 among them. They wrap at 64
        // bits in the same way.
        const uint64_t x = static_cast<uint64_t>(AsI64(L)), y = static_cast<uint64_t>(AsI64(R));
        r.t = R_L;
        r.l = static_cast<int64_t>(b == Bin::Add ? x + y : b == Bin::Sub ? x - y : x * y);
        return true;
      }
      // The string has to be the right operand unless both are strings. A string on the left with
      // a number on the right has no rule and ends in PairError.
      if (b == Bin::Add && pr == R_S) {
        if (pl == R_D) {
          r.t = R_D;
          r.d = L.d + ToI32(StringToReal(R.s, true, nullptr));
          return true;
        }
        // An integer on the left reads the string as an integer: 5 + "12abc" gives 17. Unreadable
        // text is reported and counts as 0.
        if (pl == R_I) {
          r.t = R_I;
          r.i = Wrap32(static_cast<int64_t>(static_cast<uint64_t>(L.i) + static_cast<uint64_t>(StringToInt64(R.s, true, nullptr))));
          return true;
        }
        if (pl == R_L) {
          r.t = R_L;
          r.l = static_cast<int64_t>(static_cast<uint64_t>(L.l) + static_cast<uint64_t>(StringToInt64(R.s, true, nullptr)));
          return true;
        }
        if (pl == R_S) {
          std::string joined = TextOf(L.s);
          joined += TextOf(R.s);
          r.t = R_S;
          r.s = NewText(joined.c_str());
          return true;
        }
      }
      // The count is on the left and the text on the right: 3 * "ab" gives "ababab", and a real
      // count of 2.9 is cut to 2. With the two sides swapped, or with an int64 count, the pair is
      // refused.
      if (b == Bin::Mul && pr == R_S && (pl == R_D || pl == R_I)) {
        r.t = R_S;
        r.s = Repeat(R.s, pl == R_D ? ToI64(L.d) : L.i);
        return true;
      }
      PairError(ctx, b);
      return false;
    }
    case Bin::Div: {
      if (!numPair) break;
      // With a real on either side, a zero divisor gives infinity or NaN and no error. The zero
      // test below is for integer pairs.
      if (anyD) {
        r.t = R_D;
        r.d = AsDouble(L) / AsDouble(R);
        return true;
      }
      if ((pr == R_I ? R.i : R.l) == 0) {
        Fatal(ctx, "DoDiv :: Divide by zero");
        return false;
      }
      // Integer division stays integer, so 7 / 2 gives 3 here, but 3.5 as soon as one side is a
      // real.
      if (pl == R_I && pr == R_I) {
        r.t = R_I;
        r.i = Wrap32(Quot64(L.i, R.i));
      } else {
        r.t = R_L;
        r.l = Quot64(AsI64(L), AsI64(R));
      }
      return true;
    }
    case Bin::Rem: {
      if (!numPair) break;
      // Rem yields the whole quotient of operands that are truncated first: 7.9 by 2.9 becomes 7 /
      // 2 and gives 3. A real divisor between -1 and 1 would truncate to 0 and is therefore
      // refused. The negated comparison catches NaN as well.
      if (pr == R_D ? !(std::fabs(R.d) >= 1.0) : (pr == R_I ? R.i == 0 : R.l == 0)) {
        Fatal(ctx, "DoRem :: Divide by zero");
        return false;
      }
      // The pairs are spelled out because the result kind isn't symmetric: int64 by real gives a
      // real, but real by int64 gives an int64.
      if (pl == R_D && pr == R_D) { r.t = R_D; r.d = static_cast<double>(Quot64(ToI64(L.d), ToI64(R.d))); }
      else if (pl == R_D && pr == R_I) { r.t = R_D; r.d = static_cast<double>(Quot64(ToI64(L.d), R.i)); }
      else if (pl == R_I && pr == R_D) { r.t = R_D; r.d = static_cast<double>(Quot64(L.i, ToI32(R.d))); }
      else if (pl == R_L && pr == R_D) { r.t = R_D; r.d = static_cast<double>(Quot64(L.l, ToI64(R.d))); }
      else if (pl == R_D && pr == R_L) { r.t = R_L; r.l = Quot64(ToI64(L.d), R.l); }
      else if (pl == R_I && pr == R_I) { r.t = R_I; r.i = Wrap32(Quot64(L.i, R.i)); }
      else { r.t = R_L; r.l = Quot64(AsI64(L), AsI64(R)); }
      return true;
    }
    case Bin::Mod: {
      if (!numPair) break;
      // Mod works on the fraction, so real divisors below 1 are allowed down to 1e-10. Again the
      // negated test refuses NaN.
      if (pr == R_D ? !(std::fabs(R.d) >= 1e-10) : (pr == R_I ? R.i == 0 : R.l == 0)) {
        Fatal(ctx, "DoMod :: Divide by zero");
        return false;
      }
      if (anyD) {
        r.t = R_D;
        // The sign follows the dividend: 5.5 mod 2 gives 1.5, and -5.5 mod 2 gives -1.5.
        r.d = std::fmod(AsDouble(L), AsDouble(R));
      } else if (pl == R_I && pr == R_I) {
        r.t = R_I;
        r.i = static_cast<int32_t>(Rem64(L.i, R.i));
      } else {
        r.t = R_L;
        r.l = Rem64(AsI64(L), AsI64(R));
      }
      return true;
    }
    case Bin::And: case Bin::Or: case Bin::Xor: {
      // Two declared bools are combined by truth and not by bits: 2 and 1 are both true, so And
      // gives 1, although 2 & 1 is 0.
      if (pl == R_B && pr == R_B) {
        const bool x = L.i != 0, y = R.i != 0;
        r.t = R_B;
        r.i = b == Bin::And ? (x && y) : b == Bin::Or ? (x || y) : (x != y);
        return true;
      }
      if ((pl == R_B && pr == R_D) || (pl == R_D && pr == R_B)) {
        if (b == Bin::Xor) break;
        const Opnd& boolSide = pl == R_B ? L : R;
        const int64_t bv = b == Bin::And ? boolSide.i : (boolSide.i == 1 ? 1 : 0);
        const int64_t dv = ToI64(pl == R_B ? R.d : L.d);
        r.t = R_D;
        r.d = static_cast<double>(b == Bin::And ? (bv & dv) : (bv | dv));
        return true;
      }
      if (!numPair) break;
      // Reals are cut to int64 before the bits are combined, and the result goes back to a real:
      // 6.9 & 3 gives 2.0. Two int32 are sign-extended here, so taking the low 32 bits afterwards
      // loses nothing.
      const int64_t x = AsI64(L), y = AsI64(R);
      const int64_t v = b == Bin::And ? (x & y) : b == Bin::Or ? (x | y) : (x ^ y);
      if (anyD) { r.t = R_D; r.d = static_cast<double>(v); }
      else if (pl == R_I && pr == R_I) { r.t = R_I; r.i = Wrap32(v); }
      else { r.t = R_L; r.l = v; }
      return true;
    }
    case Bin::Shl: case Bin::Shr: {
      if (!numPair) break;
      const bool unsignedShift = b == Bin::Shr && (op & 0x8000u) != 0;
      const int64_t count = AsI64(R);
      // The width of the shift depends on both operands. An int32 shifted by an int32 or a real
      // stays in 32 bits, but an int64 count moves it to the 64-bit path: 1 << 33 gives 2 with an
      // int32 count and 8589934592 with an int64 one.
      if (pl == R_I && (pr == R_I || pr == R_D)) {
        const uint32_t c = static_cast<uint32_t>(count) & 31u;
        uint32_t bits;
        if (b == Bin::Shl) bits = static_cast<uint32_t>(L.i) << c;
        else bits = static_cast<uint32_t>(L.i >> c);
        if (unsignedShift) bits &= 0x7FFFFFFFu;
        if (pr == R_D) {
          r.t = R_D;
          r.d = b == Bin::Shl ? static_cast<double>(static_cast<int32_t>(bits)) : static_cast<double>(bits);
        } else {
          r.t = R_I;
          r.i = static_cast<int32_t>(bits);
        }
        return true;
      }
      // The 64-bit path keeps six bits of the count, so a shift by 65 acts as a shift by 1.
      const uint32_t c = static_cast<uint32_t>(count) & 63u;
      const int64_t x = AsI64(L);
      uint64_t bits = b == Bin::Shl ? static_cast<uint64_t>(x) << c : static_cast<uint64_t>(x >> c);
      if (unsignedShift) bits &= 0x7FFFFFFFFFFFFFFFull;
      if (pl == R_D || pr == R_D) {
        r.t = R_D;
        r.d = b == Bin::Shl ? static_cast<double>(static_cast<int64_t>(bits)) : static_cast<double>(bits);
      } else {
        r.t = R_L;
        r.l = static_cast<int64_t>(bits);
      }
      return true;
    }
  }
  // Reached by the cases that broke out above because no rule fits the pair, for example a
  // declared bool divided by a number.
  PairError(ctx, b);
  return false;
}

// Releases consumed operands on every exit (a fatal error throws once a game runs).
struct OperandRelease {
  Opnd& a;
  Opnd& b;
  ~OperandRelease() {
    Release(a);
    Release(b);
  }
};

// The common case of arithmetic on two reals, without the general operand reading.
inline bool FastReal(uint32_t op, uint8_t* sp, Bin b, uint8_t** top) {
  RealOp kind;
  switch (b) {
    case Bin::Add: kind = RealOp::Add; break;
    case Bin::Sub: kind = RealOp::Sub; break;
    case Bin::Mul: kind = RealOp::Mul; break;
    case Bin::Div: kind = RealOp::Div; break;
    // The other operators have no real-only form, so they go through the general reading of
    // operands.
    default: return false;
  }
  *top = RealArith(op, sp, kind);
  // Null means that an operand was no real. RealArith hasn't written anything by then, so Binary
  // can start again from the same stack top.
  return *top != nullptr;
}

// Runs the typed form of a binary operator: read both operands, check them, compute, and push
// where they ended. For an int32 7 with an int32 5 on top of it, DoSub reads R = 5 and L = 7,
// `end` is sp + 8, and the result 2 is written at sp + 4.
uint8_t* Binary(uint32_t op, uint8_t* sp, VMExec* ctx, Bin b) {
  // The fast path handles reals, which hold no reference, so leaving before the release guard
  // exists loses nothing.
  if (uint8_t* top = nullptr; FastReal(op, sp, b, &top)) return top;
  Opnd R, L;
  const uint8_t* p = ReadOpnd(sp, T1(op), R);
  p = ReadOpnd(p, T2(op), L);
  // Must follow both reads, since it releases what they put into R and L. It runs after PushResult
  // has written over the entries, which works because R and L are copies.
  OperandRelease release{R, L};
  uint8_t* end = const_cast<uint8_t*>(p);
  // One variable among the operands makes the result a variable.
  const bool asValue = T1(op) == VMT_VAR || T2(op) == VMT_VAR;
  const char* name = BinName(b);
  Res r;
  bool ok = true;
  const Style style = b == Bin::Mul ? Style::Mul : b == Bin::Shl ? Style::ShlRight : Style::Plain;
  // The right operand, side 1, is checked first, and the || stops at the first failure so that a
  // single fatal error is raised for the instruction.
  if (VarError(ctx, name, R, 1, style) || VarError(ctx, name, L, 2, style)) ok = false;
  // Add and multiply keep their strings, to join or repeat them. The other operators need numbers
  // on both sides.
  if (ok && b != Bin::Add && b != Bin::Mul) {
    const bool sideMessage = b == Bin::Div || b == Bin::Rem;
    ok = StringToNumberOperand(ctx, name, R, 1, sideMessage) && StringToNumberOperand(ctx, name, L, 2, false);
  }
  if (ok && (L.rt == R_F || R.rt == R_F)) {
    PairError(ctx, b);
    ok = false;
  }
  if (ok) ok = Compute(ctx, b, op, L, R, r);
  // After an error that returned, a real 0 still takes the place of the operands, so the
  // instruction leaves an entry behind it.
  if (!ok) r = Res{};
  return PushResult(end, asValue, r);
}

}  // namespace

// ---------------------------------------------------------------- handlers

uint8_t* DoAdd(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  // Nibble 1 follows JavaScript addition and may join strings, nibble 2 turns both sides into
  // numbers first, and other values take the typed rules. With the strings "5" and "6", nibble 1
  // gives "56" and nibble 2 gives 11.
  switch (Nibble(op)) {
    case 1:
      return ExtBinary(op, sp, Ext::AddPrim,
                       {"could not find variable before '+' operator", "could not find variable after '+' operator",
                        "Could not convert left-hand-side of add operator to a number",
                        "Could not convert right-hand-side of add operator to a number"});
    case 2:
      return ExtBinary(op, sp, Ext::AddNum,
                       {"could not find variable before '+'", "could not find variable after '+'",
                        "Could not convert left-hand-side of add operator to a number # 2",
                        "Could not convert right-hand-side of add operator to a number # 2"});
    default: return Binary(op, sp, ctx, Bin::Add);
  }
}
uint8_t* DoSub(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) == 1)
    return ExtBinary(op, sp, Ext::Sub,
                     {"could not find variable before '-'", "could not find variable after '-'",
                      "Could not convert left-hand-side of subtraction operator to a number",
                      "Could not convert right-hand-side of subtraction operator to a number"});
  return Binary(op, sp, ctx, Bin::Sub);
}
static const ExtTexts kMulTexts = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                   "Could not convert left-hand-side of '*' operator to a number",
                                   "Could not convert right-hand-side of '*' operator to a number"};
uint8_t* DoMul(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) == 1) return ExtBinary(op, sp, Ext::Mul, kMulTexts);
  return Binary(op, sp, ctx, Bin::Mul);
}
uint8_t* DoDiv(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) == 1)
    return ExtBinary(op, sp, Ext::Div,
                     {"could not find lhs variable on div", "could not find lhs variable on div", kMulTexts.convLeft,
                      kMulTexts.convRight});
  return Binary(op, sp, ctx, Bin::Div);
}
// Rem has no value form, so the nibble isn't looked at and the typed rules apply in all cases.
uint8_t* DoRem(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) { return Binary(op, sp, ctx, Bin::Rem); }
uint8_t* DoMod(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) == 1)
    return ExtBinary(op, sp, Ext::Mod,
                     {"could not find lhs variable on mod", "could not find lhs variable on mod",
                      "Could not convert left-hand-side of '%' operator to a number",
                      "Could not convert right-hand-side of '%' operator to a number"});
  return Binary(op, sp, ctx, Bin::Mod);
}
static const ExtTexts kOrTexts = {"could not find variable before '|'", "could not find variable after '|'",
                                  "DoOr - could not convert lhs expr to a number",
                                  "DoOr - could not convert rhs expr to a number"};
uint8_t* DoAnd(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  // The bitwise and shift handlers take any nonzero nibble as the value form, whereas the
  // arithmetic ones look for exact numbers.
  if (Nibble(op) != 0)
    return ExtBinary(op, sp, Ext::And,
                     {"could not find variable before '&'", "could not find variable after '&'",
                      "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"});
  return Binary(op, sp, ctx, Bin::And);
}
uint8_t* DoOr(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) != 0) return ExtBinary(op, sp, Ext::Or, kOrTexts);
  return Binary(op, sp, ctx, Bin::Or);
}
uint8_t* DoXor(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) != 0)
    return ExtBinary(op, sp, Ext::Xor,
                     {"could not find variable before '^'", "could not find variable after '^'",
                      "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"});
  return Binary(op, sp, ctx, Bin::Xor);
}
uint8_t* DoShl(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) != 0)
    return ExtBinary(op, sp, Ext::Shl,
                     {"could not find variable before '<<'", "could not find variable after '<<'", kOrTexts.convLeft,
                      kOrTexts.convRight});
  return Binary(op, sp, ctx, Bin::Shl);
}
uint8_t* DoShr(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (Nibble(op) != 0) {
    // Bit 15 lies outside the nibble, which is bits 8-11, so the unsigned flag can be combined
    // with either form. Compute tests the same bit for the typed shift.
    if (op & 0x8000u)
      return ExtBinary(op, sp, Ext::ShrLogical,
                       {"could not find variable before '>>'", "could not find variable after '>>'",
                        "DoOr - could not convert lhs expr to a number #1", "DoOr - could not convert rhs expr to a number #1"});
    return ExtBinary(op, sp, Ext::ShrArith,
                     {"could not find variable before '>>'", "could not find variable after '>>'",
                      "DoOr - could not convert lhs expr to a number #2", "DoOr - could not convert rhs expr to a number #2"});
  }
  return Binary(op, sp, ctx, Bin::Shr);
}

namespace {

// Unary operators on a whole value (extension nibble set).
uint8_t* ExtUnary(uint32_t op, uint8_t* sp, int mode, bool isNot) {
  // Reads one operand, released on return by the destructor. `top` is the address past it, and the
  // error paths return that without pushing a value.
  BorrowedOperands ops(op, sp, false);
  RValue* v = &ops.right;
  uint8_t* top = ops.end;
  if (RValue_GetKind(v) == VALUE_UNSET) {
    JS_ThrowReferenceError(isNot ? (mode == 1 ? "could not find lhs variable in logical not"
                                              : "could not find lhs variable in binary not")
                                 : (mode == 1 ? "could not find lhs variable in unary-"
                                              : "could not find lhs variable in unary - #2"));
    return top;
  }
  RValue result;
  // Logical not leaves a 4-byte int32, 0 or 1. The other unary forms leave a 16-byte variable.
  if (isNot && mode == 1) return PushInt(top, JS_ToBoolean(v) ? 0 : 1);
  RValueHolder n;
  if (isNot) {
    if (!ToInt32Or(n.Get(), v, "Unary ~ could not convert expr to a number")) return top;
    // The complement is taken on 32 bits: ~5 gives -6.
    RValue_SetReal(&result, static_cast<double>(~Wrap32(static_cast<int64_t>(NumberOf(n.Get())))));
    return PushValue(top, result);
  }
  if (!ToNumberOr(n.Get(), v, "Unary - could not convert expr to a number")) return top;
  double d = NumberOf(n.Get());
  // Mode 2 skips the negation, so that form just converts its operand to a number.
  if (mode == 1) {
    // Negating NaN would flip its sign bit, so a fixed NaN bit pattern is stored instead.
    if (d != d) {
      uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
      std::memcpy(&d, &bits, sizeof d);
    } else {
      d = -d;
    }
  }
  RValue_SetReal(&result, d);
  return PushValue(top, result);
}

}  // namespace

// Numbers are negated in place and keep their type and width. A string entry of 8 bytes is
// replaced by a 16-byte variable, so in that case the returned top lies 8 bytes below sp.
uint8_t* DoNeg(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  const int n = Nibble(op);
  if (n == 1 || n == 2) return ExtUnary(op, sp, n, false);
  switch (T1(op)) {
    case VMT_DOUBLE: Wr<double>(sp, -Rd<double>(sp)); return sp;
    case VMT_FLOAT: Wr<float>(sp, -Rd<float>(sp)); return sp;
    // Subtracting from an unsigned zero avoids signed overflow: negating INT32_MIN gives INT32_MIN
    // again.
    case VMT_INT: case VMT_BOOL: Wr<int32_t>(sp, static_cast<int32_t>(0u - Rd<uint32_t>(sp))); return sp;
    case VMT_LONG: Wr<int64_t>(sp, static_cast<int64_t>(0ull - Rd<uint64_t>(sp))); return sp;
    case VMT_STRING: case VMT_DEBUGSTRING: {
      RefString* s = Rd<RefString*>(sp);
      // The text must be parsed before the release, which may free the string.
      const double d = StringToReal(s, true, nullptr);
      if (s) RefString_Release(s);
      return PushReal(sp + 8, -d);
    }
    case VMT_VAR: {
      RValue v = Rd<RValue>(sp);
      switch (v.m_kind & kKindMask) {
        case VALUE_REAL: case VALUE_BOOL: v.m_real = -v.m_real; break;
        case VALUE_INT32: v.m_i32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v.m_i32)); break;
        case VALUE_INT64: v.m_i64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(v.m_i64)); break;
        case VALUE_STRING: {
          const double d = StringToReal(v.m_pString, true, nullptr);
          RValue_Destroy(&v);
          RValue_SetReal(&v, -d);
          break;
        }
        case VALUE_REF: Fatal(ctx, "DoNeg :1: illegal reference use"); break;
        default: {
          // ReadOpnd is used just to get the reduced kind that VarError needs for its text.
          // Nothing is released, because the value is written back unchanged below and its entry
          // still owns it.
          Opnd o;
          ReadOpnd(sp, VMT_VAR, o);
          VarError(ctx, "DoNeg", o, 1, Style::Plain);
          break;
        }
      }
      Wr<RValue>(sp, v);
      return sp;
    }
    default: Fatal(ctx, "DoNeg :: Execution Error"); return sp;
  }
}

// Reals are cut to int64, complemented and stored as reals: 5.0 becomes -6.0. An entry declared as
// bool gets a logical not instead. As in DoNeg, a string turns into a real in a variable, which
// widens the entry from 8 to 16 bytes.
uint8_t* DoNot(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  const int n = Nibble(op);
  if (n == 1 || n == 2) return ExtUnary(op, sp, n, true);
  switch (T1(op)) {
    case VMT_DOUBLE: Wr<double>(sp, static_cast<double>(~ToI64(Rd<double>(sp)))); return sp;
    case VMT_FLOAT: Wr<float>(sp, static_cast<float>(~ToI32(Rd<float>(sp)))); return sp;
    case VMT_INT: Wr<int32_t>(sp, ~Rd<int32_t>(sp)); return sp;
    case VMT_LONG: Wr<int64_t>(sp, ~Rd<int64_t>(sp)); return sp;
    case VMT_BOOL: Wr<int32_t>(sp, Rd<int32_t>(sp) == 0 ? 1 : 0); return sp;
    case VMT_STRING: case VMT_DEBUGSTRING: {
      RefString* s = Rd<RefString*>(sp);
      const double d = StringToReal(s, true, nullptr);
      if (s) RefString_Release(s);
      return PushReal(sp + 8, static_cast<double>(~ToI64(d)));
    }
    case VMT_VAR: {
      RValue v = Rd<RValue>(sp);
      switch (v.m_kind & kKindMask) {
        case VALUE_REAL: case VALUE_BOOL: v.m_real = static_cast<double>(~ToI64(v.m_real)); break;
        case VALUE_INT32: v.m_i32 = ~v.m_i32; break;
        case VALUE_INT64: v.m_i64 = ~v.m_i64; break;
        case VALUE_STRING: {
          const double d = StringToReal(v.m_pString, true, nullptr);
          RValue_Destroy(&v);
          RValue_SetReal(&v, static_cast<double>(~ToI64(d)));
          break;
        }
        case VALUE_ARRAY: Fatal(ctx, "DoNot :: illegal array use"); break;
        default: Fatal(ctx, "DoNot :: Malformed variable"); break;
      }
      Wr<RValue>(sp, v);
      return sp;
    }
    default: Fatal(ctx, "DoNot :: Execution Error"); return sp;
  }
}

// ---------------------------------------------------------------- conversion

namespace {

// Writes a converted value of reduced type src into target type dst at end.
uint8_t* ConvertTo(VMExec* ctx, Opnd& o, int dst, uint8_t* end) {
  // `end` is the address past the source entry, and `o` already holds a copy of it, so the result
  // may overwrite the source. When a kind can't be converted and Fatal returns, the default value
  // of the target type is pushed.
  const int src = o.rt;
  char text[64];
  switch (dst) {
    case VMT_DOUBLE: {
      double d = 0;
      switch (src) {
        case R_D: d = o.d; break;
        case R_F: d = static_cast<double>(ToI64(o.f)); break;
        case R_I: d = o.i; break;
        case R_L: d = static_cast<double>(o.l); break;
        case R_B: d = o.i != 0 ? 1.0 : 0.0; break;
        // Release clears `o.s`, which keeps DoConv from releasing the same string after this call.
        case R_S: d = StringToReal(o.s, true, nullptr); Release(o); break;
        default: Fatal(ctx, "DoConv :: Execution Error"); break;
      }
      end -= 8;
      Wr<double>(end, d);
      return end;
    }
    case VMT_FLOAT: {
      float f = 0;
      switch (src) {
        case R_D: f = static_cast<float>(o.d); break;
        case R_F: f = o.f; break;
        case R_I: f = static_cast<float>(o.i); break;
        case R_L: f = static_cast<float>(o.l); break;
        case R_B: f = o.i != 0 ? 1.0f : 0.0f; break;
        case R_S: f = static_cast<float>(StringToReal(o.s, true, nullptr)); Release(o); break;
        default: Fatal(ctx, "DoConv :: Execution Error"); break;
      }
      end -= 4;
      Wr<float>(end, f);
      return end;
    }
    case VMT_INT: case VMT_LONG: {
      int64_t v = 0;
      switch (src) {
        case R_D: v = ToI64(o.d); break;
        case R_F: v = ToI64(o.f); break;
        case R_I: v = o.i; break;
        case R_L: v = o.l; break;
        case R_B: v = o.i != 0; break;
        case R_S: v = StringToInt64(o.s, true, nullptr); Release(o); break;
        default: Fatal(ctx, "DoConv :: Execution Error"); break;
      }
      if (dst == VMT_INT) {
        // Reals clamp and integers wrap: a real 3e9 gives 2147483647, while an int64 3000000000
        // gives -1294967296. Strings are read as int64 and wrap too.
        const int32_t i = (src == R_D || src == R_F) ? ToI32(src == R_D ? o.d : o.f) : Wrap32(v);
        return PushInt(end, i);
      }
      end -= 8;
      Wr<int64_t>(end, v);
      return end;
    }
    case VMT_BOOL: {
      bool b = false;
      switch (src) {
        // Reals are true above 0.5 and integers above 0, so -1 converts to false. A declared bool
        // is true for any nonzero number.
        case R_D: b = o.d > 0.5; break;
        case R_F: b = o.f > 0.5f; break;
        case R_I: b = o.i > 0; break;
        case R_L: b = o.l > 0; break;
        case R_B: b = o.i != 0; break;
        case R_S: b = StringToBool(o.s, true, nullptr); Release(o); break;
        case R_UNDEF: b = false; break;
        default: Fatal(ctx, "DoConv :: Execution Error"); break;
      }
      return PushInt(end, b ? 1 : 0);
    }
    case VMT_VAR: {
      RValue v;
      v.m_flags = 0;
      v.m_bits = 0;
      switch (src) {
        case R_D: v.m_kind = VALUE_REAL; v.m_real = o.d; break;
        case R_F: v.m_kind = VALUE_REAL; v.m_real = o.f; break;
        // An int32 becomes a real inside a variable, while an int64 keeps its kind and so its full
        // precision.
        case R_I: v.m_kind = VALUE_REAL; v.m_real = o.i; break;
        case R_L: v.m_kind = VALUE_INT64; v.m_i64 = o.l; break;
        case R_B: v.m_kind = VALUE_BOOL; v.m_real = o.i != 0 ? 1.0 : 0.0; break;
        case R_S: v.m_kind = VALUE_STRING; v.m_pString = o.s; o.s = nullptr; break;  // takes the reference
        default: v.m_kind = VALUE_UNDEFINED; Fatal(ctx, "DoConv :: Execution Error"); break;
      }
      return PushValue(end, v);
    }
    case VMT_STRING: {
      RefString* s = nullptr;
      switch (src) {
        // "%g" keeps six significant digits: 1234567.0 becomes "1.23457e+06". An int32 is printed
        // in full.
        case R_D: std::snprintf(text, sizeof text, "%g", o.d); s = NewText(text); break;
        case R_F: std::snprintf(text, sizeof text, "%g", static_cast<double>(o.f)); s = NewText(text); break;
        case R_I: std::snprintf(text, sizeof text, "%d", o.i); s = NewText(text); break;
        case R_L: std::snprintf(text, sizeof text, "%" PRId64, o.l); s = NewText(text); break;
        case R_B: s = NewText(o.i ? "true" : "false"); break;
        case R_S:
          if (o.declared == VMT_VAR) {
            s = o.s;  // the value's reference moves to the entry
            o.s = nullptr;
          } else {
            s = o.s;
            o.s = nullptr;
          }
          break;
        default: Fatal(ctx, "DoConv :: Execution Error"); break;
      }
      // After a failed conversion `s` is still null, and the null entry reads as empty text
      // through TextOf.
      return PushString(end, s);
    }
    default:
      Fatal(ctx, "DoConv :: Execution Error");
      return end;
  }
}

}  // namespace

// Converts the top entry from the first type to the second. A nibble with bit 0 or 1 set asks for
// the JavaScript rules instead. In the typed form, the special kinds of a variable are first
// reduced to something ConvertTo accepts, or refused, and the reference of a string ends up either
// moved into the result or released.
uint8_t* DoConv(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  const int n = Nibble(op);
  if (n != 0 && ((n & 1) || (n & 2))) {
    BorrowedOperands ops(op, sp, false);
    uint8_t* top = ops.end;
    if (RValue_GetKind(&ops.right) == VALUE_UNSET) {
      JS_ThrowReferenceError("could not find lhs variable on conv");
      return top;
    }
    // Bit 0 asks for a boolean and wins when both bits are set. The result is a plain int32 and
    // not a variable.
    if (n & 1) return PushInt(top, JS_ToBoolean(&ops.right) ? 1 : 0);
    RValueHolder num;
    if (!ToNumberOr(num.Get(), &ops.right, "DoConv - could not convert expr to a number")) return top;
    RValue result;
    RValue_SetReal(&result, NumberOf(num.Get()));
    return PushValue(top, result);
  }
  const int src = T1(op), dst = T2(op);
  Opnd o;
  uint8_t* end = const_cast<uint8_t*>(ReadOpnd(sp, src, o));
  if (src == VMT_VAR) {
    switch (o.v.m_kind & kKindMask) {
      case VALUE_REAL: case VALUE_BOOL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: break;
      // Pointers and objects convert by their 64 payload bits, taken as an int64. A reference
      // below converts by its int32 part.
      case VALUE_PTR: case VALUE_OBJECT: o.rt = R_L; o.l = o.v.m_i64; break;
      case VALUE_REF: o.rt = R_I; o.i = o.v.m_i32; break;
      case VALUE_UNDEFINED: case VALUE_NULL:
        // Undefined and null convert to bool alone, where they give false. Other targets end in a
        // fatal error.
        if (dst != VMT_BOOL) {
          Fatal(ctx, "DoConv :1: illegal undefined/null use");
          return PushInt(end, 0);
        }
        o.rt = R_UNDEF;
        break;
      case VALUE_ARRAY: Fatal(ctx, "DoConv :1: illegal array use"); RValue_Destroy(&o.v); return PushUndefined(end);
      case VALUE_UNSET: Fatal(ctx, "DoConv :1: Could not find variable"); return PushUndefined(end);
      default: Fatal(ctx, "DoConv :1: Malformed variable"); RValue_Destroy(&o.v); return PushUndefined(end);
    }
  }
  // Normalizes the entry, so any nonzero content becomes exactly 1.
  if (src == VMT_BOOL && dst == VMT_BOOL) return PushInt(end, o.i != 0 ? 1 : 0);
  if (src == dst && src != VMT_VAR && src != VMT_STRING && src != VMT_DEBUGSTRING)
    return ConvertTo(ctx, o, dst, end);  // the same width: rewritten in place
  // The entry already has the wanted form and keeps its reference, so the stack is left untouched.
  if (src == VMT_STRING && dst == VMT_STRING) return sp;
  if (src == VMT_VAR && dst == VMT_VAR) {
    // Reduced, then converted back: an int32 comes back as a real, a pointer as an int64.
    if (o.rt == R_S) return sp;  // the string value stays as it is
    return ConvertTo(ctx, o, VMT_VAR, end);
  }
  const bool stringSource = o.rt == R_S;
  uint8_t* top = ConvertTo(ctx, o, dst, end);
  // Catches a string that ConvertTo neither moved nor released, as when the target type has no
  // conversion and Fatal returned. In the other cases `o.s` is already null.
  if (stringSource && o.s && !(dst == VMT_VAR || dst == VMT_STRING)) Release(o);
  return top;
}

// Prepared form of conv from int32 to a variable.
uint8_t* DoConvIntToVar(uint32_t, uint8_t* sp, const uint8_t*, VMExec*) {
  // The number must be read before the push: the new 16-byte value covers the old 4-byte entry and
  // reaches 12 bytes below it. The result matches what DoConv gives for an int32 going into a
  // variable.
  const int32_t i = Rd<int32_t>(sp);
  return PushReal(sp + 4, i);
}

// ---------------------------------------------------------------- comparison

namespace {

bool Ordering(int c) { return c == 1 || c == 2 || c == 5 || c == 6; }
// Uses the same codes as HoldsDiff, but on an exact order without the epsilon. Strings and payload
// comparisons go through here.
bool HoldsOrder(int c, int order) {  // order -1, 0, 1
  switch (c) {
    case 1: return order < 0;
    case 2: return order <= 0;
    case 3: return order == 0;
    case 4: return order != 0;
    case 5: return order >= 0;
    case 6: return order > 0;
    default: return false;
  }
}

// Kinds that TypedCompare compares by their 64-bit payload, and so by identity and not by content.
bool IsRefRt(int rt) { return rt == R_ARR || rt == R_PTR || rt == R_OBJ; }

// Applies the first rule that fits the pair: two numbers, a string with a number, two strings, a
// forbidden array ordering, two references, two undefined values. The order matters, as later
// rules rely on the earlier ones having taken their pairs.
bool TypedCompare(VMExec* ctx, int c, Opnd& L, Opnd& R) {
  const auto isNumber = [](int rt) { return rt == R_D || rt == R_I || rt == R_L || rt == R_B; };
  // Numbers are compared as doubles with the script epsilon, so two int64 values that round to the
  // same double count as equal. NaN can match NaN when both sides are reals.
  if (isNumber(L.rt) && isNumber(R.rt))
    return CompareNumbers(c, AsDouble(L), AsDouble(R), L.rt == R_D && R.rt == R_D);
  if ((L.rt == R_S) != (R.rt == R_S) && (isNumber(L.rt) || isNumber(R.rt) || L.rt == R_F || R.rt == R_F)) {
    Opnd& s = L.rt == R_S ? L : R;
    Opnd& other = L.rt == R_S ? R : L;
    bool failed = false;
    // An unreadable string is reported for the orderings, but passes silently for == and !=.
    const bool report = Ordering(c);
    double value = 0;
    if (other.rt == R_D || other.rt == R_F)
      value = StringToReal(s.s, report, &failed);
    else if (other.rt == R_B)
      value = StringToBool(s.s, report, &failed) ? 1 : 0;
    else
      value = static_cast<double>(StringToInt64(s.s, report, &failed));
    // Text that is no number is simply unequal to any number: "abc" == 0 is false and "abc" != 0
    // is true. Without this line the fallback value 0 would make them equal.
    if (failed && (c == 3 || c == 4)) return c == 4;
    const double o = other.rt == R_F ? other.f : AsDouble(other);
    // The converted text has to stay on the side where the string was, or < and > would be turned
    // around.
    return L.rt == R_S ? CompareNumbers(c, value, o, false) : CompareNumbers(c, o, value, false);
  }
  if (L.rt == R_S && R.rt == R_S) {
    // Strings are compared by their bytes, so "10" comes before "9" and "B" before "a".
    const int k = std::strcmp(TextOf(L.s), TextOf(R.s));
    return HoldsOrder(c, k < 0 ? -1 : k > 0 ? 1 : 0);
  }
  // Ordering an array against another kind is an error, except against undefined. For == and !=
  // such pairs go on to the rules below.
  if (Ordering(c) && ((L.rt == R_ARR && R.rt != R_ARR && R.rt != R_UNDEF) ||
                      (R.rt == R_ARR && L.rt != R_ARR && L.rt != R_UNDEF))) {
    Fatal(ctx, "illegal array use");
    return false;
  }
  if (IsRefRt(L.rt) && IsRefRt(R.rt)) {
    const int64_t x = L.v.m_i64, y = R.v.m_i64;
    return HoldsOrder(c, x < y ? -1 : x > y ? 1 : 0);
  }
  if (L.rt == R_UNDEF && R.rt == R_UNDEF) return HoldsOrder(c, 0);
  // Pairs without a rule count as different, so != holds and all other comparisons fail.
  return c == 4;
}

// Comparisons under JavaScript rules, for codes 7 and up: 7 <, 8 >, 9 <=, 10 >=, 11 in, 12 ==, 13
// !=, 14 === and 15 !==. The operands are released on return, so the caller just has to write the
// result.
bool ExtCompare(int c, const uint8_t* sp, uint32_t op, bool* pushed) {
  BorrowedOperands ops(op, const_cast<uint8_t*>(sp), true);
  RValue* right = &ops.right;
  RValue* left = &ops.left;
  const bool unsetL = RValue_GetKind(left) == VALUE_UNSET, unsetR = RValue_GetKind(right) == VALUE_UNSET;
  *pushed = true;
  if (unsetL || unsetR) {
    const char* text;
    if (c <= 10) text = "could not find lhs variable on assignment";
    else if (c == 11) text = unsetL ? "could not find variable before 'in'" : "could not find variable after 'in'";
    else if (c <= 13) text = unsetL ? "could not find variable before comparison" : "could not find variable after comparison";
    else text = unsetL ? "could not find variable before '==='/'!=='" : "could not find variable after '==='/'!=='";
    *pushed = false;
    JS_ThrowReferenceError(text);
    return false;
  }
  RValueHolder out;
  switch (c) {
    case 7: case 10:
      JS_RelationalCompare(out.Get(), left, right, true);
      // Undefined means that a NaN took part. It must be caught before the negation for code 10,
      // or NaN >= 1 would come out true.
      if (RValue_GetKind(out.Get()) == VALUE_UNDEFINED) return false;
      return c == 7 ? RValueToBool(out.Get()) : !RValueToBool(out.Get());
    case 8: case 9:
      // a > b is computed as b < a, and a <= b as its negation. The last argument changes with the
      // swap, since the operands now arrive in the opposite order.
      JS_RelationalCompare(out.Get(), right, left, false);
      if (RValue_GetKind(out.Get()) == VALUE_UNDEFINED) return false;
      return c == 8 ? RValueToBool(out.Get()) : !RValueToBool(out.Get());
    case 11: {
      if (RValue_GetKind(right) != VALUE_OBJECT || !right->m_pObj) {
        ReportRuntimeError("right-hand side of in operator must be an object");
        return false;
      }
      RValueHolder key;
      // Property names are strings, so a numeric left side such as 1 is looked up as "1".
      if (JS_ToString(key.Get(), left) != JS_STATUS_OK) {
        ReportRuntimeError("could not convert left-hand side of in operator to a string");
        return false;
      }
      for (ZQObjectBase* o = right->m_pObj; o; o = o->m_pPrototype) {
        const RValue* slot = o->FindSlotByName(TextOf(key->m_pString));
        // A slot that exists but holds the unset kind counts as absent, and the search goes on
        // along the prototype chain.
        if (slot && (slot->m_kind & kKindMask) != VALUE_UNSET) return true;
      }
      return false;
    }
    case 12: case 13: {
      JS_AbstractEquals(out.Get(), left, right);
      const bool eq = RValueToBool(out.Get());
      return c == 12 ? eq : !eq;
    }
    default: {
      const bool eq = JS_StrictEquals(left, right);
      return c == 14 ? eq : !eq;
    }
  }
}

}  // namespace

// Pops two operands and pushes the comparison as an int32 0 or 1. Codes 1-6 use the typed rules,
// with a fast path for numbers, and codes from 7 the JavaScript rules. Code 0 matches no
// comparison and gives 0.
uint8_t* DoSet(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  const int c = Nibble(op);
  if (c >= 1 && c <= 6) {
    // The fast path accepts reals and bools, which hold no reference, so there is nothing to
    // release.
    if (uint8_t* top = RealCompare(op, sp)) return top;
  }
  if (c >= 7) {
    bool pushed = true;
    // ExtCompare returns no stack address, so the end of the operands is worked out from their
    // widths.
    const uint8_t* end = sp + EntryWidth(T1(op)) + EntryWidth(T2(op));
    const bool r = ExtCompare(c, sp, op, &pushed);
    return PushInt(const_cast<uint8_t*>(end), r ? 1 : 0);
  }
  Opnd R, L;
  const uint8_t* p = ReadOpnd(sp, T1(op), R);
  p = ReadOpnd(p, T2(op), L);
  uint8_t* end = const_cast<uint8_t*>(p);
  OperandRelease release{R, L};
  bool result = false;
  if (R.rt == R_BAD || R.rt == R_UNSET || R.rt == R_REF) {
    // A reference is compared by its int32 part. `declared` and `v` stay as they were, so
    // OperandRelease still handles the original value.
    if (R.rt == R_REF) { R.rt = R_I; R.i = R.v.m_i32; }
    else Fatal(ctx, "DoSet :1: Malformed variable");
  }
  if (L.rt == R_BAD || L.rt == R_UNSET || L.rt == R_REF) {
    if (L.rt == R_REF) { L.rt = R_I; L.i = L.v.m_i32; }
    else Fatal(ctx, "DoSet :2: Malformed variable");
  }
  // When Fatal returned for a malformed operand, the comparison is skipped and 0 is pushed.
  if (R.rt != R_BAD && L.rt != R_BAD && R.rt != R_UNSET && L.rt != R_UNSET) result = TypedCompare(ctx, c, L, R);
  return PushInt(end, result ? 1 : 0);
}

// Overwrites the entry with an empty one after the release, so releasing the same entry again
// finds nothing to free. Types that hold no reference are left as they are. ReleaseEntry handles
// variables holding plain numbers before it gets here.
void ReleaseHeldEntry(int type, uint8_t* p) {
  if (type == VMT_VAR) {
    RValue v = Rd<RValue>(p);
    RValue_Destroy(&v);
    RValue_SetUndefined(&v);
    Wr<RValue>(p, v);
  } else if (type == VMT_STRING || type == VMT_DEBUGSTRING) {
    if (RefString* s = Rd<RefString*>(p)) RefString_Release(s);
    Wr<RefString*>(p, nullptr);
  }
}

}  // namespace vm
