// Resource built-ins that read a sprite asset's size, origin, frames and playback speed, and
// move its texture pages into and out of video memory.
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace {


// The existence test runs inside the argument check, yet callers still look the result up again,
// because a failed check also returns an index to them.
int32_t SpriteIndexArg(const RValue* args, bool quiet) {
  return ArgGetRefChecked(args, 0, kRefSprite, Sprite_Exists, quiet);
}

void F_SpriteExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Asks with `quiet` set, since a missing sprite is an ordinary answer here: it gives 0.
  RValue_ResultReal(r, Sprite_Exists(SpriteIndexArg(args, true)) ? 1 : 0);
}

void F_SpriteGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = SpriteIndexArg(args, true);
  // What the result held is released before the string is put in its place. A missing sprite gives
  // the text "<undefined>", not an undefined value.
  RValue_Destroy(&r);
  RValue_SetString(&r, Sprite_Exists(index) ? Sprite_GetName(index) : "<undefined>");
}

// Serves every int32_t field registered below: frame count, width, height and both origins. A
// missing sprite gives -1.
template <int32_t CSprite::*Field>
void F_SpriteGetInt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* s = Sprite_Get(SpriteIndexArg(args, false));
  RValue_ResultReal(r, s ? s->*Field : -1);
}

// Speed and its type: a missing sprite also gets a console line.
template <typename T, T CSprite::*Field>
void F_SpriteGetPlayback(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = SpriteIndexArg(args, false);
  const CSprite* s = Sprite_Get(index);
  if (!s) DebugConsolePrintf("Sprite id %d not found\n", index);
  RValue_ResultReal(r, s ? double(s->*Field) : -1);
}

// Writes the two fields that F_SpriteGetPlayback reads. It leaves the result value alone, and a
// missing sprite is skipped.
void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CSprite* s = Sprite_Get(SpriteIndexArg(args, false));
  if (!s) return;
  s->m_playbackSpeed = ArgGetFloat(args, 1);
  s->m_playbackSpeedType = ArgGetInt32(args, 2);
}

void F_SpriteDelete(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = SpriteIndexArg(args, false);
  // Three outcomes: 1 when deleted, 0 when Sprite_Delete refuses, -1 when there was no such
  // sprite.
  RValue_ResultReal(r, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}

// ---------------------------------------------------------------- Texture pages of a sprite.

enum class PageOp { Prefetch, Flush };

// Handles one sprite with the console lines of `name`: 0 done or missing, -1 for a sprite
// whose pages cannot be handled.
int32_t HandleSpritePages(int32_t index, PageOp op, const char* name) {
  CSprite* s = Sprite_Get(index);
  if (!s) {
    DebugConsolePrintf("%s: Sprite id %d not found\n", name, index);
    return 0;
  }
  // Vertices queued so far may still use these textures, so they are submitted before any page is
  // unbound. Prefetching unbinds nothing and needs no such step.
  if (op == PageOp::Flush) VertexBuilder_Flush();
  if (s->m_kind == SPRITE_VECTOR) {
    DebugConsolePrintf("%s: not supported for vector sprites (sprite id %d)\n", name, index);
    return -1;
  }
  // Pages are gathered first so that one loop can serve both sprite kinds. Repeats are kept: three
  // frames on page 5 give 5, 5, 5.
  std::vector<int> pages;
  if (s->m_kind == SPRITE_SKELETAL) {
    if (!s->m_skeleton || !s->m_skeleton->IsValid()) {
      DebugConsolePrintf("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
      return -1;
    }
    for (int32_t p = 0; p < s->m_skeleton->GetAtlasPageCount(); ++p) {
      const int page = s->m_skeleton->GetAtlasPageTexture(p);
      // A bad atlas page is reported but still added; the loop below skips negative pages, so the
      // remaining pages are handled as usual.
      if (page < 0) DebugConsolePrintf("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, index);
      pages.push_back(page);
    }
  } else {
    // Frames without a page entry contribute nothing to the list.
    for (int32_t f = 0; f < s->m_frameCount; ++f)
      if (const TPE* tpe = s->GetTPE(f)) pages.push_back(tpe->texture);
  }
  // Remembers the last page that was really prefetched, so the group status is updated once after
  // the loop. Pages 4, 4, 7 give a single update, with 7; if nothing was prefetched, or on a
  // flush, there is none.
  int32_t lastPrefetched = -1;
  for (const int page : pages) {
    if (page < 0) continue;
    if (op == PageOp::Prefetch) {
      TextureEntry* e = Texture_Get(page, false, false, false, true);
      // Placeholder entries and entries without a texture are passed over without a message, and
      // the function still returns 0.
      if (e && !e->placeholder && e->texture) {
        Texture_Prefetch(e->texture);
        lastPrefetched = page;
      }
    } else {
      TextureEntry* e = Texture_GetEntry(page);
      if (e && !e->placeholder && e->texture) Texture_Unbind(e->texture);
    }
  }
  if (lastPrefetched >= 0) Texture_UpdateGroupStatus(lastPrefetched);
  return 0;
}

template <PageOp Op>
void F_SpritePages(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, -1);
  RValue_ResultReal(r, HandleSpritePages(SpriteIndexArg(args, false), Op,
                                          Op == PageOp::Prefetch ? "sprite_prefetch" : "sprite_flush"));
}

// Stops at the first sprite that gives -1: with a vector sprite second of three, the first is
// handled, the third is not, and the result stays -1. A missing sprite counts as 0, so the loop
// goes on past it.
template <PageOp Op>
void F_SpritePagesMulti(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, -1);
  const char* name = Op == PageOp::Prefetch ? "sprite_prefetch_multi" : "sprite_flush_multi";
  // The kind is tested first because m_pArray is meaningful just for an array value.
  if (RValue_GetKind(&args[0]) != VALUE_ARRAY || !args[0].m_pArray) {
    DebugConsolePrintf("%s: parameter should be array of sprite indices\n", name);
    return;
  }
  const RefArray* a = args[0].m_pArray;
  if (!a->m_pElements) {
    DebugConsolePrintf("%s: array parameter invalid\n", name);
    return;
  }
  for (int32_t i = 0; i < a->m_length; ++i) {
    // The element storage is passed as if it were an argument list, so each element gets the same
    // reference check as a direct argument.
    const int32_t index = ArgGetRefChecked(a->m_pElements, i, kRefSprite, Sprite_Exists, false);
    if (HandleSpritePages(index, Op, name) < 0) return;
  }
  // Reached when no sprite gave -1, which includes an array of length zero.
  RValue_ResultReal(r, 0);
}

}  // namespace

// The speed built-ins exist for scripts only when `dataFormatV2` is set; the others are registered
// either way.
void Builtins_Register_SpriteAssets(bool dataFormatV2) {
  Function_Add("sprite_exists", F_SpriteExists, 1);
  Function_Add("sprite_get_name", F_SpriteGetName, 1);
  Function_Add("sprite_get_number", F_SpriteGetInt<&CSprite::m_frameCount>, 1);
  Function_Add("sprite_get_width", F_SpriteGetInt<&CSprite::m_width>, 1);
  Function_Add("sprite_get_height", F_SpriteGetInt<&CSprite::m_height>, 1);
  Function_Add("sprite_get_xoffset", F_SpriteGetInt<&CSprite::m_xOrigin>, 1);
  Function_Add("sprite_get_yoffset", F_SpriteGetInt<&CSprite::m_yOrigin>, 1);
  if (dataFormatV2) {
    Function_Add("sprite_get_speed", F_SpriteGetPlayback<float, &CSprite::m_playbackSpeed>, 1);
    Function_Add("sprite_get_speed_type", F_SpriteGetPlayback<int32_t, &CSprite::m_playbackSpeedType>, 1);
    Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3);
  }
  Function_Add("sprite_delete", F_SpriteDelete, 1);
  Function_Add("sprite_prefetch", F_SpritePages<PageOp::Prefetch>, 1);
  Function_Add("sprite_flush", F_SpritePages<PageOp::Flush>, 1);
  Function_Add("sprite_prefetch_multi", F_SpritePagesMulti<PageOp::Prefetch>, 1);
  Function_Add("sprite_flush_multi", F_SpritePagesMulti<PageOp::Flush>, 1);
}
