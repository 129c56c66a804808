/*
 * Checks the gesture recogniser from outside by moving fake fingers, advancing a fake clock and
 * comparing the text of the events that arrive. A test places fingers in the shared input state,
 * runs a frame, and the recogniser calls back into a fake world that turns each delivery into a
 * log line. The log is then taken and compared, so the order of events matters as well as their
 * values. Finger positions have no effect until the next frame, and the keys to be logged must be
 * chosen before the frames that send them. Settings, clock and input state are global, so the
 * fixture resets them around each test.
 */
#include "input/Gestures.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "input/IO.h"
#include "input/InputEvents.h"
#include "input/KeyboardBuiltins.h"
#include "input/OSServices.h"
#include "library/LibraryTestSupport.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"

namespace {

using valuetest::Real;

// Fake time in microseconds. It stands still between frames, so every duration in a test is the
// sum of its frame steps.
int64_t g_now = 0;

// Instances are boxes in room space (the window maps 1:1 without a room); object classes
// are listed per subtype of the gesture event.
class GestureWorld final : public IInputEventWorld {
 public:
  struct Instance {
    int32_t id, object;
    int32_t left, top, right, bottom;
    int64_t stamp;
  };
  std::vector<Instance> instances;
  // One table answers the counting, visiting and has-event questions, so the three cannot disagree
  // about who listens.
  std::map<int32_t, std::vector<int32_t>> listed;  // subtype -> objects
  std::vector<std::string> log;
  std::vector<const char*> keys;  // logged with each event
  std::vector<int32_t> sizes;     // each event map's key count
  int64_t counter = 0;

  // Appends without looking for duplicates: an object listed twice for a subtype would be visited
  // twice per event.
  void Listen(int32_t object, std::initializer_list<int32_t> subtypes) {
    for (int32_t s : subtypes) listed[s].push_back(object);
  }
  int64_t NewDispatch() override { return counter++; }
  int32_t ListedCount(int32_t type, int32_t subtype) override {
    // Counts object classes, not instances. The lookup before the index keeps a mere question from
    // inserting an empty entry.
    return type == kEventGesture && listed.count(subtype) ? static_cast<int32_t>(listed[subtype].size()) : 0;
  }
  // Visitors receive pointers into the instances vector, so it must not grow while a frame runs.
  void ForEachListed(int32_t type, int32_t subtype, Visitor visit, void* user) override {
    if (type != kEventGesture || !listed.count(subtype)) return;
    for (int32_t object : listed[subtype])
      for (Instance& i : instances)
        if (i.object == object) visit(user, &i);
  }
  bool IsPassedOver(void*) override { return false; }
  int64_t Stamp(void* i) override { return static_cast<Instance*>(i)->stamp; }
  void SetStamp(void* i, int64_t stamp) override { static_cast<Instance*>(i)->stamp = stamp; }
  uint16_t MouseState(void*) override { return 0; }
  void SetMouseState(void*, uint16_t) override {}
  // Builds lines such as "13,0@100001 tapcount=1". The map is read here because it is the current
  // event's only during delivery.
  void Perform(void* p, int32_t type, int32_t subtype) override {
    const Instance& i = *static_cast<Instance*>(p);
    std::string line = std::to_string(type) + "," + std::to_string(subtype) + "@" + std::to_string(i.id);
    const int32_t map = Gestures_GetEventData();
    DsMutexScope lock;
    CDS_Map* m = DsMap_Get(map);
    for (const char* key : keys) {
      RValue k;
      RValue_SetString(&k, key);
      const DsMapEntry* e = m ? m->Find(&k) : nullptr;
      RValue_Destroy(&k);
      // A dash marks a key that the map lacks, which lets a test tell a missing key from a zero.
      char value[32] = "-";
      // Reads the value as a real and prints up to six significant digits, so expected strings
      // made with the same format match exactly.
      if (e) std::snprintf(value, sizeof value, "%g", e->m_value.m_real);
      line += std::string(" ") + key + "=" + value;
    }
    // Records -1 when there was no map, so a delivery without one still leaves a trace.
    sizes.push_back(m ? m->Size() : -1);
    log.push_back(line);
  }
  bool ContainsPoint(void* p, int32_t x, int32_t y) override {
    const Instance& i = *static_cast<Instance*>(p);
    // Right and bottom edges are outside: a box from 0 to 400 holds 399 but not 400.
    return x >= i.left && x < i.right && y >= i.top && y < i.bottom;
  }
  void MouseRoomPosition(int32_t wx, int32_t wy, int32_t* x, int32_t* y) override {
    *x = wx;
    *y = wy;
  }
  bool WindowVisible() override { return true; }
  bool OldInputOrder() override { return false; }
  bool JoysticksOff() override { return true; }
  int32_t InstanceId(void* i) override { return static_cast<Instance*>(i)->id; }
  void* FindInstance(int32_t id) override {
    for (Instance& i : instances)
      if (i.id == id) return &i;
    return nullptr;
  }
  bool HasEvent(void* p, int32_t type, int32_t subtype) override {
    const Instance& i = *static_cast<Instance*>(p);
    if (type != kEventGesture || !listed.count(subtype)) return false;
    for (int32_t o : listed[subtype])
      if (o == i.object) return true;
    return false;
  }
  // Empties the log as it returns it, so each call sees just the events since the last one. The
  // recorded map sizes stay.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

class Gestures : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The static initialiser runs once per process, while the rest of the setup runs for each
    // test.
    static const bool registered = [] {
      RegisterInteractionFunctions(2);
      return true;
    }();
    (void)registered;
    IO_Init(nullptr, nullptr, nullptr);
    // Tests change these settings through the script functions, so the defaults must come back
    // before each test.
    Gestures_Settings() = GestureSettings{};
    Gestures_SetClock([] { return g_now; });
    g_now = 1000000;
    // Distances are set in inches and fingers move in pixels, so the tests convert with the
    // display's own resolution.
    m_dpi = Display_GetDpiX();
    // A box around the finger's start; object 1 has every local event, object 2 the globals.
    world.instances = {{100001, 1, 0, 0, 400, 400, 0}, {100002, 2, 1000, 1000, 1001, 1001, 0}};
    std::vector<int32_t> all, globals;
    for (int32_t s = 0; s <= 12; ++s) world.Listen(1, {s});
    // The global forms are the local subtypes plus 64. Object 2's box lies far from the fingers
    // used here, so what reaches it comes through the global form.
    for (int32_t s = 64; s <= 76; ++s) world.Listen(2, {s});
  }
  void TearDown() override {
    // Drops gestures left half done by the test and makes the next test's first frame count the
    // listening objects afresh.
    Gestures_Shutdown();
    Gestures_SetClock(nullptr);
    IO_Shutdown();
    BuiltinTest::TearDown();
  }
  // Device d's finger at (x, y), down or up.
  static void Finger(int32_t d, bool down, int32_t x, int32_t y) {
    InputState& s = IO_State();
    // Button 1 of a device is index 0. This writes state directly and sends nothing; the
    // recogniser sees the change in the next frame.
    s.mouseDown[d][0] = down ? 1 : 0;
    s.deviceX[d] = x;
    s.deviceY[d] = y;
  }
  void Frame(int64_t advanceMicros) {
    // A step of zero marks the opening frame of a scenario and restarts the list of map sizes.
    if (advanceMicros == 0) world.sizes.clear();
    // Time moves before the recogniser runs, so a finger change made just before this call is seen
    // at the new time.
    g_now += advanceMicros;
    ProcessGestures(world);
  }
  // Rounds to whole pixels: at 96 dots per inch, 0.15 inch is 14.4 and becomes 14.
  int32_t Px(double inches) const { return static_cast<int32_t>(std::lround(inches * m_dpi)); }
  // The events of the given types in the log, without the global forms.
  static std::vector<std::string> Local(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    // The "@" keeps the match on the instance id, so a coordinate with the same digits could not
    // pass.
    for (const std::string& l : log)
      if (l.find("@100001") != std::string::npos) out.push_back(l);
    return out;
  }

  GestureWorld world;
  float m_dpi = 96;
};

TEST_F(Gestures, QuickTapsCountAndMakeADoubleTap) {
  world.keys = {"tapcount", "rawposX"};
  Finger(0, true, 100, 100);
  Frame(0);
  Finger(0, false, 100, 100);
  Frame(50000);
  // The local event comes first and its global form, 0 + 64, follows with the same values.
  EXPECT_EQ(world.Take(), (std::vector<std::string>{"13,0@100001 tapcount=1 rawposX=100",
                                                    "13,64@100002 tapcount=1 rawposX=100"}));
  // Two pixels away and 30000 microseconds after the release, inside both double-tap limits at
  // common resolutions.
  Finger(0, true, 102, 100);
  Frame(30000);
  EXPECT_TRUE(world.Take().empty());
  Finger(0, false, 102, 100);
  Frame(30000);
  // With counting on, the second release gives a tap with count 2 and then the double tap, whose
  // map has no count and so logs a dash.
  EXPECT_EQ(Local(world.Take()), (std::vector<std::string>{"13,0@100001 tapcount=2 rawposX=102",
                                                           "13,1@100001 tapcount=- rawposX=102"}));
  Frame(200000);  // the double-tap time runs out: nothing more
  EXPECT_TRUE(world.Take().empty());
  // One-finger maps hold 20 keys; taps add their count.
  EXPECT_EQ(world.sizes, (std::vector<int32_t>{21, 21, 21, 21, 20, 20}));
}

TEST_F(Gestures, WithoutTapCountingASecondPressMakesADoubleTapAndNoTap) {
  Call("gesture_tap_count", {Real(0)});
  Finger(0, true, 100, 100);
  Frame(0);
  Finger(0, false, 100, 100);
  Frame(50000);
  Finger(0, true, 101, 101);
  Frame(30000);
  Finger(0, false, 101, 101);
  Frame(30000);
  // The log is read after the second release, so this also shows that the withheld first tap was
  // dropped and the release added none.
  EXPECT_EQ(Local(world.Take()), (std::vector<std::string>{"13,1@100001"}));
  // Pressed again and held: a drag, and the press counts as a tap after all.
  Frame(500000);
  Finger(0, true, 100, 100);
  Frame(16000);
  Finger(0, false, 100, 100);
  Frame(16000);
  Finger(0, true, 100, 100);
  Frame(16000);
  // The second press has now been held 200000 microseconds, past the drag time of 160000. It can
  // no longer become a double tap, so the waiting tap is sent ahead of the drag start.
  Frame(200000);
  EXPECT_EQ(Local(world.Take()), (std::vector<std::string>{"13,0@100001", "13,2@100001"}));
}

TEST_F(Gestures, WithoutTapCountingATapWaitsForTheDoubleTapTime) {
  Call("gesture_tap_count", {Real(0)});
  world.keys = {"tapcount"};
  Finger(0, true, 100, 100);
  Frame(0);
  Finger(0, false, 100, 100);
  Frame(50000);
  Frame(50000);
  EXPECT_TRUE(world.Take().empty());
  // Now 110000 microseconds after the release, past the double-tap time of 100000; at 50000 the
  // tap was still held back.
  Frame(60000);
  EXPECT_EQ(Local(world.Take()), (std::vector<std::string>{"13,0@100001 tapcount=1"}));
}

TEST_F(Gestures, AHeldFingerDragsAndAFastReleaseFlicks) {
  world.keys = {"rawposX", "rawdiffX", "rawstartposX", "isflick"};
  Finger(0, true, 100, 100);
  Frame(0);
  Frame(100000);
  EXPECT_TRUE(world.Take().empty());
  Frame(100000);  // held past the drag time without moving
  EXPECT_EQ(Local(world.Take()), (std::vector<std::string>{"13,2@100001 rawposX=100 rawdiffX=0 rawstartposX=100 isflick=-"}));
  Frame(16000);
  EXPECT_TRUE(world.Take().empty());  // no movement, no dragging event
  Finger(0, true, 100 + Px(1), 100);  // an inch in one frame
  Frame(16000);
  const std::string moved = std::to_string(100 + Px(1));
  EXPECT_EQ(Local(world.Take()), (std::vector<std::string>{"13,3@100001 rawposX=" + moved + " rawdiffX=" +
                                                           std::to_string(Px(1)) + " rawstartposX=100 isflick=-"}));
  // Lifts where the finger already was. The inch covered in the previous 16000 microseconds is
  // 62.5 inches per second against a limit of 2, and the end events still carry that last movement
  // as their difference.
  Finger(0, false, 100 + Px(1), 100);
  Frame(16000);
  const std::vector<std::string> got = world.Take();
  const std::string tail = " rawposX=" + moved + " rawdiffX=" + std::to_string(Px(1)) + " rawstartposX=100 isflick=1";
  EXPECT_EQ(got, (std::vector<std::string>{"13,4@100001" + tail, "13,68@100002" + tail, "13,5@100001" + tail,
                                           "13,69@100002" + tail}));
}

TEST_F(Gestures, ASlowReleaseEndsTheDragWithoutAFlick) {
  world.keys = {"isflick"};
  Finger(0, true, 100, 100);
  Frame(0);
  Finger(0, true, 100 + Px(0.5), 100);  // past the drag distance: a drag at once
  Frame(16000);
  // One pixel in half a second is about 0.02 inch per second at 96 dots per inch, far below the
  // flick limit.
  Finger(0, true, 101 + Px(0.5), 100);
  Frame(500000);
  Finger(0, false, 101 + Px(0.5), 100);
  Frame(16000);
  const std::vector<std::string> got = Local(world.Take());
  ASSERT_FALSE(got.empty());
  // The drag end being last proves that no flick followed; dragging events in between are not
  // checked.
  EXPECT_EQ(got.back(), "13,4@100001 isflick=0");
  EXPECT_EQ(got.front(), "13,2@100001 isflick=-");
}

TEST_F(Gestures, FingersMovingApartPinchOutThenIn) {
  world.keys = {"relativescale", "absolutescale", "touch1", "touch2", "rawmidpointX"};
  Finger(1, true, 100, 100);
  Finger(2, true, 200, 100);
  Frame(0);
  // Each finger moves more than the pinch distance of 0.1 inch, so both count as moving.
  const int32_t step = Px(0.15);
  Finger(1, true, 100 - step, 100);
  Finger(2, true, 200 + step, 100);
  Frame(16000);  // past the pinch distance: found after this frame's updates
  Frame(16000);  // the pinch starts
  Finger(1, true, 100 - 2 * step, 100);
  Finger(2, true, 200 + 2 * step, 100);
  Frame(16000);
  Finger(1, true, 100 - step, 100);
  Finger(2, true, 200 + step, 100);
  Frame(16000);
  Finger(2, false, 200 + step, 100);
  Frame(16000);
  std::vector<std::string> pinches;
  // These fingers can also produce one-finger events, so only lines naming both touches are kept.
  for (const std::string& l : Local(world.Take()))
    if (l.find(" touch1=1 touch2=2") != std::string::npos) pinches.push_back(l);
  char out[160], in[160];
  // The scale is measured from the gap when the pinch starts, not when the fingers landed. At 96
  // dots per inch the step is 14, so the gaps are 128 and 156: outwards gives 1.21875 for both
  // scales, and coming back gives 0.820513 relative and 1 absolute.
  const double d0 = 100.0 + 2 * step, d1 = 100.0 + 4 * step;
  std::snprintf(out, sizeof out, "13,8@100001 relativescale=%g absolutescale=%g touch1=1 touch2=2 rawmidpointX=150",
                d1 / d0, d1 / d0);
  std::snprintf(in, sizeof in, "13,7@100001 relativescale=%g absolutescale=1 touch1=1 touch2=2 rawmidpointX=150",
                d0 / d1);
  EXPECT_EQ(pinches, (std::vector<std::string>{
                         "13,6@100001 relativescale=1 absolutescale=1 touch1=1 touch2=2 rawmidpointX=150", out, in,
                         "13,9@100001 relativescale=1 absolutescale=1 touch1=1 touch2=2 rawmidpointX=150"}));
}

TEST_F(Gestures, FingersMovingSideBySideDoNotPinch) {
  Finger(1, true, 100, 100);
  Finger(2, true, 200, 100);
  Frame(0);
  // Both fingers go down the window by equal amounts, so the gap stays at 100 while each travels
  // well past the pinch distance.
  for (int f = 1; f <= 5; ++f) {
    Finger(1, true, 100, 100 + f * Px(0.1));
    Finger(2, true, 200, 100 + f * Px(0.1));
    Frame(16000);
  }
  // Drags are allowed here; just the local pinch start is ruled out. The "@" keeps subtype 6 from
  // matching 64 to 69.
  for (const std::string& l : world.Take()) EXPECT_EQ(l.find("13,6@"), std::string::npos) << l;
}

// Two fingers on a circle round (300, 300), the line between them at `degrees`.
void Pair(double degrees) {
  // Zero degrees puts finger 2 straight below finger 1, and 90 puts it to the right. The radius is
  // fixed, so the gap stays near 200 and the pair turns without pinching.
  const double a = degrees / 57.295776;
  const int32_t dx = static_cast<int32_t>(std::lround(100 * std::sin(a)));
  const int32_t dy = static_cast<int32_t>(std::lround(100 * std::cos(a)));
  IO_State().mouseDown[1][0] = IO_State().mouseDown[2][0] = 1;
  IO_State().deviceX[1] = 300 - dx;
  IO_State().deviceY[1] = 300 - dy;
  IO_State().deviceX[2] = 300 + dx;
  IO_State().deviceY[2] = 300 + dy;
}

TEST_F(Gestures, TurningFingersRotateAcrossTheZeroLineWithoutJumps) {
  world.keys = {"relativeangle", "absoluteangle"};
  // At zero degrees finger 2 reaches y = 400, which the default box excludes.
  world.instances[0].right = world.instances[0].bottom = 1000;
  for (double start : {350.0, 10.0}) {
    // One pass runs from 350 up to 370 and the other from 10 down to -10, a degree per frame, both
    // crossing zero halfway.
    const double dir = start > 180 ? 1 : -1;  // towards and across 0 either way
    int frame = 0;
    for (; frame <= 20; ++frame) {
      Pair(start + dir * frame);
      Frame(20000);
    }
    Finger(1, false, 0, 0);
    Finger(2, false, 0, 0);
    // Both fingers are up for two frames before the log is read, so the end event is in it and the
    // next pass begins with no finger down.
    Frame(20000);
    Frame(20000);
    int starts = 0, ends = 0, rotating = 0;
    double last = 0;
    for (const std::string& l : Local(world.Take())) {
      if (l.rfind("13,10@", 0) == 0) ++starts;
      if (l.rfind("13,12@", 0) == 0) {
        ++ends;
        // 14 is the length of "absoluteangle=", so the scan starts at the number; the relative key
        // is equally long.
        std::sscanf(l.c_str() + l.find("absoluteangle=") + 14, "%lf", &last);
      }
      if (l.rfind("13,11@", 0) != 0) continue;
      ++rotating;
      double rel = 0;
      std::sscanf(l.c_str() + l.find("relativeangle=") + 14, "%lf", &rel);
      // A step is about one degree, plus rounding to whole pixels, worth roughly half a degree at
      // this radius. Failing to wrap at zero would show up as nearly 360.
      EXPECT_LT(std::fabs(rel), 3) << l;
    }
    EXPECT_EQ(starts, 1) << start;
    EXPECT_EQ(ends, 1) << start;
    EXPECT_GT(rotating, 5) << start;
    EXPECT_GT(std::fabs(last), 5) << start;
  }
}

TEST_F(Gestures, NothingHappensWithoutGestureObjects) {
  world.listed.clear();
  Finger(0, true, 100, 100);
  Frame(0);
  // The earlier frame already counted no listeners, and that result holds until shutdown. The tap
  // and long hold below would otherwise give events.
  world.Listen(1, {0, 2});  // too late: the count is taken once
  Finger(0, false, 100, 100);
  Frame(50000);
  Finger(0, true, 100, 100);
  Frame(300000);
  Frame(300000);
  EXPECT_TRUE(world.Take().empty());
}

TEST_F(Gestures, SettersStoreAndGettersReturn) {
  // Times are given in seconds but stored as whole microseconds, so 0.0000015 is cut to 1 and
  // reads back as 0.000001. The distances, speed and angles have exact float forms, so they return
  // unchanged.
  struct Case {
    const char* set;
    const char* get;
    double value, got;
  } cases[] = {
      {"gesture_drag_time", "gesture_get_drag_time", 0.2, 0.2},
      {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.0000015, 0.000001},  // whole microseconds
      {"gesture_rotate_time", "gesture_get_rotate_time", 1, 1},
      {"gesture_drag_distance", "gesture_get_drag_distance", 0.25, 0.25},
      {"gesture_flick_speed", "gesture_get_flick_speed", 3, 3},
      {"gesture_double_tap_distance", "gesture_get_double_tap_distance", 0.5, 0.5},
      {"gesture_pinch_distance", "gesture_get_pinch_distance", 0.125, 0.125},
      {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 30, 30},
      {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", 60, 60},
      {"gesture_rotate_angle", "gesture_get_rotate_angle", 7.5, 7.5},
      {"gesture_tap_count", "gesture_get_tap_count", 0, 0},
  };
  // The defaults must be read before the loop below overwrites them.
  EXPECT_EQ(Num("gesture_get_tap_count", {}), 1);
  EXPECT_EQ(Num("gesture_get_drag_time", {}), 0.16);
  for (const Case& c : cases) {
    EXPECT_EQ(RValue_GetKind(&Call(c.set, {Real(c.value)})), VALUE_UNDEFINED) << c.set;
    EXPECT_DOUBLE_EQ(Num(c.get, {}), c.got) << c.get;
  }
  // Looks at the stored field itself: a setter and getter sharing the same wrong unit would pass
  // the loop but not this.
  EXPECT_EQ(Gestures_Settings().dragTime, 200000);
}

}  // namespace
