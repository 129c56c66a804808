/*
 * Checks the script table, the code objects and their neighbours, the built-in table, the
 * compiled-code table and function statics, through small native functions that log their runs in
 * g_ran. A test registers scripts, bodies or events with the harness, prepares them, and then
 * compares lookups, the log and the captured error texts. Some tests load a table directly, to get
 * duplicates, holes or broken data. Hooks and switches set in the runtime are globals, so tests
 * that set one put it back before they end.
 */
#include "script/Code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "testing/ScriptTestSupport.h"

namespace Code_test {

namespace {

// The log of what ran, in order; shared by the whole program and therefore cleared in SetUp.
std::vector<std::string> g_ran;
// The address of the second argument as the script received it, to show that values are passed in
// place and not copied.
RValue* g_seenSecond = nullptr;
int g_seenArgc = -1;

// Returns ten times its first argument, so the result proves that the argument arrived; -1 marks a
// call without any.
RValue* kfl_Script_scr_turn(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  g_ran.push_back("scr_turn");
  g_seenArgc = argc;
  g_seenSecond = argc > 1 ? args[1] : nullptr;
  RValue_SetReal(result, argc > 0 ? args[0]->m_real * 10 : -1);
  return result;
}
RValue* kfl_Script_other(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_ran.push_back("other");
  return result;
}
// Logs a different text if it is given arguments, since a body should get a count of 0 and a null
// array.
RValue* kfl_GlobalScript_file(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  g_ran.push_back(argc == 0 && !args ? "file body, no arguments" : "file body with arguments");
  return result;
}
void kfl_Object_obj_a_Step_0(CInstance*, CInstance*) { g_ran.push_back("step event"); }
// Fills built-in entries that are looked up but not called.
void Nop(RValue&, CInstance*, CInstance*, int, RValue*) {}

class CodeTest : public ::testing::Test {
 protected:
  void SetUp() override { g_ran.clear(); }
  CScriptHarness h;
};

// Three slots with a hole in the middle. A hole counts towards the total but does not exist, and
// an index works with or without the base of 100000.
TEST_F(CodeTest, ScriptTableLookups) {
  h.AddScript("kfl_Script_scr_turn", kfl_Script_scr_turn);
  h.AddScriptHole();
  h.AddScript("kfl_Script_other", kfl_Script_other);
  ASSERT_TRUE(h.Prepare());
  // The harness names a second script plainly, as a data file may.
  EXPECT_EQ(Script_GetCount(), 3);
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_FALSE(Script_Exists(100001));
  EXPECT_TRUE(Script_Exists(100002));
  EXPECT_FALSE(Script_Exists(3));
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  EXPECT_STREQ(Script_GetName(0), "scr_turn");
  EXPECT_STREQ(Script_GetName(100000), "scr_turn");
  EXPECT_EQ(Script_FindByName("scr_turn"), 100000);
  // The full name matches as it stands, while the short one above matches after the prefix is
  // added.
  EXPECT_EQ(Script_FindByName("kfl_Script_scr_turn"), 100000);
  EXPECT_EQ(Script_FindByName("nothing"), -1);
  // This search adds neither prefix nor base: it wants the stored name and answers the bare slot.
  EXPECT_EQ(Script_FindIndexByName("kfl_Script_other"), 2);
  EXPECT_EQ(Script_FindByFunction(kfl_Script_other), Script_GetByIndex(2));
  EXPECT_EQ(Script_FindByFunction(kfl_Script_other), Script_GetByIndex(2));  // cached
  EXPECT_EQ(Script_FindByFunction(nullptr), nullptr);
  EXPECT_EQ(Script_GetByIndex(-1), nullptr);
}

// The table is loaded but not prepared, because name searches need nothing beyond the names.
TEST_F(CodeTest, NameSearchesPreferTheHighestIndexAndScriptsOverBuiltins) {
  Function_Add("scr_turn", Nop, 0);
  Function_Add("array_push", Nop, -1);
  std::vector<ScriptLoadEntry> entries = {
      {"scr_turn", 0, false}, {"kfl_Script_scr_turn", 0, false}, {"scr_turn", 0, false}, {nullptr, -1, false}};
  ASSERT_TRUE(Script_Load(entries.data(), static_cast<int32_t>(entries.size())));
  // The plain name is in slots 0 and 2 and the prefixed one in slot 1; the highest of them, 2,
  // gives 100002.
  EXPECT_EQ(Script_FindByName("scr_turn"), 100002);
  EXPECT_EQ(Script_FindIndexByName("scr_turn"), 2);
  int32_t index = 0;
  EXPECT_TRUE(Code_Function_Find("scr_turn", &index));
  EXPECT_EQ(index, 100002);  // the script wins over the built-in of that name
  EXPECT_TRUE(Code_Function_Find("array_push", &index));
  // Built-ins answer their bare position, and array_push was added second.
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(Code_Function_Find("", &index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(Code_Function_Find(nullptr, &index));
  Function_SetExtensionFinder([](const char* name) { return std::strcmp(name, "ext_fn") == 0 ? 3 : -1; });
  EXPECT_TRUE(Code_Function_Find("ext_fn", &index));
  // The finder's 3 comes back as 500003, so extension functions have a range apart from scripts
  // and built-ins.
  EXPECT_EQ(index, 500003);
  Function_SetExtensionFinder(nullptr);
}

// The placeholder at position 1 is filled and no third entry is added, so an index handed out
// before the registration still means the same function.
TEST_F(CodeTest, MissingBuiltinEntriesAreFilledInPlaceByALaterRegistration) {
  Function_Add("first", Nop, 0);
  const int32_t missing = Function_AddMissing("late_builtin");
  EXPECT_EQ(missing, 1);
  EXPECT_TRUE(Function_IsMissing(missing));
  Function_Add("late_builtin", Nop, 2);
  EXPECT_FALSE(Function_IsMissing(missing));
  EXPECT_EQ(Function_Count(), 2);
  EXPECT_EQ(Function_Entry(missing)->argCount, 2);
}

TEST_F(CodeTest, BodiesRunOnceInOrderAndCodeRunsByItsSignature) {
  h.AddScript("kfl_Script_scr_turn", kfl_Script_scr_turn);
  h.AddGlobalScript("kfl_GlobalScript_file", kfl_GlobalScript_file);
  h.AddEvent("kfl_Object_obj_a_Step_0", kfl_Object_obj_a_Step_0);
  ASSERT_TRUE(h.Prepare());
  // Preparing runs the body but merely binds scr_turn, which would otherwise show up in the log.
  EXPECT_EQ(g_ran, std::vector<std::string>{"file body, no arguments"});

  // A local code object links itself into the list of all code and leaves it when the test ends.
  CCode step(CompiledCode_IndexOf("kfl_Object_obj_a_Step_0"));
  EXPECT_EQ(step.m_scriptCall, 0);
  EXPECT_STREQ(step.m_name, "kfl_Object_obj_a_Step_0");
  RValueHolder r;
  EXPECT_TRUE(Code_Execute(h.GlobalInstance(), h.GlobalInstance(), &step, r.Get(), 0));
  EXPECT_EQ(g_ran.back(), "step event");
  // With the switch on, the run still answers true but the event must not be logged; the size of 2
  // below stands for the body and the first step.
  Code_SetOldExec(true);
  EXPECT_TRUE(Code_Execute(h.GlobalInstance(), h.GlobalInstance(), &step, r.Get(), 0));
  Code_SetOldExec(false);
  EXPECT_EQ(g_ran.size(), 2u);

  // Creation-code table: -1 gives an empty entry.
  const int32_t added = Code_Add(CompiledCode_IndexOf("kfl_Object_obj_a_Step_0"));
  // The empty entry takes a position of its own, so none + 1 is the first one past the end.
  const int32_t none = Code_Add(-1);
  ASSERT_NE(Code_GetByIndex(added), nullptr);
  EXPECT_EQ(Code_GetByIndex(none), nullptr);
  EXPECT_EQ(Code_GetByIndex(none + 1), nullptr);

  // Script_Perform passes the values by pointer and leaves them as they were.
  RValue args[2];
  RValue_SetReal(&args[0], 4);
  RValue_SetString(&args[1], "kept");
  EXPECT_TRUE(Script_Perform(100000, h.GlobalInstance(), h.GlobalInstance(), 2, r.Get(), args));
  // 4 * 10 from scr_turn.
  EXPECT_EQ(r->m_real, 40);
  EXPECT_EQ(g_seenArgc, 2);
  EXPECT_EQ(g_seenSecond, &args[1]);
  EXPECT_STREQ(args[1].m_pString->Text(), "kept");
  // No script was being performed before the call, so the restored value is null.
  EXPECT_EQ(g_pCurrentArgs, nullptr);
  // Slot 5 lies beyond the table, the one kind of failure that answers false.
  EXPECT_FALSE(Script_Perform(100005, h.GlobalInstance(), h.GlobalInstance(), 0, r.Get(), nullptr));
  // A compiled script leaves its arguments with the caller, so the string has to be released here;
  // the real holds nothing to release.
  RValue_Destroy(&args[1]);
}

bool g_quit = false;
RValue* kfl_GlobalScript_quits(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_ran.push_back("quits");
  g_quit = true;
  return result;
}

// The query answers false before the first two bodies and true before the third. The third shares
// the first one's function, so a run of it would add another line to the log. Stopping early does
// not count as a failure of Prepare.
TEST_F(CodeTest, BodiesStopOnceTheGameIsAskedToEnd) {
  h.AddGlobalScript("kfl_GlobalScript_file", kfl_GlobalScript_file);
  h.AddGlobalScript("kfl_GlobalScript_quits", kfl_GlobalScript_quits);
  h.AddGlobalScript("kfl_GlobalScript_later", kfl_GlobalScript_file);
  g_quit = false;
  Code_SetQuitQuery([] { return g_quit; });
  ASSERT_TRUE(h.Prepare());
  Code_SetQuitQuery(nullptr);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"file body, no arguments", "quits"}));
}

TEST_F(CodeTest, EveryRunClearsTheErrorPendingFlag) {
  h.AddEvent("kfl_Object_obj_a_Step_0", kfl_Object_obj_a_Step_0);
  ASSERT_TRUE(h.Prepare());
  CCode step(CompiledCode_IndexOf("kfl_Object_obj_a_Step_0"));
  // Set by hand before each of the two ways to run an event, so that each has to clear it.
  Error_SetPending(true);
  RValueHolder r;
  Code_Execute(h.GlobalInstance(), h.GlobalInstance(), &step, r.Get(), 0);
  EXPECT_FALSE(Error_IsPending());

  // The event passes' way in: the function found once, then run as Code_Execute runs it.
  EventFunction event = Code_CompiledEvent(&step);
  ASSERT_NE(event, nullptr);
  Error_SetPending(true);
  Code_RunCompiledEvent(event, h.GlobalInstance(), h.GlobalInstance());
  EXPECT_FALSE(Error_IsPending());
}

// Index 0 has neither function nor byte code, index 1 has byte code alone. Loading reports the
// first and answers false, yet the entries remain and the rest of the test works on them.
TEST_F(CodeTest, MissingFunctionsAreErrorsThatNameThem) {
  std::vector<CodeLoadEntry> code = {{"kfl_Script_nowhere", nullptr, 0}, {"kfl_Script_bytes", (const uint8_t*)"\1\2\3\4", 4}};
  EXPECT_FALSE(Code_LoadTable(code.data(), 2));
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"Unable to find compiled function kfl_Script_nowhere for code index 0"});
  EXPECT_EQ(CompiledCode_Get(0), nullptr);
  uint32_t length = 0;
  EXPECT_NE(CompiledCode_GetByteCode(1, &length), nullptr);
  EXPECT_EQ(length, 4u);

  h.ClearErrors();
  CCode empty(0);
  RValueHolder r;
  Code_Execute(h.GlobalInstance(), h.GlobalInstance(), &empty, r.Get(), 0);
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"Code_Execute :: code index 0 (kfl_Script_nowhere) has no compiled function"});

  h.ClearErrors();
  std::vector<ScriptLoadEntry> scripts = {{"kfl_Script_nowhere", 0, false}, {"kfl_Script_bytes", 1, false}};
  Script_Load(scripts.data(), 2);
  // False because of slot 0, though slot 1 is still bound afterwards, as the code object checked
  // below shows.
  EXPECT_FALSE(Script_Prepare());
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"Script_Prepare :: script kfl_Script_nowhere has no compiled function (code index 0)"});
  ASSERT_NE(Script_GetByIndex(1)->GetCode(), nullptr);  // byte code gets a code object
  // A byte-code script with no interpreter answers true and reports.
  Code_SetByteCodeRunner(nullptr);  // an earlier test in this program may have installed one
  h.ClearErrors();
  // Performs slot 1 by its bare index. The single error is the report about the interpreter that
  // is not installed.
  EXPECT_TRUE(Script_Perform(1, h.GlobalInstance(), h.GlobalInstance(), 0, r.Get(), nullptr));
  EXPECT_EQ(h.Errors().size(), 1u);
}

// SCPT as the file stores it: count, entry offsets (0: none), {name offset, code index}.
struct ScptImage {
  std::vector<uint8_t> bytes;
  // Appends the lowest byte first, the order that the loader reads: 0x80000002 becomes 02 00 00
  // 80.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Overwrites four bytes that already exist. It fills in offsets once their targets have been
  // placed, and later damages single words.
  void Put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// With 4 bytes in front, the chunk starts at 4, the entries lie at 20 and 28, the names at 36 and
// 42, and the file ends at 47. Offsets are absolute, so a loader that counted them from the chunk
// would fail here.
TEST_F(CodeTest, ScriptChunkLoadsWithHolesAndConstructorsAndRefusesBadOffsets) {
  ScptImage f;
  f.U32(0x4D524F46);  // the file starts elsewhere; offsets count from here
  const size_t chunk = f.bytes.size();
  f.U32(3);
  f.U32(0);  // entry 0: filled below
  f.U32(0);  // entry 1: a hole
  f.U32(0);  // entry 2
  const size_t e0 = f.bytes.size();
  f.U32(0);
  f.U32(1);
  const size_t e2 = f.bytes.size();
  f.U32(0);
  f.U32(0x80000002u);
  const size_t n0 = f.bytes.size();
  for (char c : std::string("scr_a")) f.bytes.push_back(static_cast<uint8_t>(c));
  f.bytes.push_back(0);
  const size_t n2 = f.bytes.size();
  for (char c : std::string("Ctor")) f.bytes.push_back(static_cast<uint8_t>(c));
  f.bytes.push_back(0);
  // The words at chunk + 4 and chunk + 12 are entries 0 and 2; the zero between them stays as the
  // hole.
  f.Put(chunk + 4, static_cast<uint32_t>(e0));
  f.Put(chunk + 12, static_cast<uint32_t>(e2));
  f.Put(e0, static_cast<uint32_t>(n0));
  f.Put(e2, static_cast<uint32_t>(n2));

  ASSERT_TRUE(Script_LoadChunk(f.bytes.data(), f.bytes.size(), chunk, f.bytes.size() - chunk));
  EXPECT_EQ(Script_GetCount(), 3);
  EXPECT_STREQ(Script_GetName(0), "scr_a");
  EXPECT_EQ(Script_GetByIndex(0)->m_codeIndex, 1);
  EXPECT_FALSE(Script_Exists(1));
  // The constructor bit survives in the stored index, although the loader takes it apart and joins
  // it again on the way.
  EXPECT_EQ(static_cast<uint32_t>(Script_GetByIndex(2)->m_codeIndex), 0x80000002u);

  struct Bad {
    size_t at;
    uint32_t value;
  };
  // In turn: a count that the 43-byte chunk cannot hold, since (43 - 4) / 4 allows 9; an entry
  // offset past the end; a name offset past the end; and a name offset of 0.
  const std::vector<Bad> bad = {{chunk, 1000}, {chunk + 4, 0xFFFFFFF0u}, {e0, 0xFFFFFF00u}, {e0, 0}};
  for (const Bad& b : bad) {
    // Starts from the intact image each time, so the one expected error belongs to the one damaged
    // word.
    ScptImage broken = f;
    broken.Put(b.at, b.value);
    h.ClearErrors();
    EXPECT_FALSE(Script_LoadChunk(broken.bytes.data(), broken.bytes.size(), chunk, broken.bytes.size() - chunk));
    // Neither the table from the good load nor slots filled before the error may remain.
    EXPECT_EQ(Script_GetCount(), 0);
    EXPECT_EQ(h.Errors().size(), 1u);
  }
  // A name that runs off the end of the file.
  ScptImage cut = f;
  // Drops the terminator of "Ctor", the last byte of the image, so the search for it runs out of
  // file.
  cut.bytes.pop_back();
  EXPECT_FALSE(Script_LoadChunk(cut.bytes.data(), cut.bytes.size(), chunk, cut.bytes.size() - chunk));
  // The chunk starts 2 bytes before the end and claims 100.
  EXPECT_FALSE(Script_LoadChunk(f.bytes.data(), f.bytes.size(), f.bytes.size() - 2, 100));
}

}  // namespace

namespace {

// The functions are registered out of order on purpose. Sorting by name makes the code indices
// independent of the order of registration.
TEST_F(CodeTest, TableFromTheRegistryIsSortedByNameAndRefusesDuplicates) {
  h.AddFunction("kfl_Script_zeta", kfl_Script_other);
  h.AddFunction("kfl_Script_alpha", kfl_Script_other);
  h.AddEvent("kfl_Object_obj_a_Step_0", kfl_Object_obj_a_Step_0);
  ASSERT_TRUE(Code_LoadTableFromRegistry());
  std::vector<std::string> names;
  for (int32_t i = 0; i < CompiledCode_Count(); ++i) names.emplace_back(CompiledCode_GetName(i));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "order of the registry leaked into the table";
  // "kfl_Object" sorts before "kfl_Script", so the event comes first.
  EXPECT_LT(CompiledCode_IndexOf("kfl_Object_obj_a_Step_0"), CompiledCode_IndexOf("kfl_Script_alpha"));
  EXPECT_LT(CompiledCode_IndexOf("kfl_Script_alpha"), CompiledCode_IndexOf("kfl_Script_zeta"));
  EXPECT_EQ(CompiledCode_FindRegistered("kfl_Script_alpha")->m_script, &kfl_Script_other);

  // The same name with another function: the load refuses it and does not pick one of the two.
  h.AddFunction("kfl_Script_alpha", kfl_Script_scr_turn);
  EXPECT_FALSE(Code_LoadTableFromRegistry());
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"Compiled function kfl_Script_alpha is registered more than once"});
}

// Both events share one function, so the code index is what tells them apart.
TEST_F(CodeTest, CodeThatIsNoScriptHasStaticsOfItsOwn) {
  h.AddScript("kfl_Script_scr_turn", kfl_Script_scr_turn);
  h.AddEvent("kfl_Object_obj_a_Step_0", kfl_Object_obj_a_Step_0);
  h.AddEvent("kfl_Object_obj_b_Step_0", kfl_Object_obj_a_Step_0);
  ASSERT_TRUE(h.Prepare());
  const int32_t index = CompiledCode_IndexOf("kfl_Object_obj_b_Step_0");
  ASSERT_EQ(Script_GetByIndex(index), nullptr);  // the index names no script
  EXPECT_EQ(GetFunctionStatics(100000 + index), nullptr);  // no code object yet: cached as none
  // The null answer above was remembered; without this call the new code object would not be
  // noticed.
  Script_ForgetStatics();
  CCode step(index);
  ZQObjectBase* statics = GetFunctionStatics(100000 + index);
  ASSERT_NE(statics, nullptr);
  // The statics are kept on the code object, found here through its code index.
  EXPECT_EQ(step.m_pStatics, statics);
  EXPECT_STREQ(statics->m_className, "[[Method]]");
  EXPECT_EQ(statics->m_pPrototype, ZQObject_StandardObjectPrototype());
}

}  // namespace

}  // namespace Code_test
