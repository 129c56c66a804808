#pragma once
// The live-wallpaper settings: the game declares them with wallpaper_set_config and reads
// their current values through wallpaper_config. The host program's channel does not exist
// on this platform, so nothing is sent or received; the values stay those of the declaration.
#include <cstdint>

class CInstance;
struct RValue;

// The Other-event subtype raised when the values change.
constexpr int32_t kWallpaperConfigSubtype = 79;

void InitWallpaperFunctions();
// The getter of wallpaper_config: the values struct; false (nothing) before any declaration.
bool Wallpaper_GetConfig(CInstance* self, int32_t arrayIndex, RValue* out);
// Performs the wallpaper configuration event on every instance (runner core).
void Wallpaper_SetEventFire(void (*fire)());
// Wallpaper mode asks for the host channel: one line says it is not there.
void Wallpaper_ReportChannelUnsupported();
// Drops the declaration (shut-down, tests).
void Wallpaper_Reset();
