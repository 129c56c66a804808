/*
 * Sets up the kinds and script classes of keys, keyframes and stores, and ties real keys to their
 * curves for lookup, garbage collection and change stamps.
 */
#include "animation/KeyframeStore.h"

#include "animation/AnimCurve.h"

CTrackKeyBase::CTrackKeyBase() { m_kind = kObjectKindKeyframeData; }

CRealTrackKey::CRealTrackKey() { SequenceKey_BindScriptClass(this, kKeyClassReal); }

CAnimCurve* CRealTrackKey::GetCurve() const {
  if (m_embeddedCurve && m_pCurve) return m_pCurve;
  return AnimCurveTable_Get(m_curveId);
}

bool CRealTrackKey::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  if (CAnimCurve* c = AnimCurveTable_Get(m_curveId)) GC_MarkStackPush(c, false);
  // Marked whether or not the embedded flag is set, because the pointer is held either way.
  if (m_pCurve) GC_MarkStackPush(m_pCurve, false);
  return true;
}

IKeyframeStore::IKeyframeStore() {
  m_kind = kObjectKindKeyframeStore;
  SequenceKeyframeStore_BindScriptClass(this);
}

CKeyframeBase::CKeyframeBase() {
  m_kind = kObjectKindKeyframe;
  SequenceKeyframe_BindScriptClass(this);
}

template <>
void Keyframe<CRealTrackKey*>::Recompute() {
  // Taken once, so a stamp raised by one curve does not change what the next is compared with.
  int32_t s0 = m_changeStamp;
  ForEachKey([&](CRealTrackKey* key) {
    CAnimCurve* curve = AnimCurveTable_Get(key->m_curveId);
    if (curve && curve->Refresh(s0) && curve->m_changeStamp > m_changeStamp) m_changeStamp = curve->m_changeStamp;
  });
}
