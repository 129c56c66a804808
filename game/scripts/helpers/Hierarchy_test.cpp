// The object hierarchy table over the game's own objects: the kraken's family is three levels,
// obj_moveable, its child obj_kraken_arm and that one's child obj_kraken.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
#include "testing/GameRun.h"

namespace Hierarchy_test {

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
RValue Bool(bool b) {
  RValue v;
  RValue_ResultBool(v, b);
  return v;
}
// Gives a call its own RValue made by the runtime's copy constructor, so a value still held by a
// CHeldValue can be passed on as an argument.
RValue Copy(const RValue* v) {
  RValue out;
  RValue_SetUndefined(&out);
  RValue_CopyConstruct(&out, v);
  return out;
}

class Hierarchy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    for (const char* name : {"obj_moveable", "obj_kraken_arm", "obj_kraken"}) {
      RValue text;
      RValue_ConstructString(&text, name);
      ids.push_back(kfl::real(kfl::Ref(game.Builtin("asset_get_index", {text}).Get())));
    }
    // The lists come in index order, so the expected "[M,L]" holds only while a parent's index is
    // below its child's. If the game data breaks this, setup fails here and the test bodies do not
    // run.
    ASSERT_LT(ids[0], ids[1]);
    ASSERT_LT(ids[1], ids[2]);
  }
  // The list as "[a,b]" of family positions (T, M, L) or raw indices for others.
  std::string Show(const RValue* list) {
    std::string out = "[";
    const int n = static_cast<int>(game.Builtin("ds_list_size", {Copy(list)})->m_real);
    for (int i = 0; i < n; ++i) {
      const double v = game.Builtin("ds_list_find_value", {Copy(list), Real(i)})->m_real;
      const char* names[] = {"T", "M", "L"};
      std::string item = std::to_string(static_cast<int>(v));
      // Family members print as their letter and anything else as its number, so M, L and -7 give
      // "[M,L,-7]".
      for (int k = 0; k < 3; ++k)
        if (v == ids[k]) item = names[k];
      out += (i ? "," : "") + item;
    }
    return out + "]";
  }
  // k is a position in ids, from 0 for the top of the family to 2 for the bottom, not an object
  // index. Extra arguments follow the object.
  std::string Children(int k, std::vector<RValue> more = {}) {
    std::vector<RValue> args = {Real(ids[k])};
    args.insert(args.end(), more.begin(), more.end());
    CHeldValue list = game.Call("kfl_Script_scr_object_get_children", args);
    return Show(list.Get());
  }
  // Builds the table and returns what the script printed meanwhile. A later call replaces the
  // answers of the earlier one.
  std::string Init(std::vector<RValue> args) {
    ::testing::internal::CaptureStdout();
    game.Call("kfl_Script_scr_object_hierarchy_init", args);
    return ::testing::internal::GetCapturedStdout();
  }

  // The test framework makes a new fixture for each test, so each starts with its own game run and
  // no table left over.
  CGameRun game{KF_GAME_DATA};
  std::vector<double> ids;
};

TEST_F(Hierarchy, AllDescendantsOrDirectChildrenInIndexOrder) {
  const std::string log = Init({});
  EXPECT_EQ(Children(0), "[M,L]");
  EXPECT_EQ(Children(1), "[L]");
  EXPECT_EQ(Children(2), "[]");
  // One console line: the JSON object of every object's list, keys the indices as text.
  std::istringstream lines(log);
  int json = 0;
  for (std::string line; std::getline(lines, line);) {
    // Other console output may be mixed in, so only lines that open a JSON object are counted.
    if (line.empty() || line[0] != '{') continue;
    ++json;
    EXPECT_EQ(line.back(), '}');
    // An object without children is still listed, with an empty list, rather than left out.
    EXPECT_NE(line.find("\"" + std::to_string(static_cast<int>(ids[2])) + "\":[]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"0\":"), std::string::npos);
  }
  EXPECT_EQ(json, 1) << log;

  RValue undefined;
  RValue_SetUndefined(&undefined);
  Init({undefined});  // undefined: all descendants too
  EXPECT_EQ(Children(0), "[M,L]");
  // True keeps direct children only: obj_kraken is a grandchild of obj_moveable, so it drops out
  // of the first list but stays in its parent's.
  Init({Bool(true)});
  EXPECT_EQ(Children(0), "[M]");
  EXPECT_EQ(Children(1), "[L]");
  EXPECT_EQ(Children(2), "[]");
}

TEST_F(Hierarchy, CopiesAreTheCallersAndTheTableListIsShared) {
  Init({});
  CHeldValue first = game.Call("kfl_Script_scr_object_get_children", {Real(ids[0])});
  CHeldValue second = game.Call("kfl_Script_scr_object_get_children", {Real(ids[0])});
  // The number is the list's handle, so different numbers mean two separate lists with equal
  // contents.
  EXPECT_NE(first->m_real, second->m_real);
  game.Builtin("ds_list_add", {Copy(first.Get()), Real(-7)});
  EXPECT_EQ(Show(first.Get()), "[M,L,-7]");
  EXPECT_EQ(Show(second.Get()), "[M,L]");
  EXPECT_EQ(Children(0), "[M,L]");
  // Without copying: the table's own list, the same every time.
  CHeldValue own = game.Call("kfl_Script_scr_object_get_children", {Real(ids[2]), Bool(false)});
  CHeldValue again = game.Call("kfl_Script_scr_object_get_children", {Real(ids[2]), Bool(false)});
  EXPECT_EQ(own->m_real, again->m_real);
  // The global map, keyed by object index, holds the very handle the script returned, so a change
  // made through that handle would reach each later reader of the table.
  CHeldValue map = game.Builtin("ds_map_find_value", {Copy(game.Global("OBJ_HIERARCHY")), Real(ids[2])});
  EXPECT_EQ(own->m_real, map->m_real);
  EXPECT_EQ(Show(own.Get()), "[]");
}

}  // namespace Hierarchy_test
