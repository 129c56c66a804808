/*
 * Runs the audio built-ins through the script call path against a live engine, then checks the
 * outcome in script results, voices, OpenAL sources and the native bus graph. The fixture
 * registers the built-ins, starts each test with an empty error list and one sound, and offers
 * helpers for calling by name and for reading struct members through their native accessors.
 * Script errors are gathered in Errors(), while messages from the library go to standard output
 * and are captured there. Several tests need Tick() between a change and its check, because ended
 * voices, listener data and collected buses are dealt with on the tick. The last tests shut the
 * engine down and start it again to see what outlives it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "audio/AudioEmitter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioStructs.h"
#include "audio/AudioSystem.h"
#include "audio/AudioBuiltinTestSupport.h"
#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefArray.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "runtime/objects/ZQObject.h"

using namespace valuetest;

namespace {

class EmitterBuiltins : public AudioBuiltinFixture {
 protected:
  void SetUp() override {
    // A function-local static is initialised once per process, so the built-ins are registered by
    // the first test and not again by later ones.
    static const bool registered = [] {
      InitEmitterFunctions();
      return true;
    }();
    (void)registered;
    AudioBuiltinFixture::SetUp();
    // Cleared after the base set-up, so a message raised there or by an earlier test cannot upset
    // the exact counts checked below.
    valuetest::Errors().clear();
    m_sound = AddConstant(1000, 48000);
  }
  // New emitters take the default listener mask, and one test sets it to 6; without this reset
  // that value would leak into the next test.
  void AfterEngineStops() override {
    AudioStructs_Reset();
    Audio_SetDefaultListenerMask(1);
  }

  // Built-ins answer with either an int32 or a real, and this hides the difference. Any other
  // kind, a bool included, is read through m_real.
  double Num(const char* name, std::vector<RValue> args) {
    const RValue& r = Call(name, std::move(args));
    return RValue_GetKind(&r) == VALUE_INT32 ? double(r.m_i32) : r.m_real;
  }
  // Plays through the library directly and returns the voice id, or -1 when the emitter cannot be
  // used.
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
    // The key can go before the entry is read, because the entry belongs to the map. A missing key
    // gives -999, a value no test expects, so the comparison fails instead of passing by chance.
    RValue_Destroy(&k);
    return entry ? entry->m_value.m_real : -999.0;
  }

  // A native member through its accessor, as a script's member access runs it.
  static constexpr int64_t kWhole = 0x80000000;
  RValue Member(ZQObjectBase* o, const char* name, int64_t index = kWhole) {
    ScriptFunction getter = Accessor(o, name, 1);
    // The result stays in the fixture's m_held and callers get a copy of it, so tests do not
    // destroy what they are handed.
    RValue& result = m_held.emplace_back();
    RValue_SetUndefined(&result);
    PropertyObject_Call(getter, o, index, nullptr, &result);
    return result;
  }
  void SetMember(ZQObjectBase* o, const char* name, const RValue& value, int64_t index = kWhole) {
    RValue result;
    RValue_SetUndefined(&result);
    PropertyObject_Call(Accessor(o, name, 2), o, index, &value, &result);
    RValue_Destroy(&result);
  }
  // Finds the member's slot on the prototype and takes one of its two functions: part 1 is the
  // getter, part 2 the setter.
  static ScriptFunction Accessor(ZQObjectBase* o, const char* name, int part) {
    const RValue* slot = o->m_pPrototype->FindSlotByName(name);
    EXPECT_NE(slot, nullptr) << name;
    return slot ? reinterpret_cast<ScriptFunction>(slot->m_pObj->m_pSlots[part].m_ptr) : nullptr;
  }
  // Fits members stored as reals. An effect's "type" is an int32 and has to be read with Member.
  double Read(ZQObjectBase* o, const char* name) { return Member(o, name).m_real; }
  static RValue ObjectValue(ZQObjectBase* o) {
    RValue v;
    v.m_pObj = o;
    v.m_flags = 0;
    v.m_kind = VALUE_OBJECT;
    return v;
  }
  // Null for any other kind, so a test can assert on the pointer instead of checking the kind
  // first.
  ZQObjectBase* Obj(const RValue& v) { return RValue_GetKind(&v) == VALUE_OBJECT ? v.m_pObj : nullptr; }
  ZQObjectBase* Effect(int kind) { return Obj(Call("audio_effect_create", {Real(kind)})); }

  int32_t m_sound = -1;
};

// Moves every setting away from its default, frees the emitter, and creates again to show that the
// reused slot carries nothing over.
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
  // Slot 0 is still taken, so the second emitter gets index 1.
  EXPECT_EQ(Num("audio_emitter_create", {}), 1);

  Call("audio_emitter_free", {Real(e)});
  EXPECT_EQ(RValue_GetKind(&Call("audio_emitter_exists", {Real(e)})), VALUE_BOOL);
  // Asking whether a freed emitter exists is not an error; reading its pitch, just below, is.
  EXPECT_EQ(Num("audio_emitter_exists", {Real(e)}), 0);
  EXPECT_TRUE(Errors().empty());
  Num("audio_emitter_get_pitch", {Real(e)});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Audio emitter with index 0 does not exist!\n");

  // Set before the slot is reused, to show that a new emitter takes the default mask of that
  // moment: 6, neither the old 4 nor 1.
  Call("audio_set_listener_mask", {Real(6)});
  EXPECT_EQ(Num("audio_get_listener_mask", {}), 6);
  EXPECT_EQ(Num("audio_emitter_create", {}), 0);
  EXPECT_EQ(Num("audio_emitter_get_x", {Real(e)}), 0);
  EXPECT_EQ(Num("audio_emitter_get_vx", {Real(e)}), 0);
  EXPECT_EQ(Num("audio_emitter_get_gain", {Real(e)}), 1);
  EXPECT_EQ(Num("audio_emitter_get_pitch", {Real(e)}), 1);
  EXPECT_EQ(Num("audio_emitter_get_listener_mask", {Real(e)}), 6);
  // No built-in reads the falloff back, so it is checked on the OpenAL source of a voice playing
  // on the emitter. The earlier 5, 50 and 2 must be gone.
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
  // Still the single error from the pitch read: nothing since the slot was reused has added one.
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(EmitterBuiltins, ResourceCountsSeeEveryEmitterRecord) {
  int32_t last = 0, size = 0;
  EXPECT_EQ(Audio_CountEmitters(&last, &size), 0);
  // With no records, last is -1, one below the first valid index.
  EXPECT_EQ(last, -1);
  for (int i = 0; i < 3; ++i) Num("audio_emitter_create", {});
  Call("audio_emitter_free", {Real(1)});
  // A freed emitter keeps its record until shut-down.
  EXPECT_EQ(Audio_CountEmitters(&last, &size), 3);
  EXPECT_EQ(last, 2);
  EXPECT_GE(size, 3);
}

// A freed emitter still has its record and is called inactive; an index past the table and a
// negative one both count as not found. These messages come from the library, so they appear on
// standard output and not in Errors().
TEST_F(EmitterBuiltins, PlayingOnAFreedOrAMissingEmitterSaysWhich) {
  const int32_t a = ZQAL_EmitterCreate();
  const int32_t b = ZQAL_EmitterCreate();
  ZQAL_EmitterFree(a);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PlayOn(a), -1);
  EXPECT_EQ(PlayOn(5), -1);
  EXPECT_EQ(PlayOn(-3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: Emitter 0 is inactive\nError: No emitter found for index 5\nError: No emitter found for index -3\n");
  ZQAL_EmitterFree(b);
}

TEST_F(EmitterBuiltins, EmitterSettingsReachItsVoicesAndFreeingSoftStopsThem) {
  const int32_t e = ZQAL_EmitterCreate();
  EXPECT_EQ(PlayOn(7), -1);  // no emitter there
  const int32_t v = PlayOn(e);
  ASSERT_GT(v, 0);
  EXPECT_EQ(ZQAL_EmitterSetGain(e, 0.5f), 0);
  // The other factors are at 1 here, so the effective gain equals the emitter's 0.5; the pitch
  // below works the same way.
  EXPECT_FLOAT_EQ(AudioEngine_EffectiveGain(Audio_GetVoice(v)), 0.5f);
  EXPECT_EQ(ZQAL_EmitterSetPitch(e, 2.0f), 0);
  EXPECT_FLOAT_EQ(AudioEngine_EffectivePitch(Audio_GetVoice(v)), 2.0f);
  EXPECT_EQ(ZQAL_EmitterSetListenerMask(e, 2), 0);
  EXPECT_EQ(ZQAL_GetVoiceListenerMask(v), 2);
  ZQAL_EmitterSetPosition(e, 10, 20, 30);
  Tick();
  ASSERT_NE(Audio_GetVoice(v), nullptr);
  EXPECT_EQ(ZQAL_EmitterFree(e), 0);
  // The voice may still be fading out, but looking it up by id already finds nothing.
  EXPECT_EQ(Audio_GetVoice(v), nullptr);  // stopping
  // A second free reports the emitter as missing instead of touching the slot again.
  EXPECT_EQ(ZQAL_EmitterFree(e), kEmitterMissing);
  EXPECT_EQ(ZQAL_EmitterSetGain(-1, 1.0f), kEmitterMissing);
}

// A voice whose sound ended leaves its emitter at the next tick: it goes back to the pool,
// linked to no emitter.
TEST_F(EmitterBuiltins, TheTickDropsEndedVoices) {
  // Replaces the fixture's sound with one short enough to run out within the single Pull below.
  m_sound = AddConstant(1000, 480);
  const int32_t e = ZQAL_EmitterCreate();
  const int32_t v = PlayOn(e);
  ASSERT_GT(v, 0);
  // A tick before any audio is pulled must leave the voice alone; it is dropped just after its
  // sound has ended.
  Tick();
  ASSERT_NE(Audio_GetVoice(v), nullptr);
  Pull(4096);
  Tick();
  EXPECT_EQ(Audio_GetVoice(v), nullptr);
  // Audio_GetVoice no longer returns the voice, so the pool is searched for the record that still
  // carries its id.
  for (CAudioVoice* voice : AudioEngine_Voices())
    if (voice->voiceId == v) {
      EXPECT_FALSE(voice->inUse);
      EXPECT_EQ(voice->emitter, -1);
    }
  EXPECT_EQ(ZQAL_EmitterFree(e), 0);
}

TEST_F(EmitterBuiltins, OnlyListenerZeroExists) {
  // Ignored, so x must read 3 from the call after it and not 10.
  Call("audio_listener_set_position", {Real(1), Real(10), Real(0), Real(0)});
  Call("audio_listener_position", {Real(3), Real(4), Real(5)});
  Call("audio_listener_set_velocity", {Real(0), Real(7), Real(8), Real(9)});
  // The first three values are the look-at vector (1, 0, 0), the last three the up vector (0, 0,
  // 1).
  Call("audio_listener_orientation", {Real(1), Real(0), Real(0), Real(0), Real(0), Real(1)});
  EXPECT_EQ(Num("audio_listener_get_data", {Real(1)}), -1);
  const int32_t data = int32_t(Num("audio_listener_get_data", {Real(0)}));
  ASSERT_GE(data, 0);
  // The data is read before any tick, so the getter already sees what the setters wrote.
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
  // The name is stored as a string, which MapReal cannot read, so this entry is looked up by hand.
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
  // A gain below zero is stored as 0.
  EXPECT_EQ(Num("audio_get_master_gain", {Real(0)}), 0);
  Call("audio_set_master_gain", {Real(0), Real(0.25)});
  // Listener 2 does not exist: the write changes nothing for listener 0, which keeps 0.25, and
  // reading listener 2 gives 0.
  Call("audio_set_master_gain", {Real(2), Real(0.75)});
  EXPECT_EQ(Num("audio_get_master_gain", {Real(0)}), 0.25);
  EXPECT_EQ(Num("audio_get_master_gain", {Real(2)}), 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EmitterBuiltins, FalloffModelsMapToTheLibraryConstants) {
  Call("audio_falloff_set_model", {Real(4)});
  EXPECT_EQ(ZQAL_GetFalloffConstant(), AL_LINEAR_DISTANCE_CLAMPED);
  // The capture spans both the setting of model 9 and the reading of the constant, so the two
  // messages are searched for separately. Neither is a script error.
  testing::internal::CaptureStdout();
  Call("audio_falloff_set_model", {Real(9)});
  EXPECT_EQ(ZQAL_GetFalloffConstant(), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
  EXPECT_NE(out.find("Audio falloff is an unknown model\n"), std::string::npos);
  EXPECT_TRUE(Errors().empty());
  // Puts a known model back so that the unknown one is not left set.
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
  // c is routed before a on purpose: the list below must still come out as a, c.
  EXPECT_EQ(ZQAL_EmitterSetBus(c, bus), 0);
  EXPECT_EQ(ZQAL_EmitterSetBus(a, bus), 0);
  // An unknown bus gives the same code as a missing emitter, even though b exists.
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
  // Freeing a bus that still has an emitter sends that emitter back to the main bus, id 0.
  ZQAL_BusFree(bus);
  ZQAL_EmitterGetBus(b, id);
  EXPECT_EQ(id, 0);
}

TEST_F(EmitterBuiltins, EffectParametersStartAtTheirDefaultsAndClamp) {
  ZQObjectBase* crusher = Effect(0);
  ASSERT_NE(crusher, nullptr);
  EXPECT_STREQ(crusher->m_className, "BitcrusherEffect");
  const RValue type = Member(crusher, "type");
  EXPECT_EQ(RValue_GetKind(&type), VALUE_INT32);
  EXPECT_EQ(type.m_i32, 0);
  EXPECT_EQ(Read(crusher, "gain"), 1);
  EXPECT_EQ(Read(crusher, "factor"), 20);
  EXPECT_EQ(Read(crusher, "resolution"), 8);
  EXPECT_FLOAT_EQ(float(Read(crusher, "mix")), 0.8f);
  const struct {
    const char* name;
    double value, stored;
  } writes[] = {{"factor", 3.7, 3}, {"resolution", 40, 16}, {"mix", -1, 0}, {"gain", NAN, 0}};
  for (const auto& w : writes) {
    SetMember(crusher, w.name, Real(w.value));
    EXPECT_EQ(Read(crusher, w.name), w.stored) << w.name;
  }
  // Frequencies stop at half the output rate (48000 here) but at most 20000, and at 10 below.
  RValue hot = Struct({{"cutoff", Real(30000)}});
  ZQObjectBase* hpf = Obj(Call("audio_effect_create", {Real(3), hot}));
  ASSERT_NE(hpf, nullptr);
  // Half of 48000 is 24000, so for the requested 30000 the fixed limit of 20000 is the one that
  // applies.
  EXPECT_EQ(Read(hpf, "cutoff"), 20000);
  SetMember(hpf, "cutoff", Real(5));
  EXPECT_EQ(Read(hpf, "cutoff"), 10);
  // The settings struct gave just a cutoff, so q keeps its default.
  EXPECT_EQ(Read(hpf, "q"), 1.5);

  // An unknown kind gives null without an error, while a call with no arguments raises one and
  // leaves the result undefined.
  EXPECT_EQ(RValue_GetKind(&Call("audio_effect_create", {Real(12)})), VALUE_NULL);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(RValue_GetKind(&Call("audio_effect_create", {})), VALUE_UNDEFINED);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "audio_effect_create requires at least 1 argument");
}

TEST_F(EmitterBuiltins, EqualiserBandsStartAtTheirTableValues) {
  ZQObjectBase* eq = Effect(10);
  ASSERT_NE(eq, nullptr);
  // The expected gains are rounded figures, hence the tolerances.
  EXPECT_NEAR(Read(Obj(Member(eq, "loshelf")), "gain"), 3.98, 0.01);
  EXPECT_NEAR(Read(Obj(Member(eq, "eq1")), "gain"), 0.063, 0.001);
  EXPECT_NEAR(Read(Obj(Member(eq, "hishelf")), "gain"), 7.94, 0.01);
  EXPECT_EQ(Read(Obj(Member(eq, "eq3")), "freq"), 2000);
  EXPECT_EQ(Read(Obj(Member(eq, "hicut")), "cutoff"), 20000);
  EXPECT_EQ(Read(Obj(Member(eq, "locut")), "cutoff"), 10);

  // Once a settings struct is passed, bands it does not name start at gain 1 instead of the table
  // gain: loshelf reads 1 here and 3.98 above, yet its freq is still 200.
  RValue band = Struct({{"freq", Real(800)}, {"gain", Real(2)}});
  ZQObjectBase* set = Obj(Call("audio_effect_create", {Real(10), Struct({{"eq1", band}})}));
  ASSERT_NE(set, nullptr);
  ZQObjectBase* eq1 = Obj(Member(set, "eq1"));
  EXPECT_EQ(Read(eq1, "freq"), 800);
  EXPECT_EQ(Read(eq1, "gain"), 2);
  EXPECT_EQ(Read(eq1, "q"), 1);
  EXPECT_EQ(Read(Obj(Member(set, "loshelf")), "gain"), 1);
  EXPECT_EQ(Read(Obj(Member(set, "hishelf")), "gain"), 1);
  EXPECT_EQ(Read(Obj(Member(set, "loshelf")), "freq"), 200);
}

TEST_F(EmitterBuiltins, BusEffectSlotsAndTheirMessages) {
  auto* bus = static_cast<AudioBusStruct*>(Obj(Call("audio_bus_create", {})));
  ASSERT_NE(bus, nullptr);
  EXPECT_STREQ(bus->m_className, "AudioBus");
  EXPECT_EQ(Read(bus, "gain"), 1);
  SetMember(bus, "gain", Real(0.5));
  SetMember(bus, "bypass", Real(1));
  EXPECT_EQ(Read(bus, "gain"), 0.5);
  EXPECT_EQ(Member(bus, "bypass").m_real, 1);

  ZQObjectBase* gain = Effect(2);
  SetMember(bus, "effects", ObjectValue(gain), 0);
  // The same effect struct goes into two slots. Each placement gets its own native instance, and
  // the struct keeps track of both.
  SetMember(bus, "effects", ObjectValue(gain), 3);
  auto* effect = static_cast<AudioEffectStruct*>(gain);
  ASSERT_EQ(effect->m_instances.size(), 2u);
  MixBus* native = BusGraph_Current()->FindBus(bus->GetBusId());
  ASSERT_NE(native, nullptr);
  auto first = BusGraph_Current()->GetBusSlot(native, 0), second = BusGraph_Current()->GetBusSlot(native, 3);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);  // one instance per placement
  // A write to the struct has to reach every instance made from it.
  SetMember(gain, "bypass", Bool(1));
  EXPECT_EQ(first->Bypass(), 1);
  EXPECT_EQ(second->Bypass(), 1);
  // Writing undefined empties slot 0 and drops that instance; the one in slot 3 must stay the same
  // object.
  SetMember(bus, "effects", Undefined(), 0);
  EXPECT_EQ(effect->m_instances.size(), 1u);
  EXPECT_EQ(BusGraph_Current()->GetBusSlot(native, 0), nullptr);
  EXPECT_EQ(BusGraph_Current()->GetBusSlot(native, 3), second);

  const RValue whole = Member(bus, "effects");
  ASSERT_EQ(RValue_GetKind(&whole), VALUE_ARRAY);
  // Reading the member without an index gives all eight slots, with undefined in the empty ones.
  ASSERT_EQ(whole.m_pArray->m_length, 8);
  EXPECT_EQ(RValue_GetKind(whole.m_pArray->At(0)), VALUE_UNDEFINED);
  EXPECT_EQ(whole.m_pArray->At(3)->m_pObj, gain);
  EXPECT_EQ(Obj(Member(bus, "effects", 3)), gain);
  EXPECT_TRUE(Errors().empty());

  // Four refused accesses, one message each: a read and a write past the end, an element of the
  // wrong type, and a write to the whole array.
  Member(bus, "effects", 8);
  SetMember(bus, "effects", ObjectValue(gain), 8);
  SetMember(bus, "effects", Real(5), 0);
  SetMember(bus, "effects", whole);
  ASSERT_EQ(Errors().size(), 4u);
  EXPECT_EQ(Errors()[0], "Invalid index 8 for array of size 8.");
  EXPECT_EQ(Errors()[1], "Invalid index 8 for array of size 8.");
  EXPECT_EQ(Errors()[2], "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  EXPECT_EQ(Errors()[3], "Cannot overwrite Struct.AudioBus.effects - access elements by index.");
  // The refused writes left the effect in slot 3 where it was.
  EXPECT_EQ(BusGraph_Current()->GetBusSlot(native, 3), second);
}

TEST_F(EmitterBuiltins, EmittersReportTheirBusStruct) {
  const RValue e = Real(ZQAL_EmitterCreate());
  // The main bus has its struct, but no registry entry: an emitter on it reports null.
  AudioBusStruct* main = AudioBus_GetMain();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetBusId(), 0);
  EXPECT_EQ(AudioBus_GetMain(), main);
  EXPECT_EQ(Read(main, "gain"), 1);
  EXPECT_EQ(RValue_GetKind(&Call("audio_emitter_get_bus", {e})), VALUE_NULL);
  const RValue bus = Call("audio_bus_create", {});
  const RValue empty = Call("audio_bus_get_emitters", {bus});
  ASSERT_EQ(RValue_GetKind(&empty), VALUE_ARRAY);
  EXPECT_EQ(empty.m_pArray->m_length, 0);
  Call("audio_emitter_bus", {e, bus});
  // The script gets back the very struct it passed in, not a new one for the same bus.
  EXPECT_EQ(Obj(Call("audio_emitter_get_bus", {e})), bus.m_pObj);
  const RValue list = Call("audio_bus_get_emitters", {bus});
  ASSERT_EQ(list.m_pArray->m_length, 1);
  EXPECT_EQ(list.m_pArray->At(0)->m_real, e.m_real);
  Call("audio_bus_clear_emitters", {bus});
  EXPECT_EQ(RValue_GetKind(&Call("audio_emitter_get_bus", {e})), VALUE_NULL);
  EXPECT_TRUE(Errors().empty());
  // An ordinary struct passes as a struct but is not an AudioBus, so it gives exactly one error.
  Call("audio_emitter_bus", {e, Struct({})});
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(EmitterBuiltins, BusFreedOnTheCollectorThreadIsRemovedByTheNextTick) {
  const int32_t e = ZQAL_EmitterCreate();
  // Created directly and kept just as a raw pointer, so the test holds no script value that would
  // keep the struct alive through the collection.
  AudioBusStruct* bus = AudioBus_Create();
  const int32_t id = bus->GetBusId();
  ZQAL_EmitterSetBus(e, id);
  // Makes the collector free objects on its own thread. It is switched off again before the
  // checks, so later tests do not inherit it.
  GC_SetThreadedFreeing(true);
  GC_StartThread();
  GC_CollectAll();
  GC_WaitForThread();
  GC_StopThread();
  GC_SetThreadedFreeing(false);
  // The struct leaves the registry as it is freed, but the native bus waits for the tick, which
  // also returns the emitter to bus 0.
  EXPECT_EQ(AudioBus_FindById(id), nullptr);
  EXPECT_NE(BusGraph_Current()->FindBus(id), nullptr);  // still there until the main thread runs
  Tick();
  EXPECT_EQ(BusGraph_Current()->FindBus(id), nullptr);
  int32_t now = -1;
  ZQAL_EmitterGetBus(e, now);
  EXPECT_EQ(now, 0);
}

TEST_F(EmitterBuiltins, BusStructsOutlivingTheEngineNameNoBusOfTheNextOne) {
  AudioBusStruct* old = AudioBus_Create();
  Audio_Quit();
  Audio_Init();
  // Made without a struct, so the only struct around is the one from the previous engine, and it
  // must not answer for this bus.
  const int32_t fresh = ZQAL_BusCreate();
  EXPECT_EQ(old->GetBusId(), -1);
  SetMember(old, "gain", Real(0.25));
  // The write through the old struct, whose id is now -1, must not reach the new bus, which keeps
  // gain 1.
  EXPECT_EQ(BusGraph_Current()->GetBusGain(BusGraph_Current()->FindBus(fresh)), 1.0f);
  EXPECT_EQ(AudioBus_FindById(fresh), nullptr);
}

TEST_F(EmitterBuiltins, WithAudioOffTheyAnswerTheirNeutralValues) {
  // Created while the engine runs, so the calls below get an index that was valid before audio
  // went off.
  const int32_t e = ZQAL_EmitterCreate();
  Audio_Quit();
  Audio_SetDisabled(true);
  const struct {
    const char* name;
    double value;
  } cases[] = {{"audio_emitter_create", -1},     {"audio_emitter_exists", 0},       {"audio_emitter_get_x", 0},
               {"audio_emitter_get_gain", 0},    {"audio_emitter_get_pitch", 1},    {"audio_emitter_get_listener_mask", 1},
               {"audio_listener_get_data", -1},  {"audio_get_listener_info", -1},   {"audio_get_listener_count", 0},
               {"audio_get_master_gain", 0},     {"audio_get_listener_mask", 0}};
  // Every call gets the emitter index, even the functions that take no arguments; those never look
  // at it.
  for (const auto& c : cases) EXPECT_EQ(Num(c.name, {Real(e)}), c.value) << c.name;
  EXPECT_EQ(RValue_GetKind(&Call("audio_bus_create", {})), VALUE_NULL);
  EXPECT_EQ(RValue_GetKind(&Call("audio_effect_create", {Real(0)})), VALUE_NULL);
  Call("audio_emitter_free", {Real(e)});
  EXPECT_TRUE(Errors().empty());
  // Brings the engine back up, so the fixture's tear-down finds it running as after any other
  // test.
  Audio_SetDisabled(false);
  Audio_Init();
}

}  // namespace
