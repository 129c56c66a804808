#pragma once
// Conversion between script values and JSON over json-c: the struct family (objects are
// structs, arrays are arrays) and the data-structure family (objects are ds_maps, arrays
// ds_lists, through the nested-structure marks). Values JSON cannot carry (int64 beyond
// what a double holds, NaN, infinities) travel as marker strings.
#include <cstdint>

struct RValue;
struct json_object;
class CDS_Map;
class ZQObjectBase;

// Nesting deeper than this is refused when parsing and written as null when converting.
constexpr int kJsonMaxDepth = 512;

// A new json-c object (null: the absent object, written as null). Caller puts it.
json_object* Json_FromRValue(const RValue* value);
// An object of the struct's JSON members (prototype chain included, methods left out).
json_object* Struct_ToJsonObject(ZQObjectBase* object);
// *out (a valid value) is released and receives the converted value.
void Json_ToRValue(json_object* json, RValue* out);
// Undefined and true for a null text; false (out undefined) when the text does not parse.
bool Json_ParseToRValue(RValue* out, const char* text);
// The parsed document (caller puts it) or null when the text does not parse. *ok tells a
// parsed null apart from a failure.
json_object* Json_Parse(const char* text, bool* ok);
// Text of a json-c object (null: "null"), plain or pretty; valid until the object is put.
const char* Json_Text(json_object* json, bool pretty);

json_object* Json_FromDsMap(const CDS_Map* map);
// Under "DsMutex": for a valid map, replaces *textSlot (MemFree'd) with the map's plain
// JSON text (MemAlloc'd). False for an invalid map (slot untouched).
bool Json_EncodeDsMapText(int32_t map, char** textSlot);
// -1 when the text does not parse (or is not an object); a negative map makes a new map
// and returns its index; otherwise the entries are added to that map and -1 returned.
int32_t Json_DecodeIntoDsMap(const char* text, int32_t map);
// New structures from json-c objects, under "DsMutex"; their indices.
int32_t Json_ToDsMap(json_object* json);
int32_t Json_ToDsList(json_object* json, const char* key);
