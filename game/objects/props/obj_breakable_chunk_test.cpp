// Breakable chunks in the level: a piece lies flat a little above its height, draws its
// rectangle of the frame centred across the sprite and resting on its bottom, through the world
// shader with the matrix and shader reset after; it starts on a whole turn, spins by 5 a step and
// goes after 130 to 180 steps, leaving nothing; the pieces the chunk maker cuts stay inside the
// frame, of a sprite of the game's and of one of the test's own 33 pixels wide. In the picture
// level, two pieces of a white frame drawn as the room draws them, seen from above.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/rooms/RoomDraw.h"
#include "script/Variables.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_create_chunks);

namespace obj_breakable_chunk_test {

// A sprite of the test's own, 33 pixels square.
const game_file::InLevel kOwn({}, [](DataFile::GameData& g) { game_file::AddBoxSprite(g, "spr_t_chunk_wide", 33); });

using kfl::Value;
using prop_level::S;
namespace asset = kfl::asset;

// What the chunks' tests read.
class ChunkTests : public prop_level::PropLevel {
 protected:
  // A chunk as the chunk maker leaves it: at a height, showing a piece of a frame.
  double Chunk(double x, double y, double z, int sprite, double left, double top, double w, double h) {
    const std::string json = "{\"z\": " + std::to_string(z) + "}";
    const double id = Make(asset::obj_breakable_chunk, x, y, "instances", json.c_str());
    Set(id, "sprite_index", double(sprite));
    Set(id, "left", left);
    Set(id, "top", top);
    Set(id, "width", w);
    Set(id, "height", h);
    Set(id, "image_index", 0.0);
    Set(id, "visible", true);
    return id;
  }
  // A script run on the global object.
  Value Run(ScriptFunction fn, std::vector<Value> args) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    fn(reinterpret_cast<CInstance*>(g_pGlobal), reinterpret_cast<CInstance*>(g_pGlobal), out.raw(), int(p.size()),
       p.data());
    return out;
  }
  std::vector<double> All() {
    std::vector<double> out;
    const int n = kfl::to_int(s.Builtin("instance_number", {double(asset::obj_breakable_chunk)}));
    for (int i = 0; i < n; ++i)
      out.push_back(kfl::real(s.Builtin("instance_find", {double(asset::obj_breakable_chunk), double(i)})));
    return out;
  }
};

// The level on the game with the tests' own objects (entity_room::PlaysWithOwnObjects).
class Chunks : public ChunkTests {
 protected:
  void SetUp() override {
    ChunkTests::SetUp();
    errors = LinesWith("ERROR");
  }
  std::vector<std::string> errors;  // the level's before
};

TEST_F(Chunks, APieceLiesFlatAndRestsOnTheBottomOfTheSpritesBox) {
  struct Case {
    int sprite;
    double origin_x, origin_y;
    const char* at;  // the piece's top-left corner in its plane
  };
  // a 32 by 32 sprite with its origin at the bottom centre, then at its centre
  for (const Case& c : {Case{asset::spr_rock_barrier_k, 16, 32, "-5 -6"}, Case{asset::spr_rock_barrier_k, 16, 16, "-5 10"}}) {
    SCOPED_TRACE(c.at);
    s.Builtin("sprite_set_offset", {double(c.sprite), c.origin_x, c.origin_y});
    const double id = Chunk(50, 60, 8, c.sprite, 3, 4, 10, 6);
    Set(id, "image_blend", 255.0);
    EXPECT_EQ(Num(id, "xrotation"), 0);
    EXPECT_EQ(Num(id, "yrotation"), 0);
    const double zfight = Num(id, "zfight");
    EXPECT_GE(zfight, 1.001);
    EXPECT_LE(zfight, 1.01);
    ASSERT_TRUE(Step());
    std::vector<std::string> calls;
    {
      recorded_builtins::Recording rec(s, {"matrix_set", "shader_set", "draw_sprite_part_ext", "shader_reset"});
      ASSERT_TRUE(Step());
      calls = recorded_builtins::Calls();
    }
    // the frame draws it once, the island and the render queue before it (in the controller's
    // Draw Begin); its Draw alone, in order: the plane at the chunk raised by its lift and turned
    // by its angle (as the frame's Step left it)
    const std::string plane = Show(Run(kfl_Script_scr_matrix_build, {Get(id, "x"), Get(id, "y"), Num(id, "z") + zfight, 0.0,
                                                                     0.0, Get(id, "image_angle"), 1.0, 1.0, 1.0}));
    const std::string identity = Show(s.Builtin("matrix_build_identity", {}));
    const std::string piece = "draw_sprite_part_ext " + Show(Get(id, "sprite_index")) + " 0 3 4 10 6 " + c.at + " 1 1 255 1";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), piece), 1);
    const auto at = std::find(calls.begin(), calls.end(), piece);
    ASSERT_GE(at - calls.begin(), 2);
    ASSERT_GE(calls.end() - at, 3);
    calls = std::vector<std::string>(at - 2, at + 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"matrix_set 2 " + plane, "shader_set " + Show(asset::sh_world), piece,
                                               "shader_reset", "matrix_set 2 " + identity}));
    EXPECT_EQ(Show(s.Builtin("matrix_get", {2.0})), identity);
    EXPECT_EQ(kfl::real(s.Builtin("shader_current", {})), -1);
    s.Builtin("instance_destroy", {id});
  }
  s.Builtin("sprite_set_offset", {double(asset::spr_rock_barrier_k), 16.0, 32.0});
  EXPECT_EQ(LinesWith("ERROR"), errors);
}

TEST_F(Chunks, EachStartsOnAWholeTurnSpinsBy5AndGoesAfter130To180Steps) {
  s.Builtin("random_set_seed", {35.0});
  std::map<double, double> angle;
  std::set<double> lifts;
  for (int i = 0; i < 60; ++i) {
    const double id = Chunk(64, 64, 10, asset::spr_rock_barrier_k, 0, 0, 8, 8);
    angle[id] = Num(id, "image_angle");
    EXPECT_EQ(angle[id], double(int(angle[id]))) << "whole";
    EXPECT_GE(angle[id], 0);
    EXPECT_LE(angle[id], 359);
    lifts.insert(Num(id, "zfight"));
  }
  EXPECT_EQ(lifts.size(), angle.size()) << "each its own lift";
  std::map<double, int> life;
  for (int step = 1; step <= 181; ++step) {
    ASSERT_TRUE(Step());
    for (auto& [id, a] : angle) {
      if (life.count(id)) continue;
      if (!Exists(id)) {
        life[id] = step;
        continue;
      }
      const double now = Num(id, "image_angle");
      ASSERT_EQ(now, double(float(a + 5))) << "step " << step;
      a = now;
    }
  }
  ASSERT_EQ(life.size(), angle.size());
  for (const auto& [id, steps] : life) {
    EXPECT_GE(steps, 130);
    EXPECT_LE(steps, 180);
  }
  EXPECT_EQ(All(), std::vector<double>{}) << "nothing left";
  EXPECT_EQ(LinesWith("ERROR"), errors);
}

TEST_F(Chunks, APieceCutByTheChunkMakerStaysInsideTheFrame) {
  struct Case {
    int sprite;
    double width, half;  // its width, the whole half of its side
  };
  const int wide = kfl::to_int(s.Builtin("asset_get_index", {S("spr_t_chunk_wide")}));
  for (const Case& c : {Case{wide, 33, 16}, Case{asset::spr_rock_barrier_k, 32, 16}}) {
    SCOPED_TRACE(c.sprite);
    ASSERT_EQ(kfl::real(s.Builtin("sprite_get_width", {double(c.sprite)})), c.width);
    s.Builtin("random_set_seed", {7.0});
    Run(kfl_Script_scr_create_chunks, {64.0, 64.0, 0.0, false, kfl::SpriteRef(c.sprite), 0.0, 400.0});
    std::set<double> widths, lefts;
    for (double id : All()) {
      const double left = Num(id, "left"), top = Num(id, "top"), w = Num(id, "width"), h = Num(id, "height");
      ASSERT_LE(left + w, 2 * c.half);
      ASSERT_LE(top + h, 2 * c.half);
      widths.insert(w);
      lefts.insert(left);
      s.Builtin("instance_destroy", {id});
    }
    EXPECT_EQ(*widths.begin(), 2);
    EXPECT_EQ(*widths.rbegin(), c.half);
    EXPECT_EQ(*lefts.begin(), 0);
    EXPECT_EQ(*lefts.rbegin(), c.half);
  }
}


// The picture level: the pieces' Step, then their Draw, each as the room draws an instance, into
// a picture of the test's own under a camera from above, read back from the headless device.
class ChunkPicture : public ChunkTests {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  static constexpr int kSize = 128;  // the picture, in pixels
};

TEST_F(ChunkPicture, OfTwoOverlappingPiecesTheHigherOneIsOnTopFromAbove) {
  // a 16 by 16 piece of a white 32 by 32 frame, centred on the chunk (origin 16, 24), one red
  // and one blue at the same place and height; the one with the larger lift shows where they
  // overlap, frame after frame as both spin and fall, whichever was made (and drawn) first
  const double white = kfl::real(drawing_testing::SolidSprite(s, 32, 32, 16777215, 16, 24));
  struct Case {
    double first_lift, second_lift;
    uint8_t red;  // the centre's red channel: the first (red) on top, or the second (blue)
  };
  for (const Case& c : {Case{1.009, 1.002, 255}, Case{1.002, 1.009, 0}}) {
    SCOPED_TRACE(c.red);
    const double first = Chunk(kX, kY, 20, int(white), 0, 0, 16, 16);
    const double second = Chunk(kX, kY, 20, int(white), 0, 0, 16, 16);
    Set(first, "image_blend", 255.0);
    Set(second, "image_blend", 16711680.0);
    Set(first, "zfight", c.first_lift);
    Set(second, "zfight", c.second_lift);
    const double angle = Num(first, "image_angle"), z = Num(first, "z");
    for (int frame = 0; frame < 6; ++frame) {
      // their Step, the level's own instances kept out of it
      for (double id : {first, second}) s.Builtin("event_perform", {3.0, 0.0}, Pointer(id));
      // an eye at height 400 over the pieces looking down, an orthographic lens 128 wide, depth-tested
      drawing_testing::Picture picture(s, kSize, kSize);
      picture.Draw([&] {
        s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {kX, kY, 400.0, kX, kY, 0.0, 0.0, -1.0, 0.0})});
        s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {double(kSize), double(kSize), 1.0, 1000.0})});
        s.Builtin("gpu_set_ztestenable", {true});
        s.Builtin("gpu_set_zwriteenable", {true});
        for (double id : {first, second}) Room_DrawInstance(reinterpret_cast<CInstance*>(Pointer(id)));
        s.Builtin("gpu_set_ztestenable", {false});
        s.Builtin("gpu_set_zwriteenable", {false});
      });
      int red = 0, blue = 0;
      for (int y = 58; y < 70; ++y)
        for (int x = 58; x < 70; ++x) {
          const uint32_t p = picture.Rgb()[size_t(y) * kSize + x];
          const int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
          red += r > 200 && b < 50;
          blue += b > 200 && r < 50;
        }
      EXPECT_EQ(c.red ? red : blue, 12 * 12) << "frame " << frame;
    }
    EXPECT_NE(Num(first, "image_angle"), angle) << "spun";
    EXPECT_LT(Num(first, "z"), z) << "fell";
    s.Builtin("instance_destroy", {first});
    s.Builtin("instance_destroy", {second});
  }
  s.Builtin("sprite_delete", {white});
}

}  // namespace obj_breakable_chunk_test
