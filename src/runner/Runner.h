#pragma once
// Process entry and one pass of the outer loop: module start-up, the game start-up with its
// progress lines, the main loop, and the shut-down in order. Main thread only.
#include <cstdint>

// The runner's entry: runs passes until no -exit game follows; the result is the exit code.
int Runner_Main(int argc, char** argv);

// Exit code of the process (game_end and the unhandled-exception reporter set it).
int32_t Runner_GetExitCode();
void Runner_SetExitCode(int32_t code);

bool Runner_InitModules();
void InitGame();
void InitKFLFunctions();
bool PrepareGame();
void Game_Prepare();
void Run_Start();
void Run_StartFirstRoom();
void Game_End();
void Runner_Shutdown();
void Runner_FreeAll();
void Runner_ReleasePass();
// Per-run state back to its start values.
void Runner_ResetRunState();

// Whether this pass runs without a main loop (-headless, or no display without -frames).
bool Runner_IsHeadless();

// The frame's calls into audio and input.
void Runner_AudioUpdate();
// The sound chunks' loaders (SOND, AGRP, AUDO) into the data file's table.
void Runner_RegisterAudioChunks();
// Effects: the FEDS loader, the hooks and (data version 2 on) the built-ins; the room calls.
struct CLayerRoom;
void Runner_InstallEffects();
void Runner_EffectsRoomStart(CLayerRoom* layers, bool fresh);
void Runner_EffectsRoomEnd(CLayerRoom* layers);
void Runner_EffectsStep(CLayerRoom* layers);
void Runner_InputEndFrame();

// The game group's built-ins of the runner core (room_goto, game_end, parameter_count,
// parameter_string).
void Runner_RegisterGameFunctions();
// The process id of the runner game_change last started (-1: none).
int Runner_LastChangedGameProcess();
// After this game has ended and freed its modules: waits until the runner game_change
// started has ended (each runner of a chain waits for the next), then forgets it.
void Runner_WaitForChangedGame();

// Points the graphics layer's window-to-room mapping at the current room.
void Runner_LinkGraphics();
// Cameras' links to the runner and the graphics layer (CameraLinks.cpp); `mapping` gains the
// window mapping's camera entries.
struct ViewMappingHooks;
void Runner_LinkCameras(ViewMappingHooks* mapping);
// At game start: with views using cameras, a fresh camera table with the default camera and
// one camera per room view definition.
void Runner_StartCameras(bool viewsUseCameras);
// The debug overlay's frame hooks and services, and the overlay bits of the command line.
void Runner_LinkOverlay(uint32_t optionFlags);
// The overlay's sync-group and texture-group views (flag bits 0x20 and 0x80).
void Audio_DrawSyncGroupDebug();
void TextureGroup_DrawDebugInfo();
