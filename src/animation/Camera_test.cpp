// Cameras without a device: matrix defaults and lazy rebuilds, following, the table's slots and
// lifetimes, and the built-ins' messages.
#include "animation/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/BuiltinCallTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "testing/ScriptTestSupport.h"

namespace {

using builtin_test::Arg;

// Messages the error sink has caught, oldest first. The hooks and the sink are lambdas without
// captures, so what they read and write lives in these globals.
std::vector<std::string> g_errors;
struct Target {
  bool alive = false;
  float x = 0, y = 0;
} g_target;
int g_roomW = 0, g_roomH = 0;
int32_t g_viewCams[8];

// Cameras, hooks, the error sink and the default id are global state that outlives a test. SetUp
// therefore puts all of it back to a known start, and TearDown frees the cameras and takes away
// the hooks and the sink.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureBuiltins();
    g_errors.clear();
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
    g_target = {};
    g_roomW = g_roomH = 0;
    // -1 stands for a view without a camera; 0 would not do, as it is a valid id and the first one
    // handed out.
    for (int32_t& c : g_viewCams) c = -1;
    CameraHooks hooks;
    hooks.targetPosition = [](int32_t, float* x, float* y) {
      *x = g_target.x;
      *y = g_target.y;
      // The position is written even for a dead target, so the return value alone tells the camera
      // whether to use it.
      return g_target.alive;
    };
    hooks.roomSize = [](int* w, int* h) {
      *w = g_roomW;
      *h = g_roomH;
      // A width of 0 plays the part of no room, which switches off clamping in the follow tests.
      return g_roomW > 0;
    };
    hooks.roomViewCameras = [](int32_t out[8]) {
      for (int i = 0; i < 8; ++i) out[i] = g_viewCams[i];
      return true;
    };
    Camera_SetHooks(hooks);
    Camera_Manager().FreeAll();
    // One test raises the first dynamic slot to 2. Without this reset, tests run after it would
    // not get the ids from 0 upwards that they expect.
    Camera_Manager().SetFirstDynamicSlot(0);
    g_DefaultCameraId = -1;
  }
  void TearDown() override {
    Camera_Manager().FreeAll();
    Camera_SetHooks({});
    RuntimeError_SetSink(nullptr);
  }
  // A script harness frees the function table when it goes.
  static void EnsureBuiltins() {
    if (Function_FindBuiltin("camera_create") < 0) Camera_RegisterBuiltins();
  }
  // Gives the first result of a built-in. NAN stands for no result: it equals nothing, so an
  // EXPECT_EQ on a call that returned nothing fails instead of matching by chance.
  static double Call1(const char* name, std::vector<Arg> args = {}) {
    std::vector<double> r = builtin_test::Call(name, std::move(args));
    return r.empty() ? NAN : r[0];
  }
  static std::string LastError() { return g_errors.empty() ? "" : g_errors.back(); }
  static int CreateView(double x, double y, double w, double h) {
    return int(Call1("camera_create_view", {x, y, w, h}));
  }
};

TEST_F(CameraTest, CreateViewDefaultsAndMatrices) {
  const int id = CreateView(0, 0, 640, 360);
  EXPECT_EQ(Call1("camera_get_view_speed_x", {id}), -1);
  EXPECT_EQ(Call1("camera_get_view_speed_y", {id}), -1);
  EXPECT_EQ(Call1("camera_get_view_border_x", {id}), 0);
  EXPECT_EQ(Call1("camera_get_view_angle", {id}), 0);
  EXPECT_EQ(Call1("camera_get_view_target", {id}), -1);
  const CCamera* c = Camera_Manager().GetCamera(id);
  ASSERT_TRUE(c);
  const Matrix& p = c->GetProjMatrix();
  // An orthographic projection scales by 2 over the size, so the 640 wide view spans -1 to 1.
  // Depth is 1/32000 with no offset: with the eye at z = -16000, a point at z = 0 lies 16000 away
  // and lands at 0.5, the middle of the range.
  EXPECT_FLOAT_EQ(p.m[0], 2.0f / 640);
  EXPECT_FLOAT_EQ(p.m[5], 2.0f / 360);
  EXPECT_FLOAT_EQ(p.m[10], 1.0f / 32000);
  EXPECT_FLOAT_EQ(p.m[14], 0);
  EXPECT_FLOAT_EQ(p.m[15], 1);
  EXPECT_TRUE(c->Is2D());
  // The eye at (320, 180, -16000): the inverse view's translation.
  Matrix inv = c->GetViewMatrix();
  // The inverse of a view matrix is the camera's own placement in the world, so elements 12 to 14
  // hold the eye: 640 / 2 = 320 and 360 / 2 = 180.
  ASSERT_TRUE(Matrix_Invert(&inv));
  EXPECT_NEAR(inv.m[12], 320, 1e-3);
  EXPECT_NEAR(inv.m[13], 180, 1e-3);
  // Floats near 16000 are about 0.001 apart, so z needs a wider tolerance than x and y.
  EXPECT_NEAR(inv.m[14], -16000, 1e-1);
}

TEST_F(CameraTest, SettersMarkDirtyAndReadsRebuild) {
  const int id = CreateView(0, 0, 640, 360);
  Call1("camera_set_view_pos", {id, 100, 50});
  EXPECT_TRUE(Camera_Manager().GetCamera(id)->IsDirty());
  // The setter leaves the camera dirty, and this read makes it rebuild. The eye moves to 100 + 320
  // = 420 and 50 + 180 = 230, and the dirty flag is down afterwards.
  const std::vector<double> v = builtin_test::Call("camera_get_view_mat", {id});
  ASSERT_EQ(v.size(), 16u);
  Matrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(v[i]);
  ASSERT_TRUE(Matrix_Invert(&m));
  EXPECT_NEAR(m.m[12], 420, 1e-3);
  EXPECT_NEAR(m.m[13], 230, 1e-3);
  EXPECT_FALSE(Camera_Manager().GetCamera(id)->IsDirty());
  const std::vector<double> p = builtin_test::Call("camera_get_proj_mat", {id});
  ASSERT_EQ(p.size(), 16u);
  // The built-in hands out y scale with the opposite sign to the stored matrix, which has +2/360
  // for the same size in the test above. The x scale keeps its sign.
  EXPECT_NEAR(p[5], -2.0 / 360, 1e-7);
  EXPECT_NEAR(p[0], 2.0 / 640, 1e-7);
}

// Checks the horizontal rule on one camera per case. A target beyond a border moves the view just
// far enough: 700.5 + 32 - 640 = 92.5, kept as 92, and on the left 510 - 20 = 490. A speed of -1
// means no limit, while 10 stops the same move at 10.
TEST_F(CameraTest, FollowRule) {
  struct Case {
    const char* what;
    float x, w, border, speed;
    int roomW;
    float tx;
    float want;
  } cases[] = {
      {"right border", 0, 640, 32, -1, 0, 700.5f, 92},
      {"speed limited", 0, 640, 32, 10, 0, 700.5f, 10},
      {"narrow view centres", 0, 64, 32, -1, 0, 300.7f, 268},
      {"clamped to room", 0, 640, 32, -1, 700, 700.5f, 60},
      {"view wider than room", 0, 400, 32, -1, 300, 350, -100},
      {"left border", 500, 200, 20, -1, 0, 510, 490},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_roomW = g_roomH = k.roomW;
    CCamera* c = Camera_Manager().CreateCamera();
    c->m_viewX = k.x;
    c->m_viewWidth = k.w;
    c->m_viewHeight = 100;
    c->m_borderX = k.border;
    c->m_speedX = k.speed;
    c->m_speedY = -1;
    // Any id of 0 or more will do, since the test's hook ignores it and reports g_target.
    c->m_target = 3;
    g_target = {true, k.tx, 0};
    c->Update();
    EXPECT_FLOAT_EQ(c->GetViewX(), k.want);
    EXPECT_FALSE(c->IsDirty());
  }
}

// The target at 900, 900 is far outside the 100 by 100 view, so any working follow would move x.
// First the speeds of 0 from camera_create hold it, then speeds of -1 allow the move but the
// target is dead.
TEST_F(CameraTest, FollowingNeedsATargetAndSpeeds) {
  g_target = {true, 900, 900};
  const int id = int(Call1("camera_create"));
  Call1("camera_set_view_size", {id, 100, 100});
  Call1("camera_set_view_target", {id, 100001});
  Camera_Manager().GetCamera(id)->Update();
  EXPECT_EQ(Call1("camera_get_view_x", {id}), 0) << "speeds 0 keep it still";
  g_target.alive = false;
  Call1("camera_set_view_speed", {id, -1, -1});
  Camera_Manager().GetCamera(id)->Update();
  EXPECT_EQ(Call1("camera_get_view_x", {id}), 0) << "no live target";
}

TEST_F(CameraTest, TargetReadsAsInstanceReference) {
  const int id = int(Call1("camera_create"));
  Call1("camera_set_view_target", {id, 3});
  // The routine is fetched and called directly because the helper returns plain doubles, which
  // would lose the kind of the value. The reference carries its type in the upper 32 bits and the
  // instance id, 3, in the lower.
  const int32_t index = Function_FindBuiltin("camera_get_view_target");
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(index, &n, &f, &count);
  RValue arg, result;
  RValue_SetReal(&arg, id);
  RValue_SetUndefined(&result);
  f(result, nullptr, nullptr, 1, &arg);
  ASSERT_EQ(RValue_GetKind(&result), uint32_t(VALUE_REF));
  EXPECT_EQ(uint32_t(result.m_i64 >> 32), 0x04000001u);
  EXPECT_EQ(int32_t(result.m_i64 & 0xFFFFFFFF), 3);
}

TEST_F(CameraTest, BuiltinMessages) {
  const int a = CreateView(0, 0, 10, 10);
  struct Case {
    const char* name;
    std::vector<Arg> args;
    const char* message;
  } cases[] = {
      {"camera_create", {1}, "camera_create() - doesn't take any arguments"},
      {"camera_create_view", {0, 0, 1}, "camera_create_view() - must have at least 4 arguments"},
      {"camera_destroy", {}, "camera_destroy() - wrong number of arguments"},
      {"camera_set_view_pos", {a, 1}, "camera_set_view_pos() - wrong number of arguments"},
      {"camera_set_proj_mat", {a}, "camera_set_proj_mat() - wrong number of arguments"},
      {"camera_set_view_mat", {a, 5}, "camera_set_view_mat() - array invalid (has it been created properly?)"},
      {"camera_set_view_mat",
       {a, std::vector<double>(15, 0.0)},
       "camera_set_view_mat() - must be 16 entries in array"},
      {"camera_copy_transforms", {a, a}, "camera_copy_transforms() - source and destination cameras are the same"},
      {"camera_copy_transforms", {99, a}, "camera_copy_transforms() - camera to copy to doesn't exist"},
      {"camera_copy_transforms", {a, 99}, "camera_copy_transforms() - camera to copy from doesn't exist"},
      {"camera_set_begin_script", {a, "text"}, "camera_set_begin_script :: invalid script reference"},
  };
  // Held by value, so it keeps the matrix from before the refused writes for the comparison after
  // the loop.
  const Matrix before = Camera_Manager().GetCamera(a)->GetViewMatrix();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Cleared for each case, so a built-in that reports nothing cannot pass on the message of the
    // case before.
    g_errors.clear();
    builtin_test::Call(k.name, k.args);
    EXPECT_EQ(LastError(), k.message);
  }
  EXPECT_EQ(Call1("camera_get_begin_script", {a}), -1) << "a refused script leaves none";
  const Matrix after = Camera_Manager().GetCamera(a)->GetViewMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before.m[i], after.m[i]) << "a refused matrix leaves V";
  g_errors.clear();
  EXPECT_EQ(Call1("camera_get_view_x", {42}), -1) << "a missing camera is quiet";
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(CameraTest, CopyTransformsAndMatrixWrites) {
  const int a = CreateView(10, 20, 300, 200), b = int(Call1("camera_create"));
  Call1("camera_set_view_speed", {a, 4, 5});
  Call1("camera_copy_transforms", {b, a});
  EXPECT_EQ(Call1("camera_get_view_width", {b}), 300);
  EXPECT_EQ(Call1("camera_get_view_speed_y", {b}), 5);
  // Element 11 is 1 and element 15 is 0, so w comes from depth. That is what makes the projection
  // perspective and Is2D false.
  std::vector<double> persp = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
  Call1("camera_set_proj_mat", {b, persp});
  EXPECT_FALSE(Camera_Manager().GetCamera(b)->Is2D());
  // Entry 11 of view times projection is the view's element 10 times the projection's element 11,
  // which gives 1 for a view looking straight along z.
  EXPECT_EQ(Camera_Manager().GetCamera(b)->GetViewProjMatrix().m[11], 1.0f);
}

TEST_F(CameraTest, TableSlotsActiveAndRoomLifetimes) {
  CCameraManager& m = Camera_Manager();
  const int a = int(Call1("camera_create")), b = int(Call1("camera_create")), c = int(Call1("camera_create"));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_GE(m.Capacity(), 3) << "the table grows by doubling";
  m.SetActiveCamera(b);
  EXPECT_EQ(Call1("camera_get_active"), b);
  Call1("camera_destroy", {b});
  EXPECT_EQ(Call1("camera_get_active"), -1);
  m.SetFirstDynamicSlot(2);
  Call1("camera_destroy", {a});
  // Slots 0 and 1 are both empty but lie below 2, and slot 2 still holds c, so the next free one
  // is 3.
  EXPECT_EQ(int(Call1("camera_create")), 3) << "slots below the first dynamic one stay empty";
  EXPECT_EQ(m.GetCamera(a), nullptr);

  Call1("camera_set_default", {c});
  EXPECT_EQ(Call1("camera_get_default"), c);
  Call1("camera_set_default", {77});
  EXPECT_EQ(Call1("camera_get_default"), c) << "a missing camera leaves the default";

  CCamera* clone = m.CloneCamera(c);
  ASSERT_TRUE(clone);
  // The ids are taken now because the clone's pointer is not valid once DestroyRoomCameras has
  // freed it.
  const int32_t cloneId = clone->GetID();
  EXPECT_TRUE(clone->m_roomOwned);
  CCamera* kept = m.CloneCamera(c);
  kept->m_roomPersistent = true;
  const int32_t keptId = kept->GetID();
  // The doomed clone sits in a room view and is owned by the room. The other clone differs in
  // being marked persistent, and c came from camera_create.
  g_viewCams[0] = cloneId;
  m.CreateScriptInstance();
  m.DestroyRoomCameras();
  EXPECT_EQ(m.GetCamera(cloneId), nullptr);
  EXPECT_NE(m.GetCamera(keptId), nullptr);
  EXPECT_NE(m.GetCamera(c), nullptr) << "cameras made by scripts survive";
}

TEST_F(CameraTest, RoomViewDefinitionAndRectCache) {
  const CameraViewDefinition def{32, 16, 320, 240, 8, 8, 4, -1, 5};
  CCamera* c = Camera_Manager().CreateCameraFromRoomView(&def);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_target, 5);
  EXPECT_EQ(c->m_speedX, 4);
  // The matrices are already built when the camera is returned, so the eye can be read at once: x
  // is 32 + 320 / 2 = 192.
  EXPECT_FALSE(c->IsDirty());
  Matrix inv = c->GetViewMatrix();
  ASSERT_TRUE(Matrix_Invert(&inv));
  EXPECT_NEAR(inv.m[12], 192, 1e-3);
  EXPECT_EQ(Camera_Manager().CreateCameraFromRoomView(nullptr), nullptr);

  // The same rectangle twice gives the same matrices from the cache.
  CCamera* d = Camera_GetDefault();
  Camera_SetupForRect(0, 0, 200, 100, 0, d);
  const Matrix first = d->GetProjMatrix();
  // Another rectangle in between gives the camera other matrices, so the comparison below cannot
  // pass merely because nothing changed. The width check then shows that the view's size is set
  // again too.
  Camera_SetupForRect(5, 5, 50, 50, 0, d);
  Camera_SetupForRect(0, 0, 200, 100, 0, d);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first.m[i], d->GetProjMatrix().m[i]);
  EXPECT_EQ(d->GetViewWidth(), 200);
}

// Starts at -7, which is no camera id, so the test can tell the value restored after a script from
// the id set during it.
int32_t g_eventObject = -7;
ZQObjectBase* g_ranWith = nullptr;
int32_t g_eventSeen = 0;
// Notes the self it was given and the event object at the moment of the call, since the latter is
// put back before the test can look at it.
RValue* RecordBegin(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  g_ranWith = reinterpret_cast<ZQObjectBase*>(self);
  g_eventSeen = g_eventObject;
  return result;
}

// A method stored as a begin script runs with the camera manager's script instance as self and
// the camera's id as event_object; clones share it and the camera's end leaves nothing behind.
TEST_F(CameraTest, MethodScriptsRunOnTheScriptInstance) {
  CScriptHarness h;
  ASSERT_TRUE(h.Prepare());
  EnsureBuiltins();
  // The hook lambdas capture nothing; a static can be named inside them, the local h cannot.
  static CScriptHarness* harness = nullptr;
  harness = &h;
  CameraHooks hooks;
  hooks.createScriptInstance = [] { return CameraScriptInstance{harness->GlobalInstance(), harness->Global()}; };
  hooks.roomViewCameras = [](int32_t out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = -1;
    return true;
  };
  hooks.exchangeEventObject = [](int32_t v) {
    const int32_t old = g_eventObject;
    g_eventObject = v;
    return old;
  };
  Camera_SetHooks(hooks);
  Camera_Manager().CreateScriptInstance();
  RValue method{};
  MakeMethodValue(&method, RecordBegin, nullptr);
  const int id = CreateView(0, 0, 64, 64);
  CCamera* c = Camera_Manager().GetCamera(id);
  c->SetBeginScript(method);
  // Drops the test's own hold on the method, so the collection below proves that the camera's
  // proxy alone keeps it.
  RValue_Destroy(&method);
  ASSERT_NE(c->m_pProxy, nullptr);
  GC_CollectAll();  // the proxy keeps the method alive
  g_ranWith = nullptr;
  EXPECT_TRUE(c->RunBeginScript());
  EXPECT_EQ(g_ranWith, h.Global());
  EXPECT_EQ(g_eventSeen, id);
  EXPECT_EQ(g_eventObject, -7) << "event_object comes back";
  EXPECT_FALSE(c->RunEndScript()) << "-1 runs nothing";
  CCamera* clone = Camera_Manager().CloneCamera(id);
  ASSERT_TRUE(clone);
  g_ranWith = nullptr;
  EXPECT_TRUE(clone->RunBeginScript());
  EXPECT_EQ(g_ranWith, h.Global());
  Call1("camera_destroy", {id});
  Call1("camera_destroy", {clone->GetID()});
  GC_CollectAll();
  // Done while the harness still exists: h is destroyed at the end of this body, before TearDown
  // runs.
  Camera_Manager().FreeAll();
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(CameraTest, SavedGameRecordRoundTrips) {
  CScriptHarness h;
  ASSERT_TRUE(h.Prepare());
  EnsureBuiltins();
  CCameraManager& m = Camera_Manager();
  const int a = CreateView(10, 20, 300, 200);
  Call1("camera_set_view_speed", {a, 3, 4});
  Call1("camera_set_view_target", {a, 100005});
  Call1("camera_set_begin_script", {a, 7});
  Call1("camera_create");
  Call1("camera_destroy", {1});  // an empty slot between
  // The new camera takes the slot just freed, so both tests of slot 1, here and after loading,
  // speak of the same id.
  const int c = int(Call1("camera_create"));
  ASSERT_EQ(c, 1);
  RValue method{};
  MakeMethodValue(&method, RecordBegin, nullptr);
  m.GetCamera(c)->SetEndScript(method);
  RValue_Destroy(&method);
  Buffer_Standard buffer(64, 1, 1);
  m.Save(&buffer);
  // A copy, since FreeAll destroys the camera that owns the original.
  const Matrix proj = m.GetCamera(a)->GetProjMatrix();
  m.FreeAll();
  // Saving leaves the position behind the record, so it goes back to the start before reading.
  buffer.Seek(eSeek_Start, 0);
  ASSERT_TRUE(m.Load(&buffer));
  const CCamera* la = m.GetCamera(a);
  ASSERT_TRUE(la);
  EXPECT_EQ(la->GetViewWidth(), 300);
  EXPECT_EQ(la->m_speedY, 4);
  EXPECT_EQ(la->m_target, 100005);
  EXPECT_EQ(la->m_beginScript.m_real, 7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(la->GetProjMatrix().m[i], proj.m[i]);
  ASSERT_TRUE(m.GetCamera(c));
  EXPECT_EQ(RValue_GetKind(&m.GetCamera(c)->m_endScript), uint32_t(VALUE_REAL));
  EXPECT_EQ(m.GetCamera(c)->m_endScript.m_real, -1) << "a method comes back as no script";

  // A record cut short refuses the load and leaves the table as it was.
  Buffer_Standard cut(8, 1, 1);
  RValue r;
  RValue_SetReal(&r, 4);
  // Only two values are written, so Load runs out of data partway. The cameras of the earlier load
  // must still be there, which means the old table may not be dropped before the record has been
  // read.
  cut.Write(6, &r);
  RValue_SetReal(&r, 1);
  cut.Write(6, &r);
  cut.Seek(eSeek_Start, 0);
  EXPECT_FALSE(m.Load(&cut));
  ASSERT_NE(m.GetCamera(a), nullptr);
  EXPECT_EQ(m.GetCamera(a)->GetViewWidth(), 300);
  Buffer_Standard huge(8, 1, 1);
  RValue_SetReal(&r, 1e9);
  huge.Write(6, &r);
  huge.Seek(eSeek_Start, 0);
  EXPECT_FALSE(m.Load(&huge)) << "a hostile capacity is refused";
}

TEST(CameraColours, ComponentMergeAndAlpha) {
  EXPECT_EQ(ColourComponentToByte(-1), 0);
  // Components are clamped to 0..1 and cut off, not rounded: 0.5 * 255 = 127.5 gives 127.
  EXPECT_EQ(ColourComponentToByte(0.5f), 127);
  EXPECT_EQ(ColourComponentToByte(3), 255);
  // Merging rounds up here, unlike the conversion above: halfway between 0 and 255 is 127.5, which
  // becomes 0x80. An amount of 0 gives the first colour unchanged.
  EXPECT_EQ(MergeColour(0x0000FF, 0xFF0000, 0.5f), 0x800080u);
  EXPECT_EQ(MergeColour(0x123456, 0xABCDEF, 0), 0x123456u);
  // The top byte is replaced, not combined: 0xFF gives way to 0x80 and the colour below it stays.
  EXPECT_EQ(MakeColourWithAlpha(0xFF123456, 0x80), 0x80123456u);
}

}  // namespace
