#pragma once
// The device's switches that tests turn to compare two paths, back at their defaults.
#include "graphics/gl/GLDevice.h"

// For a fixture's tear-down: a test stopped at a failed assertion never reaches its own reset,
// and its choice would hold for every later test of the process.
inline void GLDevice_DefaultSwitches() {
  GLDevice_SetCopyingWholeQuads(true);
  GLDevice_SetScissoringToContent(true);
  GLDevice_SetCellsForSmallTargets(true);
  GLDevice_SetOpaqueUnblended(true);
  GLDevice_SetDepthOnFirstUse(true);
  GLDevice_SetTimingEachCall(false);
  GLDevice_SetIndexingRepeatedVertices(true);
  GLDevice_SetDriverThread(-1);
}
