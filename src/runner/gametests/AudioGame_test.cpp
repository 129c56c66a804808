// A game written by kfdata plays a generated tone through the WAV-file output device, pulled
// one game frame at a time; the written samples, the playback-ended event and the audio
// system status event are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/AudioSystem.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "library/AsyncRequests.h"
#include "runner/Runner.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace AudioGame_test {

namespace fs = std::filesystem;

namespace {

using gametest::Call;
using gametest::Real;
using gametest::Text;

constexpr int32_t kRate = 48000;
constexpr int32_t kToneFrames = 2400;  // 50 ms
// One sixtieth of a second at kRate. The tone therefore fills exactly three steps, and the rest of
// an eight-frame run is silence.
constexpr int32_t kFramesPerStep = 800;

// A global because the device factory takes no arguments; SetUp fills it in before the runner can
// ask for a device.
std::string g_wavPath;
std::vector<std::string> g_log;
double g_voice = 0;

// Returns the result as a number and frees it. Any kind other than a real gives -12345, a value no
// check here expects, so a wrong result kind cannot pass for a valid answer.
double CallBuiltin(const char* name, std::vector<RValue> args) {
  RValue result = Call(name, std::move(args));
  double v = RValue_GetKind(&result) == VALUE_REAL ? result.m_real : -12345;
  RValue_Destroy(&result);
  return v;
}

RValue Bool(bool b) {
  RValue v;
  // SetReal stores the number and marks the value as a real, so the kind has to be changed after
  // it, not before.
  RValue_SetReal(&v, b ? 1 : 0);
  v.m_kind = VALUE_BOOL;
  return v;
}

// async_load's value of a key, as text for text values.
std::string LoadValue(const char* key) {
  // The load map belongs to the async event being handled, so this is called only from the event
  // functions below.
  RValue result = Call("ds_map_find_value", {Real(Async_GetLoadMap()), Text(key)});
  // Numbers are cut to whole ones, so asset 0 reads "0" and not "0.000000". The text is copied out
  // before the result is freed.
  std::string out = RValue_GetKind(&result) == VALUE_STRING ? result.m_pString->Text()
                    : RValue_GetKind(&result) == VALUE_REAL ? std::to_string(int64_t(result.m_real))
                                                             : "?";
  RValue_Destroy(&result);
  return out;
}

// With audio off every sound reference is invalid: a play would raise an error.
void P_Create(CInstance*, CInstance*) {
  if (CallBuiltin("audio_exists", {Real(0)}) == 1)
    g_voice = CallBuiltin("audio_play_sound", {Real(0), Real(1), Bool(false)});
  else
    g_voice = -1;
}
void P_Step(CInstance*, CInstance*) {
  // The device produces sound only as it is pulled, which ties the output length to the number of
  // frames and not to real time. The cast holds because WavDevice is the factory in use; with no
  // current device nothing is pulled.
  if (ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext()))
    static_cast<ALCdevice_wav*>(d)->Pull(kFramesPerStep);
}
void P_Ended(CInstance*, CInstance*) {
  g_log.push_back("ended " + LoadValue("sound_id") + " asset " + LoadValue("asset_id") + " stopped " +
                  LoadValue("was_stopped"));
}
void P_System(CInstance*, CInstance*) { g_log.push_back(LoadValue("event_type") + " " + LoadValue("status")); }

CCompiledRegistration g_r1("kfl_Audio_p_Create", P_Create);
CCompiledRegistration g_r2("kfl_Audio_p_Step", P_Step);
CCompiledRegistration g_r3("kfl_Audio_p_Ended", P_Ended);
CCompiledRegistration g_r4("kfl_Audio_p_System", P_System);

ALCdevice_struct* WavDevice() { return new ALCdevice_wav(g_wavPath.c_str(), AL_FORMAT_STEREO16, kRate, false); }

std::vector<int16_t> Tone() {
  std::vector<int16_t> tone(kToneFrames);
  // A 1000 Hz sine at half of full scale, 48 samples to a cycle. Sample 0 is 0 and sample 12 is
  // the first peak, about 16384.
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1000 * double(i) / kRate)));
  return tone;
}

std::string WriteGame(const fs::path& dir) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "audio";
  SoundDef beep;
  beep.name = "snd_beep.wav";
  // One channel at the device's own rate, so the output can be compared with the tone sample by
  // sample.
  beep.data = DataFile_MakeWav(1, kRate, Tone());
  SoundDef missing;  // streamed from a file that is not there: reported, and the load goes on
  missing.name = "snd_missing.ogg";
  missing.kind = Sond::kKindStreamed;
  // The beep must stay first: P_Create plays sound 0, and the ended event is expected to name
  // asset 0.
  g.sounds = {beep, missing};
  g.audioGroups = {"audiogroup_default"};
  ObjectDef player;
  player.name = "obj_player";
  // The code names must match the registrations above.
  player.events = {{Objt::kEventCreate, 0, "kfl_Audio_p_Create"},
                   {Objt::kEventStep, 0, "kfl_Audio_p_Step"},
                   {Objt::kEventOther, 80, "kfl_Audio_p_Ended"},
                   {Objt::kEventOther, 75, "kfl_Audio_p_System"}};
  g.objects = {player};
  RoomDef room;
  room.name = "rm_main";
  room.instances.resize(1);
  room.instances[0].object = 0;
  g.rooms = {room};
  g.header.roomOrder = {0};
  return gametest::WriteGameFile(g, dir / "audio.win");
}

int RunGame(const std::string& game, bool noAudio) {
  // Eight frames give 8 * 800 = 6400 sample frames of output, and the test's size check counts on
  // that.
  std::vector<std::string> args = {"-game", game, "-frames", "8"};
  if (noAudio) args.push_back("-noaudio");
  return gametest::RunRunner(args);
}

// The 16-bit samples of a WAV file written by the device (a 44-byte header).
std::vector<int16_t> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing, short or foreign file gives an empty list, which the caller's size check then
  // reports.
  if (bytes.size() <= 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

class AudioGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    m_dir = fs::temp_directory_path() / ("kf_audio_game_" + std::to_string(getpid()));
    fs::create_directories(m_dir);
    g_wavPath = (m_dir / "out.wav").string();
    g_log.clear();
    // 0 means that Create never ran, as distinct from the -1 it stores when there is no sound to
    // play.
    g_voice = 0;
    // Must be in place before the runner starts audio, or the sound would not go to the WAV
    // device.
    Audio_SetDeviceFactory(WavDevice);
  }
  void TearDown() override {
    // The factory is global, so it is reset to keep later tests in this process from getting this
    // device.
    Audio_SetDeviceFactory(nullptr);
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
};

TEST_F(AudioGame, AToneFromTheDataFileReachesTheWavFile) {
  ASSERT_EQ(RunGame(WriteGame(m_dir), false), 0);
  // Also rules out 0 and -1, the values for a Create that did not run and for missing audio.
  EXPECT_GT(g_voice, 400000);
  const std::vector<int16_t> out = ReadWav(g_wavPath);
  // Two samples per frame, left then right: 8 * 800 * 2 = 12800. It is an ASSERT because the code
  // below indexes into out.
  ASSERT_EQ(out.size(), size_t(8 * kFramesPerStep * 2));
  const std::vector<int16_t> tone = Tone();
  // Centred: both channels carry the tone at one panning gain.
  const double k = double(out[2 * 10]) / tone[10];
  // The gain is measured at frame 10, where the tone is well away from zero; frame 0 would divide
  // by zero. The bounds keep a nearly silent or amplified output from passing.
  EXPECT_GT(k, 0.5);
  EXPECT_LE(k, 1.0);
  // Comparing at equal positions also proves that the tone starts on the very first frame pulled.
  // The margin of 2 allows for rounding in the mix, while left and right must be identical.
  for (size_t i = 0; i + 1 < tone.size(); ++i) {
    ASSERT_NEAR(out[2 * i], k * tone[i], 2.0) << i;
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
  }
  // From frame 2400 to 6399 the output must be exactly zero, so the tone neither repeats nor
  // leaves a tail.
  for (size_t i = tone.size(); i < out.size() / 2; ++i) ASSERT_EQ(out[2 * i], 0) << i;
  const std::string ended = "ended " + std::to_string(int64_t(g_voice)) + " asset 0 stopped 0";
  // The status event must come first, and the ended event must carry the same voice number that
  // audio_play_sound returned.
  EXPECT_EQ(g_log, (std::vector<std::string>{"audio_system_status available", ended}));
}

TEST_F(AudioGame, WithNoAudioNothingPlaysAndTheStatusSaysSo) {
  ASSERT_EQ(RunGame(WriteGame(m_dir), true), 0);
  // -1 shows that Create did run and found no sound.
  EXPECT_EQ(g_voice, -1);
  EXPECT_FALSE(fs::exists(g_wavPath));
  EXPECT_EQ(g_log, (std::vector<std::string>{"audio_system_status unavailable"}));
}

}  // namespace

}  // namespace AudioGame_test
