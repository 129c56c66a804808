#include "game/support/JsonEntries.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/values/RefString.h"
#include "script/ScriptException.h"

namespace kfl {

namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(std::string_view t, size_t i) {
  while (i < t.size() && Space(t[i])) ++i;
  return i;
}

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && Space(t.back())) t.remove_suffix(1);
  return t;
}

// Past the string that opens at i, its closing quote included; the text's end when it is cut.
size_t StringEnd(std::string_view t, size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return t.size();
}

// The end of the value that starts at i: a ',' at its own depth, or the bracket that closes what
// holds it. Only the structure is followed; json_parse judges the value.
size_t ValueEnd(std::string_view t, size_t i) {
  int depth = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      i = StringEnd(t, i);
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
    ++i;
  }
  return i;
}

// json_parse of one piece into *out; a piece it refuses is kept there as its text.
bool Parse(FrameBase& f, std::string_view piece, Value* out) {
  RValue_SetStringBytes(out->raw(), piece.data(), piece.size());
  Try t;
  try {
    *out = f.builtin("json_parse"_b, *out);
    return true;
  } catch (const ZQKFLException& ex) {
    t.caught(ex);
  }
  return false;
}

// The member's or element's piece of t from i to end, parsed as the one element of an array so
// that it reads as it would inside the whole (null among them, which json_parse refuses on its
// own). A piece that runs to the text's end was cut there, and is not read.
Value Parsed(FrameBase& f, std::string_view t, size_t i, size_t end) {
  const std::string_view piece = Trimmed(t.substr(i, end - i));
  Value v;
  if (end < t.size()) {
    std::string element;
    element.reserve(piece.size() + 2);
    element.append("[").append(piece).append("]");
    if (Parse(f, element, &v) && kfl::eq(f.builtin("array_length"_b, v), 1.0)) return kfl::at(v, 0);
  }
  RValue_SetStringBytes(v.raw(), piece.data(), piece.size());
  return v;
}

// The member of that name whose value starts at *i, into the object; *i ends past the value.
void ReadMember(FrameBase& f, std::string_view t, size_t* at, Ref object, const std::string& name, int32_t most) {
  size_t i = *at;
  Value member;
  if (i < t.size() && t[i] == '[') {
    member = f.array();
    int32_t count = 0;
    for (++i;;) {
      i = SkipSpace(t, i);
      if (i >= t.size() || t[i] == ']') break;
      const size_t end = ValueEnd(t, i);
      if (count++ < most) f.builtin("array_push"_b, member, Parsed(f, t, i, end));
      i = end;
      if (i >= t.size() || t[i] != ',') break;
      ++i;
    }
    if (i < t.size() && t[i] == ']') ++i;
  } else {
    const size_t end = ValueEnd(t, i);
    member = Parsed(f, t, i, end);
    i = end;
  }
  Value key;
  RValue_SetStringBytes(key.raw(), name.data(), name.size());
  f.builtin("variable_struct_set"_b, object, key, member);
  *at = i;
}

}  // namespace

Value json_parse_entries(FrameBase& f, Ref text, std::initializer_list<const char*> names, int32_t most) {
  const RValue* v = text.raw();
  if (RValue_GetKind(v) != VALUE_STRING || !v->m_pString) return undefined();
  const std::string_view t(v->m_pString->Text(), static_cast<size_t>(v->m_pString->Length()));
  size_t i = SkipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') return undefined();
  Value object = f.builtin("json_parse"_b, "{}"_s);  // a struct as json_parse makes them
  i = SkipSpace(t, i + 1);
  while (i < t.size() && t[i] == '"') {
    const size_t keyEnd = StringEnd(t, i);
    const std::string_view token = t.substr(i, keyEnd - i);
    // A name without escapes is its own text; only one with them needs json_parse.
    const bool escaped = token.find('\\') != std::string_view::npos;
    Value key;
    const bool named = escaped ? Parse(f, token, &key) && RValue_GetKind(key.raw()) == VALUE_STRING
                               : token.size() >= 2 && token.back() == '"';
    const std::string name = !named ? std::string()
                             : escaped ? std::string(key.raw()->m_pString->Text())
                                       : std::string(token.substr(1, token.size() - 2));
    i = SkipSpace(t, keyEnd);
    if (!named || i >= t.size() || t[i] != ':') break;
    i = SkipSpace(t, i + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      i = ValueEnd(t, i);  // a member not asked for is passed over, never parsed
    } else {
      ReadMember(f, t, &i, object, name, most);
    }
    i = SkipSpace(t, i);
    if (i >= t.size() || t[i] != ',') break;
    i = SkipSpace(t, i + 1);
  }
  return object;
}

}  // namespace kfl
