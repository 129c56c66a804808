#pragma once
// What the runner core calls of the input layer: start-up (with the -record or -playback
// file), the per-frame update and end of frame, and shut-down. Main thread only.
struct HostWindow;
// False when the recording or playback file cannot be opened (then input runs without it).
bool IO_Init(HostWindow* window, const char* recordFile, const char* playbackFile);
void IO_Update();
void IO_EndFrame();
void IO_Shutdown();
// The previous input state takes the current one (each pass of the main loop).
void IO_CopyToPrevious();
