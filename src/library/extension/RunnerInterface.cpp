#include "library/extension/RunnerInterface.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/extension/Extension.h"
#include "library/http/Http.h"
#include "library/buffer/IBuffer.h"
#include "library/file/LoadSave.h"
#include "os/FileSystem.h"
#include "os/Mutex.h"
#include "runtime/values/TextFormat.h"
#include "os/Timing.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Base64.h"
#include "runtime/values/Conversions.h"
#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

namespace {

Mutex* g_bufferMutex = nullptr;
bool g_extensionFlag = false;
RunnerSpriteServices g_spriteServices;
int32_t (*g_messageBox)(const char* text) = nullptr;
volatile bool g_runnerFlag = false;  // never set by the runner

Mutex* BufferMutex() { return g_bufferMutex ? g_bufferMutex : BufferTable_BufferMutex(); }

// Services of subsystems that do not exist yet.
void NotAvailable(const char* service) { DiagnosticConsole_Printf("%s is not available\n", service); }

void DebugOutput(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  va_end(args);
  DiagnosticConsole_Write(text);
}

void ReleaseOutput(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = Text_VFormat(fmt ? fmt : "", args);
  va_end(args);
  OutputConsole_Printf("%s", text.c_str());
}

void ReportError(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  va_end(args);
  ReportRuntimeError("%s", text);
}

ZQObjectBase* StructOf(const RValue* v) {
  return v && RValue_GetKind(v) == VALUE_OBJECT ? v->m_pObj : nullptr;
}

template <typename T, void (ZQObjectBase::*Add)(const char*, T, uint32_t)>
void StructAdd(RValue* s, const char* name, T value) {
  if (ZQObjectBase* o = StructOf(s)) (o->*Add)(name, value, 0);
}

bool MapAddValue(int32_t map, const char* key, const RValue* value) {
  DsMutexScope lock;
  CDS_Map* m = key ? DsMap_Get(map) : nullptr;
  if (!m) return false;
  RValueHolder k;
  RValue_SetString(k.Get(), key);
  return m->Add(k.Get(), value);
}

bool CopyPath(char* out, int32_t size, const char* name, int (*resolve)(char*, size_t, const char*)) {
  if (!name || !*name) return false;
  if (out && size > 0) resolve(out, size_t(size), name);
  return true;
}

// Entries 67 to 70: add unless the list already accepts the path.
template <int List, bool Directory>
bool Allow(const char* path) {
  const bool allowed = Directory ? LoadSave_IsAllowedDirectory(List, path) : LoadSave_IsAllowedPath(List, path);
  if (!allowed) LoadSave_AllowPath(List, path, Directory);
  return true;
}

}  // namespace

bool DsMap_AddStringByIndex(int32_t map, const char* key, const char* value) {
  RValueHolder v;
  RValue_SetString(v.Get(), value);
  return MapAddValue(map, key, v.Get());
}

bool DsMap_AddInt64ByIndex(int32_t map, const char* key, int64_t value) {
  RValue v;
  v.m_i64 = value;
  v.m_flags = 0;
  v.m_kind = VALUE_INT64;
  return MapAddValue(map, key, &v);
}

void RunnerInterface_SetBufferMutex(Mutex* mutex) { g_bufferMutex = mutex; }
void RunnerInterface_SetExtensionFlag(bool on) { g_extensionFlag = on; }
void RunnerInterface_SetSpriteServices(const RunnerSpriteServices& services) { g_spriteServices = services; }
void RunnerInterface_SetMessageBox(int32_t (*show)(const char* text)) { g_messageBox = show; }

void RunnerInterface_Fill(ZQRunnerInterface* t) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->DebugConsoleOutput = DebugOutput;
  t->ReleaseConsoleOutput = ReleaseOutput;
  t->ShowMessage = [](const char* text) -> int32_t {
    if (g_messageBox) return g_messageBox(text ? text : "");
    NotAvailable("ShowMessage");
    if (text) OutputConsole_Printf("%s\n", text);
    return 0;
  };
  t->ReportError = ReportError;
  t->Alloc = Code_Alloc;
  t->Realloc = [](void* block, size_t size) { return MemRealloc(block, size, __FILE__, __LINE__); };
  t->Free = MemFreeThunk;
  t->StrDup = StringDup;
  t->ArgBool = ArgGetBool;
  t->ArgFloat = ArgGetFloat;
  t->ArgReal = [](const RValue* a, int i) { return ArgGetReal(a, i); };
  t->ArgInt32 = ArgGetInt32;
  t->ArgUint32 = ArgGetUint32;
  t->ArgInt64 = ArgGetInt64;
  t->ArgPtr = ArgGetPtr;
  t->ArgPtrOrInt = ArgGetPtrOrInt;
  t->ArgString = [](const RValue* a, int i) { return ArgGetString(a, i); };
  t->ValueToBool = RValueToBool;
  t->ValueToReal = RValueToReal;
  t->ValueToPointer = [](const RValue* v) { return reinterpret_cast<void*>(RValueToPtr(v)); };
  t->ValueToInt64 = RValueToInt64;
  t->ValueToInt32 = RValueToInt32;
  t->ValueToHash = [](const RValue* v) { return int32_t(RValueToHash(v)); };
  t->ArraySetValue = ArraySetValue;
  t->GetPropertyValue = GetPropertyValue;
  t->CopyAssign = [](RValue* target, const RValue* source) { RValue_Assign(target, source); };
  t->KindOf = [](const RValue* v) { return int32_t(RValue_GetKind(v)); };
  t->FreeValue = [](RValue* v) {
    RValue_Destroy(v);
    RValue_SetUndefined(v);
    return 0;
  };
  t->SetString = RValue_SetString;
  t->CreateRealArray = [](RValue* v, int32_t n, const double* values) {
    RValue* e = RValue_ResultRealArray(*v, n < 0 ? 0 : n);
    v->m_pArray->m_flags &= ~RefArray::kFlagFresh;  // an extension may keep and copy it as it likes
    for (int32_t i = 0; i < n && values; ++i) e[i].m_real = values[i];
  };
  t->ScriptFind = Script_FindByName;
  t->FunctionFind = Code_Function_Find;
  t->HttpGet = [](const char* url, int32_t, ZQHttpProcess process, ZQHttpCleanup cleanup, void* user) {
    HTTP_Get(url, process, cleanup, user);
  };
  t->HttpPost = [](const char* url, const char* body, ZQHttpProcess process, ZQHttpCleanup cleanup, void* user) {
    HTTP_Post(url, body, process, cleanup, user);
  };
  t->HttpRequest = [](const char* url, const char* method, const char* headers, const void* body,
                      ZQHttpProcess process, ZQHttpCleanup cleanup, void* user, int32_t length) {
    HTTP_Request(url, method, headers, body, process, cleanup, user, length);
  };
  t->SpriteAddProcess = [](HTTP_REQ_CONTEXT* r, void* record, int32_t* map) -> int32_t {
    if (g_spriteServices.process) return g_spriteServices.process(r, record, map);
    NotAvailable("SpriteAddProcess");
    if (map) *map = -1;
    return 60;
  };
  t->SpriteAddCleanup = [](HTTP_REQ_CONTEXT* r) {
    if (g_spriteServices.cleanup) return g_spriteServices.cleanup(r);
    NotAvailable("SpriteAddCleanup");
  };
  t->SpriteAddNew = [](int32_t* sprite, int32_t x, int32_t y, int32_t images, int32_t flags) -> void* {
    if (g_spriteServices.addNew) return g_spriteServices.addNew(sprite, x, y, images, flags);
    NotAvailable("SpriteAddNew");
    if (sprite) *sprite = -1;
    return nullptr;
  };
  t->TimeMicros = Timing_GetTime;
  t->Sleep = Timing_Sleep;
  t->MutexCreate = [](const char* name) -> void* {
    auto** holder = static_cast<Mutex**>(MemAlloc(sizeof(Mutex*), __FILE__, __LINE__, true));
    if (holder) Mutex_Create(holder, name);
    return holder;
  };
  t->MutexDestroy = [](void* handle) {
    if (!handle) return;
    Mutex_Destroy(*static_cast<Mutex**>(handle));
    MemFree(handle);
  };
  t->MutexLock = [](void* handle) {
    if (handle) Mutex_Lock(*static_cast<Mutex**>(handle));
  };
  t->MutexUnlock = [](void* handle) {
    if (handle) Mutex_Unlock(*static_cast<Mutex**>(handle));
  };
  t->PostMapEvent = Async_PostMapEvent;
  t->PostMapBufferEvent = Async_PostMapBufferEvent;
  t->MapCreateFromPairs = DsMap_CreateFromPairs;
  t->MapAddReal = DsMap_AddRealByIndex;
  t->MapAddString = DsMap_AddStringByIndex;
  t->MapAddInt64 = DsMap_AddInt64ByIndex;
  t->BufferGetContent = [](int32_t index, void** block, int32_t* size) {
    MutexLock lock(BufferMutex());
    IBuffer* b = Buffer_Get(index);
    if (block) *block = nullptr;
    if (size) *size = 0;
    if (!b) return false;
    if (b->m_usedSize > 0 && block && size) {
      *block = MemAlloc(size_t(b->m_usedSize), __FILE__, __LINE__, false);
      if (*block) {
        std::memcpy(*block, b->Data(), size_t(b->m_usedSize));
        *size = b->m_usedSize;
      }
    }
    return true;
  };
  t->BufferSetContent = [](int32_t index, int32_t offset, const void* source, int32_t size, bool grow, bool wrap) {
    MutexLock lock(BufferMutex());
    IBuffer* b = Buffer_Get(index);
    if (!b) return -1;
    return IBuffer_CopyRegion(b, static_cast<const uint8_t*>(source), size, 0, size, offset, grow, wrap, false);
  };
  t->BufferCreate = Buffer_Create;
  t->RunnerFlag = &g_runnerFlag;
  t->NextRequestId = Async_NextIdAddress();
  t->ListCreate = DsService_ListCreate;
  t->MapAddList = DsService_MapAddList;
  t->ListAddMap = DsService_ListAddMap;
  t->MapClear = DsService_MapClear;
  t->ListClear = DsService_ListClear;
  t->BundleFileExists = LoadSave_BundlePathWide;
  t->BundleFileName = [](char* out, int32_t size, const char* name) {
    return CopyPath(out, size, name, LoadSave_BundlePath);
  };
  t->SaveFileExists = LoadSave_SavePathWide;
  t->SaveFileName = [](char* out, int32_t size, const char* name) {
    return CopyPath(out, size, name, LoadSave_SavePath);
  };
  t->Base64Encode = [](const void* input, size_t length, void* output, size_t outputSize) {
    if (outputSize < 4 || outputSize / 4 - 1 < (length + 2) / 3 || outputSize > size_t(INT32_MAX)) return false;
    return Base64_Encode(input, length, static_cast<char*>(output), int(outputSize));
  };
  t->ListAddInt64 = DsService_ListAddInt64;
  t->AllowBundleDirectory = Allow<LOADSAVE_BUNDLE, true>;
  t->AllowBundleFile = Allow<LOADSAVE_BUNDLE, false>;
  t->AllowSaveDirectory = Allow<LOADSAVE_SAVE, true>;
  t->AllowSaveFile = Allow<LOADSAVE_SAVE, false>;
  t->KindName = [](const RValue* v) { return KindName(v); };
  t->MapAddBool = [](int32_t map, const char* key, bool value) {
    DsMutexScope lock;
    DsMap_AddBoolByIndex(map, key, value);
  };
  t->MapAddValue = [](int32_t map, const char* key, const RValue* value) { MapAddValue(map, key, value); };
  t->MapDestroy = [](int32_t map) {
    DsMutexScope lock;
    DsMap_Destroy(map);
  };
  t->StructCreate = [](RValue* v) { RValue_CreateStruct(v); };
  t->StructAddBool = StructAdd<bool, &ZQObjectBase::AddBool>;
  t->StructAddReal = StructAdd<double, &ZQObjectBase::AddReal>;
  t->StructAddInt32 = StructAdd<int32_t, &ZQObjectBase::AddInt>;
  t->StructAddValue = StructAdd<const RValue*, &ZQObjectBase::AddValue>;
  t->StructAddString = StructAdd<const char*, &ZQObjectBase::AddString>;
  t->IsBundleDirectoryAllowed = [](const char* path) { return LoadSave_IsAllowedDirectory(LOADSAVE_BUNDLE, path); };
  t->IsSaveFileAllowed = [](const char* path) { return LoadSave_IsAllowedPath(LOADSAVE_SAVE, path); };
  t->AllowBundlePath = [](const char* path, bool directory) { LoadSave_AllowPath(LOADSAVE_BUNDLE, path, directory); };
  t->DirectoryExists = Directory_Exists;
  t->BufferGet = Buffer_Get;
  t->BufferPosition = [](IBuffer* b) { return b ? uint32_t(b->m_position) : 0u; };
  t->BufferData = [](IBuffer* b) -> void* { return b ? b->Data() : nullptr; };
  t->SavePrefix = SavePrePend_Init;
  t->StructAddInt = StructAdd<int32_t, &ZQObjectBase::AddInt>;
  t->StructAddInt64 = StructAdd<int64_t, &ZQObjectBase::AddInt64>;
  t->StructGetMember = [](RValue* s, const char* name) -> RValue* {
    ZQObjectBase* o = StructOf(s);
    return o && name ? o->FindSlotByName(name) : nullptr;
  };
  t->StructGetKeys = [](RValue* s, const char** names, int32_t* count) -> int32_t {
    ZQObjectBase* o = StructOf(s);
    const int32_t capacity = count ? *count : 0;
    int32_t stored = 0;
    int32_t members = 0;
    if (o && o->m_pMembers) {
      members = o->m_pMembers->Count();
      o->m_pMembers->ForEach([&](const CMemberMap::Element& e) {
        if (stored < capacity && names) names[stored++] = Code_Variable_GetName(e.key);
      });
    }
    if (count) *count = stored;
    return members;
  };
  t->ArgStruct = [](RValue* args, int i) -> RValue* {
    RValue* a = args + i;
    if (RValue_GetKind(a) == VALUE_OBJECT) return a;
    ReportRuntimeError("%s argument %d incorrect type (%s) expecting a struct (object)", ArgGet_CurrentName() ? ArgGet_CurrentName() : "", i + 1,
                       KindName(a));
    return nullptr;
  };
  t->OptionValue = Extension_OptionValue;
  t->OptionString = Extension_OptionString;
  t->OptionReal = Extension_OptionReal;
  t->ExtensionFlag = [] { return g_extensionFlag; };
  t->ArrayLength = [](const RValue* v) -> int32_t {
    return RValue_GetKind(v) == VALUE_ARRAY && v->m_pArray ? v->m_pArray->m_length : -1;
  };
}
