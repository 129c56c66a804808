#pragma once
// Registration of the graphics module's built-in groups.

// gpu_*: render and sampler states, the draw depth, the state stack and the state map.
void Builtins_Register_GpuStates();  // builtins_gpu.cpp

// matrix_*: getting and setting the current matrices, the builders and the matrix stack.
void Builtins_Register_Matrix();  // builtins_matrix.cpp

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
