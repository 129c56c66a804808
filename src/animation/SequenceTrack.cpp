/*
 * Registers tracks under ids in a process-wide map and resolves chains of link tags to the track
 * whose keyframes are used. Links hold ids and find their targets through the map. PreFree, Free
 * and the destructor each detach the track from the map and the curve table, so detaching has to
 * tolerate being repeated.
 */
#include "animation/SequenceTrack.h"

#include "animation/AnimCurve.h"
#include "animation/KeyframeStore.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"

int32_t g_NextTrackId = 0;

// Allocated once and not deleted, so a track destroyed during static destruction can still reach
// the map.
TrackIdMap& TrackIdMap_Get() {
  static TrackIdMap* map = new TrackIdMap(64);
  return *map;
}

TrackTag::~TrackTag() = default;

// Only a successful lookup is cached; after a failed one the next call searches again, so a link
// may name a track that is created later.
CSequenceBaseTrack* TagLink::Target() {
  if (!m_pTrack) {
    if (TrackIdMap::Element* e = TrackIdMap_Get().Find(m_trackId)) m_pTrack = e->value;
  }
  return m_pTrack;
}

CSequenceBaseTrack::CSequenceBaseTrack() : m_trackId(g_NextTrackId++) {
  m_kind = kObjectKindTrack;
  TrackIdMap_Get().Insert(m_trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  Detach();
  MemFree(m_pOwnedCurves);
  MemFree(m_name);
  m_pOwnedCurves = nullptr;
  m_name = nullptr;
  if (m_pTags) {
    // The loop runs over table slots, not entries, and skips those whose hash is zero.
    auto* e = m_pTags->Elements();
    for (int32_t i = 0, n = m_pTags->Size(); i < n; ++i)
      if (e[i].hash) delete e[i].value;
    delete m_pTags;
    m_pTags = nullptr;
  }
}

// Owned curves leave the curve table; the track leaves the id map. Links that cached this
// track are cleared lazily: they are resolved again only through the map.
void CSequenceBaseTrack::Detach() {
  // The table is asked first because an earlier Detach may already have destroyed the curve.
  for (int32_t i = 0; i < m_ownedCurveCount; ++i)
    if (AnimCurveTable_Contains(m_pOwnedCurves[i])) AnimCurveTable_Destroy(m_pOwnedCurves[i]);
  TrackIdMap& map = TrackIdMap_Get();
  // The entry goes only if it still names this track.
  if (TrackIdMap::Element* e = map.Find(m_trackId); e && e->value == this) map.Remove(m_trackId);
}

void CSequenceBaseTrack::PreFree() {
  Detach();
  CSequenceBaseClass::PreFree();
}

void CSequenceBaseTrack::Free() {
  Detach();
  CSequenceBaseClass::Free();
}

void CSequenceBaseTrack::ThreadFree(GCReleaseList* list) {
  // PreFree ran on the main thread before the hand-over.
  CSequenceBaseClass::ThreadFree(list);
}

bool CSequenceBaseTrack::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  for (int32_t i = 0; i < m_ownedCurveCount; ++i)
    if (m_pOwnedCurves[i]) GC_MarkStackPush(m_pOwnedCurves[i], false);
  if (m_pParent) GC_MarkStackPush(m_pParent, false);
  for (CSequenceBaseTrack* t = m_pFirstSubTrack; t; t = t->m_pNext) GC_MarkStackPush(t, false);
  for (CSequenceBaseTrack* t = m_pNext; t; t = t->m_pNext) GC_MarkStackPush(t, false);
  if (IKeyframeStore* store = GetKeyframeStoreThroughLinks()) GC_MarkStackPush(store, false);
  if (CSequenceBaseTrack* linked = GetLinkedTrack(); linked && linked != this) GC_MarkStackPush(linked, false);
  return true;
}

// The track takes ownership: a replaced tag is deleted here, the others in the destructor.
void CSequenceBaseTrack::AddTag(TrackTag* tag) {
  if (!tag) return;
  if (!m_pTags) m_pTags = new CHashMap<int32_t, TrackTag*>(4);
  if (auto* e = m_pTags->Find(tag->m_tag)) {
    delete e->value;
    e->value = tag;
    return;
  }
  m_pTags->Insert(tag->m_tag, tag);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const {
  if (!m_pTags) return nullptr;
  auto* e = m_pTags->Find(kind);
  return e ? e->value : nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
  // A chain can loop in bad data: it can be no longer than the number of live tracks.
  CSequenceBaseTrack* track = this;
  // With three live tracks the budget is four steps: a to b to c returns at the third lookup,
  // while a loop uses up all four and gives null.
  for (int32_t steps = TrackIdMap_Get().Count() + 1; steps > 0; --steps) {
    auto* link = static_cast<TagLink*>(track->FindTag(kTagLink));
    if (!link) return track;
    track = link->Target();
    if (!track) return nullptr;
  }
  return nullptr;
}

// The track's own store is the fallback when the chain is broken or its last track has no store.
IKeyframeStore* CSequenceBaseTrack::GetKeyframeStoreThroughLinks() {
  CSequenceBaseTrack* linked = GetLinkedTrack();
  if (linked && linked != this)
    if (IKeyframeStore* store = linked->GetKeyframeStore()) return store;
  return GetKeyframeStore();
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
  if (m_ownedCurveCount == m_ownedCurveCapacity) {
    // Capacity doubles from one: 1, 2, 4, 8.
    int32_t grown = m_ownedCurveCapacity ? m_ownedCurveCapacity * 2 : 1;
    m_pOwnedCurves = static_cast<CAnimCurve**>(
        MemRealloc(m_pOwnedCurves, sizeof(CAnimCurve*) * static_cast<size_t>(grown), __FILE__, __LINE__));
    m_ownedCurveCapacity = grown;
  }
  m_pOwnedCurves[m_ownedCurveCount++] = curve;
  GC_WriteBarrier(this, curve);
}
