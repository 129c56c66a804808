// An object's text read a piece at a time: what json_parse gives for the pieces that parse, each
// piece that does not kept as its text, arrays cut to their first entries, other members skipped.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/JsonEntries.h"
#include "game/support/kfl.h"
#include "script/ScriptCall.h"

namespace JsonEntries_test {

// t_entries(text, most): the members a, b and n of the object, read entry by entry
KFL_FN(t_entries) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::json_parse_entries(f, a[0], {"a", "b", "n"}, kfl::to_int(a[1])));
}

TEST(JsonEntries, EachPieceParsedOnItsOwn) {
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock"});
  ASSERT_TRUE(run.game.Loaded());
  auto& s = run.s;
  kfl::Value method;
  MakeMethodValue(method.raw(), t_entries, nullptr);
  const auto entries = [&](const std::string& text, double most) {
    kfl::Value t = containers_testing::S(text.c_str());
    kfl::Value n = most;
    RValue* args[] = {t.raw(), n.raw()};
    kfl::Value out;
    CallMethodValue(nullptr, nullptr, out.raw(), 2, method.raw(), args);
    return out;
  };
  // The JSON and the text form (string()) of a value, which shows the struct's kind too.
  const auto json = [&](const kfl::Value& v) {
    return std::string(kfl::text(s.Builtin("json_stringify", {v}))) + " " + kfl::text(s.Builtin("string", {v}));
  };
  struct Case {
    const char* text;
    double most;
    const char* expected;  // the JSON of what json_parse gives for the same object
  } cases[] = {
      {"{\"a\":1,\"b\":[1,2,3]}", 7, "{\"a\":1,\"b\":[1,2,3]}"},
      {" {\n\"b\" : [ 1 , {\"c\":[4,5]} , \"x\" ] ,\"a\":true }\r\n", 7, "{\"b\":[1,{\"c\":[4,5]},\"x\"],\"a\":true}"},
      {"{\"b\":[1,2,3,4,5]}", 2, "{\"b\":[1,2]}"},
      {"{\"b\":[null,[]],\"n\":null}", 7, "{\"b\":[null,[]],\"n\":null}"},
      {"{\"a\":\"x,]}\\\"\",\"b\":[\",\",\"]\"]}", 7, "{\"a\":\"x,]}\\\"\",\"b\":[\",\",\"]\"]}"},
      {"{\"\\u0061\":1,\"a\":2}", 7, "{\"a\":2}"},  // the last of a name, as json_parse
      {"{\"b\":[1,{\"c\":},3],\"a\":tru}", 7, "{\"b\":[1,\"{\\\"c\\\":}\",3],\"a\":\"tru\"}"},
      {"{\"b\":[1,,3]}", 7, "{\"b\":[1,\"\",3]}"},
      {"{\"b\":[1,2", 7, "{\"b\":[1,\"2\"]}"},  // a piece the text's end cuts is not read
      {"{\"b\":[1,{\"c\":3", 7, "{\"b\":[1,\"{\\\"c\\\":3\"]}"},
      {"{\"a\":1,\"b", 7, "{\"a\":1}"},
      {"{\"a\":1,\"b\":", 7, "{\"a\":1,\"b\":\"\"}"},
      {"{\"a\":1}garbage,\"b\":2", 7, "{\"a\":1}"},
      {"{}", 7, "{}"},
      {"{\"z\":[1,{\"c\":}],\"a\":1,\"zz\":{\"a\":2}}", 7, "{\"a\":1}"},  // other members passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json(entries(c.text, c.most)), json(s.Builtin("json_parse", {containers_testing::S(c.expected)})));
  }
  for (const char* text : {"", "[1]", "5", "\"{\"", "  ", "null"}) {
    EXPECT_TRUE(kfl::is_undefined(entries(text, 7))) << text;
  }
  // Members not asked for are passed over, never parsed: a million of them make no values.
  std::string members = "{\"b\":[0]";
  for (int i = 0; i < 1000000; ++i) members += ",\"m" + std::to_string(i) + "\":0";
  members += ",\"a\":1}";
  EXPECT_EQ(json(entries(members, 7)), json(s.Builtin("json_parse", {containers_testing::S("{\"b\":[0],\"a\":1}")})));
  // The entries past the first are passed over, never parsed: a million of them make no values.
  std::string many = "{\"b\":[0";
  for (int i = 0; i < 1000000; ++i) many += ",{\"c\":[null,1]}";
  many += "],\"a\":1}";
  EXPECT_EQ(json(entries(many, 3)),
            json(s.Builtin("json_parse", {containers_testing::S("{\"b\":[0,{\"c\":[null,1]},{\"c\":[null,1]}],\"a\":1}")})));
}

}  // namespace JsonEntries_test
