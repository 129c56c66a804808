// What the script properties of curves, channels and points write.
#include <cstdint>

#include "animation/AnimCurve.h"
#include "animation/SequenceProperties.h"

void AnimCurve_SetName(CAnimCurve* curve, const char* name) {
  SequenceProperty_ReplaceText(curve->m_name, name);
  // Pending channel changes are taken in first: after MarkChanged the curve's stamp would be newer
  // than theirs and hide them.
  curve->Refresh(curve->m_changeStamp);
  curve->MarkChanged();
}

void AnimCurve_ReplaceChannels(CAnimCurve* curve, CAnimCurveChannel* const* channels, int32_t count) {
  curve->SetChannels(channels, count);
  curve->Refresh(curve->m_changeStamp);
  curve->MarkChanged();
}

void AnimCurveChannel_SetName(CAnimCurveChannel* channel, const char* name) {
  SequenceProperty_ReplaceText(channel->m_name, name);
  // Without this rebuild a pending point change would be lost: with the channel at stamp 5 and a
  // point at 8, marking the channel 9 makes the point look old and keeps the stale samples.
  if (channel->NeedsResample()) channel->Resample();
  channel->MarkChanged();
}

void AnimCurveChannel_SetType(CAnimCurveChannel* channel, int32_t type) {
  channel->m_type = type;
  // With no samples left, NeedsResample returns true before it compares stamps, so marking the
  // channel hides no change.
  channel->InvalidateSamples();
  channel->MarkChanged();
}

void AnimCurveChannel_SetIterations(CAnimCurveChannel* channel, int32_t iterations) {
  channel->m_iterations = iterations;
  channel->InvalidateSamples();
  channel->MarkChanged();
}

void AnimCurveChannel_ReplacePoints(CAnimCurveChannel* channel, CCurvePoint* const* points, int32_t count) {
  channel->SetPoints(points, count);
  channel->InvalidateSamples();
  channel->MarkChanged();
}

void CurvePoint_SetX(CCurvePoint* point, double x) {
  point->m_x = static_cast<float>(x);
  // Only the point is marked; its channel notices the newer stamp when NeedsResample next scans.
  point->MarkChanged();
}

void CurvePoint_SetValue(CCurvePoint* point, double value) {
  point->m_y = static_cast<float>(value);
  point->MarkChanged();
}
