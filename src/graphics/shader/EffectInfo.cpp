// Effect infos: JSON descriptions of filters and scripted effects, the table keyed by effect
// name, the "<name>_info" globals and the defaults made from names.
#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "graphics/GraphicsLog.h"
#include "graphics/shader/Effects.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefString.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace {

// Builds descriptions of effects and keeps them in one table that owns them and is created on
// first use. EffectInfo_Parse turns JSON text into an info, using the small readers above it,
// which replace missing or mistyped fields with empty or zero values. Infos enter the table from a
// binary chunk through FEDS_Load, or on demand through Effects_GetInfo, which tries the table,
// then a script global, then defaults made from the name. Returned pointers are borrowed and last
// until their entry is replaced or the table is cleared.
std::unordered_map<std::string, std::unique_ptr<EffectInfo>>& Table() {
  static std::unordered_map<std::string, std::unique_ptr<EffectInfo>> table;
  return table;
}

// Releases the parsed JSON on every path out.
struct JsonHolder {
  json_object* json;
  ~JsonHolder() {
    // This drops the one reference to the root. Objects fetched from inside it are borrowed, so
    // they are not released separately and must not outlive the holder.
    if (json) json_object_put(json);
  }
};

// A missing key, a JSON null or a value that is not a string gives an empty string; a number is
// not converted to text.
std::string Text(json_object* object, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(object, key, &v) || !v) return {};
  if (json_object_is_type(v, json_type_string)) return json_object_get_string(v);
  return {};
}

int32_t Integer(json_object* object, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(object, key, &v) || !v) return 0;
  if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double) &&
      !json_object_is_type(v, json_type_boolean))
    return 0;
  const double d = json_object_get_double(v);
  // Casting a double outside the int32 range is undefined, so the range is checked first. 3.9
  // becomes 3 and 3000000000 becomes 0; the negated form also turns NaN into 0, since NaN fails
  // both comparisons.
  if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
  return int32_t(d);
}

int32_t TypeOf(const std::string& word) {
  if (word == "float") return kEffectParamFloat;
  if (word == "int") return kEffectParamInt;
  if (word == "bool") return kEffectParamBool;
  if (word == "sampler") return kEffectParamSampler;
  // An unknown or missing type lands here; Size and Convert skip it, so such a parameter is kept
  // but gets no values.
  return kEffectParamOther;
}

// One value converted by the parameter's type into slot i; `numbersOnly` keeps bools and
// samplers at zero (minimum and maximum).
void Convert(EffectValues* out, size_t i, int32_t type, json_object* v, bool numbersOnly) {
  switch (type) {
    // The trip through float rounds to single precision, so 0.1 is stored as about 0.100000001.
    case kEffectParamFloat: out->numbers[i] = double(float(json_object_get_double(v))); break;
    case kEffectParamInt: {
      const double d = json_object_get_double(v);
      out->numbers[i] = (d > -2147483648.0 && d < 2147483648.0) ? double(int32_t(d)) : 0;
      break;
    }
    case kEffectParamBool:
      if (!numbersOnly) out->numbers[i] = json_object_get_boolean(v) ? 1 : 0;
      break;
    case kEffectParamSampler:
      // An entry that is not a string leaves the slot's text empty.
      if (!numbersOnly && json_object_is_type(v, json_type_string)) out->texts[i] = json_object_get_string(v);
      break;
    default: break;
  }
}

// Allocates just the list that the type uses, filled with zeros or empty strings, so slots the
// JSON does not supply have a defined value. It must run before Convert, which writes by index.
void Size(EffectValues* out, int32_t type, size_t n) {
  if (type == kEffectParamSampler)
    out->texts.assign(n, std::string());
  else if (type != kEffectParamOther)
    out->numbers.assign(n, 0.0);
}

// "defaults"/"default", "min", "max": an array fills up to n values; a lone value counts only
// for a single-valued parameter.
void ReadValues(EffectValues* out, const EffectParam& p, json_object* object, const char* first, const char* second,
                bool numbersOnly) {
  const int32_t count = p.Count();
  json_object* a = nullptr;
  json_object* v = nullptr;
  if (json_object_object_get_ex(object, first, &v) && json_object_is_type(v, json_type_array))
    a = v;
  else if (second && json_object_object_get_ex(object, second, &v) && json_object_is_type(v, json_type_array))
    a = v;
  if (a) {
    if (count <= 0) return;
    const size_t n = size_t(count);
    Size(out, p.type, n);
    const size_t length = json_object_array_length(a);
    // Stops at the shorter of the two lengths: with n = 4, [1, 2] gives 1, 2, 0, 0, and extra
    // values are dropped. A JSON null comes back as a null pointer and leaves its slot at zero.
    for (size_t i = 0; i < n && i < length; ++i)
      if (json_object* e = json_object_array_get_idx(a, i)) Convert(out, i, p.type, e, numbersOnly);
    return;
  }
  // A lone number for a vector or an array is ignored, not spread over the slots.
  if (p.elements != 1 || p.arraySize != 0) return;
  // The single form looks for the singular key first.
  const char* single = second ? second : first;
  json_object* s = nullptr;
  if (!json_object_object_get_ex(object, single, &s) || !s) {
    // For defaults this means "default" first and then "defaults"; min and max have no second key,
    // so they give up at once.
    if (!second || !json_object_object_get_ex(object, first, &s) || !s) return;
  }
  Size(out, p.type, 1);
  Convert(out, 0, p.type, s, numbersOnly);
}

void ReadOptions(EffectParam* p, json_object* object) {
  if (p->type != kEffectParamSampler) return;
  const std::string options = Text(object, "options");
  size_t start = 0;
  // The bound includes the length so that the last word is handled: for "repeat|filter" start goes
  // 0, 7, 14, and 14 is past the length of 13. Unknown words are skipped.
  while (start <= options.size()) {
    size_t bar = options.find('|', start);
    if (bar == std::string::npos) bar = options.size();
    const std::string word = options.substr(start, bar - start);
    if (word == "repeat") p->repeat = true;
    if (word == "filter") p->filter = true;
    start = bar + 1;
  }
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The string value of the global "<name>_info", when there is one.
bool InfoGlobal(const std::string& variable, std::string* text) {
  if (!g_pGlobal) return false;
  const int32_t id = Code_Variable_Find(variable.c_str());
  RValue value;
  RValue_SetUnset(&value);
  bool found = false;
  if (id >= 0) {
    found = GetInstanceVariable(g_pGlobal, id, kNoArrayIndex, &value, false, false);
  }
  if (!found || RValue_GetKind(&value) != VALUE_STRING) {
    // A value that was found but is no string still has to be released before the second lookup.
    if (found) RValue_Destroy(&value);
    // The second lookup goes to the instance's slot by name. The slot still belongs to the
    // instance, so it is not destroyed here.
    const RValue* slot = g_pGlobal->FindSlotByName(variable.c_str());
    if (!slot || RValue_GetKind(slot) != VALUE_STRING) return false;
    *text = slot->m_pString ? slot->m_pString->Text() : "";
    return true;
  }
  *text = value.m_pString ? value.m_pString->Text() : "";
  // The text has been copied by now, so releasing the value cannot affect it.
  RValue_Destroy(&value);
  return true;
}

}  // namespace

// Expects a newly made info: parameters are appended, and a parse failure or a root that is not an
// object leaves the info as it was passed in.
void EffectInfo_Parse(EffectInfo* info, const char* text) {
  json_tokener_error failure = json_tokener_success;
  JsonHolder root{json_tokener_parse_verbose(text ? text : "", &failure)};
  if (failure != json_tokener_success) {
    ReportRuntimeError("JSON parse error");
    return;
  }
  if (!root.json || !json_object_is_type(root.json, json_type_object)) return;
  info->name = Text(root.json, "name");
  info->displayName = Text(root.json, "displayname");
  const std::string type = Text(root.json, "type");
  info->kind = type == "filter" ? kEffectKindFilter : type == "effect" ? kEffectKindScripted : kEffectKindNone;
  // A scripted effect targets its own name. Other kinds, an unrecognised type included, get a
  // suffix: "blur" becomes "blur_shader".
  info->target = info->kind == kEffectKindScripted ? info->name : info->name + "_shader";
  json_object* params = nullptr;
  if (!json_object_object_get_ex(root.json, "parameters", &params) || !json_object_is_type(params, json_type_array))
    return;
  const size_t count = json_object_array_length(params);
  info->params.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    json_object* e = json_object_array_get_idx(params, i);
    if (!e || !json_object_is_type(e, json_type_object)) {
      Graphics_Log("Malformed parameter in filter/effect %s\n", info->name.c_str());
      // The bad entry is skipped, so params can be shorter than the JSON array and its indexes
      // need not match.
      continue;
    }
    EffectParam p;
    p.name = Text(e, "name");
    p.displayName = Text(e, "displayname");
    p.type = TypeOf(Text(e, "type"));
    p.elements = Integer(e, "elements");
    p.arraySize = Integer(e, "arraysize");
    // Type, elements and arraySize must be set before this point, because ReadValues chooses sizes
    // and conversions from them.
    ReadValues(&p.defaults, p, e, "defaults", "default", false);
    ReadValues(&p.minimum, p, e, "min", nullptr, true);
    ReadValues(&p.maximum, p, e, "max", nullptr, true);
    ReadOptions(&p, e);
    info->params.push_back(std::move(p));
  }
}

// Takes ownership of info. Inserting under an existing name deletes the earlier info, so pointers
// to that one become invalid. The key is the name passed in, which may differ from info->name.
void Effects_InsertInfo(const char* name, EffectInfo* info) { Table()[name ? name : ""].reset(info); }

EffectInfo* Effects_FindInfo(const char* name) {
  auto it = Table().find(name ? name : "");
  return it == Table().end() ? nullptr : it->second.get();
}

void Effects_ClearInfos() { Table().clear(); }

EffectInfo* Effects_GetInfo(const char* name) {
  if (!name) name = "";
  if (EffectInfo* found = Effects_FindInfo(name)) return found;
  auto info = std::make_unique<EffectInfo>();
  std::string text;
  // The global's text is used when there is one; otherwise the name's prefix decides between
  // filter and scripted effect.
  if (InfoGlobal(std::string(name) + "_info", &text)) {
    Graphics_Log("Info string found for filter/effect \"%s\":\n%s\n", name, text.c_str());
    EffectInfo_Parse(info.get(), text.c_str());
  } else {
    info->name = info->displayName = name;
    if (!StartsWith(name, "effect_") && !StartsWith(name, "_effect_")) {
      info->kind = kEffectKindFilter;
      info->target = std::string(name) + "_shader";
    } else {
      info->kind = kEffectKindScripted;
      info->target = name;
    }
  }
  EffectInfo* raw = info.release();
  // The table takes ownership here, even of an info whose text did not parse, so the next request
  // finds this entry and does not build another.
  Effects_InsertInfo(name, raw);
  return raw;
}

bool FEDS_Load(const uint8_t* image, size_t imageSize, size_t begin, size_t end, std::string* error) {
  auto fail = [error](const char* what) {
    if (error) *error = what;
    return false;
  };
  auto word = [image](size_t at) {
    uint32_t v;
    // Copying the bytes avoids an unaligned read, as offsets need not be multiples of 4.
    std::memcpy(&v, image + at, 4);
    return v;
  };
  // A text at a file offset: its NUL must lie inside the image.
  auto text = [image, imageSize](uint32_t at) -> const char* {
    if (at == 0 || at >= imageSize) return nullptr;
    if (!std::memchr(image + at, 0, imageSize - at)) return nullptr;
    return reinterpret_cast<const char*>(image + at);
  };
  if (end > imageSize || begin > end) return fail("FEDS chunk outside the file");
  // An empty chunk is valid and loads nothing; 1 to 7 bytes cannot hold the two leading words.
  if (end - begin < 8) return end == begin ? true : fail("FEDS chunk too short");
  const uint32_t count = word(begin + 4);
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass.
  if (uint64_t(count) * 4 > end - begin - 8) return fail("FEDS entry table leaves the chunk");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = word(begin + 8 + 4 * size_t(i));
    // Entry offsets count from the start of the file, not of the chunk. Testing entry > end first
    // keeps the unsigned subtraction from wrapping.
    if (entry < begin || entry > end || end - entry < 8) return fail("FEDS entry outside the chunk");
    const char* name = text(word(entry));
    const char* json = text(word(entry + 4));
    if (!name || !json) return fail("FEDS entry text outside the file");
    auto* info = new EffectInfo();
    EffectInfo_Parse(info, json);
    // Entries are stored as they are read, so those before a bad one stay in the table when the
    // load fails.
    Effects_InsertInfo(name, info);
  }
  return true;
}
