// The nine scenery objects in the level: the world matrix of the model pattern against
// matrix_build and the rotation formulas, each object's model kind and arguments, the upright
// props' y scale, the lily pad's seeded tint, turn and lift, and the shack parts' frame 0.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "script/Variables.h"

// The lily pad test runs this script itself, between its own random draws, to work out the tint a
// seed should give.
KFL_DECLARE(kfl_Script_scr_colour_random_offset);

namespace scenery_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// The upright props' y scale as the instance keeps it (the runner's scales are single precision).
const double kUpright = double(1.34f);

// The rotation part of the matrix for x, y and z rotations in degrees, row by row.
std::vector<double> Rotation(double xr, double yr, double zr) {
  // With xr = 90 and the others 0, sa is 1 and ca about 0, so row 1 comes out as (0, 0, -1) and
  // row 2 as (0, 1, 0): the model's y axis points down z and its z axis along y.
  const double a = xr * M_PI / 180, b = yr * M_PI / 180, c = zr * M_PI / 180;
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
  return {cc * cb + sc * sa * sb, -sc * cb + cc * sa * sb, ca * sb, 0,
          sc * ca,                cc * ca,                 -sa,     0,
          sc * sa * cb - cc * sb, cc * sa * cb + sc * sb,  ca * cb, 0};
}

// The helpers read results back through the instance's zmodel, so the tests check what the model
// was really given, not just the instance's variables.
class SceneryInLevel : public entity_room::PlacingRoom {
 protected:
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // Copies the model's 16 matrix values, four to a row: element 4 * row + col, with the position
  // in elements 12 to 14.
  std::vector<double> Matrix(double id) {
    const Value m = s.Member(Get(id, "zmodel"), "matrix");
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(kfl::real(kfl::at(m, i)));
    return out;
  }
  std::string Kind(double id) { return Show(s.Builtin("instanceof", {Get(id, "zmodel")})); }
  // A compiled script with the global object as self.
  Value Script(ScriptFunction fn, std::vector<Value> args) {
    // The pointers go into args, which is a by-value copy that is not resized afterwards, so they
    // stay valid through the call.
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    auto* me = reinterpret_cast<CInstance*>(g_pGlobal);
    Value out;
    fn(me, me, out.raw(), static_cast<int>(p.size()), p.data());
    return out;
  }
};

TEST_F(SceneryInLevel, TheWorldMatrixIsTheRotationScaledAlongTheModelsAxesThenMoved) {
  // The numbers are the expected result, not a copy of the settings: the poles are given a y scale
  // of 1 and must end with kUpright.
  struct Case {
    const char* what;
    int object;
    const char* settings;  // the placement given before Create
    double xr, yr, zr, xs, ys, zs;  // what the matrix must be built from
    std::vector<double> rows;       // rows 0 to 2 when the case states them, else empty
  };
  const Case cases[] = {
      {"flat, unturned, unit scale: the identity", asset::obj_shack_floor, "{}", 0, 0, 0, 1, 1, 1,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"upright: +y to -z, +z to +y", asset::obj_shack_poles, R"({"image_yscale": 1})", 90, 0, 0, 1, kUpright, 1,
       {1, 0, 0, 0, 0, 0, -kUpright, 0, 0, 1, 0, 0}},
      {"mirrored: row 0 negated", asset::obj_shack_rug, R"({"image_xscale": -1})", 0, 0, 0, -1, 1, 1,
       {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"a quarter turn: +x to -y, +y to +x", asset::obj_shack_floor, R"({"image_angle": 90})", 0, 0, 90, 1, 1, 1,
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"the roof's tilt", asset::obj_shack_roof, "{}", 45, 0, 0, 1, 1, 1, {}},
      {"every rotation and scale", asset::obj_groundpath,
       R"({"xrotation": 30, "yrotation": 20, "image_angle": 70, "image_xscale": 2, "image_yscale": 0.5, "image_zscale": 3})",
       30, 20, 70, 2, 0.5, 3, {}},
      {"the bush keeps its x scale", asset::obj_bush, R"({"image_xscale": 2, "image_yscale": 5})", 90, 0, 0, 2,
       kUpright, 1, {}},
  };
  for (const Case& c : cases) {
    const double id = Place(c.object, 40, 24, "instances_1", c.settings);
    const std::vector<double> m = Matrix(id);
    const std::vector<double> rot = Rotation(c.xr, c.yr, c.zr);
    // The reference rotation has no move and unit scale. The scale is multiplied in row by row
    // below, because row k is where the model's axis k ends up.
    const Value built = s.Builtin("matrix_build", {0.0, 0.0, 0.0, c.xr, c.yr, c.zr, 1.0, 1.0, 1.0});
    const double scale[3] = {c.xs, c.ys, c.zs};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) {
        const int i = 4 * row + col;
        // An exact match against the builtin's own rotation. For the ground path, row 0 is the
        // rotation's row times 2, row 1 times 0.5 and row 2 times 3.
        EXPECT_EQ(m[size_t(i)], kfl::real(kfl::at(built, i)) * scale[row]) << c.what << " [" << i << "]";
        // The separate formula guards against a wrong rotation order or sign that both sides of
        // the exact check would share. It needs a tolerance, since for instance the cosine of 90
        // degrees is computed as about 6e-17 and not 0.
        EXPECT_NEAR(m[size_t(i)], rot[size_t(i)] * scale[row], 1e-6) << c.what << " [" << i << "]";
        if (!c.rows.empty()) {
          EXPECT_NEAR(m[size_t(i)], c.rows[size_t(i)], 1e-6) << c.what << " [" << i << "]";
        }
      }
    EXPECT_EQ(m[12], 40) << c.what;
    EXPECT_EQ(m[13], 24) << c.what;
    // The height holds a random lift, so it is compared with the instance's own z, and the next
    // check only bounds it. The upper bound of 16.02 leaves room for two lifts of up to 0.01 each.
    EXPECT_EQ(m[14], Num(id, "z")) << c.what;
    EXPECT_TRUE(m[14] >= 16.001 && m[14] <= 16.01 + 0.01) << c.what << ": " << m[14];
    EXPECT_EQ(m[15], 1) << c.what;
    // The instance must carry the final scale too: the bush is given 5 and has to read back 1.34
    // in single precision.
    EXPECT_EQ(Num(id, "image_yscale"), c.ys) << c.what;
  }
}

TEST_F(SceneryInLevel, EachObjectBuildsItsModelKindFromItsPlacement) {
  struct Case {
    int object;
    const char* kind;
    int sprite;
    double xrotation, zscale;
  };
  const Case cases[] = {
      {asset::obj_shack_floor, "ZModelBufferSprite", asset::spr_shack_floor, 0, 1},
      {asset::obj_shack_rug, "ZModelBufferSprite", asset::spr_shack_rug, 0, 1},
      {asset::obj_bedroll, "ZModelBufferSprite", asset::spr_bedroll, 0, 1},
      {asset::obj_shack_roof, "ZModelBufferSprite", asset::spr_shack_roof, 45, 1},
      {asset::obj_shack_poles, "ZModelBufferSprite", asset::spr_shack_poles, 90, 1},
      {asset::obj_bush, "ZModelBufferSprite", asset::spr_bush, 90, 1},
      {asset::obj_lilypad, "ZModelBufferSprite", asset::spr_lilypad, 0, 1},
      {asset::obj_groundpath, "ZModelSpriteStack", asset::spr_groundpath, 90, 1},
      {asset::obj_lilyflower, "ZModelSpriteStack", asset::spr_lilyflower, 0, 0.5},
      {asset::obj_cube_passive, "ZModelBlockTextured", asset::spr_cube, 0, 1},
  };
  for (const Case& c : cases) {
    // Blend 255 and alpha 0.5 differ from the defaults of white and 1, so a model that ignored the
    // instance's colour would show up below.
    const double id = Place(c.object, 8, 8, "instances", R"({"image_blend": 255, "image_alpha": 0.5})");
    const std::string what = Show(s.Builtin("object_get_name", {double(c.object)}));
    ASSERT_EQ(Kind(id), c.kind) << what;
    const Value model = Get(id, "zmodel");
    EXPECT_EQ(kfl::real(s.Member(model, "sprite")), c.sprite) << what;
    EXPECT_EQ(Num(id, "sprite_index"), c.sprite) << what << ": the object's sprite";
    EXPECT_EQ(Num(id, "xrotation"), c.xrotation) << what;
    EXPECT_EQ(Num(id, "image_zscale"), c.zscale) << what;
    EXPECT_EQ(kfl::real(s.Member(s.Member(model, "col"), "a")), 0.5) << what;
    const double blend = kfl::real(s.Member(s.Member(model, "col"), "bgr"));
    // The cube must stay white despite the blend it was given, though it still takes the alpha.
    // The lily pad is left out of the blend check because its tint is random; the seeded test
    // covers it.
    if (c.object == asset::obj_cube_passive) {
      EXPECT_EQ(blend, 16777215) << what << ": always white";
    } else if (c.object != asset::obj_lilypad) {
      EXPECT_EQ(blend, 255) << what;
    }
    if (std::string(c.kind) == "ZModelBufferSprite") {
      EXPECT_EQ(kfl::real(s.Member(model, "subimg")), 0) << what << ": frame 0 (the shack's, or the one frame)";
    }
    if (std::string(c.kind) == "ZModelSpriteStack") {
      EXPECT_EQ(kfl::real(s.Member(model, "layer_spacing")), 1) << what;
    }
    EXPECT_FALSE(kfl::truthy(s.Member(model, "is_in_render_queue"))) << what << ": baked, never queued";
  }
}

// The edge is 16, so the centre lies 8 lower in x and y and 8 higher in z than the placement: (40,
// 24) gives (32, 16). The turned case expects the same centre, so the offset must not rotate with
// the model.
TEST_F(SceneryInLevel, TheCubesBlockIsCentredHalfAnEdgeFromItsPlacement) {
  for (const char* settings : {"{}", R"({"image_angle": 90, "yrotation": 30})"}) {
    const double id = Place(asset::obj_cube_passive, 40, 24, "instances", settings);
    const Value model = Get(id, "zmodel");
    const std::vector<double> m = Matrix(id);
    EXPECT_EQ(m[12], 32) << settings;
    EXPECT_EQ(m[13], 16) << settings;
    EXPECT_EQ(m[14], Num(id, "z") + 8) << settings;
    for (const char* edge : {"l", "w", "h"}) EXPECT_EQ(kfl::real(s.Member(model, edge)), 16) << settings;
  }
}

TEST_F(SceneryInLevel, UprightPropsTakeTheirHeightScaleWhateverTheRoomGave) {
  for (int object : {asset::obj_bush, asset::obj_shack_poles})
    for (const char* settings : {"{}", R"({"image_yscale": 3, "image_xscale": 0.75})"}) {
      const double id = Place(object, 0, 0, "instances", settings);
      EXPECT_EQ(Num(id, "image_yscale"), kUpright) << object << " " << settings;
      // Only the y scale is forced; x keeps the room's 0.75, or 1 when none is given. 0.75 is
      // exact in single precision, so equality holds.
      EXPECT_EQ(Num(id, "image_xscale"), std::string(settings) == "{}" ? 1 : 0.75) << object << " " << settings;
    }
}

TEST_F(SceneryInLevel, BushesAndLilyPadsShowARandomFrameAndShackPartsFrame0) {
  // Placed wearing the four-frame debris sprite.
  const char* settings = R"({"sprite_index": 152})";
  // The settings string spells the sprite as a number, so a renumbered asset has to stop the test
  // here before it checks frames of another sprite.
  ASSERT_EQ(asset::spr_debris, 152);
  for (int object : {asset::obj_bush, asset::obj_lilypad}) {
    std::set<double> frames;
    // If the four frames are equally likely, 60 placements miss one of them about once in eight
    // million runs.
    for (int i = 0; i < 60; ++i)
      frames.insert(kfl::real(s.Member(Get(Place(object, 0, 0, "instances", settings), "zmodel"), "subimg")));
    EXPECT_EQ(frames, (std::set<double>{0, 1, 2, 3})) << object;
  }
  // The same four-frame sprite is worn here, so a random frame would have three chances in four of
  // showing on each placement.
  for (int object : {asset::obj_shack_floor, asset::obj_shack_rug, asset::obj_shack_roof, asset::obj_shack_poles})
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(kfl::real(s.Member(Get(Place(object, 0, 0, "instances", settings), "zmodel"), "subimg")), 0) << object;
}

TEST_F(SceneryInLevel, ALilyPadIsTintedTurnedAndLiftedFromTheSeed) {
  std::set<double> angles;
  for (double seed = 1; seed <= 24; ++seed) {
    // The draws are made by hand first, then the seed is set again and the pad placed. This only
    // matches while the placement draws in the same order: lift, tint, turn. An extra or moved
    // draw shifts the values after it.
    s.Builtin("random_set_seed", {seed});
    const double lift = kfl::real(s.Builtin("random_range", {0.001, 0.01}));  // the static prop's
    const double blend = kfl::real(Script(kfl_Script_scr_colour_random_offset, {16777215.0, 40.0}));
    // Both ends are included, so the turn is 90, 180, 270 or 360; a full turn is kept as 360 and
    // not wrapped to 0.
    const double angle = kfl::real(s.Builtin("irandom_range", {1.0, 4.0})) * 90;
    s.Builtin("random_set_seed", {seed});
    const double id = Place(asset::obj_lilypad, 0, 0);
    EXPECT_EQ(Num(id, "image_blend"), blend) << seed;
    EXPECT_EQ(kfl::real(s.Member(s.Member(Get(id, "zmodel"), "col"), "bgr")), blend) << seed;
    EXPECT_EQ(Num(id, "image_angle"), angle) << seed;
    // On top of the random lift comes a fixed 0.001, so the pad's z lies between 0.002 and 0.011.
    // The matrix must hold the same sum, which means it is built after both lifts.
    EXPECT_EQ(Num(id, "z"), lift + 0.001) << seed;
    EXPECT_EQ(Matrix(id)[14], lift + 0.001) << seed;
    angles.insert(angle);
  }
  EXPECT_EQ(angles, (std::set<double>{90, 180, 270, 360}));
  // the flower is lifted twice: once as static scenery, once by itself
  for (double seed = 1; seed <= 8; ++seed) {
    s.Builtin("random_set_seed", {seed});
    const double first = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    const double second = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    s.Builtin("random_set_seed", {seed});
    const double id = Place(asset::obj_lilyflower, 0, 0);
    // Two separate draws are added, so the flower ends between 0.002 and 0.02; reusing the first
    // draw would fail here.
    EXPECT_EQ(Num(id, "z"), first + second) << seed;
  }
}

}  // namespace scenery_test
