// The extension built-ins (each checks its argument count, finds the package and asks the
// extension table) and those of external functions defined and called by scripts.
#include <string>

#include "library/extension/Extension.h"
#include "library/extension/ExternalCall.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Returns the lookup's result, or -2 for a wrong argument count. args[0] is read only after the
// count is checked, and callers do nothing more on -2 because the error has already been reported.
int32_t PackageArgument(int argc, int wanted, RValue* args, const char* message) {
  if (argc != wanted) {
    ReportRuntimeError("%s", message);
    return -2;
  }
  return Extension_FindPackage(ArgGetString(args, 0));
}

void F_ExtensionExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  const int32_t p = PackageArgument(argc, 1, args, "extension_exists() - requires one argument to be passed in");
  // A package that is not found is an answer here (0), not a failure, so only -2 is filtered out;
  // r is then left untouched.
  if (p != -2) RValue_ResultReal(r, p >= 0 ? 1 : 0);
}

// The query is a template argument, so the one-argument getters share this count check and lookup.
// When the lookup gives a negative index, r keeps what the caller put in it.
template <void (*Query)(int32_t, RValue*)>
void QueryBuiltin(RValue& r, int argc, RValue* args, const char* message) {
  const int32_t p = PackageArgument(argc, 1, args, message);
  if (p >= 0) Query(p, &r);
}

void F_ExtensionGetVersion(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  QueryBuiltin<Extension_GetVersion>(r, argc, args, "extension_get_version() - requires one argument to be passed in");
}
void F_ExtensionGetOptions(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  QueryBuiltin<Extension_GetOptions>(r, argc, args, "extension_get_options() - requires one argument to be passed in");
}
void F_ExtensionGetOptionCount(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  QueryBuiltin<Extension_GetOptionCount>(r, argc, args,
                                         "extension_get_option_count() - requires one argument to be passed in");
}
void F_ExtensionGetOptionNames(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  QueryBuiltin<Extension_GetOptionNames>(r, argc, args,
                                         "extension_get_option_names() - requires one argument to be passed in");
}
void F_ExtensionGetOptionValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  const int32_t p =
      PackageArgument(argc, 2, args, "extension_get_option_value() - requires two arguments to be passed in");
  // A p of 0 or more means the count of two was accepted, so args[1] exists.
  if (p >= 0) Extension_GetOptionValue(p, ArgGetString(args, 1), &r);
}

}  // namespace

void Builtins_Register_Extensions() {
  Function_Add("extension_exists", F_ExtensionExists, 1);
  Function_Add("extension_get_version", F_ExtensionGetVersion, 1);
  Function_Add("extension_get_options", F_ExtensionGetOptions, 1);
  Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1);
  Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1);
  Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2);
}

namespace {

// args[0] and args[1] name the file and the function, args[4] is the parameter count n, and n
// kinds follow. With n = 2 the script passes 7 arguments, the kinds being args[5] and args[6].
void F_ExternalDefine(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Set first so that the early returns below hand the script -1.
  RValue_ResultReal(r, -1);
  // args[4] is read only if it exists; otherwise n becomes -1 and fails the next test.
  const int32_t n = argc >= 5 ? ArgGetInt32(args, 4) : -1;
  if (argc < 5 || n < 0 || argc != n + 5) {
    ReportRuntimeError("Wrong number of arguments to external_define()");
    return;
  }
  // This has to precede the loop below, which writes n entries into an array of kDllMaxArguments.
  if (n > kDllMaxArguments) {
    ReportRuntimeError("DLL functions can have at most 16 arguments");
    return;
  }
  int32_t flags[kDllMaxArguments] = {};
  for (int32_t i = 0; i < n; ++i) flags[i] = ArgGetInt32(args, 5 + i) == 1 ? 1 : 0;
  // Above four parameters any nonzero kind is refused, even one that the loop above stored as 0.
  if (n > 4)
    for (int32_t i = 0; i < n; ++i)
      if (ArgGetInt32(args, 5 + i) != 0) {
        ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
        return;
      }
  const std::string file = ArgGetString(args, 0), name = ArgGetString(args, 1);
  const int32_t index = DLL_Define(file.c_str(), name.c_str(), ArgGetInt32(args, 2), n, flags, ArgGetInt32(args, 3) == 1);
  if (index < 0) ReportRuntimeError("Error defining an external function.");
  RValue_ResultReal(r, index);
}

void F_ExternalCall(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 1) return;  // nothing to call: undefined
  const int32_t index = ArgGetInt32(args, 0);
  // A failed external_define returns a negative index; calling with it gives -1 and never reaches
  // DLL_CallFunction.
  if (index < 0) {
    RValue_ResultReal(r, -1);
    return;
  }
  // The index is dropped from the arguments: external_call(i, a, b) passes a count of 2 with a
  // first.
  DLL_CallFunction(self, other, index, argc - 1, args + 1, &r);
}

// Takes a library name, not an index from external_define. It reads args[0] without looking at the
// count, so it relies on the one argument it is registered with.
void F_ExternalFree(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ArgGetString(args, 0);
  if (name && *name) DLL_FreeLibrary(name);
}

}  // namespace

void Builtins_Register_External() {
  // Both handlers take a varying number of arguments and check it themselves, hence -1 instead of
  // a count.
  Function_Add("external_define", F_ExternalDefine, -1);
  Function_Add("external_call", F_ExternalCall, -1);
  Function_Add("external_free", F_ExternalFree, 1);
}
