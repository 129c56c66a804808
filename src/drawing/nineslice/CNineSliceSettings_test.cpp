// Nine-slice settings as script structs: property reads and checked writes, and the built-ins
// that create, read, attach and remove a sprite's settings (with the sprite keeping them alive).
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteRuntimeTestSupport.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/RuntimeHooks.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Exercises the nine-slice built-ins and the prototype's property accessors from C++, comparing
// values, console text and reported errors. The fixture's sinks append to these two logs, so a
// test sees what was printed or reported since its SetUp. Settings come from Call, are read and
// written through Get and Set, and have their lifetime watched through IsRoot. Tests mostly
// compare whole logs, so an extra message fails them just as a missing one does.
std::string g_console;
// One entry per report, which lets tests check count and order; g_console joins its text instead,
// newlines included.
std::vector<std::string> g_errors;

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
// Wraps a raw pointer by setting the fields by hand; nothing here makes the object a collector
// root.
RValue Obj(ZQObjectBase* o) {
  RValue v;
  RValue_SetUndefined(&v);
  v.m_pObj = o;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  return v;
}

class NineSliceStructs : public ::testing::Test {
 protected:
  // Both logs are emptied before the sinks go in. The sinks are lambdas without captures, so they
  // can only reach the logs as globals.
  void SetUp() override {
    RegisterSpriteRuntimeOnce();
    g_console.clear();
    g_errors.clear();
    Runtime_SetDiagnosticOutput([](const char* t) { g_console += t; });
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
  }
  // Sprites are reset while the sinks are still installed, so output from that step still lands in
  // the logs.
  void TearDown() override {
    Sprite_Reset();
    Runtime_SetDiagnosticOutput(nullptr);
    RuntimeError_SetSink(nullptr);
  }

  static RValue Call(const char* name, std::vector<RValue> args) { return CallSpriteBuiltin(name, std::move(args)); }
  static CNineSliceData* Create() {
    RValue made = Call("sprite_nineslice_create", {});
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a wrong kind is
    // recorded and the cast still runs.
    EXPECT_EQ(RValue_GetKind(&made), VALUE_OBJECT);
    return static_cast<CNineSliceData*>(made.m_pObj);
  }
  // Property access through the class prototype's property objects, as compiled code does.
  static ScriptFunction Accessor(ZQObjectBase* o, const char* name, int which) {
    // The prototype's slot holds a property object whose own slot 1 is the getter and slot 2 the
    // setter. An unknown name fails the expectation and gives null, after which Get returns
    // undefined and Set does nothing.
    RValue* slot = o->m_pPrototype ? o->m_pPrototype->FindSlotByName(name) : nullptr;
    EXPECT_TRUE(slot && slot->m_kind == VALUE_OBJECT) << name;
    return slot ? reinterpret_cast<ScriptFunction>(slot->m_pObj->m_pSlots[which].m_ptr) : nullptr;
  }
  // The default index INT32_MIN means access without an index, the same value as kPlainAccess in
  // the property code; any other number, 0 included, counts as an index.
  static RValue Get(ZQObjectBase* o, const char* name, int64_t index = INT32_MIN) {
    RValue result;
    RValue_SetUndefined(&result);
    if (ScriptFunction g = Accessor(o, name, 1)) PropertyObject_Call(g, o, index, nullptr, &result);
    return result;
  }
  static void Set(ZQObjectBase* o, const char* name, RValue value, int64_t index = INT32_MIN) {
    RValue scratch;
    RValue_SetUndefined(&scratch);
    if (ScriptFunction s = Accessor(o, name, 2)) PropertyObject_Call(s, o, index, &value, &scratch);
  }
  // Reads m_real directly, so it suits arrays of reals only. A value that is no array gives an
  // empty list, which cannot match an expected list of modes.
  static std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    if (RValue_GetKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.m_pArray->m_length; ++i) out.push_back(v.m_pArray->m_pElements[i].m_real);
    return out;
  }
  static RValue Array(const std::vector<double>& reals) {
    RefArray* a = RefArray_Create();
    // The spare element keeps the request above zero bytes for an empty list; m_length leaves it
    // out.
    a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * (reals.size() + 1), __FILE__, __LINE__, true));
    for (size_t i = 0; i < reals.size(); ++i) RValue_SetReal(&a->m_pElements[i], reals[i]);
    a->m_length = int32_t(reals.size());
    RValue v;
    v.m_pArray = a;
    v.m_flags = 0;
    v.m_kind = VALUE_ARRAY;
    return v;
  }
  // Root membership shows whether a sprite still holds the settings; a missing root container
  // counts as not held.
  static bool IsRoot(ZQObjectBase* o) {
    GCObjectContainer* roots = GC_GetRootContainer();
    return roots && roots->m_pSet->Find(o) != nullptr;
  }
};

TEST_F(NineSliceStructs, NewObjectsAreEmptyNamedAndOfTheirKind) {
  CNineSliceData* ns = Create();
  EXPECT_EQ(ns->m_kind, kObjectKindNineSlice);
  EXPECT_STREQ(ns->m_className, "NineSlice");
  EXPECT_STREQ(ns->m_pPrototype->m_className, "NineSlicePrototype");
  for (const char* name : {"left", "top", "right", "bottom", "enabled"}) EXPECT_EQ(Get(ns, name).m_real, 0) << name;
  EXPECT_EQ(Reals(Get(ns, "tilemode")), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(ns->changed);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(NineSliceStructs, WritesSetTheChangedFlagExceptEnabled) {
  CNineSliceData* ns = Create();
  // New settings start with the flag raised, so it has to be cleared before a write can prove
  // anything.
  ns->changed = false;
  Set(ns, "enabled", Real(1));
  EXPECT_TRUE(ns->enabled);
  EXPECT_EQ(Get(ns, "enabled").m_real, 1);
  EXPECT_FALSE(ns->changed);
  const char* names[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i) {
    ns->changed = false;
    // The values are 3.7, 4.7, 5.7 and 6.7, stored as 3, 4, 5 and 6: the fraction is dropped,
    // where rounding would give 4 for the first.
    Set(ns, names[i], Real(3.7 + i));
    EXPECT_TRUE(ns->changed) << names[i];
    EXPECT_EQ(Get(ns, names[i]).m_real, 3 + i) << names[i];
  }
  EXPECT_EQ(ns->left, 3);
  EXPECT_EQ(ns->bottom, 6);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(NineSliceStructs, IndexedAccessIsCheckedPerProperty) {
  CNineSliceData* ns = Create();
  // Index 0 is refused as well, since a single-valued property takes no index at all; left keeps
  // its 0.
  Set(ns, "left", Real(4), 0);
  Get(ns, "enabled", 1);
  EXPECT_EQ(ns->left, 0);
  // One mode written by index is stored as given, without cleaning or message.
  ns->changed = false;
  Set(ns, "tilemode", Real(9), 2);
  EXPECT_EQ(ns->tileModes[2], 9);
  EXPECT_TRUE(ns->changed);
  EXPECT_EQ(Get(ns, "tilemode", 2).m_real, 9);
  Get(ns, "tilemode", 5);
  // As an unsigned number -1 is far above 4, so one comparison rejects it, while the message still
  // prints it signed.
  Get(ns, "tilemode", -1);
  Set(ns, "tilemode", Real(1), 7);
  EXPECT_EQ(g_errors, (std::vector<std::string>{"trying to index a property which is not an array",
                                                "trying to index a property which is not an array",
                                                "trying to access index 5 from an array with 5 elements",
                                                "trying to access index -1 from an array with 5 elements",
                                                "trying to access index 7 from an array with 5 elements"}));
  EXPECT_TRUE(g_console.empty());
}

TEST_F(NineSliceStructs, WholeTileModeWritesAreCleaned) {
  CNineSliceData* ns = Create();
  // Six elements are given: 7 and -1 become 0 with a console line each, and the sixth, 3, is
  // ignored because only five are read.
  Set(ns, "tilemode", Array({0, 1, 2, 7, -1, 3}));
  EXPECT_EQ(Reals(Get(ns, "tilemode")), (std::vector<double>{0, 1, 2, 0, 0}));
  EXPECT_EQ(g_console,
            "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n"
            "Invalid mode (-1) passed to tilemode property in nineslice, defaulting to stretch mode\n");
  // Two elements are too few, so the write is reported before any mode is stored; mode 0 therefore
  // stays 0 and not 4.
  Set(ns, "tilemode", Array({4, 4}));
  // A value that is no array is ignored silently, which is why only one error is expected below.
  Set(ns, "tilemode", Real(3));
  EXPECT_EQ(g_errors, std::vector<std::string>{"Array passed to tilemode property is too small - should have 5 elements"});
  EXPECT_EQ(ns->tileModes[0], 0);
}

TEST_F(NineSliceStructs, SpritesGetCreateAndDropTheirSettings) {
  const int32_t a = Sprite_New(), b = Sprite_New();
  RValue first = Call("sprite_get_nineslice", {Real(a)});
  ASSERT_EQ(RValue_GetKind(&first), VALUE_OBJECT);
  auto* ns = static_cast<CNineSliceData*>(first.m_pObj);
  EXPECT_EQ(Sprite_Get(a)->m_nineSlice, ns);
  EXPECT_FALSE(ns->enabled);
  // The first read created and attached the object, so a second read must give the same pointer.
  EXPECT_EQ(Call("sprite_get_nineslice", {Real(a)}).m_pObj, ns);
  EXPECT_TRUE(IsRoot(ns));

  // Shared by two sprites, it stays alive until neither holds it.
  Call("sprite_set_nineslice", {Real(b), Obj(ns)});
  EXPECT_EQ(Sprite_Get(b)->m_nineSlice, ns);
  // The -1 passed in detaches the settings; the -1 returned is the preset result, which a
  // successful set leaves in place.
  EXPECT_EQ(Call("sprite_set_nineslice", {Real(a), Real(-1)}).m_real, -1);
  EXPECT_EQ(Sprite_Get(a)->m_nineSlice, nullptr);
  EXPECT_TRUE(IsRoot(ns));
  Sprite_Delete(b);
  EXPECT_FALSE(IsRoot(ns));

  // 5 is a number but not -1, so it neither attaches nor detaches and only prints the console
  // line.
  Call("sprite_set_nineslice", {Real(a), Real(5)});
  EXPECT_EQ(Sprite_Get(a)->m_nineSlice, nullptr);
  EXPECT_EQ(g_console,
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(NineSliceStructs, BadCallsReportAndKeepTheirPreset) {
  EXPECT_EQ(Call("sprite_get_nineslice", {Real(42)}).m_real, -1);
  EXPECT_EQ(Call("sprite_set_nineslice", {Real(42), Real(-1)}).m_real, -1);
  EXPECT_EQ(g_console, "Sprite id 42 not found\nSprite id 42 not found\n");
  // The argument count is checked before the sprite is looked up, so these two calls add errors
  // but no further console lines.
  EXPECT_EQ(Call("sprite_get_nineslice", {}).m_real, -1);
  EXPECT_EQ(Call("sprite_set_nineslice", {Real(0)}).m_real, -1);
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"Invalid number of arguments to sprite_get_nineslice() - should be 1 argument",
                                      "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments"}));
}

}  // namespace
