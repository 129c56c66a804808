#pragma once
// The live-wallpaper settings: the game declares them with wallpaper_set_config and reads
// their current values through wallpaper_config. Wallpaper mode is not supported on this
// platform (the main window says so once), so there is no host channel: nothing is sent or
// received, and the values stay those of the declaration.
#include <cstdint>

class CInstance;
struct RValue;
struct RefArray;

// The Other-event subtype raised when the values change.
constexpr int32_t kWallpaperConfigSubtype = 79;

void InitWallpaperFunctions();
// Declares the settings from the script's array of items: the values struct becomes the
// current config and the configuration event fires. A malformed item is reported and leaves
// the previous config in place.
void Wallpaper_SetConfig(const RefArray* items);
// The getter of wallpaper_config: the values struct; false (nothing) before any declaration.
bool Wallpaper_GetConfig(CInstance* self, int32_t arrayIndex, RValue* out);
// Performs the wallpaper configuration event on every instance (runner core).
void Wallpaper_SetEventFire(void (*fire)());
// Drops the declaration (shut-down, tests).
void Wallpaper_Reset();
