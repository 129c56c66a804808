// The highscore table drawn in the default font onto the headless OpenGL device.
#include "graphics/vertex/BatchTestSupport.h"

#include <string>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runner/saves/Highscore.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace {

class HighscoreDraw : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    if (Function_FindBuiltin("draw_highscore") < 0) Builtins_Register_Highscore();
    Highscore_Clear();
    Highscore_Add("ann", 700);
    Highscore_Add("bo", 50);
  }
  void TearDown() override {
    Highscore_Clear();
    Text_FreeAll();
    Font_FreeAll();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> px = Read();
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    return px;
  }
  // The lowest and highest lit column of the rows [y1, y2], -1 when none is lit.
  static std::pair<int, int> LitColumns(const std::vector<uint8_t>& px, int y1, int y2) {
    int lo = -1, hi = -1;
    for (int x = 0; x < kW; ++x)
      if (CountIn(px, x, y1, x, y2, 0xFF000000u) < y2 - y1 + 1) {
        if (lo < 0) lo = x;
        hi = x;
      }
    return {lo, hi};
  }
};

TEST_F(HighscoreDraw, NamesFromTheLeftScoresEndingAtTheRightOnePlaceEveryTenthOfTheHeight) {
  Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);  // a game run before may have left the null device
  Start();
  Draw_SetColour(0xFFFFFFFFu);
  TRoutine fn = nullptr;
  const char* name = nullptr;
  int32_t argc = 0;
  Function_GetInfo(Function_FindBuiltin("draw_highscore"), &name, &fn, &argc);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(argc, 4);
  RValue args[4];
  const double where[4] = {2, 3, 60, 108};  // a row of (108 - 3) / 10 = 10 pixels
  for (int i = 0; i < 4; ++i) RValue_SetReal(&args[i], where[i]);
  RValue result;
  RValue_SetUndefined(&result);
  fn(result, nullptr, nullptr, 4, args);
  const std::vector<uint8_t> table = Frame();

  // The same texts drawn one by one where the table puts them.
  const char* const rows[][2] = {{"ann", "700"}, {"bo", "50"}, {"<nobody>", "0"}, {"<nobody>", "0"},
                                 {"<nobody>", "0"}};
  for (int k = 0; k < 5; ++k) {
    Text_Draw(2, float(3 + 10 * k), rows[k][0], -1, -1);
    Text_Draw(float(60 - Text_Width(rows[k][1], -1)), float(3 + 10 * k), rows[k][1], -1, -1);
  }
  EXPECT_EQ(table, Frame());
  // Ink starts at x1 and ends before x2 in the first row; the second row has ink of its own.
  const auto first = LitColumns(table, 3, 9);
  EXPECT_GE(first.first, 2);
  EXPECT_LE(first.first, 4);
  EXPECT_LT(first.second, 60);
  EXPECT_GT(first.second, 50);
  EXPECT_NE(LitColumns(table, 13, 19).first, -1);
}

}  // namespace
