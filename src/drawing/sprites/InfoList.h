#pragma once
// The lists of the description structs that sprite_get_info builds: an array filled element
// by element, which stays the number 0 while it has none.
#include <cstdint>
#include <string>

#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptCall.h"

// Member flags of the description structs' members.
constexpr uint32_t kInfoMemberFlags = 7;

class InfoList {
 public:
  InfoList() { RValue_SetReal(&value_, 0); }
  ~InfoList() { RValue_Destroy(&value_); }
  InfoList(const InfoList&) = delete;
  InfoList& operator=(const InfoList&) = delete;
  void Add(const RValue* v) {
    if ((value_.m_kind & kKindMask) != VALUE_ARRAY) {
      value_.m_pArray = RefArray_Create();
      value_.m_pArray->m_pOwner = g_pCurrentArrayOwner;
      value_.m_flags = 0;
      value_.m_kind = VALUE_ARRAY;
    }
    RefArray_SetElement(&value_, v, nullptr, count_++);
  }
  void AddReal(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    Add(&v);
  }
  void AddString(const std::string& text) {
    RValue v;
    RValue_ConstructString(&v, text.c_str());
    Add(&v);
    RValue_Destroy(&v);
  }
  // A new plain struct appended; the caller fills it.
  ZQObjectBase* AddStruct() {
    RValue v;
    RValue_SetUndefined(&v);
    ZQObjectBase* o = RValue_CreateStruct(&v);
    Struct_InitPlainObject(&v);
    Add(&v);
    RValue_Destroy(&v);
    return o;
  }
  void Store(ZQObjectBase* into, const char* name) { into->AddValue(name, &value_, kInfoMemberFlags); }

 private:
  RValue value_;
  int32_t count_ = 0;
};
