// The executable's built-in tables over the sample game: rollback registers through the runner's
// hook and lands where the runner's groups always put it; without the hook the runner has no
// rollback name and still runs the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rollback/RollbackBuiltins.h"
#include "runner/ManagedRollback.h"
#include "script/FunctionTable.h"
#include "script/Variables.h"
#include "testing/GameRun.h"

namespace BuiltinTables_test {

namespace fs = std::filesystem;

std::string SampleGame() { return (fs::path(KF_GAME_DATA).parent_path() / "samples" / "sample.win").string(); }

// One line per entry: "function <index> <name> <argument count>", the instance boundary, then
// "variable <index> <name> settable|read-only".
std::vector<std::string> TableLines() {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const BuiltinFunctionEntry* e = Function_Entry(i);
    lines.push_back("function " + std::to_string(i) + " " + e->name + " " + std::to_string(e->argCount));
  }
  lines.push_back("instance-boundary " + std::to_string(Variable_InstanceBoundary()));
  for (int32_t i = 0; i < Variable_BuiltinCount(); ++i) {
    const BuiltinVariableEntry* e = Variable_BuiltinEntry(i);
    lines.push_back("variable " + std::to_string(i) + " " + e->name + (e->canSet ? " settable" : " read-only"));
  }
  return lines;
}

// The tables as they were while the runner still linked rollback itself.
std::vector<std::string> ListBeforeTheMove() {
  std::ifstream in(fs::path(__FILE__).replace_extension(".txt"));
  EXPECT_TRUE(in) << "the list beside " << __FILE__;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const char* const kRollbackFunctions[] = {
    "rollback_use_manual_start", "rollback_use_late_join", "rollback_chat", "rollback_use_player_prefs",
    "rollback_set_player_prefs", "rollback_get_player_prefs", "rollback_define_player", "rollback_define_input",
    "rollback_define_mock_input", "rollback_define_input_frame_delay", "rollback_define_extra_network_latency",
    "rollback_create_game", "rollback_join_game", "rollback_start_game", "rollback_leave_game",
    "rollback_get_input", "rollback_get_info", "rollback_use_random_input", "rollback_display_events",
    "rollback_sync_on_frame"};
const char* const kRollbackVariables[] = {"wallpaper_config",         "rollback_current_frame",
                                          "rollback_confirmed_frame", "rollback_event_id",
                                          "rollback_event_param",     "rollback_game_running",
                                          "rollback_api_server"};

class MarrowkeelTables : public ::testing::Test {
 protected:
  // The tables a game's start builds, which starts from an empty one as a process does: built-ins
  // another test of the process registered for itself are none of the game's.
  void SetUp() override {
    Function_FreeTable();
    Rollback_Install();
  }
  void TearDown() override { Runner_SetMultiplayerModule(nullptr, nullptr); }
};

TEST_F(MarrowkeelTables, TheSampleGameHasTheTablesItHadBeforeRollbackMoved) {
  CGameRun game(SampleGame());
  ASSERT_TRUE(game.Loaded());
  const std::vector<std::string> now = TableLines(), before = ListBeforeTheMove();
  ASSERT_EQ(now.size(), before.size());
  for (size_t k = 0; k < now.size(); ++k) EXPECT_EQ(now[k], before[k]);
}

TEST_F(MarrowkeelTables, RollbackIsTheLastFunctionGroupAndItsVariablesFollowTheWallpaper) {
  CGameRun game(SampleGame());
  ASSERT_TRUE(game.Loaded());
  // After the group come only the entries for functions the compiled code names and no module has.
  int32_t registered = Function_Count();
  while (registered > 0 && Function_IsMissing(registered - 1)) --registered;
  const int32_t first = registered - int32_t(std::size(kRollbackFunctions));
  ASSERT_GE(first, 0);
  for (int32_t k = 0; k < int32_t(std::size(kRollbackFunctions)); ++k)
    EXPECT_STREQ(Function_Entry(first + k)->name, kRollbackFunctions[k]) << first + k;
  EXPECT_STRNE(Function_Entry(first - 1)->name, "rollback_use_manual_start");
  const int32_t firstVariable = Variable_BuiltinCount() - int32_t(std::size(kRollbackVariables));
  for (int32_t k = 0; k < int32_t(std::size(kRollbackVariables)); ++k)
    EXPECT_STREQ(GetBuiltinVariableName(firstVariable + k), kRollbackVariables[k]) << firstVariable + k;
}

TEST_F(MarrowkeelTables, WithoutTheHookTheRunnerHasNoRollbackNameAndRunsTheSampleGame) {
  Runner_SetMultiplayerModule(nullptr, nullptr);
  CGameRun game(SampleGame());
  ASSERT_TRUE(game.Loaded());
  for (const std::string& line : TableLines()) EXPECT_EQ(line.find(" rollback_"), std::string::npos) << line;
  EXPECT_EQ(Function_FindBuiltin("rollback_create_game"), -1);
  EXPECT_EQ(FindBuiltinVariable("rollback_current_frame"), -1);
  EXPECT_TRUE(game.Step(120));
  EXPECT_EQ(game.FramesRun(), 120);
}

}  // namespace BuiltinTables_test
