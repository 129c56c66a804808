/*
 * Runs the three dispatch functions against a fake world and compares the exact order of the
 * events performed. Tests feed raw input through the IO_On calls, latch it with IO_Update,
 * dispatch, and then take the log, which empties it for the next step. FakeWorld follows the
 * counter and stamp rules that the dispatch relies on, and JoystickFake replaces the host's
 * joysticks and counts the queries. The joystick cache and the IO state are global, so the fixture
 * resets them around each test.
 */
#include "input/InputEvents.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "input/IO.h"
#include "script/Profiler.h"

namespace {

using Lines = std::vector<std::string>;

struct FakeInstance {
  int id;
  int64_t stamp;
  int x0, y0, x1, y1;  // the collision shape, a box
  // Starts as outside, so a first frame with the cursor elsewhere raises no leave event.
  uint16_t mouse = 2;
  bool passedOver = false;
};

// Every event is listed for the one object class, unless `unlisted` names it; the log is
// "type,subtype@id" per performed event.
class FakeWorld final : public IInputEventWorld {
 public:
  // The default box has its right edge left of its left edge and contains no point. The stamp is
  // the counter's present value: if a running dispatch took 1, the counter is 2, and an instance
  // added now has 2 > 1 and is skipped. The next dispatch takes 2 and serves it.
  FakeInstance& Add(int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    instances.push_back({nextId++, counter, x0, y0, x1, y1});
    return instances.back();
  }
  int64_t NewDispatch() override { return counter++; }
  int32_t ListedCount(int32_t type, int32_t subtype) override { return Listed(type, subtype) ? 1 : 0; }
  void ForEachListed(int32_t type, int32_t subtype, Visitor visit, void* user) override {
    if (!Listed(type, subtype)) return;
    // The size is read again on each step, so instances added by a visitor are visited too, as the
    // interface demands.
    for (size_t i = 0; i < instances.size(); ++i) visit(user, &instances[i]);
  }
  bool IsPassedOver(void* i) override { return In(i).passedOver; }
  int64_t Stamp(void* i) override { return In(i).stamp; }
  void SetStamp(void* i, int64_t s) override { In(i).stamp = s; }
  uint16_t MouseState(void* i) override { return In(i).mouse; }
  void SetMouseState(void* i, uint16_t s) override { In(i).mouse = s; }
  void Perform(void* i, int32_t type, int32_t subtype) override {
    log.push_back(std::to_string(type) + "," + std::to_string(subtype) + "@" + std::to_string(In(i).id));
    if (onPerform) onPerform(In(i), type, subtype);
  }
  bool ContainsPoint(void* i, int32_t x, int32_t y) override {
    const FakeInstance& f = In(i);
    return x >= f.x0 && x <= f.x1 && y >= f.y0 && y <= f.y1;
  }
  void MouseRoomPosition(int32_t wx, int32_t wy, int32_t* x, int32_t* y) override {
    *x = wx + roomOffset;
    *y = wy;
  }
  bool WindowVisible() override { return visible; }
  bool OldInputOrder() override { return oldOrder; }
  bool JoysticksOff() override { return joysticksOff; }
  void RunGestures() override { log.push_back("gestures"); }

  Lines Take() {
    Lines out;
    out.swap(log);
    return out;
  }

  // A deque, because push_back leaves references to existing elements valid; the visitor and the
  // tests hold such references while instances are added.
  std::deque<FakeInstance> instances;
  std::set<std::pair<int, int>> unlisted;
  std::function<void(FakeInstance&, int, int)> onPerform;
  Lines log;
  int64_t counter = 1;
  int nextId = 100001;
  int roomOffset = 0;
  bool visible = true, oldOrder = false, joysticksOff = false;

 private:
  bool Listed(int type, int subtype) const { return !unlisted.count({type, subtype}); }
  static FakeInstance& In(void* i) { return *static_cast<FakeInstance*>(i); }
};

class InputEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Init(nullptr, nullptr, nullptr);
    IO_Update();
    // Forgets the event count of the previous test's world, so the first dispatch counts again.
    Joystick_Reset();
  }
  void TearDown() override {
    // The query is a global too and would otherwise carry over into the next test.
    Joystick_SetQuery(nullptr);
    Joystick_Reset();
    IO_Shutdown();
  }
  FakeWorld world;
};

TEST_F(InputEventsTest, KeyboardEventsInOrder) {
  world.Add();
  DispatchKeyboardEvents(world);
  EXPECT_EQ(world.Take(), (Lines{"5,0@100001", "9,0@100001", "10,0@100001"}));
  IO_OnKeyDown(65, 0, false);
  IO_OnKeyDown(3, 0, false);  // codes below 8 raise nothing
  IO_Update();
  DispatchKeyboardEvents(world);
  // For one key, held comes before pressed; the any-key or no-key events follow after all the
  // keys.
  EXPECT_EQ(world.Take(), (Lines{"5,65@100001", "9,65@100001", "5,1@100001", "9,1@100001", "10,0@100001"}));
  IO_OnKeyUp(65, 0);
  // With true as the last argument, key 66 comes out held but without a press event, so the
  // summary is 9,0. The release of 65 comes first because keys are walked in ascending order.
  IO_OnKeyDown(66, 0, true);
  IO_Update();
  DispatchKeyboardEvents(world);
  EXPECT_EQ(world.Take(), (Lines{"10,65@100001", "5,66@100001", "5,1@100001", "9,0@100001", "10,1@100001"}));
  // Input playback's forced flags count as any key.
  IO_OnKeyUp(66, 0);
  IO_Update();
  // Set after IO_Update, directly in the state that the dispatch reads. This one flag yields both
  // 5,1 and 9,1.
  IO_State().anyKeyPressedForced = 1;
  DispatchKeyboardEvents(world);
  EXPECT_EQ(world.Take(), (Lines{"10,66@100001", "5,1@100001", "9,1@100001", "10,1@100001"}));
}

TEST_F(InputEventsTest, InstancesMadeOrDestroyedDuringADispatch) {
  FakeInstance& first = world.Add();
  world.Add();
  // The first instance's any-key event makes a new one and takes the second out.
  world.onPerform = [&](FakeInstance& self, int type, int subtype) {
    // Subtype 0 is the no-key event, the first one dispatched here since no key is down.
    if (self.id == first.id && type == 5 && subtype == 0) {
      world.Add();
      world.instances[1].passedOver = true;
    }
  };
  DispatchKeyboardEvents(world);
  // The new instance misses the dispatch it was made in and gets the next ones.
  EXPECT_EQ(world.Take(), (Lines{"5,0@100001", "9,0@100001", "9,0@100003", "10,0@100001", "10,0@100003"}));
}

TEST_F(InputEventsTest, MouseButtonsOnAndOffTheInstance) {
  world.Add(0, 0, 10, 10);    // under the cursor
  world.Add(50, 50, 60, 60);  // elsewhere
  // Leaves enter and leave out of the log, so only button and wheel events show.
  world.unlisted = {{6, 10}, {6, 11}};
  IO_OnMouseMove(5, 5);
  IO_OnMouseButtonDown(1, 5, 5);
  IO_Update();
  HandleMouse(world);
  // The press (4) and held (0) events reach the instance under the cursor alone; 12, 53 and 50
  // reach both.
  EXPECT_EQ(world.Take(), (Lines{"gestures", "6,4@100001", "6,12@100001", "6,12@100002", "6,53@100001",
                                 "6,53@100002", "6,0@100001", "6,50@100001", "6,50@100002"}));
  EXPECT_EQ(HandleMouse_RoomX(), 5);
  // Held in the old input order comes first; nothing held gives No Button under the cursor.
  world.oldOrder = true;
  IO_OnMouseButtonUp(1, 5, 5);
  // Button 3 goes down in the same frame in which button 1 goes up, so held, pressed and released
  // all show at once: 2 and 52, then 6, 12 and 55, then 7, 13 and 56.
  IO_OnMouseButtonDown(3, 5, 5);
  IO_Update();
  HandleMouse(world);
  EXPECT_EQ(world.Take(), (Lines{"gestures", "6,2@100001", "6,52@100001", "6,52@100002", "6,6@100001", "6,12@100001",
                                 "6,12@100002", "6,55@100001", "6,55@100002", "6,7@100001", "6,13@100001",
                                 "6,13@100002", "6,56@100001", "6,56@100002"}));
  IO_OnMouseButtonUp(3, 5, 5);
  IO_OnWheelUp();
  IO_OnWheelDown();
  IO_Update();
  HandleMouse(world);
  EXPECT_EQ(world.Take(), (Lines{"gestures", "6,3@100001", "6,9@100001", "6,13@100001", "6,13@100002", "6,58@100001",
                                 "6,58@100002", "6,60@100001", "6,60@100002", "6,61@100001", "6,61@100002"}));
  // A click within one frame is a release only: no press, no held button.
  IO_OnMouseButtonDown(2, 5, 5);
  IO_OnMouseButtonUp(2, 5, 5);
  IO_Update();
  HandleMouse(world);
  EXPECT_EQ(world.Take(), (Lines{"gestures", "6,3@100001", "6,8@100001", "6,13@100001", "6,13@100002", "6,57@100001",
                                 "6,57@100002"}));
  // Nothing while the window does not show.
  world.visible = false;
  HandleMouse(world);
  // Not even the gestures run, since the visibility check comes before them.
  EXPECT_TRUE(world.Take().empty());
}

TEST_F(InputEventsTest, TheMouseDispatchIsAProfiledStage) {
  Profiler_Start(nullptr, 0);
  Profiler_SetEnabled(true);
  Profiler_FrameStart();
  HandleMouse(world);
  HandleMouse(world);
  Profiler_FrameEnd();
  uint64_t calls = 0;
  for (const ProfilerNode& n : Profiler_Nodes())
    if (n.key == (kProfileStage << 28 | 9)) calls = n.calls;
  EXPECT_STREQ(Profiler_StageName(9), "HandleMouse");
  EXPECT_EQ(calls, 2u);
  Profiler_SetEnabled(false);
  Profiler_Free();
}

TEST_F(InputEventsTest, MouseEnterAndLeave) {
  world.Add(0, 0, 10, 10);
  std::set<std::pair<int, int>> unlisted;
  // Every mouse subtype the dispatch can send, up to 61, is unlisted except enter and leave.
  for (int s = 0; s < 62; ++s)
    if (s != 10 && s != 11) unlisted.insert({6, s});
  world.unlisted = unlisted;
  const struct {
    int x;
    Lines events;
  } frames[] = {
      {50, {}},
      {5, {"6,10@100001"}},
      {6, {}},
      {-3, {"6,11@100001"}},
      {-4, {}},
  };
  // The box spans 0 to 10, so the cursor goes out, in, in, out, out. Only the second and fourth
  // frames cross the edge and raise an event.
  for (const auto& f : frames) {
    IO_OnMouseMove(f.x, 5);
    IO_Update();
    HandleMouse(world);
    Lines got = world.Take();
    got.erase(got.begin());  // gestures
    EXPECT_EQ(got, f.events) << "x " << f.x;
  }
  // The position goes through the room conversion.
  world.roomOffset = 10;
  // The last frame left the cursor outside; -5 plus the offset of 10 is room x 5, which is inside
  // and gives an enter.
  IO_OnMouseMove(-5, 5);
  IO_Update();
  HandleMouse(world);
  EXPECT_EQ(world.Take(), (Lines{"gestures", "6,10@100001"}));
}

// The members are static because JoystickQuery is a plain function pointer and cannot carry an
// object. Their values outlast a test, so each test sets those it depends on.
struct JoystickFake {
  static inline int queries = 0;
  static inline JoystickPosition pads[2];
  static inline bool present[2];
  static bool Query(int id, JoystickPosition* out) {
    ++queries;
    if (!present[id]) return false;
    *out = pads[id];
    return true;
  }
};

TEST_F(InputEventsTest, JoystickThresholdsAndButtons) {
  world.Add();
  Joystick_SetQuery(JoystickFake::Query);
  JoystickFake::queries = 0;
  JoystickFake::present[0] = JoystickFake::present[1] = true;
  // The second row sits exactly on both limits and raises nothing; the third is one step past
  // each. Buttons 0x81 are bits 0 and 7, buttons 1 and 8, giving 16 + 4 + 1 = 21 and 16 + 4 + 8 =
  // 28.
  const struct {
    uint32_t x, y, buttons;
    Lines events;
  } cases[] = {
      {32767, 32767, 0, {}},
      {44000, 20000, 0, {}},
      {44001, 19999, 0, {"6,17@100001", "6,18@100001"}},
      {19999, 44001, 0x81, {"6,16@100001", "6,19@100001", "6,21@100001", "6,28@100001"}},
  };
  for (const auto& c : cases) {
    JoystickFake::pads[0] = {c.x, c.y, c.buttons};
    JoystickFake::pads[1] = {32767, 32767, 0x2};
    HandleJoystickEvents(world);
    Lines expected = c.events;
    // Its base is 31, so button 2 gives 31 + 4 + 2 = 37.
    expected.push_back("6,37@100001");  // joystick 2's button 2
    EXPECT_EQ(world.Take(), expected) << c.x << "," << c.y;
  }
  // Presence is probed once; a device change probes again.
  JoystickFake::pads[0] = {32767, 32767, 0};
  JoystickFake::present[1] = false;
  JoystickFake::queries = 0;
  HandleJoystickEvents(world);
  // Joystick 2 is gone, but its presence bit is still set, so it is asked once more and fails.
  EXPECT_EQ(JoystickFake::queries, 2);
  Joystick_Probe();
  // The probe itself asks both joysticks, so the count is cleared again before the frame is
  // measured.
  JoystickFake::queries = 0;
  HandleJoystickEvents(world);
  EXPECT_EQ(JoystickFake::queries, 1);
  EXPECT_TRUE(world.Take().empty());
}

TEST_F(InputEventsTest, JoysticksAreNeverAskedWithoutJoystickEvents) {
  world.Add();
  // With nothing listed the count is 0, which stops both the dispatch and the later
  // Joystick_Probe.
  for (int s = 16; s <= 43; ++s) world.unlisted.insert({6, s});
  Joystick_SetQuery(JoystickFake::Query);
  JoystickFake::queries = 0;
  JoystickFake::present[0] = true;
  HandleJoystickEvents(world);
  Joystick_Probe();
  HandleJoystickEvents(world);
  EXPECT_EQ(JoystickFake::queries, 0);
  // -nodirectinput: off before anything is counted.
  Joystick_Reset();
  world.unlisted.clear();
  world.joysticksOff = true;
  HandleJoystickEvents(world);
  EXPECT_EQ(JoystickFake::queries, 0);
}

}  // namespace
