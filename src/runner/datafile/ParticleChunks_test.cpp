// PSEM and PSYS written by the data file writer and read through the loader's chunk dispatch,
// and a room's particle-system element that names a resource getting its system.
#include "runner/datafile/ParticleChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layers/Layers.h"
#include "layers/Particles.h"
#include "runner/datafile/DataFileGameTestSupport.h"

using namespace DataFile;
using testgame::Harness;

namespace {

GameData WithParticles() {
  GameData g = testgame::Game();
  ParticleEmitterDef puff;
  puff.name = "puff";
  puff.mode = 1;
  puff.number = 6;
  puff.width = puff.height = 10;
  ParticleEmitterDef trail;
  trail.mode = 0;
  trail.number = 1;
  g.particleEmitters = {puff, trail};
  ParticleSystemDef system;
  system.name = "ps_smoke";
  system.emitters = {0, 1};
  g.particleSystems = {system};
  return g;
}

struct ParticleChunks : testing::Test {
  ParticleChunks() {
    LayerManager_ResetForTests();
    LayerManager_SetInUse(true);
    room.InitMaps();
    g_room = &room;
    Layer_SetRoomResolver([](int32_t) { return g_room; });
  }
  ~ParticleChunks() override {
    Particle_FreeAll();
    LayerManager_CleanRoomLayers(&room);
    Layer_SetRoomResolver(nullptr);
    LayerManager_SetInUse(false);
  }
  static inline CLayerRoom* g_room = nullptr;
  CLayerRoom room;
};

TEST_F(ParticleChunks, LoadedResourcesMakeSystemsForRoomElements) {
  Harness h;
  Runner_InstallParticleChunks();
  ASSERT_TRUE(h.Load(DataFile_Write(WithParticles()))) << DataFile_LastError();
  ASSERT_EQ(Particle_Resources().size(), 1u);
  EXPECT_STREQ(Particle_Resources()[0]->name, "ps_smoke");
  ASSERT_EQ(Particle_EmitterResources().size(), 2u);
  EXPECT_STREQ(Particle_EmitterResources()[0]->name, "puff");

  // An element placed in the room gets a system made from its resource when it starts.
  CLayer* layer = LayerManager_AddLayer(&room, 10, "Smoke");
  LayerParticleSystemElement* e = LayerManager_AllocParticleElement();
  e->m_resource = 0;
  LayerManager_AddNewElement(&room, layer, e, true);
  ASSERT_TRUE(ParticleSystem_Exists(e->m_system));
  const CParticleSystem* s = ParticleSystem_Get(e->m_system);
  EXPECT_EQ(s->elementId, e->m_id);
  EXPECT_EQ(s->depth, 0);  // no layer id was passed
  EXPECT_TRUE(s->destroyAtRoomEnd);
  EXPECT_EQ(ParticleSystem_CountParticles(e->m_system), 6);  // the burst emitter fired at once
  const int32_t id = e->m_system;
  ParticleSystem_RoomEnd();
  EXPECT_FALSE(ParticleSystem_Exists(id));
  EXPECT_EQ(e->m_system, -1);  // the element kept with the room no longer names it
}

TEST_F(ParticleChunks, ARecordOutsideTheFileFailsTheLoad) {
  Harness h;
  Runner_InstallParticleChunks();
  std::vector<uint8_t> bytes = DataFile_Write(WithParticles());
  // The first PSEM entry offset, pointed past the end of the file.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t tag, size;
    std::memcpy(&tag, &bytes[at], 4);
    std::memcpy(&size, &bytes[at + 4], 4);
    if (tag == Tag::PSEM) {
      const uint32_t far = uint32_t(bytes.size()) - 8;
      std::memcpy(&bytes[at + 8 + 8], &far, 4);
      break;
    }
    at += 8 + size;
  }
  EXPECT_FALSE(h.Load(bytes));
  EXPECT_NE(std::string(DataFile_LastError()).find("PSEM"), std::string::npos) << DataFile_LastError();
}

}  // namespace
