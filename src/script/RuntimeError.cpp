#include "script/RuntimeError.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/CallStack.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/TextFormat.h"
#include "script/Console.h"
#include "script/InstanceDirectory.h"
#include "script/ScriptException.h"

ErrorContext g_ErrorContext = {0, 0, -1, 0, -1, nullptr, false};
bool g_ErrorPending = false;

namespace {
constexpr size_t kMessageBytes = 1024;
constexpr size_t kComposedLimit = 32767;

std::atomic<RuntimeErrorSink> g_sink{nullptr};
ErrorHost g_host;
bool g_suppressed = false;
bool g_aborting = false;
bool g_dialogsEnabled = true;
bool g_headless = false;
bool g_abortOnAll = false;
bool g_gameLoaded = false;
bool g_occurred = false;
RValue g_last = {{0}, 0, VALUE_UNDEFINED};

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Text_AppendVFormat(out, format, args);
  va_end(args);
}

char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(KF_ALLOC_PLAIN(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

const char* NameOr(const char* (*lookup)(int32_t), int32_t index) {
  const char* name = lookup ? lookup(index) : nullptr;
  return name ? name : "<undefined>";
}

// Object names from the host, else from the instance directory of the script layer.
const char* DirectoryObjectName(int32_t index) {
  IInstanceDirectory* directory = Script_GetInstanceDirectory();
  return directory ? directory->ObjectName(index) : nullptr;
}
const char* ObjectNameOf(int32_t index) {
  return NameOr(g_host.objectName ? g_host.objectName : DirectoryObjectName, index);
}

// The digits that end the code name of an object event ("kfl_Object_obj_Step_2" -> 2).
int32_t ActionFromCodeName(const char* name, int32_t fallback) {
  if (!name || std::strncmp(name, "kfl_Object_", 11) != 0) return fallback;
  const size_t length = std::strlen(name);
  size_t start = length;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == length || length - start > 9) return fallback;
  return static_cast<int32_t>(std::strtol(name + start, nullptr, 10));
}

void AppendDialogLine(std::string& out, const std::string& line) {
  out += line;
  out += "\r\n";
}
}  // namespace

void RuntimeError_SetSink(RuntimeErrorSink sink) { g_sink.store(sink, std::memory_order_release); }
RuntimeErrorSink RuntimeError_GetSink() { return g_sink.load(std::memory_order_acquire); }

void ReportRuntimeError(const char* fmt, ...) {
  if (!fmt) return;
  if (g_suppressed) {
    g_ErrorPending = true;
    return;
  }
  char message[kMessageBytes];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  if (RuntimeErrorSink sink = g_sink.load(std::memory_order_acquire)) {
    sink(message);
    return;
  }
  Error_Report(message, true, false);
}

void ReportRuntimeErrorText(const char* text) { ReportRuntimeError("%s", text ? text : ""); }

void Error_Report(const char* message, bool abort, bool noThrow) {
  if (!message) message = "";
  // 1. The call stack, innermost first; the innermost record names the script.
  int32_t count = 0;
  for (CallStackRecord* r = g_pCallStackHead; r; r = r->m_pPrevious) ++count;
  char** texts = count ? static_cast<char**>(KF_ALLOC(sizeof(char*) * static_cast<size_t>(count))) : nullptr;
  int32_t i = 0;
  const char* script = nullptr;
  int32_t scriptLine = -1;
  for (CallStackRecord* r = g_pCallStackHead; r; r = r->m_pPrevious, ++i) {
    const char* name = r->m_codeName ? r->m_codeName : "";
    std::string text;
    if (r->m_line < 0)
      text = name;
    else
      AppendFormat(text, "%s (line %d)", name, r->m_line);
    texts[i] = CopyText(text);
    if (i == 0) {
      script = name;
      scriptLine = r->m_line;
    }
  }

  // 2. The action number, and the running byte-code frame.
  const ErrorContext& c = g_ErrorContext;
  int32_t action = c.m_actionIndex + 1;
  const char* vmName = nullptr;
  int32_t vmLine = -1;
  const char* vmLineText = nullptr;
  const bool inByteCode = g_host.byteCodeFrame && g_host.byteCodeFrame(&vmName, &vmLine, &vmLineText);
  if (inByteCode) action = ActionFromCodeName(vmName, action);

  // 3. The text by the kind of code that ran.
  std::string text;
  switch (c.m_eventType) {
    case kErrorEventRoomCreation:
      AppendFormat(text, "FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", NameOr(g_host.roomName, c.m_roomIndex),
                   message);
      break;
    case kErrorEventShader:
      text = c.m_fragmentStage ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                               : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
      AppendFormat(text, "%s\n\n\n%s\n", c.m_shaderName ? c.m_shaderName : "", message);
      break;
    case kErrorEventTimeline:
      AppendFormat(text, "ERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", action, c.m_eventNumber,
                   NameOr(g_host.timelineName, c.m_objectIndex), message);
      break;
    default:
      AppendFormat(text, "ERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", action,
                   GetEventName(c.m_eventType, c.m_eventNumber), ObjectNameOf(c.m_objectIndex), message);
      break;
  }
  if (text.size() > kComposedLimit) text.resize(kComposedLimit);

  // 4. The long text.
  TErrStreamConsole longText;
  longText.Append("%s\n", text.c_str());
  if (inByteCode) {
    if (vmLine >= 0)
      longText.Append(" at %s (line %d) - %s\n", vmName ? vmName : "", vmLine, vmLineText ? vmLineText : "");
    else
      longText.Append("at %s\n", vmName ? vmName : "");
  }

  // 5. A loaded game throws it as a script exception.
  if (!noThrow && g_gameLoaded) {
    if (!script) {
      script = vmName ? vmName : "unknown";
      scriptLine = vmLine;
    }
    RValueHolder value;
    Exception_MakeValue(value.Get(), message, longText.GetText(), script, scriptLine, texts, count);
    MemFree(texts);
    throw ZQKFLException(value.Get());
  }
  for (int32_t k = 0; k < count; ++k) MemFree(texts[k]);
  MemFree(texts);
  // 6. Otherwise it is shown here.
  Error_Show(longText.GetText(), abort);
}

void Error_Show(const char* text, bool abort) {
  if (g_aborting) return;
  if (!text) text = "";
  if (g_abortOnAll) abort = true;
  if (!g_headless && g_dialogsEnabled) {
    if (abort)
      Error_ShowDialog(text, false);
    else
      abort = Error_ShowDialog(text, true);
  }
  if (g_host.clearInput) g_host.clearInput();
  RValue_Destroy(&g_last);
  RValue_ConstructString(&g_last, text);
  if (!g_suppressed) OutputConsole.Output("ERROR!!! :: %s\n", text);
  g_occurred = true;
  if (abort) {
    g_aborting = true;
    if (g_host.endGame) g_host.endGame();
  }
}

bool Error_ShowDialog(const char* message, bool ignoreAllowed) {
  if (!message) message = "";
  std::string dialogText;
  dialogText.reserve(std::strlen(message) * 2 + 256);
  dialogText = "\r\n" + std::string(43, '_') + "\r\n";
  std::string line;
  for (const char* p = message; *p; ++p) {
    const char ch = *p;
    if (ch == '\t') {
      line.append(7, ' ');
    } else if (ch == '\r' || ch == '\n') {
      AppendDialogLine(dialogText, line);
      line.clear();
      if (p[1] == '\r' || p[1] == '\n') ++p;
    } else {
      line += ch;
    }
  }
  dialogText += line;
  if (g_host.debuggerConnected && g_host.debuggerConnected()) {
    if (g_host.debuggerShowError) g_host.debuggerShowError(dialogText.c_str());
    return false;
  }
  if (!g_host.showDialog) {
    // No dialog can be made: as a dialog that failed to open, the answer is Abort.
    DiagnosticConsole.Output("Error dialog cannot be created; the error is on the console\n");
    return true;
  }
  return g_host.showDialog(dialogText.c_str(), ignoreAllowed);
}

namespace {
// Virtual-key names; the input module's own names replace these through the host.
const char* KeyName(int32_t code) {
  static char buffer[64];
  switch (code) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
    std::snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(code));
  else if (code >= 96 && code <= 105)
    std::snprintf(buffer, sizeof buffer, "Keypad-%d", code - 96);
  else if (code >= 112 && code <= 123)
    std::snprintf(buffer, sizeof buffer, "F%d", code - 111);
  else
    return "<unknown>";
  return buffer;
}
}  // namespace

const char* GetEventName(int32_t eventType, int32_t eventNumber) {
  if (g_host.eventName)
    if (const char* name = g_host.eventName(eventType, eventNumber)) return name;
  static char buffer[512];
  switch (eventType) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", eventNumber); return buffer;
    case 3: std::snprintf(buffer, sizeof buffer, " Step Event%d", eventNumber); return buffer;
    case 4: std::snprintf(buffer, sizeof buffer, " Step Event%s", ObjectNameOf(eventNumber)); return buffer;
    case 5: std::snprintf(buffer, sizeof buffer, "%s%s%s", "Keyboard Event for ", KeyName(eventNumber), " Key"); return buffer;
    case 6: std::snprintf(buffer, sizeof buffer, "Mouse Event for %d", eventNumber); return buffer;
    case 7:
      if (eventNumber >= 60)
        std::snprintf(buffer, sizeof buffer, "Async Event: %d", eventNumber);
      else
        std::snprintf(buffer, sizeof buffer, "Other Event: %d", eventNumber);
      return buffer;
    case 8: return "Draw Event";
    case 9: std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", KeyName(eventNumber)); return buffer;
    case 10: std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", KeyName(eventNumber)); return buffer;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
}

void Error_SetSuppressed(bool on) { g_suppressed = on; }
bool Error_IsSuppressed() { return g_suppressed; }
bool Error_IsAborting() { return g_aborting; }
void Error_ClearAborting() { g_aborting = false; }

ErrorSuppressScope::ErrorSuppressScope() : m_saved(g_suppressed) { g_suppressed = true; }
ErrorSuppressScope::~ErrorSuppressScope() { g_suppressed = m_saved; }

void Error_SetDialogsEnabled(bool on) { g_dialogsEnabled = on; }
void Error_SetHeadless(bool on) { g_headless = on; }
bool Error_IsHeadless() { return g_headless; }
void Error_SetAbortOnAllErrors(bool on) { g_abortOnAll = on; }
void Error_SetGameLoaded(bool loaded) { g_gameLoaded = loaded; }
bool Error_IsGameLoaded() { return g_gameLoaded; }

void Error_GetLast(RValue* out) {
  if (RValue_GetKind(&g_last) == VALUE_STRING)
    RValue_CopyConstruct(out, &g_last);
  else
    RValue_ConstructString(out, "");
}
void Error_SetLast(const RValue* value) {
  if (!value) return;
  if (RValue_GetKind(value) == VALUE_STRING) {
    RValue_Assign(&g_last, value);
    return;
  }
  CTextForm text;  // error_last always holds a string
  text.Append(value);
  RValue_SetString(&g_last, text.Text());
}
const char* Error_GetLastText() {
  return RValue_GetKind(&g_last) == VALUE_STRING && g_last.m_pString ? g_last.m_pString->Text() : "";
}
bool Error_GetOccurred() { return g_occurred; }
void Error_SetOccurred(bool on) { g_occurred = on; }

void Error_SetHost(const ErrorHost& host) { g_host = host; }
ErrorHost Error_GetHost() { return g_host; }
