// The JSON built-ins: the struct family (json_parse, json_stringify) and the
// data-structure family (json_decode, json_encode).
#include <json-c/json.h>

#include <memory>

#include "library/LibraryBuiltins.h"
#include "library/ds/DS_Registry.h"
#include "library/json/Json.h"
#include "library/json/JsonPtr.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

void SetMapRef(RValue& r, int32_t index) { RValue_ResultRef(r, kDsRefMap, index); }

void F_JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Destroy(&result);
  RValue_SetUndefined(&result);
  if (argc < 1 || RValue_GetKind(&args[0]) != VALUE_STRING) {
    ReportRuntimeError("json_parse : expects a string argument");
    return;
  }
  // A string value without storage passes null on, which gives undefined and no error. The text
  // null does report an error, because Json_ParseToRValue returns false for it.
  const char* text = args[0].m_pString ? args[0].m_pString->m_text : nullptr;
  if (!Json_ParseToRValue(&result, text)) ReportRuntimeError("JSON parse error");
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Destroy(&result);
  RValue_SetUndefined(&result);
  if (argc < 1) {
    ReportRuntimeError("json_stringify expects a parameter");
    return;
  }
  const bool pretty = argc > 1 && ArgGetBool(args, 1);
  JsonPtr json(Json_FromRValue(&args[0]));
  // The text lives in json, so json has to stay alive until this call has read it.
  RValue_SetString(&result, Json_Text(json.get(), pretty));
}

// Gives a map for whatever string it gets, wrapping what is not an object under the key default: 5
// becomes {"default":5}, and text that does not parse is stored there as a string. An argument
// that is not a string gives the index -1.
void F_JsonDecode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || RValue_GetKind(&args[0]) != VALUE_STRING || !args[0].m_pString || !args[0].m_pString->m_text) {
    SetMapRef(result, -1);
    return;
  }
  const char* text = args[0].m_pString->m_text;
  bool ok = false;
  JsonPtr json(Json_Parse(text, &ok));
  if (!ok) {
    json.reset(json_object_new_object());
    json_object_object_add(json.get(), "default", json_object_new_string(text));
  } else if (!json || json_object_get_type(json.get()) != json_type_object) {
    JsonPtr wrapper(json_object_new_object());
    // The wrapper takes over the parsed value's reference, hence the release. A parsed null
    // arrives here as a null pointer and becomes a null member.
    json_object_object_add(wrapper.get(), "default", json.release());
    json = std::move(wrapper);
  }
  SetMapRef(result, Json_ToDsMap(json.get()));
}

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Destroy(&result);
  RValue_SetUndefined(&result);
  if (argc < 1) {
    RValue_SetString(&result, "");
    return;
  }
  const int32_t map = ArgGetInt32(args, 0);
  const bool pretty = argc > 1 && ArgGetBool(args, 1);
  // Taken before the lookup and kept until the text is written, so another thread using this lock
  // cannot destroy the map in between.
  DsMutexScope ds;
  const CDS_Map* m = DsMap_Get(map);
  if (!m) {
    RValue_SetString(&result, "");
    return;
  }
  JsonPtr json(Json_FromDsMap(m));
  RValue_SetString(&result, Json_Text(json.get(), pretty));
}

}  // namespace

void Builtins_Register_Json() {
  Function_Add("json_parse", F_JsonParse, 1);
  Function_Add("json_stringify", F_JsonStringify, -1);
  Function_Add("json_decode", F_JsonDecode, 1);
  Function_Add("json_encode", F_JsonEncode, -1);
}
