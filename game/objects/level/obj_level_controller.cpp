// The object "obj_level_controller": the spine of the island level. Its Create builds, in one
// fixed order, everything the level needs into globals (engine and GPU particles, renderer,
// island, collision world, grid, items, lights and day-cycle keys, buried objects, the HUD
// scene, the level's state machine) and a few members; its Room Start fills the grid's ground,
// bakes the static scenery, writes the collision cache and opens the screen; its Step drives the
// GPU particles, the states and the light; Room End and Clean Up take it all apart so the next
// start begins clean.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_texture_prefetch);
KFL_DECLARE(kfl_Script_ParticleController);
KFL_DECLARE(kfl_Script_ParticleSystem3D);
KFL_DECLARE(kfl_Script_Renderer);
KFL_DECLARE(kfl_Script_Island);
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshBlockManager);
KFL_DECLARE(kfl_Script_scr_construct_filename);
KFL_DECLARE(kfl_Script_MPController);
KFL_DECLARE(kfl_Script_ItemManager);
KFL_DECLARE(kfl_Script_Light2D);
KFL_DECLARE(kfl_Script_BuriedObjectsController);
KFL_DECLARE(kfl_Script_GUIScene);
KFL_DECLARE(kfl_Script_GUIElementHearts);
KFL_DECLARE(kfl_Script_GUIElementIncrementalStat);
KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_DrowningBubbles);
KFL_DECLARE(kfl_Script_NotificationController);
KFL_DECLARE(kfl_Script_Cursor);
KFL_DECLARE(kfl_Script_SpartController);
KFL_DECLARE(kfl_Script_SpartType);
KFL_DECLARE(kfl_Script_SpartSystem);
KFL_DECLARE(kfl_Script_FiniteStateMachineParent);
KFL_DECLARE(kfl_Script_scr_play_sound);
KFL_DECLARE(kfl_Script_scr_cutscene_play);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_create_notification);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_scr_time_source_pause);
KFL_DECLARE(kfl_Script_scr_time_source_unpause);

// The region size the Create subdivides the room's world with.
constexpr double kLevelRegionSize = 100.0;

// The digest that ties a collision cache file to this start's island: of the island's model
// file, the settings that place it and shape its world (its extent, its sea floor, the region
// size) and the file's own bytes. The run's seed is not among them: one cache serves every run.
// Serves: obj_level_controller Create, Room Start.
static kfl::Value Level_cache_digest(const kfl::FrameBase& f, kfl::Ref island, kfl::Ref path) {
  // The model's name enters the digest beside the md5 of its contents, so an edited model saved
  // under the same name still gives another digest.
  const kfl::Value model = f.get(island, "island_obj_filename"_v);
  // The parts go in as model name, model hash, width, height, sea floor, region size and hash of
  // the cache file. Create and Room Start both come through here, so a change to this order or
  // format makes the digests already on disk mismatch, and the world is then built again. Because
  // the cache's own bytes are hashed, the cache has to be completely written before this is called
  // for it.
  return f.builtin("md5_string_utf8"_b,
                   f.builtin("string"_b, "{0} {1} {2} {3} {4} {5} {6}"_s, model, f.builtin("md5_file"_b, model),
                             f.get(island, "width"_v), f.get(island, "height"_v), f.get(island, "seafloor_level"_v),
                             kLevelRegionSize, f.builtin("md5_file"_b, path)));
}

// The file beside a cache that holds its digest.
// Serves: obj_level_controller Create, Room Start.
static kfl::Value Level_digest_file(kfl::Ref path) { return path + ".digest"_s; }

// Why the cache file may not be read for this island, or "" when it may: the digest beside it is
// missing or is not that of this island and these bytes.
// Serves: obj_level_controller Create.
static kfl::Value Level_cache_refusal(const kfl::FrameBase& f, kfl::Ref island, kfl::Ref path) {
  // Two tests run in rising order of cost: first whether a kept digest can be read at all, then
  // whether it equals a fresh one, which means hashing both the model and the cache. The reason
  // comes back as text, which Create puts into its warning.
  const kfl::Value file = Level_digest_file(path);
  kfl::Value kept = ""_s;
  if (kfl::truthy(f.builtin("file_exists"_b, file))) {
    const kfl::Value text = f.builtin("file_text_open_read"_b, file);
    // A failed open gives a negative handle. In that case nothing is read or closed and kept stays
    // as it began, so a digest file that cannot be opened is treated like one that is missing.
    if (!kfl::lt(text, 0.0)) {
      kept = f.builtin("file_text_read_string"_b, text);
      f.builtin("file_text_close"_b, text);
    }
  }
  if (kfl::eq(kept, ""_s)) return "no digest of its island beside it"_s;
  if (kfl::ne(kept, Level_cache_digest(f, island, path))) return "it was not made from this island's model and settings, or was changed since"_s;
  return ""_s;
}

// Why a world read from the cache does not fit the island, or "" when it does: its region size is
// the level's, it holds at least one entry for each triangle of the island's model and the sea
// floor's two, and its box holds the island's and reaches no further than one region beyond it
// across, four above or below.
// Serves: obj_level_controller Create.
static kfl::Value Level_world_misfit(const kfl::FrameBase& f, kfl::Ref world, kfl::Ref island) {
  // This test reads nothing but one number, so it goes before the counting and the box. Exact
  // comparison works here because the size is a plain whole number handed to subdivide, not the
  // result of a calculation.
  if (kfl::ne(f.get(world, "region_size"_v), kLevelRegionSize)) {
    return f.builtin("string"_b, "its region size is {0}, not {1}"_s, f.get(world, "region_size"_v), kLevelRegionSize);
  }
  // The island's vertex buffer holds its model's triangles and the sea floor's quad (six vertices).
  const double triangles = (kfl::real(f.builtin("vertex_get_number"_b, f.get(island, "vbuff_island"_v))) - 6.0) / 3.0;
  const double shapes = kfl::real(f.builtin("ds_list_size"_b, f.get(world, "shape_list"_v)));
  // There is a lower bound and no upper one, because the scenery's shapes are saved in the same
  // world and their number is not known here.
  if (shapes < triangles + 2.0) {
    return f.builtin("string"_b, "it holds {0} shapes, fewer than the {1} triangles of the island's model and sea floor"_s, shapes,
                     triangles + 2.0);
  }
  const kfl::Value low = f.get(world, "minimum"_v), high = f.get(world, "maximum"_v);
  const kfl::Value island_low = f.get(island, "island_bbox_min"_v), island_high = f.get(island, "island_bbox_max"_v);
  // Axes 0 and 1 are the horizontal ones and 2 is the height. The first axis that fails ends the
  // check, but the message prints both boxes in full.
  for (int k = 0; k < 3; ++k) {
    const double from = kfl::real(kfl::at(low, k)), to = kfl::real(kfl::at(high, k));
    const double island_from = kfl::real(kfl::at(island_low, k)), island_to = kfl::real(kfl::at(island_high, k));
    // The sea floor of the world and of the drawn island lie a tenth apart; the scenery stands
    // within three regions above and below the island's model (-310 to 308 on the game's).
    const double beyond = k < 2 ? kLevelRegionSize : 4.0 * kLevelRegionSize;
    // For an island from 0 to 2000 across, the world's low side must lie between -100 and 1 and
    // its high side between 1999 and 2100. For a height from -10 to 120 the limits are -410 to -9
    // and 119 to 520. The test is written as a negated "fits", so a coordinate that is not a
    // number fails its comparison and counts as a misfit.
    if (!(from <= island_from + 1.0 && to >= island_to - 1.0 && from >= island_from - beyond && to <= island_to + beyond)) {
      return f.builtin("string"_b, "its box {0} to {1} does not fit the island's {2} to {3}"_s, low, high, island_low, island_high);
    }
  }
  return ""_s;
}

// create_bit_parttype(colour): an engine particle type of coloured bits
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, create_bit_parttype) {
  // Five of the particle types registered in Create come from here and differ in nothing but the
  // colour. The caller has to register the returned type with the particle controller, because
  // nothing here keeps it.
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value pt = f.builtin("part_type_create"_b);
  f.builtin("part_type_sprite"_b, pt, kfl::asset::spr_pt_bit, false, false, true);
  // Size falls by 0.09 a step, so the largest bit of 1.0 is gone after about 11 steps, just inside
  // the shortest life of 12. The bits therefore vanish by shrinking, wiggle aside, and need no
  // fade. Raising the size or lowering the rate would make them pop out of sight at the end of
  // their life.
  f.builtin("part_type_size"_b, pt, 0.4, 1.0, -0.09, 0.05);
  f.builtin("part_type_scale"_b, pt, 2.0, 2.0);
  // At a loss of 0.28 a step even the fastest bit, at 1.1, has used up its starting speed in about
  // four steps. After that the gravity set below does the moving.
  f.builtin("part_type_speed"_b, pt, 0.4, 1.1, -0.28, 0.05);
  f.builtin("part_type_direction"_b, pt, 0.0, 359.0, 0.0, 0.0);
  f.builtin("part_type_blend"_b, pt, false);
  // The amount is negative along direction 270, so the pull is toward 90, up the room.
  f.builtin("part_type_gravity"_b, pt, -0.4, 270.0);
  f.builtin("part_type_colour1"_b, pt, a[0]);
  f.builtin("part_type_life"_b, pt, 12.0, 25.0);
  return f.ret(pt);
}

// create_collectible_parttype(name, sprite, death_type, r = false, a = false): a pickup that
// starts as wide as its sprite, shrinks to an eighth of it and bursts into its death type
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, create_collectible_parttype) {
  // Makes one pickup type for the GPU particles. The death type has to exist already, which is why
  // Create builds its sparkle before the first call. The type is returned so that a caller can add
  // to it, as Create does for the bomb.
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& name = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& death_type = a[2];
  kfl::Value& r = a[3];
  kfl::Value& a_ = a[4];
  // The last two arguments may be left out, and both then count as false. The first three have no
  // default.
  a.default_to(3, false);
  a.default_to(4, false);
  kfl::Value pt = f.make(kfl_Script_SpartType_code, name);
  kfl::Value w = f.builtin("sprite_get_width"_b, sprite);
  // The life is held in one variable because the shrink rate below is derived from it. Change it
  // here and not in set_life alone, or the two drift apart.
  kfl::Value L = 1.45;
  // A with over a struct runs its body once with that struct as self, so the f.self() calls below
  // act on the new type and not on the controller.
  for (kfl::With with(f, pt); with.next();) {
    f.call_on(f.self(), "set_sprite"_v, sprite, kfl::truthy(a_) ? 16.0 : 0.0, r);
    // The rate is -8 / 1.45, about -5.5, and a longer life makes it proportionally gentler. The
    // lower bound is an eighth of the sprite's width but never below 0.1: a sprite 16 wide may
    // shrink to 2, and a very narrow one still keeps a size above zero.
    f.call_on(f.self(), "set_size"_v, w, w, -8.0 / L, 0.175, f.builtin("max"_b, 0.1, w * 0.125), w);
    f.call_on(f.self(), "set_life"_v, L, L);
    f.call_on(f.self(), "set_orientation"_v, 180.0, 180.0, 0.0, 0.0, false);
    f.call_on(f.self(), "set_speed"_v, 96.0, 112.0, -44.0, 0.15);
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 55.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_direction"_v, 1.0, 0.0, 1.0, 359.0, false);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
    f.call_on(f.self(), "set_death"_v, death_type, 5.0);
  }
  return f.ret(pt);
}

// create_confetti_parttype(name, colour): paper bits of one colour that fade out
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, create_confetti_parttype) {
  // The name and the colour are both required, as nothing is defaulted here. Create calls this
  // once for each confetti colour.
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value pt = f.make(kfl_Script_SpartType_code, a[0]);
  for (kfl::With with(f, pt); with.next();) {
    f.call_on(f.self(), "set_sprite"_v, kfl::asset::spr_pt_confetti, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 3.0, 3.0, -0.1, 1.0, 0.0, 2.0);
    f.call_on(f.self(), "set_speed"_v, 40.0, 66.0, -4.0, 0.66);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 359.0, 1.0, 1.0, 1.0);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 360.0, false);
    f.call_on(f.self(), "set_gravity"_v, 50.0, 0.0, 0.0, -1.0);
    // The same colour is given twice, with opacity 1 and then 0, so a bit keeps its hue while it
    // fades.
    f.call_on(f.self(), "set_colour"_v, a[1], 1.0, a[1], 0.0);
    f.call_on(f.self(), "set_life"_v, 100.0, 140.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  return f.ret(pt);
}

// breath_take_damage(): every player loses breath health
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, breath_take_damage) {
  kfl::Frame f(code, self, other, result);
  // This is handed to the bubbles element as its first callback. It reaches every active player
  // instance, and with none in the room the loop body does not run.
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    f.call_on(f.self(), "actor_take_damage_type"_v, 5.0);
  }
  return f.ret();
}

// breath_pop(): a bubble bursts, even while the last pop still sounds
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, breath_pop) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_play_sound, kfl::asset::snd_pop, false);
  return f.ret();
}

// breath_refilled(): the bubbles hide once the breath is full
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, breath_refilled) {
  kfl::Frame f(code, self, other, result);
  // Both names have to match those Create uses when it builds the HUD, where the element is added
  // as "bubbles" to "scene_hud".
  f.call_on(f.global("gui"_v), "disable_scene_element"_v, "scene_hud"_s, "bubbles"_s);
  return f.ret();
}

// try_spawn_x(count = 1): X marks on free sandy ground, the buried objects' room tested once
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, try_spawn_x) {
  // Used in two ways: day-enter asks for six at once, and the X-mark timer calls it without
  // arguments, so that the count becomes 1. It returns how many marks were really placed.
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  kfl::Value placed = 0.0;
  if (!kfl::truthy(f.call_on(f.global("buried_controller"_v), "is_full"_v))) {
    // The count is a number of attempts, not of marks. A search that finds no place, or one that
    // lands off the sand, uses up its turn and is not repeated. Six attempts with one failed
    // search and two places off the sand give 3 marks and the log line "3/6". A count of zero or
    // less skips the loop.
    for (kfl::Value n = a[0]; kfl::gt(n, 0.0); n -= 1.0) {
      kfl::Value candidate = f.call_on(f.global("mp_controller"_v), "find_free_room_position"_v);
      // The type name is the test for success: whatever the search returns when it has no place,
      // anything other than a Vector3 is passed over before its coordinates are read.
      if (kfl::eq(f.builtin("instanceof"_b, candidate), "Vector3"_s)) {
        // The land is sampled 8 units in on both axes, half of the 16-unit cell the grid is made
        // with. A candidate at (320, 480) is judged by the ground at (328, 488), while the mark
        // itself is created at the candidate's own position.
        kfl::Value land = f.call_on(f.global("island"_v), "get_land_type"_v, f.get(candidate, "x"_v) + 8.0,
                                          f.get(candidate, "y"_v) + 8.0, f.get(candidate, "z"_v));
        if (kfl::eq(land, kfl::enums::LandType::SAND)) {
          f.script(kfl_Script_scr_create_prop, f.get(candidate, "x"_v), f.get(candidate, "y"_v),
                   f.get(candidate, "z"_v), kfl::asset::obj_x, "instances"_s);
          placed += 1.0;
        }
      }
    }
  }
  // The line is logged on each call, also when the buried objects left no room and nothing was
  // tried, in which case it reads "0/" and the count.
  f.builtin("show_debug_message"_b, "INFO obj_level_controller.try_spawn_x: Successfully spawned "_s +
                                              f.builtin("string"_b, placed) + "/"_s + f.builtin("string"_b, a[0]));
  return f.ret(placed);
}

// get_debug_text(): the states, the cache and the wave
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += f.call_on(f.global("level_states"_v), "get_debug_text"_v);
  text += "\nColmesh cache loaded: "_s + f.script(kfl_Script_scr_bool_to_string, f.global("colmesh_cache_loaded"_v));
  text += "\nWave num: "_s + f.builtin("string"_b, f["wave_number"_v]);
  return f.ret(text);
}

// try_start_wave(): the night's spawn controller, once, announced
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, try_start_wave) {
  kfl::Frame f(code, self, other, result);
  // Sunset and night both call this, so the existing spawn controller is what keeps a wave from
  // starting and being announced twice. The second caller gets false and has no effect. Sunrise
  // destroys that controller, which lets the next wave begin.
  if (kfl::truthy(f.builtin("instance_exists"_b, kfl::asset::obj_spawn_controller)))
    return f.ret(false);
  f.builtin("instance_create_layer"_b, 0.0, 0.0, f["layer"_v], kfl::asset::obj_spawn_controller);
  kfl::Value wave = f["wave_number"_v];
  // The first wave gets the longer introduction and no start sound. From the second on, the number
  // is shown and the sound plays, as in "wave 3 start". The number is raised at sunrise, so it
  // already names the wave now beginning.
  if (kfl::eq(wave, 1.0)) {
    f.script(kfl_Script_scr_create_notification, "darkness falls. pirates rise. survive till dawn."_s, 6.0, 1.5);
  } else if (kfl::gt(wave, 1.0)) {
    f.script(kfl_Script_scr_create_notification, "wave "_s + f.builtin("string"_b, wave) + " start"_s);
    f.script(kfl_Script_scr_play_sound, kfl::asset::snd_wave_start, true, false, false, 99.0);
  }
  return f.ret(true);
}

// resumed_into(phase): whether the running step re-enters the phase the pause left, which the
// phase's enter then skips; every enter asks, so the mark lasts one entry
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, resumed_into) {
  // Must be called exactly once at the top of a phase's enter, before it does anything, because
  // asking also uses up the mark.
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value resumed = kfl::eq(f["paused_phase"_v], a[0]);
  // Cleared whether or not it matched. Paused in "day" and resumed in "day", the first call gives
  // true, and the next day's enter finds undefined and runs in full. If the mark stayed, that next
  // day would be taken for a resume and would get no music change and no first marks. If the phase
  // entered after the pause is another one, the answer is false and the stale mark is still gone.
  f["paused_phase"_v] = kfl::undefined();
  return f.ret(resumed);
}

// running-enter(): the HUD with its cursor
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, running_enter) {
  kfl::Frame f(code, self, other, result);
  // Also runs on the way back from a pause or a cutscene, so the HUD scene and its cursor are
  // restored here and not in the leave functions of those states.
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_hud"_s);
  f.call_on(f.global("gui"_v), "enable_scene_element"_v, "scene_hud"_s, "cursor"_s);
  return f.ret();
}

// running-step(): a pause press ends the frame; otherwise cursor, zoom and the clock's phase
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, running_step) {
  kfl::Frame f(code, self, other, result);
  kfl::Value input = f.global("input"_v);
  if (kfl::truthy(f.get(input, "pause"_v))) {
    // The press is used up before the state changes: both flags are lowered so that whatever reads
    // them next does not act on the same press again.
    f.set(input, "pause"_v, false);
    f.set(input, "nope"_v, false);
    f.call_on(f.global("level_states"_v), "set_state"_v, "paused"_s);
    // Returning here matters. The last call of this function asks for "running" with the clock's
    // phase, and in the same step that would work against the change to "paused" just requested.
    return f.ret();
  }
  kfl::Value camera = f.global("camera"_v);
  kfl::Value aim = f.get(input, "aim_position"_v);
  kfl::Value hit = f.call_on(camera, "screen_to_world"_v, f.get(aim, "x"_v), f.get(aim, "y"_v));
  // When the aim meets nothing in the world the result is undefined, and the cursor stays where it
  // was. Zoom and phase below are still handled.
  if (!kfl::is_undefined(hit)) {
    kfl::Value cursor = f.global("cursor"_v);
    // The cursor floats 8 units above the point that was hit. The position returned by the cursor,
    // and not the raw hit, is what gets projected to the screen, so its world and GUI places stay
    // in agreement.
    kfl::Value p = f.call_on(cursor, "set_world_position"_v, f.get(hit, "x"_v), f.get(hit, "y"_v), f.get(hit, "z"_v) + 8.0);
    kfl::Value g = f.call_on(f.global("gui"_v), "world_to_gui_ortho"_v, f.get(p, "x"_v), f.get(p, "y"_v), f.get(p, "z"_v),
                             f.get(camera, "cam"_v));
    f.call_on(cursor, "set_gui_position"_v, f.get(g, "x"_v), f.get(g, "y"_v));
  }
  f.call_on(camera, "increment_zoom"_v, f.get(input, "mouse_scroll"_v));
  // This runs on each unpaused step, so the clock alone decides when the phase changes. The name
  // it gives is used directly as the substate's name and so has to be one of the four registered
  // in Create: "sunrise", "sunset", "day" or "night".
  f.call_on(f.global("level_states"_v), "set_state_ext"_v, "running"_s, f.call_on(f.global("clock"_v), "get_phase_name"_v));
  return f.ret();
}

// running-leave(): the cursor hides
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, running_leave) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "disable_scene_element"_v, "scene_hud"_s, "cursor"_s);
  return f.ret();
}

// sunrise-enter(): the night is survived: the wave ends and is counted
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, sunrise_enter) {
  kfl::Frame f(code, self, other, result);
  // Without this test a pause during sunrise would announce and count the wave again: wave 3 would
  // go to 4 on the first entry and to 5 on resuming.
  if (kfl::truthy(f.call(f["resumed_into"_v], "sunrise"_s))) return f.ret();  // ruling 32.4: a pause re-runs the phase's enter
  f.call_on(f.global("sound_controller"_v), "stop_music"_v, 5.0);
  // Removing the spawn controller ends the wave and also clears the condition that makes
  // try_start_wave refuse, so it has to happen before the next sunset.
  f.builtin("instance_destroy"_b, kfl::asset::obj_spawn_controller);
  // Announced before the number goes up, so the message names the wave just survived: with
  // wave_number at 2 it says "wave 2 complete", and the member then becomes 3.
  f.script(kfl_Script_scr_create_notification, "wave "_s + f.builtin("string"_b, f["wave_number"_v]) + " complete"_s);
  f["wave_number"_v] = f["wave_number"_v] + 1.0;
  return f.ret();
}

// sunset-enter(): the music fades and the wave starts
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, sunset_enter) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.call(f["resumed_into"_v], "sunset"_s))) return f.ret();  // ruling 32.4: a pause re-runs the phase's enter
  f.call_on(f.global("sound_controller"_v), "stop_music"_v, 5.0);
  // The result is ignored, as a wave that is already running is no error here. Night-enter makes
  // the same call later for a run that reaches the night without passing through sunset.
  f.call(f["try_start_wave"_v]);
  return f.ret();
}

// day-enter(): the day's music, six X-mark attempts and the X-mark timer; after a pause only
// the timer that day-leave stopped
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, day_enter) {
  kfl::Frame f(code, self, other, result);
  // A resumed day keeps its music and gets no new batch of marks. Those on the ground at the time
  // of the pause were removed by day-leave, so after a resume new ones come from the timer alone.
  if (kfl::truthy(f.call(f["resumed_into"_v], "day"_s))) {  // ruling 32.4: a pause re-runs the phase's enter
    // ruling 32.3 with 32.4: the X-mark timer day-leave stopped starts again
    f.builtin("time_source_start"_b, f["ts_create_x"_v]);
    return f.ret();
  }
  f.call_on(f.global("sound_controller"_v), "music_swap"_v, kfl::asset::snd_music_day);
  // The first marks are tried at once, so the player need not wait for the timer's first period.
  // These are six attempts, and fewer marks may appear.
  f.call(f["try_spawn_x"_v], 6.0);
  f.builtin("time_source_start"_b, f["ts_create_x"_v]);
  return f.ret();
}

// day-leave(): the timer stops and the marks not dug up go, the ones a pause hid as well
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, day_leave) {
  kfl::Frame f(code, self, other, result);
  // Stopped first, so that no new mark is placed once the old ones are being removed. Day-enter
  // starts the timer again on both of its paths.
  f.builtin("time_source_stop"_b, f["ts_create_x"_v]);
  // Destroying by object does not reach deactivated instances, so marks hidden by the pause have
  // to be activated first. In the other order they would come back with the rest of the room on
  // resuming.
  f.builtin("instance_activate_object"_b, kfl::asset::obj_x);  // ruling 32.3: X marks do not survive a pause
  f.builtin("instance_destroy"_b, kfl::asset::obj_x);
  return f.ret();
}

// night-enter(): the night's music and the wave, unless sunset started it
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, night_enter) {
  kfl::Frame f(code, self, other, result);
  // Asked first, so that a pause during the night neither swaps the music again nor calls for a
  // wave.
  if (kfl::truthy(f.call(f["resumed_into"_v], "night"_s))) return f.ret();
  f.call_on(f.global("sound_controller"_v), "music_swap"_v, kfl::asset::snd_music_night);
  // Normally sunset has started the wave and this returns false without an announcement.
  f.call(f["try_start_wave"_v]);
  return f.ret();
}

// cutscene-enter(): no input, bars shown
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, cutscene_enter) {
  kfl::Frame f(code, self, other, result);
  // Input and bars are switched as a pair with cutscene-leave. Anything added to one of the two
  // functions needs its counterpart in the other, or it outlasts the cutscene.
  f.call_on(f.global("input"_v), "disable_input"_v);
  f.call_on(f.global("gui"_v), "set_cinematic_state"_v, true);
  return f.ret();
}

// cutscene-leave(): input back, bars gone
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, cutscene_leave) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("input"_v), "enable_input"_v);
  f.call_on(f.global("gui"_v), "set_cinematic_state"_v, false);
  return f.ret();
}

// paused-enter(): sound, timers and instances stand still but for the controllers; the phase
// paused from is kept so that resuming does not enter it afresh
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, paused_enter) {
  kfl::Frame f(code, self, other, result);
  // Taken before anything else, as it relies on the state machine still holding the name of the
  // phase being left. Resumed_into compares it with the phase that is entered next.
  f["paused_phase"_v] = f.get(f.global("level_states"_v), "substate_name"_v);
  f.builtin("audio_pause_all"_b);
  // 1 is the game's own time source
  f.script(kfl_Script_scr_time_source_pause, 1.0);
  f.builtin("gc_collect"_b);
  // The true spares the calling instance, so this controller stays active and its Step can go on
  // driving the state machine. The next line brings back the objects descended from
  // obj_controller_parent; without it they would sleep through the pause as well.
  f.builtin("instance_deactivate_all"_b, true);
  f.builtin("instance_activate_object"_b, kfl::asset::obj_controller_parent);
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_paused"_s);
  return f.ret();
}

// paused-leave(): sound, instances and timers again; running-enter brings the HUD back
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, paused_leave) {
  kfl::Frame f(code, self, other, result);
  // Undoes paused-enter without touching the state machine or the GUI. That is why Create can also
  // publish it as the member "unfreeze", to be called outside a state change. Whatever
  // paused-enter freezes in future has to be released here too.
  f.builtin("audio_resume_all"_b);
  // The instances are active again before the timers run on, so a timer's callback does not meet a
  // room still half asleep.
  f.builtin("instance_activate_all"_b);
  f.script(kfl_Script_scr_time_source_unpause, 1.0);
  return f.ret();
}

// after-gameover(): the level stands still for good under the game-over scene
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, after_gameover) {
  kfl::Frame f(code, self, other, result);
  // The same freeze as in paused-enter, but with no phase remembered, since no phase is to be
  // resumed. It runs as the callback of the transition that gameover-enter starts, and "unfreeze"
  // reverses it. Keep the two freezes alike, as they share that one way out.
  f.builtin("audio_pause_all"_b);
  f.script(kfl_Script_scr_time_source_pause, 1.0);
  f.builtin("instance_deactivate_all"_b, true);
  f.builtin("instance_activate_object"_b, kfl::asset::obj_controller_parent);
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_gameover"_s);
  return f.ret();
}

// gameover-enter(): the score, the statistics, and the closing transition after 30 frames
KFL_EVENT_FUNCTION(obj_level_controller, Create_0, gameover_enter) {
  kfl::Frame f(code, self, other, result);
  // The camera is aimed at the player object for the ending, whatever it was following before.
  f.call_on(f.global("camera"_v), "set_target"_v, kfl::asset::obj_player);
  f.call_on(f.global("sound_controller"_v), "stop_music"_v, 5.0);
  kfl::Value stats = f.global("stats"_v);
  // Kills count 4, items held count 10, and the level's running time and gold count as they are,
  // rounded down together at the end. With 10 kills, a time of 125.7, 30 gold and 3 items the sum
  // is 40 + 125.7 + 30 + 30 = 225.7, so the score is 225.
  kfl::Value score = f.builtin(
      "floor"_b, f.call_on(f.get(stats, "kills"_v), "get"_v) * 4.0 + f.call_on(f.global("clock"_v), "get_level_runtime"_v) +
                     f.call_on(f.get(stats, "gold"_v), "get"_v) +
                     f.call_on(f.global("item_manager"_v), "get_inventory_count"_v) * 10.0);
  // Replaced only when strictly beaten, so an equal score leaves the record as it is. The latest
  // score is stored below in either case.
  if (kfl::gt(score, f.call_on(f.get(stats, "high_score"_v), "get"_v)))
    f.call_on(f.get(stats, "high_score"_v), "set"_v, score);
  f.call_on(f.get(stats, "latest_score"_v), "set"_v, score);
  f.call_on(f.get(stats, "games_played"_v), "add"_v, 1.0);
  // The freeze is handed over as a callback and not called here, so the level keeps moving while
  // the transition closes.
  f.call_on(f.global("gui"_v), "play_transition"_v, kfl::enums::TransitionState::CLOSE_HOLD, f["after_gameover"_v], 30.0);
  return f.ret();
}

// Create: every service of the level in the order each needs the one before
KFL_EVENT(kfl_Object_obj_level_controller_Create_0) {
  // The order below is part of the behaviour: later steps read the globals set by earlier ones.
  // The camera, input, clock, stats, lighting, sound controller and GUI are not made here and must
  // exist before this event runs.
  kfl::EventFrame f(code, self, other);
  // These six are needed only while Create runs or are handed straight to an element, so they stay
  // locals. Functions looked up later by name on the controller are stored as members further
  // down.
  kfl::Value create_bit_parttype = f.local_function(obj_level_controller_Create_0_create_bit_parttype);
  kfl::Value create_collectible_parttype = f.local_function(obj_level_controller_Create_0_create_collectible_parttype);
  kfl::Value create_confetti_parttype = f.local_function(obj_level_controller_Create_0_create_confetti_parttype);
  kfl::Value breath_take_damage = f.local_function(obj_level_controller_Create_0_breath_take_damage);
  kfl::Value breath_pop = f.local_function(obj_level_controller_Create_0_breath_pop);
  kfl::Value breath_refilled = f.local_function(obj_level_controller_Create_0_breath_refilled);

  // Clean Up flushes the same texture group, so the two calls belong together.
  f.script(kfl_Script_scr_texture_prefetch, "texgroup_level"_s);

  f.builtin("layer_set_visible"_b, f.builtin("layer_get_id"_b, "bg_island"_s), false);
  f.builtin("layer_set_visible"_b, f.builtin("layer_get_id"_b, "instances"_s), true);
  f.builtin("layer_set_visible"_b, f.builtin("layer_get_id"_b, "meta"_s), true);
  f.builtin("layer_depth"_b, f.builtin("layer_get_id"_b, "instances"_s), 0.0);
  // The numbered instance layers get a depth of 16 times their number: 0, 16, 32 and 48.
  f.builtin("layer_depth"_b, f.builtin("layer_get_id"_b, "instances_0"_s), 0.0);
  f.builtin("layer_depth"_b, f.builtin("layer_get_id"_b, "instances_1"_s), 16.0);
  f.builtin("layer_depth"_b, f.builtin("layer_get_id"_b, "instances_2"_s), 32.0);
  f.builtin("layer_depth"_b, f.builtin("layer_get_id"_b, "instances_3"_s), 48.0);

  // The engine particles: the ground system and eight types under number keys
  f.set_global("part_controller"_v, f.make(kfl_Script_ParticleController_code));
  // The ground system is the default for types 1 to 3, the ones that lie about for a long time.
  // Types 4 to 8 are given no default below.
  kfl::Value ps_ground = f.make(kfl_Script_ParticleSystem3D_code, "ground"_s, 0.1);
  f.call_on(ps_ground, "create_emitter"_v, 32.0, 32.0, 1.0, 1.0);
  kfl::Value pt1 = f.builtin("part_type_create"_b);
  f.builtin("part_type_life"_b, pt1, 1200.0, 1800.0);
  f.builtin("part_type_alpha2"_b, pt1, 0.7, 0.0);
  f.builtin("part_type_size"_b, pt1, 1.0, 2.0, 0.0, 0.0);
  f.builtin("part_type_shape"_b, pt1, 0.0);
  f.builtin("part_type_colour1"_b, pt1, 0.0);
  kfl::Value pt2 = f.builtin("part_type_create"_b);
  f.builtin("part_type_life"_b, pt2, 300.0, 480.0);
  // At 0.001 a step the longest life of 480 steps takes off 0.48, so even the smallest one,
  // starting at 1.0, is still about half its size when it disappears.
  f.builtin("part_type_size"_b, pt2, 1.0, 3.5, -0.001, 0.0);
  f.builtin("part_type_shape"_b, pt2, 0.0);
  f.builtin("part_type_color1"_b, pt2, 3817408.0);
  f.builtin("part_type_blend"_b, pt2, false);
  f.builtin("part_type_orientation"_b, pt2, 0.0, 359.0, 0.0, 0.0, 0.0);
  kfl::Value pt3 = f.builtin("part_type_create"_b);
  f.builtin("part_type_sprite"_b, pt3, kfl::asset::spr_pt_decal, false, false, true);
  f.builtin("part_type_size"_b, pt3, 1.0, 1.0, 0.0, 0.0);
  f.builtin("part_type_scale"_b, pt3, 1.0, 1.0);
  // All speeds are zero, so a decal stays where it is placed, and the falling opacity below is
  // what removes it from view.
  f.builtin("part_type_speed"_b, pt3, 0.0, 0.0, 0.0, 0.0);
  f.builtin("part_type_life"_b, pt3, 1500.0, 1800.0);
  f.builtin("part_type_colour1"_b, pt3, 9682423.0);
  f.builtin("part_type_alpha2"_b, pt3, 1.0, 0.0);
  kfl::Value part_controller = f.global("part_controller"_v);
  f.call_on(part_controller, "add_particle_type"_v, 1.0, pt1);
  f.call_on(part_controller, "add_particle_type"_v, 2.0, pt2);
  f.call_on(part_controller, "add_particle_type"_v, 3.0, pt3);
  // Five bit types that differ in colour alone. Four of the colours, those under 4, 5, 6 and 8,
  // are used again for the confetti types further down, so a change of palette touches both
  // places. The numbers are the keys by which the controller finds a type and must stay unique.
  f.call_on(part_controller, "add_particle_type"_v, 4.0, f.call(create_bit_parttype, 3817408.0));
  f.call_on(part_controller, "add_particle_type"_v, 5.0, f.call(create_bit_parttype, 969215.0));
  f.call_on(part_controller, "add_particle_type"_v, 6.0, f.call(create_bit_parttype, 16751459.0));
  f.call_on(part_controller, "add_particle_type"_v, 7.0, f.call(create_bit_parttype, 1030179.0));
  f.call_on(part_controller, "add_particle_type"_v, 8.0, f.call(create_bit_parttype, 5801950.0));
  f.call_on(part_controller, "particle_set_default_system"_v, 1.0, ps_ground);
  f.call_on(part_controller, "particle_set_default_system"_v, 2.0, ps_ground);
  f.call_on(part_controller, "particle_set_default_system"_v, 3.0, ps_ground);

  f.set_global("renderer"_v, f.make(kfl_Script_Renderer_code, 2.0, false, false));
  // Made before the collision world, because the cache's digest, the fit test and a fresh build
  // all read from it.
  f.set_global("island"_v, f.make(kfl_Script_Island_code, "island2"_s, kfl::asset::spr_island));
  // A fixed point rather than an instance, so this does not depend on a player being in the room.
  // Gameover-enter later gives the same method the player object.
  f.call_on(f.global("camera"_v), "set_target"_v, f.make(kfl_Script_Vector2_code, 1216.0, 1008.0), false);

  // The room's collision world; the props add their shapes while the cache is not loaded
  f.set_global("room_colmesh"_v, f.make(kfl_Script_Colmesh_code));
  f.set_global("block_manager"_v, f.make(kfl_Script_ColmeshBlockManager_code, 16.0));
  f["cm_filename"_v] =
        f.script(kfl_Script_scr_construct_filename,
                 f.builtin("string"_b, "island2-{0}"_s, f.builtin("string_digits"_b, "0.9.1.0"_s)), ".cm"_s,
                 "islands"_s);
  // Mend: the world an earlier start saved is read back instead of built again, when it is this
  // island's: the digest beside it matches and the world read fits the island. Without a file the
  // world is built afresh; a file that fails either test or does not load (which load deletes)
  // is said in one line and built afresh too, whatever the failed read left cleared first, and
  // Room Start writes it over.
  f.set_global("colmesh_cache_loaded"_v, false);
  // A missing file is the ordinary first start: nothing is refused, no warning is logged, and the
  // build below runs.
  if (kfl::truthy(f.builtin("file_exists"_b, f["cm_filename"_v]))) {
    // The digest is tested before loading, so a file that belongs to another island is turned away
    // without its contents being read into the world.
    kfl::Value refused = Level_cache_refusal(f, f.global("island"_v), f["cm_filename"_v]);
    if (kfl::eq(refused, ""_s)) {
      if (kfl::truthy(f.call_on(f.global("room_colmesh"_v), "load"_v, f["cm_filename"_v]))) {
        // A matching digest and a successful load are not yet enough. The flag becomes true only
        // if the world that came out also fits the island, so three tests in a row must pass.
        refused = Level_world_misfit(f, f.global("room_colmesh"_v), f.global("island"_v));
        f.set_global("colmesh_cache_loaded"_v, kfl::eq(refused, ""_s));
      } else {
        refused = "it does not load"_s;
      }
    }
    // Reached with a file present and the flag still false, which means one of the three tests has
    // set the reason that is printed here.
    if (!kfl::truthy(f.global("colmesh_cache_loaded"_v))) {
      f.builtin("show_debug_message"_b,
                "WARN obj_level_controller: The collision cache "_s + f["cm_filename"_v] + " is built again: "_s + refused);
    }
  }
  if (!kfl::truthy(f.global("colmesh_cache_loaded"_v))) {
    // Needed after a misfit, where the world already holds the shapes that were loaded; adding the
    // island on top of them would mix the two.
    f.call_on(f.global("room_colmesh"_v), "clear"_v);
    f.call_on(f.global("island"_v), "add_to_colmesh"_v, f.global("room_colmesh"_v));
    // Has to equal kLevelRegionSize. The saved world carries its region size, and
    // Level_world_misfit compares it with that constant, so changing one without the other would
    // make each later start refuse the cache and build again. The flag stays false after this
    // build, which is how Room Start knows that it has to save.
    f.call_on(f.global("room_colmesh"_v), "subdivide"_v, 100.0);
  }

  // The cell size given here is the one Room Start reads back as "cell_size" when it walks the
  // grid.
  f.set_global("mp_controller"_v, f.make(kfl_Script_MPController_code, 16.0));
  f.set_global("item_manager"_v, f.make(kfl_Script_ItemManager_code));
  // Done before the HUD is built, so its elements are handed the statistics of the new run.
  f.call_on(f.global("stats"_v), "reset"_v);
  // ruling 32.5: a new run begins at hour 0 with no nights behind it
  f.set(f.global("clock"_v), "elapsed_time"_v, 0.0);
  f.call_on(f.get(f.global("clock"_v), "days"_v), "set"_v, 0.0);
  // Placeholders until Room Start creates the two render buffers.
  f["rbuff_scene"_v] = -1.0;
  f["rbuff_trees"_v] = -1.0;
  // Counting starts at 1, the value for which try_start_wave shows its introduction.
  f["wave_number"_v] = 1.0;

  kfl::Value lighting = f.global("lighting"_v);
  // Lights are registered under an object, not under an instance created here, so none of the four
  // has to exist in the room yet.
  f.call_on(lighting, "add_light_object"_v, kfl::asset::obj_cannonball_bomb,
            f.make(kfl_Script_Light2D_code, 1.0, 0.1, 4235519.0, 0.0, 0.0, true, 16.0));
  f.call_on(lighting, "add_light_object"_v, kfl::asset::obj_player,
            f.make(kfl_Script_Light2D_code, 1.0, 0.1, 16777215.0, 0.0, 0.0, false, 100.0));
  f.call_on(lighting, "add_light_object"_v, kfl::asset::obj_demon,
            f.make(kfl_Script_Light2D_code, 1.0, 0.3, 16777215.0, 0.0, 0.0, true, 80.0));
  f.call_on(lighting, "add_light_object"_v, kfl::asset::obj_spawner_portal,
            f.make(kfl_Script_Light2D_code, 1.0, 0.35, 16777215.0, 0.0, 0.0, true, 100.0));

  // The day cycle's colour keys, spread evenly over the day
  f.call_on(lighting, "add_key_time"_v, 30.0, 120.0, 225.0, 0.6, 1.0, -0.2, 0.8, 0.65);
  f.call_on(lighting, "add_key_time"_v, 30.0, 120.0, 225.0, 0.6, 1.0, -0.2, 0.85, 0.65);
  f.call_on(lighting, "add_key_time"_v, 40.0, 125.0, 215.0, 0.65, 0.9, -0.2, 0.7, 0.65);
  f.call_on(lighting, "add_key_time"_v, 40.0, 125.0, 215.0, 0.7, 0.9, -0.2, 0.7, 0.7);
  f.call_on(lighting, "add_key_time"_v, 80.0, 80.0, 185.0, 0.8, 0.6, -0.15, 0.2, 0.8);
  f.call_on(lighting, "add_key_time"_v, 128.0, 128.0, 128.0, 1.0, 1.0, 0.03, 0.04, 1.0);
  f.call_on(lighting, "add_key_time"_v, 128.0, 128.0, 128.0, 1.2, 0.85, 0.02, 0.0, 1.0);
  f.call_on(lighting, "add_key_time"_v, 128.0, 128.0, 128.0, 1.0, 1.0, 0.0, 0.0, 1.0);
  f.call_on(lighting, "add_key_time"_v, 145.0, 120.0, 90.0, 1.1, 0.75, 0.0, 0.0, 1.0);
  // Equal to the key before it, which holds the light steady from the one to the other.
  f.call_on(lighting, "add_key_time"_v, 145.0, 120.0, 90.0, 1.1, 0.75, 0.0, 0.0, 1.0);
  f.call_on(lighting, "add_key_time"_v, 150.0, 60.0, 190.0, 1.25, 0.7, -0.05, -0.5, 0.6);
  // The same values as the fifth key, so this end of the cycle passes through the light seen on
  // the other side of the day.
  f.call_on(lighting, "add_key_time"_v, 80.0, 80.0, 185.0, 0.8, 0.6, -0.15, 0.2, 0.8);

  f.set_global("buried_controller"_v, f.make(kfl_Script_BuriedObjectsController_code, 10.0, 20.0));

  // The X-mark timer: made stopped; the day starts it
  f["try_spawn_x"_v] = f.local_function(obj_level_controller_Create_0_try_spawn_x);
  // Repeats without end (-1) with a period of 240. The empty argument list makes try_spawn_x fall
  // back to its default, one attempt per firing. Its parent is time source 1, the one paused-enter
  // pauses.
  f["ts_create_x"_v] =
              f.builtin("time_source_create"_b, 1.0, 240.0, 1.0, f["try_spawn_x"_v], f.array(), -1.0);

  // The HUD
  kfl::Value scene = f.make(kfl_Script_GUIScene_code, "scene_hud"_s);
  // The elements below are given the statistic objects themselves and not their present numbers,
  // the same objects whose get() gameover-enter calls for the score.
  kfl::Value stats = f.global("stats"_v);
  f.call_on(scene, "add_gui_element"_v, "hearts"_s,
            f.make(kfl_Script_GUIElementHearts_code, kfl::asset::spr_heart_full,
                   kfl::asset::spr_heart_empty, f.get(stats, "hp"_v)),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene, "add_gui_element"_v, "coins"_s,
            f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_icon_coin,
                   f.get(stats, "gold"_v), "x"_s),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START_FOLLOW));
  // Ammunition is shown through a statistic of its own that holds infinity, so taking any finite
  // amount from it would leave it unchanged.
  f.call_on(scene, "add_gui_element"_v, "ammo"_s,
            f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_icon_ammo,
                   f.make(kfl_Script_Stat_code, std::numeric_limits<double>::infinity()), "x"_s),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START_FOLLOW));
  f.call_on(scene, "add_gui_element"_v, "kills"_s,
            f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_icon_kill,
                   f.get(stats, "kills"_v), "x"_s),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START_FOLLOW));
  // The breath has its own statistic of 4, apart from the run's stats. The two undefined values
  // leave optional parameters unset so that the three callbacks land in their places. Together
  // with "cursor" this is one of the two elements added with a final true, and these are the two
  // that the functions above show or hide by name.
  f.call_on(scene, "add_gui_element"_v, "bubbles"_s,
            f.make(kfl_Script_DrowningBubbles_code, kfl::asset::spr_breath_bubble,
                   f.make(kfl_Script_Stat_code, 4.0), kfl::undefined(), kfl::undefined(), breath_take_damage,
                   breath_pop, breath_refilled),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START_FOLLOW), true);
  // The clock is itself a HUD element: the same object that is drawn here also gives running-step
  // its phase and Step its time of day.
  f.call_on(scene, "add_gui_element"_v, "clock"_s, f.global("clock"_v), kfl::int64(kfl::enums::GUIAlign::END), kfl::int64(kfl::enums::GUIAlign::END));
  f.call_on(scene, "add_gui_element"_v, "notifications"_s,
            f.make(kfl_Script_NotificationController_code, 5.0, 16777215.0, 1381653.0), kfl::int64(kfl::enums::GUIAlign::CENTER),
            kfl::int64(kfl::enums::GUIAlign::START));
  // Kept in a global as well as in the scene, because running-step moves this very object each
  // time the aim hits the world.
  f.set_global("cursor"_v, f.make(kfl_Script_Cursor_code, kfl::asset::spr_cursor));
  f.call_on(scene, "add_gui_element"_v, "cursor"_s, f.global("cursor"_v), kfl::int64(kfl::enums::GUIAlign::NONE), kfl::int64(kfl::enums::GUIAlign::NONE), true);
  f.call_on(f.global("gui"_v), "add_scene"_v, scene, true);

  // The GPU particles: the controller first, as every type and system registers with it
  f.set_global("spart_controller"_v, f.make(kfl_Script_SpartController_code));
  // Two sprites serve many of the types below, so they are fetched once under short names.
  kfl::Value spr_smoke = kfl::asset::spr_pt_smoke;
  kfl::Value spr_confetti = kfl::asset::spr_pt_confetti;
  // A type that another one turns into has to be made first, since set_death takes the type and
  // not its name. That is why the shrinking half of each smoke pair comes before the growing half.
  kfl::Value smoke_fire_shrink = f.make(kfl_Script_SpartType_code, "smoke_fire_shrink"_s);
  for (kfl::With w(f, smoke_fire_shrink); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 15.0, 15.0, -20.0, 3.0, 0.0, 20.0);
    f.call_on(f.self(), "set_life"_v, 0.74, 0.9);
    f.call_on(f.self(), "set_speed"_v, 13.0, 13.5, 20.0, 0.0);
    f.call_on(f.self(), "set_colour"_v, 5066061.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 50.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  // This variable is reused for types that nothing further down refers to. They remain reachable
  // because they register under their names. Types that serve again as a death or step type get a
  // variable of their own.
  kfl::Value pt = f.make(kfl_Script_SpartType_code, "smoke_fire_grow"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 1.5, 1.5, 14.0, 5.0, 0.0, 15.0);
    f.call_on(f.self(), "set_life"_v, 0.5, 0.5);
    f.call_on(f.self(), "set_speed"_v, 9.0, 9.0, 0.0, 0.0);
    f.call_on(f.self(), "set_colour"_v, 5066061.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 50.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 10.0, -10.0, false);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 0.0, true);
    f.call_on(f.self(), "set_death"_v, smoke_fire_shrink, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  kfl::Value smoke_debris_shrink = f.make(kfl_Script_SpartType_code, "smoke_debris_shrink"_s);
  for (kfl::With w(f, smoke_debris_shrink); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 10.0, 10.0, -30.0, 8.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.29, 0.33);
    f.call_on(f.self(), "set_speed"_v, 3.4, 3.5, 1.0, 0.1);
    f.call_on(f.self(), "set_colour"_v, 3811863.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 40.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "smoke_debris_grow"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 0.25, 0.25, 30.0, 8.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.25, 0.27);
    f.call_on(f.self(), "set_speed"_v, 0.9, 1.1, 0.66, 0.1);
    f.call_on(f.self(), "set_colour"_v, 3811863.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 40.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_death"_v, smoke_debris_shrink, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  // The alternative pair repeats the debris smoke in another colour with slightly different
  // starting sizes and speeds. A change to how the first pair moves has to be made here too if
  // they are to stay alike.
  kfl::Value smoke_debris_shrink_alt = f.make(kfl_Script_SpartType_code, "smoke_debris_shrink_alt"_s);
  for (kfl::With w(f, smoke_debris_shrink_alt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 10.0, 10.0, -30.0, 8.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.29, 0.33);
    f.call_on(f.self(), "set_speed"_v, 3.5, 3.5, 1.0, 0.1);
    f.call_on(f.self(), "set_colour"_v, 6177828.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 40.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "smoke_debris_grow_alt"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 0.2, 0.22, 30.0, 8.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.25, 0.27);
    f.call_on(f.self(), "set_speed"_v, 0.9, 1.1, 0.66, 0.1);
    f.call_on(f.self(), "set_colour"_v, 6177828.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 40.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_death"_v, smoke_debris_shrink_alt, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "dust"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 6.0, 7.0, -15.0, 8.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.85, 0.9);
    f.call_on(f.self(), "set_speed"_v, 4.0, 4.5, 8.0, 0.0);
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 0.5);
    f.call_on(f.self(), "set_gravity"_v, 10.0, 0.0, -10.0, 0.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  // Serves both as a type of its own and as what "dust_small_grow" turns into, so it has to stand
  // before that one.
  kfl::Value dust_small = f.make(kfl_Script_SpartType_code, "dust_small"_s);
  for (kfl::With w(f, dust_small); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 2.75, 3.0, -16.0, 6.0, 0.33, 3.0);
    f.call_on(f.self(), "set_life"_v, 0.18, 0.2);
    f.call_on(f.self(), "set_speed"_v, 1.0, 1.2, 1.0, 0.0);
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 0.5);
    f.call_on(f.self(), "set_gravity"_v, 0.5, 0.0, 1.0, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "dust_small_grow"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 0.33, 0.4, 20.0, 7.0, 0.33, 3.0);
    f.call_on(f.self(), "set_life"_v, 0.18, 0.2);
    f.call_on(f.self(), "set_speed"_v, 5.0, 6.0, 20.0, 0.0);
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 0.5);
    f.call_on(f.self(), "set_gravity"_v, 4.0, 0.0, 1.0, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
    f.call_on(f.self(), "set_death"_v, dust_small, 1.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "flames"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_confetti, 0.0, 1.0);
    f.call_on(f.self(), "set_size"_v, 3.0, 4.0, -1.0, 0.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.5, 0.7);
    f.call_on(f.self(), "set_speed"_v, 2.0, 2.5, -1.0, 2.0);
    // Three colour and opacity pairs: full, full, then zero, so the flame fades only on the way to
    // its last colour. The first colour is moved a fifth of the way to white; with 65535 that
    // raises the one empty channel from 0 to 51 and leaves the two full ones as they are.
    f.call_on(f.self(), "set_colour"_v, f.builtin("merge_colour"_b, 65535.0, 16777215.0, 0.2), 1.0, 4235519.0, 1.0, 255.0, 0.0);
    f.call_on(f.self(), "set_gravity"_v, 50.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_direction"_v, 1.0, 0.0, 1.0, 6.0, true);
    f.call_on(f.self(), "set_blend"_v, true, true);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 1.0);
  }
  // Given a variable because the bomb pickup below sheds this type as it flies.
  kfl::Value flames_small = f.make(kfl_Script_SpartType_code, "flames_small"_s);
  for (kfl::With w(f, flames_small); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_confetti, 0.0, 1.0);
    f.call_on(f.self(), "set_size"_v, 1.4, 2.8, -1.0, 0.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.33, 0.4);
    f.call_on(f.self(), "set_speed"_v, 1.0, 2.0, -1.0, 2.0);
    f.call_on(f.self(), "set_colour"_v, 65535.0, 1.0, 4235519.0, 1.0, 255.0, 0.0);
    f.call_on(f.self(), "set_gravity"_v, 10.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_direction"_v, 1.0, 0.0, 1.0, 6.0, true);
  }
  pt = f.make(kfl_Script_SpartType_code, "z"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, kfl::asset::spr_pt_z, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 0.1, 0.2, 2.0, 0.67, 0.0, 100.0);
    f.call_on(f.self(), "set_life"_v, 3.0, 3.0);
    // One colour four times, with opacity 1, 1, 1 and 0, so the particle stays solid for most of
    // its life and fades only in the last stretch.
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 1.0, 16777215.0, 1.0, 16777215.0, 1.0, 16777215.0, 0.0);
    f.call_on(f.self(), "set_gravity"_v, 12.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "scorch_marks"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_confetti, 0.0, 1.0);
    f.call_on(f.self(), "set_size"_v, 1.0, 4.0, 0.0, 0.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 5.0, 10.0);
    f.call_on(f.self(), "set_colour"_v, 0.0, 1.0, 0.0, 0.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  kfl::Value smoke_explosion_shrink = f.make(kfl_Script_SpartType_code, "smoke_explosion_shrink"_s);
  for (kfl::With w(f, smoke_explosion_shrink); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 24.0, 25.0, -23.0, 8.0, 0.0, 25.0);
    f.call_on(f.self(), "set_life"_v, 0.8, 1.5);
    f.call_on(f.self(), "set_speed"_v, 0.66, 0.8, 15.0, 0.15);
    f.call_on(f.self(), "set_colour"_v, 12632256.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 1.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "smoke_explosion_grow"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_smoke, 0.0, false);
    // The upper bound of 25 matches the 24 to 25 at which smoke_explosion_shrink begins, the type
    // this one dies into. Change them together, or the cloud jumps in size at the handover.
    f.call_on(f.self(), "set_size"_v, 1.0, 1.0, 250.0, 250.0, 0.0, 25.0);
    f.call_on(f.self(), "set_life"_v, 0.33, 0.5);
    f.call_on(f.self(), "set_speed"_v, 0.33, 0.66, 15.0, 0.1);
    f.call_on(f.self(), "set_colour"_v, 12632256.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 1.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 10.0, false);
    f.call_on(f.self(), "set_death"_v, smoke_explosion_shrink, 1.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "debris"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, spr_confetti, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_life"_v, 0.67, 1.0);
    f.call_on(f.self(), "set_speed"_v, 200.0, 300.0, 1.0, 0.0);
    f.call_on(f.self(), "set_colour"_v, 4210752.0, 1.0);
    // A negative amount along (0, 0, 1) pulls the same way as a positive one along (0, 0, -1), the
    // form used for "ground_chunks" and the confetti. "bone" uses the negative form too.
    f.call_on(f.self(), "set_gravity"_v, -99.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 0.0, 0.0, false);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 360.0, false);
  }
  pt = f.make(kfl_Script_SpartType_code, "bone"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, kfl::asset::spr_pt_bone, 0.0, false);
    // Start, lower and upper size are all 4 and the change is zero, so a bone keeps its size
    // throughout.
    f.call_on(f.self(), "set_size"_v, 4.0, 4.0, 0.0, 0.0, 4.0, 4.0);
    f.call_on(f.self(), "set_life"_v, 1.9, 2.2);
    f.call_on(f.self(), "set_speed"_v, 150.0, 200.0, 1.0, 0.2);
    f.call_on(f.self(), "set_colour"_v, 14807285.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, -99.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 10.0, 1.0, false);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 360.0, false);
  }
  // Must precede the three pickups, each of which is given it as its death type.
  kfl::Value sparkle = f.make(kfl_Script_SpartType_code, "sparkle"_s);
  for (kfl::With w(f, sparkle); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, kfl::asset::spr_pt_sparkle, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 2.0, 2.0, -0.2, 0.1, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 0.66, 1.2);
    f.call_on(f.self(), "set_speed"_v, 3.0, 4.0, 1.0, 0.2);
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 30.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 10.0, 20.0, false);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 360.0, false);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
    f.call_on(f.self(), "set_blend"_v, true, true);
  }
  pt = f.make(kfl_Script_SpartType_code, "heart"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, kfl::asset::spr_pt_heart, 0.0, false);
    f.call_on(f.self(), "set_size"_v, 8.0, 8.0, 0.0, 0.0, 0.0, 10.0);
    f.call_on(f.self(), "set_life"_v, 1.5, 1.75);
    f.call_on(f.self(), "set_speed"_v, 2.0, 2.2, 1.5, 0.2);
    f.call_on(f.self(), "set_colour"_v, 3817408.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 30.0, 0.0, 0.0, 1.0);
    f.call_on(f.self(), "set_orientation"_v, 180.0, 180.0, 0.0, 0.0, false);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 180.0, true);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  kfl::Value collectible_bomb = f.call(create_collectible_parttype, "collectible_bomb"_s, kfl::asset::spr_pt_bomb, sparkle, false, false);
  // What sets the bomb apart from the other pickups: small flames are given off while it lives,
  // added to the type the helper returned.
  f.call_on(collectible_bomb, "set_step"_v, flames_small, 24.0);
  f.call(create_collectible_parttype, "collectible_beachball"_s, kfl::asset::spr_pt_beachball, sparkle, false, false);
  // The coin is the one pickup that passes true for both flags, which selects 16 in place of 0 as
  // the second argument of set_sprite. The other two pass the defaults explicitly.
  f.call(create_collectible_parttype, "coin"_s, kfl::asset::spr_pt_coin, sparkle, true, true);
  pt = f.make(kfl_Script_SpartType_code, "ground_chunks"_s);
  for (kfl::With w(f, pt); w.next();) {
    f.call_on(f.self(), "set_sprite"_v, kfl::asset::spr_pt_ground_chunk, 0.0, true);
    f.call_on(f.self(), "set_size"_v, 4.0, 4.0, 0.0, 0.0, 1.0, 4.0);
    f.call_on(f.self(), "set_life"_v, 1.0, 2.0);
    f.call_on(f.self(), "set_speed"_v, 50.0, 80.0, -5.0, 0.15);
    f.call_on(f.self(), "set_colour"_v, 4348546.0, 1.0);
    f.call_on(f.self(), "set_gravity"_v, 100.0, 0.0, 0.0, -1.0);
    f.call_on(f.self(), "set_orientation"_v, 0.0, 360.0, 40.0, 60.0, false);
    f.call_on(f.self(), "set_direction"_v, 0.0, 0.0, 1.0, 360.0, false);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
  }
  pt = f.make(kfl_Script_SpartType_code, "water_ripple"_s);
  for (kfl::With w(f, pt); w.next();) {
    // Drawn from a mesh instead of a sprite, unlike the other types made here.
    f.call_on(f.self(), "set_mesh"_v, "water_ripple.obj"_s, 64.0);
    f.call_on(f.self(), "set_size"_v, 2.0, 3.0, 15.0, 11.0, 2.0, 1000.0);
    f.call_on(f.self(), "set_life"_v, 0.5, 0.55);
    f.call_on(f.self(), "set_colour"_v, 16777215.0, 0.1, 16777215.0, 0.0);
    f.call_on(f.self(), "set_alpha_test_ref"_v, 255.0);
    f.call_on(f.self(), "set_blend"_v, true, true);
    f.call_on(f.self(), "set_mesh_cullmode"_v, 0.0);
  }
  f.call(create_confetti_parttype, "confetti_red"_s, 3817408.0);
  f.call(create_confetti_parttype, "confetti_blue"_s, 16751459.0);
  f.call(create_confetti_parttype, "confetti_orange"_s, 5801950.0);
  f.call(create_confetti_parttype, "confetti_gold"_s, 969215.0);
  // The systems are not kept in variables: the return value is used to set the interval, and the
  // system stays reachable through its registration with the controller made above.
  f.call_on(f.make(kfl_Script_SpartSystem_code, f.array(16.0, 64.0, 256.0, 512.0), "fire"_s), "set_dynamic_interval"_v, 0.15);
  f.call_on(f.make(kfl_Script_SpartSystem_code, f.array(128.0, 256.0, 512.0), "explosion"_s), "set_dynamic_interval"_v, 0.05);
  f.call_on(f.make(kfl_Script_SpartSystem_code, f.array(32.0, 128.0, 256.0, 512.0), "general"_s), "set_dynamic_interval"_v, 0.1);
  f.call_on(f.make(kfl_Script_SpartSystem_code, f.array(32.0, 64.0, 128.0, 256.0, 512.0), "confetti"_s), "set_dynamic_interval"_v, 0.15);

  // From here on the functions are members because they are looked up on the controller at the
  // time they are needed: the phase enters fetch try_start_wave and resumed_into that way, and
  // gameover-enter fetches after_gameover. Their names must match those lookups.
  f["get_debug_text"_v] = f.local_function(obj_level_controller_Create_0_get_debug_text);
  f["try_start_wave"_v] = f.local_function(obj_level_controller_Create_0_try_start_wave);
  f["resumed_into"_v] = f.local_function(obj_level_controller_Create_0_resumed_into);
  // Undefined means that no pause is being resumed, so the first phase of the run is entered in
  // full.
  f["paused_phase"_v] = kfl::undefined();
  f["after_gameover"_v] = f.local_function(obj_level_controller_Create_0_after_gameover);
  // ruling 33.3: the pause and game-over exits that leave the level thaw it first, as RESUME does
  f["unfreeze"_v] = f.local_function(obj_level_controller_Create_0_paused_leave);

  // The level's states; the intro sets the first
  f.set_global("level_states"_v, f.make(kfl_Script_FiniteStateMachineParent_code));
  // The states are only registered here and none is set, so no enter function runs during Create.
  kfl::Value level_states = f.global("level_states"_v);
  f.call_on(level_states, "add_state"_v, "running"_s, f.local_function(obj_level_controller_Create_0_running_enter),
            f.local_function(obj_level_controller_Create_0_running_step),
            f.local_function(obj_level_controller_Create_0_running_leave));
  // These calls name no parent. Running-step asks for the four phases under "running", the state
  // added just before, so they have to stay directly behind it and ahead of "cutscene".
  f.call_on(level_states, "add_substate"_v, "sunrise"_s, f.local_function(obj_level_controller_Create_0_sunrise_enter));
  f.call_on(level_states, "add_substate"_v, "sunset"_s, f.local_function(obj_level_controller_Create_0_sunset_enter));
  // The undefined stands for the missing step function, so that day-leave lands in the leave
  // position. Day is the one phase with a leave, because it alone starts a timer and puts marks on
  // the ground that must go.
  f.call_on(level_states, "add_substate"_v, "day"_s, f.local_function(obj_level_controller_Create_0_day_enter),
            kfl::undefined(), f.local_function(obj_level_controller_Create_0_day_leave));
  f.call_on(level_states, "add_substate"_v, "night"_s, f.local_function(obj_level_controller_Create_0_night_enter));
  f.call_on(level_states, "add_state"_v, "cutscene"_s, f.local_function(obj_level_controller_Create_0_cutscene_enter),
            kfl::undefined(), f.local_function(obj_level_controller_Create_0_cutscene_leave));
  // No leave function: the freeze that follows a lost game is lifted through "unfreeze" and not by
  // a change of state.
  f.call_on(level_states, "add_state"_v, "gameover"_s, f.local_function(obj_level_controller_Create_0_gameover_enter));
  f.call_on(level_states, "add_state"_v, "paused"_s, f.local_function(obj_level_controller_Create_0_paused_enter),
            kfl::undefined(), f.local_function(obj_level_controller_Create_0_paused_leave));
}

// Step: particles, then the states, then the light for the clock's time of day
KFL_EVENT(kfl_Object_obj_level_controller_Step_0) {
  // Also runs while paused, because paused-enter spares this instance; otherwise the state machine
  // would not be stepped during the pause. The light comes last, after any change of state made in
  // this step.
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("spart_controller"_v), "step"_v);
  f.call_on(f.global("level_states"_v), "step"_v);
  f.call_on(f.global("lighting"_v), "update_time_of_day"_v, f.call_on(f.global("clock"_v), "get_time_norm"_v));
}

// The trees' uniform function: the sway's time, 0.6 a second
KFL_EVENT_ANON(obj_level_controller, Other_4, trees_uniforms, 1) {
  kfl::Frame f(code, self, other, result);
  // Acts on the shader that is set at the moment, so it has to be called while sh_trees is active,
  // as the function belonging to that buffer. The time is in milliseconds: 5000 gives 3. It is not
  // held by a pause, so the sway does not jump on resuming.
  f.builtin("shader_set_uniform_f"_b,
                  f.builtin("shader_get_uniform"_b, kfl::asset::sh_trees, "time"_s),
                  f.game_variable("current_time"_v) * 0.0006);
  return f.ret();
}

// The opening transition's end: sound effects again, then the intro
KFL_EVENT_ANON(obj_level_controller, Other_4, opening_done, 2) {
  kfl::Frame f(code, self, other, result);
  // Effects come back only once the screen is open, and before the cutscene starts, so the
  // cutscene's own sounds can be heard.
  f.set(f.global("sound_controller"_v), "is_sfx_disabled"_v, false);
  f.script(kfl_Script_scr_cutscene_play, 0.0);
  return f.ret();
}

// Room Start: the ground layer of the grid by two vertical probes per cell, the static scenery
// baked into two batches, the collision cache, the frozen batches and the opening transition
KFL_EVENT(kfl_Object_obj_level_controller_Other_4) {
  kfl::EventFrame f(code, self, other);
  // Runs after the Create events of the room's instances, so the props have had their chance to
  // add shapes to the world and their models are ready to be baked. Both the probes and the saved
  // cache depend on that.
  kfl::Value mp_controller = f.global("mp_controller"_v);
  kfl::Value room_colmesh = f.global("room_colmesh"_v);
  kfl::Value s = f.get(mp_controller, "cell_size"_v);
  // Rounded up so that a part cell at the edge is still covered: a width of 1000 with cells of 16
  // gives 62.5 and so 63 columns.
  kfl::Value cols = f.builtin("ceil"_b, f.get(f.global("island"_v), "width"_v) / s);
  kfl::Value rows = f.builtin("ceil"_b, f.get(f.global("island"_v), "height"_v) / s);
  for (kfl::Value i = 0.0; kfl::lt(i, cols); ++i) {
    for (kfl::Value j = 0.0; kfl::lt(j, rows); ++j) {
      // The probe goes through the middle of the cell: with cells of 16, column 2 is probed at 2 *
      // 16 + 8 = 40.
      kfl::Value px = i * s + s * 0.5;
      kfl::Value py = j * s + s * 0.5;
      // With cells of 16 the first probe runs from height 1 down to -15 and the second from -1
      // down to -24. Ground at 0 meets the first alone, and the cell stays free. Ground at -5
      // meets both and becomes a soft obstacle. Ground at -20 is missed by the first, so the cell
      // is blocked outright and the second probe is not made.
      if (!kfl::truthy(f.call_on(room_colmesh, "is_ray_intersection"_v, px, py, 1.0, px, py, 1.0 - s))) {
        f.call_on(mp_controller, "add_obstacle_at_cell"_v, i, j, 0.0, true);
      } else if (kfl::truthy(f.call_on(room_colmesh, "is_ray_intersection"_v, px, py, -1.0, px, py, -1.5 * s))) {
        f.call_on(mp_controller, "add_soft_obstacle_at_cell"_v, i, j, 0.0);
      }
    }
  }

  kfl::Value renderer = f.global("renderer"_v);
  // Both buffers have to exist before the loops below, which add models to them by name.
  f["rbuff_scene"_v] = f.call_on(renderer, "render_buffer_create"_v, "buffer_scene"_s, "texgroup_level"_s);
  // Trees and bushes get a batch of their own because they are drawn with the swaying shader,
  // whose time is supplied by the function passed last.
  f["rbuff_trees"_v] =
        f.call_on(renderer, "render_buffer_create"_v, "buffer_trees"_s, "texgroup_level"_s,
                  kfl::asset::sh_trees,
                  f.local_function(obj_level_controller_Other_4_trees_uniforms));
  for (kfl::With w(f, kfl::asset::obj_tree); w.next();) {
    // Inside the with, f reads from the tree, so this is the tree's own model. It is handed over
    // before the instance is destroyed; the batch then draws the scenery without an instance for
    // each piece.
    f.call_on(renderer, "model_add_static"_v, f["zmodel"_v], "buffer_trees"_s);
    f.builtin("instance_destroy"_b);
  }
  for (kfl::With w(f, kfl::asset::obj_bush); w.next();) {
    f.call_on(renderer, "model_add_static"_v, f["zmodel"_v], "buffer_trees"_s);
    f.builtin("instance_destroy"_b);
  }
  for (kfl::With w(f, kfl::asset::obj_flag); w.next();) {
    // Only the pole is baked. The flag's instance is kept, unlike the trees, bushes, grass areas
    // and passive props, which are destroyed.
    f.call_on(renderer, "model_add_static"_v, f["zmodel_flagpole"_v], "buffer_scene"_s);
  }
  for (kfl::With w(f, kfl::asset::obj_grass_area); w.next();) {
    // The area builds its grass when asked and returns an array of models, which may be empty; the
    // area is then destroyed like the other baked pieces.
    kfl::Value zmodels = f.call(f["func_populate_grass"_v]);
    for (kfl::Value k = 0.0; kfl::lt(k, f.builtin("array_length"_b, zmodels)); ++k) {
      f.call_on(renderer, "model_add_static"_v, kfl::at(zmodels, kfl::to_int(k)), "buffer_scene"_s);
    }
    f.builtin("instance_destroy"_b);
  }
  for (kfl::With w(f, kfl::asset::obj_prop_passive); w.next();) {
    // A with over an object also visits its descendants, so the log names the actual object and
    // sprite of each prop.
    f.builtin("show_debug_message"_b,
                    "Adding zmodel to render queue for "_s +
                        f.builtin("object_get_name"_b, f["object_index"_v]) + ", "_s +
                        f.builtin("sprite_get_name"_b, f["sprite_index"_v]));
    f.call_on(renderer, "model_add_static"_v, f["zmodel"_v], "buffer_scene"_s);
    f.builtin("instance_destroy"_b);
  }

  // Mend: a world that was not read from the cache replaces the file, which can only be one that
  // was refused, and the digest that ties it to the island goes beside it
  if (!kfl::truthy(f.global("colmesh_cache_loaded"_v))) {
    // Saved here and not in Create, so that the file also holds the shapes the props added after
    // the island was built. A later start that loads it gets the complete world. If saving fails,
    // no digest is written.
    if (kfl::truthy(f.call_on(room_colmesh, "save"_v, f["cm_filename"_v], false, true))) {
      // Comes after the save because the digest covers the bytes of the saved file. If this open
      // fails, the cache is left without a matching digest, and the next start refuses it and
      // builds again.
      const kfl::Value text = f.builtin("file_text_open_write"_b, Level_digest_file(f["cm_filename"_v]));
      if (!kfl::lt(text, 0.0)) {
        f.builtin("file_text_write_string"_b, text, Level_cache_digest(f, f.global("island"_v), f["cm_filename"_v]));
        f.builtin("file_text_close"_b, text);
      }
    }
  }

  // Called once the last static model has been added, as this is where the batches are frozen.
  f.call_on(renderer, "pipeline_load"_v);
  // The intro waits for the transition to end. Since no state has been set until then, it is the
  // cutscene script called from opening_done that gets the level going.
  f.call_on(f.global("gui"_v), "play_transition"_v, kfl::enums::TransitionState::OPEN, f.local_function(obj_level_controller_Other_4_opening_done));
}

// Destroy: the X-mark timer stops
KFL_EVENT(kfl_Object_obj_level_controller_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  // Stopping leaves the timer in existence; Clean Up releases it. The check covers the case where
  // it is already gone.
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_create_x"_v]))) {
    f.builtin("time_source_stop"_b, f["ts_create_x"_v]);
  }
}

// Room End: the collision world, the pipeline, the buried objects and the HUD go with the room
KFL_EVENT(kfl_Object_obj_level_controller_Other_5) {
  kfl::EventFrame f(code, self, other);
  // Emptied first and destroyed second, as the contents can no longer be reached through a world
  // that has been taken down.
  f.call_on(f.global("room_colmesh"_v), "clear"_v);
  f.call_on(f.global("room_colmesh"_v), "destroy"_v);
  // Room End comes before Clean Up, so the renderer is still whole here; its own cleanup follows
  // there.
  f.call_on(f.global("renderer"_v), "pipeline_roomend"_v);
  f.call_on(f.global("buried_controller"_v), "clear"_v);
  // Removed by the name Create gave it, so that the next level can add a fresh "scene_hud" with
  // elements tied to its own objects.
  f.call_on(f.global("gui"_v), "remove_scene"_v, "scene_hud"_s);
}

// Clean Up: the level's components release what they hold, the X-mark timer last
KFL_EVENT(kfl_Object_obj_level_controller_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  // Clean Up runs when the instance is destroyed and also when the room ends, where Destroy is not
  // called. Releases that must happen in both cases therefore belong here and not in Destroy.
  f.call_on(f.global("mp_controller"_v), "cleanup"_v);
  f.call_on(f.global("spart_controller"_v), "cleanup"_v);
  f.call_on(f.global("renderer"_v), "cleanup"_v);
  f.call_on(f.global("island"_v), "cleanup"_v);
  f.call_on(f.global("part_controller"_v), "cleanup"_v);
  f.call_on(f.global("level_states"_v), "cleanup"_v);
  // Flushed after the renderer, the island and the particles have let go of what they hold; this
  // is the counterpart of the prefetch in Create.
  f.builtin("texture_flush"_b, "texgroup_level"_s);
  // A time source outlives the instance that made it. Left in place, it would keep calling
  // try_spawn_x for a controller that no longer exists. The true also destroys any sources created
  // under it.
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_create_x"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_create_x"_v], true);
  }
}
