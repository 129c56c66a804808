// Resource built-ins over font assets: their faces, sizes and character ranges, fonts made
// from a sprite's frames, and deleting fonts.
#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/Font.h"
#include "drawing/fonts/FontBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {


// Reads args[0] as a font reference, with Font_Count() as the bound given to ArgGetRef. The index
// returned is not proof that the font exists, so callers still test it with Font_Exists or look it
// up with Font_Find.
int32_t FontIndexArg(const RValue* args, bool quiet) { return ArgGetRef(args, 0, kRefFont, Font_Count(), nullptr, quiet); }
// Null when no font is found; both users below turn that into a fallback result.
const CFontKF* FontArg(const RValue* args) { return Font_Find(FontIndexArg(args, false)); }

void F_FontExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Read with quiet on, because asking about a missing font is a normal use here and simply gives
  // 0.
  RValue_ResultReal(r, Font_Exists(FontIndexArg(args, true)) ? 1 : 0);
}

void F_FontGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = FontIndexArg(args, true);
  // Whatever r held is released before the string overwrites it. The argument is read first, so r
  // is untouched until the index is known.
  RValue_Destroy(&r);
  // A missing font gives the text "<undefined>", a real string and not an undefined value;
  // font_get_fontname gives an empty string instead.
  RValue_SetString(&r, Font_Exists(index) ? Font_GetName(index) : "<undefined>");
}

void F_FontGetFontName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CFontKF* f = FontArg(args);
  RValue_Destroy(&r);
  RValue_SetString(&r, f ? f->m_name.c_str() : "");
}

// Getter and fallback are template arguments, so each instantiation has the plain signature
// Function_Add takes and needs no extra state. With a missing font, F_FontGet<Size, 0> gives 0 and
// F_FontGet<Last, -1> gives -1.
template <double (*Get)(const CFontKF&), int Missing>
void F_FontGet(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CFontKF* f = FontArg(args);
  RValue_ResultReal(r, f ? Get(*f) : Missing);
}
double Size(const CFontKF& f) { return f.GetSize(); }
double Bold(const CFontKF& f) { return f.GetBold() ? 1 : 0; }
double Italic(const CFontKF& f) { return f.GetItalic() ? 1 : 0; }
double First(const CFontKF& f) { return f.GetFirst(); }
double Last(const CFontKF& f) { return f.GetLast(); }

void F_FontAddSprite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t sprite = ArgGetInt32(args, 0);
  if (!Sprite_Exists(sprite)) {
    ReportRuntimeError("Trying to create font from non-existing sprite.");
    // Leaves r unwritten, so the caller sees whatever it put there before the call.
    return;
  }
  RValue_ResultRef(r, kRefFont,
                   Font_AddSprite(sprite, ArgGetUint32(args, 1), ArgGetBool(args, 2), ArgGetInt32(args, 3)));
}

void F_FontAddSpriteExt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t sprite = ArgGetInt32(args, 0);
  if (!Sprite_Exists(sprite)) {
    ReportRuntimeError("Trying to create font from non-existing sprite.");
    return;
  }
  // Differs from the plain form only in args[1], which is read as a string here and as an unsigned
  // number there.
  RValue_ResultRef(r, kRefFont,
                   Font_AddSpriteExt(sprite, ArgGetString(args, 1), ArgGetBool(args, 2), ArgGetInt32(args, 3)));
}

// The checks both replacing forms share; the sprite index, or -1 after the refusal.
int32_t ReplaceChecks(const RValue* args) {
  if (!Font_Exists(FontIndexArg(args, false))) ReportRuntimeError("Trying to replace non-existing font.");
  const int32_t sprite = ArgGetInt32(args, 1);
  if (Sprite_Exists(sprite)) return sprite;
  ReportRuntimeError("Trying to replace font from non-existing sprite.");
  return -1;
}

void F_FontReplaceSprite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t sprite = ReplaceChecks(args);
  // A sprite of -1 stops the && at once: the remaining arguments are not read, nothing is replaced
  // and the result is 0. The font index is read again with quiet on, since ReplaceChecks has
  // already read it with quiet off. The other arguments sit one place later than in
  // font_add_sprite because the font comes first.
  RValue_ResultReal(r, sprite >= 0 && Font_ReplaceSprite(FontIndexArg(args, true), sprite, ArgGetUint32(args, 2),
                                                         ArgGetBool(args, 3), ArgGetInt32(args, 4))
                           ? 1
                           : 0);
}

void F_FontReplaceSpriteExt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t sprite = ReplaceChecks(args);
  RValue_ResultReal(r, sprite >= 0 && Font_ReplaceSpriteExt(FontIndexArg(args, true), sprite, ArgGetString(args, 2),
                                                            ArgGetBool(args, 3), ArgGetInt32(args, 4))
                           ? 1
                           : 0);
}

void F_FontDelete(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = FontIndexArg(args, false);
  if (!Font_Exists(index)) {
    // Stored before the report, so r already holds 0 whatever the error sink does.
    RValue_ResultReal(r, 0);
    ReportRuntimeError("Trying to delete non-existing font.");
    return;
  }
  RValue_ResultReal(r, Font_Delete(index) ? 1 : 0);
}

}  // namespace

// The last number is the argument count. The handlers ignore the count passed to them and index
// args directly, so it must cover the highest index read: 4 for args[0] to args[3], 5 for args[4].
void Builtins_Register_FontAssets() {
  Function_Add("font_exists", F_FontExists, 1);
  Function_Add("font_get_name", F_FontGetName, 1);
  Function_Add("font_get_fontname", F_FontGetFontName, 1);
  Function_Add("font_get_size", F_FontGet<Size, 0>, 1);
  Function_Add("font_get_bold", F_FontGet<Bold, 0>, 1);
  Function_Add("font_get_italic", F_FontGet<Italic, 0>, 1);
  // Character codes can be 0, so a missing font is told apart by -1 here, while size, bold and
  // italic use 0.
  Function_Add("font_get_first", F_FontGet<First, -1>, 1);
  Function_Add("font_get_last", F_FontGet<Last, -1>, 1);
  Function_Add("font_add_sprite", F_FontAddSprite, 4);
  Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4);
  Function_Add("font_replace_sprite", F_FontReplaceSprite, 5);
  Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5);
  Function_Add("font_delete", F_FontDelete, 1);
}
