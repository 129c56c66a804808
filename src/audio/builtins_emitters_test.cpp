#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "audio/AudioEmitter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioTestEngine.h"
#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "library/CDS_Map.h"
#include "library/DS_Registry.h"
#include "runtime/ArgGet.h"
#include "runtime/GarbageCollector.h"
#include "runtime/StringArena.h"
#include "runtime/ValueTestUtil.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

using namespace valuetest;

namespace {

class EmitterBuiltins : public AudioEngineFixture {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      InitEmitterFunctions();
      return true;
    }();
    (void)registered;
    AudioEngineFixture::SetUp();
    RuntimeError_SetSink(CaptureError);
    Errors().clear();
    m_sound = AddConstant(1000, 48000);
  }
  void TearDown() override {
    for (RValue& v : m_held) RValue_Destroy(&v);
    m_held.clear();
    RuntimeError_SetSink(nullptr);
    AudioEngineFixture::TearDown();
    Audio_SetDefaultListenerMask(1);
    StringArena_Shutdown();
    GC_Shutdown();
    ReleaseTexts();
  }

  const RValue& Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    RValue& result = m_held.emplace_back();
    RValue_SetUndefined(&result);
    EXPECT_GE(index, 0) << name;
    if (index < 0) return result;
    const char* previous = ArgGet_SetCurrentName(name);
    Function_Entry(index)->function(result, nullptr, nullptr, int(args.size()), args.data());
    ArgGet_SetCurrentName(previous);
    return result;
  }
  double Num(const char* name, std::vector<RValue> args) {
    const RValue& r = Call(name, std::move(args));
    return RValue_GetKind(&r) == VALUE_INT32 ? double(r.m_i32) : r.m_real;
  }
  int32_t PlayOn(int32_t emitter) {
    AudioPlayRequest r;
    r.kind = 2;
    r.soundId = m_sound;
    r.emitter = emitter;
    return ZQAL_Play(r);
  }
  static double MapReal(int32_t map, const char* key) {
    RValue k;
    RValue_ConstructString(&k, key);
    const DsMapEntry* entry = DsMap_Get(map)->Find(&k);
    RValue_Destroy(&k);
    return entry ? entry->m_value.m_real : -999.0;
  }

  int32_t m_sound = -1;
  std::deque<RValue> m_held;
};

TEST_F(EmitterBuiltins, FreedSlotIsReusedWithEveryFieldBackAtItsDefault) {
  const int32_t e = int32_t(Num("audio_emitter_create", {}));
  EXPECT_EQ(e, 0);
  Call("audio_emitter_position", {Real(e), Real(1), Real(2), Real(3)});
  Call("audio_emitter_velocity", {Real(e), Real(4), Real(5), Real(6)});
  Call("audio_emitter_gain", {Real(e), Real(-2)});
  Call("audio_emitter_pitch", {Real(e), Real(1.5)});
  Call("audio_emitter_falloff", {Real(e), Real(5), Real(50), Real(2)});
  Call("audio_emitter_set_listener_mask", {Real(e), Real(4)});
  EXPECT_EQ(Num("audio_emitter_get_y", {Real(e)}), 2);
  EXPECT_EQ(Num("audio_emitter_get_vz", {Real(e)}), 6);
  EXPECT_EQ(Num("audio_emitter_get_gain", {Real(e)}), 0);  // clamped below at 0
  EXPECT_EQ(Num("audio_emitter_get_pitch", {Real(e)}), 1.5);
  EXPECT_EQ(Num("audio_emitter_get_listener_mask", {Real(e)}), 4);
  EXPECT_EQ(Num("audio_emitter_create", {}), 1);

  Call("audio_emitter_free", {Real(e)});
  EXPECT_EQ(RValue_GetKind(&Call("audio_emitter_exists", {Real(e)})), VALUE_BOOL);
  EXPECT_EQ(Num("audio_emitter_exists", {Real(e)}), 0);
  EXPECT_TRUE(Errors().empty());
  Num("audio_emitter_get_pitch", {Real(e)});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Audio emitter with index 0 does not exist!\n");

  Call("audio_set_listener_mask", {Real(6)});
  EXPECT_EQ(Num("audio_get_listener_mask", {}), 6);
  EXPECT_EQ(Num("audio_emitter_create", {}), 0);
  EXPECT_EQ(Num("audio_emitter_get_x", {Real(e)}), 0);
  EXPECT_EQ(Num("audio_emitter_get_vx", {Real(e)}), 0);
  EXPECT_EQ(Num("audio_emitter_get_gain", {Real(e)}), 1);
  EXPECT_EQ(Num("audio_emitter_get_pitch", {Real(e)}), 1);
  EXPECT_EQ(Num("audio_emitter_get_listener_mask", {Real(e)}), 6);
  float ref = 0, max = 0, factor = 0;
  const int32_t v = PlayOn(e);
  ASSERT_GT(v, 0);
  const int32_t source = AudioEngine_SourceId(Audio_GetVoice(v)->sourceIndex);
  alGetSourcef(source, AL_REFERENCE_DISTANCE, &ref);
  alGetSourcef(source, AL_MAX_DISTANCE, &max);
  alGetSourcef(source, AL_ROLLOFF_FACTOR, &factor);
  EXPECT_EQ(ref, 100.0f);
  EXPECT_EQ(max, 100000.0f);
  EXPECT_EQ(factor, 1.0f);
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(EmitterBuiltins, EmitterSettingsReachItsVoicesAndFreeingSoftStopsThem) {
  const int32_t e = ZQAL_EmitterCreate();
  EXPECT_EQ(PlayOn(7), -1);  // no emitter there
  const int32_t v = PlayOn(e);
  ASSERT_GT(v, 0);
  EXPECT_EQ(ZQAL_EmitterSetGain(e, 0.5f), 0);
  EXPECT_FLOAT_EQ(AudioEngine_EffectiveGain(Audio_GetVoice(v)), 0.5f);
  EXPECT_EQ(ZQAL_EmitterSetPitch(e, 2.0f), 0);
  EXPECT_FLOAT_EQ(AudioEngine_EffectivePitch(Audio_GetVoice(v)), 2.0f);
  EXPECT_EQ(ZQAL_EmitterSetListenerMask(e, 2), 0);
  EXPECT_EQ(ZQAL_GetVoiceListenerMask(v), 2);
  ZQAL_EmitterSetPosition(e, 10, 20, 30);
  Tick();
  ASSERT_NE(Audio_GetVoice(v), nullptr);
  EXPECT_EQ(ZQAL_EmitterFree(e), 0);
  EXPECT_EQ(Audio_GetVoice(v), nullptr);  // stopping
  EXPECT_EQ(ZQAL_EmitterFree(e), kEmitterMissing);
  EXPECT_EQ(ZQAL_EmitterSetGain(-1, 1.0f), kEmitterMissing);
}

TEST_F(EmitterBuiltins, OnlyListenerZeroExists) {
  Call("audio_listener_set_position", {Real(1), Real(10), Real(0), Real(0)});
  Call("audio_listener_position", {Real(3), Real(4), Real(5)});
  Call("audio_listener_set_velocity", {Real(0), Real(7), Real(8), Real(9)});
  Call("audio_listener_orientation", {Real(1), Real(0), Real(0), Real(0), Real(0), Real(1)});
  EXPECT_EQ(Num("audio_listener_get_data", {Real(1)}), -1);
  const int32_t data = int32_t(Num("audio_listener_get_data", {Real(0)}));
  ASSERT_GE(data, 0);
  EXPECT_EQ(MapReal(data, "x"), 3);
  EXPECT_EQ(MapReal(data, "z"), 5);
  EXPECT_EQ(MapReal(data, "vy"), 8);
  EXPECT_EQ(MapReal(data, "lookat_x"), 1);
  EXPECT_EQ(MapReal(data, "up_z"), 1);
  EXPECT_TRUE(Audio_Listener().changed);
  Tick();
  EXPECT_FALSE(Audio_Listener().changed);

  EXPECT_EQ(Num("audio_get_listener_info", {Real(1)}), -1);
  const int32_t info = int32_t(Num("audio_get_listener_info", {Real(0)}));
  ASSERT_GE(info, 0);
  RValue key;
  RValue_ConstructString(&key, "name");
  const DsMapEntry* name = DsMap_Get(info)->Find(&key);
  RValue_Destroy(&key);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(ArgGetString(&name->m_value, 0), "default");
  EXPECT_EQ(MapReal(info, "mask"), 1);
  EXPECT_EQ(MapReal(info, "index"), 0);
  EXPECT_EQ(Num("audio_get_listener_count", {}), 1);

  Call("audio_master_gain", {Real(-1)});
  EXPECT_EQ(Num("audio_get_master_gain", {Real(0)}), 0);
  Call("audio_set_master_gain", {Real(0), Real(0.25)});
  Call("audio_set_master_gain", {Real(2), Real(0.75)});
  EXPECT_EQ(Num("audio_get_master_gain", {Real(0)}), 0.25);
  EXPECT_EQ(Num("audio_get_master_gain", {Real(2)}), 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EmitterBuiltins, FalloffModelsMapToTheLibraryConstants) {
  Call("audio_falloff_set_model", {Real(4)});
  EXPECT_EQ(ZQAL_GetFalloffConstant(), AL_LINEAR_DISTANCE_CLAMPED);
  testing::internal::CaptureStdout();
  Call("audio_falloff_set_model", {Real(9)});
  EXPECT_EQ(ZQAL_GetFalloffConstant(), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
  EXPECT_NE(out.find("Audio falloff is an unknown model\n"), std::string::npos);
  EXPECT_TRUE(Errors().empty());
  Call("audio_falloff_set_model", {Real(0)});
}

TEST_F(EmitterBuiltins, EmittersRouteToBusesAndBackToMain) {
  const int32_t a = ZQAL_EmitterCreate(), b = ZQAL_EmitterCreate(), c = ZQAL_EmitterCreate();
  const int32_t bus = ZQAL_BusCreate();
  ASSERT_GT(bus, 0);
  int32_t id = -1;
  EXPECT_EQ(ZQAL_EmitterGetBus(a, id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(ZQAL_BusGetEmitterCount(bus), 0);
  EXPECT_EQ(ZQAL_EmitterSetBus(c, bus), 0);
  EXPECT_EQ(ZQAL_EmitterSetBus(a, bus), 0);
  EXPECT_EQ(ZQAL_EmitterSetBus(b, 999), kEmitterMissing);
  ZQAL_EmitterGetBus(a, id);
  EXPECT_EQ(id, bus);
  int32_t list[4] = {};
  ASSERT_EQ(ZQAL_BusGetEmitters(bus, list, 4), 2);
  EXPECT_EQ(list[0], a);  // table order
  EXPECT_EQ(list[1], c);
  ZQAL_BusClearEmitters(bus);
  EXPECT_EQ(ZQAL_BusGetEmitterCount(bus), 0);
  ZQAL_EmitterGetBus(c, id);
  EXPECT_EQ(id, 0);
  ZQAL_EmitterSetBus(b, bus);
  ZQAL_BusFree(bus);
  ZQAL_EmitterGetBus(b, id);
  EXPECT_EQ(id, 0);
}

}  // namespace
