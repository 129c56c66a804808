#pragma once
// What the runner core calls of the audio system at start-up, per frame and at shut-down.
// Switched off (-noaudio) every call does nothing. Main thread only.
void Audio_SetDisabled(bool disabled);
bool Audio_IsDisabled();
void Audio_Init();
bool Audio_IsInitialised();
void Audio_PrepareGame();
void Audio_Update();
void Audio_StopAll();
void Audio_Quit();
// "available" or "unavailable", the audio system status the run start posts.
const char* Audio_SystemStatus();
