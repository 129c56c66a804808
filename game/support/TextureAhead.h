#pragma once
// Texture pages decoded ahead of a scene: asked for when a transition to it starts, their
// pixels are decoded on workers while it plays, and the scene's prefetch and first frame
// upload them without decoding. The device readies itself for the scene meanwhile too (its own
// programs built, its uploads queued instead of waited for).
#include <initializer_list>

namespace kfl {

// Serves: the title menu's START (obj_game_controller's start). Every page of each named
// texture group; a name no group bears is passed over.
void texture_groups_decode_ahead(std::initializer_list<const char*> groups);

}  // namespace kfl
