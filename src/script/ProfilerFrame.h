#pragma once
// One profiled frame read back by node: what a per-frame breakdown of the frame's time needs
// beyond the profiler's running totals. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct ProfilerFrameTimes {
  uint64_t frame = 0;               // microseconds of the frame, the profiler's own time left out
  uint64_t number = 0;              // profiled frames ended since the profiler started
  std::vector<uint32_t> nodeTimes;  // microseconds in each node this frame (nested sections included)
  std::vector<uint32_t> nodeCalls;  // calls of each node this frame
};

// While on, the end of each profiled frame keeps that frame's times by node (a copy of the
// node array's frame columns); off by default, as it costs a pass over the nodes each frame.
void Profiler_KeepLastFrame(bool on);
// The frame kept last, or null when no profiled frame has ended since keeping began or since
// the tree was last reset. Node indices are those of Profiler_Nodes().
const ProfilerFrameTimes* Profiler_LastFrame();
// A node key's name as the report writes it: "[stage]", the code's name, the built-in's name.
std::string Profiler_KeyName(uint32_t key);
