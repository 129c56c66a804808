// The resource group's object, room, script and path built-ins called as scripts call them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/Path.h"
#include "runner/rooms/CRoom.h"
#include "runner/builtins/ObjectRoomBuiltins.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefString.h"
#include "runtime/values/RefTypes.h"
#include "runtime/RuntimeHooks.h"
#include "script/RuntimeError.h"
#include "script/FunctionTable.h"

namespace AssetBuiltins_test {

namespace {

RValue Num(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// A reference carries its type in the upper 32 bits of m_bits and the index in the lower 32, which
// is how the tests below take returned references apart.
RValue Ref(uint32_t type, int32_t index) {
  RValue v;
  RValue_SetRef(&v, type, index);
  return v;
}

// A built-in called by name with bitwise argument copies, as compiled code calls it.
RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
  // The name is looked up on every call. An unknown one fails the expectation and yields
  // undefined, so the test goes on instead of indexing the table with a negative number.
  const int32_t index = Function_FindBuiltin(name);
  EXPECT_GE(index, 0) << name;
  RValue r;
  RValue_SetUndefined(&r);
  if (index >= 0) Function_Entry(index)->function(r, self, self, int(args.size()), args.data());
  return r;
}
double Real(const char* name, std::vector<RValue> args) {
  RValueHolder h;
  *h.Get() = Call(name, std::move(args));
  // A string result has no number to read, so it counts as a failure and gives 0. Other kinds are
  // read through m_real, booleans included.
  EXPECT_NE(RValue_GetKind(h.Get()), uint32_t(VALUE_STRING)) << name;
  return RValue_GetKind(h.Get()) == VALUE_STRING ? 0 : h->m_real;
}
std::string Text(const char* name, std::vector<RValue> args) {
  RValueHolder h;
  *h.Get() = Call(name, std::move(args));
  // The marker matches none of the expected texts, so a wrong kind or a null string shows up as a
  // readable mismatch and not as a null dereference.
  if (RValue_GetKind(h.Get()) != VALUE_STRING || !h->m_pString) return "<not a string>";
  return h->m_pString->m_text;
}

// Every fixture constructor calls this, so it runs once per test. One name stands for its whole
// group: if it is found, the group is taken as registered and is not added a second time.
void RegisterOnce() {
  if (Function_FindBuiltin("object_exists") < 0) Builtins_Register_ObjectsRooms(2);
  if (Function_FindBuiltin("script_execute") < 0) Builtins_Register_Scripts();
  if (Function_FindBuiltin("path_exists") < 0) Builtins_Register_Paths();
  if (Function_FindBuiltin("room_assign") < 0) Runner_RegisterRuntimeRoomFunctions();
}

OBJTEST_EVENT(ab_step)
OBJTEST_EVENT(ab_draw)


struct ObjectBuiltins : ::testing::Test, objtest::World {
  // 0 base (Step), 1 mid (child of base, Draw), 2 leaf (child of mid).
  ObjectBuiltins() {
    RegisterOnce();
    Event("ab_step", ab_step);
    Event("ab_draw", ab_draw);
    EXPECT_TRUE(Prepare());
    Object(0, "base");
    Object(1, "mid", 0);
    Object(2, "leaf", 1);
    On(0, EVENT_STEP, 0, "ab_step");
    On(1, EVENT_DRAW, 0, "ab_draw");
    Load();
    // Anything reported while the world was being built is dropped, because the tests compare
    // exact error counts.
    Harness().ClearErrors();
  }
  const std::vector<std::string>& Errors() { return Harness().Errors(); }
};

TEST_F(ObjectBuiltins, GettersAndAncestry) {
  RValue e = Call("object_exists", {Num(1)});
  // object_exists answers with a boolean, unlike room_exists further down, which answers with a
  // real. Scripts can tell the two apart, so the kind is checked as well as the value.
  EXPECT_EQ(RValue_GetKind(&e), uint32_t(VALUE_BOOL));
  EXPECT_EQ(e.m_real, 1);
  EXPECT_EQ(Call("object_exists", {Num(7)}).m_real, 0);
  EXPECT_EQ(Text("object_get_name", {Ref(kRefObject, 2)}), "leaf");
  EXPECT_EQ(Text("object_get_name", {Num(9)}), "<undefined>");
  EXPECT_TRUE(Errors().empty());  // the quiet readers

  EXPECT_EQ(Real("object_get_parent", {Num(2)}), 1);
  EXPECT_EQ(Real("object_get_sprite", {Num(9)}), -1);
  EXPECT_EQ(Errors().size(), 1u);  // the invalid reference
  // The search climbs more than one level: leaf 2 has parent 1, whose parent is 0. An object is
  // not its own ancestor, and the relation does not hold downwards, as the next two checks show.
  EXPECT_EQ(Real("object_is_ancestor", {Num(2), Num(0)}), 1);
  EXPECT_EQ(Real("object_is_ancestor", {Num(0), Num(0)}), 0);
  EXPECT_EQ(Real("object_is_ancestor", {Num(0), Num(2)}), 0);

  Call("object_set_solid", {Num(0), Num(1)});
  Call("object_set_sprite", {Num(0), Num(42)});
  EXPECT_EQ(Real("object_get_solid", {Num(0)}), 1);
  EXPECT_EQ(Real("object_get_visible", {Num(0)}), 1);  // the initial flags
  EXPECT_EQ(Real("object_get_persistent", {Num(0)}), 0);
  EXPECT_EQ(Real("object_get_sprite", {Num(0)}), 42);
  Call("object_set_visible", {Num(0), Num(0)});
  EXPECT_EQ(Real("object_get_visible", {Num(0)}), 0);
}

TEST_F(ObjectBuiltins, SetParentRefusesCyclesAndKeepsEvents) {
  CObjectClass* base = Object_Find(0);
  CObjectClass* leaf = Object_Find(2);
  ASSERT_TRUE(leaf->GetEvent(EVENT_STEP, 0));
  // Base under leaf would close the loop 0, 2, 1, 0, and a walk up the parents would never end.
  // The call is refused with one error, and base keeps both its parent of -1 and its own Step
  // event.
  Call("object_set_parent", {Num(0), Num(2)});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Creating a cycle in the parent relation.");
  EXPECT_EQ(base->m_parentIndex, -1);
  EXPECT_TRUE(base->GetOwnEvent(EVENT_STEP, 0));

  // An object made its own parent is the shortest cycle. Leaf stays under mid and still inherits
  // Draw from it.
  Call("object_set_parent", {Num(2), Num(2)});
  EXPECT_EQ(leaf->m_parentIndex, 1);
  EXPECT_TRUE(leaf->GetEvent(EVENT_DRAW, 0));

  Call("object_set_parent", {Num(2), Num(77)});
  EXPECT_EQ(Errors().back(), "Setting a non-existing parent.");
  EXPECT_EQ(leaf->m_parentIndex, 1);
  EXPECT_TRUE(leaf->GetEvent(EVENT_DRAW, 0));  // taken back after the refusal

  // Straight under base: Draw (mid's) is gone, Step stays.
  Call("object_set_parent", {Num(2), Num(0)});
  EXPECT_EQ(leaf->m_parentIndex, 0);
  EXPECT_EQ(leaf->m_pParent, base);
  EXPECT_FALSE(leaf->GetEvent(EVENT_DRAW, 0));
  EXPECT_TRUE(leaf->GetEvent(EVENT_STEP, 0));
  // The per-event object list has to follow the new parent as well. With leaf no longer inheriting
  // Draw, mid (1) is the one object left in it.
  int32_t count = 0;
  const int32_t* list = ObjectLists_Get(EVENT_DRAW, 0, &count);
  EXPECT_EQ(std::vector<int32_t>(list, list + count), std::vector<int32_t>{1});

  // A parent of -1 detaches the object without naming another. Leaf had Step from base alone, so
  // the event goes with the link.
  Call("object_set_parent", {Num(2), Num(-1)});
  EXPECT_EQ(leaf->m_parentIndex, -1);
  EXPECT_FALSE(leaf->GetEvent(EVENT_STEP, 0));
  EXPECT_EQ(Real("object_is_ancestor", {Num(2), Num(0)}), 0);
}

TEST_F(ObjectBuiltins, AddDeleteAndEventClear) {
  RValue a = Call("object_add", {});
  RValue b = Call("object_add", {});
  ASSERT_EQ(RValue_GetKind(&a), uint32_t(VALUE_REF));
  // The result is a typed reference, so the index has to be cut out of the lower half before it
  // can be compared or used in a name.
  EXPECT_EQ(a.m_bits >> 32, kRefObject);
  const int32_t ia = int32_t(a.m_bits & 0xFFFFFFFF), ib = int32_t(b.m_bits & 0xFFFFFFFF);
  EXPECT_EQ(ib, ia + 1);
  EXPECT_EQ(Text("object_get_name", {Num(ib)}), "__ZQInternalObject__" + std::to_string(ib));

  EXPECT_EQ(Real("object_delete", {Num(ib)}), 1);
  EXPECT_EQ(Call("object_exists", {Num(ib)}).m_real, 0);
  // Deleting the same index again returns 0 and reports an error, so a script can tell a real
  // deletion from a repeated one.
  EXPECT_EQ(Real("object_delete", {Num(ib)}), 0);
  EXPECT_EQ(Errors().back(), "Trying to delete non-existing object.");

  // Own event: kept in place; inherited: untouched.
  Call("object_event_clear", {Num(0), Num(EVENT_STEP), Num(0)});
  EXPECT_TRUE(Object_Find(0)->GetOwnEvent(EVENT_STEP, 0));
  Call("object_event_clear", {Num(1), Num(EVENT_STEP), Num(0)});
  EXPECT_TRUE(Object_Find(1)->GetEvent(EVENT_STEP, 0));
}


// Swaps the game's room list for a single known room and puts the saved list back afterwards,
// since that data is global and outlives the test. Both error channels are routed into one log, so
// the tests see messages in the order they were reported.
struct RoomBuiltins : ::testing::Test {
  RoomBuiltins() {
    RegisterOnce();
    RuntimeError_SetSink([](const char* m) { Log().push_back(m); });
    Runtime_SetErrorReporter([](const char* m) { Log().push_back(m); });
    Log().clear();
    auto& rooms = DataFile_MutableGame().rooms;
    m_saved = rooms;
    rooms.clear();
    RoomRecord r;
    r.present = true;
    r.name = "rm_start";
    r.caption = "from the file";
    r.width = 320;
    r.height = 200;
    r.instances.push_back(RoomInstanceRecord{8, 9, 0, 100001, -1, 1, 1, 1, 0, 0xFFFFFFFF, 0, -1, 1234});
    rooms.push_back(r);
    // The room's loaded instance already carries 100001. With the counter set to that number, the
    // next instance added is expected to get 100002.
    Instance_SetNextId(100001);
  }
  ~RoomBuiltins() override {
    DataFile_MutableGame().rooms = m_saved;
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
  }
  // Static because the sinks are lambdas without captures, which cannot reach a fixture object.
  // PathBuiltins writes to this same log, so each fixture clears it on construction.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  RoomRecord& Room() { return DataFile_MutableGame().rooms[0]; }
  std::vector<RoomRecord> m_saved;
};

TEST_F(RoomBuiltins, SettersAndViews) {
  RValue e = Call("room_exists", {Ref(kRefRoom, 0)});
  EXPECT_EQ(RValue_GetKind(&e), uint32_t(VALUE_REAL));
  EXPECT_EQ(e.m_real, 1);
  EXPECT_EQ(Real("room_exists", {Num(3)}), 0);
  EXPECT_EQ(Text("room_get_name", {Num(3)}), "<undefined>");
  EXPECT_EQ(Text("room_get_name", {Num(0)}), "rm_start");
  EXPECT_TRUE(Log().empty());

  Call("room_set_width", {Num(0), Num(1024)});
  // A number given as the caption is converted to text, so 5 is stored as "5".
  Call("room_set_caption", {Num(0), Num(5)});
  Call("room_set_background_colour", {Num(0), Num(0xFF00FF), Num(1)});
  Call("room_set_persistent", {Num(0), Num(1)});
  EXPECT_EQ(Room().width, 1024);
  EXPECT_STREQ(Room().caption, "5");
  EXPECT_EQ(Room().colour, 0xFF00FFu);
  EXPECT_TRUE(Room().showColour);
  EXPECT_TRUE(Room().persistent);

  // Reads the returned array into plain numbers. If the result is not an array the list stays
  // empty, which cannot equal the five values the checks below expect.
  auto viewport = [](double view) {
    RValueHolder h;
    *h.Get() = Call("room_get_viewport", {Num(0), Num(view)});
    std::vector<double> out;
    EXPECT_EQ(RValue_GetKind(h.Get()), uint32_t(VALUE_ARRAY));
    if (RValue_GetKind(h.Get()) != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < h->m_pArray->m_length; ++i) out.push_back(h->m_pArray->m_pElements[i].m_real);
    return out;
  };
  // The answer for a view without a record and for an index outside 0 to 7 alike: five zeros, so
  // scripts can always index the result.
  const std::vector<double> zeros{0, 0, 0, 0, 0};
  EXPECT_EQ(viewport(0), zeros);  // no view records yet
  Call("room_set_viewport", {Num(0), Num(3), Num(1), Num(10), Num(20), Num(300), Num(200)});
  EXPECT_EQ(viewport(3), (std::vector<double>{1, 10, 20, 300, 200}));
  EXPECT_EQ(viewport(8), zeros);
  EXPECT_EQ(viewport(-1), zeros);
  // Setting the viewport of view 3 leaves its camera at -1, meaning none is assigned.
  EXPECT_EQ(Real("room_get_camera", {Num(0), Num(3)}), -1);
  Call("room_set_camera", {Num(0), Num(3), Num(6)});
  EXPECT_EQ(Real("room_get_camera", {Num(0), Num(3)}), 6);
  EXPECT_EQ(Real("room_get_camera", {Num(0), Num(-1)}), -1);
  // View 8 is one past the last. The setter must neither write there nor grow the list, which
  // stays at eight records.
  Call("room_set_camera", {Num(0), Num(8), Num(6)});
  EXPECT_EQ(Room().views.size(), 8u);
}

TEST_F(RoomBuiltins, InstanceAddAndClear) {
  RValue id = Call("room_instance_add", {Num(0), Num(12.75), Num(-3.5), Num(2)});
  ASSERT_EQ(RValue_GetKind(&id), uint32_t(VALUE_REF));
  EXPECT_EQ(id.m_bits >> 32, 0x04000001u);
  EXPECT_EQ(int32_t(id.m_bits & 0xFFFFFFFF), 100002);
  ASSERT_EQ(Room().instances.size(), 2u);
  // This refers into the room's own vector, so it must not be read after room_instance_clear below
  // empties it.
  const RoomInstanceRecord& added = Room().instances[1];
  // Positions are cut towards zero, not rounded down: 12.75 becomes 12 and -3.5 becomes -3, where
  // a floor would give -4.
  EXPECT_EQ(added.x, 12);
  EXPECT_EQ(added.y, -3);
  EXPECT_EQ(added.object, 2);
  EXPECT_EQ(added.scaleX, 1);
  EXPECT_EQ(added.creationCode, -1);
  EXPECT_EQ(Room().instances[0].fileOffset, 1234u);  // the loaded entry is left as it was

  // Adding to a room that does not exist still returns a value whose index half is -1, so callers
  // can test the index.
  RValue missing = Call("room_instance_add", {Num(5), Num(0), Num(0), Num(0)});
  EXPECT_EQ(int32_t(missing.m_bits & 0xFFFFFFFF), -1);
  Call("room_instance_clear", {Num(0)});
  EXPECT_TRUE(Room().instances.empty());

  Call("room_assign", {Num(0), Num(5)});
  EXPECT_EQ(Log().back(), "Error assigning a room.");
}

// ---------------------------------------------------------------- Scripts.

std::vector<std::vector<std::string>>& Calls() {
  // One entry per call made to the test callees below, holding its arguments as text. The tests
  // read it to see what script_execute and script_execute_ext passed on.
  static std::vector<std::vector<std::string>> calls;
  return calls;
}
// Numbers are cut to integers, so 4.0 shows as "4". Only whole numbers should be passed to the
// callees, or different values would look the same.
std::string Show(const RValue* v) {
  if (RValue_GetKind(v) == VALUE_STRING) return v->m_pString->m_text;
  return std::to_string(int(v->m_real));
}

// A script receives an array of pointers to its arguments, while the built-in below receives the
// values side by side. The tests use both callees because the arguments must be laid out
// differently for each. The "echoed" result shows that the script ran.
RValue* kfl_Script_scr_echo(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  std::vector<std::string> seen;
  for (int i = 0; i < argc; ++i) seen.push_back(Show(args[i]));
  Calls().push_back(seen);
  RValue_SetString(result, "echoed");
  return result;
}

void F_TestCountArgs(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  std::vector<std::string> seen;
  for (int i = 0; i < argc; ++i) seen.push_back(Show(&args[i]));
  Calls().push_back(seen);
  RValue_ResultReal(r, argc);
}

// Takes two arguments and reads the second: what it found there.
void F_TestSecondArg(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Reads the second argument without looking at the count, which is valid only if the caller
  // fills missing arguments up to the two this function is registered with.
  Calls().push_back({RValue_GetKind(&args[1]) == VALUE_UNDEFINED ? "undefined" : Show(&args[1])});
  RValue_ResultReal(r, 0);
}

struct ScriptBuiltins : ::testing::Test {
  ScriptBuiltins() {
    RegisterOnce();
    // Registered with -1, this built-in takes varying numbers of arguments and sees the count as
    // given. The next one declares exactly 2, and that declared number is what makes padding
    // possible.
    if (Function_FindBuiltin("test_count_args") < 0) Function_Add("test_count_args", F_TestCountArgs, -1);
    if (Function_FindBuiltin("test_second_arg") < 0) Function_Add("test_second_arg", F_TestSecondArg, 2);
    h.AddScript("kfl_Script_scr_echo", kfl_Script_scr_echo);
    EXPECT_TRUE(h.Prepare());
    Calls().clear();
  }
  // Builds an array value by storing at index 0, 1, 2 and so on. An empty list gives an array
  // without elements, which the string test below fills itself.
  RValue Array(std::initializer_list<double> values) {
    RValue a;
    RValue_SetUndefined(&a);
    a.m_pArray = RefArray_Create();
    a.m_kind = VALUE_ARRAY;
    int32_t i = 0;
    for (double d : values) {
      RValue v = Num(d);
      ArraySetValue(&a, &v, nullptr, i++);
    }
    return a;
  }
  // The table index as a number, as a script would pass it to script_execute. The harness's script
  // is addressed as 100000 instead, so the number alone decides which kind of callee runs.
  double Builtin() { return Function_FindBuiltin("test_count_args"); }
  CScriptHarness h;
};

TEST_F(ScriptBuiltins, ExecuteCallsBuiltinsAndScripts) {
  EXPECT_EQ(Real("script_execute", {Num(Builtin()), Num(4), Num(5)}), 2);
  EXPECT_EQ(Text("script_execute", {Num(100000), Num(7)}), "echoed");
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0], (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(Calls()[1], std::vector<std::string>{"7"});
  // 99999 lies just below the first script and matches no built-in either. The next call has a
  // valid script number, but inside an object reference, so the type is checked and not just the
  // index.
  EXPECT_EQ(Call("script_execute", {Num(99999)}).m_kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("script_execute", {Ref(kRefObject, 100000)}).m_kind, uint32_t(VALUE_UNDEFINED));
  ASSERT_EQ(h.Errors().size(), 2u);
  EXPECT_EQ(h.Errors()[0], "Trying to execute non-existing script.");
  EXPECT_EQ(Text("script_get_name", {Num(100000)}), "scr_echo");
  EXPECT_EQ(Text("script_get_name", {Num(Builtin())}), "test_count_args");
  // Two different failures: a negative number gives "<undefined>", while a number that is not
  // negative but names nothing gives "<unknown>".
  EXPECT_EQ(Text("script_get_name", {Num(-4)}), "<undefined>");
  EXPECT_EQ(Text("script_get_name", {Num(99999)}), "<unknown>");
  EXPECT_EQ(Real("script_exists", {Num(100000)}), 1);
  EXPECT_EQ(Real("script_exists", {Num(0)}), 1);  // the script table, not the built-ins
  EXPECT_EQ(Real("script_exists", {Num(100001)}), 0);
}

TEST_F(ScriptBuiltins, ABuiltinGivenTooFewArgumentsAtRunTimeSeesUndefined) {
  // script_execute cannot know the callee's count: the built-in gets undefined, never what lies
  // past the arguments (ASan reports the read without the padding).
  Call("script_execute", {Num(Function_FindBuiltin("test_second_arg"))});
  // With one argument given, the callee's first slot is filled and the second is still padded with
  // undefined.
  Call("script_execute", {Num(Function_FindBuiltin("test_second_arg")), Num(1)});
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0], std::vector<std::string>{"undefined"});
  EXPECT_EQ(Calls()[1], std::vector<std::string>{"undefined"});
  // With both arguments present, padding must not overwrite the second one.
  Call("script_execute", {Num(Function_FindBuiltin("test_second_arg")), Num(1), Num(2)});
  EXPECT_EQ(Calls()[2], std::vector<std::string>{"2"});
}

TEST_F(ScriptBuiltins, ExecuteExtTakesArraySlices) {
  RValueHolder arr;
  *arr.Get() = Array({1, 2, 3});
  // The extra arguments are an offset and then a count. Over {1, 2, 3}, offset 1 alone passes "2",
  // "3"; a count of 9 is cut to the two elements left; a count of zero or below passes nothing.
  // Offset 3 equals the length and is still valid, giving an empty call.
  struct Case {
    std::vector<RValue> extra;
    std::vector<std::string> passed;
  } cases[] = {
      {{}, {"1", "2", "3"}},
      {{Num(1)}, {"2", "3"}},
      {{Num(1), Num(1)}, {"2"}},
      {{Num(3)}, {}},
      {{Num(0), Num(0)}, {}},
      {{Num(1), Num(9)}, {"2", "3"}},
      {{Num(0), Num(-2)}, {}},
  };
  for (const double callee : {Builtin(), 100000.0}) {
    for (const Case& c : cases) {
      Calls().clear();
      std::vector<RValue> args{Num(callee), *arr.Get()};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      RValueHolder r;
      *r.Get() = Call("script_execute_ext", args);
      // Even an empty slice must call the callee once, with no arguments.
      ASSERT_EQ(Calls().size(), 1u);
      EXPECT_EQ(Calls()[0], c.passed);
    }
  }
  EXPECT_TRUE(h.Errors().empty());

  // The highest valid offset is the length itself, so 4 is refused for three elements while 3 was
  // accepted above.
  Call("script_execute_ext", {Num(100000), *arr.Get(), Num(4)});
  EXPECT_EQ(h.Errors().back(), "array base offset 4 is out of range 0..3");
  // With an offset given, a value that is no array is checked as if its length were 0, so the
  // offset error comes first. Without one, as in the next call, the message names the wrong type.
  Call("script_execute_ext", {Num(100000), Num(8), Num(1)});
  EXPECT_EQ(h.Errors().back(), "array base offset 1 is out of range 0..0");
  Call("script_execute_ext", {Num(100000), Num(8)});
  EXPECT_EQ(h.Errors().back(), "script_execute_ext : argument 2 is not an array");
  EXPECT_EQ(h.Errors().size(), 3u);
}

TEST_F(ScriptBuiltins, ExecuteExtKeepsStringCountsBalanced) {
  RValueHolder arr;
  *arr.Get() = Array({});
  RValue s;
  RValue_SetString(&s, "kept");
  ArraySetValue(arr.Get(), &s, nullptr, 0);
  // The array holds its own reference to the text, so dropping the local one leaves the element
  // valid for the checks below.
  RValue_Destroy(&s);
  RefString* text = arr->m_pArray->m_pElements[0].m_pString;
  // Taken before the call and compared after it: a higher count would mean an argument copy that
  // was never released, a lower one a release too many, which could free text the array still
  // uses.
  const int32_t before = text->m_refCount;
  RValueHolder r;
  *r.Get() = Call("script_execute_ext", {Num(100000), *arr.Get()});
  EXPECT_EQ(Calls().back(), std::vector<std::string>{"kept"});
  EXPECT_EQ(text->m_refCount, before);
}

// ---------------------------------------------------------------- Paths.

struct PathBuiltins : ::testing::Test {
  PathBuiltins() {
    RegisterOnce();
    // Starts from an empty path table, so indexes and counts do not depend on paths left by
    // earlier tests.
    Path_ResetTable();
    RuntimeError_SetSink([](const char* m) { RoomBuiltins::Log().push_back(m); });
    Runtime_SetErrorReporter([](const char* m) { RoomBuiltins::Log().push_back(m); });
    RoomBuiltins::Log().clear();
  }
  ~PathBuiltins() override {
    Path_FreeAll();
    Path_ResetTable();
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
  }
  static const std::vector<std::string>& Errors() { return RoomBuiltins::Log(); }
};

TEST_F(PathBuiltins, PointsAndQueries) {
  const double p = Real("path_add", {});
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 50.0}})
    Call("path_add_point", {Num(p), Num(x), Num(y), Num(100)});
  // As an open path its length is 100 + 50 = 150, with no side leading back to the first point.
  Call("path_set_closed", {Num(p), Num(0)});
  EXPECT_EQ(Real("path_get_number", {Num(p)}), 3);
  EXPECT_EQ(Real("path_get_closed", {Num(p)}), 0);
  EXPECT_EQ(Real("path_get_length", {Num(p)}), 150);
  EXPECT_EQ(Real("path_get_point_x", {Num(p), Num(1)}), 100);
  // A point index out of range is answered quietly with a default: 0 for a coordinate, and 1 for
  // the speed in the next check.
  EXPECT_EQ(Real("path_get_point_x", {Num(p), Num(99)}), 0);
  EXPECT_EQ(Real("path_get_point_speed", {Num(p), Num(-1)}), 1);
  // Positions run from 0 to 1 over the length: 0.5 of 150 is 75 units, which falls on the first
  // side, at x = 75.
  EXPECT_FLOAT_EQ(float(Real("path_get_x", {Num(p), Num(0.5)})), 75);
  // The shift moves the points by (10, 1). Once the first is deleted, the one that was at x = 100
  // moves up to index 0 and reads 110.
  Call("path_shift", {Num(p), Num(10), Num(1)});
  Call("path_delete_point", {Num(p), Num(0)});
  EXPECT_EQ(Real("path_get_point_x", {Num(p), Num(0)}), 110);
  EXPECT_TRUE(Errors().empty());

  EXPECT_EQ(Real("path_get_number", {Num(p + 5)}), -1);
  EXPECT_EQ(Real("path_get_closed", {Num(p + 5)}), 0);
  EXPECT_EQ(Text("path_get_name", {Num(p + 5)}), "<undefined>");
  EXPECT_EQ(Errors().size(), 2u);  // the quiet name reader adds none
}

TEST_F(PathBuiltins, CopiesAndTheirRefusals) {
  const double a = Real("path_add", {});
  Call("path_add_point", {Num(a), Num(1), Num(2), Num(3)});
  const double b = Real("path_duplicate", {Num(a)});
  EXPECT_EQ(Real("path_get_number", {Num(b)}), 1);
  Call("path_append", {Num(b), Num(a)});
  EXPECT_EQ(Real("path_get_number", {Num(b)}), 2);
  EXPECT_TRUE(Errors().empty());

  struct Case {
    const char* fn;
    std::vector<RValue> args;
    std::vector<std::string> messages;  // the last ones reported, after the invalid references
  } cases[] = {
      {"path_assign", {Num(a), Num(a)}, {"ERROR: Can not assign a path to itself!", "Error assigning a path."}},
      {"path_assign", {Num(a), Num(40)}, {"Error assigning a path."}},
      {"path_append", {Num(40), Num(a)}, {"Appending to non-existing path."}},
      {"path_append", {Num(a), Num(40)}, {"Appending a non-existing path."}},
      {"path_duplicate", {Num(40)}, {"Trying to duplicate non-existing path."}},
      {"path_delete", {Num(40)}, {"Trying to delete non-existing path."}},
  };
  for (const Case& c : cases) {
    RoomBuiltins::Log().clear();
    RValueHolder r;
    *r.Get() = Call(c.fn, c.args);
    // Invalid references log messages of their own before the ones listed, so the log may be
    // longer and just its tail is compared. The size check keeps the subtraction from reaching
    // before the log's start.
    ASSERT_GE(Errors().size(), c.messages.size()) << c.fn;
    EXPECT_EQ(std::vector<std::string>(Errors().end() - ptrdiff_t(c.messages.size()), Errors().end()), c.messages)
        << c.fn;
  }
  // A failed duplicate returns 0 and not -1. Since 0 can also be a path's index, the result alone
  // does not show the failure.
  EXPECT_EQ(Real("path_duplicate", {Num(40)}), 0);
  EXPECT_EQ(Real("path_get_number", {Num(a)}), 1);  // nothing appended by the refusals
  EXPECT_EQ(Real("path_delete", {Num(b)}), 1);
  EXPECT_EQ(Real("path_exists", {Num(b)}), 0);
}

}  // namespace

}  // namespace AssetBuiltins_test
