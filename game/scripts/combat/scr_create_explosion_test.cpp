// Debris, chunks and the explosion in the level: seeded bursts of props (angles, smoke,
// frames, rectangles), the explosion's heights, shake, radius and light, and its damage pass
// over the prop actors whose boxes meet the circle; after the level's end, a burst whose layer
// is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/combat/PropTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "library/ds/DS_Registry.h"
#include "script/ScriptException.h"

// Runs the compiled debris, chunk and explosion scripts inside a running game and checks what they
// leave behind. A test notes a fresh instance id, runs a script through the fixture, then gathers
// the instances with larger ids and reads their variables. Matrix and sound calls, which leave no
// instance to inspect, are recorded on the way to the engine in one static map that the fixture
// empties before each test. One fixture uses the live level and puts the camera's shake back; the
// other uses the state after the level's end, where a layer can be taken away.
KFL_DECLARE(kfl_Script_scr_create_debris);
KFL_DECLARE(kfl_Script_scr_create_chunks);
KFL_DECLARE(kfl_Script_scr_create_explosion);

namespace scr_create_explosion_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

// Builtins recorded on their way to the engine: the first four arguments of each call.
using Calls = std::vector<std::vector<double>>;
// The map is built on first use and outlives the fixtures, so entries stay until someone clears
// it. Both the recorder callbacks and the tests reach it here.
std::map<std::string, Calls>& Recorded() {
  static std::map<std::string, Calls> calls;
  return calls;
}
// The returned callback keeps the name pointer, not a copy of the text, so pass a literal or
// something that lives as long. Arguments are turned into doubles at once, so nothing recorded
// points into the engine's argument array after the call.
builtin_recorder::BuiltinRecorder::Look KeepCalls(const char* name) {
  return [name](int argc, RValue* args) {
    std::vector<double> call;
    for (int i = 0; i < argc && i < 4; ++i) call.push_back(kfl::real(Value(kfl::Ref(&args[i]))));
    Recorded()[name].push_back(call);
  };
}

// Counts the pool slots in use. The number means little alone, since the game holds lists of its
// own; compare it before and after a script to see whether a list was left over.
int LiveLists() {
  int32_t n = 0;
  void* const* slots = DsList_GetPool(&n);
  int live = 0;
  for (int32_t i = 0; i < n; ++i) live += slots[i] != nullptr;
  return live;
}

// What the bursts' tests read in either room: the matrices built and the positional sounds
// recorded, the scripts run, the instances they made.
template <class Room>
class Bursts : public Room {
 protected:
  // The room comes up first, then the record is emptied, and the recorders go in last, so calls
  // made while the room is being set up are not in the record.
  void SetUp() override {
    Room::SetUp();
    Recorded().clear();
    matrices_.emplace("matrix_build", KeepCalls("matrix_build"));
    sounds_.emplace("audio_play_sound_at", KeepCalls("audio_play_sound_at"));
  }
  // The reverse order of the set-up: the recorders go while the room still stands.
  void TearDown() override {
    matrices_.reset();
    sounds_.reset();
    Room::TearDown();
  }
  // Optional, so that a recorder's life runs from SetUp to TearDown and not as long as the fixture
  // object.
  std::optional<builtin_recorder::BuiltinRecorder> matrices_, sounds_;
  // A compiled script with the global object as self; an error fails the test unless `error`
  // takes its message.
  Value Run(ScriptFunction fn, std::vector<Value> args, std::string* error = nullptr) {
    // The script receives pointers into args. The vector is this function's own copy and is not
    // resized after this, so they stay valid for the whole call.
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      fn(reinterpret_cast<CInstance*>(g_pGlobal), reinterpret_cast<CInstance*>(g_pGlobal), out.raw(),
         static_cast<int>(p.size()), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      // An error struct carries its text in "message"; a plain thrown value is shown as it is.
      const std::string text = e.IsErrorStruct() ? e.MemberText("message") : Show(Value(kfl::Ref(e.Value())));
      if (error)
        *error = text;
      else
        ADD_FAILURE() << "the script threw: " << text;
    }
    return out;
  }
  // The instances of an object made since `before` (ids rise), in creation order.
  std::vector<double> Made(int object, double before) {
    // Looks at the 399 ids after `before`. Instances of other objects use up ids in that window
    // too, and anything past it is missed, so a test with larger bursts needs a wider one.
    // Destroyed instances do not count, which lets a test ask whether a burst has died out.
    std::vector<double> ids;
    for (double id = before + 1; id < before + 400; ++id)
      if (this->Exists(id) && this->Num(id, "object_index") == object) ids.push_back(id);
    return ids;
  }
  // A fresh id (a map node's, a plain object of the game's without events): everything made
  // after it has a larger one.
  double LastId() {
    // Created by depth and not on a named layer, so this still works once the "instances" layer is
    // gone. The node is destroyed at once; its id alone serves as the mark.
    const double id = kfl::real(this->s.Builtin("instance_create_depth", {0.0, 0.0, 0.0, double(asset::obj_map_node)}));
    this->s.Builtin("instance_destroy", {id});
    return id;
  }
  bool Has(double id, const char* name) {
    return kfl::truthy(this->s.Builtin("variable_instance_exists", {id, S(name)}));
  }
  Value Explosion() { return this->s.Call(this->s.Global("spart_controller"), "get_system", {S("explosion")}); }
  // The list takes two entries for each emitter, hence the half: 200 entries are 100 emitters.
  int Emitters() {
    return kfl::to_int(this->s.Builtin("array_length", {this->s.Member(Explosion(), "active_emitter_list")})) / 2;
  }
  std::string Show(const Value& v) { return this->s.Show(v); }
};

// The title after the level's end, for what the shared level cannot lose: its "instances" layer.
class Blasts : public Bursts<prop_testing::AfterTheLevel> {};

// The level: its sound controller, camera, lighting and particle systems with their types; the
// camera's shake put back after each test.
class BlastsInLevel : public Bursts<entity_room::PlacingRoom> {
 protected:
  // The two shake values are pushed in the order of kShake, magnitude at index 0 and time at 1,
  // and TearDown reads them back by the same index. Keep both loops on that one array.
  void SetUp() override {
    Bursts::SetUp();
    s.SetGlobal("t_camera_shake", s.Builtin("array_create", {0.0}));
    for (const char* m : kShake) s.Builtin("array_push", {s.Global("t_camera_shake"), s.Member(s.Global("camera"), m)});
  }
  // The camera is reached through the room, so its values go back before the base class takes the
  // room down.
  void TearDown() override {
    for (int i = 0; i < 2; ++i) s.SetMember(s.Global("camera"), kShake[i], Value(kfl::at(s.Global("t_camera_shake"), i)));
    s.SetGlobal("t_camera_shake", Value());
    Bursts::TearDown();
  }
  static constexpr const char* kShake[] = {"shake_mag", "shake_time"};
};

// ---------------------------------------------------------------- debris

TEST_F(BlastsInLevel, DebrisPushesEvenlyWithOrWithoutSmokeAndReturnsTheCountAsked) {
  struct Case {
    Value smoke;
    double count;
    std::vector<double> directions;
  };
  // An undefined smoke takes the default, true. A count of 6.9 gives a step of 360 / 6.9, about
  // 52.17 degrees, but six pieces, so the last lies near 260.9 and the circle is not closed. A
  // count of 0 must get past the division without an error and make nothing.
  const Case cases[] = {
      {Value(), 4, {0, 90, 180, 270}},
      {Value(false), 4, {0, 90, 180, 270}},
      {Value(), 6.9, {0, 360 / 6.9, 2 * 360 / 6.9, 3 * 360 / 6.9, 4 * 360 / 6.9, 5 * 360 / 6.9}},
      {Value(), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    s.Builtin("random_set_seed", {5.0});
    const double before = LastId();
    const Value back = Run(kfl_Script_scr_create_debris, {30.0, 40.0, 10.0, c.smoke, Value(), c.count});
    // The script hands back the count it was asked for, fraction included: 6.9 here, though six
    // pieces exist.
    EXPECT_EQ(kfl::real(back), c.count);
    const std::vector<double> pieces = Made(asset::obj_prop_passive_movable, before);
    ASSERT_EQ(pieces.size(), c.directions.size());
    const bool smoke = kfl::is_undefined(c.smoke);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const double id = pieces[i];
      // The script reaches each angle by adding the step again and again, so rounding error builds
      // up and an exact comparison could fail.
      EXPECT_NEAR(Num(id, "direction"), c.directions[i], 1e-4) << i;
      EXPECT_EQ(Has(id, "pe_smoke"), smoke);
      EXPECT_EQ(Has(id, "ts_move_smoke"), smoke);
      EXPECT_EQ(Num(id, "sprite_index"), asset::spr_debris);
      EXPECT_EQ(Num(id, "image_blend"), 16777215);
      EXPECT_TRUE(kfl::truthy(Get(id, "visible")));
      const double frame = Num(id, "image_index");
      EXPECT_TRUE(frame >= 0 && frame <= 3 && frame == std::floor(frame)) << frame;
      EXPECT_TRUE(std::fabs(Num(id, "x") - 30) <= 5 && std::fabs(Num(id, "y") - 40) <= 5);
      EXPECT_TRUE(Num(id, "z") >= 12 && Num(id, "z") <= 14) << Num(id, "z");
    }
    for (double id : pieces) s.Builtin("instance_destroy", {id});
  }
}

// With the count left out the script draws a whole number from 5 to 8, so the returned value and
// the number of pieces agree. A sprite with one frame makes the last frame 0, and the draw from 0
// to 0 can give nothing else.
TEST_F(BlastsInLevel, DebrisOfTheDefaultsAndATintedOneFrameSprite) {
  s.Builtin("random_set_seed", {9.0});
  double before = LastId();
  const double n = kfl::real(Run(kfl_Script_scr_create_debris, {10.0, 10.0, 0.0}));
  EXPECT_TRUE(n >= 5 && n <= 8 && n == std::floor(n)) << n;
  EXPECT_EQ(double(Made(asset::obj_prop_passive_movable, before).size()), n);
  before = LastId();
  Run(kfl_Script_scr_create_debris,
      {10.0, 10.0, 0.0, false, asset::spr_shack_roof, 3.0, 255.0});
  for (double id : Made(asset::obj_prop_passive_movable, before)) {
    EXPECT_EQ(Num(id, "image_blend"), 255);
    EXPECT_EQ(Num(id, "sprite_index"), asset::spr_shack_roof);
    EXPECT_EQ(Num(id, "image_index"), 0);
  }
}

TEST_F(BlastsInLevel, HundredPiecesThatHaveLivedOutLeaveNoEmitterOrTimeSource) {
  const int emitters = Emitters();
  s.Builtin("random_set_seed", {3.0});
  const double before = LastId();
  Run(kfl_Script_scr_create_debris, {64.0, 64.0, 8.0, Value(), Value(), 100.0});
  std::vector<Value> sources;
  // The handles are copied out now because the pieces, and their variables with them, are gone by
  // the time the time sources are checked.
  for (double id : Made(asset::obj_prop_passive_movable, before)) sources.push_back(Get(id, "ts_move_smoke"));
  ASSERT_EQ(sources.size(), 100u);
  EXPECT_EQ(Emitters(), emitters + 100);
  // After 181 steps the pieces must be gone. Their emitters get 600 steps more before the count
  // has to be back where it began, so a check right after the pieces' end would be too early.
  ASSERT_TRUE(g.Game().Step(181));
  EXPECT_TRUE(Made(asset::obj_prop_passive_movable, before).empty());
  ASSERT_TRUE(g.Game().Step(600));
  EXPECT_EQ(Emitters(), emitters);
  for (const Value& source : sources) EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {source})));
}

// ---------------------------------------------------------------- chunks

TEST_F(BlastsInLevel, ChunksCutRectanglesInsideOneFrameAndSpreadWithAJitter) {
  const double sprite = asset::spr_shack_roof;  // 64 by 32
  for (double seed : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}) {
    SCOPED_TRACE(seed);
    s.Builtin("random_set_seed", {seed});
    const double before = LastId();
    const Value back = Run(kfl_Script_scr_create_chunks,
                           {50.0, 50.0, 10.0, false, asset::spr_shack_roof, Value(), 4.0});
    EXPECT_EQ(kfl::real(back), 4);
    const std::vector<double> chunks = Made(asset::obj_breakable_chunk, before);
    ASSERT_EQ(chunks.size(), 4u);
    std::set<double> frames;
    for (double id : chunks) {
      EXPECT_EQ(Num(id, "sprite_index"), sprite);
      EXPECT_FALSE(Has(id, "pe_smoke"));
      const double left = Num(id, "left"), top = Num(id, "top"), w = Num(id, "width"), h = Num(id, "height");
      // Half of 64 is 32, so left is at most 32 and width at most 32, and the sum cannot pass 64.
      // The height works the same way with 16 and 16 in 32.
      EXPECT_TRUE(left >= 0 && left <= 32 && w >= 2 && w <= 32 && left + w <= 64) << left << " " << w;
      EXPECT_TRUE(top >= 0 && top <= 16 && h >= 2 && h <= 16 && top + h <= 32) << top << " " << h;
      EXPECT_TRUE(Num(id, "z") >= 11 && Num(id, "z") <= 13);
      EXPECT_TRUE(kfl::truthy(Get(id, "visible")));
      frames.insert(Num(id, "image_index"));
    }
    // The default frame is drawn once, before the loop, so all the chunks of a call share it.
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(Num(chunks[0], "direction"), 0);
    // Four chunks give a step of 90, and each step adds a jitter of up to 5 either way. The jitter
    // stays in the running angle: the second chunk is off by at most 5, the third by at most 10.
    const double second = Num(chunks[1], "direction"), third = Num(chunks[2], "direction");
    EXPECT_TRUE(second >= 85 && second <= 95) << second;
    EXPECT_TRUE(third >= 170 && third <= 190) << third;
    for (double id : chunks) s.Builtin("instance_destroy", {id});
  }
}

TEST_F(BlastsInLevel, ChunksOfAnEightFrameSpriteShowOneRandomFrame) {
  std::set<double> seen;
  for (double seed : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
    s.Builtin("random_set_seed", {seed});
    const double before = LastId();
    const double n = kfl::real(Run(kfl_Script_scr_create_chunks,
                                   {50.0, 50.0, 10.0, false, asset::spr_explosion}));
    EXPECT_TRUE(n >= 4 && n <= 7 && n == std::floor(n)) << n;
    const std::vector<double> chunks = Made(asset::obj_breakable_chunk, before);
    ASSERT_EQ(double(chunks.size()), n);
    std::set<double> frames;
    for (double id : chunks) frames.insert(Num(id, "image_index"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(*frames.begin() >= 0 && *frames.begin() <= 7);
    seen.insert(*frames.begin());
    for (double id : chunks) s.Builtin("instance_destroy", {id});
  }
  // Frames are equal within a call but must differ between calls; six seeds that all gave one
  // frame would mean the default is fixed.
  EXPECT_GT(seen.size(), 1u) << "the frame is drawn per call";
}

TEST_F(BlastsInLevel, ChunksOfAnOddWidthAndWithSmoke) {
  // 17 by 24 pixels: the halves 8.5 and 12 give whole parts 8 and 12
  const Value sprite = asset::spr_title_tree;
  ASSERT_EQ(kfl::real(s.Builtin("sprite_get_width", {sprite})), 17);
  std::set<double> widths, lefts;
  s.Builtin("random_set_seed", {2.0});
  const double before = LastId();
  // Three hundred chunks make it near certain that the smallest and largest draws both turn up,
  // and they still fit the id window of Made. The frame is given as 0 to reach the count and
  // colour after it.
  Run(kfl_Script_scr_create_chunks, {50.0, 50.0, 10.0, Value(), sprite, 0.0, 300.0, 255.0});
  const std::vector<double> chunks = Made(asset::obj_breakable_chunk, before);
  ASSERT_EQ(chunks.size(), 300u);
  for (double id : chunks) {
    widths.insert(Num(id, "width"));
    lefts.insert(Num(id, "left"));
    EXPECT_LE(Num(id, "top") + Num(id, "height"), 24);
    EXPECT_TRUE(Has(id, "pe_smoke") && Has(id, "ts_move_smoke"));
    EXPECT_EQ(Num(id, "image_blend"), 255);
  }
  // The set is ordered, so its ends are the extremes. With the half cut from 8.5 to 8, a width
  // runs from 2 to 8 and a left edge from 0 to 8, and a rectangle ends at 16 at most, inside the
  // 17 pixels.
  EXPECT_EQ(*widths.begin(), 2);
  EXPECT_EQ(*widths.rbegin(), 8);
  EXPECT_EQ(*lefts.begin(), 0);
  EXPECT_EQ(*lefts.rbegin(), 8);
  for (double id : chunks) s.Builtin("instance_destroy", {id});
}

TEST_F(Blasts, WithoutTheInstancesLayerTheRunnersErrorStopsTheBurst) {
  LoseTheInstancesLayer();
  const Value sprite = asset::spr_shack_roof;
  struct Case {
    ScriptFunction fn;
    std::vector<Value> args;
  } cases[] = {{kfl_Script_scr_create_debris, {10.0, 10.0, 0.0, false, sprite, 2.0}},
               {kfl_Script_scr_create_chunks, {10.0, 10.0, 0.0, false, sprite, 0.0, 2.0}}};
  for (const Case& c : cases) {
    // Filled in beforehand so that the failure message says something useful if the script does
    // not throw.
    std::string error = "(no error)";
    const double before = LastId();
    Run(c.fn, c.args, &error);
    EXPECT_NE(error.find("instance_create_layer :: specified layer \"instances\" does not exist"), std::string::npos)
        << error;
    // Both scripts are asked for two pieces, yet none may exist: the error in the first creation
    // ends the script, not just that turn of the loop.
    EXPECT_TRUE(Made(asset::obj_prop_passive_movable, before).empty());
    EXPECT_TRUE(Made(asset::obj_breakable_chunk, before).empty());
  }
}

// ---------------------------------------------------------------- explosion

TEST_F(BlastsInLevel, AnExplosionPutsItsEffectsOnTheHeightGridAndShakesTheCamera) {
  const double before = LastId();
  const int lists = LiveLists();
  const int emitters = Emitters();
  // Cleared again so that the counts below belong to the explosion alone.
  Recorded().clear();
  // The height 23.6 shows both values the script uses. It rounds to 24 for the debris; 24 / 16 is
  // 1.5, cut to 1, which gives 16 for the grid. Debris thrown from the unrounded height could
  // start as low as 25.6 and fall out of the range below.
  Run(kfl_Script_scr_create_explosion, {40.0, 50.0, 23.6});
  // debris from 24, 2 to 4 above it
  const std::vector<double> pieces = Made(asset::obj_prop_passive_movable, before);
  ASSERT_GE(pieces.size(), 5u);
  for (double id : pieces) EXPECT_TRUE(Num(id, "z") >= 26 && Num(id, "z") <= 28) << Num(id, "z");
  // the region matrices after the pieces' smoke: scorch at 16, smoke at 20, debris at 32
  const Calls& matrices = Recorded()["matrix_build"];
  ASSERT_GE(matrices.size(), 3u);
  std::vector<double> heights;
  // Counted from the end, because the number of earlier matrices depends on how many pieces were
  // drawn.
  for (size_t i = matrices.size() - 3; i < matrices.size(); ++i) {
    EXPECT_EQ(matrices[i][0], 40);
    EXPECT_EQ(matrices[i][1], 50);
    heights.push_back(matrices[i][2]);
  }
  EXPECT_EQ(heights, (std::vector<double>{16, 20, 32}));
  // Retiring does not take an emitter off the list at once, so the three bursts still count here,
  // together with one smoke emitter for each piece.
  EXPECT_EQ(Emitters(), emitters + int(pieces.size()) + 3) << "three retired bursts beside the smoke";
  // the sound at 16
  ASSERT_EQ(Recorded()["audio_play_sound_at"].size(), 1u);
  EXPECT_EQ(Recorded()["audio_play_sound_at"][0], (std::vector<double>{asset::snd_explosion, 40, 50, 16}));
  // the effect at 16
  const std::vector<double> fx = Made(asset::obj_fx, before);
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(Num(fx[0], "z"), 16);
  EXPECT_EQ(Num(fx[0], "sprite_index"), asset::spr_explosion);
  // the shake, the light
  EXPECT_EQ(kfl::real(s.Member(s.Global("camera"), "shake_mag")), 30);
  EXPECT_EQ(kfl::real(s.Member(s.Global("camera"), "shake_time")), 5);
  const Value lights = s.Member(s.Global("lighting"), "lights_timed");
  ASSERT_EQ(kfl::real(s.Builtin("array_length", {lights})), 1);
  const Value light = kfl::at(lights, 0);
  const Value at = s.Member(light, "world_position");
  EXPECT_EQ(kfl::real(s.Member(at, "z")), 16);
  EXPECT_EQ(kfl::real(s.Member(light, "colour")), 969215);
  EXPECT_EQ(kfl::real(s.Member(light, "strength")), 0.55);
  // The explosion sprite is 96 wide, so the radius is 64.32 and the light is made with twice that,
  // 128.64. The light stores it as a scale, twice the given radius over the width of its own
  // sprite, hence the two factors of 2.
  const double radius = 96 * 0.67;
  EXPECT_DOUBLE_EQ(kfl::real(s.Member(light, "radius_convert")),
                   2 * radius * 2 / kfl::real(s.Builtin("sprite_get_width", {s.Member(light, "sprite")})));
  // nothing in the circle: no damage, and the list went
  EXPECT_EQ(LiveLists(), lists);
}

TEST_F(BlastsInLevel, AnExplosionHitsEveryPropActorWhoseBoxMeetsTheCircleOnce) {
  const double r = 96 * 0.67;
  const double cx = 300, cy = 300;
  auto actor = [&](double x, double y, double z) {
    const double id = Place(asset::obj_prop_actor_static, x, y, "instances", ("{\"z\": " + std::to_string(z) + "}").c_str());
    Set(id, "zmodel", s.New("ZModelBufferSprite", {asset::spr_bush, 0.0}));
    // Each damage type its own damage: a hit of any type but 0 shows in what is left.
    const Value hp = s.New("HealthConfig", {5.0, 5.0});
    s.Call(hp, "set_damage_for_type", {0.0, 3.0});
    s.Call(hp, "set_damage_for_type", {1.0, 2.0});
    s.Call(hp, "set_damage_for_type", {2.0, 4.0});
    Set(id, "hp", hp);
    return id;
  };
  const double centre = actor(cx, cy, 0);
  // Far overhead but close in x and y: the circle knows nothing of height, so this one must be hit
  // too.
  const double above = actor(cx + 10, cy, 500);
  const double probe = actor(cx + 100, cy, 0);
  // a box whose left edge lies just inside the circle, and one just outside it
  const double offset = Num(probe, "x") - Num(probe, "bbox_left");
  s.Builtin("instance_destroy", {probe});
  const double touching = actor(cx + r - 0.001 + offset, cy, 0);
  const double outside = actor(cx + r + 0.5 + offset, cy, 0);
  const double far = actor(cx, cy + 200, 0);
  ASSERT_TRUE(g.Game().Step());
  // Read after the actors have had their first step, so lists they may have made by then are
  // already counted.
  const int lists = LiveLists();
  Run(kfl_Script_scr_create_explosion, {cx, cy, 0.0});
  // Five less the 3 of type 0 leaves 2. Type 1 would leave 3 and type 2 would leave 1, and a
  // second hit would take more, so 2 stands for one hit of the right type.
  for (double id : {centre, above, touching}) EXPECT_EQ(s.Real(Get(id, "hp"), "get"), 2) << id;
  for (double id : {outside, far}) EXPECT_EQ(s.Real(Get(id, "hp"), "get"), 5) << id;
  EXPECT_EQ(LiveLists(), lists);
}

}  // namespace scr_create_explosion_test
