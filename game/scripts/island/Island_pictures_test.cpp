// The island drawn on the OpenGL device, headless, seen from straight above: the game's data
// with a probe room, and the island and sea shaders replaced by flat colours (the sea's kept
// only west of the island's middle), so that each of the three passes shows where it lands:
// the outer sea goes through the sea shader as the island's water does, never flat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "testing/MesaDrivers.h"

namespace Island_pictures_test {

using containers_testing::S;
using kfl::Value;

constexpr int kSize = 64;

using Picture = pictures::Image;
Picture& Shown() {
  static Picture picture;
  return picture;
}
std::string& ShaderAfter() {
  static std::string text;
  return text;
}

// Draw: from above, an orthographic view 4 islands wide centred on the island, depth tested;
// then the shader left set. Draw GUI: the read-back.
KFL_EVENT(kfl_Object_obj_island_probe_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("draw_clear"_b, 0.0);
  Value island = f.global("t_island"_v);
  if (!kfl::truthy(f.builtin("is_struct"_b, island))) return;
  f.builtin("gpu_set_ztestenable"_b, true);
  f.builtin("gpu_set_zwriteenable"_b, true);
  f.builtin("matrix_set"_b, 0.0, f.builtin("matrix_build_lookat"_b, 1024.0, 1024.0, 1000.0, 1024.0, 1024.0, 0.0, 0.0, 1.0, 0.0));
  f.builtin("matrix_set"_b, 1.0, f.builtin("matrix_build_projection_ortho"_b, 8192.0, 8192.0, 1.0, 3000.0));
  f.call_on(island, "draw"_v);
  ShaderAfter() = kfl::real(f.builtin("shader_current"_b)) == -1 ? "none" : "set";
  f.builtin("gpu_set_ztestenable"_b, false);
  f.builtin("gpu_set_zwriteenable"_b, false);
}
KFL_EVENT(kfl_Object_obj_island_probe_Draw_64) {
  kfl::EventFrame f(code, self, other);
  Shown() = pictures::Screen(kfl::to_int(f.builtin("display_get_gui_width"_b)), kfl::to_int(f.builtin("display_get_gui_height"_b)));
}

// Create: the bundled island, run from a folder that lacks its model.
KFL_EVENT(kfl_Object_obj_island_missing_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("vertex_format_begin"_b);
  f.builtin("vertex_format_add_position_3d"_b);
  f.set_global("render_vertex_format"_v, f.builtin("vertex_format_end"_b));
  f.set_global("t_island"_v, f.make(f.global("Island"_v), "island2"_s, kfl::asset::spr_island));
}

const char* const kWorldVS = R"(#version 330 core
in vec3 in_Position;
uniform mat4 kf_Matrices[5];
out vec3 v_world;
void main() {
  v_world = (kf_Matrices[2] * vec4(in_Position, 1.0)).xyz;
  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0);
}
)";
// Red; the inputs read so that none is optimised away.
const char* const kIslandPS = R"(#version 330 core
in vec3 v_world;
out vec4 out_Colour;
uniform float u_time;
uniform vec3 u_obj_min;
uniform vec3 u_obj_max;
uniform sampler2D u_noise;
uniform sampler2D u_footprints;
void main() {
  float keep = 0.0 * (u_time + u_obj_min.x + u_obj_max.x + texture(u_noise, vec2(0.0)).r + texture(u_footprints, vec2(0.0)).r);
  out_Colour = vec4(1.0, keep, 0.0, 1.0);
}
)";
// Green under the sea level and west of the island's middle; elsewhere nothing.
const char* const kSeaPS = R"(#version 330 core
in vec3 v_world;
out vec4 out_Colour;
uniform float u_time;
uniform float u_sealevel;
void main() {
  if (v_world.z > u_sealevel || v_world.x > 1024.0) discard;
  out_Colour = vec4(0.0 * u_time, 1.0, 0.0, 1.0);
}
)";

// The game's data (its assets and script bodies) with one probe room of kSize x kSize, the
// island's global scripts alone run, and the two test shaders, written into <folder>: by default
// beside the game's own data, so that its "islands" folder is the game's.
std::string WriteGame(const char* stem, std::vector<DataFile::Event> events,
                      const std::filesystem::path& folder = std::filesystem::path(KF_GAME_DATA).parent_path()) {
  DataFile::GameData g = game_file::ProbeGame();
  g.objects.back().events = std::move(events);
  g.header.windowWidth = kSize;
  g.header.windowHeight = kSize;
  g.rooms[0].width = kSize;
  g.rooms[0].height = kSize;
  g.globalScripts = {"kfl_GlobalScript_Vectors", "kfl_GlobalScript_matrices", "kfl_GlobalScript_buffers",
                     "kfl_GlobalScript_vertex_buffers", "kfl_GlobalScript_scr_construct_filename",
                     "kfl_GlobalScript_Island"};
  EXPECT_EQ(g.shaders.at(kfl::asset::sh_island).name, "sh_island");
  EXPECT_EQ(g.shaders.at(kfl::asset::sh_sea).name, "sh_sea");
  g.shaders.at(kfl::asset::sh_island).vertex = kWorldVS;
  g.shaders.at(kfl::asset::sh_island).fragment = kIslandPS;
  g.shaders.at(kfl::asset::sh_sea).vertex = kWorldVS;
  g.shaders.at(kfl::asset::sh_sea).fragment = kSeaPS;
  return gametest::WriteGameFile(g, folder / ("kf_" + std::string(stem) + "_" + std::to_string(getpid()) + ".win"));
}

TEST(IslandPicture, ThreePassesFromAbove) {
  const std::string path = WriteGame("island_pictures", {{DataFile::Objt::kEventDraw, 0, "kfl_Object_obj_island_probe_Draw_0"},
                                                         {DataFile::Objt::kEventDraw, 64, "kfl_Object_obj_island_probe_Draw_64"}});
  // Read from the game's own folder, where the runner allows files.
  const std::filesystem::path islands = std::filesystem::path(KF_GAME_DATA).parent_path() / "islands";
  const std::filesystem::path model = islands / ("t_picture_" + std::to_string(getpid()) + ".obj");
  // A triangle over the island's north-west half, well above the sea.
  std::ofstream(model) << "v 0 1.5 0\nv 2048 1.5 0\nv 0 1.5 2048\nf 1 2 3\n";
  {
    time_testing::StructGame run(path, {"-realgraphics", "-fixedclock"});
    ASSERT_TRUE(run.game.Loaded());
    time_testing::GameStructs& s = run.s;
    s.Builtin("vertex_format_begin");
    for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                          "vertex_format_add_colour"})
      s.Builtin(e);
    s.SetGlobal("render_vertex_format", s.Builtin("vertex_format_end"));
    s.SetGlobal("t_island", s.New("Island", {S(model.stem().c_str()), kfl::asset::spr_island}));
    ASSERT_TRUE(run.game.Step());
    const Picture& p = Shown();
    ASSERT_EQ(p.rgba.size(), size_t(kSize) * kSize * 4);
    EXPECT_EQ(ShaderAfter(), "none");
    // 128 world units a pixel, the view turned half a turn (world x grows to the left, y
    // upwards); the island's rectangle is the middle 16 x 16 pixels.
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kSea = 0x2AADFF;
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double wx = 1024 - (x + 0.5 - kSize / 2) * 128, wy = 1024 - (y + 0.5 - kSize / 2) * 128;
        const bool inside = wx > 0 && wx < 2048 && wy > 0 && wy < 2048;
        const bool margin = wx > -64 && wx < 2112 && wy > -64 && wy < 2112 && !(wx > 64 && wx < 1984 && wy > 64 && wy < 1984);
        if (margin) continue;
        const bool raised = wx + wy < 2048;
        uint32_t want = wx < -2048 || wy < -2048 || wx > 1024 ? 0 : kGreen;
        if (inside) want = raised ? kRed : (wx < 1024 ? kGreen : kRed);
        if (std::abs(wx + wy - 2048) < 128 || std::abs(wx - 1024) < 128) continue;  // the edges
        if (p.Rgb(x, y) != want && wrong++ < 5) ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << p.Rgb(x, y);
      }
    EXPECT_EQ(wrong, 0) << [&] {
      std::string map;
      for (int y = 0; y < kSize; y += 2) {
        for (int x = 0; x < kSize; x += 2)
          map += p.Rgb(x, y) == kRed ? 'R' : p.Rgb(x, y) == kGreen ? 'G' : p.Rgb(x, y) == kSea ? '~' : p.Rgb(x, y) == 0 ? ' ' : '?';
        map += '\n';
      }
      return map;
    }();
    s.Call(s.Global("t_island"), "cleanup");
  }
  std::filesystem::remove(model);
  std::filesystem::remove(path);
}

// The run ends inside its error report, before the runner frees what it holds.
void NoLeakReport() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

// A recorded run whose island names a missing model ends with the unhandled error.
TEST(IslandMissingModel, EndsARecordedRun) {
  // The game file alone in a folder of its own: no "islands" folder beside it.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kf_island_missing_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path =
      WriteGame("island_missing", {{DataFile::Objt::kEventCreate, 0, "kfl_Object_obj_island_missing_Create_0"}}, folder);
  const std::string recording = path + ".rec";
  // The runner's report goes to the console: into the error stream, which the death test reads.
  EXPECT_EXIT(
      {
        NoLeakReport();
        kfl::Code_ResetBound();  // this run binds the methods into its own statics
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::exit(gametest::RunRunner({"-game", path, "-frames", "3", "-noaudio", "-record", recording}));
      },
      ::testing::ExitedWithCode(1),
              "ERROR scr_validate_filename: File with name does not exist: islands/island2.obj");
  std::filesystem::remove_all(folder);
}

}  // namespace Island_pictures_test
