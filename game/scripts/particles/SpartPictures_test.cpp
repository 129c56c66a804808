// The shader particles drawn by the game's own three particle shaders on the OpenGL device,
// headless, under the game camera (a 1920 x 1080 display, fixed clock), read back from the
// application surface. A failed picture is kept as a PNG in the test's temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/camera/CameraTestSupport.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "graphics/GraphicsLog.h"
#include "graphics/surface/Surface.h"
#include "library/file/LoadSave.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/RuntimeError.h"
#include "testing/MesaDrivers.h"

namespace SpartPictures_test {

using containers_testing::S;
using kfl::Value;

struct Picture : pictures::Image {
  bool Lit(int x, int y, int above) const { return Sum(x, y) > above; }
  // The box of the pixels brighter than `above` (sum of red, green and blue).
  pictures::Box Box(int above) const {
    return BoxOf([&](const uint8_t* p) { return p[0] + p[1] + p[2] > above; });
  }
  static bool Red(const uint8_t* px) { return px[0] > 200 && px[1] < 60; }
  // The pixels near white, and those near red.
  std::pair<int, int> WhiteAndRed() const {
    std::pair<int, int> n = {0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        n.first += At(x, y)[0] > 200 && At(x, y)[1] > 200;
        n.second += Red(At(x, y));
      }
    return n;
  }
  int Count(int above) const {
    return Image::Count([&](const uint8_t* p) { return p[0] + p[1] + p[2] > above; });
  }
  // Groups of lit pixels that touch (8 neighbours).
  int Blobs(int above) const {
    std::vector<uint8_t> seen(size_t(width) * size_t(height), 0);
    int n = 0;
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (seen[size_t(y) * width + x] || !Lit(x, y, above)) continue;
        ++n;
        todo = {{x, y}};
        seen[size_t(y) * width + x] = 1;
        while (!todo.empty()) {
          auto [cx, cy] = todo.back();
          todo.pop_back();
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = cx + dx, ny = cy + dy;
              if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
              uint8_t& s = seen[size_t(ny) * width + nx];
              if (!s && Lit(nx, ny, above)) s = 1, todo.push_back({nx, ny});
            }
        }
      }
    return n;
  }
};

// The game on a data file, with a Camera made as the game controller makes it (the global
// `camera`) and started in the level room as the level does, on the fullscreen display.
struct ParticleGame : time_testing::StructGame {
  explicit ParticleGame(const std::string& data)
      : StructGame(data, camera_testing::Options({"-realgraphics", "-fixedclock"})) {
    camera = s.New("Camera");
    s.SetGlobal("camera", camera);
    s.Builtin("window_set_fullscreen", {true});
    s.Call(camera, "room_start");
    s.Call(camera, "level_start");
    s.SetMember(camera, "direction", 60.0);
    s.SetMember(camera, "dir_to", 60.0);
  }
  Value camera;
};

class SpartPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(KF_GAME_DATA); }
  static void Start(const std::string& data) {
    g = std::make_unique<ParticleGame>(data);
    ASSERT_TRUE(g->game.Step(12));
  }
  static void TearDownTestSuite() { g.reset(); }
  void SetUp() override {
    ASSERT_TRUE(g && g->game.Loaded());
    graphics_log.clear();
    errors.clear();
    Graphics_SetLogSink([](const char* text) { graphics_log += text; });
    RuntimeError_SetSink([](const char* text) { errors.emplace_back(text); });
    controller = s().New("SpartController");
    s().SetGlobal("spart_controller", controller);
    system = s().New("SpartSystem", {Reals({16, 64, 256, 1024}), S("pictures")});
  }
  void TearDown() override {
    s().Call(controller, "cleanup");
    s().SetGlobal("spart_controller", Value());
    Graphics_SetLogSink(nullptr);
    RuntimeError_SetSink(nullptr);
    EXPECT_EQ(graphics_log.find("Draw failed due to invalid input layout"), std::string::npos) << graphics_log;
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The pictures of a passing test are not kept, unless KF_KEEP_PICTURES is set.
    if (!HasFailure() && !std::getenv("KF_KEEP_PICTURES"))
      for (const std::string& path : saved) std::remove(path.c_str());
    else
      for (const std::string& path : saved) std::printf("picture kept: %s\n", path.c_str());
  }

  static time_testing::GameStructs& s() { return g->s; }
  static Value B(const char* name, std::vector<Value> args = {}) { return s().Builtin(name, std::move(args)); }
  static Value Reals(const std::vector<double>& values) {
    Value a = B("array_create", {0.0});
    for (double v : values) B("array_push", {a, v});
    return a;
  }
  // The point the camera looks at, on the ground.
  static std::pair<double, double> Middle() {
    const Value p = s().Member(g->camera, "position");
    return {kfl::real(s().Member(p, "x")), kfl::real(s().Member(p, "y"))};
  }
  static std::pair<double, double> Screen(double x, double y, double z) {
    Value p = s().Call(g->camera, "world_to_screen", {x, y, z});
    return {kfl::real(s().Member(p, "x")), kfl::real(s().Member(p, "y"))};
  }
  // A sprite of `frames` frames of w x h with its origin in the middle, frame k filled with
  // colours[k].
  static Value Sprite(double w, double h, const std::vector<double>& colours) {
    Value sprite;
    for (size_t k = 0; k < colours.size(); ++k) {
      Value paper = B("surface_create", {w, h});
      B("surface_set_target", {paper});
      B("draw_clear_alpha", {colours[k], 1.0});
      B("surface_reset_target");
      if (k == 0)
        sprite = B("sprite_create_from_surface", {paper, 0.0, 0.0, w, h, false, false, w / 2, h / 2});
      else
        B("sprite_add_from_surface", {sprite, paper, 0.0, 0.0, w, h, false, false});
      B("surface_free", {paper});
    }
    return sprite;
  }
  // A type showing a white square, living `life` seconds, of `size` units, still.
  Value Type(double life, double size, const char* name = "dots", double colour = 16777215.0) {
    Value t = s().New("SpartType", {S(name)});
    s().Call(t, "set_sprite", {Sprite(4, 4, {16777215.0}), 0.0, false});
    s().Call(t, "set_life", {life, life});
    s().Call(t, "set_size", {size, size, 0.0, 0.0, 0.0, 999.0});
    s().Call(t, "set_colour", {colour, 1.0});
    return t;
  }
  // An emitter whose region is a box of w x h x d about (x, y, z), shape and distribution given.
  Value Emitter(double x, double y, double z, double w = 1, double h = 1, double d = 1, double shape = 0,
                double distribution = 0) {
    Value e = s().New("SpartEmitter", {system});
    s().Call(e, "set_region",
             {B("matrix_build", {x, y, z, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}), w, h, d, shape, distribution});
    return e;
  }
  // Long enough on the system's clock for every particle so far to die and every dead copy to go.
  void Quiet() { s().Call(system, "draw", {10.0}); }
  // The system drawn after `step` more seconds on its clock into the cleared application
  // surface through the camera, read back; saved as `name`.png in the temporary folder.
  Picture Draw(double step, const std::string& name, double background = 0.0) {
    const Value app = double(Surface_GetApplicationSurface());
    B("surface_set_target", {app});
    B("draw_clear_alpha", {background, 1.0});
    B("camera_apply", {s().Member(g->camera, "cam")});
    s().Call(system, "draw", {step});
    B("surface_reset_target");
    Picture p{pictures::Surface(kfl::to_int(app))};
    EXPECT_TRUE(p.Whole()) << name;
    // Saved in the game's save area (the only place it may write), then moved: copied and
    // removed, as the two may be different file systems.
    const std::string file = "spart_" + name + ".png", path = ::testing::TempDir() + file;
    B("surface_save", {app, S(file.c_str())});
    const std::filesystem::path written = std::string(SavePrePend_Init()) + file;
    std::error_code ec;
    std::filesystem::copy_file(written, path, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << written << " -> " << path << ": " << ec.message();
    std::filesystem::remove(written, ec);
    saved.push_back(path);
    return p;
  }

  static inline std::unique_ptr<ParticleGame> g;
  static inline std::string graphics_log;
  static inline std::vector<std::string> errors;
  Value controller, system;
  std::vector<std::string> saved;
};

constexpr int kDark = 60;  // a pixel is lit above this sum of red, green and blue

// 50 still white particles at P: lit about P's pixel half-way through their life, gone after it.
TEST_F(SpartPicture, BurstShowsAtItsPointUntilItsParticlesDie) {
  auto [x, y] = Middle();
  Value t = Type(1, 6);
  s().Call(t, "set_speed", {0.0, 0.0, 0.0, 0.0});
  s().Call(Emitter(x, y, 0), "burst_sparticles", {t, 50.0});
  EXPECT_EQ(kfl::real(s().Member(t, "cull_mode")), 2) << "the types' default culling";
  EXPECT_LT(kfl::real(kfl::at(s().Member(g->camera, "proj_mat"), 5)), 0) << "the camera's height is negated";
  const Picture half = Draw(0.5, "burst_half");
  const pictures::Box box = half.Box(kDark);
  auto [sx, sy] = Screen(x, y, 0);
  ASSERT_FALSE(box.Empty()) << "nothing lit";
  EXPECT_LE(box.l, sx);
  EXPECT_GE(box.r, sx);
  EXPECT_LE(box.t, sy);
  EXPECT_GE(box.b, sy);
  EXPECT_LE(box.Width(), 24) << "6 units about one point";
  EXPECT_LE(box.Height(), 24);
  const uint8_t* middle = half.At(int(sx), int(sy));
  EXPECT_GT(middle[0] + middle[1] + middle[2], 3 * 240) << "white";
  EXPECT_EQ(Draw(1.0, "burst_after").Count(kDark), 0);
}

// Random values come from the emitter's id and the particle alone: the same id twice gives the
// same picture, another id another.
TEST_F(SpartPicture, TheSameIdGivesTheSamePicture) {
  auto [x, y] = Middle();
  Value t = Type(1, 4);
  Value e = Emitter(x, y, 0, 200, 200, 0);
  std::vector<Picture> shots;
  for (double id : {1234.5, 1234.5, 777.0}) {
    s().Call(e, "burst_sparticles", {t, 50.0});
    s().SetMember(e, "ID", id);
    shots.push_back(Draw(0.5, "same_id_" + std::to_string(shots.size())));
    ASSERT_GT(shots.back().Blobs(kDark), 30);
  }
  EXPECT_TRUE(shots[0].rgba == shots[1].rgba);
  EXPECT_FALSE(shots[0].rgba == shots[2].rgba);
}

// A stream of 10 a second living 1 s over a wide flat box: about 5 more every half second
// until about 10 live at once, and none from the draw after stop_stream.
TEST_F(SpartPicture, StreamCountGrowsToRateTimesLife) {
  auto [x, y] = Middle();
  Value t = Type(1, 4);
  Value e = Emitter(x, y, 0, 500, 500, 0);
  s().Call(e, "stream", {t, 10.0});
  struct Case {
    double step, blobs;
  };
  const Case cases[] = {{0.5, 5}, {0.5, 10}, {0.5, 10}, {0.5, 10}, {1.5, 10}};
  double clock = 0;
  for (const Case& c : cases) {
    clock += c.step;
    const int blobs = Draw(c.step, "stream_" + std::to_string(int(clock * 10))).Blobs(kDark);
    EXPECT_NEAR(blobs, c.blobs, 1) << "at " << clock << " s";
  }
  s().Call(e, "stop_stream");
  EXPECT_EQ(Draw(0.1, "stream_stopped").Count(kDark), 0);
}

// A box region of 64 x 64 spreads a burst over its projected rectangle and nowhere else.
TEST_F(SpartPicture, BoxRegionSpreadsInsideItsRectangle) {
  auto [x, y] = Middle();
  Value t = Type(1, 1);
  s().Call(t, "set_speed", {0.0, 0.0, 0.0, 0.0});
  s().Call(Emitter(x, y, 0, 64, 64, 0), "burst_sparticles", {t, 400.0});
  const Picture p = Draw(0.5, "box_region");
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (auto [dx, dy] : {std::pair{-32.0, -32.0}, std::pair{32.0, -32.0}, std::pair{-32.0, 32.0}, std::pair{32.0, 32.0}}) {
    auto [sx, sy] = Screen(x + dx, y + dy, 0);
    left = std::min(left, sx), right = std::max(right, sx), top = std::min(top, sy), bottom = std::max(bottom, sy);
  }
  const pictures::Box box = p.Box(kDark);
  ASSERT_FALSE(box.Empty());
  const double margin = 3;  // half a particle and a pixel
  // the first lit column and row, and the last
  EXPECT_GE(box.l, left - margin);
  EXPECT_GE(box.t, top - margin);
  EXPECT_LE(box.r - 1, right + margin);
  EXPECT_LE(box.b - 1, bottom + margin);
  // Spread over it: the lit box covers most of the rectangle both ways (from the first lit
  // pixel to the last).
  EXPECT_GT(box.Width() - 1, 0.8 * (right - left));
  EXPECT_GT(box.Height() - 1, 0.8 * (bottom - top));
}

// 2000 specks over a flat region of 64 x 64: which places each shape covers (box, the ellipse
// in it, the diamond in it, its diagonal), and where each distribution heaps them.
TEST_F(SpartPicture, RegionShapesAndDistributionsCoverTheirPlaces) {
  struct Probe {
    double x, y;
    bool lit;
  };
  struct Case {
    const char* name;
    double shape, distribution;
    std::vector<Probe> probes;
    double middle_over_edge;  // specks near the middle per speck near the edge: at least, or (< 1) at most
  };
  const Case cases[] = {
      {"box", 0, 0, {{0, 0, true}, {28, 28, true}, {-28, 28, true}, {28, -28, true}}, 0},
      {"ellipse", 1, 0, {{0, 0, true}, {15, 15, true}, {28, 28, false}, {-28, -28, false}}, 0},
      {"diamond", 2, 0, {{0, 0, true}, {12, 0, true}, {20, 20, false}, {-20, 20, false}}, 0},
      {"line", 3, 0, {{-20, -20, true}, {20, 20, true}, {20, -20, false}, {0, 20, false}}, 0},
      {"box_middle", 0, 1, {{0, 0, true}}, 3},
      {"box_edges", 0, 2, {{28, 28, true}}, 0.5},
  };
  auto [x, y] = Middle();
  for (const Case& c : cases) {
    Value t = Type(1, 1, c.name);
    s().Call(t, "set_speed", {0.0, 0.0, 0.0, 0.0});
    Value e = Emitter(x, y, 0, 64, 64, 0, c.shape, c.distribution);
    s().Call(e, "burst_sparticles", {t, 2000.0});
    s().SetMember(e, "ID", 4321.0);
    const Picture p = Draw(0.5, std::string("region_") + c.name);
    auto lit_near = [&](double wx, double wy) {
      auto [sx, sy] = Screen(x + wx, y + wy, 0);
      int n = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) n += p.Lit(int(sx) + dx, int(sy) + dy, kDark);
      return n;
    };
    for (const Probe& q : c.probes) EXPECT_EQ(lit_near(q.x, q.y) > 0, q.lit) << c.name << " at " << q.x << ", " << q.y;
    if (c.middle_over_edge > 0) {
      const double middle = lit_near(0, 0) + lit_near(5, -5), edge = lit_near(28, 28) + lit_near(-28, -28);
      if (c.middle_over_edge >= 1)
        EXPECT_GT(middle, c.middle_over_edge * edge) << c.name;
      else
        EXPECT_LT(middle, c.middle_over_edge * edge) << c.name;
    }
    s().Call(e, "destroy");
    Quiet();
  }
}

// One particle after 0.5 s is where speed, its change and gravity put it.
TEST_F(SpartPicture, SpeedAndGravityMoveByTheirDistances) {
  struct Case {
    const char* name;
    double speed, change;
    std::vector<double> dir;
    double gravity;
    std::vector<double> down;
    std::vector<double> moved;
  };
  const Case cases[] = {
      {"speed", 40, 0, {1, 0, 0}, 0, {0, 0, 1}, {20, 0, 0}},
      {"slowing", 40, -40, {1, 0, 0}, 0, {0, 0, 1}, {15, 0, 0}},  // 20 - 40 x 0.5^2 / 2
      {"stopped", 40, -160, {0, 1, 0}, 0, {0, 0, 1}, {0, 5, 0}},  // stops after 0.25 s
      {"gravity", 0, 0, {1, 0, 0}, 80, {0, 1, 0}, {0, 10, 0}},    // 80 x 0.5^2 / 2
      {"thrown up", 40, 0, {0, 0, 1}, -80, {0, 0, 1}, {0, 0, 10}},
  };
  auto [x, y] = Middle();
  for (const Case& c : cases) {
    Value t = Type(1, 4, c.name);
    s().Call(t, "set_speed", {c.speed, c.speed, c.change, 0.0});
    s().Call(t, "set_direction", {c.dir[0], c.dir[1], c.dir[2]});
    if (c.gravity != 0) s().Call(t, "set_gravity", {c.gravity, c.down[0], c.down[1], c.down[2]});
    Value e = Emitter(x, y, 0, 0, 0, 0);
    s().Call(e, "burst_sparticles", {t, 1.0});
    const Picture p = Draw(0.5, std::string("moved_") + c.name);
    const pictures::Box box = p.Box(kDark);
    ASSERT_FALSE(box.Empty()) << c.name;
    auto [sx, sy] = Screen(x + c.moved[0], y + c.moved[1], c.moved[2]);
    EXPECT_NEAR((box.l + box.r) / 2.0, sx, 1.5) << c.name;
    EXPECT_NEAR((box.t + box.b) / 2.0, sy, 1.5) << c.name;
    s().Call(e, "destroy");
    Quiet();
  }
}

// Culling counter-clockwise faces (the types' default, 2) or none keeps the quads under the
// camera's flipped projection; culling clockwise ones drops them, so the winding matters.
TEST_F(SpartPicture, QuadsAreWoundToShowUnderTheDefaultCulling) {
  auto [x, y] = Middle();
  for (auto [mode, shows] : {std::pair{2.0, true}, std::pair{0.0, true}, std::pair{1.0, false}}) {
    Value t = Type(1, 8, ("cull_" + std::to_string(int(mode))).c_str());
    s().Call(t, "set_mesh_cullmode", {mode});
    Value e = Emitter(x, y, 0);
    s().Call(e, "burst_sparticles", {t, 1.0});
    EXPECT_EQ(Draw(0.5, "cull_" + std::to_string(int(mode))).Count(kDark) > 0, shows) << "cull mode " << mode;
    s().Call(e, "destroy");
    Quiet();
  }
}

// The game's types turn their quads: a fixed half turn, a spin from any start, or the heading of
// the motion on the screen. No turn may flip a quad, so under the default culling every
// particle shows as it does with culling off: the same picture, drawn twice at one moment.
TEST_F(SpartPicture, TurnedQuadsShowUnderTheDefaultCullingAsWithoutIt) {
  struct Case {
    const char* name;
    std::vector<double> orientation;  // low, high, change, fourth, relative
    double speed;
  } const cases[] = {
      {"half_turn", {180, 180, 0, 0, 0}, 0},
      {"spinning", {0, 360, 40, 60, 0}, 0},
      {"heading", {0, 359, 1, 1, 1}, 40},
  };
  auto [x, y] = Middle();
  for (const Case& c : cases) {
    Value t = Type(1, 8, c.name);
    const std::vector<double>& o = c.orientation;
    s().Call(t, "set_orientation", {o[0], o[1], o[2], o[3], o[4] != 0});
    if (c.speed > 0) {
      s().Call(t, "set_speed", {c.speed, c.speed, 0.0, 0.0});
      s().Call(t, "set_direction", {1.0, 0.0, 0.0, 360.0, false});
    }
    Value e = Emitter(x, y, 0, 120, 120, 0);
    // The burst's places from a seed of its own: drawn from wherever the tests before left the
    // generator, they could overlap until fewer than eleven quads stood apart.
    B("random_set_seed", {7.0});
    s().Call(e, "burst_sparticles", {t, 20.0});
    const Picture culled = Draw(0.5, std::string("turned_") + c.name);
    s().Call(t, "set_mesh_cullmode", {0.0});
    const Picture open = Draw(0.0, std::string("turned_open_") + c.name);
    EXPECT_GT(culled.Blobs(kDark), 10) << c.name;
    EXPECT_EQ(culled.Count(kDark), open.Count(kDark)) << c.name;
    EXPECT_TRUE(culled.rgba == open.rgba) << c.name;
    s().Call(e, "destroy");
    Quiet();
  }
}

// Colour type 2 from white to red through the life: near red at 0.9 of it.
TEST_F(SpartPicture, TwoColourKeysBlendThroughTheLife) {
  auto [x, y] = Middle();
  Value t = Type(1, 8);
  s().Call(t, "set_colour", {16777215.0, 1.0, 255.0, 1.0});
  ASSERT_EQ(kfl::real(s().Member(t, "colour_type")), 2);
  s().Call(Emitter(x, y, 0), "burst_sparticles", {t, 1.0});
  auto [sx, sy] = Screen(x, y, 0);
  struct Case {
    double step;
    int green;  // and blue: from 255 at the start to 0 at the end
  };
  for (const Case& c : {Case{0.1, 230}, Case{0.4, 128}, Case{0.4, 26}}) {
    const Picture p = Draw(c.step, "colour_" + std::to_string(int(c.green)));
    const uint8_t* px = p.At(int(sx), int(sy));
    EXPECT_NEAR(px[0], 255, 3);
    EXPECT_NEAR(px[1], c.green, 8);
    EXPECT_NEAR(px[2], c.green, 8);
  }
}

// A strip of 4 frames played through the life: in the k-th quarter the particle shows frame k.
TEST_F(SpartPicture, StripFramesPlayThroughTheLife) {
  auto [x, y] = Middle();
  Value t = Type(1, 12);
  const std::vector<std::vector<int>> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  s().Call(t, "set_sprite", {Sprite(8, 8, {255.0, 65280.0, 16711680.0, 65535.0}), 0.0, false});
  s().Call(Emitter(x, y, 0), "burst_sparticles", {t, 1.0});
  auto [sx, sy] = Screen(x, y, 0);
  for (int k = 0; k < 4; ++k) {
    const Picture p = Draw(k == 0 ? 0.125 : 0.25, "frame_" + std::to_string(k));
    const uint8_t* px = p.At(int(sx), int(sy));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], colours[k][c], 8) << "frame " << k << " channel " << c;
  }
}

// Over a grey frame an additive type adds its colour and a normal one is blended over it.
TEST_F(SpartPicture, AdditiveBrightensAndNormalComposites) {
  struct Case {
    const char* name;
    bool additive;
    double colour, alpha;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"additive", true, 4210752.0, 1.0, {192, 192, 192}},    // 128 + 64
      {"additive_half", true, 16777215.0, 0.25, {192, 192, 192}},  // 128 + 255 / 4
      {"normal", false, 255.0, 0.5, {191, 64, 64}},         // half red over grey
      {"normal_opaque", false, 16711680.0, 1.0, {0, 0, 255}},
  };
  auto [x, y] = Middle();
  auto [sx, sy] = Screen(x, y, 0);
  for (const Case& c : cases) {
    Value t = Type(1, 10, c.name, c.colour);
    s().Call(t, "set_colour", {c.colour, c.alpha});
    s().Call(t, "set_blend", {true, c.additive});
    Value e = Emitter(x, y, 0);
    s().Call(e, "burst_sparticles", {t, 1.0});
    const Picture p = Draw(0.5, c.name, 8421504.0);
    const uint8_t* px = p.At(int(sx), int(sy));
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], c.want[ch], 3) << c.name << " channel " << ch;
    const uint8_t* away = p.At(int(sx) + 200, int(sy));
    EXPECT_EQ(away[0], 128) << c.name;
    s().Call(e, "destroy");
    Quiet();
  }
}

// Red death particles of white parents: none while the parents live, there once they died,
// gone after their own life.
TEST_F(SpartPicture, DeathParticlesAppearWhenTheirParentsDie) {
  auto [x, y] = Middle();
  Value parent = Type(1, 4, "parent");
  Value child = Type(0.5, 4, "child", 255.0);
  s().Call(child, "set_speed", {30.0, 30.0, 0.0, 0.0});
  s().Call(child, "set_direction", {1.0, 0.0, 0.0, 180.0});
  s().Call(parent, "set_death", {child, 3.0});
  s().Call(Emitter(x, y, 0, 150, 150, 0), "burst_sparticles", {parent, 10.0});
  struct Case {
    double step;
    bool white, red;
  };
  double clock = 0;
  for (const Case& c : {Case{0.5, true, false}, Case{0.4, true, false}, Case{0.3, false, true}, Case{0.5, false, false}}) {
    clock += c.step;
    const Picture p = Draw(c.step, "death_" + std::to_string(int(clock * 10)));
    const auto [white, red] = p.WhiteAndRed();
    EXPECT_EQ(white > 0, c.white) << "parents at " << clock;
    EXPECT_EQ(red > 0, c.red) << "children at " << clock;
    if (c.red) {
      EXPECT_GT(red, 100) << "about 30 children at " << clock;
    }
  }
}

// A parent moving along +x leaves step particles along the way it went, up to where it is.
TEST_F(SpartPicture, StepParticlesFollowTheirParentsPath) {
  auto [x, y] = Middle();
  Value parent = Type(1, 4, "runner");
  s().Call(parent, "set_speed", {100.0, 100.0, 0.0, 0.0});
  s().Call(parent, "set_direction", {1.0, 0.0, 0.0});
  Value trail = Type(1, 3, "trail", 255.0);
  s().Call(parent, "set_step", {trail, 20.0});
  s().Call(Emitter(x, y, 0, 0, 0, 0), "burst_sparticles", {parent, 1.0});
  const Picture p = Draw(0.8, "step_trail");
  // Along the segment from P to the parent at P + 80: red near each tenth of it, none past it.
  for (double along : {5.0, 20.0, 40.0, 60.0, 75.0}) {
    auto [sx, sy] = Screen(x + along, y, 0);
    int red = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const uint8_t* px = p.At(int(sx) + dx, int(sy) + dy);
        red += Picture::Red(px);
      }
    EXPECT_GT(red, 0) << "at " << along;
  }
  auto [ex, ey] = Screen(x + 80, y, 0);
  auto [bx, by] = Screen(x, y, 0);
  const double len = std::hypot(ex - bx, ey - by);
  for (int yy = 0; yy < p.height; ++yy)
    for (int xx = 0; xx < p.width; ++xx) {
      const uint8_t* px = p.At(xx, yy);
      if (!Picture::Red(px)) continue;
      const double along = ((xx - bx) * (ex - bx) + (yy - by) * (ey - by)) / len;
      const double off = std::abs((xx - bx) * (ey - by) - (yy - by) * (ex - bx)) / len;
      EXPECT_LT(off, 6) << xx << ", " << yy;
      EXPECT_LT(along, len + 6) << xx << ", " << yy;
      EXPECT_GT(along, -6) << xx << ", " << yy;
    }
}

// The shipped ripple ring, 200 units across on the ground at P: a textured ring (the left half
// of its texture red, the right half blue), its middle and outside unlit; lit by the light on
// the face whose normal points along the light's direction, ambient alone on the other; a
// type without a sprite shows its colour alone.
TEST_F(SpartPicture, MeshRipplesDrawTexturedLitRings) {
  struct Case {
    const char* name;
    bool textured;
    double light_z;
    bool lit;
  };
  const Case cases[] = {
      {"mesh_lit", true, -1, true}, {"mesh_unlit", true, 1, false}, {"mesh_plain", false, -1, true}};
  Value paper = B("surface_create", {8.0, 8.0});
  B("surface_set_target", {paper});
  B("draw_clear_alpha", {255.0, 1.0});
  B("draw_set_colour", {16711680.0});
  B("draw_rectangle", {4.0, 0.0, 8.0, 8.0, false});
  B("draw_set_colour", {16777215.0});
  B("surface_reset_target");
  Value halves = B("sprite_create_from_surface", {paper, 0.0, 0.0, 8.0, 8.0, false, false, 0.0, 0.0});
  B("surface_free", {paper});
  auto [x, y] = Middle();
  auto [sx, sy] = Screen(x, y, 0);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(KF_GAME_DATA).parent_path());
  for (const Case& c : cases) {
    Value t = s().New("SpartType", {S(c.name)});
    s().Call(t, "set_mesh", {S("water_ripple.obj"), 64.0});
    if (c.textured) s().Call(t, "set_sprite", {halves, 0.0, false});
    s().Call(t, "set_mesh_cullmode", {0.0});
    s().Call(t, "set_life", {1.0, 1.0});
    s().Call(t, "set_size", {200.0, 200.0, 0.0, 0.0, 0.0, 999.0});
    s().Call(t, "set_speed", {0.0, 0.0, 0.0, 0.0});
    s().Call(t, "set_mesh_lighting", {0.0, 16777215.0, 0.0, 0.0, c.light_z});
    Value e = Emitter(x, y, 0, 0, 0, 0);
    s().Call(e, "burst_sparticles", {t, 1.0});
    const Picture p = Draw(0.5, c.name);
    int red = 0, blue = 0, white = 0, lit = 0;
    for (int yy = 0; yy < p.height; ++yy)
      for (int xx = 0; xx < p.width; ++xx) {
        const uint8_t* px = p.At(xx, yy);
        red += px[0] > 200 && px[2] < 60;
        blue += px[2] > 200 && px[0] < 60;
        white += px[0] > 200 && px[1] > 200 && px[2] > 200;
        lit += p.Lit(xx, yy, kDark);
      }
    EXPECT_EQ(lit > 1000, c.lit) << c.name << ": " << lit << " lit";
    if (!c.lit) continue;
    EXPECT_EQ(red > 500 && blue > 500, c.textured) << c.name << ": " << red << " red, " << blue << " blue";
    EXPECT_EQ(white > 1000, !c.textured) << c.name << ": " << white << " white";
    // The ring between 80 and 100 units from P; its middle and what lies beyond it unlit.
    for (auto [dx, dy] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{-1.0, 0.0}, std::pair{0.0, -1.0}}) {
      auto [rx, ry] = Screen(x + 90 * dx, y + 90 * dy, 0);
      EXPECT_TRUE(p.Lit(int(rx), int(ry), kDark)) << c.name << " ring towards " << dx << ", " << dy;
      auto [ox, oy] = Screen(x + 115 * dx, y + 115 * dy, 0);
      EXPECT_FALSE(p.Lit(int(ox), int(oy), kDark)) << c.name << " beyond the ring towards " << dx << ", " << dy;
    }
    EXPECT_FALSE(p.Lit(int(sx), int(sy), kDark)) << c.name << " the middle";
    s().Call(e, "destroy");
    Quiet();
  }
  std::filesystem::current_path(cwd);
}

// ---------------------------------------------------------------- data without the shaders

// The game in a probe room, the particle shaders changed by `change` (each named shader missing
// or not compiling).
std::string WriteGame(const std::string& stem, const std::vector<std::pair<std::string, bool>>& change) {
  DataFile::GameData g = game_file::ProbeGame();
  for (const auto& [name, missing] : change)
    for (DataFile::ShaderDef& shader : g.shaders)
      if (shader.present && shader.name == name) {
        if (missing)
          shader = DataFile::ShaderDef{false};
        else
          shader.vertex += "\nvoid broken() { no_such_function(); }\n";
      }
  return gametest::WriteGameFile(g, gametest::TempGamePath(stem));
}

// White parents whose death leaves red children, drawn in a game whose data lacks particle
// shaders or has a secondary one that does not compile: the passes whose shader is missing are
// skipped without an error, the others draw, and the game's frames go on.
class SpartPictureBadData : public SpartPicture {
 protected:
  static void SetUpTestSuite() {}
  void SetUp() override {}
  void TearDown() override {}
};

TEST_F(SpartPictureBadData, PassesWithoutTheirShaderAreSkipped) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> change;
    bool parents, children;
  };
  const Case cases[] = {
      {"no_sec", {{"sh_spart_sec", true}}, true, false},
      {"broken_sec", {{"sh_spart_sec", false}}, true, false},
      {"no_spart", {{"sh_spart", true}}, false, true},
      {"no_particle_shaders", {{"sh_spart", true}, {"sh_spart_sec", true}, {"sh_spart_mesh", true}}, false, false},
  };
  for (const Case& c : cases) {
    const std::string path = WriteGame(std::string("spart_") + c.name, c.change);
    Start(path);
    SpartPicture::SetUp();
    Value parent = Type(0.5, 4, "parent");
    Value child = Type(1, 4, "child", 255.0);
    s().Call(parent, "set_death", {child, 2.0});
    auto [x, y] = Middle();
    s().Call(Emitter(x, y, 0, 150, 150, 0), "burst_sparticles", {parent, 10.0});
    for (double step : {0.25, 0.5}) {
      const Picture p = Draw(step, std::string(c.name) + "_" + std::to_string(int(step * 100)));
      const auto [white, red] = p.WhiteAndRed();
      if (step == 0.25) {
        EXPECT_EQ(white > 0, c.parents) << c.name;
      } else {
        EXPECT_EQ(red > 0, c.children) << c.name;
      }
    }
    EXPECT_TRUE(g->game.Step(2)) << c.name;
    SpartPicture::TearDown();
    g.reset();
    std::remove(path.c_str());
  }
}

}  // namespace SpartPictures_test
