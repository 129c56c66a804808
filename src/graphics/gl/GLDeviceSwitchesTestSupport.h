#pragma once
// The device's switches that tests turn to compare two paths, back at their defaults, and the
// two driver records picture tests run on.
#include <gtest/gtest.h>

#include <string>

#include "graphics/gl/GLDevice.h"

// For a fixture's tear-down: a test stopped at a failed assertion never reaches its own reset,
// and its choice would hold for every later test of the process.
inline void GLDevice_DefaultSwitches() { GLDevice_Switches() = GLDeviceSwitches{}; }

// What a device made next takes its driver for: the software rasteriser as it is (small targets
// in the cell atlas, user programs linked with their celled programs), or as a hardware driver
// is taken (no cells, each program linked once). For a fixture parameter, set before the start.
enum class GLDriverRecord { kSoftware, kHardwareLike };
inline void GLDevice_UseRecord(GLDriverRecord record) {
  GLDevice_Switches().cellsForSmallTargets = record == GLDriverRecord::kSoftware;
}
inline std::string GLDriverRecordName(const ::testing::TestParamInfo<GLDriverRecord>& info) {
  return info.param == GLDriverRecord::kSoftware ? "Software" : "HardwareLike";
}
