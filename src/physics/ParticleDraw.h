#pragma once
// Particles drawn as quads of one sprite frame into the 2D batch, at the drawing depth.
#include <cstdint>

class CPhysicsParticleSystem;
class CSprite;

// A particle is drawn when its flags are 0 or share a bit with typeFlags, and category is 0 or
// its own. `scale` is the world's metres per room unit.
void Particles_DrawSprites(const CPhysicsParticleSystem& particles, float scale, uint32_t typeFlags, int32_t category,
                           CSprite& sprite, int32_t subimage);
// The same with one scale, turn (radians) and colour for all.
void Particles_DrawSpritesExt(const CPhysicsParticleSystem& particles, float scale, uint32_t typeFlags, int32_t category,
                              CSprite& sprite, int32_t subimage, float xscale, float yscale, float angle,
                              int32_t colour, float alpha);
