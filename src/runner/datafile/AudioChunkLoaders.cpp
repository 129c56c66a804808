// Hands the sound chunks of the game data file to the audio module's readers.
#include <string>

#include "audio/AudioChunks.h"
#include "audio/AudioSystem.h"
#include "datafile/Format.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"

namespace {

template <typename Read>
bool LoadAudioChunk(CChunkReader& chunk, LoadedGameData& game, Read read) {
  // With audio off the readers take nothing, which is not a failure of the file.
  if (Audio_IsDisabled()) return true;
  AudioChunkView view{game.image, game.size, chunk.FileOffset(0), chunk.FileOffset(chunk.Size())};
  std::string error;
  read(view, error);
  return error.empty() || chunk.Fail(0, "%s", error.c_str());
}

bool LoadSounds(CChunkReader& chunk, LoadedGameData& game) {
  // With audio off the sound records still give the sounds' lengths, which a game times by.
  if (Audio_IsDisabled()) {
    std::string ignored;
    SOND_Load(AudioChunkView{game.image, game.size, chunk.FileOffset(0), chunk.FileOffset(chunk.Size())}, ignored);
    return true;
  }
  return LoadAudioChunk(chunk, game, SOND_Load);
}
bool LoadGroups(CChunkReader& chunk, LoadedGameData& game) { return LoadAudioChunk(chunk, game, AGRP_Load); }
bool LoadAudio(CChunkReader& chunk, LoadedGameData& game) {
  return LoadAudioChunk(chunk, game, [](const AudioChunkView& v, std::string& e) { return AUDO_Load(v, 0, e); });
}

}  // namespace

void Runner_RegisterAudioChunks() {
  DataFile_RegisterChunkLoader(DataFile::Tag::SOND, LoadSounds);
  DataFile_RegisterChunkLoader(DataFile::Tag::AGRP, LoadGroups);
  DataFile_RegisterChunkLoader(DataFile::Tag::AUDO, LoadAudio);
}
