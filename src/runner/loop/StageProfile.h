#pragma once
// The profiler's ids (kind 6) of the runner core's own stages; each stage measures itself
// with a ProfilerStageScope, which costs one flag test while no profiled frame runs.
#include <cstdint>

#include "script/Profiler.h"

enum RunnerProfileStage : uint32_t {
  kProfileHandleCollision = 0,
  kProfileCollisionInstance = 1,
  kProfileComputeBoundingBox = 2,
  kProfileHandleStep = 4,
  kProfileHandleInstanceMovement = 5,
  kProfileUpdateActiveLists = 7,
  kProfileHandleAlarm = 8,
  kProfileHandleOther = 10,
  kProfileDrawRoom = 12,
  kProfileDrawTheRoom = 13,
  kProfileSoundTick = 17,
  kProfileProcessMessages = 18,
  kProfileTickDebugger = 24,
  // The runner's further sections (names after the profiler's own table): every part of a
  // frame has one, so that a frame's time can be told apart by what spent it.
  kProfileGpuFinish = 27,  // a device finish after the frame's submit, only while profiling
  kProfileTimeSources = 28,
  kProfileTimeLines = 29,
  kProfilePrepareInstances = 30,
  kProfileNetworking = 31,
  kProfileKeyboard = 32,
  kProfileAsync = 33,
  kProfileInput = 34,
  kProfileGarbageCollect = 35,
  kProfileScrollBackgrounds = 36,
};
