#pragma once
// Types shared by compiled code and the script tables. Compiled code passes self and other
// as CInstance pointers whatever they point to (an instance, a struct, the global object):
// every managed object starts with its ZQObjectBase, so the two views share an address.
#include <cstdint>

class CInstance;
class ZQObjectBase;

// {name, index}: how compiled code names a built-in, a script or a variable. Code reads
// the index at each use; the runtime fills it in by name before any compiled code runs.
struct FunctionRefRecord {
  const char* m_name;
  int32_t m_index;
};

// Compiled event function (object events, room creation code, timeline moments).
using EventFunction = void (*)(CInstance* self, CInstance* other);

inline ZQObjectBase* Script_AsObject(CInstance* p) { return reinterpret_cast<ZQObjectBase*>(p); }
inline CInstance* Script_AsInstance(ZQObjectBase* p) { return reinterpret_cast<CInstance*>(p); }

// Targets of `with` and of variable access by number.
enum ScriptTarget : int32_t {
  TARGET_SELF = -1,
  TARGET_OTHER = -2,
  TARGET_ALL = -3,
  TARGET_NOONE = -4,
  TARGET_GLOBAL = -5,
};

// Instance flags that decide whether an instance is visited or read.
constexpr uint32_t kInstanceDestroyed = 0x1;
constexpr uint32_t kInstanceDeactivated = 0x2;
constexpr uint32_t kInstanceDestroyDeferred = 0x100000;
constexpr uint32_t kInstanceAliveMask = 0x100003;      // none set: alive
constexpr uint32_t kInstanceNotDestroyedMask = 0x100001;  // none set: not destroyed

// Callable indices: built-ins from 0, scripts and extension functions offset.
constexpr int32_t kScriptIndexBase = 100000;
constexpr int32_t kExtensionIndexBase = 500000;
// Variable ids: built-in variables below 10000, member names from 100000.
constexpr int32_t kBuiltinVariableLimit = 10000;
constexpr int32_t kMemberIdBase = 100000;
