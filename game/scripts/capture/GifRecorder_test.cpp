// The GIF recorder and the screenshot controller in the running game, drawn through the
// OpenGL device on the fixed clock: the recording's file in the save area with its frames and
// delays, the refused save, the screenshot against the application surface read back, and the
// captured sprites.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scripts/settings/SaveAreaRunTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/surface/Surface.h"

namespace GifRecorder_test {

using kfl::Value;
using settings_testing::Str;

struct RealGraphics {
  static std::vector<std::string> Get(const std::filesystem::path&) { return {"-fixedclock", "-realgraphics"}; }
};

// The frames of a GIF file: the delay of each, from its graphic control extension.
struct GifFrames {
  bool ok = false;
  std::string signature;
  std::vector<int> delays;
};
GifFrames ReadGif(const std::string& b) {
  GifFrames g;
  if (b.size() < 13) return g;
  g.signature = b.substr(0, 6);
  auto u8 = [&](size_t i) { return i < b.size() ? static_cast<uint8_t>(b[i]) : 0; };
  size_t at = 13;
  if (u8(10) & 0x80) at += 3u << ((u8(10) & 7) + 1);
  auto skipSubBlocks = [&] {
    while (at < b.size() && u8(at) != 0) at += u8(at) + 1;
    ++at;
  };
  int delay = -1;
  while (at < b.size()) {
    const uint8_t kind = u8(at);
    if (kind == 0x3B) {
      g.ok = true;
      break;
    }
    if (kind == 0x21) {
      if (u8(at + 1) == 0xF9) delay = u8(at + 4) | (u8(at + 5) << 8);
      at += 2;
      skipSubBlocks();
    } else if (kind == 0x2C) {
      const uint8_t flags = u8(at + 9);
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      ++at;  // the LZW code size
      skipSubBlocks();
      g.delays.push_back(delay);
    } else {
      break;
    }
  }
  return g;
}

// RGBA bytes of a PNG file.
std::vector<uint8_t> ReadPng(const std::string& bytes, int* w, int* h) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width), *h = static_cast<int>(image.height);
  return out;
}

class Capture : public settings_testing::SaveAreaRun<RealGraphics> {
 protected:
  // game_save_id: the save area with its separator.
  static std::string SaveId() { return SaveArea().string() + "/"; }
};

TEST_F(Capture, FortyFramesRecordTenIntoTheSaveArea) {
  ASSERT_TRUE(Game().Step(2));  // the application surface is made by the first frame drawn
  const Value recorder = Keep(S().New("GifRecorder"));
  EXPECT_EQ(Show(S().Member(recorder, "game_speed_fps")), "60");
  EXPECT_EQ(Show(S().Member(recorder, "ts_gif_record")), "-4");
  S().Call(recorder, "cleanup");  // no time source yet: nothing happens
  EXPECT_EQ(Show(S().Call(recorder, "toggle_gif_recording")), "true");
  const std::string number = Show(S().Member(recorder, "gif_number"));
  ASSERT_TRUE(Game().Step(40));
  Value stopped;
  const std::vector<std::string> lines = Logged([&] { stopped = S().Call(recorder, "toggle_gif_recording"); });
  EXPECT_EQ(Show(stopped), "false");
  const std::string name = SaveId() + "gifs/gif_" + number + ".gif";
  EXPECT_EQ(name, (SaveArea() / "gifs" / ("gif_" + number + ".gif")).string());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO GifRecorder: Saved a gif with filename " + name), lines.end());
  const GifFrames gif = ReadGif(ReadFile(name));
  EXPECT_TRUE(gif.ok);
  EXPECT_EQ(gif.signature, "GIF89a");
  EXPECT_NEAR(static_cast<double>(gif.delays.size()), 10, 1);  // a frame every 4 of 60 per second
  for (int d : gif.delays) EXPECT_EQ(d, 0);
  EXPECT_EQ(Show(S().Builtin("time_source_exists", {S().Member(recorder, "ts_gif_record")})), "false");
}

TEST_F(Capture, ASaveOfAGifThatIsNotOpenThrows) {
  const Value recorder = Keep(S().New("GifRecorder"));
  S().SetMember(recorder, "is_gif_recording", true);
  S().SetMember(recorder, "gif", 77.0);
  const std::string name = SaveId() + "gifs/gif_" + Show(S().Member(recorder, "gif_number")) + ".gif";
  EXPECT_EQ(S().Error(recorder, "toggle_gif_recording"), "ERROR GifRecorder: Could not save gif with filename " + name);
  EXPECT_EQ(Show(S().Member(recorder, "is_gif_recording")), "false");
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(Capture, AScreenshotIsTheApplicationSurfaceAndItsMessageDoesNotBlock) {
  ASSERT_TRUE(Game().Step(2));
  const Value shots = Keep(S().New("ScreenshotController"));
  const Value app = Surface_GetApplicationSurface();
  const int w = kfl::to_int(S().Builtin("surface_get_width", {app}));
  const int h = kfl::to_int(S().Builtin("surface_get_height", {app}));
  Value file;
  const std::vector<std::string> lines = Logged([&] { file = S().Call(shots, "take_screenshot"); });
  const std::string name = Show(file);
  ASSERT_EQ(name.rfind(SaveId() + "screenshots/screenshot_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".png");
  EXPECT_EQ(std::filesystem::path(name).parent_path(), SaveArea() / "screenshots");
  int pw = 0, ph = 0;
  const std::vector<uint8_t> png = ReadPng(ReadFile(name), &pw, &ph);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  // The application surface read back: the same red, green and blue everywhere (the PNG is opaque).
  const pictures::Image surface = pictures::Surface(kfl::to_int(app));
  ASSERT_TRUE(surface.Whole());
  EXPECT_EQ(surface.Differing(pictures::Image{pw, ph, png}), 0);
  // The modal message cannot be shown on a headless run: it says so and the game goes on.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Message dialog cannot be created (no display)"), lines.end());
  ASSERT_TRUE(Game().Step());

  const Value sprite = S().Call(shots, "capture_screen_sprite");
  EXPECT_EQ(Show(S().Builtin("sprite_exists", {sprite})), "1");
  EXPECT_EQ(kfl::real(S().Builtin("sprite_get_width", {sprite})), w);
  S().Call(shots, "cleanup");
  EXPECT_EQ(Show(S().Builtin("sprite_exists", {sprite})), "0");
  EXPECT_EQ(kfl::real(S().Builtin("array_length", {S().Member(shots, "created_sprites")})), 1);  // kept as it was
}

}  // namespace GifRecorder_test
