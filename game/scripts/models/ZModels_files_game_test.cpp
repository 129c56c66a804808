// The shape and file models in the built game: their constructors bound, and the player's
// weapon model, the bundle's OBJ file read through ZModelObj onto the cannon texture's frame,
// one vertex per triangle corner of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/models/ModelTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace zmodels_files_game_test {

using containers_testing::S;
using kfl::Value;

// The triangle corners of an OBJ file: a face of n corners is n - 2 triangles.
int Corners(const std::filesystem::path& file) {
  std::ifstream in(file);
  int corners = 0;
  for (std::string line; std::getline(in, line);) {
    // Only lines that start with "f " in column one count, so "vn" and "vt" lines or an indented
    // face add nothing.
    if (line.rfind("f ", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    int n = 0;
    for (std::string w; words >> w;) ++n;
    // A quad line has n = 4 words, so it adds 3 * (4 - 2) = 6 corners; a triangle adds 3.
    corners += 3 * (n - 2);
  }
  return corners;
}

TEST(ZModelsFilesGame, TheFamilyIsBoundAndTheCannonIsReadOntoItsTexturesFrame) {
  time_testing::StructGame game{KF_GAME_DATA};
  ASSERT_TRUE(game.game.Loaded());
  // Both lists outlive a test, so they are emptied before the hook and the recorder below start to
  // fill them.
  model_testing::Lines().clear();
  model_testing::Frozen().clear();
  Console_SetLogHook(model_testing::KeepLine);
  // Held in an optional so that the recorder can be ended by reset() while the game is still
  // running.
  std::optional<builtin_recorder::BuiltinRecorder> freezes;
  freezes.emplace("vertex_freeze", model_testing::KeepFrozen);

  for (const char* ctor : {"ZModelShape", "ZModelTorus", "ZModelCylinder", "ZModelBlockStack", "ZModelBlock",
                           "ZModelBlockTextured", "ZModelSphere", "ZModelObj", "ZModelD3D"})
    EXPECT_NE(game.game.Global(ctor), nullptr) << ctor;
  for (const char* script : {"vertex_buffer_write_d3d", "vertex_buffer_create_d3d"})
    EXPECT_NE(game.game.Global(script), nullptr) << script;

  const Value sprite = kfl::asset::spr_cannon_texture;
  Value model = game.s.New("ZModelObj", {S("weapons/cannon.obj"), sprite});
  // Constructing a model on a path with no file is expected to log like the other; the error comes
  // only from create_vertex_buffer.
  Value missing = game.s.New("ZModelObj", {S("weapons/none.obj"), sprite});
  int created = 0;
  for (const std::string& l : model_testing::Lines()) created += l == "Creating ZModelObj...";
  EXPECT_EQ(created, 2);
  // The call returns the model itself, so it can be chained onto the constructor.
  EXPECT_TRUE(kfl::eq(game.s.Call(model, "create_vertex_buffer"), model));
  EXPECT_EQ(game.s.Error(missing, "create_vertex_buffer"),
            "ERROR scr_validate_filename: File with name does not exist: weapons/none.obj");
  // The failed call leaves the buffer at -1, with no half-made buffer behind.
  EXPECT_EQ(time_testing::GameStructs::Show(game.s.Member(missing, "vertex_buffer")), "-1");

  freezes.reset();
  Console_SetLogHook(nullptr);
  const int corners = Corners(std::filesystem::path(KF_GAME_DATA).parent_path() / "weapons" / "cannon.obj");
  // A file that cannot be opened gives 0 corners, which would equal an empty vertex list in the
  // check below.
  ASSERT_GT(corners, 0);
  const std::vector<vbuffer_testing::Vertex> vs =
      model_testing::Frozen()[kfl::to_int(game.s.Member(model, "vertex_buffer"))];
  EXPECT_EQ(int(vs.size()), corners);
  const Value uvs = game.s.Builtin("sprite_get_uvs", {sprite, 0.0});
  const float l = float(kfl::real(kfl::at(uvs, 0))), t = float(kfl::real(kfl::at(uvs, 1)));
  const float r = float(kfl::real(kfl::at(uvs, 2))), b = float(kfl::real(kfl::at(uvs, 3)));
  // A frame of no width would make the bounds test below meaningless.
  ASSERT_LT(l, r);
  int outside = 0;
  // The whole || chain is one bool, so a vertex outside in both u and v adds 1, not 2; 1e-6 allows
  // for float rounding at the frame's edges.
  for (const vbuffer_testing::Vertex& v : vs)
    outside += v.uv[0] < l - 1e-6f || v.uv[0] > r + 1e-6f || v.uv[1] < t - 1e-6f || v.uv[1] > b + 1e-6f;
  EXPECT_EQ(outside, 0) << "uvs in u " << l << ".." << r << ", v " << t << ".." << b;
  game.s.Call(model, "cleanup");
}

}  // namespace zmodels_files_game_test
