#pragma once
// Variable access: the built-in variable table, members of instances and structs, variables
// of targets named by number or held in a value, and the global object. Every failure is
// reported through ReportRuntimeError. Main thread only.
#include <cstdint>

struct RValue;
class CInstance;
class ZQObjectBase;

// ---------------------------------------------------------------- Built-in variables (ids 0 .. count-1; at most 500).
// Getters and setters only ever see instances (managed-object kind 1) as self; the same ids
// on any other object are plain members.
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, const RValue* value);

struct BuiltinVariableEntry {
  char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
  bool canSet;  // exactly when a setter was given
};

constexpr int32_t kMaxBuiltinVariables = 500;

void AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// Makes the current count the instance boundary: what is added after is a global built-in.
void Variable_MarkInstanceBoundary();
int32_t Variable_InstanceBoundary();  // the count while no boundary was marked
int32_t Variable_BuiltinCount();
int32_t FindBuiltinVariable(const char* name);
const char* GetBuiltinVariableName(int32_t index);
const BuiltinVariableEntry* Variable_BuiltinEntry(int32_t index);
bool GetBuiltinVariable(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out);
bool SetBuiltinVariable(CInstance* self, int32_t index, int32_t arrayIndex, const RValue* value);
void Variable_FreeBuiltins();

// ---------------------------------------------------------------- Members of one object.
bool GetInstanceVariable(ZQObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// Built-ins through their setters, members through their slots; a write the guard refuses
// writes nothing and answers true.
bool SetInstanceVariable(ZQObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);
// The managed-object guard of writes, set by the runner while rollback checks managed objects:
// asked first for every write into an instance; true when it reported and nothing is written.
using VariableWriteGuard = bool (*)(ZQObjectBase* instance, int32_t id, const RValue* value);
void Variable_SetWriteGuard(VariableWriteGuard guard);

// ---------------------------------------------------------------- Targets (-1 self, -2 other, -3 all, -4 noone, -5 global, 0..99999 an object with its
// descendants, 100000 and up an instance id).
bool FindVariableOfId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool GetVariableOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool GetVariableOfId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool GetVariableOfTargetSelfOther(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, CInstance* self,
                                  CInstance* other);
bool GetVariableOfTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// The kinds a dotted access takes as an instance or object number (objects aside, the only
// targets the lookups of a target value accept).
bool IsNumericTargetKind(uint32_t kind);
bool SetVariableOfTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
bool SetVariableOfId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
bool SetVariableOfTargetDirect(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
bool SetVariableOfIdDirect(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
const char* GetTargetTypeName(CInstance* self, CInstance* other, int32_t target, int32_t id);

// Lookup state behind the messages.
extern bool g_fVariableNotFound;

// ---------------------------------------------------------------- Globals: the global object holds one numbered slot per global variable.
// Creates the global object (a collector root) with that many slots; frees it with null.
ZQObjectBase* Variable_CreateGlobalObject(int32_t slotCount);
void Variable_ReleaseGlobalObject();
extern ZQObjectBase* g_pGlobal;
int32_t Variable_GlobalSlotCount();
void SetGlobalVariable(int32_t slot, int32_t arrayIndex, const RValue* value);
bool Variable_GlobalRead(int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool Variable_IsGlobalName(int32_t id);
void Variable_Global_Init();
