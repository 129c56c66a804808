// The prop room's test-only level controller (its Create, Step and Draw End stand in for the
// level and game controllers' parts that props rely on).
#include <gtest/gtest.h>

#include "game/objects/props/PropRoom.h"

KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshBlockManager);
KFL_DECLARE(kfl_Script_MPController);
KFL_DECLARE(kfl_Script_Renderer);
KFL_DECLARE(kfl_Script_SpartController);
KFL_DECLARE(kfl_Script_SpartSystem);
KFL_DECLARE(kfl_Script_SpartType);
KFL_DECLARE(kfl_Script_BuriedObjectsController);

// The stand-ins name their globals and members by text, not with "_v": names registered here,
// ahead of the scripts' tests in the program, would renumber the names those tests use.
static void PropRoom_SetGlobal(kfl::EventFrame& f, const kfl::Str& name, const kfl::Value& value) {
  f.builtin("variable_global_set"_b, name, value);
}
// A method of the global struct `global`, called with the struct as self.
static void PropRoom_CallGlobal(kfl::EventFrame& f, const kfl::Str& global, const kfl::Str& method) {
  kfl::Value target = f.builtin("variable_global_get"_b, global);
  f.call(f.builtin("method"_b, target, f.builtin("variable_struct_get"_b, target, method)));
}

// Create: the level's globals from the real neighbours (the collision cache is never loaded);
// the debris' smoke system and its two types
KFL_EVENT(kfl_Object_obj_t_level_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  PropRoom_SetGlobal(f, "room_colmesh"_s, f.make(kfl_Script_Colmesh_code));
  PropRoom_SetGlobal(f, "colmesh_cache_loaded"_s, false);
  PropRoom_SetGlobal(f, "block_manager"_s, f.make(kfl_Script_ColmeshBlockManager_code, 16.0));
  PropRoom_SetGlobal(f, "mp_controller"_s, f.make(kfl_Script_MPController_code, 16.0));
  PropRoom_SetGlobal(f, "renderer"_s, f.make(kfl_Script_Renderer_code, 1.0, false, false));
  PropRoom_SetGlobal(f, "spart_controller"_s, f.make(kfl_Script_SpartController_code));
  f.make(kfl_Script_SpartSystem_code, f.array(128.0, 256.0, 512.0), "explosion"_s);
  f.make(kfl_Script_SpartType_code, "smoke_debris_grow"_s);
  f.make(kfl_Script_SpartType_code, "smoke_debris_grow_alt"_s);
  PropRoom_SetGlobal(f, "buried_controller"_s, f.make(kfl_Script_BuriedObjectsController_code, 10.0, 20.0));
}

// Step: the particle systems' step, as the level controller's Step calls it
KFL_EVENT(kfl_Object_obj_t_level_controller_Step_0) {
  kfl::EventFrame f(code, self, other);
  PropRoom_CallGlobal(f, "spart_controller"_s, "step"_s);
}
// Draw End: the particle systems' clocks and drawing, as the game controller's Draw End calls it
KFL_EVENT(kfl_Object_obj_t_level_controller_Draw_73) {
  kfl::EventFrame f(code, self, other);
  PropRoom_CallGlobal(f, "spart_controller"_s, "draw"_s);
}
