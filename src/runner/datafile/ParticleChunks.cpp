/*
 * Connects the particle module to the runner. Runner_InstallParticleChunks hands it hooks for room
 * and timing values, publishes its counts to the resource statistics, and registers the loaders
 * for PSEM and PSYS. It has to run before a data file is loaded, or the two chunks find no loader.
 */
#include "runner/datafile/ParticleChunks.h"

#include <string>

#include "datafile/Format.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "library/MiscBuiltins.h"
#include "runner/datafile/DataFile.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runner/rooms/RoomLists.h"

namespace {

using ParticleChunkFn = bool (*)(const uint8_t*, size_t, const uint8_t*, size_t, const char**);

// Adapts the reader to loaders that take plain pointers: the whole file as well as the chunk's own
// data. The message goes through "%s" so that a percent sign in it is not taken as a format.
bool LoadWith(CChunkReader& chunk, ParticleChunkFn load) {
  const char* error = nullptr;
  const uint8_t* payload = chunk.File() + chunk.FileOffset(0);
  if (load(chunk.File(), chunk.FileSize(), payload, chunk.Size(), &error)) return true;
  return chunk.Fail(0, "%s", error ? error : "bad particle chunk");
}

bool LoadPSEM(CChunkReader& chunk, LoadedGameData&) { return LoadWith(chunk, PSEM_Load); }
bool LoadPSYS(CChunkReader& chunk, LoadedGameData&) { return LoadWith(chunk, PSYS_Load); }

// The entries are matched by position, so their order must follow the members of ParticleHooks.
// Without a current room, width, height and speed are 0.
const ParticleHooks kHooks{
    [] { return Room_Current() != nullptr; },
    [] { return Room_Current() ? Room_Current()->m_width : 0; },
    [] { return Room_Current() ? Room_Current()->m_height : 0; },
    [] { return static_cast<double>(Room_Current() ? Room_Current()->m_speed : 0); },
    [] { return static_cast<double>(MainLoop_Fps()); },
    [] { return Game_DeltaTime(); },
};

}  // namespace

void Runner_InstallParticleChunks() {
  // The address is passed on, which works because kHooks lives as long as the program.
  Particle_SetHooks(&kHooks);
  Misc_SetResourceStats("partSystem", [](int32_t* maxIndex, int32_t* length) {
    int32_t count = 0;
    Particle_CountSystems(&count, maxIndex, length);
    return count;
  });
  Misc_SetResourceStats("partType", [](int32_t* maxIndex, int32_t* length) {
    int32_t count = 0;
    Particle_CountTypes(&count, maxIndex, length);
    return count;
  });
  Misc_SetResourceCounter("partEmitterCount", Particle_LiveEmitters);
  DataFile_RegisterChunkLoader(DataFile::Tag::PSEM, LoadPSEM);
  DataFile_RegisterChunkLoader(DataFile::Tag::PSYS, LoadPSYS);
}
