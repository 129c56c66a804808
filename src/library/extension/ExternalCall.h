#pragma once
// Calls into native shared libraries: libraries are found in the save area, then the bundle,
// then by their plain name, loaded with dlopen and kept in a table of defined functions.
// A function takes up to 16 arguments, each a double or a UTF-8 text, and returns a double
// or a text; more than 4 arguments only when all are numbers. A function exported under the
// built-in signature receives the script values themselves. Main thread only.
#include <cstdint>
#include <string>

struct RValue;
class CInstance;

constexpr int32_t kDllMaxArguments = 16;

// Lookup kinds of a defined function.
enum DllLookupKind : int32_t { kDllPlainName = 0, kDllDecoratedName = 1, kDllBuiltinSignature = 2 };

// The path a library name is loaded under: its save-area path when the file is there, else its
// bundle path, else the name unchanged. external_free compares against it.
std::string DLL_ResolvePath(const char* fileName);
// Loads `fileName` (see above) and returns the module, or null after printing why it failed.
// With `reuse`, a module already in the table under the same resolved path is returned.
void* DLL_Load(const char* fileName, const char* functionName, bool reuse, char* resolvedPath, size_t resolvedSize);
// Why a file cannot be loaded as a library of this machine; "" when the file looks right.
std::string DLL_DiagnoseLoadFailure(const char* path);
// The address of `name` in `module`: the plain name, the decorated name, then the built-in
// signature. Null when none; with `argFlags`, the failure is printed.
void* DLL_FindFunction(void* module, const char* path, const char* name, int32_t* kind, int32_t argCount,
                       const int32_t* argFlags);
// Defines a function; returns its table index or -1. `argFlags` holds argCount flags (1 text,
// 0 number) or is null for none; the calling convention changes nothing here.
int32_t DLL_Define(const char* fileName, const char* functionName, int32_t convention, int32_t argCount,
                   const int32_t* argFlags, bool textResult);
// Frees the library of every entry whose resolved path is `path`; their calls then do nothing.
void DLL_FreeLibrary(const char* path);
// Calls table entry `index` with script values; the result is a real 0 when nothing is called.
void DLL_CallFunction(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result);
// The function address of a table entry (null for none or a freed library).
void* DLL_FunctionAddress(int32_t index);
int32_t DLL_DefinedCount();

// The pre-graphics call of the runner options file: the first of the '|'-separated files that
// exists in the save area or the bundle has `functionName` called with `argument`.
int32_t DLL_CallWithText(const char* fileName, const char* functionName, const char* argument);
void DLL_CallFirstAvailable(const char* fileList, const char* functionName, const char* argument);

// "-ext": plain and decorated functions are not called (their result stays 0).
void DLL_SetCallsDisabled(bool disabled);
// Forgets the table and frees every library (process end, tests).
void DLL_FreeAll();

// The built-ins external_define, external_call and external_free.
void Builtins_Register_External();
