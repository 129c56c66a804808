/*
 * Runs the language built-ins the way compiled script code would: each one is looked up by name in
 * the function table and its native function is called directly with script values. The fixture
 * refills the table before a test and gathers reported errors in a list, so tests can check
 * results, error text and thrown exceptions alike. Script constructors are played by plain C++
 * functions, which receive the struct being built as self and pass what they saw back through
 * globals. Much of the state is process-wide (error sink, host, pending exception, collector), so
 * a test that changes some of it relies on the fixture's teardown or on its own last lines to put
 * it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/CallStack.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptException.h"

namespace {
// Lives at namespace scope because the sink lambda captures nothing. Errors gather here in the
// order they are reported, and tests compare the whole list, so an unexpected extra message fails
// them too.
std::vector<std::string> g_errors;

class LanguageBuiltinsTest : public ::testing::Test {
 protected:
  // The table is emptied before registering, so a test starts from the language functions alone,
  // whatever an earlier test registered.
  void SetUp() override {
    g_errors.clear();
    RuntimeError_SetSink([](const char* text) { g_errors.emplace_back(text); });
    Function_FreeTable();
    RegisterLanguageFunctions();
  }
  // Undoes what a test may have left behind: a pending or unwinding exception, a host with an
  // instance lookup, a running collector. The sink goes first, so nothing the later steps report
  // ends up in the list.
  void TearDown() override {
    RuntimeError_SetSink(nullptr);
    Exception_Reset();
    Function_FreeTable();
    Language_SetHost(LanguageHost());
    GC_Shutdown();
  }
  // Returns void because ASSERT_GE needs that; an unknown name therefore ends only this call, and
  // the test goes on. The result is set to undefined first, so a built-in that writes nothing
  // leaves undefined. The other instance is null in every call, and self is null unless a test
  // passes one.
  static void Call(const char* name, RValue* result, int argc, RValue* args, CInstance* self = nullptr) {
    const int32_t index = Function_FindBuiltin(name);
    ASSERT_GE(index, 0) << name;
    RValue_SetUndefined(result);
    Function_Entry(index)->function(*result, self, nullptr, argc, args);
  }
  static RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
  }
  // Wraps the pointer without touching the object. A null pointer is allowed and gives an object
  // value that points at nothing, which differs from a value of kind VALUE_NULL.
  static RValue Object(ZQObjectBase* o) {
    RValue v;
    v.m_kind = VALUE_OBJECT;
    v.m_flags = 0;
    v.m_pObj = o;
    return v;
  }
};

TEST_F(LanguageBuiltinsTest, TypeofNamesEveryKind) {
  RValueHolder text;
  RValue_ConstructString(text.Get(), "s");
  RValueHolder array;
  Call("@@NewKFLArray@@", array.Get(), 0, nullptr);
  auto* method = new CScriptRef();
  ZQObjectBase* plain = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue unset, undef, nul, boolean, i64;
  RValue_SetUnset(&unset);
  RValue_SetUndefined(&undef);
  // These three are written field by field with a zero payload; only the kind matters to typeof.
  nul = {{0}, 0, VALUE_NULL};
  boolean = {{0}, 0, VALUE_BOOL};
  i64 = {{0}, 0, VALUE_INT64};
  // Several kinds share a name: unset reads as "undefined", while null and an object value with a
  // null pointer both read as "object". A function is an object value too, and is told apart by
  // the object it points at. An array gets "[[unknown]]".
  const std::pair<RValue, const char*> cases[] = {
      {Real(1), "number"},        {i64, "number"},       {*text.Get(), "string"},        {undef, "undefined"},
      {unset, "undefined"},       {Object(method), "function"}, {Object(plain), "object"}, {Object(nullptr), "object"},
      {nul, "object"},            {boolean, "boolean"},  {*array.Get(), "[[unknown]]"},
  };
  for (const auto& [value, name] : cases) {
    // The table is const and Call takes a writable argument array, so each value is copied first.
    RValue arg = value;
    RValueHolder result;
    Call("@@typeof@@", result.Get(), 1, &arg);
    EXPECT_STREQ(result->m_pString->Text(), name);
  }
}

TEST_F(LanguageBuiltinsTest, ArrayLiteralKeepsSourceOrder) {
  RValue args[] = {Real(1), Real(2), Real(3)};
  RValueHolder result;
  Call("@@NewKFLArray@@", result.Get(), 3, args);
  ASSERT_EQ(RValue_GetKind(result.Get()), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(result->m_pArray->Length(), 3);
  // Element i was passed as i + 1, so At(0) must be 1 and At(2) must be 3; a reversed literal
  // would give 3 at index 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(result->m_pArray->At(i)->m_real, i + 1);
}

TEST_F(LanguageBuiltinsTest, ObjectLiteralAndSelfOtherGlobal) {
  RValueHolder name;
  RValue_ConstructString(name.Get(), "hp");
  // An object literal arrives as a flat list of name and value pairs, here "hp" followed by 5.
  RValue args[] = {*name.Get(), Real(5)};
  RValueHolder result;
  Call("@@NewObject@@", result.Get(), 2, args);
  const RValue* hp = result->m_pObj->FindSlotByName("hp");
  ASSERT_NE(hp, nullptr);
  EXPECT_EQ(hp->m_real, 5);
  EXPECT_EQ(hp->m_flags, 7u);

  // The struct just made serves as self below. Call expects a CInstance pointer, hence the casts,
  // and the results are compared by address.
  ZQObjectBase* self = result->m_pObj;
  RValueHolder got;
  Call("@@This@@", got.Get(), 0, nullptr, reinterpret_cast<CInstance*>(self));
  EXPECT_EQ(got->m_pObj, self);
  // Target -1 means self, so the lookup needs no host to answer it.
  RValue minusOne = Real(-1);
  Call("@@GetInstance@@", got.Get(), 1, &minusOne, reinterpret_cast<CInstance*>(self));
  EXPECT_EQ(got->m_pObj, self);
  // This test sets no host, so the id finds nothing. The answer is a value of kind VALUE_NULL,
  // unlike @@NullObject@@ below, which gives an object value holding a null pointer.
  RValue missing = Real(100001);
  Call("@@GetInstance@@", got.Get(), 1, &missing);
  EXPECT_EQ(RValue_GetKind(got.Get()), static_cast<uint32_t>(VALUE_NULL));
  Call("@@NullObject@@", got.Get(), 0, nullptr);
  EXPECT_EQ(RValue_GetKind(got.Get()), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(got->m_pObj, nullptr);
}

// The by-target built-ins (variable_instance_get and _set, method) find an instance by its id
// through the resolver the language functions install; without it they found nothing in a game.
ZQObjectBase* g_instance100001 = nullptr;
TEST_F(LanguageBuiltinsTest, NumericTargetsResolveToTheirInstance) {
  RValueHolder made;
  Call("@@NewObject@@", made.Get(), 0, nullptr);
  g_instance100001 = made->m_pObj;
  LanguageHost host;
  // The lambda captures nothing, so the struct reaches it through the global. It knows one id
  // only, which makes 100002 and -4 come back null.
  host.findInstance = [](int32_t target) { return target == 100001 ? g_instance100001 : nullptr; };
  Language_SetHost(host);
  EXPECT_EQ(Target_FirstObject(nullptr, nullptr, 100001), g_instance100001);
  EXPECT_EQ(Target_FirstObject(nullptr, nullptr, 100002), nullptr);
  // The target is 4295067297, whose low 32 bits are 100001 again. Narrowing it before a range
  // check would find the instance by mistake.
  EXPECT_EQ(Target_FirstObject(nullptr, nullptr, 100001 + (int64_t{1} << 32)), nullptr);  // past int32
  EXPECT_EQ(Target_FirstObject(nullptr, nullptr, -4), nullptr);
}

// A compiled constructor: sets member "x" of self from its argument.
RValue* CtorPoint(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  auto* s = reinterpret_cast<ZQObjectBase*>(self);
  // The member may not exist yet on a fresh struct; the slot returned here is what creates it, and
  // the tests later find it by name.
  RValue* slot = s->GetSlotById(ZQObject_MemberId("x", true));
  // Without an argument x becomes -1, so a lost argument shows up as a wrong value and not as a
  // crash.
  RValue_SetReal(slot, argc > 0 ? args[0]->m_real : -1);
  return result;
}

TEST_F(LanguageBuiltinsTest, NewBuildsThroughAConstructorAndInstanceofFindsIt) {
  ZQObjectBase* statics = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetClassName(statics, "Point");
  auto* ctor = new CScriptRef();
  ctor->m_pFunction = CtorPoint;
  ctor->m_flags |= kObjConstructor;
  ctor->m_pConstructPrototype = statics;
  ctor->m_pHasInstance = FunctionObject_HasInstance;
  // The first value is the function to construct with and the rest are handed on, so CtorPoint
  // sees argc 1 and args[0] equal to 4.
  RValue args[] = {Object(ctor), Real(4)};
  for (const char* builtin : {"@@NewKFLObject@@", "@@new@@"}) {
    RValueHolder made;
    Call(builtin, made.Get(), 2, args);
    ASSERT_EQ(RValue_GetKind(made.Get()), static_cast<uint32_t>(VALUE_OBJECT)) << builtin;
    ZQObjectBase* s = made->m_pObj;
    // The new struct is linked to the function's construct prototype and takes its class name from
    // there. That link is also what instanceof looks for below.
    EXPECT_EQ(s->m_pPrototype, statics);
    EXPECT_STREQ(s->m_className, "Point");
    ASSERT_NE(s->FindSlotByName("x"), nullptr);
    EXPECT_EQ(s->FindSlotByName("x")->m_real, 4);

    // The function comes first and the tested value second, the reverse of how the expression
    // reads in script.
    RValue pair[] = {Object(ctor), *made.Get()};
    RValueHolder is;
    Call("@@instanceof@@", is.Get(), 2, pair);
    EXPECT_EQ(RValue_GetKind(is.Get()), static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(is->m_real, 1.0);
  }
  EXPECT_TRUE(g_errors.empty());
  // A plain struct with no link to the statics: the answer is false, with the same function that
  // just said true.
  RValue other = Object(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  RValue pair[] = {Object(ctor), other};
  RValueHolder is;
  Call("@@instanceof@@", is.Get(), 2, pair);
  EXPECT_EQ(is->m_real, 0.0);
}

// A compiled constructor that gives self the number of members its argument says.
RValue* CtorMembers(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  auto* s = reinterpret_cast<ZQObjectBase*>(self);
  const int n = argc > 0 ? int(args[0]->m_real) : 0;
  for (int i = 0; i < n; ++i) RValue_SetReal(s->GetSlotById(ZQObject_MemberId(("m" + std::to_string(i)).c_str(), true)), i);
  return result;
}

TEST_F(LanguageBuiltinsTest, AConstructorsStructsHoldTheirMembersWhateverTheLastOneHeld) {
  auto* ctor = new CScriptRef();
  ctor->m_pFunction = CtorMembers;
  ctor->m_flags |= kObjConstructor;
  // The function is held only by this local pointer, so it is rooted for the whole loop and
  // released after it.
  GC_AddRoot(ctor);
  // Its structs' maps are made for as many members as the last one ended with: a struct with
  // fewer or more than that must hold exactly its own.
  for (int n : {12, 12, 3, 30, 0, 9}) {
    // The counts cover each change from one struct to the next: 12 then 12 is equal, 12 then 3 is
    // fewer, 3 then 30 is more, 30 then 0 is none at all, and 0 then 9 starts again from nothing.
    RValue args[] = {Object(ctor), Real(n)};
    RValueHolder made;
    Call("@@NewKFLObject@@", made.Get(), 2, args);
    ASSERT_EQ(RValue_GetKind(made.Get()), static_cast<uint32_t>(VALUE_OBJECT)) << n;
    ZQObjectBase* s = made->m_pObj;
    // A struct without members may have no map at all, so a null map counts as 0.
    EXPECT_EQ(s->m_pMembers ? s->m_pMembers->Count() : 0, n) << n;
    for (int i = 0; i < n; ++i) {
      const RValue* m = s->FindSlotByName(("m" + std::to_string(i)).c_str());
      ASSERT_NE(m, nullptr) << n << " " << i;
      EXPECT_EQ(m->m_real, i) << n;
    }
    // Looks one past the last member. With n = 3 after 12, finding "m3" would mean something of
    // the earlier struct had come through.
    EXPECT_EQ(s->FindSlotByName(("m" + std::to_string(n)).c_str()), nullptr) << n;
    // Both rounds of 12 are checked: the first map had no earlier count to go by and the second
    // did, yet both must end at 32.
    if (n == 12) {
      EXPECT_EQ(s->m_pMembers->Size(), 32) << "made at its size, as the map grows to it";
    }
  }
  GC_RemoveRoot(ctor);
  EXPECT_TRUE(g_errors.empty());
}

// A compiled constructor that records the self it ran with and its function's bound self
// at that moment (the function value is the first argument).
ZQObjectBase* g_ranWith = nullptr;
// Stays null when the function's bound self is not an object at the time of the call.
ZQObjectBase* g_boundDuring = nullptr;
RValue* CtorRecording(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  g_ranWith = reinterpret_cast<ZQObjectBase*>(self);
  // The cast trusts the test to pass the function itself as the first constructor argument.
  const auto* ctor = argc > 0 ? static_cast<CScriptRef*>(args[0]->m_pObj) : nullptr;
  g_boundDuring = ctor && RValue_GetKind(&ctor->m_boundSelf) == VALUE_OBJECT ? ctor->m_boundSelf.m_pObj : nullptr;
  return result;
}

TEST_F(LanguageBuiltinsTest, NewRunsOnTheNewStructAndLeavesTheFunctionBoundAsItWas) {
  ZQObjectBase* elsewhere = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  struct Case {
    const char* what;
    ZQObjectBase* bound;  // null: unbound
  };
  for (const Case& c : {Case{"unbound", nullptr}, Case{"bound elsewhere", elsewhere}}) {
    auto* ctor = new CScriptRef();
    ctor->m_pFunction = CtorRecording;
    ctor->m_flags |= kObjConstructor;
    if (c.bound) ctor->m_boundSelf = Object(c.bound);
    // The function is given twice: once as what to construct, and once as the argument the
    // constructor receives, so that it can look at its own binding while it runs.
    RValue args[] = {Object(ctor), Object(ctor)};
    // The second round starts from whatever the first one restored, so a binding that was put back
    // only in part would show here.
    for (int round = 0; round < 2; ++round) {
      RValueHolder made;
      Call("@@NewKFLObject@@", made.Get(), 2, args);
      EXPECT_EQ(g_ranWith, made->m_pObj) << c.what;
      EXPECT_EQ(g_boundDuring, made->m_pObj) << c.what;
      if (c.bound) {
        ASSERT_EQ(RValue_GetKind(&ctor->m_boundSelf), static_cast<uint32_t>(VALUE_OBJECT)) << c.what;
        EXPECT_EQ(ctor->m_boundSelf.m_pObj, c.bound) << c.what;
      } else {
        // Unbound has to come back as unset. A bound self left pointing at the finished struct
        // would keep later calls running on it.
        EXPECT_EQ(RValue_GetKind(&ctor->m_boundSelf), static_cast<uint32_t>(VALUE_UNSET)) << c.what;
      }
    }
  }
  EXPECT_TRUE(g_errors.empty());
}

// A compiled constructor that gives its struct a member and a child struct, then runs the
// collection g_collectDuring names while the struct is held by nothing but the function.
int g_collectDuring = -1;
RValue* CtorCollecting(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  auto* made = reinterpret_cast<ZQObjectBase*>(self);
  // Names the struct as owner while values are stored into its slots below, and lasts until the
  // constructor returns.
  GCOwnerScope owner(made);
  RValue four;
  RValue_SetReal(&four, 4);
  RValue_Assign(made->GetOrCreateSlotRef(ZQObject_MemberId("x", true)), &four);
  RValue child;
  // The child is referenced by nothing but the struct's slot, so it lives only if the collection
  // reaches the struct and goes on through it.
  child.m_pObj = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  child.m_flags = 0;
  child.m_kind = VALUE_OBJECT;
  RValue_Assign(made->GetOrCreateSlotRef(ZQObject_MemberId("child", true)), &child);
  GC_FrameCollect(g_collectDuring);
  // The collection must be finished before the constructor returns; otherwise the checks in the
  // test could run ahead of it and pass too early.
  GC_WaitForThread();
  return result;
}

TEST_F(LanguageBuiltinsTest, StructUnderConstructionSurvivesACollectionItsConstructorRuns) {
  GC_Init();
  GC_SetThreadedFreeing(false);
  // Puts the global struct in generation 4, so it is old before any case starts.
  GC_SetNewObjectGeneration(4);
  ZQObjectBase* global = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GC_InitRoots(global);
  GC_SetTargetFrameTime(100);
  struct Case {
    const char* what;
    int functionGeneration;  // where the constructor's function lives
    int collected;           // the generations the collection takes, 0 to this
  };
  for (const Case& c : {Case{"young collection, old function", 2, 0}, Case{"young collection, young function", 0, 0},
                        Case{"middle collection, old function", 3, 1}, Case{"full collection", 2, 4}}) {
    // Only the function is allocated in the case's generation. The setting goes back to 0 right
    // after, so the struct and its child are born young, in reach of even the smallest collection.
    GC_SetNewObjectGeneration(c.functionGeneration);
    auto* ctor = new CScriptRef();
    ctor->m_pFunction = CtorCollecting;
    ctor->m_flags |= kObjConstructor;
    GC_SetNewObjectGeneration(0);
    const RValue function = Object(ctor);
    // The global struct keeps the function alive; each case replaces the one before it under the
    // same member name.
    RValue_Assign(global->GetOrCreateSlotRef(ZQObject_MemberId("ctor", true)), &function);
    GC_FrameCollect(4);  // settled: the function is in its generation, nothing queued
    g_collectDuring = c.collected;
    RValue args[] = {Object(ctor)};
    RValueHolder made;
    Call("@@NewKFLObject@@", made.Get(), 1, args);
    ASSERT_EQ(RValue_GetKind(made.Get()), static_cast<uint32_t>(VALUE_OBJECT)) << c.what;
    ZQObjectBase* s = made->m_pObj;
    // Looks the struct up again by its table index. Getting the same pointer back shows that the
    // entry was not given up during the collection.
    EXPECT_EQ(GC_ObjectTable_Get(s->m_tableIndex), s) << c.what;
    const RValue* x = s->FindSlotByName("x");
    ASSERT_NE(x, nullptr) << c.what;
    EXPECT_EQ(x->m_real, 4) << c.what;
    const RValue* child = s->FindSlotByName("child");
    ASSERT_NE(child, nullptr) << c.what;
    ASSERT_EQ(RValue_GetKind(child), static_cast<uint32_t>(VALUE_OBJECT)) << c.what;
    // The child is checked separately, since a collector could keep the struct and still drop what
    // it refers to.
    EXPECT_EQ(GC_ObjectTable_Get(child->m_pObj->m_tableIndex), child->m_pObj) << c.what;
    // Kept from here as the game keeps what it makes: in a variable.
    RValue_Assign(global->GetOrCreateSlotRef(ZQObject_MemberId("made", true)), made.Get());
  }
  EXPECT_TRUE(g_errors.empty());
  // The roots are let go before teardown shuts the collector down, and threaded freeing is turned
  // on again for the tests that follow.
  GC_ReleaseGlobalRoots();
  GC_SetThreadedFreeing(true);
}

TEST_F(LanguageBuiltinsTest, StructsMadeByTheBuiltinsPrintTheirMembers) {
  // Has to come before the standard object prototype is asked for below.
  ScriptObject_Init();
  RValueHolder one;
  RValue_SetReal(one.Get(), 1);
  RValueHolder name;
  RValue_ConstructString(name.Get(), "x");
  RValue pair[] = {*name.Get(), *one.Get()};
  RValueHolder literal;
  Call("@@NewObject@@", literal.Get(), 2, pair);
  // Statics as scripts make them: the bare shared prototype, its toString not yet made.
  ZQObjectBase* statics = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetPrototype(statics, ZQObject_StandardObjectPrototype());
  auto* ctor = new CScriptRef();
  ctor->m_pFunction = CtorPoint;
  ctor->m_flags |= kObjConstructor;
  ctor->m_pConstructPrototype = statics;
  RValue args[] = {Object(ctor), Real(4)};
  RValueHolder made;
  Call("@@NewKFLObject@@", made.Get(), 2, args);
  for (const auto& [value, text] : {std::pair{literal.Get(), "{ x : 1 }"}, std::pair{made.Get(), "{ x : 4 }"}}) {
    // Append adds to the text already there, so each value gets a form of its own. Both structs
    // must print just their own member, though one was built by a literal and the other by a
    // constructor with a prototype.
    CTextForm form;
    form.Append(value);
    EXPECT_EQ(form.Text(), std::string(text));
  }
}

TEST_F(LanguageBuiltinsTest, InstanceofAsksTheFunctionsHook) {
  ZQObjectBase* statics = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  auto* withHook = new CScriptRef();
  withHook->m_pConstructPrototype = statics;
  withHook->m_pHasInstance = FunctionObject_HasInstance;
  // Each function lacks a different part: this one has the hook but no construct prototype, so the
  // hook itself reports the error. The one without a hook never gets that far, and the built-in
  // reports instead.
  auto* noPrototype = new CScriptRef();
  noPrototype->m_pHasInstance = FunctionObject_HasInstance;
  auto* noHook = new CScriptRef();
  noHook->m_pConstructPrototype = statics;
  ZQObjectBase* made = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetPrototype(made, statics);
  struct Case {
    CScriptRef* function;
    RValue value;
    double answer;
    const char* error;
  } cases[] = {
      {withHook, Object(made), 1.0, nullptr},
      {withHook, Real(5), 0.0, nullptr},  // a value that is no object is no instance
      {noPrototype, Object(made), 0.0, "Left-hand side of instanceof is not an object"},
      {noHook, Object(made), 0.0, "Trying to find instances of something which isn't a function (1)"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because the list is compared as a whole, with an empty list where no
    // error is expected.
    g_errors.clear();
    RValue pair[] = {Object(c.function), c.value};
    RValueHolder is;
    Call("@@instanceof@@", is.Get(), 2, pair);
    // The answer is a boolean even when an error was reported; it is then false.
    EXPECT_EQ(RValue_GetKind(is.Get()), static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(is->m_real, c.answer);
    EXPECT_EQ(g_errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
  }
}

TEST_F(LanguageBuiltinsTest, NewReportsWhatCannotBeConstructed) {
  RValue number = Real(12);
  RValueHolder result;
  Call("@@NewKFLObject@@", result.Get(), 1, &number);
  Call("@@new@@", result.Get(), 1, &number);
  // A function without the constructor flag passes the object check and fails the next one, so it
  // gets a different message from the number 12.
  auto* plain = new CScriptRef();
  RValue notCtor = Object(plain);
  Call("@@new@@", result.Get(), 1, &notCtor);
  RValue args[] = {Real(1), Real(2)};
  Call("@@instanceof@@", result.Get(), 2, args);
  const std::vector<std::string> expected = {
      "Trying to construct something that isn't a function", "Trying to construct something which isn't an object",
      "Trying to construct something that does not have a constructor",
      "Trying to look for instances of something which isn't an object"};
  // The order matters: one message per call, in the order of the calls. The two construct
  // built-ins word the same mistake differently.
  EXPECT_EQ(g_errors, expected);
}

TEST_F(LanguageBuiltinsTest, ThrowFromCompiledCodeCarriesTheValue) {
  // A throw needs a script frame on the call stack to become a C++ exception; with none it is only
  // reported, as the next test shows. The record is a local, so it must be popped before the test
  // ends.
  CallStackRecord frame;
  StackTrace_Push(&frame, "kfl_Script_thrower", 3);
  RValueHolder text;
  RValue_ConstructString(text.Get(), "custom");
  RValue arg = *text.Get();
  RValueHolder result;
  bool caught = false;
  try {
    Call("@@throw@@", result.Get(), 1, &arg);
  } catch (const ZQKFLException& e) {
    caught = true;
    EXPECT_TRUE(Exception_IsPendingSet());
    RValueHolder value;
    // Hands over the thrown value and clears the pending state, which was still set on entering
    // the catch block.
    Exception_Catch(e, value.Get());
    EXPECT_STREQ(value->m_pString->Text(), "custom");
    EXPECT_FALSE(Exception_IsPendingSet());
  }
  StackTrace_Pop(&frame);
  EXPECT_TRUE(caught);
}

TEST_F(LanguageBuiltinsTest, ThrowOutsideScriptCodeReportsNoHandler) {
  RValueHolder text;
  RValue_ConstructString(text.Get(), "lost 5%");
  RValue arg = *text.Get();
  RValueHolder result;
  Call("@@throw@@", result.Get(), 1, &arg);
  ASSERT_EQ(g_errors.size(), 1u);
  // The percent sign in the value must come through unchanged, so the text may not be used as a
  // format string. The newline is part of the message.
  EXPECT_EQ(g_errors[0], "Unable to find a handler for exception lost 5%\n");
  RValue unset;
  RValue_SetUnset(&unset);
  // A reference error is thrown, not reported.
  CallStackRecord frame;
  StackTrace_Push(&frame, "kfl_Script_x", 0);
  // The tested value is the second argument, hence "lhs" in the message. The first is no object
  // either, yet the missing value is what gets raised, so that check comes first.
  RValue args[2] = {Real(1), unset};
  bool thrown = false;
  try {
    Call("@@instanceof@@", result.Get(), 2, args);
  } catch (const ZQKFLException& e) {
    thrown = true;
    const RValue* message = e.Value()->m_pObj->FindSlotByName("message");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->m_pString->Text(), "lhs of instanceof does not exist");
    EXPECT_STREQ(e.Value()->m_pObj->m_className, "ReferenceError");
  }
  StackTrace_Pop(&frame);
  EXPECT_TRUE(thrown);
}

TEST_F(LanguageBuiltinsTest, FinishFinallyRethrowsWhilePending) {
  RValueHolder result;
  Call("@@finish_finally@@", result.Get(), 0, nullptr);  // nothing pending
  EXPECT_EQ(RValue_GetKind(result.Get()), static_cast<uint32_t>(VALUE_UNDEFINED));
  CallStackRecord frame;
  StackTrace_Push(&frame, "kfl_Script_f", 0);
  RValue seven = Real(7);
  // The catch block is left empty on purpose: without Exception_Catch the exception stays pending,
  // which is the state a finally block without a catch finds.
  try {
    Call("@@throw@@", result.Get(), 1, &seven);
  } catch (const ZQKFLException&) {
  }
  // A finally without a catch: the exception goes on.
  try {
    Call("@@finish_finally@@", result.Get(), 0, nullptr);
    ADD_FAILURE() << "not rethrown";
  } catch (const ZQKFLException& e) {
    EXPECT_EQ(e.Value()->m_real, 7);
  }
  // Ends the pending state that the rethrow left in place, so nothing goes on from here.
  Call("@@finish_catch@@", result.Get(), 0, nullptr);
  EXPECT_FALSE(Exception_IsPendingSet());
  StackTrace_Pop(&frame);
}

TEST_F(LanguageBuiltinsTest, InterpreterHandlerTakesTheThrow) {
  static int pushed = 0, popped = 0;
  VMExceptionHooks hooks;
  // Packs both positions into one number to check them together: 12 * 100 + (-1) = 1199. Swapped
  // positions would give -88.
  hooks.pushHandler = [](int32_t c, int32_t f, CInstance*, CInstance*) {
    pushed = c * 100 + f;
    return true;
  };
  hooks.popHandler = [] { ++popped; };
  // Answering true says a handler took over, so the throw returns normally and leaves the
  // unwinding state set in place of a C++ exception.
  hooks.unwindToHandler = [] { return true; };
  Exception_SetInterpreterHooks(hooks);
  RValue positions[] = {Real(12), Real(-1)};
  RValueHolder result;
  Call("@@try_hook@@", result.Get(), 2, positions);
  EXPECT_EQ(pushed, 1199);
  RValue v = Real(1);
  EXPECT_NO_THROW(Call("@@throw@@", result.Get(), 1, &v));
  EXPECT_TRUE(Exception_IsUnwinding());
  Call("@@try_unhook@@", result.Get(), 0, nullptr);
  EXPECT_EQ(popped, 1);
  // The hooks point at this test's lambdas, so default ones are put back here; the fixture does
  // not do it.
  Exception_SetInterpreterHooks(VMExceptionHooks());
}

TEST_F(LanguageBuiltinsTest, UnhandledHandlerReturnsThePreviousOne) {
  auto* first = new CScriptRef();
  auto* second = new CScriptRef();
  RValue a = Object(first), b = Object(second), undef;
  RValue_SetUndefined(&undef);
  RValueHolder previous;
  // Each call sets a new handler and returns the one it replaces: undefined, then the first, then
  // the second. Passing undefined removes the handler.
  Call("exception_unhandled_handler", previous.Get(), 1, &a);
  EXPECT_EQ(RValue_GetKind(previous.Get()), static_cast<uint32_t>(VALUE_UNDEFINED));
  Call("exception_unhandled_handler", previous.Get(), 1, &b);
  EXPECT_EQ(previous->m_pObj, first);
  Call("exception_unhandled_handler", previous.Get(), 1, &undef);
  EXPECT_EQ(previous->m_pObj, second);
  EXPECT_EQ(RValue_GetKind(Exception_GetUnhandledHandler()), static_cast<uint32_t>(VALUE_UNDEFINED));
  // A number is taken as a script index and fails because no such script exists, while a string is
  // refused as not callable; the two errors differ.
  RValue bad = Real(99999);
  Call("exception_unhandled_handler", previous.Get(), 1, &bad);
  RValueHolder text;
  RValue_ConstructString(text.Get(), "x");
  RValue notCallable = *text.Get();
  Call("exception_unhandled_handler", previous.Get(), 1, &notCallable);
  const std::vector<std::string> expected = {"attempting to call invalid function with script index 99999",
                                             "argument needs to be callable"};
  EXPECT_EQ(g_errors, expected);
}

TEST_F(LanguageBuiltinsTest, HarnessPrintAndFailKeepPercentSigns) {
  RValueHolder text;
  RValue_ConstructString(text.Get(), "50% %d done");
  RValue arg = *text.Get();
  RValueHolder result;
  testing::internal::CaptureStdout();
  Call("$PRINT", result.Get(), 1, &arg);
  // The text holds a real "%d", so using it as a format would change it. Nothing is added either,
  // not even a newline.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50% %d done");
  // All four names report the same text through the error sink, hence four equal entries.
  for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) Call(name, result.Get(), 1, &arg);
  EXPECT_EQ(g_errors, std::vector<std::string>(4, "50% %d done"));
}
}  // namespace
