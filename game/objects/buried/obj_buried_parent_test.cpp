// The buried objects, in the level. On the game's barrel, which keeps what these checks read as
// the parent makes it: what its Create leaves on the grid, in the register and the collision
// world, the rise out of the ground and the contacts its box hands on. Through a child of the
// tests' own in the level's data that builds a model as the game's children do and notes, on its
// way through Destroy and Clean Up, what the register, the grid and the collision world hold: the
// one hit that breaks it, a Clean Up alone, and the level's end that only cleans it up (a row of
// the level's one end, LevelEndTestSupport.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/objects/buried/BuriedLevelTestSupport.h"
#include "game/objects/props/LevelEndTestSupport.h"
#include "game/testing/GameFile.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_ZModelSprite);

namespace obj_buried_parent_test {

// The probe, a child of the buried object's of the tests' own, in the level's data.
const game_file::InLevel kOwn({game_file::TestObject{"obj_t_rising", "obj_buried_parent"}});

// What the probe is told on its way out: "<where> <id>".
std::function<void(const std::string&, double)>& Noted() {
  static std::function<void(const std::string&, double)> hook;
  return hook;
}
// The contacts the touchers' trigger functions were handed.
std::vector<double>& Contacts() {
  static std::vector<double> contacts;
  return contacts;
}

}  // namespace obj_buried_parent_test

using obj_buried_parent_test::Contacts;
using obj_buried_parent_test::Noted;

static void BuriedProbe_Note(kfl::EventFrame& f, const char* where) {
  if (Noted()) Noted()(where, kfl::real(f.builtin("variable_instance_get"_b, f.self_value(), "id"_s)));
}

// Create: the buried object's, then a model of its frame in the render queue
KFL_EVENT(kfl_Object_obj_t_rising_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value me = f.self_value();
  kfl::Value model = f.make(kfl_Script_ZModelSprite_code, f.builtin("variable_instance_get"_b, me, "sprite_index"_s),
                            f.builtin("variable_instance_get"_b, me, "image_index"_s));
  f.builtin("variable_instance_set"_b, me, "zmodel"_s, model);
  kfl::Value renderer = f.builtin("variable_global_get"_b, "renderer"_s);
  f.call(f.builtin("method"_b, renderer, f.builtin("variable_struct_get"_b, renderer, "model_add"_s)), model);
}
KFL_EVENT(kfl_Object_obj_t_rising_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  BuriedProbe_Note(f, "destroy");
  f.builtin("event_inherited"_b);
  BuriedProbe_Note(f, "destroyed");
}
KFL_EVENT(kfl_Object_obj_t_rising_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  BuriedProbe_Note(f, "clean up");
  f.builtin("event_inherited"_b);
  BuriedProbe_Note(f, "cleaned up");
}

// A toucher's trigger function: the contact noted
KFL_FN(kfl_Script_t_buried_contact) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Contacts().push_back(kfl::real(a[0]));
  return f.ret();
}
// A toucher's trigger function that fails
KFL_FN(kfl_Script_t_buried_contact_fails) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("t: the toucher's own fault"_s);
}

namespace obj_buried_parent_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// The y scale of upright props as the instance keeps it (single precision).
const double kUpright = double(1.34f);

std::string Settings(int sprite) { return R"({"sprite_index": )" + std::to_string(sprite) + "}"; }
int Probe(time_testing::GameStructs& s) { return kfl::to_int(s.Builtin("asset_get_index", {S("obj_t_rising")})); }
// What the probe holds at `where`: whether it is in the register, blocks its cell, and has its
// box in the collision world; a grid without layers or a world without its list is said gone.
std::string Holding(time_testing::GameStructs& s, const std::string& where, double id) {
  const auto get = [&](const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); };
  const Value list = s.Member(s.Member(s.Global("buried_controller"), "buried_objects_list"), "array");
  std::string out = where + (kfl::truthy(s.Builtin("array_contains", {list, id})) ? " listed" : "");
  if (kfl::real(s.Builtin("array_length", {s.Member(s.Global("mp_controller"), "mp_grid_layers")})) == 0) out += " no grid";
  else if (buried_room::Blocked(s, kfl::real(get("x")), kfl::real(get("y")))) out += " blocking";
  if (!kfl::truthy(s.Builtin("ds_exists", {s.Member(s.Global("room_colmesh"), "shape_list"), 2.0}))) out += " no world";
  else if (buried_room::InMesh(s, get("colmesh_shape"))) out += " boxed";
  return out;
}

// The probe on the strips' corner, freed of the sea the level's grid has there.
class Buried : public buried_room::BuriedLevel {
 protected:
  void SetUp() override {
    BuriedLevel::SetUp();
    FreeCorner(8);
    notes.clear();
    Noted() = [this](const std::string& where, double id) {
      notes.push_back(Holding(s, where, id));
      if (where == "destroy") top = Num(id, "z") + Num(id, "sprite_height");
    };
  }
  void TearDown() override {
    Noted() = nullptr;
    BuriedLevel::TearDown();
  }
  double MakeBuried(double x, double y, int sprite) { return Place(Probe(s), x, y, "instances_0", Settings(sprite).c_str()); }

  std::vector<std::string> notes;
  double top = 0;
};

// The game's explosive barrel, a buried object a player meets, wearing the sprite a case gives;
// one of the game's bare actors touches it.
class BuriedInLevel : public buried_room::BuriedLevel {
 protected:
  double MakeBuried(double x, double y, int sprite) {
    return Place(asset::obj_barrel_exp, x, y, "instances_0", Settings(sprite).c_str());
  }
};

TEST_F(Buried, ItComesUpOnTheGridWithItsBox) {
  struct Case {
    const char* what;
    int sprite;
    double half_x, half_z;
  };
  // half sizes: the larger of 10 and three quarters of the width, 6, the larger of 32 and one
  // and a half times the upright height
  const Case cases[] = {
      {"tiny", asset::spr_pt_coin, 10, 32},
      {"chest", asset::spr_chest, 18, std::round(20 * kUpright * 1.5)},
      {"large", asset::spr_portal_loop, 36, std::round(48 * kUpright * 1.5)},
  };
  double x = 21.5;
  for (const Case& c : cases) {
    const double before = Registered();
    const double id = MakeBuried(x, 45.6, c.sprite);
    const double cx = std::floor(x / 16) * 16;
    x += 40;
    EXPECT_EQ(Num(id, "x"), cx) << c.what;
    EXPECT_EQ(Num(id, "y"), 32) << c.what;
    EXPECT_EQ(Num(id, "z"), 0) << c.what;
    // its cell alone, no soft neighbours
    EXPECT_TRUE(Blocked(cx, 32)) << c.what;
    for (double dx : {-16.0, 0.0, 16.0})
      for (double dy : {-16.0, 0.0, 16.0}) {
        if (dx != 0 || dy != 0) {
          EXPECT_FALSE(Blocked(cx + dx, 32 + dy, true)) << c.what << " " << dx << "," << dy;
        }
      }
    EXPECT_EQ(Registered(), before + 1) << c.what;
    const Value box = Get(id, "colmesh_shape");
    EXPECT_TRUE(InMesh(box)) << c.what;
    EXPECT_EQ(Box(box), (std::vector<double>{cx, 32, -2, c.half_x, 6, c.half_z})) << c.what;
    EXPECT_EQ(kfl::to_int(s.Member(box, "group")) & 3, 3) << c.what;  // solid and a trigger
    EXPECT_TRUE(kfl::truthy(s.Builtin("is_method", {s.Member(box, "col_func")}))) << c.what;
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "hp")})), "HealthConfig") << c.what;
    EXPECT_EQ(s.Real(Get(id, "hp"), "get_max"), 1) << c.what;
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "interaction_handler")})), "InteractionHandler") << c.what;
    EXPECT_TRUE(kfl::truthy(Get(id, "disable_collisions"))) << c.what;
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "pe_general")})), "SpartEmitter") << c.what;
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(BuriedInLevel, ItGrowsFromNothingInASprayOfEarth) {
  s.Builtin("random_set_seed", {7.0});
  std::set<double> first, later;
  for (int i = 0; i < 40; ++i) {
    const double id = MakeBuried(64, 64, asset::spr_chest);
    ASSERT_EQ(StateName(id), "appearing");
    EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "yscale")), 0);  // no height yet
    first.insert(Burst(Get(id, "pe_ground")));
    if (i < 3) {
      std::vector<double> heights;
      while (StateName(id) == "appearing") {
        ASSERT_TRUE(Steps(1));
        ASSERT_LT(heights.size(), 300u);
        if (StateName(id) == "appearing") later.insert(Burst(Get(id, "pe_ground")));
        heights.push_back(Num(id, "image_yscale"));
      }
      ASSERT_GT(heights.size(), 5u);
      EXPECT_LT(heights.front(), 0.5 * kUpright);
      EXPECT_GT(*std::max_element(heights.begin(), heights.end()), 0.9 * kUpright);
      ASSERT_TRUE(Steps(60));
      EXPECT_EQ(StateName(id), "undefined");
      EXPECT_TRUE(kfl::is_undefined(Get(id, "pe_ground")));
      EXPECT_NEAR(Num(id, "image_xscale"), 1, 1e-6);
      EXPECT_NEAR(Num(id, "image_yscale"), kUpright, 1e-6);
    }
    s.Builtin("instance_destroy", {id, false});
  }
  EXPECT_EQ(first, (std::set<double>{20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(later, (std::set<double>{8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(FaultsWithoutDestroy(), std::vector<std::string>{});
}

TEST_F(Buried, OneHitBreaksItIntoDebrisAndChunks) {
  struct Case {
    const char* what;
    int steps;  // before the hit: growing, or standing
  };
  for (const Case& c : {Case{"while growing", 2}, Case{"standing", 200}}) {
    const double id = MakeBuried(64, 64, asset::spr_chest);
    ASSERT_TRUE(Steps(c.steps));
    const double registered = Registered();
    const std::vector<double> old_debris = All(asset::obj_prop_passive_movable), old_chunks = All(asset::obj_breakable_chunk);
    notes.clear();
    EXPECT_TRUE(kfl::truthy(Call(id, "actor_take_damage_type", {0.0}))) << c.what;
    EXPECT_FALSE(Exists(id)) << c.what;
    // Destroy before Clean Up: the register and the cell are let go in Destroy, the box in Clean Up
    EXPECT_EQ(notes, (std::vector<std::string>{"destroy listed blocking boxed", "destroyed boxed", "clean up boxed",
                                               "cleaned up"}))
        << c.what;
    EXPECT_EQ(Registered(), registered - 1) << c.what;
    EXPECT_FALSE(Blocked(64, 64)) << c.what;
    // debris and chunks of its frame from its top, without smoke
    struct Pieces {
      int object;
      double low, high, least, most;
      const std::vector<double>& old;
    };
    for (const Pieces& p : {Pieces{asset::obj_prop_passive_movable, 2, 4, 5, 8, old_debris},
                            Pieces{asset::obj_breakable_chunk, 1, 3, 4, 7, old_chunks}}) {
      int made = 0;
      for (double piece : All(p.object)) {
        // the chunks are debris too (a child object): each piece counted once, by its own object
        if (Num(piece, "object_index") != p.object) continue;
        if (std::find(p.old.begin(), p.old.end(), piece) != p.old.end()) continue;
        ++made;
        EXPECT_GE(Num(piece, "z"), top + p.low - 1e-9) << c.what << " " << p.object;
        EXPECT_LE(Num(piece, "z"), top + p.high + 1e-9) << c.what << " " << p.object;
        EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {piece, S("pe_smoke")}))) << c.what;
        if (p.object == asset::obj_breakable_chunk) {
          EXPECT_EQ(Num(piece, "sprite_index"), asset::spr_chest) << c.what;
        }
      }
      EXPECT_GE(made, p.least) << c.what << " " << p.object;
      EXPECT_LE(made, p.most) << c.what << " " << p.object;
    }
    EXPECT_GT(top, 0) << c.what;
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// A Clean Up without its Destroy (as a room's end runs it) lets go of the box only: the register
// and the cell are its Destroy's to let go, and there is no debris.
TEST_F(Buried, ACleanUpAloneLetsGoOfItsBoxOnly) {
  const double id = MakeBuried(64, 64, asset::spr_chest);
  ASSERT_TRUE(Steps(5));
  const double registered = Registered(), x = Num(id, "x"), y = Num(id, "y"), z = Num(id, "z");
  const size_t debris = All(asset::obj_prop_passive_movable).size(), chunks = All(asset::obj_breakable_chunk).size();
  notes.clear();
  s.Builtin("instance_destroy", {id, false});
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(notes, (std::vector<std::string>{"clean up listed blocking boxed", "cleaned up listed blocking"}));
  EXPECT_EQ(All(asset::obj_prop_passive_movable).size(), debris);
  EXPECT_EQ(All(asset::obj_breakable_chunk).size(), chunks);
  // what its Destroy would have let go, by hand
  EXPECT_EQ(Registered(), registered);
  s.Call(s.Global("buried_controller"), "remove", {id});
  s.Call(s.Global("mp_controller"), "remove_obstacle_at_position", {x, y, z});
  EXPECT_EQ(Registered(), registered - 1);
  EXPECT_FALSE(Blocked(x, y));
  EXPECT_EQ(FaultsWithoutDestroy(), std::vector<std::string>{});
}

TEST_F(BuriedInLevel, ItsBoxHandsAContactToTheTouchersOwnTrigger) {
  const double id = MakeBuried(64, 64, asset::spr_chest);
  // a bare actor, and a plain object of the game's without a collider (a map node)
  const double toucher = Walker(64, 64, entity_room::kSand);
  const double other = Place(asset::obj_map_node, 64, 64);
  s.SetGlobal("t_own_collider", Get(toucher, "collider"));  // its own, back for its Clean Up
  auto capsule = [&](const Value& trigger) {
    return s.New("ColmeshColliderCapsule", {64.0, 60.0, 4.0, 0.0, 0.0, 1.0, 8.0, 16.0, 46.0, 1.0, 3.0, trigger});
  };
  auto function = [&](ScriptFunction fn) {
    Value out;
    MakeMethodValue(out.raw(), fn, nullptr);
    return out;
  };
  struct Case {
    const char* what;
    Value trigger;  // the toucher's own, undefined for none
    bool collider;  // whether the toucher has a collider at all
    std::vector<double> contacts;
  };
  const Case cases[] = {
      {"its own trigger", function(kfl_Script_t_buried_contact), true, {id}},
      {"a trigger that fails", function(kfl_Script_t_buried_contact_fails), true, {}},
      {"no trigger shape", Value(), true, {}},
      {"no collider", Value(), false, {}},
  };
  for (const Case& c : cases) {
    Contacts().clear();
    // the collider that touches the box, pushed out of it, on the toucher when it has one
    const Value touching = capsule(c.trigger);
    if (c.collider) Set(toucher, "collider", touching);
    const double who = c.collider ? toucher : other;
    s.Call(touching, "avoid", {s.Global("room_colmesh")});
    const Value touched = s.Member(touching, "collisions");
    ASSERT_TRUE(kfl::truthy(s.Builtin("array_contains", {touched, Get(id, "colmesh_shape")}))) << c.what;
    s.Call(touching, "execute_col_func", {who});
    EXPECT_EQ(Contacts(), c.contacts) << c.what;
    s.Call(touching, "cleanup");
  }
  Set(toucher, "collider", s.Global("t_own_collider"));
  s.SetGlobal("t_own_collider", Value());
  EXPECT_TRUE(Exists(id));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// The level's end only cleans it up (a row of LevelEnd's): its Clean Up runs, not its Destroy,
// and it leaves no debris and no chunks. The level's own controllers have cleaned up first: the
// register emptied, the grid's layers and the collision world freed, as the notes say.
struct EndProbe {
  double id = -4;
  std::vector<std::string> notes;
};
EndProbe& AtTheEnd() {
  static EndProbe probe;
  return probe;
}
const level_end::EndingLevel::Add kProbeAtTheEnd(
    {"a buried object",
     [](level_end::EndingLevel& l) {
       EndProbe& p = AtTheEnd();
       const double x = l.kX + 96, y = l.kY + 128;
       ASSERT_FALSE(buried_room::Blocked(l.s, x, y));
       p.id = l.Make(Probe(l.s), x, y, "instances_0", Settings(asset::spr_chest).c_str());
       ASSERT_TRUE(l.Step(5));
       ASSERT_TRUE(buried_room::Blocked(l.s, x, y));
       Noted() = [&l](const std::string& where, double id) {
         if (id == AtTheEnd().id) AtTheEnd().notes.push_back(Holding(l.s, where, id));
       };
     },
     [](level_end::EndingLevel&) { AtTheEnd().notes.clear(); },
     [](level_end::EndingLevel& l) {
       Noted() = nullptr;
       const EndProbe& p = AtTheEnd();
       EXPECT_FALSE(l.Exists(p.id));
       EXPECT_EQ(p.notes, (std::vector<std::string>{"clean up no grid no world", "cleaned up no grid no world"}));
       EXPECT_EQ(l.Count(asset::obj_prop_passive_movable), 0);
       EXPECT_EQ(l.Count(asset::obj_breakable_chunk), 0);
       std::vector<std::string> faults = l.FaultsOf({"obj_t_rising", "obj_buried", "obj_prop"});
       std::erase(faults, std::string("WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!"));
       EXPECT_EQ(faults, std::vector<std::string>{});
     }});

}  // namespace obj_buried_parent_test
