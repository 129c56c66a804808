#pragma once
// Registration of the graphics module's built-in groups.

// gpu_*: render and sampler states, the draw depth, the state stack and the state map.
void Builtins_Register_GpuStates();  // builtins_gpu.cpp
