#pragma once
// The runtime error reporter: every runtime error of the runner and game code ends here.
// Once a game is loaded an error is thrown as a script exception (ZQKFLException,
// ScriptException.h) that a try in game code catches; before that it is shown and
// execution goes on. Main thread only, except where noted.
#include <cstdint>

struct RValue;

void ReportRuntimeError(const char* fmt, ...) __attribute__((format(printf, 1, 2), cold));
// A finished text as the message, never read as a format.
void ReportRuntimeErrorText(const char* text);

// Composes the text with the place and the call stack; throws it, or shows it.
void Error_Report(const char* message, bool abort, bool noThrow);
// Shows and logs a finished text; with abort, ends the game.
void Error_Show(const char* text, bool abort);
// True when the user chose to abort.
bool Error_ShowDialog(const char* message, bool ignoreAllowed);
// Readable event name (valid until the next call).
const char* GetEventName(int32_t eventType, int32_t eventNumber);

// Test hook: when set, the message goes to `sink` (formatted, before composing) instead
// of being reported. Null restores the reporter.
using RuntimeErrorSink = void (*)(const char* text);
void RuntimeError_SetSink(RuntimeErrorSink sink);
RuntimeErrorSink RuntimeError_GetSink();

// Event types of the context with a meaning of their own.
constexpr int32_t kErrorEventRoomCreation = -2;
constexpr int32_t kErrorEventShader = -1;
constexpr int32_t kErrorEventTimeline = 100000;

// The context of the code that runs now, kept by the event dispatch and the loaders.
struct ErrorContext {
  int32_t m_eventType;
  int32_t m_eventNumber;   // subtype, or the timeline moment
  int32_t m_objectIndex;   // or the timeline index
  int32_t m_actionIndex;
  int32_t m_roomIndex;
  const char* m_shaderName;
  bool m_fragmentStage;    // which stage of the shader failed
};
extern ErrorContext g_ErrorContext;

// Sets the context for a scope and puts the previous one back on every exit.
class ErrorContextScope {
 public:
  ErrorContextScope(int32_t eventType, int32_t eventNumber, int32_t objectIndex) : m_saved(g_ErrorContext) {
    g_ErrorContext.m_eventType = eventType;
    g_ErrorContext.m_eventNumber = eventNumber;
    g_ErrorContext.m_objectIndex = objectIndex;
  }
  ~ErrorContextScope() { g_ErrorContext = m_saved; }
  ErrorContextScope(const ErrorContextScope&) = delete;
  ErrorContextScope& operator=(const ErrorContextScope&) = delete;

 private:
  ErrorContext m_saved;
};

// The event dispatch's own scope, around every event: sets and puts back only the event, its
// number and the object. The context's other fields change only inside an ErrorContextScope of
// their own (room creation code, a shader's report), which puts them back itself.
class ErrorEventScope {
 public:
  ErrorEventScope(int32_t eventType, int32_t eventNumber, int32_t objectIndex)
      : m_type(g_ErrorContext.m_eventType), m_number(g_ErrorContext.m_eventNumber), m_object(g_ErrorContext.m_objectIndex) {
    g_ErrorContext.m_eventType = eventType;
    g_ErrorContext.m_eventNumber = eventNumber;
    g_ErrorContext.m_objectIndex = objectIndex;
  }
  ~ErrorEventScope() {
    g_ErrorContext.m_eventType = m_type;
    g_ErrorContext.m_eventNumber = m_number;
    g_ErrorContext.m_objectIndex = m_object;
  }
  ErrorEventScope(const ErrorEventScope&) = delete;
  ErrorEventScope& operator=(const ErrorEventScope&) = delete;

 private:
  int32_t m_type, m_number, m_object;
};

// Flags of the reporter.
void Error_SetSuppressed(bool on);    // while set, errors only set the pending flag
bool Error_IsSuppressed();
// Inline: every code run clears the pending flag.
extern bool g_ErrorPending;
inline void Error_SetPending(bool on) { g_ErrorPending = on; }
inline bool Error_IsPending() { return g_ErrorPending; }
bool Error_IsAborting();
void Error_ClearAborting();           // in-process restart only
// Suppresses errors for a scope (value conversions of is_nan, debugger watches).
class ErrorSuppressScope {
 public:
  ErrorSuppressScope();
  ~ErrorSuppressScope();
  ErrorSuppressScope(const ErrorSuppressScope&) = delete;
  ErrorSuppressScope& operator=(const ErrorSuppressScope&) = delete;

 private:
  bool m_saved;
};

// Routing options: -noerrors, -headless, and the game option that makes every error abort.
void Error_SetDialogsEnabled(bool on);
void Error_SetHeadless(bool on);
bool Error_IsHeadless();
void Error_SetAbortOnAllErrors(bool on);
// Set once the variable-name table of a loaded game exists: from then errors throw.
void Error_SetGameLoaded(bool loaded);
bool Error_IsGameLoaded();

// error_last and error_occurred.
void Error_GetLast(RValue* out);  // a counted copy of the string
void Error_SetLast(const RValue* value);
const char* Error_GetLastText();
bool Error_GetOccurred();
void Error_SetOccurred(bool on);

// What the reporter needs of other modules; each member may stay null.
struct ErrorHost {
  const char* (*objectName)(int32_t index) = nullptr;
  const char* (*roomName)(int32_t index) = nullptr;
  const char* (*timelineName)(int32_t index) = nullptr;
  const char* (*eventName)(int32_t type, int32_t number) = nullptr;
  // The modal dialog: true when the user chose Abort.
  bool (*showDialog)(const char* text, bool ignoreAllowed) = nullptr;
  void (*clearInput)() = nullptr;        // keyboard and mouse state
  void (*endGame)() = nullptr;           // pending room -400 and the quit message
  // The remote debugger: when connected it takes the text and pauses until resumed.
  bool (*debuggerConnected)() = nullptr;
  void (*debuggerShowError)(const char* text) = nullptr;
  // The running byte-code frame: false when none; line -1 when the code has no line table.
  bool (*byteCodeFrame)(const char** codeName, int32_t* line, const char** lineText) = nullptr;
  // A plain modal message box (the window layer's).
  void (*messageBox)(const char* caption, const char* text) = nullptr;
};
void Error_SetHost(const ErrorHost& host);
ErrorHost Error_GetHost();
