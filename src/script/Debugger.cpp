// The debug server, the commands of a request, breakpoints and the pause loop.
#include "script/Debugger.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "network/DebugServer.h"
#include "os/Mutex.h"
#include "os/Thread.h"
#include "os/Timing.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/DebuggerInternal.h"
#include "script/FunctionTable.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"
#include "script/VM.h"
#include "script/VMInternal.h"
#include "script/VariableNames.h"

namespace debugger {

State& S() {
  static State state;
  return state;
}

namespace {

DebuggerHost g_host;
std::unique_ptr<DebugServer> g_server;
bool g_forwardConsole = false;

// Breakpoints as the debugger set them: the first record of an address keeps its condition.
struct DebugBreakpoint {
  uint8_t* address;
  std::vector<uint8_t> condition;
};
std::vector<DebugBreakpoint> g_breakpoints;
constexpr size_t kBreakpointLimit = kBreakpointSlots - 1;

void ServerLog(void*, const char* text) { DiagnosticConsole.Write(text); }
void ServerConnected(void*) {
  DebuggerDestroyIPSocket();
  Debug_SetConnected(true);
}
void ServerDisconnected(void*) {
  Debug_ClearBreakpoints();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}
void ServerPacket(void*, const uint8_t* bytes, uint32_t size) { ProcessDebugPacket(bytes, size); }

void PollServer() {
  if (!g_server) return;
  DebugServer::Events events;
  events.connected = ServerConnected;
  events.disconnected = ServerDisconnected;
  events.packet = ServerPacket;
  events.log = ServerLog;
  g_server->Poll(events);
}

void Send(const DebugWriter& w) {
  if (g_server) g_server->Send(w.Data(), w.Size());
}

void BeginReply(DebugWriter& w, uint32_t command) {
  w.U32(kDebugPacketMagic);
  w.U32(0);  // the length, written last
  w.U32(command);
}
void FinishReply(DebugWriter& w) { w.Patch(4, static_cast<uint32_t>(w.Size())); }

// An instruction word inside the byte code of a live code object.
bool IsInstructionAddress(const uint8_t* address) {
  for (CCode* code = Code_FirstObject(); code; code = code->m_pNext) {
    const uint8_t* base = code->m_pByteCode;
    if (!base || address < base || address >= base + code->m_byteCodeLength) continue;
    const size_t offset = static_cast<size_t>(address - base);
    if (offset % 4 != 0 || offset + 4 > code->m_byteCodeLength) return false;
    VMBuffer* buffer = VMBuffer_OfCode(code);
    if (buffer && !buffer->m_pWordIndex) VMBuffer_Prepare(buffer);
    if (!buffer || !buffer->m_pWordIndex) return false;
    return buffer->m_pWordIndex[offset / 4] >= 0;
  }
  return false;
}

void SetBreakpoint(uint8_t* address, const uint8_t* condition, uint32_t length) {
  for (const DebugBreakpoint& b : g_breakpoints)
    if (b.address == address) return;
  if (g_breakpoints.size() >= kBreakpointLimit) return;
  if (!Breakpoint_Set(address, condition, static_cast<int32_t>(length))) return;
  g_breakpoints.push_back({address, std::vector<uint8_t>(condition, condition + length)});
}

void ClearBreakpoint(uint8_t* address) {
  for (size_t i = 0; i < g_breakpoints.size(); ++i) {
    if (g_breakpoints[i].address != address) continue;
    Breakpoint_Clear(address);
    g_breakpoints.erase(g_breakpoints.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void SetBreakpoints(DebugReader& r) {
  State& s = S();
  s.breakpointsReceived = true;
  const uint32_t count = r.U32();
  for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
    const uint64_t address = r.U64();
    const uint32_t action = r.U32();
    const uint8_t* condition = nullptr;
    uint32_t length = 0;
    if (s.newerFormat) {
      length = r.U32();
      condition = r.Bytes(length);
    }
    if (r.Failed()) break;
    auto* at = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    if (!IsInstructionAddress(at)) continue;
    if (action) SetBreakpoint(at, condition, length);
    else ClearBreakpoint(at);
  }
}

// The chain of active byte-code frames, innermost first: line, code and call depth.
int32_t CurrentDepth(const VMExec* ctx) {
  int32_t depth = 0;
  for (; ctx; ctx = ctx->outer) depth += ctx->frameCount + 1;
  return depth;
}

void Step(int32_t mode) {
  State& s = S();
  if (s.stopped) {
    s.stepLine = VM_CurrentLine(s.stopped, nullptr);
    s.stepCode = s.stopped->source;
    s.stepDepth = CurrentDepth(s.stopped);
  } else {
    s.stepLine = -1;
    s.stepCode = nullptr;
    s.stepDepth = 0;
  }
  s.paused = false;
  s.stepMode = mode;
}

// The step rule: into stops at the next line anywhere, over at the next line at the same
// or an outer depth, out at the first line of another code at the same or an outer depth.
// Code without a source text never stops a step.
bool StepStop(const VMExec* ctx) {
  const State& s = S();
  if (s.stepMode < 0 || !ctx->source || !*ctx->source) return false;
  const bool otherCode = ctx->source != s.stepCode;
  if (!otherCode && VM_CurrentLine(ctx, nullptr) == s.stepLine) return false;
  if (s.stepMode == 0) return true;
  return s.stepDepth >= CurrentDepth(ctx) && (s.stepMode != 2 || otherCode);
}

void Restart() {
  State& s = S();
  s.breakpointsSuspended = true;
  Debug_RestoreCode();
  if (g_host.restart) g_host.restart();
  if (s.paused) Debug_SetPaused(false);
}

void ReplyRead(uint32_t command, const uint8_t* packet, uint32_t size) {
  DebugReader r(packet + kDebugPacketHeaderSize, size - kDebugPacketHeaderSize);
  DebugWriter w;
  BeginReply(w, command);
  if (command == 19) {
    const int32_t count = r.S32();
    const size_t countAt = w.Placeholder();
    uint32_t done = 0;
    for (int32_t i = 0; i < count && !r.Failed(); ++i) {
      const int32_t sub = r.S32();
      if (r.Failed()) break;
      w.U32(static_cast<uint32_t>(sub));
      if (!ReadCommand(sub, w, r)) DiagnosticConsole.Output("Debug_ReadCommand: unknown command %d\n", sub);
      ++done;
    }
    w.Patch(countAt, done);
  } else if (!ReadCommand(static_cast<int32_t>(command), w, r)) {
    DiagnosticConsole.Output("Debug_ReadCommand: unknown command %u\n", command);
  }
  if (r.Failed()) DiagnosticConsole.Output("ProcessDebugPacket: request %u was cut short\n", command);
  FinishReply(w);
  Send(w);
}

void SendGameData() {
  DebugWriter w;
  BeginReply(w, 2);
  WriteGameData(w);
  FinishReply(w);
  Send(w);
}

void SendZQDebug() {
  const State& s = S();
  DebugWriter w;
  w.U32(kDebugPacketMagic);
  w.U32(0);
  if (s.sideFile.empty()) w.U32(0);
  else w.Raw(s.sideFile.data(), s.sideFile.size());
  FinishReply(w);
  DiagnosticConsole.Output("Debug_SendZQDebug: packet size %d\n", static_cast<int>(w.Size()));
  Send(w);
}

// Breakpoint conditions: true when the program should stop.
bool EvaluateCondition(const uint8_t* condition, int32_t length, double* value, bool* error) {
  RValue result;
  RValue_SetUndefined(&result);
  const bool ok = Debug_EvaluateBlob(condition, static_cast<uint32_t>(length), true, &result);
  *error = !ok;
  *value = ok ? RValueToReal(&result) : 0;
  RValue_Destroy(&result);
  return ok;
}

void InstallVMHooks() {
  VMDebugHooks hooks;
  hooks.connected = [] { return Debug_IsConnected(); };
  hooks.evaluate = EvaluateCondition;
  hooks.paused = [] {
    S().stopped = g_pCurrentVM;
    S().stepMode = -1;
    Profiler_SetPaused(true);
  };
  hooks.pauseLoop = [] {
    Debug_PauseLoop();
    S().stopped = nullptr;
  };
  hooks.breakpointsSuspended = [] { return S().breakpointsSuspended; };
  hooks.stepStop = StepStop;
  hooks.tick = [] {
    if (Timing_GetTime() - S().lastService > 500000) Debug_Tick();
  };
  VM_SetDebugHooks(hooks);
}

// The thread that answers the debugger while a modal dialog blocks the main thread.
struct DebugThread {
  ThreadRecord thread;
  Mutex* termMutex = nullptr;
  bool end = false;
};
std::unique_ptr<DebugThread> g_thread;

void Debug_ThreadMain(ThreadRecord* record) {
  auto* t = static_cast<DebugThread*>(record->data);
  for (;;) {
    PollServer();
    {
      MutexLock lock(t->termMutex);
      if (t->end) return;
    }
    Thread_Sleep(16);
  }
}

// The ping that announces the game while no debugger is connected: one UDP datagram to
// the target every half second.
struct Ping {
  bool enabled = false;
  std::string address;
  uint16_t port = 0;
  int socket = -1;
  int64_t last = INT64_MIN / 2;  // the first tick pings
};
Ping g_ping;

void SendPing() {
  if (!g_ping.enabled || Timing_GetTime() - g_ping.last <= 500000) return;
  OutputConsole.Output("PingIP %s Port:%d\n", g_ping.address.c_str(), static_cast<int>(g_ping.port));
  if (g_ping.socket >= 0) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(g_ping.port);
    if (inet_pton(AF_INET, g_ping.address.c_str(), &to.sin_addr) == 1) {
      const ssize_t sent = sendto(g_ping.socket, "KFS:Ping", 8, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
      DiagnosticConsole.Output("---sent= %d\n", static_cast<int>(sent));
    }
  }
  g_ping.last = Timing_GetTime();
}

}  // namespace

}  // namespace debugger

using namespace debugger;

void Debug_SetHost(const DebuggerHost& host) { g_host = host; }
const DebuggerHost& Debug_Host() { return g_host; }

bool Debug_CreateServer(const char* address, uint16_t port, bool waitForDebugger, bool forwardConsole) {
  auto server = std::make_unique<DebugServer>();
  if (!server->Listen(address, port)) {
    OutputConsole.Output("Debugger: unable to listen on port %u\n", static_cast<unsigned>(port));
    return false;
  }
  g_server = std::move(server);
  State& s = S();
  s.waitForDebugger = waitForDebugger;
  s.lastService = Timing_GetTime();
  g_forwardConsole = forwardConsole;
  if (forwardConsole) Console_SetDebuggerForward(Debug_AppendLog);
  InstallVMHooks();
  // An error dialog goes to the debugger instead, and the game waits there.
  ErrorHost errors = Error_GetHost();
  errors.debuggerConnected = Debug_IsConnected;
  errors.debuggerShowError = [](const char* text) {
    Debug_SetPendingError(text);
    Debug_QueueMessage(1, "Show error");
    Debug_PauseLoop();
  };
  Error_SetHost(errors);
  return true;
}

uint16_t Debug_ServerPort() { return g_server ? g_server->Port() : 0; }
bool Debug_HasServer() { return g_server != nullptr; }

void Debug_DestroyServer() {
  if (g_thread) Debug_StopThread();
  DebuggerDestroyIPSocket();
  if (g_forwardConsole) Console_SetDebuggerForward(nullptr);
  g_forwardConsole = false;
  Debug_ClearBreakpoints();
  g_server.reset();
  VM_SetDebugHooks(VMDebugHooks{});
  ErrorHost errors = Error_GetHost();
  errors.debuggerConnected = nullptr;
  errors.debuggerShowError = nullptr;
  Error_SetHost(errors);
  State& s = S();
  const bool newer = s.newerFormat;
  std::vector<uint8_t> side = std::move(s.sideFile);
  std::vector<std::string> names = std::move(s.instanceNames);
  s = State{};
  s.newerFormat = newer;
  s.sideFile = std::move(side);
  s.instanceNames = std::move(names);
}

void Debug_SetSideFile(const uint8_t* bytes, uint32_t size) {
  S().sideFile.assign(bytes, bytes + (bytes ? size : 0));
}

void Debug_SetInstanceNames(const char* const* names, uint32_t count) {
  S().instanceNames.clear();
  for (uint32_t i = 0; i < count; ++i) S().instanceNames.emplace_back(names[i] ? names[i] : "<null>");
}

void Debug_SetNewerDataFormat(bool newer) { S().newerFormat = newer; }

void ProcessDebugPacket(const uint8_t* packet, uint32_t size) {
  if (!packet || size < kDebugPacketHeaderSize) return;
  DebugReader header(packet, size);
  header.U32();
  header.U32();
  header.U32();
  const uint32_t command = header.U32();
  DebugReader args(packet + kDebugPacketHeaderSize, size - kDebugPacketHeaderSize);
  switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
      ReplyRead(command, packet, size);
      break;
    case 2: SendGameData(); break;
    case 3: Debug_SetPaused(true); break;
    case 4: Debug_SetPaused(false); break;
    case 6: Step(args.S32()); break;
    case 9: SetBreakpoints(args); break;
    case 14: Restart(); break;
    case 15: {
      DebugWriter w;
      BeginReply(w, 15);
      w.U32(static_cast<uint32_t>(S().pickedId));
      FinishReply(w);
      Send(w);
      break;
    }
    case 20:
      S().quitRequested = true;
      OutputConsole.Output("Got Debugger quit command\n");
      break;
    case 21: SendZQDebug(); break;
    default:
      OutputConsole.Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
      break;
  }
}

namespace {
void PickInstance() {
  if (g_host.pickInstance) {
    const int32_t picked = g_host.pickInstance();
    if (picked != 0) S().pickedId = picked;
  }
}
}  // namespace

void Debug_Tick() {
  if (!g_server) return;
  State& s = S();
  s.lastService = Timing_GetTime();
  Debug_RestoreCode();
  PollServer();
  Debug_ArmBreakpoints();
  if (s.waitForDebugger && !s.paused) s.waitForDebugger = false;
  SendPing();
  if (s.paused) {
    PickInstance();
  } else if (g_host.fpsReal) {
    const float sample = static_cast<float>(g_host.fpsReal());
    if (s.newerFormat) {
      if (s.fpsSamples.size() < 128) s.fpsSamples.push_back(sample);
    } else {
      s.fpsTotal += sample;
      ++s.fpsCount;
    }
  }
  if (!s.connected && s.quitRequested) {
    OutputConsole.Output("Killing debug server\n");
    s.quitRequested = false;
    g_server.reset();
  }
}

int Debug_PauseLoop() {
  State& s = S();
  s.paused = true;
  while (s.paused && g_server) {
    PickInstance();
    s.lastService = Timing_GetTime();
    if (g_host.pumpMessages) g_host.pumpMessages();
    PollServer();
    if (s.stepMode >= 0) return 1;
    if (g_host.gameEnding && g_host.gameEnding()) break;
    if (s.paused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

void Debug_SetPaused(bool pause) {
  State& s = S();
  Profiler_SetPaused(pause);
  s.paused = pause;
  s.stepLine = -1;
  s.stepCode = nullptr;
  if (!pause && g_host.bringToFront) g_host.bringToFront();
}

bool Debug_IsPaused() { return S().paused; }

void Debug_SetConnected(bool connected) {
  S().connected = connected;
  if (connected) {
    OutputConsole.Output("Debugger connected\n");
  } else {
    OutputConsole.Output("Debugger disconnected\n");
    if (g_host.setTimingEnabled) g_host.setTimingEnabled(true);
    Profiler_SetEnabled(false);
  }
}

bool Debug_IsConnected() { return S().connected; }
bool Debug_WaitingForDebugger() { return S().waitForDebugger; }

void Debug_WaitForDebugger() {
  State& s = S();
  if (!g_server || !s.waitForDebugger) return;
  OutputConsole.Output("Waiting for debugger to connect...\n");
  while (g_server && (s.waitForDebugger || !s.breakpointsReceived)) {
    Debug_Tick();
    if (g_host.gameEnding && g_host.gameEnding()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
bool Debug_BreakpointsReceived() { return S().breakpointsReceived; }
bool Debug_QuitRequested() { return S().quitRequested; }
int32_t Debug_StepMode() { return S().stepMode; }

void Debug_ClearBreakpoints() {
  Breakpoint_ClearAll();
  g_breakpoints.clear();
}

void Debug_ArmBreakpoints() {
  if (S().breakpointsSuspended) return;
  for (const DebugBreakpoint& b : g_breakpoints)
    Breakpoint_Set(b.address, b.condition.data(), static_cast<int32_t>(b.condition.size()));
}

void Debug_ArmAfterRoomChange() {
  if (!g_server || !S().breakpointsSuspended) return;
  S().breakpointsSuspended = false;
  Debug_ArmBreakpoints();
}

void Debug_QueueMessage(uint16_t kind, const char* format, ...) {
  State& s = S();
  if (!g_server || !s.newerFormat) return;
  if (s.messages.size() >= kMessageLimit) {
    s.messageOverflow = true;
    return;
  }
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s.messages.push_back({kind, text});
}

int32_t Debug_QueuedMessageCount() { return static_cast<int32_t>(S().messages.size()); }

void Debug_AppendLog(const char* text) {
  if (!text) return;
  State& s = S();
  s.logMade = true;
  const size_t n = std::strlen(text);
  if (s.log.size() + n > kLogCapacity - 2) return;
  s.log += text;
}

void Debug_SetPendingError(const char* text) { S().pendingError = text ? text : ""; }

void Debug_StartThread() {
  Profiler_SetPaused(true);
  if (g_thread || !g_server) return;
  auto t = std::make_unique<DebugThread>();
  Mutex_Create(&t->termMutex, "TermMutex");
  if (!Thread_Start(&t->thread, Debug_ThreadMain, t.get(), "Debugger Thread", kThreadPriorityNormal)) {
    Mutex_Destroy(t->termMutex);
    return;
  }
  g_thread = std::move(t);
}

void Debug_StopThread() {
  Profiler_SetPaused(false);
  if (!g_thread) return;
  {
    MutexLock lock(g_thread->termMutex);
    g_thread->end = true;
  }
  Thread_Join(&g_thread->thread);
  Mutex_Destroy(g_thread->termMutex);
  g_thread.reset();
}

bool Debug_StartPing(const char* address, uint16_t port) {
  DebuggerDestroyIPSocket();
  in_addr parsed{};
  if (!address || inet_pton(AF_INET, address, &parsed) != 1) return false;  // numeric only: no lookups
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  g_ping.enabled = true;
  g_ping.address = address;
  g_ping.port = port;
  g_ping.socket = fd;
  return true;
}

void DebuggerDestroyIPSocket() {
  if (g_ping.socket >= 0) {
    OutputConsole.Output("DebuggerDestroyIPSocket %d\n", g_ping.socket);
    close(g_ping.socket);
  }
  g_ping = Ping{};
}

bool Debug_EvaluateBlob(const uint8_t* blob, uint32_t size, bool condition, RValue* result) {
  DebugReader r(blob, size);
  r.String();  // the expression's name
  const uint32_t length = r.U32();
  const uint8_t* code = r.Bytes(length);
  if (r.Failed() || length == 0) return false;
  std::vector<uint8_t> bytes(code, code + length);
  auto patch = [&](uint32_t offset, uint32_t value, uint32_t keepMask) {
    if (offset > length || length - offset < 4) return false;
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, 4);
    word = (word & keepMask) | (value & ~keepMask);
    std::memcpy(bytes.data() + offset, &word, 4);
    return true;
  };
  bool ok = true;
  const uint32_t variables = r.U32();
  for (uint32_t i = 0; i < variables && !r.Failed(); ++i) {
    const std::string name = r.String();
    const uint32_t n = r.U32();
    for (uint32_t j = 0; j < n && !r.Failed(); ++j) {
      const uint32_t kind = r.U32();
      const uint32_t offset = r.U32();
      const int32_t id = Code_Variable_Lookup(name.c_str(), static_cast<int32_t>(kind));
      ok &= offset <= UINT32_MAX - 4 && patch(offset + 4, static_cast<uint32_t>(id), 0xF8000000u);
    }
  }
  const uint32_t functions = r.U32();
  for (uint32_t i = 0; i < functions && !r.Failed(); ++i) {
    const std::string name = r.String();
    int32_t index = -1;
    Code_Function_Find(name.c_str(), &index);
    const uint32_t n = r.U32();
    for (uint32_t j = 0; j < n && !r.Failed(); ++j) {
      const uint32_t offset = r.U32();
      const uint32_t at = condition ? offset + 4 : offset;
      ok &= at >= offset && patch(at, static_cast<uint32_t>(index), 0);
    }
  }
  const uint32_t stringCount = r.U32();
  std::vector<std::string> strings;
  for (uint32_t i = 0; i < stringCount && !r.Failed(); ++i) strings.push_back(r.String());
  const uint32_t pushes = r.U32();
  for (uint32_t i = 0; i < pushes && !r.Failed(); ++i) {
    const uint32_t offset = r.U32();
    ok &= offset >= 4 && patch(offset - 4, 0xC0070000u, 0);
  }
  if (r.Failed() || !ok) return false;
  std::vector<const char*> texts;
  for (const std::string& t : strings) texts.push_back(t.c_str());
  State& s = S();
  CInstance* self = s.stopped ? s.stopped->self : (g_host.dummyInstance ? g_host.dummyInstance() : nullptr);
  CInstance* other = s.stopped ? s.stopped->other : self;
  const int32_t savedStep = s.stepMode;
  s.stepMode = -1;
  const bool evaluated = VM_EvaluateExpression(bytes.data(), static_cast<int32_t>(bytes.size()), texts.data(),
                                               static_cast<int32_t>(texts.size()), self, other, result);
  s.stepMode = savedStep;
  return evaluated;
}
