// The cubic Bezier helper: its draw calls recorded on their way into the real drawing
// built-ins, and the draw colour it leaves set.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/helpers/HelperTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace Bezier_test {

using helpers_testing::Helpers;
using kfl::Value;

std::vector<std::string>& Drawn() {
  static std::vector<std::string> drawn;
  return drawn;
}

std::string Numbers(const char* what, int argc, const RValue* args, int count) {
  std::string out = what;
  char buffer[32];
  for (int i = 0; i < count && i < argc; ++i) {
    std::snprintf(buffer, sizeof buffer, " %.4g", args[i].m_real);
    out += buffer;
  }
  return out;
}
void RecordLine(int argc, RValue* args) { Drawn().push_back(Numbers("line", argc, args, 5)); }
void RecordCircle(int argc, RValue* args) { Drawn().push_back(Numbers("circle", argc, args, 3)); }

class Bezier : public Helpers {
 protected:
  void SetUp() override {
    Helpers::SetUp();
    lines_.emplace("draw_line_width", RecordLine);
    circles_.emplace("draw_circle_colour", RecordCircle);
    Drawn().clear();
  }
  void TearDown() override {
    lines_.reset();
    circles_.reset();
    Helpers::TearDown();
  }
  std::optional<builtin_recorder::BuiltinRecorder> lines_, circles_;
  std::vector<std::string> Draw(std::vector<double> points, double width, double steps, double colour) {
    std::vector<Value> args(points.begin(), points.end());
    for (double v : {width, steps, colour}) args.emplace_back(v);
    EXPECT_EQ(FnShow("scr_bezier_4", args), "undefined");
    return Drawn();
  }
};

TEST_F(Bezier, StepsDrawLinePiecesWithCirclesAtTheInnerJoints) {
  // A straight curve along x from 0 to 30, so the points are easy to read; at each inner t the
  // circle, then the piece that ends there, as wide as the circle across.
  EXPECT_EQ(Draw({0, 0, 10, 0, 20, 0, 30, 0}, 5, 4, 255), (std::vector<std::string>{
                                                               "circle 7.5 0 4.5",
                                                               "line 0 0 7.5 0 9",
                                                               "circle 15 0 4",
                                                               "line 7.5 0 15 0 8",
                                                               "circle 22.5 0 3.5",
                                                               "line 15 0 22.5 0 7",
                                                               "line 22.5 0 30 0 6",
                                                           }));
  EXPECT_EQ(Show(Builtin("draw_get_colour")), "255");
}

TEST_F(Bezier, OneStepThirdsAndACurveThatIsAPoint) {
  EXPECT_EQ(Draw({0, 0, 5, 9, 7, -3, 30, 4}, 5, 1, 65280), (std::vector<std::string>{"line 0 0 30 4 6"}));
  EXPECT_EQ(Show(Builtin("draw_get_colour")), "65280");
  // A third added three times overshoots 1 by a rounding step: the end still counts.
  Drawn().clear();
  int lines = 0, circles = 0;
  for (const std::string& d : Draw({0, 0, 10, 10, 20, 10, 30, 0}, 4, 3, 1)) ++(d[0] == 'l' ? lines : circles);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(circles, 2);
  Drawn().clear();
  EXPECT_EQ(Draw({3, 4, 3, 4, 3, 4, 3, 4}, 5, 2, 1),
            (std::vector<std::string>{"circle 3 4 4", "line 3 4 3 4 8", "line 3 4 3 4 6"}));
  // The control points pull the middle: for (0,0) (0,10) (10,10) (10,0), t = 0.5 is (5, 7.5).
  Drawn().clear();
  EXPECT_EQ(Draw({0, 0, 0, 10, 10, 10, 10, 0}, 5, 2, 1)[0], "circle 5 7.5 4");
}

}  // namespace Bezier_test
