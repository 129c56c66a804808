#pragma once
// The whole Box2D interface, its inline assertions routed to the physics assertion hook.
#include "physics/PhysicsAssert.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>
