/*
 * Checks the VM's arithmetic, bitwise, comparison and conversion handlers by calling them directly
 * on a small hand-built stack. Operands are described as E records and pushed in the layout of
 * their declared type, then the instruction word is packed from the opcode and those types. The
 * result is read back as a short text such as "i:42" and a thrown error as "fatal: ...", so a
 * table row can state either outcome as one string. The stack carries no type for the result, so a
 * row must name it wherever the byte count alone is ambiguous. Errors that are reported rather
 * than thrown are collected by the harness and checked separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"
#include "script/ScriptException.h"
#include "script/VMInternal.h"
#include "testing/ScriptTestSupport.h"

using namespace vm;

namespace {

// One stack entry of a declared type.
struct E {
  // A VMT_ code. It decides which of the other fields PushEntry reads, so an entry fills only the
  // payload that fits it.
  int type;
  double d = 0;
  int64_t l = 0;
  std::string s;
  uint32_t kind = VALUE_REAL;  // for values
};
E D(double v) { return {VMT_DOUBLE, v}; }
E F(double v) { return {VMT_FLOAT, v}; }
E I(int32_t v) { return {VMT_INT, 0, v}; }
E L(int64_t v) { return {VMT_LONG, 0, v}; }
E B(int32_t v) { return {VMT_BOOL, 0, v}; }
E S(const char* t) { return {VMT_STRING, 0, 0, t}; }
// The V helpers push a whole RValue, so the kind matters as well as the type. VB keeps its truth
// value in d, unlike B, which keeps it in l, because PushEntry writes a boolean value through
// m_real.
E VR(double v) { return {VMT_VAR, v, 0, "", VALUE_REAL}; }
E VI(int32_t v) { return {VMT_VAR, 0, v, "", VALUE_INT32}; }
E VS(const char* t) { return {VMT_VAR, 0, 0, t, VALUE_STRING}; }
E VB(double v) { return {VMT_VAR, v, 0, "", VALUE_BOOL}; }
E VU() { return {VMT_VAR, 0, 0, "", VALUE_UNDEFINED}; }
E VA() { return {VMT_VAR, 0, 0, "", VALUE_ARRAY}; }
E VP() { return {VMT_VAR, 0, 0, "", VALUE_PTR}; }

// The stack grows downwards: the entry is written below sp and its address is returned as the new
// top. Types without a case of their own, VMT_VAR here, are pushed as an RValue.
uint8_t* PushEntry(uint8_t* sp, const E& e) {
  switch (e.type) {
    case VMT_DOUBLE: sp -= 8; Wr<double>(sp, e.d); return sp;
    case VMT_FLOAT: sp -= 4; Wr<float>(sp, static_cast<float>(e.d)); return sp;
    case VMT_INT: case VMT_BOOL: return PushInt(sp, static_cast<int32_t>(e.l));
    case VMT_LONG: sp -= 8; Wr<int64_t>(sp, e.l); return sp;
    case VMT_STRING: return PushString(sp, RefString_CreateCopy(e.s.c_str()));
    default: {
      // Flags, kind and bits are filled in by hand so that no field of v reaches the stack
      // uninitialised.
      RValue v;
      v.m_flags = 0;
      v.m_kind = e.kind;
      v.m_bits = 0;
      switch (e.kind) {
        case VALUE_INT32: v.m_i32 = static_cast<int32_t>(e.l); break;
        case VALUE_INT64: v.m_i64 = e.l; break;
        case VALUE_STRING: v.m_pString = RefString_CreateCopy(e.s.c_str()); break;
        // A null array is enough because the rows with an array operand expect the handler to
        // reject it by its kind.
        case VALUE_ARRAY: v.m_pArray = nullptr; break;
        default: v.m_real = e.d; break;
      }
      return PushValue(sp, v);
    }
  }
}

// Reads the entry of a type at sp (releasing a string) as text "<type>:<value>".
std::string Describe(int type, const uint8_t* sp) {
  // Only numbers are formatted into this buffer. Strings of any length go through std::string
  // instead.
  char text[128];
  switch (type) {
    // Seventeen significant digits identify a double exactly, so rounding shows in the expected
    // texts: 7.9 + 2 reads as 9.9000000000000004.
    case VMT_DOUBLE: std::snprintf(text, sizeof text, "d:%.17g", Rd<double>(sp)); return text;
    case VMT_FLOAT: std::snprintf(text, sizeof text, "f:%g", static_cast<double>(Rd<float>(sp))); return text;
    case VMT_INT: std::snprintf(text, sizeof text, "i:%d", Rd<int32_t>(sp)); return text;
    case VMT_BOOL: std::snprintf(text, sizeof text, "b:%d", Rd<int32_t>(sp)); return text;
    case VMT_LONG: std::snprintf(text, sizeof text, "l:%lld", static_cast<long long>(Rd<int64_t>(sp))); return text;
    case VMT_STRING: {
      RefString* s = Rd<RefString*>(sp);
      // A null string reads as empty text. The characters are copied before the release below,
      // which may free them.
      std::string r = std::string("s:") + (s ? s->Text() : "");
      if (s) RefString_Release(s);
      return r;
    }
    default: {
      RValue v = Rd<RValue>(sp);
      std::string r;
      // The mask drops any bits of m_kind outside the kind itself, so they cannot turn a known
      // kind into "v?".
      switch (v.m_kind & kKindMask) {
        case VALUE_REAL: std::snprintf(text, sizeof text, "vd:%.17g", v.m_real); r = text; break;
        case VALUE_BOOL: std::snprintf(text, sizeof text, "vb:%g", v.m_real); r = text; break;
        case VALUE_INT32: std::snprintf(text, sizeof text, "vi:%d", v.m_i32); r = text; break;
        case VALUE_INT64: std::snprintf(text, sizeof text, "vl:%lld", static_cast<long long>(v.m_i64)); r = text; break;
        case VALUE_STRING: r = std::string("vs:") + (v.m_pString ? v.m_pString->Text() : ""); break;
        default: r = "v?"; break;
      }
      // Has to come after the text is copied into r, since the value may hold the last reference
      // to its string.
      RValue_Destroy(&v);
      return r;
    }
  }
}

// Googletest builds a new fixture for each test, so the harness is new each time, but the rows of
// all tables within one test share it and the errors it has collected.
class VMOperatorTest : public ::testing::Test {
 public:
  void SetUp() override {
    m_harness = std::make_unique<CScriptHarness>();
    m_harness->Prepare();
    Error_SetGameLoaded(true);
  }
  void TearDown() override {
    Error_SetGameLoaded(false);
    m_harness.reset();
  }

  // Runs handler over left (deeper) and right (top) entries; "<result>" or "fatal: <message>".
  std::string Run(VMHandler handler, uint32_t opcode, const E& left, const E& right, uint32_t low = 0,
                  int resultType = -1) {
    // Filled from the end downwards. Two operands take at most 32 bytes when both are values, so
    // the rest is room for the handler.
    alignas(16) uint8_t stack[256];
    uint8_t* sp = stack + sizeof stack;
    sp = PushEntry(sp, left);
    sp = PushEntry(sp, right);
    // Opcode in bits 24 and up, left type in bits 20 to 23, right type in bits 16 to 19. The lower
    // 16 bits take low, which carries comparison codes and flags such as 0x8000.
    const uint32_t op = (opcode << 24) | (static_cast<uint32_t>(left.type) << 20) |
                        (static_cast<uint32_t>(right.type) << 16) | low;
    return Finish(handler, op, sp, stack + sizeof stack, left.type == VMT_VAR || right.type == VMT_VAR, resultType);
  }
  // Conversions put the target type in the nibble that holds the left type in Run; negate and not
  // leave it 0. The default result type of -2 makes Finish go by width alone.
  std::string RunUnary(VMHandler handler, uint32_t opcode, const E& operand, int target = 0, int resultType = -2) {
    alignas(16) uint8_t stack[256];
    uint8_t* sp = PushEntry(stack + sizeof stack, operand);
    const uint32_t op = (opcode << 24) | (static_cast<uint32_t>(target) << 20) |
                        (static_cast<uint32_t>(operand.type) << 16);
    return Finish(handler, op, sp, stack + sizeof stack, false, resultType);
  }

  // Calls the handler and measures what it left between the returned top and end. A result type of
  // -1 means a value if either operand was one; any type still negative is then chosen by width:
  // 16 bytes as a value, 8 as a double, otherwise an int. An 8-byte long or string must therefore
  // be named by the caller, or its bits would be printed as a double.
  std::string Finish(VMHandler handler, uint32_t op, uint8_t* sp, uint8_t* end, bool asValue, int resultType) {
    VMExec ctx;
    try {
      uint8_t* top = handler(op, sp, sp + 4, &ctx);
      const ptrdiff_t width = end - top;
      int type = resultType;
      if (type == -1 && asValue) type = VMT_VAR;
      if (type < 0) type = width == 16 ? VMT_VAR : width == 8 ? VMT_DOUBLE : VMT_INT;
      m_width = width;
      return Describe(type, top);
    } catch (const ZQKFLException& e) {
      return std::string("fatal: ") + e.MemberText("message");
    }
  }

  std::unique_ptr<CScriptHarness> m_harness;
  ptrdiff_t m_width = 0;
};

// One row of a table. Comparisons of values still name VMT_BOOL as result type, because they leave
// a typed bool and not a value.
struct BinaryCase {
  const char* what;
  E left, right;
  int resultType;  // typed result read back as (-1: a value when either is a value)
  const char* expected;
  uint32_t low = 0;
};

// Takes Run as a member pointer, through which default arguments do not apply, so low and the
// result type are passed from every row.
void RunTable(VMOperatorTest* t, VMHandler h, uint32_t opcode, const std::vector<BinaryCase>& cases,
              std::string (VMOperatorTest::*run)(VMHandler, uint32_t, const E&, const E&, uint32_t, int)) {
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's label is
  // printed with the failure.
  for (const BinaryCase& c : cases) EXPECT_EQ((t->*run)(h, opcode, c.left, c.right, c.low, c.resultType), c.expected) << c.what;
}

}  // namespace

// Braces do not protect commas from the preprocessor, so the row list arrives as many macro
// arguments and __VA_ARGS__ joins them again.
#define TABLE(handler, opcode, ...) RunTable(this, handler, opcode, __VA_ARGS__, &VMOperatorTest::Run)

TEST_F(VMOperatorTest, AddOnEveryPairFamily) {
  // Typed text is accepted only on the right of a number and is cut to an integer first: 7.9 +
  // "2.9" adds 2. The same pair the other way round is fatal. Two int32 values stay int32, but a
  // boolean value on either side of the sum makes it real.
  TABLE(DoAdd, 0x0C,
        {{"d+d", D(1.5), D(2), VMT_DOUBLE, "d:3.5"},
         {"d+i", D(1.5), I(2), VMT_DOUBLE, "d:3.5"},
         {"i+d", I(2), D(0.25), VMT_DOUBLE, "d:2.25"},
         {"l+d", L(3), D(0.5), VMT_DOUBLE, "d:3.5"},
         {"i+i wraps", I(2147483647), I(1), VMT_INT, "i:-2147483648"},
         {"i+l widens", I(2147483647), L(1), VMT_LONG, "l:2147483648"},
         {"l+l", L(1), L(2), VMT_LONG, "l:3"},
         {"d+s", D(7), S("3"), VMT_DOUBLE, "d:10"},
         {"d+s truncates the text", D(7.9), S("2.9"), VMT_DOUBLE, "d:9.9000000000000004"},
         {"i+s", I(4), S("0b101"), VMT_INT, "i:9"},
         {"l+s", L(4), S("-2"), VMT_LONG, "l:2"},
         {"s+s", S("ab"), S("cd"), VMT_STRING, "s:abcd"},
         {"s+d", S("3"), D(7), VMT_DOUBLE, "fatal: DoAdd :: Execution Error"},
         {"b+b", B(1), B(1), VMT_INT, "fatal: DoAdd :: Execution Error"},
         {"f+d", F(1), D(1), VMT_DOUBLE, "fatal: DoAdd :: Execution Error"},
         {"v+v reals", VR(1), VR(2), -1, "vd:3"},
         {"v+v int32s", VI(1), VI(2), -1, "vi:3"},
         {"v bool counts as a real", VB(1), VI(2), -1, "vd:3"},
         {"v strings join", VS("a"), VS("b"), -1, "vs:ab"},
         {"v+d", VI(2), D(0.5), -1, "vd:2.5"},
         {"left array", VA(), VR(1), -1, "fatal: DoAdd :2: illegal array use"},
         {"right pointer", VR(1), VP(), -1, "fatal: DoAdd :1: illegal pointer use"},
         {"right undefined", VR(1), VU(), -1, "fatal: DoAdd :1: undefined value"}});
}

TEST_F(VMOperatorTest, SubMulDivOnEveryPairFamily) {
  // Unlike addition, subtraction parses text on either side, and text with no number in it is
  // fatal rather than 0.
  TABLE(DoSub, 0x0D,
        {{"d-d", D(5), D(1.5), VMT_DOUBLE, "d:3.5"},
         {"i-i wraps", I(-2147483647 - 1), I(1), VMT_INT, "i:2147483647"},
         {"l-i", L(10), I(3), VMT_LONG, "l:7"},
         {"text is parsed", S("10"), D(1), VMT_DOUBLE, "d:9"},
         {"text without number", D(1), S("x"), VMT_DOUBLE, "fatal: DoSub :: Execution Engine - Cannot operate on string type"},
         {"b-b", B(1), B(0), VMT_INT, "fatal: DoSub:: Execution Error"},
         {"right array", VR(1), VA(), -1, "fatal: DoSub :1: illegal array use"}});
  // A number on the left of a text repeats it, with the count truncated (2.9 gives two copies) and
  // zero or negative counts giving an empty string.
  TABLE(DoMul, 0x08,
        {{"d*i", D(1.5), I(2), VMT_DOUBLE, "d:3"},
         {"i*i", I(6), I(7), VMT_INT, "i:42"},
         {"i*s repeats", I(3), S("ab"), VMT_STRING, "s:ababab"},
         {"d*s repeats", D(2.9), S("xy"), VMT_STRING, "s:xyxy"},
         {"0*s", I(0), S("ab"), VMT_STRING, "s:"},
         {"-2*s", I(-2), S("ab"), VMT_STRING, "s:"},
         {"s*s", S("a"), S("b"), VMT_STRING, "fatal: DoMul :: Execution Error"},
         {"left array", VA(), VR(2), -1, "fatal: Variable is malformed"},
         {"right array", VR(2), VA(), -1, "fatal: illegal array use"},
         {"right undefined", VR(2), VU(), -1, "fatal: undefined value"}});
  // Only integer division by zero is fatal; doubles give infinity. Integers round towards zero, so
  // -7 / 2 is -3.
  TABLE(DoDiv, 0x09,
        {{"d/d", D(7), D(2), VMT_DOUBLE, "d:3.5"},
         {"d/0 is infinite", D(1), D(0), VMT_DOUBLE, "d:inf"},
         {"i/i truncates", I(-7), I(2), VMT_INT, "i:-3"},
         {"l/i", L(9), I(2), VMT_LONG, "l:4"},
         {"i/0", I(1), I(0), VMT_INT, "fatal: DoDiv :: Divide by zero"},
         {"l/0", L(1), L(0), VMT_LONG, "fatal: DoDiv :: Divide by zero"},
         {"right text in a value", VR(1), VS("x"), -1, "fatal: DoDiv :1: Execution Engine - Cannot operate on string type"}});
}

TEST_F(VMOperatorTest, RemIsTheIntegerQuotientAndModTheRemainder) {
  // Both operands are truncated before dividing, so 9 by 2.9 is 9 / 2 = 4, and a divisor of 0.5
  // becomes 0 and is fatal. The last row needs care in the handler: INT_MIN / -1 overflows in C++,
  // while the expected result wraps back to INT_MIN.
  TABLE(DoRem, 0x0A,
        {{"d rem d", D(7), D(2), VMT_DOUBLE, "d:3"},
         {"negative", D(-7), D(2), VMT_DOUBLE, "d:-3"},
         {"d rem l gives int64", D(7.5), L(2), VMT_LONG, "l:3"},
         {"i rem d", I(9), D(2.9), VMT_DOUBLE, "d:4"},
         {"i rem i", I(7), I(2), VMT_INT, "i:3"},
         {"divisor below 1", D(7.9), D(0.5), VMT_DOUBLE, "fatal: DoRem :: Divide by zero"},
         {"integer zero", I(1), I(0), VMT_INT, "fatal: DoRem :: Divide by zero"},
         {"most negative by -1", I(-2147483647 - 1), I(-1), VMT_INT, "i:-2147483648"}});
  // The remainder takes the sign of the left operand. A double divisor need not be exactly 0 to
  // count as zero: 0.00000000001 is already fatal.
  TABLE(DoMod, 0x0B,
        {{"i mod i", I(-7), I(2), VMT_INT, "i:-1"},
         {"d mod d", D(-7), D(2), VMT_DOUBLE, "d:-1"},
         {"l mod i", L(7), I(4), VMT_LONG, "l:3"},
         {"tiny divisor", D(5), D(0.00000000001), VMT_DOUBLE, "fatal: DoMod :: Divide by zero"},
         {"integer zero", L(5), L(0), VMT_LONG, "fatal: DoMod :: Divide by zero"}});
}

TEST_F(VMOperatorTest, BitwiseAndLogicalPairs) {
  // Doubles are truncated to integers before the bits are combined: 6.9 & 3 is 6 & 3 = 2. A bool
  // pairs with a bool or a double here, but not with an int.
  TABLE(DoAnd, 0x0E,
        {{"d&d", D(6.9), D(3), VMT_DOUBLE, "d:2"},
         {"i&i", I(6), I(3), VMT_INT, "i:2"},
         {"i&l", I(6), L(3), VMT_LONG, "l:2"},
         {"b&b", B(1), B(0), VMT_BOOL, "b:0"},
         {"b&d", B(1), D(3), VMT_DOUBLE, "d:1"},
         {"b&i", B(1), I(3), VMT_INT, "fatal: DoAnd :: Execution Error"}});
  // In the last row the bool operand 2 contributes 0, so the result is 4. Using its raw bits would
  // give 2 | 4 = 6.
  TABLE(DoOr, 0x0F,
        {{"i|i", I(4), I(1), VMT_INT, "i:5"},
         {"b|b", B(0), B(1), VMT_BOOL, "b:1"},
         {"b|d uses 1 only for true", B(2), D(4), VMT_DOUBLE, "d:4"}});
  TABLE(DoXor, 0x10,
        {{"l^l", L(6), L(3), VMT_LONG, "l:5"},
         {"b^b", B(1), B(1), VMT_BOOL, "b:0"},
         {"b^d", B(1), D(1), VMT_DOUBLE, "fatal: DoXor :: Execution Error"}});
  // A shift of 33 on an int acts as 33 & 31 = 1, giving 2, while a long keeps the full count of
  // 40.
  TABLE(DoShl, 0x13,
        {{"i<<i", I(1), I(33), VMT_INT, "i:2"},
         {"l<<i", L(1), I(40), VMT_LONG, "l:1099511627776"},
         {"d<<d", D(3), D(2), VMT_DOUBLE, "d:12"},
         {"right pointer", VR(1), VP(), -1, "fatal: DoShl :: illegal pointer use"},
         {"left pointer", VP(), VR(1), -1, "fatal: DoShl :2: illegal pointer use"}});
  // With the 0x8000 flag -8 is shifted as 0xFFFFFFF8, giving 0x7FFFFFFC. In the double row -8
  // shifts to -4, whose 64 bits read as unsigned are 2^64 - 4, and the nearest double is 2^64.
  TABLE(DoShr, 0x14,
        {{"arithmetic", I(-8), I(1), VMT_INT, "i:-4"},
         {"unsigned flag", I(-8), I(1), VMT_INT, "i:2147483644", 0x8000},
         {"doubles read the bits unsigned", D(-8), D(1), VMT_DOUBLE, "d:1.8446744073709552e+19"},
         {"l>>i", L(-16), I(2), VMT_LONG, "l:-4"}});
}

// Not is logical for a typed bool (5 gives 0) but bitwise for numbers, where 5.7 is cut to 5 and
// ~5 is -6. Negating a typed string leaves a 16-byte value in place of the 8-byte pointer, so the
// top of the stack moves down.
TEST_F(VMOperatorTest, UnaryNegateAndNot) {
  struct Case {
    const char* what;
    VMHandler h;
    uint32_t opcode;
    E operand;
    const char* expected;
  } cases[] = {
      {"neg d", DoNeg, 0x11, D(2.5), "d:-2.5"},
      {"neg i", DoNeg, 0x11, I(5), "i:-5"},
      {"neg string value", DoNeg, 0x11, VS("4"), "vd:-4"},
      {"neg typed string grows", DoNeg, 0x11, S("4"), "vd:-4"},
      {"neg array", DoNeg, 0x11, VA(), "fatal: DoNeg :1: illegal array use"},
      {"not b", DoNot, 0x12, B(5), "i:0"},
      {"not i", DoNot, 0x12, I(5), "i:-6"},
      {"not d", DoNot, 0x12, D(5.7), "d:-6"},
      {"not real value", DoNot, 0x12, VR(0), "vd:-1"},
      {"not array", DoNot, 0x12, VA(), "fatal: DoNot :: illegal array use"},
      {"not undefined", DoNot, 0x12, VU(), "fatal: DoNot :: Malformed variable"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunUnary(c.h, c.opcode, c.operand), c.expected) << c.what;
  // The loop above reads results by width and would print an 8-byte long as a double, so the long
  // case is run by hand and read from the slot it was pushed in.
  alignas(16) uint8_t stack[32];
  uint8_t* sp = stack + 24;
  Wr<int64_t>(sp, 5);
  VMExec ctx;
  DoNeg((0x11u << 24) | (VMT_LONG << 16), sp, sp, &ctx);
  EXPECT_EQ(Rd<int64_t>(sp), -5);
}

// Truth is not a test for nonzero: 0.6 becomes true and -1 false. Converting a value to a value is
// not a plain copy either, since an int32 inside comes back as a real. Text without a number gives
// 0 and a reported error here, where arithmetic throws.
TEST_F(VMOperatorTest, ConvertBetweenEveryType) {
  struct Case {
    const char* what;
    E source;
    int target;
    const char* expected;
  } cases[] = {
      {"f to d truncates first", F(2.75), VMT_DOUBLE, "d:2"},
      {"i to d", I(-3), VMT_DOUBLE, "d:-3"},
      {"s to d", S("2.5"), VMT_DOUBLE, "d:2.5"},
      {"s without number to d", S("pear"), VMT_DOUBLE, "d:0"},
      {"d to i truncates", D(-2.7), VMT_INT, "i:-2"},
      {"l to i keeps the low bits", L(0x100000005), VMT_INT, "i:5"},
      {"s to i", S("0b11"), VMT_INT, "i:3"},
      {"d to b", D(0.6), VMT_BOOL, "i:1"},
      {"i to b", I(-1), VMT_BOOL, "i:0"},
      {"s to b", S("TRUE"), VMT_BOOL, "i:1"},
      {"int32 to v is a real", I(3), VMT_VAR, "vd:3"},
      {"l to v is an int64", L(3), VMT_VAR, "vl:3"},
      {"b to v", B(7), VMT_VAR, "vb:1"},
      {"s to v", S("hi"), VMT_VAR, "vs:hi"},
      {"d to s", D(0.5), VMT_STRING, "s:0.5"},
      {"l to s", L(-12), VMT_STRING, "s:-12"},
      {"b to s", B(1), VMT_STRING, "s:true"},
      {"int32 value to v comes back real", VI(4), VMT_VAR, "vd:4"},
      {"undefined to b", VU(), VMT_BOOL, "i:0"},
      {"undefined to d", VU(), VMT_DOUBLE, "fatal: DoConv :1: illegal undefined/null use"},
      {"array", VA(), VMT_DOUBLE, "fatal: DoConv :1: illegal array use"},
      {"to delete", D(1), VMT_DELETE, "fatal: DoConv :: Execution Error"},
  };
  for (const Case& c : cases) {
    // A converted bool is read as an int, hence "i:1" in the table. The delete target has no
    // readable type, and its row expects a throw before anything is read.
    const int read = c.target == VMT_BOOL ? VMT_INT : c.target == VMT_DELETE ? -2 : c.target;
    EXPECT_EQ(RunUnary(DoConv, 0x07, c.source, c.target, read), c.expected) << c.what;
  }
  EXPECT_EQ(m_harness->Errors().size(), 1u);  // "pear": reported once, value 0
  // A failed EXPECT does not stop the test, so this guard keeps the index below valid.
  if (!m_harness->Errors().empty()) {
    EXPECT_EQ(m_harness->Errors()[0], "unable to convert string \"pear\" to float");
  }
}

TEST_F(VMOperatorTest, CompareNumbersTextsAndReferences) {
  // The comparison code sits from bit 8 upwards and goes in through low. The table also uses 12
  // for loose and 14 for strict equality.
  const uint32_t lt = 1 << 8, le = 2 << 8, eq = 3 << 8, ne = 4 << 8, ge = 5 << 8, gt = 6 << 8;
  // Numbers closer than a small tolerance count as equal, so 1 >= 1.000001 holds. NaN rows differ
  // from C++ operators: NaN != 1 is expected false and NaN > NaN true. Text that holds no number
  // is simply unequal to a number, and an array is fatal when ordered.
  TABLE(DoSet, 0x15,
        {{"epsilon equal", D(0.1 + 0.2), D(0.3), VMT_BOOL, "b:1", eq},
         {"less", I(1), D(1.5), VMT_BOOL, "b:1", lt},
         {"greater or equal within epsilon", D(1), D(1.000001), VMT_BOOL, "b:1", ge},
         {"le", L(3), I(3), VMT_BOOL, "b:1", le},
         {"gt", B(1), I(0), VMT_BOOL, "b:1", gt},
         {"text against double", S("0.1"), D(0.1), VMT_BOOL, "b:1", eq},
         {"no number, equal", S("x"), D(1), VMT_BOOL, "b:0", eq},
         {"no number, not equal", S("x"), D(1), VMT_BOOL, "b:1", ne},
         {"texts", S("abc"), S("abd"), VMT_BOOL, "b:1", lt},
         {"prefix is less", S("ab"), S("abc"), VMT_BOOL, "b:1", lt},
         {"NaN never equal", D(NAN), D(1), VMT_BOOL, "b:0", ne},
         {"two NaN greater", D(NAN), D(NAN), VMT_BOOL, "b:1", gt},
         {"infinities", D(INFINITY), D(INFINITY), VMT_BOOL, "b:1", eq},
         {"undefined pair", VU(), VU(), VMT_BOOL, "b:1", eq},
         {"mixed kinds unequal", VU(), VR(1), VMT_BOOL, "b:1", ne},
         {"array order", VA(), VR(1), VMT_BOOL, "fatal: illegal array use", lt},
         {"loose equality", VR(1), VS("1"), VMT_BOOL, "b:1", 12u << 8},
         {"strict equality", VR(1), VS("1"), VMT_BOOL, "b:0", 14u << 8}});
  EXPECT_TRUE(m_harness->Errors().empty());  // equality never reports a failed parse
}

TEST_F(VMOperatorTest, ExtendedRulesUseValueSemantics) {
  // A nonzero code from bit 8 up selects these rules; addition is tried with both 1 and 2 there.
  // The code combines with the unsigned flag in the shift below, which works on 32 bits and
  // returns a real.
  TABLE(DoAdd, 0x0C,
        {{"add primitive joins texts", VS("a"), VR(1), -1, "vs:a1", 1 << 8},
         {"add numbers", VR(1), VB(1), -1, "vd:2", 2 << 8}});
  TABLE(DoSub, 0x0D, {{"sub converts text", VS("5"), VR(1), -1, "vd:4", 1 << 8}});
  TABLE(DoShr, 0x14, {{"logical shift", VR(-8), VR(1), -1, "vd:2147483644", (1 << 8) | 0x8000}});
  alignas(16) uint8_t stack[64];
  RValue unset;
  RValue_SetUnset(&unset);
  // Pushed by hand because E has no helper for an unset value. Two values take 32 of the 64 bytes.
  uint8_t* sp = PushValue(PushValue(stack + sizeof stack, unset), unset);
  VMExec ctx;
  // An unset operand throws a ReferenceError; with no handler anywhere it is reported.
  uint8_t* top = DoAdd((0x0Cu << 24) | (0x55u << 16) | (1 << 8), sp, sp, &ctx);
  // Both operands are gone and no result is pushed, so the stack is back at its starting point.
  EXPECT_EQ(top, stack + sizeof stack);
  // ASSERT, because the next check indexes the first error.
  ASSERT_EQ(m_harness->Errors().size(), 1u);
  // rfind with position 0 matches only at the start, so this pins the beginning of the message and
  // leaves the rest free.
  EXPECT_EQ(m_harness->Errors()[0].rfind("Unable to find a handler for exception", 0), 0u)
      << m_harness->Errors()[0];
}
