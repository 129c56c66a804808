// A scripted effect made through the runner's hooks: the effect's script runs as a
// constructor with the effects' host as self, its struct takes the defaults and a dispose
// method, and its step runs through the layer step.
#include <gtest/gtest.h>

#include "graphics/shader/Effects.h"
#include "layers/LayerEffects.h"
#include "layers/Layers.h"
#include "runner/Runner.h"
#include "runtime/objects/ZQObject.h"
#include "runtime/objects/ScriptObject.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/VariableNames.h"
#include "script/Variables.h"
#include "runtime/values/ArrayAccess.h"
#include "testing/ScriptTestSupport.h"

namespace {

int g_steps = 0;

void Step(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_steps; }

// Sets "made" to its argument count and installs a counting step.
RValue* kfl_Script_effect_ripple(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  auto* s = reinterpret_cast<ZQObjectBase*>(self);
  (void)args;
  RValue_SetReal(s->GetOrCreateSlotByName("made"), argc);
  RValue step;
  step.m_pObj = JS_NewBuiltinFunction(Step, 0, false);
  step.m_flags = 0;
  step.m_kind = VALUE_OBJECT;
  RValue_Assign(s->GetOrCreateSlotByName("step"), &step);
  return result;
}

TEST(EffectScripts, AScriptedEffectIsBuiltByItsConstructorAndSteps) {
  CScriptHarness h;
  h.AddScript("kfl_Script_effect_ripple", kfl_Script_effect_ripple, nullptr, true);
  ASSERT_TRUE(h.Prepare());
  if (Function_FindBuiltin("@@NewKFLObject@@") < 0) RegisterLanguageFunctions();
  Runner_InstallEffects();
  Effects_ClearInfos();
  auto* info = new EffectInfo();
  EffectInfo_Parse(info, R"({"name": "effect_ripple", "type": "effect", "parameters": [
      {"name": "amp", "type": "int", "elements": 1, "default": 4}]})");
  Effects_InsertInfo("effect_ripple", info);
  Effects_InitHost();

  EffectInstance* e = Effects_CreateEffectInstance("effect_ripple");
  ASSERT_NE(e, nullptr);
  ZQObjectBase* s = e->m_pScript;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->FindSlotByName("made"), nullptr);
  EXPECT_EQ(s->FindSlotByName("made")->m_real, 0);  // the constructor takes no arguments
  EXPECT_EQ(e->GetParameter("amp")->m_i32, 4);
  EXPECT_EQ(e->GetMember(kEffectSingleLayerMember)->m_i32, 0);
  EXPECT_NE(s->FindSlotByName("@@Dispose@@"), nullptr);

  CLayerRoom room;
  room.InitMaps();
  CLayer* layer = LayerManager_AddLayer(&room, 0, "waves");
  RValue v;
  v.m_pObj = e;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  Layer_SetEffect(layer, &v);
  LayerRoom_AddEffectLayer(&room, layer->m_id);
  g_steps = 0;
  Runner_EffectsStep(&room);
  Runner_EffectsStep(&room);
  EXPECT_EQ(g_steps, 2);  // once per frame
  EXPECT_TRUE(h.Errors().empty());
  LayerEffects_ShutdownRoom(&room);
  LayerManager_CleanRoomLayers(&room);
  Effects_Shutdown();
  Effects_ClearInfos();
  Effects_SetHooks({});
}

TEST(EffectScripts, AnInfoGlobalOfTheGameDefinesItsEffect) {
  CScriptHarness h;
  ASSERT_TRUE(h.Prepare());
  Effects_ClearInfos();
  RValue text;
  RValue_SetString(&text, R"({"name": "filter_glow", "type": "filter"})");
  ASSERT_TRUE(SetInstanceVariable(h.Global(), Code_Variable_FindAlloc("filter_glow_info"), kNoArrayIndex, &text));
  RValue_Destroy(&text);
  EXPECT_EQ(Effects_GetInfo("filter_glow")->target, "filter_glow_shader");
  EXPECT_EQ(Effects_GetInfo("filter_none")->kind, kEffectKindFilter);  // no global: the default
  EXPECT_TRUE(h.Errors().empty());
  Effects_ClearInfos();
}

}  // namespace
