// Execution of byte code: contexts, the value stack, the dispatch loops, branches, calls,
// call frames, returns and how script exceptions resume inside byte code.
//
// Sections, in order:
//   state and stack blocks     switches, pooled value-stack blocks, frames, buffers
//   try handlers               pushing, finding and resuming at a handler
//   dispatch loops             the debug loop, the fast loop, an execution's scope
//   public pieces              fatal errors, stack room, call frames pushed and popped
//   branches
//   calls                      built-ins, scripts, function values, returns
//   native stack guard         the thread's native stack checked before a call
//   debugger expressions
//   running code and start-up  methods of byte-code scripts, VM_Init, the current line
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/values/ArrayAccess.h"
#include "runtime/CallStack.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/DebugInfo.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/LanguageRuntime.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/VMInternal.h"
#include "script/Variables.h"

// Runs script byte code on a value stack that grows down from the top of a memory block. Execute
// builds a VMExec context, links it to the one already running through g_pCurrentVM, and hands it
// to DebugLoop or FastLoop, which decode instructions and pass them to handlers that take the
// stack top and return the new one. A call to a byte-code script saves the caller's state in a
// frame on that same stack and lets the running loop carry on in the callee, while built-ins and
// compiled scripts run natively in between. Positions that must outlive a growing stack are kept
// as distances from the block's top. A thrown value sets a pending state that RunHandler checks
// after a handler returns, leaving contexts until the one that owns the chosen try record resumes.
VMExec* g_pCurrentVM = nullptr;

namespace vm {
namespace {

// ---------------------------------------------------------------- state and stack blocks

constexpr const char* kExecTag = "Files/Code/VM_Exec";
// Blocks of this size are the ones the pool holds; larger or grown ones are marked heapBlock and
// go back to the allocator.
constexpr int32_t kBlockSize = 32768;
constexpr int32_t kGrowBy = 16384;
// Free bytes the loops want below the stack top before an instruction runs, so that a handler
// pushing a few entries needs no check of its own. Handlers that push an amount depending on data
// call EnsureRoom first.
constexpr int32_t kHeadroom = 1024;
constexpr int32_t kEvaluationBlock = 16384;

bool g_trace = false;
// Set by VM_RequestPause or by the step hook and consumed by DebugLoop, which clears it before it
// breaks. FastLoop does not look at it.
bool g_pauseRequested = false;
VMDebugHooks g_debug;
void (*g_messagePump)() = nullptr;
const char* (*g_stringLookup)(int32_t) = nullptr;
// Shared by CountBranch and the branch forms of FastLoop, which must both add exactly one per
// branch to keep the pump interval at 4096.
uint32_t g_branchCount = 0;
int32_t g_instructionCount = 0;

// Pooled value-stack blocks.
// The pool lives for the whole run (never destroyed, so its blocks stay reachable).
std::vector<uint8_t*>& Pool() {
  static auto* pool = new std::vector<uint8_t*>();
  return *pool;
}
// Reuses the block returned last, or allocates one when the pool is empty. A recycled block still
// holds old bytes, so nothing may rely on its contents.
uint8_t* TakeBlock() {
  auto& pool = Pool();
  if (!pool.empty()) {
    uint8_t* b = pool.back();
    pool.pop_back();
    return b;
  }
  return static_cast<uint8_t*>(MemAlloc(kBlockSize, kExecTag, __LINE__, false));
}
// Hands the context's block back by origin: heapBlock ones are freed, others return to the pool.
// The pointer is cleared, so a second call does nothing.
void GiveBlock(VMExec* ctx) {
  if (!ctx->block) return;
  if (ctx->heapBlock)
    MemFree(ctx->block);
  else
    Pool().push_back(ctx->block);
  ctx->block = nullptr;
}

// Frames live in the stack: read and written whole.
VMFrame ReadFrame(const uint8_t* at) { return Rd<VMFrame>(at); }
void WriteFrame(uint8_t* at, const VMFrame& f) { Wr<VMFrame>(at, f); }
// The marker lets VM_PopCallFrame and ExecutionScope notice a frame that stray writes have
// overwritten before they trust the pointers in it.
void MarkFrame(VMFrame& f) {
  f.marker = kFrameMarker;
  for (uint32_t& w : f.guard) w = 0;
}

// Inverse of Distance. A distance stays valid when VM_EnsureStack moves the stack, because the
// used part keeps its place relative to the top; a raw pointer does not.
uint8_t* FromTop(VMExec* ctx, int32_t distance) { return ctx->BlockTop() - distance; }
int32_t Distance(VMExec* ctx, const void* p) {
  return static_cast<int32_t>(ctx->BlockTop() - static_cast<const uint8_t*>(p));
}

// The handler record chain of the current frame.
VMTryRecord** HandlerSlot(VMExec* ctx, VMFrame* scratch) {
  if (ctx->frameCount == 0) return &ctx->tryRecord;
  *scratch = ReadFrame(ctx->frame);
  return &scratch->handler;
}

void FreeRecords(VMTryRecord* r) {
  while (r) {
    VMTryRecord* prev = r->previous;
    delete r;
    r = prev;
  }
}

// localsOwned reads the other way round from its name: 0 means this context made the object and
// frees it, 1 means the caller supplied it. The pointer is cleared before the free, so a repeated
// call finds nothing to do.
void FreeOwnedLocals(VMExec* ctx) {
  if (ctx->locals && ctx->localsOwned == 0) {
    ZQObjectBase* locals = ctx->locals;
    ctx->locals = nullptr;
    GC_FreeObject(locals);
  }
}

ZQObjectBase* MakeLocals(VMBuffer* buffer) { return CreateLocalsObject(buffer ? buffer->m_localCount : 0); }

// Points the context at another piece of code without touching pc, args or locals, which callers
// set themselves. Both code and buffer may be null, which leaves a code size of 0.
void SwitchToBuffer(VMExec* ctx, CCode* code, VMBuffer* buffer) {
  ctx->code = code;
  ctx->buffer = buffer;
  ctx->bytes = buffer ? buffer->m_pBytes : nullptr;
  ctx->codeSize = buffer ? buffer->m_size : 0;
  ctx->name = code && code->m_name ? code->m_name : "";
  ctx->source = nullptr;
  // The code's own source text wins when it is not empty; otherwise the debug information is asked
  // by code index.
  if (code) ctx->source = code->m_source && *code->m_source ? code->m_source : DebugInfo_Source(code->m_index);
  // Preparation comes before the three table pointers are read below, so that the context picks up
  // the prepared tables.
  if (buffer) VMBuffer_Prepare(buffer);
  ctx->handlers = buffer ? buffer->m_pHandlers : nullptr;
  ctx->wordIndex = buffer ? buffer->m_pWordIndex : nullptr;
  ctx->fastKinds = buffer ? buffer->m_pFastKinds : nullptr;
}

// ---------------------------------------------------------------- try handlers

VMExec* g_catching = nullptr;
VMTryRecord* g_catchRecord = nullptr;

// Records where to resume and what to restore: stack height, arguments, self and other. Heights
// are stored as distances because the block may move before the throw. resumeTop is the stack top
// CallBuiltin computed for after its arguments are gone, so Resume can put the thrown value
// exactly where the call's result would have gone.
bool PushHandler(int32_t catchPosition, int32_t finallyPosition, CInstance* self, CInstance* other) {
  VMExec* ctx = g_pCurrentVM;
  if (!ctx) return false;
  auto* r = new VMTryRecord{catchPosition, finallyPosition, Distance(ctx, ctx->resumeTop), g_currentArgCount,
                            Distance(ctx, g_pCurrentArgs ? static_cast<const void*>(g_pCurrentArgs) : ctx->BlockTop()),
                            self, other, nullptr};
  VMFrame f;
  VMTryRecord** slot = HandlerSlot(ctx, &f);
  r->previous = *slot;
  *slot = r;
  // HandlerSlot gave a slot inside the local copy of the frame, so the changed copy goes back to
  // the stack.
  if (ctx->frameCount > 0) WriteFrame(ctx->frame, f);
  return true;
}

// Removes the newest record of the current frame, or of the context when no call frame is open. An
// empty chain is left as it is.
void PopHandler() {
  VMExec* ctx = g_pCurrentVM;
  if (!ctx) return;
  VMFrame f;
  VMTryRecord** slot = HandlerSlot(ctx, &f);
  if (VMTryRecord* r = *slot) {
    *slot = r->previous;
    delete r;
  }
  if (ctx->frameCount > 0) WriteFrame(ctx->frame, f);
}

// A position of -1 means that the try has no such block, so a record with -1 in both catches
// nothing.
bool Active(const VMTryRecord* r) { return r && (r->catchPosition != -1 || r->finallyPosition != -1); }

// The context and record of the nearest active handler, walking frames and contexts outwards.
bool FindHandler(VMExec** where, VMTryRecord** record) {
  for (VMExec* ctx = g_pCurrentVM; ctx; ctx = ctx->outer) {
    uint8_t* frame = ctx->frame;
    bool decided = false;
    // The count runs down to 0, which stands for the entry code of the context: its records hang
    // on ctx->tryRecord and not in a frame. With frameCount 2 the steps are callee, caller, then
    // entry code.
    for (int32_t n = ctx->frameCount; n >= 0 && frame; --n) {
      VMTryRecord* r = n == 0 ? ctx->tryRecord : ReadFrame(frame).handler;
      if (r) {
        if (Active(r)) {
          *where = ctx;
          *record = r;
          return true;
        }
        decided = true;
        break;
      }
      if (n == 0) break;
      // A negative distance marks the outermost frame, which has no frame further out.
      const int32_t d = ReadFrame(frame).frameDistance;
      frame = d < 0 ? nullptr : FromTop(ctx, d);
    }
    (void)decided;
  }
  return false;
}

// Stores the chosen context and record for Resume but moves nothing itself. The contexts in
// between leave their loops one by one, as RunHandler compares g_catching with its own context.
// With no handler found, the two globals stay unchanged.
bool UnwindToHandler() {
  VMExec* ctx = nullptr;
  VMTryRecord* r = nullptr;
  if (!FindHandler(&ctx, &r)) return false;
  g_catching = ctx;
  g_catchRecord = r;
  return true;
}

bool HandlerActive() {
  VMExec* ctx = nullptr;
  VMTryRecord* r = nullptr;
  return FindHandler(&ctx, &r);
}

// Resumes at the handler of this context: frames above it are left, the thrown value is
// placed where the try's hook call left its result.
uint8_t* Resume(VMExec* ctx, uint8_t* sp) {
  VMTryRecord* r = g_catchRecord;
  for (;;) {
    VMFrame f;
    VMTryRecord** slot = HandlerSlot(ctx, &f);
    bool here = false;
    // The frame must be searched before it is popped: VM_PopCallFrame deletes the records of the
    // frame it leaves, and r is still needed.
    for (VMTryRecord* p = *slot; p; p = p->previous)
      if (p == r) here = true;
    if (here || ctx->frameCount == 0) break;
    sp = VM_PopCallFrame(sp, ctx);
  }
  VMFrame f;
  VMTryRecord** slot = HandlerSlot(ctx, &f);
  while (*slot && *slot != r) {  // inner records of the same frame are gone with their blocks
    VMTryRecord* inner = *slot;
    *slot = inner->previous;
    delete inner;
  }
  // The record is unlinked before the handler code runs, so a throw from inside the catch block
  // looks for a handler further out.
  if (*slot == r) *slot = r->previous;
  if (ctx->frameCount > 0) WriteFrame(ctx->frame, f);
  // Example: a record with stackDistance 320 puts the 16-byte thrown value 336 bytes below the
  // block top, the same slot a built-in's result would have filled.
  sp = FromTop(ctx, r->stackDistance) - 16;
  RValue thrown;
  RValue_Copy(&thrown, Exception_GetPending());
  Wr<RValue>(sp, thrown);
  // Must be cleared before the loop goes on, or RunHandler would take the next instruction's
  // normal return for another throw.
  Exception_SetUnwinding(false);
  g_currentArgCount = r->argc;
  g_pCurrentArgs = reinterpret_cast<RValue*>(FromTop(ctx, r->argsDistance));
  ctx->self = r->self;
  ctx->other = r->other;
  Jump(ctx, r->catchPosition != -1 ? r->catchPosition : r->finallyPosition);
  g_catching = nullptr;
  g_catchRecord = nullptr;
  delete r;
  return sp;
}

// ---------------------------------------------------------------- dispatch loops

// Debugger work between instructions.
void DebugBetweenInstructions(VMExec* ctx) {
  // The counter passes 20000 on the 20001st instruction, calls tick and starts again from 0.
  if (++g_instructionCount > 20000) {
    g_instructionCount = 0;
    if (g_debug.tick) g_debug.tick();
  }
  // Debugger expressions are not stepped: evaluating keeps a watch from stopping inside itself.
  if (g_debug.stepStop && !ctx->evaluating && g_debug.stepStop(ctx)) g_pauseRequested = true;
}

// Runs one instruction's handler and what follows every instruction: a pending script
// exception resumes at its handler here or leaves the loop, corrupt code that popped past
// its frame ends, and a byte-code callee that ran off its end returns 0. False when the
// loop is to be left.
bool RunHandler(VMHandler handler, uint32_t op, int32_t pc, VMExec* ctx, uint8_t** top) {
  uint8_t* sp = *top;
  try {
    sp = handler(op, sp, ctx->bytes + pc + 4, ctx);
  } catch (const ZQKFLException& e) {
    // A C++ exception is turned into the pending state only when some byte-code handler can take
    // it; otherwise it travels on through the native callers. Since the assignment never happened,
    // sp still has its value from before the instruction.
    if (!HandlerActive()) throw;
    ThrowValue(e.Value());
  }
  if (Exception_IsUnwinding()) {
    // The handler belongs to an outer context. This loop ends, the native call that started it
    // returns, and the outer context's RunHandler meets the same pending state and makes the test
    // again.
    if (g_catching != ctx) {
      *top = sp;
      return false;
    }
    *top = Resume(ctx, sp);
    return true;
  }
  // Entries lie below the frame and the stack grows down, so a top above ctx->frame means that
  // more was taken than was pushed.
  if (sp > ctx->frame) {
    // Corrupt code popped more than it pushed: nothing above the frame may be touched.
    Fatal(ctx, "Byte-code stack underflow at %d in %s", ctx->current, ctx->name);
    *top = ctx->frame;
    return false;
  }
  // A caller whose last instruction was the call runs off its end as well.
  while (ctx->pc >= ctx->codeSize && ctx->frameCount > 0) {
    sp = VM_PopCallFrame(sp, ctx);
    // VM_PopCallFrame returns the place above the callee's arguments, so the 0 replaces them as
    // the call's result.
    sp = PushReal(sp, 0);
  }
  *top = sp;
  return true;
}

// The loop while a debugger is connected (and for its expressions): handlers by slot, the
// debugger's work before every instruction.
uint8_t* DebugLoop(VMExec* ctx, uint8_t* sp) {
  while (ctx->pc < ctx->codeSize) {
    // Tested before the fetch because growing moves the block, and sp must be replaced by the
    // returned pointer.
    if (sp - ctx->block < kHeadroom) sp = VM_EnsureStack(sp, ctx, false);
    const int32_t pc = ctx->pc;
    ctx->current = pc;
    const uint32_t op = Rd<uint32_t>(ctx->bytes + pc);
    // pc is moved past the word and its operand before the handler runs. A branch then overwrites
    // it, and a call saves it as the position to return to.
    ctx->pc = pc + 4 + (HasOperand(op) ? OperandWidth(T1(op)) : 0);
    VMHandler handler;
    if (ctx->pc > ctx->codeSize) {
      handler = DoIllegal;  // the operand would run past the code
    } else {
      DebugBetweenInstructions(ctx);
      // The low five bits of the top byte pick one of 32 entries, so the index cannot leave the
      // table. Example: a top byte of 0x99 gives 25, which is DoCall.
      handler = g_dispatch[(op >> 24) & 31];
      if (g_pauseRequested) {
        // Stops here: the break runs the fetched instruction once the user resumes.
        g_pauseRequested = false;
        ctx->pc = pc;
        sp = DoBreak(0xFF0F0000u, sp, ctx->bytes + pc, ctx);
        continue;
      }
    }
    if (!RunHandler(handler, op, pc, ctx, &sp)) break;
  }
  return sp;
}

// The loop without a debugger. The common instructions on reals and locals run here from
// their prepared forms, with the position and stack top in registers; everything else, and
// a prepared form whose operands are not what it expects, goes through the handler as in
// the debug loop. The context's position is brought up to date before any handler runs.
// Each form ends in its own fetch and jump to the next form (computed goto), so that the
// processor predicts every form's successor on its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
// g++ would merge the forms' identical fetch-and-jump tails into one; clang has no such switch.
#if defined(__clang__)
#define KF_SEPARATE_DISPATCH
#else
#define KF_SEPARATE_DISPATCH __attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
KF_SEPARATE_DISPATCH uint8_t* FastLoop(VMExec* ctx, uint8_t* sp) {
  // Indexed by the prepared kind byte, so the order has to match the kFast constants; the
  // assertion below checks the count but not the order. branchIf stands there twice because both
  // conditional forms share its code and are told apart by their kind.
  static const void* const kForms[] = {
      &&handler,   &&push8,     &&push4,    &&pushImm,   &&pushLocal, &&pushVarLocal, &&popLocal,
      &&convDV,    &&convIV,    &&convBV,   &&convVB,    &&convVD,    &&add,          &&sub,
      &&mul,       &&div,       &&compare,  &&branch,    &&branchIf,  &&branchIf,     &&popz4,
      &&popz8,     &&popzV,
  };
  static_assert(sizeof kForms / sizeof kForms[0] == kFastPopzV + 1, "one label per prepared form");
  // Local copies of context fields, kept so that the forms need not go through ctx. They are stale
  // as soon as a handler has run or the stack has grown, and reload must then be called. sp is not
  // among them.
  const uint8_t* bytes = nullptr;
  const uint8_t* kinds = nullptr;
  uint8_t* block = nullptr;
  uint8_t* frame = nullptr;
  int32_t size = 0;
  int32_t pc = 0;
  int32_t at = 0;
  uint32_t op = 0;
  uint8_t* top = nullptr;
  RValue* slots = nullptr;  // of the locals object, and how many
  uint32_t slotCount = 0;
  const auto reload = [&] {
    const ZQObjectBase* locals = ctx->locals;
    slots = locals ? locals->m_pSlots : nullptr;
    slotCount = slots ? locals->m_slotCount : 0;
    bytes = ctx->bytes;
    kinds = ctx->fastKinds;
    block = ctx->block;
    frame = ctx->frame;
    size = ctx->codeSize;
    pc = ctx->pc;
  };
  // Fetches the instruction at pc and jumps to its form; an armed breakpoint covers the
  // prepared form. The end of the code goes to atEnd.
#define KF_FETCH(atEnd)                                                       \
  do {                                                                        \
    if (pc >= size) goto atEnd;                                               \
    if (sp - block < kHeadroom) goto grow;                                    \
    at = pc;                                                                  \
    op = Rd<uint32_t>(bytes + at);                                            \
    goto* kForms[kinds && op < 0xFF000000u ? kinds[at >> 2] : static_cast<uint8_t>(kFastNone)];     \
  } while (0)
  // After a form that pushed; after one that took entries off the stack, which may not
  // have been there (corrupt code).
#define KF_PUSHED(next) \
  do {                  \
    pc = (next);        \
    KF_FETCH(ranOff);   \
  } while (0)
// The underflow test comes before the next fetch, so no further instruction works on a top above
// the frame.
#define KF_POPPED(next)              \
  do {                               \
    pc = (next);                     \
    if (sp > frame) goto underflow;  \
    KF_FETCH(ranOff);                \
  } while (0)

  reload();
  KF_FETCH(leave);

grow:
  // reload takes pc from the context, so the local position has to be stored there first. The
  // fetch is then repeated without the end-of-code test, which had passed before the jump to this
  // label.
  ctx->pc = pc;
  sp = VM_EnsureStack(sp, ctx, false);
  reload();
  at = pc;
  op = Rd<uint32_t>(bytes + at);
  goto* kForms[kinds && op < 0xFF000000u ? kinds[at >> 2] : static_cast<uint8_t>(kFastNone)];

push8:
  // The operand follows the word directly, so the next instruction is 4 + 8 = 12 bytes on. Code
  // words are only 4-byte aligned, hence memcpy and not a double load.
  sp -= 8;
  std::memcpy(sp, bytes + at + 4, 8);
  KF_PUSHED(at + 12);

push4:
  sp -= 4;
  std::memcpy(sp, bytes + at + 4, 4);
  KF_PUSHED(at + 8);

pushImm:
  sp = PushInt(sp, Imm(op));
  KF_PUSHED(at + 4);

  // Only slots the locals object has, holding no reference, are read and written here.
pushVarLocal:
  // Clears the pending index error and then falls through into the plain local push, which is
  // otherwise the same.
  g_ArrayIndexError.m_pending = false;
pushLocal: {
  // The low 27 bits of the operand are the slot number. The unsigned comparison with slotCount
  // also covers a missing locals object, whose count is 0.
  const uint32_t slot = Rd<uint32_t>(bytes + at + 4) & 0x07FFFFFFu;
  if (slot >= slotCount) goto handler;
  const RValue& v = slots[slot];
  // Kinds that hold a reference cannot be pushed as plain bytes here, and unset slots need the
  // handler's treatment. Nothing has been pushed yet, so the handler starts from an unchanged
  // stack.
  if (RValue_IsRefKind(v.m_kind) || (v.m_kind & kKindMask) == VALUE_UNSET) goto handler;
  sp = PushValue(sp, v);
  KF_PUSHED(at + 8);
}

popLocal: {
  const uint32_t slot = Rd<uint32_t>(bytes + at + 4) & 0x07FFFFFFu;
  if (slot >= slotCount) goto handler;
  RValue& target = slots[slot];
  const RValue v = Rd<RValue>(sp);
  // Either side holding a reference rules out a plain overwrite: the old value would need
  // releasing or the new one proper assignment. sp has not moved at this point, so the handler can
  // still take the entry itself.
  if (RValue_EitherIsRefKind(target.m_kind, v.m_kind)) goto handler;
  target = v;
  sp += 16;
  KF_POPPED(at + 8);
}

convDV:
  // The 8-byte real is taken off and a 16-byte value pushed, so the stack grows by 8 bytes.
  sp = PushReal(sp + 8, Rd<double>(sp));
  KF_POPPED(at + 4);

convIV:
  sp = PushReal(sp + 4, Rd<int32_t>(sp));
  KF_POPPED(at + 4);

convBV: {
  RValue v;
  // A bool value carries its truth as the real 1.0 or 0.0 with the kind changed afterwards.
  // Example: the integer 7 becomes 1.0 of kind VALUE_BOOL.
  RValue_SetReal(&v, Rd<int32_t>(sp) != 0 ? 1.0 : 0.0);
  v.m_kind = VALUE_BOOL;
  sp = PushValue(sp + 4, v);
  KF_POPPED(at + 4);
}

convVB:
convVD: {
  // The kind sits in the last 4 bytes of the 16-byte entry. Reals and bools both keep a double at
  // the start, so the two kinds can share this path.
  const uint32_t k = Rd<uint32_t>(sp + 12) & kKindMask;
  if (k != VALUE_REAL && k != VALUE_BOOL) goto handler;
  const double d = Rd<double>(sp);
  if (kinds[at >> 2] == kFastConvVB) {
    // Above 0.5 counts as true: 1.0 gives 1, while 0.5 and 0.4 give 0. The 16-byte entry shrinks
    // to a 4-byte integer.
    sp = PushInt(sp + 16, d > 0.5 ? 1 : 0);
  } else {
    sp += 8;
    // Only 8 of the 16 bytes stay. The number was read before sp moved, because this write lands
    // on the half that held flags and kind.
    Wr<double>(sp, d);
  }
  KF_POPPED(at + 4);
}

// A null result means that the operands were not of the kinds expected. sp is assigned only after
// that test, so the handler starts again from the original operands.
#define KF_ARITH(kind)                   \
  top = RealArith(op, sp, RealOp::kind); \
  if (!top) goto handler;                \
  sp = top;                              \
  KF_POPPED(at + 4)
add:
  KF_ARITH(Add);
sub:
  KF_ARITH(Sub);
mul:
  KF_ARITH(Mul);
div:
  KF_ARITH(Div);
#undef KF_ARITH

compare:
  top = RealCompare(op, sp);
  if (!top) goto handler;
  sp = top;
  KF_POPPED(at + 4);

branch:
  // The branch that pumps the window messages goes through its handler.
  if (((g_branchCount + 1) & 4095u) == 0) goto handler;
  // Counted here only when the handler is not used, since DoBranch counts for itself. That keeps
  // one count per branch on both paths.
  ++g_branchCount;
  KF_PUSHED(at + BranchOffset(op) * 4);

branchIf: {
  if (((g_branchCount + 1) & 4095u) == 0) goto handler;
  ++g_branchCount;
  const bool set = Rd<int32_t>(sp) != 0;
  sp += 4;
  // Jumps when the condition matches the form: nonzero for the true form, zero for the false one.
  // Offsets count 4-byte words from the branch itself, so at 40 with offset -5 the next position
  // is 20; without a jump it is 44.
  KF_POPPED(set == (kinds[at >> 2] == kFastBranchTrue) ? at + BranchOffset(op) * 4 : at + 4);
}

popz8:
  sp += 8;
  KF_POPPED(at + 4);

popz4:
  sp += 4;
  KF_POPPED(at + 4);

popzV: {
  const uint32_t k = Rd<uint32_t>(sp + 12);
  // A value holding a reference must be released by its handler; plain numbers can simply be
  // dropped.
  if (RValue_IsRefKind(k) || (k & kKindMask) == VALUE_UNSET) goto handler;
  sp += 16;
  KF_POPPED(at + 4);
}

handler: {
  // current names this instruction for branches, error texts and the line lookup, while pc already
  // points behind its operand.
  ctx->current = at;
  ctx->pc = at + 4 + (HasOperand(op) ? OperandWidth(T1(op)) : 0);
  VMHandler h;
  if (ctx->pc > size) {
    h = DoIllegal;  // the operand would run past the code
  } else if (op >= 0xFF000000u) {
    h = g_dispatch[31];
  } else {
    // One entry per 4-byte word of code leads to an index into the code's handler table; a
    // negative entry means that no instruction may run there. Example: position 12 uses entry 3.
    const int32_t index = ctx->wordIndex[at >> 2];
    h = index >= 0 ? ctx->handlers[index] : DoIllegal;
  }
  const bool go = RunHandler(h, op, at, ctx, &sp);
  // The handler may have entered or left a script, jumped or moved the stack. This also has to
  // come before the jump to leave, which writes the local pc back into the context.
  reload();
  if (!go) goto leave;
  KF_FETCH(ranOff);
}

underflow:
  // Corrupt code popped more than it pushed: nothing above the frame may be touched.
  ctx->pc = pc;
  ctx->current = at;
  Fatal(ctx, "Byte-code stack underflow at %d in %s", at, ctx->name);
  sp = ctx->frame;
  goto leave;

ranOff:
  // A byte-code callee ran off its end: it returns 0.
  if (ctx->frameCount > 0) {
    ctx->pc = pc;
    // The callee's leftover entries are abandoned with its frame, and the 0 goes where its
    // arguments were.
    sp = PushReal(VM_PopCallFrame(sp, ctx), 0);
    reload();
    KF_FETCH(ranOff);  // its caller may have ended on the call too
  }

leave:
  ctx->pc = pc;
  return sp;
#undef KF_POPPED
#undef KF_PUSHED
#undef KF_FETCH
}
#pragma GCC diagnostic pop

// Ends an evaluation from any call depth: the position at the end stops the loops, and a frame
// count of 0 keeps them from popping callers and running on in them. error tells Execute that
// there is no valid outcome.
void FinishFrame(VMExec* ctx) {
  ctx->error = true;
  ctx->pc = ctx->codeSize;
  ctx->frameCount = 0;
}

// Undoes what an execution set up, on every exit.
struct ExecutionScope {
  VMExec* ctx;
  RValue* savedArgs;
  int32_t savedArgc;
  ZQObjectBase* savedOwner;
  ~ExecutionScope() {
    // Frames still open (an escaping exception) give back what they made.
    while (ctx->frameCount > 0) {
      VMFrame f = ReadFrame(ctx->frame);
      // A damaged frame ends the unwinding, as its pointers cannot be followed.
      if (f.marker != kFrameMarker) break;
      if (Profiler_IsActive()) Profiler::Pop();
      FreeOwnedLocals(ctx);
      FreeRecords(f.handler);
      ctx->locals = f.locals;
      ctx->localsOwned = f.localsOwned;
      ctx->frame = f.frameDistance < 0 ? nullptr : FromTop(ctx, f.frameDistance);
      --ctx->frameCount;
      if (ctx->code && (ctx->code->m_codeFlags & 0x80000000u) && f.self)
        Script_AsObject(f.self)->m_pPrototype = f.selfPrototype;
    }
    FreeRecords(ctx->tryRecord);
    ctx->tryRecord = nullptr;
    // The outer context becomes current again before the block and the locals are given back, so
    // anything run by those frees sees the surrounding run's state.
    if (ctx->outer) ctx->outer->inner = nullptr;
    g_pCurrentVM = ctx->outer;
    g_pCurrentArgs = savedArgs;
    g_currentArgCount = savedArgc;
    g_pCurrentArrayOwner = savedOwner;
    // The block goes only after the frames have been walked, because they are stored inside it.
    GiveBlock(ctx);
    FreeOwnedLocals(ctx);
  }
};

}  // namespace

// ---------------------------------------------------------------- public pieces

void Fatal(VMExec* ctx, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (ctx && ctx->evaluating) {
    FinishFrame(ctx);
    return;
  }
  VM_FatalError(ctx, "%s", text);
}

const char* GameString(int32_t index) { return g_stringLookup ? g_stringLookup(index) : nullptr; }

void MissingOperand(VMExec* ctx, uint32_t op) { Fatal(ctx, "Instruction %08x has no operand", op); }

void BadJump(VMExec* ctx, int32_t position) {
  // Moved to the end first, so that the loop stops there if Fatal returns.
  ctx->pc = ctx->codeSize;
  Fatal(ctx, "Branch to %d outside the code (size %d)", position, ctx->codeSize);
}

// Guarantees n free bytes beyond the usual headroom, growing by 16384 bytes at a time. Example: n
// = 40000 with 2000 bytes free needs 41024, reached after three growths at 51152. The result
// replaces sp; null means that the limit was hit and Fatal returned.
uint8_t* EnsureRoom(uint8_t* sp, VMExec* ctx, int64_t n) {
  while (sp - ctx->block < kHeadroom + n) {
    if (ctx->stackSize > (1 << 30)) {
      Fatal(ctx, "Byte-code stack exhausted");
      return nullptr;
    }
    sp = VM_EnsureStack(sp, ctx, true);
  }
  return sp;
}

// Moves the stack into a block larger by kGrowBy and returns the new top; unless force is set,
// nothing happens while the headroom is there. Pointers into the old block held by callers are
// invalid afterwards, and only those corrected below survive.
uint8_t* VM_EnsureStack(uint8_t* sp, VMExec* ctx, bool force) {
  if (!force && sp - ctx->block >= kHeadroom) return sp;
  const int32_t newSize = ctx->stackSize + kGrowBy;
  auto* grown = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(newSize), kExecTag, __LINE__, false));
  const int32_t used = Distance(ctx, sp);
  // The used bytes are copied to the upper end of the new block, so distances from the top stay
  // the same and all new room appears below. Example: 500 free bytes of 32768 become 16884 of
  // 49152.
  std::memcpy(grown + newSize - used, sp, static_cast<size_t>(used));
  const ptrdiff_t shift = (grown + newSize) - ctx->BlockTop();
  if (ctx->frame) ctx->frame += shift;
  if (ctx->args) ctx->args = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(ctx->args) + shift);
  // The current arguments may belong to another context or to native storage, so they are shifted
  // only when they lie in this block.
  if (g_pCurrentArgs && reinterpret_cast<uint8_t*>(g_pCurrentArgs) >= ctx->block &&
      reinterpret_cast<uint8_t*>(g_pCurrentArgs) <= ctx->BlockTop())
    g_pCurrentArgs = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(g_pCurrentArgs) + shift);
  if (ctx->resumeTop) ctx->resumeTop += shift;
  // Comes after the copy and the range test, which need the old block, and before heapBlock
  // changes, which decides whether the old block is freed or pooled.
  GiveBlock(ctx);
  ctx->block = grown;
  ctx->stackSize = newSize;
  ctx->heapBlock = true;
  return grown + newSize - used;
}

uint8_t* VM_PushCallFrame(int32_t scriptIndex, int argc, uint8_t* sp, VMExec* ctx, ZQObjectBase* locals) {
  CScript* script = Script_GetByIndex(scriptIndex);
  if (!script) {
    Fatal(ctx, "call to non-existent script\n");
    return PushUndefined(sp);
  }
  return VM_PushScriptFrame(script, argc, sp, ctx, locals);
}

// Has two outcomes. A script without byte code runs here at once, and its result replaces the
// arguments. One with byte code gets a frame and returns the frame's address as an empty stack;
// its instructions run later in the loop that is already active. Callers tell the two apart by
// whether frameCount grew.
uint8_t* VM_PushScriptFrame(CScript* script, int argc, uint8_t* sp, VMExec* ctx, ZQObjectBase* locals) {
  CCode* code = script->GetCode();
  VMBuffer* buffer = code ? VMBuffer_OfCode(code) : nullptr;
  if (!buffer) {
    // A compiled script: called directly with the arguments in place.
    RValue result;
    RValue_SetUndefined(&result);
    if (script->m_pCompiled && script->m_pCompiled->m_script) {
      std::vector<RValue> copies(static_cast<size_t>(argc));
      std::vector<RValue*> pointers(static_cast<size_t>(argc));
      for (int i = 0; i < argc; ++i) {
        // Entries on the stack may be only 4-byte aligned, and the compiled function wants an
        // array of pointers, so the arguments are laid out again in a vector.
        copies[static_cast<size_t>(i)] = Rd<RValue>(sp + 16 * i);
        pointers[static_cast<size_t>(i)] = &copies[static_cast<size_t>(i)];
      }
      script->m_pCompiled->m_script(ctx->self, ctx->other, &result, argc, pointers.data());
    }
    if (Exception_IsUnwinding()) {
      RValue_Destroy(&result);
      // The arguments stay where they are and no result is pushed; RunHandler sees the pending
      // exception next.
      return sp;
    }
    for (int i = 0; i < argc; ++i) ReleaseEntry(VMT_VAR, sp + 16 * i);
    return PushNativeResult(sp + 16 * argc, result);
  }
  if (g_trace) DiagnosticConsole.Output("script call = %s\n", script->m_name ? script->m_name : "");
  // Done before the frame address and the argument pointer are taken, since growth would move
  // both.
  sp = VM_EnsureStack(sp, ctx, false);
  int32_t pad = 0;
  // Reals and pointers in arguments and frame need 8-byte alignment, yet 4-byte entries below the
  // caller's values can upset it. The arguments slide down by 4 bytes and the pad is remembered:
  // with two arguments, the later pop skips 32 + 4 bytes and lands on the old end.
  if (reinterpret_cast<uintptr_t>(sp) & 7u) {
    std::memmove(sp - 4, sp, static_cast<size_t>(argc) * 16);
    sp -= 4;
    pad = 4;
  }
  VMFrame f{};
  MarkFrame(f);
  // pc already points past the call instruction, so the caller continues behind it. The fields
  // that follow save the caller's state before the context is switched to the callee.
  f.returnPosition = ctx->pc;
  f.spare = ctx->spare;
  f.argc = ctx->argc;
  f.frameDistance = ctx->frame ? Distance(ctx, ctx->frame) : -1;
  f.localsOwned = ctx->localsOwned;
  f.argsDistance = Distance(ctx, ctx->args ? static_cast<const void*>(ctx->args) : ctx->BlockTop());
  f.argPad = ctx->argPad;
  f.self = ctx->self;
  f.other = ctx->other;
  f.code = ctx->code;
  f.buffer = ctx->buffer;
  f.debugBuffer = ctx->debugBuffer;
  f.source = ctx->source;
  f.name = ctx->name;
  f.handler = nullptr;
  f.locals = ctx->locals;
  // Saved even when the callee leaves the prototype alone; the pop puts it back only for code
  // carrying the flag tested below.
  f.selfPrototype = ctx->self ? Script_AsObject(ctx->self)->m_pPrototype : nullptr;
  f.codeSize = ctx->codeSize;
  uint8_t* frameAt = sp - sizeof(VMFrame);
  WriteFrame(frameAt, f);
  ctx->pc = 0;
  ctx->spare = 0;
  ctx->frame = frameAt;
  ctx->args = reinterpret_cast<RValue*>(sp);
  ctx->argc = argc;
  ctx->argPad = pad;
  g_pCurrentArgs = ctx->args;
  g_currentArgCount = argc;
  g_pCurrentArrayOwner = Script_AsObject(ctx->self);
  SwitchToBuffer(ctx, code, buffer);
  ctx->index = 0;
  // While flagged code runs, self's prototype is the code's statics object. This must follow
  // SwitchToBuffer, as CodeStatics looks at ctx->code.
  if ((code->m_codeFlags & 0x80000000u) && ctx->self) Script_AsObject(ctx->self)->m_pPrototype = CodeStatics(ctx);
  if (locals) {
    // A locals object passed in stays the caller's property and is not freed by the pop.
    ctx->locals = locals;
    ctx->localsOwned = 1;
  } else {
    ctx->locals = MakeLocals(buffer);
    ctx->localsOwned = 0;
  }
  ++ctx->frameCount;
  if (Profiler_IsActive()) Profiler::Push(kProfileCode, static_cast<uint32_t>(code->m_index));
  return frameAt;
}

// Undoes VM_PushScriptFrame and returns the address just above the arguments and their pad, where
// the caller pushes the result. The incoming stack top is ignored. A return value must be read
// before this runs, since its memory counts as free afterwards.
uint8_t* VM_PopCallFrame(uint8_t*, VMExec* ctx) {
  if (Profiler_IsActive()) Profiler::Pop();
  VMFrame f = ReadFrame(ctx->frame);
  if (f.marker != kFrameMarker) {
    VM_FatalError(ctx, "Corrupt byte-code stack: frame marker %08x", f.marker);
    std::abort();
  }
  --ctx->frameCount;
  // Computed while args, argc and argPad still describe the callee. The prototype test, the locals
  // and the argument releases below depend on callee state too, so they come before the caller's
  // fields are restored.
  uint8_t* end = reinterpret_cast<uint8_t*>(ctx->args) + 16 * ctx->argc + ctx->argPad;
  if ((ctx->code && (ctx->code->m_codeFlags & 0x80000000u)) && f.self)
    Script_AsObject(f.self)->m_pPrototype = f.selfPrototype;
  FreeOwnedLocals(ctx);
  FreeRecords(f.handler);
  for (int32_t i = 0; i < ctx->argc; ++i) ReleaseEntry(VMT_VAR, reinterpret_cast<uint8_t*>(ctx->args) + 16 * i);
  ctx->self = f.self;
  ctx->other = f.other;
  ctx->pc = f.returnPosition;
  ctx->spare = f.spare;
  ctx->locals = f.locals;
  ctx->localsOwned = f.localsOwned;
  ctx->frame = f.frameDistance < 0 ? nullptr : FromTop(ctx, f.frameDistance);
  ctx->args = reinterpret_cast<RValue*>(FromTop(ctx, f.argsDistance));
  ctx->argc = f.argc;
  ctx->argPad = f.argPad;
  ctx->debugBuffer = f.debugBuffer;
  SwitchToBuffer(ctx, f.code, f.buffer);
  // SwitchToBuffer derives name and source from the code again, so the values saved at the call
  // are put back after it.
  ctx->name = f.name;
  ctx->source = f.source;
  Jump(ctx, ctx->pc);
  g_pCurrentArgs = ctx->args;
  g_currentArgCount = ctx->argc;
  g_pCurrentArrayOwner = Script_AsObject(ctx->self);
  return end;
}

ZQObjectBase* CodeStatics(VMExec* ctx) {
  CCode* code = ctx->code;
  if (!code) return nullptr;
  // Created on first use and registered as a collector root, so one object is kept for the code
  // and shared by its later runs.
  if (!code->m_pStatics) {
    code->m_pStatics = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    GC_AddRoot(code->m_pStatics);
  }
  return code->m_pStatics;
}

// ---------------------------------------------------------------- branches

namespace {
void CountBranch() {
  // Calls the pump on each 4096th branch, which keeps a long script loop from starving the message
  // handling without paying for it on every jump.
  if ((++g_branchCount & 4095u) == 0 && g_messagePump) g_messagePump();
}
}  // namespace

uint8_t* DoBranch(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  CountBranch();
  // Offsets count 4-byte words from the start of the branch, held in current; pc already points
  // past it. Example: a branch at 100 with offset 3 goes to 112.
  Jump(ctx, ctx->current + BranchOffset(op) * 4);
  return sp;
}
uint8_t* DoBranchTrue(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  CountBranch();
  const int32_t v = Rd<int32_t>(sp);
  if (v != 0) Jump(ctx, ctx->current + BranchOffset(op) * 4);
  // The 4-byte condition is taken off whether or not the jump happens.
  return sp + 4;
}
uint8_t* DoBranchFalse(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  CountBranch();
  const int32_t v = Rd<int32_t>(sp);
  if (v == 0) Jump(ctx, ctx->current + BranchOffset(op) * 4);
  return sp + 4;
}

// ---------------------------------------------------------------- calls

namespace {

// Calls built-in index with the argc values at sp; the new stack top.
uint8_t* CallBuiltin(int32_t index, int argc, uint8_t* sp, VMExec* ctx, CInstance* self, CInstance* other) {
  namespace table = FunctionTableDetail;
  const BuiltinFunctionEntry* entry = index >= 0 && index < table::g_count ? &table::g_entries[index] : nullptr;
  if (!entry || !entry->function) {
    Fatal(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  std::vector<RValue> aligned;
  RValue* args = reinterpret_cast<RValue*>(sp);
  // Built-ins get a plain RValue array; when the stack top is not 8-byte aligned, the values are
  // copied to aligned storage first.
  if (reinterpret_cast<uintptr_t>(sp) & 7u) {
    aligned.resize(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) aligned[static_cast<size_t>(i)] = Rd<RValue>(sp + 16 * i);
    args = aligned.data();
  }
  RValue result;
  RValue_SetUndefined(&result);
  // Restores the call trace, current built-in, resume position and profiler on normal return and
  // on a C++ exception alike. profiled is remembered from the start, so the pop matches the push
  // even if profiling is switched during the call.
  struct Scope {
    CallStackRecord record;
    const BuiltinFunctionEntry* savedBuiltin = g_pCurrentBuiltin;
    uint8_t* savedResume;
    VMExec* ctx;
    bool profiled;
    ~Scope() {
      StackTrace_Pop(&record);
      g_pCurrentBuiltin = savedBuiltin;
      ctx->resumeTop = savedResume;
      if (profiled) Profiler::Pop();
    }
  } scope{{}, g_pCurrentBuiltin, ctx->resumeTop, ctx, Profiler_IsActive()};
  if (scope.profiled) Profiler::Push(kProfileBuiltin, static_cast<uint32_t>(index));
  StackTrace_Push(&scope.record, entry->name, -1);
  g_pCurrentBuiltin = entry;
  // The stack top as it will be without the arguments. If this built-in pushes a try handler,
  // PushHandler records this height.
  ctx->resumeTop = sp + 16 * argc;
  GCOwnerStackPush(nullptr);
  try {
    entry->function(result, self, other, argc, args);
  } catch (...) {
    GCOwnerStackPopOne();
    RValue_Destroy(&result);
    throw;
  }
  GCOwnerStackPopOne();
  if (Exception_IsUnwinding()) {
    RValue_Destroy(&result);
    // No result is pushed and the arguments are not touched, because Resume sets the stack top
    // from the record.
    return sp;
  }
  for (int i = 0; i < argc; ++i) ReleaseEntry(VMT_VAR, sp + 16 * i);
  return PushNativeResult(sp + 16 * argc, result);
}

VMExtensionCaller g_extensionCall = nullptr;

// Splits one number space: below kScriptIndexBase are built-ins, then scripts up to and including
// kExtensionIndexBase, and above that extension functions.
uint8_t* CallIndex(int32_t index, int argc, uint8_t* sp, VMExec* ctx) {
  if (index < kScriptIndexBase) return CallBuiltin(index, argc, sp, ctx, ctx->self, ctx->other);
  // This index takes the script number from the stack top. Example: a top value of 7 with argc 3
  // calls script 7 with the two values below it.
  if (index == 499999) {
    RValue top = Rd<RValue>(sp);
    index = kScriptIndexBase + RValueToInt32(&top);
    RValue_Destroy(&top);
    sp += 16;
    --argc;
  }
  if (index <= kExtensionIndexBase) return VM_PushCallFrame(index - kScriptIndexBase, argc, sp, ctx, nullptr);
  RValue result;
  RValue_SetUndefined(&result);
  if (g_extensionCall) {
    std::vector<RValue> args(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args[static_cast<size_t>(i)] = Rd<RValue>(sp + 16 * i);
    g_extensionCall(index - kExtensionIndexBase, ctx->self, ctx->other, argc, args.data(), &result);
  } else {
    ReportRuntimeError("DoCall :: extension function %d is not available", index - kExtensionIndexBase);
  }
  for (int i = 0; i < argc; ++i) ReleaseEntry(VMT_VAR, sp + 16 * i);
  return PushNativeResult(sp + 16 * argc, result);
}

// The self that the value below a called function names: an object or pointer itself, an
// id its instance (the first of an object), the global object for -5. Null (and *named
// false) for an id that nothing has; null for values that name no self.
ZQObjectBase* CallSelfOf(const RValue* v, VMExec* ctx, bool* named) {
  *named = true;
  switch (v->m_kind & kKindMask) {
    case VALUE_OBJECT: case VALUE_PTR: return static_cast<ZQObjectBase*>(v->m_ptr);
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF: break;
    default: return nullptr;
  }
  const int32_t id = (v->m_kind & kKindMask) == VALUE_REF ? v->m_i32 : RValueToInt32(v);
  ZQObjectBase* found = nullptr;
  IInstanceDirectory* dir = Script_GetInstanceDirectory();
  if (id == TARGET_SELF) {
    found = Script_AsObject(ctx->self);
  } else if (id == TARGET_OTHER) {
    found = Script_AsObject(ctx->other);
  } else if (id == TARGET_GLOBAL) {
    found = g_pGlobal;
  } else if (dir && id >= kScriptIndexBase) {  // instance ids start where object indices end
    found = dir->FindInstance(id);
  } else if (dir && id >= 0) {
    dir->ForEachObjectInstance(
        id,
        [](void* user, ZQObjectBase* instance) {
          *static_cast<ZQObjectBase**>(user) = instance;
          // Returning false ends the walk, so found keeps the first instance.
          return false;
        },
        &found);
  }
  *named = found != nullptr;
  return found;
}

// The byte-code script a function object runs, or null.
CScript* ByteCodeScriptOf(const CScriptRef* f) {
  CScript* script = static_cast<CScript*>(f->m_pScript);
  if (!script && !f->m_pFunction && RValue_GetKind(&f->m_callee) == VALUE_INT32 &&
      f->m_callee.m_i32 >= kScriptIndexBase && f->m_callee.m_i32 < kExtensionIndexBase)
    script = Script_GetByIndex(f->m_callee.m_i32 - kScriptIndexBase);
  CCode* code = script ? script->GetCode() : nullptr;
  return code && VMBuffer_OfCode(code) ? script : nullptr;
}

// A bound function's arguments ("[[BoundArgs]]", an array) go before the call's own: the
// new start of the arguments, or null when the stack could not grow.
uint8_t* InsertBoundArguments(CScriptRef* f, uint8_t* args, int* count, VMExec* ctx) {
  const RValue* boundArgs = f->FindSlotByName("[[BoundArgs]]");
  if (!boundArgs || RValue_GetKind(boundArgs) != VALUE_ARRAY || !boundArgs->m_pArray) return args;
  const RefArray* a = boundArgs->m_pArray;
  const int32_t n = a->m_length;
  if (n <= 0) return args;
  // Growth moves the stack, so the returned address replaces args before anything is written.
  args = EnsureRoom(args, ctx, 16 * static_cast<int64_t>(n));
  if (!args) return nullptr;
  args -= 16 * n;
  for (int32_t i = 0; i < n; ++i) {
    RValue copy;
    RValue_Copy(&copy, &a->m_pElements[i]);
    Wr<RValue>(args + 16 * i, copy);
  }
  *count += n;
  return args;
}

// Calls with fewer arguments than the function's declared "length" get undefined ones.
uint8_t* PadToDeclaredLength(CScriptRef* f, uint8_t* args, int* count, VMExec* ctx) {
  const RValue* length = f->FindSlotByName("length");
  if (!length) return args;
  const uint32_t kind = RValue_GetKind(length);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return args;
  const int32_t declared = RValueToInt32(length);
  if (declared <= *count || declared > 0xFFFF) return args;
  const int32_t extra = declared - *count;
  args = EnsureRoom(args, ctx, 16 * static_cast<int64_t>(extra));
  if (!args) return nullptr;
  // The source and target ranges may overlap, so this is memmove and not memcpy.
  std::memmove(args - 16 * extra, args, 16 * static_cast<size_t>(*count));
  args -= 16 * extra;
  for (int32_t i = *count; i < declared; ++i) {
    RValue none;
    RValue_SetUndefined(&none);
    Wr<RValue>(args + 16 * i, none);
  }
  *count = declared;
  return args;
}

uint8_t* CallFunctionObject(CScriptRef* f, int argc, uint8_t* sp, VMExec* ctx);

// call of a value: callee on top, the self-supplying value below, then the arguments.
uint8_t* CallValue(int argc, uint8_t* sp, VMExec* ctx) {
  RValue callee = Rd<RValue>(sp);
  RValue selfValue = Rd<RValue>(sp + 16);
  const uint32_t kind = callee.m_kind & kKindMask;
  CInstance* self = ctx->self;
  if ((selfValue.m_kind & kKindMask) == VALUE_OBJECT && selfValue.m_pObj) self = Script_AsInstance(selfValue.m_pObj);
  uint8_t* args = sp + 32;
  if (kind == VALUE_UNSET) {
    JS_ThrowReferenceError("Invalid callv target");
    return sp;
  }
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF) {
    // Numeric callees use the same index space as the call instruction: small numbers for
    // built-ins, kScriptIndexBase plus the script number for scripts.
    const int32_t index = kind == VALUE_REF ? callee.m_i32 : RValueToInt32(&callee);
    const bool builtin = index >= 0 && index < Function_Count();
    const bool script = index >= kScriptIndexBase && Script_Exists(index - kScriptIndexBase);
    if (!builtin && !script) {
      ReportRuntimeError("attempting to call invalid function with script index %d", index);
      for (int i = 0; i < argc + 2; ++i) ReleaseEntry(VMT_VAR, sp + 16 * i);
      return PushUndefined(args + 16 * argc);  // the call still leaves its result
    }
    ReleaseEntry(VMT_VAR, sp + 16);
    if (builtin) return CallBuiltin(index, argc, args, ctx, self, ctx->other);
    const int32_t depth = ctx->frameCount;
    uint8_t* top = VM_PushCallFrame(index - kScriptIndexBase, argc, args, ctx, nullptr);
    // Set after the push, so the frame has already saved the caller's self and the pop restores
    // it. An unchanged frameCount means that the script has already run, and the context must keep
    // its self.
    if (ctx->frameCount > depth) ctx->self = self;  // the frame keeps the caller's self
    return top;
  }
  if (kind == VALUE_OBJECT && callee.m_pObj && callee.m_pObj->m_kind == OBJECT_KIND_SCRIPTREF)
    return CallFunctionObject(static_cast<CScriptRef*>(callee.m_pObj), argc, sp, ctx);
  ReportRuntimeError("Invalid callv target #2");
  ReleaseEntry(VMT_VAR, sp);
  ReleaseEntry(VMT_VAR, sp + 16);
  for (int i = 0; i < argc; ++i) ReleaseEntry(VMT_VAR, args + 16 * i);
  return PushUndefined(args + 16 * argc);
}

// Chooses self in the order bound self, self value on the stack, context's self. A function with
// byte code then gets a frame in the running loop, while others are called natively and finished
// here.
uint8_t* CallFunctionObject(CScriptRef* f, int argc, uint8_t* sp, VMExec* ctx) {
  RValue callee = Rd<RValue>(sp);
  RValue selfValue = Rd<RValue>(sp + 16);
  uint8_t* args = sp + 32;
  const bool bound = RValue_GetKind(&f->m_boundSelf) == VALUE_OBJECT && f->m_boundSelf.m_pObj;
  bool named = true;
  ZQObjectBase* chosen = bound ? f->m_boundSelf.m_pObj : CallSelfOf(&selfValue, ctx, &named);
  if (!chosen) chosen = Script_AsObject(ctx->self);
  if (CScript* script = ByteCodeScriptOf(f)) {
    ReleaseEntry(VMT_VAR, sp);  // bound arguments may take these entries' place
    ReleaseEntry(VMT_VAR, sp + 16);
    int count = argc;
    if (bound) args = InsertBoundArguments(f, args, &count, ctx);
    if (args) args = PadToDeclaredLength(f, args, &count, ctx);
    // Returning the frame address leaves this frame's stack empty, a valid top for the loop that
    // is about to end.
    if (!args) return ctx->frame;  // the stack could not grow: a fatal error ended the code
    const int32_t depth = ctx->frameCount;
    uint8_t* top = VM_PushScriptFrame(script, count, args, ctx, nullptr);
    if (ctx->frameCount > depth) ctx->self = Script_AsInstance(chosen);  // the frame keeps the caller's self
    return top;
  }
  if (!f->m_pNativeEntry && !f->m_pFunction && RValue_GetKind(&f->m_callee) != VALUE_INT32) {
    ReportRuntimeError("Invalid callv target #1");
    for (int i = 0; i < argc + 2; ++i) ReleaseEntry(VMT_VAR, sp + 16 * i);
    return PushUndefined(args + 16 * argc);
  }
  if (!named) ReportRuntimeError("Unable to get object for index %d\n", RValueToInt32(&selfValue));
  CInstance* self = Script_AsInstance(chosen);
  RValue result;
  RValue_SetUndefined(&result);
  // Serves the same purpose as in CallBuiltin: a try handler pushed during the call resumes with
  // its value where the result would go.
  ctx->resumeTop = args + 16 * argc;
  {
    GCOwnerScope holder(nullptr);
    if (f->m_pNativeEntry) {
      // At least one element is allocated, so the entry gets a real array address even with no
      // arguments.
      std::vector<RValue> copies(static_cast<size_t>(argc > 0 ? argc : 1));
      for (int i = 0; i < argc; ++i) copies[static_cast<size_t>(i)] = Rd<RValue>(args + 16 * i);
      f->m_pNativeEntry(result, self, ctx->self, argc, copies.data());
    } else {
      std::vector<RValue> copies(static_cast<size_t>(argc));
      std::vector<RValue*> pointers(static_cast<size_t>(argc));
      for (int i = 0; i < argc; ++i) {
        copies[static_cast<size_t>(i)] = Rd<RValue>(args + 16 * i);
        pointers[static_cast<size_t>(i)] = &copies[static_cast<size_t>(i)];
      }
      CallMethodValue(self, ctx->other, &result, argc, &callee, pointers.data());
    }
  }
  if (Exception_IsUnwinding()) {
    RValue_Destroy(&result);
    return sp;
  }
  // The callee and self entries stay on the stack until the call is over, so the references they
  // hold last for its whole duration.
  ReleaseEntry(VMT_VAR, sp);
  ReleaseEntry(VMT_VAR, sp + 16);
  for (int i = 0; i < argc; ++i) ReleaseEntry(VMT_VAR, args + 16 * i);
  return PushNativeResult(args + 16 * argc, result);
}

}  // namespace

uint8_t* DoCall(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  const int argc = static_cast<int>(op & 0xFFFF);
  ctx->spare = 0;
  // Checks the whole operand group before anything is read. A call of a value needs 32 bytes more
  // for the callee and its self: with two arguments that makes 64 bytes.
  if (!HasEntries(ctx, sp, 16 * static_cast<int64_t>(argc) + (T1(op) == VMT_VAR ? 32 : 0))) {
    Fatal(ctx, "DoCall :: %d arguments are not on the stack", argc);
    return sp;
  }
  switch (T1(op)) {
    case VMT_INT:
      if (!HasOperandWord(op)) {
        MissingOperand(ctx, op);
        return sp;
      }
      return CallIndex(Rd<int32_t>(next), argc, sp, ctx);
    case VMT_VAR: return CallValue(argc, sp, ctx);
    default: Fatal(ctx, "DoCall :: Execution Engine type error"); return sp;
  }
}

uint8_t* DoCallBuiltin(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  ctx->spare = 0;
  // The shortcut skips the type switch in DoCall. Missing arguments go back to DoCall, whose own
  // check reports them.
  if (!HasEntries(ctx, sp, 16 * static_cast<int64_t>(op & 0xFFFF))) return DoCall(op, sp, next, ctx);
  return CallBuiltin(Rd<int32_t>(next), static_cast<int>(op & 0xFFFF), sp, ctx, ctx->self, ctx->other);
}

uint8_t* DoCallScript(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx) {
  ctx->spare = 0;
  if (!HasEntries(ctx, sp, 16 * static_cast<int64_t>(op & 0xFFFF))) return DoCall(op, sp, next, ctx);
  return VM_PushCallFrame(Rd<int32_t>(next) - kScriptIndexBase, static_cast<int>(op & 0xFFFF), sp, ctx, nullptr);
}

uint8_t* DoRet(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  // With no call frame open this ends the whole execution. The returned value stays at sp, where
  // Execute picks it up.
  if (ctx->frameCount == 0) {
    ctx->pc = ctx->codeSize;
    return sp;
  }
  RValue result;
  const int type = T1(op);
  // This type returns no value, so nothing is read from the stack and the caller receives
  // undefined.
  if (type == VMT_INT16) {
    RValue_SetUndefined(&result);
  } else if (type == VMT_VAR) {
    result = Rd<RValue>(sp);
  } else {
    RValue_SetUndefined(&result);
    if (type == VMT_DEBUGSTRING || type == VMT_STRING) {
      // The pointer moves from the stack entry into the result without a new reference, as the
      // entry is abandoned with the frame.
      result.m_pString = Rd<RefString*>(sp);
      result.m_kind = VALUE_STRING;
    } else if (EntryWidth(type) > 0) {
      RValue_ReadTyped(&result, type, sp);
      result.m_flags = 0;
    }
  }
  // result was read first because the pop returns a higher address, and the push that follows may
  // overwrite the old entry.
  uint8_t* end = VM_PopCallFrame(sp, ctx);
  return PushValue(end, result);
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  if (ctx->frameCount == 0) {
    ctx->pc = ctx->codeSize;
    return sp;
  }
  // Works like a return without a value: the calling byte code gets undefined and goes on.
  return PushUndefined(VM_PopCallFrame(sp, ctx));
}

uint8_t* DoIllegal(uint32_t op, uint8_t* sp, const uint8_t*, VMExec* ctx) {
  Fatal(ctx, "Unknown instruction %08x", op);
  // Ends the code as well when Fatal returns.
  ctx->pc = ctx->codeSize;
  return sp;
}

// The position in the table is the low five bits of an instruction's top byte, so entries may not
// be reordered. Example: 22 is DoBranch and 28 is DoRet.
VMHandler g_dispatch[32] = {
    Push,        DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushInt16, Pop,       DoDup,        DoConv,
    DoMul,       DoDiv,       DoRem,        DoMod,         DoAdd,       DoSub,     DoAnd,        DoOr,
    DoXor,       DoNeg,       DoNot,        DoShl,         DoShr,       DoSet,     DoBranch,     DoBranchTrue,
    DoBranchFalse, DoCall,    DoPushEnv,    DoPopEnv,      DoRet,       DoExit,    DoPopNull,    DoPopNull,
};


}  // namespace vm

using namespace vm;

namespace {

// ---------------------------------------------------------------- native stack guard
// Runs nested through built-ins and method values recurse on the native stack. Each run
// checks the room left first: ending the game cleanly there beats a fault on the guard
// page, where nothing can be reported.
constexpr size_t kStackReserveLimit = 512 * 1024;
struct NativeStack {
  uintptr_t low = 0;  // lowest usable address; 0: not known yet
  size_t reserve = 0;
};
// Per thread, since stack bounds differ between threads and are looked up once for each.
thread_local NativeStack t_stack;

const NativeStack& StackOfThisThread() {
  if (t_stack.low) return t_stack;
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  // When the bounds cannot be read, low becomes 1: it is no longer 0, so the query is not
  // repeated, and CheckNativeStack skips its test.
  t_stack.low = base ? reinterpret_cast<uintptr_t>(base) : 1;
  // A quarter of the stack, at most 512 KiB. Example: a stack of 8 MiB keeps 512 KiB in reserve,
  // one of 1 MiB keeps 256 KiB.
  t_stack.reserve = size / 4 < kStackReserveLimit ? size / 4 : kStackReserveLimit;
  return t_stack;
}

[[noreturn]] void StackOverflow(const char* codeName) {
  static const char kText[] = "Stack Overflow detected!!! exiting...";
  std::fputs(kText, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", kText);  // the system's debug output
  const ErrorHost host = Error_GetHost();
  if (!Error_IsHeadless() && host.messageBox) {
    host.messageBox("Stack overflow...", codeName);
  } else {
    char text[512];
    std::snprintf(text, sizeof text, "Stack overflow detected - %s", codeName);
    Error_Report(text, true, true);  // shown, not thrown: nothing may run on this stack now
  }
  // _Exit runs no destructors or exit handlers and need not flush streams, so the output is
  // flushed by hand first.
  std::fflush(nullptr);
  std::_Exit(1);
}

void CheckNativeStack(const CCode* code) {
  const NativeStack& stack = StackOfThisThread();
  // The native stack grows towards lower addresses, so the current frame address shows how much is
  // left above low.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (stack.low > 1 && here < stack.low + stack.reserve) StackOverflow(code->m_name ? code->m_name : "");
}

// ---------------------------------------------------------------- debugger expressions

// A debugger expression: its own strings, and fatal errors end only the evaluation.
struct Evaluation {
  const char* const* strings;
  int32_t stringCount;
  bool failed;
};

// Builds a context, runs it to its end and moves result and arguments back. Code without a buffer
// returns at once and leaves result untouched. From the block top down the stack holds 16 spare
// bytes, the arguments, an outer frame and then the working values.
void Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, ZQObjectBase* locals, int argc,
             RValue* argv, Evaluation* evaluation) {
  VMBuffer* buffer = code ? VMBuffer_OfCode(code) : nullptr;
  if (!buffer) return;
  CheckNativeStack(code);
  if (g_trace) DiagnosticConsole.Output("script = %s\n", code->m_name ? code->m_name : "");
  if (argc < 0) argc = 0;
  VMExec ctx;
  // Calculated in 64 bits, so a large argc cannot overflow before it is compared with the block
  // sizes.
  const int64_t need = 16 + 16 * static_cast<int64_t>(argc) + static_cast<int64_t>(sizeof(VMFrame)) + 2 * kHeadroom;
  if (evaluation) {
    ctx.evaluating = true;
    ctx.exprStrings = evaluation->strings;
    ctx.exprStringCount = evaluation->stringCount;
  }
  if (evaluation && need <= kEvaluationBlock) {
    ctx.stackSize = kEvaluationBlock;
    ctx.block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(ctx.stackSize), kExecTag, __LINE__, false));
    ctx.heapBlock = true;
  } else if (need > kBlockSize) {
    // More arguments than a pooled block holds: a block of its own.
    ctx.stackSize = static_cast<int32_t>(need + kGrowBy);
    ctx.block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(ctx.stackSize), kExecTag, __LINE__, false));
    ctx.heapBlock = true;
  } else {
    ctx.block = TakeBlock();
    ctx.stackSize = kBlockSize;
  }
  // From here on an exception or a normal return gives back the block and locals and restores the
  // globals.
  ExecutionScope scope{&ctx, g_pCurrentArgs, g_currentArgCount, g_pCurrentArrayOwner};
  uint8_t* top = ctx.BlockTop() - 16;
  uint8_t* argsAt = top - 16 * argc;
  for (int i = 0; i < argc; ++i) Wr<RValue>(argsAt + 16 * i, argv[i]);
  g_pCurrentArgs = reinterpret_cast<RValue*>(argsAt);
  g_currentArgCount = argc;
  g_pCurrentArrayOwner = Script_AsObject(self);
  // Marks the floor that underflow checks compare against. It is not counted in frameCount, so a
  // return at this level ends the execution and does not pop it.
  VMFrame outer{};
  MarkFrame(outer);
  outer.frameDistance = -1;
  outer.argc = argc;
  // Example: three arguments give 16 + 48 = 64.
  outer.argsDistance = Distance(&ctx, argsAt);
  uint8_t* frameAt = argsAt - sizeof(VMFrame);
  WriteFrame(frameAt, outer);
  ctx.self = self;
  ctx.other = other;
  ctx.args = reinterpret_cast<RValue*>(argsAt);
  ctx.argc = argc;
  ctx.frame = frameAt;
  ctx.resumeTop = frameAt;
  SwitchToBuffer(&ctx, code, buffer);
  ctx.pc = 0;
  ctx.index = 0;
  ctx.outer = g_pCurrentVM;
  // Links the contexts both ways: FindHandler walks outwards through outer, and ExecutionScope
  // clears inner again at the end.
  if (ctx.outer) ctx.outer->inner = &ctx;
  g_pCurrentVM = &ctx;
  if (locals) {
    ctx.locals = locals;
    ctx.localsOwned = 1;
  } else {
    ctx.locals = MakeLocals(buffer);
    ctx.localsOwned = 0;
  }
  // Chosen once per execution, so a debugger that connects during a run takes effect with the next
  // one started.
  const bool debug = evaluation || (g_debug.connected && g_debug.connected());
  uint8_t* sp = debug ? DebugLoop(&ctx, frameAt) : FastLoop(&ctx, frameAt);
  if (evaluation) evaluation->failed = ctx.error;
  // Read again from the context, because the stack may have moved while the code ran.
  argsAt = reinterpret_cast<uint8_t*>(ctx.args);
  frameAt = ctx.frame;
  if (result) {
    RValue_Destroy(result);
    // A result exists only if at least one 16-byte entry lies between the stack top and the frame.
    if (sp + 16 <= frameAt && !Exception_IsUnwinding()) {
      *result = Rd<RValue>(sp);  // the value moves to the caller
    } else {
      RValue_SetUndefined(result);
    }
  } else if (sp + 16 <= frameAt) {
    ReleaseEntry(VMT_VAR, sp);
  }
  if (!Exception_IsUnwinding()) {
    // The values move back to the caller's array, so assignments the code made to its arguments
    // are visible there.
    for (int i = 0; i < argc; ++i) argv[i] = Rd<RValue>(argsAt + 16 * i);
  }
}

}  // namespace

void ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZQObjectBase* locals, int argc,
                 RValue* argv) {
  Execute(code, self, other, result, locals, argc, argv, nullptr);
}

// Wraps the bytes in a temporary code object and runs them in DebugLoop with locals of their own.
// Returns false for empty input, for a thrown value and for an error raised on the way.
bool VM_EvaluateExpression(const uint8_t* bytes, int32_t size, const char* const* strings, int32_t stringCount,
                           CInstance* self, CInstance* other, RValue* result) {
  if (!bytes || size <= 0) return false;
  CCode code(0x7FFFFFFF);
  code.m_pByteCode = bytes;
  code.m_byteCodeLength = static_cast<uint32_t>(size);
  code.m_name = "watch";
  Evaluation evaluation{strings, stringCount, false};
  ErrorSuppressScope quiet;
  // The pending flag is cleared so that an error from the expression can be told from an older
  // one, and the old state is restored before returning.
  const bool pendingBefore = Error_IsPending();
  Error_SetPending(false);
  try {
    Execute(&code, self, other, result, nullptr, 0, nullptr, &evaluation);
  } catch (const ZQKFLException&) {
    evaluation.failed = true;
  }
  if (Exception_IsUnwinding()) {
    Exception_SetUnwinding(false);  // nothing outside the expression catches what it threw
    evaluation.failed = true;
  }
  const bool failed = evaluation.failed || Error_IsPending();
  Error_SetPending(pendingBefore);
  return !failed;
}

namespace {

// ---------------------------------------------------------------- running code and start-up

// Method values of byte-code scripts (callee: 100000 + script index) run their code here.
void InvokeByteCodeMethod(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                          RValue* args) {
  // A bound self wins over the one the call passes.
  CInstance* callSelf =
      method->m_boundSelf.m_kind == VALUE_OBJECT ? Script_AsInstance(method->m_boundSelf.m_pObj) : self;
  CCode* code = nullptr;
  if (method->m_pScript) {
    code = static_cast<CScript*>(method->m_pScript)->GetCode();
  } else if (RValue_GetKind(&method->m_callee) == VALUE_INT32 && method->m_callee.m_i32 >= kScriptIndexBase) {
    // Example: a callee value of 100012 names script 12; an index without a script leaves code
    // null and ends in the error below.
    if (CScript* script = Script_GetByIndex(method->m_callee.m_i32 - kScriptIndexBase)) code = script->GetCode();
  }
  if (!code || !VMBuffer_OfCode(code)) {
    ReportRuntimeError("argument is not a method, unable to call");
    return;
  }
  ExecuteCode(code, callSelf, other, result, nullptr, argc, args);
}

// Uses the argument globals of the surrounding run, so the code sees the arguments current at the
// time of the call.
void RunCodeObject(CInstance* self, CInstance* other, CCode* code, RValue* result, int) {
  ExecuteCode(code, self, other, result, nullptr, g_currentArgCount, g_pCurrentArgs);
}
}  // namespace

// Connects the interpreter to the code runner, the exception hooks, method calls and error
// reporting. Until it has run, those parts have no way into the functions here.
void VM_Init() {
  Code_SetByteCodeRunner(RunCodeObject);
  VMExceptionHooks hooks;
  hooks.pushHandler = PushHandler;
  hooks.popHandler = PopHandler;
  hooks.unwindToHandler = UnwindToHandler;
  Exception_SetInterpreterHooks(hooks);
  VM_SetFrameFinisher([](VMExec* ctx) { FinishFrame(ctx); });
  Script_SetGenericMethodInvoker(InvokeByteCodeMethod);
  // Error texts name the byte code that runs, with its line when the side file has one.
  ErrorHost host = Error_GetHost();
  // Installed in a copy of the present host, so its other members are kept. It reports false when
  // no byte code is running.
  host.byteCodeFrame = [](const char** codeName, int32_t* line, const char** lineText) {
    const VMExec* ctx = g_pCurrentVM;
    if (!ctx) return false;
    *codeName = ctx->name;
    *line = VM_CurrentLine(ctx, lineText);
    return true;
  };
  Error_SetHost(host);
}

// Looks up current and not pc, because pc has already moved past the running instruction. Without
// a context, code or known line the result is negative and the text stays null.
int32_t VM_CurrentLine(const VMExec* ctx, const char** lineText) {
  if (lineText) *lineText = nullptr;
  if (!ctx || !ctx->code) return -1;
  const int32_t line = DebugInfo_Line(ctx->code->m_index, ctx->source, ctx->current, lineText);
  if (line < 0 && lineText) *lineText = nullptr;
  return line;
}

// Does not create the object: the result stays null until CodeStatics has made it for the running
// code.
ZQObjectBase* VM_RunningStatics() {
  return g_pCurrentVM && g_pCurrentVM->code ? g_pCurrentVM->code->m_pStatics : nullptr;
}

void VM_SetStringLookup(const char* (*lookup)(int32_t index)) { g_stringLookup = lookup; }
void VM_SetTrace(bool on) { g_trace = on; }
void VM_SetDebugHooks(const VMDebugHooks& hooks) { g_debug = hooks; }
// Sets a flag only; the stop happens when DebugLoop reaches its next valid instruction.
void VM_RequestPause() { g_pauseRequested = true; }
void VM_SetExtensionCaller(VMExtensionCaller call) { g_extensionCall = call; }
void VM_SetMessagePump(void (*pump)()) { g_messagePump = pump; }
const VMDebugHooks& VM_DebugHooks() { return g_debug; }
