// Font queries, glyph caching, distance-field and effect switches, text measuring, and adding
// fonts from font files.
#include <algorithm>
#include <cmath>
#include <string>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/FontBuiltins.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/texture/TextureTable.h"
#include "library/text/Utf8.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

namespace {

// Lets scripts query, measure with, add and adjust fonts. A handler reads its script arguments,
// finds a font in the shared table or hands text to the layout functions, and writes the answer
// into the result value; Builtins_Register_Fonts ties the handlers to their script names. Handlers
// that find no font raise a runtime error, except font_get_info, which leaves its result alone.
// Fonts that are IsFreeType keep glyphs in a cache texture, the others on a texture page, so code
// dealing with positions or textures branches on that. These flags go on every struct member
// created here.
constexpr uint32_t kMemberFlags = 7;

// Resolves argument 0 as a font reference. The result can be null, so each caller tests it before
// use. Only font_get_info asks for the quiet form, as a missing font is an ordinary answer there.
CFontKF* FontArg(const RValue* args, bool quiet = false) {
  return Font_Find(ArgGetRef(args, 0, kRefFont, Font_Count(), nullptr, quiet));
}

// Separation and width of the _ext forms: clamped to 32 bits, rounded half away from zero.
int32_t RoundedArg(const RValue* args, int i) {
  const double v = ArgGetReal(args, i);
  // NaN has to be caught first: std::clamp lets it through, and converting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  // Clamping comes before the cast, because a double out of range has no defined 32-bit value. So
  // 1e12 becomes 2147483647 and -2.5 becomes -3.
  return static_cast<int32_t>(std::round(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// Gives null when the name has no id, there is no struct, or the member is absent or unset. The
// readers below treat all of these alike and leave the setting as it was.
const RValue* Member(ZQObjectBase* o, const char* name) {
  const int32_t id = Code_Variable_FindMember(name);
  if (id < 0 || !o) return nullptr;
  const RValue* v = o->FindMemberInChain(id);
  return v && RValue_GetKind(v) != VALUE_UNSET ? v : nullptr;
}

// One effect member: a real clamped to [lo, hi] (not a number gives hi), a colour under
// either spelling, or a bool.
void ReadClamped(ZQObjectBase* o, const char* name, float lo, float hi, float* out) {
  if (const RValue* v = Member(o, name)) {
    const uint32_t kind = RValue_GetKind(v);
    // Other kinds, such as strings, never reach ArgGetReal; they become NaN and end at the upper
    // bound, as a NaN number does. For thickness, -50 gives -32 and a string gives 32.
    const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    const double d = number ? ArgGetReal(v, 0) : std::nan("");
    *out = std::isnan(d) ? hi : static_cast<float>(std::clamp(d, double(lo), double(hi)));
  }
}
void ReadReal(ZQObjectBase* o, const char* name, float* out) {
  // The member is read as if it were a one-element argument list, hence index 0. No range is
  // applied, so shadow offsets may be negative or large.
  if (const RValue* v = Member(o, name)) *out = static_cast<float>(ArgGetReal(v, 0));
}
// The American spelling is looked up only when the British one is missing, so the British one wins
// if a struct holds both.
void ReadColour(ZQObjectBase* o, const char* british, const char* american, uint32_t* out) {
  const RValue* v = Member(o, british);
  if (!v) v = Member(o, american);
  if (v) *out = ArgGetUint32(v, 0);
}
void ReadBool(ZQObjectBase* o, const char* name, bool* out) {
  if (const RValue* v = Member(o, name)) *out = ArgGetBool(v, 0);
}

// Works as a partial update: a struct holding only glowEnd changes that one setting and keeps the
// rest. It does not touch effectsEnabled, which has its own argument in font_enable_effects. A
// setting added here also needs its line in GetEffectParams to be visible to scripts.
void Font_SetEffectParams(CFontKF& font, ZQObjectBase* o) {
  FontEffectSettings& e = font.m_effects;
  ReadClamped(o, "thickness", -32, 32, &e.thickness);
  ReadColour(o, "coreColour", "coreColor", &e.coreColour);
  ReadClamped(o, "coreAlpha", 0, 1, &e.coreAlpha);
  ReadBool(o, "glowEnable", &e.glowEnable);
  ReadClamped(o, "glowStart", 0, 64, &e.glowStart);
  ReadClamped(o, "glowEnd", 0, 64, &e.glowEnd);
  ReadColour(o, "glowColour", "glowColor", &e.glowColour);
  ReadClamped(o, "glowAlpha", 0, 1, &e.glowAlpha);
  ReadBool(o, "outlineEnable", &e.outlineEnable);
  ReadClamped(o, "outlineDistance", 0, 64, &e.outlineDistance);
  ReadColour(o, "outlineColour", "outlineColor", &e.outlineColour);
  ReadClamped(o, "outlineAlpha", 0, 1, &e.outlineAlpha);
  ReadBool(o, "dropShadowEnable", &e.dropShadowEnable);
  ReadClamped(o, "dropShadowSoftness", 0, 64, &e.dropShadowSoftness);
  ReadReal(o, "dropShadowOffsetX", &e.dropShadowOffsetX);
  ReadReal(o, "dropShadowOffsetY", &e.dropShadowOffsetY);
  ReadColour(o, "dropShadowColour", "dropShadowColor", &e.dropShadowColour);
  ReadClamped(o, "dropShadowAlpha", 0, 1, &e.dropShadowAlpha);
}

// Writes the same names that Font_SetEffectParams reads, colours in the British spelling only, so
// a struct from font_get_info can be passed back to font_enable_effects. Colours are stored as
// reals, which hold any 32-bit value exactly.
void GetEffectParams(const CFontKF& font, ZQObjectBase* s) {
  const FontEffectSettings& e = font.m_effects;
  s->AddReal("thickness", e.thickness, kMemberFlags);
  s->AddReal("coreColour", e.coreColour, kMemberFlags);
  s->AddReal("coreAlpha", e.coreAlpha, kMemberFlags);
  s->AddBool("glowEnable", e.glowEnable, kMemberFlags);
  s->AddReal("glowStart", e.glowStart, kMemberFlags);
  s->AddReal("glowEnd", e.glowEnd, kMemberFlags);
  s->AddReal("glowColour", e.glowColour, kMemberFlags);
  s->AddReal("glowAlpha", e.glowAlpha, kMemberFlags);
  s->AddBool("outlineEnable", e.outlineEnable, kMemberFlags);
  s->AddReal("outlineDistance", e.outlineDistance, kMemberFlags);
  s->AddReal("outlineColour", e.outlineColour, kMemberFlags);
  s->AddReal("outlineAlpha", e.outlineAlpha, kMemberFlags);
  s->AddBool("dropShadowEnable", e.dropShadowEnable, kMemberFlags);
  s->AddReal("dropShadowSoftness", e.dropShadowSoftness, kMemberFlags);
  s->AddReal("dropShadowOffsetX", e.dropShadowOffsetX, kMemberFlags);
  s->AddReal("dropShadowOffsetY", e.dropShadowOffsetY, kMemberFlags);
  s->AddReal("dropShadowColour", e.dropShadowColour, kMemberFlags);
  s->AddReal("dropShadowAlpha", e.dropShadowAlpha, kMemberFlags);
}

// Where a glyph's cell lies on the texture page: page position added for page fonts.
void GlyphPosition(const CFontKF& font, const FontGlyph& g, double* x, double* y) {
  // A glyph at x 10 in a page entry at x 200 lies at 210. Freetype glyphs already carry their
  // place in the cache texture, and a font without an entry adds 0.
  const TPE* tpe = font.IsFreeType() ? nullptr : font.GetTPE();
  *x = g.x + (tpe ? tpe->x : 0);
  *y = g.y + (tpe ? tpe->y : 0);
}

// A member holding a new struct, filled by `fill`.
template <typename Fill>
void AddStruct(ZQObjectBase* parent, const char* name, Fill fill) {
  // Calls can nest, since `fill` may call AddStruct on the struct it receives; font_get_info
  // builds its glyph table that way. The callback runs before this returns, so it may capture
  // locals by reference.
  RValue v;
  RValue_SetUndefined(&v);
  ZQObjectBase* s = RValue_CreateStruct(&v);
  fill(s);
  parent->AddValue(name, &v, kMemberFlags);
  // Destroyed last, once AddValue has read it.
  RValue_Destroy(&v);
}

void F_FontCacheGlyph(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("trying to get texture from non-existing font");
  // A font with a box glyph answers with the box for a character it lacks, so the position may be
  // the box's own.
  const FontGlyph* g = font->GetGlyph(ArgGetUint32(args, 1));
  // No glyph is not an error: the result stays as it came in, and no struct is made.
  if (!g) return;
  double x = 0, y = 0;
  GlyphPosition(*font, *g, &x, &y);
  ZQObjectBase* s = RValue_CreateStruct(&r);
  s->AddReal("x", x, kMemberFlags);
  s->AddReal("y", y, kMemberFlags);
}

void F_FontEnableEffects(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // The font is read as a plain integer here, not through FontArg.
  CFontKF* font = Font_Find(ArgGetInt32(args, 0));
  if (!font) return ReportRuntimeError("font_enable_effects() - font not found");
  // The switch is set whether or not parameters follow, so effects can be turned off and on again
  // without losing their settings.
  font->m_effects.effectsEnabled = ArgGetBool(args, 1);
  // The count is tested before args[2] is touched, as the third argument is optional. Anything but
  // a struct there is ignored.
  if (argc >= 3 && RValue_GetKind(&args[2]) == VALUE_OBJECT) Font_SetEffectParams(*font, ArgGetStruct(args, 2));
}

void F_FontEnableSdf(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("font_enable_sdf() - font not found");
  // Checked before the switch is read, so a font on a texture page is left unchanged.
  if (!font->IsFreeType())
    return ReportRuntimeError(
        "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts added "
        "using font_add()");
  font->SetSDFEnabled(ArgGetBool(args, 1));
}

void F_FontGetUvs(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("trying to get texture from non-existing font");
  RValue* out = RValue_ResultRealArray(r, 4);
  // The whole texture is the answer for freetype fonts, for an entry that is not known and for a
  // page without a size.
  double uv[4] = {0, 0, 1, 1};
  const TPE* tpe = font->IsFreeType() ? nullptr : font->GetTPE();
  // The entry is checked with TPE_IsKnown before its texture number is used to look up the page.
  const TextureEntry* page = tpe && TPE_IsKnown(tpe) ? Texture_GetEntry(tpe->texture) : nullptr;
  // The size test also keeps the divisions below from dividing by zero.
  if (page && page->width > 0 && page->height > 0) {
    // The cast makes this a real division. An entry at x 64 with a crop width of 128 on a page 256
    // wide runs from 0.25 to 0.75.
    uv[0] = double(tpe->x) / page->width;
    uv[1] = double(tpe->y) / page->height;
    uv[2] = double(tpe->x + tpe->cropWidth) / page->width;
    uv[3] = double(tpe->y + tpe->cropHeight) / page->height;
  }
  for (int i = 0; i < 4; ++i) RValue_SetReal(&out[i], uv[i]);
}

void F_FontGetInfo(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args, true);
  // The result is left untouched, so a script can use this call to ask whether a font exists.
  if (!font) return;
  ZQObjectBase* s = RValue_CreateStruct(&r);
  s->AddInt("ascenderOffset", font->m_ascenderOffset, kMemberFlags);
  s->AddInt("ascender", font->m_ascender, kMemberFlags);
  s->AddReal("size", font->GetSize(), kMemberFlags);
  s->AddInt("spriteIndex", font->m_spriteIndex, kMemberFlags);
  const TPE* tpe = font->GetTPE();
  // Three cases: the cache texture for a freetype font, the page's texture for a font with an
  // entry, and -1 when there is neither.
  s->AddInt("texture", font->IsFreeType() ? font->GetCacheTexture() : tpe ? tpe->texture : -1, kMemberFlags);
  s->AddString("name", font->m_name.c_str(), kMemberFlags);
  s->AddBool("bold", font->GetBold(), kMemberFlags);
  s->AddBool("italic", font->GetItalic(), kMemberFlags);
  s->AddBool("freetype", font->IsFreeType(), kMemberFlags);
  s->AddInt("sdfSpread", font->GetSDFSpread(), kMemberFlags);
  s->AddBool("sdfEnabled", font->IsSDFEnabled(), kMemberFlags);
  s->AddBool("effectsEnabled", font->m_effects.effectsEnabled, kMemberFlags);
  AddStruct(s, "effectParams", [font](ZQObjectBase* e) { GetEffectParams(*font, e); });
  AddStruct(s, "glyphs", [font](ZQObjectBase* glyphs) {
    // Lists the glyphs the font holds at the time of the call.
    for (int32_t i = 0; i < font->GlyphCount(); ++i) {
      const FontGlyph& g = *font->GlyphAt(i);
      // A UTF-8 character takes at most four bytes, so the zero fill leaves the name terminated.
      // PutChar moves the cursor on, and `name` keeps pointing at the start.
      char name[8] = {};
      char* cursor = name;
      UTF8_PutChar(&cursor, g.character);
      AddStruct(glyphs, name, [font, &g](ZQObjectBase* o) {
        // For a sprite font the w field holds the frame index, not a width, and that is what
        // "char" reports. The return below then leaves out the cell members, which have no meaning
        // for a frame.
        o->AddReal("char", font->IsSpriteFont() ? g.w : g.character, kMemberFlags);
        if (font->IsSpriteFont()) return;
        double x = 0, y = 0;
        GlyphPosition(*font, g, &x, &y);
        o->AddReal("x", x, kMemberFlags);
        o->AddReal("y", y, kMemberFlags);
        o->AddReal("w", g.w, kMemberFlags);
        o->AddReal("h", g.h, kMemberFlags);
        o->AddReal("shift", g.shift, kMemberFlags);
        o->AddReal("offset", g.offset, kMemberFlags);
        // A glyph without pairs gets no "kerning" member at all, so scripts have to test for it.
        if (g.kerningCount <= 0) return;
        RValue k;
        RValue_SetUndefined(&k);
        // Pairs are flattened into one array, the preceding character and then the amount. A glyph
        // that moves back 3 after 'A' gives [65, -3].
        RValue* e = RValue_ResultRealArray(k, 2 * g.kerningCount);
        for (int32_t p = 0; p < g.kerningCount; ++p) {
          RValue_SetReal(&e[2 * p], g.Pairs()[p].before);
          RValue_SetReal(&e[2 * p + 1], g.Pairs()[p].amount);
        }
        o->AddValue("kerning", &k, kMemberFlags);
        RValue_Destroy(&k);
      });
    }
  });
}

void F_FontGetSdfEnabled(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("font_get_sdf_enabled() - font not found");
  RValue_ResultReal(r, font->IsSDFEnabled() ? 1 : 0);
}

void F_FontGetSdfSpread(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("font_get_sdf_spread() - font not found");
  // Answers for any font, while setting the spread is limited to freetype fonts.
  RValue_ResultReal(r, font->GetSDFSpread());
}

void F_FontGetTexture(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("trying to get texture from non-existing font");
  // The pointer carries one of two things: a freetype font's texture number cast to pointer size,
  // or the address of a page font's entry. Code that takes the value has to tell them apart and
  // must not follow the first as an address.
  r.m_ptr = font->IsFreeType() ? reinterpret_cast<void*>(static_cast<intptr_t>(font->GetCacheTexture()))
                               : const_cast<TPE*>(font->GetTPE());
  r.m_flags = 0;
  // The kind is set along with the pointer, because it decides how the value's storage is read.
  r.m_kind = VALUE_PTR;
}

void F_FontSdfSpread(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CFontKF* font = FontArg(args);
  if (!font) return ReportRuntimeError("font_sdf_spread() - font not found");
  if (!font->IsFreeType())
    return ReportRuntimeError(
        "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
  const int32_t spread = ArgGetInt32(args, 1);
  // Both ends are allowed. A value such as 1 or 33 only prints a console line and keeps the old
  // spread, where a wrong font raises a runtime error.
  if (spread < 2 || spread > 32)
    return OutputConsole_Printf("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                                spread, 2, 32);
  font->SetSDFSpread(spread);
}

// Takes no font argument: the measure depends on the current font, or on the default one when none
// is set. The local string keeps the characters alive during the call.
void F_StringWidth(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = ArgGetString(args, 0);
  RValue_ResultReal(r, Text_Width(text.c_str(), -1));
}

void F_StringHeight(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = ArgGetString(args, 0);
  // The first -1 steps lines by the font's line height, the second turns wrapping off.
  RValue_ResultReal(r, Text_Height(text.c_str(), -1, -1));
}

void F_StringWidthExt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = ArgGetString(args, 0);
  // Argument 1, the separation, is not read, since the space between lines does not change a
  // width. It still holds its place, so the wrap width is argument 2.
  RValue_ResultReal(r, Text_Width(text.c_str(), RoundedArg(args, 2)));
}

void F_StringHeightExt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = ArgGetString(args, 0);
  // Both values matter here: the wrap width decides how many lines there are, and the separation
  // how far apart they lie.
  RValue_ResultReal(r, Text_Height(text.c_str(), RoundedArg(args, 1), RoundedArg(args, 2)));
}

// ---------------------------------------------------------------- Fonts from files.

void F_FontAdd(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const std::string name = ArgGetString(args, 0);
  const int32_t index = Font_Add(name.c_str(), ArgGetFloat(args, 1), ArgGetBool(args, 2), ArgGetBool(args, 3),
                                 ArgGetInt32(args, 4), ArgGetInt32(args, 5));
  // The index goes back as a font reference, the same kind FontArg asks for.
  RValue_ResultRef(r, kRefFont, index);
}

// Names no font: this is one shared setting, read back by font_add_get_enable_aa.
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int, RValue* args) { Font_SetAddAntialias(ArgGetBool(args, 0)); }

void F_FontAddGetEnableAA(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultBool(r, Font_GetAddAntialias());
}

}  // namespace

// The handlers sit in an unnamed namespace, so this table is how scripts reach them. The number is
// the argument count given for each name.
void Builtins_Register_Fonts() {
  Function_Add("font_get_uvs", F_FontGetUvs, 2);
  Function_Add("font_get_info", F_FontGetInfo, 1);
  Function_Add("font_cache_glyph", F_FontCacheGlyph, 2);
  Function_Add("font_get_texture", F_FontGetTexture, 1);
  Function_Add("font_enable_sdf", F_FontEnableSdf, 2);
  Function_Add("font_get_sdf_enabled", F_FontGetSdfEnabled, 1);
  Function_Add("font_sdf_spread", F_FontSdfSpread, 2);
  Function_Add("font_get_sdf_spread", F_FontGetSdfSpread, 1);
  // Two arguments are declared; the handler finds the optional third through argc.
  Function_Add("font_enable_effects", F_FontEnableEffects, 2);
  Function_Add("string_width", F_StringWidth, 1);
  Function_Add("string_height", F_StringHeight, 1);
  Function_Add("string_width_ext", F_StringWidthExt, 3);
  Function_Add("string_height_ext", F_StringHeightExt, 3);
  Function_Add("font_add", F_FontAdd, 6);
  Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1);
  Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0);
}
