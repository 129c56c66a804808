/*
 * Stands in for the runner around compiled functions. The Add and Link methods collect names,
 * registrations and records; Prepare turns them into loaded tables and runs the script-file
 * bodies; Call and CallForError then enter scripts by name. CFakeInstances answers the runtime's
 * questions about objects and instances. Runtime errors go through process-wide hooks into one
 * list, or are thrown after SetErrorsThrow(true), and the destructor unhooks and frees what the
 * constructor set up.
 */
#include "testing/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include "library/values/MethodValues.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObject.h"
#include "script/Code.h"
#include "runtime/values/Conversions.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptException.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

CScriptHarness* g_current = nullptr;
// The error hooks are plain functions with no user pointer, so the list they write to has to be
// reachable from here.
std::vector<std::string>* g_errors = nullptr;

void CaptureError(const char* text) {
  if (g_errors) g_errors->emplace_back(text);
}
void QuietDiagnostic(const char*) {}
void ThrowRuntimeError(const char* text) { ReportRuntimeErrorText(text); }

// Call this only inside a catch handler: it rethrows the current exception to sort it by type, and
// a bare throw with none active ends the process.
std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const ZQKFLException& e) {
    if (e.IsErrorStruct()) return e.MemberText("message");
    CTextForm text;
    text.Append(e.Value());
    return text.Text();
  } catch (...) {
    return "a script exception";
  }
}

}  // namespace

// ---------------------------------------------------------------- fake instances

int32_t CFakeInstances::AddObject(const char* name, int32_t parent) {
  // The index is the position in the list, so the first object is 0. A parent of -1 ends the
  // chain.
  m_objects.push_back({name, parent});
  return static_cast<int32_t>(m_objects.size()) - 1;
}

ZQObjectBase* CFakeInstances::AddInstance(int32_t objectIndex) {
  ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE, false);
  // The collector does not look into m_instances, so the root is what keeps the object alive.
  GC_AddRoot(o);
  // Taken before the push: the first instance gets 100001, the third 100003.
  const int32_t id = 100001 + static_cast<int32_t>(m_instances.size());
  m_instances.push_back({o, id, objectIndex, 0, 0.0, 0.0});
  return o;
}

// The pointer stays good while instances are added, because a deque does not move its elements on
// push_back. An object that was not made by AddInstance gives null.
CFakeInstances::Instance* CFakeInstances::Find(ZQObjectBase* instance) {
  for (Instance& i : m_instances)
    if (i.object == instance) return &i;
  return nullptr;
}

// Replaces the whole flag word rather than adding bits; an unknown instance is ignored.
void CFakeInstances::SetFlags(ZQObjectBase* instance, uint32_t flags) {
  if (Instance* i = Find(instance)) i->flags = flags;
}

ZQObjectBase* CFakeInstances::FindInstance(int32_t id) {
  for (Instance& i : m_instances)
    if (i.id == id) return i.object;
  return nullptr;
}

int32_t CFakeInstances::InstanceId(ZQObjectBase* instance) {
  Instance* i = Find(instance);
  return i ? i->id : -1;
}

int32_t CFakeInstances::InstanceObjectIndex(ZQObjectBase* instance) {
  Instance* i = Find(instance);
  return i ? i->objectIndex : -1;
}

// An unknown instance reads as 0, the same as a new one with no flags set.
uint32_t CFakeInstances::InstanceFlags(ZQObjectBase* instance) {
  Instance* i = Find(instance);
  return i ? i->flags : 0;
}

// The answer tells whether there is a room, not whether the walk finished: a visitor that stops
// early still gives true. Visitors must not add instances, since that invalidates the loop's
// iterators.
bool CFakeInstances::ForEachRoomInstance(InstanceVisitor visit, void* user) {
  if (!m_hasRoom) return false;
  for (Instance& i : m_instances)
    if (!visit(user, i.object)) break;
  return true;
}

// Takes descendants as well, through ObjectIsA. Flags are not looked at, so filtering by them is
// up to the visitor.
void CFakeInstances::ForEachObjectInstance(int32_t objectIndex, InstanceVisitor visit, void* user) {
  for (Instance& i : m_instances)
    if (ObjectIsA(i.objectIndex, objectIndex) && !visit(user, i.object)) return;
}

void CFakeInstances::ForEachChangedObjectInstance(InstanceVisitor visit, void* user) {
  for (ZQObjectBase* o : m_changedObject)
    if (!visit(user, o)) return;
}

void CFakeInstances::ForEachChangedActivationInstance(InstanceVisitor visit, void* user) {
  for (ZQObjectBase* o : m_changedActivation)
    if (!visit(user, o)) return;
}

// An object is its own ancestor here. With parents 0:-1, 1:0 and 2:1, asking (2, 0) walks 2, 1, 0
// and answers true, while (0, 2) walks 0, then -1, and answers false. The depth limit ends the
// walk if parents form a loop.
bool CFakeInstances::ObjectIsA(int32_t objectIndex, int32_t ancestorIndex) {
  for (int32_t o = objectIndex, depth = 0; o >= 0 && o < static_cast<int32_t>(m_objects.size()) && depth < 1000;
       o = m_objects[static_cast<size_t>(o)].parent, ++depth)
    if (o == ancestorIndex) return true;
  return false;
}

// The text belongs to m_objects; a later AddObject may move the strings, so don't keep the pointer
// across one.
const char* CFakeInstances::ObjectName(int32_t objectIndex) {
  if (objectIndex < 0 || objectIndex >= static_cast<int32_t>(m_objects.size())) return nullptr;
  return m_objects[static_cast<size_t>(objectIndex)].name.c_str();
}

// ---------------------------------------------------------------- harness

CScriptHarness::CScriptHarness(int32_t globalSlots, int32_t memberCount) {
  if (g_current) ADD_FAILURE() << "only one CScriptHarness may exist at a time";
  g_current = this;
  g_errors = new std::vector<std::string>();
  // The error hooks go in first, so that errors reported during the set-up below are recorded too.
  RuntimeError_SetSink(CaptureError);
  Runtime_SetErrorReporter(CaptureError);
  Runtime_SetDiagnosticOutput(QuietDiagnostic);
  GC_Init();
  Code_Variable_Init(globalSlots, memberCount);
  Code_Variable_InstallResolver();
  Script_SetMemberCount(memberCount);
  m_global = Variable_CreateGlobalObject(globalSlots);
  Variable_Global_Init();
  Script_InstallRuntimeHooks();
  // As the runner starts: a struct's text form calls its toString and names its members.
  ScriptObject_Init();
  ZQObject_SetMemberNameResolver(Code_Variable_GetName);
  // The directory is a member of this harness, so the destructor must take the pointer back before
  // the member goes.
  Script_SetInstanceDirectory(&m_instances);
}

CScriptHarness::~CScriptHarness() {
  // Done while the runtime is still up, as it also resets the exception state and puts the
  // recording hooks back.
  SetErrorsThrow(false);
  // Linked records belong to the test and the others to this harness; both are removed so that the
  // code tables keep no pointer to them.
  for (FunctionRefRecord* r : m_linked) Code_RemoveRecord(r);
  for (FunctionRefRecord& r : m_ownRecords) Code_RemoveRecord(&r);
  Script_Free();
  Code_FreeTable();
  Function_FreeTable();
  Variable_FreeBuiltins();
  Code_Variable_Free();
  Script_SetInstanceDirectory(nullptr);
  // The global object is given up before the collector that manages it shuts down.
  Variable_ReleaseGlobalObject();
  MethodCache_Forget();  // `method` keeps its values for the process; they die with this collector
  GC_Shutdown();
  ZQObject_SetMemberIdResolver(nullptr);
  ZQObject_SetMemberNameResolver(nullptr);
  ZQObject_SetMethodCaller(nullptr);
  ZQObject_SetCallableIndexQuery(nullptr);
  RuntimeError_SetSink(nullptr);
  Runtime_SetErrorReporter(nullptr);
  Runtime_SetDiagnosticOutput(nullptr);
  // Cleared by hand because m_names and m_ownRecords are declared after m_registrations and would
  // be destroyed first, while the registrations were given pointers into both.
  m_registrations.clear();
  delete g_errors;
  g_errors = nullptr;
  g_current = nullptr;
}

CScriptHarness* CScriptHarness::Current() { return g_current; }

FunctionRefRecord* CScriptHarness::AddScript(const char* name, ScriptFunction function, FunctionRefRecord* record,
                                             bool constructor) {
  // Names live in a deque so that their addresses hold as more are added; in a vector, growth
  // would move short strings along with their characters. m_ownRecords is a deque for the same
  // reason.
  const char* kept = m_names.emplace_back(name).c_str();
  if (!record) record = &m_ownRecords.emplace_back(FunctionRefRecord{kept, 0});
  m_registrations.push_back(std::make_unique<CCompiledRegistration>(kept, function, record));
  m_scripts.push_back({kept, constructor});
  return record;
}

void CScriptHarness::AddFunction(const char* name, ScriptFunction function) {
  const char* kept = m_names.emplace_back(name).c_str();
  m_registrations.push_back(std::make_unique<CCompiledRegistration>(kept, function));
}

void CScriptHarness::AddEvent(const char* name, EventFunction function) {
  const char* kept = m_names.emplace_back(name).c_str();
  m_registrations.push_back(std::make_unique<CCompiledRegistration>(kept, function));
}

// The body is registered as a bare function and gets no script slot; its name is kept for Prepare
// to look up.
void CScriptHarness::AddGlobalScript(const char* name, ScriptFunction function) {
  AddFunction(name, function);
  m_globalScripts.push_back(name);
}

// The empty name marks the hole, which still takes up an index, so scripts added after it are
// numbered one higher.
void CScriptHarness::AddScriptHole() { m_scripts.push_back({"", false}); }

void CScriptHarness::AddScriptEntry(const char* name, bool constructor) {
  m_scripts.push_back({m_names.emplace_back(name).c_str(), constructor});
}

void CScriptHarness::AddGlobalScriptEntry(const char* name) { m_globalScripts.push_back(name); }

// A repeated call with the same value changes nothing, and so does not reset the exception state.
// Turning it on removes the recording sink, so Errors() gains nothing while it is on.
void CScriptHarness::SetErrorsThrow(bool on) {
  if (on == m_errorsThrow) return;
  m_errorsThrow = on;
  RuntimeError_SetSink(on ? nullptr : CaptureError);
  Runtime_SetErrorReporter(on ? ThrowRuntimeError : CaptureError);  // the runtime layer's errors too
  Error_SetGameLoaded(on);
  Error_SetHeadless(on);
  if (!on) Exception_Reset();
}

// Errors raised by the runtime arrive here only after SetErrorsThrow(true); otherwise they are
// recorded and the answer is "". A missing script or a foreign exception also gives "", but with a
// test failure.
std::string CScriptHarness::CallForError(const char* name, int argc, RValue** args, ZQObjectBase* self) {
  const int32_t index = Script_FindIndexByName(name);
  CScript* script = Script_GetByIndex(index);
  if (!script || !script->m_pCompiled || !script->m_pCompiled->m_script) {
    ADD_FAILURE() << "no compiled script named " << name;
    return "";
  }
  auto* s = reinterpret_cast<CInstance*>(self ? self : m_global);
  try {
    RValueHolder result;
    script->m_pCompiled->m_script(s, s, result.Get(), argc, args);
  } catch (const ZQKFLException& e) {
    Exception_FinishCatch();
    if (e.IsErrorStruct()) return e.MemberText("message");
    CTextForm text;
    text.Append(e.Value());
    return text.Text();
  } catch (...) {
    ADD_FAILURE() << "an exception that is no script exception escaped from " << name << ": "
                  << DescribeCurrentException();
  }
  return "";
}

// The record must outlive the harness, whose destructor still removes it, and must be linked
// before Prepare, which does the resolving.
void CScriptHarness::LinkFunctionRecord(FunctionRefRecord* record) {
  Code_AddFunctionRecord(record);
  m_linked.push_back(record);
}

void CScriptHarness::LinkVariableRecord(FunctionRefRecord* record) {
  Code_AddVariableRecord(record);
  m_linked.push_back(record);
}

bool CScriptHarness::Prepare() {
  // Comes first, because the CompiledCode_IndexOf lookups below need the loaded table.
  bool ok = Code_LoadTableFromRegistry();
  std::vector<ScriptLoadEntry> entries;
  for (const ScriptSlot& s : m_scripts) {
    if (s.name.empty()) {
      entries.push_back({nullptr, -1, false});
      continue;
    }
    entries.push_back({s.name.c_str(), CompiledCode_IndexOf(s.name.c_str()), s.constructor});
  }
  // The call stands left of && so that it runs even when an earlier step failed; the steps after
  // it run regardless too.
  ok = Script_Load(entries.data(), static_cast<int32_t>(entries.size())) && ok;
  std::vector<int32_t> bodies;
  for (const std::string& name : m_globalScripts) bodies.push_back(CompiledCode_IndexOf(name.c_str()));
  Script_SetGlobalScripts(bodies.data(), static_cast<int32_t>(bodies.size()));
  Code_ResolveVariableRecords();
  Code_ResolveRecords();
  // The bodies run only now, with their records resolved. Guard is evaluated before the last ok is
  // read: if Script_Prepare answers false, the lambda clears ok and true && false gives false; if
  // it throws, Guard itself is false.
  ok = Guard("Script_Prepare", [&] { ok = Script_Prepare() && ok; }) && ok;
  EXPECT_TRUE(ok) << "the script tables did not load";
  return ok;
}

bool CScriptHarness::Call(const char* name, RValue* result, int argc, RValue** args, ZQObjectBase* self,
                          ZQObjectBase* other) {
  const int32_t index = Script_FindIndexByName(name);
  CScript* script = Script_GetByIndex(index);
  if (!script || !script->m_pCompiled || !script->m_pCompiled->m_script) {
    ADD_FAILURE() << "no compiled script named " << name;
    return false;
  }
  auto* s = reinterpret_cast<CInstance*>(self ? self : m_global);
  // Without an other, self takes both parts, and without either the global object does.
  auto* o = reinterpret_cast<CInstance*>(other ? other : (self ? self : m_global));
  return Guard(name, [&] { script->m_pCompiled->m_script(s, o, result, argc, args); });
}

// Catches every C++ exception, script or not. The description is made inside the handler, where
// the exception is still current.
bool CScriptHarness::Guard(const char* what, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    ADD_FAILURE() << "an exception escaped from " << what << ": " << DescribeCurrentException();
    return false;
  }
}

// The reference is to the live list: it sees later errors and ClearErrors, and ends with the
// harness.
const std::vector<std::string>& CScriptHarness::Errors() const { return *g_errors; }
void CScriptHarness::ClearErrors() { g_errors->clear(); }
