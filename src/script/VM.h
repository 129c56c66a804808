#pragma once
// The byte-code machine: runs code objects that carry byte code and the debugger's
// expressions. Main thread only. The instruction layout is documented in VMInternal.h.
#include <cstdint>

struct RValue;
class CCode;
class CInstance;
class ZQObjectBase;
class tagIConsole;
struct VMExec;

// Operand types of an instruction (4 bits each).
enum VMType : int32_t {
  VMT_DOUBLE = 0,
  VMT_FLOAT = 1,
  VMT_INT = 2,
  VMT_LONG = 3,
  VMT_BOOL = 4,
  VMT_VAR = 5,
  VMT_STRING = 6,
  VMT_DEBUGSTRING = 7,
  VMT_DELETE = 8,
  VMT_UNDEFINED = 9,
  VMT_INT16 = 15,
};

// Runs a code object's byte code; result (may be null) receives the value left on top.
// locals may be null (a fresh locals object is made); argv holds argc values.
void ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZQObjectBase* locals, int argc,
                 RValue* argv);
// Evaluates a debugger expression (its byte code and its own strings for type-7 pushes):
// errors are not shown and a fatal one ends only the evaluation. False when it failed.
bool VM_EvaluateExpression(const uint8_t* bytes, int32_t size, const char* const* strings, int32_t stringCount,
                           CInstance* self, CInstance* other, RValue* result);
// Installs the machine as the runner of byte-code objects and of byte-code try handlers.
void VM_Init();

// The source line (from 1) of a context's current instruction and, when asked, its text;
// -1 (and no text) when the debug side file has no line table for the code.
int32_t VM_CurrentLine(const VMExec* ctx, const char** lineText);
// The statics object of the byte code running now, or null (none made yet, or no byte code).
ZQObjectBase* VM_RunningStatics();

// The game's string table (push of type string reads from it): the text of an index or null.
void VM_SetStringLookup(const char* (*lookup)(int32_t index));
// -trace: logs every code run and every byte-code call.
void VM_SetTrace(bool on);

// A prepared byte-code buffer. Buffers over the same code bytes share one preparation.
using VMHandler = uint8_t* (*)(uint32_t op, uint8_t* sp, const uint8_t* next, VMExec* ctx);
class VMBuffer {
 public:
  VMBuffer(const uint8_t* bytes, int32_t size, bool ownsBytes);
  ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;
  void Unregister();

  int32_t m_size = 0;
  const uint8_t* m_pBytes = nullptr;
  VMHandler* m_pHandlers = nullptr;   // one per instruction plus one
  int32_t* m_pWordIndex = nullptr;    // per code word: instruction number, -1 on operand words
  uint8_t* m_pFastKinds = nullptr;    // per code word: the fast loop's own form, 0 for none
  int32_t m_localCount = 0;           // highest local slot the code names, plus one
  bool m_ownsBytes = false;
  bool m_ownsTables = false;
};
void VMBuffer_Prepare(VMBuffer* buffer);
// The buffer of a code object (made on first use, freed with the code object).
VMBuffer* VMBuffer_OfCode(CCode* code);
void VMBuffer_Delete(VMBuffer* buffer);

// Listing of a buffer: one line per instruction on the console.
void VM_Disassemble(const char* name, const VMBuffer* buffer, tagIConsole* console);
// One instruction into a console; the offset of the next instruction.
int32_t VM_DisassembleInstruction(const char* name, const uint8_t* code, int32_t offset, tagIConsole* console);
const char* VM_OpcodeName(uint32_t op);
int32_t VM_OperandSize(int32_t type);

// Source lines: a line table is entries {i32 code offset, i32 source position} sorted by offset.
struct VMLineEntry {
  int32_t codeOffset;
  int32_t sourcePosition;  // in code points
};
const VMLineEntry* Code_FindLineEntry(const VMLineEntry* table, int32_t count, int32_t codeOffset);
// The line (from 1), or -1; *fileName (when asked) a copy from MemAlloc, or null.
int32_t Code_GetLineNumber(const VMLineEntry* entry, const char* source, char** fileName);
const char* Code_GetSourceLine(const VMLineEntry* entry, const char* source);
// Line maps are kept by the address of their source text: forgotten when the texts go.
void Code_ForgetLineMaps();

// Breakpoints: the armed word written over an instruction.
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;
constexpr int32_t kBreakpointSlots = 256;
// Arms a breakpoint at a code word (the code bytes must be writable); false when full.
bool Breakpoint_Set(uint8_t* address, const uint8_t* condition, int32_t conditionLength);
void Breakpoint_Clear(uint8_t* address);
void Debug_RestoreCode();
void Breakpoint_ClearAll();

// What the machine needs of the remote debugger; each member may stay null.
struct VMDebugHooks {
  bool (*connected)() = nullptr;
  // Evaluates a breakpoint condition; false with *error set when it failed.
  bool (*evaluate)(const uint8_t* condition, int32_t length, double* value, bool* error) = nullptr;
  void (*paused)() = nullptr;     // the program stopped at a break
  void (*pauseLoop)() = nullptr;  // runs until the user resumes
  bool (*breakpointsSuspended)() = nullptr;
  void (*tick)() = nullptr;       // the debugger's per-frame work inside long runs
  // Before each instruction while debugging: true stops there (the step rule).
  bool (*stepStop)(const VMExec* ctx) = nullptr;
};
void VM_SetDebugHooks(const VMDebugHooks& hooks);
// Asks the debug loop (a debugger is connected) to stop before the next instruction.
void VM_RequestPause();
// The game data's major version (conditions are evaluated from version 2 on).
void VM_SetDataMajorVersion(int32_t major);

// Native extension functions (index from 0) that byte code calls (callable 500000 + index).
using VMExtensionCaller = void (*)(int32_t index, CInstance* self, CInstance* other, int argc, RValue* args,
                                   RValue* result);
void VM_SetExtensionCaller(VMExtensionCaller call);

// Pumps the window messages every 4096 branches of long byte-code loops.
void VM_SetMessagePump(void (*pump)());
const VMDebugHooks& VM_DebugHooks();
