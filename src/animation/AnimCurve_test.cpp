/*
 * Tests curves from change stamps up to the script built-ins. The fixture prepares a script
 * harness, registers the built-ins and captures console lines; its helpers build rooted channels,
 * call built-ins by name and read or write script properties. The tests move from stamps and
 * keyframe stores through sampling and evaluation to the table, loading, properties, built-ins and
 * collection. Many expectations look at sample counts or stamps rather than values, because those
 * show whether a rebuild took place. Curve table, prototypes and console sink are process-wide, so
 * each test has to leave them reset.
 */
#include "animation/AnimCurve.h"
#include "animation/AnimCurveRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/KeyframeStore.h"
#include "animation/SequenceProperties.h"
#include "animation/SequenceAccessTestSupport.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/FunctionTable.h"
#include "testing/ScriptTestSupport.h"

namespace AnimCurve_test {

namespace {

// Console lines in the order written; SetUp empties it, so a test sees only its own.
std::vector<std::string> g_console;
void CaptureConsole(const char* text) { g_console.emplace_back(text); }

using seqtest::Obj;
using seqtest::Real;
using seqtest::Str;
RValue ArrayOfObjects(std::vector<RValue> items) { return seqtest::Array(std::move(items)); }

class AnimCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a working harness.
    ASSERT_TRUE(h.Prepare());
    Builtins_Register_AnimCurves();
    AnimCurve_SetConsoleSink(CaptureConsole);
    g_console.clear();
  }
  void TearDown() override {
    // Runs while the harness member still exists, since members are destroyed only after TearDown.
    AnimCurveTable_FreeAll();
    AnimCurve_ForgetPrototypes();
    AnimCurve_SetConsoleSink(nullptr);
  }

  // A channel kept alive by the test.
  CAnimCurveChannel* Channel(int32_t type, std::vector<std::pair<float, float>> points, int32_t iterations = 16) {
    auto* c = new CAnimCurveChannel();
    // Rooted at once, as no table or script value refers to this channel.
    GC_AddRoot(c);
    c->m_type = type;
    c->m_iterations = iterations;
    std::vector<CCurvePoint*> ps;
    for (auto [x, y] : points) {
      auto* p = new CCurvePoint();
      // Plain writes without MarkChanged are enough here: a channel without samples is sampled at
      // its first evaluation whatever the stamps say.
      p->m_x = x;
      p->m_y = y;
      ps.push_back(p);
    }
    c->SetPoints(ps.data(), static_cast<int32_t>(ps.size()));
    return c;
  }

  // Runs a built-in's native function directly, with the global instance for both instance
  // parameters. An unknown name fails the test and returns undefined instead of indexing the
  // function table with a negative number.
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue result;
    RValue_SetUndefined(&result);
    if (index >= 0)
      Function_Entry(index)->function(result, h.GlobalInstance(), h.GlobalInstance(), static_cast<int>(args.size()),
                                      args.data());
    // String arguments are used up by the call, so a test must make a new one for each call;
    // numbers and objects can be passed again.
    for (RValue& a : args)
      if (RValue_GetKind(&a) == VALUE_STRING) RValue_Destroy(&a);
    return result;
  }

  // The default index of INT32_MIN means that the property is accessed without an index; 0 is
  // already an indexed access.
  static RValue Get(ZQObjectBase* o, const char* name, int64_t index = INT32_MIN) { return seqtest::Get(o, name, index); }
  static void Set(ZQObjectBase* o, const char* name, RValue value, int64_t index = INT32_MIN) {
    seqtest::Set(o, name, value, index);
  }
  static std::string Text(RValue v) { return seqtest::Text(v); }

  CScriptHarness h;
};

// ---------------------------------------------------------------- stamps

TEST_F(AnimCurveTest, StampsFollowTheGlobalCounter) {
  int32_t before = g_SequenceChangeCounter;
  auto* p = new CCurvePoint();
  GC_AddRoot(p);
  EXPECT_EQ(p->m_changeStamp, before);
  // A new object takes the current counter and moves it on: with the counter at 7, the point gets
  // 7 and the counter becomes 8.
  EXPECT_EQ(g_SequenceChangeCounter, before + 1);
  int32_t now = g_SequenceChangeCounter;
  // MarkChanged returns the counter after its step, while the object keeps the value from before
  // it.
  EXPECT_EQ(p->MarkChanged(), now + 1);
  EXPECT_EQ(p->m_changeStamp, now);
  // Refresh asks whether the object is newer than the given stamp, so its own stamp gives false
  // and one less gives true.
  EXPECT_FALSE(p->Refresh(p->m_changeStamp));
  EXPECT_TRUE(p->Refresh(p->m_changeStamp - 1));
}

TEST_F(AnimCurveTest, EvalStackPopOnEmptyStaysEmpty) {
  // Popping an empty stack must not take the count below 0.
  SequenceEvalStack_Pop();
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
  auto* p = new CCurvePoint();
  GC_AddRoot(p);
  SequenceEvalStack_Push(p);
  EXPECT_EQ(SequenceEvalStack_At(0), p);
  // The same object may be pushed twice and then counts twice.
  SequenceEvalStack_Push(p);
  EXPECT_EQ(SequenceEvalStack_Count(), 2);
  SequenceEvalStack_Pop();
  SequenceEvalStack_Pop();
  // One pop more than there were pushes, to reach the empty case again.
  SequenceEvalStack_Pop();
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
}

// ---------------------------------------------------------------- keyframe stores

TEST_F(AnimCurveTest, KeyframeStoreSortsRefusesDuplicatesAndDoubles) {
  auto* store = new CKeyFrameStore<CRealTrackKey*>();
  GC_AddRoot(store);
  std::vector<int32_t> capacities;
  // Added out of order, so that the ascending order checked below has to come from the store.
  for (float key : {10.0f, 0.0f, 5.0f}) {
    ASSERT_TRUE(store->AddKeyframe(key, 1, false, false, new KeyframeChannelMap<CRealTrackKey*>(1)));
    capacities.push_back(store->m_capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
  // Key 5 is already present, so the store refuses this map and does not take it over.
  auto* refused = new KeyframeChannelMap<CRealTrackKey*>(1);
  EXPECT_FALSE(store->AddKeyframe(5.0f, 1, false, false, refused));
  delete refused;  // the caller keeps a refused map
  EXPECT_EQ(store->GetKeyframeCount(), 3);
  // 5.0001 is a different float from 5 and so no duplicate. It fills the fourth slot, which means
  // the next key doubles the capacity from 4 to 8.
  ASSERT_TRUE(store->AddKeyframe(5.0001f, 1, false, true, new KeyframeChannelMap<CRealTrackKey*>(1)));
  ASSERT_TRUE(store->AddKeyframe(20.0f, 1, false, false, new KeyframeChannelMap<CRealTrackKey*>(1)));
  EXPECT_EQ(store->m_capacity, 8);
  std::vector<float> keys;
  for (int32_t i = 0; i < store->m_count; ++i) keys.push_back(store->At(i)->m_key);
  EXPECT_EQ(keys, (std::vector<float>{0, 5, 5.0001f, 10, 20}));
  // Index 2 is key 5.0001, the one added with the last flag set to true.
  EXPECT_TRUE(store->At(2)->m_disabled);
}

TEST_F(AnimCurveTest, RealKeyframeChangesThroughItsCurveOnly) {
  auto* key = new CRealTrackKey();
  EXPECT_EQ(key->m_value, 0);
  EXPECT_EQ(key->GetCurve(), nullptr);
  // The curve comes from the table because the key refers to it by id.
  CAnimCurve* curve = AnimCurveTable_Create();
  key->m_curveId = curve->m_id;
  auto* map = new KeyframeChannelMap<CRealTrackKey*>(1);
  map->Insert(0, key);
  auto* store = new CKeyFrameStore<CRealTrackKey*>();
  GC_AddRoot(store);
  ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, map));
  Keyframe<CRealTrackKey*>* kf = store->At(0);
  int32_t stamp = kf->m_changeStamp;
  // Marking the key itself does not make the keyframe newer; only a change of the curve behind it
  // does.
  key->MarkChanged();
  EXPECT_FALSE(kf->Refresh(stamp));
  curve->MarkChanged();
  EXPECT_TRUE(kf->Refresh(stamp));
  // The keyframe takes over the curve's stamp instead of drawing a new one.
  EXPECT_EQ(kf->m_changeStamp, curve->m_changeStamp);
  EXPECT_EQ(key->GetCurve(), curve);
}

// ---------------------------------------------------------------- evaluation

TEST_F(AnimCurveTest, LinearEvaluationAtTheDocumentedPoints) {
  // In the first case 0.25 lies a quarter of the way from 0 to 10, giving 2.5. The inputs -3 and 7
  // are clamped to 0 and 1 first. In the fifth case x = 1 gives 1 + (0.75 / 0.5) * 2 = 4.
  struct Case {
    std::vector<std::pair<float, float>> points;
    float x, expected;
  } cases[] = {
      {{{0, 0}, {1, 10}}, 0.25f, 2.5f},
      {{{0, 0}, {1, 10}}, -3, 0},
      {{{0, 0}, {1, 10}}, 7, 10},
      {{{0.25f, 1}, {0.75f, 3}}, 0, 0},  // extrapolates along the first segment
      {{{0.25f, 1}, {0.75f, 3}}, 1, 4},
      {{{0, 0}, {1, 1}, {1, 2}}, 1, 1},  // equal x: the first sample's y
      {{{0, 7}}, 0.5f, 7},               // one point: its value
      {{}, 0.5f, 0},                     // no points: 0
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FLOAT_EQ(Channel(kCurveLinear, cases[i].points)->Evaluate(cases[i].x), cases[i].expected) << "case " << i;
}

TEST_F(AnimCurveTest, SampleCountsOfBezierAndSmooth) {
  CAnimCurveChannel* bezier = Channel(kCurveBezier, {{0, 0}, {0.5f, 1}, {1, 0}});
  CAnimCurveChannel* smooth = Channel(kCurveSmooth, {{0, 0}, {0.5f, 1}, {1, 0}});
  bezier->Evaluate(0.5f);
  smooth->Evaluate(0.5f);
  // Two segments of 2 * 16 samples plus the end point make 65; the smooth curve takes 16 per
  // segment, so 2 * 16 + 1 = 33.
  EXPECT_EQ(bezier->m_sampleCount, 65);
  EXPECT_EQ(smooth->m_sampleCount, 33);
  // Without handles a bezier segment is the straight line, reached at its end points.
  EXPECT_FLOAT_EQ(bezier->Evaluate(0), 0);
  EXPECT_FLOAT_EQ(bezier->Evaluate(0.5f), 1);
  // With zero handles x and y use the same weights, so y is twice x along the first segment.
  EXPECT_NEAR(bezier->Evaluate(0.25f), 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(smooth->Evaluate(1), 0);
  EXPECT_NEAR(smooth->Evaluate(0.5f), 1, 1e-5);
  // Samples must not step back in x, or the binary search in Evaluate could pick a wrong segment.
  for (int32_t i = 1; i < smooth->m_sampleCount; ++i)
    EXPECT_GE(smooth->m_pSamples[i].x, smooth->m_pSamples[i - 1].x) << i;
}

TEST_F(AnimCurveTest, BezierHandlesShapeTheSegment) {
  // One iteration means two steps, t = 0 and t = 0.5, and the end point makes the third sample.
  CAnimCurveChannel* c = Channel(kCurveBezier, {{0, 0}, {1, 0}}, 1);
  c->m_pPoints[0]->m_afterY = 1;   // C1 = (0, 1)
  c->m_pPoints[1]->m_beforeY = 1;  // C2 = (1, 1)
  c->Evaluate(0);
  ASSERT_EQ(c->m_sampleCount, 3);
  // The second control point and the end point both have x = 1, so x is 0.375 + 0.125 = 0.5.
  EXPECT_FLOAT_EQ(c->m_pSamples[1].x, 0.5f);
  EXPECT_FLOAT_EQ(c->m_pSamples[1].y, 0.75f);  // 3 u^2 t + 3 u t^2 at t = 0.5
  EXPECT_FLOAT_EQ(c->m_pSamples[2].x, 1);
}

TEST_F(AnimCurveTest, SmoothEqualPointsAndScaling) {
  // Both distance and y range are 0 here, so this covers the substitute knot interval and the
  // minimum scale of 1, either of which would otherwise lead to a division by 0.
  CAnimCurveChannel* equal = Channel(kCurveSmooth, {{0.5f, 3}, {0.5f, 3}}, 4);
  equal->Evaluate(0.5f);
  // One segment of 4 samples plus the end point.
  ASSERT_EQ(equal->m_sampleCount, 5);
  for (int32_t i = 0; i < equal->m_sampleCount; ++i) {
    EXPECT_FLOAT_EQ(equal->m_pSamples[i].x, 0.5f);
    EXPECT_FLOAT_EQ(equal->m_pSamples[i].y, 3);
  }
  // A range of 50 is normalised and scaled back: the samples stay within the points' range
  // and the end points are exact.
  CAnimCurveChannel* big = Channel(kCurveSmooth, {{0, 0}, {0.5f, 50}, {1, 0}});
  EXPECT_FLOAT_EQ(big->Evaluate(0), 0);
  // The second segment's first sample is taken at the middle point, so the result differs from 50
  // only by rounding.
  EXPECT_NEAR(big->Evaluate(0.5f), 50, 1e-3);
  for (int32_t i = 0; i < big->m_sampleCount; ++i) {
    // The small margin allows for float rounding when values are normalised and scaled back.
    EXPECT_GE(big->m_pSamples[i].y, -1e-3);
    EXPECT_LE(big->m_pSamples[i].y, 50 + 1e-3);
  }
  // A straight line through three points stays straight.
  CAnimCurveChannel* line = Channel(kCurveSmooth, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
  // The y range is exactly 1, so y is not scaled and goes through the same arithmetic as x, which
  // keeps the two equal.
  EXPECT_NEAR(line->Evaluate(0.25f), 0.25f, 1e-4);
}

TEST_F(AnimCurveTest, TooFewPointsForSplinesWriteTheConsoleLine) {
  // With too few points no samples are made, so Evaluate falls back to the first point's value, or
  // to 0 when there is none.
  EXPECT_FLOAT_EQ(Channel(kCurveBezier, {{0, 4}})->Evaluate(0.5f), 4);
  EXPECT_FLOAT_EQ(Channel(kCurveSmooth, {})->Evaluate(0.5f), 0);
  // One line per evaluation, in the order of the two calls above.
  EXPECT_EQ(g_console, (std::vector<std::string>{
                           "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n",
                           "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n"}));
  g_console.clear();
  // Zero iterations skip the segment loop and leave just the closing sample (1, 2), whose y is
  // returned for any x.
  EXPECT_FLOAT_EQ(Channel(kCurveBezier, {{0, 0}, {1, 2}}, 0)->Evaluate(0.5f), 2);  // one sample
}

TEST_F(AnimCurveTest, ResamplesOncePerChange) {
  CAnimCurveChannel* c = Channel(kCurveLinear, {{0, 0}, {1, 10}});
  EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 5);
  c->m_pSamples[0].y = 100;  // a stale sample shows that no rebuild happened
  EXPECT_FLOAT_EQ(c->Evaluate(0), 100);
  // The property write marks the point as changed, so the rebuild replaces the planted 100.
  Set(c->m_pPoints[0], "value", Real(2));
  EXPECT_FLOAT_EQ(c->Evaluate(0), 2);
  // Halfway between the new 2 and the unchanged 10.
  EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 6);
}

// ---------------------------------------------------------------- table and loading

TEST_F(AnimCurveTest, TableSlotsAndNames) {
  CAnimCurve* a = AnimCurveTable_Create();
  CAnimCurve* b = AnimCurveTable_Create();
  CAnimCurve* c = AnimCurveTable_Create();
  EXPECT_EQ(a->m_id, 0);
  EXPECT_EQ(c->m_id, 2);
  // Capacity went 1, 2, 4 for three curves, so one slot is empty.
  EXPECT_EQ(AnimCurveTable_Capacity(), 4);
  AnimCurveTable_Destroy(b);
  EXPECT_FALSE(AnimCurveTable_Exists(1));
  // The count falls with the destroyed curve, while the ids of the others stay as they are.
  EXPECT_EQ(AnimCurveTable_Count(), 2);
  EXPECT_EQ(AnimCurveTable_Create()->m_id, 1);  // lowest empty slot
  EXPECT_FALSE(AnimCurveTable_Exists(-1));
  // Id 4 equals the capacity and is the first one past the slots.
  EXPECT_FALSE(AnimCurveTable_Exists(4));
  EXPECT_EQ(AnimCurveTable_GetName(0), nullptr);
  EXPECT_EQ(AnimCurveTable_FindByName("x"), -1);
}

TEST_F(AnimCurveTest, LoadBuildsCurvesFromRecords) {
  // The fields are x and y, then the before and after handles, all zero here.
  std::vector<AnimCurvePointRecord> points = {{0, 0, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}};
  AnimCurveChannelRecord x{"x", kCurveLinear, 16, points};
  // A channel without a name, with an iteration count other than the default of 16.
  AnimCurveChannelRecord b{nullptr, kCurveBezier, 8, points};
  AnimCurveRecord curves[3];
  curves[0].name = "first";
  curves[0].channels = {x};
  curves[1].present = false;
  curves[2].name = "Ease";
  curves[2].channels = {x, b};
  ASSERT_TRUE(AnimCurve_Load(curves, 3));
  EXPECT_EQ(AnimCurveTable_FindByName("Ease"), 2);
  // Names are compared case-sensitively.
  EXPECT_EQ(AnimCurveTable_FindByName("ease"), -1);
  CAnimCurve* ease = AnimCurveTable_Get(2);
  ASSERT_NE(ease, nullptr);
  EXPECT_TRUE(ease->m_fromGameData);
  ASSERT_EQ(ease->m_channelCount, 2);
  EXPECT_EQ(ease->m_pChannels[1]->m_iterations, 8);
  // A linear channel from (0, 0) to (1, 10) gives 3 at 0.3.
  EXPECT_FLOAT_EQ(ease->m_pChannels[0]->Evaluate(0.3f), 3);
  EXPECT_EQ(ease->m_pChannels[1]->m_pPoints[1]->m_y, 10);
  EXPECT_STREQ(AnimCurveTable_GetName(0), "first");
  EXPECT_TRUE(AnimCurveTable_Exists(1));  // a missing record keeps the later ids
  // The curve exists but has no name, so null here does not mean that the id is free.
  EXPECT_EQ(AnimCurveTable_GetName(1), nullptr);
}

// ---------------------------------------------------------------- properties

TEST_F(AnimCurveTest, ChannelAndPointProperties) {
  auto* c = new CAnimCurveChannel();
  GC_AddRoot(c);
  EXPECT_STREQ(c->m_className, "AnimationCurveChannel");
  // Defaults as the script sees them: 16 iterations, an empty array rather than undefined for the
  // points, and an empty string for a null name.
  EXPECT_EQ(Get(c, "iterations").m_real, 16);
  RValue points = Get(c, "points");
  ASSERT_EQ(RValue_GetKind(&points), VALUE_ARRAY);
  EXPECT_EQ(points.m_pArray->m_length, 0);
  EXPECT_EQ(Text(Get(c, "name")), "");

  auto* p0 = new CCurvePoint();
  auto* p1 = new CCurvePoint();
  Set(p1, "posx", Real(1));
  Set(p1, "value", Real(8));
  Set(c, "points", ArrayOfObjects({Obj(p0), Obj(p1)}));
  ASSERT_EQ(c->m_pointCount, 2);
  EXPECT_EQ(Get(c, "points", 1).m_pObj, p1);
  EXPECT_EQ(Get(p1, "posx").m_real, 1);
  // The first point keeps its default (0, 0) and the second is (1, 8), so the middle is 4.
  EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 4);

  Set(c, "name", Str("alpha"));
  Set(c, "type", Real(2.9));  // truncated
  // 2 is kCurveBezier.
  EXPECT_EQ(c->m_type, 2);
  EXPECT_EQ(c->m_sampleCount, 0);  // invalidated
  EXPECT_EQ(Text(Get(c, "name")), "alpha");
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(AnimCurveTest, PropertyErrorsLeaveTheObjectAlone) {
  // The channel has two valid points, which the checks after the loop compare against.
  CAnimCurveChannel* c = Channel(kCurveLinear, {{0, 0}, {1, 1}});
  CAnimCurve* curve = AnimCurveTable_Create();
  struct Case {
    std::function<void()> act;
    std::string error;
  } cases[] = {
      {[&] { Get(c, "points", 5); }, "Trying to access entry 5 in an array with 2 elements"},
      {[&] { Get(c, "name", 0); }, "trying to index a property which is not an array"},
      {[&] { Set(c->m_pPoints[0], "value", Real(3), 0); }, "trying to index a property which is not an array"},
      {[&] { Set(c, "points", ArrayOfObjects({Obj(c->m_pPoints[0]), Obj(c)})); },
       "Entry 1 in array passed to points property is not a point"},
      {[&] { Set(c, "points", ArrayOfObjects({}), 0); }, "Can't currently set an individual element of the points property"},
      {[&] { Set(curve, "channels", ArrayOfObjects({Real(1)})); },
       "Entry 0 in array passed to channels property is not an animation curve channel"},
      {[&] { Set(curve, "channels", ArrayOfObjects({}), 3); },
       "Can't currently set an individual element of the channels property"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Cleared before each case, so that the comparison proves exactly one error per action.
    h.ClearErrors();
    cases[i].act();
    EXPECT_EQ(h.Errors(), std::vector<std::string>{cases[i].error}) << "case " << i;
  }
  // None of the refused writes may have changed a list or a value.
  EXPECT_EQ(c->m_pointCount, 2);
  EXPECT_EQ(c->m_pPoints[0]->m_y, 0);
  EXPECT_EQ(curve->m_channelCount, 0);
  h.ClearErrors();
  Set(c, "points", Real(5));  // not an array: ignored quietly
  EXPECT_EQ(c->m_pointCount, 2);
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(AnimCurveTest, CurvePropertiesAndStampPropagation) {
  CAnimCurve* curve = AnimCurveTable_Create();
  CAnimCurveChannel* c = Channel(kCurveLinear, {{0, 0}, {1, 1}});
  Set(curve, "channels", ArrayOfObjects({Obj(c)}));
  Set(curve, "name", Str("wobble"));
  // The property write replaces the curve's own name, which the table search reads directly.
  EXPECT_EQ(AnimCurveTable_FindByName("wobble"), curve->m_id);
  EXPECT_EQ(Get(curve, "channels", 0).m_pObj, c);
  int32_t stamp = curve->m_changeStamp;
  // Nothing has changed since the stamp was read.
  EXPECT_FALSE(curve->Refresh(stamp));
  // Only the point is marked; neither the channel nor the curve is told.
  c->m_pPoints[1]->MarkChanged();
  EXPECT_TRUE(curve->Refresh(stamp));  // the channel resampled and carried the point's stamp up
  // An empty array is a valid value and removes the channels.
  Set(curve, "channels", ArrayOfObjects({}));
  EXPECT_EQ(curve->m_channelCount, 0);
  // Reads through the member path run the getter.
  RValue* name = curve->FindMemberInChain(ZQObject_MemberId("name", true));
  ASSERT_EQ(RValue_GetKind(name), VALUE_STRING);
  EXPECT_STREQ(name->m_pString->m_text, "wobble");
}

// ---------------------------------------------------------------- built-ins

TEST_F(AnimCurveTest, GetChannelByNameIndexAndErrors) {
  CAnimCurve* curve = AnimCurveTable_Create();
  CAnimCurveChannel* a = Channel(kCurveLinear, {{0, 0}, {1, 1}});
  CAnimCurveChannel* b = Channel(kCurveLinear, {{0, 1}, {1, 0}});
  // The name must be an owned copy, because the channel's destructor frees it.
  b->m_name = AnimCurve_CopyText("fade");
  CAnimCurveChannel* both[] = {a, b};
  curve->SetChannels(both, 2);
  RValue id = Real(curve->m_id);
  EXPECT_EQ(Call("animcurve_get", {id}).m_pObj, curve);
  // A curve can be given as an object or as an id, and a channel by name or by index.
  EXPECT_EQ(Call("animcurve_get_channel", {Obj(curve), Str("fade")}).m_pObj, b);
  EXPECT_EQ(Call("animcurve_get_channel", {id, Real(0)}).m_pObj, a);
  EXPECT_EQ(Call("animcurve_get_channel_index", {id, Str("fade")}).m_real, 1);
  // A name that is not found gives -1 without an error.
  EXPECT_EQ(Call("animcurve_get_channel_index", {id, Str("none")}).m_real, -1);
  EXPECT_TRUE(h.Errors().empty());
  // An unknown channel name and an unused curve id also return -1 quietly.
  EXPECT_EQ(Call("animcurve_get_channel", {id, Str("none")}).m_real, -1);
  EXPECT_EQ(Call("animcurve_get_channel", {Real(40), Real(0)}).m_real, -1);
  EXPECT_TRUE(h.Errors().empty());
  // These three also return -1 but each reports an error: an index out of range, an object that is
  // not a curve, and an unused id given to animcurve_get.
  EXPECT_EQ(Call("animcurve_get_channel", {id, Real(5)}).m_real, -1);
  EXPECT_EQ(Call("animcurve_get_channel", {Obj(a), Real(0)}).m_real, -1);
  EXPECT_EQ(Call("animcurve_get", {Real(40)}).m_real, -1);
  EXPECT_EQ(h.Errors(), (std::vector<std::string>{
                            "animcurve_get_channel() - specified channel index out of range",
                            "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)",
                            "animcurve_get() - specified curve not valid"}));
}

TEST_F(AnimCurveTest, EvaluateCreateDestroyExists) {
  CAnimCurveChannel* c = Channel(kCurveLinear, {{0, 0}, {1, 10}});
  EXPECT_FLOAT_EQ(Call("animcurve_channel_evaluate", {Obj(c), Real(0.25)}).m_real, 2.5);
  RValue made = Call("animcurve_create", {});
  ASSERT_EQ(RValue_GetKind(&made), VALUE_OBJECT);
  auto* curve = static_cast<CAnimCurve*>(made.m_pObj);
  // A curve passed where a channel is expected gives 0 and an error.
  EXPECT_EQ(Call("animcurve_channel_evaluate", {made, Real(0.5)}).m_real, 0);
  EXPECT_EQ(h.Errors(), std::vector<std::string>{
                            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"});
  h.ClearErrors();
  RValue id = Real(curve->m_id);
  EXPECT_EQ(Call("animcurve_exists", {id}).m_real, 1);
  EXPECT_EQ(Call("animcurve_exists", {made}).m_real, 1);
  // An object of another kind is simply reported as not existing.
  EXPECT_EQ(Call("animcurve_exists", {Obj(c)}).m_real, 0);
  Call("animcurve_destroy", {made});
  EXPECT_EQ(Call("animcurve_exists", {id}).m_real, 0);
  // After the destroy, neither the id nor the object still held in `made` counts as an existing
  // curve.
  EXPECT_EQ(Call("animcurve_exists", {made}).m_real, 0);
  EXPECT_TRUE(h.Errors().empty());
  // Destroying an id that is no longer in use is an error.
  Call("animcurve_destroy", {id});
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"animcurve_destroy() - specified curve not valid"});

  AnimCurveRecord loaded[1];
  loaded[0].name = "ide";
  h.ClearErrors();
  // Emptied first so that the loaded curve gets id 0, which the calls below use.
  AnimCurveTable_FreeAll();
  ASSERT_TRUE(AnimCurve_Load(loaded, 1));
  // Curves loaded from records carry m_fromGameData, and the script may not destroy them.
  Call("animcurve_destroy", {Real(0)});
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"animcurve_destroy() - can't delete a curve created in the IDE"});
  EXPECT_TRUE(AnimCurveTable_Exists(0));

  // Both built-ins return new objects that belong to no curve, so only kind and class name are
  // checked.
  RValue channel = Call("animcurve_channel_new", {});
  RValue point = Call("animcurve_point_new", {});
  EXPECT_EQ(channel.m_pObj->m_kind, kObjectKindCurveChannel);
  EXPECT_EQ(point.m_pObj->m_kind, kObjectKindCurvePoint);
  EXPECT_STREQ(point.m_pObj->m_className, "CurvePoint");
}

TEST_F(AnimCurveTest, DestroyedCurveIsCollectedOnceUnreferenced) {
  CAnimCurve* curve = AnimCurveTable_Create();
  // Taken after the creation, so the curve is included in the count.
  int32_t live = GC_ObjectTable_LiveCount();
  AnimCurveTable_Destroy(curve);
  // Destroying only removes the table slot and the root; the object goes away in a collection.
  GC_CollectAll();
  // Tests for fewer rather than exactly one less, since the collection may free other unreferenced
  // objects too.
  EXPECT_LT(GC_ObjectTable_LiveCount(), live);
}

}  // namespace

}  // namespace AnimCurve_test
