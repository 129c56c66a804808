/*
 * Feeds literal assembler texts through Assemble and compares the result with words worked out by
 * hand, then checks the error texts, then the "asm" key of a JSON description. The first two
 * groups call the assembler directly; the last goes through Description_Parse, so it also covers
 * how the reader joins bytes and wraps messages.
 */
#include "datafile/Assembler.h"

#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/GameData.h"

using namespace DataFile;

namespace {

std::vector<uint32_t> Words(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(Assemble(text, &bytes, &error)) << error;
  std::vector<uint32_t> words;
  // Joins bytes lowest first: 00 00 00 84 becomes 0x84000000.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    words.push_back(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                    uint32_t(bytes[i + 3]) << 24);
  return words;
}

TEST(Assembler, InstructionWordsAndOperands) {
  // As a double 1.5 is 0x3FF8000000000000, stored low word first, hence the zero before
  // 0x3FF80000.
  EXPECT_EQ(Words("push.d 1.5"), (std::vector<uint32_t>{0xC0000000u, 0, 0x3FF80000u}));
  EXPECT_EQ(Words("push.v -1:100001"), (std::vector<uint32_t>{0xC005FFFFu, 0xA0000000u | 100001u}));
  EXPECT_EQ(Words("push.v ?:7[]"), (std::vector<uint32_t>{0xC0050000u, 7u}));
  // The scope sits in the low 16 bits, so -7 becomes 0xFFF9.
  EXPECT_EQ(Words("pop.v.d -7:3"), (std::vector<uint32_t>{0x4505FFF9u, 0xA0000003u}));
  EXPECT_EQ(Words("add.i.d"), (std::vector<uint32_t>{0x0C020000u}));  // t1 (right) first, then t2
  EXPECT_EQ(Words("set.d.d ge"), (std::vector<uint32_t>{0x15000500u}));
  EXPECT_EQ(Words("shr.i.i u ext=1"), (std::vector<uint32_t>{0x14228100u}));
  EXPECT_EQ(Words("call.i 100002 3"), (std::vector<uint32_t>{0xD9020003u, 100002u}));
  EXPECT_EQ(Words("pushi -2\nchkindex\nbreak"), (std::vector<uint32_t>{0x840FFFFEu, 0xFF0FFFFFu, 0xFFFF0000u}));
  // Branches count words from their own offset, backwards too.
  EXPECT_EQ(Words("top:\n b end\n b top\n end:\n ret.v"),
            (std::vector<uint32_t>{0xB6000002u, 0xB67FFFFFu, 0x9C050000u}));
  // Here the label is a byte offset: push.e takes one word, so "here" is 4.
  EXPECT_EQ(Words("push.e @here\nhere: popenv exit"), (std::vector<uint32_t>{0xC00F0004u, 0xBBF00000u}));
}

TEST(Assembler, MistakesNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"push.d 1\nfrob", "line 2: unknown instruction \"frob\""},
      {"add.q.d", "line 1: unknown type in \"add.q.d\""},
      {"b nowhere", "line 1: unknown label \"nowhere\""},
      {"x:\nx:", "line 2: label \"x\" defined twice"},
      {"push.d", "line 1: missing operand for \"push.d\""},
      {"push.v self", "line 1: expected SCOPE:ID, got \"self\""},
      {"set.d.d within", "line 1: unknown operand \"within\""},
  };
  // Whole messages are compared, so their wording and quoting are fixed too.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(Assemble(c.text, &bytes, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Assembler, DescriptionsWriteProgramsAsText) {
  GameData g = Description_Parse(R"({"code": [
      {"name": "kfl_a", "asm": ["push.d 2", "conv.d.v", "ret.v"]},
      {"name": "kfl_b", "bytecode": "00000084", "asm": "ret.v"}]})",
                                 "game.json");
  ASSERT_EQ(g.code.size(), 2u);
  // push.d takes 12 bytes, the other two 4 each.
  EXPECT_EQ(g.code[0].byteCode.size(), 20u);
  // The "bytecode" bytes come first, then ret.v.
  EXPECT_EQ(g.code[1].byteCode, (std::vector<uint8_t>{0, 0, 0, 0x84, 0, 0, 5, 0x9C}));
  try {
    Description_Parse(R"({"code": [{"name": "kfl_a", "asm": "ret.v\nnope"}]})", "game.json");
    FAIL() << "no error";
  } catch (const CDescriptionError& e) {
    EXPECT_STREQ(e.what(), "game.json: code[0].asm: line 2: unknown instruction \"nope\"");
  }
}

}  // namespace
