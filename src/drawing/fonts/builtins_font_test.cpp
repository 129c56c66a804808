// The font and text-measuring built-ins over a run-time font from the bundle and the
// default font.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/FontBuiltins.h"
#include "drawing/fonts/FontTestSupport.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/texture/TextureLoadManager.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefTypes.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

using namespace valuetest;

namespace {


// Built on first use and kept for the whole process, because the log hook is a plain function
// without access to the fixture. Text therefore carries over between tests until it is cleared.
std::string& ConsoleText() {
  static std::string s;
  return s;
}

// Runs built-ins through the function table by name, as a script call would, and keeps their
// results alive until TearDown. Runtime errors and console lines are captured into process-wide
// buffers, which SetUp empties so that each test sees just its own output.
class FontBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initialiser runs once per process, so the built-ins are registered for the first
    // test and not again for the later ones.
    static const bool registered = [] {
      Builtins_Register_Fonts();
      return true;
    }();
    (void)registered;
    // The skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
    // TearDown, which must therefore work with no sink or hook installed.
    if (!bundle_.Make("fontbuiltins")) GTEST_SKIP() << "no test font";
    Errors().clear();
    RuntimeError_SetSink(CaptureError);
    ConsoleText().clear();
    Console_SetLogHook([](const char* t) { ConsoleText() += t; });
  }
  void TearDown() override {
    // Results go first, while the string arena and the collector that may own their contents still
    // exist; both are shut down further below.
    for (RValue& v : held_) RValue_Destroy(&v);
    held_.clear();
    Console_SetLogHook(nullptr);
    RuntimeError_SetSink(nullptr);
    Text_FreeAll();
    Font_FreeAll();
    Texture_FreeEverything();
    bundle_.Remove();
    StringArena_Shutdown();
    GC_Shutdown();
    ReleaseTexts();
  }

  // The returned reference stays valid over later calls because held_ is a deque, whose
  // emplace_back does not move existing elements. Tests rely on this when they hold one result
  // while making the next; a vector could leave them with dangling references.
  const RValue& Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    // A non-fatal check, since GoogleTest's ASSERT macros need a function returning void. An
    // unknown name therefore gets an undefined result below instead of indexing the table with a
    // negative number.
    EXPECT_GE(index, 0) << name;
    RValue& result = held_.emplace_back();
    // The slot needs a valid value before the call, as handlers such as F_FontGetName destroy the
    // old result before they write a new one.
    RValue_SetUndefined(&result);
    if (index < 0) return result;
    // The current name is swapped in for the call and the former one put back, so nested or later
    // calls do not see this one.
    const char* previous = ArgGet_SetCurrentName(name);
    Function_Entry(index)->function(result, nullptr, nullptr, int(args.size()), args.data());
    ArgGet_SetCurrentName(previous);
    return result;
  }
  double Num(const char* name, std::vector<RValue> args) {
    const RValue& r = Call(name, std::move(args));
    // A wrong kind fails the test but does not stop it; m_real is returned regardless. Booleans
    // are accepted because they are read through the same field.
    EXPECT_TRUE(RValue_GetKind(&r) == VALUE_REAL || RValue_GetKind(&r) == VALUE_BOOL) << name;
    return r.m_real;
  }
  // The value stays in held_, so TearDown destroys it; the copy returned is meant for an argument
  // list.
  RValue Struct(std::initializer_list<std::pair<const char*, RValue>> members) {
    RValue& s = held_.emplace_back();
    RValue_SetUndefined(&s);
    ZQObjectBase* o = RValue_CreateStruct(&s);
    for (const auto& [key, value] : members) RValue_Assign(o->GetOrCreateSlotRef(Code_Variable_FindAlloc(key)), &value);
    return s;
  }
  static const RValue* Get(const RValue& s, const char* key) {
    // HasMember is asked first because the lookup below would create a missing member, and a test
    // for absence would then change the struct it inspects.
    if (RValue_GetKind(&s) != VALUE_OBJECT || !s.m_pObj->HasMember(key)) return nullptr;
    return s.m_pObj->GetOrCreateSlotByName(key);
  }
  // Covers characters 32 to 127. The font index is the low 32 bits of the reference, so a failed
  // add would come back as -1.
  int32_t AddFont(double size = 16) {
    const RValue& r = Call("font_add", {Text("DejaVuSans.ttf"), Real(size), Bool(0), Bool(0), Real(32), Real(127)});
    EXPECT_EQ(RValue_GetKind(&r), VALUE_REF);
    return int32_t(r.m_i64 & 0xFFFFFFFF);
  }

  fonttest::Bundle bundle_;
  std::deque<RValue> held_;
};

TEST_F(FontBuiltins, FontAddGivesAFontRefAndMinusOneForAMissingFile) {
  const int32_t f = AddFont();
  EXPECT_GE(f, 0);
  const RValue& missing = Call("font_add", {Text("nope.ttf"), Real(12), Bool(0), Bool(0), Real(32), Real(127)});
  // Failure is still a font reference, not a plain number: its low 32 bits are 0xFFFFFFFF, which
  // reads as -1 once cast to int32_t.
  EXPECT_EQ(RValue_GetKind(&missing), VALUE_REF);
  EXPECT_EQ(int32_t(missing.m_i64 & 0xFFFFFFFF), -1);
  EXPECT_NE(ConsoleText().find("FreeType :: unable to find font file nope.ttf"), std::string::npos);
  Call("font_add_enable_aa", {Bool(0)});
  EXPECT_EQ(Num("font_add_get_enable_aa", {}), 0);
  // The font added while the switch is off has antialias 0, while the first one, added before
  // that, has 3 at the end of the test.
  EXPECT_EQ(Font_Find(AddFont())->m_antialias, 0);
  Call("font_add_enable_aa", {Bool(1)});
  EXPECT_EQ(Font_Find(f)->m_antialias, 3);
}

TEST_F(FontBuiltins, SdfSwitchesAndSpreadRange) {
  const int32_t f = AddFont();
  const RValue font = Ref(kRefFont, f);
  EXPECT_EQ(Num("font_get_sdf_enabled", {font}), 0);
  Call("font_enable_sdf", {font, Bool(1)});
  EXPECT_EQ(Num("font_get_sdf_enabled", {font}), 1);
  // The values just outside the allowed 2 to 32. The console text is emptied on each pass so that
  // the comparison sees one message alone.
  for (int bad : {1, 33}) {
    ConsoleText().clear();
    Call("font_sdf_spread", {font, Real(bad)});
    EXPECT_EQ(ConsoleText(), "font_sdf_spread() - specified spread value " + std::to_string(bad) +
                                 " out of range (must be between 2 and 32)\n");
  }
  // Both refused values left the spread at the current default.
  EXPECT_EQ(Num("font_get_sdf_spread", {font}), Font_CurrentSDFSpread());
  for (int good : {2, 32}) {
    Call("font_sdf_spread", {font, Real(good)});
    EXPECT_EQ(Num("font_get_sdf_spread", {font}), good);
  }
  // An out-of-range spread is a console message and not a runtime error, so nothing may have
  // reached the error sink.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(FontBuiltins, NonRunTimeFontsAndMissingFontsAreReported) {
  // Two slots: 0 receives a font that did not come from font_add, and 1 stays empty to stand for a
  // missing font.
  Font_ResetTable(2);
  auto page = std::make_unique<CFontKF>();
  page->m_sdfEnabled = true;
  Font_SetSlot(0, std::move(page), "fnt_page");  // already SDF: still refused
  const RValue font = Ref(kRefFont, 0);
  Call("font_enable_sdf", {font, Bool(1)});
  // 4 is within the allowed range, so the refusal can come only from the kind of font.
  Call("font_sdf_spread", {font, Real(4)});
  Call("font_get_sdf_enabled", {Ref(kRefFont, 1)});  // an empty slot
  // A plain number is taken as a font index too, and reaches the same empty slot as the reference
  // above.
  Call("font_enable_effects", {Real(1), Bool(1)});
  // Fatal on purpose, because the checks below index the list up to 3.
  ASSERT_EQ(Errors().size(), 4u);
  EXPECT_EQ(Errors()[0],
            "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
            "added using font_add()");
  EXPECT_EQ(Errors()[1],
            "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
  EXPECT_EQ(Errors()[2], "font_get_sdf_enabled() - font not found");
  EXPECT_EQ(Errors()[3], "font_enable_effects() - font not found");
  EXPECT_EQ(RValue_GetKind(&Call("font_get_info", {Ref(kRefFont, 1)})), VALUE_UNDEFINED);
}

TEST_F(FontBuiltins, EffectsKeepOrCopyTheGivenMembers) {
  const int32_t f = AddFont();
  CFontKF* font = Font_Find(f);
  // Set directly on the font, to show that neither call below resets a member it was not given.
  font->m_effects.glowStart = 3;
  Call("font_enable_effects", {Real(f), Bool(1)});
  EXPECT_TRUE(font->m_effects.effectsEnabled);
  EXPECT_EQ(font->m_effects.glowStart, 3);
  // One struct covers several cases: glowEnd 100 is clamped to 64, the text given for thickness
  // falls back to 32, and the absent glowStart keeps its 3. The colour is passed as "outlineColor"
  // but reported by font_get_info as "outlineColour".
  Call("font_enable_effects",
       {Real(f), Bool(1),
        Struct({{"glowEnable", Bool(1)}, {"glowEnd", Real(100)}, {"thickness", Text("x")}, {"outlineColor", Real(255)}})});
  EXPECT_TRUE(font->m_effects.glowEnable);
  EXPECT_EQ(font->m_effects.glowEnd, 64);
  EXPECT_EQ(font->m_effects.glowStart, 3);
  EXPECT_EQ(font->m_effects.thickness, 32);  // not a number: the upper bound
  EXPECT_EQ(font->m_effects.outlineColour, 255u);
  const RValue& info = Call("font_get_info", {Ref(kRefFont, f)});
  const RValue* params = Get(info, "effectParams");
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(Get(*params, "glowEnd")->m_real, 64);
  EXPECT_EQ(Get(*params, "outlineColour")->m_real, 255);
}

TEST_F(FontBuiltins, InfoGlyphsKerningCacheAndUvs) {
  const int32_t f = AddFont(24);
  const RValue font = Ref(kRefFont, f);
  // Caches the glyph before the info is read, so that the position reported there can be compared
  // with this one.
  const RValue& cached = Call("font_cache_glyph", {font, Real('V')});
  ASSERT_NE(Get(cached, "x"), nullptr);
  EXPECT_GE(Get(cached, "x")->m_real, 0);
  const RValue& info = Call("font_get_info", {font});
  // Accepts the flag in either representation, as a real or as an integer.
  EXPECT_TRUE(Get(info, "freetype")->m_real != 0 || Get(info, "freetype")->m_i64 != 0);
  EXPECT_EQ(Get(info, "texture")->m_i64 & 0xFFFFFFFF, uint32_t(Font_Find(f)->GetCacheTexture()));
  const RValue* glyphs = Get(info, "glyphs");
  ASSERT_NE(glyphs, nullptr);
  const RValue* v = Get(*glyphs, "V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Get(*v, "char")->m_real, 'V');
  EXPECT_EQ(Get(*v, "x")->m_real, Get(cached, "x")->m_real);
  const RValue* kerning = Get(*v, "kerning");
  ASSERT_NE(kerning, nullptr);
  const FontGlyph* g = Font_Find(f)->GetGlyph('V');
  // The kerning array is flat, with two elements per pair: a glyph with 3 pairs gives 6.
  EXPECT_EQ(kerning->m_pArray->m_length, 2 * g->kerningCount);
  // A glyph without kerning has no such member at all, rather than an empty array.
  EXPECT_EQ(Get(*Get(*glyphs, " "), "kerning"), nullptr);
  const RValue& uvs = Call("font_get_uvs", {font, Real(0)});
  ASSERT_EQ(RValue_GetKind(&uvs), VALUE_ARRAY);
  // A run-time font's coordinates span its whole texture, from (0, 0) to (1, 1).
  const double expect[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(uvs.m_pArray->m_pElements[i].m_real, expect[i]);
  const RValue& tex = Call("font_get_texture", {font});
  EXPECT_EQ(RValue_GetKind(&tex), VALUE_PTR);
  EXPECT_EQ(reinterpret_cast<intptr_t>(tex.m_ptr), Font_Find(f)->GetCacheTexture());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(FontBuiltins, MeasuringFollowsTheCurrentFont) {
  const int32_t f = AddFont(16);
  Text_SetFont(f);
  EXPECT_EQ(Num("string_width", {Text("")}), 0);
  EXPECT_EQ(Num("string_height", {Text("")}), 0);
  const CFontKF* font = Font_Find(f);
  // The width is the plain sum of both shifts, so no kerning is applied between A and V here.
  EXPECT_EQ(Num("string_width", {Text("AV")}), font->GetGlyph('A')->shift + font->GetGlyph('V')->shift);
  EXPECT_EQ(Num("string_height", {Text("A")}), font->GetLineHeight());
  // A number is measured as its text, so 12 and "12" are equally wide.
  EXPECT_EQ(Num("string_width", {Real(12)}), Num("string_width", {Text("12")}));
  // Separation 2.5 rounds to 3; -2.5 to -3, which means the line height.
  EXPECT_EQ(Num("string_height_ext", {Text("A\nB"), Real(2.5), Real(-1)}), 3 + font->GetLineHeight());
  EXPECT_EQ(Num("string_height_ext", {Text("A\nB"), Real(-2.5), Real(-1)}), 2 * font->GetLineHeight());
  const double wide = Num("string_width", {Text("AAAA AAAA")});
  // A limit one below the natural width forces a break at the space, so the widest line becomes
  // shorter than the unbroken text.
  EXPECT_LT(Num("string_width_ext", {Text("AAAA AAAA"), Real(-1), Real(wide - 1)}), wide);
}

}  // namespace
