// texture_* and texturegroup_*: residency of pages and groups, group lists, loading and
// unloading groups, the loading mode and the texture debug messages.
#include "graphics/GraphicsBuiltins.h"
#include "graphics/GraphicsLog.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/MiscBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

bool IsString(int argc, const RValue* args) { return argc >= 1 && RValue_GetKind(&args[0]) == VALUE_STRING; }

// The group a name argument names; prints "<what>(): Texture group %s not found" when none.
TextureGroup* GroupArg(const RValue* args, const char* what, int* index) {
  // The name may come back null, which is why the message substitutes an empty string for it.
  const char* name = ArgGetString(args, 0);
  TextureGroup* g = TextureGroup_FindByName(name, index);
  if (!g) Graphics_Log("%s(): Texture group %s not found\n", what, name ? name : "");
  return g;
}

// Resident, or its pixels decoded ahead wait for the upload: a prefetch makes it resident
// without decoding.
bool PageReady(int page) {
  // Read without Texture_Get, so asking whether a page is ready neither queues a load nor borrows
  // a placeholder.
  TextureEntry* e = Texture_GetEntry(page);
  return e && !e->placeholder && e->texture &&
         ((e->texture->flags & kTextureResident) || Texture_IsDecodedAhead(e->texture));
}

void PrefetchPage(int page) {
  // Texture_Get may return an entry that only shows a placeholder; prefetching that would act on
  // the lender's texture instead of this page.
  TextureEntry* e = Texture_Get(page, false, false, false, true);
  if (e && !e->placeholder && e->texture) Texture_Prefetch(e->texture);
}

void FlushPage(int page) {
  // Uses the plain lookup, since loading a page just to unbind it would be wasted work.
  // Placeholders are skipped because unbinding one would take the texture away from the page that
  // owns it.
  TextureEntry* e = Texture_GetEntry(page);
  if (e && !e->placeholder && e->texture) Texture_Unbind(e->texture);
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, 0.0);
  if (argc < 1) return;
  if (IsString(argc, args)) {
    int index = -1;
    TextureGroup* g = GroupArg(args, "texture_is_ready", &index);
    if (!g) return;
    bool ready = true;
    // Stops calling PageReady after the first page that is not ready. A group without pages counts
    // as ready.
    for (int32_t page : g->pages) ready = ready && PageReady(page);
    RValue_ResultReal(result, ready ? 1.0 : 0.0);
    return;
  }
  RValue_ResultReal(result, PageReady(ArgGetInt32(args, 0)) ? 1.0 : 0.0);
}

// What texture_prefetch and texture_flush do to each page of a group or to one page, with
// the steps around it (null for none).
struct PageAction {
  const char* name;
  void (*each)(int page);
  void (*beforeGroup)(int group);
  void (*afterGroup)(int group);
  void (*beforePage)(int page);
  void (*afterPage)(int page);
};

// A string argument selects a whole group, anything else a single page index. The per-page
// function is the same for both, while the steps around it differ, as a group is handled once by
// its index. The script receives -1 on every path, so the result says nothing about success.
void RunPageAction(RValue& result, int argc, RValue* args, const PageAction& a) {
  RValue_ResultReal(result, -1.0);
  if (argc < 1) return;
  if (IsString(argc, args)) {
    int index = -1;
    TextureGroup* g = GroupArg(args, a.name, &index);
    if (!g) return;
    if (a.beforeGroup) a.beforeGroup(index);
    // Works on a copy, so the loop stays valid even if an action changes the group's page list.
    const std::vector<int32_t> pages = g->pages;
    for (int32_t page : pages) a.each(page);
    if (a.afterGroup) a.afterGroup(index);
    return;
  }
  const int page = ArgGetInt32(args, 0);
  if (a.beforePage) a.beforePage(page);
  a.each(page);
  if (a.afterPage) a.afterPage(page);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The status is refreshed after the work, once for the group rather than after each page, so
  // that it reflects the prefetched pages.
  RunPageAction(result, argc, args,
                {"texture_prefetch", PrefetchPage, nullptr, TextureGroup_UpdateStatus, nullptr,
                 Texture_UpdateGroupStatus});
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Cancelling comes before the unbinding; in the other order, a load still under way could bring
  // a page back after it was flushed.
  RunPageAction(result, argc, args,
                {"texture_flush", FlushPage, [](int group) { TextureLoadManager::CancelGroup(group, true); },
                 nullptr, [](int page) { TextureLoadManager::CancelPage(page, true); }, nullptr});
}

enum class GroupList { Textures, Sprites, Fonts, Tilesets };

// Shared body of the four list functions, which differ only in the vector they pick. An unknown
// group gives an empty array and no message, unlike the functions that go through GroupArg. The -1
// set first remains only when the argument count is wrong.
void GroupListResult(RValue& result, int argc, RValue* args, GroupList which, const char* name) {
  RValue_ResultReal(result, -1.0);
  if (argc != 1) {
    ReportRuntimeError("%s() - needs the name of the texture group", name);
    return;
  }
  const TextureGroup* g = TextureGroup_FindByName(ArgGetString(args, 0), nullptr);
  const std::vector<int32_t>* list = nullptr;
  if (g) {
    switch (which) {
      case GroupList::Textures: list = &g->pages; break;
      case GroupList::Sprites: list = &g->sprites; break;
      case GroupList::Fonts: list = &g->fonts; break;
      case GroupList::Tilesets: list = &g->tilesets; break;
    }
  }
  const int32_t n = list ? static_cast<int32_t>(list->size()) : 0;
  RValue* out = RValue_ResultRealArray(result, n);
  // The ids are stored as integers but handed to the script as reals, one for each element of the
  // array just created.
  for (int32_t i = 0; i < n; ++i) out[i].m_real = (*list)[static_cast<size_t>(i)];
}

void F_GetTextures(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  GroupListResult(r, argc, args, GroupList::Textures, "texturegroup_get_textures");
}
void F_GetSprites(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  GroupListResult(r, argc, args, GroupList::Sprites, "texturegroup_get_sprites");
}
void F_GetFonts(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  GroupListResult(r, argc, args, GroupList::Fonts, "texturegroup_get_fonts");
}
void F_GetTilesets(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  GroupListResult(r, argc, args, GroupList::Tilesets, "texturegroup_get_tilesets");
}

void F_GroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1.0);
  if (!IsString(argc, args)) return;
  int index = -1;
  if (!GroupArg(args, "texturegroup_load", &index)) return;
  // Prefetching is the default when the second argument is left out. Whether the load is
  // asynchronous follows the load manager's current mode, not the script call.
  const bool prefetch = argc >= 2 ? ArgGetBool(args, 1) : true;
  if (TextureLoadManager::LoadGroup(index, prefetch, TextureLoadManager::Asynchronous())) RValue_ResultReal(result, 0.0);
}

void F_GroupUnload(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1.0);
  if (!IsString(argc, args)) return;
  int index = -1;
  if (!GroupArg(args, "texturegroup_unload", &index)) return;
  // 0 means the load manager accepted the request; an unknown group, a non-string argument or a
  // refusal leaves -1.
  if (TextureLoadManager::UnloadGroup(index)) RValue_ResultReal(result, 0.0);
}

void F_GroupGetStatus(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1.0);
  if (!IsString(argc, args)) return;
  int index = -1;
  if (!GroupArg(args, "texturegroup_get_status", &index)) return;
  const int status = TextureGroup_GetStatus(index);
  // A negative status is logged and still returned, so the script can test for it.
  if (status < 0) Graphics_Log("texturegroup_get_status(): cannot determine the status of texture group %s\n",
                               ArgGetString(args, 0));
  RValue_ResultReal(result, status);
}

// Each argument is applied only if present, so a shorter call leaves the later settings as they
// were.
void F_GroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1.0);
  // The argument is the opposite of the setting: true switches loading on demand off.
  if (argc >= 1) TextureLoadManager::SetLoadOnDemand(!ArgGetBool(args, 0));
  if (argc >= 2) {
    const bool debug = ArgGetBool(args, 1);
    TextureLoadManager::SetDebugView(debug);
    // Switching on sets two overlay bits, but switching off clears only 0x80; the other bit stays
    // set, so the rest of the overlay state is not disturbed.
    if (debug)
      DebugOverlay_State().flags |= 0x40000000u | 0x80u;
    else
      DebugOverlay_State().flags &= ~0x80u;
  }
  if (argc >= 3) {
    int sprite = ArgGetInt32(args, 2);
    SpritePageLookup lookup = Texture_GetSpritePageLookup();
    // Without a lookup no sprite can be confirmed, so this counts as a missing sprite. The -1
    // makes Texture_Get skip the sprite step and go straight to the embedded fallback image.
    if (!lookup || lookup(sprite) < 0) {
      Graphics_Log("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
      sprite = -1;
    }
    TextureLoadManager::SetFallbackSprite(sprite);
  }
}

void F_DebugMessages(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1.0);
  if (argc >= 1) Texture_SetDebugLevel(ArgGetInt32(args, 0));
}

}  // namespace

// The last number is the argument count. The two functions registered with -1 have optional
// arguments and check argc themselves.
void Builtins_Register_Texture() {
  Function_Add("texture_is_ready", F_TextureIsReady, 1);
  Function_Add("texture_prefetch", F_TexturePrefetch, 1);
  Function_Add("texture_flush", F_TextureFlush, 1);
  Function_Add("texturegroup_get_textures", F_GetTextures, 1);
  Function_Add("texturegroup_get_sprites", F_GetSprites, 1);
  Function_Add("texturegroup_get_fonts", F_GetFonts, 1);
  Function_Add("texturegroup_get_tilesets", F_GetTilesets, 1);
  Function_Add("texturegroup_load", F_GroupLoad, -1);
  Function_Add("texturegroup_unload", F_GroupUnload, 1);
  Function_Add("texturegroup_get_status", F_GroupGetStatus, 1);
  Function_Add("texturegroup_set_mode", F_GroupSetMode, -1);
  Function_Add("texture_debug_messages", F_DebugMessages, 1);
}

int64_t Texture_ArgHandle(const RValue* args, int i) {
  // Has to come before the conversion: a null pointer turned into the number 0 would be taken by
  // Texture_HandleToIndex for slot 0. The index i is not checked here, so the caller must know
  // that the argument exists.
  if (RValue_GetKind(args + i) == VALUE_PTR && args[i].m_ptr == nullptr) return -1;
  return ArgGetPtrOrInt(args, i);
}
