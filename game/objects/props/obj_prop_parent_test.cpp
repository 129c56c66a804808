// The prop base and the passive props in the level: the placement defaults, the height a static
// prop takes from its layer, and the model's life through Destroy and Clean Up; what the props
// leave when the level ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/objects/props/LevelEndTestSupport.h"
#include "game/objects/props/PropLevelTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "runner/rooms/CRoom.h"

namespace obj_prop_parent_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// What the tests give a prop and read of the renderer, in the running level or at its end.
template <class Room>
class Props : public Room {
 protected:
  using Room::s;
  using Room::Set;
  // A sprite model of the instance's own sprite-less placement, queued when asked.
  Value GiveModel(double id, bool queued) {
    Value model = s.New("ZModelBufferSprite", {asset::spr_bush, 0.0});
    Set(id, "zmodel", model);
    if (queued) s.Call(s.Global("renderer"), "model_add", {model});
    return model;
  }
  int Queued() { return kfl::to_int(s.Builtin("struct_names_count", {s.Member(s.Global("renderer"), "render_queue")})); }
  bool BufferLive(const Value& model) {
    const Value vb = s.Member(model, "vertex_buffer");
    return kfl::real(vb) >= 0 && kfl::truthy(s.Builtin("vertex_get_buffer_size", {vb}));
  }
  // The game's speech bubble over `owner`, made as the game makes one, counting down 60 frames
  // until the owner's clean-up dismisses it at once.
  double MakeBubbleFor(double owner) { return kfl::real(s.Script("scr_create_speech_bubble", {S("hi"), owner, 60.0})); }
};

class PropBase : public Props<prop_level::PropLevel> {};
// The level's end (BACK TO MAIN MENU): the run goes to the title and the level with it, so the
// suite plays in a process of its own, its one end serving every row of it (LevelEndTestSupport.h).
class LevelEnd : public Props<level_end::EndingLevel> {};

TEST_F(PropBase, TheLevelHasTheHeightLayersAndTheGlobalsPropsRead) {
  for (const char* layer : {"instances", "instances_0", "instances_1", "instances_2", "instances_3", "meta"})
    EXPECT_NE(kfl::real(s.Builtin("layer_get_id", {S(layer)})), -1) << layer;
  for (const char* global : {"room_colmesh", "block_manager", "mp_controller", "renderer", "spart_controller",
                             "buried_controller"})
    EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {s.Global(global)}))) << global;
  EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {s.Call(s.Global("spart_controller"), "get_system", {S("explosion")})})));
}

TEST_F(PropBase, AFreshPropHasThePlacementDefaults) {
  struct Case {
    int object;
    bool obstacle;
  };
  for (const Case& c : {Case{asset::obj_prop_parent, false}, Case{asset::obj_prop_passive, true}}) {
    const double id = Make(c.object, kX + 10, kY + 20);
    const std::string what = Show(s.Builtin("object_get_name", {double(c.object)}));
    EXPECT_EQ(Num(id, "z"), 0) << what;
    EXPECT_EQ(Num(id, "xrotation"), 90) << what;
    EXPECT_EQ(Num(id, "yrotation"), 0) << what;
    EXPECT_EQ(Num(id, "image_zscale"), 1) << what;
    EXPECT_EQ(Show(Get(id, "zmodel")), "undefined") << what;
    EXPECT_EQ(Num(id, "depth"), 0) << what;
    EXPECT_EQ(kfl::truthy(s.Builtin("variable_instance_exists", {id, S("is_obstacle")})), c.obstacle) << what;
    if (c.obstacle) {
      EXPECT_TRUE(kfl::truthy(Get(id, "is_obstacle"))) << what;
    }
  }
}

TEST_F(PropBase, AStaticPropRisesByItsLayersLevelAndALittleMore) {
  struct Case {
    const char* layer;
    const char* settings;
    double base;
  };
  const Case cases[] = {
      {"instances_0", nullptr, 0},  {"instances_1", nullptr, 16}, {"instances_2", nullptr, 32},
      {"instances_3", nullptr, 48}, {"meta", nullptr, 0},        {"instances", nullptr, 0},
      {"instances_2", R"({"z": 5})", 37},  // the height it was given is kept and raised
  };
  for (const Case& c : cases) {
    const double a = Make(asset::obj_prop_passive_static, kX, kY, c.layer, c.settings);
    const double b = Make(asset::obj_prop_passive_static, kX, kY, c.layer, c.settings);
    for (double id : {a, b}) {
      const double z = Num(id, "z");
      EXPECT_TRUE(z >= c.base + 0.001 && z <= c.base + 0.01) << c.layer << ": " << z;
      EXPECT_EQ(Show(Get(id, "zmodel")), "undefined") << c.layer;
    }
    EXPECT_NE(Num(a, "z"), Num(b, "z")) << c.layer;
  }
}

TEST_F(PropBase, DestroyTakesAQueuedModelOutAndCleanUpReleasesIt) {
  struct Case {
    const char* what;
    bool model, queued;
  };
  for (const Case& c : {Case{"queued", true, true}, Case{"never queued", true, false}, Case{"no model", false, false}}) {
    const double id = Make(asset::obj_prop_passive, kX, kY);
    Value model = c.model ? GiveModel(id, c.queued) : Value();
    if (c.queued) {
      ASSERT_TRUE(BufferLive(model)) << c.what;
    }
    const int queued = Queued();
    Lines().clear();
    s.Builtin("instance_destroy", {id});
    EXPECT_EQ(Lines(), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(Exists(id)) << c.what;
    if (!c.model) continue;
    EXPECT_EQ(Queued(), queued - (c.queued ? 1 : 0)) << c.what;
    EXPECT_FALSE(kfl::truthy(s.Member(model, "is_in_render_queue"))) << c.what;
    EXPECT_EQ(kfl::real(s.Member(model, "vertex_buffer")), -1) << c.what << ": released";
  }
  EXPECT_TRUE(Step());
}

TEST_F(PropBase, ARendererThatCannotRemoveTheModelIsReportedAndTheModelIsLeft) {
  // Flagged as queued without being in the queue: the renderer's model_remove answers false.
  const double pot = Make(asset::obj_pot, kX, kY);
  Value model = GiveModel(pot, false);
  s.Call(model, "create_vertex_buffer");
  s.SetMember(model, "is_in_render_queue", true);
  Lines().clear();
  s.Builtin("instance_destroy", {pot});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "WARN obj_prop_parent.destroy: Could not remove zmodel from render queue: obj_pot",
                         "WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!"}));
  EXPECT_FALSE(Exists(pot));
  EXPECT_TRUE(BufferLive(model)) << "not released";
}

// The vertex buffers alive, by id.
std::set<double> LiveBuffers() {
  std::set<double> live;
  for (int32_t i = 0; i < VertexBuffer_Count(); ++i)
    if (VertexBuffer_Get(kVertexBufferFirst + i)) live.insert(kVertexBufferFirst + i);
  return live;
}

// What the props' row keeps from its placing to the end (its models in globals, the collector's
// roots meanwhile).
struct EndProps {
  double left = 0;
  std::vector<double> cloth;
};
EndProps& AtTheEnd() {
  static EndProps props;
  return props;
}

// A room end runs each prop's Clean Up, not its Destroy: a queued model is left to the renderer
// (one warning each), a model never queued is released, a movable actor cleans up without a
// fault, and each flag's cloth (every buffer its Create made) is freed.
const level_end::EndingLevel::Add kPropsAtTheEnd(
    {"the props",
     [](level_end::EndingLevel& l) {
       EndProps& p = AtTheEnd();
       auto model = [&](const char* name, double id, bool queued) {
         l.s.SetGlobal(name, l.s.New("ZModelBufferSprite", {asset::spr_bush, 0.0}));
         l.Set(id, "zmodel", l.s.Global(name));
         if (queued) l.s.Call(l.s.Global("renderer"), "model_add", {l.s.Global(name)});
       };
       model("t_end_kept", l.Make(asset::obj_prop_passive, l.kX, l.kY), true);
       model("t_end_released", l.Make(asset::obj_prop_passive, l.kX + 32, l.kY), false);
       l.s.Call(l.s.Global("t_end_released"), "create_vertex_buffer");
       p.left = kfl::real(l.s.Member(l.s.Global("t_end_kept"), "vertex_buffer"));
       l.Make(asset::obj_prop_actor_movable, l.kX + 64, l.kY);
       const std::set<double> before = LiveBuffers();
       for (int i = 0; i < 2; ++i) l.Make(asset::obj_flag, l.kX + 16 * i, l.kY + 64, "instances", "{}");
       p.cloth.clear();
       for (double id : LiveBuffers())
         if (!before.count(id)) p.cloth.push_back(id);
       ASSERT_GE(p.cloth.size(), 2u) << "each flag's cloth";
     },
     nullptr,
     [](level_end::EndingLevel& l) {
       EndProps& p = AtTheEnd();
       // the props' own faults (the level's room end logs its own)
       EXPECT_EQ(l.FaultsOf({"obj_prop", "obj_flag"}),
                 std::vector<std::string>(l.queued,
                                          "WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!"));
       auto freed = [&](double buffer) {
         return std::find(l.deleted.begin(), l.deleted.end(), "vertex_delete_buffer " + l.Show(buffer)) != l.deleted.end();
       };
       // Destroy did not run: the queued model is still flagged, left to the level's renderer, which
       // frees it as the level ends
       EXPECT_TRUE(kfl::truthy(l.s.Member(l.s.Global("t_end_kept"), "is_in_render_queue")));
       EXPECT_TRUE(freed(p.left));
       EXPECT_EQ(kfl::real(l.s.Member(l.s.Global("t_end_released"), "vertex_buffer")), -1);
       for (double id : p.cloth) EXPECT_TRUE(freed(id)) << "buffer " << id;
       for (const char* name : {"t_end_kept", "t_end_released"}) l.s.SetGlobal(name, Value());
     }});

// One end for every row: their placings in turn, a frame, their eves, the end, then what each
// reads in the title (the log from the eve on).
TEST_F(LevelEnd, ARoomEndRunsEachCleanUpAndNotItsDestroy) {
  ASSERT_EQ(Room_CurrentIndex(), asset::rm_island);
  const std::vector<Row>& rows = Rows();
  // every file's row, by name: one that drops out of the build shows here
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row.what);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"a broken chest's checks", "a buried object",
                                             "a chest in its spray, and one that never opened", "a crate",
                                             "the props"}));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.before(*this);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_TRUE(Step());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.eve) row.eve(*this);
    ASSERT_FALSE(HasFatalFailure());
  }
  Lines().clear();
  queued = QueuedOwners();
  {
    recorded_builtins::Recording r(s, {"vertex_delete_buffer"});
    s.Builtin("room_goto", {double(asset::rm_title)});
    ASSERT_TRUE(Step(2));
    deleted = recorded_builtins::Calls();
  }
  ASSERT_EQ(Room_CurrentIndex(), asset::rm_title);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.after(*this);
  }
}

TEST_F(PropBase, EveryCleanUpDismissesTheOwnersSpeechBubble) {
  struct Case {
    const char* what;
    int object;
    bool model;
  };
  for (const Case& c : {Case{"prop base, no model", asset::obj_prop_parent, false},
                        Case{"passive prop with a model", asset::obj_prop_passive, true},
                        Case{"static prop", asset::obj_prop_passive_static, false},
                        Case{"debris", asset::obj_prop_passive_movable, false}}) {
    const double id = Make(c.object, kX, kY);
    if (c.model) GiveModel(id, false);
    const double bubble = MakeBubbleFor(id);
    ASSERT_EQ(Num(bubble, "time_to_live"), 60) << c.what;
    s.Builtin("instance_destroy", {id});
    EXPECT_EQ(Num(bubble, "time_to_live"), -1) << c.what << ": dismissed";
    s.Builtin("instance_destroy", {bubble});  // it would follow its owner, gone
  }
  // without a bubble nothing is called and nothing fails
  const double lone = Make(asset::obj_prop_parent, kX, kY);
  s.Builtin("instance_destroy", {lone});
  EXPECT_TRUE(Step());
}

}  // namespace obj_prop_parent_test
