/*
 * Drives calls to built-ins by index, calls through method values, per-function statics and `with`
 * iteration, using small hand-written functions in the compiled style. SetUp fills the built-in
 * table, links the records that receive resolved indices and adds the scripts; each test then
 * calls h.Prepare() first, which runs the script-file bodies and so binds scr_sum in the global
 * object. The compiled-style functions enter through CFrame, and they and the recording built-ins
 * report back through file-level state such as g_trail, g_seen, g_pastSlots and the binding flags.
 * That state outlives a test, so whatever a later test reads must be reset in SetUp or overwritten
 * by a new call.
 */
#include "script/ScriptCall.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/CallStack.h"
#include "runtime/values/RValue.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/VariableNames.h"
#include "script/Variables.h"
#include "testing/ScriptTestSupport.h"

namespace ScriptCall_test {

namespace {

// ---------------------------------------------------------------- Hand-written compiled code, in the shape the game's compiled scripts take.

struct CFrame {  // entry and exit of a compiled script function
  // Saves the array owner before replacing it with self, and pushes a call record for the
  // function. The result is released here, so a caller must pass a live value and must not pass
  // one of the arguments as the result: it would be undefined before the body reads it.
  CFrame(const char* name, CInstance* self, RValue* result) {
    ArrayOwner_Save(&m_owner);
    StackTrace_Push(&m_record, name, 0);
    g_pCurrentArrayOwner = Script_AsObject(self);
    RValue_Destroy(result);
    RValue_SetUndefined(result);
  }
  // Undoes the constructor in reverse order. As a destructor it also runs when the body throws,
  // which is what keeps g_pCallStackHead and g_pCurrentArrayOwner right after scr_throws.
  ~CFrame() {
    StackTrace_Pop(&m_record);
    ArrayOwner_Restore(&m_owner);
  }
  CallStackRecord m_record;
  ZQObjectBase* m_owner;
};

// The records are static, so functions can read m_index from them at call time; linking in the
// fixture gives them their values. g_missingRecord names a built-in that SetUp deliberately never
// registers.
FunctionRefRecord g_addRecord{"test_add", 0};
FunctionRefRecord g_missingRecord{"never_registered_builtin", 0};
FunctionRefRecord g_hpVar{"hp", -1};
FunctionRefRecord g_scrSum{"kfl_Script_scr_sum", 0};
FunctionRefRecord g_scrCounter{"kfl_Script_scr_counter", 0};
FunctionRefRecord g_scrVector{"kfl_Script_Vector", 0};
FunctionRefRecord g_lengthVar{"length", -1};
FunctionRefRecord g_xVar{"vx", -1};
FunctionRefRecord g_sumVar{"scr_sum", -1};

// Script-file bodies append to this as they run, so both their order and a second run would show.
std::vector<std::string> g_trail;

// Reads m_real without looking at the kind, so it must be given reals only. It is registered with
// count -1 and adds up however many arguments arrive.
void TestAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].m_real;
  RValue_SetReal(&result, sum);
}

// Leaves by exception while it is the running built-in, to show that g_pCurrentBuiltin is cleared
// on that way out too.
void Throwing(RValue&, CInstance*, CInstance*, int, RValue*) { throw std::runtime_error("thrown by a built-in"); }

// What a built-in was handed: its count, the values it may read (its fixed count or more) and
// the running built-in's name as the argument errors and the missing-built-in error take it.
struct Seen {
  // Starts at -1, a count no call passes, so a built-in that never ran cannot look like one called
  // with 0 arguments.
  int argc = -1;
  std::vector<double> values;  // -1 for an undefined one
  std::string name, current;
};
Seen g_seen;
// kCount must equal the count the built-in is registered with, or 0 for -1: the loop reads that
// many slots even when fewer arguments came, relying on the call to have filled them. With kCount
// 3 and the arguments 1 and 2 it records 1, 2, -1.
template <int kCount>
void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_seen.argc = argc;
  g_seen.values.clear();
  for (int i = 0; i < (argc > kCount ? argc : kCount); ++i)
    g_seen.values.push_back(RValue_GetKind(&args[i]) == VALUE_UNDEFINED ? -1 : args[i].m_real);
  g_seen.name = ArgGet_CurrentName();
  // Taken during the call, since the pointer is null again once the call has returned.
  g_seen.current = g_pCurrentBuiltin ? g_pCurrentBuiltin->name : "";
  RValue_SetReal(&result, argc);
}

// The two 8-byte words of each argument slot past a count-2 built-in's two, up to the eight the
// common path holds on its stack: read past its arguments on purpose, to see what the call
// stored there.
std::vector<std::pair<uint64_t, uint64_t>> g_pastSlots;
// Copies raw bytes instead of reading values, because these slots may hold anything. It lists
// slots 2 to 7, so a run leaves six pairs.
void RecordPastSlots(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_pastSlots.clear();
  for (int i = 2; i < 8; ++i) {
    uint64_t words[2];
    std::memcpy(words, reinterpret_cast<const unsigned char*>(args) + sizeof(RValue) * i, sizeof words);
    g_pastSlots.emplace_back(words[0], words[1]);
  }
}

// scr_sum(a, b) = test_add(a, b), through the resolved built-in index.
RValue* kfl_Script_scr_sum(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
  // The frame sets result to undefined before the built-in is called with the same result; the
  // arguments are passed on by pointer and are read only after that.
  CFrame f("kfl_Script_scr_sum", self, result);
  GetFunctionStatics(g_scrSum.m_index);
  return CallBuiltinByIndex(self, other, result, argc, g_addRecord.m_index, args);
}

// scr_twice(a) calls scr_sum directly and through the global method value.
RValue* kfl_Script_scr_twice(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
  CFrame f("kfl_Script_scr_twice", self, result);
  RValueHolder direct, viaMethod, method;
  // Both entries point at the same value, so scr_sum(a, a) is computed twice: with a = 2, each
  // call gives 4 and the result is 8. At least one argument must be given.
  RValue* pair[2] = {args[0], args[0]};
  kfl_Script_scr_sum(self, other, direct.Get(), 2, pair);
  // Reads the method value that the maths body stored in the global object, so this script works
  // only after the script files have run.
  GetInstanceVariable(g_pGlobal, g_sumVar.m_index, kNoArrayIndex, method.Get(), false, false);
  CallMethodValue(self, other, viaMethod.Get(), 2, method.Get(), pair);
  RValue_SetReal(result, direct->m_real + viaMethod->m_real);
  // The test calls with one argument, so index 1 is past the end and must read as the shared
  // undefined value.
  EXPECT_EQ(RValue_GetKind(Script_Argument(argc, args, 1)), static_cast<uint32_t>(VALUE_UNDEFINED));
  return result;
}

// scr_counter(): static n = 0; return ++n.
bool g_counterBound = false;
// The flag that guards the initialiser lives outside the statics struct, so SetUp has to clear it
// for each test; left true, the member n would not be created in statics that lack it.
RValue* kfl_Script_scr_counter(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_scr_counter", self, result);
  ZQObjectBase* statics = GetFunctionStatics(g_scrCounter.m_index);
  const int n = ZQObject_MemberId("n", true);
  if (!g_counterBound) {
    // Names the statics as the owner while the member is created and set, so the store is reported
    // against the object that holds it.
    GCOwnerScope owner(statics);
    RValue_SetReal(ZQObjectBase_CallGetOrCreateSlotRef(statics, n), 0);
  }
  g_counterBound = true;
  // Works on the member's own slot, not on a copy, which is how the count carries over to the next
  // call: 1, 2, 3.
  RValue* slot = statics->FindMemberInChain(n);
  slot->m_real += 1;
  RValue_SetReal(result, slot->m_real);
  return result;
}

// Vector(x) constructor with a method length() bound once into its statics.
RValue* kfl_Script_Vector_length(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_Vector_length", self, result);
  // Reads vx from whatever struct is self, so for a struct built with 4 it returns 8.
  RValue_SetReal(result, Script_AsObject(self)->FindMemberInChain(g_xVar.m_index)->m_real * 2);
  return result;
}
// Together with the counter below it shows that the second construction reuses the method of the
// first; both are reset in SetUp.
bool g_vectorBound = false;
int g_vectorBindings = 0;
RValue* kfl_Script_Vector(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  CFrame f("kfl_Script_Vector", self, result);
  ZQObjectBase* statics = GetFunctionStatics(g_scrVector.m_index);
  // Done on every construction, outside the guard: the method is bound once, but each new struct
  // needs the statics as its prototype to find it.
  ZQObjectBase::SetPrototype(Script_AsObject(self), statics);
  if (!g_vectorBound) {
    ++g_vectorBindings;
    RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(statics, g_lengthVar.m_index);
    GCOwnerScope owner(statics);
    // Bound to no instance, so a call runs with the struct it is made through as self. Binding it
    // to the first struct would make every later one answer with the first one's length.
    MakeMethodValue(slot, kfl_Script_Vector_length, nullptr);
  }
  g_vectorBound = true;
  ZQObjectBase::SetClassName(Script_AsObject(self), "Vector");
  RValue* x = ZQObjectBase_CallGetOrCreateSlotRef(Script_AsObject(self), g_xVar.m_index);
  GCOwnerScope owner(Script_AsObject(self));
  RValue_Assign(x, argc > 0 ? args[0] : x);
  return result;
}

// Script-file body: binds scr_sum to a global variable of its name, bound to global.
RValue* kfl_GlobalScript_maths(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  CFrame f("kfl_GlobalScript_maths", self, result);
  g_trail.push_back("maths");
  RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(Script_AsObject(self), g_sumVar.m_index);
  GCOwnerScope owner(Script_AsObject(self));
  // Here self is the global object, so the method is bound to it. scr_twice picks this value up by
  // the variable's index.
  MakeMethodValue(slot, kfl_Script_scr_sum, self);
  return result;
}
// Added after maths, so its entry shows that bodies run in the order they were added and that self
// is the global object there as well.
RValue* kfl_GlobalScript_later(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  CFrame f("kfl_GlobalScript_later", self, result);
  g_trail.push_back(Script_AsObject(self) == g_pGlobal ? "later with global" : "later without global");
  return result;
}

// Throws after the frame is set up, so there is a call record and a changed array owner to unwind.
RValue* kfl_Script_scr_throws(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  CFrame f("kfl_Script_scr_throws", self, result);
  throw std::runtime_error("escaped on purpose");
}

// Holds the harness and adds the same built-ins and scripts for each test. GoogleTest builds a new
// fixture object per test, so h starts afresh while the file-level records, flags and counters do
// not.
class ScriptCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trail.clear();
    g_counterBound = g_vectorBound = false;
    g_vectorBindings = 0;
    // Must stay the first built-in added: tests expect index 0 for it and call it through the
    // plain number 0. The last argument is the fixed count, with -1 for any number.
    Function_Add("test_add", TestAdd, -1);
    Function_Add("test_throwing", Throwing, 0);
    Function_Add("test_seen_3", Record<3>, 3);
    Function_Add("test_seen_8", Record<8>, 8);
    Function_Add("test_seen_10", Record<10>, 10);
    Function_Add("test_seen_any", Record<0>, -1);
    Function_Add("test_past_slots", RecordPastSlots, 2);
    // Linking comes after the built-ins are added, so the names can be found; g_missingRecord is
    // linked all the same to get an index whose call raises an error.
    h.LinkFunctionRecord(&g_addRecord);
    h.LinkFunctionRecord(&g_missingRecord);
    for (FunctionRefRecord* v : {&g_hpVar, &g_lengthVar, &g_xVar, &g_sumVar}) h.LinkVariableRecord(v);
    // Must stay the first script added, as tests use 100000 for it. Vector alone passes true at
    // the end, and the statics test expects kObjConstructor on its method but not on that of
    // scr_sum.
    h.AddScript("kfl_Script_scr_sum", kfl_Script_scr_sum, &g_scrSum);
    h.AddScript("kfl_Script_scr_twice", kfl_Script_scr_twice);
    h.AddScript("kfl_Script_scr_counter", kfl_Script_scr_counter, &g_scrCounter);
    h.AddScript("kfl_Script_Vector", kfl_Script_Vector, &g_scrVector, true);
    h.AddScript("kfl_Script_scr_throws", kfl_Script_scr_throws);
    h.AddFunction("kfl_Script_Vector_length", kfl_Script_Vector_length);
    h.AddGlobalScript("kfl_GlobalScript_maths", kfl_GlobalScript_maths);
    h.AddGlobalScript("kfl_GlobalScript_later", kfl_GlobalScript_later);
  }
  // Returning the value by plain copy is fine because a real owns nothing that would need
  // counting.
  static RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
  }
  CScriptHarness h;
};

// Follows one addition through each route: scr_sum(2, 3) reaches the built-in by index and gives
// 5, and scr_twice(2) adds a direct call and a method-value call, 4 + 4 = 8. At the end the call
// stack must be empty, so each frame has been popped.
TEST_F(ScriptCallTest, ScriptsCallBuiltinsByIndexScriptsDirectlyAndThroughMethodValues) {
  ASSERT_TRUE(h.Prepare());
  EXPECT_EQ(g_trail, (std::vector<std::string>{"maths", "later with global"}));  // bodies once, in order
  EXPECT_EQ(g_addRecord.m_index, 0);
  EXPECT_EQ(g_scrSum.m_index, 100000);  // its own record: 100000 + its script index
  EXPECT_GE(g_sumVar.m_index, 100000);

  RValue a = Real(2), b = Real(3);
  RValue* args[2] = {&a, &b};
  RValueHolder r;
  ASSERT_TRUE(h.Call("kfl_Script_scr_sum", r.Get(), 2, args));
  EXPECT_EQ(r->m_real, 5);
  ASSERT_TRUE(h.Call("kfl_Script_scr_twice", r.Get(), 1, args));
  EXPECT_EQ(r->m_real, 8);
  EXPECT_EQ(g_pCallStackHead, nullptr);
  EXPECT_TRUE(h.Errors().empty());
}

// Checks that the statics belong to the function index: asking twice gives the same struct,
// another script gives another one, and 99999, just below the first valid index, gives null.
// Counter values 1 to 3 show that the struct also keeps its contents between calls.
TEST_F(ScriptCallTest, StaticsAreStablePerFunctionAndMethodsAreBoundOnce) {
  ASSERT_TRUE(h.Prepare());
  RValueHolder r;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(h.Call("kfl_Script_scr_counter", r.Get()));
    EXPECT_EQ(r->m_real, i);
  }
  ZQObjectBase* statics = GetFunctionStatics(g_scrCounter.m_index);
  ASSERT_NE(statics, nullptr);
  EXPECT_EQ(GetFunctionStatics(g_scrCounter.m_index), statics);
  EXPECT_NE(GetFunctionStatics(g_scrSum.m_index), statics);
  EXPECT_EQ(GetFunctionStatics(99999), nullptr);
  EXPECT_EQ(GetFunctionStatics(100000 + 4000), nullptr);  // neither script nor code

  // Two constructions: one binding, a shared prototype, the constructor flag on the method.
  RValueHolder s1, s2, len;
  // The two structs get different values, 1.5 and 4, so a method that ran with the wrong self
  // would give 3 instead of 8.
  for (RValue* s : {s1.Get(), s2.Get()}) {
    RValue_CreateStruct(s);
    RValue x = Real(s == s1.Get() ? 1.5 : 4);
    RValue* args[1] = {&x};
    ASSERT_TRUE(h.Call("kfl_Script_Vector", r.Get(), 1, args, s->m_pObj));
  }
  EXPECT_EQ(g_vectorBindings, 1);
  ZQObjectBase* vstatics = GetFunctionStatics(g_scrVector.m_index);
  EXPECT_EQ(s1->m_pObj->m_pPrototype, vstatics);
  EXPECT_EQ(s2->m_pObj->m_pPrototype, vstatics);
  EXPECT_STREQ(s1->m_pObj->m_className, "Vector");
  // Calling the inherited method through the struct runs it with the struct as self.
  RValue* method = s2->m_pObj->FindMemberInChain(g_lengthVar.m_index);
  ASSERT_EQ(method->m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  CallMethodValue(Script_AsInstance(s2->m_pObj), h.GlobalInstance(), len.Get(), 0, method, nullptr);
  EXPECT_EQ(len->m_real, 8);

  // A method value made straight from the constructor function, with no call, must already carry
  // the constructor flag and have the same statics as its prototype.
  RValueHolder ctor;
  MakeMethodValue(ctor.Get(), kfl_Script_Vector, nullptr);
  EXPECT_NE(ctor->m_pObj->m_flags & kObjConstructor, 0u);
  EXPECT_EQ(ctor->m_pObj->m_pPrototype, vstatics);
  RValueHolder plain;
  MakeMethodValue(plain.Get(), kfl_Script_scr_sum, nullptr);
  EXPECT_EQ(plain->m_pObj->m_flags & kObjConstructor, 0u);
  EXPECT_EQ(plain->m_pObj->m_pPrototype, GetFunctionStatics(g_scrSum.m_index));
}

// Goes through the kinds a value can have when it is called. A number that names nothing reports
// two errors, first the bad index and then the general one; a value of an uncallable kind reports
// only the general one.
TEST_F(ScriptCallTest, CallMethodValueByKind) {
  ASSERT_TRUE(h.Prepare());
  RValue a = Real(1), b = Real(2);
  RValue* args[2] = {&a, &b};
  struct Case {
    RValue method;
    double expected;  // NaN: not callable, result untouched
    std::vector<std::string> errors;
  };
  // Builds a value of any kind from raw bits, including ones normal code would not make, such as
  // an object with a null pointer.
  auto make = [](uint32_t kind, uint64_t bits) {
    RValue v;
    v.m_bits = bits;
    v.m_flags = 0;
    v.m_kind = kind;
    return v;
  };
  RValue realBuiltin = Real(0), realScript = Real(100000), int32Builtin = make(VALUE_INT32, 0);
  const double nan = std::nan("");
  const std::string notMethod = "argument is not a method, unable to call";
  std::vector<Case> cases = {
      {realBuiltin, 3, {}},
      {int32Builtin, 3, {}},
      {realScript, 3, {}},  // scr_sum through an unbound method value
      {Real(100050), nan, {"attempting to call invalid function with script index 100050", notMethod}},
      {Real(-1), nan, {"attempting to call invalid function with script index -1", notMethod}},
      {Real(5000), nan, {"attempting to call invalid function with script index 5000", notMethod}},
      {make(VALUE_REF, (uint64_t(0x01000001) << 32) | 0), nan, {notMethod}},
      {make(VALUE_UNDEFINED, 0), nan, {notMethod}},
      {make(VALUE_OBJECT, 0), nan, {notMethod}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    h.ClearErrors();
    // The -7 is a marker: a call that fails must leave it in place, while one that works replaces
    // it with 1 + 2 = 3.
    RValue r = Real(-7);
    CallMethodValue(h.GlobalInstance(), h.GlobalInstance(), &r, 2, &cases[i].method, args);
    EXPECT_EQ(h.Errors(), cases[i].errors) << "case " << i;
    // NaN compares unequal even to itself, so the uncallable cases have to be told apart with
    // isnan.
    if (std::isnan(cases[i].expected))
      EXPECT_EQ(r.m_real, -7) << "case " << i;
    else
      EXPECT_EQ(r.m_real, cases[i].expected) << "case " << i;
  }
  // A struct is no method.
  RValueHolder s;
  RValue_CreateStruct(s.Get());
  h.ClearErrors();
  RValueHolder r;
  CallMethodValue(h.GlobalInstance(), h.GlobalInstance(), r.Get(), 0, s.Get(), nullptr);
  EXPECT_EQ(h.Errors(), std::vector<std::string>{notMethod});
}

// A built-in sees the arguments given and, up to its fixed count, undefined ones after them,
// however many there are; the running built-in is its own during the call and none after it.
TEST_F(ScriptCallTest, BuiltinsByIndexSeeTheirArgumentsAndMissingOnesUndefined) {
  ASSERT_TRUE(h.Prepare());
  struct Case {
    const char* builtin;
    int argc;
    int seen;  // values the built-in reads: max(argc, its count)
  };
  // The counts lie on both sides of two limits: the built-in's own count, and the eight slots the
  // common path keeps on the stack. So 7, 8 and 9 arguments go to the count-8 built-in, while 4
  // arguments to the count-10 one need more than eight slots because of the padding.
  const Case cases[] = {
      {"test_seen_3", 0, 3},   {"test_seen_3", 2, 3},   {"test_seen_3", 3, 3},    {"test_seen_3", 5, 5},
      {"test_seen_8", 7, 8},   {"test_seen_8", 8, 8},   {"test_seen_8", 9, 9},    {"test_seen_10", 4, 10},
      {"test_seen_10", 10, 10}, {"test_seen_any", 0, 0}, {"test_seen_any", 8, 8}, {"test_seen_any", 12, 12},
  };
  // Sized before any address is taken; growing the vector later would leave the pointers in args
  // dangling.
  std::vector<RValue> values(12);
  std::vector<RValue*> args;
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = Real(static_cast<double>(i + 1));
    args.push_back(&values[i]);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builtin) + " with " + std::to_string(c.argc));
    const int index = Function_FindBuiltin(c.builtin);
    ASSERT_GE(index, 0);
    RValueHolder r;
    CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), r.Get(), c.argc, index, args.data());
    EXPECT_EQ(r->m_real, c.argc);
    EXPECT_EQ(g_seen.argc, c.argc);
    std::vector<double> expected;
    // For test_seen_3 with 2 arguments this gives 1, 2, -1; with 5 it gives 1 to 5, as extra
    // arguments are passed on and not cut off.
    for (int i = 0; i < c.seen; ++i) expected.push_back(i < c.argc ? i + 1 : -1);
    EXPECT_EQ(g_seen.values, expected);
    EXPECT_EQ(g_seen.name, c.builtin);
    EXPECT_EQ(g_seen.current, c.builtin);
    EXPECT_EQ(g_pCurrentBuiltin, nullptr);
  }
  EXPECT_TRUE(h.Errors().empty());
}

// The common path stores the copies and the undefined values up to the built-in's count, and
// nothing past them (an array of values would set all eight undefined first, on every call):
// over a stack the bait filled, the slots past them still hold its words.
TEST_F(ScriptCallTest, BuiltinsByIndexStoreNoArgumentSlotPastTheirCount) {
  // Runs the call over a stack prefilled with known words, in two phases. The call has one
  // argument for a count-2 built-in, so slot 0 is a copy, slot 1 is undefined and slots 2 to 7
  // must still show the fill.
  ASSERT_TRUE(h.Prepare());
  valuetest::CStackBait bait;
  ASSERT_NE(bait.Array(), nullptr) << "no page for the bait array";
  const int index = Function_FindBuiltin("test_past_slots");
  ASSERT_GE(index, 0);
  RValue one = Real(1);
  RValue* args[] = {&one};
  CInstance* self = h.GlobalInstance();
  for (int phase : {0, 1}) {
    SCOPED_TRACE("phase " + std::to_string(phase));
    RValueHolder r;
    RValue* result = r.Get();  // nothing called between the fill and the call
    valuetest::FillStack(bait, phase);
    CallBuiltinByIndex(self, self, result, 1, index, args);
    ASSERT_EQ(g_pastSlots.size(), 6u);
    for (size_t i = 0; i < g_pastSlots.size(); ++i) {
      const auto [low, high] = g_pastSlots[i];
      // Either order of the two words is accepted, since a slot may begin on either word of the
      // fill.
      EXPECT_TRUE((low == bait.Payload() && high == valuetest::CStackBait::kKindWord) ||
                  (low == valuetest::CStackBait::kKindWord && high == bait.Payload()))
          << "slot " << i + 2 << " holds " << std::hex << low << " " << high << ", not the bait's words";
    }
  }
  // The fill looks like values that refer to this array, so a changed count would mean that a
  // leftover slot had been copied or released as if it were an argument.
  EXPECT_EQ(bait.Array()->m_refCount, 1);
}

// An unknown name still links to a valid index, and the error comes only when the call is made.
// The running built-in must be null again after that error.
TEST_F(ScriptCallTest, MissingBuiltinRaisesAnErrorNamingIt) {
  ASSERT_TRUE(h.Prepare());
  ASSERT_GE(g_missingRecord.m_index, 0);
  EXPECT_TRUE(Function_IsMissing(g_missingRecord.m_index));
  RValueHolder r;
  CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), r.Get(), 0, g_missingRecord.m_index, nullptr);
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"never_registered_builtin() is not available"});
  EXPECT_EQ(g_pCurrentBuiltin, nullptr);
#ifndef NDEBUG
  // Function_Count() is the first index past the table. The range is checked in debug builds only,
  // so this part must stay out of builds with NDEBUG.
  h.ClearErrors();
  CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), r.Get(), 0, Function_Count(), nullptr);
  ASSERT_EQ(h.Errors().size(), 1u);
  EXPECT_NE(h.Errors()[0].find("out of range"), std::string::npos);
#endif
}

// Covers two ways out by exception: one passes straight through CallBuiltinByIndex to the test,
// the other leaves a compiled function with its frame still open. Both must leave the running
// built-in, the call stack and the array owner as they were.
TEST_F(ScriptCallTest, ExceptionsLeaveTheCallStateAsItWas) {
  ASSERT_TRUE(h.Prepare());
  RValueHolder r;
  const int throwing = Function_FindBuiltin("test_throwing");
  ZQObjectBase* ownerBefore = g_pCurrentArrayOwner;
  EXPECT_THROW(CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), r.Get(), 0, throwing, nullptr), std::runtime_error);
  EXPECT_EQ(g_pCurrentBuiltin, nullptr);
  // The harness turns the escaped exception into a test failure, so the failure itself is what is
  // expected here, matched by its text.
  EXPECT_NONFATAL_FAILURE(h.Call("kfl_Script_scr_throws", r.Get()), "escaped on purpose");
  EXPECT_EQ(g_pCallStackHead, nullptr);
  EXPECT_EQ(g_pCurrentArrayOwner, ownerBefore);
}

// ---------------------------------------------------------------- with

std::vector<ZQObjectBase*> RunWith(CInstance* self, CInstance* other, const RValue* target, int32_t* count,
                                   std::vector<ZQObjectBase*>* others = nullptr) {
  std::vector<ZQObjectBase*> visited;
  WithIterator it;
  // Works on copies, so the checks after WithIteratorEnd can compare the restored values with the
  // originals.
  CInstance* s = self;
  CInstance* o = other;
  *count = WithIteratorInit(&it, &s, &o, target);
  // Init has already made self the first object, so the body runs before the first Next. With 0 or
  // less there is no first object and the loop must not be entered.
  if (*count > 0) {
    do {
      visited.push_back(Script_AsObject(s));
      if (others) others->push_back(Script_AsObject(o));
    } while (WithIteratorNext(&it, &s));
  }
  // Called even when nothing was visited, so that self and other are restored in those cases too.
  WithIteratorEnd(&it, &s, &o);
  EXPECT_EQ(s, self);
  EXPECT_EQ(o, other);
  return visited;
}

// Expected orders depend on the order of creation here: the cases use 100002 for b and 100004 for
// the destroyed instance, so adding another one earlier would shift them. The parent's cases
// include b, an instance of the child object.
TEST_F(ScriptCallTest, WithVisitsTargetsInOrder) {
  ASSERT_TRUE(h.Prepare());
  CFakeInstances& dir = h.Instances();
  const int32_t parent = dir.AddObject("obj_parent");
  const int32_t child = dir.AddObject("obj_child", parent);
  const int32_t lone = dir.AddObject("obj_lone");
  ZQObjectBase* a = dir.AddInstance(parent);
  ZQObjectBase* b = dir.AddInstance(child);
  ZQObjectBase* c = dir.AddInstance(parent);
  ZQObjectBase* gone = dir.AddInstance(child);
  dir.SetFlags(gone, 0x1);
  CInstance* self = Script_AsInstance(a);
  CInstance* other = Script_AsInstance(c);
  // Must outlive the cases, because the table holds a plain copy of the struct value that adds no
  // count.
  RValueHolder structValue;
  RValue_CreateStruct(structValue.Get());

  struct Case {
    RValue target;
    int32_t count;
    std::vector<ZQObjectBase*> visited;
  };
  auto real = [](double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
  };
  RValue undef;
  RValue_SetUndefined(&undef);
  // A count of 0 and one of -1 both mean that the body does not run, but the table keeps them
  // apart: an object without instances or an unknown id gives 0, while -4, -5 and undefined give
  // -1.
  std::vector<Case> cases = {
      {real(-1), 1, {a}},
      {real(-2), 1, {c}},
      {real(-3), 3, {c, b, a}},  // last of the active list first; the destroyed one skipped
      {real(parent), 3, {c, b, a}},
      {real(child), 1, {b}},
      {real(lone), 0, {}},
      {real(100002), 1, {b}},
      {real(100004), 0, {}},  // destroyed
      {real(100099), 0, {}},
      {real(-4), -1, {}},
      {real(-5), -1, {}},
      {undef, -1, {}},
      {real(-8), 0, {}},
      {real(-12), 0, {}},
      {*structValue.Get(), 1, {structValue->m_pObj}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    int32_t count = 0;
    EXPECT_EQ(RunWith(self, other, &cases[i].target, &count), cases[i].visited) << "case " << i;
    EXPECT_EQ(count, cases[i].count) << "case " << i;
  }

  // other is the previous self inside the body; for `other` itself it becomes self.
  std::vector<ZQObjectBase*> others;
  int32_t count = 0;
  RValue target = real(-2);
  RunWith(self, other, &target, &count, &others);
  EXPECT_EQ(others, std::vector<ZQObjectBase*>{a});
  others.clear();
  target = real(-1);
  RunWith(self, other, &target, &count, &others);
  EXPECT_EQ(others, std::vector<ZQObjectBase*>{a});

  // An instance that changed its object this step is visited once, at its later position.
  dir.m_changedObject = {a};
  // Without the change the order is c, b, a; with a marked as changed it comes first and is not
  // repeated at its old place.
  target = real(parent);
  EXPECT_EQ(RunWith(self, other, &target, &count), (std::vector<ZQObjectBase*>{a, c, b}));
  dir.m_changedObject.clear();

  // A value of a pointer kind cannot be a target at all, so unlike an empty target it raises an
  // error.
  RValue array;
  array.m_pArray = nullptr;
  array.m_flags = 0;
  array.m_kind = VALUE_PTR;
  h.ClearErrors();
  EXPECT_TRUE(RunWith(self, other, &array, &count).empty());
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"invalid with reference"});

  // With no room for the instance list the iteration visits nothing and reports 0, even though
  // there are live instances.
  dir.SetHasRoom(false);
  target = real(-3);
  EXPECT_TRUE(RunWith(self, other, &target, &count).empty());
  EXPECT_EQ(count, 0);
}

}  // namespace

}  // namespace ScriptCall_test
