/*
 * Turns assembly text into little-endian machine words in two passes. The first goes line by line,
 * notes the byte offset of each label and emits the words, leaving a fixup wherever a label is
 * named, since it may be defined further down. The second patches those words in place once the
 * labels are known. An error in either pass is thrown as a string with its line number and caught
 * in one place, so the caller's bytes are replaced only by a complete result.
 */
#include "datafile/Assembler.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace DataFile {
namespace {

// A word already emitted that waits for a label's offset. The line is kept so that an unknown
// label is reported where it was used, not at the end of the text.
struct Fixup {
  size_t at;        // byte offset of the word
  std::string label;
  int line;
  bool absolute = false;  // the label's byte offset in the low 16 bits (push.e @label)
};

// The four-bit code of a type suffix, or -1 for one not in the table, an empty suffix ("push.")
// included.
int TypeCode(const std::string& s) {
  static const std::map<std::string, int> types = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4}, {"v", 5},
                                                   {"s", 6}, {"ds", 7}, {"~", 8}, {"u", 9}, {"e", 15}};
  auto it = types.find(s);
  return it == types.end() ? -1 : it->second;
}


// Good for one Run: the bytes, labels and fixups gathered are not cleared between calls.
class CAssembler {
 public:
  bool Run(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    try {
      while (std::getline(in, line)) {
        ++number;
        m_line = number;
        // The cut is made at the first semicolon wherever it stands; there is no quoting.
        const size_t semi = line.find(';');
        if (semi != std::string::npos) line.resize(semi);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (tokens.empty()) continue;
        // A label may share its line with an instruction ("loop: add.i.i"), but one label per
        // line: a second would be taken for the instruction.
        if (tokens[0].back() == ':') {
          const std::string label = tokens[0].substr(0, tokens[0].size() - 1);
          if (m_labels.count(label)) Fail("label \"" + label + "\" defined twice");
          m_labels[label] = m_bytes.size();
          tokens.erase(tokens.begin());
          if (tokens.empty()) continue;
        }
        Instruction(tokens);
      }
      // Patching waits for the whole text, so that a branch forward resolves like one backward.
      for (const Fixup& f : m_fixups) {
        m_line = f.line;
        auto it = m_labels.find(f.label);
        if (it == m_labels.end()) Fail("unknown label \"" + f.label + "\"");
        uint32_t word = Read32(f.at);
        if (f.absolute) {
          Write32(f.at, (word & ~0xFFFFu) | (static_cast<uint32_t>(it->second) & 0xFFFFu));
          continue;
        }
        // The distance counts words from the branch's own word, not from the one after it. It
        // divides evenly because everything emitted is four or eight bytes long. A "b" at byte 8
        // to a label at byte 0 gives -2, kept as 0x7FFFFE in the low 23 bits: 0xB67FFFFE.
        const int64_t words = (static_cast<int64_t>(it->second) - static_cast<int64_t>(f.at)) / 4;
        // Bit 23 stays as emitted, since pushenv may have set it for "obj".
        word = (word & ~0x7FFFFFu) | (static_cast<uint32_t>(words) & 0x7FFFFFu);
        Write32(f.at, word);
      }
    } catch (const std::string& message) {
      if (error) *error = message;
      return false;
    }
    *out = m_bytes;
    return true;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) { throw "line " + std::to_string(m_line) + ": " + message; }

  void Emit32(uint32_t w) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  void Emit64(uint64_t w) {
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  uint32_t Read32(size_t at) const {
    return uint32_t(m_bytes[at]) | uint32_t(m_bytes[at + 1]) << 8 | uint32_t(m_bytes[at + 2]) << 16 |
           uint32_t(m_bytes[at + 3]) << 24;
  }
  void Write32(size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) m_bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (8 * i));
  }

  // Base 0 takes "0x10" as 16 and "010" as octal 8. The whole token must be a number; the empty
  // test is needed because strtoll stops at the end of an empty string too, and "5:" would
  // otherwise pass as ID 0.
  int64_t Integer(const std::string& s) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end) Fail("expected a number, got \"" + s + "\"");
    return v;
  }
  double Real(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end) Fail("expected a number, got \"" + s + "\"");
    return v;
  }
  const std::string& Arg(const std::vector<std::string>& t, size_t i) {
    if (i >= t.size()) Fail("missing operand for \"" + t[0] + "\"");
    return t[i];
  }

  // SCOPE:ID with ? + [] ! markers: the operand word, and the scope for the immediate.
  uint32_t Variable(const std::string& text, uint32_t* low16) {
    // The markers are peeled from the end: "[]" has to come last, with '!' and '+' before it in
    // either order, as in "5:3![]".
    std::string s = text;
    uint32_t operand = 0;
    bool index = false;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "[]") == 0) {
      index = true;
      s.resize(s.size() - 2);
    }
    bool write = false, instance = false;
    while (!s.empty() && (s.back() == '!' || s.back() == '+')) {
      (s.back() == '!' ? write : instance) = true;
      s.pop_back();
    }
    const size_t colon = s.find(':');
    if (colon == std::string::npos) Fail("expected SCOPE:ID, got \"" + text + "\"");
    const std::string scope = s.substr(0, colon);
    const int64_t id = Integer(s.substr(colon + 1));
    // The ID keeps 27 bits, leaving the top five for flags. "-1:7" gives 0xA0000007 with 0xFFFF in
    // low16; "?:7" gives 0x80000007 and leaves low16 as the caller set it.
    operand = static_cast<uint32_t>(id) & 0x07FFFFFFu;
    if (scope != "?") {
      operand |= 0x20000000u;
      *low16 = static_cast<uint32_t>(Integer(scope)) & 0xFFFFu;
    }
    if (!index) operand |= 0x80000000u;
    if (write) operand |= 0x10000000u;
    if (instance) operand |= 0x40000000u;
    return operand;
  }

  // A number, or @label for the label's byte offset.
  uint32_t Immediate(const std::string& s) {
    if (!s.empty() && s[0] == '@') {
      // The offset noted is the current end of the bytes, so the caller must emit the word holding
      // this immediate next, with nothing in between.
      Fixup f{m_bytes.size(), s.substr(1), m_line};
      f.absolute = true;
      m_fixups.push_back(f);
      return 0;
    }
    return static_cast<uint32_t>(Integer(s));
  }

  void Branch(uint32_t opcode, const std::string& label, uint32_t extra) {
    m_fixups.push_back(Fixup{m_bytes.size(), label, m_line});
    Emit32((opcode << 24) | extra);
  }

  void Instruction(const std::vector<std::string>& t) {
    // Taken before the split at dots, which would read "word" as an unknown type.
    if (t[0] == ".word") {
      Emit32(static_cast<uint32_t>(Integer(Arg(t, 1))));
      return;
    }
    std::vector<std::string> parts;
    {
      std::string m = t[0];
      size_t start = 0;
      for (size_t dot; (dot = m.find('.', start)) != std::string::npos; start = dot + 1) parts.push_back(m.substr(start, dot - start));
      parts.push_back(m.substr(start));
    }
    const std::string& base = parts[0];
    // A type left out counts as 0, the same as "d", so a bare "push 1" pushes a double.
    int t1 = parts.size() > 1 ? TypeCode(parts[1]) : 0;
    int t2 = parts.size() > 2 ? TypeCode(parts[2]) : 0;
    if (t1 < 0 || t2 < 0) Fail("unknown type in \"" + t[0] + "\"");
    // Captures t1 and t2 by reference, so the branches below that assign them before calling it
    // override what the mnemonic said. "add.i.v" gives 0x0C520000: the second type sits above the
    // first.
    const auto word = [&](uint32_t opcode, uint32_t low16) {
      return (opcode << 24) | (static_cast<uint32_t>(t2) << 20) | (static_cast<uint32_t>(t1) << 16) | (low16 & 0xFFFFu);
    };
    static const std::map<std::string, uint32_t> operators = {
        {"conv", 0x07}, {"mul", 0x08}, {"div", 0x09}, {"rem", 0x0A}, {"mod", 0x0B}, {"add", 0x0C}, {"sub", 0x0D},
        {"and", 0x0E},  {"or", 0x0F},  {"xor", 0x10}, {"neg", 0x11}, {"not", 0x12}, {"shl", 0x13}, {"shr", 0x14},
        {"set", 0x15}};
    static const std::map<std::string, int> compares = {{"lt", 1}, {"le", 2}, {"eq", 3}, {"ne", 4}, {"ge", 5}, {"gt", 6}};
    static const std::map<std::string, int> extended = {
        {"chkindex", -1},  {"pushaf", -2},      {"popaf", -3},     {"pushac", -4},   {"setowner", -5},
        {"isstaticok", -6}, {"setstatic", -7}, {"savearef", -8}, {"restorearef", -9}, {"isnullish", -10}};
    if (auto it = operators.find(base); it != operators.end()) {
      // "ext=", "n=" and a comparison share bits 8 to 11 and are ORed together, so a line should
      // give one of them. "set.i.i lt" becomes 0x15220100.
      uint32_t low = 0;
      for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] == "u") low |= 0x8000u;
        else if (t[i].rfind("ext=", 0) == 0) low |= (static_cast<uint32_t>(Integer(t[i].substr(4))) & 0xF) << 8;
        else if (t[i].rfind("n=", 0) == 0) low |= (static_cast<uint32_t>(Integer(t[i].substr(2))) & 0xF) << 8;
        else if (auto c = compares.find(t[i]); c != compares.end()) low |= static_cast<uint32_t>(c->second) << 8;
        else Fail("unknown operand \"" + t[i] + "\"");
      }
      Emit32(word(it->second, low));
      return;
    }
    // These share opcode 0xFF and are told apart by a negative number in the low half: "setowner"
    // is -5, giving 0xFF0FFFFB.
    if (auto it = extended.find(base); it != extended.end()) {
      t1 = 15;
      t2 = 0;
      Emit32(word(0xFF, static_cast<uint32_t>(it->second)));
      return;
    }
    if (base == "pushref") {
      t1 = 2;
      t2 = 0;
      Emit32(word(0xFF, static_cast<uint32_t>(-11)));
      Emit32(static_cast<uint32_t>(Integer(Arg(t, 1))));
      return;
    }
    if (base == "break") {
      t1 = 15;
      t2 = 15;
      Emit32(word(0xFF, t.size() > 1 ? static_cast<uint32_t>(Integer(t[1])) : 0));
      return;
    }
    if (base == "push" || base == "pushv" || base == "pop" || base == "popv") {
      // Bit 0x80 marks the two pushes here, and bit 0x40 is set below when a variable operand
      // follows.
      const uint32_t opcode = base == "push" ? 0xC0 : base == "pushv" ? 0x80 : base == "pop" ? 0x45 : 0x05;
      const bool isPush = opcode & 0x80;
      if (isPush && t1 != 5) {
        switch (t1) {
          case 0: Emit32(word(opcode, 0)); Emit64([&] { double d = Real(Arg(t, 1)); uint64_t b; std::memcpy(&b, &d, 8); return b; }()); return;
          case 1: { const float f = static_cast<float>(Real(Arg(t, 1))); uint32_t b; std::memcpy(&b, &f, 4); Emit32(word(opcode, 0)); Emit32(b); return; }
          case 2: case 6: case 7: Emit32(word(opcode, 0)); Emit32(static_cast<uint32_t>(Integer(Arg(t, 1)))); return;
          case 3: Emit32(word(opcode, 0)); Emit64(static_cast<uint64_t>(Integer(Arg(t, 1)))); return;
          case 4: Emit32(word(opcode, 0)); Emit32(Arg(t, 1) == "true" ? 1u : Arg(t, 1) == "false" ? 0u : static_cast<uint32_t>(Integer(t[1]))); return;
          // The value travels in the low 16 bits of the instruction itself, with no word after it;
          // this is also where @label is accepted.
          case 15: Emit32(word(opcode, Immediate(Arg(t, 1)))); return;
          default: Fail("cannot push type of \"" + t[0] + "\"");
        }
      }
      if (!isPush && t1 == 15) {  // the stack-moving pop: two signed byte counts
        Emit32(word(opcode, (static_cast<uint32_t>(Integer(Arg(t, 1))) & 0xFF) |
                                ((static_cast<uint32_t>(Integer(Arg(t, 2))) & 0xFF) << 8)));
        return;
      }
      // With no operand named, 0x40 is cleared: "push.v" becomes 0x80 and "pop.v" 0x05.
      if (t.size() < 2) {
        Emit32(word(opcode & ~0x40u, 0));
        return;
      }
      uint32_t low = 0;
      // Must run before the first word is emitted, as it fills in the scope that word carries.
      // "push.v -1:7" gives 0xC005FFFF, then 0xA0000007.
      const uint32_t operand = Variable(t[1], &low);
      Emit32(word(opcode | 0x40u, low));
      Emit32(operand);
      return;
    }
    // Takes a bare ID, the scope being implied by the opcode; 0xA0000000 is what Variable sets for
    // a scoped variable without markers.
    if (base == "pushloc" || base == "pushglb" || base == "pushbltn") {
      t1 = 5;
      t2 = 0;
      const uint32_t opcode = base == "pushloc" ? 0xC1 : base == "pushglb" ? 0xC2 : 0xC3;
      Emit32(word(opcode, 0));
      Emit32(static_cast<uint32_t>(Integer(Arg(t, 1))) | 0xA0000000u);
      return;
    }
    if (base == "pushi") {
      t1 = 15;
      t2 = 0;
      Emit32(word(0x84, Immediate(Arg(t, 1))));
      return;
    }
    if (base == "call") {
      // Here a missing type means "i", not "d". "call 5 2" gives 0xD9020002 and then 5: the second
      // operand goes in the instruction, the first in the word after it.
      if (parts.size() < 2) t1 = 2;
      if (t1 == 2) {
        Emit32(word(0xD9, static_cast<uint32_t>(Integer(Arg(t, 2)))));
        Emit32(static_cast<uint32_t>(Integer(Arg(t, 1))));
      } else {
        Emit32(word(0x99, static_cast<uint32_t>(Integer(Arg(t, 1)))));
      }
      return;
    }
    if (base == "dup") {
      if (t.size() > 1 && t[1] == "swap") {
        const uint32_t d = static_cast<uint32_t>(Integer(Arg(t, 2))), e = static_cast<uint32_t>(Integer(Arg(t, 3)));
        // Bit 15 tells the swap form from a plain dup; the first count takes bits 0 to 10, the
        // second bits 11 to 14. "dup.i swap 2 1" gives 0x86028802.
        Emit32(word(0x86, 0x8000u | (d & 0x7FF) | ((e & 0xF) << 11)));
      } else {
        Emit32(word(0x86, t.size() > 1 ? static_cast<uint32_t>(Integer(t[1])) : 0));
      }
      return;
    }
    if (base == "ret" || base == "exit" || base == "popz") {
      Emit32(word(base == "ret" ? 0x9C : base == "exit" ? 0x9D : 0x9E, 0));
      return;
    }
    if (base == "b" || base == "bt" || base == "bf" || base == "pushenv") {
      const uint32_t opcode = base == "b" ? 0xB6 : base == "bt" ? 0xB7 : base == "bf" ? 0xB8 : 0xBA;
      const uint32_t extra = base == "pushenv" && t.size() > 2 && t[2] == "obj" ? 0x800000u : 0;
      Branch(opcode, Arg(t, 1), extra);
      return;
    }
    if (base == "popenv") {
      // "exit" is a keyword here with a fixed word and no fixup, so popenv cannot branch to a
      // label of that name.
      if (Arg(t, 1) == "exit") {
        Emit32((0xBBu << 24) | (0xF0u << 16));
        return;
      }
      Branch(0xBB, t[1], 0);
      return;
    }
    Fail("unknown instruction \"" + t[0] + "\"");
  }

  std::vector<uint8_t> m_bytes;
  std::map<std::string, size_t> m_labels;
  std::vector<Fixup> m_fixups;
  int m_line = 0;
};

}  // namespace

// On failure out is left untouched and error, which may be null, gets the message; on success
// error is not written.
bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  CAssembler a;
  return a.Run(text, out, error);
}

}  // namespace DataFile
