/*
 * Holds the wanted render and sampler states, sends the ones that differ to an in-memory device
 * state block, and counts changes to that block. Setters on the manager only alter pending values
 * and dirty bits; a flush passes dirty entries through the GR_D3D_ functions, which decode them
 * into typed fields, and then records them as applied. Lights take a separate path, from a wanted
 * copy to the block when RenderState_Flush runs. Code that reads the block through
 * RenderState_Applied must therefore flush first to see the latest settings. The manager can also
 * save and restore its pending states and stage textures on a stack of fixed size.
 */
#include "graphics/state/RenderState.h"

#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/texture/DeviceTexture.h"
#include "library/buffer/IBuffer.h"

#include <cstring>

namespace {

// Samplers are kept in one flat array, stage by stage: entry j belongs to stage j /
// kSamplerStateCount and state j % kSamplerStateCount. The dirty bits fill two 64-bit words, so
// this count must stay above 64 and below 128 for the mask shifts in this code to hold.
constexpr int kSamplerCount = kSamplerStageCount * kSamplerStateCount;

BatchRenderState g_device;      // the device state block
BatchLights g_lights;           // wanted lights
// Set when g_lights differs from what was last asked for, and cleared by RenderState_Flush once it
// takes the lights over.
bool g_lightsPending = false;
// Goes up when the device block changes, so a reader can compare numbers in place of the whole
// block. It starts at 1, which differs from a reader's initial 0.
uint64_t g_serial = 1;
RenderStateFlushObserver g_observer = nullptr;

struct Defaults {
  uint32_t render[kRenderStateCount];
  uint32_t sampler[kSamplerStateCount];
};

// Built once on first use, so it is ready even when the manager is constructed during static
// initialisation. The render table is ordered by state index; a state inserted in the middle of
// the enumeration needs its value at the same place here.
const Defaults& TheDefaults() {
  static const Defaults d = [] {
    Defaults v = {};
    const uint32_t r[kRenderStateCount] = {0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                           0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
    std::memcpy(v.render, r, sizeof(r));
    // Fog distances travel as the bit patterns of floats, so the integers from the table are
    // replaced here: 1.0f has to be stored as 0x3F800000, not as 1.
    v.render[kRsFogStart] = RenderState_FloatBits(0.0f);
    v.render[kRsFogEnd] = RenderState_FloatBits(1.0f);
    const uint32_t s[kSamplerStateCount] = {1, 1, 1, 1, 1, RenderState_FloatBits(0.0f), RenderState_FloatBits(16.0f),
                                            RenderState_FloatBits(0.0f), 16, 2};
    std::memcpy(v.sampler, s, sizeof(s));
    return v;
  }();
  return d;
}

void Changed() { ++g_serial; }

bool g_depthTestAlsoWrites = false;

template <typename T>
void Store(T* field, T value) {
  // An equal value leaves the serial alone, so repeated settings do not look like changes to
  // readers of the block. Writes that bypass this helper must call Changed themselves.
  if (*field == value) return;
  *field = value;
  Changed();
}

}  // namespace

// Copying the bytes keeps the exact bit pattern and avoids the undefined behaviour of reading a
// float through an integer pointer. RenderState_BitsFloat is its inverse.
uint32_t RenderState_FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

float RenderState_BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// ---------------------------------------------------------------- the manager

RenderStateManager::RenderStateManager() { SetDefaults(); }

RenderStateManager& RenderStates() {
  static RenderStateManager manager;
  return manager;
}

void RenderStateManager::SetRenderState(int index, uint32_t value) {
  // The range check also protects the shift below, which is defined only for bit numbers under 64.
  if (index < 0 || index >= kRenderStateCount || m_pendingRender[index] == value) return;
  m_pendingRender[index] = value;
  const uint64_t bit = 1ull << index;
  // Dirty means different from the applied value, not merely touched. With 5 applied, setting 2
  // raises the bit and setting 5 again before a flush drops it, so nothing is sent for the pair.
  if (value != m_appliedRender[index]) m_renderDirty |= bit;
  else m_renderDirty &= ~bit;
  UpdateAnyDirty();
}

uint32_t RenderStateManager::GetRenderState(int index) const {
  return index >= 0 && index < kRenderStateCount ? m_pendingRender[index] : 0;
}

// Takes the flat index without checking it; callers must pass 0 to kSamplerCount - 1.
void RenderStateManager::SetSampler(int j, uint32_t value) {
  if (m_pendingSampler[j] == value) return;
  m_pendingSampler[j] = value;
  // The low six bits pick the bit and the rest pick the word: j = 70 is bit 6 of word 1.
  const uint64_t bit = 1ull << (j & 63);
  uint64_t& word = m_samplerDirty[j >> 6];
  if (value != m_appliedSampler[j]) word |= bit;
  else word &= ~bit;
  UpdateAnyDirty();
}

void RenderStateManager::SetSamplerState(int stage, int index, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStageCount || index < 0 || index >= kSamplerStateCount) return;
  SetSampler(stage * kSamplerStateCount + index, value);
}

uint32_t RenderStateManager::GetSamplerState(int stage, int index) const {
  if (stage < 0 || stage >= kSamplerStageCount || index < 0 || index >= kSamplerStateCount) return 0;
  return m_pendingSampler[stage * kSamplerStateCount + index];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int stage, int index) const {
  if (stage < 0 || stage >= kSamplerStageCount || index < 0 || index >= kSamplerStateCount) return 0;
  return m_appliedSampler[stage * kSamplerStateCount + index];
}

void RenderStateManager::SetStageTexture(int stage, DeviceTexture* texture) {
  // Only records the pointer. No dirty bit is raised, so a flush of the manager does not send
  // textures.
  if (stage >= 0 && stage < kSamplerStageCount) m_stageTextures[stage] = texture;
}

DeviceTexture* RenderStateManager::GetStageTexture(int stage) const {
  return stage >= 0 && stage < kSamplerStageCount ? m_stageTextures[stage] : nullptr;
}

// Sends the dirty entries in ascending index order and copies each to the applied array. The
// observer hears of an entry just before it is sent, with stage -1 marking a render state. It must
// not set states itself: the dirty words are cleared whole after each loop, which could drop a bit
// raised meanwhile.
void RenderStateManager::FlushLoops() {
  if (m_renderDirty) {
    for (int i = 0; i < kRenderStateCount; ++i) {
      if (!(m_renderDirty & (1ull << i))) continue;
      if (g_observer) g_observer(-1, i, m_pendingRender[i]);
      GR_D3D_SetRenderState(i, m_pendingRender[i]);
      m_appliedRender[i] = m_pendingRender[i];
    }
    m_renderDirty = 0;
  }
  if (m_samplerDirty[0] | m_samplerDirty[1]) {
    for (int j = 0; j < kSamplerCount; ++j) {
      if (!(m_samplerDirty[j >> 6] & (1ull << (j & 63)))) continue;
      if (g_observer) g_observer(j / kSamplerStateCount, j % kSamplerStateCount, m_pendingSampler[j]);
      GR_D3D_SetSamplerState(j / kSamplerStateCount, j % kSamplerStateCount, m_pendingSampler[j]);
      m_appliedSampler[j] = m_pendingSampler[j];
    }
    m_samplerDirty[0] = m_samplerDirty[1] = 0;
  }
  m_anyDirty = 0;
}

void RenderStateManager::Flush() { FlushLoops(); }

void RenderStateManager::ResetFrame() {
  // Marks every state dirty even where pending equals applied, so that the whole set is sent
  // again. This brings the device block back in line after it was changed without the manager.
  m_renderDirty = (1ull << kRenderStateCount) - 1;
  m_samplerDirty[0] = ~0ull;
  m_samplerDirty[1] = (1ull << (kSamplerCount - 64)) - 1;
  UpdateAnyDirty();
  FlushLoops();
}

void RenderStateManager::SetDefaults() {
  const Defaults& d = TheDefaults();
  // State 0 is left out of the defaults; its pending value simply takes the applied one.
  for (int i = 1; i < kRenderStateCount; ++i) m_pendingRender[i] = m_appliedRender[i] = d.render[i];
  m_pendingRender[0] = m_appliedRender[0];
  for (int j = 0; j < kSamplerCount; ++j) m_pendingSampler[j] = m_appliedSampler[j] = d.sampler[j % kSamplerStateCount];
  for (DeviceTexture*& t : m_stageTextures) t = nullptr;
  // Pending and applied are equal now, but the device may hold something else, so all bits are
  // raised to make the next flush send everything.
  m_renderDirty = (1ull << kRenderStateCount) - 1;
  m_samplerDirty[0] = ~0ull;
  m_samplerDirty[1] = (1ull << (kSamplerCount - 64)) - 1;
  UpdateAnyDirty();
}

void RenderStateManager::PushStates() {
  // Saves pending values, including those not flushed yet. At the size limit the snapshot still
  // goes into the last slot but the depth stays, so the next push overwrites it.
  Entry& e = m_stack[m_stackDepth];
  std::memcpy(e.render, m_pendingRender, sizeof(e.render));
  std::memcpy(e.sampler, m_pendingSampler, sizeof(e.sampler));
  std::memcpy(e.textures, m_stageTextures, sizeof(e.textures));
  if (m_stackDepth >= kStackSize - 1) {
    Graphics_Log("GPU state stack has run out of space\n");
    return;
  }
  ++m_stackDepth;
}

void RenderStateManager::PopStates(bool restoreTextures) {
  if (m_stackDepth < 1) {
    Graphics_Log("Attempting to drop below bottom of GPU state stack\n");
    m_stackDepth = 0;
  } else {
    --m_stackDepth;
  }
  const Entry& e = m_stack[m_stackDepth];
  // Restoring goes through the setters so that the dirty bits follow; the device sees the values
  // at the next flush.
  for (int i = 0; i < kRenderStateCount; ++i)
    if (e.render[i] != m_pendingRender[i]) SetRenderState(i, e.render[i]);
  for (int j = 0; j < kSamplerCount; ++j)
    if (e.sampler[j] != m_pendingSampler[j]) SetSampler(j, e.sampler[j]);
  if (restoreTextures) {
    // The hook is optional, hence the test. The batch is flushed before the stage textures change
    // under it.
    if (auto flush = Graphics_Hooks().flushBatch) flush();
    DeviceTexture* saved[kSamplerStageCount];
    // The loop works from a local copy, so it does not depend on the stack entry while
    // Texture_SetStage runs.
    std::memcpy(saved, e.textures, sizeof(saved));
    for (int s = 0; s < kSamplerStageCount; ++s) Texture_SetStage(s, saved[s]);
  }
}

// Reads the newest saved entry without popping it. An empty stack and a bad index both give 0,
// which can also be a genuine state value.
uint32_t RenderStateManager::PeekPrevState(int index) const {
  if (m_stackDepth < 1) {
    Graphics_Log("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    return 0;
  }
  if (index < 0 || index >= kRenderStateCount) return 0;
  return m_stack[m_stackDepth - 1].render[index];
}

int RenderStateManager::WriteRenderStates(IBuffer* buffer) const {
  // Raw bytes (type 1), 4 per value.
  if (buffer) buffer->WriteBlock(1, m_pendingRender + 1, (kRenderStateCount - 1) * 4);
  // The count is returned even for a null buffer, so a caller can ask for it without writing.
  // State 0 is neither written nor counted.
  return kRenderStateCount - 1;
}

void RenderState_SetFlushObserver(RenderStateFlushObserver observer) { g_observer = observer; }

// ---------------------------------------------------------------- blend mode, lighting and interpolation

void Graphics_SetBlendMode(int mode) {
  // Unknown modes keep 5 and 6. Colour and alpha get the same pair of factors, so a separate alpha
  // setting made earlier is overwritten; whether blending is enabled is not touched.
  uint32_t src = 5, dest = 6;
  switch (mode) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1, dest = 4; break;
    default: break;
  }
  RenderStateManager& m = RenderStates();
  m.SetRenderState(kRsSrcBlend, src);
  m.SetRenderState(kRsDestBlend, dest);
  m.SetRenderState(kRsSrcBlendAlpha, src);
  m.SetRenderState(kRsDestBlendAlpha, dest);
}

void Graphics_SetLighting(bool on) { RenderStates().SetRenderState(kRsLighting, on ? 1 : 0); }

void Graphics_SetInterpolation(bool on) {
  for (int s = 0; s < kSamplerStageCount; ++s) {
    RenderStates().SetSamplerState(s, kSsMinFilter, on ? 1 : 0);
    RenderStates().SetSamplerState(s, kSsMagFilter, on ? 1 : 0);
  }
}

// Stage 0's magnification filter stands for all stages here, so a filter set on another stage
// alone does not show.
bool Graphics_GetInterpolation() { return RenderStates().GetSamplerState(0, kSsMagFilter) == 1; }

// ---------------------------------------------------------------- the device state block

void GR_D3D_SetRenderState(int index, uint32_t value) {
  BatchRenderState& d = g_device;
  const int v = static_cast<int>(value);
  const bool on = value != 0;
  switch (index) {
    case kRsZTestEnable:
      Store(&d.depthEnable, on);
      // With the flag on, the depth test setting also drives depth writes, and whichever of the
      // two states is sent last decides depthWrite.
      if (g_depthTestAlsoWrites) Store(&d.depthWrite, on);
      break;
    case kRsFillMode: Store(&d.fillMode, v); break;
    case kRsZWriteEnable: Store(&d.depthWrite, on); break;
    case kRsAlphaTestEnable: Store(&d.alphaTestEnable, on); break;
    case kRsSrcBlend: Store(&d.srcBlend, v); break;
    case kRsDestBlend: Store(&d.destBlend, v); break;
    case kRsCullMode: Store(&d.cullMode, v); break;
    case kRsZFunc: Store(&d.depthFunc, v); break;
    case kRsAlphaRef: Store(&d.alphaRef, v); break;
    case kRsBlendEnable: Store(&d.blendEnable, on); break;
    case kRsFogEnable: Store(&d.fogEnable, on); break;
    case kRsFogColour: Store(&d.fogColour, value); break;
    case kRsFogStart: Store(&d.fogStart, RenderState_BitsFloat(value)); break;
    case kRsFogEnd: Store(&d.fogEnd, RenderState_BitsFloat(value)); break;
    case kRsLighting: Store(&d.lightingEnable, on); break;
    case kRsColourWriteEnable: Store(&d.colourWriteMask, value & 15u); break;
    case kRsStencilEnable: Store(&d.stencilEnable, on); break;
    case kRsStencilFail: Store(&d.stencilFail, v); break;
    case kRsStencilDepthFail: Store(&d.stencilDepthFail, v); break;
    case kRsStencilPass: Store(&d.stencilPass, v); break;
    case kRsStencilFunc: Store(&d.stencilFunc, v); break;
    case kRsStencilRef: Store(&d.stencilRef, v); break;
    // Only the low eight bits are kept: 0xFFFFFFFF is stored as 0xFF.
    case kRsStencilReadMask: Store(&d.stencilReadMask, value & 0xFFu); break;
    case kRsStencilWriteMask: Store(&d.stencilWriteMask, value & 0xFFu); break;
    case kRsSrcBlendAlpha: Store(&d.srcBlendAlpha, v); break;
    case kRsDestBlendAlpha: Store(&d.destBlendAlpha, v); break;
    default: break;
  }
}

void GR_D3D_SetDepthTestAlsoWrites(bool on) { g_depthTestAlsoWrites = on; }

void GR_D3D_SetSamplerState(int stage, int index, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStageCount) return;
  BatchSampler& s = g_device.samplers[stage];
  const int v = static_cast<int>(value);
  switch (index) {
    case kSsMagFilter: Store(&s.magFilter, v); break;
    case kSsMinFilter: Store(&s.minFilter, v); break;
    case kSsAddressU: Store(&s.addressU, v); break;
    case kSsAddressV: Store(&s.addressV, v); break;
    case kSsMipFilter: Store(&s.mipFilter, v); break;
    case kSsMinMip: Store(&s.minMip, RenderState_BitsFloat(value)); break;
    case kSsMaxMip: Store(&s.maxMip, RenderState_BitsFloat(value)); break;
    case kSsMipBias: Store(&s.mipBias, RenderState_BitsFloat(value)); break;
    case kSsMaxAniso: Store(&s.maxAniso, v); break;
    default: break;
  }
}

// Puts the block on its own set of starting values, which differ from the manager's defaults. The
// manager's arrays are not touched; its ResetFrame is what sends them to the block in full.
void GR_D3D_ResetStates() {
  BatchRenderState& d = g_device;
  BatchRenderState fresh;
  fresh.srcBlend = fresh.srcBlendAlpha = 2;
  fresh.destBlend = fresh.destBlendAlpha = 1;
  fresh.blendEnable = false;
  fresh.depthEnable = true;
  fresh.lightingEnable = true;
  // Lights are not render states: they stay as the light code left them.
  fresh.ambientColour = d.ambientColour;
  for (int i = 0; i < 8; ++i) fresh.lights[i] = d.lights[i];
  d = fresh;
  // The block was assigned as a whole, past Store, so the serial is raised by hand, even when the
  // values come out the same.
  Changed();
}

void RenderState_ResetDevice() { GR_D3D_ResetStates(); }

const BatchLights& RenderState_GetLights() { return g_lights; }

void RenderState_SetLights(const BatchLights& lights) {
  // Compares with the lights last asked for, not with those in the device block, which change only
  // on a flush.
  if (lights == g_lights) return;
  g_lights = lights;
  g_lightsPending = true;
}

bool RenderState_HasPending() { return g_lightsPending || RenderStates().AnyDirty(); }

void RenderState_Flush() {
  if (g_lightsPending) {
    g_lightsPending = false;
    Store(&g_device.ambientColour, g_lights.ambientColour);
    // Each light is compared on its own, so pending lights that match the block leave the serial
    // as it is.
    for (int i = 0; i < 8; ++i) Store(&g_device.lights[i], g_lights.lights[i]);
  }
  if (RenderStates().AnyDirty()) RenderStates().Flush();
}

const BatchRenderState& RenderState_Applied() { return g_device; }
uint64_t RenderState_AppliedSerial() { return g_serial; }

void RenderState_Reset() {
  g_lights = BatchLights{};
  g_lightsPending = false;
  // The block is cleared before the manager resends its defaults, because ResetFrame writes into
  // it; the other way round the defaults would be lost. SetDefaults must likewise precede
  // ResetFrame, which sends whatever is pending.
  g_device = BatchRenderState{};
  RenderStateManager& m = RenderStates();
  m.ClearStack();
  m.SetDefaults();
  m.ResetFrame();
  Changed();
}
