#include "script/DebugInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/VMTestSupport.h"

namespace DebugInfo_test {

class DebugInfoTest : public VMFixture {};

TEST_F(DebugInfoTest, LinesComeFromTheSideFile) {
  const std::vector<uint8_t> side = MakeSideFile(
      {{"a = 1\nb = 2\nc = 3\n", {{0, 0}, {12, 6}, {24, 12}}}, {nullptr, {}}, {"no lines", {}}});
  DebugInfo_Load(side.data(), side.size());
  ASSERT_NE(DebugInfo_Find(0), nullptr);
  EXPECT_EQ(DebugInfo_Find(0)->count, 3);
  EXPECT_EQ(DebugInfo_Find(1), nullptr);
  EXPECT_EQ(DebugInfo_Find(2), nullptr);
  EXPECT_EQ(DebugInfo_Find(3), nullptr);  // beyond the table
  EXPECT_EQ(DebugInfo_Find(-1), nullptr);
  EXPECT_STREQ(DebugInfo_Source(2), "no lines");
  const char* text = nullptr;
  struct Case {
    int32_t offset;
    int32_t line;
    const char* text;
  } cases[] = {{0, 1, "a = 1"}, {8, 1, "a = 1"}, {12, 2, "b = 2"}, {40, 3, "c = 3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DebugInfo_Line(0, nullptr, c.offset, &text), c.line) << c.offset;
    EXPECT_STREQ(text, c.text) << c.offset;
  }
  EXPECT_EQ(DebugInfo_Line(2, nullptr, 0, &text), -1);
  EXPECT_STREQ(text, "<unknown source line>");
  DebugInfo_Free();
  EXPECT_EQ(DebugInfo_Find(0), nullptr);
}

TEST_F(DebugInfoTest, DamagedSideFilesLoadNothingBadAndNeverReachOutside) {
  const std::vector<uint8_t> good = MakeSideFile({{"a\nb\n", {{0, 0}, {4, 2}}}});
  auto with = [&good](size_t at, uint32_t value) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < 4; ++i) f.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return f;
  };
  // DBGI at 8: tag, size, n (16), index (20), m (24), offset (28), table (32).
  const std::vector<std::vector<uint8_t>> damaged = {
      std::vector<uint8_t>(good.begin(), good.end() - 4),  // FORM size no longer matches
      with(16, 0x40000000),                                // code count past the chunk
      with(20, 7),                                         // entry index past the entries
      with(28, 0xFFFFFF00),                                // table offset past the file
      with(32, 0x7FFFFFF8),                                // table size past the file
      with(12, 0x7FFFFFFF),                                // chunk size past the file
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    DebugInfo_Load(damaged[i].data(), damaged[i].size());
    EXPECT_EQ(DebugInfo_Find(0), nullptr) << i;
    EXPECT_EQ(DebugInfo_Line(0, "a\nb\n", 4, nullptr), -1) << i;
  }
  // A source text without its terminator inside the file is left out.
  std::vector<uint8_t> open = good;
  const std::string text = "a\nb\n";
  const auto at = std::search(open.begin(), open.end(), text.begin(), text.end());
  ASSERT_NE(at, open.end());
  std::fill(at, open.end(), 'x');
  DebugInfo_Load(open.data(), open.size());
  EXPECT_NE(DebugInfo_Find(0), nullptr);
  EXPECT_EQ(DebugInfo_Source(0), nullptr);
}

TEST_F(DebugInfoTest, ByteCodeErrorsNameTheLine) {
  LoadScripts({{"kfl_Script_lines", "push.d 1\n conv.d.v\n popz.v\n pushi 0\n chkindex\n pushi -1\n chkindex\n"}});
  const std::vector<uint8_t> side = MakeSideFile({{"ok()\ncheck(-1)\n", {{0, 0}, {20, 5}}}});
  DebugInfo_Load(side.data(), side.size());
  std::string longMessage;
  try {
    RValueHolder result;
    ExecuteCode(Script_GetByIndex(0)->GetCode(), m_harness->GlobalInstance(), m_harness->GlobalInstance(),
                result.Get(), nullptr, 0, nullptr);
  } catch (const ZQKFLException& e) {
    longMessage = e.MemberText("longMessage");
  }
  EXPECT_NE(longMessage.find(" at kfl_Script_lines (line 2) - check(-1)\n"), std::string::npos) << longMessage;
}

}  // namespace DebugInfo_test
