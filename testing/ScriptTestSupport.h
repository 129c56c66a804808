#pragma once
// Runs hand-written or generated compiled functions without a data file: registers them,
// builds the code and script tables from them, resolves their records, runs the
// script-file bodies, and turns a script exception that escapes into a test failure.
// Instances come from a small fake directory. One harness at a time; main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"

// Object classes with parents, and instances in one room. Instances are managed objects
// of kind 1; ids count up from 100001. Tests fill the two changed lists themselves.
class CFakeInstances : public IInstanceDirectory {
 public:
  struct Instance {
    ZQObjectBase* object;
    int32_t id;
    int32_t objectIndex;
    uint32_t flags;
    double x, y;
  };

  int32_t AddObject(const char* name, int32_t parent = -1);
  ZQObjectBase* AddInstance(int32_t objectIndex);
  Instance* Find(ZQObjectBase* instance);
  void SetFlags(ZQObjectBase* instance, uint32_t flags);
  void SetHasRoom(bool hasRoom) { m_hasRoom = hasRoom; }
  std::vector<ZQObjectBase*> m_changedObject;
  std::vector<ZQObjectBase*> m_changedActivation;

  ZQObjectBase* FindInstance(int32_t id) override;
  int32_t InstanceId(ZQObjectBase* instance) override;
  int32_t InstanceObjectIndex(ZQObjectBase* instance) override;
  uint32_t InstanceFlags(ZQObjectBase* instance) override;
  bool ForEachRoomInstance(InstanceVisitor visit, void* user) override;
  void ForEachObjectInstance(int32_t objectIndex, InstanceVisitor visit, void* user) override;
  void ForEachChangedObjectInstance(InstanceVisitor visit, void* user) override;
  void ForEachChangedActivationInstance(InstanceVisitor visit, void* user) override;
  bool ObjectIsA(int32_t objectIndex, int32_t ancestorIndex) override;
  const char* ObjectName(int32_t objectIndex) override;

 private:
  struct Object {
    std::string name;
    int32_t parent;
  };
  std::vector<Object> m_objects;
  std::deque<Instance> m_instances;  // room active list, creation order
  bool m_hasRoom = true;
};

class CScriptHarness {
 public:
  explicit CScriptHarness(int32_t globalSlots = 16, int32_t memberCount = 64);
  ~CScriptHarness();
  CScriptHarness(const CScriptHarness&) = delete;
  CScriptHarness& operator=(const CScriptHarness&) = delete;

  // Compiled functions, registered for the harness's life. A script goes into the script
  // table under its compiled name, in the order added; `record` is the function's own
  // record (the one it passes to GetFunctionStatics), made by the harness when null.
  FunctionRefRecord* AddScript(const char* name, ScriptFunction function, FunctionRefRecord* record = nullptr,
                               bool constructor = false);
  void AddFunction(const char* name, ScriptFunction function);  // registered, no script entry
  void AddEvent(const char* name, EventFunction function);
  // A script-file body: run once by Prepare, in the order added, with global as self.
  void AddGlobalScript(const char* name, ScriptFunction function);
  // An empty script slot (a hole of the script table).
  void AddScriptHole();
  // Script entries and script-file bodies for functions that registered themselves.
  void AddScriptEntry(const char* name, bool constructor = false);
  void AddGlobalScriptEntry(const char* name);
  // Records that compiled code reads (built-ins and scripts by name, variables by name);
  // resolved by Prepare.
  void LinkFunctionRecord(FunctionRefRecord* record);
  void LinkVariableRecord(FunctionRefRecord* record);

  // Builds the tables, resolves the records, runs the script-file bodies. Fails the test on
  // a load error or an escaping exception; answers whether everything went well.
  bool Prepare();

  // Calls a script by its name with self (the global object when null); false when the
  // script is missing or an exception escaped (the test has then failed).
  bool Call(const char* name, RValue* result, int argc = 0, RValue** args = nullptr, ZQObjectBase* self = nullptr,
            ZQObjectBase* other = nullptr);
  // Runs any code under the same guard.
  bool Guard(const char* what, const std::function<void()>& body);

  ZQObjectBase* Global() const { return m_global; }
  CInstance* GlobalInstance() const { return reinterpret_cast<CInstance*>(m_global); }
  CFakeInstances& Instances() { return m_instances; }
  // Runtime errors thrown as in a loaded game (a script try catches them, an uncaught one
  // fails the call), instead of being recorded. Off again when the harness ends.
  void SetErrorsThrow(bool on);
  // Calls a script that must end in a script exception: the text of what it threw (an error
  // struct's message, or the thrown value's text); "" when it threw nothing.
  std::string CallForError(const char* name, int argc = 0, RValue** args = nullptr, ZQObjectBase* self = nullptr);
  // Runtime errors reported so far (texts as reported), and a way to start afresh.
  const std::vector<std::string>& Errors() const;
  void ClearErrors();

  // The harness running now, for built-in variables and built-ins of tests.
  static CScriptHarness* Current();

 private:
  struct ScriptSlot {
    std::string name;  // empty: a hole
    bool constructor;
  };
  ZQObjectBase* m_global = nullptr;
  CFakeInstances m_instances;
  std::deque<std::unique_ptr<CCompiledRegistration>> m_registrations;
  std::deque<FunctionRefRecord> m_ownRecords;
  std::deque<std::string> m_names;
  std::vector<ScriptSlot> m_scripts;
  std::vector<std::string> m_globalScripts;
  std::vector<FunctionRefRecord*> m_linked;
  bool m_errorsThrow = false;
};
