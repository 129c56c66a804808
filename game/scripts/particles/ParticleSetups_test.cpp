// The shader-particle set-ups of instances: the two burst emitters of every entity in the shared
// "entity" system, the smoke of debris in the "explosion" system with its follow time source,
// and the one-shot effect instance. Over the real SpartController, SpartSystem and SpartEmitter,
// on inert instances of obj_moveable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/particles/SpartTestSupport.h"

// Calls the compiled set-up and clean-up scripts directly, with an inert instance as self, and
// then reads what they left on that instance and in the shared systems. An emitter is reached from
// the instance's member and its system from the emitter, so identity checks show whether instances
// share one system. Errors can surface as an exception, which Run turns into text, or in the
// Errors() list, so tests that expect a failure look at both. Region reduces an emitter's end
// matrix to six numbers that can be compared as one string.
KFL_DECLARE(kfl_Script_scr_entity_particle_init);
KFL_DECLARE(kfl_Script_scr_entity_particle_retire);
KFL_DECLARE(kfl_Script_scr_smoke_init);
KFL_DECLARE(kfl_Script_scr_smoke_cleanup);
KFL_DECLARE(kfl_Script_scr_create_fx);

namespace ParticleSetups_test {

using kfl::Value;
using spart_testing::Errors;
using spart_testing::Logged;
using spart_testing::Recorded;

// Helpers for instances and their variables, shared by the entity, smoke and effect tests.
class Setups : public spart_testing::Spart {
 protected:
  // The depth is a fixed 0; z is an ordinary instance variable that the scripts read, so it is set
  // after the instance is made.
  Value Make(double x, double y, double z) {
    Value inst = B("instance_create_depth", {x, y, 0.0, B("asset_get_index", {S("obj_moveable")})});
    Set(inst, "z", z);
    return inst;
  }
  void Set(const Value& inst, const char* name, const Value& v) { B("variable_instance_set", {inst, S(name), v}); }
  Value Get(const Value& inst, const char* name) { return B("variable_instance_get", {inst, S(name)}); }
  // A compiled script with the instance as self; an error comes back in `error`.
  Value Run(ScriptFunction fn, const Value& inst, std::vector<Value> args = {}, std::string* error = nullptr) {
    std::vector<RValue*> p;
    // The pointers lead into args, which must not grow once they are taken. As args is this
    // function's own copy of the vector, its elements outlive the call.
    for (Value& v : args) p.push_back(v.raw());
    // The compiled script needs the instance itself, not its handle; it is passed as both self and
    // other.
    auto* self = reinterpret_cast<CInstance*>(B("@@GetInstance@@", {inst}).raw()->m_pObj);
    Value out;
    try {
      fn(self, self, out.raw(), static_cast<int>(p.size()), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      // A script may throw an error struct or a bare value. The struct's message or the value's
      // text is used, so callers compare strings in both cases.
      const std::string text = e.IsErrorStruct() ? e.MemberText("message") : Show(Value(kfl::Ref(e.Value())));
      // Without an error pointer a throw fails the test, so a caller that expects one must pass
      // it.
      if (error)
        *error = text;
      else
        ADD_FAILURE() << text;
    }
    return out;
  }
  // The region's matrix of an emitter: its position and the three scaled axes' lengths.
  std::string Region(const Value& emitter) {
    // Elements 0, 5 and 10 equal the sizes as long as the region is not turned, and 12 to 14 are
    // its position.
    Value m = M(emitter, "end_mat");
    return Recorded::Text(Reals({Real(kfl::at(m, 0)), Real(kfl::at(m, 5)), Real(kfl::at(m, 10)), Real(kfl::at(m, 12)),
                                 Real(kfl::at(m, 13)), Real(kfl::at(m, 14))})
                              .raw());
  }
};

// The system is made on demand by the first entity and found by name after that, while each entity
// gets two emitters of its own.
TEST_F(Setups, TheFirstEntityMakesTheEntitySystemAndTheSecondFindsIt) {
  EXPECT_TRUE(kfl::is_undefined(s().Call(controller, "get_system", {S("entity")})));
  Value first = Make(100, 200, 8);
  Run(kfl_Script_scr_entity_particle_init, first);
  Value system = s().Call(controller, "get_system", {S("entity")});
  ASSERT_TRUE(Same(Get(first, "ps_entity"), system));
  EXPECT_EQ(Recorded::Text(M(system, "batch_size_array").raw()), "[16, 32, 64, 128, 256, 1024, 2048]");
  EXPECT_EQ(Real(M(system, "dynamic_interval")), 0.1);
  EXPECT_EQ(LogLines("INFO SpartController.add_system: Added a new particle system with name \"entity\""), 1);

  // A value the script would not choose, so the 0.1 read after the second set-up proves that it
  // was written again.
  s().SetMember(system, "dynamic_interval", 5.0);
  Value second = Make(-4, 6, 0);
  Run(kfl_Script_scr_entity_particle_init, second);
  EXPECT_TRUE(Same(Get(second, "ps_entity"), system));
  EXPECT_EQ(Real(M(system, "dynamic_interval")), 0.1) << "set again on every call";
  EXPECT_EQ(LogLines("Added a new particle system"), 1);

  struct Case {
    const char* member;
    Value owner;
    const char* region;  // x, y, z sizes, then the position
  };
  // The first entity's rows are checked after the second was set up, which shows that the second
  // did not move them.
  const Case cases[] = {{"pe_entity", first, "[2, 2, 0.2, 100, 200, 8]"},
                        {"pe_water", first, "[1, 1, 1, 100, 200, 8]"},
                        {"pe_entity", second, "[2, 2, 0.2, -4, 6, 0]"},
                        {"pe_water", second, "[1, 1, 1, -4, 6, 0]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    Value e = Get(c.owner, c.member);
    EXPECT_TRUE(Same(M(e, "part_system"), system));
    EXPECT_EQ(Region(e), c.region);
    EXPECT_EQ(Real(M(e, "shape")), 1);
    EXPECT_EQ(Real(M(e, "distribution")), 0);
    EXPECT_TRUE(kfl::truthy(M(e, "is_dynamic")));
    // In SpartEmitter the type becomes 1 in stream and burst_sparticles, so 0 shows that neither
    // has run yet.
    EXPECT_EQ(Real(M(e, "type")), 0) << "bursts only, never streams";
  }
  EXPECT_FALSE(Same(Get(first, "pe_entity"), Get(second, "pe_entity")));
  EXPECT_TRUE(Errors().empty());
}

// Retiring an idle emitter has to be harmless, since the script may run more than once for an
// instance.
TEST_F(Setups, AnEntityRetiresBothEmittersTwiceWithoutAnError) {
  Value inst = Make(1, 2, 3);
  Run(kfl_Script_scr_entity_particle_init, inst);
  Value system = Get(inst, "ps_entity");
  Value dust = Get(inst, "pe_entity");
  Value water = Get(inst, "pe_water");
  Run(kfl_Script_scr_entity_particle_retire, inst);
  Run(kfl_Script_scr_entity_particle_retire, inst);
  for (const Value& e : {dust, water}) {
    EXPECT_EQ(Real(M(e, "type")), 0);
    // -1 means not in the list: these emitters have no particle type yet, and
    // SpartEmitter.activate lists nothing without one.
    EXPECT_EQ(Real(B("array_get_index", {M(system, "active_emitter_list"), e})), -1);
  }
  EXPECT_TRUE(Errors().empty());

  std::string error;
  Run(kfl_Script_scr_entity_particle_retire, Make(0, 0, 0), {}, &error);
  // The failure may be thrown or merely logged, so both sources are joined before the check.
  for (const std::string& e : Errors()) error += e;
  EXPECT_FALSE(error.empty()) << "an instance without the emitters";
}

// The explosion system and the two smoke types of the level.
class Smoke : public Setups {
 protected:
  void SetUp() override {
    // The base comes first, as the system and the types below are built with what it sets up.
    Setups::SetUp();
    explosion = s().New("SpartSystem", {Reals({128, 256, 512}), S("explosion")});
    grow = Type("smoke_debris_grow");
    grow_alt = Type("smoke_debris_grow_alt");
  }
  Value explosion, grow, grow_alt;
};

TEST_F(Smoke, TheSmokeStreamsWhereItWasSetUpWhileTheOwnerMoves) {
  Value inst = Make(30, 40, 2);
  Run(kfl_Script_scr_smoke_init, inst);
  Value smoke = Get(inst, "pe_smoke");
  EXPECT_TRUE(Same(M(smoke, "part_system"), explosion));
  // The emitter sits 4 above its owner: z 2 gives 6.
  EXPECT_EQ(Region(smoke), "[4, 4, 2, 30, 40, 6]");
  EXPECT_EQ(Real(M(smoke, "shape")), 3);
  EXPECT_EQ(Real(M(smoke, "distribution")), 0);
  EXPECT_TRUE(kfl::truthy(M(smoke, "is_dynamic")));
  EXPECT_EQ(Real(M(smoke, "type")), 1) << "streaming";
  EXPECT_EQ(Real(M(smoke, "life_span")), 9999999);
  // Type and rate vary from run to run, so the test accepts either type and a rate of 1 or 2.
  EXPECT_TRUE(Same(M(smoke, "part_type"), grow) || Same(M(smoke, "part_type"), grow_alt));
  const double rate = Real(M(smoke, "particles_per_step"));
  EXPECT_TRUE(rate == 1 || rate == 2) << rate;

  const Value source = Get(inst, "ts_move_smoke");
  EXPECT_TRUE(kfl::truthy(B("time_source_exists", {source})));
  EXPECT_EQ(Real(B("time_source_get_state", {source})), 0) << "made, never started";
  EXPECT_EQ(Real(B("time_source_get_period", {source})), 4);
  EXPECT_EQ(Real(B("time_source_get_units", {source})), 1);

  B("variable_instance_set", {inst, S("x"), 500.0});
  Set(inst, "z", 20.0);
  // Twelve frames are three periods of 4, enough for a running time source to have moved the
  // smoke.
  ASSERT_TRUE(run->game.Step(12));
  EXPECT_EQ(Region(Get(inst, "pe_smoke")), "[4, 4, 2, 30, 40, 6]");

  // a caller that starts it makes the smoke follow every 4 frames
  B("time_source_start", {source});
  // Five frames hold one full period of 4. The height follows with the same offset: 20 + 4 = 24.
  ASSERT_TRUE(run->game.Step(5));
  EXPECT_EQ(Recorded::Text(kfl::at(M(smoke, "end_mat"), 12).raw()), "500");
  EXPECT_EQ(Recorded::Text(kfl::at(M(smoke, "end_mat"), 14).raw()), "24");
  B("variable_instance_set", {inst, S("y"), -70.0});
  // A further period has to fire as well, which a source that runs just once would not do.
  ASSERT_TRUE(run->game.Step(4));
  EXPECT_EQ(Recorded::Text(kfl::at(M(smoke, "end_mat"), 13).raw()), "-70") << "without end";
  // The source repeats without end, so it must be destroyed along with its owner's smoke.
  Run(kfl_Script_scr_smoke_cleanup, inst);
  EXPECT_FALSE(kfl::truthy(B("time_source_exists", {source})));
  for (const std::string& e : Errors()) ADD_FAILURE() << e;
}

// The three cases expect 0, 0 and 1 destroy calls: no source at all, a source that is already
// gone, and a live one.
TEST_F(Smoke, CleanUpDoesOnlyWhatTheInstanceHas) {
  struct Case {
    const char* what;
    bool init;
    bool sourceGone;
  };
  for (const Case& c : {Case{"bare instance", false, false}, Case{"source destroyed before", true, true},
                        Case{"both", true, false}}) {
    SCOPED_TRACE(c.what);
    Value inst = Make(0, 0, 0);
    Value source, smoke;
    if (c.init) {
      Run(kfl_Script_scr_smoke_init, inst);
      source = Get(inst, "ts_move_smoke");
      smoke = Get(inst, "pe_smoke");
      if (c.sourceGone) B("time_source_destroy", {source});
      // An unforced SpartEmitter.retire returns false until the system's time reaches
      // creation_time plus the smaller of life_span and dynamic_interval. Each round's emitter is
      // born at the current time, so the 100 is added anew.
      s().SetMember(explosion, "time", Real(M(explosion, "time")) + 100.0);  // old enough for an unforced retire
    }
    // Starts after the test's own destroy, which would otherwise be counted as the script's.
    Recorded r({"time_source_destroy"});
    Run(kfl_Script_scr_smoke_cleanup, inst);
    EXPECT_EQ(Recorded::Of("time_source_destroy").size(), c.init && !c.sourceGone ? 1u : 0u);
    if (c.init) {
      EXPECT_FALSE(kfl::truthy(B("time_source_exists", {source})));
      // the retire put a dead copy in the emitter's place
      EXPECT_EQ(Real(B("array_get_index", {M(explosion, "active_emitter_list"), smoke})), -1) << Show(M(explosion, "active_emitter_list"));
      EXPECT_TRUE(kfl::truthy(B("variable_instance_exists", {inst, S("pe_smoke")}))) << "members stay";
    } else {
      // The clean-up of a bare instance must not create the member by reading or resetting it.
      EXPECT_FALSE(kfl::truthy(B("variable_instance_exists", {inst, S("pe_smoke")})));
    }
  }
  EXPECT_TRUE(Errors().empty());
}

// ---------------------------------------------------------------- one-shot effects

TEST_F(Setups, AnEffectIsAnObjFxOnTheInstancesLayer) {
  const Value sprite = B("asset_get_index", {S("spr_boot_splash")});
  Value callback = Method(kfl_Script_scr_smoke_cleanup);
  struct Case {
    const char* what;
    std::vector<Value> tail;  // z, callback, blend as passed
    double z, blend;
    bool callback;
  };
  const Case cases[] = {
      {"three arguments", {}, 0, 16777215, false},
      {"undefined for each", {kfl::undefined(), kfl::undefined(), kfl::undefined()}, 0, 16777215, false},
      {"all given", {12.5, callback, 255.0}, 12.5, 255, true},
      {"z alone", {-3.0}, -3, 16777215, false},
  };
  Value caller = Make(0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Value> args = {sprite, 64.0, 96.0};
    // The tail is appended at its own length, so the script receives three, four or six arguments.
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    Value fx = Run(kfl_Script_scr_create_fx, caller, args);
    ASSERT_TRUE(kfl::truthy(B("instance_exists", {fx})));
    EXPECT_EQ(Real(Get(fx, "object_index")), Real(B("asset_get_index", {S("obj_fx")})));
    EXPECT_EQ(Real(Get(fx, "x")), 64);
    // the effect's Create lifts it just off the plane of any other made at the point
    EXPECT_GE(Real(Get(fx, "y")), 96.001 - 1e-5);
    EXPECT_LE(Real(Get(fx, "y")), 96.01 + 1e-5);
    EXPECT_EQ(Real(Get(fx, "z")), c.z);
    EXPECT_EQ(Real(Get(fx, "sprite_index")), Real(sprite));
    EXPECT_EQ(Real(Get(fx, "image_blend")), c.blend);
    // True on both sides or false on both: the callback is undefined exactly when the case gave
    // none.
    EXPECT_EQ(kfl::is_undefined(Get(fx, "func_callback")), !c.callback);
    EXPECT_EQ(std::string(kfl::text(B("layer_get_name", {Get(fx, "layer")}))), "instances");
    B("instance_destroy", {fx});
  }
  EXPECT_TRUE(Errors().empty());
}

// A room of its own: its "instances" layer goes.
class EffectWithoutLayer : public Setups {};

// With its layer gone the script must end in the engine's error, and no effect may be left behind
// half made.
TEST_F(EffectWithoutLayer, TheRunnerReportsTheMissingLayerAndMakesNothing) {
  Value caller = Make(0, 0, 0);
  B("layer_destroy", {S("instances")});
  ASSERT_EQ(Real(B("layer_get_id", {S("instances")})), -1);
  // Counted beforehand, so the check at the end holds whatever number of effects the room already
  // has.
  const double before = Real(B("instance_number", {B("asset_get_index", {S("obj_fx")})}));
  std::string error;
  Run(kfl_Script_scr_create_fx, caller, {B("asset_get_index", {S("spr_boot_splash")}), 1.0, 2.0}, &error);
  std::string all = error;
  for (const std::string& e : Errors()) all += e;
  // Searched for as a part of the text, because the engine may wrap its message in more lines.
  EXPECT_NE(all.find("instance_create_layer :: specified layer \"instances\" does not exist"), std::string::npos)
      << all;
  EXPECT_EQ(Real(B("instance_number", {B("asset_get_index", {S("obj_fx")})})), before);
}

}  // namespace ParticleSetups_test
