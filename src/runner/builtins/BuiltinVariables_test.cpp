/*
 * Checks the built-in variables by looking each one up by name and then reading or writing it
 * through the same index-based calls that running code uses. A fixture registers the catalogue and
 * loads a small world with one object type, and its Get, Num and Set helpers turn a name into an
 * index first. Tests then compare what a variable reads back with the state behind it: instance
 * fields, the room and its views, alarms, input, the event log or the last captured error. Much of
 * that state is global, so tests clear or restore what they changed before the next one runs.
 */
#include "runner/builtins/BuiltinVariables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "drawing/sprites/CSprite.h"
#include "graphics/Graphics.h"
#include "input/IO.h"
#include "library/AsyncRequests.h"
#include "runner/events/EventPasses.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/loop/MainLoop.h"
#include "runtime/values/RValue.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

using objtest::Log;
using objtest::World;

namespace {

// Each handler leaves a line of the form "ev_no_lives:<instance id>" in the log, so a test can
// check which event ran, on which instance and how often.
OBJTEST_EVENT(ev_no_lives)
OBJTEST_EVENT(ev_no_health)
OBJTEST_EVENT(ev_alarm3)

class BuiltinVariables : public ::testing::Test {
 protected:
  // The order matters: handlers are registered by name before Prepare, object 0 exists before On
  // ties its events to those names, and Load comes last, once the object is complete. Tests can
  // then call Make(0) straight away.
  void SetUp() override {
    RegisterBuiltinVariables();
    Game_ResetGlobals();
    RuntimeError_SetSink(valuetest::CaptureError);
    m_world.Event("kfl_Vars_NoLives", ev_no_lives);
    m_world.Event("kfl_Vars_NoHealth", ev_no_health);
    m_world.Event("kfl_Vars_Alarm3", ev_alarm3);
    ASSERT_TRUE(m_world.Prepare());
    m_world.Object(0, "obj_a");
    m_world.On(0, EVENT_OTHER, 6, "kfl_Vars_NoLives");
    m_world.On(0, EVENT_OTHER, 9, "kfl_Vars_NoHealth");
    m_world.On(0, EVENT_ALARM, 3, "kfl_Vars_Alarm3");
    m_world.Load();
  }
  // gtest builds a new fixture object for each test, but the variable table and the error sink
  // outlive it, so both are taken down here.
  void TearDown() override {
    m_world.Reset();
    Variable_FreeBuiltins();
    RuntimeError_SetSink(nullptr);
  }

  // Reports an unknown name or a failed read as a test failure, so a read that is meant to fail
  // has to call GetBuiltinVariable directly. The caller owns the result and must destroy it when
  // it holds a string.
  RValue Get(CInstance* self, const char* name, int32_t index = 0) {
    const int32_t v = FindBuiltinVariable(name);
    EXPECT_GE(v, 0) << name;
    RValue out;
    RValue_SetUndefined(&out);
    EXPECT_TRUE(GetBuiltinVariable(self, v, index, &out)) << name;
    return out;
  }
  // Takes m_real without looking at the kind, so it suits only variables that read as plain
  // numbers; references and undefined need Get. The number is copied out before the value is
  // destroyed.
  double Num(CInstance* self, const char* name, int32_t index = 0) {
    RValue out = Get(self, name, index);
    const double d = out.m_real;
    RValue_Destroy(&out);
    return d;
  }
  // Hands back the setter's own result instead of asserting on it, which lets tests expect a
  // refusal such as room_speed = 0.
  bool Set(CInstance* self, const char* name, double value, int32_t index = 0) {
    RValue v;
    RValue_SetReal(&v, value);
    return SetBuiltinVariable(self, FindBuiltinVariable(name), index, &v);
  }

  World m_world;
  valuetest::CErrorCapture m_errors;
};

// The boundary is the index of the first global variable: argument_relative sits exactly on it and
// instance variables lie below. Registering an entry in the wrong group would shift it.
TEST_F(BuiltinVariables, InstanceBoundaryAndReadOnlyEntries) {
  EXPECT_EQ(FindBuiltinVariable("x"), 0);
  EXPECT_EQ(FindBuiltinVariable("y"), 1);
  EXPECT_LT(FindBuiltinVariable("drawn_by_sequence"), Variable_InstanceBoundary());
  EXPECT_EQ(FindBuiltinVariable("argument_relative"), Variable_InstanceBoundary());
  for (const char* readOnly : {"id", "object_index", "bbox_left", "image_number", "instance_count", "fps", "os_type"})
    EXPECT_FALSE(Variable_BuiltinEntry(FindBuiltinVariable(readOnly))->canSet) << readOnly;
  EXPECT_TRUE(Variable_BuiltinEntry(FindBuiltinVariable("room_speed"))->canSet);
}

TEST_F(BuiltinVariables, InstanceVariablesReadAndWrite) {
  CInstance* i = m_world.Make(0, 10, 20);
  struct Case {
    const char* name;
    double write;
    int32_t index;
    double read;  // what reading back gives
  } cases[] = {
      {"x", 32, 0, 32},
      {"alarm", 7, 20, 7},      // index 20 is alarm 0
      {"image_single", 3, 0, 3},
      {"image_single", -3, 0, -1},  // image speed back to 1, index kept
      {"solid", 0.5, 0, 0},     // 0.5 rounds to the even 0
      {"solid", -1, 0, 1},
      {"visible", 0.4, 0, 0},
      {"depth", -15.5, 0, -15.5},
      {"path_scale", 2, 0, 2},
      {"timeline_speed", 3, 0, 3},
  };
  // The rows run in order on one instance, and the image_single pair depends on that: writing 3
  // sets the image index, then writing -3 reads back as -1 while the index stays 3, as checked
  // after the loop.
  for (const Case& c : cases) {
    EXPECT_TRUE(Set(i, c.name, c.write, c.index)) << c.name;
    EXPECT_EQ(Num(i, c.name, c.index), c.read) << c.name << " = " << c.write;
  }
  EXPECT_EQ(i->GetAlarm(0), 7);
  EXPECT_EQ(i->m_imageIndex, 3);
  EXPECT_EQ(i->m_imageSpeed, 1);

  RValue id = Get(i, "id");
  EXPECT_EQ(RValue_GetKind(&id), VALUE_REF);
  // A reference keeps its type tag in the upper 32 bits and the index or id in the lower 32.
  EXPECT_EQ(id.m_bits >> 32, 0x04000001u);
  EXPECT_EQ(static_cast<int32_t>(id.m_bits), i->m_id);
  RValue obj = Get(i, "object_index");
  EXPECT_EQ(obj.m_bits >> 32, 0x01000000u);
  RValue path = Get(i, "path_index");
  // With no path the lower half is -1, all ones, and the tag must survive that: sign-extending -1
  // to 64 bits would overwrite the upper half.
  EXPECT_EQ(path.m_bits >> 32, 0x01000005u);
  EXPECT_EQ(static_cast<int32_t>(path.m_bits), -1);
}

TEST_F(BuiltinVariables, RoomVariables) {
  CInstance* a = m_world.Make(0);
  CInstance* b = m_world.Make(0);
  EXPECT_EQ(Num(nullptr, "instance_count"), 2);
  // Instances are numbered from 0 in creation order, so element 1 is b.
  RValue first = Get(nullptr, "instance_id", 1);
  EXPECT_EQ(static_cast<int32_t>(first.m_bits), b->m_id);
  EXPECT_EQ(Num(nullptr, "instance_id", 2), -4);  // the index equal to the count
  EXPECT_EQ(Num(nullptr, "instance_id", -1), -4);
  (void)a;

  EXPECT_FALSE(Set(nullptr, "room_speed", 0));
  EXPECT_EQ(m_errors.Last(), "Trying to set the room speed to a value <= 0.");
  // 1023.5 lies halfway between two integers and goes to the even one, 1024.
  EXPECT_TRUE(Set(nullptr, "room_width", 1023.5));
  EXPECT_EQ(Num(nullptr, "room_width"), 1024);
  EXPECT_TRUE(Set(nullptr, "background_visible", 1, 3));
  EXPECT_EQ(Num(nullptr, "background_visible", 3), 1);
  // Unlike solid, where -1 reads back as 1, a negative value here turns the background off.
  EXPECT_TRUE(Set(nullptr, "background_visible", -1, 3));
  EXPECT_EQ(Num(nullptr, "background_visible", 3), 0);
  EXPECT_TRUE(Set(nullptr, "view_wport", 320, 9));  // index 9 is view 0
  EXPECT_EQ(m_world.Room().m_views[0].portWidth, 320);
}

// The setters that move a view or its port raise the graphics layer's view-changed flag (for a
// view index past the room's too); the view's other settings do not.
TEST_F(BuiltinVariables, ViewSettersRaiseTheViewChangedFlag) {
  struct Case {
    const char* name;
    int32_t index;
    bool raises;
  };
  const Case cases[] = {
      {"view_xview", 9, true},   {"view_yview", 9, true},  {"view_wview", 10, true},  {"view_hview", 9, true},
      {"view_angle", 9, true},   {"view_xport", 9, true},  {"view_yport", 9, true},   {"view_wport", 9, true},
      {"view_hport", 9, true},   {"view_xview", 99, true}, {"view_hborder", 9, false}, {"view_vspeed", 9, false},
      {"view_visible", 9, false},
  };
  for (const Case& c : cases) {
    // The flag stays raised until cleared, so without this a row that expects false would see the
    // one left by an earlier row.
    Graphics_ClearViewChanged();
    EXPECT_TRUE(Set(nullptr, c.name, 64, c.index)) << c.name;
    EXPECT_EQ(Graphics_ViewChangedFlag(), c.raises) << c.name << "[" << c.index << "]";
  }
  Graphics_ClearViewChanged();
}

// Compiled code reaches built-in array elements through the variable access with the
// element's index: on self, through another instance (a reference, an instance value or an
// id) and for globals.
TEST_F(BuiltinVariables, CompiledCodeReachesElementsOnSelfOthersAndGlobals) {
  CInstance* self = m_world.Make(0);
  CInstance* owner = m_world.Make(0);
  const int32_t alarm = FindBuiltinVariable("alarm");
  RValue five, value;
  RValue_SetReal(&five, 5);
  // alarm[3] = 5 on self: Alarm 3 runs in the fifth alarm pass.
  ASSERT_TRUE(SetInstanceVariable(self, alarm, 3, &five));
  const std::string fired = "ev_alarm3:" + std::to_string(self->m_id);
  // The alarm counts 5, 4, 3, 2, 1 over the first four passes and fires on the fifth. The owner
  // has no alarm running yet, so the log holds one entry.
  for (int frame = 1; frame <= 4; ++frame) HandleAlarm();
  EXPECT_TRUE(Log().empty());
  HandleAlarm();
  EXPECT_EQ(Log(), std::vector<std::string>{fired});

  // owner.alarm[2], by reference, by instance value and by id; written back the same way.
  owner->SetAlarm(2, 9);
  RValue ref = Get(owner, "id");
  // Built by hand around a borrowed pointer: the world still owns the instance, so this value is
  // not destroyed here.
  RValue object;
  object.m_pObj = owner;
  object.m_flags = 0;
  object.m_kind = VALUE_OBJECT;
  RValue id;
  RValue_SetReal(&id, owner->m_id);
  for (const RValue* target : {&ref, &object, &id}) {
    // Cleared on each round so that a read which stores nothing cannot pass on the 9 left by the
    // previous target.
    RValue_SetUndefined(&value);
    ASSERT_TRUE(GetVariableOfTargetSelfOther(target, alarm, 2, &value, self, nullptr));
    EXPECT_EQ(value.m_real, 9);
  }
  RValue four;
  RValue_SetReal(&four, 4);
  ASSERT_TRUE(SetVariableOfTarget(&ref, alarm, 2, &four));
  EXPECT_EQ(owner->GetAlarm(2), 4);

  // Index 12 is past the alarms: element 0.
  self->SetAlarm(0, 21);
  RValue_SetUndefined(&value);
  ASSERT_TRUE(GetInstanceVariable(self, alarm, 12, &value, false, false));
  EXPECT_EQ(value.m_real, 21);

  // view_camera[1], a global built-in, set from an instance's code.
  RValue camera;
  RValue_SetReal(&camera, 7);
  ASSERT_TRUE(SetBuiltinVariable(self, FindBuiltinVariable("view_camera"), 1, &camera));
  EXPECT_EQ(m_world.Room().m_views[1].camera, 7);
  // View 0 keeps -1, which shows that the index was honoured and did not fall back to element 0.
  EXPECT_EQ(m_world.Room().m_views[0].camera, -1);
  EXPECT_EQ(Num(self, "view_camera", 1), 7);

  // global.list[2]: by the global object's slot number, and by a member id through the
  // global target (-5).
  const bool made = g_pGlobal == nullptr;
  // The global object is created only if none exists, and released at the end only in that case,
  // so one made elsewhere is left alone.
  if (made) Variable_CreateGlobalObject(4);
  SetGlobalVariable(1, 2, &five);
  RValue_SetUndefined(&value);
  ASSERT_TRUE(Variable_GlobalRead(1, 2, &value, false, false));
  EXPECT_EQ(value.m_real, 5);
  const int32_t member = 100007;
  ASSERT_TRUE(SetInstanceVariable(g_pGlobal, member, 2, &four));
  RValue global;
  RValue_SetReal(&global, -5);
  RValue_SetUndefined(&value);
  ASSERT_TRUE(GetVariableOfTarget(&global, member, 2, &value, false, false));
  EXPECT_EQ(value.m_real, 4);
  if (made) Variable_ReleaseGlobalObject();
}

TEST_F(BuiltinVariables, LivesAndHealthEventsOnTheCrossing) {
  CInstance* i = m_world.Make(0);
  // Lives must first be above zero, because the event belongs to the step from positive to zero or
  // below: 1 to 0 fires, 0 to -1 does not. Health goes from 10 to 0 in the same way.
  Set(nullptr, "lives", 1);
  Set(nullptr, "lives", 0);
  Set(nullptr, "lives", -1);  // from 0: no event
  Set(nullptr, "health", 10);
  Set(nullptr, "health", 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"ev_no_lives:" + std::to_string(i->m_id),
                                             "ev_no_health:" + std::to_string(i->m_id)}));
  Set(nullptr, "score", 2.5);
  EXPECT_EQ(Num(nullptr, "score"), 2);  // to the even neighbour
}

TEST_F(BuiltinVariables, ConstantsAndAsyncLoad) {
  EXPECT_TRUE(std::isnan(Num(nullptr, "NaN")));
  EXPECT_TRUE(std::isinf(Num(nullptr, "infinity")));
  RValue u = Get(nullptr, "undefined");
  EXPECT_EQ(RValue_GetKind(&u), VALUE_UNDEFINED);
  RValue p = Get(nullptr, "pointer_invalid");
  EXPECT_EQ(RValue_GetKind(&p), VALUE_PTR);
  EXPECT_EQ(p.m_bits, ~uint64_t(0));
  Async_SetLoadMap(7);
  RValue load = Get(nullptr, "async_load");
  // Map 7 gives the tag 0x02000002 in the upper half and 7 in the lower.
  EXPECT_EQ(load.m_bits, (uint64_t(0x02000002) << 32) | 7u);
  Async_SetLoadMap(-1);
  RValue dir = Get(nullptr, "temp_directory");
  ASSERT_EQ(RValue_GetKind(&dir), VALUE_STRING);
  const std::string text = dir.m_pString->Text();
  EXPECT_TRUE(text.back() == '/' || text.back() == '\\') << text;
  RValue_Destroy(&dir);
}

// Without a physics body a read succeeds and gives undefined, while a write is refused with an
// error naming the object.
TEST_F(BuiltinVariables, PhysicsWithoutABody) {
  CInstance* i = m_world.Make(0);
  RValue r = Get(i, "phy_rotation");
  EXPECT_EQ(RValue_GetKind(&r), VALUE_UNDEFINED);
  EXPECT_FALSE(Set(i, "phy_rotation", 1));
  EXPECT_EQ(m_errors.Last(),
            "Can not set the physics property for object \"obj_a\", as physics have not been enabled for this object.");
  RValue out;
  EXPECT_FALSE(GetBuiltinVariable(i, FindBuiltinVariable("phy_collision_x"), -1, &out));
  EXPECT_EQ(m_errors.Last(), "Invalid index passed to phy_collision_x -1");
}

}  // namespace

namespace {

// Size and offset are the sprite's values times the instance's scales, sign included: 16 * -2 =
// -32 wide, 8 * 0.5 = 4 high, with origin 4 * -2 = -8 and 2 * 0.5 = 1.
TEST_F(BuiltinVariables, SpriteSizeAndOffsetFollowTheSpriteAndScales) {
  auto* s = new CSprite();
  s->m_width = 16, s->m_height = 8, s->m_xOrigin = 4, s->m_yOrigin = 2;
  const int32_t sprite = Sprite_Add(s);
  CInstance* i = m_world.Make(0);
  EXPECT_EQ(Num(i, "sprite_width"), 0);  // no sprite yet
  i->m_spriteIndex = sprite;
  i->m_imageXscale = -2, i->m_imageYscale = 0.5f;
  EXPECT_EQ(Num(i, "sprite_width"), -32);
  EXPECT_EQ(Num(i, "sprite_height"), 4);
  EXPECT_EQ(Num(i, "sprite_xoffset"), -8);
  EXPECT_EQ(Num(i, "sprite_yoffset"), 1);
  // Detached first, so the instance no longer refers to the sprite when the sprites are reset.
  i->m_spriteIndex = -1;
  Sprite_Reset();
}

// Copies the text, so the value may be destroyed afterwards. A wrong kind or null string gives a
// marker that shows up in the failure message.
std::string Text(const RValue& v) {
  return RValue_GetKind(&v) == VALUE_STRING && v.m_pString ? v.m_pString->Text() : "<not a string>";
}

TEST_F(BuiltinVariables, InputVariablesReadAndWriteTheInputState) {
  IO_Init(nullptr, nullptr, nullptr);
  IO_Update();
  // Between view_camera and cursor_sprite, in this order.
  const char* names[] = {"view_camera",   "mouse_x",          "mouse_y",           "mouse_button",    "mouse_lastbutton",
                         "keyboard_key",  "keyboard_lastkey", "keyboard_lastchar", "keyboard_string", "cursor_sprite"};
  // Each name must have the index right after the one before it, so inserting or moving an entry
  // in this stretch fails here.
  for (size_t n = 1; n < std::size(names); ++n)
    EXPECT_EQ(FindBuiltinVariable(names[n]), FindBuiltinVariable(names[n - 1]) + 1) << names[n];
  EXPECT_FALSE(Variable_BuiltinEntry(FindBuiltinVariable("mouse_x"))->canSet);

  IO_OnMouseButtonDown(2, 0, 0);
  IO_OnKeyDown(65, 0, false);
  IO_OnChar(0xE9);  // é
  IO_Update();
  EXPECT_EQ(Num(nullptr, "mouse_button"), 2);
  EXPECT_EQ(Num(nullptr, "mouse_lastbutton"), 2);
  EXPECT_EQ(Num(nullptr, "keyboard_key"), 65);
  RValue ch = Get(nullptr, "keyboard_lastchar");
  // Character 0xE9 comes back as a string holding its two-byte UTF-8 form.
  EXPECT_EQ(Text(ch), "\xC3\xA9");
  RValue_Destroy(&ch);
  ASSERT_TRUE(Set(nullptr, "mouse_button", 3));
  // The write still reports success; the 3 stored just before simply stays.
  ASSERT_TRUE(Set(nullptr, "mouse_button", 0));  // 0 cannot be stored
  EXPECT_EQ(IO_GetMouseButton(0), 3);
  ASSERT_TRUE(Set(nullptr, "keyboard_lastkey", 13.5));  // nearest, ties to even
  EXPECT_EQ(IO_GetLastKey(), 14);

  RValue text;
  RValue_SetString(&text, "Zed");
  // Only the first character of the string is kept, here 'Z', whereas keyboard_string takes all of
  // "Zed".
  ASSERT_TRUE(SetBuiltinVariable(nullptr, FindBuiltinVariable("keyboard_lastchar"), 0, &text));
  EXPECT_EQ(IO_GetLastChar(), 'Z');
  ASSERT_TRUE(SetBuiltinVariable(nullptr, FindBuiltinVariable("keyboard_string"), 0, &text));
  RValue got = Get(nullptr, "keyboard_string");
  EXPECT_EQ(Text(got), "Zed");
  RValue_Destroy(&got);
  ASSERT_TRUE(Set(nullptr, "keyboard_string", 3));  // any other kind empties it
  got = Get(nullptr, "keyboard_string");
  EXPECT_EQ(Text(got), "");
  RValue_Destroy(&got);
  ASSERT_TRUE(Set(nullptr, "keyboard_lastchar", 66));  // ignored
  EXPECT_EQ(IO_GetLastChar(), 'Z');
  RValue_Destroy(&text);
  IO_Shutdown();
}

}  // namespace
