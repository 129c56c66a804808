#pragma once
// Extension packages of the EXTN chunk: named groups of files with typed options. Functions of
// native library files are bound through the external calls at load and called by id (the
// callable index id + 500000); each library is handed the runner service table; init
// functions run at run start, final functions at game end. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;
class CInstance;

constexpr int32_t kExtensionArgSlots = 16;

struct CExtensionPackage;

struct CExtensionFunction {
  std::string name, externalName;
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argCount = -1;
  int32_t argTypes[kExtensionArgSlots] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t returnType = 2;
  CExtensionPackage* package = nullptr;

  int32_t GetArgType(int32_t position) const {
    return position >= 0 && position < kExtensionArgSlots ? argTypes[position] : 2;
  }
  void SetArgType(int32_t position, int32_t type) {
    if (position >= 0 && position < kExtensionArgSlots) argTypes[position] = type;
  }
};

struct CExtensionFile {
  std::string fileName, initFunction, finalFunction;
  int32_t kind = 0;
  std::vector<std::unique_ptr<CExtensionFunction>> functions;
};

struct CExtensionOption {
  std::string name, value;  // value: base64 text
  int32_t kind = 0;         // 0 bool, 1 number, 2 text
};

struct CExtensionPackage {
  CExtensionPackage();
  void Reset();  // no files, folder name "temp" plus a random number
  CExtensionFunction* FindFunction(const char* name) const;

  std::string name, version, folderName, label;
  std::vector<std::unique_ptr<CExtensionFile>> files;
  std::vector<std::unique_ptr<CExtensionOption>> options;
};

// A bounded view of the EXTN chunk. Record offsets count from the file's first byte and must
// lie in [begin, end); texts are resolved by `text` (null: a NUL-terminated text in the file).
struct ExtensionChunkView {
  const uint8_t* file;
  size_t fileSize;
  size_t begin, end;
  const char* (*text)(void* context, uint32_t offset);
  void* context;
};

// Builds the package table; false with `error` set for a record that does not fit.
bool Extension_LoadChunk(const ExtensionChunkView& chunk, std::string* error);
// Binds the native functions and initialises each library with the service table.
void Extension_LoadPackages();
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();
// Calls extension function `id`; false for an id that names no bound function.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
// Forgets the packages and id tables (game end, restart, tests).
void Extension_Free();

int32_t Extension_PackageCount();
const CExtensionPackage* Extension_GetPackage(int32_t index);  // null for an empty slot
int32_t Extension_FindPackage(const char* name);
int32_t Extension_FindFunctionId(const char* name);

// Queries by package index; a bad index makes the result undefined.
void Extension_GetVersion(int32_t package, RValue* result);
void Extension_GetOptionCount(int32_t package, RValue* result);
void Extension_GetOptionNames(int32_t package, RValue* result);
void Extension_GetOptions(int32_t package, RValue* result);
void Extension_GetOptionValue(int32_t package, const char* option, RValue* result);

// Option services of the service table.
void Extension_OptionValue(RValue* result, const char* extension, const char* option);
const char* Extension_OptionString(const char* extension, const char* option);
double Extension_OptionReal(const char* extension, const char* option);

// The temporary self of init and final calls: an instance of the internal object class (init)
// or of object 0 (final). Installed by the runner; without it the calls get no instance.
struct ExtensionInstanceHooks {
  CInstance* (*create)(bool internalObject);
  void (*destroy)(CInstance* instance);
};
void Extension_SetInstanceHooks(const ExtensionInstanceHooks* hooks);

// Entry points into the script layer: name lookup (Code_Function_Find) and calls by index.
void Extension_InstallScriptHooks();

// The extension_* built-ins.
void Builtins_Register_Extensions();
