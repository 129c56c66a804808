// What the script properties of keyframes and keys read and write beyond a plain field: the
// channel keys of a keyframe, the curves of real and colour keys, colours and text alignment.
#include <algorithm>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "animation/SequenceProperties.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

template <class K>
void ClearCurve(K* key) {
  key->m_curveId = -1;
  key->m_embeddedCurve = 0;
  key->m_pCurve = nullptr;
}

template <class K>
void UseCurveObject(K* key, CAnimCurve* curve) {
  key->m_curveId = curve->m_id;
  key->m_embeddedCurve = curve->m_id == -1;
  key->m_pCurve = curve->m_id == -1 ? curve : nullptr;
  GC_WriteBarrier(key, curve);
}

template <class K>
void UseTableCurve(K* key, CAnimCurve* curve) {
  ClearCurve(key);
  key->m_curveId = curve->m_id;
  GC_WriteBarrier(key, curve);
}

// A colour word has red in the low byte; the parts are [alpha, red, green, blue].
constexpr int kColourShift[4] = {24, 0, 8, 16};

}  // namespace

std::vector<ZQObjectBase*> SequenceKeyframe_ChannelKeys(CKeyframeBase* keyframe, bool byChannel) {
  std::vector<CTrackKeyBase*> keys;
  for (int32_t i = 0, n = keyframe->ChannelSlotCount(); i < n; ++i)
    if (CTrackKeyBase* k = keyframe->ChannelSlot(i)) keys.push_back(k);
  if (byChannel) {
    // Stable: keys of one channel (possible after a rename) keep their slot order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->m_channel < b->m_channel; });
  }
  return std::vector<ZQObjectBase*>(keys.begin(), keys.end());
}

void SequenceKey_SetCurveObject(CRealTrackKey* key, CAnimCurve* curve) { UseCurveObject(key, curve); }
void SequenceKey_SetCurveObject(CColorTrackKey* key, CAnimCurve* curve) { UseCurveObject(key, curve); }
void SequenceKey_SetCurveFromTable(CRealTrackKey* key, CAnimCurve* curve) { UseTableCurve(key, curve); }
void SequenceKey_SetCurveFromTable(CColorTrackKey* key, CAnimCurve* curve) { UseTableCurve(key, curve); }

void SequenceKey_SetValue(CRealTrackKey* key, double value) {
  key->m_value = static_cast<float>(value);
  ClearCurve(key);
}

void SequenceKey_Colour(const CColorTrackKey* key, double parts[4]) {
  for (int i = 0; i < 4; ++i)
    parts[i] = static_cast<float>(static_cast<float>((key->m_colour >> kColourShift[i]) & 0xFF) / 255.0f);
}

void SequenceKey_SetColour(CColorTrackKey* key, const double parts[4]) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    auto byte = static_cast<uint32_t>(static_cast<int64_t>(parts[i] * 255.0) & 0xFF);
    word |= byte << kColourShift[i];
  }
  key->m_colour = word;
  ClearCurve(key);
}

void SequenceKey_SetColourWord(CColorTrackKey* key, uint32_t word) {
  key->m_colour = word;
  ClearCurve(key);
}

void SequenceKey_SetAlignmentV(CTextTrackKey* key, int32_t v) {
  key->m_alignment = (key->m_alignment & 0xFF) | ((v & 0xFF) << 8);
}

void SequenceKey_SetAlignmentH(CTextTrackKey* key, int32_t h) {
  key->m_alignment = (key->m_alignment & ~0xFF) | (h & 0xFF);
}
