// Scenery in the level drawn through the OpenGL device headless and read back: a bush (upright)
// and a shack floor (flat) placed side by side on the ground, their models drawn white (over a
// white texture of the test's, in place of their art) on black under a fixed orthographic
// camera, once looking along the ground and once from above.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace scenery_pictures_test {

using kfl::Value;
namespace asset = kfl::asset;

constexpr double kSize = 128;  // the picture, in pixels

class SceneryPictures : public entity_room::PlacingRoom {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  void SetUp() override {
    PlacingRoom::SetUp();
    white = s.Builtin("surface_create", {4.0, 4.0});
    s.Builtin("surface_set_target", {white});
    s.Builtin("draw_clear", {16777215.0});
    s.Builtin("surface_reset_target");
  }
  void TearDown() override {
    s.Builtin("surface_free", {white});
    PlacingRoom::TearDown();
  }
  // The model of a prop, its buffer made, over the white texture.
  Value WhiteModel(double id) {
    const Value model = Get(id, "zmodel");
    s.Call(model, "create_vertex_buffer");
    s.SetMember(model, "texture", s.Builtin("surface_get_texture", {white}));
    return model;
  }

  // The two models drawn into a surface under a camera at `from` looking at the origin, with
  // `up` as its up; the lit pixels of the left and the right half: their box, and how many.
  std::pair<pictures::Box, pictures::Box> Picture(const std::vector<Value>& models, std::vector<double> from, std::vector<double> up) {
    drawing_testing::Picture picture(s, int(kSize), int(kSize));
    picture.Draw([&] {
      s.Builtin("gpu_set_cullmode", {0.0});
      s.Builtin("gpu_set_ztestenable", {false});
      s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {from[0], from[1], from[2], 0.0, 0.0, 0.0, up[0],
                                                                       up[1], up[2]})});
      s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {kSize, kSize, 1.0, 10000.0})});
      for (const Value& model : models) s.Call(model, "draw");
    });
    pictures::Box left, right;
    for (int y = 0; y < int(kSize); ++y)
      for (int x = 0; x < int(kSize); ++x) {
        const uint32_t c = picture.At(x, y);
        if ((c & 0xFF) > 128 && (c >> 8 & 0xFF) > 128 && (c >> 16 & 0xFF) > 128) (x < kSize / 2 ? left : right).Add(x, y);
      }
    return {left, right};
  }
  Value white;  // a surface's id: a plain value
};

TEST_F(SceneryPictures, ABushStandsUprightAndAShackFloorLiesFlat) {
  // The bush (32 x 24, origin at its bottom middle) at x -32; the floor (16 x 16, centred) at x 32.
  const double bush = Place(asset::obj_bush, -32, 0, "instances_0");
  const double floor = Place(asset::obj_shack_floor, 32, 0, "instances_0");
  std::vector<Value> models;
  for (double id : {bush, floor}) {
    Set(id, "visible", false);  // no default drawing of the instances' own sprites
    models.push_back(WhiteModel(id));
  }
  // Both cameras have world -x on their right (the look-at is left-handed): the bush shows on
  // the right half, the floor on the left.
  // Along the ground (from -y, +z up): the bush is a 32 x 32.16 picture, the floor a line at most.
  const auto [side_floor, side_bush] = Picture(models, {0, -1000, 0}, {0, 0, 1});
  EXPECT_NEAR(side_bush.Width(), 32, 1);
  EXPECT_NEAR(side_bush.Height(), 32, 1);
  EXPECT_GE(side_bush.count, 30 * 30);
  EXPECT_LE(side_floor.Height(), 1);
  // From above (+y up on the screen's top): the floor is a 16 x 16 square, the bush a line at most.
  const auto [top_floor, top_bush] = Picture(models, {0, 0, 1000}, {0, 1, 0});
  EXPECT_NEAR(top_floor.Width(), 16, 1);
  EXPECT_NEAR(top_floor.Height(), 16, 1);
  EXPECT_GE(top_floor.count, 15 * 15);
  EXPECT_LE(top_bush.Height(), 1);
}

}  // namespace scenery_pictures_test
