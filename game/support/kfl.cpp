/*
 * Ties compiled scripts to the runtime. Code, Var and Fn records register themselves when they are
 * built, and frames then use their ids to reach variables, call functions and bind methods. A
 * variable access goes through FrameBase, which sends built-ins to the runtime's variable
 * functions and other names to the object's slots. Stores into an object's slots run under a
 * GCOwnerScope for that object. Errors take their line from the call stack, so the line is marked
 * before a runtime call that may fail. Methods are bound into a constructor's statics once, until
 * Code_ResetBound clears the flags.
 */
#include "game/support/kfl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "animation/AssetLookup.h"
#include "library/values/ArrayOps.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/Variables.h"

namespace kfl {

namespace {
// Head of the list of code records. Code constructors run during static initialisation, in no
// fixed order between source files; constinit gives the head its null before any of them runs, so
// no later initialiser can wipe the list.
constinit Code* g_codes = nullptr;

// The casts change the type and not the address, so null stays null and callers can test the
// result.
ZQObjectBase* AsObject(CInstance* p) { return reinterpret_cast<ZQObjectBase*>(p); }
CInstance* AsInstance(ZQObjectBase* p) { return reinterpret_cast<CInstance*>(p); }
// True for an instance alone: on a struct the same id is an ordinary member. The id -1 that a Var
// starts with is refused.
bool IsBuiltinOf(const ZQObjectBase* o, int32_t id) {
  return id >= 0 && id < kBuiltinVariableLimit && o->m_kind == OBJECT_KIND_INSTANCE;
}
// A game-wide built-in (view_camera, room_speed): not the instance's own, written through the
// variable table, where the instance's write would make it a member.
bool IsGameBuiltin(int32_t id) { return id >= Variable_InstanceBoundary(); }
// The same for any self: a struct's method reads and writes view_camera[1] of the game.
bool IsGameWideBuiltin(int32_t id) { return id >= Variable_InstanceBoundary() && id < kBuiltinVariableLimit; }

// The registration lives as long as the record (static storage, never freed). It is made
// during static initialisation, before the memory manager may be ready: plain malloc.
void* RegistrationStorage() { return std::malloc(sizeof(CCompiledRegistration)); }
}  // namespace

// ---------------------------------------------------------------- code records

Code::Code(const char* name, ScriptFunction function, Kind k, const MethodList* methodList)
    : record{name, 0}, kind(k), script(function), methods(methodList) {
  // Pushed at the front, so the list runs from the newest record to the oldest.
  next = g_codes;
  g_codes = this;
  // The registration is given the address of this object's record, so a Code has to stay where it
  // was built.
  registration = new (RegistrationStorage()) CCompiledRegistration(name, function, &record);
}

// An event registers by name and function, without handing over the record as a script does.
Code::Code(const char* name, EventFunction function) : record{name, 0}, kind(Kind::Event), event(function) {
  next = g_codes;
  g_codes = this;
  registration = new (RegistrationStorage()) CCompiledRegistration(name, function);
}

Code* Code_First() { return g_codes; }

// The conditional picks the pointer to fill: the last entry's next, or the list's first while the
// list is empty. Appending keeps the entries in the order they were built.
MethodEntry::MethodEntry(MethodList& list, const Var& n, ScriptFunction f) : name(n), function(f) {
  (list.last ? list.last->next : list.first) = this;
  list.last = this;
  ++list.count;
}

// Appended like a MethodEntry, with the line of its declaration kept for bind_globals to mark.
GlobalEntry::GlobalEntry(GlobalList& list, const Var& n, ScriptFunction f, Kind k, int32_t at)
    : name(n), function(f), kind(k), line(at) {
  (list.last ? list.last->next : list.first) = this;
  list.last = this;
}

// Binding and the linking in inherit are skipped while a code's flag is set. After this the next
// call of each constructor binds again, into the statics it then has.
void Code_ResetBound() {
  for (Code* c = g_codes; c; c = c->next) c->bound = false;
}

// The runtime gets the address of the record, whose id starts at -1, so a Var or Fn must not move
// afterwards.
Var::Var(const char* name) : record{name, -1} { Code_AddVariableRecord(&record); }
Fn::Fn(const char* name) : record{name, -1} { Code_AddFunctionRecord(&record); }

// ---------------------------------------------------------------- values

Value int32(int32_t n) {
  // A new Value holds nothing that needs a release, so payload and kind are written straight into
  // it.
  Value v;
  v.raw()->m_i32 = n;
  v.raw()->m_kind = VALUE_INT32;
  return v;
}

Value int64(int64_t n) {
  Value v;
  v.raw()->m_i64 = n;
  v.raw()->m_kind = VALUE_INT64;
  return v;
}

Value undefined() { return Value(); }

// Gives the innermost call its current line. With no call on the stack there is nothing to mark.
void mark_line(int32_t line) {
  if (g_pCallStackHead) g_pCallStackHead->m_line = line;
}

bool compare_at(Cmp c, const RValue* a, const RValue* b, int32_t line) {
  mark_line(line);
  return compare_values(c, a, b);
}

bool truthy_other(Operand v) {
  mark_line(v.line());
  return RValueToBool(v.raw());
}
double real_other(Operand v) {
  mark_line(v.line());
  return RValueToReal(v.raw());
}
int32_t to_int(Operand v) {
  mark_line(v.line());
  return RValueToInt32(v.raw());
}

// Converts nothing: a number answers the empty text, not its digits. The pointer leads into the
// string's own record and is good only while that record lives.
const char* text(Operand v) {
  if (v.kind() != VALUE_STRING || !v.raw()->m_pString) return g_EmptyText;
  return v.raw()->m_pString->Text();
}

// Reading past either end or from a value that is no array is an error: with three elements, 3 and
// -1 are both refused.
Value at(Operand array, int32_t index) {
  mark_line(array.line());
  return Value(Ref(RValue_ArrayElement(array.raw(), index)));
}

// Takes a Value& and not an Operand because the variable itself may change: one without an array
// becomes one, and a write past the end makes the array longer.
void set_at(Value& array, int32_t index, Operand value) {
  mark_line(value.line());
  RValue* slot = Array_GetElementForWrite(array.raw(), index);
  RValue_Assign(slot, value.raw());
  // Array_GetElementForWrite leaves an entry on the owner stack for the time of the store. Without
  // this pop each write would leave one behind.
  GCOwnerStackPopOne();
}

Value get_direct(Operand array, int32_t index) {
  mark_line(array.line());
  Value out;
  Array_GetDirect(out.raw(), const_cast<RValue*>(array.raw()), index, false);
  return out;
}

void set_direct(Operand array, int32_t index, const Arg& value) {
  mark_line(array.line());
  Array_SetDirect(const_cast<RValue*>(array.raw()), index, value.ptr());
}

// ---------------------------------------------------------------- calls

Value Call_Builtin(CInstance* self, CInstance* other, const Fn& fn, int argc, RValue** argv) {
  // Starts as undefined, which is what the caller gets if the function writes no result.
  Value out;
  CallBuiltinByIndex(self, other, out.raw(), argc, fn.index(), argv);
  return out;
}

Value Call_Method(CInstance* self, CInstance* other, Ref callee, int argc, RValue** argv) {
  Value out;
  CallMethodValue(self, other, out.raw(), argc, callee.raw(), argv);
  return out;
}

namespace {
// The stand-ins tests set (a script and the one run in its place); few at a time, looked through.
constinit std::vector<std::pair<ScriptFunction, ScriptFunction>> g_stand_ins;

// Looks once and not again for the answer: with A replaced by B and B by C, a call of A runs B.
ScriptFunction StandIn(ScriptFunction fn) {
  for (const auto& [real, with] : g_stand_ins)
    if (real == fn) return with;
  return fn;
}
}  // namespace

// A test seam, declared in ScriptSwapTestSupport.h alone: the compiled scripts never see it.
ScriptFunction Script_Replace(ScriptFunction fn, ScriptFunction with) {
  // The old entry goes before a new one is added, so a script has at most one. With A replaced by
  // B, then by C, the second call answers B, and passing B back restores the first swap.
  auto it = std::find_if(g_stand_ins.begin(), g_stand_ins.end(), [&](const auto& e) { return e.first == fn; });
  // Read before the erase, which makes the iterator invalid.
  const ScriptFunction before = it == g_stand_ins.end() ? nullptr : it->second;
  if (it != g_stand_ins.end()) g_stand_ins.erase(it);
  if (with && with != fn) g_stand_ins.emplace_back(fn, with);
  return before;
}

Value Call_Script(CInstance* self, CInstance* other, ScriptFunction fn, int argc, RValue** argv) {
  Value out;
  if (__builtin_expect(!g_stand_ins.empty(), 0)) fn = StandIn(fn);
  fn(self, other, out.raw(), argc, argv);
  return out;
}

// ---------------------------------------------------------------- members

Value FrameBase::Get(CInstance* object, const Var& v) const {
  Value out;
  ZQObjectBase* o = AsObject(object);
  // Reporting may return instead of throwing, depending on how errors are set; the caller then
  // gets undefined.
  if (!o) {
    ReportRuntimeError("Unable to get variable %s from object %p", v.name(), static_cast<void*>(o));
    return out;
  }
  if (IsBuiltinOf(o, v.id())) {
    // Marked unset first, so a getter that writes nothing is not mistaken for one that answered
    // undefined.
    RValue_SetUnset(out.raw());
    GetBuiltinVariable(object, v.id(), kNoArrayIndex, out.raw());
    return out;
  }
  // No kind overrides the chain lookup: called directly, without loading the object's table.
  RValue_CopyConstruct(out.raw(), ZQObject_FindMemberAt(o, v.id(), &v.site));
  return out;
}

Value FrameBase::Get(Ref target, const Var& v) const {
  // An object value with a pointer skips the runtime's target lookup. A number goes on below, to
  // be resolved with this frame's self and other.
  if (target.kind() == VALUE_OBJECT && target.raw()->m_pObj) return Get(AsInstance(target.raw()->m_pObj), v);
  Value out;
  RValue_SetUnset(out.raw());
  // A target that names nothing (undefined, a string, an array) is the script's error, as a
  // null object is above; the runtime's lookup only answers false for it.
  if (target.kind() != VALUE_OBJECT && !IsNumericTargetKind(target.kind())) {
    ReportRuntimeError("Unable to get variable %s from object %p", v.name(), static_cast<void*>(nullptr));
    return out;
  }
  // The lookup's answer is not tested: if it finds nothing and writes nothing, out is still unset
  // and the caller can tell.
  GetVariableOfTargetSelfOther(target.raw(), v.id(), kNoArrayIndex, out.raw(), m_self, m_other);
  return out;
}

void FrameBase::Set(CInstance* object, const Var& v, const Arg& value) const {
  ZQObjectBase* o = AsObject(object);
  if (!o) {
    ReportRuntimeError("Unable to set variable %s on object %p", v.name(), static_cast<void*>(o));
    return;
  }
  // Built-ins do not live in the member slots. A slot made here under such an id would be a plain
  // member that Get, which makes the same test, would not read.
  if (IsBuiltinOf(o, v.id())) {
    if (IsGameBuiltin(v.id()))
      SetBuiltinVariable(object, v.id(), kNoArrayIndex, value.ptr());
    else
      SetInstanceVariable(o, v.id(), kNoArrayIndex, value.ptr());
    return;
  }
  // Finds the slot or makes it. The store must stay inside the scope below, since the slot itself
  // does not say which object holds it.
  RValue* slot = ZQObject_SlotAt(o, v.id(), &v.site);
  GCOwnerScope owner(o);
  RValue_Assign(slot, value.ptr());
}

void FrameBase::Set(Ref target, const Var& v, const Arg& value) const {
  if (target.kind() == VALUE_OBJECT && target.raw()->m_pObj) return Set(AsInstance(target.raw()->m_pObj), v, value);
  if (target.kind() != VALUE_OBJECT && !IsNumericTargetKind(target.kind())) {
    ReportRuntimeError("Unable to set variable %s on object %p", v.name(), static_cast<void*>(nullptr));
    return;
  }
  SetVariableOfTarget(target.raw(), v.id(), kNoArrayIndex, value.ptr());
}

Value FrameBase::Global(const Var& v) const { return Get(AsInstance(g_pGlobal), v); }
// For reads that must follow a write: a missing global comes back unset from Global and is
// reported here by name.
Value FrameBase::GlobalSetBefore(const Var& v) const {
  Value out = Global(v);
  // The mask takes off the flag bits kept beside the kind, so a flagged unset value is recognised
  // too.
  if ((out.raw()->m_kind & kKindMask) == VALUE_UNSET) {
    ReportRuntimeError("Variable global.%s(%d, %d) not set before reading it.", v.name(), v.id(), kNoArrayIndex);
    // If the report returns, the script goes on with undefined rather than unset, which cannot
    // even be compared.
    RValue_SetUndefined(out.raw());
  }
  return out;
}
Value FrameBase::GameVariable(const Var& v) const {
  Value out;
  RValue_SetUnset(out.raw());
  GetBuiltinVariable(m_self, v.id(), kNoArrayIndex, out.raw());
  return out;
}
void FrameBase::SetGameVariable(const Var& v, const Arg& value) const {
  SetBuiltinVariable(m_self, v.id(), kNoArrayIndex, value.ptr());
}
void FrameBase::SetGlobal(const Var& v, const Arg& value) const { Set(AsInstance(g_pGlobal), v, value); }

Value FrameBase::GetElem(CInstance* object, const Var& v, int32_t index) const {
  ZQObjectBase* o = AsObject(object);
  // The index goes to the getter itself here, because a built-in is no array in a slot. Game-wide
  // ones are taken for structs too. A null object falls through to Get, which reports it.
  if (o && (IsBuiltinOf(o, v.id()) || IsGameWideBuiltin(v.id()))) {
    Value out;
    RValue_SetUnset(out.raw());
    GetBuiltinVariable(object, v.id(), index, out.raw());
    return out;
  }
  return kfl::at(Operand(Get(object, v), m_record.m_line), index);  // the statement's line, stored above
}

Value FrameBase::GetElem(Ref target, const Var& v, int32_t index) const {
  if (target.kind() == VALUE_OBJECT && target.raw()->m_pObj) return GetElem(AsInstance(target.raw()->m_pObj), v, index);
  Value out;
  RValue_SetUnset(out.raw());
  if (target.kind() != VALUE_OBJECT && !IsNumericTargetKind(target.kind())) {
    ReportRuntimeError("Unable to get variable %s from object %p", v.name(), static_cast<void*>(nullptr));
    return out;
  }
  GetVariableOfTargetSelfOther(target.raw(), v.id(), index, out.raw(), m_self, m_other);
  return out;
}

void FrameBase::SetElem(Ref target, const Var& v, int32_t index, const Arg& value) const {
  if (target.kind() == VALUE_OBJECT && target.raw()->m_pObj)
    return SetElem(AsInstance(target.raw()->m_pObj), v, index, value);
  if (target.kind() != VALUE_OBJECT && !IsNumericTargetKind(target.kind())) {
    ReportRuntimeError("Unable to set variable %s on object %p", v.name(), static_cast<void*>(nullptr));
    return;
  }
  SetVariableOfTarget(target.raw(), v.id(), index, value.ptr());
}

void FrameBase::SetElem(CInstance* object, const Var& v, int32_t index, const Arg& value) const {
  ZQObjectBase* o = AsObject(object);
  if (!o) {
    ReportRuntimeError("Unable to set variable %s on object %p", v.name(), static_cast<void*>(o));
    return;
  }
  // The same test as in GetElem, so an element is written to the place it is read from.
  if (IsBuiltinOf(o, v.id()) || IsGameWideBuiltin(v.id())) {
    if (IsGameBuiltin(v.id()))
      SetBuiltinVariable(object, v.id(), index, value.ptr());
    else
      SetInstanceVariable(o, v.id(), index, value.ptr());
    return;
  }
  RValue* variable = ZQObject_SlotAt(o, v.id(), &v.site);
  GCOwnerScope owner(o);
  // The variable becomes an array or grows here if it has to, which is why its slot is fetched
  // first and the owner scope is already open.
  RValue* slot = Array_GetElementForWrite(variable, index);
  RValue_Assign(slot, value.ptr());
  // Takes off the entry left by Array_GetElementForWrite, while the scope's own entry goes after
  // it, at the closing brace. The owner stack needs this order, last in, first out.
  GCOwnerStackPopOne();
}

// Treats v as a member of the object and makes the slot if it is missing. There is no test for
// built-ins, so callers must not pass the id of one.
void FrameBase::SetDirect(CInstance* object, const Var& v, int32_t index, const Arg& value) const {
  ZQObjectBase* o = AsObject(object);
  if (!o) {
    ReportRuntimeError("Unable to set variable %s on object %p", v.name(), static_cast<void*>(o));
    return;
  }
  RValue* variable = ZQObjectBase_CallGetOrCreateSlotRef(o, v.id());
  GCOwnerScope owner(o);
  Array_SetDirect(variable, index, value.ptr());
}

// Undefined, not a null object, when the frame has no self.
Value FrameBase::self_value() const {
  Value out;
  if (ZQObjectBase* o = AsObject(m_self)) {
    out.raw()->m_pObj = o;
    out.raw()->m_kind = VALUE_OBJECT;
  }
  return out;
}

// Bound to the current self, unlike the methods kept in statics, which are made with none.
Value FrameBase::local_function(ScriptFunction function) const {
  Value out;
  MakeMethodValue(out.raw(), function, m_self);
  return out;
}

// A quiet read: a value that is no object, a missing member and an unset one all answer undefined,
// where Get would report an error or answer unset.
Value FrameBase::get_by_id(Ref structValue, int32_t id) const {
  Value out;
  if (structValue.kind() != VALUE_OBJECT || !structValue.raw()->m_pObj) return out;
  ZQObjectBase* o = structValue.raw()->m_pObj;
  if (IsBuiltinOf(o, id)) {  // an instance's x, y, ...
    RValue_SetUnset(out.raw());
    GetBuiltinVariable(AsInstance(o), id, kNoArrayIndex, out.raw());
    return out;
  }
  const RValue* slot = o->FindMemberInChain(id);
  if (!slot) return out;
  // A real is copied by its number alone, without the general copy. An unset slot matches neither
  // branch and leaves out undefined.
  if ((slot->m_kind & kKindMask) == VALUE_REAL)
    RValue_SetReal(out.raw(), slot->m_real);
  else if ((slot->m_kind & kKindMask) != VALUE_UNSET)
    RValue_CopyConstruct(out.raw(), slot);
  return out;
}

Fn& FrameBase::NewObjectFn() { return "@@NewKFLObject@@"_b; }
Fn& FrameBase::NewArrayFn() { return "@@NewKFLArray@@"_b; }

// Null for other kinds as well as for an object value without a pointer, so one null test covers
// both.
CInstance* FrameBase::ObjectOf(Ref v) {
  return v.kind() == VALUE_OBJECT ? AsInstance(v.raw()->m_pObj) : nullptr;
}

// The line is marked first because SiteOwner computes from it, and the owner is set before the
// call so that the array is made under it.
Value FrameBase::NewArray(int32_t line, int argc, RValue** argv) {
  mark(line);
  g_pCurrentArrayOwner = SiteOwner();
  return Call_Builtin(m_self, m_other, NewArrayFn(), argc, argv);
}

// An identifier no object has: an odd address inside this frame's record.
ZQObjectBase* FrameBase::SiteOwner() const {
  const auto base = reinterpret_cast<uintptr_t>(m_record.m_codeName);
  return reinterpret_cast<ZQObjectBase*>(base + 1 + 2 * static_cast<uintptr_t>(m_record.m_line));
}

// ---------------------------------------------------------------- constructors and statics

void Frame::set_prototype_to_statics() const { ZQObjectBase::SetPrototype(AsObject(m_self), m_statics); }

void Frame::bind_methods(std::initializer_list<Method> methods, int32_t at) {
  mark(at);
  BindMethods(methods.begin(), methods.size());
}

void Frame::bind_methods(int32_t at) {
  mark(at);
  // Comes before the other tests, so from the second construction on a constructor pays for one
  // flag and nothing more.
  if (m_code.is_bound()) return;
  if (!m_code.methods) {
    ReportRuntimeError("%s is no constructor with methods", m_code.name());
    return;
  }
  BindList(*m_code.methods);
}

// Statics hold their methods and a few static variables and literal functions beside: their
// block is made for that many at once, before the first method (their map as before).
constexpr int32_t kStaticsBeyondMethods = 8;

void Frame::BindList(const MethodList& methods) {
  if (!m_statics) {
    ReportRuntimeError("%s has no statics to bind its methods into", m_code.name());
    return;
  }
  int32_t count = 0;
  for (const MethodEntry* e = methods.first; e; e = e->next) ++count;
  // Five methods get room for 13 members, so binding them does not have to enlarge the block.
  m_statics->CreateMemberMap(0, count + kStaticsBeyondMethods);
  for (const MethodEntry* e = methods.first; e; e = e->next) BindMethod(e->name, e->function);
  // Set last: if an error is thrown while methods are being bound, the flag stays clear and the
  // next construction binds again.
  m_code.set_bound();
}

// A method value with no self in the statics' own slot of its name.
void Frame::BindMethod(const Var& name, ScriptFunction function) const {
  // Creates the slot in these statics even if a parent has a method of the same name, so the
  // parent's stays as it is for its other children.
  RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(m_statics, name.id());
  GCOwnerScope owner(m_statics);
  Value method;
  MakeMethodValue(method.raw(), function, nullptr);
  RValue_Assign(slot, method.raw());
}

void Frame::BindMethods(const Method* methods, size_t count) {
  // Asked before the statics are looked at: a constructor already bound needs nothing further from
  // them here.
  if (m_code.is_bound()) return;
  if (!m_statics) {
    ReportRuntimeError("%s has no statics to bind its methods into", m_code.name());
    return;
  }
  m_statics->CreateMemberMap(0, static_cast<int32_t>(count) + kStaticsBeyondMethods);
  for (size_t i = 0; i < count; ++i) BindMethod(methods[i].name, methods[i].function);
  m_code.set_bound();
}

// Call it after the parent constructor has run on this object and before bind_methods. It tests
// the bound flag without setting it, so once the methods are bound the statics would no longer be
// linked to the parent's.
void Frame::inherit() {
  ZQObjectBase* me = AsObject(m_self);
  if (!m_code.is_bound()) {
    // The object's present prototype is read here as the parent to link to. SetPrototype below
    // replaces it, so the two cannot change places.
    ZQObjectBase::LinkInheritance(me, m_statics, me->m_pPrototype);
    ZQObjectBase::SetClassName(m_statics, m_code.name());
    ZQObjectBase::SetClassName(me, m_code.name());
  }
  // Done for each new object, while the link between the statics is made just the first time.
  ZQObjectBase::SetPrototype(me, m_statics);
}

Value Frame::get_static(const Var& v) const {
  Value out;
  if (m_statics) RValue_CopyConstruct(out.raw(), m_statics->FindMemberInChain(v.id()));
  return out;
}

// Writes the constructor's own slot, whereas get_static searches the chain: a static set in a
// child hides the parent's of that name and does not change it. Without statics the write is
// dropped.
void Frame::set_static(const Var& v, const Arg& value) const {
  if (!m_statics) return;
  RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(m_statics, v.id());
  GCOwnerScope owner(m_statics);
  RValue_Assign(slot, value.ptr());
}

// The method is answered in either case; with statics it is also stored there under the given
// slot, replacing what an earlier run put in.
Value Frame::LiteralMethod(const Code& literalFunction, const Var& slot) const {
  Value method;
  MakeMethodValue(method.raw(), literalFunction.script, nullptr);
  if (m_statics) {
    RValue* s = ZQObjectBase_CallGetOrCreateSlotRef(m_statics, slot.id());
    GCOwnerScope owner(m_statics);
    RValue_Assign(s, method.raw());
  }
  return method;
}

// Names and arguments run side by side: names[0] receives argument 0. The number of names decides
// how many members are made, not argc.
void Frame::Fields(int argc, RValue** argv, const Var* const* names, size_t count) const {
  ZQObjectBase* me = AsObject(m_self);
  // A literal's members are known: its block is made for them at once (its map as before).
  if (me) me->CreateMemberMap(0, static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(me, names[i]->id());
    GCOwnerScope owner(me);
    RValue_Assign(slot, Script_Argument(argc, argv, static_cast<int>(i)));
  }
}

void BodyFrame::bind_global(const Var& name, ScriptFunction function, Binding binding) const {
  ZQObjectBase* me = AsObject(m_self);
  RValue* slot = ZQObjectBase_CallGetOrCreateSlotRef(me, name.id());
  GCOwnerScope owner(me);
  Value method;
  // Constructors are bound without a self, since a call of one works on the new object; other
  // globals keep the self of the body that declares them.
  MakeMethodValue(method.raw(), function, binding == Bound ? m_self : nullptr);
  RValue_Assign(slot, method.raw());
}

void BodyFrame::bind_globals(const GlobalList& globals) {
  for (const GlobalEntry* e = globals.first; e; e = e->next) {
    // Marked for each entry, so an error while binding shows the line of that declaration and not
    // of the whole list.
    at(e->line);
    bind_global(e->name, e->function, e->kind == Kind::Constructor ? Unbound : Bound);
  }
}

// ---------------------------------------------------------------- arguments

ArgFrame::ArgFrame(int argc, RValue** argv, int declared) : m_count(argc > declared ? argc : declared) {
  // The count is the larger of passed and declared: with three declared and one passed there are
  // three values, the last two undefined; with one declared and three passed the extra two are
  // kept. Few values sit in the frame itself, more go to the heap.
  void* block = m_count <= kInline ? static_cast<void*>(m_inline)
                                   : Code_Alloc(sizeof(Value) * static_cast<size_t>(m_count));
  m_values = static_cast<Value*>(block);
  // The storage is raw, so each place must be constructed before use, and the destructor ends them
  // one by one over the same count.
  for (int i = 0; i < m_count; ++i) {
    if (i < argc)
      new (&m_values[i]) Value(Ref(argv[i]));
    else
      new (&m_values[i]) Value();
  }
}

ArgFrame::~ArgFrame() {
  for (int i = 0; i < m_count; ++i) m_values[i].~Value();
  // A heap block is freed after its values have been destroyed; the inline storage goes with the
  // frame.
  if (static_cast<void*>(m_values) != static_cast<void*>(m_inline)) MemFreeThunk(m_values);
}

// ---------------------------------------------------------------- with

static_assert(sizeof(WithIterator) == 4 * sizeof(void*), "the iterator mirrors WithIterator");

With::With(FrameBase& f, Operand target) : m_f(f) {
  // Marked first, so a bad target is reported at the line of the with statement.
  f.at(target.line());
  // Self and other are passed by address: the loop changes the frame's own pair, and code in the
  // body sees the new ones.
  m_count = WithIteratorInit(reinterpret_cast<WithIterator*>(&m_it), &f.self(), &f.other(), target.raw());
}

// Runs on any way out of the loop, an early return or an exception included. Ending comes before
// freeing, because it still needs the iterator to put self and other back.
With::~With() {
  auto* it = reinterpret_cast<WithIterator*>(&m_it);
  WithIteratorEnd(it, &m_f.self(), &m_f.other());
  WithIterator_Free(it);
}

// The first call does not advance, as the constructor has already placed self on the first target;
// advancing there would skip it. With no targets it answers false at once, so the body does not
// run.
bool With::next() {
  if (!m_started) {
    m_started = true;
    return m_count > 0;
  }
  return WithIteratorNext(reinterpret_cast<WithIterator*>(&m_it), &m_f.self());
}

// ---------------------------------------------------------------- try and throw

Try::Try(int32_t at) : m_count(g_GCOwnerStack.m_count) {
  // The owner stack is saved because a throw skips plain pops such as the one in set_at, and
  // entries would stay behind. The entries are copied along with the count, since code in the try
  // block may pop some and push others in their place.
  mark_line(at);
  m_items = m_count <= kInline
                ? m_inline
                : static_cast<ZQObjectBase**>(Code_Alloc(sizeof(ZQObjectBase*) * static_cast<size_t>(m_count)));
  // The test matters for an empty stack, whose array may be null: memcpy must not be given null
  // even for zero bytes.
  if (m_count > 0) std::memcpy(m_items, g_GCOwnerStack.m_items, sizeof(ZQObjectBase*) * static_cast<size_t>(m_count));
}

Try::~Try() {
  if (m_items != m_inline) MemFreeThunk(m_items);
}

// Call this first in the handler: the owner stack goes back to its state at the try before the
// exception is turned into a value.
Value Try::caught(const ZQKFLException& ex) {
  while (g_GCOwnerStack.m_capacity < m_count) GCOwnerStack_Grow();
  if (m_count > 0) std::memcpy(g_GCOwnerStack.m_items, m_items, sizeof(ZQObjectBase*) * static_cast<size_t>(m_count));
  g_GCOwnerStack.m_count = m_count;
  Value e;
  Exception_Catch(ex, e.raw());
  return e;
}

void throw_value(Operand v) {
  mark_line(v.line());
  throw ZQKFLException(v.raw());
}

bool is_method_of(Ref v, ScriptFunction function) {
  // The cast below is valid only for this kind of object, so the kind is tested first.
  if (v.kind() != VALUE_OBJECT || !v.raw()->m_pObj || v.raw()->m_pObj->m_kind != OBJECT_KIND_SCRIPTREF) return false;
  // Only the function counts: methods of one script bound to different selves all match.
  return static_cast<const CScriptRef*>(v.raw()->m_pObj)->m_pFunction == function;
}

// Gathers the object's own members, not those of its prototypes, into a list that a loop can walk
// while the map itself changes. A null object or one without a map gives an empty list.
OwnMembers::OwnMembers(CInstance* object) : m_object(AsObject(object)), m_items(m_inline) {
  const CMemberMap* members = m_object ? m_object->m_pMembers : nullptr;
  if (!members) return;
  // Small objects need no allocation; the destructor tells the two cases apart by comparing the
  // pointer with the inline array.
  if (members->Count() > kInline)
    m_items = static_cast<Item*>(Code_Alloc(sizeof(Item) * static_cast<size_t>(members->Count())));
  members->ForEach([&](const CMemberMap::Element& e) { m_items[m_count++] = {e.key, e.value}; });
}

OwnMembers::~OwnMembers() {
  if (m_items != m_inline) MemFreeThunk(m_items);
}

// The slot must belong to the object this list was made from, since that object is named as the
// owner.
void OwnMembers::SetOther(RValue* slot, Ref value) const {
  GCOwnerScope owner(m_object);
  RValue_Assign(slot, value.raw());
}

Depth::Depth(Code& code, int32_t limit, const char* what, int32_t at) : m_code(code) {
  mark_line(at);
  // Once the limit has been hit, further levels are refused without another report, so one runaway
  // recursion gives one error.
  if (code.depth_ended) {
    m_exceeded = true;
    return;
  }
  // With a limit of 3, depths 0, 1 and 2 are let in and the fourth nested call is refused.
  if (code.depth >= limit) {
    // Set first: the report may throw out of this constructor.
    m_exceeded = true;
    code.depth_ended = true;
    ReportRuntimeError("%s :: nested deeper than %d levels", what, static_cast<int>(limit));
    return;
  }
  // Counted only for a level that was let in. A constructor that throws gets no destructor call,
  // so raising the depth before the report would leave it too high.
  ++code.depth;
}

}  // namespace kfl
