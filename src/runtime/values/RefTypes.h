#pragma once
// The type tags of reference values (RValue_SetRef): an asset's tag is kAssetRefTypeBase plus
// its kind; run-time things the scripts hold (instances, data structures, particles) have tags
// of their own. Every module names a tag from here.
#include <cstdint>

enum AssetKind : int32_t {
  kAssetObject = 0,
  kAssetSprite = 1,
  kAssetSound = 2,
  kAssetRoom = 3,
  kAssetBackground = 4,
  kAssetPath = 5,
  kAssetScript = 6,
  kAssetFont = 7,
  kAssetTimeline = 8,
  kAssetTiles = 9,
  kAssetShader = 10,
  kAssetSequence = 11,
  kAssetAnimCurve = 12,
  kAssetParticleSystem = 13,
  kAssetKindCount = 14,
};

constexpr uint32_t kAssetRefTypeBase = 0x01000000;
constexpr uint32_t AssetRefType(AssetKind kind) { return kAssetRefTypeBase + static_cast<uint32_t>(kind); }

constexpr uint32_t kRefObject = AssetRefType(kAssetObject);
constexpr uint32_t kRefSprite = AssetRefType(kAssetSprite);
constexpr uint32_t kRefSound = AssetRefType(kAssetSound);
constexpr uint32_t kRefRoom = AssetRefType(kAssetRoom);
constexpr uint32_t kRefBackground = AssetRefType(kAssetBackground);  // tile sets and tilemaps too
constexpr uint32_t kRefPath = AssetRefType(kAssetPath);
constexpr uint32_t kRefScript = AssetRefType(kAssetScript);
constexpr uint32_t kRefFont = AssetRefType(kAssetFont);
constexpr uint32_t kRefTimeline = AssetRefType(kAssetTimeline);
constexpr uint32_t kRefSequence = AssetRefType(kAssetSequence);
constexpr uint32_t kRefAnimCurve = AssetRefType(kAssetAnimCurve);
constexpr uint32_t kRefParticleAsset = AssetRefType(kAssetParticleSystem);

// Data structures, one bit each under 0x02000000.
constexpr uint32_t kDsRefList = 0x02000001u;
constexpr uint32_t kDsRefMap = 0x02000002u;
constexpr uint32_t kDsRefGrid = 0x02000004u;
constexpr uint32_t kDsRefQueue = 0x02000008u;
constexpr uint32_t kDsRefStack = 0x02000010u;
constexpr uint32_t kDsRefPriority = 0x02000020u;

// Run-time things.
constexpr uint32_t kRefInstance = 0x04000001u;
constexpr uint32_t kRefDebugView = 0x04000002u;
constexpr uint32_t kRefParticleSystem = 0x04000004u;
constexpr uint32_t kRefParticleEmitter = 0x04000008u;
constexpr uint32_t kRefParticleType = 0x04000010u;
