// Birth, emission and the per-step life of particles.
#include <algorithm>
#include <cmath>

#include "drawing/ColourConvert.h"
#include "layers/Particles.h"
#include "library/math/Random.h"
#include "script/Console.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// An empty or inverted range returns min without drawing a random number, so the range also
// decides how far the random sequence advances.
float Linear(float min, float max) {
  if (max - min <= 0) return min;
  return static_cast<float>(min + Random_Real(1) * (static_cast<double>(max) - min));
}


// The amount one update takes off a timer of `unit` (0 seconds, 1 frames).
double UnitStep(int32_t unit) {
  if (unit == 1) return 1.0;
  const ParticleHooks& h = Particle_Hooks();
  // Without a deltaTime hook the step is 0, and a timer in seconds stands still.
  const double dt = h.deltaTime ? static_cast<double>(h.deltaTime()) * 0.000001 : 0.0;
  return static_cast<float>(dt);
}

void ReportEmitterFull() {
  OutputConsole_Printf("Particle emitter cannot hold more than %d particles\n", kParticleEmitterLimit);
}

// Runs at birth with age 0 and then once per step. Birth picks a colour in modes 0 to 5, but later
// steps change it only in modes 1 and 2, so a random pick stays fixed for life.
void UpdateColour(const CParticleType* t, CParticle* p) {
  const auto c = [t](int k) { return static_cast<uint32_t>(t->colour[k]); };
  // A life of zero or less also takes this branch, which keeps the divisions below from dividing
  // by zero.
  if (p->age <= 0 || p->life <= 0) {
    switch (t->colourMode) {
      case 0:
      case 1:
      case 2: p->colour = t->colour[0]; break;
      case 3: {
        int32_t rgb[3];
        for (int k = 0; k < 3; ++k)
          rgb[k] = static_cast<int32_t>(static_cast<int64_t>(
              static_cast<double>(Linear(static_cast<float>(c(2 * k)), static_cast<float>(c(2 * k + 1))))));
        p->colour = static_cast<int32_t>(Colour_FromRGBBytes(rgb[0], rgb[1], rgb[2]));
        break;
      }
      case 4: {
        float hsv[3];
        for (int k = 0; k < 3; ++k)
          hsv[k] = std::trunc(Linear(static_cast<float>(c(2 * k)), static_cast<float>(c(2 * k + 1))));
        Colour_ClampHSV(&hsv[0], &hsv[1], &hsv[2]);
        p->colour = static_cast<int32_t>(Colour_FromHSV(hsv[0], hsv[1], hsv[2]));
        break;
      }
      case 5: p->colour = static_cast<int32_t>(Colour_Merge(c(0), c(1), static_cast<float>(Random_Real(1)))); break;
      default: break;
    }
    return;
  }
  if (t->colourMode == 1) {
    const float f = std::min(1.0f, static_cast<float>(p->age) / static_cast<float>(p->life));
    p->colour = static_cast<int32_t>(Colour_Merge(c(0), c(1), f));
  } else if (t->colourMode == 2) {
    // The range 0 to 2 covers two blends. Age 15 of 20 gives 1.5, halfway from the second colour
    // to the third.
    const float f = std::min(2.0f, 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life));
    p->colour = static_cast<int32_t>(f < 1 ? Colour_Merge(c(0), c(1), f) : Colour_Merge(c(1), c(2), f - 1));
  }
}

// A negative spawn number -n means one particle with a chance of 1 in n.
int32_t SpawnCount(int32_t n) {
  if (n >= 0) return n;
  // For n = -4 the draw is scaled to 0 up to 4, and only the first quarter truncates to 0.
  // Widening before the negation keeps the smallest int32_t from overflowing.
  return static_cast<int32_t>(Random_Real(1) * static_cast<double>(-static_cast<int64_t>(n))) == 0 ? 1 : 0;
}

// Ages and spawns first, then removes the dead. Particles born here join the end of the list while
// the loop still reads count, so they are aged in the same pass; the emitter's limit bounds that
// growth.
void StepLife(int32_t system, CParticleEmitter* e) {
  int32_t selfSpawns = 0;
  for (int32_t i = 0; i < e->count; ++i) {
    // Stays valid when a spawn resizes the vector, because the vector holds pointers and the
    // particles themselves do not move.
    CParticle* p = e->particles[static_cast<size_t>(i)];
    ++p->age;
    const CParticleType* t = ParticleType_Get(p->type);
    if (p->age >= p->life) {
      p->alive = 0;
      if (!t) continue;
      const int32_t n = SpawnCount(t->deathNumber);
      if (n > 0) Particle_Spawn(system, e, p->x, p->y, t->deathType, n, false, 0);
      continue;
    }
    if (!t) continue;
    const int32_t n = SpawnCount(t->stepNumber);
    if (n <= 0) continue;
    // Spawning its own type each step would feed this same loop with new spawners until the
    // emitter is full, so it is only counted. On death the same type is allowed.
    if (t->stepType == p->type)
      ++selfSpawns;
    else
      Particle_Spawn(system, e, p->x, p->y, t->stepType, n, false, 0);
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < e->count; ++i) {
    if (!e->particles[static_cast<size_t>(i)]->alive) continue;
    // Swapping keeps dead particles behind count, where Particle_Spawn reuses them. The living
    // keep their order, which drawing relies on: A, dead, C becomes A, C, dead.
    std::swap(e->particles[static_cast<size_t>(kept)], e->particles[static_cast<size_t>(i)]);
    ++kept;
  }
  e->count = kept;
  // Reported after the pass so that an error stopping the script leaves the list whole.
  for (int32_t k = 0; k < selfSpawns; ++k)
    ReportRuntimeErrorText("Error: a particle cannot spawn another of the same type");
}

// Applies the type's changes to speed and direction, then gravity, and finally moves the particle
// with its wiggle.
void StepMotion(CParticleEmitter* e) {
  for (int32_t i = 0; i < e->count; ++i) {
    CParticle* p = e->particles[static_cast<size_t>(i)];
    const CParticleType* t = ParticleType_Get(p->type);
    if (!t) continue;
    p->xprev = p->x;
    p->yprev = p->y;
    p->speed += t->speedIncr;
    // A negative speed would send the particle backwards.
    if (p->speed < 0) p->speed = 0;
    p->direction += t->dirIncr;
    p->orientation += t->angIncr;
    // Adds gravity as a vector and converts the sum back to speed and direction. Directions run
    // anticlockwise in degrees while y grows downwards, hence the minus signs on the sines.
    if (t->gravAmount != 0) {
      const float d = p->direction * kDegToRad, g = t->gravDir * kDegToRad;
      const float vx = std::cos(d) * p->speed + std::cos(g) * t->gravAmount;
      const float vy = -std::sin(d) * p->speed - std::sin(g) * t->gravAmount;
      if (vx != 0) {
        // The screen angle is mirrored: velocity (1, 1) gives 45 and so direction 315; (1, -1)
        // gives -45 and so 45.
        const float a = std::atan2(vy, vx) * 180.0f / kPi;
        p->direction = a <= 0 ? -a : 360.0f - a;
      } else if (vy > 0) {
        p->direction = 270;
      } else if (vy < 0) {
        p->direction = 90;
      }
      // Wraps into one turn, so 370 becomes 10.
      p->direction -= 360.0f * std::floor(p->direction / 360.0f);
      p->speed = std::sqrt(vx * vx + vy * vy);
    }
    // The wiggle bends only this step's movement. It is not stored in direction or speed, so it
    // does not build up.
    const float w1 = Particle_Wiggle(static_cast<float>(Particle_WigglePhase(p->age, p->seed, 3, 24)) / 6.0f);
    const float w2 = Particle_Wiggle(static_cast<float>(Particle_WigglePhase(p->age, p->seed, 4, 20)) / 5.0f);
    const float md = (p->direction + w1 * t->dirWiggle) * kDegToRad;
    const float ms = p->speed + w2 * t->speedWiggle;
    p->x += std::cos(md) * ms;
    p->y -= std::sin(md) * ms;
  }
}

void StepLook(CParticleEmitter* e) {
  for (int32_t i = 0; i < e->count; ++i) {
    CParticle* p = e->particles[static_cast<size_t>(i)];
    const CParticleType* t = ParticleType_Get(p->type);
    if (!t) continue;
    p->sizeX = std::max(0.0f, p->sizeX + t->sizeXIncr);
    p->sizeY = std::max(0.0f, p->sizeY + t->sizeYIncr);
    UpdateColour(t, p);
    // Runs from 0 to 2 over the life: alpha1 to alpha2 in the first half, alpha2 to alpha3 in the
    // second. Age 5 of 20 gives 0.5, the mean of the first two.
    const float f = p->life > 0 ? 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life) : 1.0f;
    p->alpha = f < 1 ? (1 - f) * t->alpha1 + f * t->alpha2 : (f - 1) * t->alpha3 + (2 - f) * t->alpha2;
  }
}

// Comes last in the update, so particles burst here are not aged until the next one. The delay
// must run out before the interval starts to count.
void StepTimers(int32_t system, int32_t id, CParticleEmitter* e) {
  if (e->delay > 0) {
    e->delay -= UnitStep(e->delayUnit);
    // The delayed burst happens once: a delay of 2 frames fires on the second update, and later
    // updates go past this block.
    if (e->delay <= 0) ParticleEmitter_Burst(system, id, e->type, e->number);
    return;
  }
  // Mode 1 has no repeating interval, so it emits nothing more from here.
  if (e->mode != 1) {
    e->interval -= UnitStep(e->intervalUnit);
    if (e->interval <= 0) {
      ParticleEmitter_Burst(system, id, e->type, e->number);
      ParticleEmitter_RollInterval(e);
    }
  }
  // Once its last particle is gone, a dying emitter that is no longer live is skipped by
  // ParticleSystem_Update.
  if (e->count == 0) e->dying = false;
}

}  // namespace

// Distributions 1 and 2 draw a bell curve cut at three deviations by rejection; any other value is
// uniform. Over 0 to 1, x = 0.6 gives 3.6 / 6 = 0.6 for distribution 1 and 0.1 for 2. There,
// negative x wraps to the upper end, so -0.6 gives 0.9 and values gather at both ends.
float Particle_RandomRange(float min, float max, int32_t distribution) {
  if (max - min <= 0) return min;
  if (distribution != 1 && distribution != 2) return Linear(min, max);
  float x;
  do {
    x = static_cast<float>((Random_Real(1) - 0.5) * 6.0);
  } while (!(std::exp(-x * x / 2) > Random_Real(1)));
  if (distribution == 1)
    x += 3;
  else if (x < 0)
    x += 6;
  return min + x * 0.16666667f * (max - min);
}

// Adds up to count particles at one point, cutting the number to the room left in the emitter. An
// unknown type, a null emitter or a count of zero or less does nothing.
void Particle_Spawn(int32_t system, CParticleEmitter* e, float x, float y, int32_t type, int32_t count,
                    bool useColour, int32_t colour) {
  const CParticleType* t = ParticleType_Get(type);
  const CParticleSystem* s = ParticleSystem_Get(system);
  if (!t || !e || count <= 0) return;
  // Compares by subtraction, because adding a huge count to e->count could overflow.
  if (count > kParticleEmitterLimit - e->count) {
    ReportEmitterFull();
    count = kParticleEmitterLimit - e->count;
    if (count <= 0) return;
  }
  const size_t need = static_cast<size_t>(e->count) + static_cast<size_t>(count);
  // Grows before the loop, so the slot references below stay valid. New slots are null and get a
  // particle on first use.
  if (need >= e->particles.size()) e->particles.resize(need + 100, nullptr);
  for (int32_t k = 0; k < count; ++k) {
    CParticle*& slot = e->particles[static_cast<size_t>(e->count)];
    if (!slot) slot = new CParticle();
    CParticle* p = slot;
    p->x = p->xprev = x;
    p->y = p->yprev = y;
    p->alive = 1;
    p->type = type;
    p->age = 0;
    p->speed = Linear(t->speedMin, t->speedMax);
    p->direction = Linear(t->dirMin, t->dirMax);
    p->orientation = Linear(t->angMin, t->angMax);
    p->life = Particle_Truncate(Linear(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax)));
    UpdateColour(t, p);
    p->alpha = t->alpha1;
    const float r = static_cast<float>(Random_Real(1));
    p->sizeX = (t->sizeXMax - t->sizeXMin) * r + t->sizeXMin;
    p->sizeY = (t->sizeYMax - t->sizeYMin) * r + t->sizeYMin;
    p->imageIndex = t->randomFrame ? Random_IRandom(10000) : t->frame;
    // Adds the rotation held in the system's matrix, so that a turned system also turns the paths
    // of its particles.
    if (s && s->globalSpace) p->direction += std::atan2(s->matrix[4], s->matrix[0]) * 57.2957764f;
    p->seed = Random_IRandom(100000);
    // Comes after UpdateColour, so the caller's colour wins, though any random draws for the
    // type's colour are still used up.
    if (useColour) p->colour = colour;
    ++e->count;
  }
}

void ParticleEmitter_EmitRegion(int32_t system, CParticleEmitter* e, float x, float y, float width, float height,
                                int32_t shape, int32_t distribution, int32_t type, float number) {
  const CParticleSystem* s = ParticleSystem_Get(system);
  if (!s || !e) return;
  float n = number;
  // The number becomes a density: a 200 by 100 region with number 5 emits 200 * 100 * 5 * 0.00003
  // = 3.
  if (e->relative) n = width * height * number * 0.00003f;
  if (n < 0) {
    // A chance of 1 in less than one is a certainty: no draw.
    const double m = std::trunc(-static_cast<double>(n));
    if (m >= 1 && Random_IRandom(static_cast<int32_t>(std::min(m, 2147483647.0))) != 0) return;
    n = 1;
  }
  double whole = std::trunc(static_cast<double>(n));
  const float fraction = n - static_cast<float>(whole);
  // The fraction is the chance of one more: 2.3 gives two particles, and a third about three times
  // in ten.
  if (fraction > 0 && !(Random_Real(1) > fraction)) whole += 1;
  if (whole <= 0) return;
  // Limited before the cast, because converting a double too large for int32_t is undefined.
  int32_t c = static_cast<int32_t>(std::min(whole, static_cast<double>(kParticleEmitterLimit)));
  if (c > kParticleEmitterLimit - e->count) {
    ReportEmitterFull();
    c = kParticleEmitterLimit - e->count;
  }
  // The region is a corner and two edge vectors, so the matrix in global space can turn, scale or
  // skew it without changing the sampling below.
  float ox = x, oy = y, wx = width, wy = 0, hx = 0, hy = height;
  if (s->globalSpace) {
    const float* m = s->matrix;
    const float gx = x + s->x, gy = y + s->y;
    ox = gx * m[0] + gy * m[4] + m[12];
    oy = gx * m[1] + gy * m[5] + m[13];
    wx = width * m[0], wy = width * m[1];
    hx = height * m[4], hy = height * m[5];
  }
  for (int32_t k = 0; k < c; ++k) {
    float u, v;
    for (;;) {
      u = Particle_RandomRange(0, 1, distribution);
      v = Particle_RandomRange(0, 1, distribution);
      // Keeps the end-heavy distribution on one randomly chosen axis and makes the other uniform,
      // so points gather along the edges and not just in the corners.
      if (distribution == 2 && shape != 3) {
        if (Random_Real(1) < 0.5)
          u = static_cast<float>(Random_Real(1));
        else
          v = static_cast<float>(Random_Real(1));
      }
      // Draws again until the point lies inside the ellipse (shape 1) or diamond (shape 2) that
      // fits the region.
      if (shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
      if (shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
      break;
    }
    float px, py;
    if (shape == 3) {
      // Using u for both edges puts the particles on the diagonal from the region's corner.
      px = ox + u * (wx + hx);
      py = oy + u * (wy + hy);
    } else {
      px = ox + u * wx + v * hx;
      py = oy + u * wy + v * hy;
    }
    Particle_Spawn(system, e, px, py, type, 1, false, 0);
  }
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, float number) {
  CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
  if (!e || !e->live || !e->enabled) return;
  ParticleEmitter_EmitRegion(system, e, e->xmin, e->ymin, e->xmax - e->xmin, e->ymax - e->ymin, e->shape,
                             e->distribution, type, number);
}

// Uses the first enabled, live emitter, or creates one. The particles then belong to that emitter:
// they share its limit and stop updating when it is disabled.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count, bool useColour,
                                    int32_t colour) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) {
    OutputConsole_Printf("part_particles_create :: particle system does not exist!\n");
    return;
  }
  if (!ParticleType_Exists(type)) {
    OutputConsole_Printf("part_particles_create :: particle type does not exist!\n");
    return;
  }
  int32_t target = -1;
  for (size_t k = 0; k < s->emitters.size() && target < 0; ++k)
    if (s->emitters[k]->enabled && s->emitters[k]->live) target = static_cast<int32_t>(k);
  if (target < 0) target = ParticleEmitter_Create(system);
  Particle_Spawn(system, ParticleEmitter_Get(system, target), x, y, type, count, useColour, colour);
}

// Emits once from each enabled template of the resource, using the system's own enabled emitters
// in order as holders and creating those that are lacking.
void ParticleSystem_BurstResource(int32_t system, float x, float y, int32_t resource) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) {
    OutputConsole_Printf("part_particles_burst :: particle system does not exist!\n");
    return;
  }
  const CParticleSystemResource* r = ParticleResource_Get(resource);
  if (!r) {
    OutputConsole_Printf("part_particles_burst :: particle system asset does not exist!\n");
    return;
  }
  const size_t m = r->emitters.size();
  std::vector<int32_t> ids;
  for (size_t k = 0; k < s->emitters.size() && ids.size() < m; ++k)
    if (s->emitters[k]->enabled) ids.push_back(static_cast<int32_t>(k));
  while (ids.size() < m) ids.push_back(ParticleEmitter_Create(system));
  const std::vector<CParticleEmitter*>& templates = Particle_EmitterResources();
  for (size_t k = 0; k < m; ++k) {
    // Templates are taken last to first: with three, the first holder receives entry 2. A bad
    // index or disabled template leaves its holder without new particles.
    const int32_t index = r->emitters[m - 1 - k];
    if (index < 0 || static_cast<size_t>(index) >= templates.size() || !templates[static_cast<size_t>(index)])
      continue;
    const CParticleEmitter* from = templates[static_cast<size_t>(index)];
    if (!from->enabled) continue;
    ParticleEmitter_EmitRegion(system, ParticleEmitter_Get(system, ids[k]), x + from->xmin, y + from->ymin,
                               from->xmax - from->xmin, from->ymax - from->ymin, from->shape, from->distribution,
                               from->type, from->number);
  }
}

void ParticleSystem_Update(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  for (size_t k = 0; k < s->emitters.size(); ++k) {
    CParticleEmitter* e = s->emitters[k];
    // A disabled emitter freezes with its particles and timers. One that is dying still steps its
    // particles, but ParticleEmitter_Burst refuses to add more.
    if (!e->enabled || (!e->live && !e->dying)) continue;
    StepLife(id, e);
    StepMotion(e);
    StepLook(e);
    StepTimers(id, static_cast<int32_t>(k), e);
  }
}

void ParticleSystem_UpdateAll() {
  // The profiler's "ParticleSystem_UpdateAll" stage.
  constexpr uint32_t kProfileParticles = 11;
  // Reads the profiler state once, so Push and Pop stay paired even if profiling is switched
  // during the updates.
  struct Section {
    bool on = Profiler_IsActive();
    Section() {
      if (on) Profiler::Push(kProfileStage, kProfileParticles);
    }
    ~Section() {
      if (on) Profiler::Pop();
    }
  } section;
  for (size_t k = 0; k < Particle_Systems().size(); ++k) {
    const CParticleSystem* s = Particle_Systems()[k];
    // Empty slots are skipped, and a system without automaticUpdate moves only when
    // ParticleSystem_Update is called for it.
    if (s && s->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(k));
  }
}
