// The three samplers with a fixed seed: their degenerate arguments, the distances they keep,
// the bounds of their points, and the grids and lists they leave behind (none).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/vectors/VectorTestSupport.h"
#include "runtime/values/Conversions.h"

namespace poisson_disk_sample_test {

using kfl::Value;

// The runner's point_in_rectangle: bounds included, in single precision.
void FakePointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = static_cast<float>(RValueToReal(&args[i]));
  RValue_SetReal(&result, v[0] >= v[2] && v[0] <= v[4] && v[1] >= v[3] && v[1] <= v[5] ? 1 : 0);
}

class Poisson : public vectors_testing::Vectors {
 protected:
  void SetUp() override {
    h.AddGlobalScriptEntry("kfl_GlobalScript_poisson_disk_sample");
    Vectors::SetUp();
    if (Function_FindBuiltin("point_in_rectangle") >= 0)
      Function_Replace("point_in_rectangle", FakePointInRectangle);
    else
      Function_Add("point_in_rectangle", FakePointInRectangle, 6);
    Builtin("random_set_seed", {1234.0});
  }
  Value Script(const char* name, std::vector<double> args) {
    return Call(GlobalValue(), name, std::vector<Value>(args.begin(), args.end()));
  }
  static int Length(const Value& a) { return a.raw()->m_pArray->Length(); }
  static Value At(const Value& a, int i) { return Value(kfl::Ref(a.raw()->m_pArray->At(i))); }
  // x and y of a Vector2 or of a two-element array.
  std::vector<double> Point(const Value& p) {
    if (p.kind() == VALUE_ARRAY) return {At(p, 0).raw()->m_real, At(p, 1).raw()->m_real};
    return {Member(p, "x").raw()->m_real, Member(p, "y").raw()->m_real};
  }
  // The lowest free list and grid slots: where a leak would show.
  std::string FreeSlots() {
    Value list = Builtin("ds_list_create");
    Value grid = Builtin("ds_grid_create", {1.0, 1.0});
    Builtin("ds_list_destroy", {list});
    Builtin("ds_grid_destroy", {grid});
    return Show(list) + "/" + Show(grid);
  }
  // Pairs closer than r (by more than the comparison epsilon).
  int ClosePairs(const Value& points, double r) {
    int close = 0;
    for (int i = 0; i < Length(points); ++i)
      for (int j = i + 1; j < Length(points); ++j) {
        std::vector<double> a = Point(At(points, i)), b = Point(At(points, j));
        if (r - std::hypot(a[0] - b[0], a[1] - b[1]) > 1e-4) ++close;
      }
    return close;
  }
  void ExpectInside(const Value& points, double w, double h, const std::string& what) {
    for (int i = 0; i < Length(points); ++i) {
      std::vector<double> p = Point(At(points, i));
      EXPECT_TRUE(p[0] >= 0 && p[0] <= w && p[1] >= 0 && p[1] <= h) << what << " point " << i;
    }
  }
};

TEST_F(Poisson, DiskSampleFromTheCentre) {
  const std::string slots = FreeSlots();
  Value one = Script("poisson_disk_sample", {100, 60, 10, 0});
  ASSERT_EQ(Length(one), 1);
  EXPECT_EQ(Point(At(one, 0)), (std::vector<double>{50, 30}));
  // Narrower than one cell (10 / sqrt 2): no grid columns, no points.
  EXPECT_EQ(Show(Script("poisson_disk_sample", {7, 60, 10})), "[]");

  Value points = Script("poisson_disk_sample", {200, 150, 12});
  EXPECT_GT(Length(points), 60);
  const double c = 12 / std::sqrt(2.0);
  ExpectInside(points, std::floor(200 / c) * c, std::floor(150 / c) * c, "disk sample");
  // By cell, column by column.
  for (int i = 1; i < Length(points); ++i) {
    std::vector<double> a = Point(At(points, i - 1)), b = Point(At(points, i));
    const double ca = std::floor(a[0] / c), cb = std::floor(b[0] / c);
    EXPECT_TRUE(ca < cb || (ca == cb && std::floor(a[1] / c) < std::floor(b[1] / c))) << i;
  }
  EXPECT_EQ(FreeSlots(), slots);
}

TEST_F(Poisson, CreateKeepsTheDistanceWithinTheRectangle) {
  const std::string slots = FreeSlots();
  Value first = Script("poisson_create", {100, 80, 10, 0});
  ASSERT_EQ(Length(first), 1);
  std::vector<double> p = Point(At(first, 0));
  EXPECT_EQ(p[0], std::floor(p[0]));
  EXPECT_EQ(p[1], std::floor(p[1]));

  Value points = Script("poisson_create", {150, 120, 10, 30});
  EXPECT_GT(Length(points), 40);
  EXPECT_EQ(ClosePairs(points, 10), 0);
  ExpectInside(points, 150, 120, "create");
  EXPECT_EQ(FreeSlots(), slots);
}

TEST_F(Poisson, SimpleSamplerBudgetAndDistances) {
  // Nothing asked: no point and no draw.
  for (std::vector<double> args : std::vector<std::vector<double>>{{100, 100, 5, 0}, {100, 100, 5, -3}, {100, 100, 0, 10}, {0, 100, 5, 10}}) {
    Builtin("random_set_seed", {99.0});
    EXPECT_EQ(Show(Script("scr_poisson_create_simple", args)), "[]");
    const double next = Builtin("random", {1.0}).raw()->m_real;
    Builtin("random_set_seed", {99.0});
    EXPECT_EQ(Builtin("random", {1.0}).raw()->m_real, next);
  }
  // One cell only: every candidate is rejected, the first point stays alone.
  EXPECT_EQ(Length(Script("scr_poisson_create_simple", {2, 2, 4, 5})), 1);

  Value points = Script("scr_poisson_create_simple", {300, 200, 9, 400});
  EXPECT_LE(Length(points), 400);
  EXPECT_GT(Length(points), 100);
  ExpectInside(points, 300, 200, "simple");
  for (int i = 0; i < Length(points); ++i) EXPECT_EQ(Length(At(points, i)), 2);
  // Few enough to rarely share a cell: the distance holds for every pair.
  Value sparse = Script("scr_poisson_create_simple", {400, 400, 10, 30});
  EXPECT_EQ(ClosePairs(sparse, 10), 0);
}

// No distance or no area: both grid samplers answer an empty array at once, printing nothing,
// leaving no grid or list and drawing nothing.
TEST_F(Poisson, GridSamplersWithoutDistanceOrAreaReturnEmpty) {
  const std::vector<std::vector<double>> args = {{100, 100, 0, 30},  {100, 100, -5, 30}, {0, 100, 5, 30},
                                                 {-10, 100, 5, 30}, {100, 0, 5, 30},    {100, -1, 5, 30},
                                                 {0, 0, 0}};
  const int live = LiveStructures();
  for (const char* script : {"poisson_create", "poisson_disk_sample"}) {
    for (const std::vector<double>& a : args) {
      const std::string what = std::string(script) + Show(Array(std::vector<Value>(a.begin(), a.end())));
      Builtin("random_set_seed", {99.0});
      testing::internal::CaptureStdout();
      EXPECT_EQ(Show(Script(script, a)), "[]") << what;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << what;
      EXPECT_EQ(LiveStructures(), live) << what;
      const double next = Builtin("random", {1.0}).raw()->m_real;
      Builtin("random_set_seed", {99.0});
      EXPECT_EQ(Builtin("random", {1.0}).raw()->m_real, next) << what;
    }
  }
}

// Seed 1234: how many points each sampler keeps, where its first and last points lie and the
// generator's next draw, which pins the number of draws made. The figures come from a separate
// model of the draws and the comparisons; lengthdir's single precision leaves 1e-6 of play.
TEST_F(Poisson, GoldenCountsUnderAFixedSeed) {
  struct Case {
    const char* script;
    std::vector<double> args;
    int count;
    std::vector<double> first, last;
    double next;
  };
  const std::vector<Case> cases = {
      {"poisson_disk_sample", {200, 150, 12, 30}, 139, {6.560117244720459, 1.0964159965515137},
       {189.4027042388916, 132.87361186742783}, 0.89891927200369537},
      {"poisson_disk_sample", {150, 120, 10, 30}, 119, {6.2714689970016479, 0.015726327896118164},
       {141.43748140335083, 108.25605249404907}, 0.47703595482744277},
      {"poisson_disk_sample", {64, 48, 6, 5}, 55, {1.7760672569274902, 19.786879062652588},
       {60.644459843635559, 38.673549294471741}, 0.84650734951719642},
      {"poisson_create", {200, 150, 12, 30}, 138, {7.4508166009120345, 21.337260157759502},
       {196.79090161718074, 149.02412900771799}, 0.42175072943791747},
      {"poisson_create", {150, 120, 10, 30}, 114, {1.9931858447264474, 21.982891915504261},
       {149.09813200986534, 79.647826482406685}, 0.36880092835053802},
      {"poisson_create", {64, 48, 6, 5}, 43, {3.9513193652509475, 8.1270154055999679},
       {62.209565050695424, 45.371794794185533}, 0.41834868933074176},
      {"scr_poisson_create_simple", {200, 150, 12, 30}, 30, {147.56024922244251, 104.15654042735696},
       {134.44629390724003, 29.780377575661987}, 0.48768043355084956},
      {"scr_poisson_create_simple", {300, 200, 9, 400}, 278, {221.34037383366376, 138.87538723647594},
       {155.04988082684577, 119.26669972017407}, 0.74050836800597608},
      {"scr_poisson_create_simple", {64, 48, 6, 5}, 5, {47.219279751181602, 33.330092936754227},
       {22.16872350871563, 42.269563861191273}, 0.1012003137730062},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.script) + Show(Array(std::vector<Value>(c.args.begin(), c.args.end())));
    Builtin("random_set_seed", {1234.0});
    Value points = Script(c.script, c.args);
    EXPECT_EQ(Builtin("random", {1.0}).raw()->m_real, c.next) << what;
    ASSERT_EQ(Length(points), c.count) << what;
    const std::vector<double> first = Point(At(points, 0)), last = Point(At(points, c.count - 1));
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(first[i], c.first[i], 1e-5) << what;
      EXPECT_NEAR(last[i], c.last[i], 1e-5) << what;
    }
  }
}

}  // namespace poisson_disk_sample_test

