#pragma once
// The eight script lights and the ambient colour, kept in the layout user shaders receive
// them in; the device copy lives in the render-state manager's light block.
#include <cstdint>

struct ScriptLights {
  int32_t type[8];          // 0 directional, 1 point
  float enabled[8];         // 0 or 1
  float direction[8 * 4];   // directional: the normalised direction negated, w = 1
  float posRange[8 * 4];    // point: x, y, z, range
  float colour[8 * 4];      // r, g, b / 255, alpha 1
};

const ScriptLights& Lights_GetScriptTable();
uint32_t Lights_GetAmbientColour();
bool Lights_GetLightingEnabled();
// The light table, ambient word and lighting flag back to their start values.
void Lights_Reset();

// Device-side light operations: each changes the render-state manager's light block.
void GR_D3D_SetLightDirectional(int index, float x, float y, float z, uint32_t colour);
void GR_D3D_SetLightPoint(int index, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_EnableLight(int index, bool enabled);
void GR_D3D_SetAmbient(uint32_t colour);
