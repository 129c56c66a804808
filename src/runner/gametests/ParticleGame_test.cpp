// A two-room game with particle systems, written by kfdata: a room element made from a particle
// system asset, systems stepped by the frame, depth changes at the list update, and only the
// persistent system carried to the next room onto a layer of its layer's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/RoomLists.h"
#include "runner/Runner.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace ParticleGame_test {

namespace fs = std::filesystem;

namespace {

using gametest::Call;
using gametest::Real;
using gametest::Text;

std::vector<std::string> g_log;
int g_frame = 0;
// System ids made in frame 0 and looked up again in later frames.
int32_t g_kept = -1, g_lost = -1, g_moved = -1;

// Name and depth of the layer holding the system, such as "Sparks 40". The lookup goes through the
// current room's layers, so the same id can give another answer after a room change. A layer
// without a name reads "dynamic".
std::string LayerOf(int32_t system) {
  const CLayer* l = LayerManager_GetLayer(Room_Current()->m_pLayers, ParticleSystem_GetLayer(system));
  if (!l) return "none";
  return (l->m_pName ? std::string(l->m_pName) : "dynamic") + " " + std::to_string(l->m_depth);
}
// The room element's system is told from the scripted ones by its resource, 0 being the index of
// ps_smoke in the data file. The result is -1 once no such system is left.
int32_t ElementSystem() {
  for (int32_t k = 0; k < int32_t(Particle_Systems().size()); ++k)
    if (ParticleSystem_Exists(k) && ParticleSystem_Get(k)->resource == 0) return k;
  return -1;
}

// One case per frame: the increment comes after the switch reads the counter, so the first call
// takes case 0. Cases 0 and 1 run in rm_a and case 2 in rm_b.
void K_BeginStep(CInstance*, CInstance*) {
  switch (g_frame++) {
    case 0: {
      const int32_t fromRoom = ElementSystem();
      g_log.push_back("room element system on " + (fromRoom >= 0 ? LayerOf(fromRoom) : "nothing") + " with " +
                      std::to_string(ParticleSystem_CountParticles(fromRoom)));
      // The lowercase name still has to find the layer "Sparks". The second argument makes this
      // system persistent; the next one goes without it and must not outlive the room.
      g_kept = Call("part_system_create_layer", {Text("sparks"), Real(1)}).m_i32;
      g_lost = Call("part_system_create_layer", {Text("Sparks")}).m_i32;
      g_moved = Call("part_system_create", {}).m_i32;
      RValue ps = Real(g_moved);
      // The expected depth afterwards is -20: the layer's depth is whole and the fraction is
      // dropped.
      Call("part_system_depth", {ps, Real(-20.5)});
      // The depth change waits for the list update, so within this same event the system is still
      // on its first layer, at depth 0.
      g_log.push_back("before the list update on " + LayerOf(g_moved));
      const int32_t type = Call("part_type_create", {}).m_i32;
      // A fixed life of 50 steps keeps all four particles alive until they are counted in rm_b.
      Call("part_type_life", {Real(type), Real(50), Real(50)});
      Call("part_particles_create", {Real(g_kept), Real(0), Real(0), Real(type), Real(4)});
      Call("effect_create_above", {Real(0), Real(10), Real(10), Real(1), Real(0xFF)});
      break;
    }
    case 1: {
      g_log.push_back("after the list update on " + LayerOf(g_moved));
      // Particles created without an emitter are held in the system's first one. Created in frame
      // 0, this one has been stepped once by now, so its age is 1.
      const CParticle* p = ParticleSystem_Get(g_kept)->emitters[0]->particles[0];
      g_log.push_back("stepped to age " + std::to_string(p->age));
      g_log.push_back("effect particles " + std::to_string(ParticleSystem_CountParticles(SimpleEffect_System(true))));
      // The room changes after this event, so the next call already sees rm_b as the current room.
      Call("room_goto_next", {});
      break;
    }
    case 2:
      g_log.push_back("kept on " + LayerOf(g_kept) + " with " + std::to_string(ParticleSystem_CountParticles(g_kept)));
      g_log.push_back(ParticleSystem_Exists(g_lost) ? "lost one stayed" : "lost one gone");
      // With the element's system gone ElementSystem gives -1, which does not count as an existing
      // system.
      g_log.push_back(ParticleSystem_Exists(ElementSystem()) ? "element system stayed" : "element system gone");
      g_log.push_back("effect particles " + std::to_string(ParticleSystem_CountParticles(SimpleEffect_System(true))));
      Call("game_end", {});
      break;
    default:
      break;
  }
}

CCompiledRegistration g_r1("kfl_ParticleGame_k_BeginStep", K_BeginStep);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "particlegame";
  g.header.gameSpeed = 0;
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  // rm_b has no instances of its own, so the keeper must travel there for case 2 to run and end
  // the game.
  keeper.persistent = true;
  keeper.events = {{Objt::kEventStep, 1, "kfl_ParticleGame_k_BeginStep"}};
  g.objects = {keeper};
  ParticleEmitterDef puff;
  puff.mode = 1;
  // The "with 3" of the first log line comes from this number.
  puff.number = 3;
  g.particleEmitters = {puff};
  ParticleSystemDef smoke;
  smoke.name = "ps_smoke";
  smoke.emitters = {0};
  g.particleSystems = {smoke};
  RoomDef a;
  a.name = "rm_a";
  a.instances.resize(1);
  a.instances[0].object = 0;
  LayerDef inst;
  inst.name = "Instances";
  inst.depth = 100;
  inst.instances = {0};
  LayerDef sparks;
  sparks.name = "Sparks";
  sparks.depth = 40;
  sparks.type = Layer::kTypeAssets;
  LayerParticleDef element;
  element.name = "smoke_1";
  // Index into g.particleSystems, and the resource value that ElementSystem looks for.
  element.index = 0;
  sparks.particles = {element};
  a.layers = {inst, sparks};
  RoomDef b;
  b.name = "rm_b";
  // There is no "Sparks" layer in rm_b, so "kept on Sparks 40" shows that one was made with the
  // old name and depth.
  LayerDef other;
  other.name = "Instances";
  other.depth = 5;
  b.layers = {other};
  g.rooms = {a, b};
  g.header.roomOrder = {0, 1};
  return gametest::WriteGameFile(g, gametest::TempGamePath("particlegame"));
}

}  // namespace

TEST(ParticleGame, SystemsStepMoveAndTravelWithTheirRooms) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  // Ten frames are only an upper limit, as the game ends itself in its third.
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "10"}), 0);
  const std::vector<std::string> expected = {"room element system on Sparks 40 with 3",
                                             "before the list update on dynamic 0",
                                             "after the list update on dynamic -20",
                                             "stepped to age 1",
                                             "effect particles 21",
                                             "kept on Sparks 40 with 4",
                                             "lost one gone",
                                             "element system gone",
                                             "effect particles 0"};
  EXPECT_EQ(g_log, expected);
  fs::remove(game);
}

}  // namespace ParticleGame_test
