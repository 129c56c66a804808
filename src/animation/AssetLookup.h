#pragma once
// Finding an asset by name over every table (the kinds are in runtime/values/RefTypes.h). Each
// table's owner registers its exists / name / find-by-name functions; kinds nobody registered find nothing.
#include <cstdint>

#include "runtime/values/RefTypes.h"

struct AssetKindHooks {
  bool (*exists)(int32_t index) = nullptr;
  const char* (*getName)(int32_t index) = nullptr;
  int32_t (*findByName)(const char* name) = nullptr;  // -1 when not found
};

// Installs (or with all-null hooks removes) the lookups of one kind. Kind 9 shares kind 4's.
void Asset_RegisterKind(int32_t kind, const AssetKindHooks& hooks);
void Asset_ClearKinds();

// Tile sets are reported as kind 9 with version-2 data, else as kind 4.
void Asset_SetDataFormatV2(bool v2);
bool Asset_DataFormatV2();

// Index of the first asset of that name in the fixed search order, kind stored in *kind;
// -1 (and *kind untouched) when no table holds it.
int32_t FindAssetByName(const char* name, int32_t* kind);
// Name of the asset, or null when the kind is unknown or the index names no asset.
const char* GetAssetName(int32_t index, int32_t kind);
