// Effect infos from JSON, from "_info" globals and from names; effect instances and the
// parameter values their defaults give.
#include "graphics/shader/Effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/GraphicsLog.h"
#include "graphics/shader/FilterShaders.h"
#include "graphics/shader/Shader.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

namespace Effects_test {

namespace {

// The sinks set in SetUp are lambdas without captures, so what they collect has to live at
// namespace scope. Both are emptied before each test, which lets a test compare the whole log text
// instead of searching in it.
std::string g_log;
std::vector<std::string> g_errors;

class EffectInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_errors.clear();
    Graphics_SetLogSink([](const char* t) { g_log += t; });
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
    Effects_ClearInfos();
  }
  // The table is emptied on the way out as well as in, so an info made here can't answer a lookup
  // in a test of another fixture. The sinks go last and catch whatever the clearing may report.
  void TearDown() override {
    Effects_ClearInfos();
    Graphics_SetLogSink(nullptr);
    RuntimeError_SetSink(nullptr);
  }
  // Parsing starts from a freshly constructed info, so a field the text doesn't set shows its
  // default in the checks.
  static EffectInfo Parse(const char* json) {
    EffectInfo info;
    EffectInfo_Parse(&info, json);
    return info;
  }
};

// A parameter holds elements times arraysize values, and each value list is fitted to that count:
// "six" and "eight" both have 3 * 2 = 6. Short lists are filled with zeros, long ones are cut.
TEST_F(EffectInfoTest, ParametersTakeTheirTypesCountsDefaultsAndOptions) {
  const EffectInfo info = Parse(R"({"name": "_filter_x", "displayname": "X", "type": "filter", "parameters": [
    {"name": "six", "type": "float", "elements": 3, "arraysize": 2, "defaults": [1, 2, 3, 4], "min": [0.5], "max": 9},
    {"name": "eight", "type": "int", "elements": 3, "arraysize": 2, "default": [1, 2, 3, 4, 5, 6, 7, 8]},
    {"name": "half", "type": "float", "elements": 1, "default": 0.5, "defaults": 0.25, "min": 0, "max": 1},
    {"name": "flag", "type": "bool", "elements": 1, "defaults": true, "min": true},
    {"name": "tex", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "repeat|filter"},
    {"name": "f", "type": "float", "elements": 1, "options": "repeat|filter"},
    7,
    {"name": "odd", "type": "vec9", "elements": 1, "default": 3}
  ]})");
  EXPECT_EQ(info.kind, kEffectKindFilter);
  EXPECT_EQ(info.name, "_filter_x");
  EXPECT_EQ(info.displayName, "X");
  EXPECT_EQ(info.target, "_filter_x_shader");
  // Eight entries go in and seven come out: the bare 7 is no object and is dropped, so "odd" moves
  // up to index 6.
  ASSERT_EQ(info.params.size(), 7u);
  // Four of six values are given, so the last two are zeros.
  EXPECT_EQ(info.params[0].defaults.numbers, (std::vector<double>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(info.params[0].minimum.numbers, (std::vector<double>{0.5, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(info.params[0].maximum.Empty());  // a lone value counts only for one value
  EXPECT_EQ(info.params[1].type, kEffectParamInt);
  // Eight values are cut to six. The list stands under "default" here and under "defaults" for
  // "six"; both keys take a list.
  EXPECT_EQ(info.params[1].defaults.numbers, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(info.params[2].defaults.numbers, (std::vector<double>{0.5}));  // "default" first
  EXPECT_EQ(info.params[2].maximum.numbers, (std::vector<double>{1}));
  // A bool converts for the defaults, where true gives 1, but not for the minimum, where the same
  // true gives 0.
  EXPECT_EQ(info.params[3].defaults.numbers, (std::vector<double>{1}));
  EXPECT_EQ(info.params[3].minimum.numbers, (std::vector<double>{0}));  // only numbers convert
  // A sampler's default is a sprite name, so it is kept as text and not among the numbers.
  EXPECT_EQ(info.params[4].defaults.texts, (std::vector<std::string>{"spr_noise"}));
  EXPECT_TRUE(info.params[4].repeat && info.params[4].filter);
  // The options text is the same as the sampler's; on a float it has no effect.
  EXPECT_FALSE(info.params[5].repeat || info.params[5].filter);
  // An unknown type keeps its place in the list, but its default of 3 is not taken.
  EXPECT_EQ(info.params[6].type, kEffectParamOther);
  EXPECT_TRUE(info.params[6].defaults.Empty());
  // Comparing the whole log shows that the bare 7 is reported once, and that cut lists, ignored
  // options and the unknown type pass without a message.
  EXPECT_EQ(g_log, "Malformed parameter in filter/effect _filter_x\n");
}

// The type text is matched with its case, so "Filter" and "Effect" give no kind, just as a missing
// type does. Only the scripted kind uses its bare name as target; without a kind the target still
// gets "_shader".
TEST_F(EffectInfoTest, KindsAndTheBadTexts) {
  struct Case {
    const char* json;
    int32_t kind;
    const char* target;
  } cases[] = {
      {R"({"name": "_effect_rain", "type": "effect"})", kEffectKindScripted, "_effect_rain"},
      {R"({"name": "glow", "type": "Filter"})", kEffectKindNone, "glow_shader"},
      {R"({"name": "glow", "type": "Effect"})", kEffectKindNone, "glow_shader"},
      {R"({"name": "glow"})", kEffectKindNone, "glow_shader"},
  };
  for (const Case& c : cases) {
    const EffectInfo info = Parse(c.json);
    EXPECT_EQ(info.kind, c.kind) << c.json;
    EXPECT_EQ(info.target, c.target) << c.json;
  }
  EXPECT_TRUE(g_errors.empty());
  // Text that ends in the middle of an object reports one error and leaves the info as
  // constructed.
  const EffectInfo broken = Parse("{\"name\": ");
  EXPECT_EQ(broken.kind, kEffectKindNone);
  EXPECT_TRUE(broken.name.empty());
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find("JSON parse error"), std::string::npos);
  // This is valid JSON but no object: the info stays empty too, yet the error count remains at the
  // one from the broken text.
  const EffectInfo array = Parse("[1, 2]");
  EXPECT_TRUE(array.name.empty() && array.params.empty());
  EXPECT_EQ(g_errors.size(), 1u);
}

// With no info to read, the name decides: "effect_" or "_effect_" in front makes a scripted effect
// whose target is the name itself, and other names become filters with "_shader" added.
TEST_F(EffectInfoTest, NamesWithoutInfoGetDefaults) {
  EffectInfo* glow = Effects_GetInfo("_filter_glow");
  EXPECT_EQ(glow->kind, kEffectKindFilter);
  EXPECT_EQ(glow->target, "_filter_glow_shader");
  EXPECT_EQ(glow->displayName, "_filter_glow");
  for (const char* name : {"effect_smoke", "_effect_smoke"}) {
    EffectInfo* e = Effects_GetInfo(name);
    EXPECT_EQ(e->kind, kEffectKindScripted) << name;
    EXPECT_EQ(e->target, name);
  }
  EXPECT_EQ(Effects_GetInfo("Effect_smoke")->kind, kEffectKindFilter);  // prefixes are case-sensitive
  // Comparing pointers shows that the made-up default was stored at the first request and not
  // built anew.
  EXPECT_EQ(Effects_GetInfo("_filter_glow"), glow);  // asked again: the table's
}

TEST_F(EffectInfoTest, AnInfoGlobalDefinesTheInfoOnce) {
  ZQObjectBase* global = Variable_CreateGlobalObject(4);
  const char* json = R"({"name": "_effect_rain", "type": "effect", "parameters": [
      {"name": "drops", "type": "int", "elements": 1, "default": 40}]})";
  RValue text;
  RValue_SetString(&text, json);
  // The global is looked up under the effect's name with "_info" added.
  RValue_Assign(global->GetOrCreateSlotByName("_effect_rain_info"), &text);
  EffectInfo* rain = Effects_GetInfo("_effect_rain");
  EXPECT_EQ(rain->kind, kEffectKindScripted);
  ASSERT_EQ(rain->params.size(), 1u);
  EXPECT_EQ(rain->params[0].defaults.numbers, (std::vector<double>{40}));
  EXPECT_EQ(g_log, std::string("Info string found for filter/effect \"_effect_rain\":\n") + json + "\n");
  // The global now says "filter", but the first lookup has already put its info into the table.
  // The same pointer with the scripted kind shows that the global isn't read again.
  RValue_SetString(&text, R"({"name": "_effect_rain", "type": "filter"})");
  RValue_Assign(global->GetOrCreateSlotByName("_effect_rain_info"), &text);
  EXPECT_EQ(Effects_GetInfo("_effect_rain"), rain);
  EXPECT_EQ(rain->kind, kEffectKindScripted);
  RValue_Destroy(&text);
  Variable_ReleaseGlobalObject();
}

// The chunk is written by DataFile_Write and read back by FEDS_Load, so both have to agree on its
// layout. The load gets the whole image with the chunk's start and end as offsets into it.
TEST_F(EffectInfoTest, FedsEntriesFillTheTableAndBadTablesFail) {
  DataFile::GameData game;
  game.effects.push_back({"_filter_tint", filter_shaders::kTintInfo});
  game.effects.push_back({"_effect_waves", R"({"name": "_effect_waves", "type": "effect"})"});
  std::vector<uint8_t> image = DataFile::DataFile_Write(game);
  TestFile f(image);
  const TestFile::Chunk& c = f.Find(DataFile::Tag::FEDS);
  std::string error;
  ASSERT_TRUE(FEDS_Load(image.data(), image.size(), c.data, c.data + c.size, &error)) << error;
  const EffectInfo* tint = Effects_FindInfo("_filter_tint");
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->kind, kEffectKindFilter);
  ASSERT_EQ(tint->params.size(), 2u);
  EXPECT_EQ(tint->params[0].defaults.numbers, (std::vector<double>{0, 0, 1}));
  ASSERT_NE(Effects_FindInfo("_effect_waves"), nullptr);
  EXPECT_EQ(Effects_FindInfo("_effect_waves")->kind, kEffectKindScripted);

  // A count beyond the chunk, and an entry that points outside it.
  std::vector<uint8_t> bad = image;
  const uint32_t huge = 0x10000000;
  // The entry count lies 4 bytes into the chunk and the first entry at 8. The words are patched
  // with memcpy because the image is a plain byte vector.
  std::memcpy(&bad[c.data + 4], &huge, 4);
  EXPECT_FALSE(FEDS_Load(bad.data(), bad.size(), c.data, c.data + c.size, &error));
  // Starting again from the good image leaves the entry's offset as the only thing wrong: it
  // points 16 bytes past the end of the image.
  bad = image;
  const uint32_t outside = uint32_t(bad.size() + 16);
  std::memcpy(&bad[c.data + 8], &outside, 4);
  EXPECT_FALSE(FEDS_Load(bad.data(), bad.size(), c.data, c.data + c.size, &error));
  EXPECT_FALSE(error.empty());
}

// Adds to the info tests a loaded shader under the name that the effect "_filter_x" has as its
// target. The info's parameter names don't occur in that shader's text, so the members checked
// below come from the info alone.
class EffectInstanceTest : public EffectInfoTest {
 protected:
  void SetUp() override {
    EffectInfoTest::SetUp();
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders(
        {shader_test::Def("_filter_x_shader", kShaderTexturedVertexGLSL, filter_shaders::kTint)}, &error))
        << error;
  }
  void TearDown() override {
    // The host and the prototypes an instance made are collector roots the effects module
    // keeps: a later heap reset would free them under its pointers.
    Effects_Shutdown();
    // A filter host keeps a pointer to its shader, so the shaders are freed only after the effects
    // module has shut down. The base class takes the sinks away last.
    Shader_FreeAll();
    EffectInfoTest::TearDown();
  }
};

TEST_F(EffectInstanceTest, DefaultsBecomeMembersOfTheFilterObject) {
  auto* info = new EffectInfo();
  EffectInfo_Parse(info, R"({"name": "_filter_x", "type": "filter", "parameters": [
    {"name": "six", "type": "float", "elements": 3, "arraysize": 2, "defaults": [1, 2, 3, 4]},
    {"name": "half", "type": "float", "elements": 1, "default": 0.5},
    {"name": "count", "type": "int", "elements": 1, "default": 3},
    {"name": "on", "type": "bool", "elements": 1, "default": true},
    {"name": "none", "type": "float", "elements": 1}]})");
  Effects_InsertInfo("_filter_x", info);
  EXPECT_EQ(Effects_CreateEffectInstance("_filter_missing"), nullptr);  // no shader of that name
  EffectInstance* e = Effects_CreateEffectInstance("_filter_x");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->m_pScript, nullptr);
  EXPECT_EQ(e->m_pScript->m_kind, kObjectKindFilterHost);
  const RValue* six = e->GetParameter("six");
  ASSERT_NE(six, nullptr);
  ASSERT_EQ(RValue_GetKind(six), uint32_t(VALUE_ARRAY));
  // Six values from 3 * 2: index 3 is the last one given, index 5 is filled with zero.
  ASSERT_EQ(six->m_pArray->m_length, 6);
  EXPECT_EQ(six->m_pArray->At(3)->m_real, 4);
  EXPECT_EQ(six->m_pArray->At(5)->m_real, 0);
  const RValue* half = e->GetParameter("half");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(RValue_GetKind(half), uint32_t(VALUE_REAL));
  EXPECT_EQ(half->m_real, 0.5);
  const RValue* count = e->GetParameter("count");
  ASSERT_NE(count, nullptr);
  // The declared type decides the kind stored: int gives VALUE_INT32, float gives VALUE_REAL. The
  // kind is checked first because it says which field of the value may be read.
  EXPECT_EQ(RValue_GetKind(count), uint32_t(VALUE_INT32));
  EXPECT_EQ(count->m_i32, 3);
  EXPECT_EQ(e->GetParameter("on")->m_i32, 1);
  EXPECT_EQ(e->GetParameter("none"), nullptr);  // no default: no member
  // Each filter object gets this member with 0, which is all-layers mode: FilterHost::LayerBegin
  // then returns without taking a surface.
  const RValue* single = e->GetMember(kEffectSingleLayerMember);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(RValue_GetKind(single), uint32_t(VALUE_INT32));
  EXPECT_EQ(single->m_i32, 0);
  EXPECT_EQ(e->GetParameter(kEffectSingleLayerMember), nullptr);  // not one of the info's

  // These fractions are exact in float, so they can be compared with doubles for equality.
  const float data[3] = {0.25f, 0.5f, 0.75f};
  e->SetParameterFromData("half", kEffectParamFloat, 1, data);
  EXPECT_EQ(e->GetParameter("half")->m_real, 0.25);
  // Three floats replace the array of six; the old length is not kept.
  e->SetParameterFromData("six", kEffectParamFloat, 3, data);
  EXPECT_EQ(e->GetParameter("six")->m_pArray->m_length, 3);
  RValue v;
  // The member takes the kind of the value set, so "count" now holds a real although it is
  // declared int. FilterHost::LayerEnd converts it back by the declared type when it fills the
  // uniform.
  RValue_SetReal(&v, 7);
  EXPECT_TRUE(e->SetParameter("count", &v));
  EXPECT_FALSE(e->SetParameter("nothing", &v));
  EXPECT_EQ(e->GetParameter("count")->m_real, 7);
}

}  // namespace

}  // namespace Effects_test
