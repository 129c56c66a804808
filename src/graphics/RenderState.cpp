#include "graphics/RenderState.h"

namespace {
BatchRenderState g_current;
BatchRenderState g_applied;
bool g_pending = false;
uint64_t g_serial = 1;
}  // namespace

const BatchRenderState& RenderState_Current() { return g_current; }

void RenderState_Set(const BatchRenderState& state) {
  if (state == g_current) return;
  g_current = state;
  g_pending = true;
}

bool RenderState_HasPending() { return g_pending; }

void RenderState_Flush() {
  if (!g_pending) return;
  g_pending = false;
  if (g_applied == g_current) return;
  g_applied = g_current;
  ++g_serial;
}

const BatchRenderState& RenderState_Applied() { return g_applied; }
uint64_t RenderState_AppliedSerial() { return g_serial; }

void RenderState_Reset() {
  g_current = BatchRenderState{};
  g_applied = BatchRenderState{};
  g_pending = false;
  ++g_serial;
}
