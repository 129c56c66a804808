// The player over room restarts, each a new game in the same process: the shared health's
// pending invincibility timer outlives the old player's Clean Up, a hit in the next game ends
// its invincibility after 30 frames, and the live surfaces, vertex buffers and time sources come
// back to the same numbers from one start to the next. A run of its own: the restarts take
// the island room apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRun.h"
#include "game/generated/asset_ids.h"
#include "graphics/VertexBuffer.h"

namespace obj_player_restarts_test {

using controller_testing::BootedGame;
using controller_testing::SaveArea;
using kfl::Value;
namespace asset = kfl::asset;

// What a start holds: live surfaces, vertex buffers and game time sources.
struct Held {
  int surfaces, vertex_buffers, time_sources;
};

TEST(PlayerRestarts, EachGameHitsAgainAfterThirtyFramesAndLeaksNothing) {
  SaveArea area;
  area.AddLevelCache();
  BootedGame g(area);
  // the room's level controller; a player made once it has started, as each game's
  ASSERT_TRUE(g.Game().Loaded());
  time_testing::GameStructs& s = g.S();
  s.Builtin("room_instance_clear", {double(asset::rm_island)});
  s.Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, kfl::asset_ref(0, asset::obj_level_controller)});
  s.Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(g.Game().Step(1));
  auto make_player = [&] {
    s.Builtin("instance_create_layer", {400.0, 400.0, containers_testing::S("instances"), double(asset::obj_player)});
  };
  make_player();
  ASSERT_TRUE(g.Game().Step(1));
  auto held = [&] {
    Held h{0, 0, 0};
    for (int i = 0; i < 256; ++i) h.surfaces += kfl::truthy(s.Builtin("surface_exists", {double(i)}));
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) h.vertex_buffers += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    h.time_sources = kfl::to_int(s.Builtin("array_length", {s.Builtin("time_source_get_children", {1.0})}));
    return h;
  };
  auto player = [&] {
    const std::vector<ZQObjectBase*> list = g.Game().Instances("obj_player");
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? Value() : BootedGame::Instance(list[0]);
  };
  const Value hp = g.Of("stats", "hp");
  const Value timer = s.Member(hp, "ts_reset_invincibility");
  auto type = [&] { return kfl::real(s.Call(hp, "get_invincibility_type")); };
  std::vector<Held> starts;
  for (int game = 0; game < 3; ++game) {
    SCOPED_TRACE(game);
    if (game > 0) {
      // the last game ends in the middle of a hit's invincibility
      s.Call(hp, "take_damage", {1.0});
      ASSERT_EQ(type(), 2);
      const Value old = player();
      s.Builtin("room_restart");
      ASSERT_TRUE(g.Game().Step(1));
      EXPECT_TRUE(g.Game().Instances("obj_player").empty()) << "the old player is gone";
      make_player();
      ASSERT_TRUE(g.Game().Step(1));
      EXPECT_FALSE(kfl::eq(player(), old)) << "a new player";
      EXPECT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {timer}))) << "the old player's Clean Up left it";
      EXPECT_TRUE(kfl::eq(g.Of("stats", "hp"), hp));
    }
    EXPECT_TRUE(kfl::eq(s.Builtin("variable_instance_get", {player(), containers_testing::S("hp")}), hp));
    EXPECT_EQ(type(), 0) << "the new game starts hittable";
    // a hit: invincible for 30 frames, then the next hit lands
    const double before = kfl::real(s.Call(hp, "get"));
    s.Call(hp, "take_damage", {1.0});
    const double hit = kfl::real(s.Call(hp, "get"));
    EXPECT_LT(hit, before);
    ASSERT_TRUE(g.Game().Step(29));
    EXPECT_EQ(type(), 2);
    s.Call(hp, "take_damage", {1.0});
    EXPECT_EQ(kfl::real(s.Call(hp, "get")), hit) << "still invincible";
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(type(), 0);
    s.Call(hp, "take_damage", {1.0});
    EXPECT_LT(kfl::real(s.Call(hp, "get")), hit) << "the window is over";
    s.Call(hp, "set_vincible");
    s.Call(hp, "heal");
    s.Call(hp, "set_vincible");
    ASSERT_TRUE(g.Game().Step(1));
    starts.push_back(held());
  }
  // buffers and sources exactly; the surfaces, which their owners make again at their first
  // drawing, by at most the one a frame can hold, never growing
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(starts[size_t(i)].vertex_buffers, starts[0].vertex_buffers) << i;
    EXPECT_EQ(starts[size_t(i)].time_sources, starts[0].time_sources) << i;
    EXPECT_LE(starts[size_t(i)].surfaces, starts[0].surfaces + 1) << i;
  }
  EXPECT_LE(starts[2].surfaces, starts[1].surfaces);
}

}  // namespace obj_player_restarts_test
