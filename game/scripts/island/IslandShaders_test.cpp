// The island's terrain and sea shaders, as the game's data builds them, drawn headless on the
// OpenGL device from straight above over a test ground of four bands and read back: dry sand
// at 0, a beach at -5, deep water at -20 and a water edge at -4.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "testing/MesaDrivers.h"

namespace IslandShaders_test {

using containers_testing::S;
using kfl::Value;

constexpr int kSize = 64;  // pixels; 32 world units each

struct Picture : pictures::Image {
  std::array<int, 3> At(int x, int y) const {
    const uint8_t* p = Image::At(x, y);
    return {p[0], p[1], p[2]};
  }
  // The pixel over a world point: the view is turned half a turn (x grows to the left, y upwards).
  std::array<int, 3> AtWorld(double wx, double wy) const {
    return At(int(std::floor(kSize / 2 - (wx - 1024) / 32)), int(std::floor(kSize / 2 - (wy - 1024) / 32)));
  }
  double Light(double wx, double wy) const {
    const auto c = AtWorld(wx, wy);
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  }
};
Picture& Shown() {
  static Picture picture;
  return picture;
}

Value Uniform(kfl::EventFrame& f, int shader, const char* name) {
  return f.builtin("shader_get_uniform"_b, kfl::ShaderRef(shader), S(name));
}

// Draw: the footprint surfaces on the first frame; then the terrain pass, and the sea pass when
// t_sea is set, with the time, sea level and footprints of the globals.
KFL_EVENT(kfl_Object_obj_island_shader_probe_Draw_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::truthy(f.builtin("surface_exists"_b, f.global("t_prints"_v)))) {
    for (const bool printed : {true, false}) {
      const Value surface = f.builtin("surface_create"_b, 2048.0, 2048.0);
      if (printed)
        f.set_global("t_prints"_v, surface);
      else
        f.set_global("t_no_prints"_v, surface);
      f.builtin("surface_set_target"_b, surface);
      f.builtin("draw_clear_alpha"_b, 0.0, 0.0);
      if (printed) {
        f.builtin("draw_set_colour"_b, 16777215.0);
        f.builtin("draw_rectangle"_b, 256.0, 128.0, 768.0, 384.0, false);    // over the sand
        f.builtin("draw_rectangle"_b, 256.0, 1152.0, 768.0, 1408.0, false);  // over deep water
      }
      f.builtin("surface_reset_target"_b);
    }
  }
  f.builtin("draw_clear"_b, 0.0);
  f.builtin("gpu_set_ztestenable"_b, true);
  f.builtin("gpu_set_zwriteenable"_b, true);
  f.builtin("matrix_set"_b, 0.0, f.builtin("matrix_build_lookat"_b, 1024.0, 1024.0, 1000.0, 1024.0, 1024.0, 0.0, 0.0, 1.0, 0.0));
  f.builtin("matrix_set"_b, 1.0, f.builtin("matrix_build_projection_ortho"_b, 2048.0, 2048.0, 1.0, 3000.0));
  const Value time = f.global("t_time"_v);
  const Value vb = f.global("t_vb"_v);
  const Value noise = f.builtin("sprite_get_texture"_b, kfl::asset::spr_noise, 0.0);
  f.builtin("shader_set"_b, kfl::asset::sh_island);
  f.builtin("shader_set_uniform_f"_b, Uniform(f, kfl::asset::sh_island, "u_time"), time);
  f.builtin("shader_set_uniform_f"_b, Uniform(f, kfl::asset::sh_island, "u_obj_min"), 0.0, 0.0, -28.0);
  f.builtin("shader_set_uniform_f"_b, Uniform(f, kfl::asset::sh_island, "u_obj_max"), 2048.0, 2048.0, 16.0);
  const Value sh = kfl::asset::sh_island;
  f.builtin("texture_set_stage"_b, f.builtin("shader_get_sampler_index"_b, sh, S("u_noise")), noise);
  const Value prints = kfl::truthy(f.global("t_use_prints"_v)) ? f.global("t_prints"_v) : f.global("t_no_prints"_v);
  f.builtin("texture_set_stage"_b, f.builtin("shader_get_sampler_index"_b, sh, S("u_footprints")),
            f.builtin("surface_get_texture"_b, prints));
  f.builtin("vertex_submit"_b, vb, 4.0, f.builtin("sprite_get_texture"_b, kfl::asset::spr_island, 0.0));
  if (kfl::truthy(f.global("t_sea"_v))) {
    f.builtin("shader_set"_b, kfl::asset::sh_sea);
    f.builtin("shader_set_uniform_f"_b, Uniform(f, kfl::asset::sh_sea, "u_time"), time);
    f.builtin("shader_set_uniform_f"_b, Uniform(f, kfl::asset::sh_sea, "u_sealevel"), f.global("t_sealevel"_v));
    f.builtin("vertex_submit"_b, vb, 4.0, noise);
  }
  f.builtin("shader_reset"_b);
  f.builtin("gpu_set_ztestenable"_b, false);
  f.builtin("gpu_set_zwriteenable"_b, false);
}
KFL_EVENT(kfl_Object_obj_island_shader_probe_Draw_64) {
  kfl::EventFrame f(code, self, other);
  Shown() = Picture{pictures::Screen(kfl::to_int(f.builtin("display_get_gui_width"_b)), kfl::to_int(f.builtin("display_get_gui_height"_b)))};
}

// The game's data with one probe room of kSize x kSize, none of its global scripts run.
std::string WriteGame() {
  DataFile::GameData g = game_file::ProbeGame();
  g.objects.back().events = {{DataFile::Objt::kEventDraw, 0, "kfl_Object_obj_island_shader_probe_Draw_0"},
                             {DataFile::Objt::kEventDraw, 64, "kfl_Object_obj_island_shader_probe_Draw_64"}};
  g.header.windowWidth = kSize;
  g.header.windowHeight = kSize;
  g.rooms[0].width = kSize;
  g.rooms[0].height = kSize;
  g.globalScripts.clear();
  return gametest::WriteGameFile(
      g, std::filesystem::path(KF_GAME_DATA).parent_path() / ("kf_island_shaders_" + std::to_string(getpid()) + ".win"));
}

// Bands across y of 512 each, at their floor heights; each band's texture coordinate is one
// texel of the island's own texture: its sand at the start, its deep sea in a corner.
struct Band {
  double z, u, v;
};
constexpr Band kBands[] = {{0, 1216, 1008}, {-5, 1216, 1008}, {-20, 64, 64}, {-4, 1216, 1008}};

TEST(IslandShaders, TerrainFootprintsAndTheTideFromAbove) {
  const std::string path = WriteGame();
  {
    time_testing::StructGame run(path, {"-realgraphics", "-fixedclock"});
    ASSERT_TRUE(run.game.Loaded());
    time_testing::GameStructs& s = run.s;
    s.Builtin("vertex_format_begin");
    for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                          "vertex_format_add_colour"})
      s.Builtin(e);
    const Value format = s.Builtin("vertex_format_end");
    const Value vb = s.Builtin("vertex_create_buffer");
    s.Builtin("vertex_begin", {vb, format});
    for (int b = 0; b < 4; ++b) {
      const double y0 = b * 512.0, y1 = y0 + 512, z = kBands[b].z;
      const double corners[6][2] = {{0, y0}, {2048, y0}, {0, y1}, {2048, y0}, {2048, y1}, {0, y1}};
      for (const auto& c : corners) {
        s.Builtin("vertex_position_3d", {vb, c[0], c[1], z});
        s.Builtin("vertex_normal", {vb, 0.0, 0.0, 1.0});
        s.Builtin("vertex_texcoord", {vb, (kBands[b].u + 0.5) / 2048, (kBands[b].v + 0.5) / 2048});
        s.Builtin("vertex_colour", {vb, 16777215.0, 1.0});
      }
    }
    s.Builtin("vertex_end", {vb});
    s.SetGlobal("t_vb", vb);
    s.SetGlobal("t_prints", Value(-1.0));
    struct Frame {
      bool sea, prints;
      double sealevel, time;
    };
    auto draw = [&](const Frame& fr) {
      s.SetGlobal("t_sea", Value(fr.sea));
      s.SetGlobal("t_use_prints", Value(fr.prints));
      s.SetGlobal("t_sealevel", Value(fr.sealevel));
      s.SetGlobal("t_time", Value(fr.time));
      EXPECT_TRUE(run.game.Step());
      EXPECT_EQ(Shown().rgba.size(), size_t(kSize) * kSize * 4);
      return Shown();
    };
    const Picture ground = draw({false, false, 0, 0});
    const Picture printed = draw({false, true, 0, 0});
    const Picture high = draw({true, false, -3, 0});
    const Picture low = draw({true, false, -8, 0});
    const Picture later = draw({true, false, -3, 300});
    ASSERT_FALSE(ground.rgba.empty());

    // Footprints darken the sand where they lie and nothing under the water.
    EXPECT_LT(printed.Light(512, 256), ground.Light(512, 256) - 20);
    EXPECT_EQ(printed.AtWorld(1536, 256), ground.AtWorld(1536, 256));
    EXPECT_EQ(printed.AtWorld(512, 1280), ground.AtWorld(512, 1280));

    // The beach at -5 is under water at -3 and dry at -8; the sand at 0 stays dry at -3.
    struct Spot {
      const char* what;
      double wx, wy;
      bool wetHigh, wetLow;
    } spots[] = {{"the beach", 1536, 768, true, false},
                 {"the sand", 1536, 256, false, false},
                 {"the deep", 1536, 1280, true, true},
                 {"the water edge", 1536, 1792, true, false}};
    for (const Spot& sp : spots) {
      EXPECT_EQ(high.AtWorld(sp.wx, sp.wy) != ground.AtWorld(sp.wx, sp.wy), sp.wetHigh) << sp.what << " at -3";
      EXPECT_EQ(low.AtWorld(sp.wx, sp.wy) != ground.AtWorld(sp.wx, sp.wy), sp.wetLow) << sp.what << " at -8";
    }
    // Deep water is darker than the shallows, and bluer than it is red.
    EXPECT_LT(high.Light(1536, 1280), high.Light(1536, 768));
    const auto deep = high.AtWorld(1536, 1280);
    EXPECT_GT(deep[2], deep[0] + 60);
    // The surface moves with the time.
    int moved = 0;
    for (double wx = 64; wx < 2048; wx += 32)
      for (double wy = 544; wy < 1536; wy += 32) moved += later.AtWorld(wx, wy) != high.AtWorld(wx, wy);
    EXPECT_GT(moved, 20);
  }
  std::filesystem::remove(path);
}

// The terrain reads no normal: the island's normals carry its matrix's translation.
TEST(IslandShaders, TheTerrainReadsNoNormal) {
  DataFile::GameData game = game_file::Data(false);
  struct Case {
    int index;
    std::vector<const char*> inputs;
  } cases[] = {{kfl::asset::sh_island, {"u_time", "u_obj_min", "u_obj_max", "u_noise", "u_footprints"}},
               {kfl::asset::sh_sea, {"u_time", "u_sealevel"}}};
  for (const Case& c : cases) {
    const auto& sh = game.shaders.at(size_t(c.index));
    EXPECT_EQ(sh.vertex.find("in_Normal"), std::string::npos) << sh.name;
    for (const char* input : c.inputs) EXPECT_NE(sh.fragment.find(input), std::string::npos) << sh.name << " " << input;
  }
}

}  // namespace IslandShaders_test
