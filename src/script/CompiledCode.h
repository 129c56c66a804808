#pragma once
// The compiled-code table: the game's ahead-of-time compiled functions, registered by name,
// and the table of them that code indices of the data file point into. The data file names
// the function of each code index (CODE entries, in index order); the table is built from
// those names and the registry, and a name with no registered function is a load error.
#include <cstdint>

#include "runtime/objects/ZQObject.h"
#include "script/ScriptTypes.h"

struct CompiledCodeEntry {
  const char* m_name;          // the code's name, e.g. kfl_Script_scr_turn
  ScriptFunction m_script;     // script signature, or null
  EventFunction m_event;       // event signature, or null
  FunctionRefRecord* m_pRecord;  // the function's own record, may be null
};

// A compiled function's entry in the registry; game sources declare one per function as a
// static object. The name and record must live as long as the registration.
class CCompiledRegistration {
 public:
  CCompiledRegistration(const char* name, ScriptFunction function, FunctionRefRecord* record = nullptr);
  CCompiledRegistration(const char* name, EventFunction function);
  ~CCompiledRegistration();
  CCompiledRegistration(const CCompiledRegistration&) = delete;
  CCompiledRegistration& operator=(const CCompiledRegistration&) = delete;

  const char* m_name;
  ScriptFunction m_script = nullptr;
  EventFunction m_event = nullptr;
  FunctionRefRecord* m_pRecord = nullptr;
  // Its index in the loaded code table (what the profiler names it by), -1 while not in one.
  int32_t m_slot = -1;
  CCompiledRegistration* m_pNext = nullptr;
  CCompiledRegistration* m_pPrev = nullptr;
};

// The registered function of that exact name, or null.
const CCompiledRegistration* CompiledCode_FindRegistered(const char* name);
int32_t CompiledCode_RegisteredCount();

// One code index as the data file gives it: the function's name, and byte code when the
// entry carries some (then no compiled function is needed).
struct CodeLoadEntry {
  const char* name;
  const uint8_t* byteCode;
  uint32_t length;
};

// Builds the table, entry i for code index i. Every entry without byte code must name a
// registered function: each one that does not is reported ("Unable to find compiled
// function %s for code index %d") and the answer is false; such an index stays empty.
bool Code_LoadTable(const CodeLoadEntry* entries, int32_t count);
// Builds the table from every registered function, in byte order of their names (the
// order a tool reproduces by sorting the same names). For tests and data-less runs.
bool Code_LoadTableFromRegistry();
void Code_FreeTable();

int32_t CompiledCode_Count();
// The compiled entry of a code index, or null (out of range, byte code, or empty).
const CompiledCodeEntry* CompiledCode_Get(int32_t codeIndex);
// The name the table gives a code index (compiled or byte code), or null.
const char* CompiledCode_GetName(int32_t codeIndex);
// The byte code of a code index, or null.
const uint8_t* CompiledCode_GetByteCode(int32_t codeIndex, uint32_t* length);
// The code index of a name in the table, or -1.
int32_t CompiledCode_IndexOf(const char* name);

// Records of compiled code. Records are added once (static objects of the game's sources
// use the link classes) and resolved at every game load:
// Code_ResolveVariableRecords after the variable-name table is sized, Code_ResolveRecords
// after every chunk (scripts) is loaded and every built-in is registered. A function name
// that resolves to nothing gets a "not available" built-in entry, never an index of -1.
void Code_AddFunctionRecord(FunctionRefRecord* record);
void Code_AddVariableRecord(FunctionRefRecord* record);
void Code_RemoveRecord(FunctionRefRecord* record);
void Code_ResolveVariableRecords();
void Code_ResolveRecords();

struct CFunctionRecordLink {
  explicit CFunctionRecordLink(FunctionRefRecord* record) { Code_AddFunctionRecord(record); }
};
struct CVariableRecordLink {
  explicit CVariableRecordLink(FunctionRefRecord* record) { Code_AddVariableRecord(record); }
};
