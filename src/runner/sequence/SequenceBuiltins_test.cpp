// sequence_* and layer_sequence_* built-ins over a room with one layer.
#include "runner/sequence/SequenceBuiltins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceAccessTestSupport.h"
#include "animation/SequenceKeysTestSupport.h"
#include "layers/Layers.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/sequence/SequenceDriven.h"
#include "runner/sequence/SequenceRoom.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

namespace {

using seqtest::Obj;
using seqtest::Real;
using seqtest::Str;

// The resolver lambda captures nothing, so it reaches the fixture's room through this global. The
// constructor points it at the room of the running test.
CLayerRoom* g_room = nullptr;
std::vector<std::string> g_lines;

// Holds one room with a single layer named "seq" at depth 100. Everything installed globally by
// the constructor is taken back by the destructor, except the registered built-in names, which
// later tests reuse.
struct SequenceBuiltins : testing::Test, objtest::World {
  SequenceBuiltins() {
    EXPECT_TRUE(Prepare());
    Load();
    LayerManager_ResetForTests();
    LayerManager_SetInUse(true);
    // The function table outlives a fixture, so the names are registered only when the lookup does
    // not find them yet.
    if (Function_FindBuiltin("sequence_create") < 0) Builtins_Register_Sequences();
    SequenceRoom_Install();
    g_room = &room;
    Layer_SetRoomResolver([](int32_t) { return g_room; });
    layer = LayerManager_AddLayer(&room, 100, "seq");
    g_lines.clear();
    // Set last and after the clear, so g_lines holds only what the test body itself prints, not
    // output from loading the world.
    Console_SetLogHook([](const char* t) { g_lines.emplace_back(t); });
  }
  // Order matters here. The room's layers are cleaned while the room resolver and the sequence
  // hooks are still in place, and the sequences are freed only after the layers that may show them
  // are gone. The driven part is uninstalled for every test, though only the event_data test
  // installs it.
  ~SequenceBuiltins() override {
    Console_SetLogHook(nullptr);
    LayerManager_CleanRoomLayers(&room);
    SequenceDriven_Uninstall();
    Layer_SetRoomResolver(nullptr);
    LayerManager_SetSequenceHooks(nullptr);
    LayerManager_SetInUse(false);
    Sequence_FreeAll();
    LayerManager_ResetForTests();
  }
  // Runs a built-in the way a script would, but with no self or other instance. An unknown name
  // fails the test and gives undefined instead of indexing the table with -1. The caller owns the
  // returned value.
  RValue Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue r;
    RValue_SetUndefined(&r);
    if (index >= 0) Function_Entry(index)->function(r, nullptr, nullptr, int(args.size()), args.data());
    // String arguments belong to this call and are released once the built-in has returned.
    // Objects are left alone, because tests go on using the same sequence or track afterwards.
    for (RValue& a : args)
      if (RValue_GetKind(&a) == VALUE_STRING) RValue_Destroy(&a);
    return r;
  }
  // A boolean result keeps its value in the integer field, so it is read from there; other kinds
  // go through the shared numeric helper. This lets tests compare both true and a plain number
  // with 1.
  double Num(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    double d = r.m_kind == VALUE_BOOL ? double(r.m_i64) : seqtest::Num(r);
    RValue_Destroy(&r);
    return d;
  }
  // Takes the errors and empties the list, so each check sees only what was raised since the check
  // before it.
  std::vector<std::string> Errors() {
    std::vector<std::string> e = Harness().Errors();
    Harness().ClearErrors();
    return e;
  }
  CSequence* Sequence(float length) {
    CSequence* s = CSequenceManager::CreateSequence();
    s->m_length = length;
    return s;
  }
  CLayerRoom room;
  CLayer* layer = nullptr;
};

TEST_F(SequenceBuiltins, SequenceSettersGettersAndDestruction) {
  RValue made = Call("sequence_create", {});
  ASSERT_EQ(made.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  auto* s = static_cast<CSequence*>(made.m_pObj);
  EXPECT_EQ(seqtest::Text(Call("sequence_get_name", {Obj(s)})), "");
  // The fraction is dropped, so 12.7 reads back as 12. A negative length or speed is held at 0, as
  // the next steps show with -3 and -2.
  Call("sequence_length", {Obj(s), Real(12.7)});
  EXPECT_EQ(Num("sequence_get_length", {Obj(s)}), 12);
  Call("sequence_length", {Obj(s), Real(-3)});
  EXPECT_EQ(s->m_length, 0);
  Call("sequence_fps", {Obj(s), Real(-2)});
  // From here the same sequence is also addressed by index and by name, which the built-ins accept
  // in place of the struct.
  EXPECT_EQ(Num("sequence_get_fps", {Real(s->m_index)}), 0);
  Call("sequence_name", {Obj(s), Str("intro")});
  EXPECT_EQ(Num("sequence_get_loopmode", {Str("intro")}), 0);
  EXPECT_EQ(Num("sequence_exists", {Real(s->m_index)}), 1);
  // A sequence instance is an object too, but it does not count as a sequence.
  EXPECT_EQ(Num("sequence_exists", {Obj(layer ? CSequenceManager::CreateInstance() : nullptr)}), 0);
  EXPECT_TRUE(Errors().empty());

  CSequence* fromData = Sequence(10);
  // The flag marks the sequence as coming from the game data. Destroying it must raise the error
  // and leave it in existence.
  fromData->m_fromGameData = true;
  Call("sequence_destroy", {Obj(fromData)});
  EXPECT_EQ(Errors(), std::vector<std::string>{"sequence_destroy() - can't delete a sequence created in the IDE"});
  EXPECT_EQ(Num("sequence_exists", {Obj(fromData)}), 1);
  Call("sequence_destroy", {Obj(s)});
  EXPECT_EQ(Num("sequence_exists", {Obj(s)}), 0);
  // Only two sequences were made, so index 99 matches none. The call after it passes no arguments
  // and must stop at the argument count check.
  Call("sequence_destroy", {Real(99)});
  Call("sequence_get_length", {});
  EXPECT_EQ(Errors(), (std::vector<std::string>{"sequence_destroy() - specified sequence not valid",
                                                "sequence_get_length() - wrong number of arguments"}));
}

TEST_F(SequenceBuiltins, ConstructorsAndTrackQueries) {
  RValue track = Call("sequence_track_new", {Real(7)});
  ASSERT_EQ(track.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  auto* seqTrack = static_cast<CSequenceSequenceTrack*>(track.m_pObj);
  // Until a sequence takes the track nothing else refers to it, so it is rooted to survive a
  // collection during the calls below.
  GC_AddRoot(seqTrack);
  EXPECT_EQ(seqTrack->m_type, kTrackSequence);
  EXPECT_STREQ(seqTrack->m_className, "SequenceTrack");
  EXPECT_EQ(Num("sequence_track_new", {Real(12)}), -1);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Unsupported track type"});

  RValue kf = Call("sequence_keyframe_new", {Real(15)});
  EXPECT_NE(dynamic_cast<Keyframe<CMessageEventKey*>*>(kf.m_pObj), nullptr);
  RValue moment = Call("sequence_keyframedata_new", {Real(16)});
  ASSERT_EQ(moment.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_STREQ(moment.m_pObj->m_className, "SequenceKeyframeData");
  EXPECT_EQ(Num("sequence_keyframedata_new", {Real(9)}), -1);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Unsupported keyframe type"});

  // One key at frame 4 gives a map with five entries for keyframe 0. Keyframe 1 is past the end
  // and gives -1.
  SequenceTest_AddKey(seqTrack, 4, [](CSequenceTrackKey* k) { k->m_sequence = 3; });
  double map = Num("sequence_track_get_keyframe", {Obj(seqTrack), Real(0)});
  ASSERT_GE(map, 0);
  CDS_Map* m = DsMap_Get(int32_t(map));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Size(), 5);
  EXPECT_EQ(Num("sequence_track_get_keyframe", {Obj(seqTrack), Real(1)}), -1);
  auto* frames = new CSequenceSpriteFramesTrack();
  GC_AddRoot(frames);
  // This track does have a key at index 0, yet the lookup gives -1: the track type is not
  // supported there, and no error is raised for it.
  SequenceTest_AddKey(frames, 0, [](CSpriteFramesTrackKey*) {});
  EXPECT_EQ(Num("sequence_track_get_keyframe", {Obj(frames), Real(0)}), -1);
  EXPECT_EQ(Num("sequence_track_get_numkeyframes", {Real(seqTrack->m_trackId)}), 1);

  CSequence* s = Sequence(5);
  // Each track goes in at the front, so the one added last, seqTrack, comes first in the returned
  // ids.
  s->AddTrackFront(frames);
  s->AddTrackFront(seqTrack);
  RValue ids = Call("sequence_get_tracks", {Obj(s)});
  EXPECT_EQ(seqtest::Reals(ids), (std::vector<double>{double(seqTrack->m_trackId), double(frames->m_trackId)}));
  RValue_Destroy(&ids);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(SequenceBuiltins, ElementsPlayThroughTheirInstance) {
  CSequence* s = Sequence(60);
  double e = Num("layer_sequence_create", {Str("seq"), Real(10), Real(20), Obj(s)});
  ASSERT_GE(e, 0);
  EXPECT_EQ(Num("layer_sequence_exists", {Str("seq"), Real(e)}), 1);
  EXPECT_EQ(Num("layer_sequence_get_x", {Real(e)}), 10);
  RValue instValue = Call("layer_sequence_get_instance", {Real(e)});
  ASSERT_EQ(instValue.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  auto* inst = static_cast<CSequenceInstance*>(instValue.m_pObj);
  EXPECT_EQ(seqtest::Num(seqtest::Get(inst, "elementID")), e);

  // The head position is kept within 0 and the sequence length of 60: -5 becomes 0 and 1000
  // becomes 60. The previous position moves along with the head.
  Call("layer_sequence_headpos", {Real(e), Real(-5)});
  EXPECT_EQ(Num("layer_sequence_get_headpos", {Real(e)}), 0);
  Call("layer_sequence_headpos", {Real(e), Real(1000)});
  EXPECT_EQ(inst->m_headPosition, 60);
  EXPECT_EQ(inst->m_prevHeadPosition, 60);
  // Only the sign of the direction is kept. Zero counts as forward and gives 1, while -0.2 gives
  // -1.
  Call("layer_sequence_headdir", {Real(e), Real(0)});
  EXPECT_EQ(Num("layer_sequence_get_headdir", {Real(e)}), 1);
  Call("layer_sequence_headdir", {Real(e), Real(-0.2)});
  EXPECT_EQ(inst->m_headDirection, -1);

  Call("layer_sequence_pause", {Real(e)});
  EXPECT_EQ(Num("layer_sequence_is_paused", {Real(e)}), 1);
  // The head stands at 60 with direction -1 from the steps above. Playing a finished instance
  // restarts it, and running backwards it starts from 59, one below the length, with the finished
  // flag cleared.
  inst->m_finished = true;
  Call("layer_sequence_play", {Real(e)});
  EXPECT_EQ(Num("layer_sequence_is_paused", {Real(e)}), 0);
  EXPECT_EQ(inst->m_headPosition, 59);
  EXPECT_FALSE(inst->m_finished);
  EXPECT_EQ(Num("sequence_instance_exists", {Real(s->m_index)}), 1);
  EXPECT_EQ(Num("sequence_instance_exists", {Real(s->m_index + 1)}), 0);

  // Missing elements keep the presets; the transform setters say so on the console.
  EXPECT_EQ(Num("layer_sequence_get_headdir", {Real(e + 50)}), 1);
  EXPECT_EQ(Num("layer_sequence_is_finished", {Real(e + 50)}), -1);
  Call("layer_sequence_x", {Real(e + 50), Real(3)});
  // Exactly one line proves that the getters on the missing element, and all calls before them,
  // printed nothing. Both failed creations below raise errors instead.
  EXPECT_EQ(g_lines, std::vector<std::string>{"layer_sequence_x() - invalid sequence element specified\n"});
  Call("layer_sequence_create", {Str("nowhere"), Real(0), Real(0), Obj(s)});
  Call("layer_sequence_create", {Str("seq"), Real(0), Real(0), Str("no such")});
  EXPECT_EQ(Errors(), (std::vector<std::string>{"layer_sequence_create() - could not find specified layer in current room",
                                                "layer_sequence_create() - couldn't find specified sequence\n"}));

  Call("layer_sequence_destroy", {Real(e)});
  EXPECT_EQ(Num("layer_sequence_exists", {Str("seq"), Real(e)}), 0);
  // The instance can still be read after its element is gone, and its element id has been reset to
  // -1.
  EXPECT_EQ(seqtest::Num(seqtest::Get(inst, "elementID")), -1);
}

// Sequence methods that log their event; "destroy" also destroys its own element again.
std::vector<std::string> g_events;
// Script functions take no extra context, so the handler finds the element to destroy here. It
// must be set before the destroy call.
double g_element = -1;
// The event name is a template argument, so each name gives a separate plain function. A string
// literal is not allowed as such an argument, hence the named arrays below.
template <const char* Name>
RValue* LogEvent(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  // Logged before the nested destroy, so this event comes ahead of the clean up event that the
  // nested call may cause.
  g_events.emplace_back(Name);
  if (std::string(Name) == "destroy again") {
    RValue id = Real(g_element);
    RValue r;
    RValue_SetUndefined(&r);
    Function_Entry(Function_FindBuiltin("layer_sequence_destroy"))->function(r, self, self, 1, &id);
  }
  return result;
}
constexpr char kDestroy[] = "destroy", kDestroyAgain[] = "destroy again", kCleanUp[] = "clean up";

void SetMethod(CSequence* s, const char* member, ScriptFunction f) {
  MakeMethodValue(s->GetOrCreateSlotByName(member), f, nullptr);
}

TEST_F(SequenceBuiltins, DestroyingAnElementRunsDestroyThenCleanUp) {
  struct Case {
    ScriptFunction destroy;
    std::vector<std::string> events;
  } cases[] = {
      {LogEvent<kDestroy>, {"destroy", "clean up"}},
      // Destroying itself again from its destroy event removes it without a second destroy event.
      {LogEvent<kDestroyAgain>, {"destroy again", "clean up"}},
  };
  for (const Case& c : cases) {
    CSequence* s = Sequence(10);
    SetMethod(s, "event_destroy", c.destroy);
    SetMethod(s, "event_clean_up", LogEvent<kCleanUp>);
    g_element = Num("layer_sequence_create", {Str("seq"), Real(0), Real(0), Obj(s)});
    // Drops whatever creation may have logged, leaving only the events of the destroy call to
    // compare.
    g_events.clear();
    Call("layer_sequence_destroy", {Real(g_element)});
    EXPECT_EQ(g_events, c.events) << c.events[0];
    EXPECT_EQ(Num("layer_sequence_exists", {Str("seq"), Real(g_element)}), 0);
  }
  EXPECT_TRUE(Errors().empty());
}

// What the sequence instance's event_data property and the built-in variable read, in turn.
std::vector<double> g_eventData;
// Reads the variable by its id, as a script's plain event_data would, so it can be compared with
// the instance's own property.
double EventDataVariable() {
  RValue v;
  EXPECT_TRUE(GetBuiltinVariable(nullptr, FindBuiltinVariable("event_data"), kNoArrayIndex, &v));
  const double map = ArgGetInt32(&v, 0);
  RValue_Destroy(&v);
  return map;
}
void ReadEventData(ZQObjectBase* inst) {
  g_eventData.push_back(seqtest::Num(seqtest::Get(inst, "event_data")));
  g_eventData.push_back(EventDataVariable());
}
// The signature names a CInstance, but for a sequence event self is the sequence instance, so it
// is cast to the base object before its property is read.
RValue* OnBroadcast(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  ReadEventData(reinterpret_cast<ZQObjectBase*>(self));
  return result;
}

TEST_F(SequenceBuiltins, EventDataOfAnInstanceIsTheMapOfTheBroadcast) {
  if (FindBuiltinVariable("event_data") < 0) RegisterBuiltinVariables();
  SequenceDriven_Install();
  CSequence* s = Sequence(10);
  s->m_playbackSpeed = 1;
  s->m_playbackSpeedType = 1;
  auto* map = new KeyframeChannelMap<CMessageEventKey*>(1);
  auto* key = new CMessageEventKey();
  const char* text = "hello";
  key->SetEvents(&text, 1);
  // The key sits at frame 0, where a new instance starts, so a single room update is enough to
  // send the broadcast.
  map->Insert(0, key);
  ASSERT_TRUE(s->m_pMessageEvents->AddKeyframe(0, 1, false, false, map));
  SetMethod(s, "event_broadcast_message", OnBroadcast);
  const double e = Num("layer_sequence_create", {Str("seq"), Real(0), Real(0), Obj(s)});
  RValue instValue = Call("layer_sequence_get_instance", {Real(e)});
  ASSERT_EQ(instValue.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  g_eventData.clear();
  Sequence_UpdateRoom(&room);
  // One broadcast stores two values, the property and the variable. Stopping here on any other
  // count keeps the indexing below valid.
  ASSERT_EQ(g_eventData.size(), 2u);
  EXPECT_GE(g_eventData[0], 0);
  EXPECT_EQ(g_eventData[0], g_eventData[1]);
  ReadEventData(instValue.m_pObj);  // after the broadcast: none
  // The map id is not fixed, so the first value stands for both reads during the broadcast. Once
  // it is over, both reads give -1.
  EXPECT_EQ(g_eventData, (std::vector<double>{g_eventData[0], g_eventData[0], -1, -1}));
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
