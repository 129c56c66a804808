// The FEDS chunk at a real load: its infos reach the effects' table; a broken table ends the
// load with the chunk named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/WrittenFileTestSupport.h"
#include "graphics/shader/Effects.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"

using namespace DataFile;
using testgame::Harness;

namespace {

TEST(DataFileEffects, TheChunkFillsTheInfoTable) {
  // The info table is global and outlives a load, so it is emptied first: the info found further
  // down must then come from this file.
  Effects_ClearInfos();
  Harness h;
  DataFileParams p;
  p.initFunctions = InitKFLFunctions;
  // Set after the harness is built, because its constructor resets the loader's parameters to
  // their defaults.
  DataFile_SetParams(p);
  GameData g = testgame::Game();
  g.effects.push_back({"_filter_glow", R"({"name": "_filter_glow", "type": "filter", "parameters": [
      {"name": "g_Strength", "type": "float", "elements": 1, "default": 0.75}]})"});
  const std::vector<uint8_t> bytes = DataFile_Write(g);
  ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
  const EffectInfo* glow = Effects_FindInfo("_filter_glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->kind, kEffectKindFilter);
  ASSERT_EQ(glow->params.size(), 1u);
  EXPECT_EQ(glow->params[0].defaults.numbers, (std::vector<double>{0.75}));

  // Breaks a copy of the bytes that just loaded, so the refusal can come from nothing but the
  // patched word: the first four bytes of the table become 0xFFFFFFFF, far past the end of this
  // small file.
  std::vector<uint8_t> broken = bytes;
  TestFile f(broken);
  const size_t table = f.Data(Tag::FEDS) + Feds::kTable;
  for (int i = 0; i < 4; ++i) broken[table + size_t(i)] = 0xFF;
  EXPECT_FALSE(h.Load(broken));
  EXPECT_NE(std::string(DataFile_LastError()).find("FEDS"), std::string::npos) << DataFile_LastError();
  Effects_ClearInfos();
}

}  // namespace
