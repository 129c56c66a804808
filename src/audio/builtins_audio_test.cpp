/*
 * Calls the sound built-ins by their script names and checks three things: the value returned, the
 * error texts raised and the engine state read back through the ZQAL functions. The fixture
 * registers the functions once, then gives each test a fresh sound in m_sound. Messages collect in
 * the shared Errors() list, so a test clears it before a step whose messages it counts. Audio is
 * process-wide state: a test that quits it, disables it or swaps its device factory puts things
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "audio/AudioBuiltinTestSupport.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefTypes.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

namespace builtins_audio_test {

using namespace valuetest;

namespace {


class AudioBuiltins : public AudioBuiltinFixture {
 protected:
  void SetUp() override {
    // A function-local static runs its initialiser once per process, so the names are registered a
    // single time however many tests use the fixture. Registration comes before the base SetUp and
    // any Call, which finds built-ins by name.
    static const bool registered = [] {
      InitSoundFunctions();
      return true;
    }();
    (void)registered;
    AudioBuiltinFixture::SetUp();
    // The length 48000 * 3 is what makes audio_sound_length answer 3 seconds further down.
    m_sound = AddConstant(1000, 48000 * 3);
  }

  // Reads m_real with no conversion, so it suits only built-ins that answer a real or a bool. The
  // sync group and stream built-ins answer with VALUE_INT32 and have to be read through m_i32
  // instead.
  double Num(const char* name, std::vector<RValue> args) {
    const RValue& r = Call(name, std::move(args));
    EXPECT_TRUE(RValue_GetKind(&r) == VALUE_REAL || RValue_GetKind(&r) == VALUE_BOOL) << name;
    return r.m_real;
  }

  int32_t m_sound = -1;
  CErrorCapture m_argErrors;
};

TEST_F(AudioBuiltins, PositionalPlaysTakeTheirOptionalArgumentsOnlyUpToFourMore) {
  RValue snd = Ref(kRefSound, m_sound);
  // The four values after the loop flag are gain 0.5, start offset 2 seconds, pitch 1.5 and
  // listener mask 3.
  const int32_t v = int32_t(Num("audio_play_sound", {snd, Real(10), Bool(0), Real(0.5), Real(2), Real(1.5), Real(3)}));
  // An assertion rather than an expectation, because every check below asks the engine about this
  // voice id.
  ASSERT_GT(v, kSoundIdVoice);
  EXPECT_EQ(ZQAL_GetGain(v), 0.5f);
  EXPECT_EQ(ZQAL_GetPitch(v), 1.5f);
  EXPECT_EQ(ZQAL_GetVoiceListenerMask(v), 3);
  EXPECT_NEAR(ZQAL_GetTrackPosition(v), 2.0, 1e-4);
  // One argument more makes five optional ones. The surplus is not merely ignored: all of them are
  // dropped, so gain and pitch return to 1, the mask to 1 and the start to 0.
  const int32_t w =
      int32_t(Num("audio_play_sound", {snd, Real(10), Bool(0), Real(0.5), Real(2), Real(1.5), Real(3), Real(0)}));
  EXPECT_EQ(ZQAL_GetGain(w), 1.0f);
  EXPECT_EQ(ZQAL_GetPitch(w), 1.0f);
  EXPECT_EQ(ZQAL_GetVoiceListenerMask(w), 1);
  EXPECT_NEAR(ZQAL_GetTrackPosition(w), 0.0, 1e-4);
  // Negative gains rise to 0; an undefined one keeps the default.
  EXPECT_EQ(ZQAL_GetGain(int32_t(Num("audio_play_sound", {snd, Real(0), Bool(0), Real(-2)}))), 0.0f);
  EXPECT_EQ(ZQAL_GetGain(int32_t(Num("audio_play_sound", {snd, Real(0), Bool(0), Undefined()}))), 1.0f);
  // The other two forms: at a position plays, on an emitter finds none.
  EXPECT_GT(Num("audio_play_sound_at", {snd, Real(1), Real(2), Real(3), Real(10), Real(100), Real(1), Bool(0), Real(0)}), 0);
  EXPECT_EQ(Num("audio_play_sound_on", {Real(0), snd, Bool(0), Real(0)}), -1);
  // Even the play on a missing emitter, which answered -1, raises no message.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioBuiltins, TooFewArgumentsAndBadReferences) {
  const struct {
    const char* name;
    int given;
    const char* message;
  } cases[] = {{"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
               {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
               {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"}};
  // Each call passes one argument fewer than the minimum. The result is then undefined, not the -1
  // that a failed play gives.
  for (const auto& c : cases) {
    // Cleared for each case, so that the count of 1 below belongs to this call alone.
    valuetest::Errors().clear();
    const RValue& r = Call(c.name, std::vector<RValue>(size_t(c.given), Real(m_sound)));
    EXPECT_EQ(RValue_GetKind(&r), VALUE_UNDEFINED) << c.name;
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], c.message);
  }
  valuetest::Errors().clear();
  // A sprite reference: a type error, then index -1, which nothing plays.
  EXPECT_EQ(Num("audio_play_sound", {Ref(0x01000001, m_sound), Real(0), Bool(0)}), -1);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0], "audio_play_sound argument 1 incorrect type (sprite) expecting a sound");
  valuetest::Errors().clear();
  // Asking whether index 55 exists is a plain question and raises nothing; playing the same index,
  // a few lines down, raises an invalid reference.
  EXPECT_EQ(Num("audio_exists", {Real(55)}), 0);
  EXPECT_EQ(Num("audio_exists", {Ref(kRefSound, m_sound)}), 1);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Num("audio_play_sound", {Real(55), Real(0), Bool(0)}), -1);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0], "audio_play_sound argument 1 invalid reference to (sound)");
}

// The struct form keeps a gain of -2 as it is, where the positional form raises it to 0.
TEST_F(AudioBuiltins, PlaySoundExtReadsItsStructUnclamped) {
  RValue opts = Struct({{"sound", Real(m_sound)}, {"gain", Real(-2)}, {"pitch", Real(2)}, {"listener_mask", Real(6)}});
  const int32_t v = int32_t(Num("audio_play_sound_ext", {opts}));
  ASSERT_GT(v, kSoundIdVoice);
  EXPECT_EQ(ZQAL_GetGain(v), -2.0f);
  EXPECT_EQ(ZQAL_GetPitch(v), 2.0f);
  EXPECT_EQ(ZQAL_GetVoiceListenerMask(v), 6);
  // Position wins over emitter: it plays at the position instead of failing on the emitter.
  RValue at = Struct({{"x", Real(5)}});
  // The position struct holds only x, and the missing coordinates do not stop the sound from
  // playing.
  RValue both = Struct({{"sound", Real(m_sound)}, {"position", at}, {"emitter", Real(3)}});
  EXPECT_GT(Num("audio_play_sound_ext", {both}), 0);
  RValue onEmitter = Struct({{"sound", Real(m_sound)}, {"emitter", Real(3)}});
  EXPECT_EQ(Num("audio_play_sound_ext", {onEmitter}), -1);
}

TEST_F(AudioBuiltins, VoiceControlsReachTheEngine) {
  // Looped, so the voice cannot run out by itself while the later steps examine it.
  const int32_t v = int32_t(Num("audio_play_sound", {Real(m_sound), Real(0), Bool(1)}));
  EXPECT_EQ(Num("audio_is_playing", {Real(v)}), 1);
  EXPECT_EQ(Num("audio_sound_get_loop", {Real(v)}), 1);
  // Pausing goes by the sound's index, yet the voice playing it reports paused: a sound index
  // reaches its voices.
  Call("audio_pause_sound", {Real(m_sound)});
  EXPECT_EQ(Num("audio_is_paused", {Real(v)}), 1);
  Call("audio_resume_all", {});
  EXPECT_EQ(Num("audio_is_paused", {Real(v)}), 0);
  Call("audio_sound_gain", {Real(v), Real(0.25), Real(0)});
  EXPECT_EQ(Num("audio_sound_get_gain", {Real(v)}), 0.25);
  // 1000 is over the upper limit and reads back as 256.
  Call("audio_sound_pitch", {Real(v), Real(1000)});
  EXPECT_EQ(Num("audio_sound_get_pitch", {Real(v)}), 256);
  EXPECT_EQ(Num("audio_sound_length", {Real(m_sound)}), 3);
  EXPECT_EQ(Num("audio_get_type", {Real(m_sound)}), 0);
  // A voice id answers with the name of the sound it plays; an id that names nothing gives the
  // text "<undefined>".
  const RValue& name = Call("audio_get_name", {Real(v)});
  ASSERT_EQ(RValue_GetKind(&name), VALUE_STRING);
  EXPECT_EQ(name.m_pString->Text(), std::string("snd_test"));
  EXPECT_EQ(Call("audio_get_name", {Real(999)}).m_pString->Text(), std::string("<undefined>"));
  // Asking for 7 still leaves 10 channels.
  Call("audio_channel_num", {Real(7)});
  EXPECT_EQ(ZQAL_GetChannelCount(), 10);
  // 2e9 still fits in an int32_t, so it is the limit of 4096 that refuses it and not a failed
  // conversion. The earlier count stays.
  Call("audio_channel_num", {Real(2e9)});  // refused: a source and a voice per channel
  EXPECT_EQ(ZQAL_GetChannelCount(), 10);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "audio_channel_num: 2000000000 channels is more than the 4096 supported");
  valuetest::Errors().clear();
  // The looped voice never ended by itself; changing the channel count dropped it.
  EXPECT_EQ(Num("audio_is_playing", {Real(v)}), 0);
  const int32_t w = int32_t(Num("audio_play_sound", {Real(m_sound), Real(0), Bool(0)}));
  Call("audio_stop_all", {});
  EXPECT_EQ(Num("audio_is_playing", {Real(w)}), 0);
  // The conversions use a factor of 20: 10^(-20/20) is 0.1 and 20 * log10(10) is 20. A linear 0
  // has no finite level, hence the infinity.
  EXPECT_EQ(Num("db_to_lin", {Real(-20)}), 0.1);
  EXPECT_EQ(Num("db_to_lin", {Real(0)}), 1);
  EXPECT_EQ(Num("lin_to_db", {Real(10)}), 20);
  EXPECT_TRUE(std::isinf(Num("lin_to_db", {Real(0)})));
  EXPECT_EQ(Num("audio_music_is_playing", {}), 0);
  EXPECT_EQ(Num("audio_system_is_available", {}), 1);
}

TEST_F(AudioBuiltins, WithAudioOffEveryBuiltinIsNeutral) {
  // The engine is shut down before the flag is set, and started again at the end only after the
  // flag is cleared.
  Audio_Quit();
  Audio_SetDisabled(true);
  Audio_KeepLengthsWhileOff({0.25f, 0.0f});  // the data file's two sounds, as its records give them
  valuetest::Errors().clear();
  // A sound of the data file plays nothing and raises nothing, so the game goes on silently.
  EXPECT_EQ(Num("audio_play_sound", {Real(0), Real(0), Bool(0)}), -1);
  EXPECT_EQ(Num("audio_play_sound", {Real(1), Real(0), Bool(1), Real(0.5)}), -1);
  EXPECT_EQ(Num("audio_play_sound_at", {Real(1), Real(0), Real(0), Real(0), Real(10), Real(100), Real(1),
                                        Bool(0), Real(0)}),
            -1);
  EXPECT_EQ(Num("audio_play_sound_on", {Real(0), Real(0), Bool(0), Real(0)}), -1);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  // An index that names no sound is still an invalid reference.
  for (double bad : {2.0, -1.0, 1e9}) {
    // Two lengths were kept, so indices 0 and 1 are known sounds; 2 is the first past the end and
    // -1 the first below.
    valuetest::Errors().clear();
    EXPECT_EQ(Num("audio_play_sound", {Real(bad), Real(0), Bool(0)}), -1);
    ASSERT_EQ(Errors().size(), 1u) << bad;
    EXPECT_EQ(Errors()[0], "audio_play_sound argument 1 invalid reference to (sound)");
  }
  valuetest::Errors().clear();
  // Index 0 plays without an error but does not count as existing while audio is off.
  EXPECT_EQ(Num("audio_exists", {Real(0)}), 0);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Num("audio_system_is_available", {}), 0);
  EXPECT_EQ(Num("audio_system_is_initialised", {}), 1);
  EXPECT_EQ(Num("audio_sound_get_pitch", {Real(0)}), 1);
  EXPECT_EQ(Num("audio_sound_length", {Real(0)}), 0.25);  // from its record
  EXPECT_EQ(Num("audio_get_type", {Real(0)}), -1);
  // Off, the conversions give fixed values rather than results: 0 dB would be 1 and a linear 1
  // would be 0 dB with audio on.
  EXPECT_EQ(Num("db_to_lin", {Real(0)}), 0);
  EXPECT_EQ(Num("lin_to_db", {Real(1)}), -INFINITY);
  // The stream result is still a reference, holding index -1, so a script gets the same kind of
  // value either way.
  const RValue& stream = Call("audio_create_stream", {Text("music.ogg")});
  EXPECT_EQ(RValue_GetKind(&stream), VALUE_REF);
  EXPECT_EQ(stream.m_i32, -1);
  Audio_KeepLengthsWhileOff({});
  Audio_SetDisabled(false);
  Audio_Init();
}

// No output device opens: the dummy output stands in, so audio stays available and the audio
// groups load and announce themselves as with a device.
TEST_F(AudioBuiltins, WithoutAnOutputDeviceTheDummyOutputStandsIn) {
  Audio_Quit();
  // Set between quitting and starting, so that the next Audio_Init uses the factory that returns
  // no device.
  Audio_SetDeviceFactory([]() -> ALCdevice_struct* { return nullptr; });
  Audio_Init();
  EXPECT_TRUE(Audio_IsInitialised());
  EXPECT_EQ(Num("audio_system_is_available", {}), 1);
  Audio_Quit();
  // The factory outlives this test, so the manual device is put back before audio starts again.
  Audio_SetDeviceFactory(ManualDevice);
  Audio_Init();
}

TEST_F(AudioBuiltins, AudioGroupAndSyncGroupBuiltins) {
  RValue snd = Ref(kRefSound, m_sound);
  // Group 0 counts as fully loaded from the start, and asking to load or unload it answers 0.
  EXPECT_EQ(Num("audio_group_is_loaded", {Real(0)}), 1);
  EXPECT_EQ(Num("audio_group_load_progress", {Real(0)}), 100);
  EXPECT_EQ(Num("audio_group_load", {Real(0)}), 0);
  EXPECT_EQ(Num("audio_group_unload", {Real(0)}), 0);
  // Group 4 does not exist. Each query has its own harmless answer: not loaded, name
  // "<undefined>", gain 1 and an empty array.
  EXPECT_EQ(Num("audio_group_is_loaded", {Real(4)}), 0);
  EXPECT_EQ(Call("audio_group_name", {Real(4)}).m_pString->Text(), std::string("<undefined>"));
  EXPECT_EQ(Num("audio_group_get_gain", {Real(4)}), 1);
  Call("audio_group_set_gain", {Real(4), Real(0.5), Real(100)});  // no such group: nothing
  const RValue& assets = Call("audio_group_get_assets", {Real(4)});
  ASSERT_EQ(RValue_GetKind(&assets), VALUE_ARRAY);
  EXPECT_EQ(assets.m_pArray->Length(), 0);
  EXPECT_EQ(RValue_GetKind(&Call("audio_sound_get_audio_group", {snd})), VALUE_INT32);

  const RValue& group = Call("audio_create_sync_group", {Real(1)});
  ASSERT_EQ(RValue_GetKind(&group), VALUE_INT32);
  EXPECT_EQ(group.m_i32, 0);
  // A WAV sound cannot join; the empty group does not start.
  EXPECT_EQ(Call("audio_play_in_sync_group", {Real(0), snd}).m_i32, -1);
  Call("audio_start_sync_group", {Real(0)});
  EXPECT_EQ(Num("audio_sync_group_is_playing", {Real(0)}), 0);
  EXPECT_EQ(Num("audio_sync_group_is_paused", {Real(0)}), 0);
  // -1 is the answer both for a group that is not playing and, after the destroy below, for one
  // that is gone.
  EXPECT_EQ(Num("audio_sync_group_get_track_pos", {Real(0)}), -1);
  Call("audio_destroy_sync_group", {Real(0)});
  EXPECT_EQ(Num("audio_sync_group_get_track_pos", {Real(0)}), -1);
  EXPECT_EQ(Call("audio_destroy_stream", {Real(5)}).m_i32, -1);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace

}  // namespace builtins_audio_test
