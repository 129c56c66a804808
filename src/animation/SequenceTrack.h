#pragma once
// Track base: ids from a process-wide counter (never reused) entered in g_TrackIdMap, the
// tag map (link, invisible, disable), sibling and sub-track links, owned curves, and the
// chain of links through which a linked track takes its keyframes.
#include <cstdint>

#include "animation/SequenceBase.h"
#include "runtime/containers/HashMap.h"

class CAnimCurve;
class IKeyframeStore;
class CSequenceBaseTrack;

enum TrackTagKind : int32_t { kTagLink = 0, kTagInvisible = 1, kTagDisable = 2 };

class TrackTag {
 public:
  explicit TrackTag(int32_t tag) : m_tag(tag) {}
  virtual ~TrackTag();
  int32_t m_tag;
};

class TagLink : public TrackTag {
 public:
  explicit TagLink(int32_t trackId) : TrackTag(kTagLink), m_trackId(trackId) {}
  ~TagLink() override { m_pTrack = nullptr; }
  // Resolved through g_TrackIdMap on first use.
  CSequenceBaseTrack* Target();
  int32_t m_trackId;
  CSequenceBaseTrack* m_pTrack = nullptr;
};

class TagInvisible : public TrackTag {
 public:
  TagInvisible() : TrackTag(kTagInvisible) {}
};

class TagDisable : public TrackTag {
 public:
  TagDisable() : TrackTag(kTagDisable) {}
};

using TrackIdMap = CHashMap<int32_t, CSequenceBaseTrack*>;
extern int32_t g_NextTrackId;
TrackIdMap& TrackIdMap_Get();

class CSequenceBaseTrack : public CSequenceBaseClass {
 public:
  CSequenceBaseTrack();
  ~CSequenceBaseTrack() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;
  void PreFree() override;

  // The address of the track's store reference (null for tracks without keys), and the store.
  virtual IKeyframeStore** GetKeyframeStoreSlot() { return nullptr; }
  virtual IKeyframeStore* GetKeyframeStore() { return nullptr; }

  // One tag of each kind; a new tag replaces the old one of its kind.
  void AddTag(TrackTag* tag);
  TrackTag* FindTag(int32_t kind) const;
  // The last track of the chain of links (this track without a link; null for a chain that
  // loops or names a missing track).
  CSequenceBaseTrack* GetLinkedTrack();
  IKeyframeStore* GetKeyframeStoreThroughLinks();
  void AddOwnedCurve(CAnimCurve* curve);

  int32_t m_trackId;
  int32_t m_type = 0;
  char* m_name = nullptr;
  int32_t m_subType = 0;
  int32_t m_traits = 0;
  bool m_creationFlag = false;
  int32_t m_ownedCurveCount = 0;
  int32_t m_ownedCurveCapacity = 0;
  CAnimCurve** m_pOwnedCurves = nullptr;
  CSequenceBaseTrack* m_pParent = nullptr;
  CSequenceBaseTrack* m_pFirstSubTrack = nullptr;
  CSequenceBaseTrack* m_pLastSubTrack = nullptr;
  CHashMap<int32_t, TrackTag*>* m_pTags = nullptr;
  CSequenceBaseTrack* m_pNext = nullptr;
  CSequenceBaseTrack* m_pPrev = nullptr;

 private:
  void Detach();
};

// A track with a keyframe store of key class T (types 1, 2, 5, 6, 7, 13, 14, 17, 18).
template <class Store>
class CSequenceKeyedTrack : public CSequenceBaseTrack {
 public:
  IKeyframeStore** GetKeyframeStoreSlot() override { return reinterpret_cast<IKeyframeStore**>(&m_pStore); }
  IKeyframeStore* GetKeyframeStore() override { return reinterpret_cast<IKeyframeStore*>(m_pStore); }
  Store* m_pStore = nullptr;
};
