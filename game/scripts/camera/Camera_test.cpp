// The game camera through the real runner on a 1920 x 1080 display: the sizing of the window,
// port, surface and view, the room lifecycle, the control operations, the per-frame update as
// the engine camera's begin script (counted frames), the view tests and the conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scripts/camera/CameraTestSupport.h"
#include "game/scripts/foundation/enums.h"
#include "game/testing/Pictures.h"
#include "graphics/surface/Surface.h"

namespace {

using camera_testing::CameraGame;
using kfl::Value;
namespace CameraState = kfl::enums::CameraState;

TEST(CameraSizing, FullscreenAndWindowedOnTheDisplay) {
  struct Case {
    bool fullscreen;
    double window_w, window_h;
  };
  const Case cases[] = {
      {true, 1920, 1080},
      {false, 1440, 810},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullscreen ? "fullscreen" : "windowed");
    CameraGame g;
    g.StartLevel(c.fullscreen);
    // The window takes a new size or mode when the runner's mode change lands, ten frames on;
    // the sizing that follows reads it back.
    ASSERT_TRUE(g.game.Step(11));
    EXPECT_EQ(g.B("window_get_width"), c.window_w);
    EXPECT_EQ(g.B("window_get_height"), c.window_h);
    g.Call("update_resolution_properties");
    const Value cam = g.s.Member(g.camera, "cam");
    EXPECT_EQ(g.B("view_get_wport", {0.0}), c.window_w);
    EXPECT_EQ(g.B("view_get_hport", {0.0}), c.window_h);
    EXPECT_EQ(g.B("view_get_xport", {0.0}), 0);
    EXPECT_EQ(g.B("view_get_yport", {0.0}), 0);
    // The view: at most 640 high, the window's aspect ratio, floored.
    EXPECT_EQ(g.B("camera_get_view_width", {cam}), 1137);
    EXPECT_EQ(g.B("camera_get_view_height", {cam}), 640);
    EXPECT_EQ(g.Num("view_size", "x"), 1137);
    EXPECT_EQ(g.Num("view_size", "y"), 640);
    EXPECT_DOUBLE_EQ(g.Num("aspect_ratio"), c.window_w / c.window_h);
    // The boot room (1280 x 720) is less than 4 views in either direction.
    EXPECT_DOUBLE_EQ(g.Num("zoom_min"), std::min(1280.0 / 1137, 720.0 / 640));
    EXPECT_EQ(kfl::truthy(g.s.Builtin("window_get_fullscreen")), c.fullscreen);
    if (!c.fullscreen) {
      // Centred: without a window, on the position window_get_x and window_get_y read.
      EXPECT_EQ(g.B("window_get_x"), 240);
      EXPECT_EQ(g.B("window_get_y"), 135);
    }
    ASSERT_TRUE(g.game.Step(1));
    const std::string debug = kfl::text(g.Call("get_debug_text"));
    const std::string size = std::to_string(int(c.window_w)) + " x " + std::to_string(int(c.window_h)) + " (1.78)";
    for (const char* line : {"\nApp. surf. size: ", "\nWindow size: ", "\nViewport size: "})
      EXPECT_NE(debug.find(line + size), std::string::npos) << line << "\n" << debug;
    EXPECT_NE(debug.find("\nView size: 1137 x 640 (1.78)"), std::string::npos) << debug;
    EXPECT_NE(debug.find("\nDisplay size: 1920 x 1080 (1.78)"), std::string::npos) << debug;
    EXPECT_NE(debug.find(c.fullscreen ? "\nIs fullscreen: TRUE" : "\nIs fullscreen: FALSE"), std::string::npos)
        << debug;
  }
}

TEST(CameraSizing, FullscreenSizesFromTheDisplayAtOnce) {
  CameraGame g;
  g.StartLevel(true);
  // Before the window has switched: port and surface already the display's.
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 1920);
  EXPECT_EQ(g.B("view_get_hport", {0.0}), 1080);
  EXPECT_DOUBLE_EQ(g.Num("aspect_ratio"), 1920.0 / 1080);
  EXPECT_EQ(g.Num("view_size", "x"), 1137);
}

TEST(CameraRooms, RoomStartPutsOneFreshCameraOnItsSlotAlone) {
  CameraGame g;
  const Value before = g.s.Builtin("view_get_camera", {0.0});
  g.StartLevel();
  const Value cam = g.s.Member(g.camera, "cam");
  EXPECT_NE(kfl::real(cam), -1);
  EXPECT_EQ(g.B("view_get_camera", {0.0}), kfl::real(cam));
  for (double i = 1; i < 8; ++i) {
    EXPECT_EQ(g.B("view_get_camera", {i}), -1) << "slot " << i;
    EXPECT_FALSE(kfl::truthy(g.s.Builtin("view_get_visible", {i}))) << "slot " << i;
  }
  EXPECT_EQ(g.Real("count_active_viewports"), 1);
  // The room's own camera on slot 0 is gone.
  ASSERT_NE(kfl::real(before), -1);
  EXPECT_NE(kfl::real(before), kfl::real(cam));
  EXPECT_EQ(g.B("camera_get_view_width", {before}), -1);
  // A second room start replaces the camera.
  g.Call("room_start");
  EXPECT_EQ(g.B("camera_get_view_width", {cam}), -1);
  EXPECT_EQ(g.Real("count_active_viewports"), 1);
}

TEST(CameraRooms, RoomEndDestroysTheCameraOnceAndAlwaysClearsTheSlot) {
  CameraGame g;
  g.StartLevel();
  const Value cam = g.s.Member(g.camera, "cam");
  g.Call("room_end");
  EXPECT_EQ(g.Num("cam"), -1);
  EXPECT_EQ(g.B("view_get_camera", {0.0}), -1);
  EXPECT_EQ(g.B("camera_get_view_width", {cam}), -1);
  EXPECT_EQ(g.Real("count_active_viewports"), 0);
  // Again with cam -1: nothing to destroy, the slot cleared all the same.
  g.s.Builtin("view_set_camera", {0.0, cam});
  g.Call("room_end");
  EXPECT_EQ(g.Num("cam"), -1);
  EXPECT_EQ(g.B("view_get_camera", {0.0}), -1);
  g.Call("room_start");
  EXPECT_EQ(g.Real("count_active_viewports"), 1);
}

TEST(CameraRooms, SetFullscreenSwitchesOnceAndSizesTenFramesLater) {
  CameraGame g;
  g.StartLevel(false);
  ASSERT_TRUE(g.game.Step(11));
  g.Call("update_resolution_properties");
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 1440);
  EXPECT_TRUE(kfl::truthy(g.Call("set_fullscreen")));
  ASSERT_TRUE(g.game.Step(5));
  // Again while fullscreen: nothing switched, nothing scheduled.
  EXPECT_TRUE(kfl::truthy(g.Call("set_fullscreen", {true})));
  ASSERT_TRUE(g.game.Step(4));
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 1440);
  ASSERT_TRUE(g.game.Step(2));
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 1920);
  EXPECT_EQ(g.B("view_get_hport", {0.0}), 1080);
  g.s.Builtin("view_set_wport", {0.0, 100.0});
  ASSERT_TRUE(g.game.Step(10));
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 100);
  // And back: windowed, sized ten frames later.
  EXPECT_FALSE(kfl::truthy(g.Call("set_fullscreen", {false})));
  ASSERT_TRUE(g.game.Step(11));
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 1440);
}

TEST(CameraControls, DirectionPitchAndZoomTables) {
  CameraGame g;
  struct Direction {
    double direction;
    bool normalise;
    double want;
  };
  const Direction directions[] = {{0, true, 0},      {359.6, true, 360}, {-90, true, 270},
                                  {-360, true, 360}, {450, true, 90},    {-90, false, -90}};
  for (const Direction& c : directions) {
    g.Set("direction", c.direction);
    EXPECT_EQ(g.Real("get_direction", {c.normalise}), c.want) << c.direction << " " << c.normalise;
  }
  struct Pitch {
    double range, p, want;
  };
  const Pitch pitches[] = {{20, 100, 55}, {20, 0, 35}, {0, 100, 45.5}, {0, 0, 44.5}, {200, 100, 89.5}, {200, -5, 0.5}};
  for (const Pitch& c : pitches) {
    g.Set("pitch_range", c.range);
    g.Call("set_pitch", {c.p});
    EXPECT_DOUBLE_EQ(g.Num("pitch"), c.want) << "range " << c.range << " pitch " << c.p;
  }
  struct Zoom {
    double from, step, want;
  };
  const Zoom zooms[] = {{1, 0.1, 1}, {1, 0.25, 1.25}, {1, 10, 4}, {1, -10, 1}, {2, -0.3, 1.5}};
  for (const Zoom& c : zooms) {
    g.Set("zoom", c.from);
    g.Call("increment_zoom", {c.step});
    EXPECT_DOUBLE_EQ(g.Num("zoom"), c.want) << c.from << " + " << c.step;
  }
  // zoom_max wins when the limits cross.
  g.Set("zoom_min", 5.0);
  g.Call("increment_zoom", {0.0});
  EXPECT_EQ(g.Num("zoom"), 4);
  g.Set("direction", 10.0);
  g.Set("pitch", 40.0);
  g.Call("set_camera_orientation", {g.Vec2(-5, 15)});
  EXPECT_EQ(g.Num("direction"), 15);
  EXPECT_EQ(g.Num("pitch"), 25);
}

TEST(CameraControls, ShakeAutoRotateAndPunch) {
  CameraGame g;
  g.Call("shake_start", {1.0});
  EXPECT_EQ(g.Num("shake_mag"), 2);
  EXPECT_EQ(g.Num("shake_time"), 5);
  g.Call("shake_start", {500.0, 60.0});
  EXPECT_EQ(g.Num("shake_mag"), 100);
  EXPECT_EQ(g.Num("shake_time"), 60);
  EXPECT_DOUBLE_EQ(g.Num("shake_fade"), 0.3);
  g.Call("shake_stop");
  EXPECT_EQ(g.Num("shake_mag"), 0);
  EXPECT_EQ(g.Num("shake_time"), 0);
  // set_shake toggles without an argument.
  EXPECT_FALSE(kfl::truthy(g.Call("set_shake")));
  g.Call("shake_start", {30.0, 5.0});
  EXPECT_EQ(g.Num("shake_mag"), 0);
  EXPECT_TRUE(kfl::truthy(g.Call("set_shake")));
  EXPECT_FALSE(kfl::truthy(g.Call("set_shake", {false})));
  EXPECT_TRUE(kfl::truthy(g.Call("set_shake", {true})));
  // A boolean toggles, a real sets.
  g.Call("set_auto_rotate");
  EXPECT_TRUE(kfl::truthy(g.s.Member(g.camera, "auto_rotate")));
  g.Call("set_auto_rotate", {true});
  EXPECT_FALSE(kfl::truthy(g.s.Member(g.camera, "auto_rotate")));
  g.Call("set_auto_rotate", {1.0});
  EXPECT_EQ(g.Num("auto_rotate"), 1);
  // punch at zoom_to 2: 5 units from where the camera was.
  g.Set("zoom_to", 2.0);
  const double x0 = g.Num("position", "x"), y0 = g.Num("position", "y");
  g.Call("punch");
  EXPECT_NEAR(std::hypot(g.Num("position", "x") - x0, g.Num("position", "y") - y0), 5, 1e-5);
  // In the lengthdir convention, not gated by the shake setting (off here).
  struct Push {
    double direction, dx, dy;
  };
  const Push pushes[] = {{0, 5, 0}, {90, 0, -5}, {180, -5, 0}, {270, 0, 5}};
  for (const Push& c : pushes) {
    const double x = g.Num("position", "x"), y = g.Num("position", "y");
    g.Call("punch", {10.0, c.direction});
    EXPECT_NEAR(g.Num("position", "x") - x, c.dx, 1e-5) << c.direction;
    EXPECT_NEAR(g.Num("position", "y") - y, c.dy, 1e-5) << c.direction;
  }
}

TEST(CameraControls, TargetsAndStates) {
  CameraGame g;
  auto target = [&](const char* field) { return g.Num("target", field); };
  auto target_at = [&] {
    Value p = g.s.Member(g.s.Member(g.camera, "target"), "position");
    return std::to_string(kfl::real(g.s.Member(p, "x"))) + "," + std::to_string(kfl::real(g.s.Member(p, "y")));
  };
  EXPECT_EQ(g.Num("state"), CameraState::NO_TARGET);
  // A vector is shared, not copied: moving it moves the target, and coordinates go into it.
  Value v = g.Vec2(100, 50);
  g.Call("set_target", {v});
  EXPECT_EQ(g.Num("state"), CameraState::FOLLOW);
  EXPECT_EQ(target("instance"), -4);
  g.s.SetMember(v, "x", 7.0);
  EXPECT_EQ(target_at(), "7.000000,50.000000");
  g.Call("set_target_coordinates", {8.0, 9.0});
  EXPECT_EQ(kfl::real(g.s.Member(v, "x")), 8);
  EXPECT_EQ(kfl::real(g.s.Member(v, "y")), 9);
  EXPECT_EQ(g.Num("state"), CameraState::FOLLOW);
  // Held: the camera jumps to the record's position of that moment.
  g.Call("set_target", {g.Vec2(30, 40), false});
  EXPECT_EQ(g.Num("state"), CameraState::HOLD);
  EXPECT_EQ(g.Num("position", "x"), 30);
  EXPECT_EQ(g.Num("position", "y"), 40);
  // An instance, then an object index.
  const Value id = g.s.Builtin("instance_find", {95.0, 0.0});
  ASSERT_TRUE(kfl::truthy(g.s.Builtin("instance_exists", {id})));
  g.Call("set_target", {id});
  EXPECT_EQ(g.Num("state"), CameraState::FOLLOW);
  EXPECT_EQ(target("instance"), kfl::real(id));
  g.Call("set_target", {95.0, false});
  EXPECT_EQ(g.Num("state"), CameraState::HOLD);
  EXPECT_EQ(target("instance"), 95);
  EXPECT_EQ(g.Num("position", "x"), 30);  // the record's position, not yet the instance's
  // Anything else clears the target.
  struct Cleared {
    const char* what;
    Value target;
  };
  const Cleared cleared[] = {{"noone", -4.0}, {"undefined", kfl::undefined()}, {"no instance", 123456.0}};
  for (const Cleared& c : cleared) {
    g.Call("set_target", {g.Vec2(5, 6)});
    g.Call("set_target", {c.target});
    EXPECT_EQ(g.Num("state"), CameraState::NO_TARGET) << c.what;
    EXPECT_EQ(target("instance"), -4) << c.what;
    EXPECT_EQ(target_at(), "0.000000,0.000000") << c.what;
  }
  // set_target_obj of nothing: the record's position stays.
  g.Call("set_target", {g.Vec2(5, 6)});
  g.Call("set_target_obj", {-4.0});
  EXPECT_EQ(g.Num("state"), CameraState::NO_TARGET);
  EXPECT_EQ(target_at(), "5.000000,6.000000");
  // set_state takes the four states and refuses anything else, keeping the state.
  for (double s : {CameraState::HOLD, CameraState::FOLLOW, CameraState::FREE, CameraState::NO_TARGET}) {
    g.Call("set_state", {s});
    EXPECT_EQ(g.Num("state"), s);
  }
  g.Call("set_state", {CameraState::FREE});
  for (double s : {5.0, -1.0, 1.5}) {
    EXPECT_EQ(g.Error("set_state", {s}), "ERROR Camera.step: Unknown camera state!") << s;
    EXPECT_EQ(g.Num("state"), CameraState::FREE) << s;
  }
  // reset: start values, state and position kept, the eased values left to ease.
  g.Set("zoom", 3.0);
  g.Set("zoom_to", 3.0);
  g.Set("direction", 10.0);
  g.Set("pitch", 50.0);
  g.Call("shake_start", {30.0, 5.0});
  g.Call("reset");
  EXPECT_EQ(g.Num("zoom"), 1);
  EXPECT_EQ(g.Num("zoom_to"), 3);
  EXPECT_EQ(g.Num("direction"), 90);
  EXPECT_EQ(g.Num("pitch"), 45);
  EXPECT_EQ(g.Num("shake_mag"), 0);
  EXPECT_EQ(g.Num("state"), 2);
  EXPECT_EQ(target("instance"), -4);
  EXPECT_EQ(target_at(), "0.000000,0.000000");
  EXPECT_EQ(g.Num("position", "x"), 30);
}

TEST(CameraControls, MoveOnlyInTheFreeState) {
  CameraGame g;
  g.Set("forward", 90.0);
  Value v = g.Vec2(10, 0);
  g.Call("move", {v});
  EXPECT_EQ(g.Num("move_vector", "x"), 0);
  EXPECT_EQ(kfl::real(g.s.Member(v, "x")), 10);
  g.Call("set_state", {2.0});
  g.Call("move", {v});
  // Scaled by 0.33 and turned by 90 degrees (toward -y), in place on the caller's vector.
  EXPECT_NEAR(kfl::real(g.s.Member(v, "x")), 0, 1e-5);
  EXPECT_NEAR(kfl::real(g.s.Member(v, "y")), -3.3, 1e-5);
  EXPECT_NEAR(g.Num("move_vector", "x"), 0, 1e-5);
  EXPECT_NEAR(g.Num("move_vector", "y"), -3.3, 1e-5);
}

TEST(CameraControls, TheTargetRecordsDebugTextAndReset) {
  CameraGame g;
  Value target = g.s.Member(g.camera, "target");
  g.Call("set_target_coordinates", {10.4, 20.6});
  EXPECT_EQ(std::string(kfl::text(g.s.Call(target, "get_debug_text"))), "\nTarget (position): " +
            std::string(kfl::text(g.s.Builtin("string", {g.Vec2(10, 21)}))));
  g.Call("set_target", {95.0});
  EXPECT_EQ(std::string(kfl::text(g.s.Call(target, "get_debug_text"))).rfind("\nTarget (obj_initialize_game): ", 0),
            0u);
  // Each record has method values of its own.
  Value other = g.s.New("CameraTarget", {-4.0, g.Vec2(1, 2)});
  EXPECT_FALSE(kfl::truthy(g.s.Builtin("is_undefined", {g.s.Member(other, "reset")})));
  g.s.Call(other, "reset");
  EXPECT_EQ(kfl::real(g.s.Member(g.s.Member(other, "position"), "x")), 0);
  EXPECT_EQ(g.Num("target", "instance"), 95);
}

TEST(CameraDebugText, LinesInTheirOrder) {
  CameraGame g;
  g.StartLevel();
  g.Set("pitch", 44.6);
  g.Set("direction", -90.0);
  g.Set("zoom", 2.0);
  ASSERT_TRUE(g.game.Step(1));
  g.Set("shake_mag", 1.5);
  // Rounded to thousandths before the text: 2.0004 shows as 2, not 2.00.
  g.Set("xfrom", 2.0004);
  const std::string cam = std::to_string(int(g.Num("cam")));
  auto text = [&] { return std::string(kfl::text(g.Call("get_debug_text"))); };
  const std::string no_target = text();
  const std::vector<std::string> lines = {
      "\nView cam ID: " + cam + ", Cam ID: " + cam + ", Active Viewport: 0",
      "\nNum VPs active/visible: 1",
      "\nPitch: 45",
      "\nDirection: 270",
      "\nCam pos (center): ",
      "\nNo target",
      "\nxfrom, yfrom, zfrom: 2, ",
      "\nxto, yto, zto: 640, 360, 0",
      "\nViewport pos: ",
      "\nIs fullscreen: ",
      "\nRoom size: 1280 x 720",
      "\nView size: 1137 x 640 (1.78)",
      "\nApp. surf. size: ",
      "\nWindow size: ",
      "\nViewport size: 1920 x 1080 (1.78)",
      "\nDisplay size: 1920 x 1080 (1.78)",
      "\nZoom: 2 / 4",
      "\nShake: 1.50",
  };
  ASSERT_EQ(no_target.rfind("\nView cam ID: ", 0), 0u) << no_target;
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = no_target.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << no_target;
    at = found + line.size();
  }
  // With a target, the record's text in the same place.
  g.Call("set_target_coordinates", {3.0, 4.0});
  g.Call("set_state", {0.0});
  const std::string held = text();
  const size_t target = held.find("\nTarget (position): ");
  ASSERT_NE(target, std::string::npos) << held;
  EXPECT_LT(held.find("\nCam pos (center): "), target);
  EXPECT_GT(held.find("\nxfrom, yfrom, zfrom: "), target);
  EXPECT_EQ(held.find("\nNo target"), std::string::npos);
}

// ---------------------------------------------------------------- the per-frame update

// Frames of the runner, each drawing once: the named member after each.
std::vector<double> Frames(CameraGame& g, int n, const char* member, const char* field = nullptr) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(g.game.Step(1));
    out.push_back(field ? g.Num(member, field) : g.Num(member));
  }
  return out;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "frame " << i + 1;
}

TEST(CameraStep, SequencesThroughTheBeginScript) {
  {
    SCOPED_TRACE("follow");
    CameraGame g;
    g.StartLevel();
    g.Call("set_target", {g.Vec2(100, 0)});
    g.s.Call(g.s.Member(g.camera, "position"), "set_components", {0.0, 0.0});
    ExpectNear(Frames(g, 2, "position", "x"), {15, 27.75}, 1e-9);
    EXPECT_EQ(g.Num("position", "y"), 0);
  }
  {
    SCOPED_TRACE("free");
    CameraGame g;
    g.StartLevel();
    g.Call("set_state", {2.0});
    g.s.Call(g.s.Member(g.camera, "move_vector"), "set_components", {10.0, 0.0});
    const double x0 = g.Num("position", "x");
    std::vector<double> x = Frames(g, 3, "position", "x");
    ExpectNear({x[0] - x0, x[1] - x[0], x[2] - x[1]}, {10, 7.5, 5.625}, 1e-9);
  }
  {
    SCOPED_TRACE("zoom");
    CameraGame g;
    g.StartLevel();
    g.Set("zoom", 2.0);
    ExpectNear(Frames(g, 3, "zoom_to"), {1.2, 1.36, 1.488}, 1e-9);
    // The orthographic width follows: the view width over 1.488, made even.
    const Value proj = g.s.Member(g.camera, "proj_mat");
    EXPECT_FLOAT_EQ(static_cast<float>(kfl::real(kfl::at(proj, 0))), 2.0f / 764);
  }
  {
    SCOPED_TRACE("direction");
    CameraGame g;
    g.StartLevel();
    g.Set("direction", 350.0);
    g.Set("dir_to", 10.0);
    ExpectNear(Frames(g, 1, "dir_to"), {78}, 1e-9);
    EXPECT_DOUBLE_EQ(g.Num("forward"), 90 - 78);
  }
  {
    SCOPED_TRACE("shake");
    CameraGame g;
    g.StartLevel();
    g.Call("shake_start", {10.0, 3.0, 0.3});
    std::vector<double> mags, times, offsets;
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(g.game.Step(1));
      mags.push_back(g.Num("shake_mag"));
      times.push_back(g.Num("shake_time"));
      offsets.push_back(std::hypot(g.Num("xto") - g.Num("position", "x"), g.Num("yto") - g.Num("position", "y")));
      // Eye and look-at point move together.
      EXPECT_NEAR(g.Num("xfrom") - g.Num("xto"), 0, 1e-9);
    }
    ExpectNear(mags, {10, 10, 10, 7, 4.9, 3.43}, 1e-9);
    ExpectNear(times, {2, 1, 0, 0, 0, 0}, 0);
    ExpectNear(offsets, {10, 10, 10, 7, 4.9, 3.43}, 1e-4);
  }
}

TEST(CameraStep, TheLookAtTakesItsPointsFlooredToThousandths) {
  struct Case {
    double x, want;
  };
  const Case cases[] = {{12.3456, 12.345}, {-0.0004, -0.001}, {7.0, 7.0}};
  for (const Case& c : cases) {
    CameraGame g;
    g.StartLevel();
    // Yaw 90: the eye lies straight along y from the look-at point, so its x is the point's.
    g.s.Call(g.s.Member(g.camera, "position"), "set_components", {c.x, 0.0});
    ASSERT_TRUE(g.game.Step(1));
    EXPECT_NEAR(g.Num("xfrom"), c.x, 1e-12);  // the member keeps its value
    EXPECT_NEAR(g.Eye()[0], c.want, 2e-5) << c.x;
  }
}

// A look-at point far from the room's origin moving by less than a pixel across thousandths (as
// a camera easing onto a standing pirate does): the view keeps its axes, and its picture of the
// ground moves only by the floored point's move. Eye and look-at point floored apart turned the
// view and moved the whole picture by about a pixel.
TEST(CameraStep, ALookAtPointCrossingThousandthsKeepsTheViewsAxes) {
  CameraGame g;
  g.StartLevel();
  for (auto [eased, goal] : {std::pair{"dir_to", "direction"}, {"pitch_to", "pitch"}, {"zoom_to", "zoom"}})
    g.Set(eased, g.Num(goal));
  std::vector<double> first;
  double first_y = 0;
  for (double y : {976.7994, 976.7999, 976.8003, 976.8008, 976.8017, 976.8046}) {
    g.s.Call(g.s.Member(g.camera, "position"), "set_components", {1137.0, y});
    ASSERT_TRUE(g.game.Step(1));
    const Value v = g.s.Member(g.camera, "view_mat");
    std::vector<double> m;
    for (int i = 0; i < 16; ++i) m.push_back(kfl::real(kfl::at(v, i)));
    if (first.empty()) first = m, first_y = std::floor(y * 1000) * 0.001;
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(m[size_t(i)], first[size_t(i)]) << "y " << y << ", element " << i;
    // The ground's y axis lies along the view's rows 1 (up) and 2 (depth).
    const double moved = std::floor(y * 1000) * 0.001 - first_y;
    EXPECT_NEAR(m[13] - first[13], -moved * m[5], 2e-4) << "y " << y;
    EXPECT_NEAR(m[14] - first[14], -moved * m[6], 2e-4) << "y " << y;
  }
}

TEST(CameraStep, AnUnknownStateThrowsAfterTheTargetRefresh) {
  CameraGame g;
  g.StartLevel();
  const Value id = g.s.Builtin("instance_find", {95.0, 0.0});
  g.s.Builtin("variable_instance_set", {id, containers_testing::S("x"), 300.0});
  g.Call("set_target", {id, false});
  g.Set("state", 7.0);
  const double x = g.Num("position", "x");
  const double dir_to = g.Num("dir_to");
  g.Set("direction", 0.0);
  EXPECT_EQ(g.RunBeginScript(), "ERROR Camera.step: Unknown camera state!");
  EXPECT_EQ(kfl::real(g.s.Member(g.s.Member(g.s.Member(g.camera, "target"), "position"), "x")), 300);
  EXPECT_EQ(g.Num("position", "x"), x);
  EXPECT_EQ(g.Num("dir_to"), dir_to);
  EXPECT_EQ(g.Num("state"), 7);
}

// ---------------------------------------------------------------- view tests and conversions

// The level camera on the switched fullscreen window (1920 x 1080), looking at the room's
// middle without shake after some frames of the begin script.
struct ViewGame : CameraGame {
  ViewGame() {
    StartLevel(true);
    EXPECT_TRUE(game.Step(12));
  }
  std::pair<double, double> Screen(double x, double y, double z) {
    Value p = Call("world_to_screen", {x, y, z});
    return {kfl::real(s.Member(p, "x")), kfl::real(s.Member(p, "y"))};
  }
  std::vector<double> World(double sx, double sy) {
    Value p = Call("screen_to_world", {sx, sy});
    return {kfl::real(s.Member(p, "x")), kfl::real(s.Member(p, "y")), kfl::real(s.Member(p, "z"))};
  }
  bool InView(const std::vector<double>& p) { return kfl::truthy(Call("is_in_view", {p[0], p[1], p[2]})); }
};

TEST(CameraView, TheLookAtPointIsTheWindowCentreAndInView) {
  ViewGame g;
  ASSERT_EQ(g.B("window_get_width"), 1920);
  const double x = g.Num("position", "x"), y = g.Num("position", "y");
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 360);
  auto [sx, sy] = g.Screen(x, y, 0);
  EXPECT_NEAR(sx, 960, 1);
  EXPECT_NEAR(sy, 540, 1);
  EXPECT_TRUE(g.InView({x, y, 0}));
  // The window centre goes back to the eye of the view matrix: the look-at point floored to
  // thousandths, as step built it, and the eye's exact offset from it.
  const std::vector<double> eye = g.Eye(), centre = g.World(960, 540);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], eye[i], 1e-3) << "axis " << i;
  const char* const from[] = {"xfrom", "yfrom", "zfrom"};
  const char* const to[] = {"xto", "yto", "zto"};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(eye[i], std::floor(g.Num(to[i]) * 1000) * 0.001 + g.Num(from[i]) - g.Num(to[i]), 1e-4) << "axis " << i;
}

TEST(CameraView, DepthAndEdgesOfTheViewVolume) {
  ViewGame g;
  const double x = g.Num("position", "x"), y = g.Num("position", "y");
  // The unit vector from the look-at point toward the eye.
  const double ux = g.Num("xfrom") - x, uy = g.Num("yfrom") - y, uz = g.Num("zfrom");
  struct Case {
    const char* what;
    std::vector<double> p;
    bool in;
  };
  auto along = [&](double d) { return std::vector<double>{x - ux * d, y - uy * d, -uz * d}; };
  const Case cases[] = {
      {"5000 beyond", along(5000), true},
      {"5000 before", along(-5000), true},
      {"20000 beyond", along(20000), false},
      {"20000 before", along(-20000), false},
      {"2 px inside the left edge", g.World(2, 540), true},
      {"2 px outside the left edge", g.World(-2, 540), false},
      {"2 px inside the bottom edge", g.World(960, 1078), true},
      {"2 px outside the bottom edge", g.World(960, 1082), false},
      {"2 px outside the right edge", g.World(1922, 540), false},
  };
  for (const Case& c : cases) EXPECT_EQ(g.InView(c.p), c.in) << c.what;
  // 20000 beyond still lands on the middle of the screen.
  auto [sx, sy] = g.Screen(x - ux * 20000, y - uy * 20000, -uz * 20000);
  EXPECT_NEAR(sx, 960, 1);
  EXPECT_NEAR(sy, 540, 1);
}

TEST(CameraView, TheExtendedTestAllowsAMargin) {
  ViewGame g;
  struct Case {
    double sx, sy;
    Value margin;
    double want;
  };
  const Case cases[] = {
      {-128, 0, kfl::undefined(), 1}, {-129, 0, kfl::undefined(), 0}, {-129, 0, 130.0, 1},
      {0, -127, kfl::undefined(), 1}, {1137 + 128, 0, kfl::undefined(), 1}, {1137 + 129, 0, kfl::undefined(), 0},
      {10, 10, 0.0, 1},
  };
  for (const Case& c : cases) {
    const std::vector<double> p = g.World(c.sx, c.sy);
    auto [sx, sy] = g.Screen(p[0], p[1], p[2]);
    ASSERT_NEAR(sx, c.sx, 1e-3);
    ASSERT_NEAR(sy, c.sy, 1e-3);
    std::vector<Value> args = {p[0], p[1], p[2]};
    if (!kfl::is_undefined(c.margin)) args.push_back(c.margin);
    EXPECT_EQ(g.Real("is_in_view_ext", args), c.want) << c.sx << ", " << c.sy;
  }
}

TEST(CameraView, APerspectiveProjection) {
  ViewGame g;
  g.Set("proj_mat", g.s.Builtin("matrix_build_projection_perspective_fov", {60.0, 16.0 / 9, 1.0, 10000.0}));
  const double x = g.Num("position", "x"), y = g.Num("position", "y");
  const double ux = g.Num("xfrom") - x, uy = g.Num("yfrom") - y, uz = g.Num("zfrom");
  // Behind the eye: (-1, -1); in front: the centre for the look-at point.
  auto [bx, by] = g.Screen(x + ux * 5, y + uy * 5, uz * 5);
  EXPECT_EQ(bx, -1);
  EXPECT_EQ(by, -1);
  auto [cx, cy] = g.Screen(x, y, 0);
  EXPECT_NEAR(cx, 960, 1);
  EXPECT_NEAR(cy, 540, 1);
  const std::vector<double> eye = g.Eye();
  for (auto [sx, sy] : {std::pair{0.0, 0.0}, std::pair{1919.0, 300.0}}) {
    const std::vector<double> p = g.World(sx, sy);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], eye[i], 1e-4) << sx << ", " << sy << " axis " << i;
  }
}

void NoWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(result, 0); }

TEST(CameraView, AWindowWithoutArea) {
  ViewGame g;
  // Back to a window, which takes the camera's size when the next mode change lands.
  g.s.Builtin("window_set_fullscreen", {false});
  ASSERT_TRUE(g.game.Step(11));
  g.Call("update_resolution_properties");
  ASSERT_TRUE(g.game.Step(11));
  g.Call("update_resolution_properties");
  ASSERT_EQ(g.B("view_get_wport", {0.0}), 1440);
  camera_testing::StandIn width("window_get_width", NoWidth), height("window_get_height", NoWidth);
  EXPECT_TRUE(kfl::is_undefined(g.Call("screen_to_world", {10.0, 10.0})));
  EXPECT_TRUE(kfl::is_undefined(g.Call("screen_to_world")));
  EXPECT_EQ(g.Error("update_resolution_properties"),
            "ERROR Camera.update_resolution_properties: Viewport dimensions must be greater than zero: 0x0");
  // Nothing after the check: port and view keep their sizes.
  EXPECT_EQ(g.B("view_get_wport", {0.0}), 1440);
  EXPECT_EQ(g.B("view_get_hport", {0.0}), 810);
  EXPECT_EQ(g.Num("view_size", "x"), 1137);
}

// ---------------------------------------------------------------- frame order

// What code of the step phase and of Pre-Draw saw of the camera's matrices, frame by frame.
CameraGame* g_logged = nullptr;
std::string Matrices() {
  return g_logged->s.Show(g_logged->s.Member(g_logged->camera, "view_mat")) + " " +
         g_logged->s.Show(g_logged->s.Member(g_logged->camera, "in_view_mat"));
}
std::vector<std::string>& SeenInStep() {
  static std::vector<std::string> seen;
  return seen;
}
std::vector<std::string>& SeenInPreDraw() {
  static std::vector<std::string> seen;
  return seen;
}
void LogMatrices(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  SeenInStep().push_back(Matrices());
}
// Stands in for the lighting's predraw, which the game controller's Pre-Draw calls every frame.
void LogPreDraw(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&result);
  SeenInPreDraw().push_back(Matrices());
}

TEST(CameraFrames, CodeBeforeTheViewSeesThePreviousFramesMatrices) {
  CameraGame g;
  g_logged = &g;
  SeenInStep().clear();
  SeenInPreDraw().clear();
  if (Function_FindBuiltin("t_camera_log") < 0) Function_Add("t_camera_log", LogMatrices, 0);
  Function_Replace("t_camera_log", LogMatrices);
  if (Function_FindBuiltin("t_camera_log_predraw") < 0) Function_Add("t_camera_log_predraw", LogPreDraw, 0);
  Function_Replace("t_camera_log_predraw", LogPreDraw);
  // The game controller, whose Pre-Draw hands the camera's zoom to the lighting's predraw; the
  // camera it makes gives way to the test's. Its settings scene reads the sound controller the
  // boot makes first.
  g.s.SetGlobal("sound_controller", g.s.Builtin("json_parse", {containers_testing::S("{}")}));
  const Value controller = g.s.Builtin(
      "instance_create_depth", {0.0, 0.0, 0.0, g.s.Builtin("asset_get_index", {containers_testing::S("obj_game_controller")})});
  g.s.SetGlobal("camera", g.camera);
  const Value lighting = g.s.Global("lighting");
  ASSERT_TRUE(kfl::truthy(g.s.Builtin("is_struct", {lighting})));
  const Value predraw = g.s.Member(lighting, "predraw");
  g.s.SetMember(lighting, "predraw",
                g.s.Builtin("method", {Value(), Value(double(Function_FindBuiltin("t_camera_log_predraw")))}));
  g.StartLevel();
  g.Call("set_target", {g.Vec2(100, 0)});
  const Value log = g.s.Builtin("method", {Value(), Value(double(Function_FindBuiltin("t_camera_log")))});
  const Value source = g.s.Builtin("time_source_create", {0.0, 1.0, 1.0, log, g.s.Builtin("array_create", {0.0}), -1.0});
  g.s.Builtin("time_source_start", {source});
  std::vector<std::string> after;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(g.game.Step(1));
    after.push_back(Matrices());
  }
  for (const auto* seen : {&SeenInStep(), &SeenInPreDraw()}) {
    const char* phase = seen == &SeenInStep() ? "step" : "pre-draw";
    ASSERT_GE(seen->size(), 4u) << phase;
    const size_t first = seen->size() - 4;
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ((*seen)[first + i], after[i - 1]) << phase << ", frame " << i + 1;
  }
  for (size_t i = 1; i < 4; ++i) EXPECT_NE(after[i], after[i - 1]) << "frame " << i + 1;  // the camera moves every frame
  g.s.SetMember(lighting, "predraw", predraw);
  g.s.Builtin("instance_destroy", {controller});
  g.s.Builtin("time_source_destroy", {source});
  g_logged = nullptr;
}

TEST(CameraFrames, TheCombinedMatrixIsViewTimesProjectionUnderTheIdentityWorld) {
  CameraGame g;
  g.StartLevel();
  g.Set("direction", 30.0);
  ASSERT_TRUE(g.game.Step(3));
  const Value product = g.s.Builtin("matrix_multiply", {g.s.Member(g.camera, "view_mat"), g.s.Member(g.camera, "proj_mat")});
  const Value combined = g.s.Member(g.camera, "in_view_mat");
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(kfl::real(kfl::at(combined, i)), kfl::real(kfl::at(product, i))) << i;
  EXPECT_EQ(g.s.Show(g.s.Builtin("matrix_get", {2.0})), g.s.Show(g.s.Builtin("matrix_build_identity")));
}

// ---------------------------------------------------------------- the picture

// Markers drawn on the ground through the camera into the application surface on the OpenGL
// device, read back: each shows where world_to_screen says, the projection's flipped height
// in force (a marker farther along +y of the world, toward the eye at yaw 90, lies lower).
TEST(CameraPicture, MarkersShowWhereWorldToScreenSays) {
  CameraGame g({"-realgraphics"});
  g.StartLevel(true);
  g.Set("direction", 60.0);
  g.Set("dir_to", 60.0);
  ASSERT_TRUE(g.game.Step(12));
  const Value app = Surface_GetApplicationSurface();
  const int w = kfl::to_int(g.s.Builtin("surface_get_width", {app}));
  const int h = kfl::to_int(g.s.Builtin("surface_get_height", {app}));
  ASSERT_EQ(w, 1920);
  ASSERT_EQ(h, 1080);
  ASSERT_EQ(g.B("window_get_width"), w);
  ASSERT_EQ(g.B("window_get_height"), h);
  // The projection the last step built has its height negated.
  EXPECT_LT(kfl::real(kfl::at(g.s.Member(g.camera, "proj_mat"), 5)), 0);
  const double x = g.Num("position", "x"), y = g.Num("position", "y");
  struct Case {
    double dx, dy;
  };
  const Case cases[] = {{0, 0}, {200, 0}, {0, 150}, {-300, -120}, {450, 200}};
  std::vector<double> screen_y;
  for (const Case& c : cases) {
    const double px = x + c.dx, py = y + c.dy;
    g.s.Builtin("surface_set_target", {app});
    g.s.Builtin("draw_clear_alpha", {0.0, 1.0});
    g.s.Builtin("camera_apply", {g.s.Member(g.camera, "cam")});
    g.s.Builtin("draw_set_colour", {16777215.0});
    // A square on the ground centred on the point exactly (a filled rectangle reaches one
    // unit past its far corner).
    g.s.Builtin("draw_primitive_begin", {5.0});
    for (auto [vx, vy] : {std::pair{-3.0, -3.0}, std::pair{3.0, -3.0}, std::pair{-3.0, 3.0}, std::pair{3.0, 3.0}})
      g.s.Builtin("draw_vertex", {px + vx, py + vy});
    g.s.Builtin("draw_primitive_end");
    g.s.Builtin("surface_reset_target");
    const pictures::Image shown = pictures::Surface(kfl::to_int(app));
    ASSERT_TRUE(shown.Whole());
    const pictures::Box marker = shown.BoxOf([](const uint8_t* p) { return p[1] > 128; });
    ASSERT_FALSE(marker.Empty()) << "no marker for " << c.dx << ", " << c.dy;
    Value p = g.Call("world_to_screen", {px, py, 0.0});
    const double sx = kfl::real(g.s.Member(p, "x")), sy = kfl::real(g.s.Member(p, "y"));
    EXPECT_NEAR((marker.l + marker.r) / 2.0, sx, 1) << c.dx << ", " << c.dy;
    EXPECT_NEAR((marker.t + marker.b) / 2.0, sy, 1) << c.dx << ", " << c.dy;
    EXPECT_TRUE(kfl::truthy(g.Call("is_in_view", {px, py, 0.0})));
    screen_y.push_back(sy);
  }
  // Farther toward the eye's side of the ground (+y at yaw 60) is lower in the picture.
  EXPECT_GT(screen_y[2], screen_y[0]);
}

}  // namespace
