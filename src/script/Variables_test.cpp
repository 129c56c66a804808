/*
 * Checks variable access end to end against a script harness with fake instances: the built-in
 * table, members of structs and instances, numeric and value targets, and global slots with their
 * names. The fixture registers built-ins, objects and instances, then prepares the harness, and
 * the tests use the ids it resolved. Outcomes are read back two ways, through the access functions
 * and straight from slots or fake instance records, which shows what path a write took. Reported
 * errors pile up in the harness, so a test clears them before it compares the next message.
 */
#include "script/Variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/ScriptTypes.h"
#include "script/VariableNames.h"
#include "testing/ScriptTestSupport.h"

namespace {

// Reads the fake instance's own record instead of a member slot. That separation lets the tests
// tell a built-in access from a plain member stored under the same id.
bool GetX(CInstance* self, int32_t, RValue* out) {
  CFakeInstances::Instance* i = CScriptHarness::Current()->Instances().Find(Script_AsObject(self));
  if (!i) return false;  // would mean a non-instance reached the getter
  RValue_SetReal(out, i->x);
  return true;
}
// Takes m_real without looking at the kind, so a test must pass a real here.
bool SetX(CInstance* self, int32_t, const RValue* value) {
  CFakeInstances::Instance* i = CScriptHarness::Current()->Instances().Find(Script_AsObject(self));
  if (!i) return false;
  i->x = value->m_real;
  return true;
}
// The first instance added answers 100001 and the second 100002; the tests below use these numbers
// literally for m_a and m_b.
bool GetId(CInstance* self, int32_t, RValue* out) {
  RValue_SetReal(out, CScriptHarness::Current()->Instances().InstanceId(Script_AsObject(self)));
  return true;
}
// Ignores self, which is why the table test can call it with a null instance.
bool GetScore(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(out, 42);
  return true;
}

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// Every test starts with obj_child deriving from obj_parent, one instance of each, and obj_empty
// without instances. The parent link is what makes a write to m_parent reach m_b as well.
class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration order fixes the ids: x gets 0, id gets 1, the boundary is then marked at 2, and
    // score gets 2 as a global built-in. Moving a line changes the numbers the tests expect.
    AddBuiltinVariable("x", GetX, SetX);
    AddBuiltinVariable("id", GetId, nullptr);
    Variable_MarkInstanceBoundary();
    AddBuiltinVariable("score", GetScore, nullptr);
    m_x = FindBuiltinVariable("x");
    m_id = FindBuiltinVariable("id");
    m_hp = Code_Variable_FindAlloc("hp");
    CFakeInstances& dir = h.Instances();
    m_parent = dir.AddObject("obj_parent");
    m_child = dir.AddObject("obj_child", m_parent);
    m_empty = dir.AddObject("obj_empty");
    m_a = dir.AddInstance(m_parent);
    m_b = dir.AddInstance(m_child);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a harness
    // that was not prepared.
    ASSERT_TRUE(h.Prepare());
  }
  // Passes neither forWrite nor grow, so checking a value cannot create the member it looks for.
  double Hp(ZQObjectBase* o) {
    RValue out;
    EXPECT_TRUE(GetInstanceVariable(o, m_hp, kNoArrayIndex, &out, false, false));
    return out.m_real;
  }

  CScriptHarness h;
  int32_t m_x = -1, m_id = -1, m_hp = -1;
  int32_t m_parent = -1, m_child = -1, m_empty = -1;
  ZQObjectBase* m_a = nullptr;
  ZQObjectBase* m_b = nullptr;
};

TEST_F(VariablesTest, BuiltinTableAndTheBoundary) {
  EXPECT_EQ(m_x, 0);
  EXPECT_EQ(m_id, 1);
  EXPECT_EQ(Variable_InstanceBoundary(), 2);
  EXPECT_EQ(FindBuiltinVariable("score"), 2);
  EXPECT_EQ(FindBuiltinVariable("nope"), -1);
  EXPECT_STREQ(GetBuiltinVariableName(2), "score");
  // Index 3 equals the count at this point, the first one past the end; it yields a placeholder
  // text and not null.
  EXPECT_STREQ(GetBuiltinVariableName(3), "<unknown built-in variable>");
  EXPECT_TRUE(Variable_BuiltinEntry(m_x)->canSet);
  EXPECT_FALSE(Variable_BuiltinEntry(m_id)->canSet);
  RValue out;
  EXPECT_TRUE(GetBuiltinVariable(nullptr, 2, kNoArrayIndex, &out));
  EXPECT_EQ(out.m_real, 42);
  // A failed read also resets out: the 42 from the call before must be gone.
  EXPECT_FALSE(GetBuiltinVariable(nullptr, 10000, kNoArrayIndex, &out));
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_UNSET));

  // Static storage keeps the names valid after the test returns, whether or not the table copies
  // them.
  static char names[kMaxBuiltinVariables][16];
  // Starts at the current count, 3, and fills ids 3 to 499, so the next addition is the first one
  // over the limit.
  for (int i = Variable_BuiltinCount(); i < kMaxBuiltinVariables; ++i) {
    std::snprintf(names[i], sizeof names[i], "v%d", i);
    AddBuiltinVariable(names[i], GetScore, nullptr);
  }
  EXPECT_TRUE(h.Errors().empty());
  // The addition over the limit is reported once and dropped; the count stays at 500 and the name
  // cannot be found.
  AddBuiltinVariable("one_too_many", GetScore, nullptr);
  EXPECT_EQ(Variable_BuiltinCount(), kMaxBuiltinVariables);
  EXPECT_EQ(FindBuiltinVariable("one_too_many"), -1);
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"INTERNAL ERROR: Adding too many variables"});
}

TEST_F(VariablesTest, BuiltinIdsAreMembersOnStructsAndGoThroughSettersOnInstances) {
  RValueHolder s;
  ZQObjectBase* st = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  RValue five = Real(5);
  EXPECT_TRUE(SetInstanceVariable(st, m_x, kNoArrayIndex, &five));
  ASSERT_NE(st->FindSlot(m_x), nullptr);  // an ordinary member under the built-in's id
  EXPECT_EQ(st->FindSlot(m_x)->m_real, 5);
  RValue out;
  EXPECT_TRUE(GetInstanceVariable(st, m_x, kNoArrayIndex, &out, false, false));
  EXPECT_EQ(out.m_real, 5);

  // The same id on an instance goes through SetX: the record changes and no slot appears.
  EXPECT_TRUE(SetInstanceVariable(m_a, m_x, kNoArrayIndex, &five));
  EXPECT_EQ(h.Instances().Find(m_a)->x, 5);
  EXPECT_EQ(m_a->FindSlot(m_x), nullptr);
  EXPECT_TRUE(GetInstanceVariable(m_a, m_id, kNoArrayIndex, &out, false, false));
  EXPECT_EQ(out.m_real, 100001);

  // A read-only built-in on an instance: message, nothing written.
  EXPECT_FALSE(SetInstanceVariable(m_a, m_id, kNoArrayIndex, &five));
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"unable to set built in variable id\n"});
  // A global built-in written through an instance is a plain member.
  const int32_t score = FindBuiltinVariable("score");
  // The id of score is 2, which is not below the boundary of 2, so the write makes a slot although
  // score has no setter.
  EXPECT_TRUE(SetInstanceVariable(m_a, score, kNoArrayIndex, &five));
  EXPECT_NE(m_a->FindSlot(score), nullptr);
}

TEST_F(VariablesTest, MembersReadThroughThePrototypeChainAndForWriteCreatesAnArray) {
  ZQObjectBase* proto = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase* st = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetPrototype(st, proto);
  RValue seven = Real(7);
  SetInstanceVariable(proto, m_hp, kNoArrayIndex, &seven);
  EXPECT_EQ(Hp(st), 7);
  EXPECT_EQ(st->FindSlot(m_hp), nullptr);  // a read creates nothing
  RValue three = Real(3);
  SetInstanceVariable(st, m_hp, kNoArrayIndex, &three);  // the write lands on the struct itself
  EXPECT_EQ(Hp(st), 3);
  EXPECT_EQ(Hp(proto), 7);

  const int32_t list = Code_Variable_FindAlloc("list");
  RValue out;
  EXPECT_FALSE(GetInstanceVariable(st, list, kNoArrayIndex, &out, false, false));
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_UNSET));
  RValue* slot = nullptr;
  // Reading for write with an index turns the missing member into an array. The return value is
  // not checked, because the slot's kind is what matters here.
  GetInstanceVariable(st, list, 0, &out, true, true);
  slot = st->FindSlot(list);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(RValue_GetKind(slot), static_cast<uint32_t>(VALUE_ARRAY));

  // Arrays by index.
  RValue nine = Real(9);
  // Only index 0 was touched so far, so writing index 2 also shows that a write extends the array.
  EXPECT_TRUE(SetInstanceVariable(st, list, 2, &nine));
  RValue element;
  EXPECT_TRUE(GetInstanceVariable(st, list, 2, &element, false, false));
  EXPECT_EQ(element.m_real, 9);
  RValue_Destroy(&element);
}

// A property setter in the prototype runs for the write, with the object on the owner stack.
ZQObjectBase* g_ownerSeen = nullptr;
// Serves as getter and setter of the property alike; it leaves the result alone and only notes who
// owns the stack top during the call.
RValue* RecordOwner(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_ownerSeen = GCOwnerStackTop();
  return result;
}

TEST_F(VariablesTest, MemberWritesGoThroughTheOwnerStack) {
  ZQObjectBase* proto = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase* st = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  ZQObjectBase::SetPrototype(st, proto);
  const int32_t watched = Code_Variable_FindAlloc("watched");
  // The accessor is planted in the prototype's slot by hand, so the write to st has to find it
  // through the chain.
  RValue* slot = proto->GetSlotById(watched);
  slot->m_pObj = CreatePropertyObject(nullptr, RecordOwner, RecordOwner);
  slot->m_flags = 0;
  slot->m_kind = VALUE_OBJECT;
  g_ownerSeen = nullptr;
  RValue one = Real(1);
  EXPECT_TRUE(SetInstanceVariable(st, watched, kNoArrayIndex, &one));
  // The owner is the object written to, not the prototype that holds the property.
  EXPECT_EQ(g_ownerSeen, st);
  EXPECT_EQ(GCOwnerStackTop(), nullptr);  // popped again
}

TEST_F(VariablesTest, TargetsAndTheirMessages) {
  RValue ten = Real(10);
  // Writing through a parent object reaches the child's instances too.
  EXPECT_TRUE(SetVariableOfId(m_parent, m_hp, kNoArrayIndex, &ten));
  EXPECT_EQ(Hp(m_a), 10);
  EXPECT_EQ(Hp(m_b), 10);
  RValue four = Real(4);
  // From here m_a holds 10 and m_b holds 4, so a value read back tells which instance a target
  // resolved to.
  EXPECT_TRUE(SetVariableOfId(100002, m_hp, kNoArrayIndex, &four));
  EXPECT_EQ(Hp(m_b), 4);
  EXPECT_TRUE(h.Errors().empty());

  struct Read {
    double target;
    bool ok;
    double value;  // -1: left untouched
    std::vector<std::string> errors;
  };
  const std::string notFoundEmpty = "Unable to find any instance for object index '2' name 'obj_empty'";
  // The child object yields 4 from m_b, while -3 yields 10 because m_a is the first instance.
  // Targets without an instance still answer true and leave the -1 in out.
  std::vector<Read> dotted = {
      {double(m_child), true, 4, {}},
      {100001, true, 10, {}},
      {double(m_empty), true, -1, {}},  // no instance: quiet, untouched
      {100077, true, -1, {}},
      {-3, true, 10, {}},
  };
  for (size_t i = 0; i < dotted.size(); ++i) {
    h.ClearErrors();
    RValue target = Real(dotted[i].target);
    RValue out = Real(-1);
    EXPECT_EQ(GetVariableOfTarget(&target, m_hp, kNoArrayIndex, &out, false, false), dotted[i].ok) << i;
    EXPECT_EQ(out.m_real, dotted[i].value) << i;
    EXPECT_EQ(h.Errors(), dotted[i].errors) << i;
  }
  // Through noone: undefined, no message.
  RValue noone = Real(-4), out = Real(-1);
  EXPECT_TRUE(GetVariableOfTarget(&noone, m_hp, kNoArrayIndex, &out, false, false));
  EXPECT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_UNDEFINED));

  h.ClearErrors();
  // The lookup by number is stricter than the dotted one above: the same empty object now fails
  // with a message.
  EXPECT_FALSE(GetVariableOfId(m_empty, m_hp, kNoArrayIndex, &out));
  EXPECT_EQ(h.Errors(), std::vector<std::string>{notFoundEmpty});
  h.ClearErrors();
  const int32_t unset = Code_Variable_FindAlloc("never_set");
  EXPECT_FALSE(GetVariableOfId(100001, unset, kNoArrayIndex, &out));
  // The last number is kNoArrayIndex as it is printed, so a read without an index shows it too.
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"Variable Get 100001 (" + std::to_string(unset) + ", -2147483648)"});

  // A struct without the member: the struct message names the variable.
  h.ClearErrors();
  RValueHolder s;
  ZQObjectBase* st = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  s->m_pObj = st;
  s->m_kind = VALUE_OBJECT;
  EXPECT_FALSE(GetVariableOfTarget(s.Get(), unset, kNoArrayIndex, &out, false, false));
  ASSERT_EQ(h.Errors().size(), 1u);
  // rfind with position 0 is a prefix test; the rest of the message is left open.
  EXPECT_EQ(h.Errors()[0].rfind("Unable to get variable never_set from object ", 0), 0u);
  // Empties the holder, while st itself is used again further down through the raw pointer.
  s->m_kind = VALUE_UNDEFINED;

  // self and other resolve to instance ids.
  RValue self = Real(-1);
  EXPECT_TRUE(GetVariableOfTargetSelfOther(&self, m_hp, kNoArrayIndex, &out, Script_AsInstance(m_b), nullptr));
  EXPECT_EQ(out.m_real, 4);

  // Writes to nobody.
  h.ClearErrors();
  // An instance id is reported without a name, an object index with the object's name.
  EXPECT_FALSE(SetVariableOfId(100077, m_hp, kNoArrayIndex, &ten));
  EXPECT_FALSE(SetVariableOfId(m_empty, m_hp, kNoArrayIndex, &ten));
  EXPECT_EQ(h.Errors(), (std::vector<std::string>{"Unable to find any instance for object index '100077'", notFoundEmpty}));
  h.ClearErrors();
  // The direct form treats an object without instances as success and stays quiet, unlike
  // SetVariableOfId above.
  EXPECT_TRUE(SetVariableOfIdDirect(m_empty, m_hp, kNoArrayIndex, &ten));
  EXPECT_TRUE(SetVariableOfIdDirect(-3, m_x, kNoArrayIndex, &ten));  // direct: a member, not the setter
  EXPECT_EQ(h.Instances().Find(m_a)->x, 0);
  EXPECT_NE(m_a->FindSlot(m_x), nullptr);
  EXPECT_TRUE(h.Errors().empty());

  // A destroyed instance is skipped by object targets, silently refused by id.
  h.Instances().SetFlags(m_b, kInstanceDestroyed);
  EXPECT_FALSE(SetVariableOfId(100002, m_hp, kNoArrayIndex, &ten));
  EXPECT_TRUE(h.Errors().empty());

  EXPECT_STREQ(GetTargetTypeName(nullptr, nullptr, 100001, m_hp), "obj_parent");
  EXPECT_STREQ(GetTargetTypeName(Script_AsInstance(st), nullptr, -1, m_hp), "<unknown_object>");
  ZQObjectBase::SetClassName(st, "kfl_Script_Vector");
  // The class name loses its kfl_Script_ prefix in the answer.
  EXPECT_STREQ(GetTargetTypeName(Script_AsInstance(st), nullptr, -1, m_hp), "Vector");
}

TEST_F(VariablesTest, GlobalSlotsAndNames) {
  RValue five = Real(5);
  SetGlobalVariable(3, kNoArrayIndex, &five);
  EXPECT_EQ(h.Global()->m_pSlots[3].m_real, 5);
  EXPECT_EQ(h.Global()->m_pSlots[3].m_flags, 7u);
  RValue out;
  EXPECT_TRUE(Variable_GlobalRead(3, kNoArrayIndex, &out, false, false));
  EXPECT_EQ(out.m_real, 5);
  SetGlobalVariable(99, kNoArrayIndex, &five);  // outside the slots: ignored

  // An unset global named like a built-in function reads as a method value of it.
  Function_Add("show_thing", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0);
  // Slot 4 gets the function's name but no value, so the read has to fall back to the function
  // table.
  Code_Variable_AddName("show_thing", 4);
  EXPECT_TRUE(Variable_GlobalRead(4, kNoArrayIndex, &out, false, false));
  ASSERT_EQ(out.m_kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(out.m_pObj->m_kind, OBJECT_KIND_SCRIPTREF);
  EXPECT_FALSE(Variable_IsGlobalName(100000));
  EXPECT_FALSE(Variable_IsGlobalName(5));

  // Member names: found, grown by eight past an exact size, unknown ids named as such.
  EXPECT_EQ(Code_Variable_FindAlloc("hp"), m_hp);
  EXPECT_STREQ(Code_Variable_GetName(m_hp), "hp");
  EXPECT_STREQ(Code_Variable_GetName(m_x), "x");
  EXPECT_STREQ(Code_Variable_GetName(100000 + 5000), "<unknown variable>");
  // The member lookup does not see built-in names, while the general lookup answers with the
  // built-in's id.
  EXPECT_EQ(Code_Variable_FindMember("x"), -1);
  EXPECT_EQ(Code_Variable_Find("x"), m_x);
  EXPECT_EQ(ZQObject_MemberId("hp", false), m_hp);  // the object layer resolves through the table
}

}  // namespace
