// The object "obj_map_controller": lays out a map of node instances over the top-left three
// quarters of its room, cut to the ellipse inscribed in that area.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_MapGenerator);

// Create: the generator takes three quarters of the room's width and height, then places its nodes
KFL_EVENT(kfl_Object_obj_map_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["map"_v] = f.make(kfl_Script_MapGenerator_code, f.game_variable("room_width"_v) * 3.0 / 4.0,
                              f.game_variable("room_height"_v) * 3.0 / 4.0);
  f.call_on(f["map"_v], "generate"_v);
}

// Draw: nothing; the instance's own sprite is not drawn either
KFL_EVENT(kfl_Object_obj_map_controller_Draw_0) {
  kfl::EventFrame f(code, self, other);
}

// Clean Up: nothing to free; the nodes belong to the room and generate frees its working lists
KFL_EVENT(kfl_Object_obj_map_controller_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
}
