#pragma once
// The least room the frame needs: the current room with its instance list, entering a room
// of the loaded game (its instances made from the room's records with their creation code
// and Create events, then the room's creation code) and leaving it. The instances here are
// plain managed objects of kind 1 with the facts events need; events run through the
// loaded object records, parents included. Main thread only.
#include <cstdint>

#include "runner/GameStep.h"

class CInstance;
class ZQObjectBase;

struct CRoomInstance {
  ZQObjectBase* object;
  int32_t id;
  int32_t objectIndex;
  uint32_t flags;
  float x, y;
};

// -1 when no room is current.
int32_t Room_CurrentIndex();
int32_t Room_InstanceCount();
const CRoomInstance* Room_InstanceAt(int32_t i);

// Enters room `index` of the loaded game as the current room. False when it does not exist.
bool Room_Start(int32_t index);
// Leaves the current room (its instances are freed) and enters `index`.
bool Room_Switch(int32_t index);
// Leaves the current room; no room is current afterwards.
void Room_End();
// The first room of the room order, or -1.
int32_t Room_First();
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);

// Runs the handler that object `objectIndex` (or an ancestor) has for (type, subtype), with
// the recursion limit and the rule for events while a room change is pending.
void Room_PerformEvent(ZQObjectBase* self, ZQObjectBase* other, int32_t objectIndex, int32_t type,
                       int32_t subtype);
// The event running now (object, type, subtype); object 0xFEEEDEAD and -1 between events.
void Room_GetCurrentEvent(int32_t* object, int32_t* type, int32_t* subtype);
void Room_ResetCurrentEvent();

// One stage of the frame on the current room (Game_DefaultStageRunner calls it).
void Room_RunStage(GameStage stage);

// Installs the room's instance directory for the script layer.
void Room_InstallDirectory();
