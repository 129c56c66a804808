#pragma once
// GLSL 330 filters of our own with their effect infos: fragment stages that read the filtered
// image from the base texture, over the runner's textured vertex stage
// (kShaderTexturedVertexGLSL, Shader.h). A filter's shader goes into the game's shader table
// under its effect name + "_shader".
namespace filter_shaders {

// Tint: mixes the image towards g_TintCol by g_TintAmount; premultiplies when asked.
extern const char* const kTint;
extern const char* const kTintInfo;
// Invert: the colours turned over, alpha kept.
extern const char* const kInvert;
extern const char* const kInvertInfo;
// Overlay: the image multiplied by a sprite (sampler g_Overlay, repeated); a sprite of another
// size than g_OverlayDimensions says shows red.
extern const char* const kOverlay;
extern const char* const kOverlayInfo;

}  // namespace filter_shaders
