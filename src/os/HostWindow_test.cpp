#include "os/HostWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/HostEvents.h"

namespace {

// What the window handed on, one line per call.
std::vector<std::string> g_calls;
void Add(const std::string& s) { g_calls.push_back(s); }

const HostInputSink kRecordingSink = {
    [](int vk, int mods, bool repeat) {
      Add("down " + std::to_string(vk) + " m" + std::to_string(mods) + (repeat ? " r" : ""));
    },
    [](int vk, int mods) { Add("up " + std::to_string(vk) + " m" + std::to_string(mods)); },
    [](int unit) { Add("char " + std::to_string(unit)); },
    [](int b, int x, int y) { Add("bdown " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y)); },
    [](int b, int x, int y) { Add("bup " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y)); },
    [](int x, int y) { Add("move " + std::to_string(x) + "," + std::to_string(y)); },
    [] { Add("wheel up"); },
    [] { Add("wheel down"); },
    [] { Add("activation"); },
    [](int id, int x, int y) { Add("pdown " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y)); },
    [](int id, int x, int y) { Add("pmove " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y)); },
    [](int id, int x, int y) { Add("pup " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y)); },
};

// A window on SDL's offscreen driver: no display server needed, events pushed by hand.
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    g_calls.clear();
    window_ = HostWindow_Create("test", 64, 48, kHostWindowResizable);
    ASSERT_NE(window_, nullptr);
    HostWindow_SetInputSink(window_, &kRecordingSink);
    HostWindow_PumpEvents();  // the driver's own start-up events
    g_calls.clear();
    id_ = SDL_GetWindowID(static_cast<SDL_Window*>(HostWindow_GetNative(window_)));
  }
  void TearDown() override {
    HostWindow_Destroy(window_);
    unsetenv("SDL_VIDEODRIVER");
  }

  void Key(bool down, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
    hostevents::Key(id_, down, sc, mod, repeat);
  }
  void Button(bool down, Uint8 button, int x, int y) { hostevents::Button(id_, down, button, x, y); }
  void Window(Uint8 event) { hostevents::Window(id_, event); }
  std::vector<std::string> Pump() {
    HostWindow_PumpEvents();
    std::vector<std::string> out;
    out.swap(g_calls);
    return out;
  }

  HostWindow* window_ = nullptr;
  Uint32 id_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(HostWindowTest, KeysReachTheInputLayerAsVirtualKeys) {
  Key(true, SDL_SCANCODE_A);
  Key(true, SDL_SCANCODE_A, 0, true);
  Key(false, SDL_SCANCODE_A);
  // Alt and Control report their side codes after the shared ones; Shift only the shared one.
  Key(true, SDL_SCANCODE_RALT, KMOD_RALT);
  Key(false, SDL_SCANCODE_RALT);
  Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  Key(true, SDL_SCANCODE_RCTRL, KMOD_CTRL);
  Key(true, SDL_SCANCODE_LALT, KMOD_LALT);
  Key(true, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT);
  EXPECT_EQ(Pump(), (Lines{"down 65 m0", "down 65 m0 r", "up 65 m0", "down 18 m2", "down 165 m2", "up 18 m0",
                           "up 165 m0", "down 17 m4", "down 162 m4", "down 17 m4", "down 163 m4", "down 18 m2",
                           "down 164 m2", "down 16 m1"}));
  EXPECT_TRUE(HostWindow_PhysicalKeyDown(window_, 161));
  EXPECT_FALSE(HostWindow_PhysicalKeyDown(window_, 160));
  // Keys that type a control character give it too, repeats included.
  Key(true, SDL_SCANCODE_BACKSPACE, 0, true);
  Key(true, SDL_SCANCODE_RETURN);
  EXPECT_EQ(Pump(), (Lines{"down 8 m0 r", "char 8", "down 13 m0", "char 13"}));
}

TEST_F(HostWindowTest, ScancodeTable) {
  const std::pair<int, int> cases[] = {
      {SDL_SCANCODE_Z, 90},       {SDL_SCANCODE_0, 48},        {SDL_SCANCODE_9, 57},        {SDL_SCANCODE_F1, 112},
      {SDL_SCANCODE_F12, 123},    {SDL_SCANCODE_F13, 124},     {SDL_SCANCODE_ESCAPE, 27},   {SDL_SCANCODE_SPACE, 32},
      {SDL_SCANCODE_PAGEUP, 33},  {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},      {SDL_SCANCODE_HOME, 36},
      {SDL_SCANCODE_LEFT, 37},    {SDL_SCANCODE_UP, 38},       {SDL_SCANCODE_RIGHT, 39},    {SDL_SCANCODE_DOWN, 40},
      {SDL_SCANCODE_INSERT, 45},  {SDL_SCANCODE_DELETE, 46},   {SDL_SCANCODE_TAB, 9},       {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_MINUS, 109},
      {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_GRAVE, 192},
      {SDL_SCANCODE_LGUI, 91},    {SDL_SCANCODE_CAPSLOCK, 20}, {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& [sc, vk] : cases) EXPECT_EQ(HostWindow_VirtualKeyOf(sc, true), vk) << "scancode " << sc;
  EXPECT_EQ(HostWindow_VirtualKeyOf(SDL_SCANCODE_KP_4, true), 100);
  EXPECT_EQ(HostWindow_VirtualKeyOf(SDL_SCANCODE_KP_PERIOD, true), 110);
  // Without Num Lock the keypad is the navigation block.
  EXPECT_EQ(HostWindow_VirtualKeyOf(SDL_SCANCODE_KP_4, false), 37);
  EXPECT_EQ(HostWindow_VirtualKeyOf(SDL_SCANCODE_KP_0, false), 45);
}

TEST_F(HostWindowTest, TextBecomesUtf16Units) {
  hostevents::Text(id_, "a\xC3\xA9\xF0\x9F\x98\x80\xFF");
  EXPECT_EQ(Pump(), (Lines{"char 97", "char 233", "char 55357", "char 56832", "char 65533"}));
}

TEST_F(HostWindowTest, ButtonsHoldTheCaptureUntilTheLastRelease) {
  Button(true, SDL_BUTTON_LEFT, 3, 4);
  Button(true, SDL_BUTTON_RIGHT, 5, 6);
  Button(false, SDL_BUTTON_LEFT, 7, 8);
  EXPECT_EQ(Pump(), (Lines{"bdown 1 3,4", "bdown 2 5,6", "bup 1 7,8"}));
  EXPECT_EQ(HostWindow_CaptureCount(window_), 1);
  Button(false, SDL_BUTTON_RIGHT, 0, 0);
  Button(true, SDL_BUTTON_MIDDLE, 1, 1);
  Button(true, SDL_BUTTON_X1, 1, 1);
  Button(true, SDL_BUTTON_X2, 1, 1);
  EXPECT_EQ(Pump(), (Lines{"bup 2 0,0", "bdown 3 1,1", "bdown 4 1,1", "bdown 5 1,1"}));
  EXPECT_EQ(HostWindow_CaptureCount(window_), 3);
  for (int y : {2, 0, -1}) hostevents::Wheel(id_, y);
  hostevents::Move(id_, 10, -2);
  EXPECT_EQ(Pump(), (Lines{"wheel up", "wheel down", "move 10,-2"}));
}

TEST_F(HostWindowTest, FingersBecomePointersInClientPixels) {
  SDL_Event e{};
  e.tfinger.windowID = id_;
  e.tfinger.fingerId = 3;
  const struct {
    Uint32 type;
    float x, y;
  } steps[] = {{SDL_FINGERDOWN, 0.5f, 0.5f}, {SDL_FINGERMOTION, 0.25f, 0.0f}, {SDL_FINGERUP, 1.0f, 1.0f}};
  for (const auto& st : steps) {
    e.type = st.type;
    e.tfinger.x = st.x;
    e.tfinger.y = st.y;
    SDL_PushEvent(&e);
  }
  EXPECT_EQ(Pump(), (Lines{"pdown 3 32,24", "pmove 3 16,0", "pup 3 64,48"}));
}

int g_closes = 0, g_toggles = 0, g_resizes = 0, g_deactivations = 0;
int g_lastWidth = 0;

TEST_F(HostWindowTest, WindowEventsReachTheHandlers) {
  g_closes = g_toggles = g_resizes = g_deactivations = 0;
  HostWindowHandlers h;
  h.close = [] { ++g_closes; };
  h.toggleFullscreen = [] { ++g_toggles; };
  h.resized = [](int w, int) {
    ++g_resizes;
    g_lastWidth = w;
  };
  h.deactivated = [] { ++g_deactivations; };
  HostWindow_SetHandlers(window_, h);
  Window(SDL_WINDOWEVENT_CLOSE);
  HostWindow_PostQuit();
  // Alt+F4 closes and is not a key; Alt+Enter toggles once, not on repeats, and is a key.
  Key(true, SDL_SCANCODE_F4, KMOD_LALT);
  Key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
  Key(true, SDL_SCANCODE_RETURN, KMOD_LALT, true);
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(Pump(), (Lines{"down 13 m2", "down 13 m2 r", "activation"}));
  EXPECT_EQ(g_closes, 3);
  EXPECT_EQ(g_toggles, 1);
  EXPECT_EQ(g_deactivations, 1);
  // Alt+Enter while the game option is off does nothing.
  HostWindow_SetAltEnterAllowed(window_, false);
  Key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
  Pump();
  EXPECT_EQ(g_toggles, 1);
  SDL_SetWindowSize(static_cast<SDL_Window*>(HostWindow_GetNative(window_)), 100, 80);
  Pump();
  EXPECT_GE(g_resizes, 1);
  EXPECT_EQ(g_lastWidth, 100);
  int w = 0, hgt = 0;
  HostWindow_GetClientSize(window_, &w, &hgt);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(hgt, 80);
}

TEST(HostWindowFit, SizeFitsTheScreen) {
  struct Case {
    int w, h, screenW, usableH;
    bool keep;
    int outW, outH;
  } cases[] = {
      {4000, 3000, 1920, 1040, true, 1386, 1040},  // narrowed to 1920 x 1440, then to the usable height
      {4000, 3000, 1920, 1040, false, 1920, 1040},
      {800, 600, 1920, 1040, true, 800, 600},
      {1000, 2000, 1920, 1040, true, 520, 1040},
  };
  for (const Case& c : cases) {
    int w = c.w, h = c.h;
    HostWindow_FitSize(&w, &h, c.screenW, c.usableH, c.keep);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

}  // namespace
