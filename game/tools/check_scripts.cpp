// The rules of the game's compiled code, checked over its sources (scripts/, objects/, rooms/
// under the folder given, and the headers they include from there): every compiled function is
// defined through the KFL_ macros (so it registers itself), begins with its frame, and keeps no
// raw RValue locals; script sources are built in unity batches, so they hold no anonymous
// namespaces. Methods and globals are bound only by the macros (KFL_METHOD, KFL_SCRIPT,
// KFL_CONSTRUCTOR, KFL_FILE), no record name is typed out, and a C++ helper that takes the frame
// names the script functions it serves ("// Serves: ..."). With -builtins (one registered
// built-in name per line), no game function may take a built-in's name. The code reads as the
// scripts: no line marker (calls and operators record their own lines), no asset reference by
// kind number and no typed asset made from a number, members of self through the member proxy
// (however self is named), arguments by name in a function that names them or takes more than
// two (by its signature comment or its reads), a parameter's default through a.default_to, the
// undefined test as kfl::is_undefined, a built-in passed as a value through kfl::builtin_value, a
// compiled script called through f.script (not by its name as a built-in, nor through its global
// outside a file that assigns that global), built-in constants by name where a built-in takes
// one, and no C++-typed local without a comment giving its reason. One line per fault, exit 1.
// With -expect, the faults found must be those the file lists (the self-test over its faults).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The line without its comments (and without its string literals' contents, unless `strings`);
// `inBlock` carries a block comment across lines.
std::string Code(const std::string& line, bool& inBlock, bool strings = false) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (inBlock) {
      if (line.compare(i, 2, "*/") == 0) {
        inBlock = false;
        ++i;
      }
      continue;
    }
    if (line.compare(i, 2, "//") == 0) break;
    if (line.compare(i, 2, "/*") == 0) {
      inBlock = true;
      ++i;
      continue;
    }
    if (line[i] == '"') {  // string literals may hold anything
      const size_t from = i;
      for (++i; i < line.size() && line[i] != '"'; ++i)
        if (line[i] == '\\') ++i;
      out += strings ? line.substr(from, i + 1 - from) : "\"\"";
      continue;
    }
    out += line[i];
  }
  return out;
}

std::set<std::string> ReadLines(const char* path) {
  std::set<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.insert(line);
  return out;
}

bool Has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

struct Rules {
  std::set<std::string> builtins;
  std::set<std::string> scripts;  // the compiled scripts' names (KFL_SCRIPT, KFL_FN(kfl_Script_...))
};

// The statements before which the line marker still stands: each a name (for the message) and
// the pattern of the code after the marker, for a form that cannot record its own line. None.
struct MarkerForm {
  const char* name;
  std::regex statement;
};
const std::vector<MarkerForm>& MarkerForms() {
  static const std::vector<MarkerForm> forms = {};
  return forms;
}

std::string LineMarkerFault() {
  std::string text = "KFL_L: calls, comparisons, conversions and operators record their own line; drop the marker";
  const auto& forms = MarkerForms();
  for (size_t k = 0; k < forms.size(); ++k) text += (k ? ", " : " (it stands only before ") + std::string(forms[k].name);
  return forms.empty() ? text : text + ")";
}

// The opt-out of the positional-argument rule, in the function or in the comments right above it.
constexpr const char* kByPosition = "// arguments by position: ";
// The opt-out of the default rule: an undefined test the script has as a step of its body (after
// another statement, or reading members), on the line or in the comments above its run of tests.
constexpr const char* kBodyStep = "// a step of the body: ";

// The opt-out of the noone rule: a -4 given to a member that means a number, on its line.
constexpr const char* kNotNoone = "// not noone: ";

using Fault = std::function<void(size_t, const std::string&)>;

// The number of fixed parameters the signature comment above a compiled function gives
// (`// check_aabb(minx, miny, ...)`, the first comment line above it that opens a parameter list,
// which may run on over the next comment lines); 0 without one, or for a variadic list.
int SignatureArity(const std::vector<std::string>& raw, size_t open) {
  static const std::regex signature(R"(^//\s*[\w.]+\s*\()");
  size_t top = open;
  while (top > 0 && raw[top - 1].rfind("//", 0) == 0) --top;
  size_t j = top;
  while (j < open && !std::regex_search(raw[j], signature)) ++j;
  if (j == open) return 0;
  std::string list;  // the comment's text from the list's opening parenthesis on
  for (size_t k = j; k < open; ++k) list += (k == j ? raw[k].substr(raw[k].find('(')) : raw[k].substr(2)) + " ";
  int depth = 0, parameters = 0;
  bool any = false, variadic = false, quoted = false;
  for (size_t c = 0; c < list.size(); ++c) {
    const char ch = list[c];
    if (quoted || ch == '"') {
      quoted = ch == '"' ? !quoted : quoted;
      continue;
    }
    if (ch == '(' || ch == '[' || ch == '{') ++depth;
    if (ch == ')' || ch == ']' || ch == '}') --depth;
    if (depth == 0) return variadic ? 0 : parameters + any;
    if (depth == 1 && ch == ',') {
      parameters += any, any = false;
    } else if (ch != ' ' && (depth > 1 || (ch != '(' && ch != ','))) {
      any = true;
      variadic |= list.compare(c, 3, "...") == 0;
    }
  }
  return 0;  // a list that does not close
}

// A compiled function's arguments (the lines [open, close) of its body): a function that names
// them at its top (right after `kfl::Args a(argc, argv);` or `kfl::ArgFrame a(argc, argv, n);`,
// among its defaults: `kfl::Ref x = a[0];`, `kfl::Value &x = a[0], &y = a[1];`) reads none by a
// literal index; one that takes more than two (by its signature comment, or as far as its literal
// reads reach) names them, a computed index (`a[3 + k]`) being a read by position too. Computed
// indices stand in a function that names its arguments or takes two at most.
void CheckArguments(const std::vector<std::string>& lines, const std::vector<std::string>& raw, size_t open,
                    size_t close, const std::string& function, const Fault& fault) {
  static const std::regex args(R"(\bkfl::(Args|ArgFrame)\s+a\s*\(\s*argc\s*,\s*argv\s*(,\s*(\d+)\s*)?\))");
  static const std::regex naming(
      R"(\s*(KFL_L\s+)?(const\s+)?kfl::(Ref|Value\s*&)\s*&?\s*\w+\s*=\s*a\[\s*\d+\s*\](\s*,\s*&?\s*\w+\s*=\s*a\[\s*\d+\s*\])*\s*;\s*)");
  static const std::regex named(R"((\w+)\s*=\s*a\[\s*(\d+)\s*\])");
  static const std::regex index(R"((^|[^\w.>:])a\s*\[\s*([^\]]*[^\]\s])\s*\])");
  size_t decl = close;
  int count = 0;
  for (size_t i = open; i < close && decl == close; ++i) {
    std::smatch m;
    if (Has(lines[i], "argc") && std::regex_search(lines[i], m, args)) {
      decl = i;
      if (m[3].matched) count = std::stoi(m[3].str());
    }
  }
  if (decl == close) return;
  for (size_t i = open; i-- > 0 && raw[i].rfind("//", 0) == 0;)
    if (Has(raw[i], kByPosition)) return;
  count = std::max(count, SignatureArity(raw, open));
  for (size_t i = open; i < close; ++i)
    if (Has(raw[i], kByPosition)) return;
  // The top: blank lines, defaults (to their closing parenthesis) and naming declarations.
  std::vector<std::string> names;  // by index, "" where unnamed
  std::set<size_t> declarations;
  long parens = 0;
  for (size_t i = decl + 1; i < close; ++i) {
    const std::string& l = lines[i];
    if (parens > 0 || l.find_first_not_of(" \t") == std::string::npos || Has(l, "a.default_to(")) {
      parens += std::count(l.begin(), l.end(), '(') - std::count(l.begin(), l.end(), ')');
      continue;
    }
    std::string statement = l;  // a declaration may run over several lines
    size_t last = i;
    while (!Has(statement, ";") && last + 1 < close && Has(lines[i], "kfl::")) statement += lines[++last];
    if (!std::regex_match(statement, naming)) break;
    for (std::sregex_iterator it(statement.begin(), statement.end(), named), end; it != end; ++it) {
      const size_t k = std::stoul((*it)[2].str());
      if (names.size() <= k) names.resize(k + 1);
      names[k] = (*it)[1].str();
    }
    for (; i <= last; ++i) declarations.insert(i);
    i = last;
  }
  // A function that passes its whole argument list on (the last argument of a call: `(f, a)`,
  // `kfl::Args(argc, argv)`) leaves the reading to the callee. A computed index, a helper handed
  // the list with a position, or the count does not excuse the reads by a literal index.
  static const std::regex passedOn(R"([(,]\s*a\s*\)|\bArgs\s*\(\s*argc\s*,\s*argv\s*\))");
  struct Read {
    size_t line;
    std::string index;  // as written
    long literal;       // -1 where computed
  };
  std::vector<Read> reads;
  bool byPosition = false;
  for (size_t i = decl + 1; i < close; ++i) {
    const std::string& l = lines[i];
    if (declarations.count(i)) continue;
    if (Has(l, "a") && std::regex_search(l, passedOn)) byPosition = true;
    if (!Has(l, "a[") && !Has(l, "a [")) continue;
    for (std::sregex_iterator it(l.begin(), l.end(), index), end; it != end; ++it) {
      const std::string k = (*it)[2].str();
      const bool literal = k.find_first_not_of("0123456789") == std::string::npos;
      reads.push_back({i, k, literal ? std::stol(k) : -1});
      if (literal) count = std::max(count, static_cast<int>(reads.back().literal) + 1);
    }
  }
  if (!declarations.empty()) {
    for (const Read& r : reads) {
      if (r.literal < 0) continue;
      const size_t n = static_cast<size_t>(r.literal);
      fault(r.line, "a[" + r.index + "] in a function that names its arguments: " +
                        (n < names.size() && !names[n].empty() ? "use its name, " + names[n]
                                                               : "name it at the top beside the others"));
    }
    return;
  }
  if (byPosition || count <= 2 || reads.empty()) return;
  const auto first = std::find_if(reads.begin(), reads.end(), [](const Read& r) { return r.literal >= 2; });
  const auto computed = std::find_if(reads.begin(), reads.end(), [](const Read& r) { return r.literal < 0; });
  const Read& r = first != reads.end() ? *first : computed != reads.end() ? *computed : reads.front();
  fault(r.line, function + " takes more than two arguments and reads a[" + r.index +
                    "] by position: name them at the top (kfl::Ref x = a[0]; or, of an ArgFrame, kfl::Value& x = a[0];) "
                    "or say why not with \"" + kByPosition + "<why>\"");
}

// A compiled function keeps the script's values as kfl::Value: a local of a C++ scalar type (a
// count, an index, a flag) gives one of the reasons game/README.md lists. One in a comment on its
// line or in the comment lines right above it covers that local; one that opens a comment line of
// its own right above the function or at the top of its body covers every typed local of the
// function.
const std::regex& TypedReason() {
  static const std::regex reason(
      R"(\bC\+\+ (numbers?|integers?|ints?|index|indices|counts?|constants?|limits?|flags?)\b\W*\w|\brepeat truncates\b|\bwhole division\b)");
  return reason;
}

// A comment line that is a reason as the table writes it (`// C++ numbers: ...`, `// a C++ index: ...`,
// `// the state as a C++ int: ...`, `// repeat truncates`), not a sentence that mentions one.
bool OpensWithReason(const std::string& line) {
  static const std::regex opening(R"(^//\s*(an? |the \w+ as an? )?)");
  std::smatch m;
  return line.rfind("//", 0) == 0 && std::regex_search(line, m, opening) &&
         std::regex_search(m.suffix().first, line.end(), TypedReason(), std::regex_constants::match_continuous);
}

// Whether a reason covers the whole function (the lines [open, close)): a comment line among those
// right above the opener, or at the top of the body, before or right after the frame.
bool FunctionReason(const std::vector<std::string>& raw, size_t open, size_t close) {
  for (size_t j = open; j-- > 0 && raw[j].rfind("//", 0) == 0;)
    if (OpensWithReason(raw[j])) return true;
  bool frame = false;
  for (size_t j = open + 1; j < close; ++j) {
    if (OpensWithReason(raw[j])) return true;
    if (raw[j].empty() || raw[j].rfind("//", 0) == 0) continue;
    if (frame) return false;
    frame = true;
  }
  return false;
}

void CheckTypedLocals(const std::vector<std::string>& lines, const std::vector<std::string>& raw, size_t open,
                      size_t close, const Fault& fault) {
  static const std::regex typed(
      R"((^\s*|\bfor\s*\(\s*)(static\s+)?(const\s+|constexpr\s+)?(unsigned\s+)?(std::)?)"
      R"((bool|char|short|int|long|float|double|size_t|ptrdiff_t|u?int(8|16|32|64)_t)\s+(\w+)\s*(=|\{|;|:|\[|,))");
  bool whole = false, read = false;  // the function's own reason, read at its first typed local
  for (size_t i = open + 1; i < close; ++i) {
    std::smatch m;
    if (!std::regex_search(lines[i], m, typed)) continue;
    if (!read) whole = FunctionReason(raw, open, close), read = true;
    bool excused = whole || std::regex_search(raw[i], TypedReason());
    for (size_t j = i; !excused && j-- > open && raw[j].rfind("//", 0) == 0;) excused = std::regex_search(raw[j], TypedReason());
    if (!excused)
      fault(i, "a C++-typed local (" + m[6].str() + " " + m[8].str() + ") in a compiled function: a script variable "
               "is a kfl::Value; a C++ type says why in a comment on its line or above the function (game/README.md lists the reasons)");
  }
}

// The built-in arguments that take a named constant: the built-in, the argument (from 0) and the
// constants' family. A bare number there is the constant written by its value.
struct ConstantArgument {
  const char* builtin;
  int index;
  const char* family;
};
constexpr ConstantArgument kConstantArguments[] = {
    {"draw_set_halign", 0, "fa_*"},
    {"draw_set_valign", 0, "fa_*"},
    {"gpu_set_blendmode", 0, "bm_*"},
    {"gpu_set_blendmode_ext", 0, "bm_*"},
    {"gpu_set_blendmode_ext", 1, "bm_*"},
    {"gpu_set_blendmode_ext_sepalpha", 0, "bm_*"},
    {"gpu_set_blendmode_ext_sepalpha", 1, "bm_*"},
    {"gpu_set_blendmode_ext_sepalpha", 2, "bm_*"},
    {"gpu_set_blendmode_ext_sepalpha", 3, "bm_*"},
    {"gpu_set_zfunc", 0, "cmpfunc_*"},
    {"instance_exists", 0, "noone, all"},
    {"instance_number", 0, "noone, all"},
    {"instance_find", 0, "noone, all"},
    {"instance_destroy", 0, "noone, all"},
    {"collision_circle_list", 4, "noone, all"},
    {"collision_rectangle_list", 4, "noone, all"},
    {"audio_is_playing", 0, "noone"},
};

// The arguments of the built-in call that starts right after `"name"_b` at lines[i][at], over as
// many lines as it runs (the code is free of comments and of string contents).
std::vector<std::string> CallArguments(const std::vector<std::string>& lines, size_t i, size_t at) {
  std::vector<std::string> out;
  int depth = 0;
  bool started = false;  // past the comma after the name
  for (size_t k = i; k < lines.size() && k < i + 20; ++k, at = 0) {
    for (size_t c = at; c < lines[k].size(); ++c) {
      const char ch = lines[k][c];
      if (ch == '(' || ch == '[' || ch == '{') ++depth;
      if ((ch == ')' || ch == ']' || ch == '}') && depth-- == 0) return out;
      if (depth == 0 && ch == ',') {
        out.emplace_back(), started = true;
      } else if (started) {
        out.back() += ch;
      }
    }
    if (started) out.back() += ' ';
  }
  return {};
}

// The code keeps no string contents: the built-ins' names are read from the line as written, the
// n-th name there being the n-th `""_b` of the code.
void CheckConstantArguments(const std::vector<std::string>& lines, const std::vector<std::string>& raw, size_t i,
                            const Fault& fault) {
  static const std::regex builtin(R"re("(\w+)"_b)re");
  static const std::regex number(R"(^\s*[-+]?\s*\d+(\.\d*)?\s*$)");
  const std::string& l = lines[i];
  size_t at = 0;
  for (std::sregex_iterator it(raw[i].begin(), raw[i].end(), builtin), end; it != end; ++it) {
    at = l.find("\"\"_b", at);
    if (at == std::string::npos) return;
    at += 4;
    const std::string name = (*it)[1].str();
    std::vector<std::string> arguments;
    bool read = false;
    for (const ConstantArgument& c : kConstantArguments) {
      if (name != c.builtin) continue;
      if (!read) arguments = CallArguments(lines, i, at), read = true;
      const size_t k = static_cast<size_t>(c.index);
      if (k < arguments.size() && std::regex_match(arguments[k], number))
        fault(i, "a bare number as " + name + "'s argument " + std::to_string(c.index) + ": it takes a named constant (" +
                     c.family + "), kfl::enums::<name>");
    }
  }
}

// A compiled script called through its global: by any frame (f, a helper's m_f), over any number
// of lines, with the global read (f.global, f.global_set_before) in the call, or taken into a local
// first, or handed to script_execute. The global form stands only in a file that assigns that
// global itself (f.set_global): another function may be there by that file's own doing, which a
// call elsewhere cannot show. `code` is the file's lines without comments, string literals kept.
void CheckScriptsByGlobal(const std::vector<std::string>& code, const Rules& rules, const Fault& fault) {
  std::string text;
  std::vector<size_t> starts;  // each line's offset in `text`
  for (const std::string& l : code) starts.push_back(text.size()), text += l + '\n';
  // Most files read no compiled script's global: those are passed over before the slower reading.
  static const std::regex named(R"re(global(?:_set_before)?\s*\(\s*"(\w+)"_v)re");
  bool any = false;
  for (size_t at = text.find("global"); !any && at != std::string::npos; at = text.find("global", at + 1)) {
    std::smatch m;
    any = std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(at), text.cend(), m, named,
                            std::regex_constants::match_continuous) &&
          rules.scripts.count(m[1].str());
  }
  if (!any) return;
  const auto lineOf = [&](size_t at) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
  };
  static const std::regex assign(R"re(\bset_global\s*\(\s*"(\w+)"_v)re");
  std::set<std::string> assigned;
  for (std::sregex_iterator it(text.begin(), text.end(), assign), end; it != end; ++it)
    assigned.insert((*it)[1].str());
  // In the order they come: a call (its callee the read, group 1, or a name, group 2), or an
  // assignment to a name (group 3), of the read (group 4) or of anything else.
  static const std::string read = R"re(\b\w+\s*(?:\.|->)\s*global(?:_set_before)?\s*\(\s*"(\w+)"_v\s*\))re";
  static const std::regex event(
      R"re(\b\w+\s*(?:\.|->)\s*(?:call\s*\(|builtin\s*\(\s*"script_execute(?:_ext)?"_b\s*,)\s*(?:)re" + read +
      R"re(|(\w+)\s*[,)])|\b(\w+)\s*=(?!=)\s*(?:)re" + read + ")?");
  std::map<std::string, std::string> held;  // a local and the script whose global it holds
  size_t from = 0;
  long depth = 0;  // of braces, outside string literals: a local is forgotten where its function ends
  bool quoted = false;
  for (std::sregex_iterator it(text.begin(), text.end(), event), end; it != end; ++it) {
    const std::smatch& m = *it;
    const size_t at = static_cast<size_t>(m.position(0));
    for (; from < at; ++from) {
      const char c = text[from];
      if (c == '"') quoted = !quoted;
      else if (quoted && c == '\\') ++from;
      else if (!quoted) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      if (!quoted && depth <= 0) held.clear();
    }
    if (m[3].matched) {
      if (m[4].matched) held[m[3].str()] = m[4].str();
      else held.erase(m[3].str());
      continue;
    }
    const auto local = m[2].matched ? held.find(m[2].str()) : held.end();
    if (!m[1].matched && local == held.end()) continue;
    const std::string script = m[1].matched ? m[1].str() : local->second;
    if (!rules.scripts.count(script) || assigned.count(script)) continue;
    fault(lineOf(at), script + " called through its global: a compiled script is called f.script(kfl_Script_" + script +
                          ", ...), declared by KFL_DECLARE (the global form only in a file that assigns the "
                          "global, f.set_global)");
  }
}

// A fault as the lint prints it: the file (as given), its line from 1 and the text.
struct Found {
  std::string file;
  size_t line;
  std::string text;
};

void CheckFile(const fs::path& path, const Rules& rules, std::vector<Found>& found) {
  static const std::regex definition(R"(^\s*(static\s+)?(RValue\s*\*|void)\s+(kfl_\w+)\s*\([^;]*$)");
  static const std::regex opener(
      R"(KFL_(FN|CTOR|LITERAL|BODY|EVENT_FUNCTION|EVENT_ANON|EVENT_LITERAL|EVENT|METHOD|METHOD_COLD|ANON|CTOR_LITERAL|METHOD_LITERAL|SCRIPT|CONSTRUCTOR|LOCAL|FILE_ANON|METHOD_ANON)\(([^)]*)\))");
  static const std::regex byTable(R"(\bkfl::Method\b|\bbind_global\s*\(|\bbind_methods\s*\(\s*[^)\s])");
  static const std::regex typedName(R"(\bKFL_(CTOR|BODY|LITERAL|FN)\()");
  static const std::regex scriptName(R"(\bKFL_SCRIPT\((\w+)|\bKFL_FN\(kfl_Script_(\w+)\))");
  static const std::regex frameHelper(R"(^[A-Za-z][\w:<>\*& ]*\s\**(\w+)\s*\([^;]*\bkfl::(Frame|FrameBase)\s*&)");
  static const std::regex rawValue(R"((^|[^\w:])RValue\s+\w)");
  static const std::regex anonymous(R"(\bnamespace\s*\{)");
  static const std::regex byHand(R"(\bCCompiledRegistration\b)");
  static const std::regex marker(R"(\bKFL_L\b\s*)");
  static const std::regex assetKind(R"(\basset_ref\s*\(\s*(kfl::int(32|64)\s*\(\s*)?-?\d)");
  static const std::regex selfMember(R"(\bf\s*\.\s*(get|set|of)\s*\(\s*(\w+|f\s*\.\s*self\s*\(\s*\))\s*,)");
  static const std::regex selfCopy(R"((\w+)\s*(=\s*f\s*\.\s*self\s*\(\s*\)|\(\s*f\s*\.\s*self\s*\(\s*\)\s*\)))");
  static const std::regex undefinedBuiltin(R"("is_undefined"_b)");
  static const std::regex scriptByName(R"re("(kfl_\w+)"_b)re");
  static const std::regex builtinIndex(R"(_b\s*\)?\s*\.\s*index\s*\(\s*\))");
  static const std::regex assetNumber(
      R"(\b((Object|Sprite|Sound|Room|Font|Timeline|Shader|AnimCurve)Ref|AssetRef\s*<[^>]*>)\s*(\w+\s*)?[({])");
  static const std::regex parameter(R"((\w+)\s*=\s*a\[\s*\d+\s*\])");
  static const std::regex undefinedDefault(
      R"(\bif\s*\(\s*(kfl::is_undefined\(\s*(a\[\d+\]|\w+)\s*\)|kfl::eq\(\s*(a\[\d+\]|\w+)\s*,\s*kfl::undefined\(\s*\)\s*\))\s*\)\s*(a\[\d+\]|\w+)\s*=[^=])");
  // The built-in constants and the scripts' enums are written by name, defined once in
  // scripts/foundation/enums.h: no constant of a file's own for one, no number with the name in
  // its comment, no -4 for noone as a parameter's default.
  static const std::regex ownConstant(
      R"(\bconstexpr\b[^=;]*\b(k\w*(Noone|DsType|Cmpfunc|BlendMode|Halign|Valign|LandType)\w*)\s*=)");
  static const std::regex namedNumber(
      R"(\b\d+(\.\d+)?\W*//\s*(noone|all|(fa|bm|cmpfunc|ds_type|pr|buffer)_\w+|LandType\.\w+)\s*$)");
  static const std::regex nooneDefault(R"(\bdefault_to\s*\(\s*\d+\s*,\s*-4(\.0*)?\s*\))");
  static const std::regex nooneMember(R"((\]\s*=|\bf\s*\.\s*set\s*\(.*,)\s*-\s*4(\.0*)?\s*[;)])");
  std::ifstream in(path);
  std::vector<std::string> lines, raw, code;
  bool inBlock = false, inCodeBlock = false;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(Code(line, inBlock));
    code.push_back(Code(line, inCodeBlock, true));
    raw.push_back(line.substr(std::min(line.size(), line.find_first_not_of(" \t"))));
  }
  // The names self goes by (self, f.self(), a local copy of it) and the parameters' names.
  std::set<std::string> selves = {"self"}, parameters;
  for (const std::string& l : lines) {
    std::smatch m;
    if (Has(l, "self") && std::regex_search(l, m, selfCopy)) selves.insert(m[1].str());
    if (!Has(l, "a[")) continue;
    for (std::sregex_iterator it(l.begin(), l.end(), parameter), end; it != end; ++it) parameters.insert((*it)[1].str());
  }
  const size_t before = found.size();
  const Fault fault = [&](size_t i, const std::string& text) { found.push_back({path.string(), i + 1, text}); };
  // The rules of the functions' definitions hold in the sources; a header (shared helpers and
  // data) is read for the forms. Each test runs only on the lines that hold its word.
  const bool source = path.extension() == ".cpp";
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (Has(l, "#define")) continue;
    std::smatch m;
    const bool kfl = Has(l, "KFL_");
    if (source && kfl && std::regex_search(l, m, scriptName)) {
      const std::string name = m[1].matched ? m[1].str() : m[2].str();
      if (rules.builtins.count(name)) fault(i, name + " is the name of a built-in: a game function would hide it");
    }
    if (source && (Has(l, "Method") || Has(l, "bind_")) && std::regex_search(l, byTable))
      fault(i, "a method or global bound by hand: KFL_METHOD, KFL_SCRIPT and KFL_CONSTRUCTOR bind themselves through KFL_FILE");
    if (source && kfl && std::regex_search(l, m, typedName))
      fault(i, "a record name typed out (KFL_" + m[1].str() +
                   "): use KFL_SCRIPT, KFL_CONSTRUCTOR, KFL_METHOD, KFL_ANON, KFL_CTOR_LITERAL, KFL_METHOD_LITERAL, KFL_LOCAL, KFL_FILE_ANON, KFL_METHOD_ANON or KFL_FILE");
    if (source && Has(l, "Frame") && std::regex_search(l, m, frameHelper)) {
      bool serves = false;
      for (size_t j = i; j-- > 0 && raw[j].rfind("//", 0) == 0;)
        if (Has(raw[j], "Serves: ")) serves = true;
      if (!serves) fault(i, m[1].str() + " takes the frame without a \"// Serves: ...\" comment naming the script functions it serves");
    }
    if (source && Has(l, "kfl_") && std::regex_search(l, m, definition))
      fault(i, m[3].str() + " is not defined through KFL_FN (it would not register itself)");
    if (source && Has(l, "CCompiledRegistration") && std::regex_search(l, byHand))
      fault(i, "a registration by hand: define the function through KFL_FN");
    if (source && Has(l, "RValue") && std::regex_search(l, rawValue)) fault(i, "a raw RValue local: use kfl::Value");
    if (source && Has(l, "namespace") && std::regex_search(l, anonymous))
      fault(i, "an anonymous namespace: script sources are built in unity batches");
    if (kfl && std::regex_search(l, m, marker)) {
      const std::string statement = m.suffix().str();
      const auto& forms = MarkerForms();
      if (std::none_of(forms.begin(), forms.end(), [&](const MarkerForm& k) { return std::regex_search(statement, k.statement); }))
        fault(i, LineMarkerFault());
    }
    if (Has(l, "asset_ref") && std::regex_search(l, assetKind))
      fault(i, "asset_ref with a kind number: use the typed reference, kfl::asset::<name>");
    if (Has(l, "self") || selves.size() > 1) {
      for (std::sregex_iterator it(l.begin(), l.end(), selfMember), end; it != end; ++it) {
        const std::string call = (*it)[1].str(), who = (*it)[2].str();  // self, f.self() or a copy
        if (!selves.count(who) && !Has(who, "(")) continue;
        fault(i, "f." + call + "(" + who + ", ...): a member of self goes through the member proxy, " +
                     (call == "set" ? "f[\"x\"_v] = v" : "f[\"x\"_v]"));
        break;
      }
    }
    if (Has(l, "_b") && std::regex_search(raw[i], undefinedBuiltin))
      fault(i, "the built-in is_undefined: the undefined test is kfl::is_undefined(x)");
    if (Has(l, "\"\"_b") && Has(raw[i], "\"kfl_") && std::regex_search(raw[i], m, scriptByName))
      fault(i, m[1].str() + " called through its name as a built-in: a compiled script is called "
                            "f.script(" + m[1].str() + ", ...), declared by KFL_DECLARE");
    if (Has(l, "index") && std::regex_search(l, builtinIndex))
      fault(i, "a built-in's index as a value: pass the built-in as kfl::builtin_value(\"name\"_b)");
    if (Has(l, "Ref") && std::regex_search(l, assetNumber))
      fault(i, "a typed asset made from a number: use its name, kfl::asset::<name>");
    if (Has(l, "undefined") && std::regex_search(l, m, undefinedDefault)) {
      const std::string tested = m[2].matched ? m[2].str() : m[3].str();
      bool step = Has(raw[i], kBodyStep);
      for (size_t j = i;
           !step && j-- > 0 && (raw[j].rfind("//", 0) == 0 || std::regex_search(lines[j], undefinedDefault));)
        step = Has(raw[j], kBodyStep);
      if (tested == m[4].str() && (tested.rfind("a[", 0) == 0 || parameters.count(tested)) && !step)
        fault(i, tested + " defaulted by an undefined test: a parameter's default is a.default_to(n, v), " +
                     "or say why not with \"" + kBodyStep + "<why>\"");
    }
    if (Has(l, "constexpr") && std::regex_search(l, m, ownConstant))
      fault(i, m[1].str() + ": a constant of the file's own for a built-in constant or a script enum; use its "
                            "name in kfl::enums (scripts/foundation/enums.h)");
    if (Has(raw[i], "//") && std::regex_search(raw[i], m, namedNumber))
      fault(i, "a number with its name in a comment (" + m[2].str() + "): write the name, kfl::enums::" + m[2].str());
    if (Has(l, "default_to") && std::regex_search(l, nooneDefault))
      fault(i, "a default of -4: noone is written kfl::enums::noone");
    if (Has(l, "4") && std::regex_search(l, nooneMember) && !Has(raw[i], kNotNoone))
      fault(i, "-4 given to a member: noone is written kfl::enums::noone, another -4 says why with \"" +
                   std::string(kNotNoone) + "<why>\"");
    if (Has(l, "_b")) CheckConstantArguments(lines, raw, i, fault);
    if (kfl && Has(l, "{") && std::regex_search(l, m, opener)) {  // a definition, not a declaration
      const std::string kind = m[1].str(), name = m[2].str();
      const std::string frame = kind == "BODY" ? "kfl::BodyFrame f(" : kind == "EVENT" ? "kfl::EventFrame f(" : "kfl::Frame f(";
      size_t j = i + 1;
      while (j < lines.size() && lines[j].find_first_not_of(" \t") == std::string::npos) ++j;
      const std::string first = j < lines.size() ? lines[j] : "";
      const size_t start = first.find_first_not_of(" \t");
      if (source && (start == std::string::npos || first.compare(start, frame.size(), frame) != 0))
        fault(i, name + " does not begin with its frame (" + frame + "...)");
      // The body runs to the brace that closes the opener's.
      size_t close = i;
      for (long depth = 0; close < lines.size(); ++close) {
        for (char c : lines[close]) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (depth <= 0 && close > i) break;
      }
      CheckArguments(lines, raw, i, std::min(close + 1, lines.size()), "KFL_" + kind + "(" + name + ")", fault);
      if (source) CheckTypedLocals(lines, raw, i, std::min(close + 1, lines.size()), fault);
    }
  }
  CheckScriptsByGlobal(code, rules, fault);
  std::stable_sort(found.begin() + static_cast<std::ptrdiff_t>(before), found.end(),
                   [](const Found& x, const Found& y) { return x.line < y.line; });
}

// The compiled scripts the files define.
void CollectNames(const std::vector<fs::path>& files, Rules& rules) {
  static const std::regex script(R"(\bKFL_SCRIPT\((\w+)|\bKFL_FN\(kfl_Script_(\w+)\))");
  for (const fs::path& path : files) {
    std::ifstream in(path);
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
      const std::string l = Code(line, inBlock);
      std::smatch m;
      if (Has(l, "KFL_") && std::regex_search(l, m, script)) rules.scripts.insert(m[1].matched ? m[1].str() : m[2].str());
    }
  }
}

// The headers under the checked folders that a source includes ("game/<folder>/..."), and
// the headers those include.
void AddHeaders(const fs::path& root, std::vector<fs::path>& files) {
  static const std::regex include(R"re(^\s*#\s*include\s*"game/((scripts|objects|rooms)/[^"]+\.h)")re");
  std::set<fs::path> seen(files.begin(), files.end());
  for (size_t k = 0; k < files.size(); ++k) {
    std::ifstream in(files[k]);
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!Has(line, "#") || !std::regex_search(line, m, include)) continue;
      const fs::path header = root / m[1].str();
      if (fs::is_regular_file(header) && seen.insert(header).second) files.push_back(header);
    }
  }
}

}  // namespace

// The self-test's comparison: the faults found must be those of `expected` (one a line,
// "<file under the folder>:<line>: <the text's start>", '#' opening a comment), all and in order.
int CompareFaults(const char* folder, const char* expected, const std::vector<Found>& found) {
  std::vector<std::string> want;
  std::ifstream in(expected);
  if (!in) {
    std::fprintf(stderr, "check_scripts: cannot read %s\n", expected);
    return 2;
  }
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') want.push_back(line);
  // Each fault found is the next expected one, one further on (those passed over were missed)
  // or one more than expected.
  int wrong = 0;
  size_t next = 0;
  for (const Found& k : found) {
    const std::string got =
        fs::relative(k.file, folder).generic_string() + ":" + std::to_string(k.line) + ": " + k.text;
    size_t at = next;
    while (at < want.size() && got.rfind(want[at], 0) != 0) ++at;
    if (at == want.size()) {
      std::printf("not expected: %s\n", got.c_str()), ++wrong;
      continue;
    }
    for (; next < at; ++next) std::printf("missed: %s\n", want[next].c_str()), ++wrong;
    ++next;
  }
  for (; next < want.size(); ++next) std::printf("missed: %s\n", want[next].c_str()), ++wrong;
  std::printf("%zu fault(s) found, %zu expected, %d not as expected\n", found.size(), want.size(), wrong);
  return wrong ? 1 : 0;
}

int main(int argc, char** argv) {
  const char* folder = nullptr;
  const char* expected = nullptr;
  Rules rules;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-builtins") == 0 && i + 1 < argc)
      rules.builtins = ReadLines(argv[++i]);
    else if (std::strcmp(argv[i], "-expect") == 0 && i + 1 < argc)
      expected = argv[++i];
    else if (!folder)
      folder = argv[i];
    else
      folder = nullptr, i = argc;
  }
  if (!folder) {
    std::fprintf(stderr, "usage: check_scripts <game folder> [-builtins <names>] [-expect <faults>]\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (const char* sub : {"scripts", "objects", "rooms"}) {
    const fs::path dir = fs::path(folder) / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".cpp" &&
          e.path().filename().string().find("_test.cpp") == std::string::npos)
        files.push_back(e.path());
  }
  AddHeaders(folder, files);
  std::sort(files.begin(), files.end());
  CollectNames(files, rules);
  std::vector<Found> found;
  for (const fs::path& f : files) CheckFile(f, rules, found);
  if (expected) return CompareFaults(folder, expected, found);
  for (const Found& k : found) std::printf("%s:%zu: %s\n", k.file.c_str(), k.line, k.text.c_str());
  if (!found.empty()) std::printf("%zu fault(s) in the game's compiled code\n", found.size());
  return found.empty() ? 0 : 1;
}
