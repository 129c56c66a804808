/*
 * Builds the error struct that scripts see, carries thrown values through C++ as ZQKFLException,
 * and ends the process when nothing catches them. Exception_MakeValue fills the struct, the
 * exception class shares one held copy of a value among its copies, and Exception_Catch hands that
 * value back to the script. An uncaught value goes to the script's handler or, without a callable
 * one, into a printed report. Both that path and VM_FatalError store the exit code before they
 * call the exit hook.
 */
#include "script/ScriptException.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/values/ArrayAccess.h"
#include "runtime/CallStack.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"

namespace {
// Error structs are recognised by this name. The object keeps the pointer itself, so the text must
// last for the whole run.
constexpr const char* kErrorClassName = "ZQKFLException";
int32_t g_exitCode = 0;
VMFrameFinisher g_frameFinisher = nullptr;

void DefaultProcessExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}
ProcessExitFn g_processExit = DefaultProcessExit;

// Creates the member when it is missing. The flags are written after the assignment, so that the
// slot ends with exactly these and not with any that came with the value.
void SetMember(ZQObjectBase* object, const char* name, const RValue* value) {
  const int id = ZQObject_MemberId(name, true);
  if (id < 0) return;
  GCOwnerScope owner(object);
  RValue* slot = object->GetSlotById(id);
  RValue_Assign(slot, value);
  slot->m_flags = kRVEnumerable | kRVConfigurable | kRVWritable;
}

// Only strings get quotes, which gives text such as { message : "boom", line : 12 }.
void AppendQuoted(std::string& out, const RValue* value) {
  if (RValue_GetKind(value) == VALUE_STRING) {
    out += '"';
    out += value->m_pString ? value->m_pString->Text() : "";
    out += '"';
    return;
  }
  CTextForm form;
  form.Append(value);
  out += form.Text();
}

// toString of the error prototype: the members in their order of creation.
RValue* ErrorToString(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  std::string text = "{ ";
  auto* object = reinterpret_cast<ZQObjectBase*>(self);
  bool first = true;
  for (const char* name : {"message", "longMessage", "script", "line", "stacktrace"}) {
    const RValue* slot = object ? object->FindSlotByName(name) : nullptr;
    // Missing and unset members are left out entirely, and the separator follows what was written,
    // so no stray comma appears.
    if (!slot || slot->m_kind == VALUE_UNSET) continue;
    if (!first) text += ", ";
    first = false;
    text += name;
    text += " : ";
    AppendQuoted(text, slot);
  }
  text += " }";
  RValue_Destroy(result);
  RValue_ConstructString(result, text.c_str());
  return result;
}

// Returns null both for a value that is no object and for an absent member; value itself must not
// be null.
const RValue* FindMember(const RValue* value, const char* name) {
  if (RValue_GetKind(value) != VALUE_OBJECT || !value->m_pObj) return nullptr;
  return value->m_pObj->FindSlotByName(name);
}

// An absent member becomes empty text, so the report can print it without a check.
std::string TextOf(const RValue* value) {
  if (!value) return std::string();
  CTextForm form;
  form.Append(value);
  return form.Text();
}
}  // namespace

void Debug_GetCallstack(RValue& result, int32_t depth) {
  if (depth < 0) depth = 0;  // a negative depth lists no record
  int32_t count = 0;
  for (CallStackRecord* r = g_pCallStackHead; r; r = r->m_pPrevious) ++count;
  // The smaller of the two: with 2 records and a depth of 5 it is 2.
  const int32_t shown = count < depth ? count : depth;
  RValue array;
  array.m_kind = VALUE_ARRAY;
  array.m_flags = 0;
  array.m_pArray = RefArray_Create();
  RValue zero;
  RValue_SetReal(&zero, 0.0);
  // Writing at index shown makes the array one longer than the records listed, so a 0 always
  // closes it: 2 records give two texts and a 0, and depth 0 gives a single 0.
  RefArray_SetElement(&array, &zero, nullptr, shown);  // sized once, all 0
  for (int32_t i = 0; i < shown; ++i) RefArray_SetElement(&array, &zero, nullptr, i);
  int32_t i = 0;
  for (CallStackRecord* r = g_pCallStackHead; r && i < shown; r = r->m_pPrevious, ++i) {
    std::string text = r->m_codeName ? r->m_codeName : "";
    // Lines are held from zero, so 4 is shown as ":5"; a negative one means there is no line to
    // show.
    if (r->m_line >= 0) text += ":" + std::to_string(r->m_line + 1);
    RValueHolder element;
    RValue_ConstructString(element.Get(), text.c_str());
    RefArray_SetElement(&array, element.Get(), nullptr, i);
  }
  // The old content is overwritten without a release, so result must not own anything on entry.
  result = array;  // the result takes the array's one count
}

// ---------------------------------------------------------------- ZQKFLException

struct ZQKFLException::Holder {
  RValue value;
  // The number of exception objects sharing this holder. C++ may copy an exception while throwing
  // it, and a copy then costs one increment and no allocation.
  int32_t count;
};

ZQKFLException::ZQKFLException(const RValue* value) : m_holder(new Holder) {
  m_holder->count = 1;
  if (value)
    RValue_CopyConstruct(&m_holder->value, value);
  else
    RValue_SetUndefined(&m_holder->value);
}

ZQKFLException::ZQKFLException(const ZQKFLException& other) noexcept : m_holder(other.m_holder) { ++m_holder->count; }

ZQKFLException& ZQKFLException::operator=(const ZQKFLException& other) noexcept {
  if (this != &other) {
    // Counted before the old holder is let go, so a holder that both objects already share cannot
    // reach zero in between.
    ++other.m_holder->count;
    this->~ZQKFLException();
    m_holder = other.m_holder;
  }
  return *this;
}

ZQKFLException::~ZQKFLException() {
  if (--m_holder->count == 0) {
    RValue_Destroy(&m_holder->value);
    delete m_holder;
  }
}

const RValue* ZQKFLException::Value() const { return &m_holder->value; }
bool ZQKFLException::IsErrorStruct() const { return Exception_IsErrorStruct(&m_holder->value); }

// The pointer belongs to the held string and is valid only while that string lives. Members that
// are not strings give empty text, so "line", which is a real, does too.
const char* ZQKFLException::MemberText(const char* name) const {
  if (!IsErrorStruct()) return "";
  const RValue* slot = FindMember(&m_holder->value, name);
  if (!slot || RValue_GetKind(slot) != VALUE_STRING || !slot->m_pString) return "";
  return slot->m_pString->Text();
}

// ---------------------------------------------------------------- the error struct

bool Exception_IsErrorStruct(const RValue* value) {
  if (!value || RValue_GetKind(value) != VALUE_OBJECT || !value->m_pObj) return false;
  const char* name = value->m_pObj->m_className;
  return name && std::strcmp(name, kErrorClassName) == 0;
}

// Takes over the count strings in texts: each is freed and its entry set to null, while the
// pointer array stays with the caller. A null text becomes an empty string, and a count of 0 gives
// an empty trace.
void Exception_MakeValue(RValue* result, const char* message, const char* longMessage, const char* script,
                         int32_t line, char** texts, int32_t count) {
  ZQObjectBase* instance = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  instance->m_getOwnProperty = JS_DefaultGetOwnProperty;
  instance->m_deleteProperty = JS_DeleteProperty;
  instance->m_defineOwnProperty = JS_DefineOwnProperty;
  ZQObjectBase::SetPrototype(instance, ZQObject_StandardObjectPrototype());
  // Held on the owner stack while it is filled, so each store is reported against it.
  GCOwnerScope owner(instance);

  ZQObjectBase* prototype = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
  prototype->m_className = "[[ZQKFLException]]";
  prototype->m_flags |= kObjExtensible;
  prototype->m_getOwnProperty = JS_DefaultGetOwnProperty;
  ZQObjectBase::SetPrototype(prototype, nullptr);
  {
    RValueHolder method;
    auto* ref = new CScriptRef();
    ref->m_pFunction = ErrorToString;
    method->m_kind = VALUE_OBJECT;
    method->m_pObj = ref;
    SetMember(prototype, "toString", method.Get());
  }
  // Replaces the standard object prototype set above. The new prototype has none of its own, so
  // the struct inherits toString from it and nothing further.
  ZQObjectBase::SetPrototype(instance, prototype);
  instance->m_className = kErrorClassName;
  instance->m_flags |= kObjClassNamed;

  RValueHolder v;
  RValue_ConstructString(v.Get(), message ? message : "");
  SetMember(instance, "message", v.Get());
  RValue_SetString(v.Get(), longMessage ? longMessage : "");
  SetMember(instance, "longMessage", v.Get());
  RValue_SetString(v.Get(), script ? script : "");
  SetMember(instance, "script", v.Get());
  // v still holds the script name, which must be released before a plain real is written over it.
  RValue_Destroy(v.Get());
  RValue_SetReal(v.Get(), line);
  SetMember(instance, "line", v.Get());

  RValue array;
  array.m_kind = VALUE_ARRAY;
  array.m_flags = 0;
  array.m_pArray = RefArray_Create();
  // Goes from last to first, so the first store already gives the array its full length: a count
  // of 3 stores 2, 1, 0.
  for (int32_t i = count - 1; i >= 0; --i) {
    RValueHolder text;
    RValue_ConstructString(text.Get(), texts && texts[i] ? texts[i] : "");
    RefArray_SetElement(&array, text.Get(), instance, i);
    if (texts) {
      MemFree(texts[i]);
      texts[i] = nullptr;
    }
  }
  SetMember(instance, "stacktrace", &array);
  RValue_Destroy(&array);

  // Released only after the struct is complete, so the message texts may point into the value that
  // result held until now.
  RValue_Destroy(result);
  result->m_kind = VALUE_OBJECT;
  result->m_flags = 0;
  result->m_pObj = instance;
}

void Exception_Catch(const ZQKFLException& e, RValue* out) {
  // The exception has its own hold on the value, so releasing out first is fine even if out held
  // the same one.
  RValue_Destroy(out);
  RValue_CopyConstruct(out, e.Value());
  Exception_FinishCatch();
}

// ---------------------------------------------------------------- unhandled exceptions

void Exception_SetProcessExit(ProcessExitFn exitFn) { g_processExit = exitFn ? exitFn : DefaultProcessExit; }
int32_t Exception_GetExitCode() { return g_exitCode; }

// Does not return. A callable handler's result becomes the exit code, for example 3 when it
// returns 3; without one the report is shown and the code is 1.
void Exception_ReportUnhandled(const RValue* value) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  if (!value) value = &undefinedValue;
  int32_t code = 1;
  const RValue* handler = Exception_GetUnhandledHandler();
  bool handled = false;
  if (handler && Language_IsCallable(handler)) {
    RValueHolder result;
    // Set before the call, so there is a number to convert if the handler throws.
    RValue_SetReal(result.Get(), 1.0);
    auto* global = reinterpret_cast<CInstance*>(GC_GetGlobalObject());
    RValue argument;
    RValue_Copy(&argument, value);
    try {
      Language_CallValue(result.Get(), global, global, handler, 1, &argument);
    } catch (const ZQKFLException&) {
      // An error inside the handler: the handler's answer stays the default.
    }
    RValue_Destroy(&argument);
    // From here on VM_FatalError takes its early return, so the conversion below cannot start a
    // second report and exit.
    Error_SetSuppressed(true);
    code = RValueToInt32(result.Get());
    handled = true;
  }
  if (!handled) {
    TErrStreamConsole report;
    if (!Exception_IsErrorStruct(value)) {
      report.Output("%s\n", TextOf(value).c_str());
    } else {
      const std::string banner(92, '#');
      report.Output("%s\n", banner.c_str());
      // Printed without a line end, unlike the other parts, so the text has to bring its own or
      // the closing banner joins its last line.
      report.Output("%s", TextOf(FindMember(value, "longMessage")).c_str());
      report.Output("%s\n", banner.c_str());
      const RValue* trace = FindMember(value, "stacktrace");
      if (trace && RValue_GetKind(trace) == VALUE_ARRAY && trace->m_pArray) {
        for (int32_t i = 0; i < trace->m_pArray->Length(); ++i)
          report.Output("%s\n", TextOf(trace->m_pArray->At(i)).c_str());
      }
    }
    Error_Show(report.GetText(), true);
  }
  // Stored before the hook runs, so the hook can already read it through Exception_GetExitCode.
  g_exitCode = code;
  g_processExit(code);
  std::exit(code);  // an exit hook that returns still ends the process
}

// ---------------------------------------------------------------- fatal interpreter errors

void VM_SetFrameFinisher(VMFrameFinisher finisher) { g_frameFinisher = finisher; }

// Marks the error as pending in either case. While errors are suppressed it only finishes the
// frame and returns, so callers must be ready to go on after it; otherwise it reports the text,
// cut to 1023 characters, and ends the process with -1.
void VM_FatalError(VMExec* frame, const char* format, ...) {
  Error_SetPending(true);
  if (Error_IsSuppressed()) {
    if (frame && g_frameFinisher) g_frameFinisher(frame);
    return;
  }
  char text[1024];
  va_list args;
  va_start(args, format);
  if (format)
    std::vsnprintf(text, sizeof text, format, args);
  else
    text[0] = '\0';
  va_end(args);
  Error_Report(text, true, false);
  g_exitCode = -1;
  g_processExit(-1);
  std::exit(-1);
}

// A negative count is taken as 0. Slots start as unset rather than undefined, so a local that was
// never assigned can be told from one that holds undefined.
ZQObjectBase* CreateLocalsObject(int32_t slotCount) {
  if (slotCount < 0) slotCount = 0;
  ZQObjectBase* locals = ZQObjectBase_Alloc(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
  for (int32_t i = 0; i < slotCount && locals->m_pSlots; ++i) RValue_SetUnset(&locals->m_pSlots[i]);
  locals->m_className = "Locals";
  return locals;
}

