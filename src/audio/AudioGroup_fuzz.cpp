// libFuzzer target: an audio group file as audio_group_load reads it, the loader preparing its
// sounds, their lengths read and the group unloaded again. The input is the file, tried as
// group 1 (64 uncompressed sounds) and as group 2 (64 Ogg sounds, decoded while playing and on
// load in turn). The engine runs on the fixed clock over a device pulled by hand.
// Build with clang (the fuzz preset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/AudioChunks.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "script/RuntimeError.h"
#include "testing/FuzzSeeds.h"

namespace {

constexpr int kSounds = 64;

void Quiet(const char*) {}

ALCdevice_struct* Manual() { return new ALCdevice_manual(AL_FORMAT_STEREO_FLOAT32, 48000); }

DataFile::GameData Game() {
  DataFile::GameData g;
  g.header.gameName = "groups";
  g.audioGroups = {"audiogroup_default", "audiogroup_wav", "audiogroup_ogg"};
  const std::vector<int16_t> samples = DataFile::DataFile_ToneSamples(440, 0.01, 22050, 0.5);
  for (int group = 1; group <= 2; ++group) {
    for (int i = 0; i < kSounds; ++i) {
      DataFile::SoundDef s;
      s.name = "snd_" + std::to_string(group) + "_" + std::to_string(i) + ".wav";
      s.group = group;
      s.kind = group == 1 ? DataFile::Sond::kKindWav
                          : (i % 2 ? DataFile::Sond::kKindDecompress : DataFile::Sond::kKindCompressed);
      s.seconds = 0.01;
      s.data = group == 1 ? DataFile::DataFile_MakeWav(1, 22050, samples) : DataFile::DataFile_MakeOgg(1, 22050, samples);
      g.sounds.push_back(s);
    }
  }
  return g;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The sound and group chunks of the game's data file, as the chunk pass gives them out.
void LoadGame() {
  static const std::vector<uint8_t> file = DataFile::DataFile_Write(Game());
  std::string error;
  for (const uint32_t tag : {DataFile::Tag::AGRP, DataFile::Tag::SOND}) {
    for (size_t at = DataFile::kFormHeaderSize; at + DataFile::kChunkHeaderSize <= file.size();) {
      const size_t data = at + DataFile::kChunkHeaderSize, size = U32(file, at + 4);
      AudioChunkView view{file.data(), file.size(), data, data + size};
      if (U32(file, at) == tag && tag == DataFile::Tag::AGRP) AGRP_Load(view, error);
      if (U32(file, at) == tag && tag == DataFile::Tag::SOND) SOND_Load(view, error);
      at = data + size;
    }
  }
  if (!error.empty() || ZQAL_GroupCount() != 3) std::abort();
}

void Start() {
  RuntimeError_SetSink(Quiet);
  Audio_SetDisabled(false);
  Audio_SetFixedClock(true);
  Audio_SetDeviceFactory(Manual);
  Audio_Init();
  if (!Audio_IsInitialised()) std::abort();
  LoadGame();
}

// A load that starts ends within a few ticks; every sound's length is asked, then the group
// goes again.
void TryGroup(int32_t group, const uint8_t* data, size_t size) {
  if (!Audio_LoadGroupImage(group, std::vector<uint8_t>(data, data + size), "audiogroup.dat")) {
    if (!ZQAL_GroupCanLoad(group)) std::abort();  // a refused file leaves the group as it was
    return;
  }
  for (int i = 0; i < 1000 && !ZQAL_GroupIsLoaded(group); ++i) Audio_Tick();
  if (!ZQAL_GroupIsLoaded(group)) std::abort();
  for (const int32_t id : ZQAL_GroupSounds(group)) ZQAL_SoundLength(id);
  if (!ZQAL_GroupUnload(group)) std::abort();
  for (int i = 0; i < 1000 && !ZQAL_GroupCanLoad(group); ++i) Audio_Tick();
  if (!ZQAL_GroupCanLoad(group)) std::abort();
  while (ZQAL_PopLoadedGroup() != -1) {
  }
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (const auto& [group, bytes] : DataFile::DataFile_WriteAudioGroups(Game())) {
    const std::string file(bytes.begin(), bytes.end());
    seeds.push_back(file);
    seeds.push_back(file.substr(0, file.size() / 2));
    std::string sized = file;
    if (sized.size() >= 16) sized.replace(12, 4, fuzzseed::U32(0xFFFFFFFFu));
    seeds.push_back(sized);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  TryGroup(1, data, size);
  TryGroup(2, data, size);
  return 0;
}
