// The game group's built-ins of the runner core: room changes, game end and restart, the
// scheduler resolution, and the registration of the whole group in its order.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "animation/MotionGrid.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/Graphics.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/file/FileBuiltins.h"
#include "os/Timing.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/CRoom.h"
#include "runner/CommandLine.h"
#include "runner/builtins/GameBuiltins.h"
#include "runner/loop/GameStep.h"
#include "runner/Runner.h"
#include "runner/loop/RunCommands.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// The timer periods this platform accepts, in milliseconds.
constexpr int32_t kMinPeriod = 1, kMaxPeriod = 1000000;
int32_t g_schedulerPeriod = -1;  // -1: none in force
int32_t g_savedSleepMargin = 10;
pid_t g_lastChild = -1;  // the runner game_change started

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Room_Goto(ArgGetInt32(args, 0));
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Room_GotoNext(); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Room_GotoPrevious(); }
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Room_Goto(Room_CurrentIndex()); }
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Game_Restart(); }

void F_RoomNext(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t room = ArgGetInt32(args, 0);
  RValue_ResultReal(r, Room_Exists(room) ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t room = ArgGetInt32(args, 0);
  RValue_ResultReal(r, Room_Exists(room) ? Room_Previous(room) : -1);
}

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) Runner_SetExitCode(ArgGetInt32(args, 0));
  if (Game_EndCodeRunning()) return;
  Game_RunEndCode();
  OutputConsole_Printf("###game_end###%d\n", Runner_GetExitCode());
}

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const double ms = ArgGetReal(args, 0);
  // At most a minute: a script asking for more would freeze the window for good.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::min(ms, 60000.0) * 1000)));
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int32_t ms = ArgGetInt32(args, 0);
  if (g_schedulerPeriod >= 0) {
    OutputConsole_Printf("Unsetting previous scheduler resolution of %d\n", g_schedulerPeriod);
    g_schedulerPeriod = -1;
    Timing_SetSleepMargin(g_savedSleepMargin);
  }
  if (ms <= 0) return;
  // The monotonic clock needs no period to be begun; the accepted range is still honoured.
  const int32_t period = std::clamp(ms, kMinPeriod, kMaxPeriod);
  g_schedulerPeriod = period;
  OutputConsole_Printf("Setting scheduler resolution to %d\n", period);
  g_savedSleepMargin = Timing_GetSleepMargin();
  Timing_SetSleepMargin(std::min(g_savedSleepMargin, period));
}

void F_SchedulerResolutionGet(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(r, g_schedulerPeriod);
}

// The launch parameters as separate arguments: no shell sees them.
std::vector<std::string> SplitParameters(const char* text) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false;
  for (const char* c = text; *c; ++c) {
    if (*c == '"') {
      quoted = !quoted;
    } else if (!quoted && (*c == ' ' || *c == '\t')) {
      if (!word.empty()) out.push_back(std::move(word)), word.clear();
    } else {
      word += *c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

void F_GameChange(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* workdir = ArgGetString(args, 0);
  const char* params = ArgGetString(args, 1);
  // A runner in full screen hands the mark on: the follow-on runner starts in full screen.
  const bool fullscreen = Display_GetFullscreenActive();
  const int pid =
      Runner_LaunchProcess("", SplitParameters(params ? params : ""), workdir ? workdir : "", fullscreen);
  if (pid < 0) return;
  g_lastChild = pid;
  if (fullscreen) {
    OutputConsole_Printf(
        "WARNING: game_change() called while in full-screen mode! This will not transition cleanly due to mode "
        "switching. Use of windowed/borderless full-screen is suggested instead.\n");
    Window_SetFullscreen(false);
    Window_SetShowBorder(true);
    Graphics_ResetDisplay();
    Display_SetResetCountdown(0);
  }
  Game_RunEndCode();
}

void Builtin_PlatformStub(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, -1); }

constexpr GameBuiltin kRoomGame[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, -1},
    {"game_restart", F_GameRestart, 0},
    {"game_change", F_GameChange, 2},
    {"transition_define", Builtin_PlatformStub, 2},
    {"transition_exists", Builtin_PlatformStub, 1},
    {"sleep", F_Sleep, 1},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
};

// The group's order. Names no module implements yet are left out.
constexpr const char* kOrder[] = {
    "move_random", "place_free", "place_empty", "place_meeting", "place_snapped", "move_snap",
    "move_towards_point", "move_contact_solid", "move_contact_all", "move_outside_solid", "move_outside_all",
    "move_and_collide", "move_bounce_solid", "move_bounce_all", "move_wrap", "motion_set", "motion_add",
    "distance_to_point", "distance_to_object", "path_start", "path_end", "mp_linear_step", "mp_linear_path",
    "mp_linear_step_object", "mp_linear_path_object", "mp_potential_settings", "mp_potential_step",
    "mp_potential_path", "mp_potential_step_object", "mp_potential_path_object", "mp_grid_create",
    "mp_grid_destroy", "mp_grid_clear_all", "mp_grid_clear_cell", "mp_grid_clear_rectangle", "mp_grid_add_cell",
    "mp_grid_get_cell", "mp_grid_add_rectangle", "mp_grid_add_instances", "mp_grid_path", "mp_grid_draw",
    "mp_grid_to_ds_grid", "collision_point", "collision_point_list", "collision_rectangle",
    "collision_rectangle_list", "collision_circle", "collision_circle_list", "collision_ellipse",
    "collision_ellipse_list", "collision_line", "collision_line_list", "instance_find", "instance_exists",
    "instance_number", "instance_position", "instance_position_list", "instance_nearest", "instance_furthest",
    "instance_place", "instance_place_list", "instance_create_depth", "instance_create_layer", "instance_copy",
    "instance_change", "instance_destroy", "position_empty", "position_meeting", "position_destroy",
    "position_change", "instance_id_get", "instance_deactivate_all", "instance_deactivate_object",
    "instance_deactivate_region", "instance_activate_all", "instance_activate_object", "instance_activate_region",
    "room_goto", "room_goto_previous", "room_goto_next", "room_previous", "room_next", "room_restart", "game_end",
    "game_restart", "game_load", "game_save", "game_save_buffer", "game_load_buffer", "game_change",
    "transition_define", "transition_exists", "sleep", "scheduler_resolution_set", "scheduler_resolution_get",
    "point_in_rectangle", "point_in_triangle", "point_in_circle", "rectangle_in_rectangle", "rectangle_in_triangle",
    "rectangle_in_circle",
};

const GameBuiltin* FindIn(const GameBuiltinTable& table, const char* name) {
  for (int32_t k = 0; k < table.count; ++k)
    if (std::strcmp(table.entries[k].name, name) == 0) return &table.entries[k];
  return nullptr;
}


// The optional fifth argument: a struct, or none after the error.
ZQObjectBase* VariablesArgument(int argc, RValue* args) {
  if (argc < 5) return nullptr;
  if (RValue_GetKind(&args[4]) == VALUE_OBJECT && args[4].m_pObj && args[4].m_pObj->m_kind != OBJECT_KIND_INSTANCE)
    return args[4].m_pObj;
  ReportRuntimeError("argument 5 needs to be a struct");
  return nullptr;
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultRef(result, kRefInstance, -1);
  if (argc < 4) return;
  ZQObjectBase* variables = VariablesArgument(argc, args);
  CInstance* i = Instance_CreateDepth(ArgGetInt32(args, 3), ArgGetFloat(args, 0), ArgGetFloat(args, 1),
                                      ArgGetFloat(args, 2), nullptr, variables);
  if (i) RValue_ResultRef(result, kRefInstance, i->m_id);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultRef(result, kRefInstance, -4);
  if (argc < 4) return;
  ZQObjectBase* variables = VariablesArgument(argc, args);
  const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
  const int32_t object = ArgGetInt32(args, 3);
  CInstance* i = RValue_GetKind(&args[2]) == VALUE_STRING
                     ? Instance_CreateOnLayerName(object, x, y, ArgGetString(args, 2), nullptr, variables)
                     : Instance_CreateOnLayerId(object, x, y, ArgGetInt32(args, 2), nullptr, variables);
  if (i) RValue_ResultRef(result, kRefInstance, i->m_id);
}

constexpr GameBuiltin kCreate[] = {
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_create_layer", F_InstanceCreateLayer, 4},
};

}  // namespace

int Runner_LastChangedGameProcess() { return g_lastChild; }

void Runner_WaitForChangedGame() {
  if (g_lastChild <= 0) return;
  int status = 0;
  while (waitpid(g_lastChild, &status, 0) < 0 && errno == EINTR) {
  }
  g_lastChild = -1;
}

namespace {

// kfl_release_mode also switches the vertex writers between their checked and unchecked
// forms; the routine registered under that name keeps doing its own part.
TRoutine g_releaseModeFirst = nullptr;
void F_ReleaseMode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (g_releaseModeFirst) g_releaseModeFirst(result, self, other, argc, args);
  if (argc >= 1) VertexFunctions_SetReleaseMode(ArgGetReal(args, 0) < 0.5);
}

}  // namespace

void Runner_ChainReleaseMode() {
  const char* name = nullptr;
  TRoutine first = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("kfl_release_mode"), &name, &first, &count);
  if (first == F_ReleaseMode) return;
  g_releaseModeFirst = first;
  if (first) Function_Replace("kfl_release_mode", F_ReleaseMode);
  else Function_Add("kfl_release_mode", F_ReleaseMode, 1);
}

void Runner_RegisterGameFunctions() {
  MPGrid_Install();
  const GameBuiltinTable tables[] = {GameBuiltins_Motion(), GameBuiltins_Instance(),
                                     {kCreate, int32_t(std::size(kCreate))},
                                     {kRoomGame, int32_t(std::size(kRoomGame))}};
  for (const char* name : kOrder) {
    for (const GameBuiltinTable& t : tables) {
      if (const GameBuiltin* e = FindIn(t, name)) {
        Function_Add(e->name, e->function, e->argCount);
        break;
      }
    }
  }
}
