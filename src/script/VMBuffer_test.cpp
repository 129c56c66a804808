/*
 * Checks the byte-code buffers from three sides: the exact text of a listing, the tables that
 * preparation builds and shares, and the way source positions turn into lines. The first two
 * assemble small programs and wrap the bytes in buffers that borrow them, so each byte vector must
 * outlive its buffers. The line checks need no byte code and run on a string literal whose
 * positions are counted by hand.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/VMInternal.h"
#include "script/VMTestSupport.h"
#include "script/VariableNames.h"

namespace {

// Gathers console output into one string, so that a whole listing can be compared at once. A
// single Output call is cut at 511 characters.
class Collect : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

using VMBufferTest = VMFixture;

TEST_F(VMBufferTest, ListingLinesFollowTheFixedColumns) {
  const std::vector<uint8_t> bytes = AssembleOrFail(With(R"(
      pushi -3
      push.d 1.5
      push.b true
      push.v -1:5
      push.v ?:5[]
      add.v.d
      conv.d.v
      call.i {@@throw@@} 1
      bf top
    top:
      ret.v
      chkindex
      .word 0x3E000000
      .word 0x7F000000
  )",
                                                         {"@@throw@@"}));
  VMBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  Collect out;
  VM_Disassemble("listing", &buffer, &out);
  // The second column is the instruction word as a number, the third its bytes in memory order, so
  // 840ffffd is followed by fdff0f84.
  EXPECT_EQ(out.text,
            "[00000000] 840ffffd : fdff0f84                 push.i.e  -3\n"
            "[00000004] c0000000 : 000000c0000000000000f83f push.d    1.500000\n"
            "[00000010] c0040000 : 000004c001000000         push.b    true\n"
            "[00000018] c005ffff : ffff05c0050000a0         push.v    $" +
                std::string(Code_Variable_GetName(5)) +
                "$\n"
                "[00000020] c0050000 : 000005c005000000         push.v    $unknown$\n"
                "[00000028] 0c050000 : 0000050c                 add.v.d   \n"
                "[0000002c] 07500000 : 00005007                 conv.d.v  \n"
                "[00000030] d9020001 : 010002d9" +
                [] {
                  // The builtin's index depends on the function table, so its operand bytes are
                  // built from a lookup, low byte first.
                  char operand[16];
                  const int32_t i = Function_FindBuiltin("@@throw@@");
                  std::snprintf(operand, sizeof operand, "%02x%02x%02x%02x", i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF,
                                (i >> 24) & 0xFF);
                  return std::string(operand);
                }() +
                "         call.i    @@throw@@\n"
                "[00000038] b8000001 : 010000b8                 bf        0x0000003c\n"
                "[0000003c] 9c050000 : 0000059c                 ret.v     \n"
                "[00000040] ff0fffff : ffff0fff                 chkindex  -1\n"
                "[00000044] 3e000000 : 0000003e                 unknown   0x00000044\n"
                "[00000048] 7f000000 : 0000007f                 unknown   \n");  // its operand would run past the end
}

TEST_F(VMBufferTest, PreparationIsSharedAndPicksSpecialisedHandlers) {
  const std::vector<uint8_t> bytes = AssembleOrFail(R"(
      call.i 99999 0
      call.i 100000 0
      call.i 499999 0
      call.i 500000 0
      conv.i.v
      pop.v.v -7:2
      push.d 1
  )");
  // Both buffers point at the same bytes, which is the condition for sharing.
  VMBuffer first(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  VMBuffer second(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  VMBuffer_Prepare(&first);
  VMBuffer_Prepare(&second);
  ASSERT_NE(first.m_pHandlers, nullptr);
  EXPECT_EQ(second.m_pHandlers, first.m_pHandlers);
  EXPECT_EQ(first.m_pHandlers[0], &vm::DoCallBuiltin);
  EXPECT_EQ(first.m_pHandlers[1], &vm::DoCallScript);
  // 499999 lies inside the script range but is excluded from it, so it takes the general handler.
  EXPECT_EQ(first.m_pHandlers[2], &vm::DoCall);
  EXPECT_EQ(first.m_pHandlers[3], &vm::DoCallScript);
  EXPECT_EQ(first.m_pHandlers[4], &vm::DoConvIntToVar);
  EXPECT_EQ(first.m_pHandlers[5], &vm::VM_PopLocalFast);
  EXPECT_EQ(first.m_pHandlers[6], &vm::Push);
  // The pop to -7:2 names local slot 2, and the count is the highest slot plus one.
  EXPECT_EQ(first.m_localCount, 3);
  // Word map: instruction numbers on instruction words, -1 on operand words.
  EXPECT_EQ(first.m_pWordIndex[0], 0);
  // The first call fills words 0 and 1, so the second instruction starts at word 2.
  EXPECT_EQ(first.m_pWordIndex[1], -1);
  EXPECT_EQ(first.m_pWordIndex[2], 1);
  // Unregistering the preparer frees the entry; a later buffer prepares anew.
  first.Unregister();
  second.m_pHandlers = nullptr;  // it shared the freed list
  second.m_pWordIndex = nullptr;
  VMBuffer third(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  VMBuffer_Prepare(&third);
  // True shows that the third buffer built its own tables instead of finding an entry left in the
  // map.
  EXPECT_TRUE(third.m_ownsTables);
  EXPECT_EQ(third.m_pHandlers[0], &vm::DoCallBuiltin);
}

TEST(VMSourceLines, LineDirectivesRenumberAndNameTheFile) {
  // By position: "first" is 0 to 4, the directive 6 to 23, "second" 25 to 30 and "third" 32 to 36,
  // with newlines at 5, 24 and 31.
  const char* source = "first\n#line other.kfs 10\nsecond\nthird";
  const auto at = [&](int32_t position) {
    VMLineEntry e{0, position};
    char* file = nullptr;
    const int32_t line = Code_GetLineNumber(&e, source, &file);
    std::string r = std::to_string(line) + (file ? std::string(":") + file : "");
    MemFree(file);
    return r;
  };
  EXPECT_EQ(at(0), "1");
  // Position 8 is inside the directive, whose own line already carries the new number and file.
  EXPECT_EQ(at(8), "10:other.kfs");
  EXPECT_EQ(at(26), "11:other.kfs");
  EXPECT_EQ(at(34), "12:other.kfs");
  EXPECT_EQ(at(1000), "12:other.kfs");  // beyond the text: its last line
  VMLineEntry third{0, 34};
  EXPECT_STREQ(Code_GetSourceLine(&third, source), "third");
  VMLineEntry beyond{0, 5000};
  // The text has 37 code points, so 5000 is pulled back to 36, the last letter of "third".
  EXPECT_STREQ(Code_GetSourceLine(&beyond, source), "third");
  EXPECT_STREQ(Code_GetSourceLine(nullptr, source), "<unknown source line>");
  EXPECT_EQ(Code_GetLineNumber(nullptr, source, nullptr), -1);
  const VMLineEntry table[] = {{0, 0}, {8, 6}, {20, 27}};
  // Offset 12 lies between the entries at 8 and 20 and belongs to the earlier one.
  EXPECT_EQ(Code_FindLineEntry(table, 3, 12), &table[1]);
  EXPECT_EQ(Code_FindLineEntry(table, 3, 40), &table[2]);
  // Here the table begins at offset 8, so nothing covers offset 4.
  EXPECT_EQ(Code_FindLineEntry(table + 1, 2, 4), nullptr);
}

}  // namespace
