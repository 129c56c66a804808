// The shop room's stand-in player (ShopRoom.h): an actor prop that steps only its interactions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/shop/ShopRoom.h"

KFL_DECLARE(kfl_Script_scr_handle_interactions);

// Step: the player's interaction step
KFL_EVENT(kfl_Object_obj_t_shop_player_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_handle_interactions);
}

namespace shop_stand_ins_test {

using shop_room::ShopRoom;

TEST_F(ShopRoom, ThePlayerStandInIsAHealableActorThatStaysMovable) {
  const double player = Player(64, 64, 4, 5);
  EXPECT_EQ(Substate(player), "movable");
  EXPECT_TRUE(kfl::truthy(Call(player, "can_actor_be_healed")));
  Call(player, "heal", {1.0});
  EXPECT_EQ(Hp(player), 5);
  EXPECT_FALSE(kfl::truthy(Call(player, "can_actor_be_healed")));
  ASSERT_TRUE(Frames(2, false));
  EXPECT_EQ(Substate(player), "movable");
  s.Builtin("instance_destroy", {player});
  ASSERT_TRUE(game.Step());
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace shop_stand_ins_test
