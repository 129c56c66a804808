/*
 * Lays out a function table through which separately built libraries call into the runner without
 * linking against it, then declares the runner-side calls that prepare it. RunnerInterface_Fill
 * writes the entries, and a library receives the table's address and size through a function of
 * type ZQExtensionInitialiseFn. Script values cross the boundary as RValue pointers, while maps,
 * lists and buffers mostly go by int32_t index. The setters near the end supply what some entries
 * rely on: a lock, a flag, the sprite callbacks and a message box.
 */
#pragma once
// The table of runner services handed to every native extension library through its
// ZQExtensionInitialise export: 99 eight-byte entries in a fixed order that libraries compile
// against. The table is valid only during that call; a library keeps what it needs. Services
// lock only where noted; the rest expect the main thread. Self-contained: libraries include it.
#include <cstddef>
#include <cstdint>

// The table handles RValue, IBuffer and the other types it names through pointers, so incomplete
// types are enough and the header pulls in no runner code.
struct RValue;
class CInstance;
class ZQObjectBase;
class IBuffer;
struct HTTP_REQ_CONTEXT;

using ZQHttpProcess = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
using ZQHttpCleanup = void (*)(HTTP_REQ_CONTEXT* request);

// An entry's position is its contract: entry n sits at byte n * 8, so ScriptFind (30) is at 240
// and FunctionFind (32) at 256. Inserting, removing or reordering members makes an already built
// library call the wrong function. Changing a signature in place does similar harm, since the
// compiled caller keeps using the old one.
struct ZQRunnerInterface {
  // Pass outside text as the argument of a "%s" format, because a '%' inside it would otherwise be
  // read as a conversion.
  void (*DebugConsoleOutput)(const char* fmt, ...);                                          // 0
  void (*ReleaseConsoleOutput)(const char* fmt, ...);                                        // 1
  int32_t (*ShowMessage)(const char* text);                                                  // 2
  void (*ReportError)(const char* fmt, ...);                                                 // 3
  // Blocks from here belong with entries 5 and 6. A library may link its own C runtime with its
  // own heap, so do not mix its malloc or free with these.
  void* (*Alloc)(size_t size);                                                               // 4
  void* (*Realloc)(void* block, size_t size);                                                // 5
  void (*Free)(void* block);                                                                 // 6
  char* (*StrDup)(const char* text);                                                         // 7
  // Entries 8 to 16 take the argument array and an index but no count, so they cannot tell that i
  // is out of range. The caller compares i with its own argument count first.
  bool (*ArgBool)(const RValue* args, int i);                                                // 8
  float (*ArgFloat)(const RValue* args, int i);                                              // 9
  double (*ArgReal)(const RValue* args, int i);                                              // 10
  int32_t (*ArgInt32)(const RValue* args, int i);                                            // 11
  uint32_t (*ArgUint32)(const RValue* args, int i);                                          // 12
  int64_t (*ArgInt64)(const RValue* args, int i);                                            // 13
  void* (*ArgPtr)(const RValue* args, int i);                                                // 14
  // An int64_t has room for an eight-byte pointer or an integer, but nothing in the result tells
  // which one it holds.
  int64_t (*ArgPtrOrInt)(const RValue* args, int i);                                         // 15
  const char* (*ArgString)(const RValue* args, int i);                                       // 16
  bool (*ValueToBool)(const RValue* v);                                                      // 17
  double (*ValueToReal)(const RValue* v);                                                    // 18
  void* (*ValueToPointer)(const RValue* v);                                                  // 19
  int64_t (*ValueToInt64)(const RValue* v);                                                  // 20
  int32_t (*ValueToInt32)(const RValue* v);                                                  // 21
  int32_t (*ValueToHash)(const RValue* v);                                                   // 22
  // The holder comes first here, whereas GetPropertyValue takes the result first and the holder
  // second. Both are RValue pointers, so swapping them still compiles.
  void (*ArraySetValue)(RValue* holder, const RValue* value, ZQObjectBase* self, int32_t position);  // 23
  bool (*GetPropertyValue)(RValue* result, RValue* holder, ZQObjectBase* self, int32_t position, bool forWrite,
                           bool grow);                                                       // 24
  void (*CopyAssign)(RValue* target, const RValue* source);                                  // 25
  int32_t (*KindOf)(const RValue* v);                                                        // 26
  int32_t (*FreeValue)(RValue* v);                                                           // 27
  void (*SetString)(RValue* v, const char* text);                                            // 28
  // The values arrive as a bare pointer, so n must not exceed the number of doubles behind it.
  void (*CreateRealArray)(RValue* v, int32_t n, const double* values);                       // 29
  int32_t (*ScriptFind)(const char* name);                                                   // 30
  // Keeps slot 31 occupied; deleting it would move each later entry down by eight bytes.
  void* Reserved31;                                                                          // 31
  // Success and index come back separately, so use *index only after a true result.
  bool (*FunctionFind)(const char* name, int32_t* index);                                    // 32
  // The callbacks are plain function pointers that cannot capture state, so per-request data has
  // to travel through user. ZQHttpCleanup has no such parameter and sees just the request context.
  void (*HttpGet)(const char* url, int32_t unused, ZQHttpProcess process, ZQHttpCleanup cleanup, void* user);  // 33
  void (*HttpPost)(const char* url, const char* body, ZQHttpProcess process, ZQHttpCleanup cleanup, void* user);  // 34
  // The body comes with its own length, so it may contain zero bytes, which the const char* body
  // of HttpPost has no length to describe. Note that bodyLength is the last parameter, not the one
  // next to body.
  void (*HttpRequest)(const char* url, const char* method, const char* headers, const void* body,
                      ZQHttpProcess process, ZQHttpCleanup cleanup, void* user, int32_t bodyLength);  // 35
  // This has exactly the type ZQHttpProcess, and entry 37 the type ZQHttpCleanup, so the pair can
  // be passed to the HTTP entries as callbacks.
  int32_t (*SpriteAddProcess)(HTTP_REQ_CONTEXT* request, void* record, int32_t* map);        // 36
  void (*SpriteAddCleanup)(HTTP_REQ_CONTEXT* request);                                       // 37
  void* (*SpriteAddNew)(int32_t* sprite, int32_t xOrigin, int32_t yOrigin, int32_t images, int32_t flags);  // 38
  int64_t (*TimeMicros)();                                                                   // 39
  void (*Sleep)(int64_t micros, bool precise);                                               // 40
  // The handle is untyped, so the compiler does not notice a wrong pointer given to entries 42 to
  // 44. No guard object crosses this interface, so a library must unlock on each way out itself.
  void* (*MutexCreate)(const char* name);                                                    // 41
  void (*MutexDestroy)(void* handle);                                                        // 42
  void (*MutexLock)(void* handle);                                                           // 43
  void (*MutexUnlock)(void* handle);                                                         // 44
  void (*PostMapEvent)(int32_t map, int32_t subtype);                                        // 45
  void (*PostMapBufferEvent)(int32_t map, int32_t buffer, int32_t subtype);                  // 46
  // Variadic arguments are not type-checked. A float arrives as a double and a bool as an int, and
  // a plain 1 is an int, not an int64_t, so cast where another type is expected.
  int32_t (*MapCreateFromPairs)(int count, ...);                                             // 47
  // A double is exact for whole numbers only up to 2^53, so 9007199254740993 passed here becomes
  // 9007199254740992. MapAddInt64 takes such numbers unrounded.
  bool (*MapAddReal)(int32_t map, const char* key, double value);                            // 48
  bool (*MapAddString)(int32_t map, const char* key, const char* value);                     // 49
  bool (*MapAddInt64)(int32_t map, const char* key, int64_t value);                          // 50
  bool (*BufferGetContent)(int32_t buffer, void** block, int32_t* size);                     // 51
  int32_t (*BufferSetContent)(int32_t buffer, int32_t offset, const void* source, int32_t size, bool grow,
                              bool wrap);                                                    // 52
  int32_t (*BufferCreate)(int32_t size, int32_t kind, int32_t alignment);                    // 53
  // Entries 54 and 55 are addresses of data, not functions, so a library dereferences them to get
  // the current value. The volatile makes each access a real read but gives no ordering between
  // threads.
  volatile bool* RunnerFlag;                                                                 // 54
  int32_t* NextRequestId;                                                                    // 55
  int32_t (*ListCreate)();                                                                   // 56
  void (*MapAddList)(int32_t map, const char* key, int32_t list);                            // 57
  void (*ListAddMap)(int32_t list, int32_t map);                                             // 58
  // Map, list and buffer indexes are all plain int32_t, so the compiler accepts a list's index
  // here.
  void (*MapClear)(int32_t map);                                                             // 59
  void (*ListClear)(int32_t list);                                                           // 60
  bool (*BundleFileExists)(const char* name);                                                // 61
  // The caller provides out and gives its capacity in size; check the result before using the
  // text.
  bool (*BundleFileName)(char* out, int32_t size, const char* name);                         // 62
  bool (*SaveFileExists)(const char* name);                                                  // 63
  bool (*SaveFileName)(char* out, int32_t size, const char* name);                           // 64
  // Padded Base64 makes 4 characters of each started group of 3 bytes, so 10 input bytes need 16
  // characters. Size the output accordingly.
  bool (*Base64Encode)(const void* input, size_t length, void* output, size_t outputSize);   // 65
  void (*ListAddInt64)(int32_t list, int64_t value);                                         // 66
  bool (*AllowBundleDirectory)(const char* path);                                            // 67
  bool (*AllowBundleFile)(const char* path);                                                 // 68
  bool (*AllowSaveDirectory)(const char* path);                                              // 69
  bool (*AllowSaveFile)(const char* path);                                                   // 70
  const char* (*KindName)(const RValue* v);                                                  // 71
  void (*MapAddBool)(int32_t map, const char* key, bool value);                              // 72
  void (*MapAddValue)(int32_t map, const char* key, const RValue* value);                    // 73
  void (*MapDestroy)(int32_t map);                                                           // 74
  void (*StructCreate)(RValue* v);                                                           // 75
  void (*StructAddBool)(RValue* s, const char* name, bool value);                            // 76
  void (*StructAddReal)(RValue* s, const char* name, double value);                          // 77
  void (*StructAddInt32)(RValue* s, const char* name, int32_t value);                        // 78
  void (*StructAddValue)(RValue* s, const char* name, const RValue* value);                  // 79
  void (*StructAddString)(RValue* s, const char* name, const char* text);                    // 80
  bool (*IsBundleDirectoryAllowed)(const char* path);                                        // 81
  bool (*IsSaveFileAllowed)(const char* path);                                               // 82
  void (*AllowBundlePath)(const char* path, bool isDirectory);                               // 83
  bool (*DirectoryExists)(const char* path);                                                 // 84
  // Entries 86 and 87 want this IBuffer pointer, not the int32_t index that entries 46, 51 and 52
  // take.
  IBuffer* (*BufferGet)(int32_t buffer);                                                     // 85
  uint32_t (*BufferPosition)(IBuffer* buffer);                                               // 86
  void* (*BufferData)(IBuffer* buffer);                                                      // 87
  const char* (*SavePrefix)();                                                               // 88
  void (*StructAddInt)(RValue* s, const char* name, int32_t value);                          // 89
  void (*StructAddInt64)(RValue* s, const char* name, int64_t value);                        // 90
  RValue* (*StructGetMember)(RValue* s, const char* name);                                   // 91
  int32_t (*StructGetKeys)(RValue* s, const char** names, int32_t* count);                   // 92
  RValue* (*ArgStruct)(RValue* args, int i);                                                 // 93
  void (*OptionValue)(RValue* result, const char* extension, const char* option);            // 94
  const char* (*OptionString)(const char* extension, const char* option);                    // 95
  double (*OptionReal)(const char* extension, const char* option);                           // 96
  bool (*ExtensionFlag)();                                                                   // 97
  int32_t (*ArrayLength)(const RValue* v);                                                   // 98
};
// 99 * 8 is 792 bytes, which holds only with eight-byte pointers; with four-byte ones compilation
// stops here. The check catches an added or lost entry but not two swapped ones, since the size
// stays the same.
static_assert(sizeof(ZQRunnerInterface) == 99 * 8, "99 eight-byte entries");

// The export libraries provide: void ZQExtensionInitialise(const ZQRunnerInterface*, size_t).
using ZQExtensionInitialiseFn = void (*)(const ZQRunnerInterface* table, size_t size);

// ---------------------------------------------------------------- runner side

// A fresh table of the runner's services.
void RunnerInterface_Fill(ZQRunnerInterface* table);

// The lock entries 51 and 52 take: the one the main loop holds for the frame step.
struct Mutex;
void RunnerInterface_SetBufferMutex(Mutex* mutex);
// Header option bit 0x10000, reported by entry 97.
void RunnerInterface_SetExtensionFlag(bool on);
// Entries 36 to 38, installed by the sprite module; unset ones report that they are not available.
struct RunnerSpriteServices {
  // The null defaults let a default-constructed object stand for no services installed.
  ZQHttpProcess process = nullptr;
  ZQHttpCleanup cleanup = nullptr;
  void* (*addNew)(int32_t* sprite, int32_t xOrigin, int32_t yOrigin, int32_t images, int32_t flags) = nullptr;
};
void RunnerInterface_SetSpriteServices(const RunnerSpriteServices& services);
// Entry 2: the runner's modal message box (its result); unset, the text goes to the console.
void RunnerInterface_SetMessageBox(int32_t (*show)(const char* text));

// Map entry points of entries 49 and 50 (and of a library's RegisterCallbacks), under "DsMutex".
bool DsMap_AddStringByIndex(int32_t map, const char* key, const char* value);
bool DsMap_AddInt64ByIndex(int32_t map, const char* key, int64_t value);
