/*
 * Runs the asset build from end to end on folders of manifests in a temporary directory, then
 * checks the data it makes or the text of the error it throws. The tests on small manifests make a
 * Folder, which writes a working set with some files replaced, and call its Build, which loads the
 * description, builds, checks and makes the header in that order. An empty text means success, so
 * one comparison serves good and bad input alike. The last two tests copy the game's own assets,
 * edit one entry as text, and load, build without content and check the copy. Paths hold the
 * process id, which keeps processes apart; Folders within one process share a path, so they must
 * live one after another.
 */
#include "gameassets/GameAssets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "datafile/Description.h"
#include "gameassets/Raster.h"

namespace GameAssets_test {
namespace {

// A game folder of small manifests; each case replaces some of them.
struct Folder {
  // The folder's path with no slash at its end: Build cuts this length and one slash from the
  // front of an error text.
  std::string dir;
  // Lays `files` over a default set that passes the whole build, so a case gives only what it
  // wants to change and any error comes from that change.
  explicit Folder(const std::map<std::string, std::string>& files) {
    dir = ::testing::TempDir() + "gameassets_test_" + std::to_string(getpid());
    // A run that ended early under the same process id may have left files here, and a stray
    // manifest would change the result.
    std::filesystem::remove_all(dir);
    // The defaults have holes on purpose: objects 0 and 3, sprites 0 and 2 of three, shader 1 of
    // two. Sounds 3 and 52 are there because Assets_Check asks for them by index, and groups 1 and
    // 2 each hold a sound for the same reason. A case that replaces one of these files has to keep
    // what the others name, such as obj_b and the layer "ground", which bundle.json uses.
    std::map<std::string, std::string> all = {
        {"game.json", R"({"objects": "objects.json", "rooms": ["rooms/rm_a.json"]})"},
        {"objects.json", R"([{"index": 0, "name": "obj_a"}, {"index": 3, "name": "obj_b", "parent": "obj_a"}])"},
        {"rooms/rm_a.json", R"({"name": "rm_a", "width": 256, "height": 256, "instances": [{"object": "obj_a"}],
                               "layers": [{"name": "instances", "instances": [0]}, {"name": "ground"}]})"},
        {"bundle.json", R"({"island": {"file": "islands/i.obj", "size": 256, "cell": 32, "radius": 100,
                                       "plateaus": [{"cells": [3, 3, 5, 5]}], "room": "rm_a", "layer": "ground",
                                       "props": [{"object": "obj_b", "land": "grass", "count": 3, "spacing": 10}]},
                            "models": [{"file": "wedge.obj", "model": "wedge"}]})"},
        {"texgroups.json", R"({"page_size": 64, "groups": [{"name": "Default"}, {"name": "level", "one_page": true}]})"},
        {"sprites.json", R"({"count": 3, "default": {"size": [4, 4], "art": {"shape": "box"}},
                             "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8], "frames": 2, "art": {"shape": "disc"}},
                                         {"index": 2, "name": "spr_b", "size": [16, 8], "group": "level", "art": {"shape": "box"}}]})"},
        {"sounds.json", R"({"groups": ["audiogroup_default", "sfx", "music"], "count": 2,
                            "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 0.1, "peak": -6, "voices": [{},
                                        {"wave": "noise", "at": 0.05, "repeat": 2, "every": 0.02, "lowpass": [500, 2000],
                                         "steps": [0, 7], "tremolo": [10, 0.5]}]},
                                       {"index": 1, "name": "snd_b", "group": 2,
                                        "pattern": {"tracks": [{"voice": {}, "steps": "C4 - ."}]}},
                                       {"index": 2, "name": "snd_m", "group": 2, "music": "music/m.json", "rms": -20, "format": "ogg"},
                                       {"index": 3, "name": "snd_c", "group": 1, "seconds": 0.05, "voice": {}},
                                       {"index": 52, "name": "snd_d", "group": 1, "seconds": 0.05, "voice": {}}]})"},
        {"music/m.json", R"({"bpm": 240, "instruments": {"a": {"voices": [{"wave": "sine"}], "echo": [0.1, 0.3, 0.3]}},
                             "sections": {"s": {"a": "C4+E4 - E4 ."}}, "order": ["s", "s"]})"},
        {"shaders.json", R"({"count": 2, "shaders": [{"index": 1, "name": "sh_a", "uniforms": {"u_x": "vec4"}, "samplers": ["u_s"]}]})"},
    };
    // A replacement takes the place of the whole file, with no merging of keys; a name outside the
    // defaults becomes an extra file.
    for (const auto& [name, text] : files) all[name] = text;
    for (const auto& [name, text] : all) {
      // Names such as "rooms/rm_a.json" need their folder first, since opening an ofstream makes
      // no directories.
      std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before Build reads the file.
      std::ofstream(dir + "/" + name) << text;
    }
  }
  // Runs also when a failed ASSERT returns from the test, so the next Folder finds the path free.
  ~Folder() { std::filesystem::remove_all(dir); }
  // The error text, empty when the build went through.
  std::string Build(DataFile::GameData* out = nullptr, std::vector<GameAssets::BundleFile>* bundle = nullptr) {
    // Only CDescriptionError becomes text. Any other exception leaves Build and fails the test by
    // itself, so a crash in the build is not mistaken for a reported manifest error.
    try {
      DataFile::GameData game = DataFile::Description_Load(dir + "/game.json");
      // Content is on, so pictures, sounds and models are really made and errors found only while
      // drawing or synthesising show up too.
      auto files = GameAssets::Assets_Build(dir, game, true);
      GameAssets::Assets_Check(game, dir);
      // The text is dropped; the call is here because it throws when assets of different kinds
      // share a name.
      GameAssets::Assets_Header(game);
      // Handed over only after all the steps passed, so on an error the caller's `out` and
      // `bundle` stay as they were.
      if (out) *out = std::move(game);
      if (bundle) *bundle = std::move(files);
      return "";
    } catch (const DataFile::CDescriptionError& e) {
      // Error texts start with the manifest's full path. For a folder "/tmp/x",
      // "/tmp/x/sprites.json: ..." becomes "sprites.json: ...", which the tests can compare
      // whatever the temporary directory is.
      return std::string(e.what()).substr(dir.size() + 1);
    }
  }
};

// A pixel-map file: two good frames, a ragged one and one with a key the palette lacks.
constexpr const char* kPixels = R"(palette
k #102030
r #ff0000
end
map a_0
kr
rk
end
pose a_1 = ~a_0
map a_2
kk
kkk
end
map a_3
zz
kk
end
)";
// sprites.json of one 2 x 2 sprite of `frames` frames drawn from the pixel source `source`.
std::string PixelSprite(const std::string& source, int frames) {
  // `source` is pasted in as raw JSON right after "file":, so it brings its own quotes and may go
  // on with more keys of the "pixels" object. For example "art/a.txt", "maps": "a_#" gives both
  // the file and the map pattern; the closing text then ends "pixels", the sprite, the list and
  // the manifest.
  return R"({"count": 1, "sprites": [{"index": 0, "name": "spr_a", "size": [2, 2], "frames": )" + std::to_string(frames) +
         R"(, "pixels": {"file": )" + source + "}}]}";
}

// Follows the default manifests through the whole build, one kind of asset after another; the
// numbers expected below come from the texts in Folder.
TEST(GameAssets, BuildsEverySlotFromTheManifests) {
  Folder f(std::map<std::string, std::string>{});
  DataFile::GameData game;
  std::vector<GameAssets::BundleFile> bundle;
  ASSERT_EQ(f.Build(&game, &bundle), "");
  ASSERT_EQ(game.sprites.size(), 3u);
  EXPECT_EQ(game.sprites[1].name, "spr_slot_1");  // the default fills the hole
  // A sprite's frames are indexes into pageEntries, one for each frame the manifest asks for.
  EXPECT_EQ(game.sprites[0].frames.size(), 2u);
  EXPECT_EQ(game.sprites[2].width, 16);
  ASSERT_EQ(game.shaders.size(), 2u);
  // Shader 0 is in no manifest entry, and shaders.json gives no default either; the count of 2
  // alone makes the slot.
  EXPECT_EQ(game.shaders[0].name, "sh_slot_0");
  // Each uniform and sampler listed in the manifest has to appear as a declaration in the
  // generated fragment source.
  EXPECT_NE(game.shaders[1].fragment.find("uniform vec4 u_x;"), std::string::npos);
  EXPECT_NE(game.shaders[1].fragment.find("uniform sampler2D u_s;"), std::string::npos);
  // The layered sound: its length, its peak at -6 dBFS.
  ASSERT_EQ(game.sounds[0].data.size(), 44u + 2 * 2205);
  // The size checked above is a 44-byte WAV header and 2205 samples of two bytes: 0.1 s at 22050
  // samples a second.
  int peak = 0;
  // Starts past the header and joins the bytes low one first. The cast to int16_t brings the sign
  // back, and widening to int before abs keeps -32768 from overflowing.
  for (size_t i = 44; i < game.sounds[0].data.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(game.sounds[0].data[i] | (game.sounds[0].data[i + 1] << 8)))));
  // -6 dBFS is 10^(-6/20) = 0.501 of full scale, about 16416; the margin of 60 allows for rounding
  // and is only about 0.03 dB.
  EXPECT_NEAR(peak, 0.501 * 32767, 60);
  // snd_b gives no "seconds": a pattern has to yield its sound without one.
  EXPECT_FALSE(game.sounds[1].data.empty());
  // The music: Ogg, decoded when its group loads.
  EXPECT_EQ(game.sounds[2].kind, 103u);
  // Must stop the test when it fails, because the next line reads four bytes from the start.
  // "OggS" is the mark that opens an Ogg page.
  ASSERT_GE(game.sounds[2].data.size(), 4u);
  EXPECT_EQ(std::string(game.sounds[2].data.begin(), game.sounds[2].data.begin() + 4), "OggS");
  // One page per group here; the level group's sprite alone on its one page.
  ASSERT_EQ(game.textureGroups.size(), 2u);
  EXPECT_EQ(game.textureGroups[1].pages.size(), 1u);
  // The group lists sprites by their index, so spr_b shows as 2 although it is the second entry of
  // the manifest.
  EXPECT_EQ(game.textureGroups[1].sprites, std::vector<int32_t>{2});
  // The island's props are instances of the room's named layer.
  ASSERT_EQ(game.rooms[0].instances.size(), 4u);
  // The room has one instance of its own, at 0, and the three props are appended after it. Layer 1
  // is "ground", named by bundle.json; a layer holds positions in the room's instance list, not
  // objects.
  EXPECT_EQ(game.rooms[0].layers[1].instances, (std::vector<int32_t>{1, 2, 3}));
  // The object is stored by its index: obj_b is 3, not its position 1 in objects.json.
  EXPECT_EQ(game.rooms[0].instances[1].object, 3);
  // The island's model and the wedge, in that order.
  ASSERT_EQ(bundle.size(), 2u);
  EXPECT_EQ(bundle[0].path, "islands/i.obj");
  // Made again here because Build throws the text away.
  const std::string header = GameAssets::Assets_Header(game);
  // Each constant a reference of its asset's kind.
  EXPECT_NE(header.find("inline constexpr ObjectRef obj_b{3};"), std::string::npos);
  EXPECT_NE(header.find("inline constexpr SpriteRef spr_b{2};"), std::string::npos);
  EXPECT_NE(header.find("inline constexpr SoundRef snd_d{52};"), std::string::npos);
  EXPECT_NE(header.find("inline constexpr ShaderRef sh_a{1};"), std::string::npos);
  // The table row for spr_b ends in its index, the same number that its constant holds.
  EXPECT_NE(header.find("{1, \"spr_b\", 2},"), std::string::npos);
}

// The noise sprite is sampled with repeat on: across its edges it changes no more than
// between neighbours inside it.
TEST(GameAssets, TheNoiseSpriteTiles) {
  // The sprite has a page of its own, and 64 is a power of two, which the masks below rely on.
  Folder f(std::map<std::string, std::string>{{"sprites.json", R"({"count": 1, "sprites": [{"index": 0, "name": "spr_n", "size": [64, 64], "page": "own",
                                                         "art": {"shape": "noise", "seed": 3}}]})"}});
  DataFile::GameData game;
  ASSERT_EQ(f.Build(&game), "");
  ASSERT_EQ(game.sprites[0].frames.size(), 1u);
  Art::CImage noise;
  std::string reason;
  const auto& frame = game.sprites[0].frames[0];
  // The way from a frame to its pixels: the frame is an index into pageEntries, the entry names a
  // page and the place on it, and the page's image is PNG data. at() throws on a bad index where
  // [] would read outside the list.
  const auto& entry = game.pageEntries.at(size_t(frame));
  ASSERT_TRUE(Art::Png_DecodeMemory(game.texturePages.at(size_t(entry.page)).image, noise, reason)) << reason;
  // Reads the red channel only. The entry's x and y are added because a sprite need not start at
  // the page's corner, and the mask keeps the coordinates within the sprite's 0 to 63.
  auto v = [&](int x, int y) { return int(noise.Get(entry.x + (x & 63), entry.y + (y & 63)).r); };
  int inside = 0, across = 0;
  // Finds the largest step between neighbours, along rows and along columns in the same pass. `b`
  // stops at 62 so that b + 1 ends at 63; going on would wrap to 0 and count the seam as inside.
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 63; ++b) inside = std::max({inside, std::abs(v(b + 1, a) - v(b, a)), std::abs(v(a, b + 1) - v(a, b))});
  // The seams: column 0 against column 63 and row 0 against row 63, which touch when the picture
  // repeats.
  for (int a = 0; a < 64; ++a) across = std::max({across, std::abs(v(0, a) - v(63, a)), std::abs(v(a, 0) - v(a, 63))});
  // A flat picture would pass the seam test with 0 against 0, so some change inside is required
  // first.
  EXPECT_GT(inside, 0);
  EXPECT_LE(across, inside);
}

// A stage given as a list of files is their texts one after the other.
TEST(GameAssets, ShaderStagesFromAListOfFilesInTurn) {
  // Only the first file of a stage has the #version line, which GLSL wants ahead of the code; a
  // second one in the middle would not compile. The order of the list therefore matters.
  Folder f(std::map<std::string, std::string>{
      {"shaders.json", R"({"count": 1, "shaders": [{"index": 0, "name": "sh_a", "vertex_file": ["s/a.glsl", "s/b.glsl"],
                                                   "fragment_file": ["s/c.glsl"]}]})"},
      {"s/a.glsl", "#version 330 core\nin vec3 in_Position;\n"},
      {"s/b.glsl", "void main() { gl_Position = vec4(in_Position, 1.0); }\n"},
      {"s/c.glsl", "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}});
  DataFile::GameData game;
  ASSERT_EQ(f.Build(&game), "");
  ASSERT_EQ(game.shaders.size(), 1u);
  // Compared whole, to show that nothing is put between the files: the line break there is the one
  // that ends s/a.glsl.
  EXPECT_EQ(game.shaders[0].vertex,
            "#version 330 core\nin vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n");
  // A list of one file is taken as well.
  EXPECT_EQ(game.shaders[0].fragment, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n");
}

// The pattern "a_#" has its "#" replaced by the frame number, giving a_0, a map, and a_1, a pose
// that mirrors it. The faulty a_2 and a_3 in the same file do no harm, since no frame here uses
// them.
TEST(GameAssets, PixelMapSpritesAreDrawnFromTheirMapsAndPoses) {
  Folder f(std::map<std::string, std::string>{{"sprites.json", PixelSprite(R"("art/a.txt", "maps": "a_#")", 2)},
                                              {"art/a.txt", kPixels}});
  DataFile::GameData game;
  ASSERT_EQ(f.Build(&game), "");
  ASSERT_EQ(game.sprites[0].frames.size(), 2u);
  // The palette's #102030 and #ff0000; a colour without an alpha part comes out opaque.
  const Art::Colour k = {0x10, 0x20, 0x30, 255}, r = {255, 0, 0, 255};
  const Art::Colour expected[2][4] = {{k, r, r, k}, {r, k, k, r}};  // frame 1 mirrors frame 0
  for (size_t frame = 0; frame < 2; ++frame) {
    const DataFile::PageEntryDef& e = game.pageEntries[size_t(game.sprites[0].frames[frame])];
    Art::CImage page;
    std::string reason;
    ASSERT_TRUE(Art::Png_DecodeMemory(game.texturePages[size_t(e.page)].image, page, reason)) << reason;
    // The expected pixels run row by row: i = 2 gives column 0, row 1, which is "r" in a_0. The
    // entry's x and y move this to the sprite's place on the page.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.Get(e.x + i % 2, e.y + i / 2), expected[frame][i]) << frame << " " << i;
  }
}

// Goes through two tables: manifests broken in one way each, then room placements with both
// refused and accepted ones.
TEST(GameAssets, BadManifestsNameTheFileAndTheEntry) {
  // Some limits behind the cases: two 40 x 40 sprites need 80 pixels side by side and so cannot
  // share a 64-pixel page; at 20 beats a minute with one step a beat a step lasts 3 s, so a loop
  // over 60 steps passes 180 s. Where the sounds have a default and a count of 4, slot 3 still
  // counts as missing, so a sound filled from the default does not meet the check.
  struct Case {
    const char* file;
    // The full new text of `file`. It is a std::string because PixelSprite builds some of them.
    std::string text;
    // The start of the expected error; what follows it in the real message is not compared.
    const char* error;
  } cases[] = {
      {"objects.json", R"([{"index": 0, "name": "obj_a"}, {"index": 0, "name": "obj_b"}])",
       "objects.json: objects[1]: index 0 is already used by objects[0]"},
      {"objects.json", R"([{"index": 0, "name": "obj_a", "parent": "obj_gone"}, {"index": 3, "name": "obj_b"}])",
       "objects.json: objects[0].parent: no object is named \"obj_gone\""},
      {"sprites.json", R"({"count": 1, "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8]}]})",
       "sprites.json: sprites[0] spr_a: the sprite has no source: give one of \"art\", \"png\" or \"pixels\""},
      {"sprites.json", R"({"count": 1, "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8], "png": "none.png"}]})",
       "sprites.json: sprites[0] spr_a.png: cannot read"},
      {"sprites.json", R"({"count": 1, "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8], "art": {"shape": "box"}},
                                                  {"index": 0, "name": "spr_b", "size": [8, 8], "art": {"shape": "box"}}]})",
       "sprites.json: sprites[1] spr_b: index 0 is already used by sprites[0] spr_a"},
      {"sprites.json", R"({"count": 2, "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8], "art": {"shape": "box"}}]})",
       "sprites.json: sprites: slot 1 has no sprite and there is no default"},
      {"sprites.json", R"({"count": 0, "sprites": [{"index": 0, "name": "spr_a", "size": [40, 40], "group": "level", "art": {"shape": "box"}},
                                                  {"index": 1, "name": "spr_b", "size": [40, 40], "group": "level", "art": {"shape": "box"}}]})",
       "sprites.json: sprites: texture group level must be one page but its sprites fill 2"},
      {"sprites.json", R"({"count": 0, "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8], "art": {"shape": "star"}}]})",
       "sprites.json: sprites[0] spr_a.art.shape: unknown shape \"star\""},
      {"sprites.json", R"({"count": 0, "sprites": [{"index": 0, "name": "spr_a", "size": [8, 8], "art": {"shape": "panels", "colours": ["#ff0000", "red"]}}]})",
       "sprites.json: sprites[0] spr_a.art.colours[1]: expected \"#rrggbb\" or \"#rrggbbaa\""},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1}]})",
       "sounds.json: sounds[0] snd_a: the sound has no source: give \"voice\", \"voices\", \"pattern\" or \"music\""},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voice": {}, "voices": [{}]}]})",
       "sounds.json: sounds[0] snd_a: the sound has two sources: give \"voice\", \"voices\", \"pattern\" or \"music\""},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voices": [{"lowpass": [100, 200, 300]}]}]})",
       "sounds.json: sounds[0] snd_a.voices[0].lowpass: expected a cutoff or [from, to]"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voices": [{"highpass": 0}]}]})",
       "sounds.json: sounds[0] snd_a.voices[0].highpass: out of range"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voices": [{"tremolo": [5, 2]}]}]})",
       "sounds.json: sounds[0] snd_a.voices[0].tremolo: out of range"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voices": [{"at": 2}]}]})",
       "sounds.json: sounds[0] snd_a.voices[0].at: out of range"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voices": [{"seconds": 1.5}]}]})",
       "sounds.json: sounds[0] snd_a.voices[0].seconds: out of range"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voices": []}]})",
       "sounds.json: sounds[0] snd_a.voices: the list is empty"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "voice": {"repeat": 3}}]})",
       "sounds.json: sounds[0] snd_a.voice.repeat: unknown key"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1,
                          "peak": 0, "voice": {}}]})",
       "sounds.json: sounds[0] snd_a.peak: out of range"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 1, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1, "voice": {}}]})",
       "sounds.json: audio group 2 holds no sound"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1, "voice": {}},
                          {"index": 52, "name": "snd_d", "group": 2, "seconds": 1, "voice": {}}]})",
       "sounds.json: sound 3 is missing"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 4, "default": {"group": 1, "seconds": 1, "voice": {}},
                          "sounds": [{"index": 0, "name": "snd_a", "group": 2, "seconds": 1, "voice": {}},
                                     {"index": 52, "name": "snd_d", "group": 1, "seconds": 1, "voice": {}}]})",
       "sounds.json: sound 3 is missing"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_a", "group": 1, "seconds": 1, "voice": {}},
                          {"index": 3, "name": "snd_c", "group": 2, "seconds": 1, "voice": {}}]})",
       "sounds.json: sound 52 is missing"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_a", "group": 2,
                          "pattern": {"tracks": [{"voice": {}, "steps": "C4 Q9"}]}}]})",
       "sounds.json: sounds[0] snd_a.pattern.tracks[0].steps: \"Q9\" is not a note"},
      // Music: the sound entry, then the music file and the place in it.
      {"music/m.json", R"({"instruments": {"a": {"voices": [{}]}}, "sections": {"s": {"b": "C4"}}, "order": ["s"]})",
       "music/m.json: sections.s.b: no instrument is named \"b\""},
      {"music/m.json", R"({"instruments": {"a": {"voices": [{}]}}, "sections": {"s": {"a": "C4 H4"}}, "order": ["s"]})",
       "music/m.json: sections.s.a: \"H4\" is not a note, a chord"},
      {"music/m.json", R"({"instruments": {"a": {"voices": [{}]}}, "sections": {"s": {"a": "- C4"}}, "order": ["s"]})",
       "music/m.json: sections.s.a: it starts with \"-\", which holds no note"},
      {"music/m.json", R"({"instruments": {"a": {"voices": [{}]}, "b": {"voices": [{}]}}, "sections": {"s": {"a": "C4 . .", "b": "x . . ."}}, "order": ["s"]})",
       "music/m.json: sections.s: 3 steps of a track do not divide the section's 4"},
      {"music/m.json", R"({"instruments": {"a": {"voices": [{}]}}, "sections": {"s": {"a": "C4"}}, "order": ["t"]})",
       "music/m.json: order[0]: no section is named \"t\""},
      {"music/m.json", R"({"instruments": {"a": {"voices": [{}], "echo": [0.3, 1.5, 0.2]}}, "sections": {"s": {"a": "C4"}}, "order": ["s"]})",
       "music/m.json: instruments.a.echo: out of range"},
      {"music/m.json", R"({"instruments": {"a": {"voices": []}}, "sections": {"s": {"a": "C4"}}, "order": ["s"]})",
       "music/m.json: instruments.a.voices: the list is empty"},
      {"music/m.json", R"({"bpm": 20, "steps_per_beat": 1, "instruments": {"a": {"voices": [{}]}}, "sections": {"s": {"a": "C4 - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -"}}, "order": ["s"]})",
       "music/m.json: order: the loop is longer than 180 s"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_m", "group": 2, "music": "../m.json"}]})",
       "sounds.json: sounds[0] snd_m.music: the music file \"../m.json\" must be inside the assets folder"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_m", "group": 2, "music": "music/none.json"}]})",
       "sounds.json: sounds[0] snd_m.music: cannot open \"music/none.json\""},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_a", "group": 2, "seconds": 1,
                          "peak": -3, "rms": -20, "voice": {}}]})",
       "sounds.json: sounds[0] snd_a: give \"peak\" or \"rms\", not both"},
      {"sounds.json", R"({"groups": ["d", "sfx", "music"], "count": 0, "sounds": [{"index": 0, "name": "snd_a", "group": 2, "seconds": 1,
                          "format": "mp3", "voice": {}}]})",
       "sounds.json: sounds[0] snd_a.format: expected \"wav\" or \"ogg\""},
      // Pixel maps: the manifest entry, then the file, the frame and the row.
      {"sprites.json", PixelSprite(R"("art/a.txt", "maps": "a_#")", 3),
       "sprites.json: sprites[0] spr_a.pixels: art/a.txt frame 2 (\"a_2\"): map a_2 row 2 (line 12): the row is 3 pixels wide, the first 2"},
      {"sprites.json", PixelSprite(R"("art/a.txt", "maps": ["a_0", "a_3"])", 2),
       "sprites.json: sprites[0] spr_a.pixels: art/a.txt frame 1 (\"a_3\"): map a_3 row 1 (line 15): 'z' is not a key of the palette"},
      {"sprites.json", PixelSprite(R"("art/a.txt", "maps": ["a_0", "a_1"])", 3),
       "sprites.json: sprites[0] spr_a.pixels.maps: lists 2 maps for 3 frames"},
      {"sprites.json", PixelSprite(R"("art/a.txt", "maps": "a_0")", 2),
       "sprites.json: sprites[0] spr_a.pixels.maps: one map for 2 frames: give a list or a pattern with \"#\""},
      {"sprites.json", PixelSprite(R"("art/a.txt", "maps": "b_#")", 1),
       "sprites.json: sprites[0] spr_a.pixels: art/a.txt frame 0 (\"b_0\") is not in the file"},
      {"sprites.json", PixelSprite(R"("art/none.txt", "maps": "a_#")", 1), "sprites.json: sprites[0] spr_a.pixels.file: cannot open"},
      {"sprites.json", PixelSprite(R"("art/a.txt", "maps": "a_#", "art": 1)", 1),
       "sprites.json: sprites[0] spr_a.pixels.art: unknown key"},
      {"shaders.json", R"({"count": 0, "shaders": [{"index": 0, "name": "sh_a", "uniforms": {"u": "struct"}}]})",
       "shaders.json: shaders[0] sh_a.uniforms.u: unknown uniform type \"struct\""},
      {"shaders.json", R"({"count": 0, "shaders": [{"index": 0, "name": "sh_a", "vertex_file": ["art/a.txt", "none.glsl"]}]})",
       "shaders.json: shaders[0] sh_a.vertex_file[1]: cannot open"},
      {"rooms/rm_a.json", R"({"name": "rm_a", "layers": [{"name": "ground"}]})", "rooms/rm_a.json: rm_a has no layer \"instances\""},
      {"bundle.json", R"({"models": [{"file": "../out.obj", "model": "wedge"}]})",
       "bundle.json: (top level): bundle file \"../out.obj\" must stay beside the data file"},
  };
  for (const Case& c : cases) {
    // The pixel maps are written for each case, needed or not. The shader case with a list also
    // uses them: its first file has to open for the error to name vertex_file[1].
    Folder f(std::map<std::string, std::string>{{c.file, c.text}, {"art/a.txt", kPixels}});
    const std::string error = f.Build();
    // Cuts the message to the expected length, so details added after "cannot open" do not matter.
    // A message that is too short, or empty because the build passed, still fails.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.file << ": " << c.text;
  }
  // Placements the game's code cannot take.
  const std::string objects = R"([{"index": 0, "name": "obj_a"}, {"index": 3, "name": "obj_b"}, {"name": "obj_rock_prop"},
                                  {"name": "obj_flag"}, {"name": "obj_crab"}, {"name": "obj_tree"}, {"name": "obj_shack"},
                                  {"name": "obj_pot"}, {"name": "obj_grass_area"}])";
  // One instance put into a room that is otherwise good, on a layer of the given name.
  struct Placement {
    // The JSON of the instance, including any scale; a negative scale is what flips it.
    const char* instance;
    const char* layer;
    // The message after the file's name, or empty when the placement must be accepted. The rules
    // differ by object: a flag may have a negative scale_x but not a negative scale_y, while a
    // rock or a pot with a negative scale_x is refused.
    const char* error;
  } placements[] = {
      {R"({"object": "obj_rock_prop", "scale_x": -1})", "instances", "rm_a instance 1 (obj_rock_prop) is mirrored"},
      {R"({"object": "obj_flag", "scale_y": -2})", "instances", "rm_a instance 1 (obj_flag) is upside down"},
      {R"({"object": "obj_shack", "scale_y": -1})", "instances", "rm_a instance 1 (obj_shack) is mirrored"},
      {R"({"object": "obj_pot", "scale_x": -0.5})", "instances", "rm_a instance 1 (obj_pot) is mirrored"},
      {R"({"object": "obj_flag", "scale_x": -1})", "instances", ""},
      {R"({"object": "obj_crab"})", "instances", "rm_a instance 1 (obj_crab): a crab is never placed"},
      {R"({"object": "obj_tree"})", "instances", "rm_a instance 1 (obj_tree) must stand on \"instances_0\""},
      {R"({"object": "obj_tree"})", "instances_0", ""},
      {R"({"object": "obj_grass_area"})", "instances_1", "rm_a instance 1 (obj_grass_area) must stand on \"instances_0\""},
      {R"({"object": "obj_grass_area"})", "instances_0", ""},
      {R"({"object": "obj_rock_prop", "scale_x": 2})", "instances", ""},
  };
  for (const Placement& c : placements) {
    // The tested instance comes second, so messages call it instance 1; the island's props are
    // appended later and do not move it. "ground" stays for those props. When the layer is
    // "instances" the room has two layers of that name, which the build accepts.
    const std::string room = std::string(R"({"name": "rm_a", "instances": [{"object": "obj_a"}, )") + c.instance +
                             R"(], "layers": [{"name": "instances", "instances": [0]}, {"name": "ground"},
                                             {"name": ")" + c.layer + R"(", "instances": [1]}]})";
    Folder f(std::map<std::string, std::string>{{"objects.json", objects}, {"rooms/rm_a.json", room}});
    const std::string error = f.Build();
    // The whole message is compared this time, and the file name is put in front only if an error
    // is expected, so an accepted placement is compared with an empty text.
    EXPECT_EQ(error, *c.error ? std::string("rooms/rm_a.json: ") + c.error : "") << c.instance;
  }
}

// The game's own folder, copied: it passes the data build's checks as it is, and fails, naming
// the file and the sound, once the charge sound's entry is taken out.
TEST(GameAssets, TheGamesDataNeedsItsChargeSound) {
  const std::string dir = ::testing::TempDir() + "gameassets_charge_" + std::to_string(getpid());
  // Does the work of Folder::Build without the header, and with content off: names and indexes are
  // enough for Assets_Check, so no picture or sound is made. It reads the folder afresh on each
  // call and so sees the edit made between the two.
  auto check = [&]() -> std::string {
    try {
      DataFile::GameData game = DataFile::Description_Load(dir + "/game.json");
      GameAssets::Assets_Build(dir, game, false);
      GameAssets::Assets_Check(game, dir);
      return "";
    } catch (const DataFile::CDescriptionError& e) {
      return std::string(e.what()).substr(dir.size() + 1);
    }
  };
  // Without an overwrite option, copy reports an error on a file that already exists, so the path
  // is cleared first.
  std::filesystem::remove_all(dir);
  std::filesystem::copy(KF_GAME_ASSETS_DIR, dir, std::filesystem::copy_options::recursive);
  // The untouched copy has to pass first; otherwise the failure below could not be put down to the
  // removed entry.
  EXPECT_EQ(check(), "");
  std::ifstream in(dir + "/sounds.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // the entry from its opening brace to the one that closes it, with the comma after it
  const size_t from = text.find("{\"index\": 3,");
  ASSERT_NE(from, std::string::npos);
  size_t to = from;
  // Counts braces, because the entry holds nested objects and its first "}" may not be its own.
  // The loop leaves `to` on the brace that brings the depth back to 0; a brace inside a string
  // would be counted too.
  for (int depth = 0; to < text.size(); ++to) {
    if (text[to] == '{') ++depth;
    if (text[to] == '}' && --depth == 0) break;
  }
  // Reaching the end of the text means the entry was not closed, and the erase below needs a real
  // position.
  ASSERT_LT(to, text.size());
  // From the opening brace to the comma after the closing one: with the braces at 100 and 180 this
  // removes 82 characters, 100 to 181. The list stays valid JSON because another entry follows.
  text.erase(from, to + 2 - from);
  std::ofstream(dir + "/sounds.json") << text;
  EXPECT_EQ(check(), "sounds.json: sound 3 is missing");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace GameAssets_test

// The game's own folder with the bomb's sprite speed changed: a fuse of 720 steps or more fails,
// naming the sprite; one just under passes.
TEST(GameAssets, TheBombsFuseEndsWithinItsLifetime) {
  const std::string dir = ::testing::TempDir() + "gameassets_bomb_" + std::to_string(getpid());
  struct Case {
    // Put into the manifest as text. The steps are frames / speed x 60: 8 / 4 gives 120, 8 / 0.5
    // gives 960. 0.6667 gives about 719.96 and passes, 0.6666 gives about 720.07 and fails, so the
    // value is not rounded up to 720 before it is compared.
    const char* speed;
    const char* error;
  } cases[] = {{"4", ""},
               {"0.6667", ""},
               {"0.6666", "sprites.json: spr_bomb plays 720 steps; the bomb's fuse must end before its 720-step lifetime"},
               {"0.5", "sprites.json: spr_bomb plays 960 steps; the bomb's fuse must end before its 720-step lifetime"}};
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, since the search below looks for the original speed of
    // 4, which the case before has replaced.
    std::filesystem::remove_all(dir);
    std::filesystem::copy(KF_GAME_ASSETS_DIR, dir, std::filesystem::copy_options::recursive);
    std::ifstream in(dir + "/sprites.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Ends in the speed's digit and begins with the sprite's name, so another sprite of the same
    // size and speed cannot match.
    const std::string entry = R"("name": "spr_bomb", "size": [16, 16], "origin": "centre", "frames": 8, "speed": 4)";
    const size_t at = text.find(entry);
    // If the manifest's entry is written differently one day, the test stops here instead of
    // checking an unchanged folder.
    ASSERT_NE(at, std::string::npos);
    // The last character of the match is the "4"; that one character gives way to the case's
    // speed, of whatever length.
    text.replace(at + entry.size() - 1, 1, c.speed);
    std::ofstream(dir + "/sprites.json") << text;
    std::string error;
    try {
      DataFile::GameData game = DataFile::Description_Load(dir + "/game.json");
      // The frame count and speed are read even with content off, which is all the fuse check
      // needs.
      GameAssets::Assets_Build(dir, game, false);
      GameAssets::Assets_Check(game, dir);
    } catch (const DataFile::CDescriptionError& e) {
      error = std::string(e.what()).substr(dir.size() + 1);
    }
    // The full message, or an empty text for a fuse that is short enough; `error` is new in each
    // round, so nothing carries over.
    EXPECT_EQ(error, c.error) << c.speed;
  }
  std::filesystem::remove_all(dir);
}
