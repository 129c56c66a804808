#pragma once
// Registration of the graphics module's built-in groups.

// The graphics state group in its registration order: the ten matrix builders, draw_texture_flush
// and draw_flush; with newer-rules data (major version above 1) then the draw colour turns
// white and the matrix stack, gpu_* and light built-ins follow, and the matrix stack's base
// becomes the identity. `tellDebugger`: draw_texture_flush queues its debugger message.
void InitGraphicsStateFunctions(int majorVersion, bool tellDebugger);  // builtins_gpu.cpp

// gpu_*: render and sampler states, the draw depth, the state stack and the state map.
void Builtins_Register_GpuStates();  // builtins_gpu.cpp

// matrix_*: getting and setting the current matrices, the builders and the matrix stack
// (Builtins_Register_Matrix registers both halves and resets the stack).
void Builtins_Register_Matrix();          // builtins_matrix.cpp
void Builtins_Register_MatrixBuilders();  // matrix_get .. matrix_transform_vertex
void Builtins_Register_MatrixStack();     // matrix_stack_*
void Builtins_ResetMatrixStack();         // empty, with the identity at its base

// draw_light_*, draw_set_lighting, draw_get_lighting.
void Builtins_Register_Lights();  // builtins_light.cpp

// shader_*, texture_set_stage, texture_get_texel_width and texture_get_texel_height.
void Builtins_Register_Shaders();  // builtins_shader.cpp

// Entries that compiled scripts call directly, as the built-ins of the same names.
struct RValue;
void Direct_shader_set(int index);
void Direct_shader_reset();
void Direct_shader_set_uniform_f(int argc, RValue* args);
void Direct_shader_set_uniform_i(int argc, RValue* args);

// texture_* and texturegroup_*: page and group residency, group lists, loading, the mode.
void Builtins_Register_Texture();  // builtins_texture.cpp
