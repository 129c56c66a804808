// The ribbon trail in the running game: how many points it keeps and in what order, and the
// vertices its draw emits (recorded on their way to the runner's primitive built-ins): none
// below two points, the fading alpha, the tapering width, the direction held over equal points.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/lighting/LightingTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace Trail_test {

using kfl::Value;
using lighting_testing::Lighting;

struct Vertex {
  double x, y, colour, alpha;
};

class Trails : public Lighting {
 protected:
  void SetUp() override {
    Lighting::SetUp();
    vertices.clear();
    primitives = 0;
    vertexes_.emplace("draw_vertex_colour", [](int, RValue* args) {
      vertices.push_back({args[0].m_real, args[1].m_real, args[2].m_real, args[3].m_real});
    });
    begins_.emplace("draw_primitive_begin", [](int, RValue*) { ++primitives; });
  }
  void TearDown() override {
    vertexes_.reset();
    begins_.reset();
    Lighting::TearDown();
  }
  Value New(std::vector<Value> args) { return s().New("Trail", std::move(args)); }
  void Feed(const Value& trail, const std::vector<std::pair<double, double>>& positions) {
    for (const auto& [x, y] : positions) s().Call(trail, "update", {x, y});
  }
  std::vector<Vertex> Drawn(const Value& trail, std::vector<Value> args = {}) {
    vertices.clear();
    s().Call(trail, "draw", std::move(args));
    return vertices;
  }

  static inline std::vector<Vertex> vertices;
  static inline int primitives = 0;
  std::optional<builtin_recorder::BuiltinRecorder> vertexes_, begins_;
};

TEST_F(Trails, KeepsMaxLenPlusOnePointsNewestFirst) {
  const Value trail = New({8.0});
  for (int i = 0; i < 20; ++i) Feed(trail, {{double(i), 2.0 * i}});
  const Value points = M(trail, "points");
  ASSERT_EQ(kfl::real(B("array_length", {points})), 17);
  for (int k = 0; k < 17; ++k) {
    EXPECT_EQ(kfl::real(kfl::at(kfl::at(points, k), 0)), 19 - k) << k;
    EXPECT_EQ(kfl::real(kfl::at(kfl::at(points, k), 1)), 2.0 * (19 - k)) << k;
  }

  // max_len 0: only the newest point, and nothing drawn.
  const Value single = New({8.0, 0.0});
  Feed(single, {{1, 1}, {2, 2}, {3, 3}});
  EXPECT_EQ(Show(M(single, "points")), "[[3,3]]");
  EXPECT_TRUE(Drawn(single).empty());
}

TEST_F(Trails, NoVertexBelowTwoPoints) {
  const Value trail = New({8.0});
  primitives = 0;
  EXPECT_TRUE(Drawn(trail).empty());
  Feed(trail, {{5, 5}});
  EXPECT_TRUE(Drawn(trail).empty());
  EXPECT_EQ(primitives, 2) << "begun and ended empty each time";
  Feed(trail, {{6, 5}});
  EXPECT_EQ(Drawn(trail).size(), 2u);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Trails, AlphaFadesByHalfwayAndTheSlimTailMeetsTheCentre) {
  // Nine points moving in +x, newest at x 80: m = 8 pairs' worth, width 8.
  const Value slim = New({8.0});
  const Value wide = New({8.0, 16.0, 0.25, false});
  for (int k = 0; k <= 8; ++k) {
    Feed(slim, {{10.0 * k, 50}});
    Feed(wide, {{10.0 * k, 50}});
  }
  const std::vector<Vertex> v = Drawn(slim, {0.0, 0.0, 255.0, 1.0});
  ASSERT_EQ(v.size(), 16u);
  const double m = 8;
  for (int i = 0; i < 8; ++i) {
    const Vertex& a = v[2 * i];
    const Vertex& b = v[2 * i + 1];
    EXPECT_EQ(a.x, 80 - 10 * i) << i;
    EXPECT_EQ(b.x, a.x) << i;
    // Direction 180 (back along the path): the first vertex below the centre line.
    const double half = 8 * 0.25 - (i + 1) / m * 8 * 0.25;
    EXPECT_NEAR(a.y, 50 + half, 1e-9) << i;
    EXPECT_NEAR(b.y, 50 - half, 1e-9) << i;
    EXPECT_NEAR(a.alpha, 2 * (1 - 2 * i / m), 1e-9) << i;
    EXPECT_EQ(a.alpha, b.alpha);
    EXPECT_EQ(a.colour, 255);
    const double shown = std::clamp(a.alpha, 0.0, 1.0);
    EXPECT_EQ(shown, i <= m / 4 ? 1 : i >= m / 2 ? 0 : 2 * (1 - 2 * i / m)) << i;
  }
  EXPECT_NEAR(v[14].y, v[15].y, 1e-9) << "the last pair meets at the centre line";

  // Not slim: every pair width / 2 apart; the offsets come off every vertex.
  const std::vector<Vertex> w = Drawn(wide, {5.0, -5.0});
  ASSERT_EQ(w.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(w[2 * i].y - w[2 * i + 1].y, 4, 1e-9) << i;
    EXPECT_EQ(w[2 * i].x, 80 - 10 * i - 5) << i;
    EXPECT_NEAR(w[2 * i].y, 57, 1e-9) << i;
  }
  EXPECT_EQ(w[0].colour, 16777215);
  EXPECT_NEAR(w[0].alpha, 2, 1e-9);
}

TEST_F(Trails, EqualPointsKeepTheDirection) {
  // The head repeats itself: direction 0 there, so the head pair lies along the y axis; the
  // next pair finds its own direction; the repeated middle keeps it.
  const Value trail = New({8.0, 16.0, 0.25, false});
  Feed(trail, {{0, 0}, {0, 30}, {0, 30}, {10, 30}, {10, 30}});
  const std::vector<Vertex> v = Drawn(trail);
  ASSERT_EQ(v.size(), 8u);
  for (const Vertex& p : v) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
  EXPECT_NEAR(v[0].x, 10, 1e-9);
  EXPECT_NEAR(v[0].y, 30 - 2, 1e-9);  // d 0: lengthdir_y(2, 90) is -2
  EXPECT_NEAR(v[1].y, 30 + 2, 1e-9);
  // Point 1 (10, 30) towards point 2 (0, 30): direction 180.
  EXPECT_NEAR(v[2].y, 30 + 2, 1e-9);
  // Point 2 (0, 30) and point 3 (0, 30) are equal: 180 is kept.
  EXPECT_NEAR(v[4].y, 30 + 2, 1e-9);
  EXPECT_NEAR(v[4].x, 0, 1e-9);
  // Point 3 (0, 30) towards point 4 (0, 0): direction 90, the pair across x.
  EXPECT_NEAR(v[6].x, -2, 1e-9);
  EXPECT_NEAR(v[7].x, 2, 1e-9);
}

}  // namespace Trail_test
