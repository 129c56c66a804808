/*
 * Turns group names into indices and starts decoding those it finds, then readies the graphics
 * device if one exists, even when no name matched.
 */
#include "game/support/TextureAhead.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/texture/TextureLoadManager.h"

namespace kfl {

void texture_groups_decode_ahead(std::initializer_list<const char*> groups) {
  for (const char* name : groups) {
    int index = -1;
    if (TextureGroup_FindByName(name, &index)) TextureGroup_DecodeAhead(index);
  }
  if (IGraphicsDevice* device = Display_GetDevice()) device->PrepareForScene();
}

}  // namespace kfl
