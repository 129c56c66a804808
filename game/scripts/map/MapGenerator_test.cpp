// The map generator in the shared level, given the layer "Instances" that takes the nodes
// (MapLevelTestSupport.h), each masked by the game's own node sprite: the points checked for their spacing
// and order, the nodes against the inscribed ellipse, the points drawn; and a room of its own
// without the layer, which ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "game/generated/asset_ids.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/scripts/map/MapLevelTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace MapGenerator_test {

using containers_testing::S;
using kfl::Value;

// Create of the probe in the room without the layer: the map controller's generator.
KFL_EVENT(kfl_Object_obj_map_probe_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.make(f.global("MapGenerator"_v), 600.0, 400.0), "generate"_v);
}

namespace {

constexpr double kSpace = 66;

// The game with a probe object of the test's own, in a room of 800 x 533 whose only layer,
// "Ground", holds the probe.
std::string WriteBareRoomGame(const char* stem) {
  game_file::ScriptRoomGame room;
  room.own = {{"obj_map_probe", ""}};
  room.width = 800;
  room.height = 533;
  room.layer = "Ground";
  room.placed = {"obj_map_probe"};
  return game_file::Write(game_file::ScriptRoom(room), stem);
}

struct Point {
  double x, y;
};

// What a sampler must keep: the centre among the points, points in the grid's cells (one a
// cell), column-by-column order, no pair closer than r / sqrt(2), pairs of neighbouring cells
// at least r apart. Empty when every rule holds.
std::string Broken(const std::vector<Point>& points, double w, double h, double r) {
  const double cell = r / std::sqrt(2.0);
  const double cols = std::floor(w / cell), rows = std::floor(h / cell);
  std::string out;
  bool centre = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    centre |= p.x == w / 2 && p.y == h / 2;
    const double c = std::floor(p.x / cell), row = std::floor(p.y / cell);
    if (c < 0 || row < 0 || c >= cols || row >= rows) out += " point " + std::to_string(i) + " outside the grid;";
    if (i > 0) {
      const double pc = std::floor(points[i - 1].x / cell), pr = std::floor(points[i - 1].y / cell);
      if (!(pc < c || (pc == c && pr < row))) out += " point " + std::to_string(i) + " out of column order;";
    }
    for (size_t j = 0; j < i; ++j) {
      const Point& q = points[j];
      const double d = std::hypot(p.x - q.x, p.y - q.y);
      const bool near = std::abs(std::floor(q.x / cell) - c) <= 1 && std::abs(std::floor(q.y / cell) - row) <= 1;
      if (d < cell) out += " points " + std::to_string(j) + " and " + std::to_string(i) + " closer than a cell;";
      if (near && d < r - 1e-9) out += " neighbours " + std::to_string(j) + " and " + std::to_string(i) + " closer than r;";
    }
  }
  if (!centre) out += " no centre;";
  return out;
}

}  // namespace

class MapGenerator : public map_level::MapLevel {
 protected:
  void SetUp() override {
    MapLevel::SetUp();
    logged_from = controller_testing::Lines().size();
  }

  Value B(const char* name, std::vector<Value> args = {}) { return s.Builtin(name, std::move(args)); }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  static double Real(const Value& v) { return kfl::real(v); }
  Value Member(const Value& o, const char* name) { return s.Member(o, name); }
  double Length(const Value& array) { return Real(B("array_length", {array})); }
  Value At(const Value& array, double i) { return B("array_get", {array, i}); }
  std::vector<Point> Points(const Value& array) {
    std::vector<Point> out;
    for (double i = 0; i < Length(array); ++i) {
      const Value p = At(array, i);
      EXPECT_EQ(Show(B("instanceof", {p})), "Vector2");
      out.push_back({Real(Member(p, "x")), Real(Member(p, "y"))});
    }
    return out;
  }
  // Whether the level's log holds the text since the test began (or since `Relog`).
  bool Logged(const std::string& text) {
    const std::vector<std::string>& lines = controller_testing::Lines();
    for (size_t i = logged_from; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return true;
    return false;
  }
  void Relog() { logged_from = controller_testing::Lines().size(); }

  size_t logged_from = 0;
};

// The points drawn, in the level with its real graphics.
class MapPicture : public MapGenerator {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
};

TEST_F(MapGenerator, ANewGeneratorHoldsItsAreaAndNothingElse) {
  const Value map = s.New("MapGenerator", {600.0, 400.0});
  EXPECT_EQ(Show(Member(map, "points")), "[]");
  EXPECT_EQ(Show(Member(map, "nodes")), "[]");
  EXPECT_EQ(Real(Member(map, "width")), 600);
  EXPECT_EQ(Real(Member(map, "height")), 400);
  EXPECT_EQ(Real(Member(map, "point_space")), kSpace);
  EXPECT_EQ(Real(B("instance_number", {kfl::asset::obj_map_node})), 0);
  // The spacing and the methods are the constructor's statics, shared by every generator.
  const Value other = s.New("MapGenerator", {});
  EXPECT_TRUE(kfl::is_undefined(Member(other, "width")));
  for (const char* m : {"generate", "remove_ellipse", "create_nodes_from_points", "draw_points", "poisson_disk_sample",
                        "cleanup"})
    EXPECT_EQ(Show(B("is_method", {Member(map, m)})), "true") << m;
  // A generator's own members are its area and its two arrays; the rest it finds through its
  // prototype.
  for (const Value& g : {map, other}) {
    const Value names = B("struct_get_names", {g});
    std::vector<std::string> own;
    for (double i = 0; i < Length(names); ++i) own.emplace_back(kfl::text(At(names, i)));
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{"height", "nodes", "points", "width"}));
  }
}

TEST_F(MapGenerator, GenerateLaysAnOvalOfNodesOverThePoints) {
  B("random_set_seed", {7.0});
  const Value map = s.New("MapGenerator", {600.0, 400.0});
  s.Call(map, "generate");
  const Value points = Member(map, "points"), nodes = Member(map, "nodes");
  const std::vector<Point> p = Points(points);
  ASSERT_GT(p.size(), 20u);
  EXPECT_EQ(Broken(p, 600, 400, kSpace), "");
  ASSERT_EQ(Length(nodes), double(p.size())) << "one entry per point, destroyed nodes too";
  // The game's node: its sprite, whose box of 16 x 16 about its centre is its mask.
  const Value sprite = B("object_get_sprite", {kfl::asset::obj_map_node});
  ASSERT_EQ(Real(sprite), Real(kfl::asset::spr_map_node));
  EXPECT_EQ(Real(B("object_get_mask", {kfl::asset::obj_map_node})), -1) << "the sprite is the mask";
  const double left = Real(B("sprite_get_bbox_left", {sprite})) - Real(B("sprite_get_xoffset", {sprite}));
  const double top = Real(B("sprite_get_bbox_top", {sprite})) - Real(B("sprite_get_yoffset", {sprite}));
  const double right = Real(B("sprite_get_bbox_right", {sprite})) + 1 - Real(B("sprite_get_xoffset", {sprite}));
  const double bottom = Real(B("sprite_get_bbox_bottom", {sprite})) + 1 - Real(B("sprite_get_yoffset", {sprite}));
  EXPECT_EQ((std::vector<double>{left, top, right, bottom}), (std::vector<double>{-8, -8, 8, 8}));
  // A node survives when its box touches the ellipse inscribed in (0, 0)-(600, 400); boxes that
  // only graze the edge are left to the runner's rounding.
  int alive = 0, gone = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const double cx = std::clamp(300.0, p[i].x + left, p[i].x + right);
    const double cy = std::clamp(200.0, p[i].y + top, p[i].y + bottom);
    const double e = std::pow((cx - 300) / 300, 2) + std::pow((cy - 200) / 200, 2);
    const Value node = At(nodes, double(i));
    const bool exists = kfl::truthy(B("instance_exists", {node}));
    if (e < 0.97) {
      EXPECT_TRUE(exists) << "node " << i << " at " << p[i].x << ", " << p[i].y;
      ++alive;
      // The node stands on its point (an instance keeps single precision), on the layer "Instances".
      EXPECT_EQ(float(Real(B("variable_instance_get", {node, S("x")}))), float(p[i].x));
      EXPECT_EQ(float(Real(B("variable_instance_get", {node, S("y")}))), float(p[i].y));
      EXPECT_EQ(Real(B("variable_instance_get", {node, S("layer")})), Real(B("layer_get_id", {S("Instances")})));
    } else if (e > 1.03) {
      EXPECT_FALSE(exists) << "node " << i << " at " << p[i].x << ", " << p[i].y;
      EXPECT_FALSE(kfl::is_undefined(node)) << "the destroyed node keeps its entry";
      ++gone;
    }
  }
  EXPECT_GT(alive, 10);
  EXPECT_GT(gone, 3);
  double live = 0;
  for (size_t i = 0; i < p.size(); ++i) live += kfl::truthy(B("instance_exists", {At(nodes, double(i))}));
  EXPECT_EQ(Real(B("instance_number", {kfl::asset::obj_map_node})), live)
      << "every node made is in the entries";
  // cleanup holds nothing to free: the generator and the room stay as they were.
  const std::string before = Show(map);
  const double count = Real(B("instance_number", {kfl::asset::obj_map_node}));
  s.Call(map, "cleanup");
  EXPECT_EQ(Show(map), before);
  EXPECT_EQ(Real(B("instance_number", {kfl::asset::obj_map_node})), count);
}

TEST_F(MapGenerator, AnAreaUnderOneCellGivesNothing) {
  const Value map = s.New("MapGenerator", {40.0, 40.0});
  s.Call(map, "generate");
  EXPECT_EQ(Show(Member(map, "points")), "[]");
  EXPECT_EQ(Show(Member(map, "nodes")), "[]");
  EXPECT_EQ(Real(B("instance_number", {kfl::asset::obj_map_node})), 0);
  EXPECT_TRUE(Logged("index out of bounds writing [0,0] - size is [0,0]"));
  const std::string before = Show(map);
  s.Call(map, "cleanup");
  EXPECT_EQ(Show(map), before);
  // Its own sampler the same way.
  Relog();
  EXPECT_EQ(Show(s.Call(map, "poisson_disk_sample", {40.0, 100.0, kSpace})), "[]");
  EXPECT_TRUE(Logged("index out of bounds writing [0,1] - size is [0,2]"));
}

TEST_F(MapGenerator, ItsOwnSamplerKeepsTheSpacingAndRepeatsWithTheSeed) {
  const Value map = s.New("MapGenerator", {600.0, 400.0});
  struct Case {
    double w, h, r;
  } cases[] = {{600, 400, 66}, {300, 300, 30}, {100, 500, 40}, {47, 47, 66}, {250.5, 80.25, 20}};
  for (const Case& c : cases) {
    B("random_set_seed", {12345.0});
    const Value first = s.Call(map, "poisson_disk_sample", {c.w, c.h, c.r});
    B("random_set_seed", {12345.0});
    const Value second = s.Call(map, "poisson_disk_sample", {c.w, c.h, c.r});
    const std::vector<Point> p = Points(first);
    EXPECT_EQ(Broken(p, c.w, c.h, c.r), "") << c.w << " x " << c.h << " r " << c.r;
    EXPECT_EQ(Show(first), Show(second)) << c.w << " x " << c.h << " r " << c.r;
    if (c.w == 47)
      EXPECT_EQ(p.size(), 1u) << "a single cell holds the centre alone";
    else
      EXPECT_GT(p.size(), 3u);
  }
  // No spacing or no area: an empty array at once, not an endless grid.
  for (const Case& c : {Case{100, 100, 0}, Case{100, 100, -5}, Case{0, 100, 10}, Case{100, -1, 10}})
    EXPECT_EQ(Show(s.Call(map, "poisson_disk_sample", {c.w, c.h, c.r})), "[]") << c.w << " " << c.h << " " << c.r;
  // The nodes are made from the points as they stand.
  s.SetMember(map, "points", B("array_create", {0.0}));
  B("array_push", {Member(map, "points"), s.New("Vector2", {10.0, 20.0}), s.New("Vector2", {30.0, 40.0})});
  s.Call(map, "create_nodes_from_points");
  const Value nodes = Member(map, "nodes");
  ASSERT_EQ(Length(nodes), 2);
  EXPECT_EQ(Real(B("variable_instance_get", {At(nodes, 1.0), S("x")})), 30);
  EXPECT_EQ(Real(B("variable_instance_get", {At(nodes, 1.0), S("y")})), 40);
}

TEST_F(MapPicture, DrawPointsDrawsADotAtEachPointInTheCurrentColour) {
  B("random_set_seed", {3.0});
  const Value map = s.New("MapGenerator", {200.0, 200.0});
  s.SetMember(map, "points", s.Call(map, "poisson_disk_sample", {200.0, 200.0, 40.0}));
  const std::vector<Point> p = Points(Member(map, "points"));
  ASSERT_GT(p.size(), 3u);
  const Value empty = s.New("MapGenerator", {40.0, 40.0});
  drawing_testing::Picture picture(s, 200, 200);
  // the red of a pixel (the picture's colours are blue, green, red from the top)
  auto red = [&](double x, double y) { return picture.Colour(int(x), int(y)) & 0xFF; };
  // Red, opaque, without a shader (the level's earlier draws leave a colour, an alpha and a
  // shader of theirs set), put back as found at the end.
  const Value colour = B("draw_get_colour"), alpha = B("draw_get_alpha"), shader = B("shader_current");
  B("draw_set_colour", {255.0});
  B("draw_set_alpha", {1.0});
  B("shader_reset");
  picture.Draw([&] { s.Call(empty, "draw_points"); });
  int lit = 0;
  for (double y = 0; y < 200; y += 5)
    for (double x = 0; x < 200; x += 5) lit += red(x, y) != 0;
  EXPECT_EQ(lit, 0) << "no points, nothing drawn";
  picture.Draw([&] { s.Call(map, "draw_points"); });
  for (const Point& q : p) EXPECT_EQ(red(std::floor(q.x), std::floor(q.y)), 255u) << q.x << ", " << q.y;
  // Nothing between them: a pixel 4 away from every point stays dark.
  EXPECT_EQ(red(std::floor(p[0].x) + 4, std::floor(p[0].y) + 4), 0u);
  B("draw_set_colour", {colour});
  B("draw_set_alpha", {alpha});
  if (Real(shader) >= 0) B("shader_set", {shader});
}

// The run ends inside its error report, before the runner frees what it holds.
void NoLeakReport() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

// Generating in a room without the layer "Instances" ends a recorded run with the runner's error.
TEST(MapGeneratorWithoutTheLayer, EndsARecordedRun) {
  const std::string path = WriteBareRoomGame("map_bare");
  const std::string recording = path + ".rec";
  EXPECT_EXIT(
      {
        NoLeakReport();
        kfl::Code_ResetBound();  // this run binds the methods into its own statics
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::exit(gametest::RunRunner({"-game", path, "-frames", "3", "-noaudio", "-record", recording}));
      },
      ::testing::ExitedWithCode(1), "instance_create_layer :: specified layer \"Instances\" does not exist");
  std::filesystem::remove(recording);
  std::filesystem::remove(path);
}

}  // namespace MapGenerator_test
