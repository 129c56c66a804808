// The render-state manager without a device: dirty tracking, flush order, defaults, the
// state stack and its messages, the blend-mode helpers, the device state block, and the
// gpu_* built-ins with their argument checks and the state map.
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsLog.h"
#include "graphics/state/RenderState.h"
#include "graphics/vertex/Primitives2D.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace RenderState_test {

namespace {

using Handed = std::tuple<int, int, uint32_t>;  // stage (-1 render), index, value

// The observer and sink lambdas below capture nothing, so what they record has to live in these
// namespace-level variables. They outlast a single test, which is why SetUp clears them.
std::vector<Handed> g_handed;
std::vector<std::string> g_errors;
// Console lines are joined into one string, unlike the errors. A test that compares the whole
// string therefore also proves that no second line was written, unless it clears the text in
// between.
std::string g_log;

// Each test starts from reset render and draw state with empty records, and works on the same
// manager that the built-ins use. A state can therefore be set through one route and checked
// through the other.
class RenderStateTest : public ::testing::Test {
 protected:
  // The two resets run before the records are cleared and the observer is attached, so nothing
  // they hand on or report can show up in a test's expectations.
  void SetUp() override {
    RenderState_Reset();
    Draw_ResetState();
    g_handed.clear();
    g_errors.clear();
    g_log.clear();
    RenderState_SetFlushObserver([](int s, int i, uint32_t v) { g_handed.emplace_back(s, i, v); });
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
    Graphics_SetLogSink([](const char* t) { g_log += t; });
    // SetUp runs once per test, but a function-local static is initialised once per process. The
    // built-ins are therefore added to the function table a single time, however many tests run.
    static const bool registered = [] {
      Builtins_Register_GpuStates();
      return true;
    }();
    (void)registered;
  }
  // The observer and sinks are detached first, so the closing resets aren't recorded.
  void TearDown() override {
    RenderState_SetFlushObserver(nullptr);
    RuntimeError_SetSink(nullptr);
    Graphics_SetLogSink(nullptr);
    RenderState_Reset();
    Draw_ResetState();
  }

  static RenderStateManager& M() { return RenderStates(); }

  // A real argument, or an array of reals.
  struct Arg {
    // This constructor is implicit on purpose: {1, 0, 1} as an argument list becomes three real
    // arguments. Braces on Arg itself pick the list constructor instead, so Arg{5} is an array of
    // one element, while Arg(5.0) and a plain 5 are reals.
    Arg(double d) : reals{d}, isArray(false) {}  // NOLINT: tests read better with plain numbers
    Arg(std::initializer_list<double> a) : reals(a), isArray(true) {}
    std::vector<double> reals;
    bool isArray;
  };

  // Runs a built-in the way a script call would reach it: the name is looked up in the function
  // table, the routine is fetched by index, and the arguments are passed as an RValue array. A
  // wrong or missing registration therefore fails here too. The argument count recorded in the
  // table is read but not compared, so tests can pass wrong counts on purpose.
  static RValue Call(const char* name, std::vector<Arg> args = {}) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    const char* n = nullptr;
    TRoutine f = nullptr;
    int32_t count = 0;
    Function_GetInfo(index, &n, &f, &count);
    std::vector<RValue> a(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      if (!args[i].isArray) {
        RValue_SetReal(&a[i], args[i].reals[0]);
        continue;
      }
      // An array argument is built by hand: element storage from MemAlloc, then the length, and
      // finally the kind, which tells the built-in to read m_pArray rather than m_real.
      RefArray* array = RefArray_Create();
      const size_t len = args[i].reals.size();
      array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * len, __FILE__, __LINE__, false));
      for (size_t j = 0; j < len; ++j) RValue_SetReal(array->m_pElements + j, args[i].reals[j]);
      array->m_length = static_cast<int32_t>(len);
      a[i].m_pArray = array;
      a[i].m_flags = 0;
      a[i].m_kind = VALUE_ARRAY;
    }
    // The result starts as undefined, so a built-in that returns without setting it doesn't look
    // like one that returned a number.
    RValue result;
    RValue_SetUndefined(&result);
    if (f) f(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
    return result;
  }
  // Reads m_real without looking at the kind, so use it just for built-ins that return a number;
  // Reals handles the ones that return an array.
  static double Real(const char* name, std::vector<Arg> args = {}) { return Call(name, std::move(args)).m_real; }
  // Copies the elements out before the result is destroyed, since the array belongs to the result.
  // A result that isn't an array gives an empty vector, which can't equal a non-empty expectation.
  static std::vector<double> Reals(const char* name) {
    RValue r = Call(name);
    std::vector<double> out;
    if (RValue_GetKind(&r) == VALUE_ARRAY)
      for (int i = 0; i < r.m_pArray->m_length; ++i) out.push_back(r.m_pArray->m_pElements[i].m_real);
    RValue_Destroy(&r);
    return out;
  }
  // Gives the newest error, or an empty string when there is none, so comparing it with an
  // expected message fails plainly if nothing was reported.
  static std::string LastError() { return g_errors.empty() ? "" : g_errors.back(); }
};

// Dirtiness is a comparison with the value last applied, not a record that a setter ran. The
// source blend starts at 5, so 2 makes it dirty and 5 makes it clean again.
TEST_F(RenderStateTest, AValueSetAndSetBackSendsNothing) {
  M().SetRenderState(kRsSrcBlend, 2);
  EXPECT_TRUE(M().AnyDirty());
  M().SetRenderState(kRsSrcBlend, 5);
  EXPECT_FALSE(M().AnyDirty());
  // Float states are held as their bit patterns, so setting 1.5 and then 0.0 has to restore the
  // exact starting bits for the state to count as clean.
  M().SetSamplerState(3, kSsMipBias, RenderState_FloatBits(1.5f));
  M().SetSamplerState(3, kSsMipBias, RenderState_FloatBits(0.0f));
  EXPECT_FALSE(M().AnyDirty());
  M().Flush();
  EXPECT_TRUE(g_handed.empty());
  // Blend mode 1 then 0 before a flush leaves all four factors clean.
  Graphics_SetBlendMode(1);
  // Mode 1 writes factor 2 as destination for both colour and alpha. Mode 0 then puts back the
  // starting factors.
  EXPECT_EQ(M().GetRenderState(kRsDestBlend), 2u);
  EXPECT_EQ(M().GetRenderState(kRsDestBlendAlpha), 2u);
  Graphics_SetBlendMode(0);
  EXPECT_FALSE(M().AnyDirty());
  EXPECT_FALSE(RenderState_HasPending());
}

// The four states are set in an order that differs from the flush order: samplers before render
// states, and the higher index first within each group.
TEST_F(RenderStateTest, FlushHandsRenderStatesFirstEachGroupInIndexOrder) {
  M().SetSamplerState(7, kSsMaxAniso, 4);
  M().SetSamplerState(0, kSsAddressU, 0);
  M().SetRenderState(kRsCullMode, 2);
  M().SetRenderState(kRsZTestEnable, 1);
  M().Flush();
  // Stage -1 marks a render state. The literal indices also pin the numbering: depth test is 1 and
  // cull mode is 8 among the render states, while address U is 2 and maximum anisotropy is 8 among
  // the sampler states.
  const std::vector<Handed> want = {{-1, 1, 1}, {-1, 8, 2}, {0, 2, 0}, {7, 8, 4}};
  EXPECT_EQ(g_handed, want);
  EXPECT_FALSE(M().AnyDirty());
  EXPECT_EQ(M().GetAppliedSamplerState(7, kSsMaxAniso), 4u);
  // The device state block holds them in device form.
  EXPECT_TRUE(RenderState_Applied().depthEnable);
  EXPECT_EQ(RenderState_Applied().cullMode, 2);
  EXPECT_EQ(RenderState_Applied().samplers[0].addressU, 0);
  EXPECT_EQ(RenderState_Applied().samplers[7].maxAniso, 4);
}

// ResetFrame sends values even though none of them is dirty, which a plain Flush wouldn't do. That
// gives 36 render states and 8 stages of 10 sampler states, 116 calls in all.
TEST_F(RenderStateTest, ResetFrameHandsEveryValueOnceRenderStatesFirst) {
  M().ResetFrame();
  ASSERT_EQ(g_handed.size(), 36u + 80u);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(g_handed[i], Handed(-1, i, M().GetRenderState(i)));
  // Sampler states follow stage by stage. Entry 36 + 23, for example, must be stage 2, state 3.
  for (int j = 0; j < 80; ++j) {
    EXPECT_EQ(std::get<0>(g_handed[36 + j]), j / 10);
    EXPECT_EQ(std::get<1>(g_handed[36 + j]), j % 10);
  }
  EXPECT_FALSE(M().AnyDirty());
}

// The indices sit just outside the ranges: 36 and -1 for render states, 8 for the stage, 10 and -1
// for the sampler state. A write must not make anything dirty, and a read gives 0.
TEST_F(RenderStateTest, OutOfRangeIndicesAreIgnoredAndReadAsZero) {
  M().SetRenderState(36, 7);
  M().SetRenderState(-1, 7);
  M().SetSamplerState(8, 0, 7);
  M().SetSamplerState(0, 10, 7);
  EXPECT_FALSE(M().AnyDirty());
  EXPECT_EQ(M().GetRenderState(36), 0u);
  EXPECT_EQ(M().GetSamplerState(8, 0), 0u);
  EXPECT_EQ(M().GetSamplerState(0, -1), 0u);
  EXPECT_EQ(M().GetAppliedSamplerState(0, 10), 0u);
}

TEST_F(RenderStateTest, DefaultsMatchTheTables) {
  EXPECT_EQ(M().GetRenderState(kRsZFunc), 4u);
  EXPECT_EQ(M().GetRenderState(kRsColourWriteEnable), 15u);
  EXPECT_EQ(M().GetRenderState(kRsStencilReadMask), 0xFFFFFFFFu);
  EXPECT_EQ(M().GetRenderState(kRsStencilFunc), 8u);
  // The fog end and maximum mip are stored as float bits, so they are decoded before being
  // compared; the raw integer for 1.0f isn't 1.
  EXPECT_EQ(RenderState_BitsFloat(M().GetRenderState(kRsFogEnd)), 1.0f);
  EXPECT_EQ(M().GetSamplerState(5, kSsMaxAniso), 16u);
  EXPECT_EQ(RenderState_BitsFloat(M().GetSamplerState(5, kSsMaxMip)), 16.0f);
  EXPECT_EQ(M().GetSamplerState(0, kSsMipEnable), 2u);
  EXPECT_TRUE(Graphics_GetInterpolation());
  // Interpolation is a setting for all eight stages at once, so switching it off has to show in
  // each stage's filter.
  Graphics_SetInterpolation(false);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(M().GetSamplerState(s, kSsMinFilter), 0u);
  EXPECT_FALSE(Graphics_GetInterpolation());
  // SetDefaults marks everything dirty.
  M().SetDefaults();
  EXPECT_TRUE(M().AnyDirty());
}

// Every push saves a different alpha reference, 1 to 31, so each pop shows exactly which entry it
// restored.
TEST_F(RenderStateTest, ThirtyOnePushesFitAndTheThirtySecondIsRefused) {
  for (int i = 1; i <= 31; ++i) {
    M().SetRenderState(kRsAlphaRef, static_cast<uint32_t>(i));
    M().PushStates();
  }
  EXPECT_EQ(M().StackDepth(), 31);
  EXPECT_TRUE(g_log.empty());
  // The refused push leaves 32 as the live value but saves it nowhere. The top entry is still 31,
  // so the next pop goes back to 31 and the value 32 is lost.
  M().SetRenderState(kRsAlphaRef, 32);
  M().PushStates();
  EXPECT_EQ(g_log, "GPU state stack has run out of space\n");
  EXPECT_EQ(M().StackDepth(), 31);
  EXPECT_EQ(M().PeekPrevState(kRsAlphaRef), 31u);
  M().PopStates(false);
  EXPECT_EQ(M().GetRenderState(kRsAlphaRef), 31u);
  // The pop above already took entry 31, so 30 more bring the depth to 0.
  for (int i = 30; i >= 1; --i) {
    M().PopStates(false);
    EXPECT_EQ(M().GetRenderState(kRsAlphaRef), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(M().StackDepth(), 0);
}

// Popping entry 0 doesn't wipe it. With the depth already at 0, another pop logs a line and
// applies that old entry again, which turns address V from 1 back to 0.
TEST_F(RenderStateTest, PopOnAnEmptyStackReappliesTheBottomEntry) {
  M().SetSamplerState(2, kSsAddressV, 0);
  M().PushStates();
  M().PopStates(false);
  M().SetSamplerState(2, kSsAddressV, 1);
  EXPECT_EQ(M().PeekPrevState(1), 0u);
  EXPECT_EQ(g_log, "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
  // Cleared so that the pop's message is compared alone; the sink appends, and the peek has
  // already logged its own line.
  g_log.clear();
  M().PopStates(false);
  EXPECT_EQ(g_log, "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(M().StackDepth(), 0);
  EXPECT_EQ(M().GetSamplerState(2, kSsAddressV), 0u);
}

TEST_F(RenderStateTest, DeviceBlockComputesBooleansAndMasks) {
  // The manager keeps raw integers, and the device block reduces them: any non-zero blend enable
  // becomes true, the colour mask keeps its low four bits (0x1D gives 0xD), and the stencil mask
  // keeps its low byte (0x1234 gives 0x34).
  M().SetRenderState(kRsBlendEnable, 7);
  M().SetRenderState(kRsColourWriteEnable, 0x1Du);
  M().SetRenderState(kRsStencilWriteMask, 0x1234u);
  M().SetRenderState(kRsSepAlphaEnable, 1);  // held, never applied
  // The serial is read before the flush so that the test can tell the applied block was changed by
  // it.
  const uint64_t before = RenderState_AppliedSerial();
  RenderState_Flush();
  EXPECT_NE(RenderState_AppliedSerial(), before);
  EXPECT_TRUE(RenderState_Applied().blendEnable);
  EXPECT_EQ(RenderState_Applied().colourWriteMask, 0xDu);
  EXPECT_EQ(RenderState_Applied().stencilWriteMask, 0x34u);
}

// Older-rules games switch depth writes with the depth test; newer ones keep them apart.
TEST_F(RenderStateTest, OlderRulesDepthTestAlsoSetsDepthWrite) {
  // Depth writes are first set to the opposite of the depth test. Under the older rules the test
  // switch overrides them, so turning the test on gives writes on, and off gives off. Under the
  // newer rules the value written explicitly stays.
  for (const bool older : {false, true}) {
    GR_D3D_SetDepthTestAlsoWrites(older);
    GR_D3D_SetRenderState(kRsZWriteEnable, 0);
    GR_D3D_SetRenderState(kRsZTestEnable, 1);
    EXPECT_TRUE(RenderState_Applied().depthEnable);
    EXPECT_EQ(RenderState_Applied().depthWrite, older);
    GR_D3D_SetRenderState(kRsZWriteEnable, 1);
    GR_D3D_SetRenderState(kRsZTestEnable, 0);
    EXPECT_EQ(RenderState_Applied().depthWrite, !older);
  }
  // The loop ends with the older rules on; this turns them off so that the setting doesn't outlast
  // the test.
  GR_D3D_SetDepthTestAlsoWrites(false);
}

// State 0 isn't written, so slot n of the buffer holds state n + 1. The cull mode is therefore
// found at kRsCullMode - 1, and slot 34 holds state 35, whose default is 6.
TEST_F(RenderStateTest, WriteRenderStatesPutsStatesOneToThirtyFiveInABuffer) {
  M().SetRenderState(kRsCullMode, 2);
  IBuffer buffer;  // grows
  EXPECT_EQ(M().WriteRenderStates(&buffer), 35);
  uint32_t values[35];
  std::memcpy(values, buffer.Data(), sizeof(values));
  EXPECT_EQ(values[0], M().GetRenderState(1));
  EXPECT_EQ(values[kRsCullMode - 1], 2u);
  EXPECT_EQ(values[34], 6u);
}

// ---------------------------------------------------------------- built-ins

TEST_F(RenderStateTest, BlendModeBuiltInsMapAndReverse) {
  EXPECT_EQ(Real("gpu_set_blendmode", {1}), -1.0);
  EXPECT_EQ(Real("gpu_get_blendmode"), 1.0);
  // Factors for each mode. Mode 9 isn't known and falls back to the factors of mode 0, so it also
  // reads back as 0.
  const struct {
    int mode;
    uint32_t src, dest;
  } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {9, 5, 6}};
  for (const auto& c : cases) {
    Call("gpu_set_blendmode", {static_cast<double>(c.mode)});
    EXPECT_EQ(M().GetRenderState(kRsSrcBlend), c.src) << c.mode;
    EXPECT_EQ(M().GetRenderState(kRsDestBlendAlpha), c.dest) << c.mode;
    EXPECT_EQ(Real("gpu_get_blendmode"), c.mode == 9 ? 0 : c.mode);
  }
  // Colour uses 5 and 2 but alpha uses 5 and 4. No single mode describes such a mix, so
  // gpu_get_blendmode answers -1.
  Call("gpu_set_blendmode_ext_sepalpha", {5, 2, 5, 4});
  EXPECT_EQ(Real("gpu_get_blendmode"), -1.0);
  EXPECT_EQ(M().GetRenderState(kRsSepAlphaEnable), 1u);
  EXPECT_EQ(Reals("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{5, 2, 5, 4}));
  EXPECT_EQ(Real("gpu_get_blendmode_srcalpha"), 5.0);
  EXPECT_EQ(Real("gpu_get_blendmode_destalpha"), 4.0);
  // An array of three is accepted and uses its first two.
  Call("gpu_set_blendmode_ext", {Arg{5, 6, 7}});
  EXPECT_EQ(Reals("gpu_get_blendmode_ext"), (std::vector<double>{5, 6}));
  // The two-factor form copies the colour factors to alpha and switches separate alpha off again,
  // undoing the call above.
  EXPECT_EQ(M().GetRenderState(kRsSrcBlendAlpha), 5u);
  EXPECT_EQ(M().GetRenderState(kRsSepAlphaEnable), 0u);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(RenderStateTest, ArrayFormsAndTheirMessages) {
  // Any non-zero value turns a channel on, so 5 counts like 1 and the mask is 1 + 4 + 8 = 13.
  // Reading it back gives 1, not 5.
  Call("gpu_set_colourwriteenable", {1, 0, 1, 5});
  EXPECT_EQ(M().GetRenderState(kRsColourWriteEnable), 13u);
  EXPECT_EQ(Reals("gpu_get_colorwriteenable"), (std::vector<double>{1, 0, 1, 1}));
  Call("gpu_set_colorwriteenable", {Arg{0, 1, 0, 0}});
  EXPECT_EQ(M().GetRenderState(kRsColourWriteEnable), 2u);
  // Three kinds of bad call: a wrong count, an array of a refused length, and a single argument
  // that isn't an array. The last one gets the array message, not the count message.
  const struct {
    const char* name;
    std::vector<Arg> args;
    const char* message;
  } bad[] = {
      {"gpu_set_blendmode_ext", {1, 2, 3}, "gpu_set_blendmode_ext() - should be passed two parameters"},
      {"gpu_set_blendmode_ext", {Arg{5}}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
      {"gpu_set_blendmode_ext", {4}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
      {"gpu_set_blendmode_ext_sepalpha", {1, 2}, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"},
      {"gpu_set_blendmode_ext_sepalpha", {Arg{1, 2, 3, 4, 5}},
       "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
      {"gpu_set_colorwriteenable", {Arg{1, 1, 1}}, "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
      {"gpu_set_colourwriteenable", {}, "gpu_set_colourwriteenable() - should be passed four parameters"},
      {"gpu_set_fog", {1, 2}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_fog", {Arg{1, 2}}, "gpu_set_fog() - invalid array (must be 4 values)"},
  };
  for (const auto& c : bad) {
    // Cleared for every row, so a call that reports nothing can't pass on the message left by the
    // row before.
    g_errors.clear();
    EXPECT_EQ(Real(c.name, c.args), -1.0) << c.name;
    EXPECT_EQ(LastError(), c.message);
  }
  // The values from before the bad calls must still be there, which shows that a refused call
  // stores nothing.
  EXPECT_EQ(M().GetRenderState(kRsColourWriteEnable), 2u);
  EXPECT_EQ(M().GetRenderState(kRsSrcBlend), 5u);
  EXPECT_EQ(M().GetRenderState(kRsFogEnable), 0u);
}

// The stored colour gets 0xFF in its top byte. The second call passes new values with enable 0, so
// just the switch changes and the old colour and range remain readable.
TEST_F(RenderStateTest, FogSetsColourAndRangeOnlyWhenEnabled) {
  Call("gpu_set_fog", {1, 0x123456, 10, 20});
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{1, 0xFF123456u, 10, 20}));
  Call("gpu_set_fog", {Arg{0, 0xFF, 10, 100}});
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{0, 0xFF123456u, 10, 20}));
}

TEST_F(RenderStateTest, SingleValueBuiltInsStoreAndRead) {
  // Stored and read values are listed apart because they can differ: ztestenable keeps the 3 it
  // was given, but its getter answers 1.
  const struct {
    const char* set;
    const char* get;
    double value, stored, read;
    int index;
  } cases[] = {
      {"gpu_set_blendenable", "gpu_get_blendenable", 0, 0, 0, kRsBlendEnable},
      {"gpu_set_ztestenable", "gpu_get_ztestenable", 3, 3, 1, kRsZTestEnable},
      {"gpu_set_zwriteenable", "gpu_get_zwriteenable", 0, 0, 0, kRsZWriteEnable},
      {"gpu_set_zfunc", "gpu_get_zfunc", 7, 7, 7, kRsZFunc},
      {"gpu_set_cullmode", "gpu_get_cullmode", 2, 2, 2, kRsCullMode},
      {"gpu_set_alphatestenable", "gpu_get_alphatestenable", 1, 1, 1, kRsAlphaTestEnable},
      {"gpu_set_alphatestref", "gpu_get_alphatestref", 200, 200, 200, kRsAlphaRef},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real(c.set, {c.value}), -1.0) << c.set;
    EXPECT_EQ(M().GetRenderState(c.index), c.stored) << c.set;
    EXPECT_EQ(Real(c.get), c.read) << c.get;
  }
  // Depth is kept in the drawing code as a float. -250.5 has an exact float form, so the
  // comparison needs no tolerance.
  Call("gpu_set_depth", {-250.5});
  EXPECT_EQ(Real("gpu_get_depth"), -250.5);
  EXPECT_EQ(Draw_GetDepth(), -250.5f);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(RenderStateTest, WrongArgumentCountsReportTheirTextsAndChangeNothing) {
  const struct {
    const char* name;
    int argc;
    const char* message;
  } cases[] = {
      {"gpu_set_blendenable", 2, "gpu_set_blendenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)"},
      {"gpu_set_ztestenable", 0, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)"},
      {"gpu_set_alphatestref", 0, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
      {"gpu_set_depth", 2, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"},
      {"gpu_set_cullmode", 0, "gpu_set_cullmode() - should be passed a single parameter"},
      {"gpu_set_tex_mip_bias", 0, "gpu_set_texmipbias() - should be passed a single parameter"},
      {"gpu_set_tex_max_aniso_ext", 1, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
      {"gpu_set_texrepeat_ext", 3, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
      {"gpu_get_zfunc", 1, "gpu_get_zfunc() - shouldn't take any arguments"},
      {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_get_tex_max_aniso", 1, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
      {"gpu_get_tex_mip_filter", 1, "gpu_get_texmipfilter() - shouldn't take any arguments"},
      {"gpu_get_tex_filter_ext", 0, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
      {"gpu_get_tex_min_mip_ext", 2, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
      {"gpu_get_tex_max_mip_ext", 0, "gpu_get_texmaxmip_ext() - should take stage index"},
      {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    // Parentheses matter here: Arg(0.0) is a real, while braces would make an array and lead some
    // setters to a different message.
    std::vector<Arg> args(static_cast<size_t>(c.argc), Arg(0.0));
    Call(c.name, args);
    EXPECT_EQ(LastError(), c.message) << c.name;
  }
  M().Flush();
  g_handed.clear();
  EXPECT_FALSE(M().AnyDirty());
  EXPECT_EQ(Draw_GetDepth(), 0.0f);
}

TEST_F(RenderStateTest, TextureBuiltInsWriteAllStagesOrOne) {
  Call("gpu_set_texrepeat", {1});
  for (int s = 0; s < 8; ++s) EXPECT_EQ(M().GetSamplerState(s, kSsAddressV), 0u);
  EXPECT_EQ(Real("gpu_get_tex_repeat"), 1.0);
  // The _ext form changes stage 3 alone; stage 2 keeps its filter, which shows the write didn't
  // spread.
  Call("gpu_set_tex_filter_ext", {3, 0});
  EXPECT_EQ(M().GetSamplerState(3, kSsMinFilter), 0u);
  EXPECT_EQ(M().GetSamplerState(2, kSsMinFilter), 1u);
  EXPECT_EQ(Real("gpu_get_texfilter_ext", {3}), 0.0);
  EXPECT_EQ(Real("gpu_get_texfilter_ext", {2}), 1.0);
  Call("gpu_set_tex_mip_bias_ext", {6, -1.25});
  EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {6}), -1.25);
  Call("gpu_set_tex_min_mip", {2});
  EXPECT_EQ(Real("gpu_get_tex_min_mip_ext", {7}), 2.0);
  Call("gpu_set_tex_mip_filter", {2});
  EXPECT_EQ(Real("gpu_get_tex_mip_filter"), 2.0);
  // Stage 1 is changed, yet the getter without a stage still gives 2, because it reads stage 0.
  Call("gpu_set_tex_mip_enable_ext", {1, 1});
  EXPECT_EQ(Real("gpu_get_tex_mip_enable_ext", {1}), 1.0);
  EXPECT_EQ(Real("gpu_get_tex_mip_enable"), 2.0);
  // Stages outside 0..7 change nothing and leave the presets, without a message.
  M().Flush();
  g_handed.clear();
  // The presets differ by group: the filter getter gives 0 for a bad stage, and the anisotropy
  // getter gives -1.
  EXPECT_EQ(Real("gpu_set_texfilter_ext", {8, 1}), -1.0);
  EXPECT_EQ(Real("gpu_get_texfilter_ext", {-1}), 0.0);
  EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", {9}), -1.0);
  EXPECT_FALSE(M().AnyDirty());
  EXPECT_TRUE(g_errors.empty());
  // Anisotropy 1..16.
  Call("gpu_set_tex_max_aniso", {0});
  EXPECT_EQ(g_log, "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
  Call("gpu_set_tex_max_aniso_ext", {2, 17});
  EXPECT_EQ(Real("gpu_get_tex_max_aniso"), 16.0);
  EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", {2}), 16.0);
  Call("gpu_set_tex_max_aniso", {8});
  EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", {5}), 8.0);
  Call("gpu_set_tex_max_aniso", {16});
  EXPECT_EQ(Real("gpu_get_tex_max_aniso"), 16.0);
  EXPECT_TRUE(g_errors.empty());
}

// The push saves sampler states along with render states, so the pop brings back both the cull
// mode and the maximum mip of stage 4.
TEST_F(RenderStateTest, PushAndPopBuiltIns) {
  Call("gpu_set_cullmode", {1});
  Call("gpu_push_state");
  Call("gpu_set_cullmode", {2});
  Call("gpu_set_tex_max_mip_ext", {4, 3});
  Call("gpu_pop_state");
  EXPECT_EQ(Real("gpu_get_cullmode"), 1.0);
  EXPECT_EQ(Real("gpu_get_tex_max_mip_ext", {4}), 16.0);
  Call("gpu_pop_state");
  EXPECT_EQ(g_log, "Attempting to drop below bottom of GPU state stack\n");
}

TEST_F(RenderStateTest, StateMapReadsDefaultsAndRestoresEveryKey) {
  const int32_t map = static_cast<int32_t>(Real("gpu_get_state"));
  CDS_Map* m = DsMap_Get(map);
  ASSERT_NE(m, nullptr);
  // 18 render-state keys, and ten sampler keys for each of the eight stages: 98 entries.
  EXPECT_EQ(m->Size(), 18 + 8 * 10);
  auto value = [&](const char* key) {
    RValue k;
    RValue_SetString(&k, key);
    DsMapEntry* e = m->Find(&k);
    RValue_Destroy(&k);
    // A missing key gives a number that none of the checks below expects, so it fails the
    // comparison instead of passing as 0.
    return e ? e->m_value.m_real : -12345.0;
  };
  EXPECT_EQ(value("zfunc"), 4.0);
  EXPECT_EQ(value("colorwriteenable"), 15.0);
  EXPECT_EQ(value("maxaniso0"), 16.0);
  EXPECT_EQ(value("maxmip7"), 16.0);
  EXPECT_EQ(value("fogend"), 1.0);

  // Change every listed state, then restore from the map.
  uint32_t render[36], sampler[8][10];
  for (int i = 0; i < 36; ++i) render[i] = M().GetRenderState(i);
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 10; ++k) sampler[s][k] = M().GetSamplerState(s, k);
  // The render states that have a key in the map. The others are left alone here, since
  // gpu_set_state couldn't restore them.
  const int listed[] = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18, 24, 33, 34, 35};
  // States 17 and 18, and sampler states 5 to 7, hold float bits. They get fractional values, so a
  // restore that treated them as integers would be noticed.
  for (int i : listed) M().SetRenderState(i, (i == 17 || i == 18) ? RenderState_FloatBits(77.5f) : 3);
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 10; ++k) M().SetSamplerState(s, k, (k >= 5 && k <= 7) ? RenderState_FloatBits(3.25f) : 3);
  Call("gpu_set_state", {static_cast<double>(map)});
  for (int i = 0; i < 36; ++i) EXPECT_EQ(M().GetRenderState(i), render[i]) << i;
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 10; ++k) EXPECT_EQ(M().GetSamplerState(s, k), sampler[s][k]) << s << " " << k;
  // The restored values equal the ones last applied, so nothing is left to send, although every
  // listed state was written twice.
  EXPECT_FALSE(M().AnyDirty());
  EXPECT_TRUE(g_errors.empty());

  // Unknown keys and stages are ignored; bad indices are reported.
  ASSERT_TRUE(m->AddString("nonsense", 1, nullptr));
  ASSERT_TRUE(m->AddString("maxaniso9", 1, nullptr));
  Call("gpu_set_state", {static_cast<double>(map)});
  EXPECT_TRUE(g_errors.empty());
  DsMap_Destroy(map);
  // The map has just been destroyed, so its index no longer finds one, and this time an error is
  // reported.
  Call("gpu_set_state", {static_cast<double>(map)});
  EXPECT_EQ(LastError(), "gpu_set_state() - ds_map index is invalid");
}

}  // namespace

}  // namespace RenderState_test
