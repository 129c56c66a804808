#pragma once
// The runtime side of the language constructs (new, literals, typeof, instanceof, throw,
// try/catch/finally): the pending-exception state, throwing, unwinding, and the services
// the "@@" built-ins need from modules that come later (interpreter, script table,
// instances). Main thread only.
#include <cstdint>

struct RValue;
class CInstance;
class ZQObjectBase;

// Throws the value: it becomes the pending exception and the unwinding starts. Returns
// only when an interpreter handler took it; otherwise throws ZQKFLException (or reports
// "Unable to find a handler for exception ..." when no script code runs at all).
void ThrowValue(const RValue* value);
void JS_ThrowReferenceError(const char* message);
void Exception_Unwind();
void Exception_FinishCatch();   // pending flag cleared
const RValue* Exception_GetPending();
bool Exception_IsPendingSet();
bool Exception_IsUnwinding();
void Exception_SetUnwinding(bool on);
// Forgets the pending exception and the unhandled-exception handler (game end).
void Exception_Reset();

// The handler installed by exception_unhandled_handler (undefined when none).
const RValue* Exception_GetUnhandledHandler();

// Calls a callable value (method value, built-in or script index) into result (preset
// undefined by the caller). The call interface installs the full method call; until then
// method values with a compiled function and built-in indices are called directly.
using LanguageCallFn = void (*)(RValue* result, CInstance* self, CInstance* other, const RValue* callable, int argc,
                                RValue* args);
void Language_SetCaller(LanguageCallFn call);
void Language_CallValue(RValue* result, CInstance* self, CInstance* other, const RValue* callable, int argc, RValue* args);
bool Language_IsCallable(const RValue* value);

// The byte-code interpreter's side of try/catch: push and pop a handler record on its
// current frame, and unwind its frames to the nearest handler (true when one took it).
struct VMExceptionHooks {
  bool (*pushHandler)(int32_t catchPosition, int32_t finallyPosition, CInstance* self, CInstance* other) = nullptr;
  void (*popHandler)() = nullptr;
  bool (*unwindToHandler)() = nullptr;
};
void Exception_SetInterpreterHooks(const VMExceptionHooks& hooks);

// Services of later modules; each may stay null.
struct LanguageHost {
  const char* (*scriptName)(int32_t scriptIndex) = nullptr;          // "kfl_Script_..." or null
  bool (*scriptExists)(int32_t scriptIndex) = nullptr;
  ZQObjectBase* (*scriptStatics)(int32_t scriptIndex) = nullptr;     // the code record's statics
  // The first instance or struct of a target (instance id, object index, -3 all); null for none.
  ZQObjectBase* (*findInstance)(int32_t target) = nullptr;
};
void Language_SetHost(const LanguageHost& host);

// Registers the "@@" built-ins, exception_unhandled_handler and the harness names.
void RegisterLanguageFunctions();
