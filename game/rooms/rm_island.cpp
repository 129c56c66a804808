// The room "rm_island": the pre-create code of its placed instances, each run on its one
// instance after the object's variable definitions and before its Create. Props taken off the
// path-finding grid, two stairs blocks of kind 17, and grass areas of their own density.
#include "game/support/kfl.h"

// Sets variables of single placed instances: each handler opens an event frame on its instance and
// writes one or two constants over the object's own values, so they are in place when Create runs.
// The handlers share no state and never call each other. The number in a handler's name ties it to
// one placement, so swapping two names would swap their values.
KFL_EVENT(kfl_RoomCC_rm_island_0_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_1_PreCreate) {
  kfl::EventFrame f(code, self, other);
  // A bool, not 0.0: the room's test expects "false bool". Trees and skullpoles left at their own
  // true block their grid cell, those with false leave it free.
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_2_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_3_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_4_PreCreate) {
  kfl::EventFrame f(code, self, other);
  // Written as int64 where the grass numbers are reals; the room's test compares the kind along
  // with the value, "17 int64".
  f["block_type"_v] = kfl::int64(17);
}

KFL_EVENT(kfl_RoomCC_rm_island_5_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_6_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_7_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_8_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["block_type"_v] = kfl::int64(17);
}

KFL_EVENT(kfl_RoomCC_rm_island_9_PreCreate) {
  kfl::EventFrame f(code, self, other);
  // grass_radius is not written, so it stays at the object's own 6.
  f["grass_number"_v] = 12.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_10_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 10.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_11_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 60.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_12_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 50.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_13_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 12.0;
  // The radius changes too: this area holds 12 and 10, against 12 and 6 for handler 9.
  f["grass_radius"_v] = 10.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_14_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 20.0;
  f["grass_radius"_v] = 12.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_15_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 12.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_16_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["grass_number"_v] = 22.0;
}

KFL_EVENT(kfl_RoomCC_rm_island_17_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}

KFL_EVENT(kfl_RoomCC_rm_island_18_PreCreate) {
  kfl::EventFrame f(code, self, other);
  f["is_obstacle"_v] = false;
}
