// The ref_create and dbg_* built-ins called through the function table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/overlay/DebugOverlay.h"
#include "library/MiscBuiltins.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

// Static so that the error sink, a lambda without captures, can reach it, and created on first
// use.
std::vector<std::string>& Errors() {
  static std::vector<std::string> e;
  return e;
}

class DebugBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The function table outlives a single test, so registration is skipped when an earlier test
    // has done it.
    if (Function_FindBuiltin("ref_create") < 0) Builtins_Register_Debug();
    Errors().clear();
    RuntimeError_SetSink([](const char* t) { Errors().emplace_back(t); });
    // Views and flags are global to the process; clearing them before and after each test keeps
    // the exact counts and flag values checked below independent of test order.
    DebugOverlay_ClearViews();
    DebugOverlay_State().flags = 0;
  }
  void TearDown() override {
    RuntimeError_SetSink(nullptr);
    DebugOverlay_ClearViews();
    DebugOverlay_State().flags = 0;
  }
  // Calls a built-in; the result is released by the caller's holder.
  static void Call(const char* name, RValue* result, std::vector<RValue> args) {
    const int32_t i = Function_FindBuiltin(name);
    // ASSERT_GE leaves only this helper, not the calling test, so the result is then untouched and
    // the test goes on.
    ASSERT_GE(i, 0) << name;
    RValue_SetUndefined(result);
    // Self and other are null here, so targets -1 and -2 would name nothing.
    Function_Entry(i)->function(*result, nullptr, nullptr, int(args.size()), args.data());
    // The arguments are destroyed here, so strings made by Str need no clean-up in the tests.
    for (RValue& a : args) RValue_Destroy(&a);
  }
  static RValue Str(const char* s) {
    RValue v;
    RValue_SetString(&v, s);
    return v;
  }
  static RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
  }
  // Fills the value by hand around an object the test keeps; the tests free that object themselves
  // with GC_FreeObject.
  static RValue Obj(ZQObjectBase* o) {
    RValue v;
    v.m_pObj = o;
    v.m_flags = 0;
    v.m_kind = VALUE_OBJECT;
    return v;
  }
};

// Follows a reference from creation to use: the member is set to 5 first, so the text read back
// through the reference's index shows that it reaches the struct's variable.
TEST_F(DebugBuiltinsTest, RefCreateNamesAMemberAndItsElements) {
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  const int32_t id = Code_Variable_FindAlloc("debug_builtin_hp");
  RValue v = Real(5);
  SetInstanceVariable(s, id, kDebugRefNoIndex, &v);
  RValueHolder ref;
  Call("ref_create", ref.Get(), {Obj(s), Str("debug_builtin_hp")});
  ASSERT_EQ(RValue_GetKind(ref.Get()), uint32_t(VALUE_REF));
  EXPECT_EQ(uint32_t(ref.Get()->m_bits >> 32), kRefDebugView);
  const int32_t index = int32_t(uint32_t(ref.Get()->m_bits));
  EXPECT_EQ(DebugRef_Text(index), "5");
  // An element of it, labelled like it.
  RValueHolder element;
  RValue base = *ref.Get();
  Call("ref_create", element.Get(), {base, Real(3)});
  ASSERT_EQ(RValue_GetKind(element.Get()), uint32_t(VALUE_REF));
  EXPECT_STREQ(DebugRef_Name(int32_t(uint32_t(element.Get()->m_bits))), "debug_builtin_hp");
  // An id that names no instance.
  RValueHolder none;
  Call("ref_create", none.Get(), {Real(123456), Str("debug_builtin_hp")});
  // F_RefCreate returns before writing a result, so the undefined value set by Call remains, along
  // with exactly one reported error.
  EXPECT_EQ(RValue_GetKind(none.Get()), uint32_t(VALUE_UNDEFINED));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Unable to create a ref"), std::string::npos) << Errors()[0];
  GC_FreeObject(s);
}

// Starts with no views at all, so the first dbg_section has to bring a view into being, which the
// count of 1 confirms. The member behind the reference is never given a value; the controls are
// still added.
TEST_F(DebugBuiltinsTest, SectionsAndControlsWithoutAViewMakeTheDefaultOnes) {
  ZQObjectBase* s = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValueHolder ref, section, none;
  Call("ref_create", ref.Get(), {Obj(s), Str("debug_builtin_flag")});
  Call("dbg_section", section.Get(), {Str("A")});
  EXPECT_EQ(RValue_GetKind(section.Get()), uint32_t(VALUE_PTR));
  EXPECT_EQ(DebugOverlay_ViewCount(), 1);
  EXPECT_EQ(DebugOverlay_State().flags, 0x40000100u);
  RValue r = *ref.Get();
  Call("dbg_checkbox", none.Get(), {r});
  Call("dbg_slider", none.Get(), {r, Real(0), Real(10), Str("speed")});
  Call("dbg_drop_down", none.Get(), {r, Str("a,b:5,c")});
  Call("dbg_text", none.Get(), {Str("fixed")});
  Call("dbg_text", none.Get(), {Str("")});  // nothing for an empty value
  // The four are the checkbox, slider, drop-down and fixed text; the empty text added none.
  EXPECT_EQ(DebugOverlay_LastSectionControlCount(), 4);
  RValueHolder view;
  Call("dbg_view", view.Get(), {Str("V"), Real(1)});
  // The default view is still there, so the named one makes two, and deleting it by its pointer
  // leaves one.
  EXPECT_EQ(DebugOverlay_ViewCount(), 2);
  RValue vp = *view.Get();
  Call("dbg_view_delete", none.Get(), {vp});
  EXPECT_EQ(DebugOverlay_ViewCount(), 1);
  Call("dbg_view_delete", none.Get(), {Real(3)});  // not a pointer: ignored
  EXPECT_EQ(DebugOverlay_ViewCount(), 1);
  GC_FreeObject(s);
}

}  // namespace
