// The debug-view built-ins: references to game variables (ref_create) and the views,
// sections and controls of the overlay (dbg_*).
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "input/overlay/DebugOverlay.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

// Grows with each button given a function, so their globals get distinct names.
int32_t g_buttonCounter = 0;

// A reference packs its type in the upper 32 bits and its index in the lower 32; both halves
// matter, since index 5 of another type is not a debug reference.
bool IsDebugRef(const RValue* v) { return RValue_GetKind(v) == VALUE_REF && uint32_t(v->m_bits >> 32) == kRefDebugView; }
int32_t RefIndexOf(const RValue* v) { return int32_t(uint32_t(v->m_bits)); }

// A debug-reference argument: its index, -1 when it is none (reported by the getter).
int32_t DebugRefArg(const RValue* args, int i) {
  return ArgGetRef(args, i, kRefDebugView, DebugRef_Count(), nullptr, false);
}

// A value that is not a string counts as no label and is not converted to text.
const char* OptionalLabel(int argc, const RValue* args, int i) {
  if (i >= argc || RValue_GetKind(args + i) != VALUE_STRING) return nullptr;
  return ArgGetString(args, i);
}

// The user pointer must be the address of a ZQObjectBase*, as TargetOf passes it.
bool FirstVisit(void* user, ZQObjectBase* instance) {
  *static_cast<ZQObjectBase**>(user) = instance;
  return false;
}

// The struct or instance a target argument names, or null.
ZQObjectBase* TargetOf(const RValue* v, CInstance* self, CInstance* other) {
  const uint32_t kind = RValue_GetKind(v);
  // A struct is its own target and needs no directory, so it is settled first.
  if (kind == VALUE_OBJECT) return v->m_pObj;
  IInstanceDirectory* dir = Script_GetInstanceDirectory();
  const int32_t n = kind == VALUE_REF ? RefIndexOf(v) : RValueToInt32(v);
  if (kind == VALUE_REF && uint32_t(v->m_bits >> 32) == kRefInstance) return dir ? dir->FindInstance(n) : nullptr;
  // Self and other are answered before the directory check below, so they work without one. From
  // here an object reference and a plain number are treated alike: 100005 is looked up as an
  // instance, while 7 visits the instances of object 7.
  switch (n) {
    case -1: return reinterpret_cast<ZQObjectBase*>(self);
    case -2: return reinterpret_cast<ZQObjectBase*>(other);
    default: break;
  }
  if (!dir) return nullptr;
  ZQObjectBase* found = nullptr;
  if (n == -3)
    dir->ForEachRoomInstance(FirstVisit, &found);
  else if (n >= 100000)
    found = dir->FindInstance(n);
  else if (n >= 0)
    dir->ForEachObjectInstance(n, FirstVisit, &found);
  return found;
}

void ResultRef(RValue& r, int32_t index) { RValue_ResultRef(r, kRefDebugView, index); }

// Takes two forms. Given a debug reference, it makes a reference to an element of it; given a
// struct, instance or object, it makes one to a named variable and, with a third argument, to an
// element of that variable. Paths that return early leave the result as the caller set it.
void F_RefCreate(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 1) return;
  if (IsDebugRef(args)) {
    const int32_t base = RefIndexOf(args);
    // A second argument that is not a reference is a fixed element number; without one,
    // kDebugRefNoIndex stands for the whole value. A second debug reference supplies the element
    // through its own index.
    if (argc < 2 || RValue_GetKind(args + 1) != VALUE_REF) {
      ResultRef(r, DebugRef_CreateElement(base, argc >= 2 ? ArgGetInt32(args, 1) : kDebugRefNoIndex));
      return;
    }
    if (!IsDebugRef(args + 1)) {
      ReportRuntimeError("argument 1 invalid handle, expecting dbgref got %s", RefTypeName(uint32_t(args[1].m_bits >> 32)));
      return;
    }
    ResultRef(r, DebugRef_CreateElementByRef(base, RefIndexOf(args + 1)));
    return;
  }
  if (RValue_GetKind(args) == VALUE_REF) {
    const uint32_t type = uint32_t(args[0].m_bits >> 32);
    if (type != kRefObject && type != kRefInstance)
      ReportRuntimeError("argument 0 invalid handle, expecting dbgref got %s", RefTypeName(type));
  }
  if (argc < 2) return;
  ZQObjectBase* target = TargetOf(args, self, other);
  int32_t id;
  std::string label;
  // The variable may be given by name or by id. The label is needed either way, so an id is turned
  // back into its name, or an empty label when it has none.
  if (RValue_GetKind(args + 1) == VALUE_STRING) {
    label = ArgGetString(args, 1);
    id = Code_Variable_FindAlloc(label.c_str());
  } else {
    id = ArgGetInt32(args, 1);
    const char* name = Code_Variable_GetName(id);
    label = name ? name : "";
  }
  if (argc == 2) {
    if (!target) {
      ReportRuntimeError("Unable to create a ref");
      return;
    }
    ResultRef(r, DebugRef_Create(label.c_str(), target, id, kDebugRefNoIndex));
    return;
  }
  // The third argument picks the element: a debug reference is passed on by its index, anything
  // else is read as a number.
  if (IsDebugRef(args + 2))
    ResultRef(r, DebugRef_CreateWithIndexRef(label.c_str(), target, id, RefIndexOf(args + 2)));
  else
    ResultRef(r, DebugRef_Create(label.c_str(), target, id, ArgGetInt32(args, 2)));
}

// Releases what the result held before overwriting it. The VALUE_PTR kind matters to scripts'
// later calls: dbg_view_delete and dbg_section_delete act only on values that carry it.
void SetPointer(RValue& r, void* p) {
  RValue_Destroy(&r);
  r.m_ptr = p;
  r.m_flags = 0;
  r.m_kind = VALUE_PTR;
}

void F_DbgView(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  const char* name = ArgGetString(args, 0);
  const bool visible = ArgGetBool(args, 1);
  // Position and size are optional one by one from the left, so giving a height means giving x, y
  // and width too.
  const int32_t x = argc > 2 ? ArgGetInt32(args, 2) : -1, y = argc > 3 ? ArgGetInt32(args, 3) : -1;
  const int32_t w = argc > 4 ? ArgGetInt32(args, 4) : 500, h = argc > 5 ? ArgGetInt32(args, 5) : 400;
  SetPointer(r, DebugOverlay_AddView(name, visible, x, y, w, h));
}

void F_DbgSection(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  SetPointer(r, DebugOverlay_AddSection(ArgGetString(args, 0)));
}

void F_DbgViewDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (RValue_GetKind(args) == VALUE_PTR) DebugOverlay_DeleteView(static_cast<DBGView*>(args[0].m_ptr));
}

void F_DbgSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (RValue_GetKind(args) == VALUE_PTR) DebugOverlay_DeleteSection(static_cast<DBGSection*>(args[0].m_ptr));
}

void F_DbgSameLine(RValue&, CInstance*, CInstance*, int, RValue*) { DebugOverlay_AddSameLine(); }

// Accepts a debug reference, used as it is, or a script function, which first has to be stored
// somewhere a reference can point. Any other struct is reported as an error, and remaining kinds
// add no button and no message.
void F_DbgButton(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  const char* label = ArgGetString(args, 0);
  const int32_t w = argc > 2 ? ArgGetInt32(args, 2) : 150, h = argc > 3 ? ArgGetInt32(args, 3) : 25;
  int32_t ref = -1;
  if (IsDebugRef(args + 1)) {
    ref = DebugRefArg(args, 1);
  } else if (RValue_IsScriptFunction(args + 1)) {
    // The callback lives in a global of its own that the button's reference names.
    char name[32];
    // The longest result, with an 11-character number, is 21 characters plus the terminator, so 32
    // bytes are enough. The first two functions land in @@DbgRef0@@ and @@DbgRef1@@.
    std::snprintf(name, sizeof name, "@@DbgRef%d@@", g_buttonCounter++);
    const int32_t id = Code_Variable_FindAlloc(name);
    // The global belongs to g_pGlobal and is filled before the reference to it is made, so the
    // reference names a variable that already holds the function.
    SetInstanceVariable(g_pGlobal, id, kDebugRefNoIndex, args + 1);
    ref = DebugRef_Create(name, g_pGlobal, id, kDebugRefNoIndex);
  } else if (RValue_GetKind(args + 1) == VALUE_OBJECT) {
    ReportRuntimeError("argument 1 needs to be function");
    return;
  } else {
    return;
  }
  DebugOverlay_AddButton(label, ref, w, h);
}

using RefAdder = void (*)(const char* label, int32_t ref);
// The adder is a template argument, not a run-time one, so each use becomes a separate plain
// function that Function_Add can store. It fits controls that need just a label and one reference.
template <RefAdder Add>
void F_RefControl(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  Add(OptionalLabel(argc, args, 1), DebugRefArg(args, 0));
}

// The label comes fourth, so a script that wants one must also give both bounds, as in
// dbg_slider(ref, 0, 10, "speed").
void F_DbgSlider(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  const double lo = argc > 1 ? ArgGetReal(args, 1) : 2.2250738585072014e-308;
  const double hi = argc > 2 ? ArgGetReal(args, 2) : 1.7976931348623157e308;
  DebugOverlay_AddSlider(OptionalLabel(argc, args, 3), DebugRefArg(args, 0), lo, hi);
}

void F_DbgSliderInt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  // Without bounds the whole 32-bit range.
  const int32_t lo = argc > 1 ? ArgGetInt32(args, 1) : INT32_MIN / 2;
  // The halved defaults are -1073741824 and 1073741823, the widest bounds Dear ImGui's 32-bit
  // integer sliders accept.
  const int32_t hi = argc > 2 ? ArgGetInt32(args, 2) : INT32_MAX / 2;
  DebugOverlay_AddSliderInt(OptionalLabel(argc, args, 3), DebugRefArg(args, 0), lo, hi);
}

// Choices come either as one text, such as "a,b:5,c", or as an array of values with an optional
// array of names. The label follows the last of these, at argument 2 or, when a names array is
// present, at 3.
void F_DbgDropDown(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  const int32_t ref = DebugRefArg(args, 0);
  if (RValue_GetKind(args + 1) != VALUE_ARRAY) {
    const int labelAt = argc > 2 && RValue_GetKind(args + 2) == VALUE_ARRAY ? 3 : 2;
    DebugOverlay_AddDropDown(OptionalLabel(argc, args, labelAt), ref, ArgGetString(args, 1));
    return;
  }
  const RefArray* valuesArray = args[1].m_pArray;
  const RefArray* namesArray = argc > 2 && RValue_GetKind(args + 2) == VALUE_ARRAY ? args[2].m_pArray : nullptr;
  // Kept apart from namesArray because the argument can be an array whose pointer is null; the
  // label position still shifts, and all names are then empty.
  const bool named = argc > 2 && RValue_GetKind(args + 2) == VALUE_ARRAY;
  const int32_t count = valuesArray ? valuesArray->Length() : 0;
  // One name per value, empty until filled. Values 10, 20, 30 with names "a", "b" give "a", "b"
  // and an empty third name; surplus names are ignored.
  std::vector<std::string> names(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Names from the names array (empty past its end), else the values' own texts.
    const RValue* source = named ? (namesArray && i < namesArray->Length() ? &namesArray->m_pElements[i] : nullptr)
                                 : &valuesArray->m_pElements[i];
    if (!source) continue;
    CTextForm t;
    t.Append(source);
    names[size_t(i)] = t.Text() ? t.Text() : "";
  }
  // The pointers are collected only once every name is in place, because changing a string can
  // move its characters. They point into names, which must outlive the call below.
  std::vector<const char*> texts;
  for (const std::string& n : names) texts.push_back(n.c_str());
  DebugOverlay_AddDropDownValues(OptionalLabel(argc, args, named ? 3 : 2), ref, count, texts.data(),
                                 count ? valuesArray->m_pElements : nullptr);
}

// A debug reference is handed over as a reference, with no text of its own. Anything else is
// turned into text now and passed with -1 for no reference; an empty text adds no control.
void F_DbgText(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (IsDebugRef(args)) {
    DebugOverlay_AddText(nullptr, DebugRefArg(args, 0));
    return;
  }
  CTextForm t;
  t.Append(args);
  if (t.Text() && *t.Text()) DebugOverlay_AddText(t.Text(), -1);
}

// Both the first and second arguments must be debug references; the label is the optional third.
void F_DbgSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  DebugOverlay_AddSprite(OptionalLabel(argc, args, 2), DebugRefArg(args, 0), DebugRefArg(args, 1));
}

}  // namespace

// A count of -1 goes with functions that take optional arguments. Those with a fixed count read
// their arguments without looking at argc, so the count given here must match what they read. Both
// spellings of colour share one handler.
void Builtins_Register_Debug() {
  Function_Add("ref_create", F_RefCreate, -1);
  Function_Add("dbg_view", F_DbgView, -1);
  Function_Add("dbg_section", F_DbgSection, 1);
  Function_Add("dbg_view_delete", F_DbgViewDelete, 1);
  Function_Add("dbg_section_delete", F_DbgSectionDelete, 1);
  Function_Add("dbg_same_line", F_DbgSameLine, 0);
  Function_Add("dbg_button", F_DbgButton, -1);
  Function_Add("dbg_checkbox", F_RefControl<DebugOverlay_AddCheckBox>, -1);
  Function_Add("dbg_colour", F_RefControl<DebugOverlay_AddColour>, -1);
  Function_Add("dbg_color", F_RefControl<DebugOverlay_AddColour>, -1);
  Function_Add("dbg_watch", F_RefControl<DebugOverlay_AddWatch>, -1);
  Function_Add("dbg_text_input", F_RefControl<DebugOverlay_AddTextInput>, -1);
  Function_Add("dbg_slider", F_DbgSlider, -1);
  Function_Add("dbg_slider_int", F_DbgSliderInt, -1);
  Function_Add("dbg_drop_down", F_DbgDropDown, -1);
  Function_Add("dbg_text", F_DbgText, 1);
  Function_Add("dbg_sprite", F_DbgSprite, -1);
}
