// debug_event("ResourceCounts") in a running game counts the sprites and timelines that live,
// not the slots their tables keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"

namespace ResourceCountsGame_test {

namespace {

using gametest::Call;
using gametest::Real;

struct Row {
  const char* member;
  const char* add;  // makes one; its result is what the delete takes
  std::vector<RValue> addArgs;
  const char* remove;
  std::vector<double> counts;  // at start, after the add, after the delete
};
// Points at the test's own rows during the run; Probe_Create reads through it without a check, so
// it is set before the runner starts.
std::vector<Row>* g_rows = nullptr;
std::vector<std::vector<double>> g_seen;

// Gives -1 when the call returns no struct or the member is absent, which no expected count can
// equal. The number is copied out before the struct holding the slot is destroyed.
double Count(const char* member) {
  RValue counts = Call("debug_event", {gametest::Text("ResourceCounts"), Real(1)});
  const RValue* slot = RValue_GetKind(&counts) == VALUE_OBJECT ? counts.m_pObj->FindSlotByName(member) : nullptr;
  const double n = slot ? slot->m_real : -1;
  RValue_Destroy(&counts);
  return n;
}

// Takes all three readings of a row within one Create event, so a single frame is enough. Results
// go to g_seen and are compared after the run.
void Probe_Create(CInstance*, CInstance*) {
  for (Row& r : *g_rows) {
    std::vector<double> seen = {Count(r.member)};
    RValue made = Call(r.add, r.addArgs);
    // The rows outlive the run, so their argument values are let go here, while the game is still
    // up.
    r.addArgs.clear();
    seen.push_back(Count(r.member));
    Call(r.remove, {made});
    seen.push_back(Count(r.member));
    g_seen.push_back(seen);
  }
}
CCompiledRegistration g_create("kfl_ResourceCountsGame_Probe_Create", Probe_Create);

}  // namespace

TEST(ResourceCountsGame, SpritesAndTimelinesAreCountedWhileTheyLive) {
  std::vector<Row> rows;
  // The 1 at the start is spr_one from the game file. The last number is the telling one: counting
  // kept slots would still give 2 after the delete.
  rows.push_back({"spriteCount", "sprite_duplicate", {Real(0)}, "sprite_delete", {1, 2, 1}});
  rows.push_back({"timelineCount", "timeline_add", {}, "timeline_delete", {0, 1, 0}});
  g_rows = &rows;
  g_seen.clear();
  DataFile::GameData g = gametest::OneProbeGame(
      "resourcecounts", {{DataFile::Objt::kEventCreate, 0, "kfl_ResourceCountsGame_Probe_Create"}});
  DataFile::TexturePageDef page;
  page.width = page.height = 8;
  g.texturePages = {page};
  DataFile::PageEntryDef entry;
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 8;
  g.pageEntries = {entry};
  DataFile::SpriteDef sprite;
  sprite.name = "spr_one";
  sprite.width = sprite.height = 8;
  // Frame 0 is an index into pageEntries, whose one entry covers the whole 8 x 8 page.
  sprite.frames = {0};
  g.sprites = {sprite};
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("resourcecounts"));
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio"}), 0);
  std::filesystem::remove(game);
  g_rows = nullptr;
  // The loop below indexes g_seen by row, so a probe that did not run must stop the test here.
  ASSERT_EQ(g_seen.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(g_seen[i], rows[i].counts) << rows[i].member;
}

}  // namespace ResourceCountsGame_test
