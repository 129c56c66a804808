/*
 * Runs the ds_* built-ins through the function table, by name and with argument arrays, and checks
 * their results, text forms and messages. The fixture registers the functions, and its Call keeps
 * what they return alive until the test ends, so tests may hold references to results while making
 * further calls. The text tests mostly write a structure, read the text into another one and
 * compare, with fixed hex strings pinning the format itself. Others replay the shuffles' random
 * draws, destroy nested structures, and switch process-wide state such as the grid checks and the
 * machine id source, which has to be put back afterwards.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/SecureMap.h"
#include "library/buffer/BufferTable.h"
#include "library/ds/DsTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "library/LibraryBuiltins.h"
#include "library/LibraryTestSupport.h"
#include "library/math/Random.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "script/FunctionTable.h"

namespace builtins_ds_test {
using namespace dstest;

namespace {

// Tests reach the built-ins through Call, or through Num and Write, which wrap it for numeric and
// text results. Structures made in one test must not reach the next: several expectations rely on
// the first list or grid having index 0.
class DsBuiltins : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    // A function-local static is initialised once per process, so the data structure group is
    // registered a single time although SetUp runs before each test.
    static const bool registered = [] {
      Builtins_Register_DataStructures();
      return true;
    }();
    (void)registered;
    libtest::RegisterAll();  // the random group, whose generator the shuffles use
  }
  void TearDown() override {
    // Results are released before the base fixture's TearDown runs, and the deque is emptied so
    // that nothing is destroyed twice.
    for (RValue& v : m_results) RValue_Destroy(&v);
    m_results.clear();
    // The grid test switches the checks with kfl_release_mode, which is global. Rebinding here
    // keeps that from leaking into later tests, even if a failed ASSERT left the body before it
    // switched back.
    DsGrid_BindAccessors(1);
    DsTest::TearDown();
  }
  // Looks the name up, runs the function on the argument array and returns the stored result. The
  // reference stays valid until TearDown. An unknown name fails the test but still yields
  // undefined, so the caller has something to read.
  const RValue& Call(const char* name, std::vector<RValue> a) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    m_results.emplace_back();
    RValue& result = m_results.back();
    // Set before the call, so a built-in that writes no result reads as undefined rather than as
    // leftover memory.
    RValue_SetUndefined(&result);
    if (index < 0) return result;
    // Argument errors quote the current name, as in "ds_queue_size argument 1 incorrect type". The
    // previous name is put back after the call.
    const char* previous = ArgGet_SetCurrentName(name);
    Function_Entry(index)->function(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
    ArgGet_SetCurrentName(previous);
    return result;
  }
  // Takes real and bool results, both read from m_real. Another kind, undefined included, fails
  // the test with the function's name and the raw kind.
  double Num(const char* name, std::vector<RValue> a) {
    const RValue& r = Call(name, std::move(a));
    EXPECT_TRUE(RValue_GetKind(&r) == VALUE_REAL || RValue_GetKind(&r) == VALUE_BOOL) << name << " " << r.m_kind;
    return r.m_real;
  }
  bool IsUndefined(const RValue& r) { return RValue_GetKind(&r) == VALUE_UNDEFINED; }
  std::string Write(const char* name, const RValue& ds) { return TextOf(&Call(name, {ds})); }

  // A deque, not a vector: emplace_back on a deque leaves references to existing elements valid,
  // and tests hold such references across further calls.
  std::deque<RValue> m_results;
};

TEST_F(DsBuiltins, ListTextIsByteExactAndReadsInEitherCase) {
  const RValue l = Call("ds_list_create", {});
  Call("ds_list_add", {l, Real(1), Str("A")});
  const std::string text = Write("ds_list_write", l);
  // Fixes the layout digit by digit: version, then the count 02000000 for two items, low byte
  // first, then the items. A round trip alone would not notice writer and reader changing
  // together.
  EXPECT_EQ(text, "2F0100000200000000000000000000000000F03F010000000100000041");
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  const RValue other = Call("ds_list_create", {});
  // The digits are lower-cased and "ZZ" is appended. The count says two items, so the reader has
  // to stop after them and never trip over the characters that are not hex. Writing the result
  // again must give the upper-case text.
  Call("ds_list_read", {other, Str((lower + "ZZ").c_str())});
  EXPECT_EQ(Write("ds_list_write", other), text);
  EXPECT_EQ(TextOf(&Call("ds_list_find_value", {other, Real(1)})), "A");
}

// Writes a structure, reads the text into a fresh one and writes that again. Equal text stands for
// equal content, so no kind needs a comparison of its own.
TEST_F(DsBuiltins, EveryKindRoundTrips) {
  const RValue s = Call("ds_stack_create", {});
  Call("ds_stack_push", {s, Real(1), Str("two"), Int64(3)});
  const RValue q = Call("ds_queue_create", {});
  Call("ds_queue_enqueue", {q, Real(1), Real(2), Real(3)});
  // One item is taken off before writing, so the queue is saved after its head has moved and not
  // only in its freshly filled state.
  Call("ds_queue_dequeue", {q});
  const RValue p = Call("ds_priority_create", {});
  Call("ds_priority_add", {p, Str("low"), Real(1)});
  Call("ds_priority_add", {p, Str("high"), Real(9)});
  const RValue g = Call("ds_grid_create", {Real(3), Real(2)});
  Call("ds_grid_set", {g, Real(2), Real(1), Str("corner")});
  const RValue m = Call("ds_map_create", {});
  Call("ds_map_add", {m, Str("k"), Real(5)});
  Call("ds_map_add", {m, Real(7), Str("v")});
  struct Case {
    const char* create;
    const char* write;
    const char* read;
    RValue ds;
  } cases[] = {{"ds_stack_create", "ds_stack_write", "ds_stack_read", s},
               {"ds_queue_create", "ds_queue_write", "ds_queue_read", q},
               {"ds_priority_create", "ds_priority_write", "ds_priority_read", p},
               {"ds_grid_create", "ds_grid_write", "ds_grid_read", g},
               {"ds_map_create", "ds_map_write", "ds_map_read", m}};
  for (const Case& c : cases) {
    const std::string text = Write(c.write, c.ds);
    // A grid cannot be created without a size. The 1 by 1 copy differs from the 3 by 2 original on
    // purpose: the texts match only if the read takes the size from the text.
    const RValue copy = std::string(c.create) == "ds_grid_create" ? Call(c.create, {Real(1), Real(1)}) : Call(c.create, {});
    Call(c.read, {copy, Str(text.c_str())});
    EXPECT_EQ(Write(c.write, copy), text) << c.write;
  }
  // The first eight digits are the version. Round trips would still pass if both sides changed it,
  // so it is pinned here.
  EXPECT_EQ(Write("ds_stack_write", s).substr(0, 8), "67000000");
  EXPECT_EQ(Write("ds_grid_write", g).substr(0, 8), "5B020000");
  EXPECT_EQ(Num("ds_queue_size", {q}), 2);
}

// One array of one element per level, as the text form writes it.
std::string TextLevels(int n) {
  // A level is an array's kind and its length of 1, sixteen digits; the caller appends what the
  // innermost array holds. TextLevels(2) + kSeven is therefore [[7]].
  std::string levels;
  for (int i = 0; i < n; ++i) levels += "0200000001000000";
  return levels;
}
// A value is its kind in eight digits, then its payload. The real 1 has the pattern
// 3FF0000000000000, stored low byte first, hence the ending F03F. Undefined has no payload, so it
// is eight digits in total.
const std::string kOne = "00000000000000000000F03F", kSeven = "000000000000000000001C40", kUndefined = "05000000";

// An array inside itself, or inside 64 arrays, is written as undefined and reported: what is
// written reads back; to the limit an array is written as it always was.
TEST_F(DsBuiltins, ArraysHoldingThemselvesOrNestedPastTheLimitWriteAsUndefined) {
  using libtest::kRecordNesting;
  struct Case {
    const char* what;
    RefArray* value;
    std::string text;  // after the list's version and count
    const char* error;
    int depth;  // of nested arrays, 0 for the array inside itself
  } cases[] = {
      {"holds itself", libtest::HoldingItself({1}), "0200000002000000" + kOne + kUndefined, "recursive array found", 0},
      {"at the limit", libtest::NestedArrays(kRecordNesting), TextLevels(kRecordNesting) + kSeven, nullptr, kRecordNesting},
      {"one past the limit", libtest::NestedArrays(kRecordNesting + 1), TextLevels(kRecordNesting) + kUndefined,
       "nesting too deep", kRecordNesting + 1},
      {"ten thousand deep", libtest::NestedArrays(10000), TextLevels(kRecordNesting) + kUndefined, "nesting too deep",
       10000},
      {"a million deep", libtest::NestedArrays(1000000), TextLevels(kRecordNesting) + kUndefined, "nesting too deep",
       1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Errors are not cleared between cases, so each case compares against the count it started
    // with.
    const size_t errors = ErrorsSeen().size();
    const RValue l = Call("ds_list_create", {});
    Call("ds_list_add", {l, Array(c.value)});
    const std::string text = Write("ds_list_write", l);
    // EXPECT_TRUE with a cut text keeps a failure readable: at the limit of 64 the text is 16
    // header digits, 64 * 16 for the levels and 24 for the 7, 1064 in all.
    EXPECT_TRUE(text == "2F01000001000000" + c.text) << text.substr(0, 64);
    // One write reports at most once, however deep the value goes: a million levels give one
    // error, the same as 65 do.
    ASSERT_EQ(ErrorsSeen().size(), errors + (c.error ? 1 : 0));
    if (c.error) {
      EXPECT_EQ(ErrorsSeen().back(), std::string("ds_list_write :: ") + c.error + ", written as undefined");
    }
    const RValue copy = Call("ds_list_create", {});
    Call("ds_list_read", {copy, Str(text.c_str())});
    ASSERT_EQ(Num("ds_list_size", {copy}), 1);
    // The list must still hold exactly one item: the undefined takes the place of the inner array,
    // so the text stays well formed and the outer arrays survive.
    const RValue& back = Call("ds_list_find_value", {copy, Real(0)});
    if (c.depth > 0) {
      libtest::ExpectNestedOrCut(&back, c.depth);
      continue;
    }
    // What was written in place of the array inside itself reads back as undefined.
    ASSERT_EQ(RValue_GetKind(&back), uint32_t(VALUE_ARRAY));
    // The array was 1 and itself. Both positions are kept, with undefined standing in the second.
    ASSERT_EQ(back.m_pArray->Length(), 2);
    EXPECT_EQ(back.m_pArray->At(0)->m_real, 1);
    EXPECT_EQ(RValue_GetKind(back.m_pArray->At(1)), uint32_t(VALUE_UNDEFINED));
  }
}

// A text nesting arrays deeper than the writer writes is refused whole: the reader does not go
// down it, and what follows it is never read as something else.
TEST_F(DsBuiltins, TextsNestedDeeperThanTheWriterWritesAreRefusedWhole) {
  using libtest::kRecordNesting;
  // Tries the limit itself, one above it and a depth well beyond, so an off-by-one in the reader's
  // limit shows at 64 or 65.
  for (const int depth : {kRecordNesting, kRecordNesting + 1, 100}) {
    SCOPED_TRACE(depth);
    const bool reads = depth <= kRecordNesting;
    // A list of the nested arrays and then 1; a map of 1 to them and 7 to 1.
    const std::string list = "2F01000002000000" + TextLevels(depth) + kSeven + kOne;
    // Map entries are key, then value: 1 to the nested arrays, then 7 to 1. The entry after the
    // arrays shows whether the reader resumed at the right place.
    const std::string map = "9301000002000000" + kOne + TextLevels(depth) + kSeven + kSeven + kOne;
    const RValue l = Call("ds_list_create", {});
    // Seeded so that the two outcomes differ: a refused text leaves "before" in place, an accepted
    // one replaces it.
    Call("ds_list_add", {l, Str("before")});
    Call("ds_list_read", {l, Str(list.c_str())});
    const RValue m = Call("ds_map_create", {});
    // ds_map_read reports through its result whether it took the text; for the list the test looks
    // at the contents instead.
    EXPECT_EQ(Num("ds_map_read", {m, Str(map.c_str())}) != 0, reads);
    if (!reads) {
      ASSERT_EQ(Num("ds_list_size", {l}), 1);
      EXPECT_EQ(TextOf(&Call("ds_list_find_value", {l, Real(0)})), "before");
      EXPECT_EQ(Num("ds_map_size", {m}), 0);
      continue;
    }
    // Two and not three: an accepted read replaces the old contents instead of adding to them.
    ASSERT_EQ(Num("ds_list_size", {l}), 2);
    libtest::ExpectNestedOrCut(&Call("ds_list_find_value", {l, Real(0)}), depth);
    EXPECT_EQ(Num("ds_list_find_value", {l, Real(1)}), 1);
    ASSERT_EQ(Num("ds_map_size", {m}), 2);
    libtest::ExpectNestedOrCut(&Call("ds_map_find_value", {m, Real(1)}), depth);
    EXPECT_EQ(Num("ds_map_find_value", {m, Real(7)}), 1);
  }
}

// Feeds headers whose counts promise more than the text holds. Reading must neither trust such a
// count for an allocation or a loop nor run past the end of the text.
TEST_F(DsBuiltins, CountsBeyondTheTextAreRefused) {
  const RValue l = Call("ds_list_create", {});
  Call("ds_list_add", {l, Real(4)});
  const RValue g = Call("ds_grid_create", {Real(2), Real(2)});
  const RValue q = Call("ds_queue_create", {});
  const RValue m = Call("ds_map_create", {});
  Call("ds_map_add", {m, Str("a"), Real(1)});
  // Low byte first, FFFFFF7F is 2147483647 and FFFFFFFF is -1 as a signed number, so both a huge
  // and a negative count are tried. The 99010000 case has a version the list reader does not
  // accept.
  struct Case {
    const char* read;
    RValue ds;
    const char* text;
  } cases[] = {{"ds_list_read", l, "2F010000FFFFFF7F"},         {"ds_list_read", l, "2F010000FFFFFFFF"},
               {"ds_list_read", l, "99010000"},                 {"ds_grid_read", g, "5B020000FFFFFF7FFFFFFF7F"},
               {"ds_grid_read", g, "5B020000FFFFFFFF01000000"}, {"ds_queue_read", q, "CB000000050000000000000002000000"},
               {"ds_stack_read", Call("ds_stack_create", {}), "67000000FFFFFF7F"},
               {"ds_priority_read", Call("ds_priority_create", {}), "F7010000FFFFFF3F00000000"}};
  // For the stack, queue and priority cases it is enough that the read returns; the list and the
  // grid are inspected below.
  for (const Case& c : cases) Call(c.read, {c.ds, Str(c.text)});
  // The refused texts leave the list with its one item and the grid at its old width.
  EXPECT_EQ(Num("ds_list_size", {l}), 1);
  EXPECT_EQ(Num("ds_grid_width", {g}), 2);
  EXPECT_FALSE(Num("ds_map_read", {m, Str("93010000FFFFFF7F")}) != 0);
  // A map behaves differently from a list: the refused read has already dropped the entry for "a".
  EXPECT_EQ(Num("ds_map_size", {m}), 0);
  EXPECT_FALSE(Num("ds_map_read", {m, Str("")}) != 0);
}

TEST_F(DsBuiltins, OlderVersionsAndLegacyForms) {
  // Version 301: an array of rows, each row a length and values.
  const RValue l = Call("ds_list_create", {});
  // Reads as version 301, count 1, an array with one row, that row with length 1, and the real 1.
  // The result is an array holding an array holding 1, which the checks below walk down.
  Call("ds_list_read", {l, Str("2D01000001000000020000000100000001000000" "00000000000000000000F03F")});
  const RValue& item = Call("ds_list_find_value", {l, Real(0)});
  ASSERT_EQ(RValue_GetKind(&item), VALUE_ARRAY);
  ASSERT_EQ(item.m_pArray->Length(), 1);
  const RValue* row = item.m_pArray->At(0);
  ASSERT_EQ(RValue_GetKind(row), VALUE_ARRAY);
  EXPECT_EQ(row->m_pArray->At(0)->m_real, 1.0);

  // The old map form: a flag digit, ':', the key, ':', the value; a real as its pattern's hex
  // digits, the first ones only when short, none when empty (0).
  const RValue m = Call("ds_map_create", {});
  // The flag tells which sides are strings: 3 is both, 1 the key only, 0 neither. Here 41 and 42
  // are the character codes of "A" and "B".
  EXPECT_NE(Num("ds_map_read", {m, Str("3:41:42")}), 0);
  EXPECT_EQ(TextOf(&Call("ds_map_find_value", {m, Str("A")})), "B");
  // Short patterns are filled with zeros on the right: "3FF" becomes 3FF0000000000000, which is 1,
  // and "4" becomes 4000000000000000, which is 2.
  struct Legacy {
    const char* text;
    RValue key;
    double value;
  } legacy[] = {{"0:3FF0000000000000:4000000000000000", Real(1), 2.0},
                {"0:3FF:4", Real(1), 2.0},
                {"1:41:", Str("A"), 0.0},
                {"1:", Str(""), 0.0},
                {"0::3FF", Real(0), 1.0}};
  for (const Legacy& c : legacy) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(Num("ds_map_read", {m, Str(c.text)}), 0);
    // The same map is read into again and again, so a size of 1 also shows that the previous entry
    // was dropped.
    EXPECT_EQ(Num("ds_map_size", {m}), 1);
    EXPECT_EQ(RealOf(&Call("ds_map_find_value", {m, c.key})), c.value);
  }

  // Legacy mode: kind, real, string for every value; the string comes back.
  const RValue s = Call("ds_stack_create", {});
  // The third argument selects legacy mode.
  Call("ds_stack_read", {s, Str("67000000010000000000000000000000000000000200000068690000"), Real(1)});
  EXPECT_EQ(TextOf(&Call("ds_stack_top", {s})), "hi");
  // The bool getter takes 0.7 as true; the int32 test does not.
  const RValue q = Call("ds_queue_create", {});
  Call("ds_queue_enqueue", {q, Real(3)});
  const std::string qt = Write("ds_queue_write", q);
  const RValue q2 = Call("ds_queue_create", {});
  // The text is in the current form. As an int32, 0.7 becomes 0, so the queue reader stays out of
  // legacy mode and the 3 comes back.
  Call("ds_queue_read", {q2, Str(qt.c_str()), Real(0.7)});
  EXPECT_EQ(RealOf(&Call("ds_queue_head", {q2})), 3.0);
}

// Using a destroyed list again is reported, while a destroyed map is passed over silently. Errors
// are cleared before such a step, so that only its own messages are counted.
TEST_F(DsBuiltins, ReferenceChecksDifferByKind) {
  const RValue l = Call("ds_list_create", {});
  Call("ds_list_destroy", {l});
  Errors().clear();
  Call("ds_list_destroy", {l});
  EXPECT_EQ(Errors().size(), 1u) << (Errors().empty() ? "" : Errors()[0] + " / " + Errors().back());
  const RValue m = Call("ds_map_create", {Real(3)});  // a bad bucket count
  Call("ds_map_add", {m, Str("x"), Real(1)});
  EXPECT_EQ(Num("ds_map_size", {m}), 1);
  Call("ds_map_destroy", {m});
  Errors().clear();
  Call("ds_map_destroy", {m});
  EXPECT_TRUE(Errors().empty());
  const RValue s = Call("ds_stack_create", {});
  // References carry their type, so a stack is not taken for a queue of the same index. The call
  // gives undefined, and the message names both types.
  EXPECT_TRUE(IsUndefined(Call("ds_queue_size", {s})));
  ASSERT_GE(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "ds_queue_size argument 1 incorrect type (ds_stack) expecting a ds_queue");
  Errors().clear();
  // A plain number is accepted as an index, so -1 fails as an invalid reference and not as a wrong
  // type; the width is then 0, not undefined.
  EXPECT_EQ(Num("ds_grid_width", {Real(-1)}), 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "ds_grid_width argument 1 invalid reference to (ds_grid)");
  // Zero, negative and enormous bucket counts must still give a map that stores and finds entries.
  for (double buckets : {0.0, -5.0, 1e9}) {
    const RValue other = Call("ds_map_create", {Real(buckets)});
    Call("ds_map_add", {other, Real(1), Real(2)});
    EXPECT_EQ(Num("ds_map_find_value", {other, Real(1)}), 2);
  }
}

TEST_F(DsBuiltins, ExistsAndPrecision) {
  const RValue l = Call("ds_list_create", {});
  // The second argument is the type asked for: 1 for a map, 2 for a list. A list reference asked
  // about as a map does not exist.
  EXPECT_EQ(Num("ds_exists", {l, Real(1)}), 0);
  // A plain 0 carries no type and works as an index, which relies on this list being the first one
  // created.
  EXPECT_EQ(Num("ds_exists", {Real(0), Real(2)}), 1);
  EXPECT_EQ(Num("ds_exists", {Real(0), Real(7)}), 0);
  Call("ds_list_destroy", {l});
  EXPECT_EQ(Num("ds_exists", {Real(0), Real(2)}), 0);
  Call("ds_set_precision", {Real(-0.1)});
  // The sign is dropped: -0.1 is stored as 0.1.
  EXPECT_DOUBLE_EQ(DsPrecision, 0.1);
}

TEST_F(DsBuiltins, ListsMapsAndMarks) {
  const RValue l = Call("ds_list_create", {});
  Call("ds_list_add", {l, Real(5)});
  EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {l, Real(99)})));
  EXPECT_EQ(Num("ds_list_mark_as_map", {l, Real(99)}), -1);
  Call("ds_list_mark_as_list", {l, Real(0)});
  Call("ds_list_mark_as_map", {l, Real(0)});
  // The marks are independent: marking the item as a map does not take away its list mark.
  EXPECT_EQ(Num("ds_list_is_list", {l, Real(0)}), 1);
  EXPECT_EQ(Num("ds_list_is_map", {l, Real(0)}), 1);
  const RValue& plain = Call("ds_list_find_value", {l, Real(0)});
  // Compares the raw m_kind, not RValue_GetKind, so that mark bits left on the value handed to the
  // script would be noticed.
  EXPECT_EQ(plain.m_kind, static_cast<uint32_t>(VALUE_REAL));
  Call("ds_list_set", {l, Real(-1), Real(1)});
  // One line in total, so the earlier read at 99, past the end, printed nothing; only the negative
  // index does.
  ASSERT_EQ(ConsoleLines().size(), 1u);
  EXPECT_EQ(ConsoleLines()[0], "LIST 0 index is negative (-1)\n");

  const RValue m = Call("ds_map_create", {});
  // ds_map_add returns 1 for a new key and 0 for one already there. ds_map_replace returns 1 when
  // the key existed; for "b" it returns 0 yet still inserts it.
  EXPECT_EQ(Num("ds_map_add", {m, Str("a"), Real(1)}), 1);
  EXPECT_EQ(Num("ds_map_add", {m, Str("a"), Real(2)}), 0);
  EXPECT_EQ(Num("ds_map_replace", {m, Str("a"), Real(3)}), 1);
  EXPECT_EQ(Num("ds_map_replace", {m, Str("b"), Real(4)}), 0);
  // With no old value under the key, the new one is returned.
  EXPECT_EQ(Num("ds_map_set_post", {m, Str("new"), Real(5)}), 5);
  Errors().clear();
  Call("ds_map_replace_map", {m, Str("k"), m});
  Call("ds_map_replace_list", {m, Str("k"), Real(999)});
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0], "Unable to use same map for replace");
  EXPECT_EQ(Errors()[1], "Invalid list index for value");
  // The keys are "a", "b" and "new"; the two refused replacements did not add "k".
  EXPECT_EQ(Call("ds_map_keys_to_array", {m}).m_pArray->Length(), 3);
  const RValue empty = Call("ds_map_create", {});
  EXPECT_TRUE(IsUndefined(Call("ds_map_keys_to_array", {empty})));
  EXPECT_TRUE(IsUndefined(Call("ds_map_keys_to_array", {empty, Real(5)})));
  // Two errors were there before, so the two calls on the empty map add one between them.
  EXPECT_EQ(Errors().size(), 3u);
}

// The shuffles draw from the game's generator: a seed repeats them, and the draws are
// exactly those irandom would have made.
TEST_F(DsBuiltins, ShufflesFollowTheGamesSeed) {
  constexpr int kCount = 6;
  auto listOrder = [&](double seed) {
    const RValue l = Call("ds_list_create", {});
    for (int i = 0; i < kCount; ++i) Call("ds_list_add", {l, Real(i)});
    // Seeded after the list is filled and directly before the shuffle, so the shuffle makes the
    // first draws from that seed.
    Call("random_set_seed", {Real(seed)});
    Call("ds_list_shuffle", {l});
    std::vector<int> order;
    for (int i = 0; i < kCount; ++i) order.push_back(static_cast<int>(Num("ds_list_find_value", {l, Real(i)})));
    return order;
  };
  std::vector<int> expected(kCount);
  for (int i = 0; i < kCount; ++i) expected[i] = i;
  Random_SetSeed(41);
  // The shuffle is eight random swaps per item, 48 for six items, with two draws to a swap.
  for (int n = 0; n < kCount * 8; ++n) {
    // Declarators in one declaration are evaluated in order, so a is drawn before b. The draw
    // order is part of what is checked.
    const int a = Random_IRandom(kCount), b = Random_IRandom(kCount);
    std::swap(expected[a], expected[b]);
  }
  EXPECT_EQ(listOrder(41), expected);
  EXPECT_EQ(listOrder(41), expected);
  EXPECT_NE(listOrder(42), expected);

  auto gridCells = [&](double seed) {
    const RValue g = Call("ds_grid_create", {Real(3), Real(2)});
    for (int i = 0; i < 6; ++i) Call("ds_grid_set", {g, Real(i % 3), Real(i / 3), Real(i)});
    Call("random_set_seed", {Real(seed)});
    Call("ds_grid_shuffle", {g});
    std::vector<int> cells;
    for (int i = 0; i < 6; ++i) cells.push_back(static_cast<int>(Num("ds_grid_get", {g, Real(i % 3), Real(i / 3)})));
    return cells;
  };
  std::vector<int> cells = {0, 1, 2, 3, 4, 5};
  Random_SetSeed(7);
  for (int n = 0; n < 6 * 8; ++n) {
    // Both columns are drawn before both rows; another order would use the same numbers
    // differently and give other cells. The flat index is y * 3 + x, as in the fill above.
    const int x1 = Random_IRandom(3), x2 = Random_IRandom(3), y1 = Random_IRandom(2), y2 = Random_IRandom(2);
    std::swap(cells[y1 * 3 + x1], cells[y2 * 3 + x2]);
  }
  EXPECT_EQ(gridCells(7), cells);

  // One item still draws, so what follows the shuffle repeats as well.
  const RValue one = Call("ds_list_create", {});
  Call("ds_list_add", {one, Real(1)});
  Call("random_set_seed", {Real(3)});
  Call("ds_list_shuffle", {one});
  const double after = Num("irandom", {Real(1000000)});
  Call("random_set_seed", {Real(3)});
  // One item means 1 * 8 swaps of two draws, so 16. A draw with bound 1 still moves the generator
  // on, and skipping it would shift the irandom that follows.
  for (int n = 0; n < 16; ++n) Random_IRandom(1);
  EXPECT_EQ(after, Num("irandom", {Real(1000000)}));
}

// Ownership runs from parent to child through ds_map_add_list, and from child to grandchild
// through the mark. Destroying the parent alone has to reach both.
TEST_F(DsBuiltins, NestedStructuresGoWithTheirParent) {
  const RValue parent = Call("ds_map_create", {});
  const RValue child = Call("ds_list_create", {});
  const RValue grandchild = Call("ds_map_create", {});
  Call("ds_list_add", {child, grandchild});
  Call("ds_list_mark_as_map", {child, Real(0)});
  Call("ds_map_add_list", {parent, Str("items"), child});
  EXPECT_EQ(Num("ds_map_is_list", {parent, Str("items")}), 1);
  // The text keeps the index but not the mark.
  const std::string text = Write("ds_map_write", parent);
  const RValue copy = Call("ds_map_create", {});
  Call("ds_map_read", {copy, Str(text.c_str())});
  // The copy holds the same index without the mark, so it does not count the list as its own.
  EXPECT_EQ(Num("ds_map_is_list", {copy, Str("items")}), 0);
  Call("ds_map_destroy", {parent});
  EXPECT_EQ(Num("ds_exists", {child, Real(2)}), 0);
  EXPECT_EQ(Num("ds_exists", {grandchild, Real(1)}), 0);
}

TEST_F(DsBuiltins, GridAccessorsCheckedAndUnchecked) {
  const RValue g = Call("ds_grid_create", {Real(3), Real(2)});
  EXPECT_EQ(Num("ds_grid_width", {g}), 3);
  EXPECT_EQ(Num("ds_grid_height", {g}), 2);
  // Columns run from 0 to 2 here, so 3 is the first one outside.
  EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {g, Real(3), Real(0)})));
  Call("ds_grid_set", {g, Real(-1), Real(0), Real(5)});
  ASSERT_EQ(ConsoleLines().size(), 2u);
  EXPECT_EQ(ConsoleLines()[0], "Grid 0, index out of bounds reading [3,0] - size is [3,2]\n");
  EXPECT_EQ(ConsoleLines()[1], "Grid 0, index out of bounds writing [-1,0] - size is [3,2]\n");
  Call("kfl_release_mode", {Bool(1)});
  // With the checks off, the same two accesses must still do no harm: the read gives undefined,
  // the write is dropped, and the line count stays at 2.
  EXPECT_EQ(DsChecksOn, 0);
  EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {g, Real(3), Real(0)})));
  Call("ds_grid_set", {g, Real(-1), Real(0), Real(5)});
  EXPECT_EQ(ConsoleLines().size(), 2u);
  // ds_grid_set_post still reports with the checks off, hence the third line.
  EXPECT_TRUE(IsUndefined(Call("ds_grid_set_post", {g, Real(9), Real(9), Real(1)})));
  EXPECT_EQ(ConsoleLines().size(), 3u);
  Call("kfl_release_mode", {Bool(0)});
  Call("ds_grid_set", {g, Real(0), Real(0), Real(4)});
  // The post form returns the value before the write, 4; the pre form returns the one just
  // written, 8.
  EXPECT_EQ(Num("ds_grid_set_post", {g, Real(0), Real(0), Real(7)}), 4);
  EXPECT_EQ(Num("ds_grid_set_pre", {g, Real(0), Real(0), Real(8)}), 8);
  EXPECT_EQ(Num("ds_grid_get", {g, Real(0), Real(0)}), 8);
  Errors().clear();
  Call("ds_grid_to_mp_grid", {g, Real(0)});
  EXPECT_EQ(Errors().size(), 1u);
}

// Taking from or looking into an empty structure gives undefined. The filled ones then show the
// order: stack last in first, queue first in first, priority by number.
TEST_F(DsBuiltins, SequencesOnEmptyAndFull) {
  const RValue s = Call("ds_stack_create", {});
  const RValue q = Call("ds_queue_create", {});
  const RValue p = Call("ds_priority_create", {});
  EXPECT_TRUE(IsUndefined(Call("ds_stack_pop", {s})));
  EXPECT_TRUE(IsUndefined(Call("ds_stack_top", {s})));
  EXPECT_TRUE(IsUndefined(Call("ds_queue_dequeue", {q})));
  EXPECT_TRUE(IsUndefined(Call("ds_queue_head", {q})));
  EXPECT_TRUE(IsUndefined(Call("ds_priority_find_min", {p})));
  // Arguments are pushed from left to right, so 3 ends on top.
  Call("ds_stack_push", {s, Real(1), Real(2), Real(3)});
  EXPECT_EQ(Num("ds_stack_pop", {s}), 3);
  Call("ds_queue_enqueue", {q, Real(1), Real(2), Real(3)});
  EXPECT_EQ(Num("ds_queue_dequeue", {q}), 1);
  Call("ds_priority_add", {p, Str("x"), Real(2)});
  Call("ds_priority_add", {p, Str("y"), Real(1)});
  // Finding does not remove: "y" has priority 1 and stays, and ds_priority_delete_max then takes
  // "x" with 2.
  EXPECT_EQ(TextOf(&Call("ds_priority_find_min", {p})), "y");
  EXPECT_EQ(TextOf(&Call("ds_priority_delete_max", {p})), "x");
}

// Two differing ids let one process play both the machine that wrote a form and another one.
const char* MachineA() { return "machine-alpha-0001"; }
const char* MachineB() { return "machine-beta-0002"; }

TEST_F(DsBuiltins, SecureFormIsKeyTextThenTheMapReadableOnlyHere) {
  // The id source is global and has to be set before the key is derived, since the key depends on
  // it.
  DsSecure_SetMachineIdSource(MachineA);
  char* key = DsSecure_DeriveKey();
  ASSERT_EQ(std::strlen(key), 80u);
  for (const char* c = key; *c; ++c) EXPECT_TRUE(std::isxdigit(*c) && !std::isupper(*c));
  EXPECT_TRUE(DsSecure_CheckDigest(key));
  const RValue m = Call("ds_map_create", {});
  Call("ds_map_add", {m, Str("a"), Real(1)});
  // The low 32 bits of a reference are the index, which DsSecure_MakeForm takes; the mask removes
  // the rest.
  const int32_t index = static_cast<int32_t>(m.m_i64 & 0xFFFFFFFF);
  int32_t length = 0;
  char* form = DsSecure_MakeForm(index, &length);
  ASSERT_NE(form, nullptr);
  ASSERT_GT(length, 80);
  // The form opens with the 80 digits of the key text, and the map follows; the length check above
  // shows that something comes after the key.
  EXPECT_EQ(std::string(form, 80), std::string(key));
  const int32_t map = DsSecure_ReadForm(reinterpret_cast<uint8_t*>(form), length);
  ASSERT_GE(map, 0);
  EXPECT_EQ(Num("ds_map_find_value", {Real(map), Str("a")}), 1);
  DsSecure_SetMachineIdSource(MachineB);
  // The same bytes under another machine id are refused with -2, told apart from the -1 that
  // loading a missing file gives below.
  EXPECT_EQ(DsSecure_ReadForm(reinterpret_cast<uint8_t*>(form), length), -2);
  EXPECT_EQ(Num("ds_map_secure_load", {Str("nothing.dat")}), -1);
  // Through a buffer: written at the write position, read from the read position.
  DsSecure_SetMachineIdSource(MachineA);
  // The form is longer than 80 bytes, so this 16-byte buffer has to grow while it is written.
  const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
  EXPECT_EQ(Num("ds_map_secure_save_buffer", {m, Real(buffer)}), 0);
  // Saving moves the position past the form; without this rewind the load would start after it.
  Buffer_Get(buffer)->m_position = 0;
  const RValue& loaded = Call("ds_map_secure_load_buffer", {Real(buffer)});
  EXPECT_EQ(RValue_GetKind(&loaded), VALUE_REF);
  EXPECT_EQ(Num("ds_map_secure_load_buffer", {Real(buffer + 100)}), -1);
  Buffer_Free(buffer);
  // The caller owns both blocks returned by the DsSecure calls and releases them with MemFree.
  MemFree(form);
  MemFree(key);
  DsSecure_SetMachineIdSource(nullptr);
}

}  // namespace
}  // namespace builtins_ds_test
