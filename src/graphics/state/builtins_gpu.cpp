// The gpu_* built-ins: argument reading and checks only; the states live in the render-state
// manager (RenderState.h).
#include "graphics/texture/DeviceTexture.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsLog.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/state/RenderState.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/Debugger.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Nothing here keeps its own copy of a state. Setters and getters both go through this one
// manager, so a getter sees a value as soon as it is set, before any flush.
RenderStateManager& M() { return RenderStates(); }

void SetBoolResult(RValue& result, bool b) { RValue_SetReal(&result, b ? 1.0 : 0.0); }

// The values of a setter that takes `n` arguments or one array: the arguments, or the
// array's elements when it has at least `min` and at most `max`; null (reported) else.
const RValue* SpreadArgs(int argc, const RValue* args, int n, int min, int max, const char* countMessage,
                         const char* arrayMessage) {
  // The separate arguments are returned as they are. Callers then index the values from 0 in the
  // same way, whichever form the script used.
  if (argc == n) return args;
  // Any other count except one gets the count message. A single argument is taken as an attempt at
  // the array form, so a lone number gets the array message instead.
  if (argc != 1) {
    ReportRuntimeError("%s", countMessage);
    return nullptr;
  }
  const RValue* a = args;
  if (RValue_GetKind(a) != VALUE_ARRAY || !a->m_pArray || a->m_pArray->m_length < min ||
      a->m_pArray->m_length > max) {
    ReportRuntimeError("%s", arrayMessage);
    return nullptr;
  }
  // Points into the script's array without copying it. The callers read their values at once and
  // don't keep the pointer.
  return a->m_pArray->m_pElements;
}

// The signed integer is reinterpreted as unsigned, so -1 becomes 0xFFFFFFFF.
uint32_t IntBits(const RValue* args, int i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }

// ---------------------------------------------------------------- render states


bool OneArg(int argc, const char* message) {
  // The setters store -1 in the result before they call this, so a script gets -1 back whether the
  // call was refused or carried out.
  if (argc == 1) return true;
  ReportRuntimeError("%s", message);
  return false;
}

// Keeps the integer as given instead of reducing it to 0 or 1. The getter does that on reading, so
// storing 3 reads back as 1.
void F_SetBlendEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_blendenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)"))
    return;
  M().SetRenderState(kRsBlendEnable, IntBits(args, 0));
}

// Like blend enable, this keeps the raw integer.
void F_SetZTestEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)"))
    return;
  M().SetRenderState(kRsZTestEnable, IntBits(args, 0));
}

void F_SetZWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)"))
    return;
  // Unlike the two setters above, this one reads a boolean, so the manager holds exactly 0 or 1.
  M().SetRenderState(kRsZWriteEnable, ArgGetBool(args, 0) ? 1 : 0);
}

void F_SetAlphaTestEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc,
              "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)"))
    return;
  M().SetRenderState(kRsAlphaTestEnable, ArgGetBool(args, 0) ? 1 : 0);
}

void F_SetAlphaTestRef(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"))
    return;
  M().SetRenderState(kRsAlphaRef, IntBits(args, 0));
}

// Depth belongs to the drawing code, not to the render-state manager. It has no key in the state
// map either, so gpu_get_state and gpu_set_state don't carry it.
void F_SetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)")) return;
  Draw_SetDepth(ArgGetFloat(args, 0));
}

void F_SetCullMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_cullmode() - should be passed a single parameter")) return;
  M().SetRenderState(kRsCullMode, IntBits(args, 0));
}

void F_SetZFunc(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_zfunc() - should be passed a single parameter")) return;
  M().SetRenderState(kRsZFunc, IntBits(args, 0));
}

// A simple blend mode uses the same factors for colour and alpha, so separate alpha is switched
// off as well. Otherwise an earlier gpu_set_blendmode_ext_sepalpha would leave that switch on.
void F_SetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (!OneArg(argc, "gpu_set_blendmode() - should be passed a single parameter")) return;
  Graphics_SetBlendMode(ArgGetInt32(args, 0));
  M().SetRenderState(kRsSepAlphaEnable, 0);
}

// Both extended blend setters end here, so the four factors and the separate-alpha switch change
// together. Passing the switch each time keeps either form from inheriting it from the other.
void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
  M().SetRenderState(kRsSrcBlend, src);
  M().SetRenderState(kRsDestBlend, dest);
  M().SetRenderState(kRsSrcBlendAlpha, srcAlpha);
  M().SetRenderState(kRsDestBlendAlpha, destAlpha);
  M().SetRenderState(kRsSepAlphaEnable, separate);
}

void F_SetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  // The upper limit is the largest int, so an array of two or more values is accepted and the
  // extra ones are ignored: [5, 6, 7] sets source 5 and destination 6.
  const RValue* v = SpreadArgs(argc, args, 2, 2, 0x7FFFFFFF, "gpu_set_blendmode_ext() - should be passed two parameters",
                               "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  if (!v) return;
  const uint32_t src = IntBits(v, 0), dest = IntBits(v, 1);
  // Alpha gets the colour factors too. F_GetBlendMode depends on this, since it recognises a mode
  // just when both pairs agree.
  SetBlendFactors(src, dest, src, dest, 0);
}

void F_SetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  // Here the array must have exactly four values, unlike the two-factor form.
  const RValue* v = SpreadArgs(argc, args, 4, 4, 4, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                               "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  if (!v) return;
  const uint32_t src = IntBits(v, 0), dest = IntBits(v, 1), srcAlpha = IntBits(v, 2), destAlpha = IntBits(v, 3);
  // The switch is set to 1 even when the alpha factors happen to equal the colour factors.
  SetBlendFactors(src, dest, srcAlpha, destAlpha, 1);
}

// Registered under both spellings of the name. The four values stand for bits 0 to 3 of the mask,
// in argument order.
void F_SetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  const RValue* v = SpreadArgs(argc, args, 4, 4, 4, "gpu_set_colourwriteenable() - should be passed four parameters",
                               "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  if (!v) return;
  uint32_t mask = 0;
  // The test is on the real value, so any non-zero number turns a channel on. The arguments 1, 0,
  // 1, 5 give 1 + 4 + 8 = 13.
  for (int i = 0; i < 4; ++i)
    if (ArgGetReal(v, i) != 0.0) mask |= 1u << i;
  M().SetRenderState(kRsColourWriteEnable, mask);
}

void F_SetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  const RValue* v =
      SpreadArgs(argc, args, 4, 4, 4, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                 "gpu_set_fog() - invalid array (must be 4 values)");
  if (!v) return;
  const uint32_t enable = IntBits(v, 0);
  M().SetRenderState(kRsFogEnable, enable);
  // With fog off, the colour and range arguments are ignored and the earlier ones stay stored.
  // They still have to be passed, because the count is checked first.
  if (!enable) return;
  // The top byte of the argument is dropped and replaced by 0xFF, so 0x123456 is stored as
  // 0xFF123456.
  M().SetRenderState(kRsFogColour, (ArgGetUint32(v, 1) & 0x00FFFFFFu) | 0xFF000000u);
  // The manager holds 32-bit integers, so a float is stored as its bit pattern. It must be read
  // back with RenderState_BitsFloat, as F_GetFog does.
  M().SetRenderState(kRsFogStart, RenderState_FloatBits(ArgGetFloat(v, 2)));
  M().SetRenderState(kRsFogEnd, RenderState_FloatBits(ArgGetFloat(v, 3)));
}

// Getters without arguments: false (reported) when given any.
bool NoArgs(int argc, const char* message) {
  // The mirror of OneArg for getters. It reports the error and leaves the result alone, so a
  // caller that needs a fallback value must set it beforehand.
  if (argc == 0) return true;
  ReportRuntimeError("%s", message);
  return false;
}

// Shared body of the getters made by the macro below. The state index and the kind of result are
// template arguments, so each built-in is its own plain function, as the function table needs.
template <int kIndex, bool kBool>
void GetRenderStateValue(RValue& result, int argc, const char* message) {
  RValue_SetReal(&result, 0.0);
  if (!NoArgs(argc, message)) return;
  const uint32_t v = M().GetRenderState(kIndex);
  // Setters may have stored any integer, so boolean states are reduced to 0 or 1 here. Other
  // states are returned as unsigned numbers.
  if (kBool) SetBoolResult(result, v != 0);
  else RValue_SetReal(&result, static_cast<double>(v));
}

// The name must be a string literal, because it is joined at compile time with the rest of the
// message. The macro is undefined right after the list.
#define KF_RS_GETTER(fn, index, isBool, name)                                    \
  void fn(RValue& result, CInstance*, CInstance*, int argc, RValue*) {           \
    GetRenderStateValue<index, isBool>(result, argc, name "() - shouldn't take any arguments"); \
  }
KF_RS_GETTER(F_GetBlendEnable, kRsBlendEnable, true, "gpu_get_blendenable")
KF_RS_GETTER(F_GetZTestEnable, kRsZTestEnable, true, "gpu_get_ztestenable")
KF_RS_GETTER(F_GetZFunc, kRsZFunc, false, "gpu_get_zfunc")
KF_RS_GETTER(F_GetZWriteEnable, kRsZWriteEnable, true, "gpu_get_zwriteenable")
KF_RS_GETTER(F_GetCullMode, kRsCullMode, false, "gpu_get_cullmode")
KF_RS_GETTER(F_GetBlendSrc, kRsSrcBlend, false, "gpu_get_blendmode_src")
KF_RS_GETTER(F_GetBlendDest, kRsDestBlend, false, "gpu_get_blendmode_dest")
KF_RS_GETTER(F_GetBlendSrcAlpha, kRsSrcBlendAlpha, false, "gpu_get_blendmode_srcalpha")
KF_RS_GETTER(F_GetBlendDestAlpha, kRsDestBlendAlpha, false, "gpu_get_blendmode_destalpha")
KF_RS_GETTER(F_GetAlphaTestEnable, kRsAlphaTestEnable, true, "gpu_get_alphatestenable")
KF_RS_GETTER(F_GetAlphaTestRef, kRsAlphaRef, false, "gpu_get_alphatestref")
#undef KF_RS_GETTER

void F_GetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  RValue_SetReal(&result, 0.0);
  if (!NoArgs(argc, "gpu_get_depth() - shouldn't take any arguments")) return;
  RValue_SetReal(&result, Draw_GetDepth());
}

// Works backwards from the four stored factors, as no mode number is stored. Factors that came
// from gpu_set_blendmode_ext are recognised as well, if they match a known pair.
void F_GetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  RValue_SetReal(&result, -1.0);
  if (!NoArgs(argc, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const uint32_t src = M().GetRenderState(kRsSrcBlend), dest = M().GetRenderState(kRsDestBlend);
  // When alpha is blended differently from colour, no single mode describes it, and the -1 set
  // above stands.
  if (src != M().GetRenderState(kRsSrcBlendAlpha) || dest != M().GetRenderState(kRsDestBlendAlpha)) return;
  int mode = -1;
  // Source and destination pairs: 1 and 4 are mode 3, 5 and 2 mode 1, 5 and 4 mode 2, 5 and 6 mode
  // 0. A pair outside these gives -1.
  if (src == 1 && dest == 4) mode = 3;
  else if (src == 5 && dest == 2) mode = 1;
  else if (src == 5 && dest == 4) mode = 2;
  else if (src == 5 && dest == 6) mode = 0;
  RValue_SetReal(&result, mode);
}

void F_GetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  if (!NoArgs(argc, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  RValue* a = RValue_ResultRealArray(result, 2);
  RValue_SetReal(a + 0, M().GetRenderState(kRsSrcBlend));
  RValue_SetReal(a + 1, M().GetRenderState(kRsDestBlend));
}

void F_GetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  if (!NoArgs(argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  RValue* a = RValue_ResultRealArray(result, 4);
  // The same order as the arguments of gpu_set_blendmode_ext_sepalpha, so the array can be passed
  // straight back to it.
  const int states[4] = {kRsSrcBlend, kRsDestBlend, kRsSrcBlendAlpha, kRsDestBlendAlpha};
  for (int i = 0; i < 4; ++i) RValue_SetReal(a + i, M().GetRenderState(states[i]));
}

void F_GetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  if (!NoArgs(argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  RValue* a = RValue_ResultRealArray(result, 4);
  const uint32_t mask = M().GetRenderState(kRsColourWriteEnable);
  // Unpacks the bits in the order in which F_SetColourWriteEnable packed them: mask 13 gives 1, 0,
  // 1, 1.
  for (int i = 0; i < 4; ++i) RValue_SetReal(a + i, (mask >> i) & 1u ? 1.0 : 0.0);
}

// Returns enable, colour, start and end in the order gpu_set_fog takes them. The colour is read as
// unsigned, so 0xFF123456 comes out as 4279383126, not as a negative number.
void F_GetFog(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue* a = RValue_ResultRealArray(result, 4);
  RValue_SetReal(a + 0, M().GetRenderState(kRsFogEnable) != 0 ? 1.0 : 0.0);
  RValue_SetReal(a + 1, static_cast<double>(M().GetRenderState(kRsFogColour)));
  RValue_SetReal(a + 2, RenderState_BitsFloat(M().GetRenderState(kRsFogStart)));
  RValue_SetReal(a + 3, RenderState_BitsFloat(M().GetRenderState(kRsFogEnd)));
}

// ---------------------------------------------------------------- sampler states

enum class SamplerValue { kInt, kFloat, kFilter, kRepeat };

// Describes one family of texture built-ins: which sampler state it uses, how the value is
// converted, and the texts for wrong argument counts. The four templates below turn each entry
// into an all-stage setter, a one-stage setter and the two matching getters.
struct SamplerGroup {
  int state;  // the second state of filter and repeat follows it
  // Decides how StoreSampler encodes a value and how ReadSampler decodes it; the two switches must
  // stay in step.
  SamplerValue type;
  // What a getter returns when its argument count is wrong or its stage is out of range: 0 for
  // filter and repeat, -1 for the rest.
  double getPreset;
  const char* setMessage;
  const char* setExtMessage;
  const char* getMessage;
  const char* getExtMessage;
};

// The order must match GroupId below, because the templates use those values to index this table.
// An entry put in the middle of just one of them would give later built-ins the wrong state and
// messages.
const SamplerGroup kGroups[] = {
    {kSsMagFilter, SamplerValue::kFilter, 0, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
     "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {kSsAddressU, SamplerValue::kRepeat, 0, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
     "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {kSsMipFilter, SamplerValue::kInt, -1, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
     "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {kSsMipBias, SamplerValue::kFloat, -1, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
     "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {kSsMinMip, SamplerValue::kFloat, -1, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
     "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {kSsMaxMip, SamplerValue::kFloat, -1, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
     "gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index"},
    {kSsMaxAniso, SamplerValue::kInt, -1, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
     "gpu_get_texmaxaniso() - shouldn't take any parameters", "gpu_get_texmaxaniso_ext() - should take stage index"},
    {kSsMipEnable, SamplerValue::kInt, -1, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
     "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};
// Positions in kGroups, used as template arguments when the built-ins are registered.
enum GroupId { kGFilter, kGRepeat, kGMipFilter, kGMipBias, kGMinMip, kGMaxMip, kGMaxAniso, kGMipEnable };

// Stores a setter's value into one stage; false when an anisotropy is out of range.
bool StoreSampler(const SamplerGroup& g, int stage, const RValue* args, int i) {
  // The stage and, for anisotropy, the value have been checked by the callers before this point.
  RenderStateManager& m = M();
  switch (g.type) {
    case SamplerValue::kFilter: {
      // One switch drives both magnification and minification, so the two can't differ after this
      // call.
      const uint32_t v = ArgGetBool(args, i) ? 1 : 0;
      m.SetSamplerState(stage, kSsMagFilter, v);
      m.SetSamplerState(stage, kSsMinFilter, v);
      return true;
    }
    case SamplerValue::kRepeat: {
      // The value is inverted: repeat on is stored as 0 and off as 1, in both directions.
      // ReadSampler inverts it back.
      const uint32_t v = ArgGetBool(args, i) ? 0 : 1;
      m.SetSamplerState(stage, kSsAddressU, v);
      m.SetSamplerState(stage, kSsAddressV, v);
      return true;
    }
    case SamplerValue::kFloat: m.SetSamplerState(stage, g.state, RenderState_FloatBits(ArgGetFloat(args, i))); return true;
    case SamplerValue::kInt: m.SetSamplerState(stage, g.state, IntBits(args, i)); return true;
  }
  return true;
}

// Anisotropy outside 1..16 is refused with a console line.
bool AnisoOk(const SamplerGroup& g, const RValue* args, int i) {
  // Groups other than anisotropy pass without their argument being read.
  if (g.state != kSsMaxAniso) return true;
  const int32_t v = ArgGetInt32(args, i);
  if (v >= 1 && v <= 16) return true;
  // The same text serves the all-stage and the one-stage setter.
  Graphics_Log("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
  return false;
}

// Reads just the state named in the group. For filter and repeat this is the magnification filter
// or address U, which speaks for the pair because StoreSampler writes both alike.
void ReadSampler(RValue& result, const SamplerGroup& g, int stage) {
  const uint32_t v = M().GetSamplerState(stage, g.state);
  switch (g.type) {
    // Just the value 1 counts as on. A filter state of 2 or 3, which gpu_set_state can store,
    // reads as false.
    case SamplerValue::kFilter: SetBoolResult(result, v == 1); break;
    case SamplerValue::kRepeat: SetBoolResult(result, v == 0); break;
    case SamplerValue::kFloat: RValue_SetReal(&result, RenderState_BitsFloat(v)); break;
    case SamplerValue::kInt: RValue_SetReal(&result, static_cast<double>(v)); break;
  }
}

// The table entry is fixed at compile time, which gives each family its own function to register
// without repeating the code.
template <int G>
void F_TexSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const SamplerGroup& g = kGroups[G];
  RValue_SetReal(&result, -1.0);
  // The order matters: the argument may be read just when the count is right. Anisotropy is
  // checked once before the loop, so a refused value leaves every stage as it was.
  if (!OneArg(argc, g.setMessage) || !AnisoOk(g, args, 0)) return;
  for (int s = 0; s < kSamplerStageCount; ++s) StoreSampler(g, s, args, 0);
}

// Argument 0 is the stage and argument 1 the value, so the value is checked and stored from index
// 1.
template <int G>
void F_TexSetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const SamplerGroup& g = kGroups[G];
  RValue_SetReal(&result, -1.0);
  if (argc != 2) {
    ReportRuntimeError("%s", g.setExtMessage);
    return;
  }
  const int32_t stage = ArgGetInt32(args, 0);
  // A stage outside 0 to 7 is ignored without a message. It is tested before the anisotropy, so a
  // bad stage together with a bad value logs nothing.
  if (stage < 0 || stage >= kSamplerStageCount || !AnisoOk(g, args, 1)) return;
  StoreSampler(g, stage, args, 1);
}

// Stage 0 answers for all of them. After a one-stage setter has changed some other stage, this
// getter doesn't show the difference.
template <int G>
void F_TexGet(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  const SamplerGroup& g = kGroups[G];
  RValue_SetReal(&result, g.getPreset);
  if (!NoArgs(argc, g.getMessage)) return;
  ReadSampler(result, g, 0);
}

template <int G>
void F_TexGetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const SamplerGroup& g = kGroups[G];
  RValue_SetReal(&result, g.getPreset);
  if (argc != 1) {
    ReportRuntimeError("%s", g.getExtMessage);
    return;
  }
  const int32_t stage = ArgGetInt32(args, 0);
  // The preset set above is the answer here, so -1, or 0 for filter and repeat, is what a script
  // sees for a bad stage.
  if (stage < 0 || stage >= kSamplerStageCount) return;
  ReadSampler(result, g, stage);
}

// ---------------------------------------------------------------- the stack and the state map

void F_PushState(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, -1.0);
  M().PushStates();
}

void F_PopState(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, -1.0);
  // Stack limits are handled in the manager. A pop with nothing pushed is logged there, and the
  // script still gets -1.
  M().PopStates(false);
}

// Ties a key in the state map to a state index. The float flag says whether the stored 32 bits are
// a float pattern or an unsigned integer; a wrong flag would garble the value in both directions.
struct MapKey {
  const char* name;
  int index;
  bool isFloat;
};

// These keys are matched as whole names. gpu_get_state and gpu_set_state both walk this list, so a
// state added here is saved and restored without further changes.
const MapKey kRenderKeys[] = {
    {"blendenable", kRsBlendEnable, false},     {"ztestenable", kRsZTestEnable, false},
    {"zfunc", kRsZFunc, false},                 {"zwriteenable", kRsZWriteEnable, false},
    {"fogenable", kRsFogEnable, false},         {"fogcolor", kRsFogColour, false},
    {"fogstart", kRsFogStart, true},            {"fogend", kRsFogEnd, true},
    {"cullmode", kRsCullMode, false},           {"srcblend", kRsSrcBlend, false},
    {"destblend", kRsDestBlend, false},         {"srcblendalpha", kRsSrcBlendAlpha, false},
    {"destblendalpha", kRsDestBlendAlpha, false}, {"sepalphaenable", kRsSepAlphaEnable, false},
    {"colorwriteenable", kRsColourWriteEnable, false}, {"alphatestenable", kRsAlphaTestEnable, false},
    {"alphatestref", kRsAlphaRef, false},       {"alphatestfunc", kRsAlphaFunc, false},
};

// These are stems: the stage number is added to each, as in maxaniso0 to maxaniso7. No stem is the
// beginning of another, and ApplyMapEntry relies on that because it stops at the first stem that
// fits.
const MapKey kSamplerKeys[] = {
    {"magfilter", kSsMagFilter, false}, {"minfilter", kSsMinFilter, false}, {"mipfilter", kSsMipFilter, false},
    {"addressu", kSsAddressU, false},   {"addressv", kSsAddressV, false},   {"mipmip", kSsMinMip, true},
    {"maxmip", kSsMaxMip, true},        {"mipbias", kSsMipBias, true},      {"maxaniso", kSsMaxAniso, false},
    {"mipenable", kSsMipEnable, false},
};

// A double holds every 32-bit unsigned integer and every float value exactly, so nothing is lost
// on the way into the map.
double StateAsReal(uint32_t v, bool isFloat) {
  return isFloat ? static_cast<double>(RenderState_BitsFloat(v)) : static_cast<double>(v);
}

// The reverse of StateAsReal, used when a map is applied.
uint32_t RealAsState(const RValue* value, bool isFloat) {
  const double d = RValueToReal(value);
  if (isFloat) return RenderState_FloatBits(static_cast<float>(d));
  // Goes through a 64-bit integer because a colour such as 0xFF123456 is too big for a signed
  // 32-bit one, and converting a negative double straight to unsigned is undefined in C++. A value
  // of -1 becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<int64_t>(d));
}

void F_GetState(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Taken before the map is created and held until it is filled.
  DsMutexScope lock;
  const int32_t index = DsMap_Create();
  CDS_Map* map = DsMap_Get(index);
  if (map) {
    for (const MapKey& k : kRenderKeys) map->AddString(k.name, StateAsReal(M().GetRenderState(k.index), k.isFloat), nullptr);
    for (int s = 0; s < kSamplerStageCount; ++s)
      for (const MapKey& k : kSamplerKeys) {
        // The longest stems have nine characters, so with one stage digit and the terminator 11
        // bytes are used.
        char key[32];
        std::snprintf(key, sizeof(key), "%s%d", k.name, s);
        map->AddString(key, StateAsReal(M().GetSamplerState(s, k.index), k.isFloat), nullptr);
      }
  }
  // The map stays in existence after the call, and nothing here destroys it; that is left to
  // whoever receives the index.
  RValue_SetReal(&result, index);
}

// Applies one map entry. Render-state names are compared whole first, and then the sampler stems
// are tried. A key that fits neither is ignored, so a map may hold entries of its own.
void ApplyMapEntry(const char* key, const RValue* value) {
  for (const MapKey& k : kRenderKeys)
    if (!std::strcmp(key, k.name)) {
      M().SetRenderState(k.index, RealAsState(value, k.isFloat));
      return;
    }
  for (const MapKey& k : kSamplerKeys) {
    const size_t n = std::strlen(k.name);
    if (std::strncmp(key, k.name, n) != 0) continue;
    const char* digits = key + n;
    char* end = nullptr;
    // Parses what follows the stem, so maxaniso3 gives stage 3. A stem with no digits leaves end
    // at digits and is rejected; without that test it would pass as stage 0.
    const long stage = std::strtol(digits, &end, 10);
    if (end != digits && stage >= 0 && stage < kSamplerStageCount)
      M().SetSamplerState(static_cast<int>(stage), k.index, RealAsState(value, k.isFloat));
    // Returns even when the stage was refused, since no other stem could fit this key.
    return;
  }
}

void F_SetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1.0);
  if (argc != 1) {
    ReportRuntimeError("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  // A map may be given as a reference value, whose low 32 bits hold the index, or as a plain
  // number such as the one gpu_get_state returns.
  const int32_t index = RValue_GetKind(args) == VALUE_REF ? static_cast<int32_t>(args->m_i64 & 0xFFFFFFFF)
                                                          : ArgGetInt32(args, 0);
  // Taken before the lookup and held to the end, so that it covers the whole walk over the map's
  // nodes.
  DsMutexScope lock;
  CDS_Map* map = DsMap_Get(index);
  if (!map) {
    ReportRuntimeError("gpu_set_state() - ds_map index is invalid");
    return;
  }
  // Just the states named in the map are written; the others keep their values. A script can
  // therefore pass a map with a few keys to change a few states.
  for (HashNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const auto* e = static_cast<const DsMapEntry*>(n->m_pData);
    // Keys that aren't strings, or have no text, can't name a state and are skipped.
    if (RValue_GetKind(&e->m_key) != VALUE_STRING || !e->m_key.m_pString || !e->m_key.m_pString->m_text) continue;
    ApplyMapEntry(e->m_key.m_pString->m_text, &e->m_value);
  }
}

// ---------------------------------------------------------------- flushes

bool g_tellDebugger = false;

// Returns 0, unlike the gpu_* setters, which return -1.
void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*) {
  VertexBuilder_Flush();
  RValue_SetReal(&result, 0.0);
}

// Every texture not marked kept loses its device copy; each is uploaded again on its next use.
void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The vertex builder is flushed before the textures are dropped, so that pending vertices are
  // handled while their textures are still there.
  VertexBuilder_Flush();
  Texture_UnbindAll(false);
  if (g_tellDebugger) Debug_QueueMessage(4, "Flushed all textures");
  RValue_SetReal(&result, 0.0);
}

}  // namespace

// Sets up the drawing built-ins for one game. Version 1 and below gets the older depth rule, a
// black starting colour and just the matrix builders and the two flush functions. Later versions
// also get the matrix stack, the gpu_* functions and the lights.
void InitGraphicsStateFunctions(int majorVersion, bool tellDebugger) {
  // Debugger messages need both a newer game and the caller's consent. The flag is assigned on
  // every call, so a previous game's choice doesn't carry over.
  g_tellDebugger = majorVersion > 1 && tellDebugger;
  // Also set in both cases, so running a newer game after an older one switches the older rule off
  // again.
  GR_D3D_SetDepthTestAlsoWrites(majorVersion <= 1);
  Builtins_Register_MatrixBuilders();
  Function_Add("draw_texture_flush", F_DrawTextureFlush, 0);
  Function_Add("draw_flush", F_DrawFlush, 0);
  // Newer games start drawing in white, older ones in black (also after a newer game ran).
  Draw_SetStartColour(majorVersion > 1 ? 0xFFFFFFFFu : 0xFF000000u);
  // Everything below is for newer games; the settings above must come before this return because
  // they apply to older ones too.
  if (majorVersion <= 1) return;
  Builtins_Register_MatrixStack();
  Builtins_Register_GpuStates();
  Builtins_Register_Lights();
  Builtins_ResetMatrixStack();
}

// Separate from the set-up above, so the gpu_* functions can be registered without the rest. The
// last argument is the argument count, and -1 is used for the setters that accept either separate
// values or one array and check the count themselves.
void Builtins_Register_GpuStates() {
  Function_Add("gpu_set_blendenable", F_SetBlendEnable, 1);
  Function_Add("gpu_set_depth", F_SetDepth, 1);
  Function_Add("gpu_set_ztestenable", F_SetZTestEnable, 1);
  Function_Add("gpu_set_zfunc", F_SetZFunc, 1);
  Function_Add("gpu_set_zwriteenable", F_SetZWriteEnable, 1);
  Function_Add("gpu_set_fog", F_SetFog, -1);
  Function_Add("gpu_set_cullmode", F_SetCullMode, 1);
  Function_Add("gpu_set_blendmode", F_SetBlendMode, 1);
  Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1);
  Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1);
  // Both spellings lead to one function, so their error texts are the same.
  Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1);
  Function_Add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1);
  Function_Add("gpu_set_alphatestenable", F_SetAlphaTestEnable, 1);
  Function_Add("gpu_set_alphatestref", F_SetAlphaTestRef, 1);
  Function_Add("gpu_set_texfilter", F_TexSet<kGFilter>, 1);
  Function_Add("gpu_set_texfilter_ext", F_TexSetExt<kGFilter>, 2);
  Function_Add("gpu_set_texrepeat", F_TexSet<kGRepeat>, 1);
  Function_Add("gpu_set_texrepeat_ext", F_TexSetExt<kGRepeat>, 2);
  // Filter and repeat exist under two names, with and without the underscore after tex. Both names
  // share one template instance, so they can't behave differently.
  Function_Add("gpu_set_tex_filter", F_TexSet<kGFilter>, 1);
  Function_Add("gpu_set_tex_filter_ext", F_TexSetExt<kGFilter>, 2);
  Function_Add("gpu_set_tex_repeat", F_TexSet<kGRepeat>, 1);
  Function_Add("gpu_set_tex_repeat_ext", F_TexSetExt<kGRepeat>, 2);
  Function_Add("gpu_set_tex_mip_filter", F_TexSet<kGMipFilter>, 1);
  // The _ext forms take the stage first, hence two arguments here and one for the matching
  // getters.
  Function_Add("gpu_set_tex_mip_filter_ext", F_TexSetExt<kGMipFilter>, 2);
  Function_Add("gpu_set_tex_mip_bias", F_TexSet<kGMipBias>, 1);
  Function_Add("gpu_set_tex_mip_bias_ext", F_TexSetExt<kGMipBias>, 2);
  Function_Add("gpu_set_tex_min_mip", F_TexSet<kGMinMip>, 1);
  Function_Add("gpu_set_tex_min_mip_ext", F_TexSetExt<kGMinMip>, 2);
  Function_Add("gpu_set_tex_max_mip", F_TexSet<kGMaxMip>, 1);
  Function_Add("gpu_set_tex_max_mip_ext", F_TexSetExt<kGMaxMip>, 2);
  Function_Add("gpu_set_tex_max_aniso", F_TexSet<kGMaxAniso>, 1);
  Function_Add("gpu_set_tex_max_aniso_ext", F_TexSetExt<kGMaxAniso>, 2);
  Function_Add("gpu_set_tex_mip_enable", F_TexSet<kGMipEnable>, 1);
  Function_Add("gpu_set_tex_mip_enable_ext", F_TexSetExt<kGMipEnable>, 2);
  Function_Add("gpu_get_blendenable", F_GetBlendEnable, 0);
  Function_Add("gpu_get_depth", F_GetDepth, 0);
  Function_Add("gpu_get_ztestenable", F_GetZTestEnable, 0);
  Function_Add("gpu_get_zfunc", F_GetZFunc, 0);
  Function_Add("gpu_get_zwriteenable", F_GetZWriteEnable, 0);
  Function_Add("gpu_get_fog", F_GetFog, 0);
  Function_Add("gpu_get_cullmode", F_GetCullMode, 0);
  Function_Add("gpu_get_blendmode", F_GetBlendMode, 0);
  Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0);
  Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0);
  Function_Add("gpu_get_blendmode_src", F_GetBlendSrc, 0);
  Function_Add("gpu_get_blendmode_dest", F_GetBlendDest, 0);
  Function_Add("gpu_get_blendmode_srcalpha", F_GetBlendSrcAlpha, 0);
  Function_Add("gpu_get_blendmode_destalpha", F_GetBlendDestAlpha, 0);
  // As with the setters, both spellings share one function.
  Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0);
  Function_Add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0);
  Function_Add("gpu_get_alphatestenable", F_GetAlphaTestEnable, 0);
  Function_Add("gpu_get_alphatestref", F_GetAlphaTestRef, 0);
  Function_Add("gpu_get_texfilter", F_TexGet<kGFilter>, 0);
  Function_Add("gpu_get_texfilter_ext", F_TexGetExt<kGFilter>, 1);
  Function_Add("gpu_get_texrepeat", F_TexGet<kGRepeat>, 0);
  Function_Add("gpu_get_texrepeat_ext", F_TexGetExt<kGRepeat>, 1);
  Function_Add("gpu_get_tex_filter", F_TexGet<kGFilter>, 0);
  Function_Add("gpu_get_tex_filter_ext", F_TexGetExt<kGFilter>, 1);
  Function_Add("gpu_get_tex_repeat", F_TexGet<kGRepeat>, 0);
  Function_Add("gpu_get_tex_repeat_ext", F_TexGetExt<kGRepeat>, 1);
  Function_Add("gpu_get_tex_mip_filter", F_TexGet<kGMipFilter>, 0);
  Function_Add("gpu_get_tex_mip_filter_ext", F_TexGetExt<kGMipFilter>, 1);
  Function_Add("gpu_get_tex_mip_bias", F_TexGet<kGMipBias>, 0);
  Function_Add("gpu_get_tex_mip_bias_ext", F_TexGetExt<kGMipBias>, 1);
  Function_Add("gpu_get_tex_min_mip", F_TexGet<kGMinMip>, 0);
  Function_Add("gpu_get_tex_min_mip_ext", F_TexGetExt<kGMinMip>, 1);
  Function_Add("gpu_get_tex_max_mip", F_TexGet<kGMaxMip>, 0);
  Function_Add("gpu_get_tex_max_mip_ext", F_TexGetExt<kGMaxMip>, 1);
  Function_Add("gpu_get_tex_max_aniso", F_TexGet<kGMaxAniso>, 0);
  Function_Add("gpu_get_tex_max_aniso_ext", F_TexGetExt<kGMaxAniso>, 1);
  Function_Add("gpu_get_tex_mip_enable", F_TexGet<kGMipEnable>, 0);
  Function_Add("gpu_get_tex_mip_enable_ext", F_TexGetExt<kGMipEnable>, 1);
  // The stack pair works on the manager's own saved entries, while the two functions after it go
  // through a map that the script can keep and change.
  Function_Add("gpu_push_state", F_PushState, 0);
  Function_Add("gpu_pop_state", F_PopState, 0);
  Function_Add("gpu_get_state", F_GetState, 0);
  Function_Add("gpu_set_state", F_SetState, 1);
}
