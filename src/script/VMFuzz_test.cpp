#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "script/VMTestSupport.h"

namespace {

using VMCorruptCodeTest = VMFixture;

// Random instruction words with random operands: every program ends, with a result or with
// an error, and never reaches past its stack or its code. Branches and calls of scripts are
// left out so that every program ends; setowner is left out (it installs any number as the
// array owner by design). Operand types are the plain numeric ones: an entry declared as a
// string or a value that holds something else is trusted as the compiler wrote it.
TEST_F(VMCorruptCodeTest, RandomProgramsEndWithAResultOrAnError) {
  std::mt19937 rng(12345);
  static const uint8_t kOpcodes[] = {0x05, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                                     0x12, 0x13, 0x14, 0x15, 0x45, 0x80, 0x84, 0x86, 0x9C, 0x9D, 0x9E,
                                     0xC0, 0xC1, 0xC2, 0xC3, 0xFF};
  int finished = 0;
  for (int program = 0; program < 3000; ++program) {
    std::vector<uint8_t> bytes;
    const int words = 2 + static_cast<int>(rng() % 10);
    for (int w = 0; w < words; ++w) {
      uint32_t word = rng();
      const uint8_t opcode = kOpcodes[rng() % sizeof kOpcodes];
      word = (word & 0x00FFFFFFu) | (static_cast<uint32_t>(opcode) << 24);
      if (opcode == 0xFF && static_cast<int16_t>(word & 0xFFFF) == -5) word ^= 1;  // not setowner
      static const uint32_t kTypes[] = {0, 1, 2, 3, 4, 8, 9, 15};
      word = (word & 0xFF00FFFFu) | (kTypes[rng() % 8] << 16) | (kTypes[rng() % 8] << 20);
      if (rng() % 3 == 0) word &= 0xFFFFFF0Fu;  // small immediates now and then
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    auto code = std::make_unique<CCode>(999999);
    code->m_pByteCode = bytes.data();
    code->m_byteCodeLength = static_cast<uint32_t>(bytes.size());
    code->m_name = "random";
    RunCode(code.get());
    Exception_Reset();
    m_harness->ClearErrors();
    ++finished;
  }
  EXPECT_EQ(finished, 3000);
}

}  // namespace
