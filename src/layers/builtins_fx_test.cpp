// The fx_* and layer-effect built-ins over scripted effects whose constructor makes a plain
// struct, and the layer side: set-up from layer names, the step and the enabled flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/shader/Effects.h"
#include "layers/LayerEffects.h"
#include "layers/Layers.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "runtime/objects/ScriptObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace builtins_fx_test {

namespace {

// These tests call the fx_* and layer-effect built-ins by name through the function table, the way
// a script would reach them, and check the returned values, the reported error text and the layer
// and room fields. The fixture builds one room with one layer, installs hooks that stand in for
// the script side and collects runtime errors in a list. Effects made through those hooks carry a
// step method that counts and a layer_begin method that keeps its argument, so a test can see what
// the layer code called. The hooks are plain functions without captures, which is why errors, room
// and counters are globals that the fixture sets or resets for each test.
std::vector<std::string> g_errors;
CLayerRoom* g_room = nullptr;
int g_steps = 0;

void CountStep(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_steps; }
RValue g_begunWith;  // the argument "layer_begin" got
void KeepBeginArgument(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1) g_begunWith = args[0];
}

// Wraps a native routine in a function object and stores it in the named slot, so effect code
// finds it as it would find a script method.
void AddMethod(ZQObjectBase* object, const char* name, TRoutine routine) {
  RValue method;
  method.m_pObj = JS_NewBuiltinFunction(routine, 0, false);
  method.m_flags = 0;
  method.m_kind = VALUE_OBJECT;
  RValue_Assign(object->GetOrCreateSlotByName(name), &method);
}

// The extra byte holds the terminator. The new[] text is handed on to the layer data, so the
// helper's caller does not free it.
char* NewText(const char* text) {
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
RValue Str(const char* s) {
  RValue v;
  RValue_ConstructString(&v, s);
  return v;
}
// Call destroys the arguments it was given. A test that needs its effect afterwards therefore
// passes a Copy and destroys its own value at the end.
RValue Copy(const RValue& from) {
  RValue v;
  RValue_CopyConstruct(&v, &from);
  return v;
}

struct FxBuiltins : testing::Test {
  FxBuiltins() {
    LayerManager_ResetForTests();
    room.InitMaps();
    g_room = &room;
    // The room index is ignored: whichever room the built-ins ask for, they get the fixture's.
    Layer_SetRoomResolver([](int32_t) { return g_room; });
    // The function table outlives a single test, so the names are registered only when the first
    // lookup fails.
    if (Function_FindBuiltin("fx_create") < 0) Builtins_Register_Effects();
    Effects_ClearInfos();
    EffectsHooks hooks;
    // Only two names have a script; -1 means none. The underscored one has no plain twin here,
    // which the room start test relies on.
    hooks.findScript = [](const char* name) {
      return std::strcmp(name, "effect_ripple") == 0 || std::strcmp(name, "_effect_waves") == 0 ? 3 : -1;
    };
    // The constructor's struct, with a "step" method that counts and a "layer_begin" that
    // keeps its argument.
    hooks.construct = [](int32_t, ZQObjectBase*, RValue* out) {
      // The object must exist before the methods are added, because AddMethod writes into
      // out->m_pObj.
      JS_NewObject(out);
      AddMethod(out->m_pObj, "step", CountStep);
      AddMethod(out->m_pObj, "layer_begin", KeepBeginArgument);
      return true;
    };
    Effects_SetHooks(hooks);
    auto* info = new EffectInfo();
    // The tests lean on these defaults: amp reads 2 until it is set, and amp comes before dir in
    // the list of names.
    EffectInfo_Parse(info, R"({"name": "effect_ripple", "type": "effect", "parameters": [
        {"name": "amp", "type": "float", "elements": 1, "default": 2},
        {"name": "dir", "type": "float", "elements": 2, "defaults": [1, 0]}]})");
    Effects_InsertInfo("effect_ripple", info);
    layer = LayerManager_AddLayer(&room, 100, "ground");
    // Emptied after the set-up and before the sink goes in, so a test sees only errors raised by
    // its own calls.
    g_errors.clear();
    g_steps = 0;
    RuntimeError_SetSink([](const char* m) { g_errors.emplace_back(m); });
  }
  // The room's effects are shut down while its layers still exist. The hooks are emptied only
  // after Effects_Shutdown has run.
  ~FxBuiltins() override {
    RuntimeError_SetSink(nullptr);
    LayerEffects_ShutdownRoom(&room);
    Layer_SetRoomResolver(nullptr);
    LayerManager_CleanRoomLayers(&room);
    Effects_Shutdown();  // its host and prototypes, which a later heap reset would free under it
    Effects_SetHooks({});
    Effects_ClearInfos();
  }
  // Takes over the arguments and hands the result to the caller to destroy. An unknown name fails
  // the test and yields undefined, so the table is never indexed with -1.
  RValue Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue r;
    RValue_SetUndefined(&r);
    if (index >= 0) Function_Entry(index)->function(r, nullptr, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Destroy(&a);
    return r;
  }
  // For built-ins that answer with a number: the kind is checked before m_real is read.
  double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    EXPECT_EQ(RValue_GetKind(&r), uint32_t(VALUE_REAL)) << name;
    const double d = r.m_real;
    RValue_Destroy(&r);
    return d;
  }
  // The last error, and the list emptied.
  std::string Error() {
    std::string e = g_errors.empty() ? "" : g_errors.back();
    g_errors.clear();
    return e;
  }
  CLayerRoom room;
  CLayer* layer = nullptr;
};

TEST_F(FxBuiltins, CreateNameAndArgumentChecks) {
  RValue fx = Call("fx_create", {Str("effect_ripple")});
  ASSERT_TRUE(IsEffectInstanceValue(&fx));
  EXPECT_EQ(Num("fx_create", {Str("effect_nothing")}), -1);  // no such script: no message
  EXPECT_EQ(Num("fx_create", {Str("_filter_none")}), -1);    // no such shader
  EXPECT_TRUE(g_errors.empty());
  RValue name = Call("fx_get_name", {Copy(fx)});
  ASSERT_EQ(RValue_GetKind(&name), uint32_t(VALUE_STRING));
  EXPECT_STREQ(name.m_pString->Text(), "effect_ripple");
  RValue_Destroy(&name);
  // The message is looked for as a part of the reported text, so words around it do not matter.
  struct Case {
    const char* builtin;
    std::vector<RValue> args;
    double result;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"fx_create", {}, -1, "fx_create() - wrong number of arguments"});
  cases.push_back({"fx_get_name", {Real(3)}, -1, "fx_get_name() - parameter should be an FX object"});
  cases.push_back({"fx_get_parameter", {Real(3), Str("amp")}, -1,
                   "fx_get_parameter() - first parameter should be an FX object"});
  // The failure value is not the same everywhere: this query falls back to 0 and
  // layer_fx_is_enabled to 1, where the others give -1.
  cases.push_back({"fx_get_single_layer", {}, 0, "fx_get_single_layer() - wrong number of arguments"});
  cases.push_back({"fx_set_parameter", {Copy(fx), Str("amp")}, -1, "fx_set_parameter() - wrong number of arguments"});
  cases.push_back({"fx_set_parameters", {Copy(fx), Real(1)}, -1,
                   "fx_set_parameters() - second parameter should be a parameter struct"});
  cases.push_back({"layer_set_fx", {Str("ground"), Real(1)}, -1, "layer_set_fx() - second parameter should be an FX object"});
  cases.push_back({"layer_fx_is_enabled", {Str("ground"), Real(1)}, 1, "layer_fx_is_enabled() - wrong number of arguments"});
  // Error() empties the list on each turn, so one case's message cannot satisfy the next.
  for (Case& c : cases) {
    EXPECT_EQ(Num(c.builtin, std::move(c.args)), c.result) << c.builtin;
    EXPECT_NE(Error().find(c.message), std::string::npos) << c.builtin;
  }
  RValue_Destroy(&fx);
}

TEST_F(FxBuiltins, ParametersAreReadAndWrittenByName) {
  RValue fx = Call("fx_create", {Str("effect_ripple")});
  RValue names = Call("fx_get_parameter_names", {Copy(fx)});
  ASSERT_EQ(RValue_GetKind(&names), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(names.m_pArray->m_length, 2);
  EXPECT_STREQ(names.m_pArray->At(1)->m_pString->Text(), "dir");
  RValue_Destroy(&names);
  EXPECT_EQ(Num("fx_get_parameter", {Copy(fx), Str("amp")}), 2);
  EXPECT_EQ(Num("fx_get_parameter", {Copy(fx), Str("speed")}), -1);
  EXPECT_EQ(Num("fx_get_single_layer", {Copy(fx)}), 0);

  Call("fx_set_parameter", {Copy(fx), Str("amp"), Real(5)});
  EXPECT_EQ(Num("fx_get_parameter", {Copy(fx), Str("amp")}), 5);  // three arguments: the value itself
  // Several values after the name are packed into an array. Its length follows the call, so dir,
  // declared with 2 elements, now holds 3.
  Call("fx_set_parameter", {Copy(fx), Str("dir"), Real(1), Real(2), Real(3)});
  RValue dir = Call("fx_get_parameter", {Copy(fx), Str("dir")});
  ASSERT_EQ(RValue_GetKind(&dir), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(dir.m_pArray->m_length, 3);
  EXPECT_EQ(dir.m_pArray->At(2)->m_real, 3);
  RValue_Destroy(&dir);

  RValue params = Call("fx_get_parameters", {Copy(fx)});
  ASSERT_EQ(RValue_GetKind(&params), uint32_t(VALUE_OBJECT));
  EXPECT_STREQ(params.m_pObj->m_className, "EffectParameterObject");
  // The struct is edited first and then written back as a whole, which must carry amp = 9 into the
  // effect.
  RValue_SetReal(params.m_pObj->FindSlotByName("amp"), 9);
  Call("fx_set_parameters", {Copy(fx), Copy(params)});
  EXPECT_EQ(Num("fx_get_parameter", {Copy(fx), Str("amp")}), 9);
  RValue_Destroy(&params);

  Call("fx_set_single_layer", {Copy(fx), Real(1)});
  EXPECT_EQ(Num("fx_get_single_layer", {Copy(fx)}), 1);
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  RValue_Destroy(&fx);
}

TEST_F(FxBuiltins, LayersHoldClearAndEnableTheirEffect) {
  RValue fx = Call("fx_create", {Str("effect_ripple")});
  Call("layer_set_fx", {Str("ground"), Copy(fx)});
  // The same effect is set again, this time by layer id. The room's list must still hold that id
  // once.
  Call("layer_set_fx", {Real(layer->m_id), Copy(fx)});
  EXPECT_EQ(room.m_effectLayers, (std::vector<int32_t>{layer->m_id}));
  RValue got = Call("layer_get_fx", {Str("ground")});
  ASSERT_TRUE(IsEffectInstanceValue(&got));
  // The layer gives back the very object it was given, not a clone.
  EXPECT_EQ(got.m_pObj, fx.m_pObj);
  RValue_Destroy(&got);

  EXPECT_EQ(Num("layer_fx_is_enabled", {Str("ground")}), 1);
  // The query answers 0 at once, while m_effectsEnabled changes only in LayerEffects_Step.
  Call("layer_enable_fx", {Str("ground"), Real(0)});
  EXPECT_EQ(Num("layer_fx_is_enabled", {Str("ground")}), 0);
  EXPECT_TRUE(layer->m_effectsEnabled);  // until the step
  LayerEffects_Step(&room);
  EXPECT_FALSE(layer->m_effectsEnabled);
  EXPECT_EQ(g_steps, 0);  // disabled: no step
  Call("layer_enable_fx", {Str("ground"), Real(1)});
  LayerEffects_Step(&room);
  EXPECT_EQ(g_steps, 1);
  LayerEffects_Step(&room);  // the same frame: once only
  EXPECT_EQ(g_steps, 1);
  // An unknown layer counts as enabled, and no error is reported.
  EXPECT_EQ(Num("layer_fx_is_enabled", {Str("nowhere")}), 1);

  Call("layer_clear_fx", {Str("ground")});
  EXPECT_EQ(RValue_GetKind(&layer->m_effect), uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(room.m_effectLayers.empty());
  EXPECT_EQ(Num("layer_get_fx", {Str("ground")}), -1);
  // Puts a leftover id in the list while the layer has no effect.
  room.m_effectLayers.push_back(layer->m_id);
  Call("layer_clear_fx", {Str("ground")});  // no effect: the id still goes
  EXPECT_TRUE(room.m_effectLayers.empty());
  EXPECT_TRUE(g_errors.empty());
  RValue_Destroy(&fx);
}

// The layer's effect hears of its drawing with the layer id as a 32-bit integer.
TEST_F(FxBuiltins, LayerBeginGetsTheLayerIdAsAnInteger) {
  RValue fx = Call("fx_create", {Str("effect_ripple")});
  Call("layer_set_fx", {Str("ground"), Copy(fx)});
  // Cleared first, so a value kept from an earlier call cannot make the test pass.
  RValue_SetUndefined(&g_begunWith);
  LayerEffects_Begin(layer);
  EXPECT_EQ(RValue_GetKind(&g_begunWith), uint32_t(VALUE_INT32));
  EXPECT_EQ(g_begunWith.m_i32, layer->m_id);
  RValue_Destroy(&fx);
}

TEST_F(FxBuiltins, LayersNamedForEffectsGetThemAtRoomStart) {
  // No script is called effect_waves, so the match has to come from the name with an underscore in
  // front.
  CLayer* waves = LayerManager_AddLayer(&room, 50, "effect_waves");
  CLayer* plain = LayerManager_AddLayer(&room, 60, "filter_glow");  // no shader: stays without
  LayerEffects_InitRoom(&room);
  ASSERT_TRUE(IsEffectInstanceValue(&waves->m_effect));
  EXPECT_EQ(EffectInstance_FromValue(&waves->m_effect)->m_pInfo->name, "_effect_waves");
  EXPECT_EQ(RValue_GetKind(&plain->m_effect), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(room.m_effectLayers, (std::vector<int32_t>{waves->m_id}));
  // The failed layer still leaves an info behind, whose target is the name with _shader added.
  ASSERT_NE(Effects_FindInfo("_filter_glow"), nullptr);
  EXPECT_EQ(Effects_FindInfo("_filter_glow")->target, "_filter_glow_shader");
}

TEST_F(FxBuiltins, RoomDataEffectsTakeTheirParametersAndSingleLayerFlag) {
  // The layer holds this data from here on, as it would hold effect data that came with a room.
  auto* data = layer->m_pEffectInfo = new LayerEffectInfo();
  data->typeName = NewText("effect_ripple");
  data->paramCount = 2;
  data->params = new LayerEffectParam[2];
  // These values are exact in binary, so comparing the floats with doubles by equality works.
  const float amp = 7, dir[2] = {0.5f, 0.25f};
  // The number before the buffer counts its floats: 1 float in 4 bytes here, 2 floats in 8 bytes
  // for dir.
  data->params[0] = {NewText("amp"), 1, 1, std::malloc(4)};
  std::memcpy(data->params[0].values, &amp, 4);
  data->params[1] = {NewText("dir"), 1, 2, std::malloc(8)};
  std::memcpy(data->params[1].values, dir, 8);
  LayerEffects_InitRoom(&room);
  EffectInstance* e = EffectInstance_FromValue(&layer->m_effect);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetParameter("amp")->m_real, 7);
  const RValue* d = e->GetParameter("dir");
  ASSERT_EQ(RValue_GetKind(d), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(d->m_pArray->At(1)->m_real, 0.25);
  // Nobody set the flag here: an effect built from room data gets it during LayerEffects_InitRoom.
  EXPECT_EQ(e->GetMember(kEffectSingleLayerMember)->m_i32, 1);
  EXPECT_EQ(room.m_effectLayers, (std::vector<int32_t>{layer->m_id}));
}

}  // namespace

}  // namespace builtins_fx_test
