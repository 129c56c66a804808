// What the script properties of tracks change beyond a plain field: the name and subtype, the
// subtrack list, the visible and enabled tags, interpolation, and the mask and subject of
// clip-mask tracks.
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceProperties.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

// Shown exactly when the track has no tag of `kind`.
template <int32_t kind, class Tag>
void SetUntagged(CSequenceBaseTrack* t, bool on) {
  // With no tag present and `on` true both sides agree and nothing happens. Past this line `on`
  // therefore means that a tag exists, and `!on` that none does.
  if (on == (t->FindTag(kind) == nullptr)) return;
  if (!t->m_pTags) t->m_pTags = new CHashMap<int32_t, TrackTag*>(8);
  if (on) {
    // The tag is deleted while the map can still find it; Remove then drops the entry.
    delete t->FindTag(kind);
    t->m_pTags->Remove(kind);
  } else {
    t->AddTag(new Tag());
  }
}

}  // namespace

void SequenceTrack_SetName(CSequenceBaseTrack* track, const char* name) {
  SequenceProperty_ReplaceText(track->m_name, name);
  // Must follow the renaming, so that the subtype is worked out from the new name.
  SequenceTrack_UpdateSubType(track);
}

void SequenceTrack_SetSubTracks(CSequenceBaseTrack* track, const std::vector<ZQObjectBase*>& tracks) {
  track->m_pFirstSubTrack = track->m_pLastSubTrack = nullptr;
  // Adding to the front from the last element backwards keeps the order given: for a, b, c the
  // calls add c, then b, then a.
  for (size_t i = tracks.size(); i-- > 0;) SequenceTrack_AddSubTrackFront(track, static_cast<CSequenceBaseTrack*>(tracks[i]));
}

bool SequenceTrack_IsVisible(const CSequenceBaseTrack* track) { return !track->FindTag(kTagInvisible); }
bool SequenceTrack_IsEnabled(const CSequenceBaseTrack* track) { return !track->FindTag(kTagDisable); }
void SequenceTrack_SetVisible(CSequenceBaseTrack* track, bool on) { SetUntagged<kTagInvisible, TagInvisible>(track, on); }
void SequenceTrack_SetEnabled(CSequenceBaseTrack* track, bool on) { SetUntagged<kTagDisable, TagDisable>(track, on); }

CSequenceBaseTrack* SequenceTrack_LinkedTrack(CSequenceBaseTrack* track) {
  CSequenceBaseTrack* linked = track->GetLinkedTrack();
  // Null covers both a track without a link and a chain that resolves to nothing.
  return linked != track ? linked : nullptr;
}

void SequenceTrack_SetInterpolation(CSequenceParameterTrack* track, int32_t interpolation) {
  // Any other value is reported and leaves the field unchanged.
  if (interpolation == 0 || interpolation == 1)
    track->m_interpolation = interpolation;
  else
    SequenceProperty_Console("Trying to set interpolation property of track to out-of-bounds value %f\n",
                             static_cast<double>(interpolation));
}

CSequenceBaseTrack* SequenceTrack_FirstSubTrackOfType(const CSequenceBaseTrack* track, int32_t type) {
  for (CSequenceBaseTrack* s = track->m_pFirstSubTrack; s; s = s->m_pNext)
    if (s->m_type == type) return s;
  return nullptr;
}

void SequenceTrack_ReplaceTypedSubTrack(CSequenceBaseTrack* t, CSequenceBaseTrack* track) {
  CSequenceBaseTrack* old = SequenceTrack_FirstSubTrackOfType(t, track->m_type);
  // Replacing a track by itself would otherwise clear its own links below.
  if (old == track) return;
  if (!old) {
    SequenceTrack_AddSubTrackFront(t, track);
    return;
  }
  // The new track takes the old one's place in the sibling list. Where the old track was first or
  // last, the parent's head or tail pointer is changed instead of a neighbour's link.
  track->m_pPrev = old->m_pPrev;
  track->m_pNext = old->m_pNext;
  (old->m_pPrev ? old->m_pPrev->m_pNext : t->m_pFirstSubTrack) = track;
  (old->m_pNext ? old->m_pNext->m_pPrev : t->m_pLastSubTrack) = track;
  old->m_pPrev = old->m_pNext = nullptr;
  old->m_pParent = nullptr;
  track->m_pParent = t;
  // The links were written directly, so the collector has to be told of the new reference.
  GC_WriteBarrier(t, track);
}
