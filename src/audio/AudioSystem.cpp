#include "audio/AudioSystem.h"

namespace {
bool g_disabled = false;
bool g_initialised = false;
}  // namespace

void Audio_SetDisabled(bool disabled) { g_disabled = disabled; }
bool Audio_IsDisabled() { return g_disabled; }

// The library's device opens with the first sound; until sounds load there is nothing to open.
void Audio_Init() {
  if (!g_disabled) g_initialised = true;
}
bool Audio_IsInitialised() { return g_initialised; }
void Audio_PrepareGame() {}
void Audio_Update() {}
void Audio_StopAll() {}
void Audio_Quit() { g_initialised = false; }
const char* Audio_SystemStatus() { return g_disabled ? "unavailable" : "available"; }
