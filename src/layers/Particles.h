#pragma once
// The runner's CPU particle systems: particle types, systems that sit on room layers through a
// particle-system element, their emitters and the particles each emitter holds, plus the particle
// system assets read from the game data. Tables are plain slot arrays indexed by id; empty slots
// are reused first. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/values/RefTypes.h"

struct CLayer;
struct CLayerRoom;

struct CParticleType {
  int32_t sprite = -1, frame = 0;
  bool animate = true, stretch = false, randomFrame = false;
  int32_t shape = 0;
  float sizeXMin = 1, sizeXMax = 1, sizeYMin = 1, sizeYMax = 1;
  float sizeXIncr = 0, sizeYIncr = 0, sizeXWiggle = 0, sizeYWiggle = 0;
  float xscale = 1, yscale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
  float gravAmount = 0, gravDir = 270;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
  bool angRelative = false;
  int32_t colourMode = 0;
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;
  bool additive = false;
};

struct CParticle {
  uint8_t alive = 0;
  int32_t type = 0, age = 0, life = 0;
  float x = 0, y = 0, xprev = 0, yprev = 0;
  float speed = 0, direction = 0, orientation = 0;
  int32_t colour = 0;
  float alpha = 1, sizeX = 1, sizeY = 1;
  int32_t imageIndex = 0, seed = 0;
};

struct CParticleEmitter {
  // Oldest first; records are made on first use of a slot and kept for reuse.
  std::vector<CParticle*> particles;
  int32_t count = 0;
  bool live = false, dying = false;
  const char* name = nullptr;  // the emitter resource's, never owned by a system's emitter
  bool enabled = true;
  int32_t mode = -1;
  float number = 0;
  bool relative = false;
  double delayMin = 0, delayMax = 0, delay = 0;
  int32_t delayUnit = 1;
  double intervalMin = 0, intervalMax = 0, interval = 0;
  int32_t intervalUnit = 1;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t distribution = 0, shape = 0, type = 0;
};

struct CParticleSystem {
  int32_t resource = -1;
  std::vector<CParticleEmitter*> emitters;
  bool oldToNew = true;
  float depth = 0, x = 0, y = 0;
  bool automaticUpdate = true, automaticDraw = true;
  int32_t colour = 0xFFFFFF;
  float alpha = 1, angle = 0;
  bool globalSpace = false;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t elementId = -1;
  bool destroyAtRoomEnd = true;
};

struct CParticleSystemResource {
  char* name = nullptr;  // owned
  int32_t originX = 0, originY = 0, drawOrder = 0;
  bool globalSpace = false;
  int32_t id = 0;
  std::vector<int32_t> emitters;
};

// A whole number toward zero, saturated at the int32 range (NaN gives 0): values from scripts
// and the game data may hold anything.
inline int32_t Particle_Truncate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
// The triangle wave of the wiggles, in [-1, 1] over a phase in [0, 4).
inline float Particle_Wiggle(float phase) { return (phase > 2 ? 4 - phase : phase) - 1; }
// (age + factor x seed) mod `period`, the sum wrapping as 32-bit arithmetic does.
inline int32_t Particle_WigglePhase(int32_t age, int32_t seed, uint32_t factor, int32_t period) {
  return static_cast<int32_t>(static_cast<uint32_t>(age) + factor * static_cast<uint32_t>(seed)) % period;
}

// The most particles one emitter holds; a spawn beyond it makes what fits and says so.
constexpr int32_t kParticleEmitterLimit = 1 << 24;

// What the particles need of the runner; each hook may be null.
struct ParticleHooks {
  bool (*hasRoom)();
  int32_t (*roomWidth)();
  int32_t (*roomHeight)();
  double (*gameSpeed)();   // frames per second the game runs at
  double (*fps)();         // frames actually reached in the last second
  int64_t (*deltaTime)();  // microseconds since the previous frame
};
void Particle_SetHooks(const ParticleHooks* hooks);
const ParticleHooks& Particle_Hooks();

// ---------------------------------------------------------------- Tables.
const std::vector<CParticleType*>& Particle_Types();
const std::vector<CParticleSystem*>& Particle_Systems();
const std::vector<CParticleEmitter*>& Particle_EmitterResources();
const std::vector<CParticleSystemResource*>& Particle_Resources();
CParticleType* ParticleType_Get(int32_t id);
CParticleSystem* ParticleSystem_Get(int32_t id);
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter);  // live or dying
CParticleSystemResource* ParticleResource_Get(int32_t id);
int32_t Particle_LiveEmitters();
// Occupied slots, last occupied index (-1 when none) and table size.
void Particle_CountSystems(int32_t* count, int32_t* maxIndex, int32_t* size);
void Particle_CountTypes(int32_t* count, int32_t* maxIndex, int32_t* size);

// ---------------------------------------------------------------- Types.
int32_t ParticleType_Create();
void ParticleType_Clear(int32_t id);
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
void ParticleType_DestroyAll();

// ---------------------------------------------------------------- Systems.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
// With `element` the system is bound to it and `layerId` is not used.
int32_t ParticleSystem_CreateFromResource(int32_t resource, int32_t layerId, bool persistent,
                                          struct LayerParticleSystemElement* element = nullptr);
void ParticleSystem_Reset(int32_t id, bool moveToDepthZero);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t id);
void ParticleSystem_SetDepth(int32_t id, float depth);
void ParticleSystem_ApplyDepth(int32_t id);
void ParticleSystem_ApplyPendingDepths();  // from the active-list update
int32_t ParticleSystem_PendingDepths();
void ParticleSystem_SetLayer(int32_t id, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();
// The element of a room record: its system is made from the element's resource.
void ParticleSystem_InitElement(struct LayerParticleSystemElement* element);

// ---------------------------------------------------------------- Emitters.
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
void ParticleEmitter_RollDelay(CParticleEmitter* emitter);
void ParticleEmitter_RollInterval(CParticleEmitter* emitter);

// ---------------------------------------------------------------- Update (ParticleUpdate.cpp).
float Particle_RandomRange(float min, float max, int32_t distribution);
void Particle_Spawn(int32_t system, CParticleEmitter* emitter, float x, float y, int32_t type, int32_t count,
                    bool useColour, int32_t colour);
void ParticleEmitter_EmitRegion(int32_t system, CParticleEmitter* emitter, float x, float y, float width,
                                float height, int32_t shape, int32_t distribution, int32_t type, float number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, float number);
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count, bool useColour,
                                    int32_t colour);
void ParticleSystem_BurstResource(int32_t system, float x, float y, int32_t resource);
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();

// ---------------------------------------------------------------- Drawing (ParticleDraw.cpp).
void ParticleSystem_SetMatrix(int32_t id, const float matrix[16]);
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// A particle-system element of a layer being drawn.
void ParticleSystem_DrawElement(const struct LayerParticleSystemElement* element);
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
// Replacement shape images: for each shape the first embedded image whose name contains
// "pt_shape_<shape>". Done by the first drawing after the game data is read, or here.
void Particle_BindShapeImages();
int32_t Particle_ShapeTexture(int32_t shape);  // -1 when not made

// ---------------------------------------------------------------- Module.
void Particle_Init();
void Particle_FreeAll();
// PSEM and PSYS payloads (after the chunk header); `file` is the whole game data for the
// offsets. False with `error` set when a record lies outside the file.
bool PSEM_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, const char** error);
bool PSYS_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, const char** error);

// ---------------------------------------------------------------- Simple effects (ParticleEffects.cpp).
void SimpleEffect_Init();
void SimpleEffect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, int32_t colour);
void SimpleEffect_Clear();
int32_t SimpleEffect_System(bool above);
float SimpleEffect_SpeedFactor();
void SimpleEffect_ResetForTests();

void InitParticleFunctions();
