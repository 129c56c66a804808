#pragma once
// Internals shared by the byte-code machine's units.
//
// Instruction word (little-endian u32): bits 24-31 opcode (low 5 bits: handler slot; bit 6:
// an operand follows; bit 5 with bit 7: branch forms), 20-23 second type, 16-19 first type,
// 0-15 immediate (or a signed 23-bit word offset for branches). The value stack grows down;
// entries are 4, 8 or 16 bytes and are read and written through memcpy, since 4-byte
// entries leave wider ones unaligned.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/values/Compare.h"
#include "runtime/values/RValue.h"
#include "script/ScriptTypes.h"
#include "script/VM.h"

class CCode;
class CScript;

namespace vm {

template <class T>
inline T Rd(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void Wr(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline int T1(uint32_t op) { return static_cast<int>((op >> 16) & 0xF); }
inline int T2(uint32_t op) { return static_cast<int>((op >> 20) & 0xF); }
inline int Nibble(uint32_t op) { return static_cast<int>((op >> 8) & 0xF); }
inline int16_t Imm(uint32_t op) { return static_cast<int16_t>(op & 0xFFFF); }
inline int32_t BranchOffset(uint32_t op) {
  return static_cast<int32_t>(op << 9) >> 9;  // signed 23 bits
}
inline bool HasOperand(uint32_t op) { return (op & 0x40000000u) != 0; }

// Width of a stack entry of a type.
inline int EntryWidth(int type) {
  switch (type) {
    case VMT_DOUBLE: case VMT_LONG: case VMT_STRING: case VMT_DEBUGSTRING: return 8;
    case VMT_FLOAT: case VMT_INT: case VMT_BOOL: case VMT_INT16: return 4;
    case VMT_VAR: return 16;
    default: return 0;
  }
}
// Operand bytes that follow an instruction word of a first type.
inline int OperandWidth(int type) {
  switch (type) {
    case VMT_DOUBLE: case VMT_LONG: return 8;
    case VMT_FLOAT: case VMT_INT: case VMT_BOOL: case VMT_VAR: case VMT_STRING: case VMT_DEBUGSTRING: return 4;
    default: return 0;
  }
}

constexpr uint32_t kFrameMarker = 0xAABBCCDDu;

struct VMTryRecord;

// One byte-code call, stored in the value stack below the callee's arguments. Its lowest
// 64 bytes are zero: corrupt code that pops past its entries reads real zeros and null
// strings there (no instruction reads further past the top), and the loop ends it.
constexpr int kFrameGuardWords = 16;
struct VMFrame {
  uint32_t guard[kFrameGuardWords];
  uint32_t marker;
  int32_t returnPosition;
  int32_t spare;
  int32_t argc;
  int32_t frameDistance;   // caller's frame from the block top, -1 none
  int32_t localsOwned;
  int32_t argsDistance;    // caller's arguments from the block top
  int32_t argPad;          // bytes the callee's arguments were moved down for alignment
  CInstance* self;
  CInstance* other;
  CCode* code;
  VMBuffer* buffer;
  const void* debugBuffer;
  const char* source;
  const char* name;
  VMTryRecord* handler;
  ZQObjectBase* locals;
  ZQObjectBase* selfPrototype;
  int32_t codeSize;
  int32_t pad;
};

// A try handler of a frame (made by @@try_hook@@).
struct VMTryRecord {
  int32_t catchPosition;
  int32_t finallyPosition;
  int32_t stackDistance;  // stack position at the try, from the block top
  int32_t argc;
  int32_t argsDistance;
  CInstance* self;
  CInstance* other;
  VMTryRecord* previous;
};

}  // namespace vm

// The state of one execution.
struct VMExec {
  VMExec* inner = nullptr;
  VMExec* outer = nullptr;
  uint8_t* block = nullptr;
  int32_t localsOwned = 0;
  ZQObjectBase* locals = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  CCode* code = nullptr;
  RValue* args = nullptr;
  int32_t argc = 0;
  const uint8_t* bytes = nullptr;
  uint8_t* frame = nullptr;
  VMBuffer* buffer = nullptr;
  int32_t spare = 0;
  const char* name = "";
  const void* debugBuffer = nullptr;
  const char* source = nullptr;
  int32_t stackSize = 0;
  int32_t pc = 0;
  int32_t index = 0;
  int32_t frameCount = 0;
  int32_t codeSize = 0;
  int32_t current = 0;
  VMHandler* handlers = nullptr;
  int32_t* wordIndex = nullptr;
  const uint8_t* fastKinds = nullptr;  // of the prepared buffer, per code word
  // The machine's own bookkeeping.
  bool heapBlock = false;
  bool evaluating = false;   // a debugger evaluation: fatal errors end it instead of the game
  bool error = false;        // set by a fatal error during an evaluation
  int32_t argPad = 0;        // of the current callee's arguments
  const char* const* exprStrings = nullptr;  // a debugger expression's own strings
  int32_t exprStringCount = 0;
  vm::VMTryRecord* tryRecord = nullptr;       // the outermost level's handlers
  uint8_t* resumeTop = nullptr;              // where a call's result goes (a try resumes there)
  uint8_t* BlockTop() const { return block + stackSize; }
};

extern VMExec* g_pCurrentVM;

namespace vm {

// Dispatch table by slot.
extern VMHandler g_dispatch[32];

// Handlers of the dispatch table.
uint8_t* DoConv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoMul(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoDiv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoRem(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoMod(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoAdd(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoSub(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoAnd(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoOr(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoXor(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoNeg(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoNot(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoShl(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoShr(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoSet(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* Push(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPushInt16(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* Pop(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoDup(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoBranch(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoBranchTrue(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoBranchFalse(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoCall(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoRet(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoExit(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoBreak(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoIllegal(uint32_t, uint8_t*, const uint8_t*, VMExec*);
// Prepared forms.
uint8_t* VM_PopLocalFast(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoConvIntToVar(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoCallBuiltin(uint32_t, uint8_t*, const uint8_t*, VMExec*);
uint8_t* DoCallScript(uint32_t, uint8_t*, const uint8_t*, VMExec*);

// Prepared forms that the fast loop runs itself, one per code word (kFastNone on operand
// words and on instructions it hands to their handler). Each form fixes the instruction's
// size and operand layout; a form whose operands turn out other than it expects at run
// time falls back to the instruction's handler.
enum FastKind : uint8_t {
  kFastNone = 0,
  kFastPush8,         // push of an 8-byte constant (types d and l)
  kFastPush4,         // push of a 4-byte constant (types f, i and b)
  kFastPushImm,       // push.i and push of type 15: the immediate as an int32
  kFastPushLocal,     // push.l of a slot
  kFastPushVarLocal,  // push.v of scope -7 with a plain operand
  kFastPopLocal,      // pop.v.v of scope -7 with a plain operand
  kFastConvDV,
  kFastConvIV,
  kFastConvBV,
  kFastConvVB,
  kFastConvVD,
  kFastAdd,  // arithmetic on reals (types d and v)
  kFastSub,
  kFastMul,
  kFastDiv,
  kFastCompare,  // set 1-6 on reals (types d and v)
  kFastBranch,   // b, bt, bf whose target is a valid position
  kFastBranchTrue,
  kFastBranchFalse,
  kFastPopz4,
  kFastPopz8,
  kFastPopzV,
};

// Reads a real operand of type d, or of type v holding a real; false for anything else.
inline bool RealOperand(int type, const uint8_t* p, double* d) {
  if (type == VMT_DOUBLE || (type == VMT_VAR && (Rd<uint32_t>(p + 12) & kKindMask) == VALUE_REAL)) {
    *d = Rd<double>(p);
    return true;
  }
  return false;
}

enum class RealOp { Add, Sub, Mul, Div };
// Arithmetic on two reals (types d and v, t1 on top): the new top, or null when either
// operand is something else and the general rules apply.
[[gnu::always_inline]] inline uint8_t* RealArith(uint32_t op, uint8_t* sp, RealOp kind) {
  const int t1 = T1(op), t2 = T2(op);
  double x, y;
  if (!RealOperand(t1, sp, &y) || !RealOperand(t2, sp + EntryWidth(t1), &x)) return nullptr;
  double r;
  switch (kind) {
    case RealOp::Add: r = x + y; break;
    case RealOp::Sub: r = x - y; break;
    case RealOp::Mul: r = x * y; break;
    default: r = x / y; break;
  }
  uint8_t* end = sp + EntryWidth(t1) + EntryWidth(t2);
  if (t1 == VMT_VAR || t2 == VMT_VAR) {
    RValue v;
    RValue_SetReal(&v, r);
    end -= 16;
    Wr<RValue>(end, v);
  } else {
    end -= 8;
    Wr<double>(end, r);
  }
  return end;
}

// Whether comparison nibble c (1 <, 2 <=, 3 ==, 4 !=, 5 >=, 6 >) holds for a difference.
inline bool HoldsDiff(int c, double diff, double e) {
  switch (c) {
    case 1: return diff < -e;
    case 2: return diff <= e;
    case 3: return diff >= -e && diff <= e;
    case 4: return diff < -e || diff > e;
    case 5: return diff >= -e;
    case 6: return diff > e;
    default: return false;
  }
}
// Comparison of two numbers with the script epsilon; NaN equals NaN only between doubles.
inline bool CompareNumbers(int c, double x, double y, bool bothDouble) {
  const double e = g_CompareEpsilon;
  const bool nx = x != x, ny = y != y;
  if (nx || ny) {
    if (nx && ny && bothDouble) return HoldsDiff(c, 2 * e, e);
    return false;
  }
  double diff;
  if (std::isinf(x) && std::isinf(y) && (x > 0) == (y > 0))
    diff = 0;
  else
    diff = x - y;
  return HoldsDiff(c, diff, e);
}
// A number operand of a comparison: type d, or type v holding a real or a bool.
inline bool CompareOperand(int type, const uint8_t* p, double* d) {
  if (type == VMT_DOUBLE) {
    *d = Rd<double>(p);
    return true;
  }
  if (type == VMT_VAR) {
    const uint32_t kind = Rd<uint32_t>(p + 12) & kKindMask;
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
      *d = Rd<double>(p);
      return true;
    }
  }
  return false;
}

// set 1-6 on two numbers (types d and v): the new top, or null when the general rules apply.
[[gnu::always_inline]] inline uint8_t* RealCompare(uint32_t op, uint8_t* sp) {
  const int t1 = T1(op), t2 = T2(op);
  double x, y;
  if (!CompareOperand(t1, sp, &y) || !CompareOperand(t2, sp + EntryWidth(t1), &x)) return nullptr;
  uint8_t* end = sp + EntryWidth(t1) + EntryWidth(t2) - 4;
  Wr<int32_t>(end, CompareNumbers(Nibble(op), x, y, true) ? 1 : 0);
  return end;
}

// Whether an operand of at least 4 bytes follows the word (the loop has checked it lies in
// the code); handlers that read one refuse words without it.
inline bool HasOperandWord(uint32_t op) { return HasOperand(op) && OperandWidth(T1(op)) >= 4; }
void MissingOperand(VMExec* ctx, uint32_t op);

// Moves the program position to a byte offset.
// A target outside the code, or inside an operand, is a fatal error that ends the code.
void BadJump(VMExec* ctx, int32_t position);
inline void Jump(VMExec* ctx, int32_t position) {
  if (position < 0 || position > ctx->codeSize || (position < ctx->codeSize && ctx->wordIndex &&
                                                    ctx->wordIndex[position >> 2] < 0)) {
    BadJump(ctx, position);
    return;
  }
  ctx->pc = position;
  if (ctx->wordIndex && position < ctx->codeSize) ctx->index = ctx->wordIndex[position >> 2];
}

// True when n bytes of entries lie between the stack top and the current frame.
inline bool HasEntries(const VMExec* ctx, const uint8_t* sp, int64_t n) { return n >= 0 && sp + n <= ctx->frame; }
// Makes room for n more bytes below the stack top (growing the stack); the new top.
uint8_t* EnsureRoom(uint8_t* sp, VMExec* ctx, int64_t n);

// Stack growth: returns the (possibly moved) stack top.
uint8_t* VM_EnsureStack(uint8_t* sp, VMExec* ctx, bool force);
// Pushes a byte-code call of a script (index into the script table); the new stack top.
uint8_t* VM_PushCallFrame(int32_t scriptIndex, int argc, uint8_t* sp, VMExec* ctx, ZQObjectBase* locals);
uint8_t* VM_PushScriptFrame(CScript* script, int argc, uint8_t* sp, VMExec* ctx, ZQObjectBase* locals);
uint8_t* VM_PopCallFrame(uint8_t* sp, VMExec* ctx);

// A fatal error of the machine; returns only during a debugger evaluation (or with errors
// suppressed), after which the handler leaves the stack as it stands.
void Fatal(VMExec* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Statics of the running code (made on first use).
ZQObjectBase* CodeStatics(VMExec* ctx);
// The game string of an index, or null.
const char* GameString(int32_t index);
// String pushed as an 8-byte entry.
inline uint8_t* PushString(uint8_t* sp, RefString* s) {
  sp -= 8;
  Wr<RefString*>(sp, s);
  return sp;
}
inline uint8_t* PushValue(uint8_t* sp, const RValue& v) {
  sp -= 16;
  Wr<RValue>(sp, v);
  return sp;
}
// A value that native code has just written field by field: copied the same way, since a
// whole-value read of such fresh stores stalls the processor.
inline uint8_t* PushNativeResult(uint8_t* sp, const RValue& v) {
  sp -= 16;
  Wr<uint64_t>(sp, v.m_bits);
  Wr<uint32_t>(sp + 8, v.m_flags);
  Wr<uint32_t>(sp + 12, v.m_kind);
  return sp;
}
inline uint8_t* PushInt(uint8_t* sp, int32_t v) {
  sp -= 4;
  Wr<int32_t>(sp, v);
  return sp;
}
inline uint8_t* PushReal(uint8_t* sp, double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return PushValue(sp, v);
}
inline uint8_t* PushUndefined(uint8_t* sp) {
  RValue v;
  RValue_SetUndefined(&v);
  return PushValue(sp, v);
}
// Releases what an entry of a type holds (strings and values); the entry is left empty.
void ReleaseHeldEntry(int type, uint8_t* p);
inline void ReleaseEntry(int type, uint8_t* p) {
  if (type == VMT_VAR && !RValue_IsRefKind(Rd<uint32_t>(p + 12))) {
    RValue none;
    RValue_SetUndefined(&none);
    Wr<RValue>(p, none);  // a number holds nothing to release
    return;
  }
  ReleaseHeldEntry(type, p);
}

// The current element holder of nested array writes, and the saved one.
extern ZQObjectBase* g_pElementHolder;
extern ZQObjectBase* g_pSavedElementHolder;

}  // namespace vm
