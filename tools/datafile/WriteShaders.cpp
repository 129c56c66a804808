// The SHDR chunk: each shader's GLSL sources wrapped as compiled-shader blobs whose reflection
// tables (constant buffers, variables, samplers, inputs) are read off the source here, so the
// runner finds uniforms and samplers by name without asking the driver.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {
namespace {

using namespace Shdr;

// `size` is the bytes a value fills and `align` the boundary it starts on. They differ for the
// three-component vectors, 12 against 16, which lets a following float use the gap.
struct TypeInfo {
  uint32_t code;
  int32_t columns, rows;
  uint32_t size, align;  // std140
};

// Matches the exact type name. For a type outside the table it returns false and leaves *out as it
// was.
bool LookupType(const std::string& name, TypeInfo* out) {
  static const struct {
    const char* name;
    TypeInfo info;
  } kTypes[] = {
      {"float", {kVarFloat, 1, 1, 4, 4}},   {"vec2", {kVarFloat, 2, 1, 8, 8}},
      {"vec3", {kVarFloat, 3, 1, 12, 16}},  {"vec4", {kVarFloat, 4, 1, 16, 16}},
      {"int", {kVarInt, 1, 1, 4, 4}},       {"ivec2", {kVarInt, 2, 1, 8, 8}},
      {"ivec3", {kVarInt, 3, 1, 12, 16}},   {"ivec4", {kVarInt, 4, 1, 16, 16}},
      {"uint", {kVarUInt, 1, 1, 4, 4}},     {"uvec2", {kVarUInt, 2, 1, 8, 8}},
      {"uvec3", {kVarUInt, 3, 1, 12, 16}},  {"uvec4", {kVarUInt, 4, 1, 16, 16}},
      {"bool", {kVarBool, 1, 1, 4, 4}},     {"bvec2", {kVarBool, 2, 1, 8, 8}},
      {"bvec3", {kVarBool, 3, 1, 12, 16}},  {"bvec4", {kVarBool, 4, 1, 16, 16}},
      {"mat2", {kVarMatrix, 2, 2, 32, 16}}, {"mat3", {kVarMatrix, 3, 3, 48, 16}},
      {"mat4", {kVarMatrix, 4, 4, 64, 16}},
  };
  for (const auto& t : kTypes)
    if (name == t.name) {
      *out = t.info;
      return true;
    }
  return false;
}

// The parser fills in type, name and array; LayOut sets offset and size later. info stays zeroed
// for samplers and inputs, which are not laid out.
struct Member {
  std::string type, name;
  uint32_t array = 0;  // elements; 0 when not an array
  TypeInfo info{};
  uint32_t offset = 0, size = 0;
};

// `size` is valid once LayOut has run over the members.
struct Block {
  std::string name;
  std::vector<Member> members;
  uint32_t size = 0;
};

// `pos` is an index into the comment-stripped text. It fits the original source too, because
// stripping keeps the length.
struct Token {
  std::string text;
  size_t pos;
};

// What one scan finds in a stage. Edits to the source overwrite characters with blanks and never
// remove them, so insertAt and the token positions stay right.
struct Stage {
  std::string source;  // the original, loose uniforms blanked
  size_t insertAt = 0;  // after the #version line
  bool hasVersion = false;
  std::vector<Block> blocks;
  std::vector<Member> loose;
  std::vector<std::string> samplers;
  std::vector<std::string> inputs;
};

// The next multiple of a at or above v: 13 and 16 give 16, and 16 stays 16. a must not be 0.
uint32_t RoundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// std140 offsets; the block size rounded to a whole register.
uint32_t LayOut(std::vector<Member>& members) {
  // For vec3, float, float[3]: the vec3 sits at 0, the float fills the gap at 12, the array starts
  // at 16 and the block ends at 64.
  uint32_t at = 0;
  for (Member& m : members) {
    const uint32_t elem = m.info.size;
    at = RoundUp(at, m.array ? 16u : m.info.align);
    m.offset = at;
    if (m.array) {
      const uint32_t stride = RoundUp(elem, 16);
      // The size stops at the end of the last element, though the next member starts after a whole
      // stride. A float[3] has size 36 but takes up 48 bytes.
      m.size = (m.array - 1) * stride + elem;
      at += m.array * stride;
    } else {
      m.size = elem;
      at += elem;
    }
  }
  return RoundUp(at, 16);
}

// Reads declarations off one stage's GLSL without a full parser. Scan strips comments, splits the
// text into tokens and hands each top-level statement to Statement, which uses Declaration for the
// names. The object itself holds just the prefix for error messages.
class CScanner {
 public:
  CScanner(const std::string& shader, const char* stage) : m_where("shader \"" + shader + "\" " + stage + ": ") {}

  // Throws with the shader and stage in front. Being noreturn, it lets callers go on without an
  // else branch.
  [[noreturn]] void Fail(const std::string& what) const { throw CWriteError(m_where + what); }

  // A statement is the token run from `start` up to a semicolon outside braces. `vertex` turns on
  // the collecting of inputs.
  Stage Scan(const std::string& source, bool vertex) {
    Stage st;
    st.source = source;
    const std::string text = StripComments(source);
    std::vector<Token> tokens = Tokenize(text, &st);
    size_t start = 0;
    int depth = 0;
    bool function = false;  // the open body is a function's, not a block's or struct's
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& t = tokens[i].text;
      // The old depth is tested, so this looks at outermost braces alone. A function body follows
      // ")", whereas a block or struct body follows a name.
      if (t == "{" && depth++ == 0) function = i > 0 && tokens[i - 1].text == ")";
      // No semicolon ends a function body, so the next statement starts after its brace. A block's
      // closing brace stays in its statement, which ends at the semicolon behind it.
      if (t == "}" && --depth == 0 && function) {
        start = i + 1;
        function = false;
        continue;
      }
      if (depth < 0) Fail("unbalanced braces");
      if (t == ";" && depth == 0) {
        Statement(tokens, start, i, vertex, &st);
        start = i + 1;
      }
    }
    return st;
  }

 private:
  static std::string StripComments(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      if (out[i] == '/' && out[i + 1] == '/') {
        while (i < out.size() && out[i] != '\n') out[i++] = ' ';
      } else if (out[i] == '/' && out[i + 1] == '*') {
        out[i] = out[i + 1] = ' ';
        i += 2;
        while (i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/')) {
          if (out[i] != '\n') out[i] = ' ';
          ++i;
        }
        if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
        ++i;
      }
    }
    return out;
  }

  // The cast matters: isalnum is undefined for negative char values, as non-ASCII bytes may be.
  static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // Splits into words and single punctuation characters. Preprocessor lines yield no tokens, so
  // macros are not expanded and the code under each branch of a conditional is scanned.
  std::vector<Token> Tokenize(const std::string& s, Stage* st) const {
    std::vector<Token> out;
    bool lineStart = true;
    for (size_t i = 0; i < s.size();) {
      const char c = s[i];
      if (c == '\n') {
        lineStart = true;
        ++i;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '#' && lineStart) {
        // A directive runs to the end of its line, or further while lines end in a backslash.
        const size_t begin = i;
        while (i < s.size() && (s[i] != '\n' || s[i - 1] == '\\')) ++i;
        const std::string line = s.substr(begin, i - begin);
        // The first #version line counts. insertAt lands just after its line break, or at the end
        // of the text if there is none.
        if (!st->hasVersion && line.compare(0, 8, "#version") == 0) {
          st->hasVersion = true;
          st->insertAt = i < s.size() ? i + 1 : i;
        }
      } else if (IdentChar(c)) {
        // Dots join the word, so 1.0 or v.xyz is a single token.
        const size_t begin = i;
        while (i < s.size() && (IdentChar(s[i]) || s[i] == '.')) ++i;
        out.push_back({s.substr(begin, i - begin), begin});
        lineStart = false;
      } else {
        out.push_back({std::string(1, c), i});
        ++i;
        lineStart = false;
      }
    }
    return out;
  }

  static bool IsPrecision(const std::string& t) { return t == "lowp" || t == "mediump" || t == "highp"; }

  // `type name[N], name2;` between `a` and `b` (exclusive).
  std::vector<Member> Declaration(const std::vector<Token>& t, size_t a, size_t b, bool needType) const {
    while (a < b && IsPrecision(t[a].text)) ++a;
    if (a >= b) Fail("declaration without a type");
    std::vector<Member> out;
    // The names in a declaration share this type: "float a, b[3]" gives two members, with array 0
    // and 3.
    const std::string type = t[a].text;
    TypeInfo info{};
    // Samplers and inputs pass needType false, since they need no std140 size.
    if (needType && !LookupType(type, &info)) Fail("uniform type \"" + type + "\" is not supported");
    for (size_t i = a + 1; i < b;) {
      Member m;
      m.type = type;
      m.info = info;
      m.name = t[i++].text;
      if (m.name.empty() || !IdentChar(m.name[0])) Fail("expected a name after \"" + type + "\"");
      if (i < b && t[i].text == "[") {
        // The size must be a single token between the brackets, so an expression such as 2+1 is
        // refused.
        if (i + 2 >= b || t[i + 2].text != "]") Fail("array \"" + m.name + "\" needs a literal size");
        const std::string& n = t[i + 1].text;
        char* end = nullptr;
        const long count = std::strtol(n.c_str(), &end, 10);
        // strtol has to consume the whole token, which rules out named constants and suffixes such
        // as 4u. The lower limit of 1 leaves 0 free to mean "not an array".
        if (*end || count < 1 || count > 4096) Fail("array \"" + m.name + "\" has a bad size \"" + n + "\"");
        m.array = uint32_t(count);
        i += 3;
      }
      if (i < b && t[i].text == "=") Fail("uniform \"" + m.name + "\" has an initialiser");
      out.push_back(m);
      if (i < b) {
        if (t[i].text != ",") Fail("unexpected \"" + t[i].text + "\" after \"" + m.name + "\"");
        ++i;
      }
    }
    return out;
  }

  // Sorts one top-level statement, t[a] up to but not including t[end], into samplers, uniform
  // blocks, loose uniforms or vertex inputs. Other statements, such as constants and outputs, are
  // passed over.
  void Statement(const std::vector<Token>& t, size_t a, size_t end, bool vertex, Stage* st) const {
    if (a >= end) return;
    std::string layout;
    size_t k = a;
    // Gathers the qualifier's words and leaves k on the token after its closing parenthesis.
    if (t[k].text == "layout") {
      while (k < end && t[k].text != ")") layout += t[k++].text + " ";
      ++k;
    }
    if (k >= end) return;
    const std::string& q = t[k].text;
    if (q == "uniform") {
      // A brace in the statement tells a uniform block from a plain uniform.
      size_t open = k;
      while (open < end && t[open].text != "{") ++open;
      if (open < end) {
        // Offsets are computed here by std140 rules, so a layout that leaves them to the driver
        // would not match the tables.
        if (layout.find("packed") != std::string::npos || layout.find("shared") != std::string::npos)
          Fail("uniform blocks must use the std140 layout");
        Block b;
        b.name = open > k + 1 ? t[k + 1].text : "";
        if (b.name.empty() || b.name == "{") Fail("uniform block without a name");
        if (b.name == "kf_Globals") Fail("the block name kf_Globals is reserved");
        // m marks the start of the current member declaration and moves past each semicolon inside
        // the braces.
        size_t m = open + 1;
        for (size_t i = m; i < end && t[i].text != "}"; ++i)
          if (t[i].text == ";") {
            for (Member& d : Declaration(t, m, i, true)) b.members.push_back(d);
            m = i + 1;
          }
        b.size = LayOut(b.members);
        st->blocks.push_back(b);
        return;
      }
      if (k + 1 < end && t[k + 1].text.compare(0, 7, "sampler") == 0) {
        // Samplers stay in the source as they are, because GLSL doesn't allow opaque types inside
        // a uniform block.
        for (const Member& s : Declaration(t, k + 1, end, false)) {
          if (s.array) Fail("sampler arrays are not supported (\"" + s.name + "\")");
          st->samplers.push_back(s.name);
        }
        return;
      }
      for (Member& d : Declaration(t, k + 1, end, true)) st->loose.push_back(d);
      // The declaration moves into kf_Globals: blank it, keeping the line breaks.
      for (size_t i = t[a].pos; i <= t[end].pos; ++i)
        if (st->source[i] != '\n') st->source[i] = ' ';
      return;
    }
    // Both the newer and the older keyword count as vertex inputs. A fragment stage's inputs are
    // not collected.
    if (vertex && (q == "in" || q == "attribute")) {
      for (const Member& d : Declaration(t, k + 1, end, false)) st->inputs.push_back(d.name);
      // Inputs are bound by semantic at link time; an explicit location would override that.
      if (!layout.empty())
        for (size_t i = t[a].pos; i < t[k].pos; ++i)
          if (st->source[i] != '\n') st->source[i] = ' ';
    }
  }

  std::string m_where;
};

// The semantic an input name stands for: the usual spellings of position, colour, normal and so
// on, with trailing digits as the index; anything else is a texture coordinate.
void SemanticOf(const std::string& name, std::string* semantic, uint32_t* index) {
  // Matching ignores case and looks anywhere in the name: "in_TextureCoord1" gives TEXCOORD with
  // index 1, "in_Colour2" gives COLOR with index 2. Without trailing digits the index is 0.
  std::string lower;
  for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
  size_t digits = lower.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(lower[digits - 1]))) --digits;
  *index = digits < lower.size() ? uint32_t(std::strtoul(lower.c_str() + digits, nullptr, 10)) : 0;
  // The first match wins, so order matters: "binormal" contains "normal" and has to be tried
  // before it.
  static const struct {
    const char* word;
    const char* semantic;
  } kWords[] = {{"blendweight", "BLENDWEIGHT"}, {"blendindices", "BLENDINDICES"}, {"binormal", "BINORMAL"},
                {"tangent", "TANGENT"},         {"normal", "NORMAL"},             {"position", "POSITION"},
                {"colour", "COLOR"},            {"color", "COLOR"},               {"texcoord", "TEXCOORD"},
                {"texturecoord", "TEXCOORD"},   {"psize", "PSIZE"},               {"fog", "FOG"}};
  for (const auto& w : kWords)
    if (lower.find(w.word) != std::string::npos) {
      *semantic = w.semantic;
      return;
    }
  *semantic = "TEXCOORD";
}

// One stage's blob: header, tables, the source, then the names the tables point at.
class CBlobWriter {
 public:
  // Reserves the header as zeros, to be patched as the tables are added. Each table method is
  // called at most once, and Finish comes last.
  CBlobWriter() { m_w.Zeros(kBlobHeaderSize); }

  // Slots are numbered from firstSlot in list order, which lets the second stage continue where
  // the first one stopped.
  void Buffers(const std::vector<const Block*>& blocks, uint32_t firstSlot) {
    Table(kBlobBufferCount, kBlobBufferTable, blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      Name(blocks[i]->name);
      m_w.U32(firstSlot + uint32_t(i));
      m_w.U32(0);
      m_w.U32(0);
      m_w.U32(blocks[i]->size);
    }
  }

  // The block index stored with each variable is a position in this list, so Buffers must be given
  // the same list in the same order.
  void Variables(const std::vector<const Block*>& blocks) {
    // Counted over the blocks beforehand, because Table needs the total before the first record.
    size_t count = 0;
    for (const Block* b : blocks) count += b->members.size();
    Table(kBlobVariableCount, kBlobVariableTable, count);
    for (size_t bi = 0; bi < blocks.size(); ++bi)
      for (const Member& m : blocks[bi]->members) {
        Name(m.name);
        m_w.I32(int32_t(bi));
        m_w.I32(int32_t(m.offset));
        m_w.I32(int32_t(m.size));
        m_w.U32(m.info.code);
        m_w.I32(m.info.columns);
        m_w.I32(m.info.rows);
        m_w.I32(int32_t(m.array));
      }
  }

  // The slot is the texture unit shared by both stages, not the sampler's position in this stage.
  void Samplers(const std::vector<std::pair<std::string, uint32_t>>& samplers) {
    Table(kBlobSamplerCount, kBlobSamplerTable, samplers.size());
    for (const auto& [name, slot] : samplers) {
      Name(name);
      m_w.U32(slot);
      m_w.U32(0);
    }
  }

  // Each input is stored under its semantic and index as well as its own name. Two inputs may not
  // share a pair: "in_Position" and "a_position" would both read POSITION0, so that throws.
  void Inputs(const std::vector<std::string>& names, const std::string& where) {
    Table(kBlobInputCount, kBlobInputTable, names.size());
    std::vector<std::string> seen;
    for (const std::string& n : names) {
      std::string semantic;
      uint32_t index = 0;
      SemanticOf(n, &semantic, &index);
      const std::string key = semantic + std::to_string(index);
      if (std::find(seen.begin(), seen.end(), key) != seen.end())
        throw CWriteError(where + "two inputs read " + key + " (\"" + n + "\")");
      seen.push_back(key);
      Name(semantic);
      m_w.U32(index);
      Name(n);
      m_w.U32(0);
      m_w.U32(0);
    }
  }

  // Appends the source and then the collected names, each ended by a zero byte, and patches the
  // words that point at them. Offsets count from the start of the blob, so it can be placed
  // anywhere.
  std::vector<uint8_t> Finish(const std::string& code) {
    m_w.PatchU32(kBlobMagic, kBlobMagicValue);
    // The code size leaves out the terminating zero written below.
    m_w.PatchU32(kBlobCodeSize, uint32_t(code.size()));
    m_w.PatchU32(kBlobCode, uint32_t(m_w.Size()));
    m_w.Bytes(code.data(), code.size());
    m_w.U8(0);
    for (const auto& [at, text] : m_names) {
      m_w.PatchU32(at, uint32_t(m_w.Size()));
      m_w.Bytes(text.data(), text.size());
      m_w.U8(0);
    }
    m_w.Align(4);
    return m_w.Bytes();
  }

 private:
  // Records the current end as the table's start, so it has to be called right before the first
  // record. An empty table keeps a zero offset.
  void Table(size_t countField, size_t offsetField, size_t count) {
    m_w.PatchU32(countField, uint32_t(count));
    if (count) m_w.PatchU32(offsetField, uint32_t(m_w.Size()));
  }
  // Writes a zero placeholder and remembers where it is; Finish adds the text. This keeps the
  // records fixed in size and next to each other.
  void Name(const std::string& text) {
    m_names.emplace_back(m_w.Size(), text);
    m_w.U32(0);
  }

  CByteWriter m_w;
  std::vector<std::pair<size_t, std::string>> m_names;
};

// Order counts, since offsets follow from it. Type, array size and order settle the layout, so the
// offsets needn't be compared.
bool SameMembers(const std::vector<Member>& a, const std::vector<Member>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].array != b[i].array) return false;
  return true;
}

// Makes std140 the default for blocks without a layout of their own, in line with LayOut, and
// declares the loose uniforms again as one block. Both stages get the same members, even those
// that one of them doesn't use.
std::string WithDeclarations(const Stage& st, const Block& globals) {
  std::string head = "layout(std140) uniform;";
  if (!globals.members.empty()) {
    head += " uniform kf_Globals {";
    for (const Member& m : globals.members)
      head += " " + m.type + " " + m.name + (m.array ? "[" + std::to_string(m.array) + "]" : "") + ";";
    head += " };";
  }
  head += "\n";
  // GLSL wants #version ahead of other code, so the new text goes after an existing line, or a
  // version line is put in front of it.
  if (!st.hasVersion) return "#version 330 core\n" + head + st.source;
  std::string out = st.source;
  out.insert(st.insertAt, head);
  return out;
}

}  // namespace

// Builds both stage blobs together, because the globals block, buffer slots and texture units are
// shared between them.
ShaderBlobs DataFile_BuildShaderBlobs(const ShaderDef& shader) {
  ShaderBlobs out;
  const std::string where = "shader \"" + shader.name + "\": ";
  if (shader.vertex.empty() || shader.fragment.empty()) {
    // A single stage carries the text the compiler left for the other: no tables.
    CBlobWriter w;
    (shader.vertex.empty() ? out.pixel : out.vertex) = w.Finish(shader.vertex.empty() ? shader.fragment : shader.vertex);
    // With both sources empty, the line above has made a blob around no code. Clearing it lets the
    // chunk writer leave the offset zero.
    if (shader.vertex.empty() && shader.fragment.empty()) out.pixel.clear();
    return out;
  }
  Stage vs = CScanner(shader.name, "vertex").Scan(shader.vertex, true);
  Stage ps = CScanner(shader.name, "fragment").Scan(shader.fragment, false);

  Block globals;
  globals.name = "kf_Globals";
  for (const Stage* st : {&vs, &ps})
    for (const Member& m : st->loose) {
      // A uniform declared in both stages becomes one member, provided type and array size agree.
      // Vertex uniforms come first, then those new in the fragment stage.
      auto it = std::find_if(globals.members.begin(), globals.members.end(),
                             [&](const Member& g) { return g.name == m.name; });
      if (it == globals.members.end()) globals.members.push_back(m);
      else if (it->type != m.type || it->array != m.array)
        throw CWriteError(where + "uniform \"" + m.name + "\" is declared differently in the two stages");
    }
  // Laid out once both stages are merged, since each offset depends on the members before it.
  globals.size = LayOut(globals.members);

  // These point into globals, vs.blocks and ps.blocks, so none of them may change from here on.
  std::vector<const Block*> vsBlocks, psBlocks;
  if (!globals.members.empty()) vsBlocks.push_back(&globals);
  for (const Block& b : vs.blocks) vsBlocks.push_back(&b);
  // A block in both stages is listed with the vertex stage alone. With globals, a vertex block and
  // a fragment-only block, the slots are 0, 1 and 2.
  for (const Block& b : ps.blocks) {
    auto same = std::find_if(vs.blocks.begin(), vs.blocks.end(), [&](const Block& v) { return v.name == b.name; });
    if (same == vs.blocks.end()) psBlocks.push_back(&b);
    else if (!SameMembers(same->members, b.members))
      throw CWriteError(where + "uniform block \"" + b.name + "\" differs between the two stages");
  }

  // One texture unit per sampler name across both stages; the base texture on unit 0.
  std::vector<std::string> units;
  // Puts the base texture at the front even if it is declared later: "u_mask" followed by
  // kf_BaseTexture gives units 1 and 0.
  for (const Stage* st : {&vs, &ps})
    for (const std::string& s : st->samplers)
      if (s == "kf_BaseTexture" && std::find(units.begin(), units.end(), s) == units.end())
        units.insert(units.begin(), s);
  for (const Stage* st : {&vs, &ps})
    for (const std::string& s : st->samplers)
      if (std::find(units.begin(), units.end(), s) == units.end()) units.push_back(s);
  if (units.size() > 8) throw CWriteError(where + "more than 8 samplers");
  // The search always succeeds, because units holds each sampler of both stages by now.
  auto samplersOf = [&](const Stage& st) {
    std::vector<std::pair<std::string, uint32_t>> list;
    for (const std::string& s : st.samplers)
      list.emplace_back(s, uint32_t(std::find(units.begin(), units.end(), s) - units.begin()));
    return list;
  };

  CBlobWriter v;
  v.Buffers(vsBlocks, 0);
  v.Variables(vsBlocks);
  v.Samplers(samplersOf(vs));
  v.Inputs(vs.inputs, where);
  out.vertex = v.Finish(WithDeclarations(vs, globals));
  CBlobWriter p;
  // Fragment slots carry on after the vertex ones, so no two blocks share a slot.
  p.Buffers(psBlocks, uint32_t(vsBlocks.size()));
  p.Variables(psBlocks);
  p.Samplers(samplersOf(ps));
  out.pixel = p.Finish(WithDeclarations(ps, globals));
  // Attribute names keep their declaration order, as in the blob's input table.
  out.attributes = vs.inputs;
  return out;
}

// Absent shaders keep their table slot without a record. A present one needs a name, since the
// record refers to it.
void DataFile_WriteShaders(CChunk& c, const GameData& game) {
  c.U32(uint32_t(game.shaders.size()));
  const size_t table = c.Table(game.shaders.size());
  for (size_t i = 0; i < game.shaders.size(); ++i) {
    const ShaderDef& s = game.shaders[i];
    if (!s.present) continue;
    if (s.name.empty()) throw CWriteError("shader " + std::to_string(i) + " has no name");
    const ShaderBlobs blobs = DataFile_BuildShaderBlobs(s);
    c.PatchOffset(table + 4 * i, c.Size());
    c.StringRef(s.name);
    // The extension flag is masked out of the stored type.
    c.U32(s.type & ~kTypeExtension);
    c.Zeros(4 * kOtherCodeCount);
    // The two words for the blob offsets stay zero until the blobs are placed, which happens after
    // the attribute names.
    const size_t blobWords = c.Size();
    c.U32(0);
    c.U32(0);
    c.U32(uint32_t(blobs.attributes.size()));
    for (const std::string& a : blobs.attributes) c.StringRef(a);
    const std::vector<uint8_t>* stages[] = {&blobs.vertex, &blobs.pixel};
    // k picks the stage and its offset word alike: vertex at 0, pixel 4 bytes on. An empty stage
    // keeps its zero.
    for (size_t k = 0; k < 2; ++k) {
      if (stages[k]->empty()) continue;
      c.Align(4);
      c.PatchOffset(blobWords + 4 * k, c.Size());
      c.Bytes(stages[k]->data(), stages[k]->size());
    }
  }
}

}  // namespace DataFile
