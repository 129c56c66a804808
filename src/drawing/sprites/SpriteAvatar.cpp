/*
 * Draws a filled circle onto a temporary surface, reads its pixels back into a bitmap and hands
 * that bitmap to the sprite as its image. Once created, the surface is freed on every way out, and
 * the target is popped only after a successful push.
 */
#include "drawing/sprites/SpriteAvatar.h"

#include <memory>

#include "drawing/sprites/CSprite.h"
#include "graphics/image/Bitmap.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/Primitives2D.h"

namespace {
constexpr int kAvatarSize = 64;
constexpr int kDefaultSurfaceFormat = 6;
}  // namespace

int32_t Sprite_SetDefaultAvatarImage(int32_t index) {
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) return -1;
  const int32_t surface = Surface_Create(kAvatarSize, kAvatarSize, -1, kDefaultSurfaceFormat);
  if (surface < 0) return -1;
  if (!Surface_PushTarget(0, surface)) {
    Surface_Free(surface, true);
    return -1;
  }
  Draw_Circle(kAvatarSize / 2.0f, kAvatarSize / 2.0f, kAvatarSize / 2.0f, false);
  const std::unique_ptr<TBitmap> image(GR_Surface_Screenshot_Part(surface, 0, 0, kAvatarSize, kAvatarSize));
  Surface_PopTarget();
  // The pixels are already in the bitmap here, so the target could be popped first.
  if (image) sprite->SetFromBitmap(image.get(), SPRITE_COLLIDE_PRECISE, false, false, false, 0, 0, 1);
  Surface_Free(surface, true);
  return image ? index : -1;
}
