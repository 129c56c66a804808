#pragma once
// Asset references: what a script's asset name (`spr_player`, `sh_outline`) is. The generated
// "game/generated/asset_ids.h" holds one constant per asset of the game's data, typed by its
// kind (`kfl::asset::sh_outline` is a ShaderRef), so the code never spells a kind as a number:
//   f.builtin("shader_set"_b, kfl::asset::sh_outline);
//   f["sprite_index"_v] = kfl::asset::spr_player;
//   if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) ...
// A reference is a value of type 0x01000000 + the kind holding the index; it passes, assigns
// and compares as that value (kfl.h). Read as a number (a C++ int) it is the asset's index,
// which is what tables and tests of the data use.
#include <cstdint>

#include "animation/AssetLookup.h"
#include "runtime/values/RValue.h"

namespace kfl {

template <AssetKind K>
class AssetRef {
 public:
  static constexpr AssetKind kind = K;
  constexpr explicit AssetRef(int32_t index) : m_v{} {
    m_v.m_bits = (static_cast<uint64_t>(kAssetRefTypeBase + static_cast<uint32_t>(K)) << 32) |
                 static_cast<uint32_t>(index);
    m_v.m_flags = 0;
    m_v.m_kind = VALUE_REF;
  }
  constexpr int32_t index() const { return static_cast<int32_t>(static_cast<uint32_t>(m_v.m_bits)); }
  constexpr operator int32_t() const { return index(); }  // NOLINT: the index, for tables and tests
  // The reference value itself (no reference count: a reference kind copies as bits).
  const RValue* raw() const { return &m_v; }

 private:
  RValue m_v;
};

using ObjectRef = AssetRef<kAssetObject>;
using SpriteRef = AssetRef<kAssetSprite>;
using SoundRef = AssetRef<kAssetSound>;
using RoomRef = AssetRef<kAssetRoom>;
using FontRef = AssetRef<kAssetFont>;
using TimelineRef = AssetRef<kAssetTimeline>;
using ShaderRef = AssetRef<kAssetShader>;
using AnimCurveRef = AssetRef<kAssetAnimCurve>;

}  // namespace kfl
