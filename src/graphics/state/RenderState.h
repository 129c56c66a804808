#pragma once
// The render-state manager: the one owner of the 36 render states and the 8 x 10 sampler
// states that drawing uses, with the wanted (pending) and last applied copies, a dirty bit
// per value and the GPU state stack. A flush hands the dirty values to the device state
// block (GR_D3D_SetRenderState / GR_D3D_SetSamplerState), which the vertex batch reads as
// BatchRenderState when it draws. Values are 32-bit words; float states hold float bits.
// Main thread only.
#include <cstdint>

struct DeviceTexture;

// Render-state indices.
enum RenderStateIndex : int {
  kRsZTestEnable = 1,
  kRsFillMode = 2,
  kRsZWriteEnable = 4,
  kRsAlphaTestEnable = 5,
  kRsSrcBlend = 6,
  kRsDestBlend = 7,
  kRsCullMode = 8,
  kRsZFunc = 9,
  kRsAlphaRef = 10,
  kRsAlphaFunc = 11,
  kRsBlendEnable = 12,
  kRsFogEnable = 13,
  kRsFogColour = 15,
  kRsFogStart = 17,
  kRsFogEnd = 18,
  kRsLighting = 21,
  kRsColourWriteEnable = 24,
  kRsStencilEnable = 25,
  kRsStencilFail = 26,
  kRsStencilDepthFail = 27,
  kRsStencilPass = 28,
  kRsStencilFunc = 29,
  kRsStencilRef = 30,
  kRsStencilReadMask = 31,
  kRsStencilWriteMask = 32,
  kRsSepAlphaEnable = 33,
  kRsSrcBlendAlpha = 34,
  kRsDestBlendAlpha = 35,
  kRenderStateCount = 36,
};

// Sampler-state kinds per stage.
enum SamplerStateIndex : int {
  kSsMagFilter = 0,
  kSsMinFilter = 1,
  kSsAddressU = 2,
  kSsAddressV = 3,
  kSsMipFilter = 4,
  kSsMinMip = 5,
  kSsMaxMip = 6,
  kSsMipBias = 7,
  kSsMaxAniso = 8,
  kSsMipEnable = 9,
  kSamplerStateCount = 10,
  kSamplerStageCount = 8,
};

uint32_t RenderState_FloatBits(float f);
float RenderState_BitsFloat(uint32_t bits);

class IBuffer;

class RenderStateManager {
 public:
  static constexpr int kStackSize = 32;

  RenderStateManager();

  void SetRenderState(int index, uint32_t value);
  uint32_t GetRenderState(int index) const;
  void SetSamplerState(int stage, int index, uint32_t value);
  uint32_t GetSamplerState(int stage, int index) const;
  uint32_t GetAppliedSamplerState(int stage, int index) const;
  void SetStageTexture(int stage, DeviceTexture* texture);
  DeviceTexture* GetStageTexture(int stage) const;

  void Flush();
  void ResetFrame();
  void SetDefaults();
  void PushStates();
  void PopStates(bool restoreTextures);
  uint32_t PeekPrevState(int index) const;
  int WriteRenderStates(IBuffer* buffer) const;

  bool AnyDirty() const { return m_anyDirty != 0; }
  int StackDepth() const { return m_stackDepth; }
  // Tests and resets: back to an empty stack.
  void ClearStack() { m_stackDepth = 0; }

 private:
  struct Entry {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerStageCount * kSamplerStateCount];
    DeviceTexture* textures[kSamplerStageCount];
  };
  void SetSampler(int j, uint32_t value);
  void UpdateAnyDirty() {
    m_anyDirty = m_renderDirty | ((m_samplerDirty[0] | m_samplerDirty[1]) != 0 ? 1u : 0u);
  }
  void FlushLoops();

  uint64_t m_renderDirty = 0;
  uint64_t m_samplerDirty[2] = {0, 0};
  uint32_t m_appliedRender[kRenderStateCount] = {};
  uint32_t m_appliedSampler[kSamplerStageCount * kSamplerStateCount] = {};
  DeviceTexture* m_stageTextures[kSamplerStageCount] = {};
  uint32_t m_pendingRender[kRenderStateCount] = {};
  uint32_t m_pendingSampler[kSamplerStageCount * kSamplerStateCount] = {};
  uint64_t m_anyDirty = 0;
  Entry m_stack[kStackSize] = {};
  int32_t m_stackDepth = 0;
};

// The one manager.
RenderStateManager& RenderStates();

// Observer of every value a flush hands to the device state block (stage -1 for render
// states); tests only. Null removes it.
using RenderStateFlushObserver = void (*)(int stage, int index, uint32_t value);
void RenderState_SetFlushObserver(RenderStateFlushObserver observer);

// Blend modes: 0 normal, 1 additive, 2 source alpha / inverse source colour, 3 subtractive.
void Graphics_SetBlendMode(int mode);
void Graphics_SetLighting(bool on);
void Graphics_SetInterpolation(bool on);
bool Graphics_GetInterpolation();

// ---------------------------------------------------------------- the device state block

struct BatchLight {
  bool enabled = false;
  bool point = false;              // false: directional
  float x = 0, y = 1, z = 0;       // direction, or position of a point light
  float range = 1;
  uint32_t colour = 0;             // colour word

  bool operator==(const BatchLight&) const = default;
};

struct BatchSampler {
  int magFilter = 1, minFilter = 1;  // 1 linear, 0 point
  int addressU = 1, addressV = 1;    // 0 wrap, non-zero clamp
  int mipFilter = 1;                 // 2 anisotropic
  float minMip = 0, maxMip = 16, mipBias = 0;
  int maxAniso = 16;

  bool operator==(const BatchSampler&) const = default;
};

// The values the device uses for each draw, as the last flush left them (device numbering:
// blend factors, comparisons and stencil operations as the render states hold them).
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
  bool depthEnable = false;
  bool depthWrite = true;
  int depthFunc = 4;
  int fillMode = 3;        // 1 and 2 wireframe
  int cullMode = 0;        // 1 culls clockwise triangles, 2 counter-clockwise
  bool stencilEnable = false;
  int stencilFail = 1, stencilDepthFail = 1, stencilPass = 1, stencilFunc = 8;
  int stencilRef = 0;
  unsigned stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
  BatchSampler samplers[8];
  uint32_t ambientColour = 0;  // colour word, alpha in bits 24-31
  BatchLight lights[8];

  bool operator==(const BatchRenderState&) const = default;
};

// The device state block's setters: store a value in device form; indices the device does
// not use are ignored.
void GR_D3D_SetRenderState(int index, uint32_t value);
void GR_D3D_SetSamplerState(int stage, int index, uint32_t value);
// Games of the older rules (data major version 1) had one switch for depth testing and
// writing: there the depth test's setter stores the depth write too.
void GR_D3D_SetDepthTestAlsoWrites(bool on);
// Device-level start values (the manager then overrides them with its own).
void GR_D3D_ResetStates();
// Graphics start-up and display resets: the device state block back to its start values;
// the manager keeps its wanted values (its ResetFrame sends them all again).
void RenderState_ResetDevice();

// Lights and the ambient colour (owned by the light code); a change is pending until the
// next flush like a render state.
struct BatchLights {
  uint32_t ambientColour = 0;
  BatchLight lights[8];
  bool operator==(const BatchLights&) const = default;
};
const BatchLights& RenderState_GetLights();
void RenderState_SetLights(const BatchLights& lights);

// Whether any state changed since the last flush (the batch starts a new batch then).
bool RenderState_HasPending();
// Hands every pending change to the device state block.
void RenderState_Flush();
// What the draws of the batch use, and a number that changes whenever it does.
const BatchRenderState& RenderState_Applied();
uint64_t RenderState_AppliedSerial();
// Defaults everywhere, stack emptied (start-up and tests).
void RenderState_Reset();
