#include "script/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "os/Timing.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/ProfilerFrame.h"

bool g_profilingActive = false;

namespace {

// From 27 on, the runner's own further sections (runner/StageProfile.h), so that each part of a
// frame's time has a section of its own.
const char* const kStageNames[] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame", "GPUFinish", "HandleTimeSources",
    "HandleTimeLines", "PrepareInstances", "HandleNetworking", "HandleKeyboard", "HandleAsync", "ProcessInput",
    "GarbageCollect", "ScrollBackgrounds"};
constexpr uint32_t kStageNameCount = sizeof kStageNames / sizeof *kStageNames;
static_assert(kStageNameCount >= PROFILE_STAGE_COUNT);
const char* const kPlatformNames[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                      "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                      "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};
constexpr int32_t kPlatform = 0;

struct Section {
  uint32_t kind;
  uint32_t id;
  uint32_t node;
  uint64_t start;
};

constexpr int kHintBits = 10;
struct ChildHint {
  uint32_t parent = 0;
  uint32_t key = 0;
  int32_t node = -1;
};

struct State {
  ChildHint hints[1 << kHintBits];
  uint64_t overhead = 0;
  uint64_t previousOverhead = 0;
  std::vector<Section> stack;
  std::vector<ProfilerNode> nodes;
  uint32_t current = 0;
  bool setUp = false, enabled = false, paused = false, inFrame = false, sampling = false, dumpMode = false;
  std::string dumpPath;
  int64_t lastDump = 0;
  int32_t interval = 0;
  uint32_t frames = 0;
  uint64_t frameStart = 0, totalFrame = 0, totalWall = 0, stepStart = 0, totalStep = 0, lastStep = 0;
  bool framesSinceRecord = false;
  std::vector<uint32_t> samples;
  std::string gameFile;
  std::string saveDirectory;
  bool older = false;
  bool keepLast = false;
  ProfilerFrameTimes last;
  bool haveLast = false;
  bool keptFrameOpen = false;  // this frame started with its columns emptied
  std::vector<uint64_t> callsBefore;  // each node's calls at the kept frame's start
};
State g_p;
int64_t (*g_clock)() = nullptr;

// The runner's clock in microseconds, read from the processor's time-stamp counter where it
// runs at a constant rate: every section reads the clock three times, and the counter costs a
// third of a clock_gettime call. Its rate is measured once against the monotonic clock.
struct CounterClock {
  bool ready = false;
  uint64_t counter0 = 0;
  double micros0 = 0;
  double microsPerTick = 0;
};
CounterClock g_counterClock;

#if defined(__x86_64__) || defined(__i386__)
uint64_t ReadCounter() { return __rdtsc(); }
double MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}
bool CounterIsConstant() {
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0x80000007u, &a, &b, &c, &d)) return false;
  return (d & (1u << 8)) != 0;  // invariant time-stamp counter
}
// A counter value and the monotonic time read together: read again when the thread was
// interrupted between the reads, so that a descheduled moment cannot skew the rate.
struct ClockPair {
  double counter;
  double micros;
};
ClockPair ReadClockPair() {
  for (int tries = 0;; ++tries) {
    const uint64_t before = ReadCounter();
    const double micros = MonotonicMicros();
    const uint64_t after = ReadCounter();
    if (after - before < 20000 || tries == 100)
      return ClockPair{0.5 * (static_cast<double>(before) + static_cast<double>(after)), micros};
  }
}
// About two milliseconds, once a process, when the profiler first starts.
void CalibrateCounterClock() {
  if (g_counterClock.ready || !CounterIsConstant()) return;
  const ClockPair first = ReadClockPair();
  while (MonotonicMicros() - first.micros < 2000) {
  }
  const ClockPair last = ReadClockPair();
  if (!(last.counter > first.counter)) return;
  g_counterClock.microsPerTick = (last.micros - first.micros) / (last.counter - first.counter);
  g_counterClock.counter0 = ReadCounter();
  g_counterClock.micros0 = static_cast<double>(Timing_GetTime());
  g_counterClock.ready = true;
}
#else
uint64_t ReadCounter() { return 0; }
void CalibrateCounterClock() {}
#endif

uint64_t Now() {
  if (g_clock) return static_cast<uint64_t>(g_clock());
  if (g_counterClock.ready) {
    // Signed: a core whose counter lags by a few ticks reads a moment before the start.
    const auto ticks = static_cast<int64_t>(ReadCounter() - g_counterClock.counter0);
    const double micros = g_counterClock.micros0 + static_cast<double>(ticks) * g_counterClock.microsPerTick;
    return micros > 0 ? static_cast<uint64_t>(micros) : 0;
  }
  return static_cast<uint64_t>(Timing_GetTime());
}

uint32_t Key(uint32_t kind, uint32_t id) { return (kind << 28) | (id & 0x0FFFFFFFu); }
uint32_t ShownKey(uint32_t key) { return (key & 0x0FFFFFFFu) + (key >> 28) * 100000u; }

void ResetTree() {
  g_p.haveLast = g_p.keptFrameOpen = false;
  g_p.callsBefore.clear();
  g_p.nodes.clear();
  g_p.nodes.reserve(128);
  g_p.nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
  for (ChildHint& h : g_p.hints) h = ChildHint{};
  g_p.current = 0;
  g_p.stack.clear();
}

// Everything but what the runner told about the game.
void ResetState() {
  const std::string gameFile = g_p.gameFile, save = g_p.saveDirectory;
  const bool older = g_p.older;
  g_p = State{};
  g_p.gameFile = gameFile;
  g_p.saveDirectory = save;
  g_p.older = older;
}

// The child of `parent` with `key`, made when missing. A node's children are a list in the
// order they were first seen, which an event calling fifty built-ins would walk at every call:
// the last child found for a (parent, key) pair is remembered, until the tree is emptied.
int32_t ChildOf(uint32_t parentIndex, uint32_t key) {
  ChildHint& hint = g_p.hints[((parentIndex * 0x9E3779B1u) ^ (key * 0x85EBCA6Bu)) >> (32 - kHintBits)];
  if (hint.node >= 0 && hint.parent == parentIndex && hint.key == key) return hint.node;
  ProfilerNode& parent = g_p.nodes[parentIndex];
  int32_t found = -1, last = -1;
  for (int32_t c = parent.firstChild; c >= 0; c = g_p.nodes[static_cast<size_t>(c)].nextSibling) {
    if (g_p.nodes[static_cast<size_t>(c)].key == key) {
      found = c;
      break;
    }
    last = c;
  }
  if (found < 0) {
    found = static_cast<int32_t>(g_p.nodes.size());
    g_p.nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
    if (last < 0)
      g_p.nodes[parentIndex].firstChild = found;
    else
      g_p.nodes[static_cast<size_t>(last)].nextSibling = found;
  }
  hint = ChildHint{parentIndex, key, found};
  return found;
}

void PushAt(uint32_t kind, uint32_t id, uint64_t t0) {
  const int32_t found = ChildOf(g_p.current, Key(kind, id));
  g_p.current = static_cast<uint32_t>(found);
  g_p.stack.push_back(Section{kind, id, static_cast<uint32_t>(found), t0 - g_p.overhead});
}

void PopAt(uint64_t t) {
  if (g_p.stack.empty()) return;  // every push is paired; a stray pop changes nothing
  const Section s = g_p.stack.back();
  g_p.stack.pop_back();
  const uint32_t elapsed = static_cast<uint32_t>(t - g_p.overhead - s.start);
  ProfilerNode& n = g_p.nodes[s.node];
  ++n.calls;
  n.total += elapsed;
  n.frameTime += elapsed;
  g_p.current = g_p.stack.empty() ? 0 : g_p.stack.back().node;
}

void PrintLine(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintLine(FILE* f, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, 1023, format, args);
  va_end(args);
  std::fputs(line, f);
  std::fputs("\n", f);
}

std::string EntryName(uint32_t key) {
  const uint32_t kind = key >> 28, id = key & 0x0FFFFFFFu;
  if (kind == kProfileStage) return std::string("[") + Profiler_StageName(id) + "]";
  if (kind == kProfileCode) {
    const char* name = CompiledCode_GetName(static_cast<int32_t>(id));
    return name ? name : "<?>";
  }
  if (kind == kProfileBuiltin && static_cast<int32_t>(id) < Function_Count()) {
    const BuiltinFunctionEntry* e = Function_Entry(static_cast<int32_t>(id));
    return e && e->name ? e->name : "<?>";
  }
  return "<?>";
}

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + sizeof v);
}

// A kept frame starts from empty columns: sections closed between two frames (after the
// frame's end, before the next start) belong to neither.
void StartKeptFrame() {
  g_p.callsBefore.resize(g_p.nodes.size());
  for (size_t i = 0; i < g_p.nodes.size(); ++i) {
    g_p.nodes[i].frameTime = 0;
    g_p.callsBefore[i] = g_p.nodes[i].calls;
  }
  g_p.keptFrameOpen = true;
}

// The frame's columns of the node array, before sampling clears them.
void KeepFrame(uint64_t frame) {
  ProfilerFrameTimes& f = g_p.last;
  const size_t n = g_p.nodes.size();
  f.frame = frame;
  f.number = g_p.frames;
  f.nodeTimes.resize(n);
  f.nodeCalls.resize(n);
  g_p.callsBefore.resize(n, 0);  // nodes the frame added had no calls before it
  for (size_t i = 0; i < n; ++i) {
    f.nodeTimes[i] = g_p.nodes[i].frameTime;
    f.nodeCalls[i] = static_cast<uint32_t>(g_p.nodes[i].calls - g_p.callsBefore[i]);
  }
  g_p.haveLast = true;
  g_p.keptFrameOpen = false;
}

}  // namespace

const char* Profiler_StageName(uint32_t id) { return id < kStageNameCount ? kStageNames[id] : "?"; }
const char* Profiler_PlatformName(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(sizeof kPlatformNames / sizeof *kPlatformNames) ? kPlatformNames[index]
                                                                                                    : "?";
}

void Profiler::Push(uint32_t kind, uint32_t id) {
  const uint64_t t0 = Now();
  PushAt(kind, id, t0);
  g_p.overhead += Now() - t0;
}

void Profiler::Pop() { PopAt(Now()); }

uint64_t Profiler_PreviousFrameOverhead() { return g_p.previousOverhead; }

void Profiler_Start(const char* fileName, int32_t intervalSeconds) {
  const bool file = fileName && *fileName;
  CalibrateCounterClock();
  ResetState();
  g_p.dumpMode = file;
  g_p.sampling = !file && g_p.older;
  g_p.interval = intervalSeconds;
  ResetTree();
  g_profilingActive = false;
  if (g_p.sampling) g_p.samples.reserve(32768);
  if (file) {
    g_p.enabled = true;
    std::string path = fileName;
    if (path.find('/') == std::string::npos && !g_p.saveDirectory.empty()) {
      path = g_p.saveDirectory;
      if (path.back() != '/') path += '/';
      path += fileName;
    }
    g_p.dumpPath = path;
  }
  g_p.setUp = true;
}

void Profiler_FrameStart() {
  if (!g_p.setUp || !g_p.enabled || g_p.paused) {
    g_profilingActive = false;
    g_p.frameStart = 0;
    return;
  }
  g_profilingActive = true;
  g_p.inFrame = true;
  g_p.previousOverhead = g_p.overhead;
  g_p.overhead = 0;
  g_p.stack.clear();
  g_p.current = 0;
  if (g_p.keepLast) StartKeptFrame();
  const uint64_t now = Now();
  if (g_p.frameStart) g_p.totalWall += now - g_p.frameStart;
  g_p.frameStart = now;
}

void Profiler_StepStart() {
  if (!g_profilingActive) return;
  const uint64_t t0 = Now();
  g_p.stepStart = t0 - g_p.overhead;
  g_p.lastStep = 0;
  PushAt(kProfileStage, PROFILE_DO_A_STEP, t0);
  g_p.overhead += Now() - t0;
}

void Profiler_StepEnd() {
  if (!g_profilingActive) return;
  PopAt(Now());
  const uint64_t step = Now() - (g_p.overhead + g_p.stepStart);
  g_p.totalStep += step;
  g_p.lastStep = step;
}

void Profiler_FrameEnd() {
  g_p.inFrame = false;
  if (!g_profilingActive) return;
  ++g_p.frames;
  g_p.framesSinceRecord = true;
  const uint64_t now = Now();
  const uint64_t frame = now - g_p.overhead - g_p.frameStart;
  g_p.totalFrame += frame;
  if (g_p.keepLast && g_p.keptFrameOpen) KeepFrame(frame);
  if (g_p.sampling) {
    g_p.samples.push_back(static_cast<uint32_t>(frame));
    g_p.samples.push_back(static_cast<uint32_t>(g_p.lastStep));
    g_p.samples.push_back(static_cast<uint32_t>(g_p.nodes.size()));
    for (ProfilerNode& n : g_p.nodes) {
      g_p.samples.push_back(ShownKey(n.key));
      g_p.samples.push_back(n.frameTime);
      n.frameTime = 0;
      g_p.samples.push_back((static_cast<uint32_t>(n.nextSibling) & 0xFFFFu) * 65536u +
                            (static_cast<uint32_t>(n.firstChild) & 0xFFFFu));
    }
  }
  if (g_p.dumpMode && g_p.interval > 0) {
    if (g_p.lastDump == 0) {
      g_p.lastDump = static_cast<int64_t>(now);
    } else if (static_cast<int64_t>(now) - g_p.lastDump > static_cast<int64_t>(g_p.interval) * 1000000) {
      Profiler_Dump();
      g_p.lastDump = static_cast<int64_t>(now);
    }
  }
}

void Profiler_SetEnabled(bool on) {
  g_p.enabled = on;
  if (!on) g_profilingActive = false;
}

void Profiler_SetPaused(bool on) {
  g_p.paused = on;
  if (on) g_profilingActive = false;
}

void Profiler_Dump() {
  FILE* f = std::fopen(g_p.dumpPath.c_str(), "w");
  DiagnosticConsole.Output("Dumping profile data to %s\n", g_p.dumpPath.c_str());
  if (!f) {
    DiagnosticConsole.Output("...FAILED to open file\n");
    return;
  }
  struct Entry {
    uint32_t key;
    uint64_t calls;
    uint64_t total;
  };
  std::vector<Entry> entries;
  std::unordered_map<uint32_t, size_t> byKey;
  for (size_t i = 1; i < g_p.nodes.size(); ++i) {
    const ProfilerNode& n = g_p.nodes[i];
    auto it = byKey.find(n.key);
    if (it == byKey.end()) {
      byKey.emplace(n.key, entries.size());
      entries.push_back(Entry{n.key, n.calls, n.total});
    } else {
      entries[it->second].calls += n.calls;
      entries[it->second].total += n.total;
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
  const double frames = g_p.frames ? static_cast<double>(g_p.frames) : 1.0;
  PrintLine(f, "%s (%s)\n", g_p.gameFile.c_str(), Profiler_PlatformName(kPlatform));
  PrintLine(f, "%-30s %d", "Frame Count:", static_cast<int>(g_p.frames));
  PrintLine(f, "%-30s %d", "Frame total ms:", static_cast<int>(g_p.totalFrame / 1000));
  PrintLine(f, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(g_p.totalFrame) / 1000.0 / frames);
  PrintLine(f, "%-30s %.2f", "Average step time(ms):", static_cast<double>(g_p.totalStep) / 1000.0 / frames);
  PrintLine(f, "%s", "");
  PrintLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Entry& e : entries) {
    const double calls = e.calls ? static_cast<double>(e.calls) : 1.0;
    PrintLine(f, "%-50s %-12.3f %-12.3f %.3f", EntryName(e.key).c_str(), static_cast<double>(e.total) / frames * 0.001,
              static_cast<double>(e.total) / calls * 0.001, static_cast<double>(e.calls) / frames);
  }
  std::fclose(f);
}

void Profiler_WriteDebugRecord(std::vector<uint8_t>& reply) {
  if (g_p.inFrame || !g_p.framesSinceRecord) {
    Put<int32_t>(reply, 0);
    return;
  }
  Put<int32_t>(reply, static_cast<int32_t>(g_p.frames));
  Put<float>(reply, static_cast<float>(static_cast<double>(g_p.totalFrame) / 1000.0));
  Put<float>(reply, static_cast<float>(static_cast<double>(g_p.totalStep) / 1000.0));
  Put<float>(reply, static_cast<float>(static_cast<double>(g_p.totalWall) / 1000.0));
  Put<int32_t>(reply, static_cast<int32_t>(g_p.nodes.size()));
  if (g_p.nodes.size() > 1) {
    for (const ProfilerNode& n : g_p.nodes) {
      Put<uint32_t>(reply, ShownKey(n.key));
      Put<uint32_t>(reply, static_cast<uint32_t>(n.calls));
      Put<uint32_t>(reply, static_cast<uint32_t>(n.total));
      Put<int32_t>(reply, n.firstChild);
      Put<int32_t>(reply, n.nextSibling);
    }
  }
  if (g_p.sampling) {
    Put<uint32_t>(reply, 1);
    const auto* b = reinterpret_cast<const uint8_t*>(g_p.samples.data());
    reply.insert(reply.end(), b, b + g_p.samples.size() * sizeof(uint32_t));
    g_p.samples.clear();
  } else {
    Put<uint32_t>(reply, 0);
  }
  g_p.frames = 0;
  g_p.totalFrame = g_p.totalStep = g_p.totalWall = 0;
  g_p.framesSinceRecord = false;
  ResetTree();
}

void Profiler_DumpAtEnd() {
  if (g_p.setUp && g_p.dumpMode && !g_p.dumpPath.empty()) Profiler_Dump();
}

void Profiler_Free() {
  ResetState();
  g_profilingActive = false;
}

void Profiler_SetGameFile(const char* path) { g_p.gameFile = path ? path : ""; }
void Profiler_SetOlderDataFormat(bool older) { g_p.older = older; }
const std::vector<ProfilerNode>& Profiler_Nodes() { return g_p.nodes; }
uint32_t Profiler_FrameCount() { return g_p.frames; }
void Profiler_SetClock(int64_t (*now)()) { g_clock = now; }
void Profiler_SetSaveDirectory(const char* directory) { g_p.saveDirectory = directory ? directory : ""; }

void Profiler_KeepLastFrame(bool on) {
  g_p.keepLast = on;
  if (!on) g_p.haveLast = false;
}
const ProfilerFrameTimes* Profiler_LastFrame() { return g_p.haveLast ? &g_p.last : nullptr; }
std::string Profiler_KeyName(uint32_t key) { return EntryName(key); }
