// The "particle_emitters" and "particle_systems" parts of a description. An emitter carries its
// particle type; colours are "0xAABBGGRR" numbers with the alpha in the top byte. A system lists
// its emitters by their position in "particle_emitters".
#include "datafile/DescriptionReader.h"

namespace DataFile {
namespace {

class CParticleReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  // The order matters: key k is stored in floats[k] of the emitter, so speed_min goes to floats[8]
  // and grav_amount to floats[12]. Moving a name would put its value in another slot without an
  // error.
  static constexpr const char* kFloatKeys[22] = {
      "size_xmin", "size_xmax", "size_ymin",    "size_ymax", "size_xincr", "size_yincr",  "size_xwiggle", "size_ywiggle",
      "speed_min", "speed_max", "speed_incr",   "speed_wiggle", "grav_amount", "grav_dir", "dir_min", "dir_max",
      "dir_incr",  "dir_wiggle", "ang_min",     "ang_max",   "ang_incr",   "ang_wiggle"};

  // Builds an emitter from its defaults; keys that are absent or null leave them in place.
  ParticleEmitterDef Emitter(Json* o, const std::string& p) const {
    // The names in kFloatKeys must be repeated here, because this check runs before the loop that
    // reads them and refuses a key it does not list.
    Object(o, p, {"name", "enabled", "mode", "number", "relative", "delay_min", "delay_max", "delay_unit",
                "interval_min", "interval_max", "interval_unit", "distribution", "region_shape", "x", "y", "width",
                "height", "sprite", "shape", "frame", "animate", "stretch", "random", "colours", "additive",
                "life_min", "life_max", "xscale", "yscale", "size_xmin", "size_xmax", "size_ymin", "size_ymax",
                "size_xincr", "size_yincr", "size_xwiggle", "size_ywiggle", "speed_min", "speed_max",
                "speed_incr", "speed_wiggle", "grav_amount", "grav_dir", "dir_min", "dir_max", "dir_incr",
                "dir_wiggle", "ang_min", "ang_max", "ang_incr", "ang_wiggle", "ang_relative", "death_type",
                "death_number", "step_type", "step_number"});
    ParticleEmitterDef e;
    Text(o, p, "name", e.name);
    Bool(o, p, "enabled", e.enabled);
    Int(o, p, "mode", e.mode);
    Float(o, p, "number", e.number);
    Bool(o, p, "relative", e.relative);
    Float(o, p, "delay_min", e.delayMin);
    Float(o, p, "delay_max", e.delayMax);
    Int(o, p, "delay_unit", e.delayUnit);
    Float(o, p, "interval_min", e.intervalMin);
    Float(o, p, "interval_max", e.intervalMax);
    Int(o, p, "interval_unit", e.intervalUnit);
    Int(o, p, "distribution", e.distribution);
    Int(o, p, "region_shape", e.regionShape);
    Float(o, p, "x", e.x);
    Float(o, p, "y", e.y);
    Float(o, p, "width", e.width);
    Float(o, p, "height", e.height);
    Int(o, p, "sprite", e.sprite);
    Int(o, p, "shape", e.shape);
    Float(o, p, "frame", e.frame);
    Bool(o, p, "animate", e.animate);
    Bool(o, p, "stretch", e.stretch);
    Bool(o, p, "random", e.randomFrame);
    // The three colours come together or not at all; without the key the defaults stay. Each must
    // be a JSON integer from 0 to 4294967295, so opaque red, 0xFF0000FF, is written as 4278190335,
    // and text is refused, unlike in Colour. An error in one of them names the list, not the
    // position.
    if (Json* c = Get(o, "colours")) {
      const std::string cp = p + ".colours";
      if (Array(c, cp) != 3) Fail(cp, "expected three colours");
      for (size_t k = 0; k < 3; ++k)
        e.colours[k] = uint32_t(Integer(json_object_array_get_idx(c, k), cp, 0, 0xFFFFFFFFll));
    }
    Bool(o, p, "additive", e.additive);
    Float(o, p, "life_min", e.lifeMin);
    Float(o, p, "life_max", e.lifeMax);
    Float(o, p, "xscale", e.xscale);
    Float(o, p, "yscale", e.yscale);
    for (size_t k = 0; k < 22; ++k) Float(o, p, kFloatKeys[k], e.floats[k]);
    Bool(o, p, "ang_relative", e.orientRelative);
    Int(o, p, "death_type", e.deathType);
    Int(o, p, "death_number", e.deathNumber);
    Int(o, p, "step_type", e.stepType);
    Int(o, p, "step_number", e.stepNumber);
    return e;
  }

  // Reads a system and checks its emitter positions against emitterCount, so the emitters must
  // have been read before.
  ParticleSystemDef System(Json* o, const std::string& p, size_t emitterCount) const {
    Object(o, p, {"name", "xorigin", "yorigin", "oldtonew", "global_space", "emitters"});
    ParticleSystemDef s;
    Text(o, p, "name", s.name);
    Int(o, p, "xorigin", s.originX);
    Int(o, p, "yorigin", s.originY);
    Bool(o, p, "oldtonew", s.oldToNew);
    Bool(o, p, "global_space", s.globalSpace);
    // The positions keep their order, and the same emitter may be listed twice.
    List(o, p, "emitters", s.emitters, [&](Json* e, const std::string& q) {
      // With three emitters positions 0 to 2 pass; with none the range is 0 to -1, so any position
      // fails.
      return int32_t(Integer(e, q, 0, int64_t(emitterCount) - 1));
    });
    return s;
  }
};

}  // namespace

// Appends both lists to the game data, and a null list is skipped. Emitters go first because the
// systems are checked against the number of emitters in the game by then, which includes any that
// were there before the call.
void Description_ReadParticles(json_object* emitters, json_object* systems, const std::string& file, GameData& game) {
  const CParticleReader r(file);
  if (emitters) {
    const size_t n = r.Array(emitters, "particle_emitters");
    for (size_t i = 0; i < n; ++i)
      game.particleEmitters.push_back(
          r.Emitter(json_object_array_get_idx(emitters, i), "particle_emitters[" + std::to_string(i) + "]"));
  }
  if (systems) {
    const size_t n = r.Array(systems, "particle_systems");
    for (size_t i = 0; i < n; ++i)
      game.particleSystems.push_back(r.System(json_object_array_get_idx(systems, i),
                                              "particle_systems[" + std::to_string(i) + "]",
                                              game.particleEmitters.size()));
  }
}

}  // namespace DataFile
