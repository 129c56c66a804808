// The game's built data file holds every asset of its manifests at the index the generated
// header gives, and the placeholders keep the roles the game's code relies on.
#include <gtest/gtest.h>

#include <string>

#include "game/AssetValuesTestSupport.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
#include "testing/GameRun.h"

namespace AssetData_test {

namespace {

using asset_testing::Number;
using asset_testing::Real;
using asset_testing::Text;
// Calls a built-in that takes one index and gives its result as text. A result of another kind
// becomes "<not text>", so a wrong index shows up as a readable mismatch and is never converted as
// if it were a string. The returned string is built before the held value is released.
std::string Name(CGameRun& game, const char* builtin, double index) {
  CHeldValue v = game.Builtin(builtin, {Real(index)});
  return RValue_GetKind(v.Get()) == VALUE_STRING ? kfl::text(kfl::Ref(v.Get())) : "<not text>";
}

// The tests share one running game, built once for the suite, and only query it, so their order
// does not matter. The suite setup does not assert that the game loaded; each test does so first.
class AssetData : public ::testing::Test {
 protected:
  // The game as its boot has it: both audio groups loaded.
  static void SetUpTestSuite() {
    s_game = new CGameRun(KF_GAME_DATA);
    // Loading is only requested here; the loop below steps the game until both groups report 1. It
    // gives up after 600 steps without failing by itself.
    for (int group : {1, 2}) Number(*s_game, "audio_group_load", {Real(group)});
    for (int i = 0; i < 600 && !(Number(*s_game, "audio_group_is_loaded", {Real(1)}) == 1 &&
                                 Number(*s_game, "audio_group_is_loaded", {Real(2)}) == 1);
         ++i)
      s_game->Step();
  }
  static void TearDownTestSuite() {
    delete s_game;
    s_game = nullptr;
  }
  // Static because the suite setup runs before a fixture object exists.
  static CGameRun* s_game;
};
CGameRun* AssetData::s_game = nullptr;

TEST_F(AssetData, EveryManifestEntryIsAtItsIndex) {
  CGameRun& game = *s_game;
  ASSERT_TRUE(game.Loaded());
  // One counter per asset kind, indexed directly by the entry's kind, so kinds must stay within 0
  // to 15.
  int counts[16] = {};
  // The lookup goes from name to index, then compares the index and kind with the generated table.
  // The checks are EXPECTs, so one run reports all the entries that moved.
  for (const kfl::asset::Entry& e : kfl::asset::kAll) {
    EXPECT_EQ(Number(game, "asset_get_index", {Text(e.name)}), e.index) << e.name;
    EXPECT_EQ(Number(game, "asset_get_type", {Text(e.name)}), e.kind) << e.name;
    ++counts[e.kind];
  }
  // These counts come from the generated table, not from the data file. Without them an empty or
  // shortened table would pass the loop above. Lower bounds let assets be added; the exact counts
  // must be edited when such an asset is.
  EXPECT_GE(counts[0], 100);   // objects
  EXPECT_GE(counts[1], 284);   // sprites
  EXPECT_GE(counts[2], 60);    // sounds
  EXPECT_EQ(counts[3], 3);     // rooms
  EXPECT_GE(counts[10], 33);   // shaders
  EXPECT_EQ(counts[7], 1);     // fonts
  EXPECT_EQ(counts[8], 1);     // timelines
  EXPECT_EQ(counts[12], 5);    // curves
  // The boot room first in the room order, then the level and the title.
  EXPECT_EQ(Number(game, "room_previous", {Real(0)}), -1);
  EXPECT_EQ(Number(game, "room_next", {Real(0)}), 1);
  EXPECT_EQ(Name(game, "room_get_name", 1), "rm_island");
  EXPECT_EQ(Name(game, "room_get_name", 2), "rm_title");
  // These shaders are found by name and their indices may move: asset_get_index gives -1 for an
  // unknown name, so 0 is a valid find.
  for (const char* shader : {"sh_spart", "sh_spart_sec", "sh_spart_mesh", "sh_gui_wavy"})
    EXPECT_GE(Number(game, "asset_get_index", {Text(shader)}), 0) << shader;
  EXPECT_EQ(Name(game, "shader_get_name", 29), "sh_pixelate");
  EXPECT_EQ(Name(game, "font_get_name", 0), "fnt_main");
}

TEST_F(AssetData, TheObjectTreeIsTheGames) {
  CGameRun& game = *s_game;
  ASSERT_TRUE(game.Loaded());
  using namespace kfl::asset;
  // Only the direct parent is compared, so a longer ancestry is checked link by link: obj_player
  // to obj_entity to obj_prop_actor_movable to obj_prop_actor to obj_prop_parent takes four
  // entries.
  struct Link {
    int child, parent;
  } links[] = {{obj_player, obj_entity},           {obj_entity, obj_prop_actor_movable},
               {obj_prop_actor_movable, obj_prop_actor}, {obj_prop_actor, obj_prop_parent},
               {obj_demon, obj_enemy_parent},      {obj_cannonball_regular, obj_projectile_parent},
               {obj_crate, obj_buried_wooden_parent}, {obj_chest, obj_buried_parent},
               {obj_tree, obj_prop_passive_static}, {obj_breakable_chunk, obj_prop_passive_movable},
               {obj_game_controller, obj_controller_parent}, {obj_sound_controller, obj_controller_parent},
               {obj_kraken, obj_kraken_arm},
               {obj_shack_door, obj_shack_poles},  {obj_cliff_0x3, obj_block_parent}, {obj_rock_barrier, obj_rock_parent}};
  for (const Link& l : links) EXPECT_EQ(Number(game, "object_get_parent", {Real(l.child)}), l.parent) << l.child;
  // Indices the code creates or tests by number.
  struct Pinned {
    // Literal numbers on purpose: the generated constants would move together with the data file
    // when assets are renumbered, and the check would still pass.
    int index;
    const char* name;
  } pinned[] = {{6, "obj_breakable_chunk"}, {9, "obj_cannonball_beachball"}, {10, "obj_cannonball_bomb"},
                {16, "obj_cannonball_regular"}, {17, "obj_chest"}, {27, "obj_demon"}, {29, "obj_enemy_parent"},
                {41, "obj_spawner_portal"}, {51, "obj_player"}, {56, "obj_prop_actor"}, {71, "obj_tree"},
                {73, "obj_weapon_disarmed"}, {77, "obj_shack_floor"}, {113, "obj_x"}, {149, "obj_shack_roof"},
                {64, "obj_shack_poles"}, {124, "obj_shack_rug"}, {125, "obj_shack_door"}};
  for (const Pinned& p : pinned) EXPECT_EQ(Name(game, "object_get_name", p.index), p.name);
  // Two lookups: the object's sprite first, then that sprite's frame count.
  EXPECT_EQ(Number(game, "sprite_get_number", {Real(Number(game, "object_get_sprite", {Real(obj_spawner_portal)}))}), 6);
}

// The fuse check below turns frames into steps: frames divided by frames per second gives seconds,
// and 60 steps make a second. A sprite of 60 frames at speed 10 would last 6 seconds, or 360
// steps, under the limit of 720.
TEST_F(AssetData, PlaceholdersKeepTheirRoles) {
  CGameRun& game = *s_game;
  ASSERT_TRUE(game.Loaded());
  using namespace kfl::asset;
  auto sprite = [&](const char* builtin, int index) { return Number(game, builtin, {Real(index)}); };
  // The bar: 1 x 2, origin the middle of its left edge.
  EXPECT_EQ(sprite("sprite_get_width", 155), 1);
  EXPECT_EQ(sprite("sprite_get_height", 155), 2);
  EXPECT_EQ(sprite("sprite_get_xoffset", 155), 0);
  EXPECT_EQ(sprite("sprite_get_yoffset", 155), 1);
  // Eight directions of the spr_pl_run set but four of the spr_sk_run set; adding or dropping a
  // frame in one of them fails here.
  for (int run : {spr_pl_run_e, spr_pl_run_ne, spr_pl_run_n, spr_pl_run_nw, spr_pl_run_w, spr_pl_run_sw,
                  spr_pl_run_s, spr_pl_run_se, spr_sk_run_e, spr_sk_run_ne, spr_sk_run_n, spr_sk_run_se})
    EXPECT_EQ(sprite("sprite_get_number", run), 10) << run;
  // Compared with each other, not with a number, so the hearts may be resized as long as both keep
  // the same width.
  EXPECT_EQ(sprite("sprite_get_width", spr_heart_full), sprite("sprite_get_width", spr_heart_empty));
  EXPECT_EQ(sprite("sprite_get_number", spr_player), 8);
  EXPECT_EQ(sprite("sprite_get_number", 254), 8);
  // The bomb's fuse (its animation) ends well inside its 720-step life.
  EXPECT_LT(sprite("sprite_get_number", spr_bomb) / sprite("sprite_get_speed", spr_bomb) * 60, 720);
  EXPECT_GT(sprite("sprite_get_speed", 268), 0);
  EXPECT_EQ(sprite("sprite_get_width", spr_island), 2048);
  // Measured sounds: the charge limit and the cooking time.
  EXPECT_NEAR(Number(game, "audio_sound_length", {Real(3)}), 1.5, 0.01);
  // Lengths are in seconds with a tolerance of 0.01, so 2.49 to 2.51 passes.
  EXPECT_NEAR(Number(game, "audio_sound_length", {Real(52)}), 2.5, 0.01);
  // Every baked scenery sprite shares texgroup_level's one page.
  CHeldValue pages = game.Builtin("texturegroup_get_textures", {Text("texgroup_level")});
  EXPECT_EQ(Number(game, "array_length", {*pages.Get()}), 1);
}

// Checks two separate things for each pair: the object has the sprite, and the sprite is listed in
// the texture group. A sprite moved to another group fails the second check even when its object
// still wears it.
TEST_F(AssetData, TheSceneryObjectsWearTheirSpritesFromTheLevelsGroup) {
  CGameRun& game = *s_game;
  ASSERT_TRUE(game.Loaded());
  using namespace kfl::asset;
  struct Worn {
    int object, sprite;
  } worn[] = {{obj_bush, spr_bush},           {obj_cube_passive, spr_cube},         {obj_groundpath, spr_groundpath},
              {obj_lilyflower, spr_lilyflower}, {obj_lilypad, spr_lilypad},         {obj_shack_floor, spr_shack_floor},
              {obj_shack_poles, spr_shack_poles}, {obj_shack_roof, spr_shack_roof}, {obj_shack_rug, spr_shack_rug},
              // the solid scenery: blocks wear their own stacks, the shack's door its own sprite
              {obj_block_parent, spr_block_cliff}, {obj_cliff_4x0, spr_cliff_4x0}, {obj_dock_1x1_stairs_b, spr_dock_1x1_stairs_b},
              {obj_rock_parent, spr_rock}, {obj_rock_prop, spr_rock}, {obj_rock_1, spr_rock},
              {obj_skullpole, spr_skullpole}, {obj_shack, spr_shack}, {obj_shack_door, spr_shack_door}};
  // Fetched once and held for the whole loop.
  CHeldValue level = game.Builtin("texturegroup_get_sprites", {Text("texgroup_level")});
  for (const Worn& w : worn) {
    EXPECT_EQ(Number(game, "object_get_sprite", {Real(w.object)}), w.sprite) << w.object;
    // The argument list takes a plain RValue, so each lookup gets its own one, constructed from
    // the held list.
    RValue copy;
    RValue_CopyConstruct(&copy, level.Get());
    // array_get_index gives -1 when the value is absent; 0 means the sprite is first in the group.
    EXPECT_GE(Number(game, "array_get_index", {copy, Real(w.sprite)}), 0) << w.sprite << " in texgroup_level";
  }
}

}  // namespace

}  // namespace AssetData_test
