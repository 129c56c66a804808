#pragma once
// Registration of the sprite built-ins, and the hook that recomputes the boxes of every
// instance using a sprite whose box or origin changed (installed by the runner).
#include <cstdint>

void Builtins_Register_SpriteBoxes();
// The asset getters and the playback speed (builtins_sprite_asset.cpp, resource group).
// The playback-speed names exist only for version-2 data.
void Builtins_Register_SpriteAssets(bool dataFormatV2 = true);
// Sprites added from files and surfaces, and saving frames (builtins_sprite_runtime.cpp).
void Builtins_Register_SpriteRuntime();
void Sprite_SetBBoxRefresher(void (*refresh)(int32_t sprite));
void Sprite_RefreshBBoxes(int32_t sprite);
