#pragma once
// The resource group's object and room built-ins (builtins_object.cpp).
#include <cstdint>

struct RoomRecord;

// Room views of cameras exist from major version 2.
void Builtins_Register_ObjectsRooms(uint32_t majorVersion);
// Appends an entry to the room's creation list with a new instance id; returns the id.
int32_t Room_AddInstance(RoomRecord& room, float x, float y, int32_t object);
// script_execute, script_execute_ext, script_exists, script_get_name (builtins_script.cpp).
void Builtins_Register_Scripts();
