// The first instance along a line in the running game: a small room of its own in the game,
// the script's search against the runner's own collision_line and bounding boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runtime/values/RValue.h"
#include "testing/GameRun.h"

namespace scr_collision_line_first_test {

namespace {

// One 8 x 8 sprite with a box mask; obj_t_block wears it, obj_t_seeker (the caller) too. Blocks
// at x 30 and x 60 on the line y = 4, the seeker at the line's start; instance order puts the
// farther block first, so a plain collision_line over the whole line answers it. The file's path;
// the block's object in `block`.
std::string WriteRoom(double& block) {
  using namespace DataFile;
  game_file::ScriptRoomGame room;
  room.own = {{"obj_t_block", ""}, {"obj_t_seeker", ""}};
  room.placed = {"obj_t_block", "obj_t_block", "obj_t_seeker"};
  room.finish = [](GameData& g) {
    SpriteDef box;
    box.name = "spr_t_box";
    box.width = box.height = 8;
    box.bboxRight = box.bboxBottom = 7;
    box.collisionKind = 0;
    const int32_t sprite = game_file::AddSprite(g, box, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}});
    for (const char* name : {"obj_t_block", "obj_t_seeker"}) g.objects[size_t(game_file::ObjectIndex(g, name))].sprite = sprite;
    g.rooms[0].instances[0].x = 60;
    g.rooms[0].instances[1].x = 30;
  };
  const GameData g = game_file::ScriptRoom(room);
  block = game_file::ObjectIndex(g, "obj_t_block");
  return game_file::Write(g, "linefirst");
}

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}
// The id an answer names (an instance reference or a number), -4 for none.
double Answer(const CHeldValue& v) {
  if (RValue_GetKind(v.Get()) == VALUE_REF) return static_cast<int32_t>(v->m_bits & 0xFFFFFFFFu);
  return v->m_real;
}
double IdAt(const std::vector<ZQObjectBase*>& instances, double x) {
  for (ZQObjectBase* o : instances)
    if (auto* i = reinterpret_cast<CInstance*>(o); i->m_x == x) return i->m_id;
  ADD_FAILURE() << "no instance at x " << x;
  return 0;
}

TEST(CollisionLineFirst, TheNearerOfTwoInstancesInARoom) {
  double kBlock = -1;
  const std::string file = WriteRoom(kBlock);
  {
    CGameRun game(file);
    ASSERT_TRUE(game.Loaded());
    ASSERT_TRUE(game.Step(1));
    const std::vector<ZQObjectBase*> blocks = game.Instances("obj_t_block");
    const std::vector<ZQObjectBase*> seekers = game.Instances("obj_t_seeker");
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(seekers.size(), 1u);
    const double near = IdAt(blocks, 30), far = IdAt(blocks, 60), seeker = IdAt(seekers, 0);
    constexpr double kAll = -3;
    // The runner's own test over the whole line answers the farther block: the search must
    // close in on the nearer one.
    EXPECT_EQ(Answer(game.Builtin("collision_line", {Real(2), Real(4), Real(100), Real(4), Real(kBlock), Real(0),
                                                     Real(0)})),
              far);

    struct Case {
      const char* what;
      std::vector<double> line;  // x1, y1, x2, y2
      double object;
      int extra;  // 0: five arguments; 1: precise and not me undefined; 2: not me false
      double want;
    };
    const Case cases[] = {
        {"forward", {2, 4, 100, 4}, kBlock, 0, near},
        {"backward", {100, 4, 2, 4}, kBlock, 0, far},
        {"undefined options", {2, 4, 100, 4}, kBlock, 1, near},
        {"the caller left out", {2, 4, 100, 4}, kAll, 0, near},
        {"the caller counted", {2, 4, 100, 4}, kAll, 2, seeker},
        {"slanted", {2, 2, 100, 6}, kBlock, 0, near},
        {"above both", {2, -20, 100, -20}, kAll, 0, -4},
        {"shorter than a unit", {33, 4, 33.5, 4.5}, kBlock, 0, near},
    };
    for (const Case& c : cases) {
      std::vector<RValue> args;
      for (double d : c.line) args.push_back(Real(d));
      args.push_back(Real(c.object));
      if (c.extra == 1) args.push_back(Undefined()), args.push_back(Undefined());
      if (c.extra == 2) args.push_back(Real(0)), args.push_back(Real(0));
      EXPECT_EQ(Answer(game.Call("kfl_Script_scr_collision_line_first", std::move(args), seekers[0])), c.want)
          << c.what;
    }
  }
  // A game after it in the process: its objects are new, so the earlier game's query of every
  // instance put none of them in the collision tree; a block moved since its creation is found
  // where it stands.
  {
    CGameRun game(file);
    ASSERT_TRUE(game.Loaded());
    ASSERT_TRUE(game.Step(1));
    const std::vector<ZQObjectBase*> blocks = game.Instances("obj_t_block");
    const std::vector<ZQObjectBase*> seekers = game.Instances("obj_t_seeker");
    ASSERT_EQ(seekers.size(), 1u);
    const double near = IdAt(blocks, 30);
    for (ZQObjectBase* o : blocks)
      if (auto* i = reinterpret_cast<CInstance*>(o); i->m_id == near) i->SetPosition(30, 40);
    EXPECT_EQ(Answer(game.Call("kfl_Script_scr_collision_line_first",
                               {Real(2), Real(40), Real(100), Real(40), Real(kBlock)}, seekers[0])),
              near);
  }
  std::filesystem::remove(file);
}

}  // namespace

}  // namespace scr_collision_line_first_test
