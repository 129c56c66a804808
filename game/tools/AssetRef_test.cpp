// The typed asset constants of the game's data make, in every form the compiled code uses them
// (an argument, a value, an assignment, a comparison), the reference value of their kind; as
// a number they are their index. Kept here, the last of the game's test sources: one more
// among the support layer's would regroup the objects' unity batches, and so the order in
// which their suites run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

namespace AssetRef_test {

bool SameBits(const RValue* a, const RValue* b) {
  return a->m_bits == b->m_bits && a->m_kind == b->m_kind && a->m_flags == b->m_flags;
}

// The kind and index the data gives the asset of that name.
const kfl::asset::Entry* Find(const char* name) {
  for (const auto& e : kfl::asset::kAll)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

template <AssetKind K>
void Check(const char* name, const kfl::AssetRef<K>& constant) {
  SCOPED_TRACE(name);
  const kfl::asset::Entry* entry = Find(name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, int(K));
  EXPECT_EQ(int(constant), entry->index);
  EXPECT_EQ(constant.index(), entry->index);
  // What the runner makes of the script's name: a reference of type 0x01000000 + the kind.
  kfl::Value expected;
  RValue_SetRef(expected.raw(), kAssetRefTypeBase + uint32_t(entry->kind), entry->index);

  const kfl::Value made = constant;
  EXPECT_TRUE(SameBits(made.raw(), expected.raw())) << "a value";
  kfl::Value assigned = 3.0;
  assigned = constant;
  EXPECT_TRUE(SameBits(assigned.raw(), expected.raw())) << "an assignment";
  const kfl::Arg arg = constant;
  EXPECT_TRUE(SameBits(arg.ptr(), expected.raw())) << "an argument";
  const kfl::ArgList<kfl::AssetRef<K>, double> call(constant, 1.0);
  EXPECT_TRUE(SameBits(call.ptrs[0], expected.raw())) << "a call's argument";
  EXPECT_TRUE(SameBits(kfl::Ref(constant).raw(), expected.raw())) << "a borrowed value";
  EXPECT_TRUE(kfl::eq(expected, constant));
  EXPECT_FALSE(kfl::ne(expected, constant));
  EXPECT_TRUE(kfl::eq(kfl::Value(double(entry->index)), constant)) << "a reference compares by its index";
  EXPECT_TRUE(kfl::ne(kfl::Value(double(entry->index + 1)), constant));
}

TEST(AssetRef, EachKindMakesItsReference) {
  Check("obj_player", kfl::asset::obj_player);
  Check("spr_player", kfl::asset::spr_player);
  Check("snd_jar_middle", kfl::asset::snd_jar_middle);
  Check("rm_island", kfl::asset::rm_island);
  Check("fnt_main", kfl::asset::fnt_main);
  Check("tl_cutscene_intro", kfl::asset::tl_cutscene_intro);
  Check("sh_outline", kfl::asset::sh_outline);
  Check("ac_flip", kfl::asset::ac_flip);
}

// As constants of the C++ code: usable where a number must be known when compiling.
static_assert(int(kfl::asset::sh_outline) == kfl::asset::sh_outline.index());
static_assert(kfl::asset::ac_flip == 3);
static_assert(std::is_same_v<decltype(kfl::asset::sh_outline), const kfl::ShaderRef> &&
              kfl::ShaderRef::kind == kAssetShader);

}  // namespace AssetRef_test
