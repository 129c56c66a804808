// The figures' and creatures' sprites keep the roles the game's code gives them, and the objects
// that have no sprite of their own are found by shape queries through their masks.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "game/AssetValuesTestSupport.h"
#include "game/generated/asset_ids.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "testing/GameRun.h"

// The AI's wiring into an enemy, run with the enemy as self.
RValue* kfl_Script_scr_ai_init(CInstance* self, CInstance* other, RValue* result, int argc, RValue** argv);

namespace CharacterArt_test {

namespace {

using asset_testing::Number;
using asset_testing::Real;
using asset_testing::Text;

class CharacterArt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_game = new CGameRun(KF_GAME_DATA); }
  static void TearDownTestSuite() {
    delete s_game;
    s_game = nullptr;
  }
  static CGameRun* s_game;
};
CGameRun* CharacterArt::s_game = nullptr;

TEST_F(CharacterArt, SpritesKeepTheRolesTheirPartsGiveThem) {
  CGameRun& game = *s_game;
  ASSERT_TRUE(game.Loaded());
  // animates: the code plays the frames at the sprite's own speed (else it picks each frame).
  struct Role {
    int sprite, width, height, xOrigin, yOrigin, frames;
    bool animates;
  } roles[] = {
      // the pirate: body parts drawn at the bottom centre (17, 32) of his 34 x 32 surface
      {50, 34, 32, 17, 32, 8, false},  // one frame per 45 degrees from east, counter-clockwise
      {234, 8, 4, 1, 2, 1, false},     // the arm, at its shoulder
      {95, 34, 32, 17, 32, 4, true},   // asleep
      {3, 34, 32, 17, 32, 4, true},    // surprised: plays once and holds its last frame
      {38, 6, 12, 3, 12, 1, false},    // the mark, in a speech bubble
      {59, 12, 10, 6, 5, 1, false},    // death pieces, one random frame each
      {63, 12, 8, 6, 4, 1, false},
      {16, 8, 7, 4, 3, 1, false},
      // the skeleton: parts at the bottom centre (18, 32) of its 36 x 32 surface
      {186, 36, 32, 18, 32, 1, false},  // turned by squeezing frame 0
      {254, 36, 32, 18, 32, 8, false},  // the head, one frame per 45 degrees
      {58, 12, 12, 6, 12, 4, false},    // the loose head: one frame chosen at random
      // the enemies and the shopkeeper, drawn as flat sprites standing on their origin
      {62, 32, 32, 16, 8, 6, true},   // the demon's wind-up, played once per attack; its feet at its surface's bottom edge
      {141, 24, 16, 12, 16, 4, true},
      {145, 24, 16, 12, 16, 4, true},
      {140, 24, 16, 12, 16, 4, true},
      {10, 16, 16, 8, 16, 4, true},
      {191, 20, 16, 10, 16, 4, true},
      {246, 24, 32, 12, 32, 4, true},
      {247, 24, 32, 12, 32, 4, true},
      {248, 24, 32, 12, 32, 4, true},
      // the giant crab, laid flat: the shell about its centre, the claws from it
      {138, 64, 40, 32, 20, 1, false},
      {134, 48, 20, 0, 10, 4, false},  // the code steps the claws' frames
      {135, 48, 20, 0, 10, 4, false},
      // the kraken's body, turned about its centre
      {286, 32, 32, 16, 16, 1, false},
  };
  for (const Role& r : roles) {
    const auto at = [&](const char* builtin) { return Number(game, builtin, {Real(r.sprite)}); };
    EXPECT_EQ(at("sprite_get_width"), r.width) << r.sprite;
    EXPECT_EQ(at("sprite_get_height"), r.height) << r.sprite;
    EXPECT_EQ(at("sprite_get_xoffset"), r.xOrigin) << r.sprite;
    EXPECT_EQ(at("sprite_get_yoffset"), r.yOrigin) << r.sprite;
    EXPECT_EQ(at("sprite_get_number"), r.frames) << r.sprite;
    if (r.frames > 1) {
      EXPECT_EQ(at("sprite_get_speed") > 0, r.animates) << r.sprite;
    }
  }
  // The legs by name: ten frames each, inside the surface the body shares.
  struct Run {
    const char* name;
    int surfaceWidth;
  } runs[] = {{"spr_pl_run_e", 34},  {"spr_pl_run_ne", 34}, {"spr_pl_run_n", 34},  {"spr_pl_run_nw", 34},
              {"spr_pl_run_w", 34},  {"spr_pl_run_sw", 34}, {"spr_pl_run_s", 34},  {"spr_pl_run_se", 34},
              {"spr_sk_run_e", 36},  {"spr_sk_run_ne", 36}, {"spr_sk_run_n", 36},  {"spr_sk_run_se", 36}};
  for (const Run& r : runs) {
    const double sprite = Number(game, "asset_get_index", {Text(r.name)});
    ASSERT_EQ(Number(game, "sprite_exists", {Real(sprite)}), 1) << r.name;
    const auto at = [&](const char* builtin) { return Number(game, builtin, {Real(sprite)}); };
    EXPECT_EQ(at("sprite_get_number"), 10) << r.name;
    EXPECT_GT(at("sprite_get_speed"), 0) << r.name;
    // Drawn at the surface's bottom centre: the sprite lies within it.
    EXPECT_EQ(at("sprite_get_xoffset"), r.surfaceWidth / 2) << r.name;
    EXPECT_EQ(at("sprite_get_yoffset"), 32) << r.name;
    EXPECT_LE(at("sprite_get_width") - at("sprite_get_xoffset"), r.surfaceWidth / 2) << r.name;
    EXPECT_LE(at("sprite_get_height"), 32) << r.name;
  }
  EXPECT_EQ(Number(game, "object_get_sprite", {Real(kfl::asset::obj_player)}), 50);
}

TEST_F(CharacterArt, ShapeQueriesFindTheObjectsThroughTheirMasks) {
  CGameRun& game = *s_game;
  ASSERT_TRUE(game.Loaded());
  using namespace kfl::asset;
  const int objects[] = {obj_crab, obj_parrot, obj_cannonball_fireball, obj_cannonball_beachball,
                         obj_cannonball_collectable, obj_weapon_disarmed, obj_item, obj_crate, obj_spawner_eggs,
                         obj_spawner_grave, obj_entity, obj_enemy_parent, obj_projectile_parent,
                         obj_collectible_parent, obj_buried_parent, obj_spawner_parent, obj_prop_actor_movable,
                         obj_prop_actor_static};  // the player sleeps in its own sprite from its first Step
  // A buried object stands on the level's grid (snapped to a cell's corner), in its register,
  // with a box in its collision world and an emitter of its particles: those are made first,
  // and it is made at full size rather than rising out of the ground. The walking actors read
  // the level's particles, island and collision world, the player the run's statistics: made as
  // the level and the game controller make them.
  auto buried = [&](int object) {
    return object == obj_buried_parent || Number(game, "object_is_ancestor", {Real(object), Real(obj_buried_parent)}) == 1;
  };
  // An enemy, made standing rather than rising, steers by the AI its child would give it.
  auto enemy = [&](int object) {
    return object == obj_enemy_parent || Number(game, "object_is_ancestor", {Real(object), Real(obj_enemy_parent)}) == 1;
  };
  auto make = [&](const char* constructor, std::vector<RValue> args) {
    args.insert(args.begin(), *game.Global(constructor));
    return game.Builtin("@@NewKFLObject@@", args);
  };
  const std::pair<const char*, const char*> services[] = {{"mp_controller", "MPController"},
                                                          {"buried_controller", "BuriedObjectsController"},
                                                          {"room_colmesh", "Colmesh"},
                                                          {"spart_controller", "SpartController"},
                                                          {"renderer", "Renderer"},  // a crate queues its model
                                                          {"part_controller", "ParticleController"}};  // the fireball's
  for (const auto& [name, constructor] : services) {
    std::vector<RValue> args;
    if (constructor == std::string("MPController")) args = {Real(16)};
    if (constructor == std::string("Renderer")) args = {Real(1), Real(0), Real(0)};
    CHeldValue made = make(constructor, args);
    game.Builtin("variable_global_set", {Text(name), *made.Get()});
  }
  CHeldValue sizes = game.Builtin("json_parse", {Text("[32]")});
  make("SpartSystem", {*sizes.Get(), Text("general")});
  CHeldValue full_size = game.Builtin("json_parse", {Text(R"({"start_buried": false})")});
  CHeldValue island = make("Island", {Text("island2"), Real(spr_island)});
  game.Builtin("variable_global_set", {Text("island"), *island.Get()});
  CHeldValue stats = game.Builtin("json_parse", {Text("{}")});
  CHeldValue health = make("HealthConfig", {Real(5), Real(5)});
  game.Builtin("variable_struct_set", {*stats.Get(), Text("hp"), *health.Get()});
  game.Builtin("variable_global_set", {Text("stats"), *stats.Get()});
  CHeldValue sounds_off = game.Builtin("json_parse", {Text(R"({"is_sfx_disabled": true})")});
  game.Builtin("variable_global_set", {Text("sound_controller"), *sounds_off.Get()});
  // the player's cannon reads the input every frame: nothing pressed
  CHeldValue idle = game.Builtin(
      "json_parse", {Text(R"({"fire_press": false, "fire_release": false, "change_ammo": 0, "number_key": -1})")});
  game.Builtin("variable_global_set", {Text("input"), *idle.Get()});
  // The pickups take the level's renderer and fire particles too; the dropped weapon its weapon,
  // the shop's item its type, and the pickup parents without a sprite one for their capsule.
  CHeldValue renderer = make("Renderer", {Real(1), Real(0), Real(0)});
  game.Builtin("variable_global_set", {Text("renderer"), *renderer.Get()});
  make("SpartSystem", {*sizes.Get(), Text("fire")});
  make("SpartType", {Text("flames_small")});
  // the beach ball's confetti when it goes
  make("SpartSystem", {*sizes.Get(), Text("confetti")});
  for (const char* type : {"confetti_red", "confetti_gold", "confetti_orange", "confetti_blue"}) make("SpartType", {Text(type)});
  {
    CHeldValue fire_type = game.Builtin("part_type_create", {});
    const RValue* controller = game.Global("part_controller");
    CHeldValue map = game.Builtin("variable_struct_get", {*controller, Text("pt_map")});
    game.Builtin("struct_set", {*map.Get(), Real(1), *fire_type.Get()});
  }
  const auto pickup = [&](int object) {
    CHeldValue v = game.Builtin("json_parse", {Text("{}")});
    if (object == obj_weapon_disarmed) {
      CHeldValue weapon = make("Weapon", {Real(-4), Real(spr_blunderbuss_dropped)});
      game.Builtin("struct_set", {*v.Get(), Text("weapon"), *weapon.Get()});
    } else if (object == obj_cannonball_fireball) {
      game.Builtin("struct_set", {*v.Get(), Text("pt_colour"), Real(1)});
    } else if (object == obj_collectible_parent || object == obj_item) {
      game.Builtin("struct_set", {*v.Get(), Text("sprite_index"), Real(Number(game, "object_get_mask", {Real(object)}))});
    }
    if (object == obj_item) {  // the item type for sale, which its Create reads
      CHeldValue type = make("Item", {Text("anchor"), Text("-"), Real(spr_item_anchor), Real(10), Real(0)});
      game.Builtin("struct_set", {*v.Get(), Text("item_id"), *type.Get()});
    }
    return v;
  };
  // a mover made by the instance, as a child's Create makes it
  const auto give_mover = [&](double id) {
    CHeldValue actor = game.Builtin("@@GetInstance@@", {Real(id)});
    RValue constructor = *game.Global("Mover");
    RValue* margs[] = {&constructor};
    CHeldValue mover;
    auto* self = reinterpret_cast<CInstance*>(actor.Get()->m_pObj);
    CallBuiltinByIndex(self, self, mover.Get(), 1, Function_FindBuiltin("@@NewKFLObject@@"), margs);
    game.Builtin("variable_instance_set", {Real(id), Text("mover"), *mover.Get()});
  };
  // The parrot's Create targets the first player: one stands far off, out of every query.
  const double player = Number(game, "instance_create_depth", {Real(100), Real(2000), Real(0), Real(obj_player)});
  // Created apart, so no other instance answers; their boxes count from the next frame on.
  std::vector<double> ids, xs, ys;
  for (size_t k = 0; k < std::size(objects); ++k) {
    std::vector<RValue> args = {Real(200.0 + 100 * k), Real(300), Real(0), Real(objects[k])};
    CHeldValue creation = pickup(objects[k]);
    args.push_back(buried(objects[k]) || enemy(objects[k]) ? *full_size.Get() : *creation.Get());
    ids.push_back(Number(game, "instance_create_depth", args));
    xs.push_back(Number(game, "variable_instance_get", {Real(ids.back()), Text("x")}));
    ys.push_back(Number(game, "variable_instance_get", {Real(ids.back()), Text("y")}));
    // a bare actor walks with the mover and the capsule its child would give it
    if ((objects[k] == obj_entity || Number(game, "object_is_ancestor", {Real(objects[k]), Real(obj_entity)}) == 1) &&
        Number(game, "variable_instance_get", {Real(ids.back()), Text("mover")}) == -4) {
      give_mover(ids.back());
      CHeldValue capsule = make("ColmeshColliderCapsule", {Real(200.0 + 100 * k), Real(300), Real(0)});
      game.Builtin("variable_instance_set", {Real(ids.back()), Text("collider"), *capsule.Get()});
    }
    // a shot without a kind's Create of its own flies with the mover and model that Create would
    // give it (such a model cannot draw, so the shot is not drawn)
    if ((objects[k] == obj_projectile_parent ||
         Number(game, "object_is_ancestor", {Real(objects[k]), Real(obj_projectile_parent)}) == 1) &&
        Number(game, "variable_instance_get", {Real(ids.back()), Text("mover")}) == -4) {
      give_mover(ids.back());
      CHeldValue model = game.Builtin("@@NewKFLObject@@", {*game.Global("ZModelParent")});
      game.Builtin("variable_instance_set", {Real(ids.back()), Text("zmodel"), *model.Get()});
      game.Builtin("variable_instance_set", {Real(ids.back()), Text("visible"), Real(0)});
    }
    if (enemy(objects[k]) && Number(game, "is_undefined", {*game.Builtin("variable_instance_get", {Real(ids.back()), Text("ai")}).Get()}) == 1) {
      CHeldValue actor = game.Builtin("@@GetInstance@@", {Real(ids.back())});
      RValue ai_args[] = {*game.Global("AIController"), Real(300), Real(0), Real(0)};
      RValue* aargs[] = {&ai_args[0], &ai_args[1], &ai_args[2], &ai_args[3]};
      CHeldValue ai;
      auto* self = reinterpret_cast<CInstance*>(actor.Get()->m_pObj);
      CallBuiltinByIndex(self, self, ai.Get(), 4, Function_FindBuiltin("@@NewKFLObject@@"), aargs);
      game.Builtin("variable_instance_set", {Real(ids.back()), Text("ai"), *ai.Get()});
      CHeldValue wired;
      kfl_Script_scr_ai_init(self, self, wired.Get(), 0, nullptr);
    }
    // a static actor places its model every Step: one its own Create would make, where that
    // Create has not (such a model cannot draw, so the actor is not drawn)
    if ((objects[k] == obj_prop_actor_static ||
         Number(game, "object_is_ancestor", {Real(objects[k]), Real(obj_prop_actor_static)}) == 1) &&
        Number(game, "is_undefined", {*game.Builtin("variable_instance_get", {Real(ids.back()), Text("zmodel")}).Get()}) == 1) {
      CHeldValue model = game.Builtin("@@NewKFLObject@@", {*game.Global("ZModelParent")});
      game.Builtin("variable_instance_set", {Real(ids.back()), Text("zmodel"), *model.Get()});
      game.Builtin("variable_instance_set", {Real(ids.back()), Text("visible"), Real(0)});
    }
  }
  ASSERT_TRUE(game.Step());
  for (size_t k = 0; k < std::size(objects); ++k) {
    const double x = xs[k], y = ys[k];
    EXPECT_EQ(Number(game, "collision_point", {Real(x), Real(y), Real(objects[k]), Real(0), Real(0)}), ids[k]) << objects[k];
    // below the box: the actors stand 1.34 tall, and the beachball's box hangs from its origin
    EXPECT_EQ(Number(game, "collision_point", {Real(x), Real(y + 60), Real(objects[k]), Real(0), Real(0)}), -4) << objects[k];
  }
  // a buried object's Destroy breaks it into pieces on the level's layers, an enemy's counts a
  // kill in the level and pays the player: gone without it here
  for (size_t k = 0; k < std::size(objects); ++k)
    Number(game, "instance_destroy", {Real(ids[k]), Real(buried(objects[k]) || enemy(objects[k]) ? 0 : 1)});
  Number(game, "instance_destroy", {Real(player), Real(0)});
}

}  // namespace

}  // namespace CharacterArt_test
