// The JSON helpers every description reader shares: typed reads of values and optional keys,
// each failing with "<file>: <path>: <message>".
#pragma once

#include <json-c/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Description.h"

namespace DataFile {

// Reading comes in two forms: one takes a value and its path and fails on the wrong type, the
// other takes an object and a key and leaves the output alone when the key is absent. The path is
// carried along for error messages. The file name is the sole state, so one reader can serve a
// whole list.
class CJsonReader {
 public:
  using Json = json_object;

  explicit CJsonReader(std::string file) : m_file(std::move(file)) {}

  // Does not return, so callers may end without a return value after it.
  [[noreturn]] void Fail(const std::string& path, const std::string& message) const {
    throw CDescriptionError(m_file + ": " + (path.empty() ? "(top level)" : path) + ": " + message);
  }

  static std::string Join(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
  }
  static std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

  // A key set to null gives nullptr too, so readers treat null like an absent key.
  static Json* Get(Json* o, const char* key) {
    Json* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
  }

  // A key that must be there.
  Json* Required(Json* o, const std::string& path, const char* key) const {
    Json* v = Get(o, key);
    if (!v) Fail(path, std::string("missing key \"") + key + "\"");
    return v;
  }

  // An object holding only `keys`; an unknown key is named in the path.
  void Object(Json* v, const std::string& path, std::initializer_list<const char*> keys) const {
    CheckKeys(v, path, keys, false);
  }
  // The same, with the unknown key named in the message instead.
  void ObjectNamingKey(Json* v, const std::string& path, std::initializer_list<const char*> keys) const {
    CheckKeys(v, path, keys, true);
  }

  size_t Array(Json* v, const std::string& path) const {
    if (!json_object_is_type(v, json_type_array)) Fail(path, "expected an array");
    return json_object_array_length(v);
  }

  int64_t Integer(Json* v, const std::string& path, int64_t lo, int64_t hi) const {
    // 3.0 is a double to json-c and is refused although it is whole.
    if (!json_object_is_type(v, json_type_int)) Fail(path, "expected an integer");
    const int64_t n = json_object_get_int64(v);
    if (n < lo || n > hi) Fail(path, "number out of range");
    return n;
  }
  double Number(Json* v, const std::string& path) const {
    if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double))
      Fail(path, "expected a number");
    return json_object_get_double(v);
  }
  bool Bool(Json* v, const std::string& path) const {
    if (!json_object_is_type(v, json_type_boolean)) Fail(path, "expected true or false");
    return json_object_get_boolean(v) != 0;
  }
  // A string that may not hold a NUL.
  std::string String(Json* v, const std::string& path) const {
    std::string s = Text(v, path);
    if (s.find('\0') != std::string::npos) Fail(path, "a string cannot hold a NUL character");
    return s;
  }
  // A string taken whole, NULs and all.
  std::string Text(Json* v, const std::string& path) const {
    if (!json_object_is_type(v, json_type_string)) Fail(path, "expected a string");
    // The length is passed explicitly because a string built from the pointer alone would stop at
    // the first NUL.
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
  }

  // Optional keys: `out` keeps its value when `key` is absent.
  template <typename T>
  void Int(Json* o, const std::string& path, const char* key, T& out) const {
    // The field's own type sets the range: an int32_t field takes -2147483648 to 2147483647, and
    // anything beyond fails instead of wrapping.
    if (Json* v = Get(o, key))
      out = T(Integer(v, Join(path, key), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  }
  void Bool(Json* o, const std::string& path, const char* key, bool& out) const {
    if (Json* v = Get(o, key)) out = Bool(v, Join(path, key));
  }
  void Float(Json* o, const std::string& path, const char* key, float& out) const {
    if (Json* v = Get(o, key)) out = float(Number(v, Join(path, key)));
  }
  void String(Json* o, const std::string& path, const char* key, std::string& out) const {
    if (Json* v = Get(o, key)) out = String(v, Join(path, key));
  }
  void Text(Json* o, const std::string& path, const char* key, std::string& out) const {
    if (Json* v = Get(o, key)) out = Text(v, Join(path, key));
  }

  // A colour word: a number or its text ("0xFF0000FF").
  void Colour(Json* o, const std::string& path, const char* key, uint32_t& out) const {
    Json* v = Get(o, key);
    if (!v) return;
    const std::string p = Join(path, key);
    if (json_object_is_type(v, json_type_string)) {
      const char* text = json_object_get_string(v);
      char* end = nullptr;
      // Base 0 lets the prefix choose: 0xFF is 255, 255 is decimal and 010 is octal 8.
      const unsigned long long n = std::strtoull(text, &end, 0);
      // Empty text and leftover characters are refused, so "red" and "#FF0000FF" fail. Too large a
      // number makes strtoull return its maximum, which the last test catches.
      if (!*text || *end || n > 0xFFFFFFFFull) Fail(p, "expected a colour");
      out = uint32_t(n);
      return;
    }
    const double d = Number(v, p);
    // Written as a negation so that NaN fails too. A fraction within the range is cut off: 255.9
    // becomes 255.
    if (!(d >= 0 && d <= 4294967295.0)) Fail(p, "out of range");
    out = uint32_t(int64_t(d));
  }

  // Calls `fn(element, path)` for each entry of the array under `key`.
  template <typename F>
  void Each(Json* o, const std::string& path, const char* key, F&& fn) const {
    // An absent key and an empty list both mean no calls. A null element reaches fn as nullptr,
    // which the readers that begin with a key check refuse as not being an object.
    Json* list = Get(o, key);
    if (!list) return;
    const std::string p = Join(path, key);
    const size_t n = Array(list, p);
    for (size_t i = 0; i < n; ++i) fn(json_object_array_get_idx(list, i), At(p, i));
  }
  // An array of `T` at `key`, each element read by `element`.
  template <typename T, typename F>
  void List(Json* o, const std::string& path, const char* key, std::vector<T>& out, F&& element) const {
    // Appends, so entries already in out stay in front.
    Each(o, path, key, [&](Json* e, const std::string& p) { out.push_back(element(e, p)); });
  }
  void IntList(Json* o, const std::string& path, const char* key, std::vector<int32_t>& out) const {
    List(o, path, key, out, [&](Json* e, const std::string& p) { return int32_t(Integer(e, p, INT32_MIN, INT32_MAX)); });
  }

  // `name` taken relative to the description's own folder.
  std::string Beside(const std::string& name) const {
    const size_t slash = m_file.find_last_of('/');
    // With data/game.json, a.ttf becomes data/a.ttf. An empty or absolute name comes back
    // unchanged, and so does any name when the file has no folder part.
    return name.empty() || name[0] == '/' || slash == std::string::npos ? name : m_file.substr(0, slash + 1) + name;
  }

 protected:
  std::string m_file;

 private:
  // Stops at the first key that is not listed. inMessage picks the form: for depht in layers[0] it
  // gives layers[0]: unknown key "depht", otherwise layers[0].depht: unknown key. Null is refused
  // as not being an object.
  void CheckKeys(Json* v, const std::string& path, std::initializer_list<const char*> keys, bool inMessage) const {
    if (!json_object_is_type(v, json_type_object)) Fail(path, "expected an object");
    json_object_object_foreach(v, key, value) {
      (void)value;
      bool known = false;
      for (const char* k : keys) known = known || std::strcmp(k, key) == 0;
      if (known) continue;
      if (inMessage) Fail(path, std::string("unknown key \"") + key + "\"");
      Fail(Join(path, key), "unknown key");
    }
  }
};

}  // namespace DataFile
