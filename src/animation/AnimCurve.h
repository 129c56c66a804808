#pragma once
// Animation curves: named sets of channels, each mapping x in 0..1 to a value through its
// points joined linearly, by a centripetal Catmull-Rom spline or by cubic Bezier segments.
// A channel evaluates from a sampled polyline that it rebuilds once per change of its
// points. Curves of the data file and of animcurve_create live in AnimCurveTable.
// Main thread only; sampling is not reentrant (one shared smooth-curve buffer).
#include <cstdint>

#include "animation/SequenceBase.h"

enum AnimCurveType : int32_t { kCurveLinear = 0, kCurveSmooth = 1, kCurveBezier = 2 };

struct CurveSample {
  float x, y;
};

class CCurvePoint : public CSequenceBaseClass {
 public:
  CCurvePoint();
  float m_x = 0, m_y = 0;
  float m_beforeX = 0, m_beforeY = 0;  // handle of the segment that ends here, relative
  float m_afterX = 0, m_afterY = 0;    // handle of the segment that starts here, relative
};

class CAnimCurveChannel : public CSequenceBaseClass {
 public:
  CAnimCurveChannel();
  ~CAnimCurveChannel() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Recompute() override;

  float Evaluate(float x);
  bool NeedsResample();
  void Resample();
  void BuildBezierSamples();
  void BuildSmoothSamples();
  CurveSample* AppendSample();
  // Replaces the points (write barrier for each); null entries are kept as empty slots.
  void SetPoints(CCurvePoint* const* points, int32_t count);
  // Drops the samples, so the next evaluation rebuilds them.
  void InvalidateSamples() { m_sampleCount = 0; }

  char* m_name = nullptr;
  int32_t m_type = kCurveLinear;
  int32_t m_iterations = 16;
  int32_t m_pointCount = 0;
  CCurvePoint** m_pPoints = nullptr;
  int32_t m_sampleCount = 0;
  int32_t m_sampleCapacity = 0;
  CurveSample* m_pSamples = nullptr;  // kept between rebuilds; grows by doubling
};

class CAnimCurve : public CSequenceBaseClass {
 public:
  CAnimCurve();
  ~CAnimCurve() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Recompute() override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;
  void PreFree() override;
  void SetChannels(CAnimCurveChannel* const* channels, int32_t count);

  int32_t m_id = -1;
  char* m_name = nullptr;
  int32_t m_channelCount = 0;
  CAnimCurveChannel** m_pChannels = nullptr;
  bool m_fromGameData = false;
};

// Owned text copies (memory manager); null for none.
char* AnimCurve_CopyText(const char* text);

// The curve table: id = slot, lowest empty slot first, capacity doubling from 1.
CAnimCurve* AnimCurveTable_Create();
bool AnimCurveTable_Exists(int32_t id);
int32_t AnimCurveTable_FindByName(const char* name);
const char* AnimCurveTable_GetName(int32_t id);
CAnimCurve* AnimCurveTable_Get(int32_t id);
bool AnimCurveTable_Contains(const CAnimCurve* curve);
// Takes the curve out of the table and frees it.
void AnimCurveTable_Destroy(CAnimCurve* curve);
int32_t AnimCurveTable_Count();
int32_t AnimCurveTable_Capacity();
// Frees every curve of the table (shut-down, tests).
void AnimCurveTable_FreeAll();

// Console lines of the curve module (debug console unless a sink is set; tests).
using AnimCurveConsoleSink = void (*)(const char* text);
void AnimCurve_SetConsoleSink(AnimCurveConsoleSink sink);
void AnimCurve_ConsoleWrite(const char* text);

struct AnimCurveRecord;
// Builds the data file's curves into the (empty) table: curve i gets id i; a record that is
// not present gives an empty curve so that the ids after it stay right. Returns true.
bool AnimCurve_Load(const AnimCurveRecord* curves, int32_t count);
// Gives `curve` the name, channels and points of a record.
void AnimCurve_Fill(CAnimCurve* curve, const AnimCurveRecord& record);

// What the script properties of curves, channels and points write. Every write keeps the
// change stamps up to date so that a channel's samples are rebuilt when next needed; the
// lists (memory manager) are copied.
void AnimCurve_SetName(CAnimCurve* curve, const char* name);
void AnimCurve_ReplaceChannels(CAnimCurve* curve, CAnimCurveChannel* const* channels, int32_t count);
void AnimCurveChannel_SetName(CAnimCurveChannel* channel, const char* name);
void AnimCurveChannel_SetType(CAnimCurveChannel* channel, int32_t type);
void AnimCurveChannel_SetIterations(CAnimCurveChannel* channel, int32_t iterations);
void AnimCurveChannel_ReplacePoints(CAnimCurveChannel* channel, CCurvePoint* const* points, int32_t count);
void CurvePoint_SetX(CCurvePoint* point, double x);
void CurvePoint_SetValue(CCurvePoint* point, double value);

// The script classes of curves, channels and points (builtins_animcurve_properties.cpp).
void AnimCurve_BindScriptClass(CAnimCurve* curve);
void AnimCurveChannel_BindScriptClass(CAnimCurveChannel* channel);
void CurvePoint_BindScriptClass(CCurvePoint* point);
// The prototypes are kept for the run; a collector reset (tests) forgets them.
void AnimCurve_ForgetPrototypes();
