#pragma once
// The base of every sequence and curve object: a managed object with a change stamp and a
// check stamp taken from one global counter, so that a container can learn cheaply whether
// anything below it changed since it last looked. Main thread only.
#include <cstdint>

#include "runtime/objects/ZQObject.h"

// Managed-object kinds of the sequence classes.
enum SequenceObjectKind : int32_t {
  kObjectKindSequence = 8,
  kObjectKindSequenceInstance = 9,
  kObjectKindTrack = 10,
  kObjectKindAnimCurve = 11,
  kObjectKindCurveChannel = 12,
  kObjectKindCurvePoint = 13,
  kObjectKindKeyframeStore = 14,
  kObjectKindKeyframe = 15,
  kObjectKindKeyframeData = 16,
  kObjectKindEvalNode = 18,
};

// Starts at 1 and only grows.
extern int32_t g_SequenceChangeCounter;

class CSequenceBaseClass : public ZQObjectBase {
 public:
  CSequenceBaseClass();
  ~CSequenceBaseClass() override;

  void Free() override;
  void ThreadFree(GCReleaseList* list) override;

  virtual void Recompute() {}
  // Whether this object, or something below it, changed after `stamp`.
  virtual bool Refresh(int32_t stamp);
  // Stamps the object with the counter and advances it; returns the counter's new value.
  virtual int32_t MarkChanged();

  int32_t m_changeStamp;
  int32_t m_checkStamp;
};

// The objects on the way down to the channel being evaluated.
void SequenceEvalStack_Push(ZQObjectBase* object);
void SequenceEvalStack_Pop();
int32_t SequenceEvalStack_Count();
ZQObjectBase* SequenceEvalStack_At(int32_t index);
// Whether `object` is on the stack (a sequence nesting itself).
bool SequenceEvalStack_Contains(const ZQObjectBase* object);
// Pushed for the scope of a visit, so that a throw through it pops too.
struct SequenceEvalStackEntry {
  explicit SequenceEvalStackEntry(ZQObjectBase* object) { SequenceEvalStack_Push(object); }
  ~SequenceEvalStackEntry() { SequenceEvalStack_Pop(); }
  SequenceEvalStackEntry(const SequenceEvalStackEntry&) = delete;
  SequenceEvalStackEntry& operator=(const SequenceEvalStackEntry&) = delete;
};
