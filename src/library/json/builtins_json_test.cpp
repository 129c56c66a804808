/*
 * Runs the four JSON built-ins by name through the fixture, and the engine's entry points
 * directly, against a live ds registry. Scalars come first, then structs, cycles, errors and
 * nesting depth, and finally the ds_map family. Member order in the output can vary, so results
 * with several members are compared piece by piece, read back, or compared as trees. Structures
 * left behind by a test are destroyed in TearDown.
 */
#include <json-c/json.h>

#include <cmath>
#include <string>

#include "library/LibraryTestSupport.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/json/Json.h"
#include "runtime/objects/ZQObject.h"

namespace {

using valuetest::Int64;
using valuetest::Real;
using valuetest::Text;

class JsonBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // SetUp runs for each test, but a function-local static is initialised once, so the built-ins
    // are registered a single time per process.
    static const bool registered = [] {
      Builtins_Register_Json();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    // Clears the registry while the base fixture is still set up, so no map or list reaches the
    // next test.
    DsAll_Destroy();
    BuiltinTest::TearDown();
  }
  std::string Stringify(const RValue& v) { return Str("json_stringify", {v}); }
  // Null when s is not a struct as well as when the name is missing, so callers can assert on the
  // pointer.
  static const RValue* Member(const RValue& s, const char* name) {
    return RValue_GetKind(&s) == VALUE_OBJECT ? s.m_pObj->FindSlotByName(name) : nullptr;
  }
};

TEST_F(JsonBuiltins, ScalarsAndMarkersRoundTrip) {
  // 2^40 is outside the int range but exact as a double, hence the trailing .0.
  EXPECT_EQ(Stringify(Int64(int64_t(1) << 40)), "1099511627776.0");
  // 2^53 + 1 is the first positive integer a double cannot hold, so it has to take the marker
  // form.
  EXPECT_EQ(Stringify(Int64((int64_t(1) << 53) + 1)), "\"@i64@20000000000001$i64$\"");
  EXPECT_EQ(Stringify(Int64(-1)), "-1");
  EXPECT_EQ(Stringify(Real(NAN)), "\"@@nan$$\"");
  EXPECT_EQ(Stringify(Real(INFINITY)), "\"@@infinity$$\"");
  EXPECT_EQ(Stringify(Real(-INFINITY)), "\"@@-infinity$$\"");
  EXPECT_EQ(Stringify(Text("a/b\"")), "\"a\\/b\\\"\"");
  EXPECT_EQ(Stringify(valuetest::Undefined()), "null");
  EXPECT_EQ(Stringify(valuetest::Bool(NAN)), "true");

  const RValue& big = Call("json_parse", {Text("\"@i64@20000000000001$i64$\"")});
  ASSERT_EQ(RValue_GetKind(&big), VALUE_INT64);
  EXPECT_EQ(big.m_i64, (int64_t(1) << 53) + 1);
  // Sixteen f digits are all 64 bits set, which is -1 once read as signed.
  const RValue& neg = Call("json_parse", {Text("\"@i64@ffffffffffffffff$i64$\"")});
  ASSERT_EQ(RValue_GetKind(&neg), VALUE_INT64);
  EXPECT_EQ(neg.m_i64, -1);
  EXPECT_TRUE(std::isnan(Num("json_parse", {Text("\"@@nan$$\"")})));
  EXPECT_EQ(Num("json_parse", {Text("\"@@-infinity$$\"")}), -INFINITY);
  const RValue& wide = Call("json_parse", {Text("5000000000")});
  ASSERT_EQ(RValue_GetKind(&wide), VALUE_INT64);
  EXPECT_EQ(wide.m_i64, 5000000000LL);
  EXPECT_EQ(Num("json_parse", {Text("true")}), 1.0);
  // The prefix alone is too short to be a marker and must come back unchanged.
  EXPECT_EQ(Str("json_parse", {Text("\"@i64@\"")}), "@i64@");
}

TEST_F(JsonBuiltins, StructsAndArrays) {
  const RValue& s = Call("json_parse", {Text("{\"a\":1.5,\"b\":[1,null,\"x\"],\"c\":{\"d\":false}}")});
  ASSERT_EQ(RValue_GetKind(&s), VALUE_OBJECT);
  EXPECT_STREQ(s.m_pObj->m_className, "___struct___");
  ASSERT_NE(Member(s, "a"), nullptr);
  EXPECT_EQ(Member(s, "a")->m_real, 1.5);
  const RValue* b = Member(s, "b");
  ASSERT_EQ(RValue_GetKind(b), VALUE_ARRAY);
  ASSERT_EQ(b->m_pArray->Length(), 3);
  // In the struct family a null element is a null pointer value, not undefined.
  EXPECT_EQ(RValue_GetKind(b->m_pArray->At(1)), VALUE_PTR);
  EXPECT_EQ(b->m_pArray->At(1)->m_ptr, nullptr);
  EXPECT_EQ(Member(*Member(s, "c"), "d")->m_real, 0.0);
  // Members come out in map order, which follows the ids other tests gave the names first:
  // each member's text is checked, and that nothing else is written.
  const std::string text = Stringify(s);
  std::string rest = text;
  // Parsed numbers and booleans are reals, so 1 is written back as 1.0 and false as 0.0.
  for (const std::string member : {"\"a\":1.5", "\"b\":[1.0,null,\"x\"]", "\"c\":{\"d\":0.0}"}) {
    const size_t at = rest.find(member);
    ASSERT_NE(at, std::string::npos) << member << " in " << text;
    // Each member found is cut down to m, so a final {m,m,m} shows that nothing else was written,
    // whatever the order.
    rest.replace(at, member.size(), "m");
  }
  EXPECT_TRUE(rest == "{m,m,m}") << text;
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(JsonBuiltins, SelfReferenceBecomesNull) {
  RValue s = Call("json_parse", {Text("{\"v\":@}")});  // not JSON: undefined
  EXPECT_EQ(RValue_GetKind(&s), VALUE_UNDEFINED);
  const RValue& o = Call("json_parse", {Text("{\"n\":1}")});
  // The struct now holds itself. Writing it opens o once; the member leads to the same address,
  // the second visit is refused, and null is written.
  o.m_pObj->AddValue("self", &o, 7);
  // Members come out in the order of their names' hashes, which depends on what other tests
  // named first, so the text is read back rather than compared.
  const std::string text = Stringify(o);
  const RValue& back = Call("json_parse", {Text(text.c_str())});
  ASSERT_NE(Member(back, "self"), nullptr) << text;
  EXPECT_EQ(RValue_GetKind(Member(back, "self")), VALUE_PTR) << text;
  EXPECT_EQ(Member(back, "self")->m_ptr, nullptr) << text;
  ASSERT_NE(Member(back, "n"), nullptr) << text;
  EXPECT_EQ(Member(back, "n")->m_real, 1.0) << text;
}

TEST_F(JsonBuiltins, Errors) {
  struct Case {
    const char* builtin;
    std::vector<RValue> args;
    const char* message;
  };
  // The text null is valid JSON but is listed as an error, since json_parse does not tell it apart
  // from a failed parse.
  std::vector<Case> cases = {
      {"json_parse", {Real(3)}, "json_parse : expects a string argument"},
      {"json_parse", {Text("null")}, "JSON parse error"},
      {"json_parse", {Text("{\"a\":")}, "JSON parse error"},
      {"json_stringify", {}, "json_stringify expects a parameter"},
  };
  for (Case& c : cases) {
    // Cleared for each case so that the count of one below belongs to this call.
    m_errors.Clear();
    const RValue& r = CallV(c.builtin, c.args);
    EXPECT_EQ(RValue_GetKind(&r), VALUE_UNDEFINED) << c.message;
    ASSERT_EQ(m_errors.Messages().size(), 1u) << c.message;
    EXPECT_NE(m_errors.Last().find(c.message), std::string::npos) << m_errors.Last();
  }
}

TEST_F(JsonBuiltins, DeepNestingIsRefusedNotOverflowed) {
  // Far beyond the limit: the parser has to give up with an error instead of recursing through
  // 100000 levels.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const RValue& r = Call("json_parse", {Text(deep.c_str())});
  EXPECT_EQ(RValue_GetKind(&r), VALUE_UNDEFINED);
  EXPECT_NE(m_errors.Last().find("JSON parse error"), std::string::npos);
  // 511 nested arrays, one below kJsonMaxDepth, must still parse.
  std::string ok(kJsonMaxDepth - 1, '[');
  ok += std::string(kJsonMaxDepth - 1, ']');
  EXPECT_EQ(RValue_GetKind(&Call("json_parse", {Text(ok.c_str())})), VALUE_ARRAY);
}

// Checks that the result is a reference to a map, whose type sits in the upper 32 bits, and
// returns the index.
int32_t MapIndex(const RValue& r) {
  EXPECT_EQ(RValue_GetKind(&r), VALUE_REF);
  EXPECT_EQ(static_cast<uint32_t>(r.m_bits >> 32), kDsRefMap);
  return r.m_i32;
}

const DsMapEntry* Find(const CDS_Map* m, const char* key) {
  RValueHolder k;
  RValue_SetString(k.Get(), key);
  return m->Find(k.Get());
}

TEST_F(JsonBuiltins, DecodeWrapsAndMarks) {
  // A bare number is not an object, so it is found under the key default.
  const int32_t five = MapIndex(Call("json_decode", {Text("5")}));
  const DsMapEntry* d = Find(DsMap_Get(five), "default");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_value.m_real, 5.0);
  const int32_t junk = MapIndex(Call("json_decode", {Text("not json")}));
  d = Find(DsMap_Get(junk), "default");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->m_value.m_pString->m_text, "not json");
  // An argument that is not a string gives a map reference with index -1.
  EXPECT_EQ(MapIndex(Call("json_decode", {Real(1)})), -1);

  const char* text = "{\"m\":{\"k\":\"v\"},\"l\":[1,null,{\"z\":2}],\"n\":null}";
  const int32_t map = MapIndex(Call("json_decode", {Text(text)}));
  const CDS_Map* m = DsMap_Get(map);
  const DsMapEntry* nested = Find(m, "m");
  ASSERT_NE(nested, nullptr);
  EXPECT_TRUE(nested->m_value.m_kind & DsMapMarkBit);
  const DsMapEntry* list = Find(m, "l");
  ASSERT_TRUE(list->m_value.m_kind & DsListMarkBit);
  // A nested structure is stored as a real holding its index, with the mark in the kind.
  const CDS_List* l = DsList_Get(static_cast<int32_t>(list->m_value.m_real));
  ASSERT_EQ(l->Size(), 3);
  // Null is undefined inside a list, while the null member n below is a null pointer value.
  EXPECT_EQ(RValue_GetKind(l->GetItem(1)), VALUE_UNDEFINED);
  EXPECT_TRUE(l->GetItem(2)->m_kind & DsMapMarkBit);
  EXPECT_EQ(RValue_GetKind(&Find(m, "n")->m_value), VALUE_PTR);

  RValue index = Real(map);
  bool ok = false;
  // Numbers come back as reals.
  json_object* expected = Json_Parse("{\"m\":{\"k\":\"v\"},\"l\":[1.0,null,{\"z\":2.0}],\"n\":null}", &ok);
  json_object* back = Json_Parse(Str("json_encode", {index}).c_str(), &ok);
  ASSERT_TRUE(ok);
  // Compares the trees, so the order in which the map gives its members does not matter.
  EXPECT_TRUE(json_object_equal(expected, back)) << Str("json_encode", {index});
  json_object_put(expected);
  json_object_put(back);

  // Destroying the holder destroys what it marks.
  const int32_t inner = static_cast<int32_t>(nested->m_value.m_real);
  DsMap_Destroy(map);
  EXPECT_EQ(DsMap_Get(inner), nullptr);
  EXPECT_EQ(Str("json_encode", {index}), "");
}

TEST_F(JsonBuiltins, EngineEntryPoints) {
  char* text = nullptr;
  // A negative index asks for a new map and is the case that returns its index.
  const int32_t map = Json_DecodeIntoDsMap("{\"a\":1}", -1);
  ASSERT_GE(map, 0);
  // -1 here is the normal result of adding to an existing map; the count of two below shows that
  // the entry arrived.
  EXPECT_EQ(Json_DecodeIntoDsMap("{\"b\":\"x\"}", map), -1);
  // Text that does not parse must leave the map as it was.
  EXPECT_EQ(Json_DecodeIntoDsMap("{oops", map), -1);
  ASSERT_TRUE(Json_EncodeDsMapText(map, &text));
  bool ok = false;
  json_object* j = Json_Parse(text, &ok);
  EXPECT_EQ(json_object_object_length(j), 2);
  json_object_put(j);
  // A failed encode leaves the slot alone, so text still holds the earlier string and is freed
  // once below.
  EXPECT_FALSE(Json_EncodeDsMapText(map + 100, &text));
  MemFree(text);

  RValueHolder v;
  EXPECT_TRUE(Json_ParseToRValue(v.Get(), nullptr));
  EXPECT_EQ(RValue_GetKind(v.Get()), VALUE_UNDEFINED);
  // v holds undefined again after this failure and is reused for the next parse, which releases
  // what it finds there.
  EXPECT_FALSE(Json_ParseToRValue(v.Get(), "[1,"));
  EXPECT_TRUE(Json_ParseToRValue(v.Get(), "[1,2]"));
  EXPECT_EQ(RValue_GetKind(v.Get()), VALUE_ARRAY);
}

}  // namespace
