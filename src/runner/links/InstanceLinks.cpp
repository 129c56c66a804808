// What physics and the layers read and write of instances and their objects.
#include "layers/Layers.h"
#include "physics/PhysicsInstanceHost.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/links/InstanceLinks.h"

namespace {

// Fills the table with captureless lambdas that run only when physics asks about an instance, so
// installing it touches none.
void InstallPhysics() {
  PhysicsInstanceHost host;
  // Hands out the address of the field rather than its value, so the caller can replace the
  // instance's physics object as well as read it. The address is good only while the instance
  // lives.
  host.physicsObject = [](CInstance* i) { return &i->m_pPhysicsObject; };
  host.placement = [](const CInstance* i) {
    return PhysicsPlacement{i->m_x, i->m_y, i->m_imageAngle, i->m_imageXscale, i->m_imageYscale};
  };
  // Writes the fields directly, not through SetPosition or SetImageAngle, and leaves the scales
  // that placement reports unchanged.
  host.setPlacement = [](CInstance* i, float x, float y, float imageAngle) {
    i->m_x = x;
    i->m_y = y;
    i->m_imageAngle = imageAngle;
  };
  host.id = [](const CInstance* i) { return i->m_id; };
  host.objectIndex = [](const CInstance* i) { return i->m_objectIndex; };
  host.objectName = [](const CInstance* i) -> const char* { return i->m_pObject ? i->m_pObject->m_pName : nullptr; };
  host.objectShape = [](const CInstance* i, PhysicsObjectShape* out) {
    const CObjectClass* o = i->m_pObject;
    // An instance without an object class reports false and leaves the output untouched, so the
    // caller must test the result before reading the shape.
    if (!o) return false;
    out->usesPhysics = o->m_usesPhysics != 0;
    out->sensor = o->m_sensor != 0;
    out->awake = o->m_awake != 0;
    out->kinematic = o->m_kinematic != 0;
    out->shapeKind = o->m_shapeKind;
    out->collisionGroup = o->m_collisionGroup;
    out->density = o->m_density;
    out->restitution = o->m_restitution;
    out->linearDamping = o->m_linearDamping;
    out->angularDamping = o->m_angularDamping;
    out->friction = o->m_friction;
    out->vertexCount = o->m_vertexCount;
    // Passes the class's own pointer, not a copy: the vertices belong to the object class and go
    // with vertexCount.
    out->vertices = o->m_pPhysicsVertices;
    return true;
  };
  // Tests the flag bit alone, while the next entry asks IsDestroyed(); the two are kept as
  // separate questions.
  host.destroyedFlag = [](const CInstance* i) { return (i->m_instFlags & kInstDestroyed) != 0; };
  host.destroyed = [](const CInstance* i) { return i->IsDestroyed(); };
  host.nextActive = [](const CInstance* i) { return i->m_pNextInstance; };
  host.onPath = [](const CInstance* i) { return i->FindPathTimeline() != nullptr; };
  Physics_SetInstanceHost(host);
}

void InstallLayers() {
  LayerInstanceFields fields;
  fields.id = [](const CInstance* i) { return i->m_id; };
  fields.objectIndex = [](const CInstance* i) { return i->m_objectIndex; };
  fields.layer = [](const CInstance* i) { return i->m_layer; };
  fields.setLayer = [](CInstance* i, int32_t layer) { i->m_layer = layer; };
  fields.depth = [](const CInstance* i) { return i->m_depth; };
  fields.setDepth = [](CInstance* i, float depth) { i->m_depth = depth; };
  fields.layerManaged = [](const CInstance* i) { return (i->m_instFlags & kInstLayerManaged) != 0; };
  // Sets or clears this one bit and keeps the other instance flags.
  fields.setLayerManaged = [](CInstance* i, bool managed) {
    if (managed)
      i->m_instFlags |= kInstLayerManaged;
    else
      i->m_instFlags &= ~kInstLayerManaged;
  };
  fields.deactivated = [](const CInstance* i) { return (i->m_instFlags & kInstDeactivated) != 0; };
  // Looks at list membership, not the flag read by the entry above, so the two can be asked apart.
  fields.inDeactivatedList = [](const CInstance* i) { return i->m_roomList == 2; };
  fields.destroyed = [](const CInstance* i) { return i->IsDestroyed(); };
  LayerManager_SetInstanceFields(fields);
}

}  // namespace

void Runner_InstallInstanceLinks() {
  InstallPhysics();
  InstallLayers();
}
