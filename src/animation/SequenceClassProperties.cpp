// What the script properties of sequences and sequence instances change beyond a plain field.
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceProperties.h"
#include "runtime/memory/GarbageCollector.h"

namespace {

// While one of these three is null, its reader falls back: event data and element id give -1, and
// the track list is left as the caller passed it.
int32_t (*g_eventDataSource)() = nullptr;
SequenceNodeLister g_nodeLister = nullptr;
SequenceElementFinder g_elementFinder = nullptr;

// An int32 setting in [lo, hi]; anything else keeps the old value with a console line.
bool InRange(int32_t v, int32_t lo, int32_t hi, const char* property) {
  if (v >= lo && v <= hi) return true;
  SequenceProperty_Console("Trying to set %s property of sequence to out-of-bounds value %f\n", property,
                           static_cast<double>(v));
  return false;
}

// Not above 0 (NaN too) stores 0.
float Positive(double v) { return v > 0 ? static_cast<float>(v) : 0.0f; }

}  // namespace

void Sequence_SetLoopMode(CSequence* seq, int32_t mode) {
  if (InRange(mode, 0, 2, "loopmode")) seq->m_loopmode = mode;
}

void Sequence_SetPlaybackSpeedType(CSequence* seq, int32_t type) {
  if (InRange(type, 0, 1, "playbackSpeedType")) seq->m_playbackSpeedType = type;
}

void Sequence_SetLength(CSequence* seq, double length) { seq->m_length = length < 0 ? 0.0f : static_cast<float>(length); }

void Sequence_SetVolume(CSequence* seq, double volume) { seq->m_volume = Positive(volume); }

void Sequence_SetTracks(CSequence* seq, const std::vector<ZQObjectBase*>& tracks) {
  // The list is emptied first, and each track drops its old sibling links before it is added, so
  // no link into a former list survives.
  seq->m_pFirstTrack = seq->m_pLastTrack = nullptr;
  for (ZQObjectBase* o : tracks) {
    auto* t = static_cast<CSequenceBaseTrack*>(o);
    CSequenceBaseTrack* parent = t->m_pParent;  // the write leaves parent links alone
    t->m_pNext = t->m_pPrev = nullptr;
    seq->AddTrackFront(t);
    t->m_pParent = parent;
  }
}

void SequenceInstance_SetSequence(CSequenceInstance* inst, CSequence* seq) {
  // The instance keeps the sequence's index rather than a pointer; the barrier tells the collector
  // about the reference.
  inst->m_sequence = seq->m_index;
  GC_WriteBarrier(inst, seq);
  SequenceProperty_Console("setting sequence ID %d!!!\n", seq->m_index);
}

void SequenceInstance_SetHead(CSequenceInstance* inst, double head) {
  float h = Positive(head);
  // Limits the head to the sequence's length: with length 60, 75 becomes 60 and -3 has already
  // become 0. If no sequence is found, only the lower limit holds.
  if (CSequence* seq = CSequenceManager::GetSequence(inst->m_sequence); seq && h >= seq->m_length) h = seq->m_length;
  // Both heads get the same value, so the jump leaves no interval between the previous head and
  // the new one.
  inst->m_headPosition = inst->m_prevHeadPosition = h;
}

void SequenceInstance_SetDirection(CSequenceInstance* inst, double direction) {
  // Only the sign counts: 2.5 stores 1, and 0 or NaN keeps the old direction.
  if (direction > 0) inst->m_headDirection = 1;
  if (direction < 0) inst->m_headDirection = -1;
}

void SequenceInstance_SetVolume(CSequenceInstance* inst, double volume) { inst->m_volume = Positive(volume); }

void SequenceInstance_ActiveTracks(CSequenceInstance* inst, std::vector<ZQObjectBase*>& out) {
  if (g_nodeLister && inst->m_pEvalNodes) g_nodeLister(inst->m_pEvalNodes, out);
}

int32_t SequenceInstance_FindElementId(CSequenceInstance* inst) {
  // The finder receives the stored id along with the instance id, and its answer replaces the
  // stored one.
  inst->m_elementId = g_elementFinder ? g_elementFinder(inst->m_id, inst->m_elementId) : -1;
  return inst->m_elementId;
}

int32_t SequenceInstance_EventData() { return g_eventDataSource ? g_eventDataSource() : -1; }

void SequenceInstance_SetEventDataSource(int32_t (*source)()) { g_eventDataSource = source; }
void SequenceProperty_SetNodeLister(SequenceNodeLister lister) { g_nodeLister = lister; }
void SequenceInstance_SetElementFinder(SequenceElementFinder finder) { g_elementFinder = finder; }
