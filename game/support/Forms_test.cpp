// The support layer's forms: methods, constructors and file bodies bound from their own
// macros in declaration order, with the record names the compiler gives; members as the script
// names them; defaults; calls that record their own line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/VariableNames.h"
#include "testing/ScriptTestSupport.h"

namespace Forms_test {

KFL_FILE(t_forms)

// ---------------------------------------------------------------- Counter(start = 0) with add, apply and its debug text; Counter2 : Counter overrides add
KFL_METHOD(Counter, t_forms, add, 11) {  // add(n): count += n; return self
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["count"_v] += a[0];
  return f.ret_self();
}

// apply(op, value, target): one compound assignment on target.count (self when undefined)
KFL_METHOD(Counter, t_forms, apply, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const kfl::Member m = kfl::is_undefined(a[2]) ? f["count"_v] : f.of(a[2], "count"_v);
  const std::string op = kfl::text(a[0]);
  if (op == "=") m = a[1];
  if (op == "+=") m += a[1];
  if (op == "-=") m -= a[1];
  if (op == "*=") m *= a[1];
  if (op == "/=") m /= a[1];
  if (op == "%=") m %= a[1];
  if (op == "|=") m |= kfl::to_int(a[1]);
  if (op == "&=") m &= kfl::to_int(a[1]);
  if (op == "++") ++m;
  if (op == "--") --m;
  return f.ret(kfl::Value(m));
}

KFL_METHOD_COLD(Counter, t_forms, get_debug_text, 33) {
  kfl::Frame f(code, self, other, result);
  return f.ret("count "_s + f.builtin("string"_b, f["count"_v]));
}

// function() { return count * 2; } of Counter, not bound as a method
KFL_ANON(Counter, t_forms, twice_local, 44) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["count"_v] * 2.0);
}

KFL_CONSTRUCTOR(Counter, t_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["count"_v] = a[0];
  return f.ret();
}

// t_forms_defaults(a, b = 5, c = made when taken): "a b c made"
KFL_SCRIPT(t_forms_defaults, t_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  a.default_to(1, 5.0);
  a.default_to(2, [&] {
    f.set_global("t_made"_v, f.global("t_made"_v) + 1.0);
    return kfl::Value("made"_s);
  });
  return f.ret(f.builtin("string"_b, a[0]) + " "_s + f.builtin("string"_b, a[1]) + " "_s +
               f.builtin("string"_b, a[2]) + " "_s + f.builtin("string"_b, f.global("t_made"_v)));
}

// Built-ins passed as values and called through them: string(2.5) and string_length("abc").
KFL_FN(kfl_Script_t_forms_builtin_values) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = f.call(kfl::builtin_value("string"_b), 2.5);
  kfl::Value length = f.call(kfl::builtin_value("string_length"_b), "abc"_s);
  return f.ret(text + " "_s + f.builtin("string"_b, length));
}

KFL_METHOD(Counter2, t_forms, add, 55) {  // add(n): count += 10 * n
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["count"_v] += a[0] * 10.0;
  return f.ret_self();
}

// Counter2.plus is Counter's add under another name.
KFL_METHOD_SHARED(Counter2, plus, Counter_add);

KFL_CONSTRUCTOR(Counter2, t_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_Counter, a[0]);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// The line each failing statement of t_forms_fail is on, as the statement itself stores it.
int g_lines[16];

// t_forms_fail(mode, value): one statement that fails, of each kind, each a few lines below the
// one before, so a line left over from an earlier statement shows. No statement is marked.
KFL_SCRIPT(t_forms_fail, t_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const int mode = kfl::to_int(a[0]);
  kfl::Value local(a[1]);
  // Calls.
  if (mode == 0) { g_lines[0] = __LINE__; f.builtin("array_pop"_b, a[1]); }
  if (mode == 1) { g_lines[1] = __LINE__; f.get(a[1], "x"_v); }
  if (mode == 2) { g_lines[2] = __LINE__; f.call_on(self, "t_no_such_method"_v); }
  if (mode == 3) { g_lines[3] = __LINE__; f["count"_v] += a[1]; }
  if (mode == 4) { g_lines[4] = __LINE__; f.call(a[1]); }

  // A comparison, an operator, a conversion.
  if (mode == 5) { g_lines[5] = __LINE__; if (kfl::lt(a[1], 0.0)) return f.ret(); }

  if (mode == 6) { g_lines[6] = __LINE__; local = a[1] - 1.0; }

  if (mode == 7) { g_lines[7] = __LINE__; if (kfl::truthy(a[1])) return f.ret(); }

  // ++ and a compound assignment on a local.
  if (mode == 8) { g_lines[8] = __LINE__; ++local; }

  if (mode == 9) { g_lines[9] = __LINE__; local -= 1.0; }

  // Array literals and try: what fails next reports without a line of its own.
  if (mode == 10) { g_lines[10] = __LINE__; f.array(a[1]); ReportRuntimeError("after a literal"); }

  if (mode == 11) { g_lines[11] = __LINE__; f.array(); ReportRuntimeError("after an empty literal"); }

  if (mode == 12) { g_lines[12] = __LINE__; kfl::Try t; ReportRuntimeError("in a try"); }

  // Members through the proxy: an operand, a call's argument, a conversion.
  if (mode == 13) { g_lines[13] = __LINE__; local = f["count"_v] + a[1]; }

  if (mode == 14) { g_lines[14] = __LINE__; f.builtin("array_pop"_b, f["count"_v]); }

  if (mode == 15) { g_lines[15] = __LINE__; kfl::Value text = f.of(self, "count"_v); kfl::real(f.of(a[1], "x"_v)); }
  return f.ret();
}

// ---------------------------------------------------------------- A second file whose body runs a statement of its own before it binds t_forms_shout
KFL_FILE_STATEMENTS(t_forms2) {
  f.set_global("t_statements"_v, 1.0);
}

// Its second start-up entry.
KFL_FILE_ENTRY(t_forms2, 7)

// t_forms_shout.inner(s): s + "!"
KFL_LOCAL(t_forms_shout, t_forms2, inner) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + "!"_s);
}

// t_forms_shout(s): inner(inner(s))
KFL_SCRIPT(t_forms_shout, t_forms2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.script(t_forms_shout_inner, f.script(t_forms_shout_inner, a[0])));
}

namespace {

std::string Text(const RValue* v) { return RValue_GetKind(v) == VALUE_STRING ? kfl::text(kfl::Ref(v)) : "<not text>"; }

class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLanguageFunctions();
    RegisterScriptExceptionFunctions();
    Builtins_Register_Types();
    Builtins_Register_Strings();
    Builtins_Register_Arrays();
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next) {
      if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
        h.AddScriptEntry(c->name(), c->kind == kfl::Kind::Constructor);
    }
    h.AddGlobalScriptEntry("kfl_GlobalScript_t_forms");
    h.AddGlobalScriptEntry("kfl_GlobalScript_t_forms2");
    kfl::Code_ResetBound();
    ASSERT_TRUE(h.Prepare());
    h.SetErrorsThrow(true);
  }

  static kfl::Value Str(const char* text) {
    kfl::Value v;
    RValue_SetString(v.raw(), text);
    return v;
  }
  kfl::Value Call(const char* name, std::vector<kfl::Value> args = {}, ZQObjectBase* self = nullptr) {
    std::vector<RValue*> pointers;
    for (kfl::Value& v : args) pointers.push_back(v.raw());
    kfl::Value out;
    h.Call(name, out.raw(), static_cast<int>(pointers.size()), pointers.data(), self);
    return out;
  }
  kfl::Value New(const char* constructor, std::vector<kfl::Value> args = {}) {
    args.insert(args.begin(), kfl::Value(kfl::Ref(h.Global()->FindSlotByName(constructor))));
    std::vector<RValue*> pointers;
    for (kfl::Value& v : args) pointers.push_back(v.raw());
    kfl::Value out;
    CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(pointers.size()),
                       Function_FindBuiltin("@@NewKFLObject@@"), pointers.data());
    return out;
  }
  kfl::Value Method(const kfl::Value& object, const char* name, std::vector<kfl::Value> args = {}) {
    const RValue* callee = object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name));
    std::vector<RValue*> pointers;
    for (kfl::Value& v : args) pointers.push_back(v.raw());
    kfl::Value out;
    CallMethodValue(reinterpret_cast<CInstance*>(object.raw()->m_pObj), h.GlobalInstance(), out.raw(),
                    static_cast<int>(pointers.size()), callee, pointers.data());
    return out;
  }
  double Count(const kfl::Value& object) {
    return object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("count"))->m_real;
  }

  CScriptHarness h;
};

TEST_F(Forms, RecordNamesAreBuiltFromTheirPieces) {
  EXPECT_STREQ(Counter_add_code.name(), "kfl_Script_anon_Counter_kfl_GlobalScript_t_forms_11_Counter_kfl_GlobalScript_t_forms");
  EXPECT_STREQ(Counter_get_debug_text_code.name(),
               "kfl_Script_anon_Counter_kfl_GlobalScript_t_forms_33_Counter_kfl_GlobalScript_t_forms");
  EXPECT_STREQ(Counter_twice_local_code.name(),
               "kfl_Script_anon_Counter_kfl_GlobalScript_t_forms_44_Counter_kfl_GlobalScript_t_forms");
  EXPECT_STREQ(kfl_Script_Counter_code.name(), "kfl_Script_Counter");
  EXPECT_EQ(kfl_Script_Counter_code.kind, kfl::Kind::Constructor);
  EXPECT_STREQ(kfl_Script_t_forms_defaults_code.name(), "kfl_Script_t_forms_defaults");
  EXPECT_EQ(kfl_Script_t_forms_defaults_code.kind, kfl::Kind::Script);
  EXPECT_STREQ(kfl_GlobalScript_t_forms_code.name(), "kfl_GlobalScript_t_forms");
  EXPECT_EQ(kfl_GlobalScript_t_forms_code.kind, kfl::Kind::Body);
}

TEST_F(Forms, DeclarationOrderIsBindingOrder) {
  std::vector<std::string> methods;
  for (const kfl::MethodEntry* e = kfl_Script_Counter_code.methods->first; e; e = e->next) methods.push_back(e->name.name());
  EXPECT_EQ(methods, (std::vector<std::string>{"add", "apply", "get_debug_text"})) << "the local function is no method";
  std::vector<std::string> globals;
  for (const kfl::GlobalEntry* e = kfl::global_list<struct kfl_globals_t_forms>.first; e; e = e->next)
    globals.push_back(e->name.name());
  EXPECT_EQ(globals, (std::vector<std::string>{"Counter", "t_forms_defaults", "Counter2", "t_forms_fail"}));

  // The body bound each: scripts to the global object, constructors to no self.
  for (const char* name : {"Counter", "t_forms_defaults", "Counter2", "t_forms_fail"}) {
    const RValue* slot = h.Global()->FindSlotByName(name);
    ASSERT_TRUE(slot && RValue_GetKind(slot) == VALUE_OBJECT) << name;
    const auto* method = static_cast<const CScriptRef*>(slot->m_pObj);
    const bool constructor = name[0] == 'C';
    EXPECT_EQ(RValue_GetKind(&method->m_boundSelf) != VALUE_OBJECT, constructor) << name;
  }
}

TEST_F(Forms, SharedMethodsLocalFunctionsAndBodyStatements) {
  std::vector<std::string> methods;
  for (const kfl::MethodEntry* e = kfl_Script_Counter2_code.methods->first; e; e = e->next) methods.push_back(e->name.name());
  EXPECT_EQ(methods, (std::vector<std::string>{"add", "plus"}));
  kfl::Value c = New("Counter2", {1.0});
  Method(c, "plus", {2.0});
  EXPECT_EQ(Count(c), 3) << "plus runs Counter's add";
  Method(c, "add", {2.0});
  EXPECT_EQ(Count(c), 23);

  EXPECT_STREQ(t_forms_shout_inner_code.name(), "kfl_Script_anon_inner_t_forms_shout_t_forms2");
  EXPECT_EQ(Text(Call("kfl_Script_t_forms_shout", {Str("hey")}).raw()), "hey!!");
  const RValue* ran = h.Global()->FindSlotByName("t_statements");
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->m_real, 1) << "the body ran its own statement";
  EXPECT_TRUE(h.Global()->FindSlotByName("t_forms_shout")) << "and bound its script";
}

// The second entry runs the file's body again and answers undefined whatever the body left.
TEST_F(Forms, ASecondStartUpEntryRunsItsFilesBody) {
  EXPECT_STREQ(kfl_GlobalScript_7_code.name(), "kfl_GlobalScript_7");
  EXPECT_EQ(kfl_GlobalScript_7_code.kind, kfl::Kind::Body);
  RValue_SetReal(h.Global()->GetOrCreateSlotByName("t_statements"), 0);
  kfl::Value out = 5.0;
  kfl_GlobalScript_7(h.GlobalInstance(), h.GlobalInstance(), out.raw(), 0, nullptr);
  EXPECT_EQ(h.Global()->FindSlotByName("t_statements")->m_real, 1) << "the body's statement ran";
  EXPECT_TRUE(kfl::is_undefined(out));
}

TEST_F(Forms, MethodsBindOnceAndAChildsOverrideWins) {
  kfl::Value c = New("Counter", {2.0});
  EXPECT_EQ(Count(c), 2);
  kfl::Value same = Method(c, "add", {3.0});
  EXPECT_EQ(same.raw()->m_pObj, c.raw()->m_pObj) << "return self";
  EXPECT_EQ(Count(c), 5);
  EXPECT_EQ(Text(Method(c, "get_debug_text").raw()), "count 5");
  kfl::Value c2 = New("Counter2", {1.0});
  Method(c2, "add", {2.0});
  EXPECT_EQ(Count(c2), 21) << "the child's add";
  EXPECT_EQ(Text(Method(c2, "get_debug_text").raw()), "count 21") << "the parent's method, inherited";
  kfl::Value d = New("Counter");
  EXPECT_EQ(Count(d), 0) << "the default";
}

TEST_F(Forms, MemberCompoundAssignmentsUseTheScriptOperators) {
  struct Case {
    const char* op;
    kfl::Value start, operand;
    double want;
  };
  const Case cases[] = {
      {"=", 1.0, 7.0, 7},   {"+=", 1.0, 2.5, 3.5}, {"-=", 1.0, 2.5, -1.5}, {"*=", 3.0, 4.0, 12},
      {"/=", 3.0, 4.0, 0.75}, {"%=", 7.0, 4.0, 3}, {"|=", 5.0, 2.0, 7},    {"&=", 6.0, 3.0, 2},
      {"++", 1.0, 0.0, 2},  {"--", 1.0, 0.0, 0},
  };
  for (const Case& k : cases) {
    kfl::Value c = New("Counter", {k.start});
    EXPECT_EQ(kfl::real(Method(c, "apply", {Str(k.op), k.operand})), k.want) << k.op;
    EXPECT_EQ(Count(c), k.want) << k.op << ": written back";
  }
  // Strings join; another target's member is written in its own object.
  kfl::Value s = New("Counter", {kfl::Value("ab"_s)});
  EXPECT_EQ(Text(Method(s, "apply", {kfl::Value("+="_s), kfl::Value("cd"_s)}).raw()), "abcd");
  kfl::Value target = New("Counter", {10.0});
  kfl::Value c = New("Counter", {1.0});
  Method(c, "apply", {kfl::Value("+="_s), 5.0, target});
  EXPECT_EQ(Count(target), 15);
  EXPECT_EQ(Count(c), 1);
}

TEST_F(Forms, AFailedCompoundAssignmentLeavesTheMemberAsItWas) {
  kfl::Value c = New("Counter", {4.0});
  kfl::Value op("-="_s), operand("text"_s);
  EXPECT_THROW(Method(c, "apply", {op, operand}), ZQKFLException);
  EXPECT_EQ(Count(c), 4);
  kfl::Value div("/="_s), zero(kfl::int32(0));
  kfl::Value i = New("Counter", {kfl::int32(9)});
  EXPECT_THROW(Method(i, "apply", {div, zero}), ZQKFLException);
  EXPECT_EQ(RValue_GetKind(i.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("count"))), VALUE_INT32);
}

TEST_F(Forms, DefaultsAreTakenForUndefinedAndMadeOnlyWhenTaken) {
  RValue_SetReal(ZQObjectBase_CallGetOrCreateSlotRef(h.Global(), Code_Variable_FindAlloc("t_made")), 0.0);
  EXPECT_EQ(Text(Call("kfl_Script_t_forms_defaults", {1.0}).raw()), "1 5 made 1");
  EXPECT_EQ(Text(Call("kfl_Script_t_forms_defaults", {1.0, kfl::undefined(), kfl::undefined()}).raw()), "1 5 made 2")
      << "passed undefined is left out";
  EXPECT_EQ(Text(Call("kfl_Script_t_forms_defaults", {1.0, 2.0, kfl::Value("c"_s)}).raw()), "1 2 c 2")
      << "nothing made when given";
}

TEST_F(Forms, ABuiltinPassedAsAValueIsCalledThroughIt) {
  EXPECT_EQ(Text(Call("kfl_Script_t_forms_builtin_values").raw()), "2.50 3");
}

TEST_F(Forms, EachStatementStoresItsOwnLine) {
  struct Case {
    int mode;
    kfl::Value value;
  };
  // array_pop of a number; a member of no instance; a method that does not exist; a real plus
  // a string; a string called; a string compared with, less one, taken as true, stepped, less
  // one in place; an error after an array literal, after an empty one, in a try; a member plus a
  // string, popped, of no instance.
  const Case cases[] = {{0, 1.0},      {1, -7.0},     {2, 0.0},       {3, Str("s")},  {4, Str("s")},  {5, Str("s")},
                        {6, Str("s")}, {7, Str("s")}, {8, Str("s")},  {9, Str("s")},  {10, 1.0},      {11, 1.0},
                        {12, 1.0},     {13, Str("s")}, {14, 1.0},     {15, -7.0}};
  kfl::Value c = New("Counter", {1.0});
  for (const Case& k : cases) {
    kfl::Value mode(k.mode), value(k.value);
    RValue* args[] = {mode.raw(), value.raw()};
    int32_t line = -1;
    try {
      kfl::Value out;
      kfl_Script_t_forms_fail(reinterpret_cast<CInstance*>(c.raw()->m_pObj), h.GlobalInstance(), out.raw(), 2, args);
    } catch (const ZQKFLException& ex) {
      kfl::Value e;
      Exception_Catch(ex, e.raw());
      ASSERT_EQ(RValue_GetKind(e.raw()), VALUE_OBJECT) << k.mode;
      line = static_cast<int32_t>(e.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("line"))->m_real);
    }
    EXPECT_EQ(line, g_lines[k.mode]) << "mode " << k.mode;
    EXPECT_GT(g_lines[k.mode], 0) << "mode " << k.mode;
  }
}

}  // namespace
}  // namespace Forms_test
