#pragma once
// What the script layer needs to know of instances and object classes: the runner's
// instance module implements it; tests install a small fake. Instances are managed objects
// of kind 1. Without a directory there are no instances and no current room.
#include <cstdint>

class ZQObjectBase;

// Called for each instance in order; returning false stops the walk.
using InstanceVisitor = bool (*)(void* user, ZQObjectBase* instance);

class IInstanceDirectory {
 public:
  virtual ~IInstanceDirectory() = default;

  // The instance with that id in any state (destroyed ones included), or null.
  virtual ZQObjectBase* FindInstance(int32_t id) = 0;
  virtual int32_t InstanceId(ZQObjectBase* instance) = 0;
  virtual int32_t InstanceObjectIndex(ZQObjectBase* instance) = 0;  // -1: none
  virtual uint32_t InstanceFlags(ZQObjectBase* instance) = 0;

  // The current room's active list, first to last; false when there is no current room.
  virtual bool ForEachRoomInstance(InstanceVisitor visit, void* user) = 0;
  // The object's list of instances of itself and of its descendants, in list order.
  virtual void ForEachObjectInstance(int32_t objectIndex, InstanceVisitor visit, void* user) = 0;
  // Instances that changed their object, and those whose activation changed, this step.
  virtual void ForEachChangedObjectInstance(InstanceVisitor visit, void* user) = 0;
  virtual void ForEachChangedActivationInstance(InstanceVisitor visit, void* user) = 0;

  // Whether objectIndex is ancestor or the object itself; the object's name or null.
  virtual bool ObjectIsA(int32_t objectIndex, int32_t ancestorIndex) = 0;
  virtual const char* ObjectName(int32_t objectIndex) = 0;
};

void Script_SetInstanceDirectory(IInstanceDirectory* directory);
IInstanceDirectory* Script_GetInstanceDirectory();
