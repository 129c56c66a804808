#pragma once
// GLSL 330 sources of the built-in shader pairs that stand in for the fixed-function
// pipeline, indexed by GpuBuiltinShader. Attribute locations are fixed by usage (below) so
// that one vertex array object per vertex kind serves every built-in program.

// Locations of the built-in inputs: position 0, colour 1, normal 2, texture coordinates
// 3 (index 0) up to 10 (index 7).
enum BuiltinAttribute : unsigned {
  kAttribPosition = 0,
  kAttribColour = 1,
  kAttribNormal = 2,
  kAttribTexCoord0 = 3,
  kAttribCount = 11,
};

struct BuiltinShaderSource {
  const char* vertex;
  const char* fragment;
};

// Null entries for an index outside the enum.
BuiltinShaderSource BuiltinShaders_Get(int shader);
