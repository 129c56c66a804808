#pragma once
// Code objects (one runnable piece of game code bound to a code index) and the script
// table (the named scripts game code calls by index, by name or through method values).
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

struct CompiledCodeEntry;
class VMBuffer;
struct RValue;

class CCode {
 public:
  // Binds to code index (bit 31 removed) and links the object into the list of all code.
  explicit CCode(int32_t codeIndex);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* m_pNext = nullptr;
  CCode* m_pPrev = nullptr;
  const char* m_source = "";
  const uint8_t* m_pByteCode = nullptr;  // null for compiled code
  uint32_t m_byteCodeLength = 0;
  const char* m_name = "";
  int32_t m_index = -1;
  const CompiledCodeEntry* m_pCompiled = nullptr;
  int32_t m_scriptCall = 0;  // 1: the compiled function has the script signature
  uint32_t m_codeFlags = 0;  // bit 31: constructor
  ZQObjectBase* m_pStatics = nullptr;
  VMBuffer* m_pVMBuffer = nullptr;  // the prepared byte code, made on first run
};

CCode* Code_FirstObject();  // the list of all code objects, newest first
int32_t Code_ObjectCount();

// Runs a code object with self and other; the answer is true (errors are reported while
// the code runs). A script-call code gets no arguments.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
// The compiled event function that Code_Execute would call for this code with (self, other),
// or null when running it takes more (a script call, byte code, an error). The event passes
// look it up once per object instead of once per instance, and run it through
// Code_RunCompiledEvent, which does what Code_Execute does around it.
EventFunction Code_CompiledEvent(const CCode* code);
inline void Code_RunCompiledEvent(EventFunction event, CInstance* self, CInstance* other) {
  Error_SetPending(false);
  event(self, other);
}
// Byte code is run by the interpreter, which installs itself here.
using ByteCodeRunner = void (*)(CInstance* self, CInstance* other, CCode* code, RValue* result, int flag);
void Code_SetByteCodeRunner(ByteCodeRunner runner);
void Code_SetOldExec(bool on);  // -oldexec: code objects run nothing
// Whether the game has been asked to end (a pending room of -100); Script_Prepare stops
// running script-file bodies once it answers true. Installed by the runner.
void Code_SetQuitQuery(bool (*quitPending)());

// The code table of room and instance creation code.
int32_t Code_Add(int32_t codeIndex);
CCode* Code_GetByIndex(int32_t index);
void Code_FreeCreationCode();

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;
  // Binds to the code of its index: the compiled entry, or a code object for byte code.
  bool Prepare();
  CCode* GetCode() const { return m_pCode; }

  CCode* m_pCode = nullptr;  // null for compiled scripts
  const CompiledCodeEntry* m_pCompiled = nullptr;
  ZQObjectBase* m_pStatics = nullptr;
  int32_t m_codeIndex = -1;  // bit 31 set: a constructor
  const char* m_name = nullptr;
};

// One script as the data file gives it; a null name leaves the slot empty.
struct ScriptLoadEntry {
  const char* name;
  int32_t codeIndex;  // may carry bit 31 for a constructor
  bool constructor;
};

void Script_Init();
bool Script_Load(const ScriptLoadEntry* entries, int32_t count);
// The SCPT chunk straight from the file image (offsets from the start of the file). A bad
// offset or name is reported and the load answers false with the table empty.
bool Script_LoadChunk(const uint8_t* file, size_t fileSize, size_t chunkOffset, size_t chunkSize);
// The script-file bodies, as code indices in run order (the GLOB list).
void Script_SetGlobalScripts(const int32_t* codeIndices, int32_t count);
// Binds every script and runs every script-file body once, with the global object as self.
bool Script_Prepare();
void Script_Free();

CScript* Script_GetByIndex(int32_t index);
bool Script_Exists(int32_t index);
int32_t Script_GetCount();
int32_t Script_FindIndexByName(const char* name);
int32_t Script_FindByName(const char* name);
const char* Script_GetName(int32_t index);
CScript* Script_FindByFunction(ScriptFunction function);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The script whose code index (bit 31 removed) is that code index, or -1.
int32_t Script_FindIndexByCodeIndex(int32_t codeIndex);
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);

// The arguments of the script being performed (argument0 .. argument15, argument_count).
extern RValue* g_pCurrentArgs;
extern int32_t g_currentArgCount;
