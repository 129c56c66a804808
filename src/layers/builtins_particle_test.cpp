/*
 * Calls the particle script functions by name through Call and checks what they return, what they
 * leave in the particle systems and types, and what they report. Reports land in two separate
 * logs, read through Errors() and Lines(), and both grow as a test runs, so the indexes and sizes
 * checked depend on the order of the calls before them. References returned by one call are passed
 * on to later ones, while ParticleSystem_Get and ParticleType_Get give direct access to the state
 * behind them.
 */
#include <gtest/gtest.h>

#include "layers/ParticleTestSupport.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ScriptObject.h"

namespace {

struct ParticleBuiltins : testing::Test, ParticleWorld {
  // Reads the low half of a reference, its index. The upper 32 bits hold the reference type, which
  // the tests compare separately through m_bits >> 32.
  static int32_t Index(const RValue& v) { return v.m_i32; }
  // Reads m_real without looking at the kind, so it only suits calls that return a real.
  static double Num(const RValue& v) { return v.m_real; }
  RValue Sys() { return Call("part_system_create", {}); }
  // The value starts out undefined so that JS_GetValue is never handed uninitialised memory.
  // Callers put the result in an RValueHolder.
  static RValue Member(ZQObjectBase* o, const char* name) {
    RValue out;
    RValue_SetUndefined(&out);
    JS_GetValue(o, &out, name);
    return out;
  }
};

TEST_F(ParticleBuiltins, TypesReportInvalidReferencesButExistsIsQuiet) {
  RValue t = Call("part_type_create", {});
  ASSERT_EQ(RValue_GetKind(&t), VALUE_REF);
  EXPECT_EQ(static_cast<uint32_t>(t.m_bits >> 32), kRefParticleType);
  Call("part_type_destroy", {t});
  EXPECT_EQ(Num(Call("part_type_exists", {t})), 0);
  EXPECT_TRUE(Errors().empty());
  // The same reference again, now stale. This is the first call here expected to report anything,
  // hence Errors()[0] below.
  Call("part_type_destroy", {t});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "part_type_destroy argument 1 invalid reference to (particle type)");
  // Index 0 with the wrong reference type: the message must name the type mismatch, not an invalid
  // reference.
  Call("part_type_life", {Ref(kRefParticleSystem, 0), Real(1), Real(2)});
  ASSERT_GE(Errors().size(), 2u);
  EXPECT_EQ(Errors()[1], "part_type_life argument 1 incorrect type (particle system instance) expecting a particle type");
  // Setters write the worker's fields.
  RValue u = Call("part_type_create", {});
  Call("part_type_alpha2", {u, Real(1), Real(0)});
  Call("part_type_colour3", {u, Real(1), Real(2), Real(3)});
  Call("part_type_size", {u, Real(0.5), Real(2), Real(0.1), Real(0)});
  const CParticleType* type = ParticleType_Get(Index(u));
  // Only a start of 1 and an end of 0 were given, so the middle alpha is expected halfway: (1 + 0)
  // / 2 = 0.5.
  EXPECT_FLOAT_EQ(type->alpha2, 0.5f);
  EXPECT_EQ(type->colourMode, 2);
  EXPECT_EQ(type->colour[2], 3);
  // One maximum was passed, and it must reach the vertical size too.
  EXPECT_FLOAT_EQ(type->sizeYMax, 2);
}

TEST_F(ParticleBuiltins, SystemsEmittersAndTheirMessages) {
  RValue ps = Sys();
  ASSERT_TRUE(ParticleSystem_Exists(Index(ps)));
  EXPECT_FALSE(ParticleSystem_Get(Index(ps))->destroyAtRoomEnd);  // part_system_create is persistent
  RValue em = Call("part_emitter_create", {ps});
  EXPECT_EQ(static_cast<uint32_t>(em.m_bits >> 32), kRefParticleEmitter);
  RValue t = Call("part_type_create", {});
  Call("part_emitter_region", {ps, em, Real(0), Real(10), Real(0), Real(10), Real(0), Real(0)});
  // The fraction is dropped: 2.9 gives 2 particles.
  Call("part_emitter_burst", {ps, em, t, Real(2.9)});
  EXPECT_EQ(Num(Call("part_particles_count", {ps})), 2);
  Call("part_emitter_stream", {ps, em, t, Real(2.9)});
  Call("part_system_update", {ps});
  const double n = Num(Call("part_particles_count", {ps}));
  // Streaming 2.9 may add 2 or 3 particles in one update, so the 2 from the burst become 4 or 5.
  // The count is kept in n because the check after the emitter is destroyed needs the exact
  // number.
  EXPECT_TRUE(n == 4 || n == 5) << n;
  // Messages count arguments from 1, so argument 5 is the last value here.
  Call("part_emitter_delay", {ps, em, Real(1), Real(2), Real(2)});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "part_emitter_delay invalid argument 5 expecting a time source unit");
  Call("part_emitter_destroy", {ps, em});
  EXPECT_EQ(Num(Call("part_emitter_exists", {ps, em})), 0);
  EXPECT_EQ(Num(Call("part_particles_count", {ps})), n);  // its particles stay
  // An unknown system or type given as a plain number is expected in Lines(), not in Errors().
  Call("part_emitter_stream", {Real(99), Real(0), t, Real(1)});
  Call("part_particles_create", {ps, Real(0), Real(0), Real(77), Real(1)});
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0], "part_emitter_stream :: particle system does not exist!\n");
  EXPECT_EQ(Lines()[1], "part_particles_create :: particle type does not exist!\n");
  Call("part_particles_create_colour", {ps, Real(1), Real(2), t, Real(0xFF), Real(3)});
  // This pointer is borrowed from the system and must not be used after part_system_destroy below.
  const CParticleSystem* s = ParticleSystem_Get(Index(ps));
  ASSERT_EQ(s->emitters.size(), 2u);  // a new emitter: the first is no longer live
  EXPECT_EQ(s->emitters[1]->count, 3);
  EXPECT_EQ(s->emitters[1]->particles[0]->colour, 0xFF);
  Call("part_system_destroy", {ps});
  EXPECT_EQ(Num(Call("part_system_exists", {ps})), 0);
}

TEST_F(ParticleBuiltins, LayersAreFoundByNameOrIdAndMissingOnesReported) {
  CLayer* fx = LayerManager_AddLayer(room.get(), 75, "Effects");
  // The layer was added as "Effects", so finding it here shows that the name lookup ignores case.
  RValue ps = Call("part_system_create_layer", {Str("effects")});
  ASSERT_TRUE(ParticleSystem_Exists(Index(ps)));
  // Unlike the system from part_system_create, one made on a layer ends with the room.
  EXPECT_TRUE(ParticleSystem_Get(Index(ps))->destroyAtRoomEnd);
  EXPECT_EQ(Num(Call("part_system_get_layer", {ps})), fx->m_id);
  Call("part_system_create_layer", {Str("nowhere")});
  Call("part_system_layer", {ps, Real(9999)});
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0], "part_system_create_layer invalid argument 1 layer name (nowhere) does not exist");
  EXPECT_EQ(Errors()[1], "part_system_layer invalid argument 2 layer ID (9999) does not exist");
  Call("effect_create_layer", {Real(fx->m_id), Real(0), Real(5), Real(5), Real(0), Real(0xFFFFFF)});
  EXPECT_TRUE(ParticleSystem_Exists(fx->m_effectParticleSystem));
  EXPECT_EQ(ParticleSystem_CountParticles(fx->m_effectParticleSystem), 21);
  Call("effect_create_layer", {Real(9999), Real(0), Real(5), Real(5), Real(0), Real(0xFFFFFF)});
  // Two errors are already logged, so the newest is read with back().
  EXPECT_EQ(Errors().back(), "Specified layer does not exist");
  Call("effect_create_above", {Real(6), Real(5), Real(5), Real(1), Real(0xFFFFFF)});
  EXPECT_EQ(ParticleSystem_CountParticles(SimpleEffect_System(true)), 1);
  Call("effect_clear", {});
  EXPECT_EQ(ParticleSystem_CountParticles(SimpleEffect_System(true)), 0);
}

TEST_F(ParticleBuiltins, InfoDescribesSystemsAndResources) {
  RValue ps = Sys();
  RValue em = Call("part_emitter_create", {ps});
  Call("part_emitter_region", {ps, em, Real(1), Real(2), Real(3), Real(4), Real(1), Real(2)});
  Call("part_system_position", {ps, Real(7), Real(8)});
  RValueHolder info;
  *info.Get() = Call("particle_get_info", {ps});
  ASSERT_EQ(RValue_GetKind(info.Get()), VALUE_OBJECT);
  ZQObjectBase* o = info.Get()->m_pObj;
  RValueHolder name, x, list;
  *name.Get() = Member(o, "name");
  EXPECT_STREQ(ArgGetString(name.Get(), 0), "");
  *x.Get() = Member(o, "xorigin");
  EXPECT_EQ(x.Get()->m_real, 7);
  *list.Get() = Member(o, "emitters");
  ASSERT_EQ(RValue_GetKind(list.Get()), VALUE_ARRAY);
  ASSERT_EQ(list.Get()->m_pArray->m_length, 1);
  ZQObjectBase* e = list.Get()->m_pArray->At(0)->m_pObj;
  RValueHolder ymax, part;
  *ymax.Get() = Member(e, "ymax");
  // The region was passed as 1, 2, 3, 4, so ymax is the fourth of its bounds.
  EXPECT_EQ(ymax.Get()->m_real, 4);
  *part.Get() = Member(e, "parttype");
  // No burst or stream ever gave this emitter a type, yet parttype must still be a struct with a
  // life_max.
  RValueHolder life;
  *life.Get() = Member(part.Get()->m_pObj, "life_max");
  EXPECT_EQ(life.Get()->m_real, 100);
  // A plain number names a resource, not a system.
  RValueHolder none;
  *none.Get() = Call("particle_get_info", {Real(Index(ps))});
  EXPECT_EQ(RValue_GetKind(none.Get()), VALUE_REAL);
  EXPECT_EQ(Errors().size(), 1u);
}

}  // namespace
