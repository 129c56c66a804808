#pragma once
// The variable-name table: names of global variables by global index, member names by slot
// (member id = 100000 + slot) and a name-to-id map. Built-in variable names resolve to
// their built-in index. Main thread only.
#include <cstdint>

void Code_Variable_Init(int32_t globalCount, int32_t memberCount);
void Code_Variable_Free();
// The loader's lookup: a global name gives its global index; else a known id; else a
// built-in variable; else a new member slot.
int32_t Code_Variable_FindAllocLoad(const char* name);
// Member creation by name: a known id, a built-in variable, or a new member slot.
int32_t Code_Variable_FindAlloc(const char* name);
// Older-format games: a built-in variable, else 100000 + position in the older list.
int32_t Code_Variable_FindAllocOld(const char* name);
// Records a global name at global index id (the loader's global list).
void Code_Variable_AddName(const char* name, int32_t id);
int32_t Code_Variable_Find(const char* name);        // built-in index or mapped id, or -1
int32_t Code_Variable_FindMember(const char* name);  // mapped member id, or -1
int32_t Code_Variable_Lookup(const char* name, int32_t kind);
// Built-in variable name below 100000, member name from 100000, "<unknown variable>".
const char* Code_Variable_GetName(int32_t id);
// The name of global index slot, or null.
const char* Code_Variable_GetGlobalName(int32_t slot);
// Makes the table the resolver of member ids for managed objects.
void Code_Variable_InstallResolver();
