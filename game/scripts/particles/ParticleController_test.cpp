// The engine particles under names: the controller's maps, spawning, drawing, clean-up and debug
// text over real engine types and systems; the flat and the lifted system; the emitter that
// bursts over a rectangle centred on a point. The engine's state is read from its own tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/particles/SpartTestSupport.h"
#include "graphics/surface/Surface.h"
#include "layers/Particles.h"

namespace ParticleController_test {

using kfl::Value;
using spart_testing::Calls;
using spart_testing::Errors;
using spart_testing::Logged;
using spart_testing::Recorded;

// Runs the controller, system and emitter structs through s().New and s().Call, then compares
// their text, log and engine calls with what the engine itself holds. Script members give handles,
// and those handles go to engine lookups such as ParticleSystem_Get, so a check does not rest on
// the script's own word. While a Recorded object is in scope, the functions it names leave their
// calls in Calls(), in order and with their arguments. Types made by a test are kept in the
// fixture, because a test may end with some of them still alive.
constexpr const char* kSystemWarn = "WARN ParticleSystem.cleanup: Particle system index not found: ";
// Like the text above, this stops just before the index, so a test can append Str(index) for one
// exact warning or use the prefix alone to count them all. Entries in Logged() also end in a
// newline.
constexpr const char* kEmitterWarn = "WARN ParticleEmitter.cleanup: Particle emitter index not found: ";

// Short wrappers over the engine functions, plus the level's usual set-up. The tests that need a
// bare controller skip LevelStart and build their own.
class EngineParticles : public spart_testing::Spart {
 protected:
  // The engine's C++ lookups take a plain int32, while a script handle may be a reference that
  // carries more than the index. The index is the low 32 bits, so the mask drops the rest; a
  // handle that is a plain number is converted as it is.
  static int32_t Handle(const Value& v) {
    return v.kind() == VALUE_REF ? static_cast<int32_t>(v.raw()->m_bits & 0xFFFFFFFFu) : kfl::to_int(v);
  }
  std::string Str(const Value& v) { return kfl::text(B("string", {v})); }
  std::string Text(const Value& object, const char* method) { return kfl::text(s().Call(object, method)); }
  Value Key(double n) { return Value(n); }
  Value NewType() { return B("part_type_create"); }
  bool TypeLives(const Value& t) { return kfl::truthy(B("part_type_exists", {t})); }
  // Asks the engine about the handle the struct holds. It works after a clean-up too, since the
  // struct keeps its dead index.
  bool SystemLives(const Value& system) { return kfl::truthy(B("part_system_exists", {M(system, "index")})); }
  double Count(const Value& map) { return Real(B("struct_names_count", {map})); }
  // Counts the particles of the whole system, whether they were created directly or burst from an
  // emitter.
  int Particles(const Value& system) { return ParticleSystem_CountParticles(Handle(M(system, "index"))); }
  // One call a line, for the failure messages of checks on Calls().
  static std::string Calls_() {
    std::string out;
    for (const std::string& c : Calls()) out += c + "\n";
    return out;
  }

  // The state after level start: types 1 to 8, the "ground" system at 0.1 with its 32 x 32
  // emitter as the default system of 1, 2 and 3.
  void LevelStart() {
    pc = s().New("ParticleController");
    for (int n = 1; n <= 8; ++n) {
      types.push_back(NewType());
      // Types 4 to 8 get no default system below, so the controller holds eight types but three
      // system names.
      s().Call(pc, "add_particle_type", {Key(n), types.back()});
    }
    ground = s().New("ParticleSystem3D", {S("ground"), 0.1});
    s().Call(ground, "create_emitter", {32.0, 32.0, 1.0, 1.0});
    // Three names share one struct. Whatever the controller does once per name therefore reaches
    // this system three times.
    for (int n = 1; n <= 3; ++n) s().Call(pc, "particle_set_default_system", {Key(n), ground});
  }
  // Types that a clean-up under test already destroyed are passed over; the survivors go before
  // the base class tears down.
  void TearDown() override {
    for (const Value& t : types)
      if (TypeLives(t)) B("part_type_destroy", {t});
    Spart::TearDown();
  }

  Value pc;
  Value ground;
  // Every type a test makes must be put in here, or nothing destroys it when the test leaves it
  // alive.
  std::vector<Value> types;
};

// With three names on one system, the debug text shows the system once, the draw reaches it three
// times, and the clean-up destroys it once and warns for the two repeats.
TEST_F(EngineParticles, LevelStartStateDrawsAndCleansTheSharedSystemOncePerName) {
  LevelStart();
  const std::string block = Text(ground, "get_debug_text");
  EXPECT_EQ(Text(pc, "get_debug_text"), "\nNum part types: 8\n" + block);

  // Kept for the warning text and the engine lookups that follow the clean-up.
  const Value index = M(ground, "index");
  {
    Recorded r({"part_system_drawit"});
    s().Call(pc, "draw");
    EXPECT_EQ(Recorded::Of("part_system_drawit"),
              std::vector<std::string>(3, "part_system_drawit(" + Recorded::Text(index.raw()) + ")"));
  }
  // Empties the draw's calls, so that front() and [1] below can only belong to the clean-up.
  Calls().clear();
  // Read now because the clean-up takes the emitter from its system, and there would be no member
  // left to ask.
  const int32_t emitter = Handle(M(M(ground, "emitter"), "index"));
  {
    Recorded r({"part_system_destroy", "part_emitter_destroy", "part_type_destroy"});
    s().Call(pc, "cleanup");
    EXPECT_EQ(Recorded::Of("part_system_destroy").size(), 1u) << Calls_();
    EXPECT_EQ(Recorded::Of("part_emitter_destroy").size(), 1u) << Calls_();
    EXPECT_EQ(Recorded::Of("part_type_destroy").size(), 8u) << Calls_();
    // every system before any type
    EXPECT_EQ(Calls().front().rfind("part_emitter_destroy(", 0), 0u) << Calls_();
    // The counts above give one emitter, one system and eight types. With the emitter first and
    // the system second, the remaining eight calls must be the types.
    EXPECT_EQ(Calls()[1].rfind("part_system_destroy(", 0), 0u) << Calls_();
  }
  // Three names mean three clean-ups of one system: the first destroys it and the other two find
  // the index dead, 3 - 1 = 2 warnings. The emitter gives none, as it is dropped in the first
  // round.
  EXPECT_EQ(LogLines(kSystemWarn + Str(index)), 2);
  EXPECT_EQ(LogLines(kEmitterWarn), 0);
  EXPECT_EQ(ParticleEmitter_Get(Handle(index), emitter), nullptr);
  EXPECT_FALSE(SystemLives(ground));
  for (const Value& t : types) EXPECT_FALSE(TypeLives(t));
  // Both maps end empty, so the controller holds no dead handles that a later draw could reach.
  EXPECT_EQ(Count(M(pc, "pt_map")), 0);
  EXPECT_EQ(Count(M(pc, "ps_map")), 0);
  EXPECT_TRUE(Errors().empty());
}

// Registers under the number 3 or the text "3" and asks with either, in all four pairings. A key
// built from 3.0 must come out as "3", without decimals, or the mixed pairs would miss.
TEST_F(EngineParticles, ANumberAndItsTextAreOneName) {
  struct Case {
    bool registerAsNumber;
    bool askAsNumber;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.registerAsNumber) + " " + std::to_string(c.askAsNumber));
    Value controller = s().New("ParticleController");
    Value type = NewType();
    types.push_back(type);
    Value system = s().New("ParticleSystem", {S("flat")});
    s().Call(controller, "add_particle_type", {c.registerAsNumber ? Value(3.0) : S("3"), type});
    s().Call(controller, "particle_set_default_system", {c.registerAsNumber ? Value(3.0) : S("3"), system});
    const Value ask = c.askAsNumber ? Value(3.0) : S("3");
    EXPECT_TRUE(kfl::eq(s().Call(controller, "get_part_type", {ask}), type));
    EXPECT_TRUE(Same(s().Call(controller, "get_part_system", {ask}), system));
    // An unknown name yields undefined rather than an error, for types and systems alike and for
    // both forms of the name.
    EXPECT_TRUE(kfl::is_undefined(s().Call(controller, "get_part_type", {4.0})));
    EXPECT_TRUE(kfl::is_undefined(s().Call(controller, "get_part_system", {S("4")})));
    // Destroys this round's type and system, so the next pairing starts with a fresh controller
    // and fresh handles.
    s().Call(controller, "cleanup");
  }
  EXPECT_TRUE(Errors().empty());
}

// Registering a name again overwrites the entry and leaves the old type or system alive. Whoever
// replaces an entry keeps the duty to destroy the old one.
TEST_F(EngineParticles, AReplacedEntryIsNoLongerTheControllers) {
  Value controller = s().New("ParticleController");
  Value first = NewType(), second = NewType();
  types = {first, second};
  Value old_system = s().New("ParticleSystem", {S("old"), false});
  Value new_system = s().New("ParticleSystem", {S("new"), false});
  s().Call(controller, "add_particle_type", {1.0, first});
  s().Call(controller, "add_particle_type", {1.0, second});
  s().Call(controller, "particle_set_default_system", {1.0, old_system});
  s().Call(controller, "particle_set_default_system", {1.0, new_system});
  // The count is of names, not of registrations: two adds under 1 give "1", and the text of the
  // old system is gone.
  EXPECT_EQ(Text(controller, "get_debug_text"), "\nNum part types: 1\n" + Text(new_system, "get_debug_text"));
  s().Call(controller, "cleanup");
  EXPECT_TRUE(TypeLives(first));
  EXPECT_FALSE(TypeLives(second));
  EXPECT_TRUE(SystemLives(old_system));
  EXPECT_FALSE(SystemLives(new_system));
  // The controller no longer knows this system, so the test cleans it up itself; the first type is
  // left to TearDown.
  s().Call(old_system, "cleanup");
}

// Empty maps are a valid state. The text ends right after the 0, with no newline and no system
// block behind it.
TEST_F(EngineParticles, WithNothingRegisteredNothingHappens) {
  Value controller = s().New("ParticleController");
  EXPECT_EQ(Text(controller, "get_debug_text"), "\nNum part types: 0");
  // part_type_exists is recorded as well, so even a harmless probe of a type during the draw or
  // the clean-up would fail the test.
  Recorded r({"part_system_drawit", "part_system_destroy", "part_type_destroy", "part_type_exists"});
  s().Call(controller, "draw");
  s().Call(controller, "cleanup");
  EXPECT_TRUE(Calls().empty()) << Calls_();
  EXPECT_TRUE(Logged().empty());
}

// The clean-up finishes all systems before it looks at a type, so an error among the types cannot
// leave a system alive. It does leave the types not yet reached, and their map entries, in place.
TEST_F(EngineParticles, ATypeDestroyedElsewhereEndsTheCleanUpAfterEverySystem) {
  pc = s().New("ParticleController");
  for (int n = 1; n <= 4; ++n) {
    types.push_back(NewType());
    s().Call(pc, "add_particle_type", {Key(n), types.back()});
  }
  Value a = s().New("ParticleSystem", {S("a"), false});
  Value b = s().New("ParticleSystem3D", {S("b"), 2.0});
  s().Call(pc, "particle_set_default_system", {1.0, a});
  s().Call(pc, "particle_set_default_system", {2.0, b});
  // Destroyed behind the controller's back: the map still holds the handle under name 3, now dead.
  B("part_type_destroy", {types[2]});  // name 3

  EXPECT_EQ(s().Error(pc, "cleanup"),
            "ERROR ParticleController.cleanup: Unknown particle type found in map: " + Str(types[2]));
  EXPECT_FALSE(SystemLives(a));
  EXPECT_FALSE(SystemLives(b));
  EXPECT_EQ(Count(M(pc, "ps_map")), 0);
  // in the map's order: those before 3 destroyed and gone, 3 and those after it kept alive
  EXPECT_TRUE(kfl::truthy(B("struct_exists", {M(pc, "pt_map"), S("3")})));
  // The order in which a struct's names are visited is not assumed. If it is 1, 2, 3, 4, then 1
  // and 2 are destroyed and removed while 4 stays in the map and alive; in another order the split
  // differs, but map and engine must still agree.
  for (int n = 1; n <= 4; ++n) {
    const bool kept = kfl::truthy(B("struct_exists", {M(pc, "pt_map"), S(std::to_string(n))}));
    // Name 3 is left out because it breaks that agreement by design: its entry is kept while its
    // type is dead.
    if (n != 3) {
      EXPECT_EQ(kept, TypeLives(types[n - 1])) << n;
    }
  }
}

// The running total shows how many particles each call adds: 1 by default, then 3, 2 and a burst
// of 5, which gives 1, 4, 6 and 11.
TEST_F(EngineParticles, SpawningByNameGoesToTheDefaultSystem) {
  LevelStart();
  s().Call(pc, "create_particles", {1.0, 10.0, 20.0});
  EXPECT_EQ(Particles(ground), 1);
  s().Call(pc, "create_particles", {S("2"), 10.0, 20.0, 3.0});
  EXPECT_EQ(Particles(ground), 4);
  // The number comes before the colour here: 2 particles of colour 255.
  s().Call(pc, "create_particles_colour", {3.0, 10.0, 20.0, 2.0, 255.0});
  EXPECT_EQ(Particles(ground), 6);
  {
    Recorded r({"part_emitter_region", "part_emitter_burst"});
    s().Call(pc, "burst_particles", {1.0, 100.0, 50.0, 5.0});
    const std::string ps = Recorded::Text(M(ground, "index").raw());
    const std::string pe = Recorded::Text(M(M(ground, "emitter"), "index").raw());
    const std::string type = Recorded::Text(types[0].raw());
    // The 32 x 32 emitter reaches 16 to each side of the point, so x runs from 100 - 16 = 84 to
    // 116 and y from 50 - 16 = 34 to 66. The region has to be set before the burst, or the
    // particles would appear at the emitter's previous place.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"part_emitter_region(" + ps + ", " + pe + ", 84, 116, 34, 66, 1, 1)",
                                                 "part_emitter_burst(" + ps + ", " + pe + ", " + type + ", 5)"}));
  }
  EXPECT_EQ(Particles(ground), 11);
  s().Call(pc, "cleanup");
}

// ---------------------------------------------------------------- the systems

TEST_F(EngineParticles, TheLiftedSystemsMatrixIsATranslationByZ) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    double z;
  };
  const Case cases[] = {{"no z", {S("g")}, 0},
                        {"undefined z", {S("g"), kfl::undefined()}, 0},
                        {"ground", {S("ground"), 0.1}, 0.1},
                        {"below", {S("g"), -3.0}, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value system = s().New("ParticleSystem3D", c.args);
    // The translation sits in elements 12 to 14, so z lands in element 14 and everything else is
    // the identity.
    const double lift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, c.z, 1};
    Value matrix = M(system, "matrix");
    ASSERT_EQ(Real(B("array_length", {matrix})), 16);
    // The tolerance lets a z such as 0.1 pass even if the matrix keeps it in single precision.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(Real(kfl::at(matrix, i)), lift[i], 1e-6) << i;
    EXPECT_FALSE(kfl::truthy(M(system, "is_auto_draw")));
    // The engine's flag must be off along with the script's. If the engine drew the system by
    // itself, it would do so without the lift.
    EXPECT_FALSE(ParticleSystem_Get(Handle(M(system, "index")))->automaticDraw);
    EXPECT_FALSE(kfl::truthy(s().Call(system, "has_emitter")));
    s().Call(system, "cleanup");
  }
}

TEST_F(EngineParticles, TheLiftedSystemDrawsThroughItsMatrixAndLeavesTheIdentity) {
  Value system = s().New("ParticleSystem3D", {S("ground"), 0.1});
  const std::string identity = Recorded::Text(B("matrix_build_identity").raw());
  // A moved, turned and scaled world matrix is put in place first. Without it the check at the end
  // would pass even if the draw never reset anything.
  B("matrix_set", {2.0, B("matrix_build", {5.0, 6.0, 7.0, 0.0, 0.0, 30.0, 2.0, 2.0, 2.0})});
  {
    Recorded r({"matrix_set", "part_system_drawit"});
    s().Call(system, "draw");
    // The third call is the reset, checked below through the matrix it leaves.
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0], "matrix_set(2, " + Recorded::Text(M(system, "matrix").raw()) + ")");
    EXPECT_EQ(Calls()[1], "part_system_drawit(" + Recorded::Text(M(system, "index").raw()) + ")");
  }
  // The draw leaves the identity, not the matrix it found. A caller with a world matrix of its own
  // has to set it again afterwards.
  EXPECT_EQ(Recorded::Text(B("matrix_get", {2.0}).raw()), identity);
  s().Call(system, "cleanup");
}

// The second argument decides on automatic drawing and counts as true when left out. The engine's
// own flag is read as well, since that is the one the room's drawing obeys.
TEST_F(EngineParticles, AFlatSystemMadeWithANameAloneIsDrawnWithTheRoomsLayers) {
  Value system = s().New("ParticleSystem", {S("fire 7")});
  EXPECT_TRUE(kfl::truthy(M(system, "is_auto_draw")));
  const CParticleSystem* engine = ParticleSystem_Get(Handle(M(system, "index")));
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->automaticDraw);
  EXPECT_TRUE(engine->automaticUpdate);
  const Value layer = B("part_system_get_layer", {M(system, "index")});
  // -1 would mean that the system is on no layer at all.
  EXPECT_NE(Real(layer), -1);
  EXPECT_EQ(Real(B("layer_get_depth", {layer})), 0);
  // No name in brackets follows the layer here, unlike the text for a layer created with a name.
  EXPECT_EQ(Text(system, "get_debug_text"), "\nPart sys. name: fire 7\nIndex: " + Str(M(system, "index")) +
                                                "\nHas emitter: FALSE\nLayer: " + Str(layer) +
                                                "\nLayer depth: 0\nIs auto draw: TRUE");
  Value off = s().New("ParticleSystem", {S("demon 3"), false});
  EXPECT_FALSE(ParticleSystem_Get(Handle(M(off, "index")))->automaticDraw);
  s().Call(system, "cleanup");
  s().Call(off, "cleanup");
}

TEST_F(EngineParticles, ADebugTextNamesANamedLayer) {
  Value system = s().New("ParticleSystem", {S("on a layer")});
  s().Call(system, "create_emitter", {2.0, 2.0});
  Value layer = B("layer_create", {-40.0, S("effects")});
  // The system moves after it was made, so the text must ask the engine for the layer at each call
  // rather than keep the first one.
  B("part_system_layer", {M(system, "index"), layer});
  EXPECT_EQ(Text(system, "get_debug_text"), "\nPart sys. name: on a layer\nIndex: " + Str(M(system, "index")) +
                                                "\nHas emitter: TRUE\nLayer: " + Str(layer) +
                                                " (effects)\nLayer depth: -40\nIs auto draw: TRUE");
  // The system goes before the layer it sits on.
  s().Call(system, "cleanup");
  B("layer_destroy", {layer});
}

TEST_F(EngineParticles, SystemsCreateParticlesWithAndWithoutColour) {
  Value system = s().New("ParticleSystem", {S("p"), false});
  types.push_back(NewType());
  s().Call(system, "create_particles", {types[0], 1.0, 2.0});
  EXPECT_EQ(Particles(system), 1);
  // An undefined number means one particle, the same as leaving it out.
  s().Call(system, "create_particles", {types[0], 1.0, 2.0, kfl::undefined()});
  EXPECT_EQ(Particles(system), 2);
  Recorded r({"part_particles_create_colour"});
  s().Call(system, "create_particles_colour", {types[0], 1.0, 2.0, 4.0, 255.0});
  EXPECT_EQ(Particles(system), 6);
  // The script takes number then colour (4, 255), the engine colour then number (255, 4). Swapping
  // them would raise no error, merely a wrong count and tint.
  EXPECT_EQ(Calls(), std::vector<std::string>{"part_particles_create_colour(" + Recorded::Text(M(system, "index").raw()) +
                                               ", 1, 2, " + Recorded::Text(types[0].raw()) + ", 255, 4)"});
  s().Call(system, "cleanup");
}

// ---------------------------------------------------------------- the emitter

TEST_F(EngineParticles, AnEmitterBurstsOverItsRectangleCentredOnThePoint) {
  struct Case {
    const char* what;
    std::vector<Value> create;  // width, height, shape, distribution
    std::vector<Value> burst;   // x, y (the type goes between), number
    float xmin, xmax, ymin, ymax;
    int shape, distribution, particles;
  };
  // In "undefined number" a 2 x 2 emitter at (-10, 7.5) covers -11 to -9 and 6.5 to 8.5. A height
  // of 0 is allowed: "line, even" spans 1 - 3 = -2 to 4 in x, with both y bounds at 1. Shape,
  // distribution and number are 1 when left out. These bounds are exact as floats, so they are
  // compared without a tolerance.
  const Case cases[] = {
      {"ground", {32.0, 32.0, 1.0, 1.0}, {100.0, 50.0, 3.0}, 84, 116, 34, 66, 1, 1, 3},
      {"defaults", {10.0, 4.0}, {0.0, 0.0}, -5, 5, -2, 2, 1, 1, 1},
      {"undefined number", {2.0, 2.0, 2.0, 1.0}, {-10.0, 7.5, kfl::undefined()}, -11, -9, 6.5, 8.5, 2, 1, 1},
      {"line, even", {6.0, 0.0, 3.0, 0.0}, {1.0, 1.0, 2.0}, -2, 4, 1, 1, 3, 0, 2},
  };
  types.push_back(NewType());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value system = s().New("ParticleSystem", {S("e"), false});
    s().Call(system, "create_emitter", c.create);
    EXPECT_TRUE(kfl::truthy(s().Call(system, "has_emitter")));
    std::vector<Value> args = {c.burst[0], c.burst[1], types[0]};
    // A missing number is really left off the call, so it is tested apart from an undefined one.
    if (c.burst.size() > 2) args.push_back(c.burst[2]);
    s().Call(system, "burst", args);
    const CParticleEmitter* e = ParticleEmitter_Get(Handle(M(system, "index")), Handle(M(M(system, "emitter"), "index")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->xmin, c.xmin);
    EXPECT_EQ(e->xmax, c.xmax);
    EXPECT_EQ(e->ymin, c.ymin);
    EXPECT_EQ(e->ymax, c.ymax);
    EXPECT_EQ(e->shape, c.shape);
    EXPECT_EQ(e->distribution, c.distribution);
    EXPECT_EQ(Particles(system), c.particles);
    s().Call(system, "cleanup");
  }
}

// The first clean-up is silent and drops the emitter, so the second has just the system left to
// complain about.
TEST_F(EngineParticles, CleanUpTwiceWarnsForTheSystemOnly) {
  Value system = s().New("ParticleSystem", {S("twice")});
  EXPECT_FALSE(kfl::truthy(s().Call(system, "has_emitter")));
  s().Call(system, "create_emitter", {4.0, 4.0});
  EXPECT_TRUE(kfl::truthy(s().Call(system, "has_emitter")));
  const Value index = M(system, "index");
  s().Call(system, "cleanup");
  EXPECT_FALSE(kfl::truthy(s().Call(system, "has_emitter")));
  EXPECT_TRUE(Logged().empty());
  s().Call(system, "cleanup");
  EXPECT_EQ(Logged(), std::vector<std::string>{kSystemWarn + Str(index) + "\n"});
  EXPECT_TRUE(kfl::eq(M(system, "index"), index));  // the dead handle stays
}

// create_emitter replaces the struct's member without destroying the engine's earlier emitter.
// That one lives on, out of the script's reach, until its system is destroyed.
TEST_F(EngineParticles, ASecondEmitterLeavesTheFirstToItsSystem) {
  Value system = s().New("ParticleSystem", {S("two")});
  s().Call(system, "create_emitter", {4.0, 4.0});
  const int32_t first = Handle(M(M(system, "emitter"), "index"));
  s().Call(system, "create_emitter", {8.0, 8.0});
  const int32_t second = Handle(M(M(system, "emitter"), "index"));
  // Taken before the clean-up, while the member still exists; the system's index can be read later
  // because it stays.
  const std::string secondText = Recorded::Text(M(M(system, "emitter"), "index").raw());
  const int32_t ps = Handle(M(system, "index"));
  EXPECT_NE(first, second);
  ASSERT_NE(ParticleEmitter_Get(ps, first), nullptr);
  Recorded r({"part_emitter_destroy", "part_system_destroy"});
  s().Call(system, "cleanup");
  // One emitter call for two emitters: the second is destroyed by its handle, the first goes with
  // the system.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "part_emitter_destroy(" + Recorded::Text(M(system, "index").raw()) + ", " + secondText + ")",
                         "part_system_destroy(" + Recorded::Text(M(system, "index").raw()) + ")"}));
  EXPECT_EQ(ParticleEmitter_Get(ps, first), nullptr);
  EXPECT_EQ(ParticleEmitter_Get(ps, second), nullptr);
  EXPECT_TRUE(Logged().empty());
}

// Destroying the system in the engine takes its emitters along. The script's emitter struct then
// holds a dead index, and its clean-up must log that rather than fail.
TEST_F(EngineParticles, AnEmitterWhoseSystemIsGoneWarns) {
  Value system = s().New("ParticleSystem", {S("gone")});
  s().Call(system, "create_emitter", {4.0, 4.0});
  Value emitter = M(system, "emitter");
  EXPECT_EQ(Real(M(emitter, "hwidth")), 2);
  B("part_system_destroy", {M(system, "index")});
  s().Call(emitter, "cleanup");
  EXPECT_EQ(Logged(), std::vector<std::string>{kEmitterWarn + Str(M(emitter, "index")) + "\n"});
}

// The room's drawing in a frame: a system that draws by itself shows on the application surface,
// one that waits for its draw does not.
TEST_F(EngineParticles, TheRunnerDrawsOnlyTheSystemThatDrawsByItself) {
  Value type = NewType();
  types.push_back(type);
  B("part_type_shape", {type, 0.0});
  B("part_type_size", {type, 40.0, 40.0, 0.0, 0.0});
  B("part_type_colour1", {type, 255.0});
  // A life of 1000 steps keeps the particles on screen for the one frame the test runs.
  B("part_type_life", {type, 1000.0, 1000.0});
  Value flat = s().New("ParticleSystem", {S("flat")});
  Value lifted = s().New("ParticleSystem3D", {S("lifted")});
  s().Call(flat, "create_particles", {type, 200.0, 200.0});
  // 400 pixels from the flat system's particle, far more than the size of 40, so neither can
  // colour the other's sample point.
  s().Call(lifted, "create_particles", {type, 600.0, 200.0});
  ASSERT_TRUE(run->game.Step(1));
  const Value surface = Value(static_cast<double>(Surface_GetApplicationSurface()));
  auto red = [&](double x, double y) {
    // A pixel's red is in the low byte of the colour, which is also why 255 above makes the
    // particles red.
    return static_cast<int64_t>(Real(B("surface_getpixel", {surface, x, y}))) & 0xFF;
  };
  EXPECT_EQ(red(200, 200), 255);
  // Compared with half the range rather than 0, because the room's background may have some red of
  // its own.
  EXPECT_LT(red(600, 200), 128);
  s().Call(flat, "cleanup");
  s().Call(lifted, "cleanup");
}

}  // namespace ParticleController_test
