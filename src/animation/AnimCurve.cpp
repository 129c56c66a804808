/*
 * Turns the points of animation curves into sampled polylines, reads values off them, and keeps
 * the table that maps ids to curves. Evaluate asks NeedsResample, which compares the points'
 * stamps with the channel's; Resample then gathers the points in g_samplePoints, and a builder
 * chosen by type appends the samples that a binary search reads. Point changes reach a curve's
 * stamp through the two Recompute methods. Curves in the table are collector roots, while channels
 * and points stay alive by being marked from their owner. Loading creates table curves and fills
 * them from records.
 */
#include "animation/AnimCurve.h"

#include "animation/AnimCurveRecords.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/ScriptCall.h"

namespace {

struct CurveTable {
  // Filled slots, not the highest id: with only ids 0 and 2 in use it is 2.
  int32_t count = 0;
  int32_t capacity = 0;
  CAnimCurve** slots = nullptr;
};
CurveTable g_table;

// The smooth-curve control points, shared by every channel; only grows.
CurveSample* g_smoothBuffer = nullptr;
int32_t g_smoothCapacity = 0;

// The points of the channel being sampled, empty slots left out.
std::vector<CCurvePoint*> g_samplePoints;

AnimCurveConsoleSink g_consoleSink = nullptr;

void Console(const char* text) {
  if (g_consoleSink)
    g_consoleSink(text);
  else
    DebugConsolePrintf("%s", text);
}

// Clears the curve's table slot when it still holds it.
bool DetachFromTable(CAnimCurve* curve) {
  int32_t id = curve->m_id;
  // m_id stays set after a detach and the slot may since hold another curve, so only a pointer
  // match counts: an old curve with id 1 must not clear the new curve in slot 1.
  if (id < 0 || id >= g_table.capacity || g_table.slots[id] != curve) return false;
  g_table.slots[id] = nullptr;
  --g_table.count;
  return true;
}

}  // namespace

char* AnimCurve_CopyText(const char* text) {
  if (!text) return nullptr;
  // The copy includes the terminator; the caller owns it and releases it with MemFree.
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemAlloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

void AnimCurve_SetConsoleSink(AnimCurveConsoleSink sink) { g_consoleSink = sink; }
void AnimCurve_ConsoleWrite(const char* text) { Console(text); }

// ---------------------------------------------------------------- points

CCurvePoint::CCurvePoint() {
  m_kind = kObjectKindCurvePoint;
  CurvePoint_BindScriptClass(this);
}

// ---------------------------------------------------------------- channels

CAnimCurveChannel::CAnimCurveChannel() {
  m_kind = kObjectKindCurveChannel;
  AnimCurveChannel_BindScriptClass(this);
}

// The points belong to the collector, so only the list that refers to them is freed.
CAnimCurveChannel::~CAnimCurveChannel() {
  MemFree(m_name);
  MemFree(m_pSamples);
  MemFree(m_pPoints);
  m_name = nullptr;
  m_pSamples = nullptr;
  m_pPoints = nullptr;
}

// Pushes the points so that they live as long as the channel; when the base class returns false,
// nothing is pushed.
bool CAnimCurveChannel::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  for (int32_t i = 0; i < m_pointCount; ++i)
    if (m_pPoints[i]) GC_MarkStackPush(m_pPoints[i], false);
  return true;
}

void CAnimCurveChannel::SetPoints(CCurvePoint* const* points, int32_t count) {
  // The old list is freed before the new one is read, so `points` must not be m_pPoints itself.
  MemFree(m_pPoints);
  m_pPoints = nullptr;
  m_pointCount = 0;
  if (count > 0) {
    m_pPoints = static_cast<CCurvePoint**>(
        MemAlloc(sizeof(CCurvePoint*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i) {
      m_pPoints[i] = points ? points[i] : nullptr;
      if (m_pPoints[i]) GC_WriteBarrier(this, m_pPoints[i]);
    }
    // Set last, once each slot holds a point or null, since the other methods walk the list by
    // this count.
    m_pointCount = count;
  }
}

CurveSample* CAnimCurveChannel::AppendSample() {
  if (m_sampleCount == m_sampleCapacity) {
    // Capacity runs 1, 2, 4 and so on. Growing may move the buffer, so a returned sample must be
    // filled in before the next append.
    int32_t grown = m_sampleCapacity ? m_sampleCapacity * 2 : 1;
    m_pSamples = static_cast<CurveSample*>(
        MemRealloc(m_pSamples, sizeof(CurveSample) * static_cast<size_t>(grown), __FILE__, __LINE__));
    m_sampleCapacity = grown;
  }
  CurveSample* s = &m_pSamples[m_sampleCount++];
  s->x = s->y = 0;
  return s;
}

// A point with a stamp above m_changeStamp means stale samples. m_checkStamp holds the counter of
// the last scan, so while nothing has changed anywhere, repeated evaluations skip the walk over
// the points.
bool CAnimCurveChannel::NeedsResample() {
  if (m_sampleCount == 0) return true;
  if (m_checkStamp >= g_SequenceChangeCounter) return false;
  for (int32_t i = 0; i < m_pointCount; ++i) {
    CCurvePoint* p = m_pPoints[i];
    if (p && p->Refresh(m_changeStamp)) {
      m_checkStamp = g_SequenceChangeCounter;
      return true;
    }
  }
  m_checkStamp = g_SequenceChangeCounter;
  return false;
}

void CAnimCurveChannel::Recompute() {
  for (int32_t i = 0; i < m_pointCount; ++i) {
    CCurvePoint* p = m_pPoints[i];
    if (p && p->Refresh(m_changeStamp)) {
      // One rebuild takes in all the points, so the first newer one ends the scan.
      Resample();
      return;
    }
  }
}

void CAnimCurveChannel::Resample() {
  m_sampleCount = 0;
  g_samplePoints.clear();
  for (int32_t i = 0; i < m_pointCount; ++i)
    if (m_pPoints[i]) g_samplePoints.push_back(m_pPoints[i]);
  switch (m_type) {
    case kCurveSmooth:
      BuildSmoothSamples();
      break;
    case kCurveBezier:
      BuildBezierSamples();
      break;
    // Linear, and any type value without a case of its own, uses the points themselves as samples.
    default:
      for (CCurvePoint* p : g_samplePoints) {
        CurveSample* s = AppendSample();
        s->x = p->m_x;
        s->y = p->m_y;
      }
      break;
  }
  // Raising the stamp to that of the newest point keeps the same points from counting as changed
  // next time.
  for (int32_t i = 0; i < m_pointCount; ++i)
    if (m_pPoints[i] && m_pPoints[i]->m_changeStamp > m_changeStamp) m_changeStamp = m_pPoints[i]->m_changeStamp;
}

void CAnimCurveChannel::BuildBezierSamples() {
  const std::vector<CCurvePoint*>& pts = g_samplePoints;
  if (pts.size() < 2) {
    Console("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    return;
  }
  // Each segment is sampled from its start up to, but not including, its end, which the next
  // segment or the closing sample supplies: 3 points at 16 iterations give 2 * 32 + 1 = 65
  // samples.
  int32_t n = 2 * m_iterations;
  float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const CCurvePoint* a = pts[i];
    const CCurvePoint* b = pts[i + 1];
    float c1x = a->m_x + a->m_afterX, c1y = a->m_y + a->m_afterY;
    float c2x = b->m_x + b->m_beforeX, c2y = b->m_y + b->m_beforeY;
    for (int32_t j = 0; j < n; ++j) {
      float t = static_cast<float>(j) * step;
      float u = 1.0f - t;
      // The weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
      float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
      CurveSample* s = AppendSample();
      s->x = w0 * a->m_x + w1 * c1x + w2 * c2x + w3 * b->m_x;
      s->y = w0 * a->m_y + w1 * c1y + w2 * c2y + w3 * b->m_y;
    }
  }
  CurveSample* last = AppendSample();
  last->x = pts.back()->m_x;
  last->y = pts.back()->m_y;
}

namespace {

// The knot interval is the square root of the distance: points 0.25 apart give 0.5.
double Knot(const CurveSample& u, const CurveSample& v) {
  float dx = v.x - u.x, dy = v.y - u.y;
  double d2 = static_cast<double>(dx * dx + dy * dy);
  // Equal points get an interval of 0.1 rather than 0, which Blend would divide by. The doubled
  // end points in BuildSmoothSamples bring this about on each curve.
  if (d2 == 0) d2 = 0.0001;
  return std::pow(std::sqrt(d2), 0.5);
}

// Gives p at t = ta and q at t = tb, and extrapolates outside that range; ta and tb must differ.
CurveSample Blend(double ta, double tb, double t, const CurveSample& p, const CurveSample& q) {
  double wp = (tb - t) / (tb - ta), wq = (t - ta) / (tb - ta);
  return {static_cast<float>(wp * p.x + wq * q.x), static_cast<float>(wp * p.y + wq * q.y)};
}

}  // namespace

void CAnimCurveChannel::BuildSmoothSamples() {
  const std::vector<CCurvePoint*>& pts = g_samplePoints;
  if (pts.size() < 2) {
    Console("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
    return;
  }
  const int32_t count = static_cast<int32_t>(pts.size());
  float ymin = FLT_MAX, ymax = -FLT_MAX;
  for (const CCurvePoint* p : pts) {
    if (p->m_y < ymin) ymin = p->m_y;
    if (p->m_y > ymax) ymax = p->m_y;
  }
  // Keeps a large y range from dominating the knot distances: with values from 0 to 50, 50 becomes
  // 1. A range below 1 is only shifted, which also avoids a division by 0 on a flat curve.
  float scale = ymax - ymin > 1.0f ? ymax - ymin : 1.0f;
  float inverse = 1.0f / scale;
  if (g_smoothCapacity < count + 2) {
    g_smoothBuffer = static_cast<CurveSample*>(
        MemRealloc(g_smoothBuffer, sizeof(CurveSample) * static_cast<size_t>(count + 2), __FILE__, __LINE__));
    g_smoothCapacity = count + 2;
  }
  CurveSample* q = g_smoothBuffer;
  for (int32_t i = 0; i < count; ++i) q[i + 1] = {pts[i]->m_x, (pts[i]->m_y - ymin) * inverse};
  // Point i sits at q[i + 1]; repeating the first and last point gives the outer segments their
  // missing neighbours.
  q[0] = q[1];
  q[count + 1] = q[count];
  const int32_t iterations = m_iterations;
  // Segment s runs from b to c, which are points s and s + 1; in the last segment d is the
  // repeated end point q[count + 1].
  for (int32_t s = 0; s + 1 < count; ++s) {
    const CurveSample &a = q[s], &b = q[s + 1], &c = q[s + 2], &d = q[s + 3];
    const double t0 = 0, t1 = Knot(a, b), t2 = t1 + Knot(b, c), t3 = t2 + Knot(c, d);
    float previousX = b.x;
    for (int32_t j = 0; j < iterations; ++j) {
      double t = t1 + j * (t2 - t1) / iterations;
      // Three rounds of blending reduce the four points to one; at j = 0 the result is b.
      CurveSample a1 = Blend(t0, t1, t, a, b);
      CurveSample a2 = Blend(t1, t2, t, b, c);
      CurveSample a3 = Blend(t2, t3, t, c, d);
      CurveSample b1 = Blend(t0, t2, t, a1, a2);
      CurveSample b2 = Blend(t1, t3, t, a2, a3);
      CurveSample r = Blend(t1, t2, t, b1, b2);
      float x = r.x;
      // x may neither fall back nor pass the segment's end, because the search in Evaluate relies
      // on ascending samples.
      if (x < previousX) x = previousX;
      if (x >= c.x) x = c.x;
      previousX = x;
      CurveSample* out = AppendSample();
      out->x = x;
      out->y = r.y * scale + ymin;
    }
  }
  CurveSample* last = AppendSample();
  last->x = pts.back()->m_x;
  last->y = pts.back()->m_y;
}

float CAnimCurveChannel::Evaluate(float x) {
  // The stamp after a rebuild must be one that no later change can share, or a point
  // written right after this evaluation would look older than the samples.
  if (NeedsResample()) {
    Resample();
    MarkChanged();
  }
  // Fewer than two samples make no segment: the one sample, else the first point, else 0.
  if (m_sampleCount < 2) {
    if (m_sampleCount == 1) return m_pSamples[0].y;
    for (int32_t i = 0; i < m_pointCount; ++i)
      if (m_pPoints[i]) return m_pPoints[i]->m_y;
    return 0.0f;
  }
  if (x < 0.0f) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  const CurveSample* s = m_pSamples;
  int32_t lo = 0, hi = m_sampleCount - 1, mid = hi >> 1;
  // Ends with hi = lo + 1, so mid + 1 is a valid index. With samples at 0, 1, 1 and x = 1, mid
  // starts at 1, lo becomes 1 and mid stays 1.
  while (mid != lo) {
    if (s[mid].x > x)
      hi = mid;
    else
      lo = mid;
    mid = (lo + hi) >> 1;
  }
  const CurveSample& p0 = s[mid];
  const CurveSample& p1 = s[mid + 1];
  // At a vertical step the division below would be by 0, so the earlier sample's y is used.
  if (p0.x == p1.x) return p0.y;
  return p0.y + (x - p0.x) / (p1.x - p0.x) * (p1.y - p0.y);
}

// ---------------------------------------------------------------- curves

CAnimCurve::CAnimCurve() {
  m_kind = kObjectKindAnimCurve;
  AnimCurve_BindScriptClass(this);
}

CAnimCurve::~CAnimCurve() {
  DetachFromTable(this);
  MemFree(m_name);
  MemFree(m_pChannels);
  m_name = nullptr;
  m_pChannels = nullptr;
}

bool CAnimCurve::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  for (int32_t i = 0; i < m_channelCount; ++i)
    if (m_pChannels[i]) GC_MarkStackPush(m_pChannels[i], false);
  return true;
}

void CAnimCurve::Recompute() {
  // Each channel is compared with the stamp on entry, because m_changeStamp rises in the loop:
  // from 5, a first channel at 9 would otherwise hide a second one at 7.
  int32_t s0 = m_changeStamp;
  for (int32_t i = 0; i < m_channelCount; ++i) {
    CAnimCurveChannel* c = m_pChannels[i];
    if (c && c->Refresh(s0) && c->m_changeStamp > m_changeStamp) m_changeStamp = c->m_changeStamp;
  }
}

void CAnimCurve::PreFree() {
  // Only the call that empties the slot removes the root, so PreFree followed by Free removes it
  // once.
  if (DetachFromTable(this)) GC_RemoveRoot(this);
  CSequenceBaseClass::PreFree();
}

void CAnimCurve::Free() {
  if (DetachFromTable(this)) GC_RemoveRoot(this);
  CSequenceBaseClass::Free();
}

void CAnimCurve::ThreadFree(GCReleaseList* list) {
  // A curve in the table is a root and never reaches the collector thread.
  DetachFromTable(this);
  CSequenceBaseClass::ThreadFree(list);
}

void CAnimCurve::SetChannels(CAnimCurveChannel* const* channels, int32_t count) {
  // As in SetPoints, the old list is freed first, so `channels` must not be m_pChannels.
  MemFree(m_pChannels);
  m_pChannels = nullptr;
  m_channelCount = 0;
  if (count > 0) {
    m_pChannels = static_cast<CAnimCurveChannel**>(
        MemAlloc(sizeof(CAnimCurveChannel*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i) {
      m_pChannels[i] = channels ? channels[i] : nullptr;
      if (m_pChannels[i]) GC_WriteBarrier(this, m_pChannels[i]);
    }
    m_channelCount = count;
  }
}

// ---------------------------------------------------------------- table

CAnimCurve* AnimCurveTable_Create() {
  auto* curve = new CAnimCurve();
  if (g_table.count == g_table.capacity) {
    int32_t grown = g_table.capacity ? g_table.capacity * 2 : 1;
    g_table.slots = static_cast<CAnimCurve**>(
        MemRealloc(g_table.slots, sizeof(CAnimCurve*) * static_cast<size_t>(grown), __FILE__, __LINE__));
    // Null is what marks a slot as empty, so the added slots must be cleared before the search
    // below.
    for (int32_t i = g_table.capacity; i < grown; ++i) g_table.slots[i] = nullptr;
    g_table.capacity = grown;
  }
  for (int32_t i = 0; i < g_table.capacity; ++i) {
    if (!g_table.slots[i]) {
      g_table.slots[i] = curve;
      curve->m_id = i;
      ++g_table.count;
      // The root keeps the curve alive even when no script value refers to it.
      GC_AddRoot(curve);
      return curve;
    }
  }
  // Reached only if g_table.count were lower than the number of filled slots.
  GC_FreeObject(curve);
  return nullptr;
}

bool AnimCurveTable_Exists(int32_t id) { return id >= 0 && id < g_table.capacity && g_table.slots[id]; }

CAnimCurve* AnimCurveTable_Get(int32_t id) { return AnimCurveTable_Exists(id) ? g_table.slots[id] : nullptr; }

int32_t AnimCurveTable_FindByName(const char* name) {
  if (!name) return -1;
  // The match is exact and case-sensitive; unnamed curves are skipped, and among equal names the
  // lowest id wins.
  for (int32_t i = 0; i < g_table.capacity; ++i) {
    CAnimCurve* c = g_table.slots[i];
    if (c && c->m_name && std::strcmp(c->m_name, name) == 0) return i;
  }
  return -1;
}

const char* AnimCurveTable_GetName(int32_t id) {
  CAnimCurve* c = AnimCurveTable_Get(id);
  // Null means either no such curve or a curve without a name; the text still belongs to the
  // curve.
  return c ? c->m_name : nullptr;
}

bool AnimCurveTable_Contains(const CAnimCurve* curve) {
  return curve && curve->m_id >= 0 && curve->m_id < g_table.capacity && g_table.slots[curve->m_id] == curve;
}

// Script values may still hold the curve: it leaves the table and the roots, and the
// collector frees it once nothing refers to it.
void AnimCurveTable_Destroy(CAnimCurve* curve) {
  // A curve that has already left the table is ignored, so a second call changes neither the count
  // nor the roots.
  if (curve && DetachFromTable(curve)) GC_RemoveRoot(curve);
}

int32_t AnimCurveTable_Count() { return g_table.count; }
int32_t AnimCurveTable_Capacity() { return g_table.capacity; }

void AnimCurveTable_FreeAll() {
  // Destroying clears slots but leaves the array and its capacity, so the walk stays valid. After
  // the reset below, ids start at 0 again.
  for (int32_t i = 0; i < g_table.capacity; ++i)
    if (CAnimCurve* c = g_table.slots[i]) AnimCurveTable_Destroy(c);
  MemFree(g_table.slots);
  g_table = CurveTable{};
}

// ---------------------------------------------------------------- data file curves

bool AnimCurve_Load(const AnimCurveRecord* curves, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const AnimCurveRecord& r = curves[i];
    CAnimCurve* curve = AnimCurveTable_Create();
    // Curves built before a failure stay in the table.
    if (!curve) return false;
    AnimCurve_Fill(curve, r);
    curve->m_fromGameData = true;
  }
  return true;
}

void AnimCurve_Fill(CAnimCurve* curve, const AnimCurveRecord& r) {
  {
    const int32_t channelCount = r.present ? static_cast<int32_t>(r.channels.size()) : 0;
    // The name pointer is simply overwritten, so the curve is expected to have no name yet.
    curve->m_name = r.present ? AnimCurve_CopyText(r.name) : nullptr;
    curve->SetChannels(nullptr, channelCount);
    curve->MarkChanged();
    for (int32_t c = 0; c < channelCount; ++c) {
      const AnimCurveChannelRecord& cr = r.channels[c];
      auto* channel = new CAnimCurveChannel();
      // Stored before its points are made, so that the channel can be reached from the curve
      // meanwhile. Such direct stores bypass the barrier in SetChannels, hence the explicit calls
      // below.
      curve->m_pChannels[c] = channel;
      channel->m_name = AnimCurve_CopyText(cr.name);
      channel->m_type = cr.type;
      channel->m_iterations = cr.iterations;
      const int32_t pointCount = static_cast<int32_t>(cr.points.size());
      channel->SetPoints(nullptr, pointCount);
      channel->MarkChanged();
      for (int32_t p = 0; p < pointCount; ++p) {
        const AnimCurvePointRecord& pr = cr.points[p];
        auto* point = new CCurvePoint();
        channel->m_pPoints[p] = point;
        point->m_x = pr.x;
        point->m_y = pr.y;
        point->m_beforeX = pr.beforeX;
        point->m_beforeY = pr.beforeY;
        point->m_afterX = pr.afterX;
        point->m_afterY = pr.afterY;
        point->MarkChanged();
        GC_WriteBarrier(channel, point);
      }
      GC_WriteBarrier(curve, channel);
    }
  }
}
