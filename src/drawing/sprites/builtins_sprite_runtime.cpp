// Built-ins that add sprites while the game runs (image files, surfaces) and save their frames
// as PNG files.
#include <algorithm>
#include <cstring>
#include <memory>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "graphics/image/Bitmap.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {


// Gives each handler below the signature that Function_Add expects. The named parameters are
// marked maybe_unused because many bodies leave one or more of them untouched.
#define BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

int32_t I(const RValue* args, int i) { return ArgGetInt32(args, i); }
// Answers an index, not a pointer, so that callers such as F_SpriteDuplicate and F_SpriteAssign
// can pass it on to index-based functions.
int32_t SpriteArg(const RValue* args, int i) { return ArgGetRefChecked(args, i, kRefSprite, Sprite_Exists, true); }

BUILTIN(F_SpriteAdd) {
  // Switch arguments count as on only above zero. Sprites added this way start with
  // SPRITE_COLLIDE_BBOX, while F_SpriteReplace uses SPRITE_COLLIDE_PRECISE.
  const int32_t index = Sprite_Add(ArgGetString(args, 0), I(args, 1), SPRITE_COLLIDE_BBOX, I(args, 2) > 0,
                                   I(args, 3) > 0, I(args, 4), I(args, 5));
  RValue_ResultRef(result, kRefSprite, index);
}

BUILTIN(F_SpriteReplace) {
  // No existence test is passed here; the range check below takes its place. With 10 slots, 0 to 9
  // go on to Sprite_Replace, and 10 or a negative index gives -1.
  const int32_t index = ArgGetRefChecked(args, 0, kRefSprite, nullptr, true);
  if (index < 0 || index >= Sprite_Count()) {
    RValue_ResultReal(result, -1);
    return;
  }
  // A URL answers 0 at once; the download replaces the frames later.
  const bool ok = Sprite_Replace(index, ArgGetString(args, 1), I(args, 2), SPRITE_COLLIDE_PRECISE, I(args, 3) > 0,
                                 I(args, 4) > 0, I(args, 5), I(args, 6));
  // 0 means the call did not replace the frames, which is distinct from the -1 for an index out of
  // range.
  RValue_ResultReal(result, ok ? 1 : 0);
}

BUILTIN(F_SpriteAddExt) {
  const int32_t index = Sprite_AddAsync(ArgGetString(args, 0), I(args, 1), I(args, 2), I(args, 3), ArgGetBool(args, 4));
  RValue_ResultRef(result, kRefSprite, index);
}

BUILTIN(F_SpriteCreateFromSurface) {
  // The slot is taken before the surface is read, so a failed read-back still uses up an index.
  const int32_t index = Sprite_New();
  CSprite* s = Sprite_Get(index);
  s->m_index = index;
  const bool removeBackground = I(args, 5) > 0;
  // The bitmap belongs to this function and is freed on return. The sprite gets the pointer only
  // for the length of the call below.
  const std::unique_ptr<TBitmap> bitmap(GR_Surface_Screenshot_Part(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4)));
  // A failed read-back leaves the new sprite empty; the index is still the result.
  if (bitmap)
    s->SetFromBitmap(bitmap.get(), SPRITE_COLLIDE_PRECISE, removeBackground, I(args, 6) > 0, false, I(args, 7),
                     I(args, 8), removeBackground ? 0 : 1);
  // The index goes back as a plain number, whereas F_SpriteAdd and F_SpriteAddExt wrap it as a
  // sprite reference.
  RValue_ResultReal(result, index);
}

BUILTIN(F_SpriteAddFromSurface) {
  CSprite* s = Sprite_Get(SpriteArg(args, 0));
  if (!s) return;
  if (s->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  // Appending needs the sprite's frames as bitmaps in main memory. A sprite with an empty
  // m_bitmaps has none to extend and is refused with a runtime error.
  if (s->m_bitmaps.empty()) {
    ReportRuntimeError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  const bool removeBackground = I(args, 6) > 0;
  const std::unique_ptr<TBitmap> bitmap(GR_Surface_Screenshot_Part(I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
  // A failed read-back leaves the sprite as it was. The last argument is the inverse of
  // removeBackground: 0 when the background is removed, 1 when it is kept.
  if (bitmap) s->AddFromSurface(bitmap.get(), removeBackground, I(args, 7) > 0, removeBackground ? 0 : 1);
}

BUILTIN(F_SpriteSave) {
  CSprite* s = Sprite_Get(SpriteArg(args, 0));
  if (!s) return;
  if (s->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_save: not supported for vector sprites");
    return;
  }
  const std::unique_ptr<TBitmap> bitmap(s->GetFrameBitmap(I(args, 1)));
  const char* name = ArgGetString(args, 2);
  const CBitmap32 frame(bitmap.get(), false, false, 1);
  int32_t bytes = 0;
  const uint32_t* bits = bitmap ? frame.GetBits(&bytes) : nullptr;
  // The size test matters because the file is written with the sprite's width and height, not the
  // frame's. A 60-pixel-wide frame written as 64 wide would shear the rows and read past the end
  // of the pixels.
  if (!bits || !name || frame.GetWidth() != s->m_width || frame.GetHeight() != s->m_height) {
    DebugConsolePrintf("sprite_save() failed - no bitmap data available\n");
    return;
  }
  write_png_file(name, reinterpret_cast<const uint8_t*>(bits), s->m_width, s->m_height);
}

BUILTIN(F_SpriteSaveStrip) {
  CSprite* s = Sprite_Get(SpriteArg(args, 0));
  const char* name = ArgGetString(args, 1);
  if (!s || !name) return;
  if (s->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_save_strip: not supported for vector sprites");
    return;
  }
  // With no frames the strip would have zero width, so no file is written.
  if (s->m_frameCount <= 0) return;
  // All frames sit side by side in one row: four frames of 32 by 16 make a strip of 128 by 16.
  CBitmap32 strip(s->m_width * s->m_frameCount, s->m_height, 0);
  int32_t bytes = 0;
  uint32_t* dst = strip.GetBits(&bytes);
  const int32_t stride = strip.GetWidth();
  for (int32_t i = 0; i < s->m_frameCount; ++i) {
    // m_bitmaps can hold fewer entries than m_frameCount, so the index is checked first. One
    // missing frame ends the whole save, and since the file is written after the loop, no partial
    // strip appears.
    const CBitmap32* b = size_t(i) < s->m_bitmaps.size() ? s->m_bitmaps[size_t(i)].get() : nullptr;
    if (!b || !dst) {
      DebugConsolePrintf("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    const uint32_t* src = b->GetBits(nullptr);
    // Copies no more than one cell, so a larger frame cannot spill into its neighbour. A smaller
    // one leaves the rest of its cell as the strip was created.
    const int32_t w = std::min(b->GetWidth(), s->m_width), h = std::min(b->GetHeight(), s->m_height);
    // Offsets count pixels, because both pointers are uint32_t, while memcpy counts bytes, hence
    // the factor 4. For cells 32 wide in a strip 128 wide, row 1 of frame 2 starts at 128 + 64 =
    // 192.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(dst + size_t(y) * size_t(stride) + size_t(i) * size_t(s->m_width),
                  src + size_t(y) * size_t(b->GetWidth()), size_t(w) * 4);
  }
  write_png_file(name, reinterpret_cast<const uint8_t*>(dst), strip.GetWidth(), strip.GetHeight());
}

BUILTIN(F_SpriteDuplicate) {
  const int32_t index = SpriteArg(args, 0);
  // The kind checks apply when the sprite is found. A missing one goes straight to
  // Sprite_Duplicate, whose answer becomes the result.
  if (const CSprite* s = Sprite_Get(index)) {
    if (s->m_kind == SPRITE_VECTOR) return ReportRuntimeError("sprite_duplicate: not supported for vector sprites");
    if (s->m_kind == SPRITE_SKELETAL)
      return ReportRuntimeError("sprite_duplicate: not supported for skeleton based sprites");
  }
  RValue_ResultReal(result, Sprite_Duplicate(index));
}

// The kind checks shared by assign and merge, in their order; false after a report.
bool KindsAllowed(const char* op, const CSprite* dst, const CSprite* src) {
  // The order decides which message appears when both sprites are unsuitable: a skeletal
  // destination with a vector source reports the source, because both vector checks come first.
  // Both pointers are dereferenced, so callers rule out null beforehand.
  const struct {
    const CSprite* s;
    int32_t kind;
    const char* what;
  } checks[] = {{dst, SPRITE_VECTOR, "vector sprites - destination sprite is a vector sprite"},
                {src, SPRITE_VECTOR, "vector sprites - source sprite is a vector sprite"},
                {dst, SPRITE_SKELETAL, "skeleton based sprites - destination sprite is a skeleton sprite"},
                {src, SPRITE_SKELETAL, "skeleton based sprites - source sprite is a skeleton sprite"}};
  for (const auto& c : checks)
    if (c.s->m_kind == c.kind) {
      ReportRuntimeError("%s: not supported for %s", op, c.what);
      return false;
    }
  return true;
}

BUILTIN(F_SpriteAssign) {
  const int32_t dst = SpriteArg(args, 0), src = SpriteArg(args, 1);
  const CSprite *d = Sprite_Get(dst), *s = Sprite_Get(src);
  // Must come before KindsAllowed, which reads the kind of both sprites without testing for null.
  if (!d || !s) {
    ReportRuntimeError("Cannot assign to or from non-existing sprite");
    return;
  }
  if (!KindsAllowed("sprite_assign", d, s)) return;
  if (!Sprite_Assign(dst, src)) ReportRuntimeError("Error assigning a sprite.");
}

BUILTIN(F_SpriteMerge) {
  CSprite* d = Sprite_Get(SpriteArg(args, 0));
  const CSprite* s = Sprite_Get(SpriteArg(args, 1));
  if (!d || !s) {
    ReportRuntimeError("Cannot merge to or from non-existing sprite");
    return;
  }
  if (!KindsAllowed("sprite_merge", d, s)) return;
  // Only the destination changes; the source is const. The result value is not set.
  d->AddFromSprite(s);
}

BUILTIN(F_SpriteSetAlphaFromSprite) {
  CSprite* d = Sprite_Get(SpriteArg(args, 0));
  const CSprite* s = Sprite_Get(SpriteArg(args, 1));
  if (!d || !s) return;
  // Accepts nothing but SPRITE_BITMAP, for both sprites, so skeletal ones are turned away here as
  // well. The destination is checked first and therefore gets its message first.
  if (d->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (s->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
    return;
  }
  d->SetAlphaFromSprite(s);
}

}  // namespace

// The sprite_add_from_surface handler reads args[7] and sprite_create_from_surface reads args[8],
// so their counts of 8 and 9 must grow if a handler starts to read a further argument.
void Builtins_Register_SpriteRuntime() {
  Function_Add("sprite_duplicate", F_SpriteDuplicate, 1);
  Function_Add("sprite_assign", F_SpriteAssign, 2);
  Function_Add("sprite_merge", F_SpriteMerge, 2);
  Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2);
  Function_Add("sprite_add", F_SpriteAdd, 6);
  Function_Add("sprite_replace", F_SpriteReplace, 7);
  Function_Add("sprite_add_ext", F_SpriteAddExt, 5);
  Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9);
  Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8);
  Function_Add("sprite_save", F_SpriteSave, 3);
  Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2);
  // Chained here, so whoever registers this group does not need a separate call for the nine-slice
  // group.
  Builtins_Register_NineSlice();
}
