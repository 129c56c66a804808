#include "input/IO.h"

#include <cstdio>

#include "os/HostWindow.h"

namespace {
HostWindow* g_window = nullptr;
FILE* g_record = nullptr;
FILE* g_playback = nullptr;
}  // namespace

bool IO_Init(HostWindow* window, const char* recordFile, const char* playbackFile) {
  g_window = window;
  bool ok = true;
  if (recordFile && *recordFile) {
    g_record = std::fopen(recordFile, "wb");
    ok = g_record != nullptr && ok;
  }
  if (playbackFile && *playbackFile) {
    g_playback = std::fopen(playbackFile, "rb");
    ok = g_playback != nullptr && ok;
  }
  return ok;
}

void IO_Update() {
  if (g_window) HostWindow_PumpEvents();
}

void IO_EndFrame() {}
void IO_CopyToPrevious() {}

void IO_Shutdown() {
  if (g_record) std::fclose(g_record);
  if (g_playback) std::fclose(g_playback);
  g_record = g_playback = nullptr;
  g_window = nullptr;
}
