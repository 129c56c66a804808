#pragma once
// The time of one game frame by stage, read from the profiler's tree of that frame. Every
// node's own time (its time less its children's) goes to exactly one part, so the parts
// partition the frame:
//   code        compiled events and scripts, and the built-ins and runner work they call, but
//               not the drawing built-ins they call (those are drawSubmit);
//   collision   the part of `code` spent in the collision world's functions and below them;
//   events      the runner's step passes (DoAStep and its stages: dispatch, alarms, time
//               sources, timelines, active lists, motion, collisions, particles, ...);
//   drawSubmit  the runner's drawing stages (room drawing, frame brackets and present) and
//               the drawing built-ins code calls, up to the return of their device calls;
//   gpu         the device finish after the frame's submit;
//   other       what is left: audio, input, messages, background scrolling, the collector
//               and the frame's unsectioned remainder.
// Header only: a benchmark or a test includes it into a program that runs the game.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/loop/StageProfile.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/Profiler.h"
#include "script/ProfilerFrame.h"

struct FrameStageTimes {  // microseconds of one frame
  double frame = 0;       // the whole frame, wall time, GPU finish included
  double code = 0;        // compiled game code, its drawing built-ins not included
  double collision = 0;   // the collision world's functions: a part OF `code`, not added
  double events = 0;      // the runner's event passes without the code they run
  double drawSubmit = 0;  // drawing's CPU submit up to the GL calls' return
  double gpu = 0;         // the GPU: a finish timed after the submit
  double other = 0;       // what the frame holds beyond the above (audio, input, ...)
  double collector = 0;   // the collector's step: a part OF `other`, not added
};

struct FrameStageEntry {
  std::string name;
  uint64_t calls;
  double micros;
};

namespace frame_stages {

enum class Part : uint8_t { Code, Events, Draw, Gpu, Other };

// The part a runner stage's own time belongs to when no code asked for it.
inline Part StagePart(uint32_t id) {
  switch (id) {
    case 12: case 13: case 14: case 15: case 16:  // room drawing, batch flush, sprites
    case 25: case 26:                             // the frame's brackets and present
      return Part::Draw;
    case kProfileGpuFinish: return Part::Gpu;
    case kProfileSoundTick: case kProfileProcessMessages: case 19: case PROFILE_ROOM_SPEED_SYNC: case 22:
    case 23: case kProfileTickDebugger: case kProfileInput: case kProfileGarbageCollect:
    case kProfileScrollBackgrounds:
      return Part::Other;
    default: return Part::Events;
  }
}

inline std::string Lower(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The collision world's functions: those of its script files ("colmesh..." files name their
// methods and local functions) and its top-level functions and constructors, whose own
// names begin with "colmesh", whatever the case.
inline bool IsCollisionName(const char* name) {
  const std::string n = Lower(name);
  if (n.find("kfl_globalscript_colmesh") != std::string::npos) return true;
  static const char* const kPrefixes[] = {"kfl_script_", "kfl_globalscript_"};
  for (const char* p : kPrefixes)
    if (n.rfind(p, 0) == 0) return n.compare(std::strlen(p), 7, "colmesh") == 0;
  return false;
}

// Built-ins that draw or set drawing state: what a drawing event submits to the device.
inline bool IsDrawingName(const char* name) {
  static const char* const kPrefixes[] = {"draw_",          "gpu_",       "shader_",   "surface_",
                                          "texture_",       "vertex_submit", "matrix_set", "matrix_stack_",
                                          "part_system_drawit", "camera_apply", "application_surface_"};
  if (!name) return false;
  for (const char* p : kPrefixes)
    if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
  return false;
}

// What the breakdown has learnt of code and built-in indices (the tables change only with a
// new game); -1 not yet asked.
struct Names {
  std::vector<int8_t> collision, drawing;
};
inline Names& Cache() {
  static Names names;
  return names;
}

inline bool Flag(std::vector<int8_t>& cache, uint32_t id, bool (*test)(const char*), const char* (*name)(int32_t)) {
  if (id >= cache.size()) cache.resize(id + 1, -1);
  if (cache[id] < 0) cache[id] = test(name(static_cast<int32_t>(id))) ? 1 : 0;
  return cache[id] == 1;
}
inline const char* CodeName(int32_t id) { return CompiledCode_GetName(id); }
inline const char* BuiltinName(int32_t id) {
  const BuiltinFunctionEntry* e = id < Function_Count() ? Function_Entry(id) : nullptr;
  return e ? e->name : nullptr;
}

struct Visit {
  int32_t node;
  Part parent;
  bool collision;
};

}  // namespace frame_stages

// Profiling on for every following frame, in debugger mode (no file), at no cost when off.
// The profiler's counts start again here.
inline void FrameStages_Start() {
  frame_stages::Cache() = frame_stages::Names{};
  Profiler_Start(nullptr, 0);
  Profiler_SetEnabled(true);
  Profiler_KeepLastFrame(true);
}

// The stages of the frame that has just ended; false when no profiled frame has run.
// code + events + drawSubmit + gpu + other == frame within 5 %.
inline bool FrameStages_Last(FrameStageTimes& out) {
  using namespace frame_stages;
  const ProfilerFrameTimes* f = Profiler_LastFrame();
  if (!f) return false;
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  const size_t count = std::min(nodes.size(), f->nodeTimes.size());
  out = FrameStageTimes{};
  out.frame = static_cast<double>(f->frame);
  double parts[5] = {};
  Names& names = Cache();
  // Depth first from the root's children; each node's own time goes to its part.
  std::vector<Visit> todo;
  for (int32_t c = nodes[0].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) todo.push_back({c, Part::Other, false});
  while (!todo.empty()) {
    const Visit v = todo.back();
    todo.pop_back();
    if (size_t(v.node) >= count) continue;  // made after the frame's end
    const ProfilerNode& n = nodes[size_t(v.node)];
    const uint32_t kind = n.key >> 28, id = n.key & 0x0FFFFFFFu;
    Part part = v.parent;
    bool collision = v.collision;
    if (kind == kProfileCode) {
      part = Part::Code;
      collision = collision || Flag(names.collision, id, IsCollisionName, CodeName);
    } else if (kind == kProfileBuiltin) {
      if (Flag(names.drawing, id, IsDrawingName, BuiltinName)) part = Part::Draw;
    } else if (kind == kProfileStage) {
      const Part own = StagePart(id);
      // Work that code or drawing asked for (a bounding box, a collision test) stays theirs.
      part = own == Part::Draw || own == Part::Gpu || (v.parent != Part::Code && v.parent != Part::Draw) ? own : v.parent;
    }
    double self = f->nodeTimes[size_t(v.node)];
    if (kind == kProfileStage && id == kProfileGarbageCollect) out.collector += self;
    for (int32_t c = n.firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) {
      if (size_t(c) < count) self -= f->nodeTimes[size_t(c)];
      todo.push_back({c, part, collision});
    }
    if (self < 0) self = 0;
    parts[static_cast<int>(part)] += self;
    if (part == Part::Code && collision) out.collision += self;
  }
  out.code = parts[static_cast<int>(Part::Code)];
  out.events = parts[static_cast<int>(Part::Events)];
  out.drawSubmit = parts[static_cast<int>(Part::Draw)];
  out.gpu = parts[static_cast<int>(Part::Gpu)];
  // The other stages and the frame's time outside any section.
  const double rest = out.frame - out.code - out.events - out.drawSubmit - out.gpu;
  out.other = rest > 0 ? rest : 0;
  return true;
}

// What FrameStages_Largest ranks: the game's functions and the built-ins they call, or the
// runner's own stages (what the "other" part is made of, and the passes around the code).
enum class FrameStageKinds { FunctionsAndBuiltins, RunnerStages };

// The largest sections of the frames since FrameStages_Start: name, calls, total
// microseconds (own time), at most `count`, largest first.
inline std::vector<FrameStageEntry> FrameStages_Largest(int count,
                                                        FrameStageKinds kinds = FrameStageKinds::FunctionsAndBuiltins) {
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  struct Sum {
    uint64_t calls = 0;
    double micros = 0;
  };
  std::unordered_map<uint32_t, Sum> byKey;
  for (const ProfilerNode& n : nodes) {
    const uint32_t kind = n.key >> 28;
    const bool wanted = kinds == FrameStageKinds::RunnerStages ? kind == kProfileStage
                                                               : kind == kProfileCode || kind == kProfileBuiltin;
    if (&n == &nodes[0] || !wanted) continue;
    double self = static_cast<double>(n.total);
    for (int32_t c = n.firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) self -= static_cast<double>(nodes[size_t(c)].total);
    Sum& s = byKey[n.key];
    s.calls += n.calls;
    s.micros += self > 0 ? self : 0;
  }
  std::vector<std::pair<uint32_t, Sum>> sorted(byKey.begin(), byKey.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second.micros != b.second.micros ? a.second.micros > b.second.micros : a.first < b.first;
  });
  std::vector<FrameStageEntry> out;
  for (const auto& [key, s] : sorted) {
    if (static_cast<int>(out.size()) >= count) break;
    out.push_back({Profiler_KeyName(key), s.calls, s.micros});
  }
  return out;
}

inline void FrameStages_Stop() {
  Profiler_KeepLastFrame(false);
  Profiler_SetEnabled(false);
}
