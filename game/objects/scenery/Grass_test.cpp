// Grass in the level: a placed plant's model by its land type, and an area's candidates through
// its four modes, the room bounds, the ray test at the area's height and the island's land type
// (the level's island; collision triangles of the test's own at four heights in place of the
// strips, whose shallows would meet rays the tests keep clear of geometry).
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "runtime/values/ArrayAccess.h"
#include "script/Variables.h"

// Declared outside the namespace, as a declaration inside it would name another function. The
// sampler is called directly in the test of mode 3.
KFL_DECLARE(kfl_Script_scr_poisson_create_simple);

namespace grass_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// The heights that give each land type, with collision triangles at each: grass, sand, shallows
// and sea (the island's floor is at -28).
constexpr double kGrassZ = 20, kSandZ = 5, kShallowsZ = -5, kSeaZ = -28;

// Works on a collision world of four flat floors, so the height given to an area picks both what
// its rays meet and its land type. A test places an area, calls Populate and reads the models'
// kinds and matrices.
class GrassInLevel : public entity_room::PlacingRoom {
 protected:
  // The test's collision world; the strips' goes back at its end (kept where the collector sees it).
  void SetUp() override {
    PlacingRoom::SetUp();
    // The sea's floor triangle has to lie at the island's own floor; with another level the sea
    // cases would test some other land type.
    ASSERT_EQ(kfl::real(s.Member(g.Global("island"), "seafloor_level")), kSeaZ);
    // The order matters: the strips' world is put in a global of its own before room_colmesh is
    // overwritten, and TearDown takes it back from there.
    s.SetGlobal("t_room_colmesh", s.Global("room_colmesh"));
    s.SetGlobal("room_colmesh", s.New("Colmesh"));
    for (double z : {kGrassZ, kSandZ, kShallowsZ, kSeaZ}) Floor(z);
  }
  void TearDown() override {
    // Restored before the base's TearDown, so that it works on the world it set up. Emptying the
    // spare global afterwards drops the extra reference.
    s.SetGlobal("room_colmesh", s.Global("t_room_colmesh"));
    s.SetGlobal("t_room_colmesh", Value());
    PlacingRoom::TearDown();
  }
  static double Room(const char* size) {
    RValue v;
    // The room's size is a built-in variable and not a member of the global object, so it is
    // looked up by name, with no instance and no array index.
    GetBuiltinVariable(nullptr, FindBuiltinVariable(size), kNoArrayIndex, &v);
    return kfl::real(kfl::Ref(&v));
  }
  // A collision triangle over the whole room at height z.
  void Floor(double z) {
    // The long side of this right triangle runs along x + y = far - 64, which is twice the room's
    // width plus height. The room's far corner is only half that way out, so the whole room is
    // covered, along with a border of 64 before its left and top edges.
    const double far = 2 * (Room("room_width") + Room("room_height")) + 64;
    s.Call(s.Global("room_colmesh"), "add_triangle", {Arr({-64, -64, z, far, -64, z, -64, far, z})});
  }
  Value Arr(std::vector<double> v) {
    Value a = s.Builtin("array_create", {double(v.size())});
    for (size_t i = 0; i < v.size(); ++i) s.Builtin("array_set", {a, double(i), v[i]});
    return a;
  }
  // An area at (x, y) with creation variables, at height z, and its populate call's result.
  double Area(double x, double y, double z, const char* settings = "{}") {
    const double id = Place(asset::obj_grass_area, x, y, "instances", settings);
    // Set after placing, in place of the height the placement gave. Only the id is returned: no
    // grass is made until Populate runs, and it then works at this z.
    Set(id, "z", z);
    return id;
  }
  // Calls the area's own method with no arguments and a null self, leaving the instance to the
  // method value. A script exception becomes a test failure with its message, and an empty array
  // is returned so that the callers can still take its length.
  Value Populate(double id) {
    try {
      const Value method = Get(id, "func_populate_grass");
      Value out;
      CallMethodValue(nullptr, nullptr, out.raw(), 0, method.raw(), nullptr);
      return out;
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      ADD_FAILURE() << (e.IsErrorStruct() ? e.MemberText("message") : s.Show(Value(kfl::Ref(e.Value()))));
    }
    return s.Builtin("array_create", {0.0});
  }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  std::string Kind(const Value& model) { return Show(s.Builtin("instanceof", {model})); }
  // Elements 12, 13 and 14 are the model's position in the room.
  double M(const Value& model, int i) { return kfl::real(kfl::at(s.Member(model, "matrix"), i)); }
  int Length(const Value& a) { return kfl::to_int(s.Builtin("array_length", {a})); }
  // A grass model's matrix: at (x, y, z), turned about x only, unit scale, as matrix_build makes
  // it (in single precision).
  void ExpectPlaced(const Value& model, double x, double y, double z, double xrotation, const std::string& what) {
    // Built by the same builtin, so both sides carry its single precision rounding and the sines
    // of the tilt need no writing out.
    const Value built = s.Builtin("matrix_build", {x, y, z, xrotation, 0.0, 0.0, 1.0, 1.0, 1.0});
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(M(model, i), kfl::real(kfl::at(built, i)), 1e-4) << what << " [" << i << "]";
  }
};

TEST_F(GrassInLevel, APlacedPlantsModelFollowsItsLandType) {
  struct Case {
    double land;
    int stacks_min, stacks_max;  // of 300 plants
    int sprite;                  // of the tilted models
  };
  // With one plant in ten a stack, 300 plants give 30 on average with a spread of about 5, so 12
  // to 55 leaves room for chance but fails a clearly different rate. Where no roll is made, both
  // bounds are 0.
  const Case cases[] = {
      {3, 0, 0, asset::spr_plant},  // shallows: always the shallows plant
      {1, 12, 55, asset::spr_grass},  // sand: about one in ten a stack
      {0, 12, 55, asset::spr_grass},  // grass: the same
      {2, 0, 0, asset::spr_grass},  // sea: its own sprite, no roll
  };
  for (const Case& c : cases) {
    int stacks = 0;
    std::set<double> frames;
    for (int i = 0; i < 300; ++i) {
      const std::string settings = "{\"land_type\": " + std::to_string(int(c.land)) + "}";
      // The land type goes in with the placement, since the model is already chosen when Place
      // returns.
      const double id = Place(asset::obj_grass, 40, 24, "instances_0", settings.c_str());
      const Value model = Get(id, "zmodel");
      const double z = Num(id, "z");
      if (Kind(model) == "ZModelSpriteStack") {
        ++stacks;
        EXPECT_EQ(kfl::real(s.Member(model, "sprite")), asset::spr_plant_stack) << c.land;
        // A stack stands upright with no turn about x, while the single sprite below is tilted by
        // 45 degrees.
        ExpectPlaced(model, 40, 24, z, 0, "stack");
      } else {
        ASSERT_EQ(Kind(model), "ZModelBufferSprite") << c.land;
        EXPECT_EQ(kfl::real(s.Member(model, "sprite")), c.sprite) << c.land;
        ExpectPlaced(model, 40, 24, z, 45, "plant");
        frames.insert(kfl::real(s.Member(model, "subimg")));
      }
      // Removed at once, or 1200 plants would pile up on the same spot in the course of the test.
      s.Builtin("instance_destroy", {id});
    }
    EXPECT_GE(stacks, c.stacks_min) << c.land;
    EXPECT_LE(stacks, c.stacks_max) << c.land;
    // At least 245 of the 300 are tilted plants, so missing one of four even frames by chance is
    // out of the question.
    EXPECT_EQ(frames, (std::set<double>{0, 1, 2, 3})) << c.land << ": a random frame of four";
  }
  // With no creation variables, the land type is that of grass.
  EXPECT_EQ(Num(Place(asset::obj_grass, 0, 0), "land_type"), 0);
  EXPECT_FALSE(kfl::truthy(Get(Place(asset::obj_grass, 0, 0), "is_obstacle")));
}

TEST_F(GrassInLevel, AnAreaMakesNothingForEmptySamplesOrCandidatesThatFail) {
  struct Case {
    const char* what;
    double x, y, z;
    const char* settings;
  };
  // The rows fail at different stages: the first five yield no samples, the next two fall outside
  // the room, and the last three fail at the ray or the land type. Height -16.5 is 11.5 from both
  // the shallows at -5 and the sea at -28, so neither is within 8. The floors reach past the
  // room's edge, which leaves the bounds to reject the outside rows.
  const Case cases[] = {
      {"radius 0", 40, 40, kShallowsZ, R"({"grass_radius": 0})"},
      {"number 0", 40, 40, kShallowsZ, R"({"grass_number": 0})"},
      {"number -3", 40, 40, kShallowsZ, R"({"grass_number": -3})"},
      {"no width", 40, 40, kShallowsZ, R"({"image_xscale": 0})"},
      {"negative height", 40, 40, kShallowsZ, R"({"image_yscale": -2})"},
      {"outside the room", -60, 40, kShallowsZ, R"({"grass_mode": 1, "grass_radius": 10})"},
      {"below the room", 40, Room("room_height") + 72, kShallowsZ, R"({"grass_mode": 1, "grass_radius": 10})"},
      {"no geometry within 8", 40, 40, -16.5, R"({"grass_mode": 0, "grass_number": 40})"},
      {"grass makes nothing", 40, 40, kGrassZ, R"({"grass_mode": 0, "grass_number": 40})"},
      {"sea makes nothing", 40, 40, kSeaZ, R"({"grass_mode": 0, "grass_number": 40})"},
  };
  for (const Case& c : cases) {
    const double id = Area(c.x, c.y, c.z, c.settings);
    const Value models = Populate(id);
    EXPECT_EQ(Length(models), 0) << c.what;
    // The method both returns the array and stores it, so the two have to read alike even when
    // empty.
    EXPECT_EQ(Show(models), Show(Get(id, "grass_zmodels"))) << c.what;
  }
  // and the same candidates within 8 of geometry do make models
  EXPECT_EQ(Length(Populate(Area(40, 40, kShallowsZ - 7.5, R"({"grass_mode": 0, "grass_number": 40})"))), 40);
  // No grass_number is given here, so 50 is the area's own default.
  EXPECT_EQ(Length(Populate(Area(40, 40, kShallowsZ, R"({"grass_mode": 1, "grass_radius": 10})"))), 50);
  EXPECT_EQ(Length(Populate(Area(40, 40, kShallowsZ, R"({"grass_mode": 2, "grass_number": 7.9})"))), 7) << "cut toward zero";
}

TEST_F(GrassInLevel, SandMakesAStackOneTimeInTenAndShallowsAlwaysAPlant) {
  const Value sand = Populate(Area(0, 0, kSandZ, R"({"grass_mode": 0, "grass_number": 1000})"));
  // A candidate on sand that is not a stack makes nothing at all, so the length counts the one in
  // ten: about 100 of 1000, with a spread near 9.5. The bounds lie more than four spreads away on
  // either side.
  EXPECT_GT(Length(sand), 60);
  EXPECT_LT(Length(sand), 145);
  for (int i = 0; i < Length(sand); ++i) {
    const Value m = kfl::at(sand, i);
    ASSERT_EQ(Kind(m), "ZModelSpriteStack");
    EXPECT_EQ(kfl::real(s.Member(m, "sprite")), asset::spr_plant_stack);
    // The model's own x and y are handed back as the expected ones, so this checks only height,
    // turn and scale. The positions are tested with fixed seeds below.
    ExpectPlaced(m, M(m, 12), M(m, 13), kSandZ, 0, "stack");
  }
  const Value shallows = Populate(Area(0, 0, kShallowsZ, R"({"grass_mode": 0, "grass_number": 200})"));
  // Exact, since in the shallows no candidate is lost to a roll.
  ASSERT_EQ(Length(shallows), 200);
  for (int i = 0; i < 200; ++i) {
    const Value m = kfl::at(shallows, i);
    ASSERT_EQ(Kind(m), "ZModelBufferSprite");
    EXPECT_EQ(kfl::real(s.Member(m, "sprite")), asset::spr_plant);
    ExpectPlaced(m, M(m, 12), M(m, 13), kShallowsZ, 45, "plant");
  }
}

// Replays the random draws by hand and compares them with what the area makes from the same seed.
// One draw more, fewer or in another order would shift all that follow.
TEST_F(GrassInLevel, ModesZeroToTwoPlaceTheirSeededCandidates) {
  // In the shallows every candidate makes a plant: the draws of one pass are its two
  // coordinates, then the plant's random frame.
  struct Case {
    const char* what;
    double x, y;
    const char* settings;
    int mode;
  };
  const Case cases[] = {
      {"anywhere in the room", 30, 30, R"({"grass_mode": 0, "grass_number": 25})", 0},
      {"within the radius", 64, 64, R"({"grass_mode": 1, "grass_number": 25, "grass_radius": 12.7})", 1},
      {"in the bounding box", 20, 30, R"({"grass_mode": 2, "grass_number": 25, "image_xscale": 3})", 2},
  };
  for (const Case& c : cases) {
    const double id = Area(c.x, c.y, kShallowsZ, c.settings);
    // The second seed guards against a match that holds for one sequence only.
    for (double seed : {3.0, 41.0}) {
      s.Builtin("random_set_seed", {seed});
      std::vector<std::array<double, 3>> expected;
      for (int i = 0; i < 25; ++i) {
        double px = 0, py = 0;
        if (c.mode == 0) {
          // x is drawn before y; the other way round, the two would trade their random numbers.
          px = kfl::real(s.Builtin("random_range", {0.0, Room("room_width")}));
          py = kfl::real(s.Builtin("random_range", {0.0, Room("room_height")}));
        } else if (c.mode == 1) {
          // The radius of 12.7 is cut to 12 first, so the distance is a whole number from 0 to 12
          // and the angle a whole degree from 0 to 360.
          const Value d = s.Builtin("irandom", {12.0});
          const Value a = s.Builtin("irandom", {360.0});
          px = c.x + kfl::real(s.Builtin("lengthdir_x", {d, a}));
          py = c.y + kfl::real(s.Builtin("lengthdir_y", {d, a}));
        } else {
          px = kfl::real(s.Builtin("random_range", {Get(id, "bbox_left"), Get(id, "bbox_right")}));
          py = kfl::real(s.Builtin("random_range", {Get(id, "bbox_top"), Get(id, "bbox_bottom")}));
        }
        // The frame is drawn inside the loop because each plant is made before the next
        // candidate's coordinates are drawn.
        const double frame = kfl::real(s.Builtin("irandom_range", {0.0, 3.0}));
        expected.push_back({px, py, frame});
      }
      // The replay above used up part of the sequence, so the seed is set again before the area
      // draws from it.
      s.Builtin("random_set_seed", {seed});
      const Value models = Populate(id);
      ASSERT_EQ(Length(models), 25) << c.what;
      for (int i = 0; i < 25; ++i) {
        const Value m = kfl::at(models, i);
        EXPECT_EQ(M(m, 12), expected[size_t(i)][0]) << c.what << " " << i;
        EXPECT_EQ(M(m, 13), expected[size_t(i)][1]) << c.what << " " << i;
        EXPECT_EQ(kfl::real(s.Member(m, "subimg")), expected[size_t(i)][2]) << c.what << " " << i;
        if (c.mode == 1) {
          // The small allowance is for the matrix, which holds positions in single precision.
          EXPECT_LE(std::hypot(M(m, 12) - c.x, M(m, 13) - c.y), 12 + 1e-4) << c.what;
        }
        if (c.mode == 2) {
          EXPECT_GE(M(m, 12), Num(id, "bbox_left")) << c.what;
          EXPECT_LE(M(m, 12), Num(id, "bbox_right")) << c.what;
        }
      }
    }
  }
}

TEST_F(GrassInLevel, ModeThreeTakesTheSamplersPointsFromTheAreasCorner) {
  // Sprite 75 has its origin at the top-left corner: the points fall inside the placed rectangle.
  const double id = Area(20, 30, kShallowsZ, R"({"image_xscale": 4, "image_yscale": 3, "grass_radius": 5, "grass_number": 30})");
  // The sprite is 16 units wide, so a scale of 4 gives 64; the height works out at 16 * 3 = 48.
  // These are the sizes handed to the sampler below.
  EXPECT_EQ(Num(id, "sprite_width"), 64);
  EXPECT_EQ(Num(id, "bbox_left"), 20);
  EXPECT_EQ(Num(id, "bbox_top"), 30);
  s.Builtin("random_set_seed", {7.0});
  // The sampler is a plain script called outside an instance, so the global object serves as self
  // and other.
  auto* me = reinterpret_cast<CInstance*>(g_pGlobal);
  Value points;
  // Width, height, radius and number, in that order. The values have to outlive the call, as p
  // only points at them.
  Value args[] = {Value(64.0), Value(48.0), Value(5.0), Value(30.0)};
  RValue* p[] = {args[0].raw(), args[1].raw(), args[2].raw(), args[3].raw()};
  kfl_Script_scr_poisson_create_simple(me, me, points.raw(), 4, p);
  s.Builtin("random_set_seed", {7.0});
  const Value models = Populate(id);
  // Equal lengths mean that no sampled point was dropped: all lie inside the room and over the
  // shallows.
  ASSERT_EQ(Length(models), Length(points));
  EXPECT_LE(Length(models), 30) << "never more candidates than grass_number";
  EXPECT_GT(Length(models), 10);
  for (int i = 0; i < Length(models); ++i) {
    const Value m = kfl::at(models, i);
    // The sampler's points start at (0, 0), and the area adds its own corner, here (20, 30).
    EXPECT_EQ(M(m, 12), 20 + kfl::real(kfl::at(kfl::at(points, i), 0))) << i;
    EXPECT_EQ(M(m, 13), 30 + kfl::real(kfl::at(kfl::at(points, i), 1))) << i;
    // The far edges are open: 20 + 64 = 84 and 30 + 48 = 78 are not reached themselves.
    EXPECT_TRUE(M(m, 12) >= 20 && M(m, 12) < 84 && M(m, 13) >= 30 && M(m, 13) < 78) << i;
  }
}

TEST_F(GrassInLevel, ASecondCallReplacesTheModels) {
  const double id = Area(0, 0, kShallowsZ, R"({"grass_mode": 0, "grass_number": 10})");
  EXPECT_TRUE(kfl::is_undefined(Get(id, "grass_zmodels")) || Length(Get(id, "grass_zmodels")) == 0);
  const Value first = Populate(id);
  // Taken before the second call, so a change made to the first array in place would show at the
  // end.
  const double x0 = M(kfl::at(first, 0), 12);
  const Value second = Populate(id);
  EXPECT_EQ(Length(first), 10);
  EXPECT_EQ(Length(second), 10);
  EXPECT_FALSE(kfl::truthy(s.Builtin("array_equals", {first, second})));
  EXPECT_NE(M(kfl::at(second, 0), 12), x0) << "new positions";
  EXPECT_EQ(M(kfl::at(first, 0), 12), x0) << "the first array is left as it was";
  // Pushed through the returned value and read back through the member: a copy would leave the
  // member at 10.
  s.Builtin("array_push", {second, 1.0});
  EXPECT_EQ(Length(Get(id, "grass_zmodels")), 11) << "the member holds the array returned";
}

}  // namespace grass_test
