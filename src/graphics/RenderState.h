#pragma once
// The render states the vertex batch and the built-in shaders read, as the batch sees
// them: the values set now (pending until the next flush) and the values the last flush
// applied, which every draw of the batch uses. The full render-state manager with its
// indices, sampler states and state stack grows out of this record.
#include <cstdint>

struct BatchLight {
  bool enabled = false;
  bool point = false;              // false: directional
  float x = 0, y = 1, z = 0;       // direction, or position of a point light
  float range = 1;
  uint32_t colour = 0;             // colour word

  bool operator==(const BatchLight&) const = default;
};

struct BatchRenderState {
  bool blendEnable = true;
  int srcBlend = 5;        // blend factor codes: 1 zero, 2 one, 5 source alpha, 6 inverse source alpha, ...
  int destBlend = 6;
  int srcBlendAlpha = 5;
  int destBlendAlpha = 6;
  unsigned colourWriteMask = 15;
  bool alphaTestEnable = false;
  int alphaRef = 0;        // 0..255
  bool fogEnable = false;
  uint32_t fogColour = 0;  // colour word
  float fogStart = 0;
  float fogEnd = 1;
  bool lightingEnable = false;
  uint32_t ambientColour = 0;  // colour word, alpha in bits 24-31
  BatchLight lights[8];

  bool operator==(const BatchRenderState&) const = default;
};

// The values set now. A change takes effect from the next flush on.
const BatchRenderState& RenderState_Current();
// Stores `state`; when it differs from the current values, a change is pending.
void RenderState_Set(const BatchRenderState& state);
// Whether any state changed since the last flush (the batch starts a new batch then).
bool RenderState_HasPending();
// Makes the current values the applied ones and clears the pending change.
void RenderState_Flush();
// What the draws of the batch use, and a number that changes whenever it does.
const BatchRenderState& RenderState_Applied();
uint64_t RenderState_AppliedSerial();
// Defaults for both (start-up and tests).
void RenderState_Reset();
