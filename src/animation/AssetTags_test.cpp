/*
 * Tests the asset and tag built-ins through the function table, and the two chunk loaders directly
 * on hand-built byte buffers. Small fake asset tables stand in for the real ones, and the fixture
 * registers them and resets the global state around each test. Call passes script values to a
 * built-in, CallReal and Texts turn the results into plain C++ values, and Blob assembles chunks
 * whose offsets are patched in once their targets exist.
 */
#include "animation/AssetTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/AssetLookup.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/FunctionTable.h"
#include "testing/ScriptTestSupport.h"

namespace AssetTags_test {

namespace {

// Two small fake tables: objects {"hero", "shared"} and sprites {"shared", "spr", "gone"}.
const char* kObjects[] = {"hero", "shared"};
const char* kSprites[] = {"shared", "spr", "gone"};
// When set, sprite 2 fails its exists check while a search by name still finds it.
bool g_spriteGone = false;

int32_t FindIn(const char* const* names, int32_t n, const char* name) {
  for (int32_t i = 0; i < n; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}
bool ObjExists(int32_t i) { return i >= 0 && i < 2; }
// Needs no bounds check of its own, since GetAssetName calls the exists hook first.
const char* ObjName(int32_t i) { return kObjects[i]; }
int32_t ObjFind(const char* n) { return FindIn(kObjects, 2, n); }
bool SprExists(int32_t i) { return i >= 0 && i < 3 && !(i == 2 && g_spriteGone); }
const char* SprName(int32_t i) { return kSprites[i]; }
int32_t SprFind(const char* n) { return FindIn(kSprites, 3, n); }
// Registered for the background kind without the other two hooks, so this asset can be found by
// name but has no name to report.
int32_t TilesFind(const char* n) { return std::strcmp(n, "tiles0") == 0 ? 4 : -1; }
int32_t ScriptFind(const char* n) { return std::strcmp(n, "Ctor") == 0 ? 100007 : -1; }

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
RValue Str(const char* text) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_ConstructString(&v, text);
  return v;
}
RValue Array(std::vector<RValue> items) {
  RefArray* a = RefArray_Create();
  // One extra slot keeps the request above zero bytes when items is empty.
  a->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * (items.size() + 1), __FILE__, __LINE__, true));
  for (size_t i = 0; i < items.size(); ++i) a->m_pElements[i] = items[i];
  a->m_length = static_cast<int32_t>(items.size());
  RValue v;
  v.m_pArray = a;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  // Rooted so that a collection while the built-in runs cannot take the array.
  GC_AddRoot(a->m_pCollector);
  return v;
}

// Anything but an array gives an empty vector, and a non-string element shows up as "?" so that a
// comparison fails visibly.
std::vector<std::string> Texts(const RValue& v) {
  std::vector<std::string> out;
  if (RValue_GetKind(&v) != VALUE_ARRAY || !v.m_pArray) return out;
  for (int32_t i = 0; i < v.m_pArray->m_length; ++i) {
    const RValue* e = v.m_pArray->At(i);
    out.push_back(RValue_GetKind(e) == VALUE_STRING ? e->m_pString->Text() : "?");
  }
  return out;
}

class AssetTagsTest : public ::testing::Test {
 protected:
  // The tables are global, so they are cleared before use as well as after. Clearing must come
  // before the registrations, which it would otherwise wipe out.
  void SetUp() override {
    ASSERT_TRUE(h.Prepare());
    Builtins_Register_Resources();
    Tags_Reset();
    Asset_ClearKinds();
    Asset_SetDataFormatV2(true);
    g_spriteGone = false;
    Asset_RegisterKind(kAssetObject, {ObjExists, ObjName, ObjFind});
    Asset_RegisterKind(kAssetSprite, {SprExists, SprName, SprFind});
    Asset_RegisterKind(kAssetBackground, {nullptr, nullptr, TilesFind});
    Asset_RegisterKind(kAssetScript, {nullptr, nullptr, ScriptFind});
  }
  void TearDown() override {
    Asset_ClearKinds();
    Tags_Reset();
  }

  RValue Call(const char* name, std::vector<RValue> args) {
    // EXPECT_GE does not stop the test, so an unknown name is guarded against again before the
    // entry is used.
    int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue result;
    // Starting from undefined makes a built-in that never sets its result fail the kind check in
    // CallReal.
    RValue_SetUndefined(&result);
    if (index >= 0)
      Function_Entry(index)->function(result, h.GlobalInstance(), h.GlobalInstance(), static_cast<int>(args.size()),
                                      args.data());
    // Plain string arguments are released here; arrays are left alone.
    for (RValue& a : args)
      if (RValue_GetKind(&a) == VALUE_STRING) RValue_Destroy(&a);
    return result;
  }
  double CallReal(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    EXPECT_EQ(RValue_GetKind(&r), VALUE_REAL) << name;
    return r.m_real;
  }

  CScriptHarness h;
};

// Checks that both built-ins agree on each name, including one held by two tables and one held by
// none.
TEST_F(AssetTagsTest, LookupFollowsKindOrderAndGivesRefs) {
  struct Case {
    const char* name;
    double type;
    uint32_t refType;
    int32_t index;
  } cases[] = {
      {"shared", 0, 0x01000000, 1},  // object beats sprite
      {"spr", 1, 0x01000001, 1},
      {"tiles0", 9, 0x01000009, 4},
      {"Ctor", 6, 0x01000006, 100007},
      {"nothing", -1, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallReal("asset_get_type", {Str(c.name)}), c.type) << c.name;
    RValue r = Call("asset_get_index", {Str(c.name)});
    // A missing name comes back as the real number -1, not as a reference.
    if (c.index < 0) {
      ASSERT_EQ(RValue_GetKind(&r), VALUE_REAL) << c.name;
      EXPECT_EQ(r.m_real, -1);
      continue;
    }
    ASSERT_EQ(RValue_GetKind(&r), VALUE_REF) << c.name;
    // The upper 32 bits hold the reference type and the lower 32 the index, so "tiles0" is
    // 0x01000009 above 4.
    EXPECT_EQ(static_cast<uint32_t>(r.m_bits >> 32), c.refType) << c.name;
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(r.m_bits)), c.index) << c.name;
  }
  // The flag is read at lookup time, so the same registered table now reports kind 4 instead of 9.
  Asset_SetDataFormatV2(false);
  EXPECT_EQ(CallReal("asset_get_type", {Str("tiles0")}), 4);
}

// The steps build on each other: each expectation depends on the tags left by the lines above it.
TEST_F(AssetTagsTest, AddRemoveClearAndQuery) {
  // x, x, y to an untagged sprite by name: added once each; again adds nothing.
  EXPECT_EQ(CallReal("asset_add_tags", {Str("spr"), Array({Str("x"), Str("x"), Str("y"), Real(3)})}), 1);
  // Both tags are already on the list, so it does not grow and the result is 0.
  EXPECT_EQ(CallReal("asset_add_tags", {Str("spr"), Array({Str("x"), Str("y")})}), 0);
  // An empty text is never made into a tag.
  EXPECT_EQ(CallReal("asset_add_tags", {Str("spr"), Str("")}), 0);
  EXPECT_EQ(Texts(Call("asset_get_tags", {Str("spr")})), (std::vector<std::string>{"x", "y"}));
  // An asset given by number needs its kind as well. The list is now x, y, z, which sets up the
  // reordering checked next.
  EXPECT_EQ(CallReal("asset_add_tags", {Real(1), Str("z"), Real(kAssetSprite)}), 1);
  // Removing from the middle moves the last into its place.
  EXPECT_EQ(CallReal("asset_remove_tags", {Str("spr"), Str("x")}), 1);
  EXPECT_EQ(Texts(Call("asset_get_tags", {Real(1), Real(kAssetSprite)})), (std::vector<std::string>{"z", "y"}));

  EXPECT_EQ(CallReal("asset_has_tags", {Str("spr"), Array({Str("y"), Str("z")})}), 1);
  EXPECT_EQ(CallReal("asset_has_tags", {Str("spr"), Array({Str("y"), Str("never")})}), 0);
  EXPECT_EQ(CallReal("asset_has_any_tag", {Str("spr"), Array({Str("never"), Str("y")})}), 1);
  // "x" is still a known tag, but it was taken off this sprite above.
  EXPECT_EQ(CallReal("asset_has_any_tag", {Str("spr"), Str("x")}), 0);
  // An array yielding no texts: true for an asset with a list, false for has_any / no list.
  EXPECT_EQ(CallReal("asset_has_tags", {Str("spr"), Array({Real(1)})}), 1);
  EXPECT_EQ(CallReal("asset_has_any_tag", {Str("spr"), Array({Real(1)})}), 0);
  EXPECT_EQ(CallReal("asset_has_tags", {Str("hero"), Array({Real(1)})}), 0);

  // Clearing keeps an empty list.
  EXPECT_EQ(CallReal("asset_clear_tags", {Str("spr")}), 1);
  // "hero" never got a list, so there is nothing to clear.
  EXPECT_EQ(CallReal("asset_clear_tags", {Str("hero")}), 0);
  EXPECT_TRUE(Texts(Call("asset_get_tags", {Str("spr")})).empty());
  // The emptied list still counts as a list, so asking for no tags at all holds, unlike for "hero"
  // above.
  EXPECT_EQ(CallReal("asset_has_tags", {Str("spr"), Array({Real(1)})}), 1);
}

// Three assets of different kinds share one tag, which shows how the query by name and the query
// by id treat assets that cannot be named.
TEST_F(AssetTagsTest, TagQueriesOverAssets) {
  CallReal("asset_add_tags", {Str("hero"), Str("t")});
  CallReal("asset_add_tags", {Str("gone"), Str("t")});
  CallReal("asset_add_tags", {Real(2), Str("t"), Real(kAssetRoom)});  // no room table: nameless
  // Set only after tagging, so the sprite has its tag before it stops existing.
  g_spriteGone = true;
  std::vector<std::string> names = Texts(Call("tag_get_assets", {Str("t")}));
  // The sprite fails its exists check and the room has no getName hook, which leaves the object.
  EXPECT_EQ(names, std::vector<std::string>{"hero"});

  RValue ids = Call("tag_get_asset_ids", {Array({Str("t")}), Real(kAssetSprite)});
  ASSERT_EQ(RValue_GetKind(&ids), VALUE_ARRAY);
  ASSERT_EQ(ids.m_pArray->m_length, 1);
  const RValue* e = ids.m_pArray->At(0);
  EXPECT_EQ(RValue_GetKind(e), VALUE_REF);
  // Sprite 2 as a reference: type 0x01000001 in the upper half, index 2 in the lower.
  EXPECT_EQ(e->m_bits, (uint64_t{0x01000001} << 32) | 2u);
  RValue all = Call("tag_get_asset_ids", {Str("t"), Real(-1)});
  // Ids are not checked for existence, so the object, the missing sprite and the room all count.
  EXPECT_EQ(all.m_pArray->m_length, 3);
  // A tag nobody has still yields an array, just an empty one.
  EXPECT_EQ(Call("tag_get_assets", {Str("unknown")}).m_pArray->m_length, 0);
}

// Each bad call must still return its usual kind of result, 0 or an empty array, rather than
// undefined.
TEST_F(AssetTagsTest, BadArgumentsKeepPresets) {
  EXPECT_EQ(CallReal("asset_add_tags", {Real(1), Str("x")}), 0);  // type required
  EXPECT_EQ(CallReal("asset_add_tags", {Str("spr"), Real(5)}), 0);  // tags of wrong kind
  EXPECT_EQ(CallReal("asset_add_tags", {Str("nothing"), Str("x")}), 0);
  EXPECT_EQ(CallReal("asset_add_tags", {Str("spr")}), 0);
  RValue r = Call("tag_get_assets", {Str("a"), Str("b")});
  ASSERT_EQ(RValue_GetKind(&r), VALUE_ARRAY);
  EXPECT_EQ(r.m_pArray->m_length, 0);
  EXPECT_TRUE(Texts(Call("asset_get_tags", {Real(0)})).empty());
}

// Little-endian chunk builder: a file whose payload starts at offset 16.
struct Blob {
  // The 16 leading bytes make payload offsets differ from file offsets, so a loader that confuses
  // the two fails. They also keep every text away from offset 0, which reads as null.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);
  // Returns the position of the word, so a placeholder can be patched later.
  size_t Word(uint32_t v) {
    size_t at = bytes.size();
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return at;
  }
  void Patch(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Returns the file offset of the text, the form in which the chunks refer to strings.
  uint32_t Text(const char* t) {
    size_t at = bytes.size();
    bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
    return static_cast<uint32_t>(at);
  }
};

TEST_F(AssetTagsTest, TagsChunkLoadsAndRefusesOtherVersions) {
  Blob b;
  b.Word(1);
  b.Word(2);
  size_t t0 = b.Word(0), t1 = b.Word(0);
  b.Word(1);
  size_t rec = b.Word(0);
  // The payload ends after six words, 24 bytes. The record and the strings follow outside it and
  // are reached by file offset.
  size_t payloadEnd = b.bytes.size();
  b.Patch(rec, static_cast<uint32_t>(b.bytes.size()));
  b.Word(static_cast<uint32_t>(Tags_AssetKey(1, kAssetSprite)));
  b.Word(2);
  size_t r0 = b.Word(0), r1 = b.Word(0);
  b.Patch(t0, b.Text("red"));
  const uint32_t blue = b.Text("blue");  // the file keeps one copy of each string
  b.Patch(t1, blue);
  // The same offset as in the tag list gives the same pointer, which is what lets "blue" match by
  // name.
  b.Patch(r0, blue);
  b.Patch(r1, b.Text("odd"));  // not in the tag list: never matches by name
  ASSERT_TRUE(Tags_Load(b.bytes.data(), b.bytes.size(), 16, payloadEnd - 16));
  EXPECT_EQ(Texts(Call("asset_get_tags", {Str("spr")})), (std::vector<std::string>{"blue", "odd"}));
  EXPECT_EQ(CallReal("asset_has_tags", {Str("spr"), Str("blue")}), 1);
  EXPECT_EQ(CallReal("asset_has_tags", {Str("spr"), Str("odd")}), 0);

  // Changes the version word. The load resets the tables before reading it, so the tags loaded
  // above are gone as well.
  b.Patch(16, 2);
  EXPECT_FALSE(Tags_Load(b.bytes.data(), b.bytes.size(), 16, payloadEnd - 16));
  EXPECT_TRUE(Texts(Call("asset_get_tags", {Str("spr")})).empty());
  // Truncated payloads and wild offsets are refused without reading outside the file.
  b.Patch(16, 1);
  // Overwrites the tag count, which is far above the 6 words the payload can hold.
  b.Patch(20, 0x7FFFFFFF);
  EXPECT_FALSE(Tags_Load(b.bytes.data(), b.bytes.size(), 16, payloadEnd - 16));
  // Here the claimed payload size alone runs past the end of the file.
  EXPECT_FALSE(Tags_Load(b.bytes.data(), b.bytes.size(), 16, 1 << 20));
}

TEST(LanguageTables, LoadsRecordsAndRejectsEmptyOrOversized) {
  Blob b;
  // The loader does not read this first word.
  b.Word(0);
  b.Word(2);  // languages
  b.Word(1);  // entries
  size_t entry = b.Word(0);
  size_t l0a = b.Word(0), l0b = b.Word(0), l0t = b.Word(0);
  size_t l1a = b.Word(0), l1b = b.Word(0);
  b.Word(0);  // null text
  // Ten words, 40 bytes: exactly what two languages with one entry require.
  size_t end = b.bytes.size();
  b.Patch(entry, b.Text("greeting"));
  b.Patch(l0a, b.Text("en"));
  b.Patch(l0b, b.Text("English"));
  b.Patch(l0t, b.Text("hello"));
  b.Patch(l1a, b.Text("fr"));
  b.Patch(l1b, b.Text("French"));
  // Loaded only after the last Text call, because growing the buffer could move it and leave the
  // tables pointing at freed memory.
  Language_Load(b.bytes.data(), b.bytes.size(), 16, end - 16);
  EXPECT_EQ(Language_Count(), 2);
  EXPECT_EQ(Language_EntryCount(), 1);
  EXPECT_EQ(Language_Current(), 0);
  EXPECT_STREQ(Language_EntryName(0), "greeting");
  EXPECT_STREQ(Language_Header(1, 1), "French");
  EXPECT_STREQ(Language_Text(0, 0), "hello");
  // The language and entry are valid, but the stored offset is 0; the next line gets null because
  // the language is out of range.
  EXPECT_EQ(Language_Text(1, 0), nullptr);
  EXPECT_EQ(Language_Text(2, 0), nullptr);

  // 3 + 1 + 1000 * 3 = 3004 words would need 12016 bytes, so the load stops with the tables
  // already reset.
  b.Patch(20, 1000);  // more languages than the chunk holds
  Language_Load(b.bytes.data(), b.bytes.size(), 16, end - 16);
  EXPECT_EQ(Language_Count(), 0);
  EXPECT_EQ(Language_Current(), -1);
  // A count of zero is refused too, which leaves no current language.
  b.Patch(20, 0);
  Language_Load(b.bytes.data(), b.bytes.size(), 16, end - 16);
  EXPECT_EQ(Language_Current(), -1);
}

}  // namespace

}  // namespace AssetTags_test
