// The sample game's compiled event code: each piece says on the output console that it ran.
#include <cstdint>

#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/InstanceDirectory.h"

namespace {

// Prints console lines from the events of a small game, the step handlers only once in 30 or 60
// calls. Registration objects at the end pair each function with a code name during static
// initialisation, and handlers that report an instance get its id through SelfId.
int32_t SelfId(CInstance* self) {
  IInstanceDirectory* d = Script_GetInstanceDirectory();
  // With no directory the id reads -1 and the line is still printed.
  return d ? d->InstanceId(Script_AsObject(self)) : -1;
}

// One count for all instances of the object: two of them stepping raise it by two a round.
int g_sampleSteps = 0;
int g_moverSteps = 0;

void Sample_Create(CInstance* self, CInstance*) { OutputConsole_Printf("obj_sample %d: Create\n", SelfId(self)); }

void Sample_Step(CInstance* self, CInstance*) {
  if (++g_sampleSteps % 30 == 1) OutputConsole_Printf("obj_sample %d: Step %d\n", SelfId(self), g_sampleSteps);
}

void Mover_Create(CInstance* self, CInstance*) {
  OutputConsole_Printf("obj_sample_mover %d: Create\n", SelfId(self));
}

void Mover_Step(CInstance* self, CInstance*) {
  // Prints at calls 1, 61 and 121; with two movers taking turns these are all odd, so the same one
  // prints.
  if (++g_moverSteps % 60 == 1) OutputConsole_Printf("obj_sample_mover %d: Step %d\n", SelfId(self), g_moverSteps);
}

void Room_Create(CInstance*, CInstance*) { OutputConsole_Printf("rm_sample: creation code\n"); }

void Mover2_Create(CInstance* self, CInstance*) {
  OutputConsole_Printf("obj_sample_mover %d: instance creation code\n", SelfId(self));
}

CCompiledRegistration g_r1("kfl_Object_obj_sample_Create_0", Sample_Create);
CCompiledRegistration g_r2("kfl_Object_obj_sample_Step_0", Sample_Step);
CCompiledRegistration g_r3("kfl_Object_obj_sample_mover_Create_0", Mover_Create);
CCompiledRegistration g_r4("kfl_Object_obj_sample_mover_Step_0", Mover_Step);
CCompiledRegistration g_r5("kfl_RoomCC_rm_sample_Create", Room_Create);
CCompiledRegistration g_r6("kfl_RoomCC_rm_sample_inst_mover_2", Mover2_Create);

}  // namespace
