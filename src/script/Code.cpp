/*
 * Binds code indices to something that can run, a compiled function or byte code, and keeps the
 * table of scripts that the rest of the runtime looks up by slot, name, function or code index.
 * Loading fills the table, Script_Prepare then binds its scripts and runs the script-file bodies,
 * and later calls come in through Script_Perform or Code_Execute. The table owns its scripts,
 * their names and their code objects, while the list of code objects merely links whatever CCode
 * is alive. The lookup caches are derived from the table, so a change to it or a new binding has
 * to drop them.
 */
#include "script/Code.h"

#include <alloca.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "script/CompiledCode.h"
#include "script/Debugger.h"
#include "script/NameTable.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VM.h"
#include "script/Variables.h"

RValue* g_pCurrentArgs = nullptr;
int32_t g_currentArgCount = 0;

namespace {

// The tag handed to the allocator for the script tables.
constexpr const char* kScriptTag = "Files/Script/Script_Main";
// Bit 31 of a code index marks a constructor; it has to be masked off before the index is used to
// look anything up.
constexpr uint32_t kConstructorBit = 0x80000000u;

// Head of a doubly linked list that the CCode constructor and destructor maintain; it owns
// nothing.
CCode* g_codeList = nullptr;
int32_t g_codeCount = 0;
ByteCodeRunner g_byteCodeRunner = nullptr;
bool g_oldExec = false;
bool (*g_quitPending)() = nullptr;

// Owns its code objects. The position in this table, not the code index, is what Code_Add hands
// out, and a null entry is a valid one.
CCode** g_creationCode = nullptr;
int32_t g_creationCount = 0;
int32_t g_creationCapacity = 0;

// Two parallel arrays under one slot number. A null script marks a hole, and each filled slot has
// both a script and a name.
CScript** g_scripts = nullptr;
char** g_scriptNames = nullptr;
int32_t g_scriptCount = 0;

// An owned copy of the run list. The code objects made from it live in g_globalScriptCode until
// the next Script_Prepare or Script_Free.
int32_t* g_globalScriptIndices = nullptr;
int32_t g_globalScriptCount = 0;
CCode** g_globalScriptCode = nullptr;
int32_t g_globalScriptCodeCount = 0;

// These two maps remember failed searches as null too, so they go stale when binding makes a
// script findable, not just when the table changes.
CHashMap<const void*, CScript*>* g_byFunction = nullptr;
CHashMap<int32_t, CScript*>* g_byCodeIndex = nullptr;
// Each name of the table at its last filled slot, for the name searches (asset_get_index runs
// them on every call), looked up by the caller's text without making a string.
NameTable* g_byName = nullptr;

void ForgetCaches() {
  delete g_byFunction;
  g_byFunction = nullptr;
  delete g_byCodeIndex;
  g_byCodeIndex = nullptr;
  delete g_byName;
  g_byName = nullptr;
}

// The last filled slot named `name`, or -1.
int32_t LastSlotNamed(const char* name) {
  // Built on the first search after a change. Slots are walked upwards and a later one overwrites
  // an earlier one of the same name, so the highest slot wins.
  if (!g_byName) {
    g_byName = new NameTable;
    for (int32_t i = 0; i < g_scriptCount; ++i)
      if (g_scripts[i] && g_scriptNames[i]) (*g_byName)[g_scriptNames[i]] = i;
  }
  const auto at = g_byName->find(std::string_view(name));
  return at == g_byName->end() ? -1 : at->second;
}

// Also serves a half-made table: with the count still 0 the loop is skipped and just the arrays
// are freed. Deleting a hole's null script is harmless.
void FreeScriptTable() {
  for (int32_t i = 0; i < g_scriptCount; ++i) {
    delete g_scripts[i];
    MemFree(g_scriptNames[i]);
  }
  MemFree(g_scripts);
  MemFree(g_scriptNames);
  g_scripts = nullptr;
  g_scriptNames = nullptr;
  g_scriptCount = 0;
  ForgetCaches();
}

// The former table is freed first, so a failed allocation leaves an empty table and not the old
// one. A count of zero or less is a success with no slots.
bool AllocScriptTable(int32_t count) {
  FreeScriptTable();
  if (count <= 0) return true;
  const size_t n = static_cast<size_t>(count);
  // Both arrays have to start out as nulls, because a slot that is never filled is recognised as a
  // hole by its null.
  g_scripts = static_cast<CScript**>(MemAlloc(sizeof(CScript*) * n, kScriptTag, __LINE__, true));
  g_scriptNames = static_cast<char**>(MemAlloc(sizeof(char*) * n, kScriptTag, __LINE__, true));
  if (!g_scripts || !g_scriptNames) {
    FreeScriptTable();
    return false;
  }
  // Set last, once both arrays exist, as every walk over the slots trusts this count.
  g_scriptCount = count;
  return true;
}

// The slot must be allocated and still empty, since nothing here frees an earlier script. The name
// is copied, so the caller's text or file image need not outlive the load; m_name borrows that
// copy.
void FillScript(int32_t i, const char* name, int32_t codeIndex, bool constructor) {
  auto* s = new CScript();
  g_scriptNames[i] = MemStrDup(name);
  s->m_name = g_scriptNames[i];
  s->m_codeIndex = constructor ? static_cast<int32_t>(static_cast<uint32_t>(codeIndex) | kConstructorBit) : codeIndex;
  g_scripts[i] = s;
  ForgetCaches();
}

// The name alone decides which signature Code_Execute uses: script functions take a result and
// arguments, event functions take just self and other.
bool NamesScriptCall(const char* name) {
  return std::strncmp(name, "kfl_Script", 10) == 0 || std::strncmp(name, "kfl_GlobalScript", 16) == 0;
}

// Assembles the value byte by byte, so it needs no alignment and gives the same little-endian
// result on any host: 02 00 00 80 reads as 0x80000002.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------- code objects

CCode::CCode(int32_t codeIndex) {
  // Splits the bits: 0x80000002 becomes index 2 with the flag 0x80000000. The lookups below take
  // the bare index.
  m_index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & ~kConstructorBit);
  m_codeFlags = static_cast<uint32_t>(codeIndex) & kConstructorBit;
  m_pCompiled = CompiledCode_Get(m_index);
  m_pByteCode = CompiledCode_GetByteCode(m_index, &m_byteCodeLength);
  if (const char* name = CompiledCode_GetName(m_index)) m_name = name;
  m_scriptCall = NamesScriptCall(m_name) ? 1 : 0;
  // Linked in at the head, which keeps the list newest first.
  m_pNext = g_codeList;
  if (g_codeList) g_codeList->m_pPrev = this;
  g_codeList = this;
  ++g_codeCount;
}

CCode::~CCode() {
  VMBuffer_Delete(m_pVMBuffer);
  // Without a predecessor this should be the head; the comparison keeps the head untouched when
  // the object is not in that place.
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  else if (g_codeList == this) g_codeList = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  --g_codeCount;
}

CCode* Code_FirstObject() { return g_codeList; }
int32_t Code_ObjectCount() { return g_codeCount; }

void Code_SetByteCodeRunner(ByteCodeRunner runner) { g_byteCodeRunner = runner; }
void Code_SetOldExec(bool on) { g_oldExec = on; }
void Code_SetQuitQuery(bool (*quitPending)()) { g_quitPending = quitPending; }

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag) {
  // The early answer comes before the pending flag is cleared, so a run that does nothing leaves
  // the error state alone.
  if (g_oldExec || !code) return true;
  Error_SetPending(false);
  // A compiled entry takes precedence over byte code. An entry that lacks the function its name
  // calls for is reported and does not fall through to the byte code.
  if (const CompiledCodeEntry* e = code->m_pCompiled) {
    if (code->m_scriptCall && e->m_script)
      e->m_script(self, other, result, 0, nullptr);
    else if (!code->m_scriptCall && e->m_event)
      e->m_event(self, other);
    else
      ReportRuntimeError("Code_Execute :: code %s (index %d) has no function of its kind", code->m_name, code->m_index);
    return true;
  }
  if (code->m_pByteCode && code->m_byteCodeLength > 0) {
    if (g_byteCodeRunner) {
      // The top-level run has no call frame of its own: its section is pushed here.
      const ProfilerSectionScope section(kProfileCode, static_cast<uint32_t>(code->m_index));
      g_byteCodeRunner(self, other, code, result, flag);
    }
    else
      ReportRuntimeError("Code_Execute :: code index %d has byte code and no interpreter is installed", code->m_index);
    return true;
  }
  ReportRuntimeError("Code_Execute :: code index %d (%s) has no compiled function", code->m_index,
                     code->m_name[0] ? code->m_name : "unnamed");
  return true;
}

// Has to refuse exactly what Code_Execute would handle in another way. An entry without an event
// function also gives null, as its m_event is null.
EventFunction Code_CompiledEvent(const CCode* code) {
  if (g_oldExec || !code || !code->m_pCompiled || code->m_scriptCall) return nullptr;
  return code->m_pCompiled->m_event;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag) {
  return Code_Execute(self, other, code, result, flag);
}
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag) {
  return Code_Execute(self, other, code, result, flag);
}

int32_t Code_Add(int32_t codeIndex) {
  // Starts at the number of compiled codes and then grows by half, 10 to 15 for example. Half of 1
  // rounds to 0, so the next line steps in and makes it 1 + 8 = 9; it also covers a start from an
  // empty code table.
  if (g_creationCount == g_creationCapacity) {
    int32_t cap = g_creationCapacity ? g_creationCapacity + g_creationCapacity / 2 : CompiledCode_Count();
    if (cap <= g_creationCount) cap = g_creationCount + 8;
    auto* grown = static_cast<CCode**>(
        MemRealloc(g_creationCode, sizeof(CCode*) * static_cast<size_t>(cap), "Files/Code/Code_Main", __LINE__));
    // The old table and its capacity stay in force when growing fails, and the caller gets -1.
    if (!grown) return -1;
    g_creationCode = grown;
    g_creationCapacity = cap;
  }
  // A code index of -1 still uses up a position, so positions keep matching the order of the
  // calls.
  g_creationCode[g_creationCount] = codeIndex == -1 ? nullptr : new CCode(codeIndex);
  return g_creationCount++;
}

CCode* Code_GetByIndex(int32_t index) {
  return index >= 0 && index < g_creationCount ? g_creationCode[index] : nullptr;
}

void Code_FreeCreationCode() {
  for (int32_t i = 0; i < g_creationCount; ++i) delete g_creationCode[i];
  MemFree(g_creationCode);
  g_creationCode = nullptr;
  g_creationCount = g_creationCapacity = 0;
}

// ---------------------------------------------------------------- scripts

CScript::~CScript() { delete m_pCode; }

// Prefers the compiled script function and falls back to byte code. It may run again on a bound
// script: an existing code object is kept.
bool CScript::Prepare() {
  const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(m_codeIndex) & ~kConstructorBit);
  m_pCompiled = CompiledCode_Get(index);
  if (m_pCompiled && m_pCompiled->m_script) return true;
  uint32_t length = 0;
  if (CompiledCode_GetByteCode(index, &length) && length > 0) {
    // Passes the index with bit 31 still in place, so the code object records the constructor flag
    // for itself.
    if (!m_pCode) m_pCode = new CCode(m_codeIndex);
    m_pCompiled = nullptr;
    return true;
  }
  m_pCompiled = nullptr;
  ReportRuntimeError("Script_Prepare :: script %s has no compiled function (code index %d)", m_name ? m_name : "<unnamed>",
                     index);
  return false;
}

void Script_Init() {
  if (g_scripts) Runtime_Diagnostic("Script_Init called with Script_Main_number %d\n", g_scriptCount);
  FreeScriptTable();
}

bool Script_Load(const ScriptLoadEntry* entries, int32_t count) {
  if (count < 0 || (count > 0 && !entries)) return false;
  if (!AllocScriptTable(count)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].name) FillScript(i, entries[i].name, entries[i].codeIndex, entries[i].constructor);
  return true;
}

bool Script_LoadChunk(const uint8_t* file, size_t fileSize, size_t chunkOffset, size_t chunkSize) {
  FreeScriptTable();
  // The table has already been emptied, so this leaves no scripts behind from an earlier load.
  if (chunkSize == 0) return true;  // an empty chunk: no scripts
  // The order of the tests matters: the offset is compared first so that fileSize - chunkOffset
  // cannot wrap below zero. The last test makes room for the count word.
  if (!file || chunkOffset > fileSize || chunkSize > fileSize - chunkOffset || chunkSize < 4) {
    ReportRuntimeError("Script_Load :: SCPT chunk lies outside the file");
    return false;
  }
  const uint8_t* chunk = file + chunkOffset;
  const uint32_t count = ReadU32(chunk);
  // Divides instead of multiplying the count, which could overflow. A chunk of 16 bytes has room
  // for (16 - 4) / 4 = 3 entries.
  if (count > (chunkSize - 4) / 4) {
    ReportRuntimeError("Script_Load :: SCPT count %u does not fit the chunk", count);
    return false;
  }
  if (!AllocScriptTable(static_cast<int32_t>(count))) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = ReadU32(chunk + 4 + 4 * i);
    // Offset 0 means no script; the slot stays a hole and later scripts keep their numbers.
    if (entry == 0) continue;
    // Entries are offsets from the start of the file, not of the chunk, and need 8 bytes for the
    // name offset and the code index.
    if (entry > fileSize || fileSize - entry < 8) {
      ReportRuntimeError("Script_Load :: script entry %u lies outside the file", i);
      FreeScriptTable();
      return false;
    }
    const uint32_t nameOffset = ReadU32(file + entry);
    const uint32_t codeIndex = ReadU32(file + entry + 4);
    // Looks for the terminator within the file before the name is used as a C string, so that
    // copying it cannot read past the end.
    const void* end = nameOffset < fileSize ? std::memchr(file + nameOffset, 0, fileSize - nameOffset) : nullptr;
    if (nameOffset == 0 || !end) {
      ReportRuntimeError("Script_Load :: script entry %u has no name inside the file", i);
      FreeScriptTable();
      return false;
    }
    FillScript(static_cast<int32_t>(i), reinterpret_cast<const char*>(file + nameOffset),
               static_cast<int32_t>(codeIndex & ~kConstructorBit), (codeIndex & kConstructorBit) != 0);
  }
  return true;
}

// Replaces the list with a copy of the caller's; a null pointer or a count of zero or less just
// clears it.
void Script_SetGlobalScripts(const int32_t* codeIndices, int32_t count) {
  MemFree(g_globalScriptIndices);
  g_globalScriptIndices = nullptr;
  g_globalScriptCount = 0;
  if (count <= 0 || !codeIndices) return;
  g_globalScriptIndices = static_cast<int32_t*>(
      MemAlloc(sizeof(int32_t) * static_cast<size_t>(count), kScriptTag, __LINE__, false));
  if (!g_globalScriptIndices) return;
  std::memcpy(g_globalScriptIndices, codeIndices, sizeof(int32_t) * static_cast<size_t>(count));
  g_globalScriptCount = count;
}

// One script that cannot be bound makes the answer false, but the others are still bound and the
// bodies still run. Binding comes first so that a body can call any script in the table.
bool Script_Prepare() {
  ZQObject_MethodPrototype();
  // Searches made before binding may have cached misses for scripts that are about to become
  // findable.
  ForgetCaches();
  bool ok = true;
  for (int32_t i = 0; i < g_scriptCount; ++i)
    if (g_scripts[i] && !g_scripts[i]->Prepare()) ok = false;
  for (int32_t i = 0; i < g_globalScriptCodeCount; ++i) delete g_globalScriptCode[i];
  MemFree(g_globalScriptCode);
  g_globalScriptCode = nullptr;
  g_globalScriptCodeCount = 0;
  Debug_WaitForDebugger();  // breakpoints must be in place before any script body runs
  if (g_globalScriptCount > 0) {
    g_globalScriptCode = static_cast<CCode**>(
        MemAlloc(sizeof(CCode*) * static_cast<size_t>(g_globalScriptCount), kScriptTag, __LINE__, true));
    if (!g_globalScriptCode) return false;
    // Counts every slot even if the loop stops early; the slots not reached are null, which delete
    // accepts.
    g_globalScriptCodeCount = g_globalScriptCount;
    CInstance* global = Script_AsInstance(g_pGlobal);
    for (int32_t i = 0; i < g_globalScriptCount; ++i) {
      // Asked before each body, so a body that requests the end is itself completed and the next
      // one does not start.
      if (g_quitPending && g_quitPending()) break;
      g_globalScriptCode[i] = new CCode(g_globalScriptIndices[i]);
      RValueHolder result;
      Code_ExecuteChecked(global, global, g_globalScriptCode[i], result.Get(), 0);
    }
  }
  return ok;
}

void Script_Free() {
  Runtime_Diagnostic("Script_Free called with %d and global %d\n", g_scriptCount, g_globalScriptCodeCount);
  FreeScriptTable();
  for (int32_t i = 0; i < g_globalScriptCodeCount; ++i) delete g_globalScriptCode[i];
  MemFree(g_globalScriptCode);
  g_globalScriptCode = nullptr;
  g_globalScriptCodeCount = 0;
  Script_SetGlobalScripts(nullptr, 0);
  Code_FreeCreationCode();
  Script_ForgetStatics();
}

CScript* Script_GetByIndex(int32_t index) {
  return index >= 0 && index < g_scriptCount ? g_scripts[index] : nullptr;
}

bool Script_Exists(int32_t index) {
  // Callers may pass either form: 100002 and 2 both mean slot 2. Script_GetByIndex takes the bare
  // slot number.
  if (index >= kScriptIndexBase) index -= kScriptIndexBase;
  return Script_GetByIndex(index) != nullptr;
}

int32_t Script_GetCount() { return g_scriptCount; }

int32_t Script_FindIndexByName(const char* name) {
  if (!name) return -1;
  return LastSlotNamed(name);
}

int32_t Script_FindByName(const char* name) {
  if (!name) return -1;
  char prefixed[1024];
  std::snprintf(prefixed, sizeof prefixed, "kfl_Script_%s", name);
  // The higher slot wins whichever spelling it has. With "scr_turn" in slots 0 and 2 and
  // "kfl_Script_scr_turn" in slot 1, max(1, 2) gives slot 2 and the answer 100002.
  const int32_t last = std::max(LastSlotNamed(prefixed), LastSlotNamed(name));
  return last < 0 ? -1 : kScriptIndexBase + last;
}

const char* Script_GetName(int32_t index) {
  if (index >= kScriptIndexBase) index -= kScriptIndexBase;
  CScript* s = Script_GetByIndex(index);
  if (!s) return "<undefined>";
  const char* name = g_scriptNames[index];
  // Skips the prefix inside the table's own text, so the pointer holds until the table is freed.
  return std::strncmp(name, "kfl_Script_", 11) == 0 ? name + 11 : name;
}

// Compares against the functions that Prepare bound, so byte-code scripts are not found here. If
// scripts share a function the lowest slot wins, unlike the name searches.
CScript* Script_FindByFunction(ScriptFunction function) {
  if (!function) return nullptr;
  const void* key = reinterpret_cast<const void*>(function);
  if (!g_byFunction) g_byFunction = new CHashMap<const void*, CScript*>(8);
  if (CScript** hit = g_byFunction->FindValue(key)) return *hit;
  CScript* found = nullptr;
  for (int32_t i = 0; i < g_scriptCount && !found; ++i)
    if (g_scripts[i] && g_scripts[i]->m_pCompiled && g_scripts[i]->m_pCompiled->m_script == function) found = g_scripts[i];
  g_byFunction->Insert(key, found);
  return found;
}

// Finds a script through its code object, which Prepare makes for byte code; a compiled script
// gives null here. Script_FindIndexByCodeIndex reads the stored index instead and covers both.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
  if (!g_byCodeIndex) g_byCodeIndex = new CHashMap<int32_t, CScript*>(8);
  if (CScript** hit = g_byCodeIndex->FindValue(codeIndex)) return *hit;
  CScript* found = nullptr;
  for (int32_t i = 0; i < g_scriptCount && !found; ++i)
    if (g_scripts[i] && g_scripts[i]->m_pCode && g_scripts[i]->m_pCode->m_index == codeIndex) found = g_scripts[i];
  g_byCodeIndex->Insert(codeIndex, found);
  return found;
}

int32_t Script_FindIndexByCodeIndex(int32_t codeIndex) {
  for (int32_t i = 0; i < g_scriptCount; ++i)
    if (g_scripts[i] && static_cast<int32_t>(static_cast<uint32_t>(g_scripts[i]->m_codeIndex) & ~kConstructorBit) == codeIndex)
      return i;
  return -1;
}

// False means that no script has this index; a script that cannot run is still answered with true.
// What happens to the arguments depends on the kind: byte code uses them up, a compiled script
// leaves them with the caller.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
  RValue* savedArgs = g_pCurrentArgs;
  const int32_t savedCount = g_currentArgCount;
  // Puts the caller's arguments back on every way out, so a script that performs another one sees
  // its own again afterwards.
  struct Restore {
    RValue* args;
    int32_t count;
    ~Restore() {
      g_pCurrentArgs = args;
      g_currentArgCount = count;
    }
  } restore{savedArgs, savedCount};
  if (index >= kScriptIndexBase) index -= kScriptIndexBase;
  CScript* s = Script_GetByIndex(index);
  if (!s) return false;
  // A code object that also has a compiled entry, or has no byte code, is passed over: nothing
  // runs and the arguments are left alone.
  if (s->m_pCode && (s->m_pCode->m_pCompiled || !s->m_pCode->m_pByteCode || s->m_pCode->m_byteCodeLength == 0)) return true;
  if (argc < 0) argc = 0;
  g_pCurrentArgs = argc > 0 ? args : nullptr;
  g_currentArgCount = argc;
  if (s->m_pCode) {
    Code_ExecuteOrError(self, other, s->m_pCode, result, 1);
    // The values are released here and set to undefined, so the caller's array holds no reference
    // that has already been given up.
    for (int i = 0; i < argc; ++i) {
      RValue_Destroy(&args[i]);
      RValue_SetUndefined(&args[i]);
    }
    return true;
  }
  if (!s->m_pCompiled || !s->m_pCompiled->m_script) {
    ReportRuntimeError("Script_Perform :: script %s has no compiled function", s->m_name ? s->m_name : "<unnamed>");
    return true;
  }
  // Compiled scripts take an array of pointers to the values. It lives on this stack frame, so it
  // is valid just for the call; at least one element keeps the size above zero.
  auto** pointers = static_cast<RValue**>(alloca(sizeof(RValue*) * static_cast<size_t>(argc > 0 ? argc : 1)));
  for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
  s->m_pCompiled->m_script(self, other, result, argc, pointers);
  return true;
}
