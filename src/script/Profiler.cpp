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

// From 27 on, the runner's own further sections (runner/loop/StageProfile.h), so that each part of a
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
  uint32_t node;
  uint64_t start;  // clock ticks, less the profiler's own time up to the push
};

// What a node has gathered, in clock ticks (the report converts): apart from the node array,
// so that closing a section touches this alone.
struct NodeTicks {
  uint64_t total = 0;
  uint64_t frame = 0;
  uint64_t calls = 0;
};

constexpr int kHintBits = 12;
struct ChildHint {
  uint32_t parent = 0;
  uint32_t key = 0;
  int32_t node = -1;
};

struct State {
  // What every push and pop reads and writes, together.
  uint32_t current = 0;
  uint32_t untilTimed = 1;    // events before the next one timed whole
  uint64_t overhead = 0;
  uint64_t sectionCost = 0;   // g_cost's estimate while the counter is the clock
  uint64_t lastRead = 0;      // the clock less the overhead, as last read: it never goes back
  std::vector<Section> stack;
  std::vector<NodeTicks> ticks;
  ChildHint hints[1 << kHintBits];
  uint64_t previousOverhead = 0;
  std::vector<ProfilerNode> nodes;  // its counts and times are filled from `ticks` when read
  bool setUp = false, enabled = false, paused = false, inFrame = false, sampling = false, dumpMode = false;
  std::string dumpPath;
  int64_t lastDump = 0;
  int32_t interval = 0;
  uint32_t frames = 0;
  // Clock ticks (see Now()).
  uint64_t frameStart = 0, totalFrame = 0, totalWall = 0, totalStep = 0, lastStep = 0;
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

// The clock of the sections: the processor's time-stamp counter where it runs at a constant
// rate, read once per push and once per pop and kept in its own ticks (a third of a
// clock_gettime call, and no conversion until a report is made); else the runner's
// microseconds. Its rate is measured once against the monotonic clock.
struct CounterClock {
  bool ready = false;
  double microsPerTick = 0;
};
CounterClock g_counterClock;
// What a section costs the profiler beyond the time it measures (its push up to the clock
// read, its pop from the read on), in ticks: left out of every section around it. One push
// and one pop in every kTimedEvery are timed whole with a second read, as they run amid the
// game's own work; the estimate is their mean, less the second read's own cost. A test's
// clock has no cost.
constexpr uint32_t kTimedEvery = 32;
constexpr uint64_t kLongestTimed = 20000;  // an event interrupted by the system is no sample
struct SectionCost {
  bool measured = false;
  uint64_t read = 0;      // a read on its own, the least of a few
  uint64_t start = 0;     // from empty sections, until the game's own are timed
  uint64_t pushTicks = 0, pushes = 0, popTicks = 0, pops = 0;
  uint64_t Estimate() const {
    if (pushes == 0 || pops == 0) return start;
    const uint64_t whole = pushTicks / pushes + popTicks / pops;
    return whole > read ? whole - read : 0;
  }
};
SectionCost g_cost;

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
  g_counterClock.ready = true;
}
#else
uint64_t ReadCounter() { return 0; }
void CalibrateCounterClock() {}
#endif

bool CountsTicks() { return !g_clock && g_counterClock.ready; }
inline uint64_t Now() {
  if (CountsTicks()) [[likely]]
    return ReadCounter();
  return static_cast<uint64_t>(g_clock ? g_clock() : Timing_GetTime());
}
double MicrosPerTick() { return CountsTicks() ? g_counterClock.microsPerTick : 1.0; }
uint64_t Micros(uint64_t ticks, double microsPerTick) {
  return static_cast<uint64_t>(static_cast<double>(ticks) * microsPerTick);
}
uint64_t Micros(uint64_t ticks) { return Micros(ticks, MicrosPerTick()); }
// A time of the debugger's records and of a node's frame column.
uint32_t Micros32(uint64_t ticks, double microsPerTick) { return static_cast<uint32_t>(Micros(ticks, microsPerTick)); }

// The node array's counts and times, from the ticks.
void FillNodes() {
  const double rate = MicrosPerTick();
  for (size_t i = 0; i < g_p.nodes.size(); ++i) {
    ProfilerNode& n = g_p.nodes[i];
    const NodeTicks& t = g_p.ticks[i];
    n.calls = t.calls;
    n.total = Micros(t.total, rate);
    n.frameTime = Micros32(t.frame, rate);
  }
}

uint32_t Key(uint32_t kind, uint32_t id) { return (kind << 28) | (id & 0x0FFFFFFFu); }
uint32_t ShownKey(uint32_t key) { return (key & 0x0FFFFFFFu) + (key >> 28) * 100000u; }

void ResetTree() {
  g_p.haveLast = g_p.keptFrameOpen = false;
  g_p.callsBefore.clear();
  g_p.nodes.clear();
  g_p.nodes.reserve(128);
  g_p.nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
  g_p.ticks.assign(1, NodeTicks{});
  g_p.ticks.reserve(128);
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
    g_p.ticks.push_back(NodeTicks{});
    if (last < 0)
      g_p.nodes[parentIndex].firstChild = found;
    else
      g_p.nodes[static_cast<size_t>(last)].nextSibling = found;
  }
  hint = ChildHint{parentIndex, key, found};
  return found;
}

[[gnu::noinline]] void AddTimed(uint64_t& ticks, uint64_t& count, uint64_t spent) {
  g_p.untilTimed = kTimedEvery;
  if (spent > kLongestTimed) return;
  ticks += spent;
  ++count;
  if (CountsTicks()) g_p.sectionCost = g_cost.Estimate();
}

// The clock less the profiler's own cost so far. A section cheaper than the estimate, or a core
// whose counter lags, would read a moment before the last read: it reads that moment instead, so
// that no section ends before it starts or outlasts the one around it, and the frame holds them all.
uint64_t ProfiledNow(uint64_t t) {
  uint64_t at = t - g_p.overhead;
  if (static_cast<int64_t>(at - g_p.lastRead) < 0) at = g_p.lastRead;
  g_p.lastRead = at;
  return at;
}

// The clock is read after the child is found and before a pop's work, so what the profiler
// does falls between sections, into the one around them, which leaves it out: the section's
// cost is added to the running overhead as it opens.
uint64_t PushSection(uint32_t kind, uint32_t id) {
  const bool timed = --g_p.untilTimed == 0;
  const uint64_t entered = timed ? Now() : 0;
  const int32_t found = ChildOf(g_p.current, Key(kind, id));
  g_p.current = static_cast<uint32_t>(found);
  const uint64_t t = Now();
  if (timed) [[unlikely]] {
    AddTimed(g_cost.pushTicks, g_cost.pushes, t - entered);
    g_p.untilTimed = 1;  // the pop that follows
  }
  g_p.overhead += g_p.sectionCost;
  const uint64_t start = ProfiledNow(t);
  g_p.stack.push_back(Section{static_cast<uint32_t>(found), start});
  return start;
}

// The section's time without the profiler's, in ticks.
uint64_t PopSection() {
  const uint64_t t = Now();
  if (g_p.stack.empty()) return 0;  // every push is paired; a stray pop changes nothing
  const Section s = g_p.stack.back();
  g_p.stack.pop_back();
  const uint64_t elapsed = ProfiledNow(t) - s.start;
  NodeTicks& n = g_p.ticks[s.node];
  ++n.calls;
  n.total += elapsed;
  n.frame += elapsed;
  g_p.current = g_p.stack.empty() ? 0 : g_p.stack.back().node;
  if (--g_p.untilTimed == 0) [[unlikely]]
    AddTimed(g_cost.popTicks, g_cost.pops, Now() - t);
  return elapsed;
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
  g_p.callsBefore.resize(g_p.ticks.size());
  for (size_t i = 0; i < g_p.ticks.size(); ++i) {
    g_p.ticks[i].frame = 0;
    g_p.callsBefore[i] = g_p.ticks[i].calls;
  }
  g_p.keptFrameOpen = true;
}

// The frame's columns of the node array, before sampling clears them.
void KeepFrame(uint64_t frame) {
  ProfilerFrameTimes& f = g_p.last;
  const size_t n = g_p.ticks.size();
  const double rate = MicrosPerTick();
  f.frame = Micros(frame, rate);
  f.number = g_p.frames;
  f.nodeTimes.resize(n);
  f.nodeCalls.resize(n);
  g_p.callsBefore.resize(n, 0);  // nodes the frame added had no calls before it
  for (size_t i = 0; i < n; ++i) {
    f.nodeTimes[i] = Micros32(g_p.ticks[i].frame, rate);
    f.nodeCalls[i] = static_cast<uint32_t>(g_p.ticks[i].calls - g_p.callsBefore[i]);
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

void Profiler::Push(uint32_t kind, uint32_t id) { PushSection(kind, id); }

void Profiler::Pop() { PopSection(); }

namespace {
// The least a read and an empty section cost, over a few runs, once a process on the counter.
void MeasureSectionCost() {
  if (g_cost.measured || !CountsTicks()) return;
  g_cost.measured = true;
  g_p.sectionCost = 0;
  g_p.untilTimed = 0;  // no event timed: it would count its own read here
  uint64_t leastRead = UINT64_MAX, leastSection = UINT64_MAX;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 16; ++i) {
      const uint64_t before = Now();
      leastRead = std::min(leastRead, Now() - before);
    }
    ResetTree();
    const uint64_t begin = Now();
    for (int i = 0; i < 256; ++i) {
      Profiler::Push(kProfileStage, 0);
      Profiler::Pop();
    }
    const uint64_t spent = Now() - begin;
    const uint64_t measured = g_p.ticks.size() > 1 ? g_p.ticks[1].total : 0;
    if (spent > measured) leastSection = std::min(leastSection, (spent - measured) / 256);
  }
  g_cost.read = leastRead;
  g_cost.start = leastSection == UINT64_MAX ? 0 : leastSection;
}
}  // namespace

uint64_t Profiler_PreviousFrameOverhead() { return Micros(g_p.previousOverhead); }

void Profiler_Start(const char* fileName, int32_t intervalSeconds) {
  const bool file = fileName && *fileName;
  CalibrateCounterClock();
  MeasureSectionCost();
  ResetState();
  g_p.dumpMode = file;
  g_p.sectionCost = CountsTicks() ? g_cost.Estimate() : 0;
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
  g_p.lastRead = now;
}

void Profiler_StepStart() {
  if (!g_profilingActive) return;
  g_p.lastStep = 0;
  PushSection(kProfileStage, PROFILE_DO_A_STEP);
}

void Profiler_StepEnd() {
  if (!g_profilingActive) return;
  const uint64_t step = PopSection();
  g_p.totalStep += step;
  g_p.lastStep = step;
}

void Profiler_FrameEnd() {
  g_p.inFrame = false;
  if (!g_profilingActive) return;
  ++g_p.frames;
  g_p.framesSinceRecord = true;
  const uint64_t now = Now();
  const uint64_t frame = ProfiledNow(now) - g_p.frameStart;
  g_p.totalFrame += frame;
  if (g_p.keepLast && g_p.keptFrameOpen) KeepFrame(frame);
  if (g_p.sampling) {
    const double rate = MicrosPerTick();
    g_p.samples.push_back(Micros32(frame, rate));
    g_p.samples.push_back(Micros32(g_p.lastStep, rate));
    g_p.samples.push_back(static_cast<uint32_t>(g_p.nodes.size()));
    for (size_t i = 0; i < g_p.nodes.size(); ++i) {
      const ProfilerNode& n = g_p.nodes[i];
      g_p.samples.push_back(ShownKey(n.key));
      g_p.samples.push_back(Micros32(g_p.ticks[i].frame, rate));
      g_p.ticks[i].frame = 0;
      g_p.samples.push_back((static_cast<uint32_t>(n.nextSibling) & 0xFFFFu) * 65536u +
                            (static_cast<uint32_t>(n.firstChild) & 0xFFFFu));
    }
  }
  if (g_p.dumpMode && g_p.interval > 0) {
    if (g_p.lastDump == 0) {
      g_p.lastDump = static_cast<int64_t>(now);
    } else if (const int64_t since = static_cast<int64_t>(now) - g_p.lastDump;
               since > 0 && Micros(static_cast<uint64_t>(since)) > static_cast<uint64_t>(g_p.interval) * 1000000u) {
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
  FillNodes();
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
  const uint64_t totalFrame = Micros(g_p.totalFrame), totalStep = Micros(g_p.totalStep);
  PrintLine(f, "%s (%s)\n", g_p.gameFile.c_str(), Profiler_PlatformName(kPlatform));
  PrintLine(f, "%-30s %d", "Frame Count:", static_cast<int>(g_p.frames));
  PrintLine(f, "%-30s %d", "Frame total ms:", static_cast<int>(totalFrame / 1000));
  PrintLine(f, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(totalFrame) / 1000.0 / frames);
  PrintLine(f, "%-30s %.2f", "Average step time(ms):", static_cast<double>(totalStep) / 1000.0 / frames);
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
  Put<float>(reply, static_cast<float>(static_cast<double>(Micros(g_p.totalFrame)) / 1000.0));
  Put<float>(reply, static_cast<float>(static_cast<double>(Micros(g_p.totalStep)) / 1000.0));
  Put<float>(reply, static_cast<float>(static_cast<double>(Micros(g_p.totalWall)) / 1000.0));
  Put<int32_t>(reply, static_cast<int32_t>(g_p.nodes.size()));
  FillNodes();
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
const std::vector<ProfilerNode>& Profiler_Nodes() {
  FillNodes();
  return g_p.nodes;
}
uint32_t Profiler_FrameCount() { return g_p.frames; }
void Profiler_SetClock(int64_t (*now)()) {
  g_clock = now;
  g_p.lastRead = 0;  // the last read was of the other clock
  if (now) g_p.sectionCost = 0;
}
void Profiler_SetSectionCost(uint64_t ticks) { g_p.sectionCost = ticks; }
void Profiler_SetSaveDirectory(const char* directory) { g_p.saveDirectory = directory ? directory : ""; }

void Profiler_KeepLastFrame(bool on) {
  g_p.keepLast = on;
  if (!on) g_p.haveLast = false;
}
const ProfilerFrameTimes* Profiler_LastFrame() { return g_p.haveLast ? &g_p.last : nullptr; }
std::string Profiler_KeyName(uint32_t key) { return EntryName(key); }
