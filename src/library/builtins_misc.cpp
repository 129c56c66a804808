// The miscellaneous group: events from scripts, debug output and the debug overlay
// switches, debug_event commands, the collector controls and the game speed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/ds/DS_Registry.h"
#include "library/LibraryBuiltins.h"
#include "library/text/StringFormat.h"
#include "library/MiscBuiltins.h"
#include "library/values/StructBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/memory/MemoryTrack.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/Debugger.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// All hooks are null until Misc_SetEventHooks runs, so each use tests its hook first.
MiscEventHooks g_events{};
bool g_tellDebugger = true;  // the header's first byte is 0: messages reach a debugger
void (*g_setRate)(double) = nullptr;
double (*g_getFps)() = nullptr;
// The set speed in frames per second; 0 means stopped and makes game_get_speed answer 0.
double g_rate = 0;

struct Counter {
  std::string member;
  ResourceCounter count;
};
std::vector<Counter>& Counters() {
  // Built on first use, so a counter can be installed before this file's own globals are
  // initialised.
  static std::vector<Counter> counters;
  return counters;
}
// A name that is not installed, or has a null counter, counts as 0, so reports work without the
// module behind it.
int32_t CountOf(const char* member) {
  for (const Counter& c : Counters())
    if (c.member == member && c.count) return c.count();
  return 0;
}
struct Stats {
  std::string prefix;
  ResourceStats stats;
};
std::vector<Stats>& StatsTable() {
  static std::vector<Stats> table;
  return table;
}
// Live entries, highest live index (-1) and slot-array length of an installed kind; none:
// all three from its plain count, as far as that tells.
int32_t StatsOf(const char* prefix, int32_t* maxIndex, int32_t* length) {
  for (const Stats& k : StatsTable())
    if (k.prefix == prefix && k.stats) return k.stats(maxIndex, length);
  // The fallback key is the prefix plus "Count", for example "mpGridCount". A count of 3 is then
  // reported as highest index 2 and length 3, as if the slots had no gaps.
  const int32_t count = CountOf((std::string(prefix) + "Count").c_str());
  *maxIndex = count > 0 ? count - 1 : -1;
  *length = count;
  return count;
}

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) { Event_Inherited(self, other); }

void Perform(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t subtype) {
  // Without an installed hook the event is dropped silently.
  if (g_events.perform) g_events.perform(self, other, object, type, subtype);
}
void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  // Object -1 means that no object was named; the other two values are passed on unchecked.
  Perform(self, other, -1, ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}
void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  int32_t object = ArgGetInt32(args, 0);
  int32_t type = ArgGetInt32(args, 1);
  Perform(self, other, object, type, ArgGetInt32(args, 2));
}
void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  // User events are type 7 with subtypes from 10 up, so event_user(0) performs subtype 10 and
  // event_user(5) subtype 15.
  Perform(self, other, -1, 7, ArgGetInt32(args, 0) + 10);
}
void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t subtype = ArgGetInt32(args, 0);
  // The script gives the subtype first and the map second, while Async_PostMapEvent wants them the
  // other way round.
  Async_PostMapEvent(ArgGetInt32(args, 1), subtype);
}

void F_AlarmGet(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  const int32_t n = ArgGetInt32(args, 0);
  // -1 is also the answer when no alarm hook is installed.
  r.m_real = g_events.getAlarm ? g_events.getAlarm(self, n) : -1;
  r.m_flags = 0;
  r.m_kind = VALUE_REAL;
}
void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  const int32_t n = ArgGetInt32(args, 0);
  const int32_t value = ArgGetInt32(args, 1);
  if (g_events.setAlarm) g_events.setAlarm(self, n, value);
}

void DebugMessage_Print(const char* text) {
  size_t length = std::strlen(text);
  if (length > 1024) {
    // Long texts go out in pieces of 1023 characters, and subtracting 1 keeps a nonempty rest for
    // the last line: 1025 characters give one piece and a rest of 2, 2046 give one piece and a
    // rest of 1023.
    size_t pieces = (length - 1) / 1023;
    std::string piece;
    for (size_t i = 0; i < pieces; ++i) {
      piece.assign(text + i * 1023, 1023);
      OutputConsole_Printf("%s", piece.c_str());
    }
    // Only the last piece ends the line, so the output reads as one message.
    OutputConsole_Printf("%s\n", text + pieces * 1023);
  } else {
    OutputConsole_Printf("%s\n", text);
  }
  // The debugger gets the text undivided. It is passed as an argument to "%s", so percent signs in
  // it are printed and not interpreted.
  if (g_tellDebugger) Debug_QueueMessage(1, "%s", text);
}

// Placeholders filled with the texts of values[0 .. count-1].
void PrintFormatted(const char* format, const RValue* values, int count) {
  std::vector<const char*> texts;
  std::vector<std::string> keep;
  keep.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) keep.emplace_back(ArgGetString(values, i));
  // Pointers are taken only after all the copies exist: a growing vector would move its strings
  // and leave earlier pointers dangling.
  for (const std::string& s : keep) texts.push_back(s.c_str());
  char* text = String_FormatPlaceholders(format, texts.data(), count);
  DebugMessage_Print(text ? text : "");
  // The formatted text is a memory-manager block that this function has to free.
  MemFree(text);
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) {
    // A call without arguments still prints an empty line.
    DebugMessage_Print("");
    return;
  }
  if (args[0].m_kind == VALUE_STRING && argc >= 2) {
    // With further arguments the first is a format. It is copied here so that it holds while the
    // other arguments are turned into text.
    std::string format = ArgGetString(args, 0);
    PrintFormatted(format.c_str(), args + 1, argc - 1);
    return;
  }
  if (RValue_GetKind(&args[0]) == VALUE_STRING && args[0].m_pString && args[0].m_pString->m_text) {
    // A lone string is printed as it stands, so braces in it are not taken as placeholders.
    DebugMessage_Print(args[0].m_pString->m_text);
    return;
  }
  // Other kinds of value are turned into text first.
  CTextForm text(256);
  text.Append(&args[0]);
  DebugMessage_Print(text.Text());
}

void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (RValue_GetKind(&args[0]) != VALUE_STRING) {
    ReportRuntimeError("string_build_ext :: argument 0 is not a string");
    return;
  }
  if (RValue_GetKind(&args[1]) != VALUE_ARRAY) {
    ReportRuntimeError("string_build_ext :: argument 1 is not an array");
    return;
  }
  RefArray* a = args[1].m_pArray;
  std::string format = ArgGetString(args, 0);
  // A null array counts as one without values, so the format is still printed.
  PrintFormatted(format.c_str(), a ? a->At(0) : nullptr, a ? a->m_length : 0);
}

// An argument passed as undefined counts as left out, which lets a script skip one and still give
// a later one.
bool Given(int argc, const RValue* args, int i) { return argc > i && RValue_GetKind(&args[i]) != VALUE_UNDEFINED; }

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // A reference to the shared state, so settings whose arguments are missing keep their earlier
  // values.
  DebugOverlayState& o = DebugOverlay_State();
  if (argc < 1) return;
  // Two bits that are switched together, 0x40000002.
  constexpr uint32_t kOpen = (1u << 30) | (1u << 1);
  if (ArgGetBool(args, 0)) {
    o.flags |= kOpen;
    // Opening marks both bits as collapsed as well; the second argument may undo part of that
    // below, which is why it is handled afterwards. Closing touches the flags only.
    o.collapsed |= kOpen;
  } else {
    o.flags &= ~kOpen;
  }
  if (Given(argc, args, 1)) {
    if (ArgGetBool(args, 1))
      o.collapsed |= kOpen;
    else
      o.collapsed &= ~(1u << 1);
  }
  // Out-of-range values are pulled to the nearest limit: a scale of 10 becomes 4, and 0.1 becomes
  // 0.5.
  if (Given(argc, args, 2)) o.scale = std::clamp(ArgGetFloat(args, 2), 0.5f, 4.0f);
  if (Given(argc, args, 3)) o.alpha = std::clamp(ArgGetFloat(args, 3), 0.0f, 1.0f);
}

void F_IsDebugOverlayOpen(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // Tests bit 30 alone. show_debug_log sets that bit too, so opening the log also makes this true.
  r.m_real = (DebugOverlay_State().flags & (1u << 30)) ? 1 : 0;
  r.m_flags = 0;
  r.m_kind = VALUE_BOOL;
}

void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int, RValue* args) {
  constexpr uint32_t kLog = (1u << 30) | (1u << 2);
  if (ArgGetBool(args, 0))
    DebugOverlay_State().flags |= kLog;
  else
    DebugOverlay_State().flags &= ~kLog;
}

// ---------------------------------------------------------------- debug_event

void AddInt64(ZQObjectBase* s, const char* name, int64_t v) { s->AddInt64(name, v, 7); }

void SetInt64Member(void* user, const char* name, int64_t value) {
  // Called back by MemReportTotals for its figures, with the result struct as user pointer. Zero
  // values get no member, so a script must expect them to be missing.
  if (value != 0) AddInt64(static_cast<ZQObjectBase*>(user), name, value);
}

void ResourceCounts(ZQObjectBase* s, bool quiet) {
  struct Kind {
    const char* prefix;
    const char* label;
    int32_t (*stats)(int32_t*, int32_t*);
  };
  static const Kind kKinds[] = {
      {"list", "DS Lists", DsList_Stats},   {"map", "DS Maps", DsMap_Stats},
      {"queue", "DS Queues", DsQueue_Stats}, {"grid", "DS Grids", DsGrid_Stats},
      {"priority", "DS Priority", DsPriority_Stats}, {"stack", "DS Stacks", DsStack_Stats},
  };
  // Each figure is stored in the struct at once, but its console line is kept until the end, so
  // that quiet can drop the printing alone.
  std::vector<std::pair<const char*, int32_t>> lines;
  auto put = [&](const char* prefix, int32_t count, int32_t maxIndex, int32_t length) {
    std::string p = prefix;
    // Three members per kind are built from the prefix: "list" gives listCount, listMaxIndex and
    // listArrayAllocatedSize.
    s->AddReal((p + "Count").c_str(), count, 7);
    s->AddReal((p + "MaxIndex").c_str(), maxIndex, 7);
    s->AddReal((p + "ArrayAllocatedSize").c_str(), length, 7);
  };
  for (const Kind& k : kKinds) {
    int32_t maxIndex = -1, length = 0;
    int32_t count = k.stats(&maxIndex, &length);
    put(k.prefix, count, maxIndex, length);
    lines.emplace_back(k.label, count);
  }
  // Kinds of modules that are installed from outside: their statistics, or their plain count.
  auto external = [&](const char* prefix, const char* label) {
    int32_t maxIndex = -1, length = 0;
    const int32_t count = StatsOf(prefix, &maxIndex, &length);
    put(prefix, count, maxIndex, length);
    if (label) lines.emplace_back(label, count);
  };
  external("mpGrid", "MP Grids");
  {
    int32_t highest = -1, length = 0;
    int32_t count = Buffer_CountLive(&highest, &length);
    put("buffer", count, highest, length);
    lines.emplace_back("Buffers", count);
  }
  int32_t surfaces = CountOf("surfaceCount");
  s->AddReal("surfaceCount", surfaces, 7);
  lines.emplace_back("Surfaces", surfaces);
  external("audioEmitter", "Audio Emitters");
  external("partSystem", "Particle Systems");
  static const std::pair<const char*, const char*> kSingles[] = {
      {"partEmitterCount", "Particle Emitters"}, {"timeSourceCount", "Time Sources"}, {"spriteCount", "Sprites"},
      {"pathCount", "Paths"},   {"fontCount", "Fonts"}, {"roomCount", "Rooms"}, {"timelineCount", "Timelines"},
  };
  // Handled ahead of the other single counts, so that its member and line come before those of the
  // particle types.
  int32_t partEmitters = CountOf("partEmitterCount");
  s->AddReal("partEmitterCount", partEmitters, 7);
  lines.emplace_back("Particle Emitters", partEmitters);
  external("partType", "Particle Types");
  for (const auto& single : kSingles) {
    // Already added above; without this skip it would be listed twice.
    if (std::strcmp(single.first, "partEmitterCount") == 0) continue;
    int32_t count = CountOf(single.first);
    s->AddReal(single.first, count, 7);
    lines.emplace_back(single.second, count);
  }
  int32_t instances = 0;
  bool room = false;
  // The callback counts in the int behind the user pointer and returns true to go on. Without a
  // directory, or when it returns false, room stays false and instanceCount is left out instead of
  // being shown as 0.
  if (IInstanceDirectory* dir = Script_GetInstanceDirectory())
    room = dir->ForEachRoomInstance([](void* user, ZQObjectBase*) { return ++*static_cast<int32_t*>(user), true; },
                                    &instances);
  if (room) s->AddReal("instanceCount", instances, 7);
  if (quiet) return;
  DiagnosticConsole_Printf("Resource Counts\n");
  for (const auto& line : lines) DiagnosticConsole_Printf("%s: %d\n", line.first, line.second);
  if (room) DiagnosticConsole_Printf("Instances: %d\n", instances);
}

int64_t PrivateMemory() {
  // A Linux kernel file. Where it cannot be opened, or has no matching line, the result is -1.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f))
    // Private memory only: resident pages shared with other processes do not count.
    if (std::sscanf(line, "RssAnon: %lld", reinterpret_cast<long long*>(&kb)) == 1) break;
  std::fclose(f);
  // The file gives kilobytes, so 2048 there becomes 2097152 bytes.
  return kb < 0 ? -1 : kb * 1024;
}

void F_DebugEvent(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The struct is made before anything is checked, so a script gets one even for an unknown
  // command or a call without arguments.
  ZQObjectBase* s = RValue_CreateStruct(&r);
  if (argc < 1) return;
  std::string command = ArgGetString(args, 0);
  // Recorded ahead of the command itself, so even CrashNow leaves its entry.
  MemoryTrack_WriteEvent(command.c_str());
  // Takes effect only with exactly two arguments.
  bool quiet = argc == 2 && ArgGetBool(args, 1);
  const char* c = command.c_str();
  // Compares the first n characters, case included, so longer texts match as well: with n at 6,
  // whatever begins with "DumpMe" runs the memory report.
  auto is = [c](const char* name, size_t n) { return std::strncmp(c, name, n) == 0; };
  DebugSwitches& sw = Debug_Switches();
  if (is("DumpMemory", 6)) {
    MemReportTotals(SetInt64Member, s, quiet);
  } else if (is("CrashNow", 8)) {
    // Ends the process on the spot; nothing after it runs, not even the message to the debugger.
    __builtin_trap();
  } else if (is("gg_callback", 11)) {
  } else if (is("VMTraceOn", 9)) {
    sw.vmTrace = true;
  } else if (is("VMTraceOff", 10)) {
    sw.vmTrace = false;
  } else if (is("VMBadRefsIgnore", 15)) {
    sw.badRefsIgnore = true;
  } else if (is("VMBadRefsCrash", 14)) {
    sw.badRefsIgnore = false;
  } else if (is("MultithreadGCOn", 15)) {
    GC_SetThreadedFreeing(true);
  } else if (is("MultithreadGCOff", 15)) {
    // Fifteen characters are enough to tell the two apart: "MultithreadGCOf" already differs from
    // "MultithreadGCOn".
    GC_SetThreadedFreeing(false);
  } else if (is("OutputDebugOn", 13)) {
    sw.outputDebug = true;
  } else if (is("OutputDebugOff", 14)) {
    sw.outputDebug = false;
  } else if (is("BreakOnError", 12)) {
    sw.breakOnError = true;
  } else if (is("ResourceCounts", 14)) {
    ResourceCounts(s, quiet);
  } else if (is("GetUsedMem", 10)) {
    int64_t used = PrivateMemory();
    // An unknown figure is stored as the real -1, a known one as a 64-bit integer.
    if (used < 0)
      s->AddReal("usedMem", -1, 7);
    else
      AddInt64(s, "usedMem", used);
  }
  // Sent for unrecognised commands too.
  if (g_tellDebugger) Debug_QueueMessage(1, "%s", c);
}

// ---------------------------------------------------------------- collector

void F_GcCollect(RValue&, CInstance*, CInstance*, int, RValue*) { GC_RequestCollect(); }
void F_GcEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { GC_SetAutomatic(ArgGetBool(args, 0)); }
void F_GcIsEnabled(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&r, GC_GetAutomatic() ? 1 : 0); }
void F_GcTargetFrameTime(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Negative times become 0 before they reach the collector.
  GC_SetTargetFrameTime(std::max<int64_t>(ArgGetInt64(args, 0), 0));
}
void F_GcGetTargetFrameTime(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // Filled in field by field to return a 64-bit integer; the neighbouring functions return reals.
  r.m_i64 = GC_GetTargetFrameTime();
  r.m_flags = 0;
  r.m_kind = VALUE_INT64;
}
void F_GcGetStats(RValue& r, CInstance*, CInstance*, int, RValue*) {
  GCStats stats{};
  // The figures are taken before the struct and array below are created, so building the answer
  // does not come into them.
  GC_GetStats(&stats);
  ZQObjectBase* s = RValue_CreateStruct(&r);
  s->AddReal("objects_touched", static_cast<double>(stats.m_objectsTouched), 7);
  s->AddReal("objects_collected", static_cast<double>(stats.m_objectsCollected), 7);
  s->AddReal("traversal_time", static_cast<double>(stats.m_traversalTime), 7);
  s->AddReal("collection_time", static_cast<double>(stats.m_collectionTime), 7);
  s->AddReal("gc_frame", static_cast<double>(stats.m_frame), 7);
  s->AddReal("generation_collected", stats.m_generationCollected, 7);
  s->AddReal("num_generations", kGCGenerations, 7);
  RValueHolder counts;
  RefArray* a = RefArray_Create();
  // The owner is set before any element is written.
  a->m_pOwner = g_pCurrentArrayOwner;
  counts->m_pArray = a;
  counts->m_kind = VALUE_ARRAY;
  // Counts down, so the first write already reaches the array's final length and the later ones
  // stay inside it.
  for (int g = kGCGenerations - 1; g >= 0; --g) {
    RValue n;
    RValue_SetReal(&n, stats.m_objectsInGeneration[g]);
    RefArray_SetElement(counts.Get(), &n, nullptr, g);
  }
  s->AddValue("num_objects_in_generation", counts.Get(), 7);
}

// ---------------------------------------------------------------- game speed

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  double value = ArgGetReal(args, 0);
  int32_t unit = ArgGetInt32(args, 1);
  if (value < 0) {
    ReportRuntimeError("game_set_speed() - game time can't run backwards");
    return;
  }
  double rate;
  // 0 stops the game in either unit, and is handled first because the microsecond branch would
  // divide by it.
  if (value == 0)
    rate = 0;
  else if (unit == 0)
    rate = value;
  else if (unit == 1)
    rate = 1000000.0 / value;
  else
    return;
  // The rate goes to three places that have to agree: the value kept here, the frame timer's hook
  // if there is one, and the collector.
  g_rate = rate;
  if (g_setRate) g_setRate(rate);
  GC_SetGameSpeed(rate);
}

void F_GameGetSpeed(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t unit = ArgGetInt32(args, 0);
  // Answered before the division below, which a stopped game could not go through.
  if (g_rate <= 0) {
    RValue_SetReal(&r, 0);
    return;
  }
  // The hook's figure is preferred over the set rate, so the answer can differ from what
  // game_set_speed was given. Units other than 0 get microseconds per frame: 50 becomes 20000.
  double fps = g_getFps ? g_getFps() : g_rate;
  RValue_SetReal(&r, unit == 0 ? fps : 1000000.0 / fps);
}

}  // namespace

// The hooks are copied, so the caller's struct need not live on; null clears them all.
void Misc_SetEventHooks(const MiscEventHooks* hooks) { g_events = hooks ? *hooks : MiscEventHooks{}; }

void Event_Inherited(CInstance* self, CInstance* other) {
  int32_t object = -1, type = 0, subtype = 0;
  // The object comes from the running event and not from self, so each inherited call starts at
  // the object whose event is running.
  bool inEvent = g_events.current && g_events.current(&object, &type, &subtype);
  if (!inEvent || !g_events.objectExists || !g_events.objectExists(object)) {
    ReportRuntimeError("Attempt to dispatch event on non-instance object");
    return;
  }
  int32_t parent = g_events.objectParent ? g_events.objectParent(object) : -1;
  // An object without a parent is no error: nothing runs. Otherwise the parent's event of the same
  // type and subtype is performed for the same self and other.
  if (parent >= 0) Perform(self, other, parent, type, subtype);
}

void Misc_SetFrameTimerHooks(void (*setRate)(double), double (*getFps)()) {
  g_setRate = setRate;
  g_getFps = getFps;
}
double GameSpeed_GetRate() { return g_rate; }
void GameSpeed_SetStartRate(double fps) {
  // Sets the kept rate and the collector but does not call the timer hook, unlike game_set_speed.
  // Negative rates become 0.
  g_rate = fps > 0 ? fps : 0;
  GC_SetGameSpeed(g_rate);
}

void Misc_SetResourceStats(const char* prefix, ResourceStats stats) {
  // A prefix has one entry at most: installing it again replaces the function. Installing null
  // makes StatsOf fall back to the plain count.
  for (Stats& k : StatsTable())
    if (k.prefix == prefix) {
      k.stats = stats;
      return;
    }
  StatsTable().push_back({prefix, stats});
}

void Misc_SetResourceCounter(const char* member, ResourceCounter counter) {
  // Replaces an entry of the same name, because CountOf stops at the first one it can call.
  for (Counter& c : Counters())
    if (c.member == member) {
      c.count = counter;
      return;
    }
  Counters().push_back({member, counter});
}

DebugSwitches& Debug_Switches() {
  // One set of switches for the whole program, handed out by reference, so a change made by
  // debug_event is seen by each caller.
  static DebugSwitches switches{};
  return switches;
}
namespace {
// Used both for the first state and for a reset, so the two cannot drift apart.
constexpr DebugOverlayState kOverlayAtStart{0, 0, 1.0f, 0.8f};
}  // namespace
DebugOverlayState& DebugOverlay_State() {
  static DebugOverlayState state = kOverlayAtStart;
  return state;
}
void DebugOverlay_ResetState() { DebugOverlay_State() = kOverlayAtStart; }

void Builtins_Register_Misc(uint32_t headerMajorVersion, bool tellDebugger) {
  // Stored before any function is registered, so that DebugMessage_Print and debug_event follow
  // the choice from their first call.
  g_tellDebugger = tellDebugger;
  Function_Add("event_inherited", F_EventInherited, 0);
  Function_Add("event_perform", F_EventPerform, 2);
  Function_Add("event_perform_async", F_EventPerformAsync, 2);
  Function_Add("event_user", F_EventUser, 1);
  Function_Add("event_perform_object", F_EventPerformObject, 3);
  // -1 marks a varying number of arguments; the functions registered this way test argc before
  // they read args.
  Function_Add("show_debug_message", F_ShowDebugMessage, -1);
  Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2);
  Function_Add("show_debug_overlay", F_ShowDebugOverlay, -1);
  Function_Add("is_debug_overlay_open", F_IsDebugOverlayOpen, 0);
  Function_Add("show_debug_log", F_ShowDebugLog, 1);
  Function_Add("debug_event", F_DebugEvent, -1);
  Function_Add("alarm_set", F_AlarmSet, 2);
  Function_Add("alarm_get", F_AlarmGet, 1);
  Builtins_Register_StructsAndVariables();
  // With a lower major version the collector functions are not registered at all, so their names
  // stay unknown to scripts.
  if (headerMajorVersion >= 2) {
    Function_Add("gc_collect", F_GcCollect, 0);
    Function_Add("gc_enable", F_GcEnable, 1);
    Function_Add("gc_is_enabled", F_GcIsEnabled, 0);
    Function_Add("gc_get_stats", F_GcGetStats, 0);
    Function_Add("gc_target_frame_time", F_GcTargetFrameTime, 1);
    Function_Add("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1);
  }
  Function_Add("game_set_speed", F_GameSetSpeed, 2);
  Function_Add("game_get_speed", F_GameGetSpeed, 2);
}
