#pragma once
// Consoles: every log line of the runner goes through one of the three console objects.
// A line reaches standard output, the debugger's log, the log hook, the debug-output
// mirror and the log file of its console (-output or -debugoutput).
#include <cstdint>

class tagIConsole {
 public:
  virtual ~tagIConsole();
  virtual bool ReturnTrue();
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The console of the user-visible lines (log selector clear) and of diagnostics (set).
class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool debugLog) : m_debugLog(debugLog) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  // One finished text, never read as a format.
  void Write(const char* text);

  bool m_debugLog;
};

class DummyConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// The loader's console: drops everything until -debugoutput switches it to behave as a
// TConsole with the debug-output log.
class TLoaderConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void SetActive(bool active);
  bool IsActive() const;

 private:
  bool m_active = false;
};

// Collects one error text in memory (main thread only).
class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  // As Output; returns where the appended text starts.
  const char* Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* GetText() const { return m_text; }

  uint32_t m_capacity;
  char* m_text;
};

extern TConsole OutputConsole;
extern TConsole DiagnosticConsole;
extern TLoaderConsole LoaderConsole;

// C-style entry points for modules that print before or without knowing the objects.
void OutputConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DiagnosticConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LoaderConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OutputConsole_Write(const char* text);
void DiagnosticConsole_Write(const char* text);

// Log settings, fixed once the command line is read. A null or empty path turns a log off.
void Console_SetOutputLog(const char* path);       // -output <file>
void Console_SetDebugOutputLog(const char* path);  // -debugoutput <file>; also switches LoaderConsole on
void Console_SetDebugStringMirror(bool on);        // -outputdebugstring: every line also to stderr
// Set when the game data file's major version is 2 or more: lines are cut to 4095
// characters and their CR LF / LF CR pairs printed as one LF.
void Console_SetNewerDataFormat(bool on);
bool Console_GetNewerDataFormat();

// Receives each finished line (the debug overlay installs one); null removes it.
using ConsoleLogHookFn = void (*)(const char* text);
void Console_SetLogHook(ConsoleLogHookFn hook);
// The debugger's log buffer: while set, every line is forwarded to it.
void Console_SetDebuggerForward(ConsoleLogHookFn append);

// Installs the consoles and the error reporter where modules below this one send their
// lines (the runtime's hooks, the job manager, the memory manager). Idempotent.
void Console_InstallHooks();
