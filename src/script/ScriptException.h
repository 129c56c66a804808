#pragma once
// Script exceptions: the native exception that carries a thrown script value through
// runner code to a compiled catch or to the outermost handler, the error struct the
// reporter builds, and the unhandled-exception path.
#include <cstdint>

struct RValue;
class ZQObjectBase;
struct VMExec;

// Carries one script value (a counted copy, kept alive as a collector root while any
// copy of the exception exists). Cheap to copy.
class ZQKFLException {
 public:
  explicit ZQKFLException(const RValue* value);
  ZQKFLException(const ZQKFLException& other) noexcept;
  ZQKFLException& operator=(const ZQKFLException& other) noexcept;
  ~ZQKFLException();

  const RValue* Value() const;
  // True when the value is an error struct (class name "ZQKFLException").
  bool IsErrorStruct() const;
  // Members of the error struct as text ("" when absent or not an error struct).
  const char* MemberText(const char* name) const;

 private:
  struct Holder;
  Holder* m_holder;
};

// Builds the error struct into result and frees the call-stack texts (MemAlloc'd).
void Exception_MakeValue(RValue* result, const char* message, const char* longMessage, const char* script,
                         int32_t line, char** texts, int32_t count);
bool Exception_IsErrorStruct(const RValue* value);

// Compiled catch blocks: the caught value (counted copy) into out; ends the catch state.
void Exception_Catch(const ZQKFLException& e, RValue* out);

// For the outermost handlers of ZQKFLException (main loop, game start and end, event
// dispatch). Never returns: the user's handler or the error display decides the exit code.
[[noreturn]] void Exception_ReportUnhandled(const RValue* value);

// The outermost handler in one place: runs body, and an escaping script exception ends the
// game through Exception_ReportUnhandled.
template <class Body>
void Exception_Guard(Body&& body) {
  try {
    body();
  } catch (const ZQKFLException& e) {
    Exception_ReportUnhandled(e.Value());
  }
}

// How the process ends with the exit code (the runner installs its shut-down); the
// default flushes the standard streams and exits.
using ProcessExitFn = void (*)(int code);
void Exception_SetProcessExit(ProcessExitFn exitFn);
int32_t Exception_GetExitCode();

// Fatal interpreter error. With errors suppressed it finishes the frame (through the
// interpreter's hook) and returns; else it reports, which throws once a game is loaded,
// and exits with -1 when the report returns.
void VM_FatalError(VMExec* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
using VMFrameFinisher = void (*)(VMExec* frame);
void VM_SetFrameFinisher(VMFrameFinisher finisher);

// The local variables of a byte-code frame: slotCount unset slots, class name "Locals".
ZQObjectBase* CreateLocalsObject(int32_t slotCount);

// An array of the `depth` innermost call-stack records ("name:line"), innermost first; a
// negative depth lists none.
void Debug_GetCallstack(RValue& result, int32_t depth);

// Registers debug_get_callstack.
void RegisterScriptExceptionFunctions();
