// Sprite, surface and text drawing built-ins and the text state.
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/fonts/TextLayout.h"
#include "drawing/fonts/Font.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/surface/Surface.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Compare.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <cmath>

namespace {

// Colours multiply the pixels, so white leaves them unchanged. It fills the colour of the short
// forms that take none.
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kNoSurface = "Trying to use non-existing surface.";

// The hooks that answer for self's sprite and the room's size. Both are tested before use, so an
// unset hook counts as no sprite or no room.
DrawInstanceAccess g_access;
// The instance whose own sprite is being drawn, null at other times unless Draw_SetDrawingInstance
// put one here.
CInstance* g_drawingInstance = nullptr;

// Restores the drawing instance however the draw ends.
struct DrawingInstanceScope {
  CInstance* saved;
  // With restore false, saved is null, so the end of the scope clears the drawing instance instead
  // of putting the earlier one back. draw_self works that way; the ext draws pass true and bring
  // back whatever was set before them.
  explicit DrawingInstanceScope(CInstance* now, bool restore) : saved(restore ? g_drawingInstance : nullptr) {
    g_drawingInstance = now;
  }
  ~DrawingInstanceScope() { g_drawingInstance = saved; }
  DrawingInstanceScope(const DrawingInstanceScope&) = delete;
  DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;
};

// Tests from left to right, so the hook is called only with a non-null self and only when it is
// set. On false the outputs mean nothing, which is why callers preset the sprite to -1 and the
// record to zeros.
bool SelfDraw(CInstance* self, int32_t* sprite, SpriteInstanceDraw* draw) {
  return self && g_access.instance && g_access.instance(self, sprite, draw);
}
// Without a self or a hook the answer is 0, so a sub-image of -1 then means the first frame.
float SelfImageIndex(CInstance* self) {
  int32_t sprite = -1;
  SpriteInstanceDraw d{};
  return SelfDraw(self, &sprite, &d) ? d.imageIndex : 0.0f;
}

float F(const RValue* args, int i) { return ArgGetFloat(args, i); }
int32_t I(const RValue* args, int i) { return ArgGetInt32(args, i); }
// The cast keeps all 32 bits: -1 becomes 0xFFFFFFFF. Nothing is masked here, unlike in
// Direct_draw_sprite_ext.
uint32_t Col(const RValue* args, int i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }
float Alpha() { return Draw_GetAlpha(); }

// The integer sub-image: exactly -1 means self's image index, floored.
int32_t SubInt(CInstance* self, const RValue* args) {
  const int32_t sub = I(args, 1);
  // With an image index of 2.5, -1 gives 2. Other negative numbers, such as -2, go on to the draw
  // call as they are.
  return sub == -1 ? static_cast<int32_t>(std::floor(SelfImageIndex(self))) : sub;
}
// The real sub-image: within the epsilon of -1 means self's image index as it is.
float SubReal(CInstance* self, const RValue* args) {
  const float sub = F(args, 1);
  // The fraction survives: with an image index of 2.5 the draw call receives 2.5 and picks the
  // frame itself. The tolerance lets a computed value that is only nearly -1 still count as the
  // default.
  return std::fabs(sub + 1.0) < g_CompareEpsilon ? SelfImageIndex(self) : sub;
}

// Accepts a sprite reference as the argument. draw_sprite and draw_sprite_ext read their index as
// a plain integer instead.
int32_t SpriteRefArg(const RValue* args) { return ArgGetRef(args, 0, kRefSprite, Sprite_Count(), nullptr, false); }

// Existence, then the record; null after reporting.
CSprite* ExistingSprite(int32_t index) {
  // An index that does not exist and an index without a record give different messages. Either way
  // the error is already reported when null comes back, so callers just return.
  if (!Sprite_Exists(index)) {
    ReportRuntimeErrorText(kNoSprite);
    return nullptr;
  }
  CSprite* s = Sprite_Get(index);
  if (!s) ReportRuntimeError("Unable to render sprite %d\n", index);
  return s;
}

// The part-drawing built-ins refuse vector and skeletal sprites with their own messages.
bool KindAllowed(const CSprite* s, const char* name) {
  // Needs a non-null sprite, so callers test for null first in the same condition. The name is the
  // script's name for the built-in and starts the message, as in "draw_sprite_part: not supported
  // for vector sprites".
  if (s->m_kind == SPRITE_VECTOR) {
    ReportRuntimeError("%s: not supported for vector sprites", name);
    return false;
  }
  if (s->m_kind == SPRITE_SKELETAL) {
    ReportRuntimeError("%s: not supported for skeleton based sprites", name);
    return false;
  }
  return true;
}
// Stretched and tiled drawing only warn about skeletal sprites.
void WarnSkeletal(const CSprite* s, const char* name) {
  // Returns nothing, so the caller goes on to the draw call after the message. What a skeletal
  // sprite then shows is up to that call.
  if (s->m_kind == SPRITE_SKELETAL) ReportRuntimeError("%s: not supported for skeleton based sprites", name);
}

// On false the two outputs are left unset, and callers pass uninitialised floats, so they must not
// draw then.
bool RoomSize(float* w, float* h) {
  int32_t iw = 0, ih = 0;
  if (!g_access.roomSize || !g_access.roomSize(&iw, &ih)) return false;
  *w = static_cast<float>(iw), *h = static_cast<float>(ih);
  return true;
}

// Gives the built-ins the one signature the function table calls. The argument count has no name
// here, so a body cannot check it: each indexes args up to the count its kEntries row declares,
// minus one.
#define BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, CInstance*, int, \
            [[maybe_unused]] RValue* args)

// Position, scale, angle, blend and alpha all come from the instance hook; the script passes no
// arguments.
BUILTIN(F_DrawSelf) {
  int32_t sprite = -1;
  SpriteInstanceDraw d{};
  // The order matters: SelfDraw fills in sprite before Sprite_Exists reads it. No self, no hook
  // and a sprite of -1 all end in the same message.
  CSprite* s = SelfDraw(self, &sprite, &d) && Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
  if (!s) {
    ReportRuntimeErrorText(kNoSprite);
    return;
  }
  // Makes self the drawing instance for the length of the draw, and null afterwards.
  DrawingInstanceScope scope(self, false);
  s->Draw(d.imageIndex, d.x, d.y, d.xscale, d.yscale, d.angle, d.blend, d.alpha);
}

BUILTIN(F_DrawSprite) {
  const float sub = SubReal(self, args);
  const int32_t index = I(args, 0);
  CSprite* s = ExistingSprite(index);
  if (!s) return;
  // DrawSimple takes no scale, angle, colour or alpha, and the drawing instance is not touched
  // here.
  s->DrawSimple(sub, F(args, 2), F(args, 3));
}

BUILTIN(F_DrawSpriteExt) {
  const float sub = SubReal(self, args);
  const int32_t index = I(args, 0);
  CSprite* s = ExistingSprite(index);
  if (!s) return;
  int32_t selfSprite = -1;
  SpriteInstanceDraw d{};
  // Self counts as the drawing instance only when the sprite drawn is its own. If self has sprite
  // 1 and draws sprite 2, the drawing instance is null during the draw. The other values in d are
  // not used; the script's arguments decide the look.
  const bool own = SelfDraw(self, &selfSprite, &d) && selfSprite == index;
  DrawingInstanceScope scope(own ? self : nullptr, true);
  s->Draw(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), Col(args, 7), F(args, 8));
}

BUILTIN(F_DrawSpriteGeneral) {
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s || !KindAllowed(s, "draw_sprite_general")) return;
  // Four separate colours at 11 to 14 and the alpha at 15 make up the 16 registered arguments.
  s->DrawGeneral(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                 F(args, 9), F(args, 10), Col(args, 11), Col(args, 12), Col(args, 13), Col(args, 14), F(args, 15));
}

BUILTIN(F_DrawSpritePart) {
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s || !KindAllowed(s, "draw_sprite_part")) return;
  // The short form fills in what the ext form takes from arguments 8 to 11: scale 1, white and the
  // current drawing alpha.
  s->DrawPart(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, kWhite, Alpha());
}

BUILTIN(F_DrawSpritePartExt) {
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s || !KindAllowed(s, "draw_sprite_part_ext")) return;
  // The alpha is argument 11 alone; the current drawing alpha is not mixed in here.
  s->DrawPart(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
              Col(args, 10), F(args, 11));
}

BUILTIN(F_DrawSpritePos) {
  // Read as it stands: -1 is not replaced by self's image index here, unlike in the other sprite
  // built-ins that take a sub-image.
  const int32_t sub = I(args, 1);
  // Goes straight to the record without ExistingSprite, so a missing sprite has just one possible
  // message.
  CSprite* s = Sprite_Get(SpriteRefArg(args));
  if (!s) {
    ReportRuntimeErrorText(kNoSprite);
    return;
  }
  if (!KindAllowed(s, "draw_sprite_pos")) return;
  // Arguments 2 to 9 are four x, y pairs, one for each corner, so the frame can be bent into any
  // four-sided shape. Argument 10 is the alpha.
  s->DrawPos(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
             0xFFFFFFFFu, F(args, 10));
}

BUILTIN(F_DrawSpriteStretched) {
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s) return;
  // There is no return after the warning, so the draw call below still runs.
  WarnSkeletal(s, "draw_sprite_stretched");
  s->DrawStretched(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, Alpha());
}

BUILTIN(F_DrawSpriteStretchedExt) {
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s) return;
  WarnSkeletal(s, "draw_sprite_stretched_ext");
  // Colour and alpha come from arguments 6 and 7, where the short form uses white and the current
  // drawing alpha.
  s->DrawStretched(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6), F(args, 7));
}

BUILTIN(F_DrawSpriteTiled) {
  float w, h;
  // The room is asked for first, so without one the built-in ends silently, even when the sprite
  // does not exist.
  if (!RoomSize(&w, &h)) return;
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s) return;
  WarnSkeletal(s, "draw_sprite_tiled");
  // The area to fill is the room, from (0, 0) to its size. The position only shifts the pattern: a
  // 4 x 4 frame at (2, 2) still covers the whole room.
  s->DrawTiled(sub, F(args, 2), F(args, 3), 1, 1, true, true, 0, 0, w, h, kWhite, Alpha());
}

BUILTIN(F_DrawSpriteTiledExt) {
  float w, h;
  // Same rule as draw_sprite_tiled: no room means no drawing and no message.
  if (!RoomSize(&w, &h)) return;
  const int32_t sub = SubInt(self, args);
  CSprite* s = ExistingSprite(SpriteRefArg(args));
  if (!s) return;
  WarnSkeletal(s, "draw_sprite_tiled_ext");
  s->DrawTiled(sub, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0, 0, w, h, Col(args, 6),
               F(args, 7));
}

// Surfaces.
bool SurfaceArg(const RValue* args, int32_t* id) {
  *id = I(args, 0);
  // The id is written before the check, so it is set even on false; callers draw only on true.
  if (Surface_Exists(*id)) return true;
  ReportRuntimeErrorText(kNoSurface);
  return false;
}

BUILTIN(F_DrawSurface) {
  int32_t id;
  if (SurfaceArg(args, &id)) Surface_Draw(id, F(args, 1), F(args, 2));
}
BUILTIN(F_DrawSurfaceExt) {
  int32_t id;
  if (SurfaceArg(args, &id))
    Surface_DrawExt(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6), F(args, 7));
}
BUILTIN(F_DrawSurfaceStretched) {
  int32_t id;
  // Width and height are arguments 3 and 4, the size to fill on the target and not a scale.
  if (SurfaceArg(args, &id)) Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite, Alpha());
}
BUILTIN(F_DrawSurfaceStretchedExt) {
  int32_t id;
  if (SurfaceArg(args, &id))
    Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), F(args, 6));
}
// The part drawing checks the id itself and reports a missing surface.
BUILTIN(F_DrawSurfacePart) {
  Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1, 1, kWhite,
                   Alpha());
}
BUILTIN(F_DrawSurfacePartExt) {
  Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                   F(args, 8), Col(args, 9), F(args, 10));
}
BUILTIN(F_DrawSurfaceGeneral) {
  int32_t id;
  // The arguments sit one place lower than in draw_sprite_general, since a surface has no
  // sub-image: the colours are 10 to 13 and the alpha is 14.
  if (SurfaceArg(args, &id))
    Surface_DrawGeneral(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                        F(args, 8), F(args, 9), Col(args, 10), Col(args, 11), Col(args, 12), Col(args, 13),
                        F(args, 14));
}
BUILTIN(F_DrawSurfaceTiled) {
  int32_t id;
  float w, h;
  // The surface is checked before the room, so a missing surface is reported even when there is no
  // room. draw_sprite_tiled checks in the opposite order.
  if (SurfaceArg(args, &id) && RoomSize(&w, &h))
    Surface_DrawTiled(id, F(args, 1), F(args, 2), 1, 1, 0, 0, w, h, kWhite, Alpha());
}
BUILTIN(F_DrawSurfaceTiledExt) {
  int32_t id;
  float w, h;
  // RoomSize runs only for an existing surface, and w and h are read only after it has succeeded.
  if (SurfaceArg(args, &id) && RoomSize(&w, &h))
    Surface_DrawTiled(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0, 0, w, h, Col(args, 5), F(args, 6));
}

// Text.
const char* Text(const RValue* args) { return ArgGetString(args, 2); }

// The fixed -1, -1 stand where the ext forms pass arguments 3 and 4, so draw_text does the same as
// draw_text_ext with -1 for both.
BUILTIN(F_DrawText) { Text_Draw(F(args, 0), F(args, 1), Text(args), -1, -1); }
BUILTIN(F_DrawTextExt) { Text_Draw(F(args, 0), F(args, 1), Text(args), I(args, 3), I(args, 4)); }
BUILTIN(F_DrawTextTransformed) {
  Text_DrawTransformed(F(args, 0), F(args, 1), Text(args), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
// The two extra ext arguments push the scales and the angle from 3, 4 and 5 to 5, 6 and 7.
BUILTIN(F_DrawTextExtTransformed) {
  Text_DrawTransformed(F(args, 0), F(args, 1), Text(args), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                       F(args, 7));
}
// Four colours, then the alpha: arguments 3 to 6 and 7 here, 5 to 8 and 9 in the ext form. The
// current drawing alpha is not read here.
BUILTIN(F_DrawTextColour) {
  Text_DrawColour(F(args, 0), F(args, 1), Text(args), -1, -1, Col(args, 3), Col(args, 4), Col(args, 5), Col(args, 6),
                  F(args, 7));
}
BUILTIN(F_DrawTextExtColour) {
  Text_DrawColour(F(args, 0), F(args, 1), Text(args), I(args, 3), I(args, 4), Col(args, 5), Col(args, 6),
                  Col(args, 7), Col(args, 8), F(args, 9));
}
// The transform comes before the colours: 3 to 5, then 6 to 9, with the alpha last at 10. The ext
// form moves each of these up by two.
BUILTIN(F_DrawTextTransformedColour) {
  Text_DrawTransformedColour(F(args, 0), F(args, 1), Text(args), -1, -1, F(args, 3), F(args, 4), F(args, 5),
                             Col(args, 6), Col(args, 7), Col(args, 8), Col(args, 9), F(args, 10));
}
BUILTIN(F_DrawTextExtTransformedColour) {
  Text_DrawTransformedColour(F(args, 0), F(args, 1), Text(args), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                             F(args, 7), Col(args, 8), Col(args, 9), Col(args, 10), Col(args, 11), F(args, 12));
}

BUILTIN(F_SetFont) { Text_SetFont(ArgGetRef(args, 0, kRefFont, Font_Count(), nullptr, true)); }
// The result is a font reference and not a real number. With no font set, its low 32 bits hold -1.
BUILTIN(F_GetFont) { RValue_ResultRef(result, kRefFont, Text_GetFont()); }
BUILTIN(F_SetHAlign) { Text_SetHAlign(I(args, 0)); }
BUILTIN(F_GetHAlign) { RValue_ResultReal(result, Text_GetHAlign()); }
BUILTIN(F_SetVAlign) { Text_SetVAlign(I(args, 0)); }
// Can differ from the number last set: after draw_set_valign with 7 this gives 0.
BUILTIN(F_GetVAlign) { RValue_ResultReal(result, Text_GetVAlign()); }

#undef BUILTIN

// Script name, routine and argument count. The count must be one more than the highest index the
// routine reads: draw_sprite_general reads up to args[15], so it has 16. The colour and color
// spellings share one routine, so a change to a count must be made in both rows.
const BuiltinEntry kEntries[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_set_font", F_SetFont, 1},
    {"draw_get_font", F_GetFont, 0},
    {"draw_set_halign", F_SetHAlign, 1},
    {"draw_get_halign", F_GetHAlign, 0},
    {"draw_set_valign", F_SetVAlign, 1},
    {"draw_get_valign", F_GetVAlign, 0},
};

}  // namespace

void Builtins_Register_DrawSprite() {
  // The number of rows is taken from the array itself, so a new built-in needs only a new row.
  Builtins_AddAll(kEntries, sizeof kEntries / sizeof kEntries[0]);
}

// Copies the hooks, so the caller's struct may go out of scope. Passing an empty one removes them.
void Draw_SetInstanceAccess(const DrawInstanceAccess& access) { g_access = access; }
// Refers to the live hooks: after a later Draw_SetInstanceAccess the same reference shows the new
// ones.
const DrawInstanceAccess& Draw_GetInstanceAccess() { return g_access; }
CInstance* Draw_GetDrawingInstance() { return g_drawingInstance; }
// Not scoped: the value stays until the next call or draw changes it. draw_self leaves null
// behind, while the ext draws put this value back.
void Draw_SetDrawingInstance(CInstance* instance) { g_drawingInstance = instance; }

// Takes a plain index, with none of the reference handling that draw_set_font does on its
// argument.
void Direct_draw_set_font(int32_t font) { Text_SetFont(font); }
void Direct_draw_set_halign(int32_t align) { Text_SetHAlign(align); }
void Direct_draw_set_valign(int32_t align) { Text_SetVAlign(align); }

namespace {
// The direct entries take a negative sub-image as self's image index, truncated.
float DirectSub(CInstance* self, float sub) { return sub < 0 ? std::trunc(SelfImageIndex(self)) : sub; }
// Skips Sprite_Exists, so a missing sprite is reported with its number, not with the built-ins'
// "non-existing sprite" text.
CSprite* DirectSprite(int32_t sprite) {
  CSprite* s = Sprite_Get(sprite);
  if (!s) ReportRuntimeError("Unable to render sprite %d\n", sprite);
  return s;
}
}  // namespace

void Direct_draw_sprite(CInstance* self, int32_t sprite, float sub, float x, float y) {
  // With an image index of 2.7, both -1 and -3 become 2; the built-ins treat only -1 this way.
  // Zero and above stay as they are, fraction included.
  sub = DirectSub(self, sub);
  if (CSprite* s = DirectSprite(sprite)) s->DrawSimple(sub, x, y);
}
void Direct_draw_sprite_ext(CInstance* self, int32_t sprite, float sub, float x, float y, float xscale, float yscale,
                            float angle, uint32_t colour, float alpha) {
  sub = DirectSub(self, sub);
  CSprite* s = DirectSprite(sprite);
  if (!s) return;
  int32_t selfSprite = -1;
  SpriteInstanceDraw d{};
  // The same ownership rule as in draw_sprite_ext: only self's own sprite makes self the drawing
  // instance.
  const bool own = SelfDraw(self, &selfSprite, &d) && selfSprite == sprite;
  DrawingInstanceScope scope(own ? self : nullptr, true);
  // Only the low 24 bits count as colour, so 0xFFFFFFFF draws as plain white.
  s->Draw(sub, x, y, xscale, yscale, angle, colour & 0xFFFFFFu, alpha);
}
void Direct_draw_sprite_part(CInstance* self, int32_t sprite, float sub, float left, float top, float width,
                             float height, float x, float y) {
  sub = DirectSub(self, sub);
  // DrawPart wants a whole sub-image, so the cast drops the fraction of a positive one: 1.9 draws
  // frame 1.
  if (CSprite* s = DirectSprite(sprite))
    s->DrawPart(static_cast<int32_t>(sub), left, top, width, height, x, y, 1, 1, kWhite, Alpha());
}
// Uses target slot 0. After true the surface stays the target until Surface_PopTarget is called;
// false means it was not pushed.
bool Direct_surface_set_target(int32_t id) { return Surface_PushTarget(0, id); }
