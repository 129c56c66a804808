// Resource built-ins that exist so far: asset lookup by name and asset tags.
#include "animation/AnimationBuiltins.h"
#include "animation/AssetLookup.h"
#include "animation/AssetTags.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Looks assets up by name and reads, changes and searches their tags for scripts. The tag calls
// that concern one asset check the argument count, let SelectAsset reduce a name, a number with a
// type, or a ref to an index and a kind, and then call the tag store. Names to add, remove or
// match are parsed into a temporary list that the caller frees. Handlers that return lists set an
// empty array first, so an early return still leaves an array in the result.
void SetRef(RValue* v, uint32_t type, int32_t index) { RValue_ResultRef(*v, type, index); }

// The old value is released and the slot made undefined before the new array goes in. The kind is
// written last, once the pointer it describes is in place.
void SetEmptyArray(RValue& result) {
  RValue_Destroy(&result);
  RValue_SetUndefined(&result);
  result.m_pArray = RefArray_Create();
  result.m_kind = VALUE_ARRAY;
}

// Fills the (already empty array) result, highest index first so it grows once.
template <typename Make>
void FillArray(RValue& result, int32_t count, Make make) {
  // A count of 3 writes 2, 1, 0. With a count of 0 the loop never runs, so make is not called and
  // a null source list is not read.
  for (int32_t i = count - 1; i >= 0; --i) {
    RValue v;
    RValue_SetUndefined(&v);
    make(&v, i);
    ArraySetValue(&result, &v, nullptr, i);
    RValue_Destroy(&v);
  }
}

void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int32_t kind = -1;
  const int32_t index = FindAssetByName(ArgGetString(args, 0), &kind);
  if (index < 0) {
    RValue_SetReal(&result, -1);
    return;
  }
  // The kind is added to the base type code, so kind 3 becomes kAssetRefTypeBase + 3. SelectAsset
  // takes the kind back out of the low byte of that code, which works only while the base leaves
  // that byte clear.
  SetRef(&result, kAssetRefTypeBase + static_cast<uint32_t>(kind), index);
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int32_t kind = -1;
  // The index is ignored here: the answer is whatever the lookup leaves in kind, which starts at
  // -1.
  FindAssetByName(ArgGetString(args, 0), &kind);
  RValue_SetReal(&result, kind);
}

// Index and kind of the asset argument; false after the asset-type-required message.
bool SelectAsset(int argc, RValue* args, int typeArg, const char* name, int32_t* index, int32_t* kind) {
  // args[0] is read at once, so callers must have checked argc before. The order of the tests
  // matters: a string is looked up by name even if a type argument follows, and a type argument
  // overrides the kind held in a ref.
  const uint32_t k = RValue_GetKind(&args[0]);
  if (k == VALUE_STRING) {
    *kind = -1;
    *index = FindAssetByName(ArgGetString(args, 0), kind);
    // An unknown name still counts as a usable argument: the call goes on with a negative index
    // and kind -1, and no message is reported here.
    if (*index < 0) *kind = -1;
    return true;
  }
  // typeArg is the position of the optional type: 2 for calls that have tag names at position 1,
  // and 1 for calls without names.
  if (argc > typeArg) {
    *index = ArgGetInt32(args, 0);
    *kind = ArgGetInt32(args, typeArg);
    return true;
  }
  // The low 32 bits are the index and the byte above them the kind: m_bits of 0x0000000300000007
  // gives index 7 and kind 3.
  if (k == VALUE_REF) {
    // A ref carries its own kind in its type code.
    *index = static_cast<int32_t>(static_cast<uint32_t>(args[0].m_bits));
    *kind = static_cast<int32_t>((args[0].m_bits >> 32) & 0xFF);
    return true;
  }
  ReportRuntimeError("%s() - asset type argument is required", name);
  return false;
}

enum class TagOp { Add, Remove, HasAll, HasAny };

// Shared body of the add, remove and has calls. The result is 0 from the start, so each early
// return answers 0. The missing-type message uses name, while the count message and the parser use
// parseName.
void TagsCall(RValue& result, int argc, RValue* args, TagOp op, const char* name, const char* parseName) {
  RValue_SetReal(&result, 0);
  if (argc != 2 && argc != 3) {
    ReportRuntimeError("%s() - wrong number of arguments", parseName);
    return;
  }
  int32_t index, kind;
  if (!SelectAsset(argc, args, 2, name, &index, &kind)) return;
  int32_t count = 0;
  const char** names = Tags_ParseNames(args, 1, parseName, &count);
  if (!names) return;
  bool r = false;
  switch (op) {
    case TagOp::Add: r = Tags_AddTags(index, kind, names, count); break;
    case TagOp::Remove: r = Tags_RemoveTags(index, kind, names, count); break;
    case TagOp::HasAll: r = Tags_HasTags(index, kind, names, count, true); break;
    case TagOp::HasAny: r = Tags_HasTags(index, kind, names, count, false); break;
  }
  // The parsed list belongs to this function and is released only after the tag operation has read
  // it.
  MemFree(names);
  RValue_SetReal(&result, r ? 1 : 0);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  TagsCall(result, argc, args, TagOp::Add, "asset_add_tags", "asset_add_tags");
}
void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  TagsCall(result, argc, args, TagOp::Remove, "asset_remove_tags", "asset_remove_tags");
}
void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  TagsCall(result, argc, args, TagOp::HasAll, "asset_has_tag", "asset_has_tag");
}
void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Its count message names itself; its parser lines share asset_has_tag's name.
  RValue_SetReal(&result, 0);
  if (argc != 2 && argc != 3) {
    ReportRuntimeError("asset_has_any_tag() - wrong number of arguments");
    return;
  }
  // The count has already been checked, so the same test in TagsCall cannot fail here and its
  // message never appears under the other name.
  TagsCall(result, argc, args, TagOp::HasAny, "asset_has_any_tag", "asset_has_tag");
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, 0);
  if (argc != 1 && argc != 2) {
    ReportRuntimeError("asset_clear_tags() - wrong number of arguments");
    return;
  }
  int32_t index, kind;
  if (!SelectAsset(argc, args, 1, "asset_clear_tags", &index, &kind)) return;
  RValue_SetReal(&result, Tags_ClearTags(index, kind) ? 1 : 0);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetEmptyArray(result);
  if (argc != 1 && argc != 2) {
    ReportRuntimeError("asset_get_tags() - wrong number of arguments");
    return;
  }
  int32_t index, kind;
  if (!SelectAsset(argc, args, 1, "asset_get_tags", &index, &kind)) return;
  int32_t count = 0;
  // This list is read through const pointers and not freed here, unlike the search results in the
  // two functions below.
  const char* const* tags = Tags_GetTags(index, kind, &count);
  FillArray(result, count, [&](RValue* v, int32_t i) { RValue_SetString(v, tags[i]); });
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetEmptyArray(result);
  if (argc != 1) {
    ReportRuntimeError("tag_get_assets() - wrong number of arguments");
    return;
  }
  int32_t count = 0;
  const char** names = Tags_ParseNames(args, 0, "tag_get_assets", &count);
  if (!names) return;
  int32_t found = 0;
  const char** assets = Tags_GetAssetsWithTags(names, count, &found);
  // The names are finished with once the search returns, but assets must live until FillArray has
  // read its last entry.
  MemFree(names);
  FillArray(result, found, [&](RValue* v, int32_t i) { RValue_SetString(v, assets[i]); });
  MemFree(assets);
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetEmptyArray(result);
  if (argc != 2) {
    ReportRuntimeError("tag_get_asset_ids() - wrong number of arguments");
    return;
  }
  int32_t count = 0;
  const char** names = Tags_ParseNames(args, 0, "tag_get_asset_ids", &count);
  if (!names) return;
  // The search takes one kind, and the same kind goes into each ref built below, so ids needs to
  // hold only indices.
  const int32_t kind = ArgGetInt32(args, 1);
  int32_t found = 0;
  int32_t* ids = Tags_GetAssetIdsWithTags(names, count, kind, &found);
  MemFree(names);
  FillArray(result, found,
            [&](RValue* v, int32_t i) { SetRef(v, kAssetRefTypeBase + static_cast<uint32_t>(kind), ids[i]); });
  MemFree(ids);
}

// Names kept for old games; they have nothing to do and answer 0.
void F_ZeroStub(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(result, 0); }

}  // namespace

// The handlers have internal linkage, so scripts reach them through the names added here. Four of
// the names share the stub that answers 0.
void Builtins_Register_Resources() {
  Function_Add("sprite_set_cache_size", F_ZeroStub, 2);
  Function_Add("sprite_set_cache_size_ext", F_ZeroStub, 3);
  Function_Add("font_set_cache_size", F_ZeroStub, 2);
  Function_Add("sprite_get_tpe", F_ZeroStub, 2);
  Function_Add("asset_get_index", F_AssetGetIndex, 1);
  Function_Add("asset_get_type", F_AssetGetType, 1);
  Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2);
  Function_Add("tag_get_assets", F_TagGetAssets, 1);
  Function_Add("asset_get_tags", F_AssetGetTags, 1);
  Function_Add("asset_add_tags", F_AssetAddTags, 2);
  Function_Add("asset_remove_tags", F_AssetRemoveTags, 2);
  Function_Add("asset_has_tags", F_AssetHasTags, 2);
  Function_Add("asset_has_any_tag", F_AssetHasAnyTag, 2);
  Function_Add("asset_clear_tags", F_AssetClearTags, 1);
}
