// Debris in the level: its lifetime, spin and fixed frame, its upright drawing, and the smoke its
// clean-up retires (the emitter and time-source counts come back after 100 pieces).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

KFL_DECLARE(kfl_Script_scr_smoke_init);

namespace obj_prop_passive_movable_test {

using kfl::Value;
using prop_level::PropLevel;
using prop_level::S;
namespace asset = kfl::asset;

// The draw_sprite_ext calls of one sprite while a frame draws: x, y, x scale, y scale, angle of each.
std::vector<std::vector<double>>& SpriteDraws() {
  static std::vector<std::vector<double>> draws;
  return draws;
}
void KeepDebrisDraw(int argc, RValue* args) {
  if (argc < 1 || kfl::real(kfl::Value(kfl::Ref(&args[0]))) != kfl::asset::spr_debris) return;
  std::vector<double> d;
  for (int i : {2, 3, 4, 5, 6}) d.push_back(i < argc ? args[i].m_real : 0);
  SpriteDraws().push_back(d);
}

// On the sand strip, clear of the level's own; the smoke goes to the level's "explosion" system.
class Debris : public PropLevel {
 protected:
  std::vector<double> MakeMany(int n, double seed, bool smoke) {
    s.Builtin("random_set_seed", {seed});
    std::vector<double> ids;
    for (int i = 0; i < n; ++i) {
      const double id = Make(asset::obj_prop_passive_movable, kX + 64, kY + 64, "instances", R"({"z": 10})");
      // the spawner's look: the debris sprite, a frame of it
      Set(id, "sprite_index", double(asset::spr_debris));
      Set(id, "image_index", double(i % 3));
      if (smoke) {
        Value out;
        auto* self = reinterpret_cast<CInstance*>(s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj);
        kfl_Script_scr_smoke_init(self, self, out.raw(), 0, nullptr);
      }
      ids.push_back(id);
    }
    return ids;
  }
  Value Explosion() { return s.Call(s.Global("spart_controller"), "get_system", {S("explosion")}); }
  // Emitters that still stream (type 1); the list holds (type, emitter) pairs.
  int LiveEmitters() {
    const Value list = s.Member(Explosion(), "active_emitter_list");
    int live = 0;
    for (int i = 1; i < kfl::to_int(s.Builtin("array_length", {list})); i += 2)
      live += kfl::real(s.Member(kfl::at(list, i), "type")) == 1;
    return live;
  }
  // The list holds (type, emitter) pairs.
  int ActiveEmitters() {
    return kfl::to_int(s.Builtin("array_length", {s.Member(Explosion(), "active_emitter_list")})) / 2;
  }
};

TEST_F(Debris, EachPieceSpinsOnItsFixedFrameAndGoesAfter130To180Steps) {
  const std::vector<double> ids = MakeMany(300, 7, false);
  std::map<double, double> angle, frame;
  for (double id : ids) {
    angle[id] = Num(id, "image_angle");
    frame[id] = Num(id, "image_index");
    EXPECT_TRUE(angle[id] >= 0 && angle[id] < 360) << angle[id];
    EXPECT_EQ(Num(id, "image_speed"), 0);
    EXPECT_EQ(Show(Get(id, "zmodel")), "undefined");
  }
  std::map<double, int> life;
  for (int step = 1; step <= 182; ++step) {
    ASSERT_TRUE(Step());
    for (double id : ids) {
      if (life.count(id)) continue;
      if (!Exists(id)) {
        life[id] = step;
        continue;
      }
      if (id > ids[19]) continue;  // the spin and the frame of the first 20
      // 5 more each step, in the single precision the runner keeps angles in
      const double now = Num(id, "image_angle");
      ASSERT_EQ(now, double(float(angle[id] + 5))) << "step " << step;
      angle[id] = now;
      ASSERT_EQ(Num(id, "image_index"), frame[id]) << "step " << step;
    }
  }
  ASSERT_EQ(life.size(), ids.size()) << "every piece went";
  int shortest = 1000, longest = 0;
  for (const auto& [id, steps] : life) shortest = std::min(shortest, steps), longest = std::max(longest, steps);
  EXPECT_EQ(shortest, 130);
  EXPECT_EQ(longest, 180);
}

TEST_F(Debris, ItFliesUnderItsMoverAndDrawsUprightThroughTheSpriteIn3D) {
  const double id = MakeMany(1, 3, false)[0];
  s.Call(Get(id, "mover"), "add_force", {0.9, 0.0, 0.9});
  const double x = Num(id, "x"), z = Num(id, "z");
  ASSERT_TRUE(Step(3));
  EXPECT_GT(Num(id, "x"), x) << "pushed along +x";
  EXPECT_NE(Num(id, "z"), z);
  bool stepped = false;
  {
    const builtin_recorder::BuiltinRecorder draws("draw_sprite_ext", KeepDebrisDraw);
    SpriteDraws().clear();
    stepped = Step();
  }
  ASSERT_TRUE(stepped);
  // one frame of debris at the origin of the upright world matrix, its scales' signs, the spin
  ASSERT_EQ(SpriteDraws().size(), 1u);
  EXPECT_EQ(SpriteDraws()[0], (std::vector<double>{0, 0, 1, 1, Num(id, "image_angle")}));
}

TEST_F(Debris, ItsCleanUpRetiresTheSmokeSoTheCountsComeBack) {
  // Emitters an earlier test retired (a bomb's smoke) go once their particles have died: counted
  // from before that, they would make the counts come back short.
  ASSERT_TRUE(Step(600));
  const int emitters = ActiveEmitters(), live = LiveEmitters();
  const std::vector<double> ids = MakeMany(100, 11, true);
  std::vector<Value> sources;
  for (double id : ids) {
    sources.push_back(Get(id, "ts_move_smoke"));
    ASSERT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {sources.back()})));
  }
  EXPECT_EQ(ActiveEmitters(), emitters + 100);
  ASSERT_TRUE(Step(181));
  for (double id : ids) ASSERT_FALSE(Exists(id));
  EXPECT_EQ(LiveEmitters(), live) << "every emitter retired";
  ASSERT_TRUE(Step(600));  // the retired copies go once their particles have died
  EXPECT_EQ(ActiveEmitters(), emitters);
  for (const Value& source : sources) EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {source})));
  // and a piece without smoke goes without an error
  MakeMany(1, 12, false);
  EXPECT_TRUE(Step(181));
}

}  // namespace obj_prop_passive_movable_test
