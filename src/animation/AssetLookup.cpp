/*
 * Holds a global table of callbacks per asset kind and turns names into indices or indices into
 * names through it, with kAssetTiles folded onto the kAssetBackground slot on every access.
 */
#include "animation/AssetLookup.h"

namespace {

AssetKindHooks g_kinds[kAssetKindCount];
bool g_v2 = true;

// No range check here: callers pass a kind already known to be within the table.
const AssetKindHooks& HooksOf(int32_t kind) { return g_kinds[kind == kAssetTiles ? kAssetBackground : kind]; }

}  // namespace

void Asset_RegisterKind(int32_t kind, const AssetKindHooks& hooks) {
  if (kind < 0 || kind >= kAssetKindCount) return;
  g_kinds[kind == kAssetTiles ? kAssetBackground : kind] = hooks;
}

void Asset_ClearKinds() {
  for (AssetKindHooks& h : g_kinds) h = AssetKindHooks{};
}

void Asset_SetDataFormatV2(bool v2) { g_v2 = v2; }
bool Asset_DataFormatV2() { return g_v2; }

int32_t FindAssetByName(const char* name, int32_t* kind) {
  if (!name) return -1;
  static const int32_t kOrder[] = {kAssetObject, kAssetSprite,   kAssetSound,    kAssetBackground, kAssetPath,
                                   kAssetFont,   kAssetTimeline, kAssetScript,   kAssetRoom,       kAssetShader,
                                   kAssetSequence, kAssetAnimCurve, kAssetParticleSystem};
  // The order settles duplicates: a name held by both an object and a sprite gives the object.
  for (int32_t k : kOrder) {
    const AssetKindHooks& h = HooksOf(k);
    if (!h.findByName) continue;
    const int32_t index = h.findByName(name);
    if (index < 0) continue;
    if (kind) *kind = (k == kAssetBackground && g_v2) ? kAssetTiles : k;
    return index;
  }
  return -1;
}

const char* GetAssetName(int32_t index, int32_t kind) {
  if (kind < 0 || kind >= kAssetKindCount) return nullptr;
  const AssetKindHooks& h = HooksOf(kind);
  if (!h.getName) return nullptr;
  // Without an exists hook, getName receives the index unchecked.
  if (h.exists && !h.exists(index)) return nullptr;
  return h.getName(index);
}
