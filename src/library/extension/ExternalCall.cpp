/*
 * Keeps a table of native functions found in shared libraries and calls them with script values.
 * DLL_Define resolves the path, loads or reuses the library, looks the symbol up and returns a
 * table index, which DLL_CallFunction later takes. Releasing a library goes by path and only
 * clears the module pointers, so indexes stay valid until DLL_FreeAll empties the table. The
 * table, the disable switch and the cached diagnosis are plain globals without a lock, so callers
 * must keep to one thread.
 */
#include "library/extension/ExternalCall.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferFiles.h"
#include "library/ds/CDS_Map.h"
#include "library/file/LoadSave.h"
#include "library/extension/RunnerInterface.h"
#include "runtime/values/ValueGet.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/FunctionTable.h"

namespace {

// One defined function, identified by resolved path and name together. A null module means the
// library was released; `address` keeps its old value then, so it must not be used without
// checking `module` first.
struct DLL_RFunction {
  std::string path;  // resolved
  void* module = nullptr;
  std::string name;
  void* address = nullptr;
  int32_t kind = kDllPlainName;
  int32_t argCount = 0;
  // Nonzero marks a text argument, zero a number.
  int32_t argFlags[kDllMaxArguments] = {};
  int32_t textResult = 0;
};

// Entries are held by pointer so that a reference to one survives growth of the vector, for
// instance when a called library function leads to another define.
std::vector<std::unique_ptr<DLL_RFunction>> g_table;  // every entry is in use
bool g_callsDisabled = false;
// The last path that failed and what was found wrong with it, so that defining many functions of
// one bad library inspects the file once.
std::string g_lastDiagnosedPath, g_lastDiagnosis;

#if defined(__x86_64__)
constexpr uint16_t kOwnMachine = 62;
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = 183;
#elif defined(__i386__)
constexpr uint16_t kOwnMachine = 3;
#else
constexpr uint16_t kOwnMachine = 0;
#endif

const char* MachineName(uint16_t code) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {2, "SPARC"},     {3, "x86/I386"},   {4, "M68K"},       {8, "MIPS"},      {20, "POWERPC"},
      {21, "POWERPC64"}, {22, "S390"},     {40, "ARM"},       {42, "SH"},       {43, "SPARCV9"},
      {50, "IA64"},     {62, "x64/AMD64"}, {183, "ARM64"},    {243, "RISCV"},   {258, "LOONGARCH"}};
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return "Unknown";
}

// Turns the object pointer from dlsym into a function pointer by copying its bits. Nothing checks
// that T is the function's real signature; a wrong T is undefined behaviour at the call.
template <typename T>
T Symbol(void* address) {
  T fn;
  static_assert(sizeof fn == sizeof address);
  std::memcpy(&fn, &address, sizeof fn);
  return fn;
}

// The mixed form: up to four arguments, each a double or a text, in their positions.
template <typename R, typename... A>
R CallMixed(void* fn, int32_t n, int32_t i, const int32_t* flags, const double* nums, const char* const* texts,
            A... a) {
  // Each step adds one argument of the type its flag asks for, so the finished pack spells the
  // exact C signature. Flags {1, 0} with n = 2 call R(const char*, double). The types matter
  // because calling conventions may pass doubles and pointers in different registers. The limit of
  // four keeps this to 31 signatures per result type.
  if constexpr (sizeof...(A) < 4) {
    if (i < n) {
      if (flags[i]) return CallMixed<R>(fn, n, i + 1, flags, nums, texts, a..., texts[i]);
      return CallMixed<R>(fn, n, i + 1, flags, nums, texts, a..., nums[i]);
    }
  }
  return Symbol<R (*)(A...)>(fn)(a...);
}

// The all-number form: 5 to 16 doubles.
template <typename R, size_t... I>
R CallNumbers(void* fn, const double* nums, std::index_sequence<I...>) {
  // The decltype yields double for each index, so a sequence of 5 gives a signature of five
  // doubles.
  return Symbol<R (*)(decltype((void)I, 0.0)...)>(fn)(nums[I]...);
}

template <typename R, size_t N = 5>
R CallNumbersN(void* fn, int32_t n, const double* nums) {
  // Tries N = 5, 6 and so on until it equals the runtime count, which turns `n` into a
  // compile-time signature. A count past the limit ends in R{}: 0 or a null text.
  if constexpr (N <= kDllMaxArguments) {
    if (n == int32_t(N)) return CallNumbers<R>(fn, nums, std::make_index_sequence<N>());
    return CallNumbersN<R, N + 1>(fn, n, nums);
  } else {
    return R{};
  }
}

template <typename R>
R CallPlain(void* fn, int32_t n, const int32_t* flags, const double* nums, const char* const* texts) {
  // The flags are not consulted above four arguments; this relies on DLL_Define having refused
  // texts there.
  if (n > 4) return CallNumbersN<R>(fn, n, nums);
  return CallMixed<R>(fn, n, 0, flags, nums, texts);
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // dlopen would wait on a FIFO's open for good: what is neither a regular file nor a folder
  // (which dlopen refuses itself) goes to the regular-file open, which refuses it with one line
  // naming it.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    if (std::FILE* f = BufferFile_OpenRegular(path.c_str())) std::fclose(f);
    if (error) *error = "it is not a regular file";
    return nullptr;
  }
  // Clears any older pending error, so that the text read after a failure belongs to this open.
  dlerror();
  // RTLD_NOW makes a library with unresolved functions fail here instead of at some later call.
  // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards, so two extensions may
  // export the same names.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module && error) {
    const char* text = dlerror();
    *error = text ? text : "";
  }
  return module;
}

}  // namespace

// Looks for a reason dlopen's own message may not make plain. An empty result means there is
// nothing to add, and the caller then prints dlopen's error alone.
std::string DLL_DiagnoseLoadFailure(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return "File doesn't exist.";
  if (S_ISDIR(st.st_mode)) return "Path points to a directory, not a file.";
  if (!S_ISREG(st.st_mode)) return "";  // refused at the load, with its own line
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
  if (!f) return "Couldn't open the file for inspection.";
  const long long size = static_cast<long long>(st.st_size);
  if (size == 0) return "The file is empty.";
  // A 64-bit ELF header alone takes 64 bytes, so such a file has no room for content.
  if (size <= 64) return "The file is too small to be a valid shared library.";
  uint8_t head[20];
  if (std::fread(head, 1, 4, f.get()) != 4) return "Couldn't check the ELF signature for the file.";
  // Built byte by byte to give the same number on any host: 7F 45 4C 46 becomes 0x464C457F.
  const uint32_t magic = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
  if (magic != 0x464C457Fu) {
    char text[160];
    std::snprintf(text, sizeof text, "The file is not a valid shared library (expected a 0x464c457f signature, got 0x%08x).",
                  magic);
    std::string out = text;
    // The low half holds the first two bytes, "MZ" (4D 5A), which start a Windows executable or
    // DLL.
    if ((magic & 0xFFFFu) == 0x5A4Du)
      out += " Looks like a Windows binary (DLL).";
    else if (magic == 0xFEEDFACEu || magic == 0xFEEDFACFu || magic == 0xBEBAFECAu)
      out += " Looks like a Mac binary (DyLib).";
    return out;
  }
  // Read in behind the four signature bytes, so an index into `head` equals the offset in the
  // file.
  if (std::fread(head + 4, 1, 16, f.get()) != 16) return "Couldn't read the ELF header from the file.";
  // e_machine sits after the 16-byte identification and the 2-byte type, in the file's byte order.
  const bool bigEndian = head[5] == 2;
  // A little-endian x64 library stores 3E 00 here, which gives 62; a big-endian file would store
  // 00 3E for the same number.
  const uint16_t machine = bigEndian ? uint16_t(head[18] << 8 | head[19]) : uint16_t(head[19] << 8 | head[18]);
  // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit. It is compared besides the machine
  // because a matching machine number alone does not settle the pointer size.
  const bool ownClass = head[4] == (sizeof(void*) == 8 ? 2 : 1);
  if (machine == kOwnMachine && ownClass) return "";
  const bool known = machine == 3 || machine == 50 || machine == 62 || machine == 183;
  char text[200];
  std::snprintf(text, sizeof text, "%s mismatch - library is type %d (%s%s), game is type %d (%s).",
                known ? "Machine type" : "Possible machine type", machine, MachineName(machine),
                ownClass ? "" : head[4] == 1 ? ", 32-bit" : ", 64-bit", kOwnMachine, MachineName(kOwnMachine));
  return text;
}

// The game's own folder wins over the save area: anything the game writes (a download, say)
// lands in the save area, and must not take the place of a library the game ships with.
std::string DLL_ResolvePath(const char* fileName) {
  std::string path = fileName ? fileName : "";
  char buffer[1024];
  // If neither folder yields a path, the name goes on as given, which leaves dlopen's own search
  // open for libraries of the system.
  if (LoadSave_BundlePathWide(path.c_str()) && LoadSave_BundlePath(buffer, sizeof buffer, path.c_str()) == 0)
    path = buffer;
  else if (LoadSave_SavePathWide(path.c_str()) && LoadSave_SavePath(buffer, sizeof buffer, path.c_str()) == 0)
    path = buffer;
  return path;
}

// Returns the module, or null after printing one console line. `resolvedPath` is filled even on
// failure, and it stays the requested path when a fallback name is what opened, so table lookups
// keep matching the name the game uses.
void* DLL_Load(const char* fileName, const char* functionName, bool reuse, char* resolvedPath, size_t resolvedSize) {
  const std::string path = DLL_ResolvePath(fileName);
  if (resolvedPath && resolvedSize) std::snprintf(resolvedPath, resolvedSize, "%s", path.c_str());
  if (reuse) {
    // Only the newest entry of the path counts: if it was released, the search ends and the
    // library is opened again below.
    for (auto it = g_table.rbegin(); it != g_table.rend(); ++it)
      if ((*it)->path == path) {
        if ((*it)->module) return (*it)->module;
        break;
      }
  }
  // Fallback names are tried in the library's own folder, without changing the working one.
  std::string folder = "./", bare = fileName ? fileName : "";
  // For "/game/foo.dll" the folder becomes "/game/" and the bare name "foo.dll". A backslash
  // counts only in a path without any '/'.
  const size_t slash = path.find_last_of('/') != std::string::npos ? path.find_last_of('/') : path.find_last_of('\\');
  if (slash != std::string::npos && slash > 0) {
    folder = path.substr(0, slash + 1);
    bare = path.substr(slash + 1);
  }
  // dlopen searches the system folders for a name without '/'; a file of that name here is
  // meant, as the working folder is searched first on other systems.
  struct stat st;
  const bool local = path.find('/') == std::string::npos && stat(path.c_str(), &st) == 0;
  std::string error;
  void* module = path.empty() ? nullptr : OpenLibrary(local ? "./" + path : path, &error);
  // The base ends at the first '.', so "foo.dll" leads to "foo.so", "libfoo.so", "foo_x64.so" and
  // so on, and the first that opens wins. A name without a '.' gets no second try.
  if (!module && bare.find('.') != std::string::npos) {
    const std::string base = bare.substr(0, bare.find('.'));
    static const char* const kPatterns[] = {"%s.so", "lib%s.so", "%s_x64.so", "lib%s_x64.so", "%s_arm.so",
                                            "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};
    for (const char* pattern : kPatterns) {
      char name[1024];
      std::snprintf(name, sizeof name, pattern, base.c_str());
      if (name == bare) continue;
      // No error string is passed, so the final message still tells why the requested file failed
      // and not the last guess.
      if ((module = OpenLibrary(folder + name, nullptr))) break;
    }
  }
  if (module) return module;
  if (path != g_lastDiagnosedPath) {
    g_lastDiagnosedPath = path;
    g_lastDiagnosis = DLL_DiagnoseLoadFailure(path.c_str());
  }
  const bool diagnosed = !g_lastDiagnosis.empty();
  OutputConsole_Printf("dlopen(\"%s\") for function \"%s\" failed with error \"%s\"%s%s\n", path.c_str(),
                       functionName ? functionName : "", error.empty() ? "?" : error.c_str(), diagnosed ? ". " : "",
                       diagnosed ? g_lastDiagnosis.c_str() : "");
  return nullptr;
}

// Tries the plain name, then the decorated one, then the C++ built-in signature; the first hit
// decides how the function will be called. `kind` is written only on success.
void* DLL_FindFunction(void* module, const char* path, const char* name, int32_t* kind, int32_t argCount,
                       const int32_t* argFlags) {
  if (!module || !name) return nullptr;
  if (void* p = dlsym(module, name)) {
    *kind = kDllPlainName;
    return p;
  }
  int32_t bytes = 0;
  // The decorated name ends in the byte size of the arguments, 4 for a text and 8 for a number:
  // one of each gives "_name@12". Without flags each argument counts as a number.
  for (int32_t i = 0; i < argCount && i < kDllMaxArguments; ++i) bytes += argFlags && argFlags[i] ? 4 : 8;
  char decorated[512];
  std::snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
  if (void* p = dlsym(module, decorated)) {
    *kind = kDllDecoratedName;
    return p;
  }
  // void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args), as
  // this platform's C++ compiler names it.
  std::snprintf(decorated, sizeof decorated, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", std::strlen(name), name);
  if (void* p = dlsym(module, decorated)) {
    *kind = kDllBuiltinSignature;
    return p;
  }
  if (argFlags) {
    std::string list;
    for (int32_t i = 0; i < argCount && i < kDllMaxArguments; ++i) {
      if (i) list += ", ";
      list += std::to_string(argFlags[i]);
    }
    OutputConsole_Printf("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name, path,
                         list.c_str());
  }
  return nullptr;
}

// Returns the index to call by, or -1. The unnamed parameter is ignored.
int32_t DLL_Define(const char* fileName, const char* functionName, int32_t, int32_t argCount,
                   const int32_t* argFlags, bool textResult) {
  const char* name = functionName ? functionName : "";
  if (argCount > kDllMaxArguments) {
    DiagnosticConsole_Printf("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name,
                             argCount);
    return -1;
  }
  if (argCount < 0) argCount = 0;
  // Above four arguments the call passes doubles only, so a text among them has to be refused
  // here, before anything is loaded.
  if (argCount > 4 && argFlags)
    for (int32_t i = 0; i < argCount; ++i)
      if (argFlags[i]) {
        DiagnosticConsole_Printf(
            "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
        return -1;
      }
  char resolved[1024];
  void* module = DLL_Load(fileName, name, true, resolved, sizeof resolved);
  if (!module) return -1;
  int32_t index = -1;
  // Defining the same path and name again returns the same index, and the argument and result
  // types below are overwritten for everyone who already holds it.
  for (int32_t i = int32_t(g_table.size()) - 1; i >= 0; --i)
    if (g_table[size_t(i)]->path == resolved && g_table[size_t(i)]->name == name) {
      index = i;
      break;
    }
  if (index < 0 || !g_table[size_t(index)]->module) {
    // A new entry, or one whose library external_free released: it is looked up afresh.
    int32_t kind = kDllPlainName;
    void* address = DLL_FindFunction(module, resolved, name, &kind, argCount, argFlags);
    if (!address) {
      // Closes the library only if no entry uses it. A reused module belongs to other entries,
      // whose addresses would dangle after dlclose.
      const bool held = std::any_of(g_table.begin(), g_table.end(), [&](const auto& e) { return e->module == module; });
      if (!held) dlclose(module);
      return -1;
    }
    if (index < 0) {
      index = int32_t(g_table.size());
      g_table.push_back(std::make_unique<DLL_RFunction>());
      g_table.back()->path = resolved;
      g_table.back()->name = name;
    }
    DLL_RFunction& e = *g_table[size_t(index)];
    e.module = module;
    e.address = address;
    e.kind = kind;
  }
  DLL_RFunction& f = *g_table[size_t(index)];
  f.argCount = argCount;
  for (int32_t i = 0; i < kDllMaxArguments; ++i) f.argFlags[i] = argFlags && i < argCount ? argFlags[i] : 0;
  f.textResult = textResult ? 1 : 0;
  // A function whose name contains this text is called at once, during the define and again at
  // each repeated one, to hand the library the functions for posting async events and filling
  // maps.
  if (std::strstr(name, "RegisterCallbacks") && f.address) {
    Symbol<void (*)(void*, void*, void*, void*)>(f.address)(
        reinterpret_cast<void*>(&Async_PostMapEvent), reinterpret_cast<void*>(&DsMap_CreateFromPairs),
        reinterpret_cast<void*>(&DsMap_AddRealByIndex), reinterpret_cast<void*>(&DsMap_AddStringByIndex));
  }
  return index;
}

// `path` must be the resolved one, as stored. Entries of the path share a handle, which is closed
// once, and each entry is marked released. They stay in the table, so a later define can revive
// them under the same index.
void DLL_FreeLibrary(const char* path) {
  bool freed = false;
  for (auto& e : g_table) {
    if (e->path != path || !e->module) continue;
    if (!freed) dlclose(e->module);
    freed = true;
    e->module = nullptr;
  }
}

void DLL_CallFunction(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result) {
  // Set first, so that each early return below leaves the real 0: a bad index, a released library,
  // a wrong argument count or disabled calls.
  RValue_ResultReal(*result, 0);
  if (index < 0 || size_t(index) >= g_table.size()) return;
  const DLL_RFunction& f = *g_table[size_t(index)];
  if (!f.module || !f.address) return;
  // Such a function gets the script values and their count directly and writes the result itself,
  // so neither the declared count nor the argument flags apply.
  if (f.kind == kDllBuiltinSignature) {
    Symbol<TRoutine>(f.address)(*result, self, other, argc, args);
    return;
  }
  if (argc != f.argCount || g_callsDisabled) return;
  // Values are sorted here by what they are, while the call picks by the declared flag. A text
  // given for a number therefore arrives as 0, and a number given for a text as a null pointer.
  double nums[kDllMaxArguments] = {};
  const char* texts[kDllMaxArguments] = {};
  for (int32_t i = 0; i < argc && i < kDllMaxArguments; ++i) {
    const RValue* a = &args[i];
    switch (RValue_GetKind(a)) {
      case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
        nums[i] = ValueGetReal(a);  // numeric kinds: never an error
        break;
      case VALUE_PTR: texts[i] = static_cast<const char*>(a->m_ptr); break;
      // The library sees the script string's own characters, so the pointer is good only while the
      // argument lives.
      case VALUE_STRING: texts[i] = a->m_pString ? a->m_pString->m_text : nullptr; break;
      default: break;
    }
  }
  if (f.textResult) {
    const char* text = CallPlain<const char*>(f.address, argc, f.argFlags, nums, texts);
    RValue_SetString(result, text);  // null: a string without text, read as ""
  } else {
    RValue_ResultReal(*result, CallPlain<double>(f.address, argc, f.argFlags, nums, texts));
  }
}

void* DLL_FunctionAddress(int32_t index) {
  // The module is checked because `address` still holds the old value after a release.
  if (index < 0 || size_t(index) >= g_table.size() || !g_table[size_t(index)]->module) return nullptr;
  return g_table[size_t(index)]->address;
}

// Released entries count too, as they keep their index.
int32_t DLL_DefinedCount() { return int32_t(g_table.size()); }

// Makes a single call without a table entry: 0 if the function was called, -1 if the library or
// function was not found. The function's own result is not read, and a null argument is passed as
// "".
int32_t DLL_CallWithText(const char* fileName, const char* functionName, const char* argument) {
  char resolved[1024];
  void* module = DLL_Load(fileName, functionName, false, resolved, sizeof resolved);
  if (!module) return -1;
  const int32_t flags[1] = {1};
  int32_t kind = 0;
  void* fn = DLL_FindFunction(module, resolved, functionName, &kind, 1, flags);
  if (!fn) return -1;
  Symbol<void (*)(const char*)>(fn)(argument ? argument : "");
  return 0;
}

void DLL_CallFirstAvailable(const char* fileList, const char* functionName, const char* argument) {
  const std::string list = fileList ? fileList : "";
  size_t start = 0;
  // With "a.so|b.so" the pieces start at 0 and 5. The last piece sets `start` past the end, which
  // ends the loop; an empty list passes once with an empty piece and falls through to the message.
  while (start <= list.size()) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    const std::string piece = list.substr(start, end - start);
    if (!piece.empty() && (LoadSave_SavePathWide(piece.c_str()) || LoadSave_BundlePathWide(piece.c_str()))) {
      // The choice rests on the path lookup alone: if this library then fails to load, the later
      // names are not tried.
      DLL_CallWithText(piece.c_str(), functionName, argument);
      return;
    }
    start = end + 1;
  }
  DiagnosticConsole_Printf("Failed to initialized extension, tried files: %s.\n", list.c_str());
}

void DLL_SetCallsDisabled(bool disabled) { g_callsDisabled = disabled; }

void DLL_FreeAll() {
  // Freeing a path clears the module of all its entries, so later entries of that path are skipped
  // and the handle is not closed twice.
  for (auto& e : g_table)
    if (e->module) DLL_FreeLibrary(e->path.c_str());
  // From here on old indexes are void, and new defines count from 0 again.
  g_table.clear();
  g_lastDiagnosedPath.clear();
  g_lastDiagnosis.clear();
}
