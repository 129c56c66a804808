// The player over room restarts, each a new game in the same process: the shared health's
// pending invincibility timer outlives the old player's Clean Up, a hit in the next game ends
// its invincibility after 30 frames, and what a start holds (instances, time sources, vertex
// buffers, surfaces, buffers, data structures, particle systems and types, collision meshes)
// comes back to the same numbers from one start to the next. Each game is left frozen, as a
// player leaves it, by another exit from another phase of the level: a game over in the intro
// and its RESTART, a pause by day (SETTINGS and CONTROLS there and back) and its RESTART, which
// leaves none of the old music playing, a pause at sunrise and BACK TO MAIN MENU, then START from
// the title. A run of its own: the restarts take the island room apart.
//
// KF_RESTARTS (default 3) sets the number of restarts, the exits taken in turn (a fourth: a game
// over by day and BACK TO MAIN MENU); each start's numbers and resident memory are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "input/IO.h"
#include "layers/Particles.h"
#include "library/buffer/BufferTable.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/Bucket.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"

namespace obj_player_restarts_test {

using containers_testing::S;
using controller_testing::BootedGame;
using controller_testing::SaveArea;
using kfl::Value;
namespace asset = kfl::asset;

constexpr int kEnter = 13, kEscape = 27, kDown = 40;

// What a start holds.
struct Held {
  int instances, surfaces, vertex_buffers, time_sources, buffers, ds, particle_systems, particle_types, meshes;
  int pages;  // the pages the live objects lie on
};
std::string Show(const Held& h) {
  char text[200];
  std::snprintf(text, sizeof text,
                "instances %d, surfaces %d, vertex buffers %d, game time sources %d, buffers %d, data structures %d, "
                "particle systems %d, particle types %d, collision meshes %d, pages of live objects %d",
                h.instances, h.surfaces, h.vertex_buffers, h.time_sources, h.buffers, h.ds, h.particle_systems,
                h.particle_types, h.meshes, h.pages);
  return text;
}

// The live slots of a data-structure pool.
int Live(void* const* (*pool)(int32_t*)) {
  int32_t n = 0;
  void* const* slots = pool(&n);
  int live = 0;
  for (int32_t i = 0; i < n; ++i) live += slots[i] != nullptr;
  return live;
}

// Voices playing, and those of them that stand paused.
int Voices(bool paused_only) {
  int n = 0;
  for (const CAudioVoice* v : AudioEngine_Voices()) n += v && v->inUse && (!paused_only || Audio_IsPaused(v->voiceId));
  return n;
}

long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// How a game is left: the phase, the menu, and whether the exit is BACK TO MAIN MENU.
struct Exit {
  const char* phase;  // "intro", or the clock's phase the running level is put in
  bool game_over;
  bool to_title;
};
constexpr Exit kExits[] = {{"intro", true, false}, {"day", false, false}, {"sunrise", false, true}, {"day", true, true}};

TEST(PlayerRestarts, EachGameHitsAgainAfterThirtyFramesAndLeaksNothing) {
  const char* env = std::getenv("KF_RESTARTS");
  const int restarts = env ? std::atoi(env) : 3;
  SaveArea area;
  area.AddLevelCache();
  BootedGame g(area);
  // the room's level controller; a player made once it has started, as each game's
  ASSERT_TRUE(g.Game().Loaded());
  time_testing::GameStructs& s = g.S();
  s.Builtin("room_instance_clear", {double(asset::rm_island)});
  s.Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
  s.Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(g.Game().Step(1));
  auto make_player = [&] {
    s.Builtin("instance_create_layer", {400.0, 400.0, S("instances"), double(asset::obj_player)});
  };
  make_player();
  ASSERT_TRUE(g.Game().Step(1));
  auto held = [&] {
    Held h{};
    h.instances = kfl::to_int(s.Builtin("instance_number", {-3.0}));
    for (int i = 0; i < 256; ++i) h.surfaces += kfl::truthy(s.Builtin("surface_exists", {double(i)}));
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) h.vertex_buffers += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    h.time_sources = kfl::to_int(s.Builtin("array_length", {s.Builtin("time_source_get_children", {1.0})}));
    h.buffers = Buffer_CountLive(nullptr, nullptr);
    for (auto pool : {DsList_GetPool, DsMap_GetPool, DsGrid_GetPool, DsQueue_GetPool, DsStack_GetPool, DsPriority_GetPool})
      h.ds += Live(pool);
    int32_t top = 0, size = 0;
    Particle_CountSystems(&h.particle_systems, &top, &size);
    Particle_CountTypes(&h.particle_types, &top, &size);
    h.meshes = kfl::to_int(s.Builtin("ds_map_size", {g.Global("ColMeshMeshMap")}));
    h.pages = GC_LivePageCount();
    return h;
  };
  // The time sources under `parent`, at every depth, that stand paused.
  std::function<int(const Value&)> paused_sources = [&](const Value& parent) {
    const Value children = s.Builtin("time_source_get_children", {parent});
    int paused = 0;
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {children})); ++i) {
      paused += kfl::to_int(s.Builtin("time_source_get_state", {kfl::at(children, i)})) == 2;
      paused += paused_sources(kfl::at(children, i));
    }
    return paused;
  };
  auto player = [&] {
    const std::vector<ZQObjectBase*> list = g.Game().Instances("obj_player");
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? Value() : BootedGame::Instance(list[0]);
  };
  auto controller = [&] {
    const std::vector<ZQObjectBase*> list = g.Game().Instances("obj_level_controller");
    return list.size() == 1 ? list[0] : nullptr;
  };
  auto state = [&] { return BootedGame::Show(g.Of("level_states", "state_name")); };
  auto scene = [&] { return BootedGame::Show(g.Call("gui", "get_active_scene_name")); };
  auto element = [&](const char* scene_name, const char* name) {
    return s.Call(s.Member(g.Of("gui", "scenes"), scene_name), "get_gui_element", {S(name)});
  };
  // A key down for one frame, then (unless it leaves the room) past the input's cooldown.
  auto press = [&](int key, bool settle = true) {
    IO_OnKeyDown(key, 0, false);
    EXPECT_TRUE(g.Game().Step(1));
    IO_OnKeyUp(key, 0);
    if (settle) {
      EXPECT_TRUE(g.Game().Step(3));
    }
  };
  // Once the GUI's transition is over, the cursor down to the item of that text (the menus keep
  // their selection), then select.
  auto use = [&](const char* scene_name, const char* menu_name, const char* text, bool settle = true) {
    for (int i = 0; i < 200 && kfl::real(g.Of("gui", "state")) != 3; ++i) ASSERT_TRUE(g.Game().Step(1));
    ASSERT_EQ(kfl::real(g.Of("gui", "state")), 3) << "the GUI takes input";
    const Value menu = element(scene_name, menu_name);
    const Value items = s.Member(menu, "elements");
    int at = -1;
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {items})); ++i)
      if (BootedGame::Show(s.Member(kfl::at(items, i), "text")) == text) at = i;
    ASSERT_GE(at, 0) << text;
    for (int i = 0; i < 12 && kfl::to_int(s.Member(menu, "curr_select_index")) != at; ++i) press(kDown);
    ASSERT_EQ(kfl::to_int(s.Member(menu, "curr_select_index")), at) << text;
    press(kEnter, settle);
  };
  const Value hp = g.Of("stats", "hp");
  const Value timer = s.Member(hp, "ts_reset_invincibility");
  auto type = [&] { return kfl::real(s.Call(hp, "get_invincibility_type")); };
  std::vector<Held> starts;
  Value old;
  for (int game = 0; game <= restarts; ++game) {
    SCOPED_TRACE(game);
    if (game > 0) {
      make_player();
      ASSERT_TRUE(g.Game().Step(1));
      EXPECT_FALSE(kfl::eq(player(), old)) << "a new player";
      EXPECT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {timer}))) << "the old player's Clean Up left it";
      EXPECT_TRUE(kfl::eq(g.Of("stats", "hp"), hp));
    }
    EXPECT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {timer})));
    EXPECT_TRUE(kfl::eq(s.Builtin("variable_instance_get", {player(), S("hp")}), hp));
    EXPECT_EQ(type(), 0) << "the new game starts hittable";
    // a hit: invincible for 30 frames, then the next hit lands
    const double before = kfl::real(s.Call(hp, "get"));
    s.Call(hp, "take_damage", {1.0});
    const double hit = kfl::real(s.Call(hp, "get"));
    EXPECT_LT(hit, before);
    ASSERT_TRUE(g.Game().Step(29));
    EXPECT_EQ(type(), 2);
    s.Call(hp, "take_damage", {1.0});
    EXPECT_EQ(kfl::real(s.Call(hp, "get")), hit) << "still invincible";
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(type(), 0);
    s.Call(hp, "take_damage", {1.0});
    EXPECT_LT(kfl::real(s.Call(hp, "get")), hit) << "the window is over";
    s.Call(hp, "set_vincible");
    s.Call(hp, "heal");
    s.Call(hp, "set_vincible");
    ASSERT_TRUE(g.Game().Step(1));
    starts.push_back(held());
    std::printf("start %d: %s; resident %ld KiB\n", game, Show(starts.back()).c_str(), ResidentKiB());
    if (game == restarts) break;

    // The game is left from its phase: the intro as the opening transition hands over to it,
    // or a running level whose clock is put in the phase
    const Exit way = kExits[game % 4];
    SCOPED_TRACE(std::string(way.phase) + (way.game_over ? ", game over" : ", pause") +
                 (way.to_title ? ", BACK TO MAIN MENU" : ", RESTART"));
    for (int i = 0; i < 200 && state() != "cutscene"; ++i) ASSERT_TRUE(g.Game().Step(1));
    ASSERT_EQ(state(), "cutscene");
    if (std::string(way.phase) != "intro") {
      s.Builtin("instance_destroy", {asset::obj_timeline_controller});
      g.Call("level_states", "set_state", {S("running")});
      s.SetMember(g.Global("clock"), "elapsed_time", std::string(way.phase) == "sunrise" ? 121.0 : 131.0);
      ASSERT_TRUE(g.Game().Step(1));
      ASSERT_EQ(BootedGame::Show(g.Of("level_states", "substate_name")), way.phase);
    }
    // the last game ends in the middle of a hit's invincibility
    s.Call(hp, "take_damage", {1.0});
    ASSERT_EQ(type(), 2);
    old = player();
    const Value renderer = g.Global("renderer"), part_controller = g.Global("part_controller"),
                spart_controller = g.Global("spart_controller"), colmesh = g.Global("room_colmesh");
    // Held by a global while the level goes: the collector frees what only this test's C++ holds.
    s.SetGlobal("t_old_renderer", renderer);
    s.SetGlobal("t_old_part_controller", part_controller);
    s.SetGlobal("t_old_spart_controller", spart_controller);
    s.SetGlobal("t_old_colmesh", colmesh);
    if (way.game_over) {
      g.Call("level_states", "set_state", {S("gameover")});
      for (int i = 0; i < 400 && scene() != "scene_gameover"; ++i) ASSERT_TRUE(g.Game().Step(1));
      ASSERT_EQ(scene(), "scene_gameover");
    } else {
      press(kEscape);
      ASSERT_EQ(state(), "paused");
      ASSERT_EQ(scene(), "scene_paused");
    }
    // Frozen: the level's sounds paused (the menus' own play on), the three controllers alone
    // active
    EXPECT_GT(Voices(true), 0);
    EXPECT_EQ(kfl::to_int(s.Builtin("instance_number", {-3.0})), 3);
    if (!way.game_over) {
      // SETTINGS and CONTROLS return to the pause
      for (const char* item : {"SETTINGS", "CONTROLS"}) {
        use("scene_paused", "menu_paused", item);
        EXPECT_EQ(scene(), std::string(item) == "SETTINGS" ? "scene_settings" : "scene_controls");
        press(kEscape);
        EXPECT_EQ(scene(), "scene_paused") << item;
      }
    }
    use(way.game_over ? "scene_gameover" : "scene_paused", way.game_over ? "menu_gameover" : "menu_paused",
        way.to_title ? "BACK TO MAIN MENU" : "RESTART", false);
    // The level goes, after the pause's closing transition: the title has no level controller,
    // a new level a new renderer
    auto gone = [&] { return way.to_title ? controller() == nullptr : !kfl::eq(g.Global("renderer"), renderer); };
    for (int i = 0; i < 400 && !gone(); ++i) ASSERT_TRUE(g.Game().Step(1));
    ASSERT_TRUE(gone());
    EXPECT_TRUE(g.Game().Instances("obj_player").empty()) << "the old player is gone";
    // Nothing of the old level is left: the render queue, the particle controllers and the
    // collision world emptied; no sound and no time source stays paused
    EXPECT_EQ(kfl::real(s.Builtin("struct_names_count", {s.Member(renderer, "render_queue")})), 0);
    EXPECT_EQ(kfl::real(s.Builtin("struct_names_count", {s.Member(renderer, "vbuff_map")})), 0);
    EXPECT_EQ(kfl::real(s.Builtin("struct_names_count", {s.Member(part_controller, "ps_map")})), 0);
    EXPECT_EQ(kfl::real(s.Builtin("struct_names_count", {s.Member(part_controller, "pt_map")})), 0);
    EXPECT_EQ(kfl::real(s.Builtin("struct_names_count", {s.Member(spart_controller, "system_map")})), 0);
    EXPECT_EQ(kfl::real(s.Member(colmesh, "shape_num")), 0);
    EXPECT_EQ(Voices(true), 0);
    EXPECT_EQ(paused_sources(1.0), 0);
    if (!way.to_title) {
      // The new level sounds as a fresh one: its ambience, and none of the old music
      for (int track : {asset::snd_music_title, asset::snd_music_day, asset::snd_music_night})
        EXPECT_FALSE(kfl::truthy(s.Builtin("audio_is_playing", {kfl::SoundRef(track)}))) << track;
      EXPECT_FALSE(kfl::truthy(
          s.Builtin("audio_exists", {s.Builtin("variable_instance_get", {g.Global("sound_controller"), S("current_music")})})));
      EXPECT_TRUE(kfl::truthy(s.Builtin("audio_is_playing", {asset::snd_ambience})));
    }
    if (way.to_title) {
      // The title with its music, and START from it
      for (int i = 0; i < 400 && !(g.Game().Instances("obj_main_menu").size() == 1 &&
                                   kfl::real(g.Of("gui", "state")) == 3 && scene() == "scene_title_screen");
           ++i)
        ASSERT_TRUE(g.Game().Step(1));
      ASSERT_EQ(scene(), "scene_title_screen");
      EXPECT_TRUE(kfl::truthy(s.Builtin("audio_is_playing", {asset::snd_music_title})));
      EXPECT_FALSE(kfl::truthy(s.Builtin("audio_is_paused", {asset::snd_music_title})));
      use("scene_title_screen", "menu_main", "START", false);
      for (int i = 0; i < 400 && !controller(); ++i) ASSERT_TRUE(g.Game().Step(1));
      ASSERT_NE(controller(), nullptr);
    }
    EXPECT_FALSE(kfl::eq(g.Global("renderer"), renderer)) << "a new level";
    EXPECT_TRUE(g.Game().Instances("obj_player").empty());
    for (const char* name : {"t_old_renderer", "t_old_part_controller", "t_old_spart_controller", "t_old_colmesh"})
      s.SetGlobal(name, Value());
  }
  // the numbers exactly, the vertex buffers from the second start on (the first skeleton, the
  // intro's, leaves the OBJ reader's kept copies of its models, one per file for the process);
  // the surfaces, which their owners make again at their first drawing, by at most the one a
  // frame can hold, never growing; where the runner's buckets hold the small blocks (not
  // under the sanitizers, whose allocator places them its own way), the live data, from the
  // second start on (the first lies on fresh pages), over no more pages than a fifth above the
  // second start's: when the buckets handed back the blocks freed last first, the third
  // start's lay on twice the pages, and every frame ran slower from level to level
  void* probe = MemAlloc(40, __FILE__, __LINE__, false);
  const bool buckets = MemoryManager_FindBucket(probe) != nullptr;
  MemFree(probe);
  for (size_t i = 1; i < starts.size(); ++i) {
    Held h = starts[i];
    if (buckets && i > 1) {
      EXPECT_LE(h.pages, starts[1].pages * 6 / 5) << i;
    }
    h.pages = starts[0].pages;
    EXPECT_LE(h.surfaces, starts[0].surfaces + 1) << i;
    if (i > 1) {
      EXPECT_LE(h.surfaces, starts[i - 1].surfaces) << i;
      EXPECT_EQ(h.vertex_buffers, starts[1].vertex_buffers) << i;
    }
    h.surfaces = starts[0].surfaces;
    h.vertex_buffers = starts[0].vertex_buffers;
    EXPECT_EQ(Show(h), Show(starts[0])) << i;
  }
}

}  // namespace obj_player_restarts_test
