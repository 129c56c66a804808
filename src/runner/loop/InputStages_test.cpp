#include "runner/loop/InputStages.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "input/Gestures.h"
#include "input/IO.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "os/HostWindow.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "testing/HostEvents.h"

namespace InputStages_test {

using objtest::Log;
using objtest::World;
using Lines = std::vector<std::string>;

namespace {

OBJTEST_EVENT(ev_press_a)
OBJTEST_EVENT(ev_any_key)
OBJTEST_EVENT(ev_left_pressed)
OBJTEST_EVENT(ev_glob_left_pressed)
OBJTEST_EVENT(ev_enter)

// The any-key event makes a new instance of object 0 the first time it runs.
bool g_spawn = false;
void ev_spawning_any_key(CInstance* self, CInstance*) {
  Log().push_back("spawn_any:" + std::to_string(self->m_id));
  if (g_spawn) {
    g_spawn = false;
    Instance_Create(0, 0, 0);
  }
}

// Instances left of x = 10 are under a point there.
bool LeftOfTen(CInstance* i, float x, float, bool precise) { return precise && x < 10 && i->m_x < 10; }
bool Shows() { return true; }

struct Stages : World {
  Stages() {
    Event("ev_press_a", ev_press_a);
    Event("ev_any_key", ev_any_key);
    Event("ev_spawning_any_key", ev_spawning_any_key);
    Event("ev_left_pressed", ev_left_pressed);
    Event("ev_glob_left_pressed", ev_glob_left_pressed);
    Event("ev_enter", ev_enter);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_keys");
    Object(1, "obj_mouse");
    On(0, EVENT_KEYPRESS, 65, "ev_press_a");
    On(0, EVENT_KEYBOARD, 1, "ev_spawning_any_key");
    On(1, EVENT_MOUSE, 4, "ev_left_pressed");
    On(1, EVENT_MOUSE, 53, "ev_glob_left_pressed");
    On(1, EVENT_MOUSE, 10, "ev_enter");
    Load();
    IO_Init(nullptr, nullptr, nullptr);
    InputStages_SetPointTest(LeftOfTen);
    InputStages_SetWindowVisibleQuery(Shows);
  }
  ~Stages() {
    InputStages_SetPointTest(nullptr);
    InputStages_SetWindowVisibleQuery(nullptr);
    IO_Shutdown();
  }
  Lines Take() {
    Lines out;
    out.swap(Log());
    return out;
  }
};

}  // namespace

TEST(InputStages, TheFrameStepRaisesKeyboardEvents) {
  Stages w;
  w.Make(0);
  InputStages_Run(GameStage::Input);
  IO_OnKeyDown(65, 0, false);
  g_spawn = true;
  EXPECT_TRUE(InputStages_Run(GameStage::Input));
  EXPECT_TRUE(InputStages_Run(GameStage::Keyboard));
  // The instance made by the any-key event waits for the next dispatch.
  EXPECT_EQ(w.Take(), (Lines{"ev_press_a:100001", "spawn_any:100001"}));
  w.UpdateLists();
  InputStages_Run(GameStage::Input);  // A still held
  InputStages_Run(GameStage::Keyboard);
  EXPECT_EQ(w.Take(), (Lines{"spawn_any:100001", "spawn_any:100002"}));
  EXPECT_FALSE(InputStages_Run(GameStage::Step));
}

TEST(InputStages, MouseEventsGoToTheInstanceUnderTheCursor) {
  Stages w;
  w.Make(1, 5, 0);
  w.Make(1, 50, 0);
  InputStages_Run(GameStage::Input);
  // The corner maps to the room's corner whatever display size an earlier suite left.
  IO_OnMouseMove(0, 0);
  IO_OnMouseButtonDown(1, 0, 0);
  InputStages_Run(GameStage::Input);
  InputStages_Run(GameStage::Mouse);
  EXPECT_EQ(w.Take(), (Lines{"ev_left_pressed:100001", "ev_glob_left_pressed:100001", "ev_glob_left_pressed:100002",
                             "ev_enter:100001"}));
  // Without a window that shows, no mouse events.
  InputStages_SetWindowVisibleQuery(nullptr);
  IO_OnMouseButtonUp(1, 0, 0);
  IO_OnMouseButtonDown(1, 0, 0);
  InputStages_Run(GameStage::Input);
  InputStages_Run(GameStage::Mouse);
  EXPECT_TRUE(w.Take().empty());
}

// From a host event to the instance's event: a key pushed to the window on the offscreen
// driver, pumped between frames, raised by the next frame step.
TEST(InputStages, AHostKeyEventReachesTheInstance) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Stages w;
  w.Make(0);
  HostWindow* window = HostWindow_Create("keys", 32, 32, kHostWindowHidden);
  ASSERT_NE(window, nullptr);
  HostWindow_PumpEvents();
  IO_Init(window, nullptr, nullptr);
  InputStages_Run(GameStage::Input);
  hostevents::Key(SDL_GetWindowID(static_cast<SDL_Window*>(HostWindow_GetNative(window))), true, SDL_SCANCODE_A);
  HostWindow_PumpEvents();
  InputStages_Run(GameStage::Input);
  InputStages_Run(GameStage::Keyboard);
  EXPECT_EQ(w.Take(), (Lines{"ev_press_a:100001", "spawn_any:100001"}));
  IO_Shutdown();
  HostWindow_Destroy(window);
  unsetenv("SDL_VIDEODRIVER");
}

// The window's mouse lock and mouse queries read the input layer once the runner links it.
TEST(InputStages, TheWindowsMouseLockDrivesTheInputLock) {
  IO_Init(nullptr, nullptr, nullptr);
  Runner_LinkGraphics();
  Window_SetMouseLocked(true);
  EXPECT_EQ(IO_State().mouseLocked, 1);
  EXPECT_EQ(IO_State().mouseLockSkipFrames, 10);
  IO_State().deviceX[0] = 17;
  EXPECT_EQ(Window_GetMouseX(), 17);
  Window_SetMouseLocked(false);
  EXPECT_EQ(IO_State().mouseLocked, 0);
  View_SetMappingHooks({});
  Window_SetInputHooks({});
  IO_Shutdown();
}

namespace {

OBJTEST_EVENT(ev_glob_tap)
int64_t g_gestureNow = 0;

// The tap handler logs the event's tap count from event_data.
void ev_tap(CInstance* self, CInstance*) {
  RValue key;
  RValue_SetString(&key, "tapcount");
  double count = -1;
  {
    DsMutexScope lock;
    if (CDS_Map* map = DsMap_Get(Gestures_GetEventData()))
      if (const DsMapEntry* e = map->Find(&key)) count = e->m_value.m_real;
  }
  RValue_Destroy(&key);
  Log().push_back("tap:" + std::to_string(self->m_id) + " count " + std::to_string(static_cast<int>(count)));
}

}  // namespace

// Gestures run only for data files newer than version 1.
struct GestureStages : World {
  GestureStages() : saved(Header().majorVersion) {
    Header().majorVersion = 2;
    Event("ev_tap", ev_tap);
    Event("ev_glob_tap", ev_glob_tap);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_touch");
    On(0, kEventGesture, 0, "ev_tap");
    On(0, kEventGesture, 64, "ev_glob_tap");
    Load();
    IO_Init(nullptr, nullptr, nullptr);
    InputStages_SetPointTest(LeftOfTen);
    InputStages_SetWindowVisibleQuery(Shows);
    Gestures_SetClock([] { return g_gestureNow; });
    // No room's view to map through: a tap's window point is its room point, whatever display an
    // earlier game of the process left its size to.
    View_SetMappingHooks({});
  }
  ~GestureStages() {
    Gestures_Shutdown();
    Gestures_SetClock(nullptr);
    InputStages_SetPointTest(nullptr);
    InputStages_SetWindowVisibleQuery(nullptr);
    IO_Shutdown();
    Header().majorVersion = saved;
  }
  static GameHeaderRecord& Header() { return const_cast<LoadedGameData&>(DataFile_Game()).header; }
  decltype(GameHeaderRecord::majorVersion) saved;
};

TEST(InputStages, ATapReachesTheInstanceUnderItAndTheGlobalListeners) {
  GestureStages w;
  w.Make(0, 5, 0);
  w.Make(0, 50, 0);
  g_gestureNow = 1000000;
  InputStages_Run(GameStage::Input);
  IO_OnMouseMove(3, 3);
  IO_OnMouseButtonDown(1, 3, 3);
  InputStages_Run(GameStage::Input);
  InputStages_Run(GameStage::Mouse);
  g_gestureNow += 50000;
  IO_OnMouseButtonUp(1, 3, 3);
  InputStages_Run(GameStage::Input);
  InputStages_Run(GameStage::Mouse);
  Lines got;
  got.swap(Log());
  EXPECT_EQ(got, (Lines{"tap:100001 count 1", "ev_glob_tap:100001", "ev_glob_tap:100002"}));
  EXPECT_EQ(Gestures_GetEventData(), -1);
}

}  // namespace InputStages_test
