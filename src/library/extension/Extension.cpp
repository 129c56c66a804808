#include "library/extension/Extension.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "datafile/Format.h"
#include "library/extension/ExternalCall.h"
#include "library/math/Random.h"
#include "library/extension/RunnerInterface.h"
#include "runtime/values/ValueGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Base64.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

namespace Extn = DataFile::Extn;

constexpr const char* kMakerFolder = "ZoqoGames";

struct Binding {
  int32_t libraryIndex = -1;
  int32_t kind = -1;  // 0: bound to a native library function
  CExtensionFunction* record = nullptr;
};

std::vector<std::unique_ptr<CExtensionPackage>> g_packages;  // null: an empty slot
std::unordered_map<int32_t, Binding> g_bindings;             // by function id
const ExtensionInstanceHooks* g_instanceHooks = nullptr;

// The library initialisation export under this platform's C++ naming, then as a C function.
const char* const kInitExports[] = {"_Z21ZQExtensionInitialisePK17ZQRunnerInterfacem", "ZQExtensionInitialise"};

// Reads records of the chunk; the first bad reference ends the load with a message.
class CExtnReader {
 public:
  CExtnReader(const ExtensionChunkView& view, std::string* error) : m_view(view), m_error(error) {}

  bool Ok() const { return m_ok; }
  // Every record takes bytes of its own, so a chunk holds at most a word's worth of records per
  // word; lists shared between records cannot multiply the load beyond that.
  bool Take(uint64_t offset) {
    if (!m_ok) return false;
    if (++m_records <= (m_view.end - m_view.begin) / 4) return true;
    return Fail(offset, "record (more records than the chunk can hold)");
  }
  // True when `count` words from `offset` lie in the chunk.
  bool Fits(uint64_t offset, uint64_t count, const char* what) {
    if (m_ok && offset >= m_view.begin && offset <= m_view.end && count <= (m_view.end - offset) / 4) return true;
    return Fail(offset, what);
  }
  uint32_t U32(uint64_t offset) {
    if (!Fits(offset, 1, "record")) return 0;
    const uint8_t* p = m_view.file + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int32_t I32(uint64_t offset) { return int32_t(U32(offset)); }
  std::string Text(uint64_t offset) {
    const uint32_t ref = U32(offset);
    if (!m_ok || ref == 0) return "";
    const char* text = nullptr;
    if (m_view.text) {
      text = m_view.text(m_view.context, ref);
    } else if (ref < m_view.fileSize) {
      const void* nul = std::memchr(m_view.file + ref, 0, m_view.fileSize - ref);
      if (nul) text = reinterpret_cast<const char*>(m_view.file + ref);
    }
    if (!text) Fail(offset, "text reference");
    return text ? text : "";
  }
  // A count word, checked against the offset words that follow it.
  uint32_t Count(uint64_t offset, const char* what) {
    const int32_t n = I32(offset);
    if (n <= 0) return 0;
    return Fits(offset + 4, uint32_t(n), what) ? uint32_t(n) : 0;
  }
  bool Fail(uint64_t offset, const char* what) {
    if (m_ok) {
      char text[160];
      std::snprintf(text, sizeof text, "the %s at file offset %llu lies outside the EXTN chunk", what,
                    static_cast<unsigned long long>(offset));
      *m_error = text;
    }
    m_ok = false;
    return false;
  }

 private:
  const ExtensionChunkView& m_view;
  std::string* m_error;
  bool m_ok = true;
  uint64_t m_records = 0;
};

void ReadFunction(CExtnReader& r, uint32_t at, CExtensionFunction& f) {
  if (!r.Take(at)) return;
  f.name = r.Text(at + Extn::kFunctionName);
  f.id = r.I32(at + Extn::kFunctionId);
  f.kind = r.I32(at + Extn::kFunctionKind);
  f.returnType = r.I32(at + Extn::kFunctionReturn);
  f.externalName = r.Text(at + Extn::kFunctionExternal);
  f.argCount = r.I32(at + Extn::kFunctionArgCount);
  const uint64_t types = uint64_t(at) + Extn::kFunctionArgTypes;
  const int32_t stored = f.argCount < 0 ? 0 : f.argCount;
  if (!r.Fits(types, uint32_t(stored), "argument type list")) return;
  for (int32_t p = 0; p < stored && p < kExtensionArgSlots; ++p) f.SetArgType(p, r.I32(types + 4u * uint32_t(p)));
}

void ReadFile(CExtnReader& r, uint32_t at, CExtensionFile& file) {
  if (!r.Take(at)) return;
  file.fileName = r.Text(at + Extn::kFileName);
  file.finalFunction = r.Text(at + Extn::kFileFinal);
  file.initFunction = r.Text(at + Extn::kFileInit);
  file.kind = r.I32(at + Extn::kFileKind);
  const uint32_t m = r.Count(at + Extn::kFileFunctionCount, "function list");
  for (uint32_t i = 0; i < m && r.Ok(); ++i) {
    const uint64_t slot = uint64_t(at) + Extn::kFileFunctions + 4 * uint64_t(i);
    const uint32_t fn = r.U32(slot);
    if (!fn) {
      r.Fail(slot, "function record");
      break;
    }
    auto f = std::make_unique<CExtensionFunction>();
    ReadFunction(r, fn, *f);
    file.functions.push_back(std::move(f));
  }
}

void ReadPackage(CExtnReader& r, uint32_t at, CExtensionPackage& p) {
  if (!r.Take(at)) return;
  p.folderName = r.Text(at + Extn::kPackageFolder);
  p.name = r.Text(at + Extn::kPackageName);
  p.version = r.Text(at + Extn::kPackageVersion);
  p.label = r.Text(at + Extn::kPackageLabel);
  if (const uint32_t list = r.U32(at + Extn::kPackageFiles)) {
    const uint32_t f = r.Count(list, "file list");
    for (uint32_t j = 0; j < f && r.Ok(); ++j) {
      auto file = std::make_unique<CExtensionFile>();
      if (const uint32_t rec = r.U32(list + 4 + 4 * uint64_t(j))) ReadFile(r, rec, *file);
      p.files.push_back(std::move(file));
    }
  }
  if (const uint32_t list = r.U32(at + Extn::kPackageOptions)) {
    const uint32_t o = r.Count(list, "option list");
    for (uint32_t j = 0; j < o && r.Ok(); ++j) {
      auto option = std::make_unique<CExtensionOption>();
      if (const uint32_t rec = r.U32(list + 4 + 4 * uint64_t(j)); rec && r.Take(rec)) {
        option->name = r.Text(rec + Extn::kOptionName);
        option->value = r.Text(rec + Extn::kOptionValue);
        option->kind = r.I32(rec + Extn::kOptionKind);
      }
      p.options.push_back(std::move(option));
    }
  }
}

bool IsScriptFile(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot != std::string::npos && fileName.compare(dot + 1, 3, "kfl") == 0;
}

const CExtensionOption* FindOption(int32_t package, const char* name) {
  const CExtensionPackage* p = Extension_GetPackage(package);
  if (!p || !name) return nullptr;
  for (const auto& o : p->options)
    if (o->name == name) return o.get();
  return nullptr;
}

// The leading decimal number of a text (sign, digits, fraction, exponent); 0 when none.
double ParseDecimal(const char* s) {
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (p == digits || (p == digits + 1 && *digits == '.')) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  return std::strtod(std::string(s, size_t(p - s)).c_str(), nullptr);
}

void DecodeOption(const CExtensionOption& o, RValue* result) {
  std::string block(o.value.size() * 3 / 4 + 4, '\0');
  Base64_Decode(o.value.c_str(), block.data(), int(block.size()), true);
  const char* text = block.c_str();
  RValue_Destroy(result);
  switch (o.kind) {
    case 0:
      RValue_SetUndefined(result);
      RValue_ResultBool(*result, std::strcmp(text, "True") == 0);
      break;
    case 1: RValue_SetReal(result, ParseDecimal(text)); break;
    case 2: RValue_ConstructString(result, text); break;
    default: RValue_SetUndefined(result); break;
  }
}

// The temporary self of an init or final call, released when the call ends.
class CTemporarySelf {
 public:
  explicit CTemporarySelf(bool internalObject)
      : m_instance(g_instanceHooks && g_instanceHooks->create ? g_instanceHooks->create(internalObject) : nullptr) {}
  ~CTemporarySelf() {
    if (m_instance && g_instanceHooks->destroy) g_instanceHooks->destroy(m_instance);
  }
  CTemporarySelf(const CTemporarySelf&) = delete;
  CTemporarySelf& operator=(const CTemporarySelf&) = delete;
  CInstance* Get() const { return m_instance; }

 private:
  CInstance* m_instance;
};

// Runs the init or final function of every file; stops at the first that cannot be found.
bool CallFileFunctions(bool init) {
  for (const auto& p : g_packages) {
    if (!p) continue;
    for (const auto& file : p->files) {
      const std::string& name = init ? file->initFunction : file->finalFunction;
      if (name.empty()) continue;
      CTemporarySelf self(init);
      RValueHolder result;
      const int32_t script = Script_FindIndexByName(("kfl_Script_" + name).c_str());
      if (script >= 0) {
        if (!Script_Perform(script, self.Get(), self.Get(), 0, result.Get(), nullptr)) {
          ReportRuntimeError("In script %s:\ncould not be run", name.c_str());
          return false;
        }
        continue;
      }
      const CExtensionFunction* f = p->FindFunction(name.c_str());
      if (!f) {
        ReportRuntimeError(init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                           name.c_str());
        return false;
      }
      auto it = g_bindings.find(f->id);
      if (it != g_bindings.end() && it->second.kind == 0)
        DLL_CallFunction(self.Get(), self.Get(), it->second.libraryIndex, 0, nullptr, result.Get());
    }
  }
  return true;
}

}  // namespace

CExtensionPackage::CExtensionPackage() { Reset(); }

void CExtensionPackage::Reset() {
  files.clear();
  folderName = "temp" + std::to_string(Random_IRandom(999));
}

CExtensionFunction* CExtensionPackage::FindFunction(const char* wanted) const {
  if (!wanted) return nullptr;
  for (const auto& file : files)
    for (const auto& f : file->functions)
      if (f->name == wanted) return f.get();
  return nullptr;
}

bool Extension_LoadChunk(const ExtensionChunkView& chunk, std::string* error) {
  Extension_Free();
  CExtnReader r(chunk, error);
  const uint32_t n = r.Count(chunk.begin, "package table");
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(chunk.begin + DataFile::Extn::kPackageTable + 4 * uint64_t(i));
    if (!at) {
      g_packages.emplace_back();
      continue;
    }
    auto p = std::make_unique<CExtensionPackage>();
    ReadPackage(r, at, *p);
    g_packages.push_back(std::move(p));
  }
  if (!r.Ok()) Extension_Free();
  return r.Ok();
}

void Extension_LoadPackages() {
  g_bindings.clear();
  for (const auto& p : g_packages) {
    if (!p || p->folderName == kMakerFolder) continue;
    for (const auto& file : p->files) {
      if (IsScriptFile(file->fileName)) continue;
      for (const auto& f : file->functions) {
        f->package = p.get();
        int32_t flags[kExtensionArgSlots];
        for (int32_t a = 0; a < kExtensionArgSlots; ++a) flags[a] = f->GetArgType(a) == 1 ? 1 : 0;
        Binding& b = g_bindings[f->id];
        b.record = f.get();
        b.libraryIndex = DLL_Define(file->fileName.c_str(), f->externalName.c_str(), f->kind == 12 ? 0 : 1,
                                    f->argCount, flags, f->returnType == 1);
        b.kind = 0;
      }
      for (const char* exportName : kInitExports) {
        const int32_t index = DLL_Define(file->fileName.c_str(), exportName, 0, 0, nullptr, false);
        if (index < 0) continue;
        if (void* fn = DLL_FunctionAddress(index)) {
          ZQRunnerInterface table;
          RunnerInterface_Fill(&table);
          ZQExtensionInitialiseFn initialise;
          std::memcpy(&initialise, &fn, sizeof fn);
          initialise(&table, sizeof table);
        }
        break;
      }
    }
  }
}

bool Extension_CallInitFunctions() { return CallFileFunctions(true); }
bool Extension_CallFinalFunctions() { return CallFileFunctions(false); }

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result) {
  auto it = g_bindings.find(id);
  if (id < 0 || it == g_bindings.end() || it->second.kind != 0) return false;
  DLL_CallFunction(self, other, it->second.libraryIndex, argc, args, result);
  return true;
}

void Extension_Free() {
  g_packages.clear();
  g_bindings.clear();
}

int32_t Extension_PackageCount() { return int32_t(g_packages.size()); }

const CExtensionPackage* Extension_GetPackage(int32_t index) {
  return index >= 0 && size_t(index) < g_packages.size() ? g_packages[size_t(index)].get() : nullptr;
}

int32_t Extension_FindPackage(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_packages.size(); ++i)
    if (g_packages[i] && g_packages[i]->name == name) return int32_t(i);
  return -1;
}

int32_t Extension_FindFunctionId(const char* name) {
  for (const auto& p : g_packages)
    if (p)
      if (const CExtensionFunction* f = p->FindFunction(name)) return f->id;
  return -1;
}

void Extension_GetVersion(int32_t package, RValue* result) {
  if (const CExtensionPackage* p = Extension_GetPackage(package)) RValue_SetString(result, p->version.c_str());
}

void Extension_GetOptionCount(int32_t package, RValue* result) {
  if (const CExtensionPackage* p = Extension_GetPackage(package)) RValue_ResultReal(*result, double(p->options.size()));
}

void Extension_GetOptionNames(int32_t package, RValue* result) {
  const CExtensionPackage* p = Extension_GetPackage(package);
  if (!p) return;
  RValue_Destroy(result);
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  result->m_pArray = a;
  result->m_flags = 0;
  result->m_kind = VALUE_ARRAY;
  for (const auto& o : p->options) {
    RValueHolder text;
    RValue_SetString(text.Get(), o->name.c_str());
    RefArray_SetElement(result, text.Get(), nullptr, a->m_length);
  }
}

void Extension_GetOptions(int32_t package, RValue* result) {
  const CExtensionPackage* p = Extension_GetPackage(package);
  if (!p) return;
  ZQObjectBase* s = RValue_CreateStruct(result);
  for (const auto& o : p->options) {
    RValueHolder value;
    DecodeOption(*o, value.Get());
    s->AddValue(o->name.c_str(), value.Get(), 0);
  }
}

void Extension_GetOptionValue(int32_t package, const char* option, RValue* result) {
  if (const CExtensionOption* o = FindOption(package, option)) DecodeOption(*o, result);
}

void Extension_OptionValue(RValue* result, const char* extension, const char* option) {
  Extension_GetOptionValue(Extension_FindPackage(extension), option, result);
}

const char* Extension_OptionString(const char* extension, const char* option) {
  RValueHolder value;
  Extension_OptionValue(value.Get(), extension, option);
  // The text outlives the value: libraries get a copy they can keep until the next call.
  static std::string text;
  text = ValueGetString(value.Get());
  return text.c_str();
}

double Extension_OptionReal(const char* extension, const char* option) {
  RValueHolder value;
  Extension_OptionValue(value.Get(), extension, option);
  switch (RValue_GetKind(value.Get())) {
    case VALUE_REAL: case VALUE_BOOL: return value.Get()->m_real;
    case VALUE_STRING: return ParseDecimal(ValueGetString(value.Get()));
    default: return 0;
  }
}

void Extension_SetInstanceHooks(const ExtensionInstanceHooks* hooks) { g_instanceHooks = hooks; }

void Extension_InstallScriptHooks() {
  Function_SetExtensionFinder(Extension_FindFunctionId);
  Function_SetExtensionCaller(Extension_CallFunction);
}
