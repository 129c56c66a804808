#pragma once
// GLSL 330 sources of the built-in shader pairs that stand in for the fixed-function
// pipeline, indexed by GpuBuiltinShader. Attribute locations are fixed by usage (below) so
// that one vertex array object per vertex kind serves every built-in program.

// Locations of the inputs: position 0, colour 1, normal 2, texture coordinates 3 (index 0)
// up to 10 (index 7), then inputs only user programs read: a second colour, tangent,
// binormal, point size and fog. Sixteen in all, what every 3.3 context has.
enum BuiltinAttribute : unsigned {
  kAttribPosition = 0,
  kAttribColour = 1,
  kAttribNormal = 2,
  kAttribTexCoord0 = 3,
  kAttribColour1 = 11,
  kAttribTangent = 12,
  kAttribBinormal = 13,
  kAttribPointSize = 14,
  kAttribFog = 15,
  kAttribCount = 16,
};

// Location of an input of `usage` and index for every program; -1 when none is kept for it.
int BuiltinAttribute_For(int usage, int index);

// Sources come without the #version line. Each pair is built in variants: KF_FOG and
// KF_ALPHA_TEST defined to 0 or 1, so that a draw without fog or alpha test pays nothing
// for them.
enum BuiltinVariant : int { kVariantFog = 1, kVariantAlphaTest = 2, kVariantCount = 4 };

struct BuiltinShaderSource {
  const char* vertex;
  const char* fragment;
};

// Null entries for an index outside the enum.
BuiltinShaderSource BuiltinShaders_Get(int shader);
