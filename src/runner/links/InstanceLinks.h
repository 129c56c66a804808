#pragma once
// The runner's links to what physics and the layers read and write of instances.

// Installs the instance tables of physics (Physics_SetInstanceHost) and the layers
// (LayerManager_SetInstanceFields).
void Runner_InstallInstanceLinks();
