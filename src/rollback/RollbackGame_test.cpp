// The frame state of a real room: a game written to a data file and run by the runner, whose
// step saves the room, changes it, loads the saved frame and saves again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "rollback/RollbackFrameState.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/CRoom.h"
#include "runner/rooms/RoomLists.h"
#include "script/CompiledCode.h"

namespace RollbackGame_test {

// What the probe saw, kept outside the runner so the test can check it after the run. The defaults
// can't pass for a result: room -2 is not room 0, and a count of -1 is not 2.
struct Result {
  bool ran = false, loaded = false;
  int32_t room = -2, saved = -1, after = -1;
  std::vector<uint8_t> first, second;
  float x = 0;
};
Result g_result;

void Probe_Step(CInstance* self, CInstance*) {
  // The step event comes round again in later frames and for the other instance; the flag and the
  // id let the round trip happen once, for one instance.
  if (g_result.ran || self->m_id != 100001) return;
  g_result.ran = true;
  g_result.room = Room_CurrentIndex();
  RollbackInput_UseDefaultIfEmpty();
  RollbackInput_Allocate(1);
  std::vector<uint8_t> ids, ids2;
  RollbackState_Save(&g_result.first, &ids);
  g_result.saved = static_cast<int32_t>(Rollback_SavedInstances().size());
  const float x = self->m_x;
  // Two changes the load has to undo. If it does, x ends where it began and the second save has
  // the bytes of the first.
  self->m_x += 40;
  self->m_imageIndex = 3;
  g_result.loaded = RollbackState_Load(g_result.first.data(), int32_t(g_result.first.size()), ids.data(),
                                       int32_t(ids.size()));
  RollbackState_Save(&g_result.second, &ids2);
  g_result.after = static_cast<int32_t>(Rollback_SavedInstances().size());
  g_result.x = self->m_x - x;
  RollbackInput_Free();
}
// The step event in the test's game names this function by the same string, so the two must be
// changed together.
CCompiledRegistration g_probe("kfl_RollbackGame_Probe_Step", Probe_Step);

TEST(RollbackGame, ASavedRoomLoadedBackSavesTheSameBytes) {
  DataFile::GameData g =
      gametest::OneProbeGame("rollbackgame", {{DataFile::Objt::kEventStep, 0, "kfl_RollbackGame_Probe_Step"}});
  g.objects[0].managed = true;
  g.rooms[0].instances.resize(2);
  g.rooms[0].instances[0].x = 10;
  g.rooms[0].instances[1].object = 0;
  g.rooms[0].instances[1].x = 50;
  g.rooms[0].layers[0].instances = {0, 1};
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("rollbackgame"));
  // Cleared first, as a ran flag left from an earlier run would make the probe return at once.
  g_result = Result{};
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "3", "-noaudio"}), 0);
  std::filesystem::remove(game);
  ASSERT_TRUE(g_result.ran);
  EXPECT_EQ(g_result.room, 0);
  EXPECT_EQ(g_result.saved, 2);
  EXPECT_TRUE(g_result.loaded);
  EXPECT_EQ(g_result.after, 2);
  EXPECT_EQ(g_result.x, 0);
  EXPECT_EQ(g_result.second, g_result.first);
  Rollback_State().currentFrame = 0;
}

}  // namespace RollbackGame_test
