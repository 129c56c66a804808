// The shack in the level: its five parts in order with their places, scales and heights,
// its model, and the one axis-aligned box over the hut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/objects/scenery/SolidSceneryTestSupport.h"

namespace shack_test {

using kfl::Value;
using solid_scenery::kUpright;
using solid_scenery::S;
using solid_scenery::SolidScenery;
namespace asset = kfl::asset;

// Adds to the shared fixture a way to pick out the parts a shack makes while it is being created.
// The tests have only the shack's own id from Place, so the parts are found by comparing ids with
// it.
class Shack : public SolidScenery {
 protected:
  // The instances made after `first`, in the order they were made.
  std::vector<double> MadeAfter(double first) {
    std::vector<double> ids;
    const double n = kfl::real(s.Builtin("instance_number", {double(asset::obj_prop_parent)}));
    for (double i = 0; i < n; ++i) {
      const double id = kfl::real(s.Builtin("instance_find", {double(asset::obj_prop_parent), i}));
      // Strictly greater, so the shack itself is left out, as is every prop placed before it.
      if (id > first) ids.push_back(id);
    }
    // Ids grow as instances are made, so sorting gives creation order whatever order instance_find
    // walks in.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(Shack, FivePartsInOrderAroundTheShack) {
  for (const char* layer : {"instances_0", "instances_1"}) {
    const double level = std::string(layer) == "instances_1" ? 16 : 0;
    // The seed is set twice: this pass draws the expected values, and the second lets Place draw
    // the same ones. The order is the shack's lift, the roof's extra height, then one lift per
    // part, so a draw added or moved in creation shifts every later expectation.
    s.Builtin("random_set_seed", {5.0});
    const double lift = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    const double roof = kfl::real(s.Builtin("random_range", {0.001, 0.01}));
    std::vector<double> part_lifts;
    for (int i = 0; i < 5; ++i) part_lifts.push_back(kfl::real(s.Builtin("random_range", {0.001, 0.01})));
    s.Builtin("random_set_seed", {5.0});
    // The room asks for a y scale of 1 here, and the check below shows that creation overrides it.
    const double id = Place(asset::obj_shack, 40, 60, layer, R"({"image_yscale": 1})");
    EXPECT_EQ(Num(id, "image_yscale"), kUpright) << layer;
    EXPECT_EQ(Num(id, "image_zscale"), 1) << layer;
    EXPECT_EQ(Num(id, "z"), level + lift) << layer;
    const double height = Num(id, "sprite_height");
    EXPECT_EQ(height, 64 * kUpright) << layer;

    struct Part {
      int object;
      double dy, height, xscale, yscale;
    };
    // Offsets are from the shack's y of 60, so the door stands at 96 and the poles at 12. Only the
    // roof is raised, by the sprite height of about 85.76 plus its own draw.
    const Part parts[] = {
        {asset::obj_shack_roof, 0, height + roof, 1, 1},
        {asset::obj_shack_door, 36, 0, 1, kUpright},
        {asset::obj_shack_rug, 22, 0, 1, 1},
        {asset::obj_shack_floor, -1, 0, 5, 5},
        {asset::obj_shack_poles, -48, 0, 1, kUpright},
    };
    const std::vector<double> made = MadeAfter(id);
    // Stops the test here on a wrong count, since the loop indexes made by part.
    ASSERT_EQ(made.size(), 5u) << layer;
    for (size_t i = 0; i < 5; ++i) {
      const Part& p = parts[i];
      const double part = made[i];
      EXPECT_EQ(Num(part, "object_index"), p.object) << layer << " " << i;
      EXPECT_EQ(Num(part, "x"), 40) << layer << " " << i;
      EXPECT_EQ(Num(part, "y"), 60 + p.dy) << layer << " " << i;
      EXPECT_EQ(Num(part, "image_xscale"), p.xscale) << layer << " " << i;
      EXPECT_EQ(Num(part, "image_yscale"), p.yscale) << layer << " " << i;
      EXPECT_EQ(Num(part, "image_zscale"), 1) << layer << " " << i;
      // An exact comparison of doubles: regrouping this sum could change its last bit.
      EXPECT_EQ(Num(part, "z"), p.height + level + part_lifts[i]) << layer << " " << i;
      EXPECT_EQ(Show(s.Builtin("layer_get_name", {Get(part, "layer")})), layer) << i;
      EXPECT_EQ(Show(s.Builtin("instanceof", {Get(part, "zmodel")})), "ZModelBufferSprite") << layer << " " << i;
    }
    // The door is built as the poles are, from a sprite of its own.
    EXPECT_EQ(Real(Get(made[1], "zmodel"), "sprite"), asset::spr_shack_door);
    EXPECT_EQ(Real(Get(made[1], "zmodel"), "subimg"), 0);
    // The shack's own model: frame 0 of its sprite, upright at its place.
    EXPECT_EQ(Real(Get(id, "zmodel"), "sprite"), asset::spr_shack);
    EXPECT_EQ(Real(Get(id, "zmodel"), "subimg"), 0);
    EXPECT_EQ(ModelMatrix(id)[14], Num(id, "z"));
    // Destroys this pass's props through their parent object before the next layer's pass.
    s.Builtin("instance_destroy", {double(asset::obj_prop_parent)});
  }
}

TEST_F(Shack, OneAxisAlignedBoxEvenWhenTurnedAndNoneFromTheCache) {
  const double id = Place(asset::obj_shack, 40, 60, "instances_0", R"({"image_angle": 90})");
  const std::vector<Value> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 1u) << "the parts add none";
  EXPECT_EQ(Real(shapes[0], "type"), 6);
  const std::vector<double> box = BlockBox(shapes[0]);
  // Centre first, then half sizes: x runs from 8 to 72 and y from 16 to 104, while z reaches about
  // 105.76 either way from 2 below the shack's z.
  const std::vector<double> want = {40, 60, Num(id, "z") - 2, 32, 44, Num(id, "sprite_height") + 20};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(box[i], want[i], 1e-9) << i;
  const std::vector<double> m = Reals(s.Member(shapes[0], "M"));
  // A box that followed the 90 degree turn would have 1 or -1 here.
  EXPECT_NEAR(m[1], 0, 1e-12) << "the box's x axis stays on world x";
  EXPECT_NEAR(m[4], 0, 1e-12);
  // while the model is turned: +x to -y
  EXPECT_NEAR(ModelMatrix(id)[1], -1, 1e-6);

  // With the cache flag set, the second shack must leave the shape count at 1 yet still make its
  // parts and model. SetUp clears the flag for the next test.
  s.SetGlobal("colmesh_cache_loaded", true);
  const double cached = Place(asset::obj_shack, 100, 60, "instances_0");
  EXPECT_EQ(Shapes().size(), 1u);
  EXPECT_EQ(MadeAfter(cached).size(), 5u);
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(cached, "zmodel")})), "ZModelBufferSprite");
}

}  // namespace shack_test
