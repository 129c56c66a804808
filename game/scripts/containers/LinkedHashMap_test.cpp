// The game's insertion-ordered map: a random run of its changes against a plain model, checked
// through every field after each call, and the edge cases of keys, positions and the walk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/scripts/containers/ContainerTestSupport.h"

namespace LinkedHashMap_test {

using containers_testing::Containers;
using containers_testing::Recorded;
using containers_testing::S;
using kfl::Value;

// t_visit(key, value): records the key; removes "b" from the map it runs on (self)
KFL_FN(kfl_Script_t_visit) {
  // One string per call with a space after it, so a walk over a, b and c leaves "a b c " in
  // Recorded(), the trailing space included.
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += std::string(kfl::text(a[0])) + " ";
  // Only "b" is removed, in the middle of the walk, which leaves an entry on each side of the gap.
  // The call goes to self, so the callback has to run with the map as its self.
  if (kfl::eq(a[0], kfl::Value(S("b")))) f.call_on(self, "remove"_v, a[0]);
  return f.ret();
}

class LinkedHashMap : public Containers {
 protected:
  // An entry is found by its text, while key keeps the value and type of the first call. After
  // put(1.0) and then put("1") there is still one entry, with text "1" and key 1.0.
  struct Entry {
    std::string text;  // the key's member name
    Value key;         // as first passed
    double value;
  };

  // Every field of the map against the model: the links both ways, indices, values_array,
  // data, and the answers of the lookups.
  void Check(const Value& map, const std::vector<Entry>& model, const std::string& step) {
    // The trace adds the step to every failure below, as the random run calls Check once for each
    // of its steps.
    SCOPED_TRACE(step);
    Value cur = Member(map, "head");
    Value prev;
    Value values = Member(map, "values_array");
    // The kind is asserted before the array pointer is read. A failed ASSERT leaves only Check,
    // not the test that called it, so the caller has to look for failures itself.
    ASSERT_EQ(values.kind(), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(values.raw()->m_pArray->Length(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
      // A chain shorter than the model ends here, before members are read from something that is
      // not a struct.
      ASSERT_EQ(cur.kind(), static_cast<uint32_t>(VALUE_OBJECT)) << "entry " << i;
      EXPECT_EQ(Show(Member(cur, "key")), Show(model[i].key));
      EXPECT_EQ(Member(cur, "value").raw()->m_real, model[i].value);
      // The stored index must equal the place in the walk, so an insert or a remove in the middle
      // has to renumber the entries behind it.
      EXPECT_EQ(Member(cur, "index").raw()->m_real, static_cast<double>(i));
      // Compares struct identity, not content. For the first entry only a null pointer is asked
      // for here, which does not prove the kind, hence the extra check for undefined.
      EXPECT_EQ(Member(cur, "prev").raw()->m_pObj, i ? prev.raw()->m_pObj : nullptr);
      if (i == 0) {
        EXPECT_TRUE(kfl::is_undefined(Member(cur, "prev")));
      }
      EXPECT_EQ(values.raw()->m_pArray->At(static_cast<int>(i))->m_real, model[i].value);
      // The lookup uses the text even where the key was a number: an entry put with 1.0 is asked
      // for as "1".
      EXPECT_EQ(Show(Call(map, "get", {S(model[i].text.c_str())})), Show(Value(model[i].value)));
      EXPECT_EQ(Show(Call(map, "get_index", {S(model[i].text.c_str())})), std::to_string(i));
      // prev has to be taken before cur moves on. After the loop it holds the last entry, which
      // the tail is compared with.
      prev = cur;
      cur = Member(cur, "next");
    }
    EXPECT_TRUE(kfl::is_undefined(cur)) << "the walk ends after the last entry";
    if (model.empty()) {
      EXPECT_TRUE(kfl::is_undefined(Member(map, "head")));
      EXPECT_TRUE(kfl::is_undefined(Member(map, "tail")));
    } else {
      EXPECT_EQ(Member(map, "tail").raw()->m_pObj, prev.raw()->m_pObj);
    }
    EXPECT_EQ(Show(Call(map, "size")), std::to_string(model.size()));
    std::string keys = "[";
    for (size_t i = 0; i < model.size(); ++i) keys += (i ? "," : "") + Show(model[i].key);
    EXPECT_EQ(Show(Call(map, "keys_ordered")), keys + "]");
  }
};

TEST_F(LinkedHashMap, ARandomRunAgreesWithAPlainModelAfterEveryCall) {
  Value map = New("LinkedHashMap");
  std::vector<Entry> model;
  // A fixed seed with a generator whose sequence the C++ standard defines: the same steps come
  // back on every run, so a failing step number can be reproduced.
  std::mt19937 random(84);
  // Keys by text: a number and its text are one key.
  const std::vector<Value> keys = {S("a"), S("b"), S("c"), S("d"), S("e"), 1.0, S("1"), 2.0, S("x"), S("y")};
  // The position in the model doubles as the expected index in the map; -1 stands for an absent
  // key.
  auto find = [&](const std::string& text) {
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i].text == text) return static_cast<int>(i);
    return -1;
  };
  for (int step = 0; step < 400; ++step) {
    const Value& key = keys[random() % keys.size()];
    // Show gives "1" for 1.0, the same text as the string key "1", so both values lead to one
    // model entry. The ten keys therefore make at most nine entries.
    const std::string text = key.kind() == VALUE_STRING ? kfl::text(key) : Show(key);
    const double value = static_cast<double>(step);
    // Looked up before the call, since it decides which answer is expected and how the model
    // changes.
    const int at = find(text);
    std::string what;
    switch (random() % 4) {
      case 0:
        what = "put " + text;
        // For a present key only the value changes; its place and the key as first passed stay.
        Call(map, "put", {key, value});
        if (at >= 0)
          model[static_cast<size_t>(at)].value = value;
        else
          model.push_back({text, key, value});
        break;
      case 1: {
        // With five entries the remainder is 0 to 7 and the index -1 to 6, so both ends just
        // outside the valid 0 to 5 come up. The cast comes before the subtraction, which keeps -1
        // from wrapping around as an unsigned number.
        const int index = static_cast<int>(random() % (model.size() + 3)) - 1;  // -1 .. size + 1
        what = "insert_at " + std::to_string(index) + " " + text;
        // An index equal to the size is valid and appends. A bad index is an error even when the
        // key is present, and the model stays as it was, so Check then shows that the map did too.
        if (index < 0 || index > static_cast<int>(model.size())) {
          EXPECT_EQ(Error(map, "insert_at", {static_cast<double>(index), key, value}),
                    "ERROR LinkedHashMap: Index out of bounds");
        } else {
          // For a present key the index only has to be in range: the value is replaced and the
          // entry does not move.
          Call(map, "insert_at", {static_cast<double>(index), key, value});
          if (at >= 0)
            model[static_cast<size_t>(at)].value = value;
          else
            model.insert(model.begin() + index, {text, key, value});
        }
        break;
      }
      case 2: {
        what = "remove " + text;
        const std::string removed = Show(Call(map, "remove", {key}));
        if (at >= 0) {
          EXPECT_EQ(removed, Show(Value(model[static_cast<size_t>(at)].value)));
          model.erase(model.begin() + at);
        } else {
          EXPECT_EQ(removed, "undefined");
        }
        break;
      }
      default:
        what = "get " + text;
        EXPECT_EQ(Show(Call(map, "get", {key})), at >= 0 ? Show(Value(model[static_cast<size_t>(at)].value)) : "undefined");
        EXPECT_EQ(Show(Call(map, "exists", {key})), at >= 0 ? "true" : "false");
        break;
    }
    // Runs after reads and refused inserts as well, which shows that they leave the map alone.
    Check(map, model, "step " + std::to_string(step) + ": " + what);
    // Stops at the first bad step, as later ones would mostly repeat its damage. Both kinds are
    // asked for, because EXPECT failures in Check are not fatal.
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

TEST_F(LinkedHashMap, ANewMapAndItsPositions) {
  Value map = New("LinkedHashMap");
  EXPECT_EQ(Show(Call(map, "size")), "0");
  EXPECT_EQ(Show(Call(map, "keys_ordered")), "[]");
  EXPECT_EQ(Show(Call(map, "values")), "[]");
  EXPECT_EQ(Show(Call(map, "get_at_index", {0.0})), "undefined");
  EXPECT_EQ(Show(Call(map, "remove", {S("a")})), "undefined");
  EXPECT_EQ(Show(Call(map, "get_index", {S("a")})), "-1");
  // In an empty map 0 is the only valid position, so 1 is already out of bounds.
  EXPECT_EQ(Error(map, "insert_at", {1.0, S("a"), 1.0}), "ERROR LinkedHashMap: Index out of bounds");
  EXPECT_EQ(Show(Call(map, "size")), "0") << "the failed insert changed nothing";
  Call(map, "insert_at", {0.0, S("a"), 1.0});
  EXPECT_EQ(Member(map, "head").raw()->m_pObj, Member(map, "tail").raw()->m_pObj);

  Value abc = New("LinkedHashMap");
  Call(abc, "put", {S("a"), 1.0});
  Call(abc, "put", {S("b"), 2.0});
  Call(abc, "put", {S("c"), 3.0});
  Call(abc, "put", {S("a"), 9.0});
  EXPECT_EQ(Show(Call(abc, "keys_ordered")), "[a,b,c]");
  EXPECT_EQ(Show(Call(abc, "values")), "[9,2,3]");
  Call(abc, "put", {S("a"), 1.0});
  Call(abc, "insert_at", {1.0, S("x"), 0.0});
  EXPECT_EQ(Show(Call(abc, "values")), "[1,0,2,3]");
  // Position 4 equals the size and appends y; z at 0 becomes the new head; b is present, so it
  // only takes the value 5.
  Call(abc, "insert_at", {4.0, S("y"), 5.0});
  Call(abc, "insert_at", {0.0, S("z"), 7.0});
  Call(abc, "insert_at", {0.0, S("b"), 5.0});
  EXPECT_EQ(Show(Call(abc, "keys_ordered")), "[z,a,x,b,c,y]") << "a present key keeps its place";
  EXPECT_EQ(Show(Call(abc, "values")), "[7,1,0,5,3,5]");
  // The fraction is dropped, so 1.7 reads entry 1, which is a with the value 1. A negative
  // position is not rounded up to 0: -0.5 finds nothing.
  EXPECT_EQ(Show(Call(abc, "get_at_index", {1.7})), "1");
  EXPECT_EQ(Show(Call(abc, "get_at_index", {-0.5})), "undefined");
  EXPECT_EQ(Show(Call(abc, "get_at_index", {6.0})), "undefined");
  // 1.5 lies between 0 and the size 6 and is still refused, unlike in get_at_index.
  EXPECT_EQ(Error(abc, "insert_at", {1.5, S("w"), 0.0}), "ERROR LinkedHashMap: Index out of bounds")
      << "a position between two entries";
  EXPECT_EQ(Show(Call(abc, "size")), "6");

  // values hands out the map's own array. A caller who keeps it sees later puts of new keys, but
  // after a remove holds the old contents.
  Value before = Call(abc, "values");
  EXPECT_EQ(Show(Call(abc, "remove", {S("x")})), "0");
  EXPECT_EQ(Show(before), "[7,1,0,5,3,5]") << "remove gives the map a new values_array";
  Value own = Call(abc, "values");
  Call(abc, "put", {S("q"), 8.0});
  EXPECT_EQ(Show(own), "[7,1,5,3,5,8]") << "put of a new key appends to the same array";
  // Removing the first entry has to move head on to the next one.
  Call(abc, "remove", {S("z")});
  EXPECT_EQ(Show(Member(Member(abc, "head"), "key")), "a");
  Call(abc, "remove", {S("a")});
  Call(abc, "put", {S("a"), 1.0});
  EXPECT_EQ(Show(Call(abc, "keys_ordered")), "[b,c,y,q,a]") << "removed and put again goes to the end";
  // Takes the entries from the front, so every call removes the head and the last one has to reset
  // both ends.
  for (const char* k : {"b", "c", "y", "q", "a"}) Call(abc, "remove", {S(k)});
  EXPECT_TRUE(kfl::is_undefined(Member(abc, "head")));
  EXPECT_TRUE(kfl::is_undefined(Member(abc, "tail")));
}

TEST_F(LinkedHashMap, KeysAreTheirText) {
  Value map = New("LinkedHashMap");
  Call(map, "put", {1.0, S("one")});
  EXPECT_EQ(Show(Call(map, "exists", {S("1")})), "true");
  EXPECT_EQ(Show(Call(map, "get", {S("1")})), "one");
  EXPECT_EQ(Show(Call(map, "keys")), "[1]");
  // Show prints text and number alike as "1", so the kinds are compared: keys answers the text,
  // keys_ordered the real as first passed.
  EXPECT_EQ(Call(map, "keys").raw()->m_pArray->At(0)->m_kind & kKindMask, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(Call(map, "keys_ordered").raw()->m_pArray->At(0)->m_kind & kKindMask, static_cast<uint32_t>(VALUE_REAL));
  // Both numbers turn into the text "2.00", so the second put replaces the first value. With the
  // key 1 that makes two entries.
  Call(map, "put", {2.001, S("a")});
  Call(map, "put", {2.004, S("b")});
  EXPECT_EQ(Show(Call(map, "size")), "2");
  EXPECT_EQ(Show(Call(map, "get", {S("2.00")})), "b");
}

TEST_F(LinkedHashMap, TheWalkOfForEachAndClear) {
  Value map = New("LinkedHashMap");
  for (const char* k : {"a", "b", "c"}) Call(map, "put", {S(k), 1.0});
  Recorded().clear();
  // On b the callback removes the entry the walk stands on, and c must still be reached.
  Call(map, "for_each", {Predicate("visit")});
  EXPECT_EQ(Recorded(), "a b c ") << "a callback that removes its entry does not stop the walk";
  EXPECT_EQ(Show(Call(map, "keys_ordered")), "[a,c]");
  Call(map, "clear");
  EXPECT_EQ(Show(Call(map, "size")), "0");
  EXPECT_TRUE(kfl::is_undefined(Member(map, "head")));
  // A put after clear shows that no old link, value or lookup is left over: z is the only entry.
  Call(map, "put", {S("z"), 2.0});
  EXPECT_EQ(Show(Call(map, "keys_ordered")), "[z]");
  EXPECT_EQ(Show(Call(map, "values")), "[2]");
  EXPECT_EQ(Show(Builtin("instanceof", {Member(map, "head")})), "LinkedHashMapEntry");
}

}  // namespace LinkedHashMap_test
