// The fx_* built-ins over effect instances and the layer built-ins that attach, query, clear
// and enable a layer's effect.
#include <string>

#include "graphics/shader/Effects.h"
#include "layers/LayerArgs.h"
#include "runtime/ArgGet.h"
#include "layers/LayerEffects.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"

namespace {

// Releases what the result held before writing the number. Handlers call it first, so every early
// return leaves a defined value.
void Preset(RValue& result, double value) {
  RValue_Destroy(&result);
  RValue_SetReal(&result, value);
}

// The effect instance of argument i, or null after `message`.
EffectInstance* FxArg(const RValue* args, int i, const char* message) {
  // Null means the message has already been reported, so callers just return with their preset
  // result.
  EffectInstance* e = EffectInstance_FromValue(&args[i]);
  if (!e) ReportRuntimeErrorText(message);
  return e;
}

// Looks in the target room, the same room whose effect list layer_set_fx and layer_clear_fx
// update.
CLayer* LayerArg(const RValue* args, int i) { return LayerArgs_Layer(Layer_GetTargetRoom(), args, i); }

void F_FxCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_create", argc, 1)) return;
  EffectInstance* e = Effects_CreateEffectInstance(ArgGetString(args, 0));
  // A name that yields no effect leaves -1 and is not reported here.
  if (!e) return;
  // The object is put into the result field by field. The kind has to match the pointer stored,
  // because it tells readers which member of the value is in use.
  RValue_Destroy(&r);
  r.m_pObj = e;
  r.m_flags = 0;
  r.m_kind = VALUE_OBJECT;
}

void F_FxGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_get_name", argc, 1)) return;
  EffectInstance* e = FxArg(args, 0, "fx_get_name() - parameter should be an FX object");
  if (!e) return;
  RValue_Destroy(&r);
  // An effect without an info record answers an empty string, not -1.
  RValue_ConstructString(&r, e->m_pInfo ? e->m_pInfo->name.c_str() : "");
}

void F_FxGetParameterNames(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_get_parameter_names", argc, 1)) return;
  if (EffectInstance* e = FxArg(args, 0, "fx_get_parameter_names() - parameter should be an FX object"))
    e->GetParameterNames(&r);
}

void F_FxGetParameter(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_get_parameter", argc, 2)) return;
  EffectInstance* e = FxArg(args, 0, "fx_get_parameter() - first parameter should be an FX object");
  if (!e) return;
  // An unknown parameter and one that exists but is unset both leave -1.
  if (const RValue* v = e->GetParameter(ArgGetString(args, 1)); v && RValue_GetKind(v) != VALUE_UNSET)
    RValue_Copy(&r, v);
}

void F_FxGetParameters(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_get_parameters", argc, 1)) return;
  if (EffectInstance* e = FxArg(args, 0, "fx_get_parameters() - parameter should be an FX object"))
    e->GetParameters(&r);
}

void F_FxGetSingleLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, 0);
  if (!LayerArgs_CountIs("fx_get_single_layer", argc, 1)) return;
  EffectInstance* e = FxArg(args, 0, "fx_get_single_layer() - parameter should be an FX object");
  if (!e) return;
  // Null and unset are ruled out before the conversion. ArgGetBool expects an argument list, so
  // the member is passed as a list of one and read at index 0.
  if (RValue* v = e->GetMember(kEffectSingleLayerMember); v && RValue_GetKind(v) != VALUE_UNSET && ArgGetBool(v, 0))
    RValue_SetReal(&r, 1);
}

// Takes a single value or several. Several are packed into one array, so a vector can be written
// out as separate arguments.
void F_FxSetParameter(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (argc < 3) {
    ReportRuntimeErrorText("fx_set_parameter() - wrong number of arguments");
    return;
  }
  EffectInstance* e = FxArg(args, 0, "fx_set_parameter() - first parameter should be an FX object");
  if (!e) return;
  // Copied into a string of its own, so the name does not depend on the buffer ArgGetString
  // returned while the array is built.
  const std::string name = ArgGetString(args, 1);
  if (argc == 3) {
    // A single value is passed through as it is, without being wrapped in an array.
    e->SetParameter(name.c_str(), &args[2]);
    return;
  }
  RValueHolder array;
  RefArray* a = RefArray_Create();
  // The array is placed in the holder by hand, so the holder's reference has to be counted by hand
  // too.
  ++a->m_refCount;
  array->m_pArray = a;
  array->m_flags = 0;
  array->m_kind = VALUE_ARRAY;
  // Values start at argument 2, so with six arguments, 2 to 5 fill slots 0 to 3.
  for (int i = 2; i < argc; ++i) RefArray_SetElement(array.Get(), &args[i], nullptr, i - 2);
  e->SetParameter(name.c_str(), array.Get());
}

void F_FxSetParameters(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_set_parameters", argc, 2)) return;
  EffectInstance* e = FxArg(args, 0, "fx_set_parameters() - first parameter should be an FX object");
  if (!e) return;
  // The kind is tested first because m_pObj has a meaning only when the value is an object.
  if (RValue_GetKind(&args[1]) != VALUE_OBJECT || !args[1].m_pObj) {
    ReportRuntimeErrorText("fx_set_parameters() - second parameter should be a parameter struct");
    return;
  }
  e->SetParameters(args[1].m_pObj);
}

void F_FxSetSingleLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("fx_set_single_layer", argc, 2)) return;
  EffectInstance* e = FxArg(args, 0, "fx_set_single_layer() - first parameter should be an FX object");
  if (!e) return;
  // Widened to an int32_t because the parameter is handed over by address as raw data, with a
  // count of 1.
  const int32_t flag = ArgGetBool(args, 1) ? 1 : 0;
  e->SetParameterFromData(kEffectSingleLayerMember, kEffectParamBool, 1, &flag);
}

void F_LayerSetFx(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("layer_set_fx", argc, 2)) return;
  // Checked before the layer is looked up, so a bad effect changes nothing. The pointer is only
  // tested; the value itself is what gets attached.
  if (!FxArg(args, 1, "layer_set_fx() - second parameter should be an FX object")) return;
  CLayer* layer = LayerArg(args, 0);
  if (!layer) return;
  Layer_SetEffect(layer, &args[1]);
  // Attaching takes two steps: the layer stores the effect and the room lists the layer's id.
  // F_LayerClearFx reverses both, so keep the pairs in step.
  LayerRoom_AddEffectLayer(Layer_GetTargetRoom(), layer->m_id);
}

void F_LayerGetFx(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("layer_get_fx", argc, 1)) return;
  CLayer* layer = LayerArg(args, 0);
  // A missing layer and a layer without an effect both leave -1.
  if (layer && IsEffectInstanceValue(&layer->m_effect)) RValue_Copy(&r, &layer->m_effect);
}

void F_LayerClearFx(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("layer_clear_fx", argc, 1)) return;
  CLayer* layer = LayerArg(args, 0);
  if (!layer) return;
  Layer_ClearEffect(layer);
  LayerRoom_RemoveEffectLayer(Layer_GetTargetRoom(), layer->m_id);
}

void F_LayerEnableFx(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Preset(r, -1);
  if (!LayerArgs_CountIs("layer_enable_fx", argc, 2)) return;
  // Only the request flag is written here; the attached effect itself is not touched.
  if (CLayer* layer = LayerArg(args, 0)) layer->m_effectsEnabledRequested = ArgGetBool(args, 1);
}

void F_LayerFxIsEnabled(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The default is 1, so a missing layer, or a wrong count, reads as enabled.
  Preset(r, 1);
  if (!LayerArgs_CountIs("layer_fx_is_enabled", argc, 1)) return;
  if (CLayer* layer = LayerArg(args, 0)) RValue_SetReal(&r, layer->m_effectsEnabledRequested ? 1 : 0);
}

}  // namespace

// The counts repeat those the handlers check themselves. fx_set_parameter is registered with -1
// because its handler accepts three or more arguments.
void Builtins_Register_Effects() {
  Function_Add("fx_create", F_FxCreate, 1);
  Function_Add("fx_get_name", F_FxGetName, 1);
  Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1);
  Function_Add("fx_get_parameter", F_FxGetParameter, 2);
  Function_Add("fx_get_parameters", F_FxGetParameters, 1);
  Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1);
  Function_Add("fx_set_parameter", F_FxSetParameter, -1);
  Function_Add("fx_set_parameters", F_FxSetParameters, 2);
  Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2);
  Function_Add("layer_set_fx", F_LayerSetFx, 2);
  Function_Add("layer_get_fx", F_LayerGetFx, 1);
  Function_Add("layer_clear_fx", F_LayerClearFx, 1);
  Function_Add("layer_enable_fx", F_LayerEnableFx, 2);
  Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1);
}
