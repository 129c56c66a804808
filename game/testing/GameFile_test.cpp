// The level's game file: the game's data as the data build writes it, byte for byte, and the
// tests' own objects after the game's with their events bound, every index of the game's kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/support/kfl.h"
#include "game/testing/GameFile.h"

namespace game_file_test {

TEST(LevelData, IsTheBuiltGameWithTheTestsObjectsAfterItsOwn) {
  const DataFile::GameData built = game_file::BuiltGame();
  const std::vector<uint8_t> bytes = DataFile::DataFile_Write(built);
  const std::string read = controller_testing::ReadFile(KF_GAME_BOOT_DATA);
  const std::vector<uint8_t> file(read.begin(), read.end());
  EXPECT_EQ(bytes.size(), file.size());
  // Stops at the end of the shorter range, so a file cut short reports its own length as the place
  // of the difference; equal contents give bytes.size().
  const size_t differs = size_t(std::mismatch(bytes.begin(), bytes.end(), file.begin(), file.end()).first - bytes.begin());
  EXPECT_EQ(differs, bytes.size()) << "the data build's file differs from this byte on";

  const DataFile::GameData level = game_file::LevelGame();
  // Fatal, because the loop below indexes the level's objects by the built game's count. It also
  // needs at least one InLevel object linked into this program.
  ASSERT_GT(level.objects.size(), built.objects.size());
  for (size_t i = 0; i < built.objects.size(); ++i) {
    EXPECT_EQ(level.objects[i].name, built.objects[i].name) << i;
    // A count that grew would mean a test's event was bound to one of the game's objects.
    EXPECT_EQ(level.objects[i].events.size(), built.objects[i].events.size()) << i;
  }
  for (size_t i = built.objects.size(); i < level.objects.size(); ++i) {
    const DataFile::ObjectDef& own = level.objects[i];
    SCOPED_TRACE(own.name);
    // Asked of the built game, since in the level the object would find itself.
    EXPECT_EQ(game_file::ObjectIndex(built, own.name), -1) << "no name of the game's";
    size_t compiled = 0;
    // Counted straight from the compiled list, so that an event Bind passed over shows up as a
    // difference.
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
      compiled += c->kind == kfl::Kind::Event && std::string(c->name()).rfind("kfl_Object_" + own.name + "_", 0) == 0;
    EXPECT_EQ(own.events.size(), compiled) << "its events bound";
  }
  const std::filesystem::path written = game_file::LevelData();
  EXPECT_GT(std::filesystem::file_size(written), bytes.size()) << "the game's and more";
  EXPECT_EQ(written.parent_path(), std::filesystem::path(KF_GAME_BOOT_DATA).parent_path()) << "beside the game's audio";
}

}  // namespace game_file_test
