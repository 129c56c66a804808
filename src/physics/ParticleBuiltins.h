#pragma once
// The particle built-ins of the physics group (particles, groups, parameters, drawing).
void InitPhysicsParticleFunctions();
