/*
 * Exercises the script-object runtime end to end: member lookup, definition, put and delete, text
 * forms, calls, accessors, arguments objects, errors and JSON members. Objects are built by hand,
 * driven through the public functions, and checked by reading members back or by looking at
 * globals that small native functions fill in. The runtime keeps its hooks in process-wide state,
 * so the fixture installs them before each test and clears them afterwards. A test that counts on
 * a recorded global must make its call first, because those values carry over from one test to the
 * next.
 */
#include "runtime/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/JSNumber.h"
#include "runtime/values/ValueTestSupport.h"

using namespace valuetest;

namespace {

// Shared set-up and helpers. The error capture is a member, so each test starts with its own one
// and can check both that an error was reported and that none was.
class ScriptObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ScriptObject_Init(); }
  // Takes the hooks out before the texts are released and the collector is shut down, so a hook
  // set by one test cannot reach into the next. The target resolver is not in this list; a test
  // that installs one has to clear it itself.
  void TearDown() override {
    RValueToString_SetFunctionCaller(nullptr);
    JS_SetObjectToNumberHook(nullptr);
    ScriptObject_SetByteCodeCaller(nullptr);
    ScriptObject_SetUnwindingQuery(nullptr);
    ReleaseTexts();
    GC_Shutdown();
  }
  // Returns a bare pointer to a fresh script object. The value passed in starts as undefined
  // because out values are released before being written.
  static ZQObjectBase* NewStruct() {
    RValue v = Undefined();
    JS_NewObject(&v);
    return v.m_pObj;
  }
  // Attribute flags travel inside the value, so a definition with given attributes is made by
  // setting them on the value that is passed in.
  static RValue WithFlags(RValue v, uint32_t flags) {
    v.m_flags = flags;
    return v;
  }
  static std::string TextForm(const RValue& v) {
    CTextForm form;
    form.Append(&v);
    return form.Text();
  }
  // Reads a member through the prototype chain and returns only its number. The kind is dropped,
  // so use it only where the member is known to exist and to be a real.
  static double RealMember(ZQObjectBase* o, const char* name) {
    // Can stay uninitialised, since JS_GetProperty overwrites it bit for bit without releasing
    // what was there. JS_GetValue needs a live value instead, which is why tests of it use
    // RValueHolder.
    RValue out;
    JS_GetProperty(o, &out, name);
    return out.m_real;
  }
  CErrorCapture m_errors;
};

// ---------------------------------------------------------------- natives the tests call

ZQObjectBase* g_seenSelf = nullptr;
// Arguments of the last recorded call. An undefined argument is stored as -1, so tests should not
// pass -1 as a real argument.
std::vector<double> g_seenArgs;
int g_calls = 0;

// Built-in entry that records its self and arguments and answers 42. It replaces the argument list
// on each call rather than adding to it.
void RecordCall(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  ++g_calls;
  g_seenSelf = reinterpret_cast<ZQObjectBase*>(self);
  g_seenArgs.clear();
  for (int i = 0; i < argc; ++i) g_seenArgs.push_back(args[i].m_kind == VALUE_UNDEFINED ? -1.0 : args[i].m_real);
  // The result is a live value that may still hold the outcome of an earlier call, so it is
  // released before the number is written.
  RValue_Destroy(&result);
  RValue_SetReal(&result, 42);
}

// Entry in the compiled-function shape: arguments arrive as an array of pointers, while built-in
// entries get a contiguous array of values. Summing them proves that the caller converted one
// layout to the other.
RValue* CompiledSum(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  g_seenSelf = reinterpret_cast<ZQObjectBase*>(self);
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i]->m_real;
  RValue_SetReal(result, sum);
  return result;
}

// Stands in for the interpreter and forwards to RecordCall, so a test sees the argument list as it
// is after padding.
void RecordByteCode(CScriptRef*, ZQObjectBase* self, ZQObjectBase*, RValue* result, int argc, RValue* args) {
  RecordCall(*result, reinterpret_cast<CInstance*>(self), nullptr, argc, args);
}

// Last value given to StoreSetter. It changes only when the setter is called with exactly one
// argument, so a wrong argument count shows up as a stale number.
double g_stored = 0;
void StoreSetter(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc == 1) g_stored = args[0].m_real;
}

// Builds an accessor object with the getter in slot 0 and the setter in slot 1. A null part leaves
// its slot unset, which is how the tests express an accessor without a getter or setter.
ZQObjectBase* NewAccessor(CScriptRef* getter, CScriptRef* setter) {
  ZQObjectBase* a = ZQObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
  CScriptRef* parts[2] = {getter, setter};
  for (int i = 0; i < 2; ++i) {
    if (!parts[i]) continue;
    a->m_pSlots[i].m_pObj = parts[i];
    a->m_pSlots[i].m_flags = 0;
    a->m_pSlots[i].m_kind = VALUE_ACCESSOR;
  }
  return a;
}

// Getter in the compiled-function shape with a fixed answer, so 99 in an output means that the
// getter really ran.
RValue* PropertyGetter(CInstance*, CInstance*, RValue* result, int, RValue**) {
  RValue_SetReal(result, 99);
  return result;
}

// ---------------------------------------------------------------- lookup and definition

TEST_F(ScriptObjectTest, LookupWalksThePrototypeChainThroughTheNearestHook) {
  ZQObjectBase* top = NewStruct();
  ZQObjectBase* middle = NewStruct();
  ZQObjectBase* s = NewStruct();
  // Builds the chain s, then middle, then top in one call; the two checks below pin that order of
  // arguments.
  ZQObjectBase::LinkInheritance(s, middle, top);
  EXPECT_EQ(s->m_pPrototype, middle);
  EXPECT_EQ(middle->m_pPrototype, top);
  top->AddReal("a", 1, 7);
  top->AddReal("b", 2, 7);
  middle->AddReal("b", 3, 7);
  EXPECT_EQ(RealMember(s, "a"), 1);
  EXPECT_EQ(RealMember(s, "b"), 3);  // the nearest level wins
  RValue out;
  // The return value is the kind found, so a missing name is told apart by VALUE_UNSET and not by
  // the contents of out.
  EXPECT_EQ(JS_GetProperty(s, &out, "missing"), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_FALSE(JS_HasProperty(s, "missing"));
  EXPECT_TRUE(JS_HasProperty(s, "a"));
  // The own lookup must not climb: "a" exists on top only, so s itself reports it as unset.
  JS_GetOwnProperty(s, &out, "a");
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_UNSET));

  // An unset own member falls through to the prototype.
  s->GetOrCreateSlotByName("a");
  // The slot for "a" now exists on s but holds no value. Lookup treats that as absent and still
  // finds the 1 on top.
  EXPECT_EQ(RealMember(s, "a"), 1);

  // A level without its own hook is read by the nearest hook above it.
  middle->m_getOwnProperty = nullptr;
  EXPECT_EQ(RealMember(s, "b"), 3);
  // A cycle ends the walk instead of hanging.
  ZQObjectBase::SetPrototype(top, s);
  // The chain now runs s, middle, top and back to s. A name that exists nowhere is the case that
  // would loop, since a hit would stop the walk early.
  EXPECT_EQ(JS_GetProperty(s, &out, "nowhere"), static_cast<uint32_t>(VALUE_UNSET));
}

// Runs a table of redefinitions. Each row defines "m" as 1 with the current flags, then tries the
// new value and flags; expected is 1 for accepted and 0 for refused.
TEST_F(ScriptObjectTest, DefineFollowsTheAttributeRules) {
  struct Case {
    uint32_t currentFlags;
    double newValue;
    uint32_t newFlags;
    int expected;
  };
  const uint32_t E = kRVEnumerable, C = kRVConfigurable, W = kRVWritable;
  // Rows that test a flag change keep the value at 1, so that the flag alone causes the refusal.
  // The rows with value 2 keep the flags and test the value alone.
  const Case cases[] = {
      {E | C | W, 2, E | C | W, 1},  // anything goes on a configurable member
      {W, 2, W, 1},                  // writable: the value may change
      {W, 1, W | C, 0},              // never configurable again
      {W, 1, W | E, 0},              // nor enumerable when it was not
      {0, 2, 0, 0},                  // frozen: a new value is rejected
      {0, 1, W, 0},                  // frozen: may not become writable
      {0, 1, 0, 1},                  // the same value and flags: nothing to do
  };
  for (const Case& c : cases) {
    ZQObjectBase* s = NewStruct();
    RValue v = WithFlags(Real(1), c.currentFlags);
    ASSERT_EQ(JS_DefineOwnProperty(s, "m", &v, false), 1);
    RValue n = WithFlags(Real(c.newValue), c.newFlags);
    EXPECT_EQ(JS_DefineOwnProperty(s, "m", &n, false), c.expected) << c.currentFlags << " -> " << c.newFlags;
    // Repeats the definition with throwing on. A refusal turns from 0 into 2, while an accepted
    // one stays 1, because the member already has that value and those flags.
    EXPECT_EQ(JS_DefineOwnProperty(s, "m", &n, true), c.expected == 1 ? 1 : 2);
    // A refused definition must leave the old value in place: the frozen row that tries 2 still
    // reads 1.
    EXPECT_EQ(RealMember(s, "m"), c.expected == 1 ? c.newValue : 1.0);
  }
  ZQObjectBase* closed = NewStruct();
  // Without the extensible flag no new name can be added, even with a value whose own flags would
  // allow everything.
  closed->m_flags &= ~kObjExtensible;
  RValue v = WithFlags(Real(1), 7);
  EXPECT_EQ(JS_DefineOwnProperty(closed, "x", &v, false), 0);
  EXPECT_EQ(JS_DefineOwnProperty(closed, "x", &v, true), 2);
  EXPECT_FALSE(JS_HasProperty(closed, "x"));
  // Refusals are signalled by the return value alone, also with throwing on; nothing reaches the
  // error capture.
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(ScriptObjectTest, DefiningAnAccessorOverAnAccessorIsReportedAndProceeds) {
  ZQObjectBase* s = NewStruct();
  RValue first = WithFlags(Object(NewAccessor(nullptr, nullptr)), 7);
  ZQObjectBase* second = NewAccessor(nullptr, nullptr);
  RValue next = WithFlags(Object(second), 7);
  ASSERT_EQ(JS_DefineOwnProperty(s, "p", &first, false), 1);
  // Replacing one accessor by another succeeds with 1 and also leaves a message, so a message here
  // does not mean that the definition failed.
  EXPECT_EQ(JS_DefineOwnProperty(s, "p", &next, false), 1);
  EXPECT_EQ(m_errors.Last(), "these are both accessors i guess??");
  RValue out;
  JS_GetProperty(s, &out, "p");
  EXPECT_EQ(out.m_pObj, second);
}

// Covers the outcomes of a put: refused by an own or inherited read-only member, stored as a new
// own member, stored into an existing one, or handed to a setter.
TEST_F(ScriptObjectTest, PutHonoursWritabilityInheritanceAndAccessors) {
  ZQObjectBase* proto = NewStruct();
  ZQObjectBase* s = NewStruct();
  ZQObjectBase::SetPrototype(s, proto);
  RValue fixed = WithFlags(Real(1), kRVEnumerable);
  JS_DefineOwnProperty(proto, "inheritedFixed", &fixed, false);
  proto->AddReal("inheritedOpen", 1, 7);
  s->AddReal("ownFixed", 1, 0);
  s->AddReal("own", 1, kRVWritable | kRVEnumerable);

  RValue five = Real(5);
  EXPECT_FALSE(JS_CanPut(s, "ownFixed"));
  // With throwOnFail false the refusal is silent; only the same put with true, below, reports an
  // error. The member keeps its 1 in both cases.
  JS_Put(s, &five, "ownFixed", false);
  EXPECT_TRUE(m_errors.Messages().empty());
  JS_Put(s, &five, "ownFixed", true);
  EXPECT_EQ(m_errors.Last(), "NoMessage");
  EXPECT_EQ(RealMember(s, "ownFixed"), 1);

  // A read-only member on the prototype blocks the put on the object too, although the object has
  // no member of that name.
  EXPECT_FALSE(JS_CanPut(s, "inheritedFixed"));
  EXPECT_TRUE(JS_CanPut(s, "inheritedOpen"));
  JS_Put(s, &five, "inheritedOpen", false);  // becomes an own member, flags 7
  RValue own;
  JS_GetOwnProperty(s, &own, "inheritedOpen");
  EXPECT_EQ(own.m_real, 5);
  EXPECT_EQ(own.m_flags, 7u);
  // The put shadows the inherited member and must not write through to it: s now holds 5 while the
  // prototype still holds 1, so other objects sharing the prototype see no change.
  EXPECT_EQ(RealMember(proto, "inheritedOpen"), 1);

  JS_Put(s, &five, "own", false);  // keeps its flags
  JS_GetOwnProperty(s, &own, "own");
  EXPECT_EQ(own.m_real, 5);
  EXPECT_EQ(own.m_flags, static_cast<uint32_t>(kRVWritable | kRVEnumerable));

  // Closing the object affects new names only, so the refused put leaves no trace of "brandNew".
  s->m_flags &= ~kObjExtensible;
  EXPECT_FALSE(JS_CanPut(s, "brandNew"));
  JS_Put(s, &five, "brandNew", false);
  EXPECT_FALSE(JS_HasProperty(s, "brandNew"));

  // An inherited accessor runs its setter on the put; without a setter the put is refused.
  g_stored = 0;
  CScriptRef* setter = JS_NewBuiltinFunction(StoreSetter, 1, false);
  proto->AddObject("acc", NewAccessor(nullptr, setter), 7);
  // Opens the object again so that the accessor put below is not mixed up with the extensibility
  // rule.
  s->m_flags |= kObjExtensible;
  JS_Put(s, &five, "acc", false);
  EXPECT_EQ(g_stored, 5);
  RValue nothing;
  JS_GetOwnProperty(s, &nothing, "acc");
  // Running an inherited setter must not also create an own member, which would hide the accessor
  // from later reads and puts.
  EXPECT_EQ(nothing.m_kind, static_cast<uint32_t>(VALUE_UNSET));
}

// The result of a delete is a boolean in out: 1 when the name is gone or was never there, 0 when
// it could not be removed.
TEST_F(ScriptObjectTest, DeleteRespectsConfigurabilityAndArgumentIndices) {
  ZQObjectBase* s = NewStruct();
  s->AddReal("fixed", 1, kRVWritable);
  s->AddReal("loose", 1, 7);
  RValue out;
  JS_DeleteProperty(s, &out, "missing", false);
  EXPECT_EQ(out.m_real, 1.0);
  JS_DeleteProperty(s, &out, "fixed", false);
  EXPECT_EQ(out.m_real, 0.0);
  EXPECT_TRUE(m_errors.Messages().empty());
  // With throwing on, the same refusal also reports an error, and out is still written as false,
  // so callers can read it in either mode.
  JS_DeleteProperty(s, &out, "fixed", true);
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(out.m_real, 0.0);
  EXPECT_EQ(m_errors.Last(), "Trying to delete a non-configurable variable in a strict mode script.");
  JS_DeleteProperty(s, &out, "loose", false);
  EXPECT_EQ(out.m_real, 1.0);
  EXPECT_FALSE(JS_HasProperty(s, "loose"));
  EXPECT_TRUE(JS_HasProperty(s, "fixed"));

  RValue args[2] = {Real(10), Real(20)};
  RValue arguments = Undefined();
  Arguments_Create(&arguments, nullptr, 2, args, true);
  // Index 5 lies past the two arguments and gives 0, unlike a missing name on a plain struct,
  // which gives 1. The length must stay 2.
  JS_DeleteProperty(arguments.m_pObj, &out, "5", false);  // beyond its length
  EXPECT_EQ(out.m_real, 0.0);
  EXPECT_EQ(RealMember(arguments.m_pObj, "length"), 2);
  JS_DeleteProperty(arguments.m_pObj, &out, "1", false);
  EXPECT_EQ(out.m_real, 1.0);
  RValue element;
  JS_GetProperty(arguments.m_pObj, &element, "1");
  // A deleted element reads as undefined rather than unset.
  EXPECT_EQ(element.m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

// ---------------------------------------------------------------- standard prototypes and text forms

TEST_F(ScriptObjectTest, StructTextFormListsMembersAndInheritedProperties) {
  ZQObjectBase* empty = NewStruct();
  // The two spaces are what remains of the opening and closing pieces when no member stands
  // between them.
  EXPECT_EQ(TextForm(Object(empty)), "{  }");

  ZQObjectBase* s = NewStruct();
  s->AddReal("a", 1, 7);
  RValue x = Text("x");
  s->AddValue("b", &x, 7);
  s->GetOrCreateSlotByName("never");  // unset members are left out
  // Members come in member-map order, which the ids decide.
  const std::string ab = TextForm(Object(s));
  EXPECT_TRUE(ab == "{ a : 1, b : \"x\" }" || ab == "{ b : \"x\", a : 1 }") << ab;
  // Cuts the two-character brace pieces off both ends, so { a : 1, b : "x" } with 18 characters
  // leaves 14. Reusing the text keeps whichever member order came out, so the next check does not
  // depend on it.
  const std::string members = ab.substr(2, ab.size() - 4);

  ZQObjectBase* proto = CreateMethodPrototype();
  proto->AddReal("plain", 5, 7);  // prototype data members are not printed
  proto->AddObject("prop", CreatePropertyObject(nullptr, PropertyGetter, nullptr), 7);
  ZQObjectBase::SetPrototype(s, proto);
  // Of the two prototype members only the property appears, with the getter's result 99; the data
  // member "plain" is skipped.
  EXPECT_EQ(TextForm(Object(s)), "{ " + members + ", prop : 99 }");

  ZQObjectBase* loop = NewStruct();
  // The struct holds itself, so printing would never end without a check for structs already being
  // printed. The marker takes the place of the inner value and the remaining members still print.
  loop->AddObject("self", loop, 7);
  RValue u = Undefined();
  loop->AddValue("u", &u, 7);
  const std::string looped = TextForm(Object(loop));
  EXPECT_TRUE(looped == "{ self : \"Warning: recursive struct found\", u : undefined }" ||
              looped == "{ u : undefined, self : \"Warning: recursive struct found\" }")
      << looped;

  RValue plain = Object(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  // A bare allocated object has to be given the plain-struct prototype before its text form works
  // like that of a struct.
  Struct_InitPlainObject(&plain);
  EXPECT_EQ(plain.m_pObj->m_pPrototype, ScriptObject_PlainStructPrototype());
  EXPECT_STREQ(ScriptObject_PlainStructPrototype()->m_className, "[[Object]]");
  plain.m_pObj->AddReal("k", 2, 7);
  EXPECT_EQ(TextForm(plain), "{ k : 2 }");
  EXPECT_TRUE(m_errors.Messages().empty());
}

// Structs nest through their toString, a call per level: a struct nested a thousand deep prints
// whole, one nested far past the thread's stack prints the marker where the stack runs short.
TEST_F(ScriptObjectTest, StructsNestedPastTheStackPrintAMarkerInstead) {
  const std::string opening = "{ a : ", marker = "\"Warning: nesting too deep\"";
  // The first depth must print whole and the second must run short of stack, so both sides of the
  // limit are covered.
  for (int depth : {1000, 100000}) {
    SCOPED_TRACE(depth);
    ZQObjectBase* inner = NewStruct();
    inner->AddReal("a", 1, 7);
    // Starts at 1 because the innermost struct already counts as one level. Nesting is built from
    // the inside out, which needs no recursion here.
    for (int i = 1; i < depth; ++i) {
      ZQObjectBase* outer = NewStruct();
      outer->AddObject("a", inner, 7);
      inner = outer;
    }
    const std::string text = TextForm(Object(inner));
    const size_t at = text.find(marker);
    // Counts the openings at the front of the text, which is the number of levels that were really
    // entered.
    size_t opened = 0;
    while (text.compare(opened * opening.size(), opening.size(), opening) == 0) ++opened;
    if (depth == 1000) {
      EXPECT_EQ(at, std::string::npos);
      EXPECT_EQ(opened, 1000u);
      // Six characters open each level, the innermost value takes 1, and each of the 1000 levels
      // closes with two: 6000 + 1 + 999 * 2 + 2 = 8001.
      EXPECT_EQ(text.size(), 1000 * opening.size() + 1 + 999 * 2 + 2);
    } else {
      // The marker must follow directly on the last opening, in the place of the struct that was
      // not entered.
      EXPECT_EQ(at, opened * opening.size());
      EXPECT_GT(opened, 1000u);
      EXPECT_LT(opened, static_cast<size_t>(depth));
      // Each entered level must also be closed, so it adds 6 + 2 characters, and the marker adds
      // its own length once. The exact limit depends on the stack, so only this relation is
      // checked and not a fixed depth.
      EXPECT_EQ(text.size(), opened * (opening.size() + 2) + marker.size());
    }
  }
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(ScriptObjectTest, MethodTextFormNamesTheFunction) {
  CScriptRef* f = JS_NewBuiltinFunction(RecordCall, 0, false);
  // A function without a name prints the bare word, with no trailing space.
  EXPECT_EQ(TextForm(Object(f)), "function");
  f->m_name = "go";
  EXPECT_EQ(TextForm(Object(f)), "function go");
  // Made without JS_NewBuiltinFunction, so this shows that the text form needs nothing more than
  // the object and its name.
  auto* method = new CScriptRef();  // a method value made by compiled code
  method->m_name = "jump";
  EXPECT_EQ(TextForm(Object(method)), "function jump");
}

TEST_F(ScriptObjectTest, NewObjectsCarryTheirClassFlagsAndPrototypes) {
  ZQObjectBase* s = NewStruct();
  EXPECT_STREQ(s->m_className, "Object");
  EXPECT_TRUE(s->IsExtensible());
  EXPECT_EQ(s->m_pPrototype, ScriptObject_StandardObjectPrototype());
  EXPECT_EQ(s->m_pPrototype->m_kind, OBJECT_KIND_PROTOTYPE);

  CScriptRef* ctor = JS_NewBuiltinFunction(RecordCall, 3, true);
  EXPECT_STREQ(ctor->m_className, "Function");
  EXPECT_TRUE(ZQObjectBase::IsFunction(ctor));
  EXPECT_FALSE(ZQObjectBase::IsFunction(s));
  EXPECT_NE(ctor->m_flags & kObjConstructor, 0u);
  EXPECT_EQ(ctor->m_pPrototype, ScriptObject_MethodPrototype());
  // The declared argument count is kept as an own "length" member with no flags, so scripts can
  // neither change nor delete it. The byte-code call path reads the same member to pad arguments.
  RValue length;
  JS_GetOwnProperty(ctor, &length, "length");
  EXPECT_EQ(length.m_real, 3);
  EXPECT_EQ(length.m_flags, 0u);
  ASSERT_NE(ctor->m_pConstruct, nullptr);
  RValue made = Undefined();
  ctor->m_pConstruct(&made);
  EXPECT_STREQ(made.m_pObj->m_className, "Object");
  // Only functions made as constructors get a construct entry; for others the pointer is null and
  // must be tested before a call.
  EXPECT_EQ(JS_NewBuiltinFunction(RecordCall, 0, false)->m_pConstruct, nullptr);

  ZQObjectBase* proto = CreateMethodPrototype();
  EXPECT_STREQ(proto->m_className, "[[Method]]");
  EXPECT_EQ(proto->m_pPrototype, ScriptObject_StandardObjectPrototype());
  EXPECT_TRUE(proto->IsExtensible());
}

// ---------------------------------------------------------------- calls

TEST_F(ScriptObjectTest, FunctionObjectCallsEachKindOfEntry) {
  // Takes one call through each entry shape: built-in, bound built-in, compiled, non-function, and
  // the generic invoker.
  ZQObjectBase* self = NewStruct();
  ZQObjectBase* bound = NewStruct();
  RValue args[2] = {Real(1), Real(2)};
  RValueHolder result;

  CScriptRef* native = JS_NewBuiltinFunction(RecordCall, 0, false);
  EXPECT_EQ(FunctionObject_Call(self, self, result.Get(), native, 2, args), 0);
  EXPECT_EQ(result->m_real, 42);
  EXPECT_EQ(g_seenSelf, self);
  EXPECT_EQ(g_seenArgs, (std::vector<double>{1, 2}));

  // A bound self takes precedence over the self passed to the call. It stays set on this function
  // for the rest of the test.
  native->m_boundSelf = Object(bound);
  FunctionObject_Call(self, self, result.Get(), native, 0, nullptr);
  EXPECT_EQ(g_seenSelf, bound);

  // With m_pFunction set, the call goes through the pointer-array shape: 1 + 2 gives 3.
  auto* compiled = new CScriptRef();
  compiled->m_pFunction = CompiledSum;
  RValue value = Object(compiled);
  EXPECT_EQ(CallFunctionValueOnSelf(self, result.Get(), &value, 2, args), 0);
  EXPECT_EQ(result->m_real, 3);
  EXPECT_EQ(g_seenSelf, self);

  RValue notAFunction = Object(self);
  // An object that is not a function and a plain number both give 1. That is a different outcome
  // from 2, which means that an exception is unwinding.
  EXPECT_EQ(CallFunctionValue(self, self, result.Get(), &notAFunction, 0, nullptr), 1);
  RValue number = Real(3);
  EXPECT_EQ(CallFunctionValue(self, self, result.Get(), &number, 0, nullptr), 1);

  RValueHolder generic;
  ScriptObject_InvokeMethod(native, reinterpret_cast<CInstance*>(self), nullptr, generic.Get(), 1, args);
  EXPECT_EQ(generic->m_real, 42);
  EXPECT_EQ(g_seenArgs, (std::vector<double>{1}));

  // Installed last, since from here on calls report 2 even when the function itself ran normally.
  // The fixture removes it.
  ScriptObject_SetUnwindingQuery([] { return true; });
  EXPECT_EQ(FunctionObject_Call(self, self, result.Get(), native, 0, nullptr), 2);
}

TEST_F(ScriptObjectTest, ByteCodeFunctionSeesMissingArgumentsAsUndefined) {
  ScriptObject_SetByteCodeCaller(RecordByteCode);
  auto* f = new CScriptRef();
  // Only its address matters: a non-null script pointer marks the function as byte code, and the
  // recording caller never looks at it.
  int script = 0;
  f->m_pScript = &script;
  f->AddReal("length", 3, 0);
  RValue args[1] = {Real(7)};
  RValueHolder result;
  EXPECT_EQ(FunctionObject_Call(nullptr, nullptr, result.Get(), f, 1, args), 0);
  // Three arguments are declared and one is passed, so two undefined values are added, recorded as
  // -1 each.
  EXPECT_EQ(g_seenArgs, (std::vector<double>{7, -1, -1}));
  RValue more[4] = {Real(1), Real(2), Real(3), Real(4)};
  FunctionObject_Call(nullptr, nullptr, result.Get(), f, 4, more);
  // Padding only ever adds: with four arguments passed for three declared, the extra one still
  // arrives.
  EXPECT_EQ(g_seenArgs.size(), 4u);
}

TEST_F(ScriptObjectTest, InstanceofWalksTheValuesPrototypes) {
  CScriptRef* f = JS_NewBuiltinFunction(RecordCall, 0, true);
  ZQObjectBase* s = NewStruct();
  RValue sv = Object(s);
  EXPECT_EQ(FunctionObject_HasInstance(f, &sv), 2);  // no prototype object in slot 0
  ZQObjectBase* proto = CreateMethodPrototype();
  // The built-in function starts without slots, so slot 0 is made by hand to hold the prototype
  // object. Capacity and count have to be set along with the pointer.
  f->m_pSlots = static_cast<RValue*>(MemAlloc(sizeof(RValue), __FILE__, __LINE__, true));
  f->m_slotCapacity = f->m_slotCount = 1;
  f->m_pSlots[0] = Object(proto);
  EXPECT_EQ(FunctionObject_HasInstance(f, &sv), 0);
  // Puts a struct between s and proto, so the match is found on the second step and not on the
  // direct prototype.
  ZQObjectBase::LinkInheritance(s, NewStruct(), proto);
  EXPECT_EQ(FunctionObject_HasInstance(f, &sv), 1);
  RValue protoValue = Object(proto);
  EXPECT_EQ(FunctionObject_HasInstance(f, &protoValue), 0);  // the value itself does not count
  RValue number = Real(1);
  EXPECT_EQ(FunctionObject_HasInstance(f, &number), 0);
  EXPECT_EQ(f->m_pHasInstance, FunctionObject_HasInstance);
  // A script constructor has no slot 0: its statics are the prototype it gives.
  auto* constructor = new CScriptRef();
  EXPECT_EQ(FunctionObject_HasInstance(constructor, &sv), 2);
  constructor->m_pConstructPrototype = proto;
  // The same value now matches through the statics, giving 1 where the constructor without them
  // gave 2 just above.
  EXPECT_EQ(FunctionObject_HasInstance(constructor, &sv), 1);
}

// Known kinds that are not callable give false silently; a kind the test does not handle gives
// false as well, but leaves a message ending in the kind number.
TEST_F(ScriptObjectTest, CallableTestReportsKindsItDoesNotKnow) {
  EXPECT_TRUE(Of(JS_IsCallable, Object(JS_NewBuiltinFunction(RecordCall, 0, false))));
  EXPECT_FALSE(Of(JS_IsCallable, Object(NewStruct())));
  EXPECT_FALSE(Of(JS_IsCallable, Real(1)));
  EXPECT_TRUE(m_errors.Messages().empty());
  EXPECT_FALSE(Of(JS_IsCallable, Ptr(nullptr)));
  EXPECT_EQ(m_errors.Last(), "unhandled type for JS_IsCallable 3");
}

// ---------------------------------------------------------------- accessors, arguments, arrays, errors

TEST_F(ScriptObjectTest, AccessorsRunTheirGetterAndSetter) {
  ZQObjectBase* s = NewStruct();
  CScriptRef* getter = JS_NewBuiltinFunction(RecordCall, 0, false);
  CScriptRef* setter = JS_NewBuiltinFunction(StoreSetter, 1, false);
  RValue accessor = Object(NewAccessor(getter, setter));
  RValueHolder out;
  Accessor_Get(s, out.Get(), &accessor);
  EXPECT_EQ(out->m_real, 42);
  // The getter must run with the object being read as its self, not with the accessor object.
  EXPECT_EQ(g_seenSelf, s);
  RValue nine = Real(9);
  Accessor_Set(s, &nine, &accessor);
  EXPECT_EQ(g_stored, 9);

  s->AddValue("acc", &accessor, 7);
  RValueHolder read;
  // JS_GetProperty would hand back the accessor object itself here; JS_GetValue goes on to run the
  // getter and returns 42.
  JS_GetValue(s, read.Get(), "acc");
  EXPECT_EQ(read->m_real, 42);

  RValue empty = Object(NewAccessor(nullptr, nullptr));
  Accessor_Get(s, out.Get(), &empty);
  EXPECT_EQ(out->m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  // This call writes to its last parameter, so the accessor passed in can be changed. Callers that
  // still need it must not pass their only copy.
  Accessor_Set(s, &nine, &empty);  // no setter: the accessor value itself becomes undefined
  EXPECT_EQ(empty.m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

// Three parameters are declared but two values passed. The length counts the passed ones, so it is
// 2, while index 2 can still be read as undefined.
TEST_F(ScriptObjectTest, ArgumentsObjectHoldsTheCallsValues) {
  CScriptRef* f = JS_NewBuiltinFunction(RecordCall, 3, false);
  RValue args[2] = {Real(10), Text("two")};
  RValue arguments = Undefined();
  Arguments_Create(&arguments, f, 2, args, false);
  ZQObjectBase* a = arguments.m_pObj;
  EXPECT_STREQ(a->m_className, "Arguments");
  RValue length;
  JS_GetOwnProperty(a, &length, "length");
  EXPECT_EQ(length.m_real, 2);
  EXPECT_EQ(length.m_flags, 6u);
  RValue e;
  JS_GetProperty(a, &e, "0");
  EXPECT_EQ(e.m_real, 10);
  EXPECT_EQ(e.m_flags, 7u);
  JS_GetProperty(a, &e, "2");  // declared but not passed
  EXPECT_EQ(e.m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  JS_GetProperty(a, &e, "callee");
  EXPECT_EQ(e.m_pObj, f);

  RValue seven = Real(7);
  // A digit name on an arguments object addresses an element, so the put is seen both by the
  // member lookup and by the index read below.
  JS_Put(a, &seven, "0", false);
  JS_GetProperty(a, &e, "0");
  EXPECT_EQ(e.m_real, 7);
  RValueHolder got;
  ArrayLike_GetIndex(a, got.Get(), 0);
  EXPECT_EQ(got->m_real, 7);
  ArrayLike_GetIndex(a, got.Get(), 50);
  EXPECT_EQ(got->m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));

  RValue bare = Undefined();
  Arguments_Create(&bare, f, 0, nullptr, true);
  // With skipCallee set the object carries no reference to the function, and no arguments at all
  // are accepted with a null array.
  EXPECT_FALSE(JS_HasProperty(bare.m_pObj, "callee"));
}

TEST_F(ScriptObjectTest, ArrayLikePutGrowsAndFillsTheGap) {
  ZQObjectBase* elements = ZQObjectBase_Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, false);
  RValue v = Text("x");
  // Storing at 3 in an empty object makes the used count 4. Slots 0 to 2 are filled with
  // undefined, so no reader meets an unset slot.
  ArrayLike_PutIndex(elements, 3, &v);
  EXPECT_EQ(elements->m_slotCount, 4u);
  EXPECT_GE(elements->m_slotCapacity, 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(elements->m_pSlots[i].m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(elements->m_pSlots[3].m_kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(elements->m_pSlots[3].m_flags, 6u);
  RValue n = Real(1);
  ArrayLike_PutIndex(elements, 1, &n);
  // A write inside the used range leaves the count alone. It is always the highest stored index
  // plus one: 10 gives 11 below.
  EXPECT_EQ(elements->m_slotCount, 4u);
  EXPECT_EQ(elements->m_pSlots[1].m_real, 1);
  ArrayLike_PutIndex(elements, 10, &n);
  EXPECT_EQ(elements->m_slotCount, 11u);
  ArrayLike_PutIndex(elements, -1, &n);  // ignored
  EXPECT_EQ(elements->m_slotCount, 11u);

  // An object of class "Array" stores digit names as elements and other names as members.
  RValue array = Undefined();
  JS_NewObject(&array);
  // The class name is what makes the object array-like; the elements object is then expected in
  // slot 1, which is why two slots are allocated.
  ZQObjectBase::SetClassName(array.m_pObj, "Array");
  array.m_pObj->m_pSlots = static_cast<RValue*>(MemAlloc(2 * sizeof(RValue), __FILE__, __LINE__, true));
  array.m_pObj->m_slotCapacity = array.m_pObj->m_slotCount = 2;
  array.m_pObj->m_pSlots[1] = Object(elements);
  array.m_pObj->AddReal("2", 0, 7);
  JS_Put(array.m_pObj, &v, "2", false);
  // Element 2 was still an undefined gap filler, so a string there shows that the put reached the
  // elements object and did not stop at the member named "2".
  EXPECT_EQ(elements->m_pSlots[2].m_kind, static_cast<uint32_t>(VALUE_STRING));
  ReleaseTexts();
}

TEST_F(ScriptObjectTest, ErrorObjectsCarryMessageNameAndConstructor) {
  ZQObjectBase* proto = NewStruct();
  RValue message = Text("it broke");
  RValue error = Undefined();
  JS_NewError("TypeError", proto, &error, 1, &message);
  ZQObjectBase* e = error.m_pObj;
  EXPECT_STREQ(e->m_className, "Error");
  EXPECT_EQ(e->m_pPrototype, proto);
  const RValue* m = e->FindSlotByName("message");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->m_pString->m_text, "it broke");
  EXPECT_EQ(m->m_flags, 0u);
  EXPECT_STREQ(e->FindSlotByName("name")->m_pString->m_text, "TypeError");
  EXPECT_STREQ(e->FindSlotByName("callstack")->m_pString->m_text, "");
  ASSERT_NE(e->m_pSlots, nullptr);
  // Slot 0 of an error holds a separate object whose "constructor" member points back to the
  // error, so the two refer to each other.
  ZQObjectBase* holder = e->m_pSlots[0].m_pObj;
  EXPECT_EQ(e->m_pSlots[0].m_flags, 6u);
  RValue c;
  JS_GetOwnProperty(holder, &c, "constructor");
  EXPECT_EQ(c.m_pObj, e);

  RValue silent = Undefined();
  // With a message count of 0 the message pointer may be null, and the member is still created as
  // an empty text, so readers need not test for it.
  JS_NewError("Error", proto, &silent, 0, nullptr);
  EXPECT_STREQ(silent.m_pObj->FindSlotByName("message")->m_pString->m_text, "");
}

}  // namespace

namespace {

TEST_F(ScriptObjectTest, TargetsAndJsonMembers) {
  ZQObjectBase* self = NewStruct();
  ZQObjectBase* other = NewStruct();
  EXPECT_EQ(Target_FirstObject(self, other, -1), self);
  EXPECT_EQ(Target_FirstObject(self, other, -2), other);
  // With no resolver installed, an instance id finds nothing and gives null; -1 and -2 are
  // answered without one.
  EXPECT_EQ(Target_FirstObject(self, other, 100001), nullptr);
  ScriptObject_SetTargetResolver([](int64_t target) { return target == 100001 ? ZQObject_StandardObjectPrototype() : nullptr; });
  EXPECT_EQ(Target_FirstObject(self, other, 100001), ZQObject_StandardObjectPrototype());
  EXPECT_EQ(Target_FirstObject(self, other, -4), nullptr);
  // Must be cleared here, because the fixture does not reset this hook.
  ScriptObject_SetTargetResolver(nullptr);

  // Sets up one member for each rule: plain data and a property on the prototype, which are both
  // visited, a function and an unset member, which are not.
  ZQObjectBase* proto = CreateMethodPrototype();
  proto->AddReal("inherited", 3, 7);
  proto->AddObject("method", JS_NewBuiltinFunction(RecordCall, 0, false), 7);
  proto->AddObject("prop", CreatePropertyObject(nullptr, PropertyGetter, nullptr), 7);
  ZQObjectBase::SetPrototype(self, proto);
  self->AddReal("own", 1, 7);
  self->GetOrCreateSlotByName("unsetMember");
  std::string seen;
  Struct_ForEachJsonMember(
      self,
      [](void* user, const char* name, const RValue* v) {
        *static_cast<std::string*>(user) += std::string(name) + "=" + std::to_string(static_cast<int>(v->m_real)) + ";";
      },
      &seen);
  // The object's own members come first; each level in member-map order.
  EXPECT_EQ(seen.rfind("own=1;", 0), 0u) << seen;
  EXPECT_NE(seen.find("inherited=3;"), std::string::npos) << seen;
  EXPECT_NE(seen.find("prop=99;"), std::string::npos) << seen;
  // The order within a level is not fixed, so the total length is compared instead: 6 + 12 + 8 =
  // 26 characters leave no room for the function or the unset member.
  EXPECT_EQ(seen.size(), std::string("own=1;inherited=3;prop=99;").size()) << seen;
}

}  // namespace
