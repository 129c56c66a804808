// The PSEM and PSYS chunks: an unread word, the entry count, a table of entry offsets, then the
// entries.
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {
namespace {

// An empty name is stored as a zero word, so the field takes its place in the record either way.
void Name(CChunk& c, const std::string& name) {
  if (name.empty())
    c.U32(0);
  else
    c.StringRef(name);
}

// The order of these writes is the record layout. Each flag takes a full word, and nothing here
// varies in length from one emitter to the next, which the size check in the caller relies on.
void WriteEmitter(CChunk& c, const ParticleEmitterDef& e) {
  Name(c, e.name);
  c.U32(e.enabled ? 1 : 0);
  c.I32(e.mode);
  c.F32(e.number);
  c.U32(e.relative ? 1 : 0);
  c.F32(e.delayMin);
  c.F32(e.delayMax);
  c.I32(e.delayUnit);
  c.F32(e.intervalMin);
  c.F32(e.intervalMax);
  c.I32(e.intervalUnit);
  c.I32(e.distribution);
  c.I32(e.regionShape);
  for (float v : {e.x, e.y, e.width, e.height}) c.F32(v);
  // A fixed zero word between the region's size and the sprite; dropping it would shift the fields
  // after it.
  c.U32(0);
  c.I32(e.sprite);
  c.I32(e.shape);
  c.F32(e.frame);
  for (bool flag : {e.animate, e.stretch, e.randomFrame}) c.U32(flag ? 1 : 0);
  for (uint32_t colour : e.colours) c.U32(colour);
  c.U32(e.additive ? 1 : 0);
  for (float v : {e.lifeMin, e.lifeMax, e.xscale, e.yscale}) c.F32(v);
  for (float v : e.floats) c.F32(v);
  c.U32(e.orientRelative ? 1 : 0);
  for (int32_t v : {e.deathType, e.deathNumber, e.stepType, e.stepNumber}) c.I32(v);
}

}  // namespace

// Systems name their emitters by index, not by offset, so neither chunk needs to know where the
// other's records lie.
void DataFile_WriteParticles(CChunk& psem, CChunk& psys, const GameData& game) {
  psem.U32(1);
  psem.U32(uint32_t(game.particleEmitters.size()));
  const size_t emitterTable = psem.Table(game.particleEmitters.size());
  for (size_t i = 0; i < game.particleEmitters.size(); ++i) {
    psem.PatchOffset(emitterTable + 4 * i, psem.Size());
    const size_t start = psem.Size();
    WriteEmitter(psem, game.particleEmitters[i]);
    // Compares the bytes just written with the format's fixed entry size, which catches a field
    // added to or dropped from WriteEmitter.
    if (psem.Size() - start != Psem::kEntrySize) throw CWriteError("particle emitter record has the wrong size");
  }
  psys.U32(1);
  psys.U32(uint32_t(game.particleSystems.size()));
  const size_t systemTable = psys.Table(game.particleSystems.size());
  for (size_t i = 0; i < game.particleSystems.size(); ++i) {
    const ParticleSystemDef& s = game.particleSystems[i];
    psys.PatchOffset(systemTable + 4 * i, psys.Size());
    Name(psys, s.name);
    psys.I32(s.originX);
    psys.I32(s.originY);
    // Stored inverted: old-to-new drawing is 0, the other order 1.
    psys.I32(s.oldToNew ? 0 : 1);
    psys.U32(s.globalSpace ? 1 : 0);
    psys.I32(int32_t(s.emitters.size()));
    for (int32_t index : s.emitters) {
      // The index is checked against the emitter list written above, so a system can't refer past
      // its end.
      if (index < 0 || size_t(index) >= game.particleEmitters.size())
        throw CWriteError("particle system " + s.name + " names an emitter that does not exist");
      psys.I32(index);
    }
  }
}

}  // namespace DataFile
