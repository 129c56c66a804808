/*
 * Turns registered native functions and byte code into one table addressed by code index. Static
 * CCompiledRegistration objects chain themselves into a linked list, and Code_LoadTable later
 * matches names from its input against that list and fills an array of slots which the
 * CompiledCode_ lookups read. Separately, two lists of FunctionRefRecord pointers gather names
 * used by compiled code, and the resolve functions write an index into each record.
 * Code_ResolveRecords also walks the slots, so the table has to be loaded before it runs. The
 * list, the slots and the record lists are plain shared state with no lock here.
 */
#include "script/CompiledCode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

// Constant-initialised, so registrations made by static objects of any source find it ready.
constinit CCompiledRegistration* g_registry = nullptr;
constinit int32_t g_registeredCount = 0;

// Holds either byte code with a name, or a name with function pointers. An entry whose function
// was not found keeps just its name. Bind writes no pointers in the byte code and not-found cases,
// so the slot memory has to start out zeroed.
struct CodeSlot {
  CompiledCodeEntry entry;
  const uint8_t* byteCode;
  uint32_t length;
};
CodeSlot* g_slots = nullptr;
int32_t g_slotCount = 0;

// A function-local static is built on first use, so static objects in other sources can add
// records whatever their construction order.
std::vector<FunctionRefRecord*>& FunctionRecords() {
  static std::vector<FunctionRefRecord*> records;
  return records;
}
std::vector<FunctionRefRecord*>& VariableRecords() {
  static std::vector<FunctionRefRecord*> records;
  return records;
}

// Pushes at the head, so the list runs from newest to oldest. The head is the one node whose
// m_pPrev is null, which the destructor relies on.
void Link(CCompiledRegistration* r) {
  r->m_pNext = g_registry;
  if (g_registry) g_registry->m_pPrev = r;
  g_registry = r;
  ++g_registeredCount;
}

// Drops the previous table first, which makes a reload possible. A count of zero or less is a
// valid empty table. g_slotCount is raised only once the memory exists, so after a failure the
// range checks reject every index.
bool AllocSlots(int32_t count) {
  Code_FreeTable();
  if (count <= 0) return true;
  g_slots = static_cast<CodeSlot*>(
      MemAlloc(sizeof(CodeSlot) * static_cast<size_t>(count), "Files/Code/Code_Main", __LINE__, true));
  if (!g_slots) return false;
  g_slotCount = count;
  return true;
}

// The slot owns the duplicated name, and Code_FreeTable releases it.
void Bind(CodeSlot* slot, const char* name, CCompiledRegistration* r) {
  slot->entry.m_name = MemStrDup(name ? name : "");
  if (r) {
    // The distance from the start of the array is the code index. If two entries name one
    // function, the later entry's index stays.
    r->m_slot = static_cast<int32_t>(slot - g_slots);
    slot->entry.m_script = r->m_script;
    slot->entry.m_event = r->m_event;
    slot->entry.m_pRecord = r->m_pRecord;
  }
}

// Two registrations under one name would make the table depend on link order.
bool ReportDuplicates() {
  std::vector<const char*> names;
  for (CCompiledRegistration* r = g_registry; r; r = r->m_pNext) names.push_back(r->m_name);
  std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  bool ok = true;
  // Sorting has put equal names side by side, so comparing neighbours is enough. A name registered
  // three times is reported twice.
  for (size_t i = 1; i < names.size(); ++i) {
    if (std::strcmp(names[i - 1], names[i]) == 0) {
      ReportRuntimeError("Compiled function %s is registered more than once", names[i]);
      ok = false;
    }
  }
  return ok;
}

}  // namespace

CCompiledRegistration::CCompiledRegistration(const char* name, ScriptFunction function, FunctionRefRecord* record)
    : m_name(name), m_script(function), m_pRecord(record) {
  Link(this);
}

CCompiledRegistration::CCompiledRegistration(const char* name, EventFunction function)
    : m_name(name), m_event(function) {
  Link(this);
}

// Unlinks in constant time. A loaded slot holds copies of the function pointers and is not changed
// here.
CCompiledRegistration::~CCompiledRegistration() {
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  else if (g_registry == this) g_registry = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  --g_registeredCount;
}

const CCompiledRegistration* CompiledCode_FindRegistered(const char* name) {
  if (!name || !*name) return nullptr;
  for (CCompiledRegistration* r = g_registry; r; r = r->m_pNext)
    if (std::strcmp(r->m_name, name) == 0) return r;
  return nullptr;
}

int32_t CompiledCode_RegisteredCount() { return g_registeredCount; }

// Carries on after a duplicate or missing name so that one run reports them all; only a failed
// allocation stops early. With entries a (registered), b (12 bytes of byte code) and c (unknown),
// slot 0 gets a's functions, slot 1 the bytes, slot 2 just its name, and the result is false.
bool Code_LoadTable(const CodeLoadEntry* entries, int32_t count) {
  bool ok = ReportDuplicates();
  if (!AllocSlots(count)) return false;
  CHashMap<const char*, CCompiledRegistration*, CHashTextKey> byName(g_registeredCount * 2 + 8);
  // The first insertion wins. As the list starts with the newest, a duplicated name resolves to
  // the last registration made, the same one CompiledCode_FindRegistered returns.
  for (CCompiledRegistration* r = g_registry; r; r = r->m_pNext)
    if (!byName.FindValue(r->m_name)) byName.Insert(r->m_name, r);
  for (int32_t i = 0; i < count; ++i) {
    const CodeLoadEntry& e = entries[i];
    CodeSlot* slot = &g_slots[i];
    // Byte code takes precedence even if a function of that name is registered. A pointer with
    // length 0 counts as no byte code.
    if (e.byteCode && e.length > 0) {
      Bind(slot, e.name, nullptr);
      slot->byteCode = e.byteCode;
      slot->length = e.length;
      continue;
    }
    CCompiledRegistration* const* r = e.name && *e.name ? byName.FindValue(e.name) : nullptr;
    if (!r) {
      ReportRuntimeError("Unable to find compiled function %s for code index %d", e.name ? e.name : "<none>", i);
      ok = false;
    }
    // Binds on failure too, so the name can still be read and compared by the lookups.
    Bind(slot, e.name, r ? *r : nullptr);
  }
  return ok;
}

bool Code_LoadTableFromRegistry() {
  std::vector<const CCompiledRegistration*> all;
  for (CCompiledRegistration* r = g_registry; r; r = r->m_pNext) all.push_back(r);
  // List order follows static construction order across sources; sorting makes the indices
  // independent of it.
  std::sort(all.begin(), all.end(),
            [](const CCompiledRegistration* a, const CCompiledRegistration* b) { return std::strcmp(a->m_name, b->m_name) < 0; });
  std::vector<CodeLoadEntry> entries;
  entries.reserve(all.size());
  for (const CCompiledRegistration* r : all) entries.push_back({r->m_name, nullptr, 0});
  return Code_LoadTable(entries.data(), static_cast<int32_t>(entries.size()));
}

// Names are released before the array, since they are reached through it. Pointers handed out by
// the CompiledCode_ getters are dead after this.
void Code_FreeTable() {
  for (CCompiledRegistration* r = g_registry; r; r = r->m_pNext) r->m_slot = -1;
  for (int32_t i = 0; i < g_slotCount; ++i) MemFree(const_cast<char*>(g_slots[i].entry.m_name));
  MemFree(g_slots);
  g_slots = nullptr;
  g_slotCount = 0;
}

int32_t CompiledCode_Count() { return g_slotCount; }

const CompiledCodeEntry* CompiledCode_Get(int32_t codeIndex) {
  if (codeIndex < 0 || codeIndex >= g_slotCount) return nullptr;
  const CompiledCodeEntry* e = &g_slots[codeIndex].entry;
  return e->m_script || e->m_event ? e : nullptr;
}

const char* CompiledCode_GetName(int32_t codeIndex) {
  return codeIndex >= 0 && codeIndex < g_slotCount ? g_slots[codeIndex].entry.m_name : nullptr;
}

const uint8_t* CompiledCode_GetByteCode(int32_t codeIndex, uint32_t* length) {
  // Cleared first, so each path that returns null also reports length 0.
  if (length) *length = 0;
  if (codeIndex < 0 || codeIndex >= g_slotCount || !g_slots[codeIndex].byteCode) return nullptr;
  if (length) *length = g_slots[codeIndex].length;
  return g_slots[codeIndex].byteCode;
}

int32_t CompiledCode_IndexOf(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_slotCount; ++i)
    if (std::strcmp(g_slots[i].entry.m_name, name) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------- records

void Code_AddFunctionRecord(FunctionRefRecord* record) {
  if (record) FunctionRecords().push_back(record);
}
void Code_AddVariableRecord(FunctionRefRecord* record) {
  if (record) VariableRecords().push_back(record);
}
// Takes out every occurrence from both lists; a record that is in neither is ignored.
void Code_RemoveRecord(FunctionRefRecord* record) {
  for (auto* list : {&FunctionRecords(), &VariableRecords()})
    list->erase(std::remove(list->begin(), list->end(), record), list->end());
}

void Code_ResolveVariableRecords() {
  for (FunctionRefRecord* r : VariableRecords()) r->m_index = Code_Variable_FindAlloc(r->m_name);
}

void Code_ResolveRecords() {
  for (FunctionRefRecord* r : VariableRecords()) {
    // An index at or above kMemberIdBase is kept. A lower one is looked up again, this time with
    // built-in variables ahead of named ones.
    if (r->m_index >= kMemberIdBase) continue;
    const int32_t builtin = FindBuiltinVariable(r->m_name);
    r->m_index = builtin >= 0 ? builtin : Code_Variable_FindAlloc(r->m_name);
  }
  for (FunctionRefRecord* r : FunctionRecords()) {
    int32_t index = -1;
    if (!Code_Function_Find(r->m_name, &index)) index = Function_AddMissing(r->m_name);
    r->m_index = index;
  }
  for (int32_t i = 0; i < g_slotCount; ++i) {
    FunctionRefRecord* r = g_slots[i].entry.m_pRecord;
    if (!r) continue;
    int32_t index = -1;
    // Here index 0 does not count as found, unlike in the loop above. The script fallback then
    // applies only if the record has no positive index yet, so one set earlier survives. With
    // script 7 bound to this code, the record gets kScriptIndexBase + 7.
    if (Code_Function_Find(g_slots[i].entry.m_name, &index) && index > 0) {
      r->m_index = index;
    } else if (r->m_index <= 0) {
      // The index a compiler would have generated: the script bound to this code.
      const int32_t script = Script_FindIndexByCodeIndex(i);
      if (script >= 0) r->m_index = kScriptIndexBase + script;
    }
  }
}
